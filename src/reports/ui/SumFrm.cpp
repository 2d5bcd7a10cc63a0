/*
 * Builds the report menu's summary windows: a date-range panel above a read-only grid, with a
 * popup menu for printing and for saving the grid layout. A subclass constructor calls Setup,
 * which hands the window its set and one integer key. The key becomes the grid's tag, and that tag
 * later picks both the saved layout and the report id passed to the printing hooks. 查询 asks the
 * set to open the chosen range. The printing entries look up a process-wide pair of hooks that may
 * be installed or replaced at any time. Setup must run before any button or menu entry is used,
 * because each of them dereferences the set.
 */
#include "reports/ui/SumFrm.h"

#include "admin/Operator.h"
#include "forms/Guard.h"
#include "forms/kxCtrls.h"
#include "grid/ui/kxDBGrids.h"
#include "reports/SumSets.h"

#include <QDate>
#include <QDateTimeEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// A function-local static, so every window shares one hook pair, and it is built on first use
// rather than at static initialisation.
TSummaryPrinting& printingHooks() {
    static TSummaryPrinting hooks;
    return hooks;
}

QDateTimeEdit* makePicker(QWidget* parent, const char* name, const QDateTime& start) {
    auto* p = new QDateTimeEdit(parent);
    p->setObjectName(QString::fromLatin1(name));
    // The sets compare whole days; the time of day is kept in the value but not shown.
    p->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    p->setCalendarPopup(true);
    p->setDateTime(start);
    // Every picker gets the same fixed width, so the panel row keeps its layout whatever the
    // date's text is.
    p->setFixedWidth(121);
    return p;
}

} // namespace

// Replaces both hooks at once: installing a pair with only Preview set leaves Design empty, and
// its entry is then disabled.
void SetSummaryPrinting(TSummaryPrinting printing) { printingHooks() = std::move(printing); }

const TSummaryPrinting& SummaryPrinting() { return printingHooks(); }

TFrmSum::TFrmSum(QWidget* parent) : TWinFrm(parent) {
    setObjectName(QStringLiteral("FrmSum"));

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(57);

    const QDateTime now = QDateTime::currentDateTime();
    const QDate today = now.date();
    Label1 = new QLabel(Panel1);
    Label1->setObjectName(QStringLiteral("Label1"));
    // The default range starts on the first day of the current month at midnight. For example, a
    // window opened on the 17th at 14:30 covers the 1st 00:00 to the 17th 14:30.
    DateTimePicker1 = makePicker(Panel1, "DateTimePicker1",
                                 QDateTime(QDate(today.year(), today.month(), 1), QTime(0, 0)));
    Label2 = new QLabel(QStringLiteral("至"), Panel1);
    Label2->setObjectName(QStringLiteral("Label2"));
    // The end keeps the current time of day, so rows from earlier today fall inside the default
    // range.
    DateTimePicker2 = makePicker(Panel1, "DateTimePicker2", now);

    auto button = [this](const char* name, const QString& caption) {
        auto* b = new QPushButton(caption, Panel1);
        b->setObjectName(QString::fromLatin1(name));
        b->setFixedSize(75, 25);
        // Without auto-default, Enter in a picker does not press 查询 or 输出.
        b->setAutoDefault(false);
        return b;
    };
    Button1 = button("Button1", QStringLiteral("查询"));
    Button2 = button("Button2", QStringLiteral("输出"));

    auto* row = new QHBoxLayout(Panel1);
    row->setContentsMargins(12, 0, 12, 0);
    row->setSpacing(8);
    row->addWidget(Label1);
    row->addWidget(DateTimePicker1);
    row->addWidget(Label2);
    row->addWidget(DateTimePicker2);
    row->addSpacing(16);
    row->addWidget(Button1);
    row->addWidget(Button2);
    row->addStretch(1);

    DBGrid1 = new TkxDBGrid(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);

    PopupMenu1 = new TkxPopupMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    N1 = AddMenuItem(PopupMenu1, QStringLiteral("打印"), false, [this] { N1Click(); });
    N2 = AddMenuItem(PopupMenu1, QStringLiteral("打印设计..."), false, [this] { N2Click(); });
    N3 = AddMenuItem(PopupMenu1, QStringLiteral("-"), false, {});
    N4 = AddMenuItem(PopupMenu1, QStringLiteral("保存表格样式"), false, [this] { N4Click(); });
    N1->setObjectName(QStringLiteral("N1"));
    N2->setObjectName(QStringLiteral("N2"));
    N3->setObjectName(QStringLiteral("N3"));
    N4->setObjectName(QStringLiteral("N4"));
    // The runner may be plugged in after the window opened: look again whenever the menu shows.
    connect(PopupMenu1, &QMenu::aboutToShow, this, [this] { updatePrintEntries(); });
    // Sets the entries once at construction too, because the menu can be reached before it is
    // first shown.
    updatePrintEntries();
    // Replaces the grid's own menu: no sort dialog, column choice or export here.
    DBGrid1->SetPopupMenu(PopupMenu1);

    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    v->addWidget(Panel1);
    v->addWidget(DBGrid1, 1);

    connect(Button1, &QPushButton::clicked, this, Guarded([this] { Button1Click(); }));
    connect(Button2, &QPushButton::clicked, this, Guarded([this] { Button2Click(); }));

    SetClientSize(694, 474);
}

// set_ is destroyed right after this body, while the grid, a Qt child, lives until the base
// destructor. Unbinding here keeps the grid from holding the destroyed set's data for that span.
TFrmSum::~TFrmSum() {
    // The grid reads the set's rows until it is unbound.
    DBGrid1->SetDataSet(nullptr);
}

void TFrmSum::Setup(const QString& caption, const QString& dateLabel,
                    std::unique_ptr<TSumSet> set, int key) {
    setWindowTitle(caption);
    Label1->setText(dateLabel);
    // The window owns the set from here; the set's data set is what the grid shows and what
    // printing passes on.
    set_ = std::move(set);
    DBGrid1->SetDataSet(set_->DataSet());
    DBGrid1->SetTag(key);
    // The layout stored under key, if any, is applied only after the data set is bound.
    DBGrid1->LoadLayout(key);
}

void TFrmSum::updatePrintEntries() {
    N1->setEnabled(bool(SummaryPrinting().Preview));
    N2->setEnabled(bool(SummaryPrinting().Design));
}

// Passes both full date-times, time of day included, to the set. With the defaults, the range is
// the month's start at midnight up to the moment the window opened.
void TFrmSum::Button1Click() {
    set_->OpenRange(DateTimePicker1->dateTime(), DateTimePicker2->dateTime());
}

void TFrmSum::Button2Click() {
    updatePrintEntries();
    // Refreshes the entries before the menu pops up, then opens it at the button's bottom-left
    // corner, just below the button.
    PopupMenu1->popup(Button2->mapToGlobal(QPoint(0, Button2->height())));
}

// Printing takes the set as it is, also before the first query (a set without rows).
void TFrmSum::N1Click() {
    const auto preview = SummaryPrinting().Preview; // a copy: the hook may be replaced meanwhile
    if (!preview) return;
    if (!CheckCurrentRight(RightPrintExport, false)) return;
    // The report gets a one-element list holding only this window's data set, keyed by the grid's
    // tag that Setup set.
    preview({set_->DataSet()}, DBGrid1->Tag());
}

void TFrmSum::N2Click() {
    const auto design = SummaryPrinting().Design;
    if (!design) return;
    if (!CheckCurrentRight(RightDesignReport, false)) return;
    design({set_->DataSet()}, DBGrid1->Tag());
}

// Stores the grid's current layout under the same key that Setup loads it from, so the next window
// of this kind opens with it.
void TFrmSum::N4Click() { DBGrid1->SaveLayout(DBGrid1->Tag()); }

TFrmFixSum::TFrmFixSum(QWidget* parent) : TFrmSum(parent) {
    setObjectName(QStringLiteral("FrmFixSum"));
    // Each subclass passes its own key, so the layouts and reports of the three windows stay
    // apart.
    Setup(QStringLiteral("安装汇总表"), QStringLiteral("安装日期"), std::make_unique<TFixSumSet>(),
          101);
}

TFrmRepairSum::TFrmRepairSum(QWidget* parent) : TFrmSum(parent) {
    setObjectName(QStringLiteral("FrmRepairSum"));
    Setup(QStringLiteral("维修汇总表"), QStringLiteral("修复日期"),
          std::make_unique<TRepairSumSet>(), 102);
}

TFrmRepairRecord::TFrmRepairRecord(QWidget* parent) : TFrmSum(parent) {
    setObjectName(QStringLiteral("FrmRepairRecord"));
    Setup(QStringLiteral("维修查询"), QStringLiteral("修复日期"),
          std::make_unique<TRepairRecordSet>(), 103);
}
