// The database schema on both engines, its starter rows, the loader and the corvane-db tool.
#include "data/Database.h"
#include "data/Errors.h"
#include "data/SqlDialect.h"
#include "db/Schema.h"
#include "support/TestDb.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

namespace {

enum class Kind { Integer, Float, DateTime, Text, LongText, Boolean, Binary };

struct Column {
    const char* name;
    Kind kind;
    int width = 0; // Text: the least width the program needs (0: any)
};

struct Table {
    const char* name;
    std::vector<Column> columns;
};

// The tables as the program uses them.
const std::vector<Table>& expectedTables() {
    static const std::vector<Table> tables = {
        {"client",
         {{"Id", Kind::Integer},
          {"LookId", Kind::Text, 20},
          {"Name", Kind::Text, 50},
          {"Addr", Kind::Text, 50},
          {"Tel", Kind::Text, 50},
          {"Zip", Kind::Text, 6},
          {"MachineNo", Kind::Text, 50},
          {"InnerNo", Kind::Text, 50},
          {"OuterNo", Kind::Text, 50},
          {"Brand", Kind::Text, 20},
          {"Qty", Kind::Integer},
          {"Price", Kind::Float},
          {"FixDate", Kind::DateTime},
          {"Fixman", Kind::Text, 50},
          {"UseArea", Kind::Float},
          {"BuyDate", Kind::DateTime},
          {"Shop", Kind::Text, 50},
          {"InvoiceNo", Kind::Text, 50},
          {"Note", Kind::LongText}}},
        {"servicing",
         {{"Id", Kind::Integer},
          {"ClientId", Kind::Integer},
          {"RepDate", Kind::DateTime},
          {"GoDate", Kind::DateTime},
          {"FixedDate", Kind::DateTime},
          {"Fixman", Kind::Text, 50},
          {"Reason", Kind::Text, 50},
          {"Solution", Kind::Text, 50},
          {"Details", Kind::LongText},
          {"Costs", Kind::Float}}},
        {"visit",
         {{"Id", Kind::Integer},
          {"ClientId", Kind::Integer},
          {"VizDate", Kind::DateTime},
          {"Vizman", Kind::Text, 50},
          {"VizStuff", Kind::Text, 250},
          {"VizSolution", Kind::Text, 250}}},
        {"operator",
         {{"LoginId", Kind::Text, 20},
          {"Password", Kind::Text, 128}, // an Argon2id string, not the typed password
          {"Name", Kind::Text, 20},
          {"Contact", Kind::Text, 20},
          {"Note", Kind::Text, 20},
          {"Rights", Kind::LongText}}},
        {"options", {{"Key", Kind::Integer}, {"List", Kind::LongText}}},
        {"keyvalue",
         {{"KeyId", Kind::Integer},
          {"Vint", Kind::Integer},
          {"Vstr", Kind::LongText},
          {"Vfloat", Kind::Float},
          {"Vbool", Kind::Boolean}}},
        {"report",
         {{"Id", Kind::Integer},
          {"GrpId", Kind::Integer},
          {"Title", Kind::Text},
          {"Fr3File", Kind::Binary}}},
        {"link",
         {{"Id", Kind::Integer},
          {"GroupId", Kind::Integer},
          {"Title", Kind::Text},
          {"lpFile", Kind::Text},
          {"lpParameters", Kind::Text},
          {"Note", Kind::Text}}},
        {"backup", {{"TypeId", Kind::Integer}, {"BackDir", Kind::Text}}},
        {"Company",
         {{"Id", Kind::Integer},
          {"CompanyName", Kind::Text},
          {"Manager", Kind::Text},
          {"Tel", Kind::Text},
          {"Fax", Kind::Text},
          {"Address", Kind::Text},
          {"Zip", Kind::Text},
          {"Profile", Kind::LongText},
          {"UseCount", Kind::Integer},
          {"Updated", Kind::Boolean}}},
        {"syscols", {{"F02", Kind::Integer}, {"F06", Kind::LongText}}},
    };
    return tables;
}

DbEngine dbEngine(TestDatabase::Engine e) {
    return e == TestDatabase::SQLite ? DbEngine::SQLite : DbEngine::PostgreSQL;
}

SchemaEngine schemaEngine(TestDatabase::Engine e) {
    return e == TestDatabase::SQLite ? SchemaEngine::SQLite : SchemaEngine::PostgreSQL;
}

// Runs a statement written in the program's dialect; on failure the message and the text.
bool exec(QSqlQuery& q, const QString& programSql, TestDatabase::Engine e,
          QString* error = nullptr) {
    // Only the rewritten text is used and any parameter markers are dropped, so the statements run
    // through here carry their values inline instead of as :name parameters.
    const QString sql = translateSql(programSql, dbEngine(e)).text;
    if (q.exec(sql)) return true;
    // The message ends with the translated text, so a failure shows what the engine actually
    // received rather than the program's form.
    if (error) *error = q.lastError().text() + QStringLiteral(" -- ") + sql;
    return false;
}

// All values of the first column.
QVariantList values(QSqlDatabase& db, const QString& programSql, TestDatabase::Engine e) {
    QSqlQuery q(db);
    QString error;
    // On failure this warns and returns an empty list, which count() turns into -1.
    if (!exec(q, programSql, e, &error)) {
        qWarning("%s", qPrintable(error));
        return {};
    }
    QVariantList out;
    while (q.next())
        out << q.value(0);
    return out;
}

int count(QSqlDatabase& db, const QString& table, TestDatabase::Engine e) {
    // count(*) always yields one row, so an empty list can only mean the statement failed; -1 then
    // makes any comparison against a real count fail.
    const QVariantList v = values(db, QStringLiteral("select count(*) from ") + table, e);
    return v.isEmpty() ? -1 : v.first().toInt();
}

QString declaredSqliteType(QSqlDatabase& db, const QString& table, const QString& column) {
    QSqlQuery q(db);
    q.exec(QStringLiteral("pragma table_info(\"%1\")").arg(table));
    while (q.next())
        if (q.value(1).toString().compare(column, Qt::CaseInsensitive) == 0)
            return q.value(2).toString();
    return {};
}

// Why the declared type does not fit the column, or empty when it does. The program reads a
// SQLite column's kind from its declared type, so these words matter there.
QString sqliteTypeMismatch(const QString& declared, const Column& c) {
    // Upper-casing lets "varchar(50)" and "VARCHAR(50)" both fit. The pattern allows no blanks,
    // though, so "VARCHAR (50)" does not.
    const QString t = declared.toUpper();
    static const QRegularExpression varchar(QStringLiteral("^VARCHAR\\((\\d+)\\)$"));
    bool fits = false;
    switch (c.kind) {
    case Kind::Integer:
        fits = t == QLatin1String("INTEGER");
        break;
    case Kind::Float:
        // Float accepts REAL, or any type starting with DOUBLE, such as DOUBLE or DOUBLE
        // PRECISION.
        fits = t == QLatin1String("REAL") || t.startsWith(QLatin1String("DOUBLE"));
        break;
    case Kind::DateTime:
        fits = t == QLatin1String("DATETIME");
        break;
    case Kind::LongText:
        fits = t == QLatin1String("TEXT");
        break;
    case Kind::Boolean:
        fits = t == QLatin1String("BOOLEAN");
        break;
    case Kind::Binary:
        fits = t == QLatin1String("BLOB");
        break;
    case Kind::Text: {
        const auto m = varchar.match(t);
        // For Zip, with width 6, VARCHAR(6) and VARCHAR(10) fit but VARCHAR(5) does not. With
        // width 0, any VARCHAR(n) fits, but a bare TEXT does not.
        fits = m.hasMatch() && m.captured(1).toInt() >= c.width;
        break;
    }
    }
    // The caller puts table.column in front of this text.
    return fits ? QString() : QStringLiteral("declared as \"%1\"").arg(declared);
}

QString pgTypeMismatch(QSqlDatabase& db, const QString& table, const Column& c) {
    QSqlQuery q(db);
    // Unquoted PostgreSQL names are stored folded to lower case, so both bound names are lowered;
    // "Company" is looked up as "company". Only the public schema is searched.
    q.prepare(QStringLiteral("select data_type, character_maximum_length, datetime_precision "
                             "from information_schema.columns where table_schema = 'public' and "
                             "table_name = ? and column_name = ?"));
    q.addBindValue(table.toLower());
    q.addBindValue(QString::fromLatin1(c.name).toLower());
    // A failed query and an absent column give the same message.
    if (!q.exec() || !q.next()) return QStringLiteral("not in information_schema");
    const QString type = q.value(0).toString();
    bool fits = false;
    switch (c.kind) {
    case Kind::Integer:
        fits = type == QLatin1String("integer");
        break;
    case Kind::Float:
        fits = type == QLatin1String("double precision");
        break;
    case Kind::DateTime:
        // datetime_precision 0 means whole seconds. A plain timestamp has precision 6, so the
        // schema must declare timestamp(0) for this to pass.
        fits = type == QLatin1String("timestamp without time zone") && q.value(2).toInt() == 0;
        break;
    case Kind::LongText:
        fits = type == QLatin1String("text");
        break;
    case Kind::Boolean:
        fits = type == QLatin1String("boolean");
        break;
    case Kind::Binary:
        fits = type == QLatin1String("bytea");
        break;
    case Kind::Text:
        // qMax raises width 0 to 1, so even a column without a stated width must have a length. A
        // character varying with no length reports a null maximum, which toInt() turns into 0.
        // Example: Tel needs 50, so varchar(20) gives "is character varying(20)".
        fits = type == QLatin1String("character varying") && q.value(1).toInt() >= qMax(c.width, 1);
        break;
    }
    // The length part is empty for the kinds that have no character length.
    return fits ? QString() : QStringLiteral("is %1(%2)").arg(type, q.value(1).toString());
}

QString toolPath() {
    // The tool must sit beside the test binary; each tool test first checks that the file exists.
    return QCoreApplication::applicationDirPath() + QStringLiteral("/corvane-db");
}

// exitCode stays -1 when the tool did not start, ran past the timeout or crashed. None of these
// can then pass for the exit codes 0, 1 and 2 that the tests expect.
struct ToolRun {
    int exitCode = -1;
    QString out;
    QString err;
};

ToolRun runTool(const QStringList& args) {
    QProcess p;
    p.start(toolPath(), args);
    ToolRun r;
    // The limit is 120000 ms, two minutes. If the tool does not start or finish in time, only
    // QProcess's error text is kept. On timeout, the QProcess destructor kills the still-running
    // tool.
    if (!p.waitForStarted() || !p.waitForFinished(120000)) {
        r.err = p.errorString();
        return r;
    }
    // A crash is mapped to -1 instead of whatever exitCode() reports after an abnormal exit.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    // Both streams are read only after the tool has exited, and decoded with the local 8-bit
    // codec.
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

// Opens the fixture database and a connection to it, and ends the test if the connection fails.
// The reference stays valid only while var##Connection lives, which is until the end of the
// enclosing block. The slots that use this macro read engine without fetching it themselves.
#define OPEN_SQL(var)                                                                              \
    OPEN_TEST_DATABASE(tdb);                                                                       \
    SqlConnection var##Connection(tdb);                                                            \
    QVERIFY2(var##Connection.ok(), qPrintable(var##Connection.error()));                           \
    QSqlDatabase& var = var##Connection.db()

} // namespace

// Each slot whose _data function calls addEngineRows runs once per row that function adds, one row
// per engine. toolReportsUnreachableServer has no data function: it runs once and needs no
// database.
class TstSchema : public QObject {
    Q_OBJECT
private slots:
    void tables_data() { addEngineRows(); }
    void tables();
    void columns_data() { addEngineRows(); }
    void columns();
    void bracketedNames_data() { addEngineRows(); }
    void bracketedNames();
    void primaryKeysRejectDuplicates_data() { addEngineRows(); }
    void primaryKeysRejectDuplicates();
    void linkIdFromDatabase_data() { addEngineRows(); }
    void linkIdFromDatabase();
    void passwordHoldsHashString_data() { addEngineRows(); }
    void passwordHoldsHashString();
    void starterRows_data() { addEngineRows(); }
    void starterRows();
    void otherTablesStartEmpty_data() { addEngineRows(); }
    void otherTablesStartEmpty();

    void loadRefusesDatabaseWithTables_data() { addEngineRows(); }
    void loadRefusesDatabaseWithTables();
    void loadRefusesForeignTable_data() { addEngineRows(); }
    void loadRefusesForeignTable();
    void createSqliteDatabase_data();
    void createSqliteDatabase();

    void splitStatements_data();
    void splitStatements();
    void connInfo_data();
    void connInfo();
    void connInfoErrors_data();
    void connInfoErrors();

    void toolUsage_data();
    void toolUsage();
    void toolCreatesOnceThenRefuses_data() { addEngineRows(); }
    void toolCreatesOnceThenRefuses();
    void toolReportsUnreachableServer();
};

void TstSchema::tables() {
    OPEN_SQL(db);
    QStringList expected;
    // Both lists are lower-cased and sorted, so neither the case of "Company" nor the order
    // matters. A table that is missing or extra still fails.
    for (const Table& t : expectedTables())
        expected << QString::fromLatin1(t.name).toLower();
    expected.sort();
    QStringList found;
    for (const QString& t : existingTables(db))
        found << t.toLower();
    found.sort();
    QCOMPARE(found, expected);
}

void TstSchema::columns() {
    OPEN_SQL(db);
    for (const Table& t : expectedTables()) {
        QStringList names;
        for (const Column& c : t.columns)
            names << QString::fromLatin1(c.name);
        // Every column by name, as the program's statements write it.
        QSqlQuery q(db);
        QString error;
        // where 1=0 returns no rows, but the statement still fails if any listed name is unknown
        // after the dialect step.
        QVERIFY2(exec(q,
                      QStringLiteral("select %1 from %2 where 1=0").arg(names.join(", "), t.name),
                      engine, &error),
                 qPrintable(error));
        QCOMPARE(q.record().count(), int(t.columns.size()));
        for (const Column& c : t.columns) {
            const QString why = engine == TestDatabase::SQLite
                                    ? sqliteTypeMismatch(declaredSqliteType(db, t.name, c.name), c)
                                    : pgTypeMismatch(db, t.name, c);
            QVERIFY2(why.isEmpty(),
                     qPrintable(QStringLiteral("%1.%2 %3").arg(t.name, c.name, why)));
        }
    }
}

// The names the program writes in brackets, through the dialect step, against the schema.
void TstSchema::bracketedNames() {
    OPEN_SQL(db);
    // These run against the starter rows. The updates write values back to the rows they match and
    // add or remove none, so the count of options rows checked below stays at five.
    const QStringList statements = {
        QStringLiteral("select [Key], List from options order by [Key]"),
        QStringLiteral("update options set List=List where [Key]=0"),
        QStringLiteral(
            "select LoginId,Password,Name,Contact,[Note],Rights from operator where LoginId='sa'"),
        QStringLiteral("update operator set [Password]='x', [Note]='y' where LoginId='sa'"),
        QStringLiteral("select * from [backup]"),
        QStringLiteral("update [backup] set TypeId=1, BackDir='/tmp/'"),
        QStringLiteral(
            "select Id, GroupId, Title, lpFile, lpParameters, [Note] from link order by Id"),
        QStringLiteral("select * from Company"),
        QStringLiteral("select top 1 Id from report order by Id desc"),
        QStringLiteral("select F06 from syscols where F02=1"),
    };
    for (const QString& s : statements) {
        QSqlQuery q(db);
        QString error;
        QVERIFY2(exec(q, s, engine, &error), qPrintable(error));
    }
    QCOMPARE(values(db, "select [Key] from options order by [Key]", engine).size(), 5);
}

void TstSchema::primaryKeysRejectDuplicates() {
    OPEN_SQL(db);
    struct Keyed {
        const char* table;
        const char* insert;
    };
    // Each insert must succeed once and fail the second time, which shows that the first column is
    // a key. The values 7 and 'zhang' stay clear of the starter rows.
    const Keyed keyed[] = {
        {"client", "insert into client (Id, Name) values (7, 'a')"},
        {"servicing", "insert into servicing (Id, ClientId) values (7, 1)"},
        {"visit", "insert into visit (Id, ClientId) values (7, 1)"},
        {"operator", "insert into operator (LoginId, Name) values ('zhang', 'a')"},
        {"options", "insert into options ([Key], List) values (7, 'a')"},
        {"keyvalue", "insert into keyvalue (KeyId, Vint) values (7, 1)"},
        {"report", "insert into report (Id, Title) values (7, 'a')"},
        {"link", "insert into link (Id, Title) values (7, 'a')"},
        {"Company", "insert into Company (Id, CompanyName) values (7, 'a')"},
        {"syscols", "insert into syscols (F02, F06) values (7, 'a')"},
    };
    for (const Keyed& k : keyed) {
        QSqlQuery q(db);
        QString error;
        QVERIFY2(exec(q, k.insert, engine, &error), qPrintable(error));
        // The same insert is repeated on the same query object; failure is the expected outcome,
        // so no error text is collected.
        QVERIFY2(!exec(q, k.insert, engine),
                 qPrintable(QStringLiteral("second row in %1").arg(k.table)));
    }
    // The super user's row is a key like any other.
    QSqlQuery q(db);
    // The starter rows already hold LoginId 'sa', options key 0 and Company Id 1, so each of these
    // inserts collides with one of them.
    QVERIFY(!exec(q, "insert into operator (LoginId) values ('sa')", engine));
    QVERIFY(!exec(q, "insert into options ([Key], List) values (0, '')", engine));
    QVERIFY(!exec(q, "insert into Company (Id) values (1)", engine));
}

void TstSchema::linkIdFromDatabase() {
    OPEN_SQL(db);
    QSqlQuery q(db);
    QString error;
    // No Id is given, so the database must assign one. The non-ASCII titles also check that text
    // survives the round trip.
    for (const char* title : {"计算器", "记事本"}) {
        QVERIFY2(
            exec(q,
                 QStringLiteral("insert into link (GroupId, Title, lpFile, lpParameters, [Note]) "
                                "values (0, '%1', 'x', '', '')")
                     .arg(QString::fromUtf8(title)),
                 engine, &error),
            qPrintable(error));
    }
    const QVariantList ids = values(db, "select Id from link order by Id", engine);
    QCOMPARE(ids.size(), 2);
    QVERIFY(!ids[0].isNull());
    // The ids must increase in insert order; the Title comparison below then confirms which row
    // got which id.
    QVERIFY(ids[0].toInt() < ids[1].toInt());
    QCOMPARE(values(db, "select Title from link order by Id", engine),
             QVariantList({QStringLiteral("计算器"), QStringLiteral("记事本")}));
}

void TstSchema::passwordHoldsHashString() {
    OPEN_SQL(db);
    // The shape of libsodium's Argon2id string, padded to the full 128 characters.
    QString hash = QStringLiteral("$argon2id$v=19$m=65536,t=2,p=1$c29tZXNhbHQ$");
    // The hash is padded to exactly 128 characters, the width Password declares. On PostgreSQL, a
    // varchar any shorter would make the update fail.
    hash += QString(128 - hash.size(), u'A');
    QCOMPARE(hash.size(), 128);
    QSqlQuery q(db);
    QString error;
    QVERIFY2(
        exec(q, QStringLiteral("update operator set [Password]='%1' where LoginId='sa'").arg(hash),
             engine, &error),
        qPrintable(error));
    QCOMPARE(values(db, "select Password from operator where LoginId='sa'", engine),
             QVariantList({hash}));
}

void TstSchema::starterRows() {
    OPEN_SQL(db);
    QSqlQuery q(db);
    // There must be exactly one operator, sa, with an empty password and empty rights but a
    // non-empty Name. A QString() comparison accepts both NULL and an empty string.
    QVERIFY(exec(q, "select LoginId, Password, Name, Rights from operator", engine));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("sa"));
    QCOMPARE(q.value(1).toString(), QString());
    QVERIFY(!q.value(2).toString().isEmpty());
    QCOMPARE(q.value(3).toString(), QString());
    QVERIFY(!q.next());

    // Pick lists 0..4, without gaps, one entry per line, lines separated by CR LF.
    QVERIFY(exec(q, "select [Key], List from options order by [Key]", engine));
    // Each key must equal the running counter, so a gap, a duplicate or a list not starting at 0
    // fails.
    int expectedKey = 0;
    while (q.next()) {
        QCOMPARE(q.value(0).toInt(), expectedKey);
        const QString list = q.value(1).toString();
        QVERIFY2(list.contains(QLatin1String("\r\n")), qPrintable(QString::number(expectedKey)));
        // These two counts make every LF and every CR part of a CR LF pair; "a\r\nb" gives 1, 1
        // and 1. A bare LF or CR makes its count exceed the pair count.
        QCOMPARE(list.count(u'\n'), list.count(QLatin1String("\r\n")));
        QCOMPARE(list.count(u'\r'), list.count(QLatin1String("\r\n")));
        // A trailing CR LF would leave an empty last entry after the split, so lists must not end
        // with a line break.
        for (const QString& entry : list.split(QStringLiteral("\r\n")))
            QVERIFY2(!entry.trimmed().isEmpty(),
                     qPrintable(QStringLiteral("empty line in list %1").arg(expectedKey)));
        ++expectedKey;
    }
    QCOMPARE(expectedKey, 5);
    // List 4 must hold this entry as a whole line, not just as part of a line.
    QVERIFY(values(db, "select List from options where [Key]=4", engine)
                .value(0)
                .toString()
                .split(QStringLiteral("\r\n"))
                .contains(QStringLiteral("加氟")));

    QVERIFY(exec(q, "select TypeId, BackDir from [backup]", engine));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), 0);
    QCOMPARE(q.value(1).toString(), QString());
    QVERIFY(!q.next());

    QVERIFY(exec(q, "select Id, CompanyName, UseCount, Updated from Company", engine));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), 1);
    QCOMPARE(q.value(1).toString(), QString());
    QCOMPARE(q.value(2).toInt(), 0);
    QCOMPARE(q.value(3).toBool(), false);
    QVERIFY(!q.next());
}

void TstSchema::otherTablesStartEmpty() {
    OPEN_SQL(db);
    // operator, options, backup and Company are left out because they carry starter rows.
    for (const char* t : {"client", "servicing", "visit", "keyvalue", "report", "link", "syscols"})
        QVERIFY2(count(db, t, engine) == 0, t);
}

void TstSchema::loadRefusesDatabaseWithTables() {
    OPEN_SQL(db);
    QString message;
    try {
        // If no AppError is thrown, message stays empty and the checks below fail. The message
        // must name the tables already there; the first and last expected tables are checked.
        loadSchema(db, schemaEngine(engine));
    } catch (const AppError& e) {
        message = e.message();
    }
    QVERIFY2(message.contains(QLatin1String("client"), Qt::CaseInsensitive), qPrintable(message));
    QVERIFY2(message.contains(QLatin1String("syscols"), Qt::CaseInsensitive), qPrintable(message));
    // Nothing added: the starter rows are still there once.
    QCOMPARE(count(db, "operator", engine), 1);
    QCOMPARE(count(db, "options", engine), 5);
    // backup is bracketed because count() passes the name into program SQL, which the dialect step
    // then quotes.
    QCOMPARE(count(db, "[backup]", engine), 1);
    QCOMPARE(count(db, "Company", engine), 1);
}

void TstSchema::loadRefusesForeignTable() {
    QFETCH(TestDatabase::Engine, engine);
    // Empty gives a database without the schema, so the foreign table made below is the only
    // table.
    TestDatabase tdb(engine, TestDatabase::Empty);
    QVERIFY2(tdb.ok(), qPrintable(tdb.error()));
    SqlConnection c(tdb);
    QVERIFY2(c.ok(), qPrintable(c.error()));
    QSqlQuery q(c.db());
    // This runs directly, without the dialect step, since the statement is plain on both engines.
    QVERIFY(q.exec("create table notes (id integer)"));
    QString message;
    try {
        loadSchema(c.db(), schemaEngine(engine));
    } catch (const AppError& e) {
        message = e.message();
    }
    QVERIFY2(message.contains(QLatin1String("notes")), qPrintable(message));
    // The refusal left the database as it was: no schema tables were created next to the foreign
    // one.
    QCOMPARE(existingTables(c.db()), QStringList{QStringLiteral("notes")});
}

void TstSchema::createSqliteDatabase_data() {
    QTest::addColumn<QByteArray>("existing"); // contents of a file already there; null: none
    QTest::addColumn<bool>("inMissingFolder");
    QTest::addColumn<bool>("created");
    // A null QByteArray means no file is written at all. QByteArray("") is empty but not null, so
    // an empty file is written, and that still counts as free for a new database.
    QTest::newRow("new file") << QByteArray() << false << true;
    QTest::newRow("empty file") << QByteArray("") << false << true;
    QTest::newRow("file with data") << QByteArray("keep me") << false << false;
    QTest::newRow("missing folder") << QByteArray() << true << false;
}

void TstSchema::createSqliteDatabase() {
    QFETCH(QByteArray, existing);
    QFETCH(bool, inMissingFolder);
    QFETCH(bool, created);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The missing-folder row expects the function not to create parent folders.
    const QString path = dir.filePath(inMissingFolder ? "no/such/corvane.db" : "corvane.db");
    if (!existing.isNull()) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(existing);
    }
    QString error;
    // The :: selects the free function instead of this slot, which has the same name.
    QCOMPARE(::createSqliteDatabase(path, &error), created);
    if (created) {
        QVERIFY(error.isEmpty());
        // A second attempt meets a database that is now there.
        QVERIFY(!::createSqliteDatabase(path, &error));
        QVERIFY2(error.contains(path), qPrintable(error));
        return;
    }
    QVERIFY2(error.contains(path), qPrintable(error));
    // After a refusal, the function must not have created a file where none was, and must not have
    // changed an existing one.
    if (existing.isNull()) {
        QVERIFY(!QFile::exists(path));
    } else {
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), existing);
    }
}

void TstSchema::splitStatements_data() {
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QStringList>("statements");
    // Statements come back trimmed and without their semicolons. Rows below show that semicolons
    // inside single-quoted text, doubled quotes or double-quoted names do not split a statement.
    // They also show that -- comments are dropped only outside text, and that empty pieces yield
    // nothing.
    QTest::newRow("two") << "create table a (x int);\ncreate table b (y int);"
                         << QStringList{"create table a (x int)", "create table b (y int)"};
    QTest::newRow("last without semicolon")
        << "select 1; select 2" << QStringList{"select 1", "select 2"};
    QTest::newRow("semicolon in text") << "insert into t values ('a;b'); select 1"
                                       << QStringList{"insert into t values ('a;b')", "select 1"};
    QTest::newRow("doubled quote") << "insert into t values ('it''s;'); select 1"
                                   << QStringList{"insert into t values ('it''s;')", "select 1"};
    QTest::newRow("quoted name") << "select \"a;b\" from t" << QStringList{"select \"a;b\" from t"};
    QTest::newRow("comments") << "-- header; not a statement\nselect 1; -- trailing\n-- only\n"
                              << QStringList{"select 1"};
    QTest::newRow("dashes in text")
        << "select '--x'; select 2" << QStringList{"select '--x'", "select 2"};
    QTest::newRow("line breaks kept in text")
        << "insert into t values ('a\nb');" << QStringList{"insert into t values ('a\nb')"};
    QTest::newRow("empty statements") << " ; ;\n" << QStringList{};
}

void TstSchema::splitStatements() {
    QFETCH(QString, sql);
    QFETCH(QStringList, statements);
    QCOMPARE(splitSqlStatements(sql), statements);
}

void TstSchema::connInfo_data() {
    QTest::addColumn<QString>("conninfo");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("dbname");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QStringList>("options");
    // Missing keywords leave an empty string, or -1 for port.
    QTest::newRow("plain") << "host=127.0.0.1 port=5433 dbname=crm user=kx password=pw"
                           << "127.0.0.1" << 5433 << "crm"
                           << "kx"
                           << "pw" << QStringList{};
    QTest::newRow("no port") << "host=db dbname=crm"
                             << "db" << -1 << "crm"
                             << ""
                             << "" << QStringList{};
    QTest::newRow("blanks around =") << "  host = h   user =u  "
                                     << "h" << -1 << ""
                                     << "u"
                                     << "" << QStringList{};
    QTest::newRow("quoted") << "password='a b' dbname='x'"
                            << "" << -1 << "x"
                            << ""
                            << "a b" << QStringList{};
    QTest::newRow("escapes") << R"(password='it\'s \\ok' user=a\ b)"
                             << "" << -1 << ""
                             << "a b"
                             << R"(it's \ok)" << QStringList{};
    QTest::newRow("empty quoted") << "password='' user=u"
                                  << "" << -1 << ""
                                  << "u"
                                  << "" << QStringList{};
    // hostaddr fills the host field.
    QTest::newRow("hostaddr") << "hostaddr=10.0.0.1 port=1"
                              << "10.0.0.1" << 1 << ""
                              << ""
                              << "" << QStringList{};
    // Keywords the parser does not map are kept whole, as keyword=value, in their order.
    QTest::newRow("other options") << "host=h sslmode=disable connect_timeout=5"
                                   << "h" << -1 << ""
                                   << ""
                                   << "" << QStringList{"sslmode=disable", "connect_timeout=5"};
    QTest::newRow("empty") << ""
                           << "" << -1 << ""
                           << ""
                           << "" << QStringList{};
}

void TstSchema::connInfo() {
    QFETCH(QString, conninfo);
    const PgConnInfo info = parsePgConnInfo(conninfo);
    QTEST(info.host, "host");
    QTEST(info.port, "port");
    QTEST(info.dbname, "dbname");
    QTEST(info.user, "user");
    QTEST(info.password, "password");
    QTEST(info.options, "options");
}

void TstSchema::connInfoErrors_data() {
    QTest::addColumn<QString>("conninfo");
    QTest::addColumn<QString>("mentions");
    // Each row must throw an AppError whose message contains the mentions text. A plain URI fails
    // as having no "=", while a URI holding a password gets its own message.
    QTest::newRow("no =") << "host"
                          << "\"=\"";
    QTest::newRow("no keyword") << "=x"
                                << "keyword";
    QTest::newRow("unterminated") << "password='abc"
                                  << "unterminated";
    QTest::newRow("port not a number") << "port=abc"
                                       << "port";
    QTest::newRow("port out of range") << "port=70000"
                                       << "port";
    QTest::newRow("uri") << "postgresql://u@h/d"
                         << "\"=\"";
    QTest::newRow("uri with a password") << "postgresql://u:secret@h/d"
                                         << "URI";
    QTest::newRow("beside a password") << "password=secret host"
                                       << "host";
    QTest::newRow("unterminated password") << "password='secret"
                                           << "password";
}

void TstSchema::connInfoErrors() {
    QFETCH(QString, conninfo);
    QFETCH(QString, mentions);
    QString message;
    try {
        parsePgConnInfo(conninfo);
    } catch (const AppError& e) {
        message = e.message();
    }
    QVERIFY2(message.contains(mentions), qPrintable(message));
    // The tool prints these messages: a password in the string must not show.
    QVERIFY2(!message.contains(QStringLiteral("secret")), qPrintable(message));
}

void TstSchema::toolUsage_data() {
    QTest::addColumn<QStringList>("args");
    // Each of these argument lists is a usage error.
    QTest::newRow("nothing") << QStringList{};
    QTest::newRow("engine only") << QStringList{"sqlite"};
    QTest::newRow("unknown engine") << QStringList{"mysql", "x"};
    QTest::newRow("too many") << QStringList{"sqlite", "a.db", "b.db"};
    QTest::newRow("empty target") << QStringList{"sqlite", ""};
    QTest::newRow("bad connection string") << QStringList{"postgres", "host"};
}

void TstSchema::toolUsage() {
    QFETCH(QStringList, args);
    QVERIFY2(QFile::exists(toolPath()), qPrintable(toolPath() + " is not built"));
    const ToolRun r = runTool(args);
    // Exit code 2 marks a usage error, apart from the 1 that the later tool tests expect when a
    // run fails.
    QCOMPARE(r.exitCode, 2);
    QVERIFY(!r.err.isEmpty());
    QVERIFY(r.out.isEmpty());
}

void TstSchema::toolCreatesOnceThenRefuses() {
    QFETCH(TestDatabase::Engine, engine);
    QVERIFY2(QFile::exists(toolPath()), qPrintable(toolPath() + " is not built"));
    TestDatabase tdb(engine, TestDatabase::Empty);
    QVERIFY2(tdb.ok(), qPrintable(tdb.error()));
    QString target;
    // For SQLite the target is a file path; the fixture's file is removed so the tool must create
    // it. For PostgreSQL it is the fixture's connection string.
    if (engine == TestDatabase::SQLite) {
        target = tdb.path();
        QFile::remove(target); // the tool also makes the file itself
    } else {
        target = tdb.pgConnInfo();
    }
    const QStringList args = {engine == TestDatabase::SQLite ? "sqlite" : "postgres", target};

    const ToolRun first = runTool(args);
    QVERIFY2(first.exitCode == 0, qPrintable(first.err));
    QVERIFY(first.err.isEmpty());
    {
        SqlConnection c(tdb);
        QVERIFY2(c.ok(), qPrintable(c.error()));
        QCOMPARE(existingTables(c.db()).size(), int(expectedTables().size()));
        QCOMPARE(count(c.db(), "options", engine), 5);
        // The tool, unlike the fixtures' loader, adds the starter report designs.
        QStringList designs;
        // Ids and titles are gathered into one list and joined with |, so a single comparison
        // checks the order, the ids and the titles together.
        for (const QVariant& v : values(c.db(), "select Id from report order by Id", engine))
            designs << v.toString();
        for (const QVariant& v : values(c.db(), "select Title from report order by Id", engine))
            designs << v.toString();
        QCOMPARE(designs.join(u'|'), QStringLiteral("1|2|101|102|103|客户资料卡|客户清单|"
                                                    "安装汇总表|维修汇总表|维修查询"));
    }

    const ToolRun second = runTool(args);
    // The second run must exit with 1 and say "already". One operator row then shows that the
    // starter rows were not inserted again.
    QCOMPARE(second.exitCode, 1);
    QVERIFY2(second.err.contains(QLatin1String("already")), qPrintable(second.err));
    SqlConnection c(tdb);
    QCOMPARE(count(c.db(), "operator", engine), 1);
}

void TstSchema::toolReportsUnreachableServer() {
    QVERIFY2(QFile::exists(toolPath()), qPrintable(toolPath() + " is not built"));
    // A port that was free a moment ago: nothing answers there.
    int port = 0;
    {
        // Listening on port 0 makes the system pick a free local port. The server closes at the
        // end of this block, leaving the port unused but not reserved.
        QTcpServer s;
        QVERIFY(s.listen(QHostAddress::LocalHost));
        port = s.serverPort();
    }
    const ToolRun r = runTool(
        {"postgres",
         QStringLiteral("host=127.0.0.1 port=%1 dbname=x user=u connect_timeout=5").arg(port)});
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains(QLatin1String("cannot connect")), qPrintable(r.err));
}

QTEST_GUILESS_MAIN(TstSchema)
#include "tst_schema.moc"
