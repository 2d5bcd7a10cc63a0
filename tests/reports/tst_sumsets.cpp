// The installation summary, the repair summary and the repair query over date ranges, on both
// engines, against a small register whose totals are worked out by hand below.
#include "data/Database.h"
#include "data/Errors.h"
#include "reports/SumSets.h"
#include "support/FakeUi.h"
#include "support/TestDb.h"

#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

QDateTime at(int month, int day, int h = 0, int m = 0, int s = 0) {
    return QDateTime(QDate(2012, month, day), QTime(h, m, s));
}

// The register, July 2012 (the month used by most rows below):
//
// client  name  addr  model      installer  qty  installed
//   1     王一  城东  KFR-26GW   王建国      2    07-01 00:00   first day, at midnight
//   2     李二  城东  KFR-26GW   王建国      3    07-10 14:00
//   3     张三  城西  KFR-35GW   王建国      1    07-21 10:19   last day, with a time of day
//   4     赵四  城东  KFR-26GW   李明        4    07-15 08:00
//   5     钱五  城东  KFR-26GW   王建国      7    07-22 00:00   the day after
//   6     孙六  城西  KFR-35GW   王建国      9    06-30 23:59:59 the day before
//   7     周七  城北  KFR-50LW   陈立        1    (none)
//   8     吴八  null  KFR-26GW   李明        2    07-03 09:00
//   9     郑九  null  KFR-26GW   李明        3    07-04 09:00   nulls group with client 8
//
// repair  client  repairman  reason  solution    fixed
//   1       1     李明       不制冷  加氟        07-05 09:00
//   2       2     李明       不制冷  加氟        07-05 16:30
//   3       3     赵晓峰     噪音    清洗过滤网  07-21 10:19   last day, with a time of day
//   4       1     李明       不启动  更换电容    07-01 00:00   first day, at midnight
//   5       4     李明       漏水    更换主板    07-22 00:00   the day after
//   6       2     李明       不制冷  加氟        (not fixed yet)
//   7       5     李明       不制冷  加氟        07-12 11:00   client installed outside the range
void fillRegister(TDatabase& db) {
    struct Client {
        int id;
        const char* name;
        const char* addr; // nullptr = null
        const char* model;
        const char* fixman;
        int qty;
        QDateTime fixDate; // invalid = null
    };
    const Client clients[] = {
        {1, "王一", "城东", "KFR-26GW", "王建国", 2, at(7, 1)},
        {2, "李二", "城东", "KFR-26GW", "王建国", 3, at(7, 10, 14)},
        {3, "张三", "城西", "KFR-35GW", "王建国", 1, at(7, 21, 10, 19)},
        {4, "赵四", "城东", "KFR-26GW", "李明", 4, at(7, 15, 8)},
        {5, "钱五", "城东", "KFR-26GW", "王建国", 7, at(7, 22)},
        {6, "孙六", "城西", "KFR-35GW", "王建国", 9, at(6, 30, 23, 59, 59)},
        {7, "周七", "城北", "KFR-50LW", "陈立", 1, QDateTime()},
        {8, "吴八", nullptr, "KFR-26GW", "李明", 2, at(7, 3, 9)},
        {9, "郑九", nullptr, "KFR-26GW", "李明", 3, at(7, 4, 9)},
    };
    for (const Client& c : clients)
        db.Execute("insert into client(Id, Name, Addr, MachineNo, Fixman, Qty, FixDate) values "
                   "(:Id, :Name, :Addr, :MachineNo, :Fixman, :Qty, :FixDate)",
                   {DBParam("Id", c.id), DBParam("Name", QString::fromUtf8(c.name)),
                    DBParam("Addr", c.addr ? QVariant(QString::fromUtf8(c.addr)) : QVariant()),
                    DBParam("MachineNo", QString::fromUtf8(c.model)),
                    DBParam("Fixman", QString::fromUtf8(c.fixman)), DBParam("Qty", c.qty),
                    DBParam("FixDate", c.fixDate.isValid() ? QVariant(c.fixDate) : QVariant())});

    struct Repair {
        int id;
        int client;
        const char* fixman;
        const char* reason;
        const char* solution;
        QDateTime fixed;
    };
    const Repair repairs[] = {
        {1, 1, "李明", "不制冷", "加氟", at(7, 5, 9)},
        {2, 2, "李明", "不制冷", "加氟", at(7, 5, 16, 30)},
        {3, 3, "赵晓峰", "噪音", "清洗过滤网", at(7, 21, 10, 19)},
        {4, 1, "李明", "不启动", "更换电容", at(7, 1)},
        {5, 4, "李明", "漏水", "更换主板", at(7, 22)},
        {6, 2, "李明", "不制冷", "加氟", QDateTime()},
        {7, 5, "李明", "不制冷", "加氟", at(7, 12, 11)},
    };
    for (const Repair& r : repairs)
        db.Execute("insert into servicing(Id, ClientId, RepDate, GoDate, FixedDate, Fixman, "
                   "Reason, Solution, Details, Costs) values (:Id, :ClientId, :RepDate, :GoDate, "
                   ":FixedDate, :Fixman, :Reason, :Solution, :Details, :Costs)",
                   {DBParam("Id", r.id), DBParam("ClientId", r.client),
                    DBParam("RepDate", at(6, 28, 8)), DBParam("GoDate", at(6, 29, 8)),
                    DBParam("FixedDate", r.fixed.isValid() ? QVariant(r.fixed) : QVariant()),
                    DBParam("Fixman", QString::fromUtf8(r.fixman)),
                    DBParam("Reason", QString::fromUtf8(r.reason)),
                    DBParam("Solution", QString::fromUtf8(r.solution)),
                    DBParam("Details", QStringLiteral("详细")), DBParam("Costs", 50.0)});
}

// A fresh database of one engine with the register above.
struct Fixture {
    TestDatabase tdb;
    TDatabase db;
    explicit Fixture(TestDatabase::Engine e) : tdb(e) {}
    ~Fixture() { db.SetConnected(false); }
    bool open() {
        if (!tdb.ok() || !db.Connect(tdb.connectionString())) return false;
        fillRegister(db);
        return true;
    }
};

#define OPEN_REGISTER()                                                                            \
    QFETCH(TestDatabase::Engine, engine);                                                          \
    Fixture fx(engine);                                                                            \
    QVERIFY2(fx.tdb.ok(), qPrintable(fx.tdb.error()));                                             \
    FakeUi ui;                                                                                     \
    QVERIFY2(fx.open(), qPrintable(ui.texts().join('\n')))

// The ranges every summary is checked over.
struct Range {
    const char* name;
    QDateTime from, to;
};
const Range kRanges[] = {
    {"month", at(7, 1), at(7, 21)},
    // The pickers hand over times of day; only the days count.
    {"times of day ignored", at(7, 1, 15), at(7, 21, 0, 0, 1)},
    {"first day only", at(7, 1), at(7, 1)},
    {"last day only", at(7, 21, 17), at(7, 21, 17)},
    {"day after", at(7, 22), at(7, 22)},
    {"reversed", at(7, 21), at(7, 1)},
    {"no rows", at(1, 1), at(5, 31)},
};

void addRangeRows(const char* column, const std::function<QStringList(const QString&)>& expected) {
    QTest::addColumn<TestDatabase::Engine>("engine");
    QTest::addColumn<QDateTime>("from");
    QTest::addColumn<QDateTime>("to");
    QTest::addColumn<QStringList>(column);
    for (const auto& [name, e] : engineList()) {
        const char* engineName = name.constData();
        for (const Range& r : kRanges)
            QTest::addRow("%s: %s", engineName, r.name) << e << r.from << r.to << expected(r.name);
    }
}

QStringList sorted(QStringList l) {
    l.sort();
    return l;
}

// Every row of the set, one text per row, in the set's order.
QStringList rowTexts(TRecordSet& rs, const std::function<QString()>& rowText) {
    QStringList out;
    for (MemDataSet* ds = rs.DataSet(); !ds->eof(); ds->next())
        out << rowText();
    return out;
}

QString dt(TField* f) {
    return f->isNull() ? "null" : f->asDateTime().toString("MM-dd hh:mm");
}

} // namespace

class TstSumSets : public QObject {
    Q_OBJECT
private slots:
    void declaredFields_data();
    void declaredFields();

    void installationSummary_data();
    void installationSummary();
    void repairSummary_data();
    void repairSummary();
    void repairQuery_data();
    void repairQuery();

    void statementTexts_data() { addEngineRows(); }
    void statementTexts();
    void rejectedStatementShowsBoxThenFails_data() { addEngineRows(); }
    void rejectedStatementShowsBoxThenFails();
};

void TstSumSets::declaredFields_data() {
    QTest::addColumn<int>("which");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("captions");
    QTest::addColumn<QList<int>>("kinds");
    QTest::addColumn<QList<int>>("sizes");
    const int wide = int(FieldKind::WideText);
    const int dtk = int(FieldKind::DateTime);
    QTest::newRow("TFixSumSet") << 0 << QStringList{"Fixman", "Addr", "MachineNo", "tQty"}
                                << QStringList{"安装工", "地址", "安装机型", "数量"}
                                << QList<int>{wide, wide, wide, int(FieldKind::Float)}
                                << QList<int>{50, 50, 50, 0};
    QTest::newRow("TRepairSumSet")
        << 1 << QStringList{"Fixman", "Addr", "MachineNo", "Solution", "tQty"}
        << QStringList{"维修工", "地址", "安装机型", "处理办法", "数量"}
        << QList<int>{wide, wide, wide, wide, int(FieldKind::Integer)}
        << QList<int>{50, 50, 50, 20, 0};
    QTest::newRow("TRepairRecordSet")
        << 2 << QStringList{"ClientName", "ClientAddr", "MachineNo", "RepDate", "GoDate",
                            "FixedDate",  "Fixman",     "Reason",    "Solution"}
        << QStringList{"用户名称", "用户地址", "机型",     "报修日期", "上门日期",
                       "修复日期", "维修工",   "故障原因", "处理办法"}
        << QList<int>{wide, wide, wide, dtk, dtk, dtk, wide, wide, wide}
        << QList<int>{20, 20, 20, 0, 0, 0, 50, 50, 50};
}

void TstSumSets::declaredFields() {
    QFETCH(int, which);
    QFETCH(QStringList, names);
    QFETCH(QStringList, captions);
    QFETCH(QList<int>, kinds);
    QFETCH(QList<int>, sizes);
    std::unique_ptr<TSumSet> set;
    if (which == 0) set = std::make_unique<TFixSumSet>();
    if (which == 1) set = std::make_unique<TRepairSumSet>();
    if (which == 2) set = std::make_unique<TRepairRecordSet>();
    MemDataSet* ds = set->DataSet();
    QVERIFY(!ds->active()); // a new window shows the columns without rows
    QCOMPARE(ds->fieldCount(), names.size());
    for (int i = 0; i < names.size(); ++i) {
        TField* f = ds->field(i);
        QCOMPARE(f->fieldName(), names[i]);
        QCOMPARE(f->displayLabel(), captions[i]);
        QCOMPARE(int(f->kind()), kinds[i]);
        QCOMPARE(f->size(), sizes[i]);
        QVERIFY(f->visible());
    }
}

// Installer, address, model and summed quantity per group; the database imposes no order.
void TstSumSets::installationSummary_data() {
    addRangeRows("groups", [](const QString& range) -> QStringList {
        if (range == "month" || range == "times of day ignored")
            // 王建国/城东: clients 1 + 2 = 2 + 3; 王建国/城西: client 3; 李明/城东: client 4;
            // 李明 without address: clients 8 + 9 = 2 + 3.
            return {"王建国|城东|KFR-26GW|5", "王建国|城西|KFR-35GW|1", "李明|城东|KFR-26GW|4",
                    "李明||KFR-26GW|5"};
        if (range == "first day only") return {"王建国|城东|KFR-26GW|2"};
        if (range == "last day only") return {"王建国|城西|KFR-35GW|1"};
        if (range == "day after") return {"王建国|城东|KFR-26GW|7"};
        return {};
    });
}

void TstSumSets::installationSummary() {
    OPEN_REGISTER();
    QFETCH(QDateTime, from);
    QFETCH(QDateTime, to);
    QFETCH(QStringList, groups);
    TFixSumSet set;
    set.setDatabase(&fx.db);
    QCOMPARE(set.OpenRange(from, to), groups.size());
    QVERIFY(set.DataSet()->active());
    const QStringList got = rowTexts(set, [&] {
        return QStringList{set.FixmanFld->asString(), set.AddrFld->asString(),
                           set.MachineNoFld->asString(), QString::number(set.tQtyFld->asFloat())}
            .join('|');
    });
    QCOMPARE(sorted(got), sorted(groups));
    QVERIFY(ui.shown.isEmpty());
}

// Repairman, address and model of the client, solution, and the number of repairs per group.
void TstSumSets::repairSummary_data() {
    addRangeRows("groups", [](const QString& range) -> QStringList {
        if (range == "month" || range == "times of day ignored")
            // 加氟 at 城东/KFR-26GW: repairs 1, 2 and 7 (repair 6 is not fixed yet);
            // 更换电容: repair 4; 清洗过滤网: repair 3.
            return {"李明|城东|KFR-26GW|加氟|3", "李明|城东|KFR-26GW|更换电容|1",
                    "赵晓峰|城西|KFR-35GW|清洗过滤网|1"};
        if (range == "first day only") return {"李明|城东|KFR-26GW|更换电容|1"};
        if (range == "last day only") return {"赵晓峰|城西|KFR-35GW|清洗过滤网|1"};
        if (range == "day after") return {"李明|城东|KFR-26GW|更换主板|1"};
        return {};
    });
}

void TstSumSets::repairSummary() {
    OPEN_REGISTER();
    QFETCH(QDateTime, from);
    QFETCH(QDateTime, to);
    QFETCH(QStringList, groups);
    TRepairSumSet set;
    set.setDatabase(&fx.db);
    QCOMPARE(set.OpenRange(from, to), groups.size());
    QVERIFY(set.DataSet()->active());
    const QStringList got = rowTexts(set, [&] {
        return QStringList{set.FixmanFld->asString(), set.AddrFld->asString(),
                           set.MachineNoFld->asString(), set.SolutionFld->asString(),
                           QString::number(set.tQtyFld->asInteger())}
            .join('|');
    });
    QCOMPARE(sorted(got), sorted(groups));
}

// Every repair fixed in the range with its client's name, address and model, oldest first.
void TstSumSets::repairQuery_data() {
    addRangeRows("rows", [](const QString& range) -> QStringList {
        const QString r1 =
            "王一|城东|KFR-26GW|06-28 08:00|06-29 08:00|07-05 09:00|李明|不制冷|加氟";
        const QString r2 =
            "李二|城东|KFR-26GW|06-28 08:00|06-29 08:00|07-05 16:30|李明|不制冷|加氟";
        const QString r3 =
            "张三|城西|KFR-35GW|06-28 08:00|06-29 08:00|07-21 10:19|赵晓峰|噪音|清洗过滤网";
        const QString r4 =
            "王一|城东|KFR-26GW|06-28 08:00|06-29 08:00|07-01 00:00|李明|不启动|更换电容";
        const QString r5 =
            "赵四|城东|KFR-26GW|06-28 08:00|06-29 08:00|07-22 00:00|李明|漏水|更换主板";
        const QString r7 =
            "钱五|城东|KFR-26GW|06-28 08:00|06-29 08:00|07-12 11:00|李明|不制冷|加氟";
        if (range == "month" || range == "times of day ignored") return {r4, r1, r2, r7, r3};
        if (range == "first day only") return {r4};
        if (range == "last day only") return {r3};
        if (range == "day after") return {r5};
        return {};
    });
}

void TstSumSets::repairQuery() {
    OPEN_REGISTER();
    QFETCH(QDateTime, from);
    QFETCH(QDateTime, to);
    QFETCH(QStringList, rows);
    TRepairRecordSet set;
    set.setDatabase(&fx.db);
    QCOMPARE(set.OpenRange(from, to), rows.size());
    QVERIFY(set.DataSet()->active());
    const QStringList got = rowTexts(set, [&] {
        return QStringList{set.ClientNameFld->asString(),
                           set.ClientAddrFld->asString(),
                           set.MachineNoFld->asString(),
                           dt(set.RepDateFld),
                           dt(set.GoDateFld),
                           dt(set.FixedDateFld),
                           set.FixmanFld->asString(),
                           set.ReasonFld->asString(),
                           set.SolutionFld->asString()}
            .join('|');
    });
    QCOMPARE(got, rows);
    // Only the declared columns are visible, whatever else the statement returns.
    QCOMPARE(set.DataSet()->fieldCount(), 9);
    QVERIFY(!set.DataSet()->findField("Details"));
}

// The statements as run: the written ones, with the day after the end as an exclusive bound.
void TstSumSets::statementTexts() {
    OPEN_REGISTER();
    TFixSumSet fix;
    TRepairSumSet sum;
    TRepairRecordSet rec;
    struct {
        TSumSet* set;
        QString sql;
    } cases[] = {
        {&fix, "select Fixman, Addr, MachineNo, sum(Qty) as tQty from client where "
               "FixDate>='2012-07-01' and FixDate<'2012-07-22' group by Fixman, Addr, MachineNo"},
        {&sum, "select s.Fixman, c.Addr, c.MachineNo, s.Solution, count(*) as tQty from client c, "
               "servicing s where c.Id=s.ClientId and s.FixedDate>='2012-07-01' and "
               "s.FixedDate<'2012-07-22' group by s.Fixman, c.Addr, c.MachineNo, s.Solution"},
        {&rec, "select client.Name as ClientName, client.Addr as ClientAddr, client.MachineNo, "
               "servicing.* from client, servicing where client.Id=servicing.ClientId and "
               "servicing.FixedDate>='2012-07-01' and servicing.FixedDate<'2012-07-22' order by "
               "servicing.FixedDate"},
    };
    for (const auto& c : cases) {
        c.set->setDatabase(&fx.db);
        c.set->OpenRange(at(7, 1, 8, 30), at(7, 21, 10, 19));
        QCOMPARE(c.set->SqlText(), c.sql);
    }
    // The last day of a month and of a year roll over properly.
    fix.OpenRange(at(2, 1), QDateTime(QDate(2012, 12, 31), QTime(23, 59)));
    QVERIFY2(fix.SqlText().contains("FixDate>='2012-02-01' and FixDate<'2013-01-01'"),
             qPrintable(fix.SqlText()));
}

void TstSumSets::rejectedStatementShowsBoxThenFails() {
    QFETCH(TestDatabase::Engine, engine);
    TestDatabase tdb(engine, TestDatabase::Empty); // no tables at all
    QVERIFY2(tdb.ok(), qPrintable(tdb.error()));
    TDatabase db;
    FakeUi ui;
    QVERIFY(db.Connect(tdb.connectionString()));
    TRepairSumSet set;
    set.setDatabase(&db);
    QVERIFY_THROWS_EXCEPTION(AppError, set.OpenRange(at(7, 1), at(7, 21)));
    QCOMPARE(ui.shown.size(), 1);
    QVERIFY2(ui.shown[0].text.contains("SQL语句错误,原文如下:\r\n" + set.SqlText()),
             qPrintable(ui.shown[0].text));
    QVERIFY(!set.DataSet()->active());
    db.SetConnected(false);
}

QTEST_GUILESS_MAIN(TstSumSets)
#include "tst_sumsets.moc"
