#pragma once
// The client manager: the customer list with the repair and visit rows of its current customer
// kept in step with the cursor, and the customer search. The customer windows sit on top of it.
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

protected:
    TVisit* Visits() const { return visits_.get(); }

private:
    // Destroyed in reverse order: the visit set before the repair set.
    std::unique_ptr<TServicing> servicings_;
    std::unique_ptr<TVisit> visits_;
    QMetaObject::Connection follow_;
};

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
