/*
 * Builds and reads the customer search dialog. The dialog has two tabs: page 1 for criteria on
 * customer rows and page 2 for criteria on their repair rows, with the tab showing when OK is
 * pressed deciding which one applies. Each date range has a check box, and its toggled signal
 * turns the two pickers on or off through enablePair. The constructor calls every handler once so
 * the pickers start in step with the boxes. Values() gathers the controls into a
 * TClientFinderValues, from which Search builds the select statement. The widgets and layouts of
 * both pages belong to the dialog.
 */
#include "customers/ui/ClientFinder.h"

#include "admin/Options.h"
#include "customers/ui/ClientEditor.h"
#include "forms/kxCtrls.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace CustomerDlg;

namespace {
// Column widths of tables client and servicing.
constexpr int kTel = 50, kShop = 50, kFixman = 50, kMachineNo = 50, kInnerNo = 50, kOuterNo = 50,
              kRepairman = 50, kReason = 50, kSolution = 50;

// A check box parented to parent and given its object name, so a box can be looked up by name like
// the other controls.
QCheckBox* checkBox(QWidget* parent, const char* name, const QString& caption) {
    auto* c = new QCheckBox(caption, parent);
    c->setObjectName(QString::fromLatin1(name));
    return c;
}

// Two bounds side by side: first 至 second.
QHBoxLayout* rangeRow(QWidget* parent, QWidget* first, QWidget* second) {
    // The stretch at the end keeps both bounds and the "至" label at the left of the cell, whatever
    // its width.
    auto* h = new QHBoxLayout;
    h->setSpacing(8);
    h->addWidget(first);
    h->addWidget(new QLabel(QStringLiteral("至"), parent));
    h->addWidget(second);
    h->addStretch(1);
    return h;
}

// Three label-over-control pairs side by side, in grid rows row and row + 1.
void tripleRow(QGridLayout* g, int row, QWidget* parent,
               const QList<std::pair<QString, QWidget*>>& pairs) {
    // Column c gets its label in grid row row and its control in row + 1, and the label is the
    // control's buddy; tripleRow(g, 3, …) fills rows 3 and 4.
    for (int c = 0; c < pairs.size(); ++c) {
        g->addWidget(makeLabel(parent, pairs[c].first, pairs[c].second), row, c);
        g->addWidget(pairs[c].second, row + 1, c);
    }
}

// The page's grid: rows 0-3 hold the pairs, then a criterion per two rows.
QGridLayout* pageGrid(QWidget* page) {
    auto* g = new QGridLayout(page);
    g->setContentsMargins(14, 12, 14, 10);
    g->setHorizontalSpacing(14);
    g->setVerticalSpacing(4);
    // All three columns stretch equally, so the three fields of a tripleRow share the width
    // evenly.
    for (int c = 0; c < 3; ++c) g->setColumnStretch(c, 1);
    return g;
}

// The row stays empty and only gets a height of at least 10 pixels, which separates the groups of
// criteria.
void addGap(QGridLayout* g, int row) { g->setRowMinimumHeight(row, 10); }

void enablePair(QCheckBox* box, QDateTimeEdit* first, QDateTimeEdit* second) {
    // The state is read from the box rather than taken from the signal's argument, so the
    // constructor can call the handlers directly with no argument.
    const bool on = box->isChecked();
    for (QDateTimeEdit* p : {first, second}) {
        p->setEnabled(on);
        // Enabled: the colour of an input field; disabled: blended into the page.
        QPalette pal = p->palette();
        // The enabled colour is the application palette's Base for this widget class, not the
        // picker's own palette, which an earlier disabled call may have changed.
        pal.setColor(QPalette::Base, on ? QApplication::palette(p).color(QPalette::Base)
                                        : p->parentWidget()->palette().color(QPalette::Window));
        p->setPalette(pal);
    }
}
} // namespace

TClientFinderFrm::TClientFinderFrm(QWidget* parent) : TADlgFrm(parent) {
    setObjectName(QStringLiteral("ClientFinderFrm"));
    setWindowTitle(QStringLiteral("查找"));
    // Only the tab widget frames the pages, so the base dialog's bevel is hidden.
    BgBevel1->hide();

    PageControl1 = new QTabWidget(Body());
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->setFixedSize(465, 305);
    auto* v = new QVBoxLayout(Body());
    v->setContentsMargins(12, 8, 13, 0);
    // The tab widget has a fixed size and the stretch below takes the spare height, so the pages
    // keep their size when the dialog grows.
    v->addWidget(PageControl1, 0, Qt::AlignLeft | Qt::AlignTop);
    v->addStretch(1);

    // Every picker on both pages starts from this one value.
    const QDateTime start = TClientFinderValues::defaultDate();

    // Page 1: the customer rows.
    TabSheet1 = new QWidget;
    TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    QWidget* p = TabSheet1;
    edtTel1 = makeEdit(p, "edtTel1", kTel);
    edtShop1 = makeCombo(p, "edtShop1", kShop);
    edtFixman1 = makeCombo(p, "edtFixman1", kFixman);
    edtMachineNo1 = makeCombo(p, "edtMachineNo1", kMachineNo);
    edtInnerNo1 = makeEdit(p, "edtInnerNo1", kInnerNo);
    edtOuterNo1 = makeEdit(p, "edtOuterNo1", kOuterNo);
    cbBuyDate1 = checkBox(p, "cbBuyDate1", QStringLiteral("购买日期"));
    dtpBuyDate1 = makeDatePicker(p, "dtpBuyDate1", start);
    dtpBuyDate2 = makeDatePicker(p, "dtpBuyDate2", start);
    cbFixDate1 = checkBox(p, "cbFixDate1", QStringLiteral("安装日期"));
    dtpFixDate1 = makeDatePicker(p, "dtpFixDate1", start);
    dtpFixDate2 = makeDatePicker(p, "dtpFixDate2", start);
    // Only the two bound fields have a fixed width, so they fit side by side in a rangeRow.
    edtUsearea1 = makeEdit(p, "edtUsearea1", 0, 121);
    edtUsearea2 = makeEdit(p, "edtUsearea2", 0, 121);
    {
        QGridLayout* g = pageGrid(p);
        tripleRow(g, 0, p,
                  {{QStringLiteral("电话号码"), edtTel1},
                   {QStringLiteral("经销商"), edtShop1},
                   {QStringLiteral("安装人员"), edtFixman1}});
        addGap(g, 2);
        tripleRow(g, 3, p,
                  {{QStringLiteral("机型"), edtMachineNo1},
                   {QStringLiteral("内编"), edtInnerNo1},
                   {QStringLiteral("外编"), edtOuterNo1}});
        addGap(g, 5);
        g->addWidget(cbBuyDate1, 6, 0, 1, 3);
        g->addLayout(rangeRow(p, dtpBuyDate1, dtpBuyDate2), 7, 0, 1, 3);
        addGap(g, 8);
        g->addWidget(cbFixDate1, 9, 0, 1, 3);
        g->addLayout(rangeRow(p, dtpFixDate1, dtpFixDate2), 10, 0, 1, 3);
        addGap(g, 11);
        g->addWidget(makeLabel(p, QStringLiteral("使用面积"), edtUsearea1), 12, 0, 1, 3);
        g->addLayout(rangeRow(p, edtUsearea1, edtUsearea2), 13, 0, 1, 3);
        g->setRowStretch(14, 1);
    }
    // Page 1 is added first and gets tab index 0, which ByTable reads as ftClient.
    PageControl1->addTab(TabSheet1, QStringLiteral("客户信息"));

    // Page 2: their repair rows.
    TabSheet2 = new QWidget;
    TabSheet2->setObjectName(QStringLiteral("TabSheet2"));
    p = TabSheet2;
    edtRepairman1 = makeCombo(p, "edtRepairman1", kRepairman);
    edtReason1 = makeEdit(p, "edtReason1", kReason);
    edtSolution1 = makeEdit(p, "edtSolution1", kSolution);
    cbRepDate1 = checkBox(p, "cbRepDate1", QStringLiteral("报修日期"));
    dtpRepDate1 = makeDatePicker(p, "dtpRepDate1", start);
    dtpRepDate2 = makeDatePicker(p, "dtpRepDate2", start);
    cbGoDate1 = checkBox(p, "cbGoDate1", QStringLiteral("上门日期"));
    dtpGoDate1 = makeDatePicker(p, "dtpGoDate1", start);
    dtpGoDate2 = makeDatePicker(p, "dtpGoDate2", start);
    cbRepairDate1 = checkBox(p, "cbRepairDate1", QStringLiteral("修复日期"));
    dtpRepairDate1 = makeDatePicker(p, "dtpRepairDate1", start);
    dtpRepairDate2 = makeDatePicker(p, "dtpRepairDate2", start);
    edtRepairCosts1 = makeEdit(p, "edtRepairCosts1", 0, 121);
    edtRepairCosts2 = makeEdit(p, "edtRepairCosts2", 0, 121);
    {
        QGridLayout* g = pageGrid(p);
        tripleRow(g, 0, p,
                  {{QStringLiteral("维修工程师"), edtRepairman1},
                   {QStringLiteral("故障原因"), edtReason1},
                   {QStringLiteral("处理办法"), edtSolution1}});
        addGap(g, 2);
        g->addWidget(cbRepDate1, 3, 0, 1, 3);
        g->addLayout(rangeRow(p, dtpRepDate1, dtpRepDate2), 4, 0, 1, 3);
        addGap(g, 5);
        g->addWidget(cbGoDate1, 6, 0, 1, 3);
        g->addLayout(rangeRow(p, dtpGoDate1, dtpGoDate2), 7, 0, 1, 3);
        addGap(g, 8);
        g->addWidget(cbRepairDate1, 9, 0, 1, 3);
        g->addLayout(rangeRow(p, dtpRepairDate1, dtpRepairDate2), 10, 0, 1, 3);
        addGap(g, 11);
        g->addWidget(makeLabel(p, QStringLiteral("维修费用"), edtRepairCosts1), 12, 0, 1, 3);
        g->addLayout(rangeRow(p, edtRepairCosts1, edtRepairCosts2), 13, 0, 1, 3);
        g->setRowStretch(14, 1);
    }
    // Index 1, the one value ByTable maps to ftServicing.
    PageControl1->addTab(TabSheet2, QStringLiteral("维修记录"));

    // toggled rather than clicked, so ticking a box from code keeps its pair in step too.
    connect(cbBuyDate1, &QCheckBox::toggled, this, &TClientFinderFrm::cbBuyDate1Click);
    connect(cbFixDate1, &QCheckBox::toggled, this, &TClientFinderFrm::cbFixDate1Click);
    connect(cbRepDate1, &QCheckBox::toggled, this, &TClientFinderFrm::cbRepDate1Click);
    connect(cbGoDate1, &QCheckBox::toggled, this, &TClientFinderFrm::cbGoDate1Click);
    connect(cbRepairDate1, &QCheckBox::toggled, this, &TClientFinderFrm::cbRepairDate1Click);

    // The chain runs through both pages in one line; the Tab key reaches only the fields of the
    // page that is showing.
    chainTabOrder({PageControl1, edtTel1, edtShop1, edtFixman1, edtMachineNo1, edtInnerNo1,
                   edtOuterNo1, cbBuyDate1, dtpBuyDate1, dtpBuyDate2, cbFixDate1, dtpFixDate1,
                   dtpFixDate2, edtUsearea1, edtUsearea2, edtRepairman1, edtReason1,
                   edtSolution1, cbRepDate1, dtpRepDate1, dtpRepDate2, cbGoDate1, dtpGoDate1,
                   dtpGoDate2, cbRepairDate1, dtpRepairDate1, dtpRepairDate2, edtRepairCosts1,
                   edtRepairCosts2, OkBtn1, CancelBtn1, HelpBtn1});
    SetClientSize(490, 362);

    // toggled fires only on a change, and the boxes start unticked, so these calls are what first
    // disable the pickers.
    cbBuyDate1Click();
    cbFixDate1Click();
    cbRepDate1Click();
    cbGoDate1Click();
    cbRepairDate1Click();
    // Page 1 is made current before the focus call so that edtTel1 is on the page that is showing.
    PageControl1->setCurrentIndex(0);
    edtTel1->setFocus();

    Facade::TOptions options;
    fillPickList(edtMachineNo1, options.GetList(Facade::TOptions::MachineNoList));
    fillPickList(edtFixman1, options.GetList(Facade::TOptions::FixmanList));
    fillPickList(edtShop1, options.GetList(Facade::TOptions::ShopList));
    // Repairmen are offered from the same options list as the installers.
    fillPickList(edtRepairman1, options.GetList(Facade::TOptions::FixmanList));

    // The bound fields are made numeric after the pick lists are filled, once the whole layout has
    // been built.
    for (TkxEdit* e : {edtUsearea1, edtUsearea2, edtRepairCosts1, edtRepairCosts2})
        e->SetEditType(etNumber);
}

void TClientFinderFrm::cbBuyDate1Click() { enablePair(cbBuyDate1, dtpBuyDate1, dtpBuyDate2); }
void TClientFinderFrm::cbFixDate1Click() { enablePair(cbFixDate1, dtpFixDate1, dtpFixDate2); }
void TClientFinderFrm::cbRepDate1Click() { enablePair(cbRepDate1, dtpRepDate1, dtpRepDate2); }
void TClientFinderFrm::cbGoDate1Click() { enablePair(cbGoDate1, dtpGoDate1, dtpGoDate2); }
void TClientFinderFrm::cbRepairDate1Click() {
    enablePair(cbRepairDate1, dtpRepairDate1, dtpRepairDate2);
}

TFindTable TClientFinderFrm::ByTable() const {
    // Any index other than 1 counts as page 1.
    return PageControl1->currentIndex() == 1 ? TFindTable::ftServicing : TFindTable::ftClient;
}
QString TClientFinderFrm::Tel() const { return edtTel1->text(); }
// currentText of an editable combo is what is typed, whether or not the list offers it.
QString TClientFinderFrm::Shop() const { return edtShop1->currentText(); }
QString TClientFinderFrm::Fixman() const { return edtFixman1->currentText(); }
QString TClientFinderFrm::MachineNo() const { return edtMachineNo1->currentText(); }
QString TClientFinderFrm::OuterNo() const { return edtOuterNo1->text(); }
QString TClientFinderFrm::InnerNo() const { return edtInnerNo1->text(); }
bool TClientFinderFrm::BuyDate() const { return cbBuyDate1->isChecked(); }
bool TClientFinderFrm::FixDate() const { return cbFixDate1->isChecked(); }
QDateTime TClientFinderFrm::BuyDate1() const { return dtpBuyDate1->dateTime(); }
QDateTime TClientFinderFrm::BuyDate2() const { return dtpBuyDate2->dateTime(); }
QDateTime TClientFinderFrm::FixDate1() const { return dtpFixDate1->dateTime(); }
QDateTime TClientFinderFrm::FixDate2() const { return dtpFixDate2->dateTime(); }
// Read with the edit's own AsDouble, not with parseDecimal, so these values follow TkxEdit's
// conversion.
double TClientFinderFrm::Usearea1() const { return edtUsearea1->AsDouble(); }
double TClientFinderFrm::Usearea2() const { return edtUsearea2->AsDouble(); }
QString TClientFinderFrm::Repairman() const { return edtRepairman1->currentText(); }
QString TClientFinderFrm::Reason() const { return edtReason1->text(); }
QString TClientFinderFrm::Solution() const { return edtSolution1->text(); }
bool TClientFinderFrm::RepDate() const { return cbRepDate1->isChecked(); }
bool TClientFinderFrm::GoDate() const { return cbGoDate1->isChecked(); }
bool TClientFinderFrm::RepairDate() const { return cbRepairDate1->isChecked(); }
QDateTime TClientFinderFrm::RepDate1() const { return dtpRepDate1->dateTime(); }
QDateTime TClientFinderFrm::RepDate2() const { return dtpRepDate2->dateTime(); }
QDateTime TClientFinderFrm::GoDate1() const { return dtpGoDate1->dateTime(); }
QDateTime TClientFinderFrm::GoDate2() const { return dtpGoDate2->dateTime(); }
QDateTime TClientFinderFrm::RepairDate1() const { return dtpRepairDate1->dateTime(); }
QDateTime TClientFinderFrm::RepairDate2() const { return dtpRepairDate2->dateTime(); }
double TClientFinderFrm::RepairCosts1() const { return edtRepairCosts1->AsDouble(); }
double TClientFinderFrm::RepairCosts2() const { return edtRepairCosts2->AsDouble(); }

TClientFinderValues TClientFinderFrm::Values() const {
    TClientFinderValues v;
    v.ByTable = ByTable();
    v.Tel = Tel();
    v.Shop = Shop();
    v.Fixman = Fixman();
    v.MachineNo = MachineNo();
    v.OuterNo = OuterNo();
    v.InnerNo = InnerNo();
    v.BuyDate = BuyDate();
    v.FixDate = FixDate();
    // The date bounds are copied whether or not their boxes are ticked; the flags copied above
    // decide whether the search uses them.
    v.BuyDate1 = BuyDate1();
    v.BuyDate2 = BuyDate2();
    v.FixDate1 = FixDate1();
    v.FixDate2 = FixDate2();
    v.Repairman = Repairman();
    v.Reason = Reason();
    v.Solution = Solution();
    v.RepDate = RepDate();
    v.GoDate = GoDate();
    v.RepairDate = RepairDate();
    v.RepDate1 = RepDate1();
    v.RepDate2 = RepDate2();
    v.GoDate1 = GoDate1();
    v.GoDate2 = GoDate2();
    v.RepairDate1 = RepairDate1();
    v.RepairDate2 = RepairDate2();
    // Only the showing page's bounds are read: the search ignores the other page, so a bad
    // number left there must not stop it.
    if (v.ByTable == TFindTable::ftClient) {
        v.Usearea1 = Usearea1();
        v.Usearea2 = Usearea2();
    } else {
        v.RepairCosts1 = RepairCosts1();
        v.RepairCosts2 = RepairCosts2();
    }
    return v;
}
