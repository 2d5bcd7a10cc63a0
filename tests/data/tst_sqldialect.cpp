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
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("sqlite");
    QTest::addColumn<QString>("postgres");
    QTest::addColumn<QStringList>("markers");

    QTest::newRow("brackets") << "select [Key], List from options order by [Key]"
                              << "select \"Key\", List from options order by \"Key\""
                              << "select \"key\", List from options order by \"key\"" << QStringList{};
    QTest::newRow("top 1") << "select top 1 Id from report order by Id desc"
                           << "select Id from report order by Id desc limit 1"
                           << "select Id from report order by Id desc limit 1" << QStringList{};
    QTest::newRow("params") << "update keyvalue set Vstr=:Vstr where KeyId=:KeyId"
                            << "update keyvalue set Vstr=? where KeyId=?"
                            << "update keyvalue set Vstr=$1 where KeyId=$2"
                            << QStringList{"Vstr", "KeyId"};
    QTest::newRow("repeated param") << "select * from t where a=:X or b=:X"
                                    << "select * from t where a=? or b=?"
                                    << "select * from t where a=$1 or b=$2" << QStringList{"X", "X"};
    QTest::newRow("colon in literal") << "select * from t where a='10:19' and b=:B"
                                      << "select * from t where a='10:19' and b=?"
                                      << "select * from t where a='10:19' and b=$1" << QStringList{"B"};
    QTest::newRow("brackets in literal") << "select * from t where a='[Note] top 1 like'"
                                         << "select * from t where a='[Note] top 1 like'"
                                         << "select * from t where a='[Note] top 1 like'" << QStringList{};
    QTest::newRow("quote doubled") << "select * from t where a='it''s :X'"
                                   << "select * from t where a='it''s :X'"
                                   << "select * from t where a='it''s :X'" << QStringList{};
    QTest::newRow("like") << "select * from client where Tel like '%13%' and Id>1"
                          << "select * from client where Tel like '%13%' and Id>1"
                          << "select * from client where Tel ilike '%13%' escape '' and Id>1"
                          << QStringList{};
    QTest::newRow("like at end") << "select * from client where (Name like '%王%')"
                                 << "select * from client where (Name like '%王%')"
                                 << "select * from client where (Name ilike '%王%' escape '')"
                                 << QStringList{};
    QTest::newRow("like with escape") << "select * from t where a like '%5!%%' escape '!'"
                                      << "select * from t where a like '%5!%%' escape '!'"
                                      << "select * from t where a ilike '%5!%%' escape '!'"
                                      << QStringList{};
    QTest::newRow("like concatenated") << "select * from t where a like '%' || b"
                                       << "select * from t where a like '%' || b"
                                       << "select * from t where a ilike '%' || b" << QStringList{};
    QTest::newRow("access date") << "select * from client where BuyDate>=#2012-07-21#"
                                 << "select * from client where BuyDate>='2012-07-21'"
                                 << "select * from client where BuyDate>='2012-07-21'" << QStringList{};
    QTest::newRow("pg cast untouched") << "select 1::int"
                                       << "select 1::int"
                                       << "select 1::int" << QStringList{};
    QTest::newRow("backup") << "update [backup] set TypeId=:TypeId"
                            << "update \"backup\" set TypeId=?"
                            << "update \"backup\" set TypeId=$1" << QStringList{"TypeId"};
    QTest::newRow("top inside word") << "select topic from t" << "select topic from t"
                                     << "select topic from t" << QStringList{};
}

void TstSqlDialect::translate() {
    QFETCH(QString, sql);
    QFETCH(QString, sqlite);
    QFETCH(QString, postgres);
    QFETCH(QStringList, markers);
    const TranslatedSql a = translateSql(sql, DbEngine::SQLite);
    QCOMPARE(a.text, sqlite);
    QCOMPARE(a.markers, markers);
    const TranslatedSql b = translateSql(sql, DbEngine::PostgreSQL);
    QCOMPARE(b.text, postgres);
    QCOMPARE(b.markers, markers);
}

QTEST_GUILESS_MAIN(TstSqlDialect)
#include "tst_sqldialect.moc"
