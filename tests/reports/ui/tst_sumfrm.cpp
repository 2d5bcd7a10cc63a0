// The three summary windows on both engines: what a new window shows, 查询 over a small
// register, the 输出 menu with its printing hooks and rights, the layout saved under the
// window's key, and several windows living and freeing themselves independently.
#include "admin/Operator.h"
#include "data/Database.h"
#include "data/MemDataSet.h"
#include "forms/kxCtrls.h"
#include "grid/ui/kxDBGrids.h"
#include "reports/SumSets.h"
#include "reports/ui/SumFrm.h"
#include "support/FakeUi.h"
#include "support/OperatorScope.h"
#include "support/TestDb.h"
#include "support/Widgets.h"

#include <QDateTimeEdit>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <memory>

namespace {

QDateTime at(int month, int day, int h = 0, int m = 0) {
    return QDateTime(QDate(2012, month, day), QTime(h, m));
}

// client  name  addr  model     installer qty  installed
//   1     王一  城东  KFR-26GW  王建国     2    07-01 09:00  first day of the range
//   2     李二  城东  KFR-26GW  王建国     3    07-20 14:00  last day, with a time of day
//   3     张三  城西  KFR-35GW  李明       1    06-30 23:00  the day before
//   4     赵四  城北  KFR-50LW  李明       4    07-21 00:00  the day after
//
// repair  client  repairman  solution  fixed
//   1       1     李明       加氟      07-05 10:00
//   2       2     李明       加氟      07-02 08:00
//   3       3     赵晓峰     清洗      06-30 23:00  the day before
//   4       4     李明       更换电容  (not fixed)
//   5       4     赵晓峰     更换主板  07-20 18:00  last day, with a time of day
void fillRegister(TDatabase& db) {
    struct Client {
        int id;
        const char *name, *addr, *model, *fixman;
        int qty;
        QDateTime fixDate;
    };
    const Client clients[] = {
        {1, "王一", "城东", "KFR-26GW", "王建国", 2, at(7, 1, 9)},
        {2, "李二", "城东", "KFR-26GW", "王建国", 3, at(7, 20, 14)},
        {3, "张三", "城西", "KFR-35GW", "李明", 1, at(6, 30, 23)},
        {4, "赵四", "城北", "KFR-50LW", "李明", 4, at(7, 21)},
    };
    for (const Client& c : clients)
        db.Execute("insert into client(Id, Name, Addr, MachineNo, Fixman, Qty, FixDate) values "
                   "(:Id, :Name, :Addr, :MachineNo, :Fixman, :Qty, :FixDate)",
                   {DBParam("Id", c.id), DBParam("Name", QString::fromUtf8(c.name)),
                    DBParam("Addr", QString::fromUtf8(c.addr)),
                    DBParam("MachineNo", QString::fromUtf8(c.model)),
                    DBParam("Fixman", QString::fromUtf8(c.fixman)), DBParam("Qty", c.qty),
                    DBParam("FixDate", c.fixDate)});
    struct Repair {
        int id, client;
        const char *fixman, *solution;
        QDateTime fixed;
    };
    const Repair repairs[] = {
        {1, 1, "李明", "加氟", at(7, 5, 10)},
        {2, 2, "李明", "加氟", at(7, 2, 8)},
        {3, 3, "赵晓峰", "清洗", at(6, 30, 23)},
        {4, 4, "李明", "更换电容", QDateTime()},
        {5, 4, "赵晓峰", "更换主板", at(7, 20, 18)},
    };
    for (const Repair& r : repairs)
        db.Execute("insert into servicing(Id, ClientId, RepDate, GoDate, FixedDate, Fixman, "
                   "Reason, Solution) values (:Id, :ClientId, :RepDate, :GoDate, :FixedDate, "
                   ":Fixman, :Reason, :Solution)",
                   {DBParam("Id", r.id), DBParam("ClientId", r.client),
                    DBParam("RepDate", at(6, 28, 8)), DBParam("GoDate", at(6, 29, 8)),
                    DBParam("FixedDate", r.fixed.isValid() ? QVariant(r.fixed) : QVariant()),
                    DBParam("Fixman", QString::fromUtf8(r.fixman)),
                    DBParam("Reason", QStringLiteral("不制冷")),
                    DBParam("Solution", QString::fromUtf8(r.solution))});
}

enum Which { FixSum, RepairSum, RepairRecord };

std::unique_ptr<TFrmSum> makeWindow(int which, QWidget* parent = nullptr) {
    if (which == FixSum) return std::make_unique<TFrmFixSum>(parent);
    if (which == RepairSum) return std::make_unique<TFrmRepairSum>(parent);
    return std::make_unique<TFrmRepairRecord>(parent);
}

const char* const kWindowNames[] = {"安装汇总表", "维修汇总表", "维修查询"};

// One row per engine and window, named "<engine>: <window>", with column "which".
void addWindowRows() {
    QTest::addColumn<TestDatabase::Engine>("engine");
    QTest::addColumn<int>("which");
    for (const auto& [name, e] : engineList())
        for (int w : {FixSum, RepairSum, RepairRecord})
            QTest::addRow("%s: %s", name.constData(), kWindowNames[w]) << e << w;
}

// The grid's rows as shown, one text per row, visible columns joined by "|".
QStringList gridRows(TkxDBGrid* grid) {
    QStringList out;
    QAbstractItemModel* m = grid->model();
    for (int r = 0; r < m->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < m->columnCount(); ++c)
            if (!grid->isColumnHidden(c)) cells << m->index(r, c).data().toString();
        out << cells.join('|');
    }
    return out;
}

QStringList sorted(QStringList l) {
    l.sort();
    return l;
}

QStringList actionTexts(const QMenu* menu) {
    QStringList out;
    for (const QAction* a : menu->actions()) out << (a->isSeparator() ? "-" : a->text());
    return out;
}

// Counts the calls of one printing hook and keeps what the last one was given.
struct HookCalls {
    int count = 0;
    QList<MemDataSet*> dataSets;
    int reportId = 0;
    bool firstActive = false;
    std::function<void(const QList<MemDataSet*>&, int)> hook() {
        return [this](const QList<MemDataSet*>& ds, int id) {
            ++count;
            dataSets = ds;
            reportId = id;
            firstActive = !ds.isEmpty() && ds[0]->active();
        };
    }
};

// Hooks installed for one scope; none afterwards, whatever the test did.
struct PrintingScope {
    explicit PrintingScope(TSummaryPrinting p) { SetSummaryPrinting(std::move(p)); }
    ~PrintingScope() { SetSummaryPrinting({}); }
};

} // namespace

class TstSumFrm : public QObject {
    Q_OBJECT
private slots:
    void newWindow_data() { addWindowRows(); }
    void newWindow();
    void query_data();
    void query();
    void rejectedStatement_data() { addEngineRows(); }
    void rejectedStatement();
    void printEntriesWithoutHooks_data() { addWindowRows(); }
    void printEntriesWithoutHooks();
    void printEntriesCallHooks_data();
    void printEntriesCallHooks();
    void outputButtonPopsMenu_data() { addEngineRows(); }
    void outputButtonPopsMenu();
    void saveLayoutUnderKey_data() { addEngineRows(); }
    void saveLayoutUnderKey();
    void severalWindowsFreeThemselves_data() { addEngineRows(); }
    void severalWindowsFreeThemselves();
};

void TstSumFrm::newWindow() {
    OPEN_DB();
    QFETCH(int, which);
    const int keys[] = {101, 102, 103};
    const char* const labels[] = {"安装日期", "修复日期", "修复日期"};
    const QDateTime before = QDateTime::currentDateTime();
    auto w = makeWindow(which);
    const QDateTime after = QDateTime::currentDateTime();

    QCOMPARE(w->windowTitle(), QString::fromUtf8(kWindowNames[which]));
    QCOMPARE(child<QLabel>(w.get(), "Label1")->text(), QString::fromUtf8(labels[which]));
    QCOMPARE(child<QLabel>(w.get(), "Label2")->text(), QStringLiteral("至"));
    QCOMPARE(child<QPushButton>(w.get(), "Button1")->text(), QStringLiteral("查询"));
    QCOMPARE(child<QPushButton>(w.get(), "Button2")->text(), QStringLiteral("输出"));
    QCOMPARE(child<QWidget>(w.get(), "Panel1")->height(), 57);
    QVERIFY(w->windowFlags() & Qt::WindowStaysOnTopHint);
    QVERIFY(w->testAttribute(Qt::WA_DeleteOnClose));
    QVERIFY(!w->isModal());

    // The range starts on day 1 of the current month and ends now.
    const QDateTime from = child<QDateTimeEdit>(w.get(), "DateTimePicker1")->dateTime();
    const QDateTime to = child<QDateTimeEdit>(w.get(), "DateTimePicker2")->dateTime();
    auto firstOfMonth = [](const QDateTime& t) {
        return QDateTime(QDate(t.date().year(), t.date().month(), 1), QTime(0, 0));
    };
    // Midnight at a month's end may fall between the two clock readings.
    QVERIFY2(from == firstOfMonth(before) || from == firstOfMonth(after),
             qPrintable(from.toString(Qt::ISODate)));
    QVERIFY(to >= before.addMSecs(-999) && to <= after);

    // The grid shows the set's columns, no rows, and answers to the window's key.
    auto* grid = child<TkxDBGrid>(w.get(), "DBGrid1");
    QVERIFY(grid);
    QCOMPARE(grid->Tag(), keys[which]);
    QCOMPARE(grid->DataSet(), w->SumSet()->DataSet());
    QVERIFY(!grid->DataSet()->active());
    QCOMPARE(grid->model()->rowCount(), 0);
    QCOMPARE(grid->ColumnCount(), w->SumSet()->DataSet()->fieldCount());
    QCOMPARE(grid->Column(0)->caption, w->SumSet()->DataSet()->field(0)->displayLabel());

    // The window's own menu replaces the grid's.
    auto* menu = child<QMenu>(w.get(), "PopupMenu1");
    QVERIFY(menu);
    QCOMPARE(grid->PopupMenu(), menu);
    QCOMPARE(actionTexts(menu), (QStringList{"打印", "打印设计...", "-", "保存表格样式"}));
    for (const char* name : {"N1", "N2", "N3", "N4"}) QVERIFY(child<QAction>(menu, name));
}

void TstSumFrm::query_data() {
    QTest::addColumn<TestDatabase::Engine>("engine");
    QTest::addColumn<int>("which");
    QTest::addColumn<QDateTime>("from");
    QTest::addColumn<QDateTime>("to");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<bool>("ordered");
    struct Case {
        const char* name;
        int which;
        QDateTime from, to;
        QStringList rows;
        bool ordered;
    };
    const QString rec1 = "王一|城东|KFR-26GW|2012-07-05 10:00";
    const QString rec2 = "李二|城东|KFR-26GW|2012-07-02 08:00";
    const QString rec5 = "赵四|城北|KFR-50LW|2012-07-20 18:00";
    const QList<Case> cases = {
        // Days before and after the range stay out; the first and the last day count whole.
        {"installations, range", FixSum, at(7, 1, 15), at(7, 20, 8), {"王建国|城东|KFR-26GW|5"}, false},
        {"installations, one day", FixSum, at(7, 20), at(7, 20), {"王建国|城东|KFR-26GW|3"}, false},
        {"installations, reversed", FixSum, at(7, 20), at(7, 1), {}, false},
        {"repairs, range", RepairSum, at(7, 1), at(7, 20),
         {"李明|城东|KFR-26GW|加氟|2", "赵晓峰|城北|KFR-50LW|更换主板|1"}, false},
        {"repairs, reversed", RepairSum, at(7, 20), at(7, 1), {}, false},
        // Oldest completion first; the repair not fixed yet never shows.
        {"repair query, range", RepairRecord, at(7, 1), at(7, 20), {rec2, rec1, rec5}, true},
        {"repair query, one day", RepairRecord, at(7, 20, 23), at(7, 20, 23), {rec5}, true},
        {"repair query, reversed", RepairRecord, at(7, 20), at(7, 1), {}, true},
    };
    for (const auto& [engineName, e] : engineList())
        for (const Case& c : cases)
            QTest::addRow("%s: %s", engineName.constData(), c.name)
                << e << c.which << c.from << c.to << c.rows << c.ordered;
}

// 查询 fills the grid with the set's rows for the pickers' range; a second query replaces them.
void TstSumFrm::query() {
    OPEN_DB();
    QFETCH(int, which);
    QFETCH(QDateTime, from);
    QFETCH(QDateTime, to);
    QFETCH(QStringList, rows);
    QFETCH(bool, ordered);
    FakeUi ui;
    fillRegister(db);
    auto w = makeWindow(which);
    auto* grid = child<TkxDBGrid>(w.get(), "DBGrid1");
    QVERIFY(grid);
    // The repair query's grid shows nine columns; these tests look at the first three and the
    // completion date.
    if (which == RepairRecord)
        for (int c = 0; c < grid->ColumnCount(); ++c)
            grid->SetColumnVisible(c, c < 3 || grid->Column(c)->fieldName == "FixedDate");

    // A query over everything first, so the case's query must replace those rows.
    child<QDateTimeEdit>(w.get(), "DateTimePicker1")->setDateTime(at(1, 1));
    child<QDateTimeEdit>(w.get(), "DateTimePicker2")->setDateTime(at(12, 31));
    press(w.get(), "Button1");
    QVERIFY(grid->model()->rowCount() > rows.size());

    child<QDateTimeEdit>(w.get(), "DateTimePicker1")->setDateTime(from);
    child<QDateTimeEdit>(w.get(), "DateTimePicker2")->setDateTime(to);
    press(w.get(), "Button1");
    QVERIFY2(ui.shown.isEmpty(), qPrintable(ui.texts().join('\n')));
    QVERIFY(grid->DataSet()->active());
    QStringList got = gridRows(grid);
    if (which == RepairRecord)
        for (QString& r : got) r = r.left(r.lastIndexOf('|') + 1) + r.mid(r.lastIndexOf('|') + 1, 16);
    QCOMPARE(ordered ? got : sorted(got), ordered ? rows : sorted(rows));
    // The pickers keep their values.
    QCOMPARE(child<QDateTimeEdit>(w.get(), "DateTimePicker1")->dateTime(), from);
    QCOMPARE(child<QDateTimeEdit>(w.get(), "DateTimePicker2")->dateTime(), to);
}

// A statement the database refuses: the SQL box, then the error; the grid has no rows and the
// window stays usable.
void TstSumFrm::rejectedStatement() {
    OPEN_DB();
    FakeUi ui;
    fillRegister(db);
    TFrmRepairSum w;
    child<QDateTimeEdit>(&w, "DateTimePicker1")->setDateTime(at(7, 1));
    child<QDateTimeEdit>(&w, "DateTimePicker2")->setDateTime(at(7, 20));
    press(&w, "Button1");
    QCOMPARE(w.DBGrid1->model()->rowCount(), 2);
    db.Execute("drop table servicing");
    press(&w, "Button1");
    QVERIFY(!ui.shown.isEmpty());
    QVERIFY2(ui.shown[0].text.contains(QStringLiteral("SQL语句错误")), qPrintable(ui.shown[0].text));
    QVERIFY(!w.DBGrid1->DataSet()->active());
    QCOMPARE(w.DBGrid1->model()->rowCount(), 0);
}

// Without the report runner the printing entries are disabled and do nothing when triggered;
// 保存表格样式 stays available.
void TstSumFrm::printEntriesWithoutHooks() {
    OPEN_DB();
    QFETCH(int, which);
    FakeUi ui;
    OperatorScope op({RightPrintExport, RightDesignReport});
    SetSummaryPrinting({});
    auto w = makeWindow(which);
    emit w->PopupMenu1->aboutToShow();
    QVERIFY(!w->N1->isEnabled());
    QVERIFY(!w->N2->isEnabled());
    QVERIFY(w->N4->isEnabled());
    w->N1Click();
    w->N2Click();
    QVERIFY(ui.shown.isEmpty());
}

void TstSumFrm::printEntriesCallHooks_data() {
    QTest::addColumn<TestDatabase::Engine>("engine");
    QTest::addColumn<int>("which");
    QTest::addColumn<QList<int>>("rights");
    QTest::addColumn<bool>("query");
    struct Case {
        const char* name;
        int which;
        QList<int> rights;
        bool query;
    };
    const QList<Case> cases = {
        {"installations, before a query", FixSum, {RightPrintExport, RightDesignReport}, false},
        {"repairs, after a query", RepairSum, {RightPrintExport, RightDesignReport}, true},
        {"repair query, after a query", RepairRecord, {RightPrintExport, RightDesignReport}, true},
        {"no right 4", FixSum, {RightDesignReport}, false},
        {"no right 6", RepairRecord, {RightPrintExport}, true},
    };
    for (const auto& [engineName, e] : engineList())
        for (const Case& c : cases)
            QTest::addRow("%s: %s", engineName.constData(), c.name)
                << e << c.which << c.rights << c.query;
}

// 打印 and 打印设计... hand the runner the window's set as the only data set and the window's
// key as report id, as the set is at the time; a missing right shows the denial instead.
void TstSumFrm::printEntriesCallHooks() {
    OPEN_DB();
    QFETCH(int, which);
    QFETCH(QList<int>, rights);
    QFETCH(bool, query);
    FakeUi ui;
    OperatorScope op(rights);
    fillRegister(db);
    auto w = makeWindow(which);
    // Hooks installed while the window is open count from the next time the menu shows.
    HookCalls preview, design;
    PrintingScope printing({preview.hook(), design.hook()});
    emit w->PopupMenu1->aboutToShow();
    QVERIFY(w->N1->isEnabled());
    QVERIFY(w->N2->isEnabled());
    if (query) {
        w->DateTimePicker1->setDateTime(at(7, 1));
        w->DateTimePicker2->setDateTime(at(7, 20));
        press(w.get(), "Button1");
    }
    w->N1->trigger();
    w->N2->trigger();

    const int id = 101 + which;
    QStringList denials;
    for (auto [hook, right] : {std::pair{&preview, int(RightPrintExport)},
                               std::pair{&design, int(RightDesignReport)}}) {
        if (!rights.contains(right)) {
            QCOMPARE(hook->count, 0);
            // The information box's text as ShowInfo frames it.
            denials << QStringLiteral("\r\n对不起,您没有该功能的操作权限,请与管理员联系(%1).\t").arg(right);
            continue;
        }
        QCOMPARE(hook->count, 1);
        QCOMPARE(hook->dataSets, QList<MemDataSet*>{w->SumSet()->DataSet()});
        QCOMPARE(hook->reportId, id);
        QCOMPARE(hook->firstActive, query);
    }
    QCOMPARE(ui.texts(), denials);
}

// 输出 opens the window's menu below the button's left edge.
void TstSumFrm::outputButtonPopsMenu() {
    OPEN_DB();
    TFrmFixSum w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    press(&w, "Button2");
    QTRY_VERIFY(w.PopupMenu1->isVisible());
    QCOMPARE(w.PopupMenu1->pos(), w.Button2->mapToGlobal(QPoint(0, w.Button2->height())));
    w.PopupMenu1->hide();
}

// 保存表格样式 needs no right and says nothing; the next window with the same key opens with the
// saved layout, a window with another key does not.
void TstSumFrm::saveLayoutUnderKey() {
    OPEN_DB();
    FakeUi ui;
    OperatorScope nobody({});
    {
        TFrmFixSum w;
        QCOMPARE(w.DBGrid1->Column(1)->fieldName, QStringLiteral("Addr"));
        w.DBGrid1->SetColumnVisible(1, false);
        w.N4->trigger();
    }
    QVERIFY2(ui.shown.isEmpty(), qPrintable(ui.texts().join('\n')));
    TRecordSet rs;
    QCOMPARE(rs.OpenSql("select F02 from syscols where F02=101"), 1);
    rs.DataSet()->close();

    TFrmFixSum again;
    QVERIFY(!again.DBGrid1->Column(1)->visible);
    QVERIFY(again.DBGrid1->isColumnHidden(1));
    TFrmRepairSum other;
    QVERIFY(other.DBGrid1->Column(1)->visible);
}

// Each menu choice makes a window of its own; closing one frees it and its set and leaves the
// others alone.
void TstSumFrm::severalWindowsFreeThemselves() {
    OPEN_DB();
    FakeUi ui;
    fillRegister(db);
    QWidget owner;
    QList<QPointer<TFrmSum>> windows;
    QList<QPointer<MemDataSet>> sets;
    for (int which : {FixSum, FixSum, RepairRecord}) {
        TFrmSum* w = makeWindow(which, &owner).release();
        w->show();
        windows << w;
        sets << w->SumSet()->DataSet();
    }
    QVERIFY(sets[0] != sets[1]);
    // The two installation windows query different ranges independently.
    windows[0]->DateTimePicker1->setDateTime(at(7, 1));
    windows[0]->DateTimePicker2->setDateTime(at(7, 20));
    press(windows[0], "Button1");
    QCOMPARE(windows[0]->DBGrid1->model()->rowCount(), 1);
    QCOMPARE(windows[1]->DBGrid1->model()->rowCount(), 0);

    QVERIFY(windows[0]->close());
    QTRY_VERIFY(windows[0].isNull());
    QVERIFY(sets[0].isNull());
    QVERIFY(!windows[1].isNull() && windows[1]->isVisible());
    QVERIFY(!windows[2].isNull() && windows[2]->isVisible());
    QVERIFY(!sets[1].isNull());
    for (int i : {1, 2}) windows[i]->close();
    QTRY_VERIFY(windows[1].isNull() && windows[2].isNull());
    QVERIFY(sets[1].isNull() && sets[2].isNull());
    QVERIFY(ui.shown.isEmpty());
}

QTEST_MAIN(TstSumFrm)
#include "tst_sumfrm.moc"
