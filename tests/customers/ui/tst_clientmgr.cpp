// The client manager: the repair and visit rows following the customer cursor, and the
// customer search run through it, on both engines.
#include "../CustomerFixtures.h"
#include "customers/ui/Facade.h"

#include <QTest>

#include <algorithm>

namespace {

// The manager with its (unpublished) visit set in reach.
struct ProbeMgr : TClientMgr {
    using TClientMgr::Visits;
};

QString joinIds(const QList<qint64>& list) {
    QStringList parts;
    for (qint64 v : list)
        parts << QString::number(v);
    return parts.join(u',');
}

QList<qint64> idsOf(const TRecordSet& rs) {
    QList<qint64> out;
    MemDataSet* ds = rs.DataSet();
    for (int r = 0; r < ds->recordCount(); ++r)
        out << ds->cellValue(r, 0).toLongLong();
    std::sort(out.begin(), out.end());
    return out;
}

// "repairs <ids> visits <ids>" of the manager's detail sets, and the same read from the tables.
QString detailsOf(ProbeMgr& m) {
    return QStringLiteral("repairs %1 visits %2")
        .arg(joinIds(idsOf(*m.Servicings())), joinIds(idsOf(*m.Visits())));
}

QString storedDetails(qint64 clientId) {
    return QStringLiteral("repairs %1 visits %2")
        .arg(joinIds(ids(QStringLiteral("select Id from servicing where ClientId=%1 order by Id")
                             .arg(clientId))),
             joinIds(ids(QStringLiteral("select Id from visit where ClientId=%1 order by Id")
                             .arg(clientId))));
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

class TstClientMgr : public QObject {
    Q_OBJECT
private slots:
    void loadDetailsFollowsCursor_data() { addEngineRows(); }
    void loadDetailsFollowsCursor();

    void searchHostileValues_data();
    void searchHostileValues();
    void searchRanges_data() { addEngineRows(); }
    void searchRanges();
    void searchRepairPage_data() { addEngineRows(); }
    void searchRepairPage();
};

// The repair and visit sets follow the customer cursor: moves, opens, saves and deletes.
void TstClientMgr::loadDetailsFollowsCursor() {
    OPEN_DB();
    addClient(db, 1, "a");
    addClient(db, 2, "b");
    addServicing(db, 1, 1);
    addServicing(db, 2, 2);
    addServicing(db, 3, 2);
    addVisit(db, 1, 2);
    ProbeMgr m;
    QVERIFY(!m.Servicings()->DataSet()->active()); // closed until the list opens
    QCOMPARE(m.OpenAll(), 2);
    MemDataSet* ds = m.DataSet();
    QCOMPARE(detailsOf(m), storedDetails(m.IdFld()->asInteger()));
    QVERIFY(ds->locate("Id", 1));
    QCOMPARE(detailsOf(m), QStringLiteral("repairs 1 visits "));
    QVERIFY(ds->locate("Id", 2));
    QCOMPARE(detailsOf(m), QStringLiteral("repairs 2,3 visits 1"));

    // Every move reads again: a repair added meanwhile shows.
    addServicing(db, 4, 1);
    QVERIFY(ds->locate("Id", 1));
    QCOMPARE(detailsOf(m), QStringLiteral("repairs 1,4 visits "));

    // A search that finds nothing keeps the rows of the customer that was current.
    TClientFinderValues none;
    none.Tel = QStringLiteral("没有这个号码");
    QCOMPARE(m.Search(none), 0);
    QCOMPARE(detailsOf(m), QStringLiteral("repairs 1,4 visits "));
    // One that finds rows lands on its first and follows it.
    TClientFinderValues byRepairs;
    byRepairs.ByTable = TFindTable::ftServicing;
    byRepairs.Repairman = "x";
    QCOMPARE(m.Search(byRepairs), 2);
    QCOMPARE(detailsOf(m), storedDetails(m.IdFld()->asInteger()));
    ds->last();
    QCOMPARE(detailsOf(m), storedDetails(m.IdFld()->asInteger()));

    // A newly saved customer is current and has no rows yet.
    m.OpenAll();
    ds->append();
    m.NameFld()->setString("c");
    m.Save();
    QCOMPARE(m.IdFld()->asInteger(), 3);
    QCOMPARE(detailsOf(m), QStringLiteral("repairs  visits "));

    // Deleting moves to a neighbour; once the list is empty the rows are those of customer 0.
    QVERIFY(ds->locate("Id", 2));
    m.Delete();
    QVERIFY(m.IdFld()->asInteger() != 2);
    QCOMPARE(detailsOf(m), storedDetails(m.IdFld()->asInteger()));
    addServicing(db, 9, 0);
    while (!ds->isEmpty())
        m.Delete();
    QCOMPARE(detailsOf(m), QStringLiteral("repairs 9 visits "));
    QVERIFY(fx.ui.shown.isEmpty());
}

// On PostgreSQL also with standard_conforming_strings off, where a backslash in a plain literal
// is an escape: the search clauses must not rely on the connection's setting.
void TstClientMgr::searchHostileValues_data() {
    QTest::addColumn<TestDatabase::Engine>("engine");
    QTest::addColumn<bool>("conforming");
    for (const EngineRow& e : engineList()) {
        QTest::newRow(e.name.constData()) << e.engine << true;
        if (e.engine == TestDatabase::PostgreSQL)
            QTest::newRow((e.name + ", standard_conforming_strings off").constData())
                << e.engine << false;
    }
}

// Every hostile value runs and finds exactly the rows containing it, on both pages.
void TstClientMgr::searchHostileValues() {
    QFETCH(bool, conforming);
    OPEN_DB();
    if (!conforming) {
        db.Execute("set standard_conforming_strings = off");
        QCOMPARE(scalar("select current_setting('standard_conforming_strings')").toString(),
                 QStringLiteral("off"));
    }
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
void TstClientMgr::searchRanges() {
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
void TstClientMgr::searchRepairPage() {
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

QTEST_GUILESS_MAIN(TstClientMgr)
#include "tst_clientmgr.moc"
