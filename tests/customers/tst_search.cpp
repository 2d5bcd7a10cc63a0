// The customer search statements: their exact text, for ordinary values and for values that
// would change the statement.
#include "CustomerFixtures.h"
#include "customers/Search.h"
#include "data/Database.h"
#include "data/Errors.h"

#include <QTest>

#include <functional>
#include <limits>

// Registers the finder values with Qt's meta-type system so they can serve as a QTest data column
// and be read back with QFETCH.
Q_DECLARE_METATYPE(TClientFinderValues)

class TstSearch : public QObject {
    Q_OBJECT
private slots:
    void statements_data();
    void statements();
    void postgresLikeClause_data();
    void postgresLikeClause();
    void tooLong_data();
    void tooLong();
};

void TstSearch::statements_data() {
    QTest::addColumn<TClientFinderValues>("v");
    QTest::addColumn<QString>("sql");
    // Each criterion appends its own leading space and " and ...", so the base's trailing space
    // leaves two spaces before the first "and", and no criteria leaves the text unchanged.
    const QString client = "select * from client where 1=1 ";
    // On the repair page the criteria go inside the servicing subquery, and the closing
    // parenthesis comes after the last one, as the expected strings below show.
    const QString repairs =
        "select * from client where Id in (select distinct ClientId from servicing where 1=1 ";

    QTest::newRow("client, nothing") << TClientFinderValues() << client;
    QTest::newRow("repairs, nothing")
        << values([](auto& v) { v.ByTable = TFindTable::ftServicing; }) << repairs + ")";
    // A text criterion is wrapped in % on both sides, so the value matches anywhere in the column.
    QTest::newRow("tel") << values([](auto& v) { v.Tel = "138"; })
                         << client + " and Tel like '%138%'";
    // The clauses follow a fixed order (Tel, Shop, Fixman, MachineNo, OuterNo, InnerNo), whatever
    // order the fields are set in.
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
    // Only the date part of each bound is used: 23:17 on 2005-01-01 becomes '2005-01-01'. The
    // lower bound uses >= and the upper bound uses <, so the 31st itself is excluded.
    QTest::newRow("purchase dates, time of day dropped") << values([](auto& v) {
        v.BuyDate = true;
        v.BuyDate1 = at(2005, 1, 1, 23, 17);
        v.BuyDate2 = at(2005, 1, 31, 8, 0);
    }) << client + " and BuyDate>='2005-01-01' and BuyDate<'2005-01-31'";
    // Date ranges come first (purchase, then fix), then texts, then area. The area is written with
    // two decimals and a trailing space, so 12.5 becomes "12.50 ".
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
    // Date bounds count only when their tick flag is set, so a BuyDate1 alone adds nothing.
    QTest::newRow("unticked dates ignored")
        << values([](auto& v) { v.BuyDate1 = at(2001, 1, 1); }) << client;
    QTest::newRow("area upper only")
        << values([](auto& v) { v.Usearea2 = 20; }) << client + " and UseArea <= 20.00 ";
    // Both area clauses end with a space, so together they are joined by two spaces. 30.456 rounds
    // to 30.46.
    QTest::newRow("area both") << values([](auto& v) {
        v.Usearea1 = 12.5;
        v.Usearea2 = 30.456;
    }) << client + " and UseArea >= 12.50  and UseArea <= 30.46 ";
    // Area bounds of 0 or less and non-finite bounds are skipped, so -5 and infinity add no
    // clause.
    QTest::newRow("area bounds of 0 or less, or not finite") << values([](auto& v) {
        v.Usearea1 = -5;
        v.Usearea2 = std::numeric_limits<double>::infinity();
    }) << client;
    // On the repair page the client-page Tel is ignored. Repairman is matched against Fixman,
    // RepairDate against FixedDate and the costs against Costs.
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
    // A value containing % gets the wildcard prefixed with ! and an escape '!' clause. Values
    // without wildcards keep the plain clause.
    QTest::newRow("percent") << values([](auto& v) { v.Shop = "50%"; })
                             << client + " and Shop like '%50!%%' escape '!'";
    // The underscore is escaped and the quote doubled: a_'b becomes a!_''b.
    QTest::newRow("underscore and quote") << values([](auto& v) { v.Shop = "a_'b"; })
                                          << client + " and Shop like '%a!_''b%' escape '!'";
    // The escape character is doubled wherever it appears (bang! becomes bang!!), and its presence
    // alone brings in the escape clause.
    QTest::newRow("escape character itself") << values([](auto& v) {
        v.ByTable = TFindTable::ftServicing;
        v.Reason = "bang!";
    }) << repairs + " and Reason like '%bang!!%' escape '!')";
    // On the default engine a backslash passes through unchanged and adds no escape clause.
    QTest::newRow("backslash needs nothing")
        << values([](auto& v) { v.Tel = "c:\\d"; }) << client + " and Tel like '%c:\\d%'";
}

void TstSearch::statements() {
    QFETCH(TClientFinderValues, v);
    QFETCH(QString, sql);
    TDatabase db; // DateLiteral needs no connection
    QCOMPARE(SearchSql(db, v), sql);
}

// On PostgreSQL a backslash must survive standard_conforming_strings being off: an E'' literal
// with backslashes doubled, and an explicit escape so LIKE does not take the backslash as its
// own. Values without a backslash keep the ordinary clause.
void TstSearch::postgresLikeClause_data() {
    // The engine is carried as an int column and cast back to DbEngine when the test runs.
    QTest::addColumn<int>("engine");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("clause");
    const int pg = int(DbEngine::PostgreSQL), lite = int(DbEngine::SQLite);
    QTest::newRow("pg, ordinary") << pg << "138" << " and Tel like '%138%'";
    QTest::newRow("pg, quote") << pg << "O'B" << " and Tel like '%O''B%'";
    QTest::newRow("pg, percent") << pg << "5%" << " and Tel like '%5!%%' escape '!'";
    // The backslash is doubled inside an E'' literal, and escape '!' is added even though there is
    // no wildcard.
    QTest::newRow("pg, backslash") << pg << "c:\\d" << " and Tel like E'%c:\\\\d%' escape '!'";
    // The backslash is doubled first and then the quote doubled, so a\' becomes a\\'' and the
    // literal still closes only at its final quote.
    QTest::newRow("pg, backslash then quote")
        << pg << "a\\' or 1=1 --" << " and Tel like E'%a\\\\'' or 1=1 --%' escape '!'";
    // A trailing backslash is doubled as well, so it stays a literal backslash in front of the
    // closing %.
    QTest::newRow("pg, trailing backslash") << pg << "a\\" << " and Tel like E'%a\\\\%' escape '!'";
    // Both escapings combine: \%_! becomes \\!%!_!! (backslash doubled for the literal, and %, _
    // and ! each prefixed with !).
    QTest::newRow("pg, backslash and wildcards")
        << pg << "\\%_!" << " and Tel like E'%\\\\!%!_!!%' escape '!'";
    // SQLite keeps the ordinary clause with a single backslash.
    QTest::newRow("sqlite, backslash") << lite << "c:\\d" << " and Tel like '%c:\\d%'";
    // An empty value yields no clause at all.
    QTest::newRow("empty") << pg << "" << "";
}

void TstSearch::postgresLikeClause() {
    QFETCH(int, engine);
    QFETCH(QString, value);
    QFETCH(QString, clause);
    QCOMPARE(LikeClause(DbEngine(engine), QStringLiteral("Tel"), value), clause);
}

// Absurdly long search values are refused before any statement is built (SQLite rejects a long
// wildcard pattern with an error of its own).
void TstSearch::tooLong_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("accepted");
    // The limit is 255 characters of the value as given, before escaping: 255 % signs would double
    // on escaping yet are still accepted.
    QTest::newRow("255") << QString(255, u'x') << true;
    QTest::newRow("255 wildcards") << QString(255, u'%') << true;
    QTest::newRow("256") << QString(256, u'x') << false;
    QTest::newRow("25000 wildcards") << QString(25000, u'%') << false;
    // A long run of backslashes is refused like any other over-long value.
    QTest::newRow("backslashes") << QString(5000, u'\\') << false;
}

void TstSearch::tooLong() {
    QFETCH(QString, value);
    QFETCH(bool, accepted);
    // Returns the message of an AppError thrown by the call, or an empty string if the call throws
    // nothing. Other exceptions propagate and fail the test.
    const auto refused = [](const std::function<void()>& f) {
        try {
            f();
        } catch (const AppError& e) {
            return e.message();
        }
        return QString();
    };
    // Each builder, both LikeClause overloads and SearchSql on both pages, must apply the same
    // limit with the same message.
    const QList<std::function<void()>> builders = {
        [&] { LikeCondition(QStringLiteral("Tel"), value); },
        [&] { LikeClause(QStringLiteral("Tel"), value); },
        [&] { LikeClause(DbEngine::PostgreSQL, QStringLiteral("Tel"), value); },
        [&] { SearchSql(TDatabase(), values([&](auto& v) { v.InnerNo = value; })); },
        [&] {
            SearchSql(TDatabase(), values([&](auto& v) {
                          v.ByTable = TFindTable::ftServicing;
                          v.Solution = value;
                      }));
        },
    };
    for (const auto& build : builders) {
        const QString m = refused(build);
        if (accepted)
            QCOMPARE(m, QString());
        else
            QCOMPARE(m, QStringLiteral("查找内容太长: 最多 255 个字符."));
    }
}

QTEST_GUILESS_MAIN(TstSearch)
#include "tst_search.moc"
