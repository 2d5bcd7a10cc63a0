#pragma once
// The client manager: the customer list with the repair and visit rows of its current customer
// kept in step with the cursor, the customer search, and the commands of the customer list:
// add, copy, change and delete a customer through the client editor, search through the
// finder, and keep a customer's repairs and visits through their list windows and editors.
// Every command is parameterless so it can serve as a click handler; rights are checked in
// stop mode before any dialog opens.
#include "customers/Bizobjs.h"
#include "customers/Search.h"
#include "grid/ui/kxDBGrids.h"

#include <QMetaObject>

#include <memory>

class TClientMgr : public TClientSet {
public:
    TClientMgr();
    ~TClientMgr() override;

    TServicing* Servicings() const { return servicings_.get(); }

    // Reopens the visit and repair rows for the current customer (0 when there is none). Runs
    // on every move of the cursor and after an open that found rows; an open that found
    // nothing leaves the detail rows as they were.
    void LoadDetails();

    // Reopens the list with the statement for the finder's page; returns the row count.
    int Search(const TClientFinderValues& values);

    // ---- commands ----
    // The client editor in add, copy or change mode (rights 10, 10, 11). After OK the values go
    // into a new or the current row and are saved; an error there cancels the row, shows its
    // message and shows the editor again with what the user typed.
    void AddClient();
    void CopyClient();
    void ChangeClient();
    // Right 12; asks about the customer's name, then deletes its repairs, visits and the row.
    void DeleteClient();
    // The finder; OK reopens the list with the statement of the page showing.
    void Find();
    // The current customer's repairs or visits in their list window (layout keys 3 and 4).
    void ShowServicings();
    void ShowVisits();
    void AddServicing();
    void ChangeServicing();
    void DeleteServicing();
    void AddVisit();
    void ChangeVisit();
    void DeleteVisit();

protected:
    TVisit* Visits() const { return visits_.get(); }

private:
    enum class EditMode { Add, Copy, Change };
    void editClient(EditMode mode);
    void showDetails(bool repairs);
    void editServicing(bool add);
    void editVisit(bool add);

    // Destroyed in reverse order: the visit set before the repair set.
    std::unique_ptr<TServicing> servicings_;
    std::unique_ptr<TVisit> visits_;
    QMetaObject::Connection follow_;
};

// List-level command (right 4, stopping): the export wizard over ds, or the information box
// when ds is not open.
void ExportList(MemDataSet* ds, QWidget* parent);

// List-level report commands over the customer list as shown (d0) and every repair row (d1,
// linked by ClientId = Id): preview a stored design (right 4, checked by the runner), or the
// report list of group 0 (right 6).
void PrintReport(MemDataSet* customers, int reportId);
void DesignReports(MemDataSet* customers);

// The grid of the customer list: the export items also need right 4 and saving the layout right
// 3, checked without stopping before the grid's own checks.
class TClientDBGrid : public TkxDBGrid {
    Q_OBJECT
public:
    using TkxDBGrid::TkxDBGrid;
    void SaveToExcelClick() override;
    void SaveToHtmlClick() override;
    void SaveLayoutClick() override;
};
