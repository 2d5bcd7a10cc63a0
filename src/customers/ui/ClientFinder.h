#pragma once
// TClientFinderFrm: the search dialog behind 查找. Criteria on two pages, customers and their
// repairs; it builds no statement. The client manager reads Values() after OK and searches
// with the page that was showing.
#include "customers/Search.h"
#include "forms/aDlg.h"

#include <QDateTime>
#include <QString>

class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QTabWidget;
class QWidget;
class TkxEdit;

class TClientFinderFrm : public TADlgFrm {
    Q_OBJECT
public:
    explicit TClientFinderFrm(QWidget* parent = nullptr);

    QTabWidget* PageControl1;
    QWidget* TabSheet1; // 客户信息
    QWidget* TabSheet2; // 维修记录

    TkxEdit* edtTel1;
    QComboBox* edtShop1;
    QComboBox* edtFixman1;
    QComboBox* edtMachineNo1;
    TkxEdit* edtInnerNo1;
    TkxEdit* edtOuterNo1;
    QCheckBox* cbBuyDate1;
    QDateTimeEdit* dtpBuyDate1;
    QDateTimeEdit* dtpBuyDate2;
    QCheckBox* cbFixDate1;
    QDateTimeEdit* dtpFixDate1;
    QDateTimeEdit* dtpFixDate2;
    TkxEdit* edtUsearea1;
    TkxEdit* edtUsearea2;

    QComboBox* edtRepairman1;
    TkxEdit* edtReason1;
    TkxEdit* edtSolution1;
    QCheckBox* cbRepDate1;
    QDateTimeEdit* dtpRepDate1;
    QDateTimeEdit* dtpRepDate2;
    QCheckBox* cbGoDate1;
    QDateTimeEdit* dtpGoDate1;
    QDateTimeEdit* dtpGoDate2;
    QCheckBox* cbRepairDate1;
    QDateTimeEdit* dtpRepairDate1;
    QDateTimeEdit* dtpRepairDate2;
    TkxEdit* edtRepairCosts1;
    TkxEdit* edtRepairCosts2;

    // The criteria. ByTable names the page showing; the numeric bounds raise the number error
    // of TkxEdit for text that is not a number (only pasting can put it there).
    TFindTable ByTable() const;
    QString Tel() const;
    QString Shop() const;
    QString Fixman() const;
    QString MachineNo() const;
    QString OuterNo() const;
    QString InnerNo() const;
    bool BuyDate() const;
    bool FixDate() const;
    QDateTime BuyDate1() const;
    QDateTime BuyDate2() const;
    QDateTime FixDate1() const;
    QDateTime FixDate2() const;
    double Usearea1() const;
    double Usearea2() const;
    QString Repairman() const;
    QString Reason() const;
    QString Solution() const;
    bool RepDate() const;
    bool GoDate() const;
    bool RepairDate() const;
    QDateTime RepDate1() const;
    QDateTime RepDate2() const;
    QDateTime GoDate1() const;
    QDateTime GoDate2() const;
    QDateTime RepairDate1() const;
    QDateTime RepairDate2() const;
    double RepairCosts1() const;
    double RepairCosts2() const;

    // Every property above at once, as the search takes them. Only the showing page's numeric
    // bounds are read (those of the other page stay 0), so only they can raise.
    TClientFinderValues Values() const;

public slots:
    // Enable both pickers of their pair when the box is ticked, disable them otherwise.
    void cbBuyDate1Click();
    void cbFixDate1Click();
    void cbRepDate1Click();
    void cbGoDate1Click();
    void cbRepairDate1Click();
};
