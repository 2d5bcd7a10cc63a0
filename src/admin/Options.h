#pragma once
// The pick lists of the edit forms: table options, one row per list, the list's entries one
// per line (CR LF between lines). Lists are addressed by position in Key order.
#include "data/RecordSet.h"

#include <QString>
#include <QStringList>

namespace kxProj {

class TOptions : public TRecordSet {
public:
    // Opens every row in Key order.
    TOptions();

    // The List of the row at position (from 0); empty when there is no such row.
    QString GetList(int position);
    // Changes the row at position in memory only; AppError when there is no such row, rather
    // than dropping the edit.
    void SetList(int position, const QString& text);
    // Writes every row's List back to the table, each to the row it was read from.
    void SaveLists();

    TField* KeyField;
    TField* ListField;

private:
    bool gotoPosition(int position);
};

// Registered over the same table; nothing uses its rows, so it is never opened.
class TPickListSet : public TRecordSet {
public:
    TPickListSet();
    int Count() const;

    TField* KeyField;
    TField* LabelField;
    TField* ListField;
};

} // namespace kxProj

namespace Facade {

// The options record set the windows create: one property per list position.
class TOptions : public kxProj::TOptions {
public:
    enum Position {
        MachineNoList = 0,
        FixmanList = 1,
        BrandList = 2,
        ShopList = 3,
        SolutionList = 4,
        ActivityWayList = 5,
        DeptList = 6,
        DutyList = 7,
        BargainSubjectList = 8,
        PropertiesList = 9,
    };

    QString MachineNo() { return GetList(MachineNoList); }
    void SetMachineNo(const QString& v) { SetList(MachineNoList, v); }
    QString Fixman() { return GetList(FixmanList); }
    void SetFixman(const QString& v) { SetList(FixmanList, v); }
    QString Brand() { return GetList(BrandList); }
    void SetBrand(const QString& v) { SetList(BrandList, v); }
    QString Shop() { return GetList(ShopList); }
    void SetShop(const QString& v) { SetList(ShopList, v); }
    QString Solution() { return GetList(SolutionList); }
    void SetSolution(const QString& v) { SetList(SolutionList, v); }
    QString ActivityWay() { return GetList(ActivityWayList); }
    void SetActivityWay(const QString& v) { SetList(ActivityWayList, v); }
    QString Dept() { return GetList(DeptList); }
    void SetDept(const QString& v) { SetList(DeptList, v); }
    QString Duty() { return GetList(DutyList); }
    void SetDuty(const QString& v) { SetList(DutyList, v); }
    QString BargainSubject() { return GetList(BargainSubjectList); }
    void SetBargainSubject(const QString& v) { SetList(BargainSubjectList, v); }
    QString Properties() { return GetList(PropertiesList); }
    void SetProperties(const QString& v) { SetList(PropertiesList, v); }
};

} // namespace Facade

// The names the options window gives lists 0 to 4, in position order.
QStringList EditablePickListNames();

// The entries of a list text as a combo box takes them: lines split at CR LF (a lone CR or LF
// also ends a line), an empty line in the middle an empty entry, and a final line break no
// extra entry.
QStringList PickListItems(const QString& listText);

// Created at start-up with the other process-wide objects (InitOperatorGlobals, Operator.h).
extern kxProj::TPickListSet* PickListSet;
