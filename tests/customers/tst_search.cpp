// The customer search statements: their exact text for ordinary values, and what they find on
// both engines, hostile values included.
#include "Errors.h"
#include "Facade.h"
#include "FakeUi.h"
#include "Search.h"
#include "TestDb.h"

#include <QtTest>

#include <functional>
#include <limits>

Q_DECLARE_METATYPE(TClientFinderValues)

namespace {

struct UiDbFixture : DbFixture {
    using DbFixture::DbFixture;
    FakeUi ui;
};

#undef OPEN_DB
#define OPEN_DB() OPEN_DB_AS(UiDbFixture)

QDateTime at(int y, int m, int d, int h = 0, int min = 0) {
    return QDateTime(QDate(y, m, d), QTime(h, min));
}

TClientFinderValues values(const std::function<void(TClientFinderValues&)>& set) {
    TClientFinderValues v;
    set(v);
    return v;
}

// Names of the customers the manager lists after the search, sorted.
QStringList found(TClientMgr& m, const TClientFinderValues& v) {
    m.Search(v);
    QStringList out;
    MemDataSet* ds = m.DataSet();
    for (int r = 0; r < ds->recordCount(); ++r)
        out << ds->cellText(r, m.NameFld()->index());
    out.sort();
    return out;
}

// Texts that try to break out of the quotes or widen the pattern, and plain ones beside them.
const QStringList kStoredTexts = {
    "' or 1=1 --", "O'Brien", "50%折扣",     "5000",      "a_b",     "axb",      "bang!",
    "bang",        "!%",      "back\\slash", "backslash", "c:\\d_e", "张师傅店", "李师傅",
    "''",          "%'--",    "Mixed Case",  "[Note]",    ":Tel",    "plain",
};

} // namespace

class TstSearch : public QObject {
    Q_OBJECT
private slots:
    void statements_data();
    void statements();
    void hostileValues_data() { addEngineRows(); }
    void hostileValues();
    void ranges_data() { addEngineRows(); }
    void ranges();
    void repairPage_data() { addEngineRows(); }
    void repairPage();
};

void TstSearch::statements_data() {
    QTest::addColumn<TClientFinderValues>("v");
    QTest::addColumn<QString>("sql");
    const QString client = "select * from client where 1=1 ";
    const QString repairs =
        "select * from client where Id in (select distinct ClientId from servicing where 1=1 ";

    QTest::newRow("client, nothing") << TClientFinderValues() << client;
    QTest::newRow("repairs, nothing")
        << values([](auto& v) { v.ByTable = TFindTable::ftServicing; }) << repairs + ")";
    QTest::newRow("tel") << values([](auto& v) { v.Tel = "138"; })
                         << client + " and Tel like '%138%'";
    QTest::newRow("text criteria in order")
        << values([](auto& v) {
               v.InnerNo = "N1";
               v.OuterNo = "W2";
               v.MachineNo = "KFR";
               v.Fixman = QStringLiteral("张");
               v.Shop = QStringLiteral("百联");
               v.Tel = "0571";
           })
        << client +
               " and Tel like '%0571%' and Shop like '%百联%' and Fixman like '%张%' and MachineNo "
               "like '%KFR%' and OuterNo like '%W2%' and InnerNo like '%N1%'";
    QTest::newRow("purchase dates, time of day dropped") << values([](auto& v) {
        v.BuyDate = true;
        v.BuyDate1 = at(2005, 1, 1, 23, 17);
        v.BuyDate2 = at(2005, 1, 31, 8, 0);
    }) << client + " and BuyDate>='2005-01-01' and BuyDate<'2005-01-31'";
    QTest::newRow("both date ranges, then texts, then area")
        << values([](auto& v) {
               v.FixDate = true;
               v.FixDate1 = at(2006, 2, 1);
               v.FixDate2 = at(2006, 3, 1);
               v.BuyDate = true;
               v.BuyDate1 = at(2005, 1, 1);
               v.BuyDate2 = at(2005, 2, 1);
               v.Usearea1 = 12.5;
               v.Tel = "1";
           })
        << client +
               " and BuyDate>='2005-01-01' and BuyDate<'2005-02-01' and FixDate>='2006-02-01' and "
               "FixDate<'2006-03-01' and Tel like '%1%' and UseArea >= 12.50 ";
    QTest::newRow("unticked dates ignored")
        << values([](auto& v) { v.BuyDate1 = at(2001, 1, 1); }) << client;
    QTest::newRow("area upper only")
        << values([](auto& v) { v.Usearea2 = 20; }) << client + " and UseArea <= 20.00 ";
    QTest::newRow("area both") << values([](auto& v) {
        v.Usearea1 = 12.5;
        v.Usearea2 = 30.456;
    }) << client + " and UseArea >= 12.50  and UseArea <= 30.46 ";
    QTest::newRow("area bounds of 0 or less, or not finite") << values([](auto& v) {
        v.Usearea1 = -5;
        v.Usearea2 = std::numeric_limits<double>::infinity();
    }) << client;
    QTest::newRow("repairs, everything")
        << values([](auto& v) {
               v.ByTable = TFindTable::ftServicing;
               v.Tel = "ignored on this page";
               v.Repairman = QStringLiteral("王");
               v.Reason = QStringLiteral("漏水");
               v.Solution = QStringLiteral("更换");
               v.RepDate = v.GoDate = v.RepairDate = true;
               v.RepDate1 = at(2010, 1, 1);
               v.RepDate2 = at(2010, 2, 1);
               v.GoDate1 = at(2010, 1, 2);
               v.GoDate2 = at(2010, 2, 2);
               v.RepairDate1 = at(2010, 1, 3);
               v.RepairDate2 = at(2010, 2, 3);
               v.RepairCosts1 = 50;
               v.RepairCosts2 = 200;
           })
        << repairs +
               " and RepDate>='2010-01-01' and RepDate<'2010-02-01' and GoDate>='2010-01-02' and "
               "GoDate<'2010-02-02' and FixedDate>='2010-01-03' and FixedDate<'2010-02-03' and "
               "Fixman like '%王%' and Reason like '%漏水%' and Solution like '%更换%' and Costs "
               ">= "
               "50.00  and Costs <= 200.00 )";
    // Values that would change the statement: quotes doubled, wildcards escaped.
    QTest::newRow("quote") << values([](auto& v) { v.Tel = "' or 1=1 --"; })
                           << client + " and Tel like '%'' or 1=1 --%'";
    QTest::newRow("percent") << values([](auto& v) { v.Shop = "50%"; })
                             << client + " and Shop like '%50!%%' escape '!'";
    QTest::newRow("underscore and quote") << values([](auto& v) { v.Shop = "a_'b"; })
                                          << client + " and Shop like '%a!_''b%' escape '!'";
    QTest::newRow("escape character itself") << values([](auto& v) {
        v.ByTable = TFindTable::ftServicing;
        v.Reason = "bang!";
    }) << repairs + " and Reason like '%bang!!%' escape '!')";
    QTest::newRow("backslash needs nothing")
        << values([](auto& v) { v.Tel = "c:\\d"; }) << client + " and Tel like '%c:\\d%'";
}

void TstSearch::statements() {
    QFETCH(TClientFinderValues, v);
    QFETCH(QString, sql);
    TDatabase db; // DateLiteral needs no connection
    QCOMPARE(SearchSql(db, v), sql);
}

// Every hostile value runs and finds exactly the rows containing it, on both pages.
void TstSearch::hostileValues() {
    OPEN_DB();
    for (int i = 0; i < kStoredTexts.size(); ++i) {
        db.Execute("insert into client(Id, Name, Shop) values (:Id, :Name, :Shop)",
                   {DBParam("Id", i + 1),
                    DBParam("Name", QStringLiteral("c%1").arg(i + 1, 2, 10, QChar('0'))),
                    DBParam("Shop", kStoredTexts[i])});
        db.Execute("insert into servicing(Id, ClientId, Reason) values (:Id, :C, :R)",
                   {DBParam("Id", i + 1), DBParam("C", i + 1), DBParam("R", kStoredTexts[i])});
    }
    const QStringList probes = {"' or 1=1 --", "'",           "''",
                                "%",           "_",           "!",
                                "!%",          "\\",          "\\s",
                                "50%",         "a_b",         "张师傅",
                                "师傅",        "mixed case",  "%'--",
                                "--",          "[Note]",      ":Tel",
                                ")",           "' or '1'='1", "'); delete from client; --"};
    TClientMgr m;
    for (const QString& probe : probes) {
        QStringList expected;
        for (int i = 0; i < kStoredTexts.size(); ++i)
            if (kStoredTexts[i].contains(probe, Qt::CaseInsensitive))
                expected << QStringLiteral("c%1").arg(i + 1, 2, 10, QChar('0'));
        const QStringList byShop = found(m, values([&](auto& v) { v.Shop = probe; }));
        QVERIFY2(byShop == expected, qPrintable(probe + ": " + byShop.join(',')));
        const QStringList byReason = found(m, values([&](auto& v) {
                                               v.ByTable = TFindTable::ftServicing;
                                               v.Reason = probe;
                                           }));
        QVERIFY2(byReason == expected, qPrintable(probe + ": " + byReason.join(',')));
    }
    QVERIFY2(fx.ui.shown.isEmpty(), qPrintable(fx.ui.texts().join('\n')));
    QCOMPARE(found(m, TClientFinderValues()).size(), kStoredTexts.size()); // nothing was changed
}

// Date ranges include the first day and exclude the second; number ranges include both ends.
void TstSearch::ranges() {
    OPEN_DB();
    struct Row {
        const char* name;
        QDateTime buy;
        QVariant area;
    };
    const QList<Row> rows = {
        {"first day", at(2005, 1, 1), 20.0},
        {"late on the 30th", at(2005, 1, 30, 23, 59), 20.004},
        {"the 31st", at(2005, 1, 31), 5.0},
        {"before", at(2004, 12, 31, 23, 59), 0.0},
        {"no values", QDateTime(), QVariant()},
    };
    for (int i = 0; i < rows.size(); ++i)
        db.Execute("insert into client(Id, Name, BuyDate, UseArea) values (:Id, :Name, :B, :U)",
                   {DBParam("Id", i + 1), DBParam("Name", QString::fromLatin1(rows[i].name)),
                    DBParam("B", rows[i].buy.isValid() ? QVariant(rows[i].buy) : QVariant()),
                    DBParam("U", rows[i].area)});
    TClientMgr m;
    QCOMPARE(found(m, TClientFinderValues()).size(), rows.size());
    QCOMPARE(found(m, values([](auto& v) {
                       v.BuyDate = true;
                       v.BuyDate1 =
                           at(2005, 1, 1, 12, 0); // the time of day is not part of the range
                       v.BuyDate2 = at(2005, 1, 31, 12, 0);
                   })),
             QStringList({"first day", "late on the 30th"}));
    QCOMPARE(found(m, values([](auto& v) { v.Usearea2 = 20; })),
             QStringList({"before", "first day", "the 31st"}));
    QCOMPARE(found(m, values([](auto& v) {
                       v.Usearea1 = 5;
                       v.Usearea2 = 20;
                   })),
             QStringList({"first day", "the 31st"}));
    QVERIFY(fx.ui.shown.isEmpty());
}

// The repair page lists each customer with a matching repair once.
void TstSearch::repairPage() {
    OPEN_DB();
    for (int id = 1; id <= 3; ++id)
        db.Execute("insert into client(Id, Name) values (:Id, :N)",
                   {DBParam("Id", id), DBParam("N", QString::number(id))});
    const struct {
        int id, client;
        const char* fixman;
        double costs;
        QDateTime fixed;
    } repairs[] = {
        {1, 1, "Zhang", 80, at(2010, 5, 1)},
        {2, 1, "Zhang", 120, at(2010, 6, 1)},
        {3, 2, "Li", 300, at(2010, 5, 20)},
    };
    for (const auto& r : repairs)
        db.Execute(
            "insert into servicing(Id, ClientId, Fixman, Costs, FixedDate) values (:Id, :C, :F, "
            ":Costs, :D)",
            {DBParam("Id", r.id), DBParam("C", r.client),
             DBParam("F", QString::fromLatin1(r.fixman)), DBParam("Costs", r.costs),
             DBParam("D", r.fixed)});
    TClientMgr m;
    auto page2 = [](const std::function<void(TClientFinderValues&)>& set) {
        return values([&](auto& v) {
            v.ByTable = TFindTable::ftServicing;
            set(v);
        });
    };
    QCOMPARE(found(m, page2([](auto&) {})), QStringList({"1", "2"}));
    QCOMPARE(found(m, page2([](auto& v) { v.Repairman = "zhang"; })), QStringList({"1"}));
    // Every criterion must hold for one and the same repair row.
    QCOMPARE(found(m, page2([](auto& v) {
                       v.Repairman = "Zhang";
                       v.RepairCosts1 = 100;
                       v.RepairDate = true;
                       v.RepairDate1 = at(2010, 5, 1);
                       v.RepairDate2 = at(2010, 6, 1);
                   })),
             QStringList());
    QCOMPARE(found(m, page2([](auto& v) {
                       v.RepairDate = true;
                       v.RepairDate1 = at(2010, 5, 1);
                       v.RepairDate2 = at(2010, 6, 1);
                   })),
             QStringList({"1", "2"}));
    QVERIFY(fx.ui.shown.isEmpty());
}

QTEST_GUILESS_MAIN(TstSearch)
#include "tst_search.moc"
