// The dialect step on its own: what each engine receives for the program's statement forms.
#include "data/Database.h"
#include "data/SqlDialect.h"

#include <QTest>

class TstSqlDialect : public QObject {
    Q_OBJECT
private slots:
    void translate_data();
    void translate();
};

void TstSqlDialect::translate_data() {
    // Each row gives the program's statement, the text expected for SQLite, the text expected for
    // PostgreSQL, and the parameter names in the order they appear. The names must be the same for
    // both engines.
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("sqlite");
    QTest::addColumn<QString>("postgres");
    QTest::addColumn<QStringList>("markers");

    // Brackets become double quotes. On PostgreSQL the quoted name is also lower-cased, matching
    // the folded name the column got, and an ascending order item gets nulls first.
    QTest::newRow("brackets") << "select [Key], List from options order by [Key]"
                              << "select \"Key\", List from options order by \"Key\""
                              << "select \"key\", List from options order by \"key\" nulls first" << QStringList{};
    // top 1 is removed and limit 1 is put at the end. On PostgreSQL, nulls last comes before the
    // limit.
    QTest::newRow("top 1") << "select top 1 Id from report order by Id desc"
                           << "select Id from report order by Id desc limit 1"
                           << "select Id from report order by Id desc nulls last limit 1" << QStringList{};
    // SQLite gets a ? for each parameter, while PostgreSQL gets $1, $2 and so on, numbered by
    // position.
    QTest::newRow("params") << "update keyvalue set Vstr=:Vstr where KeyId=:KeyId"
                            << "update keyvalue set Vstr=? where KeyId=?"
                            << "update keyvalue set Vstr=$1 where KeyId=$2"
                            << QStringList{"Vstr", "KeyId"};
    // A repeated name gets a new position each time, so X is listed twice and the caller binds it
    // twice.
    QTest::newRow("repeated param") << "select * from t where a=:X or b=:X"
                                    << "select * from t where a=? or b=?"
                                    << "select * from t where a=$1 or b=$2" << QStringList{"X", "X"};
    // Text inside single quotes is copied unchanged: no parameters, brackets, top or order by are
    // rewritten there.
    QTest::newRow("colon in literal") << "select * from t where a='10:19' and b=:B"
                                      << "select * from t where a='10:19' and b=?"
                                      << "select * from t where a='10:19' and b=$1" << QStringList{"B"};
    QTest::newRow("brackets in literal") << "select * from t where a='[Note] top 1 like'"
                                         << "select * from t where a='[Note] top 1 like'"
                                         << "select * from t where a='[Note] top 1 like'" << QStringList{};
    QTest::newRow("quote doubled") << "select * from t where a='it''s :X'"
                                   << "select * from t where a='it''s :X'"
                                   << "select * from t where a='it''s :X'" << QStringList{};
    // PostgreSQL gets ilike for case-insensitive matching. escape '' turns off its default
    // backslash escape, so a pattern matches there as it does on SQLite.
    QTest::newRow("like") << "select * from client where Tel like '%13%' and Id>1"
                          << "select * from client where Tel like '%13%' and Id>1"
                          << "select * from client where Tel ilike '%13%' escape '' and Id>1"
                          << QStringList{};
    QTest::newRow("like at end") << "select * from client where (Name like '%王%')"
                                 << "select * from client where (Name like '%王%')"
                                 << "select * from client where (Name ilike '%王%' escape '')"
                                 << QStringList{};
    // An escape clause already given is kept, and no second one is added.
    QTest::newRow("like with escape") << "select * from t where a like '%5!%%' escape '!'"
                                      << "select * from t where a like '%5!%%' escape '!'"
                                      << "select * from t where a ilike '%5!%%' escape '!'"
                                      << QStringList{};
    // The pattern does not end at a closed literal here, so only ilike is applied and no escape
    // clause is added.
    QTest::newRow("like concatenated") << "select * from t where a like '%' || b"
                                       << "select * from t where a like '%' || b"
                                       << "select * from t where a ilike '%' || b" << QStringList{};
    // A date between # signs becomes a quoted literal on both engines.
    QTest::newRow("access date") << "select * from client where BuyDate>=#2012-07-21#"
                                 << "select * from client where BuyDate>='2012-07-21'"
                                 << "select * from client where BuyDate>='2012-07-21'" << QStringList{};
    // A :: cast is not taken for a parameter.
    QTest::newRow("pg cast untouched") << "select 1::int"
                                       << "select 1::int"
                                       << "select 1::int" << QStringList{};
    QTest::newRow("backup") << "update [backup] set TypeId=:TypeId"
                            << "update \"backup\" set TypeId=?"
                            << "update \"backup\" set TypeId=$1" << QStringList{"TypeId"};
    // Nulls are the smallest value on both engines: first ascending, last descending.
    QTest::newRow("order by desc") << "select * from client order by buydate desc"
                                   << "select * from client order by buydate desc"
                                   << "select * from client order by buydate desc nulls last"
                                   << QStringList{};
    // Each order item gets its own suffix, placed before the comma or semicolon that ends it: desc
    // gets nulls last, and asc or no direction gets nulls first.
    QTest::newRow("order by items") << "select * from t order by a, b DESC,c asc;"
                                    << "select * from t order by a, b DESC,c asc;"
                                    << "select * from t order by a nulls first, b DESC nulls last,c asc nulls first;"
                                    << QStringList{};
    QTest::newRow("order by expression") << "select * from t order by coalesce(a, b) desc, 2"
                                         << "select * from t order by coalesce(a, b) desc, 2"
                                         << "select * from t order by coalesce(a, b) desc nulls last, 2 nulls first"
                                         << QStringList{};
    // An item that already names its nulls order is left as it is.
    QTest::newRow("order by nulls given") << "select * from t order by a desc nulls first"
                                          << "select * from t order by a desc nulls first"
                                          << "select * from t order by a desc nulls first"
                                          << QStringList{};
    // The subquery's order by ends at its limit, where the suffix goes; the outer order by ends at
    // the end of the text.
    QTest::newRow("order by in subquery")
        << "select * from (select a from t order by a desc limit 5) x order by [a]"
        << "select * from (select a from t order by a desc limit 5) x order by \"a\""
        << "select * from (select a from t order by a desc nulls last limit 5) x order by \"a\" nulls first"
        << QStringList{};
    // The order by list ends where union begins.
    QTest::newRow("order by then union") << "select a from t order by a union select b from u"
                                         << "select a from t order by a union select b from u"
                                         << "select a from t order by a nulls first union select b from u"
                                         << QStringList{};
    QTest::newRow("order by parameter") << "select * from t where a=:A order by b desc"
                                        << "select * from t where a=? order by b desc"
                                        << "select * from t where a=$1 order by b desc nulls last"
                                        << QStringList{"A"};
    // "order by" inside a literal starts no list.
    QTest::newRow("order by word in literal") << "select * from t where a='order by x'"
                                              << "select * from t where a='order by x'"
                                              << "select * from t where a='order by x'" << QStringList{};
    // Only order by gets the suffix; group by is left alone.
    QTest::newRow("group by untouched") << "select a, count(*) from t group by a"
                                        << "select a, count(*) from t group by a"
                                        << "select a, count(*) from t group by a" << QStringList{};
    // top counts only as a whole word, so topic stays.
    QTest::newRow("top inside word") << "select topic from t" << "select topic from t"
                                     << "select topic from t" << QStringList{};
}

void TstSqlDialect::translate() {
    QFETCH(QString, sql);
    QFETCH(QString, sqlite);
    QFETCH(QString, postgres);
    QFETCH(QStringList, markers);
    // The same input is translated once for each engine, and both must report the same markers.
    const TranslatedSql a = translateSql(sql, DbEngine::SQLite);
    QCOMPARE(a.text, sqlite);
    QCOMPARE(a.markers, markers);
    const TranslatedSql b = translateSql(sql, DbEngine::PostgreSQL);
    QCOMPARE(b.text, postgres);
    QCOMPARE(b.markers, markers);
}

QTEST_GUILESS_MAIN(TstSqlDialect)
#include "tst_sqldialect.moc"
