// The connection, its statements and the record-set base on both engines.
#include "data/Database.h"
#include "data/Errors.h"
#include "data/KeyValue.h"
#include "data/NativeDb_p.h"
#include "data/RecordSet.h"
#include "support/CommaLocale.h"
#include "support/FakeUi.h"
#include "support/TestDb.h"

#include <sqlite3.h>

#include <QBuffer>
#include <QFile>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>
#include <unistd.h>

namespace {

// Opens a fresh database of the row's engine as GlobalDatabase for one test function.
QVariant scalar(const QString& sql, const TDBParameters& params = {}) {
    // Runs the query on the record set's default connection, since none is set here, and returns
    // the first column of the first row. When the result has no rows it returns an invalid
    // QVariant. An aggregate over an empty table still gives one row, so callers get a null value
    // there instead.
    TRecordSet rs;
    rs.OpenSql(sql, params);
    if (rs.DataSet()->isEmpty()) return QVariant();
    return rs.DataSet()->field(0)->value();
}

// Collects one column as text from every row, walking the data set until eof. col picks the column
// by index, so a query whose wanted value is second passes 1. A query with no rows gives an empty
// list.
QStringList column(const QString& sql, int col = 0) {
    TRecordSet rs;
    rs.OpenSql(sql);
    QStringList out;
    for (MemDataSet* ds = rs.DataSet(); !ds->eof(); ds->next()) out << ds->field(col)->asString();
    return out;
}

// Inserts one client with every named column bound as a parameter. LookId is the id zero-padded to
// ten digits, so id 7 becomes 0000000007. BuyDate and FixDate both get buy, and Qty and Price are
// fixed, so callers vary only id, name, phone, date and fixman.
void insertClient(TDatabase& db, int id, const QString& name, const QString& tel,
                  const QDateTime& buy, const QString& fixman = QStringLiteral("张师傅")) {
    db.Execute(QStringLiteral("insert into client(Id, LookId, Name, Tel, BuyDate, FixDate, Fixman, "
                              "Qty, Price) values (:Id, :LookId, :Name, :Tel, :BuyDate, :FixDate, "
                              ":Fixman, :Qty, :Price)"),
               {DBParam("Id", id), DBParam("LookId", QStringLiteral("%1").arg(id, 10, 10, QChar('0'))),
                DBParam("Name", name), DBParam("Tel", tel), DBParam("BuyDate", buy),
                DBParam("FixDate", buy), DBParam("Fixman", fixman), DBParam("Qty", 1),
                DBParam("Price", 2999.5)});
}

// Template for file-database connection strings; arg() puts a file path in place of %1. The
// connection-property and connect-failure tests use it to point at a chosen file.
const QString kJet = QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Mode = ReadWrite;Jet OLEDB:Database "
                                    "Password=;Data Source=%1;Persist Security Info=True");

} // namespace

// Slots whose _data companion calls addEngineRows take their rows from that helper. The slots with
// a hand-written _data function build rows with their own columns, and valueTooLong has no data
// function at all.
class TstDatabase : public QObject {
    Q_OBJECT
private slots:
    void connectionProperties_data();
    void connectionProperties();
    void dateLiteral();

    void statementForms_data() { addEngineRows(); }
    void statementForms();
    void dateRanges_data() { addEngineRows(); }
    void dateRanges();
    void rowCounts_data() { addEngineRows(); }
    void rowCounts();
    void errorsCarryStatement_data() { addEngineRows(); }
    void errorsCarryStatement();
    void valuesRoundTrip_data() { addEngineRows(); }
    void valuesRoundTrip();
    void transactions_data() { addEngineRows(); }
    void transactions();

    void openSql_data() { addEngineRows(); }
    void openSql();
    void failedSelectShowsBoxThenFails_data() { addEngineRows(); }
    void failedSelectShowsBoxThenFails();
    void memoryEditsNeverReachDatabase_data() { addEngineRows(); }
    void memoryEditsNeverReachDatabase();
    void joinFieldValues_data() { addEngineRows(); }
    void joinFieldValues();

    void keyValue_data() { addEngineRows(); }
    void keyValue();
    void keyValueRowVanished_data() { addEngineRows(); }
    void keyValueRowVanished();

    void connectFailures_data();
    void connectFailures();
    void reconnectsAfterClose_data() { addEngineRows(); }
    void reconnectsAfterClose();

    void commitAfterFailedStatement_data() { addEngineRows(); }
    void commitAfterFailedStatement();
    // Unlike the addEngineRows tests, this one and nulRefused build their own rows: an engine
    // column plus the case columns each test fetches.
    void backslashInLiteral_data();
    void backslashInLiteral();
    void numbersIgnoreLocale_data() { addEngineRows(); }
    void numbersIgnoreLocale();
    void nulRefused_data();
    void nulRefused();
    void blobStreamReadFromStart_data() { addEngineRows(); }
    void blobStreamReadFromStart();
    void emptyDatesStoredAsNull_data() { addEngineRows(); }
    void emptyDatesStoredAsNull();
    void oneStatementAtATime_data() { addEngineRows(); }
    void oneStatementAtATime();
    void classifiedSqliteFaults_data();
    void classifiedSqliteFaults();
    // Takes no rows and runs on PostgreSQL only.
    void valueTooLong();
    void sessionEndedByServer_data();
    void sessionEndedByServer();
};

// Each row gives a connection string together with the provider, data source and server flag that
// must be read from it.
void TstDatabase::connectionProperties_data() {
    QTest::addColumn<QString>("conn");
    QTest::addColumn<QString>("provider");
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("server");
    QTest::newRow("server") << "Provider=SQLOLEDB.1;Persist Security Info=False;User ID=sa;Password=x;"
                               "Initial Catalog=crm;Data Source=S1;Use Procedure for Prepare=1;Auto "
                               "Translate=True;Packet Size=4096;Workstation ID=KXWS;Use Encryption for "
                               "Data=False;Tag with column collation when possible=False"
                            << "SQLOLEDB.1" << "S1" << true;
    QTest::newRow("jet") << kJet.arg("/opt/corvane/corvane.db") << "Microsoft.Jet.OLEDB.4.0"
                         << "/opt/corvane/corvane.db" << false;
    QTest::newRow("jet default") << "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/a/b.db;Jet "
                                    "OLEDB:Database Password=moonrake;Persist Security Info=True"
                                 << "Microsoft.Jet.OLEDB.4.0" << "/a/b.db" << false;
    QTest::newRow("dip") << "Provider=SQLOLEDB.1;Data Source=10.0.0.5;User ID=u;Password=p;Initial "
                            "Catalog=d;Persist Security Info=True"
                         << "SQLOLEDB.1" << "10.0.0.5" << true;
    // A lone Data Source with no closing semicolon and no Provider is expected to give an empty
    // provider and an empty source, and still count as a server.
    QTest::newRow("no trailing semicolon") << "Data Source=x" << "" << "" << true;
}

void TstDatabase::connectionProperties() {
    QFETCH(QString, conn);
    QFETCH(QString, provider);
    QFETCH(QString, source);
    QFETCH(bool, server);
    // Collects any message box the failing Connect shows, so nothing waits for a user.
    FakeUi ui;
    TDatabase db;
    db.Connect(conn); // fails (nothing listens / no file); the string stays set
    QCOMPARE(db.GetProvider(), provider);
    QCOMPARE(db.GetDataSource(), source);
    QCOMPARE(db.IsSqlServer(), server);
    // Even after a failed Connect the string comes back exactly as given, so the getters above
    // work on the stored text.
    QCOMPARE(db.ConnectionString(), conn);
}

void TstDatabase::dateLiteral() {
    TDatabase db;
    // A date-time literal drops its time of day: 21 July 2012 at 15:30 becomes '2012-07-21', the
    // same as the bare date below.
    QCOMPARE(db.DateLiteral(QDateTime(QDate(2012, 7, 21), QTime(15, 30))), QStringLiteral("'2012-07-21'"));
    QCOMPARE(db.DateLiteral(QDate(2012, 1, 5)), QStringLiteral("'2012-01-05'"));
}

// Every construct the program's statements use, on both engines.
void TstDatabase::statementForms() {
    // Client 2 was bought three days after client 1 and client 3 forty days before it. That fixes
    // the descending BuyDate order as 李四, 王小明, Wang Lee. Clients 1 and 2 share a fixman and client
    // 3 has another, so grouping and distinct give two rows.
    OPEN_DB();
    const QDateTime d1(QDate(2012, 7, 21), QTime(10, 19));
    insertClient(db, 1, QStringLiteral("王小明"), "13812345678", d1, QStringLiteral("张师傅"));
    insertClient(db, 2, QStringLiteral("李四"), "0571-8888", d1.addDays(3), QStringLiteral("张师傅"));
    insertClient(db, 3, QStringLiteral("Wang Lee"), "15913", d1.addDays(-40), QStringLiteral("李师傅"));
    // Both servicing rows belong to client 1 and cost 50 and 25.5. Their sum is therefore 75.5,
    // and the IN subquery and the join on servicing Id 2 match only client 1.
    db.Execute("insert into servicing(Id, ClientId, FixedDate, Fixman, Costs) values (1, 1, :D, 'x', 50)",
               {DBParam("D", d1)});
    db.Execute("insert into servicing(Id, ClientId, FixedDate, Fixman, Costs) values (2, 1, :D, 'x', 25.5)",
               {DBParam("D", d1)});

    QCOMPARE(scalar("select count(*) from client where Fixman='张师傅'").toInt(), 2);
    QCOMPARE(column("select Name from client order by BuyDate desc"),
             QStringList({QStringLiteral("李四"), QStringLiteral("王小明"), "Wang Lee"}));
    QCOMPARE(column("select Fixman, count(*) as tQty from client group by Fixman order by Fixman", 1).size(), 2);
    QCOMPARE(scalar("select max(Id) from client").toInt(), 3);
    QCOMPARE(scalar("select sum(Costs) from servicing where ClientId=1").toDouble(), 75.5);
    // top 1 has to work on both engines; with descending order it gives the highest Id, 3.
    QCOMPARE(scalar("select top 1 Id from client order by Id desc").toInt(), 3);
    QCOMPARE(column("select distinct Fixman from client order by Fixman").size(), 2);
    QCOMPARE(column("select Name from client where Id in (select ClientId from servicing)"),
             QStringList({QStringLiteral("王小明")}));
    // '%13%' matches the phone numbers 13812345678 and 15913 but not 0571-8888, so the result is
    // clients 1 and 3 in Id order.
    QCOMPARE(column("select Name from client where Tel like '%13%' order by Id"),
             QStringList({QStringLiteral("王小明"), "Wang Lee"}));
    // The original engines match LIKE without regard to letter case.
    QCOMPARE(column("select Name from client where Name like '%wang%'"), QStringList({"Wang Lee"}));
    QCOMPARE(column("select a.Name from client a, servicing b where a.Id=b.ClientId and b.Id=2"),
             QStringList({QStringLiteral("王小明")}));
    QCOMPARE(column("select c.Name from client c where c.Name like '%小%'"), QStringList({QStringLiteral("王小明")}));
    // The bracketed names.
    QCOMPARE(scalar("select count(*) from options where [Key]>=0").toInt() >= 5, true);
    // The sa operator row and the single backup row are not inserted here, so they must exist
    // already. If backup were empty, scalar would return an invalid value and TypeId would read 0
    // instead of 2.
    db.Execute("update operator set [Password]=:P, [Note]=:N where LoginId='sa'",
               {DBParam("P", ""), DBParam("N", QStringLiteral("备注"))});
    QCOMPARE(scalar("select [Note] from operator where LoginId='sa'").toString(), QStringLiteral("备注"));
    db.Execute("update [backup] set TypeId=:T, BackDir=:D", {DBParam("T", 2), DBParam("D", "/tmp/")});
    QCOMPARE(scalar("select TypeId from [backup]").toInt(), 2);
    // Ordered by [Key], the first row of options has key 0.
    QCOMPARE(column("select [Key], List from options order by [Key]").first(), QStringLiteral("0"));
    // link ids come from the database; a new entry comes last in Id order.
    db.Execute("insert into link(GroupId, Title, lpFile, lpParameters, [Note]) values (0, 'a', 'f', '', '')");
    db.Execute("insert into link(GroupId, Title, lpFile, lpParameters, [Note]) values (0, 'b', 'g', '', '')");
    QCOMPARE(column("select Title from link order by Id"), QStringList({"a", "b"}));
}

// Dates bound with a time of day compare right against date literals.
void TstDatabase::dateRanges() {
    OPEN_DB();
    // Four clients around 21 July 2012: a at 10:19 and b at midnight on the 21st, c at midnight on
    // the 22nd, and d one second before the 21st. The half-open range from day up to next must
    // take a and b but not c, and only d lies below day.
    insertClient(db, 1, "a", "1", QDateTime(QDate(2012, 7, 21), QTime(10, 19)));
    insertClient(db, 2, "b", "2", QDateTime(QDate(2012, 7, 21), QTime(0, 0)));
    insertClient(db, 3, "c", "3", QDateTime(QDate(2012, 7, 22), QTime(0, 0)));
    insertClient(db, 4, "d", "4", QDateTime(QDate(2012, 7, 20), QTime(23, 59, 59)));
    const QString day = db.DateLiteral(QDate(2012, 7, 21));
    const QString next = db.DateLiteral(QDate(2012, 7, 22));
    QCOMPARE(column("select Name from client where BuyDate>=" + day + " and BuyDate<" + next + " order by Id"),
             QStringList({"a", "b"}));
    QCOMPARE(column("select Name from client where BuyDate<" + day + " order by Id"), QStringList({"d"}));
    // Equality with a bare date literal matches only b, the midnight value, not a at 10:19.
    QCOMPARE(column("select Name from client where BuyDate=" + day), QStringList({"b"}));
    // Dates passed as parameters compare the same way.
    QCOMPARE(scalar("select count(*) from client where BuyDate>=:F and BuyDate<:T",
                    {DBParam("F", QDate(2012, 7, 21)), DBParam("T", QDate(2012, 7, 22))})
                 .toInt(),
             2);
    // And read back with their time of day.
    TRecordSet rs;
    rs.OpenSql("select BuyDate from client order by Id");
    // Rows come back in Id order. Client a carries its time of day, both as a QDateTime and as
    // text with seconds.
    QCOMPARE(rs.DataSet()->field(0)->asDateTime(), QDateTime(QDate(2012, 7, 21), QTime(10, 19)));
    QCOMPARE(rs.DataSet()->field(0)->asString(), QStringLiteral("2012-07-21 10:19:00"));
    rs.DataSet()->next();
    // Client b, stored at midnight, prints as a bare date with no time part.
    QCOMPARE(rs.DataSet()->field(0)->asString(), QStringLiteral("2012-07-21"));
}

void TstDatabase::rowCounts() {
    OPEN_DB();
    for (int i = 1; i <= 3; ++i) insertClient(db, i, "n", "t", QDateTime::currentDateTime());
    // ExecSQL returns the number of rows changed. Id<=2 hits two of the three rows, Id=99 hits
    // none, and the unfiltered delete removes all three.
    QCOMPARE(db.ExecSQL("update client set Tel='x' where Id<=:Id", {DBParam("Id", 2)}), 2);
    QCOMPARE(db.ExecSQL("update client set Tel='x' where Id=99"), 0);
    QCOMPARE(db.ExecSQL("delete from client"), 3);
}

// Client 1 already exists, so inserting Id 1 again breaks the key. The error text must end with
// CRLF and the exact statement.
void TstDatabase::errorsCarryStatement() {
    OPEN_DB();
    insertClient(db, 1, "n", "t", QDateTime::currentDateTime());
    const QString insert = QStringLiteral("insert into client(Id, Name) values (:Id, :Name)");
    try {
        db.Execute(insert, {DBParam("Id", 1), DBParam("Name", "dup")});
        QFAIL("duplicate key accepted");
    } catch (const AppError& e) {
        QVERIFY2(e.message().endsWith(QStringLiteral("\r\n") + insert), qPrintable(e.message()));
        QVERIFY(e.message().size() > insert.size() + 2); // the database's own message comes first
    }
    try {
        db.ExecSQL("update nosuchtable set a=1");
        QFAIL("no error");
    } catch (const AppError& e) {
        QVERIFY(e.message().endsWith("\r\nupdate nosuchtable set a=1"));
    }
    // A parameter the statement does not name fails before running, unwrapped.
    try {
        // Other is bound but never named in the statement. The error names that parameter and does
        // not carry the statement, and the delete never runs, which the final count of 1 confirms.
        db.Execute("delete from client where Id=:Id", {DBParam("Id", 1), DBParam("Other", 2)});
        QFAIL("no error");
    } catch (const AppError& e) {
        QVERIFY(e.message().contains("Other"));
        QVERIFY(!e.message().contains("delete from client"));
    }
    QCOMPARE(scalar("select count(*) from client").toInt(), 1);
}

void TstDatabase::valuesRoundTrip() {
    OPEN_DB();
    // The note mixes single and double quotes, a backslash, CRLF, Chinese text and a symbol
    // outside Latin-1. Any escaping or encoding step that altered text would make the compare
    // fail.
    const QString note = QStringLiteral("长文本 'quoted' \"double\" \\ backslash\r\n第二行 ☃");
    // Name gets a null QString, Price gets 0.1+0.2 (not exactly 0.3), UseArea gets an invalid
    // QVariant, and BuyDate is not named at all. The checks expect the exact double back, and null
    // fields that read as 0.0 or empty text.
    db.Execute("insert into client(Id, Name, Note, Qty, Price, UseArea) values (1, :N, :Note, :Q, :P, :U)",
               {DBParam("N", QString()), DBParam("Note", note), DBParam("Q", -7),
                DBParam("P", 0.1 + 0.2), DBParam("U", QVariant())});
    TRecordSet rs;
    rs.OpenSql("select * from client");
    MemDataSet* ds = rs.DataSet();
    QCOMPARE(ds->fieldByName("Note")->asString(), note);
    QCOMPARE(ds->fieldByName("Qty")->asInteger(), -7);
    QCOMPARE(ds->fieldByName("Price")->asFloat(), 0.1 + 0.2);
    QVERIFY(ds->fieldByName("UseArea")->isNull());
    QCOMPARE(ds->fieldByName("UseArea")->asFloat(), 0.0);
    QVERIFY(ds->fieldByName("BuyDate")->isNull());
    QCOMPARE(ds->fieldByName("BuyDate")->asString(), QString());

    // Binary designs pass as streams and come back byte for byte.
    QByteArray design;
    // 70000 bytes of i*7 cut to char, so zero and every other byte value occur, and the size is
    // past 65535.
    for (int i = 0; i < 70000; ++i) design.append(char(i * 7));
    QBuffer buf(&design);
    buf.open(QIODevice::ReadOnly);
    // GroupId and Title go in the ordinary parameter list. Fr3File is passed in the separate
    // stream list as a TxDBParameter naming the open buffer.
    db.Execute("insert into report(Id, GrpId, Title, Fr3File) values (1, :GroupId, :Title, :Fr3File)",
               {DBParam("GroupId", 0), DBParam("Title", QStringLiteral("报表"))},
               {TxDBParameter{"Fr3File", &buf}});
    TRecordSet r2;
    r2.OpenSql("select Fr3File from report where Id=1");
    QCOMPARE(r2.DataSet()->field(0)->asBytes(), design);

    // Vbool is bound from a C++ bool twice: in an update aimed at KeyId -1, and in an insert for
    // key 5. Key 5 must read back as true.
    db.Execute("update keyvalue set Vbool=:B where KeyId=-1", {DBParam("B", true)});
    db.Execute("insert into keyvalue(KeyId, Vbool) values (5, :B)", {DBParam("B", true)});
    TRecordSet r3;
    r3.OpenSql("select Vbool from keyvalue where KeyId=5");
    QCOMPARE(r3.DataSet()->field(0)->asBoolean(), true);
}

// BeginTrans returns the new nesting depth. Rolling back level 2 discards client 2 but keeps
// client 1 for the outer commit. Client 3 is then rolled back, and with no level left open,
// CommitTrans throws AppError.
void TstDatabase::transactions() {
    OPEN_DB();
    QCOMPARE(db.BeginTrans(), 1);
    insertClient(db, 1, "a", "1", QDateTime::currentDateTime());
    QCOMPARE(db.BeginTrans(), 2);
    insertClient(db, 2, "b", "2", QDateTime::currentDateTime());
    db.RollbackTrans();
    db.CommitTrans();
    QCOMPARE(column("select Name from client"), QStringList({"a"}));
    db.BeginTrans();
    insertClient(db, 3, "c", "3", QDateTime::currentDateTime());
    db.RollbackTrans();
    QCOMPARE(scalar("select count(*) from client").toInt(), 1);
    QVERIFY_THROWS_EXCEPTION(AppError, db.CommitTrans());
}

void TstDatabase::openSql() {
    OPEN_DB();
    TRecordSet rs;
    // OpenSql returns the row count. With no matching row the set is still active and empty, and
    // SqlText keeps the statement with its :Id placeholder rather than the bound value.
    QCOMPARE(rs.OpenSql("select * from client where Id=:Id", {DBParam("Id", 5)}), 0);
    QVERIFY(rs.DataSet()->active());
    QVERIFY(rs.DataSet()->isEmpty());
    QCOMPARE(rs.SqlText(), QStringLiteral("select * from client where Id=:Id"));
    // An aggregate over an empty table is one row holding null.
    QCOMPARE(rs.OpenSql("select max(Id) from client"), 1);
    QVERIFY(rs.DataSet()->field(0)->isNull());
    // The null read as an integer gives 0.
    QCOMPARE(rs.DataSet()->field(0)->asInteger(), 0);
    // Undeclared sets expose every column in the statement's order, found by name in any case.
    insertClient(db, 7, QStringLiteral("赵六"), "t", QDateTime::currentDateTime());
    rs.OpenSql("select Name, Id from client");
    QCOMPARE(rs.DataSet()->fieldCount(), 2);
    // Lookup by name ignores letter case, so NAME finds the Name column; field(1) is Id because
    // the select lists Name first.
    QCOMPARE(rs.DataSet()->fieldByName("NAME")->asString(), QStringLiteral("赵六"));
    QCOMPARE(rs.DataSet()->field(1)->asInteger(), 7);

    // Declared sets show only their fields.
    struct Narrow : TRecordSet {
        // Declares Id and Name through AddField, with a display label and a size of 50 for Name.
        // select * then shows only these two fields, and Name keeps the label and size given here.
        Narrow() { AddField(FieldKind::Integer, "Id"); AddField(FieldKind::WideText, "Name", QStringLiteral("用户名称"), true, 50); }
    } narrow;
    narrow.OpenSql("select * from client");
    QCOMPARE(narrow.DataSet()->fieldCount(), 2);
    QCOMPARE(narrow.DataSet()->field(1)->displayLabel(), QStringLiteral("用户名称"));
    QCOMPARE(narrow.DataSet()->field(1)->size(), 50);
}

void TstDatabase::failedSelectShowsBoxThenFails() {
    OPEN_DB();
    // Two failing opens. The first is a misspelled column in an undeclared set. The second is a
    // declared field Name that select Id does not return. Each must show one box, then throw the
    // closed-dataset error.
    struct Cases {
        QString sql;
        bool declared;
    } cases[] = {{"select Nmae from client", false}, {"select Id from client", true}};
    for (const auto& c : cases) {
        FakeUi ui;
        TRecordSet plain;
        struct Declared : TRecordSet {
            Declared() { AddField(FieldKind::WideText, "Name"); }
        } declared;
        TRecordSet& rs = c.declared ? static_cast<TRecordSet&>(declared) : plain;
        try {
            rs.OpenSql(c.sql);
            QFAIL("no error");
        } catch (const AppError& e) {
            QCOMPARE(e.message(), QStringLiteral("Cannot perform this operation on a closed dataset"));
        }
        QCOMPARE(ui.shown.size(), 1);
        QCOMPARE(ui.shown[0].title, QStringLiteral("信息"));
        // The box text is a fixed header, the statement, a blank line and a second header,
        // followed by the database's own message. The size check below requires that message to be
        // present.
        const QString prefix = QStringLiteral("\r\nSQL语句错误,原文如下:\r\n") + c.sql + "\r\n\r\n错误提示:\r\n";
        QVERIFY2(ui.shown[0].text.startsWith(prefix), qPrintable(ui.shown[0].text));
        QVERIFY(ui.shown[0].text.size() > prefix.size() + 1);
        // After the failure the data set stays closed rather than holding partial rows.
        QVERIFY(!rs.DataSet()->active());
    }
}

void TstDatabase::memoryEditsNeverReachDatabase() {
    OPEN_DB();
    for (int i = 1; i <= 3; ++i) insertClient(db, i, QString("n%1").arg(i), "t", QDateTime::currentDateTime());
    TRecordSet rs;
    rs.OpenSql("select Id, Name from client order by Id");
    MemDataSet* ds = rs.DataSet();
    // Editing and posting changes only the in-memory row, so reopening the same statement shows
    // the stored n1 again. The same ds pointer is read after OpenSql, so the MemDataSet outlives a
    // reopen.
    ds->edit();
    ds->fieldByName("Name")->setString("changed");
    ds->post();
    QCOMPARE(ds->fieldByName("Name")->asString(), QStringLiteral("changed"));
    rs.OpenSql("select Id, Name from client order by Id");
    QCOMPARE(ds->fieldByName("Name")->asString(), QStringLiteral("n1"));
    // DeleteAll empties the memory set, which stays active, while the table keeps its three rows.
    rs.DeleteAll();
    QVERIFY(ds->active());
    QVERIFY(ds->isEmpty());
    QCOMPARE(scalar("select count(*) from client").toInt(), 3);
}

void TstDatabase::joinFieldValues() {
    OPEN_DB();
    db.Execute("insert into operator(LoginId, Name) values ('op1', 'a')");
    db.Execute("insert into operator(LoginId, Name) values ('op2', 'b')");
    TRecordSet rs;
    // The sa operator row already exists and sorts after op1 and op2, giving op1, op2, sa. The
    // earlier text keep is replaced, not appended to, and the set is left at eof.
    rs.OpenSql("select LoginId from operator order by LoginId");
    QString text = "keep";
    rs.JoinFieldValues(rs.DataSet()->field(0), "\r\n", text);
    QCOMPARE(text, QStringLiteral("op1\r\nop2\r\nsa"));
    QVERIFY(rs.DataSet()->eof());
    rs.OpenSql("select LoginId from operator where LoginId='none'");
    text = "keep";
    // With no rows the text is left untouched, so keep survives.
    rs.JoinFieldValues(rs.DataSet()->field(0), "\r\n", text);
    QCOMPARE(text, QStringLiteral("keep"));
}

void TstDatabase::keyValue() {
    OPEN_DB();
    TKeyValue2 kv;
    QCOMPARE(kv.DailyTipPrompt(), false); // creates the row of key 1
    QCOMPARE(scalar("select count(*) from keyvalue where KeyId=1").toInt(), 1);
    // Reading the same key again finds the row it created and adds no second one.
    QCOMPARE(kv.DailyTipPrompt(), false);
    QCOMPARE(scalar("select count(*) from keyvalue").toInt(), 1);

    // Setting the flag writes only Vbool. The other value columns of the row read back as empty
    // text, 0 and 0.0.
    kv.SetDailyTipPrompt(true);
    TRecordSet rs;
    rs.OpenSql("select Vbool, Vstr, Vint, Vfloat from keyvalue where KeyId=1");
    QCOMPARE(rs.DataSet()->field(0)->asBoolean(), true);
    QCOMPARE(rs.DataSet()->field(1)->isNull() ? QString() : rs.DataSet()->field(1)->asString(), QString());
    QCOMPARE(rs.DataSet()->field(2)->asInteger(), 0);
    QCOMPARE(rs.DataSet()->field(3)->asFloat(), 0.0);
    QCOMPARE(kv.DailyTipPrompt(), true);

    kv.SetFeedbackPrompt(false);
    QCOMPARE(kv.FeedbackPrompt(), false);
    QCOMPARE(kv.DailyTipPrompt(), true); // the other key is untouched
    TKeyValue2 fresh; // a second copy of the program reads what the first wrote
    QCOMPARE(fresh.DailyTipPrompt(), true);
}

void TstDatabase::keyValueRowVanished() {
    OPEN_DB();
    TKeyValue2 kv;
    // kv is positioned on key 0, then every keyvalue row is deleted behind its back. WriteValues
    // must still succeed and leave Vint 3 under key 0.
    kv.Seek(0);
    db.Execute("delete from keyvalue");
    QVERIFY(kv.WriteValues(0, "s", 3, 1.5, true)); // update matched nothing: inserted instead
    QCOMPARE(scalar("select Vint from keyvalue where KeyId=0").toInt(), 3);
}

void TstDatabase::connectFailures_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("empty string") << "empty";
    QTest::newRow("missing file") << "missing";
    QTest::newRow("not a database") << "garbage";
    QTest::newRow("server down") << "down";
}

void TstDatabase::connectFailures() {
    QFETCH(QString, kind);
    QTemporaryDir dir;
    // Points the environment variable set here at the fresh temporary directory for this row, and
    // clears it at the end. The empty-string row sets no connection string.
    qputenv("CORVANE_HOME", dir.path().toLocal8Bit());
    QString conn;
    const QString file = dir.filePath("x.db");
    if (kind == "missing") conn = kJet.arg(file);
    if (kind == "garbage") {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // 4096 bytes of Z make a file that exists but is not a database.
        f.write(QByteArray(4096, 'Z'));
        f.close();
        conn = kJet.arg(file);
    }
    if (kind == "down") {
        // A port nothing listens on: bind one, note it, release it.
        QTcpServer s;
        QVERIFY(s.listen(QHostAddress::LocalHost));
        const int port = s.serverPort();
        s.close();
        // The port was released before this line, so the server-form string points at a local port
        // with nothing listening.
        conn = QString("Provider=SQLOLEDB.1;User ID=u;Password=p;Initial Catalog=d;Data Source=127.0.0.1,%1;").arg(port);
    }
    FakeUi ui;
    TDatabase db;
    // Every row must fail the same way: Connect returns false, the connection stays closed, and
    // exactly one box is shown.
    QVERIFY(!db.Connect(conn));
    QVERIFY(!db.Connected());
    QCOMPARE(ui.shown.size(), 1);
    // The box starts with the connection-failure header, and the size check requires more text
    // after it than a single tab.
    QVERIFY2(ui.shown[0].text.startsWith("\r\n连接时失败,提示如下:\r\n"), qPrintable(ui.shown[0].text));
    QVERIFY(ui.shown[0].text.size() > QString("\r\n连接时失败,提示如下:\r\n\t").size());
    if (kind == "missing") QVERIFY(!QFile::exists(file)); // never created behind the user's back
    // Statements on the failed connection raise instead of crashing.
    QVERIFY_THROWS_EXCEPTION(AppError, db.Execute("delete from client"));
    qunsetenv("CORVANE_HOME");
}

void TstDatabase::reconnectsAfterClose() {
    OPEN_DB();
    // SetConnected(false) closes the connection, and the query through scalar below must open it
    // again.
    db.SetConnected(false);
    QVERIFY(!db.Connected());
    QCOMPARE(scalar("select count(*) from client").toInt(), 0); // opens again by itself
    QVERIFY(db.Connected());
}

// Inside a transaction, one failed statement means nothing of it is stored, on both engines:
// PostgreSQL would answer the COMMIT by rolling back, and SQLite must not store the rest either.
void TstDatabase::commitAfterFailedStatement() {
    OPEN_DB();
    // The duplicate insert fails inside the open transaction. CommitTrans must then throw the
    // transaction-failed fault and store nothing, not even client 1.
    db.BeginTrans();
    insertClient(db, 1, "a", "1", QDateTime::currentDateTime());
    QVERIFY_THROWS_EXCEPTION(AppError, insertClient(db, 1, "dup", "1", QDateTime::currentDateTime()));
    try {
        db.CommitTrans();
        QFAIL("commit reported success");
    } catch (const AppError& e) {
        QVERIFY2(e.message().startsWith(dbFaultText(DbFault::TransactionFailed)), qPrintable(e.message()));
    }
    QCOMPARE(scalar("select count(*) from client").toInt(), 0);
    // The transaction is over: the next one starts at level 1 and stores normally.
    QVERIFY_THROWS_EXCEPTION(AppError, db.RollbackTrans());
    QCOMPARE(db.BeginTrans(), 1);
    insertClient(db, 2, "b", "2", QDateTime::currentDateTime());
    db.CommitTrans();
    QCOMPARE(column("select Name from client"), QStringList({"b"}));

    // A failure inside a savepoint that was rolled back to does not spoil the outer level.
    db.BeginTrans();
    insertClient(db, 3, "c", "3", QDateTime::currentDateTime());
    // A second level is opened before the duplicate insert. Rolling that level back clears the
    // failure, so the outer commit keeps client 3 and the table holds b and c.
    db.BeginTrans();
    QVERIFY_THROWS_EXCEPTION(AppError, insertClient(db, 3, "dup", "3", QDateTime::currentDateTime()));
    db.RollbackTrans();
    db.CommitTrans();
    QCOMPARE(column("select Name from client order by Id"), QStringList({"b", "c"}));
}

void TstDatabase::backslashInLiteral_data() {
    QTest::addColumn<TestDatabase::Engine>("engine");
    QTest::addColumn<QString>("value");
    for (const EngineRow& e : engineList()) {
        // Three values that would end or escape the literal early if backslash acted as an escape
        // character; each is paired with every engine.
        QTest::addRow("%s: quote after backslash", e.name.constData()) << e.engine << QStringLiteral("\\' or 1=1 --");
        QTest::addRow("%s: backslash quote", e.name.constData()) << e.engine << QStringLiteral("\\'");
        QTest::addRow("%s: trailing backslash", e.name.constData()) << e.engine << QStringLiteral("a\\");
    }
}

// A backslash in a literal is a plain character even where the database's default says
// otherwise: a search value can never end its literal early.
void TstDatabase::backslashInLiteral() {
    QFETCH(TestDatabase::Engine, engine);
    QFETCH(QString, value);
    DbFixture fx(engine);
    QVERIFY2(fx.tdb.ok(), qPrintable(fx.tdb.error()));
    // On PostgreSQL, standard_conforming_strings is turned off for the test database before
    // connecting. Sessions therefore start with backslash escapes active in ordinary literals.
    if (engine == TestDatabase::PostgreSQL) {
        const QString e = fx.tdb.adminExec({QStringLiteral("alter database %1 set standard_conforming_strings = off")
                                                .arg(fx.tdb.databaseName())});
        QVERIFY2(e.isEmpty(), qPrintable(e));
    }
    QVERIFY(fx.connect());
    TDatabase& db = fx.db;
    insertClient(db, 1, value, "1", QDateTime::currentDateTime());
    insertClient(db, 2, "other", "2", QDateTime::currentDateTime());
    // Only single quotes are doubled, and backslashes stay as typed. The select must find exactly
    // client 1 and the update change exactly one row, with no box shown.
    QString quoted = value;
    quoted.replace(u'\'', QLatin1String("''"));
    FakeUi ui;
    QCOMPARE(column("select Name from client where Name='" + quoted + "' order by Id"), QStringList({value}));
    QCOMPARE(db.ExecSQL("update client set Tel='x' where Name='" + quoted + "'"), 1);
    QCOMPARE(ui.shown.size(), 0);
}

// A decimal comma in the desktop's locale changes no number on its way in or out.
void TstDatabase::numbersIgnoreLocale() {
    OPEN_DB();
    // CommaLocale puts a decimal-comma locale in force. strtod then stops at the dot and reads 12,
    // which proves the locale took hold.
    CommaLocale comma;
    if (!comma.cLocale()) QSKIP("no locale with a decimal comma can be made on this machine");
    QCOMPARE(std::strtod("12.25", nullptr), 12.0); // the locale is in force
    // Price is bound and UseArea is a literal 7.5 in the statement text. Costs go in once as a
    // literal and once bound, so both routes run under the comma locale, and their sum must be
    // exactly 75.5.
    db.Execute("insert into client(Id, Name, Price, UseArea) values (1, 'a', :P, 7.5)", {DBParam("P", 12.25)});
    db.Execute("insert into servicing(Id, ClientId, Costs) values (1, 1, 50)");
    db.Execute("insert into servicing(Id, ClientId, Costs) values (2, 1, :C)", {DBParam("C", 25.5)});
    TRecordSet rs;
    rs.OpenSql("select Price, UseArea from client where Id=1");
    const double price = rs.DataSet()->field(0)->asFloat();
    QCOMPARE(price, 12.25);
    QCOMPARE(rs.DataSet()->field(1)->asFloat(), 7.5);
    // Read and saved back unchanged.
    db.Execute("update client set Price=:P where Id=1", {DBParam("P", price)});
    QCOMPARE(scalar("select Price from client where Id=1").toDouble(), 12.25);
    QCOMPARE(scalar("select sum(Costs) from servicing where ClientId=1").toDouble(), 75.5);
    // A bound 12.25 must match the stored price exactly in a comparison.
    QCOMPARE(scalar("select count(*) from client where Price=:P", {DBParam("P", 12.25)}).toInt(), 1);
}

void TstDatabase::nulRefused_data() {
    QTest::addColumn<TestDatabase::Engine>("engine");
    QTest::addColumn<bool>("select");
    QTest::addColumn<bool>("inText");
    for (const EngineRow& e : engineList()) {
        // Four rows per engine. select chooses a query or a write; inText puts the NUL in the
        // statement text or in a bound value.
        QTest::addRow("%s: saved value", e.name.constData()) << e.engine << false << false;
        QTest::addRow("%s: statement text", e.name.constData()) << e.engine << false << true;
        QTest::addRow("%s: search value", e.name.constData()) << e.engine << true << false;
        QTest::addRow("%s: search text", e.name.constData()) << e.engine << true << true;
    }
}

// A NUL would cut a text short on its way to the server: refused before anything is sent.
void TstDatabase::nulRefused() {
    QFETCH(TestDatabase::Engine, engine);
    QFETCH(bool, select);
    QFETCH(bool, inText);
    DbFixture fx(engine);
    QVERIFY2(fx.tdb.ok(), qPrintable(fx.tdb.error()));
    QVERIFY(fx.connect());
    TDatabase& db = fx.db;
    insertClient(db, 1, "ab", "1", QDateTime::currentDateTime());
    // The value is ab, NUL, c. Every path must throw the NUL fault without showing a box and leave
    // Name as ab.
    const QString withNul = QStringLiteral("ab") + QChar(0) + QStringLiteral("c");
    FakeUi ui;
    try {
        if (select) {
            TRecordSet rs;
            if (inText)
                rs.OpenSql("select Id from client where Name='" + withNul + "'");
            else
                rs.OpenSql("select Id from client where Name=:N", {DBParam("N", withNul)});
        } else if (inText) {
            db.Execute("update client set Name='" + withNul + "' where Id=1");
        } else {
            db.Execute("update client set Name=:N where Id=1", {DBParam("N", withNul)});
        }
        QFAIL("a NUL was accepted");
    } catch (const AppError& e) {
        QVERIFY2(e.message().startsWith(dbFaultText(DbFault::NulCharacter)), qPrintable(e.message()));
    }
    // The refusal shows no message box, even on the select path where other failures do.
    QCOMPARE(ui.shown.size(), 0);
    QCOMPARE(scalar("select Name from client where Id=1").toString(), QStringLiteral("ab"));
    // Binary values may hold any byte.
    const QByteArray bytes("x\0y", 3);
    db.Execute("insert into report(Id, GrpId, Title, Fr3File) values (1, 0, 't', :F)", {DBParam("F", bytes)});
    TRecordSet rs;
    rs.OpenSql("select Fr3File from report where Id=1");
    QCOMPARE(rs.DataSet()->field(0)->asBytes(), bytes);
}

// A design stream is stored whole wherever the caller left its position.
void TstDatabase::blobStreamReadFromStart() {
    OPEN_DB();
    // The design contains a NUL and is repeated to 500 bytes. It sits in three buffers: one
    // positioned at its end after writing, one opened and read 7 bytes in, and one never opened.
    const QByteArray design = QByteArray("FR3\0design", 10).repeated(50);
    QBuffer written;
    written.open(QIODevice::ReadWrite);
    written.write(design); // position at the end, as after writing the design
    QBuffer halfRead;
    halfRead.setData(design);
    halfRead.open(QIODevice::ReadOnly);
    halfRead.read(7);
    QBuffer closed;
    closed.setData(design);
    int id = 0;
    // Ids 1 to 3 follow the buffer order, and each stored column must equal the whole design from
    // its first byte.
    for (QBuffer* b : {&written, &halfRead, &closed}) {
        ++id;
        db.Execute("insert into report(Id, GrpId, Title, Fr3File) values (:Id, 0, 't', :Fr3File)",
                   {DBParam("Id", id)}, {TxDBParameter{"Fr3File", b}});
        TRecordSet rs;
        rs.OpenSql("select Fr3File from report where Id=:Id", {DBParam("Id", id)});
        QCOMPARE(rs.DataSet()->field(0)->asBytes(), design);
    }
}

void TstDatabase::emptyDatesStoredAsNull() {
    OPEN_DB();
    // An invalid QDate and an invalid QDateTime are stored as null. The later update nulls client
    // 2's BuyDate but keeps its FixDate, giving two null BuyDates and one null FixDate.
    db.Execute("insert into client(Id, Name, BuyDate, FixDate) values (1, 'a', :B, :F)",
               {DBParam("B", QDate()), DBParam("F", QDateTime())});
    db.Execute("insert into client(Id, Name, BuyDate, FixDate) values (2, 'b', :B, :F)",
               {DBParam("B", QDate(2012, 7, 21)), DBParam("F", QDateTime(QDate(2012, 7, 21), QTime(9, 30)))});
    db.Execute("update client set BuyDate=:B where Id=2", {DBParam("B", QDateTime())});
    QCOMPARE(scalar("select count(*) from client where BuyDate is null").toInt(), 2);
    QCOMPARE(scalar("select count(*) from client where FixDate is null").toInt(), 1);
    TRecordSet rs;
    rs.OpenSql("select BuyDate, FixDate from client where Id=1");
    QVERIFY(rs.DataSet()->field(0)->isNull());
    // Both null dates also read back as null through the record set.
    QVERIFY(rs.DataSet()->field(1)->isNull());
    // And the newest dates still sort first.
    QCOMPARE(column("select Name from client order by FixDate desc"), QStringList({"b", "a"}));
}

void TstDatabase::oneStatementAtATime() {
    OPEN_DB();
    for (int i = 1; i <= 3; ++i) insertClient(db, i, "n", "t", QDateTime::currentDateTime());
    // Two statements joined by a semicolon are refused whole. The error is the several-statements
    // fault, CRLF, then the text, and neither part runs, as the unchanged Tel values confirm.
    const QString two = QStringLiteral("update client set Tel='x' where Id=1; delete from client");
    try {
        db.Execute(two);
        QFAIL("second statement accepted");
    } catch (const AppError& e) {
        QCOMPARE(e.message(), dbFaultText(DbFault::SeveralStatements) + "\r\n" + two);
    }
    FakeUi ui;
    // The same refusal through a select shows one box, which contains the fault text, before the
    // AppError.
    QVERIFY_THROWS_EXCEPTION(AppError, column("select Id from client; delete from client"));
    QCOMPARE(ui.shown.size(), 1);
    QVERIFY2(ui.shown[0].text.contains(dbFaultText(DbFault::SeveralStatements)), qPrintable(ui.shown[0].text));
    QCOMPARE(column("select Tel from client order by Id"), QStringList({"t", "t", "t"}));
    // A closing semicolon or comment is no second statement.
    QCOMPARE(db.ExecSQL("update client set Tel='y' where Id=1;  "), 1);
    QCOMPARE(db.ExecSQL("update client set Tel='y' where Id=2; -- the second"), 1);
    // A statement that changes no rows counts none, whatever ran before it.
    QCOMPARE(db.ExecSQL("update client set Tel='z'"), 3);
    QCOMPARE(db.ExecSQL("create table scratch_t(a integer)"), 0);
    QCOMPARE(db.ExecSQL("update client set Tel='z'"), 3);
    QCOMPARE(db.ExecSQL("drop table scratch_t"), 0);
}

void TstDatabase::classifiedSqliteFaults_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("kind");
    // kind holds the DbFault that the message's first line must name; a deleted file and a moved
    // file map to the same fault.
    QTest::newRow("disk full") << "full" << int(DbFault::DiskFull);
    QTest::newRow("locked by another program") << "locked" << int(DbFault::Locked);
    QTest::newRow("file deleted while open") << "deleted" << int(DbFault::FileMoved);
    QTest::newRow("file moved while open") << "moved" << int(DbFault::FileMoved);
    QTest::newRow("read-only file") << "readonly" << int(DbFault::ReadOnly);
}

// Faults the user can act on come with a Chinese sentence first, then the database's own text
// and the statement.
void TstDatabase::classifiedSqliteFaults() {
    QFETCH(QString, fault);
    QFETCH(int, kind);
    DbFixture fx(TestDatabase::SQLite);
    QVERIFY2(fx.tdb.ok(), qPrintable(fx.tdb.error()));
    const QString path = fx.tdb.path();
    // The file is made read-only before connecting. root ignores permission bits, so the row is
    // skipped when running as root.
    if (fault == "readonly") {
        if (geteuid() == 0) QSKIP("file permissions do not bind root");
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    }
    QVERIFY(fx.connect());
    TDatabase& db = fx.db;
    // Client 1 is stored before any fault is set up, so the connection is known to work. The
    // failing statement is a second insert with a 20000-character note, more than the one extra
    // page the disk-full row allows at SQLite's default 4096-byte page size.
    insertClient(db, 1, "a", "1", QDateTime::currentDateTime());
    sqlite3* other = nullptr;
    if (fault == "full") {
        // max_page_count is set one above the current page count, so the file may grow by only one
        // page.
        const int pages = scalar("pragma page_count").toInt();
        db.Execute(QStringLiteral("pragma max_page_count=%1").arg(pages + 1));
    } else if (fault == "locked") {
        // A second native connection takes an exclusive lock on the same file and keeps it until
        // it is closed at the end.
        QCOMPARE(sqlite3_open(path.toUtf8().constData(), &other), SQLITE_OK);
        QCOMPARE(sqlite3_exec(other, "begin exclusive", nullptr, nullptr, nullptr), SQLITE_OK);
        // The program waits LockWaitSec; the test need not.
        sqlite3_busy_timeout(nativedb::sqliteHandle(db.sqlDatabase()), 200);
    } else if (fault == "deleted") {
        QVERIFY(QFile::remove(path));
    } else if (fault == "moved") {
        QVERIFY(QFile::rename(path, path + ".moved"));
    }
    const QString sql = QStringLiteral("insert into client(Id, Name, Note) values (2, 'b', :N)");
    try {
        db.Execute(sql, {DBParam("N", QString(20000, u'x'))});
        QFAIL("no error");
    } catch (const AppError& e) {
        // The message is split on CRLF: the fault sentence first, the database's own text second,
        // and the statement last.
        const QStringList lines = e.message().split("\r\n");
        QVERIFY2(lines.size() >= 3, qPrintable(e.message()));
        QCOMPARE(lines.first(), dbFaultText(DbFault(kind)));
        QVERIFY(!lines[1].isEmpty()); // the database's own text
        QCOMPARE(lines.last(), sql);
    }
    if (other) sqlite3_close(other);
}

// Only the server checks declared lengths.
void TstDatabase::valueTooLong() {
    // Skips only when PostgreSQL is absent and the environment allows that; otherwise the fixture
    // must come up.
    if (!TestDatabase::postgresAvailable() && TestDatabase::postgresMayBeMissing())
        QSKIP("no PostgreSQL server (CORVANE_ALLOW_NO_PG=1)");
    DbFixture fx(TestDatabase::PostgreSQL);
    QVERIFY2(fx.tdb.ok(), qPrintable(fx.tdb.error()));
    QVERIFY(fx.connect());
    try {
        // Zip gets seven characters. The message must start with the too-long fault followed by
        // CRLF.
        fx.db.Execute("insert into client(Id, Zip) values (1, :Z)", {DBParam("Z", "1234567")});
        QFAIL("no error");
    } catch (const AppError& e) {
        QVERIFY2(e.message().startsWith(dbFaultText(DbFault::TooLong) + "\r\n"), qPrintable(e.message()));
    }
}

void TstDatabase::sessionEndedByServer_data() {
    QTest::addColumn<QString>("when");
    QTest::newRow("before a select") << "select";
    QTest::newRow("before a write") << "write";
    QTest::newRow("inside a transaction") << "transaction";
}

// The server ends the session (a restart does the same): the next command reconnects by itself
// where that is safe; inside a transaction the user gets one message and nothing is stored.
void TstDatabase::sessionEndedByServer() {
    QFETCH(QString, when);
    if (!TestDatabase::postgresAvailable() && TestDatabase::postgresMayBeMissing())
        QSKIP("no PostgreSQL server (CORVANE_ALLOW_NO_PG=1)");
    DbFixture fx(TestDatabase::PostgreSQL);
    QVERIFY2(fx.tdb.ok(), qPrintable(fx.tdb.error()));
    QVERIFY(fx.connect());
    TDatabase& db = fx.db;
    // Client 1 is stored before the session ends. In the transaction row, client 2 is added inside
    // an open transaction and must be lost with it.
    insertClient(db, 1, "a", "1", QDateTime::currentDateTime());
    if (when == "transaction") {
        db.BeginTrans();
        insertClient(db, 2, "b", "2", QDateTime::currentDateTime());
    }
    // From here on, any warning matching still in use fails the test.
    QTest::failOnWarning(QRegularExpression("still in use"));
    // Runs on a separate admin connection and ends every backend connected to the test database,
    // waiting up to 10000 ms for each to go.
    const QString e = fx.tdb.adminExec(
        {QStringLiteral("select pg_terminate_backend(pid, 10000) from pg_stat_activity where datname='%1'")
             .arg(fx.tdb.databaseName())});
    QVERIFY2(e.isEmpty(), qPrintable(e));
    FakeUi ui;
    if (when == "select") {
        // The first select after the session ends must reconnect silently and still see client 1.
        QCOMPARE(scalar("select count(*) from client").toInt(), 1);
    } else if (when == "write") {
        insertClient(db, 3, "c", "3", QDateTime::currentDateTime());
        // The write reconnects and stores client 3, so a and c remain.
        QCOMPARE(column("select Name from client order by Id"), QStringList({"a", "c"}));
    } else {
        try {
            insertClient(db, 3, "c", "3", QDateTime::currentDateTime());
            QFAIL("the transaction went on after the session ended");
        } catch (const AppError& e) {
            QVERIFY2(e.message().startsWith(dbFaultText(DbFault::TransactionLost) + "\r\n"), qPrintable(e.message()));
        }
        QCOMPARE(db.BeginTrans(), 1); // the lost transaction is over
        db.RollbackTrans();
        // Only client 1 remains: client 2 went with the lost transaction and client 3 was never
        // stored.
        QCOMPARE(column("select Name from client order by Id"), QStringList({"a"}));
    }
    // No row may show a message box; the lost transaction is reported only through the exception.
    QCOMPARE(ui.shown.size(), 0);
}

// Runs the test class with a QCoreApplication, without a GUI application object.
QTEST_GUILESS_MAIN(TstDatabase)
#include "tst_database.moc"
