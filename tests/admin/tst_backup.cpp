// Backup and restore on both engines: the settings, the automatic backup by plan and date, the
// round trip with awkward file names, every refused input leaving the database as it was,
// unwritable and full disks, a database held by another program, a killed backup or restore,
// cancelling, and the corvane-db commands.
//
// Run as "tst_backup --child backup|restore sqlite|postgres DATABASE FILE", the executable is
// the child that the kill tests kill: it runs the engine and stops in its first progress call.
#include "admin/Backup.h"
#include "admin/Backup_p.h"
#include "data/Database.h"
#include "data/Errors.h"
#include "data/RecordSet.h"
#include "db/Schema.h"
#include "support/FakeUi.h"
#include "support/TestDb.h"

#include <QCryptographicHash>
#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <sqlite3.h>

#include <cstdio>
#include <unistd.h>

namespace {

// The first argument that turns this executable into the kill tests' child; main checks for it
// before anything else.
const char* const kChildFlag = "--child";

// A connection string with the file path as Data Source, used to connect a TDatabase to a SQLite
// file outside the test fixtures.
QString jetConnection(const QString& path) {
    return QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Mode = ReadWrite;Jet OLEDB:Database "
                          "Password=;Data Source=%1;Persist Security Info=True")
        .arg(path);
}

// SHA-256 of the whole file, in hex. A file that cannot be opened gives "<missing>", which never
// equals a hex hash, so a vanished file fails any comparison with a hash taken earlier.
QByteArray fileHash(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return QByteArray("<missing>");
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(&f);
    return h.result().toHex();
}

// Every row of every table of the program, in key order: what "the database as it was" means on
// the server, where the bytes of files are nobody's business.
QByteArray rowSnapshot(QSqlDatabase& db) {
    // Tables come from programTables, so the snapshot covers exactly the tables a restore deals
    // with.
    QByteArray out;
    for (const backupengine::TableDef& t : backupengine::programTables()) {
        QSqlQuery q(db);
        // Ordering by the first two columns makes the text independent of the server's row order.
        // A table that cannot be read is marked instead of failing, so a dropped table shows up as
        // a difference.
        if (!q.exec(QStringLiteral("select * from %1 order by 1, 2").arg(t.name))) {
            out += "<no table " + t.name.toUtf8() + ">";
            continue;
        }
        out += t.name.toUtf8() + ':';
        while (q.next()) {
            // Values end with '|' and rows with a line break, and each table's block starts with
            // its name.
            for (int i = 0; i < q.record().count(); ++i)
                out += q.value(i).toString().toUtf8() + '|';
            out += '\n';
        }
    }
    return out;
}

// The state a refused or failed operation must leave: the file's bytes (SQLite) or every row
// (PostgreSQL).
QByteArray databaseState(const TestDatabase& tdb, const QString& sqliteFile = QString()) {
    // For SQLite, the bytes of the fixture's file, unless sqliteFile names another file.
    if (tdb.engine() == TestDatabase::SQLite)
        return fileHash(sqliteFile.isEmpty() ? tdb.path() : sqliteFile);
    SqlConnection c(tdb);
    // A failed connection yields its error in angle brackets, which differs from any real
    // snapshot.
    if (!c.ok()) return "<" + c.error().toUtf8() + ">";
    return rowSnapshot(c.db());
}

QStringList leftovers(const QString& dir) {
    // Hidden files are included, so a dot-named partial file left behind is still found.
    return QDir(dir).entryList({QStringLiteral("*.part")}, QDir::Files | QDir::Hidden);
}

// Writes through GlobalDatabase, the connection the code under test uses; bound parameters let any
// name go in.
void addClient(int id, const QString& name) {
    GlobalDatabase->Execute(
        QStringLiteral("insert into client(Id, Name) values (:Id, :Name)"),
        {DBParam(QStringLiteral("Id"), id), DBParam(QStringLiteral("Name"), name)});
}

// Ordered by Id, so tests can list the expected names in the order of their ids.
QStringList clientNames() {
    TRecordSet rs;
    rs.OpenSql(QStringLiteral("select Name from client order by Id"));
    QStringList names;
    MemDataSet* ds = rs.DataSet();
    for (ds->first(); !ds->eof(); ds->next())
        names << ds->field(0)->asString();
    return names;
}

// Runs f and returns the message of the AppError it threw, or an empty string when it finished;
// any other exception passes through.
QString backupError(const std::function<void()>& f) {
    try {
        f();
    } catch (const AppError& e) {
        return e.message();
    }
    return QString();
}

// A small tmpfs of its own, for a full or a read-only disk; needs root.
class TinyDisk {
public:
    // The temporary directory is the mount point; mounted_ stays false when the directory could
    // not be made or mount exits with a non-zero code.
    TinyDisk(const QString& options) {
        if (!dir_.isValid()) return;
        mounted_ =
            QProcess::execute(QStringLiteral("mount"),
                              {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                               options, QStringLiteral("tmpfs"), dir_.path()}) == 0;
    }
    ~TinyDisk() {
        // The destructor body runs before the member QTemporaryDir is destroyed, so the tmpfs is
        // unmounted before the directory is removed.
        if (mounted_) QProcess::execute(QStringLiteral("umount"), {dir_.path()});
    }
    bool ok() const { return mounted_; }
    QString path() const { return dir_.path(); }
    QString file(const QString& name) const { return dir_.filePath(name); }

private:
    QTemporaryDir dir_;
    bool mounted_ = false;
};

// Skips instead of failing, because a run without root cannot mount.
#define NEED_TINY_DISK(disk)                                                                       \
    if (!(disk).ok())                                                                              \
    QSKIP("mounting a small tmpfs failed (it needs root): no full or read-only disk to test on")

// The command-line tool is expected beside the test executable.
QString corvaneDb() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/corvane-db");
}

// The database argument of the command line and of the child for a test database.
QString databaseArgument(const TestDatabase& tdb) {
    // A file path for SQLite and a libpq connection string for PostgreSQL: the form that both the
    // tool and the child take.
    return tdb.engine() == TestDatabase::SQLite ? tdb.path() : tdb.pgConnInfo();
}

const char* engineWord(const TestDatabase& tdb) {
    return tdb.engine() == TestDatabase::SQLite ? "sqlite" : "postgres";
}

// The child of the kill tests: stops for good in the first progress call, after the work began.
int runChild(const QStringList& a) {
    // Arguments as passed after the flag: operation, engine word, database, file. Anything other
    // than "backup" means restore, and anything other than "sqlite" means PostgreSQL.
    const bool backup = a.value(0) == QLatin1String("backup");
    const bool sqlite = a.value(1) == QLatin1String("sqlite");
    const QString database = a.value(2);
    const QString file = a.value(3);
    // Prints "working" and flushes, so the parent sees it at once, then sleeps 600 s, so the kill
    // lands while the operation is under way.
    const TBackupProgress stop = [](qint64, qint64) {
        std::puts("working");
        std::fflush(stdout);
        QThread::sleep(600);
        return true;
    };
    // The SQLite restore takes the file first, while the other calls take the database first,
    // matching their use elsewhere in this file.
    try {
        if (backup && sqlite)
            BackupSqliteFile(database, file, stop);
        else if (backup)
            BackupPostgres(database, file, stop);
        else if (sqlite)
            RestoreSqliteFile(file, database, stop);
        else
            RestorePostgres(database, file, stop);
    } catch (const AppError& e) {
        // Exit code 1 with the message on stderr; the parent prints stderr when "working" never
        // arrives.
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}

// Another program with the database open: the sqlite3 shell inside a read transaction, or a
// shell that merely keeps the file open. Ready when the constructor returns.
class OtherProgram {
public:
    enum Kind { ReadTransaction, OpenFile };
    OtherProgram(Kind kind, const QString& dbFile) {
        if (kind == OpenFile) {
            // The shell opens the file on descriptor 3, reports ready and replaces itself with
            // cat. cat waits on stdin, which keeps the descriptor open until the write channel
            // closes.
            p_.start(QStringLiteral("sh"),
                     {QStringLiteral("-c"), QStringLiteral("exec 3<\"$1\"; echo ready; exec cat"),
                      QStringLiteral("sh"), dbFile});
            QByteArray out;
            // Reads until "ready" arrives or 10 s pass without any output.
            while (!out.contains("ready") && p_.waitForReadyRead(10000))
                out += p_.readAllStandardOutput();
            ready_ = out.contains("ready");
            return;
        }
        p_.start(QStringLiteral("sqlite3"), {dbFile});
        if (!p_.waitForStarted()) return;
        // begin plus a select leaves the shell inside a read transaction that holds its lock; the
        // lines go to its stdin.
        p_.write("begin;\nselect count(*) from client;\n");
        p_.waitForBytesWritten();
        // Its output may sit in a buffer: ready once the file cannot be locked any more.
        for (int i = 0; i < 200 && !ready_; ++i) {
            sqlite3* h = nullptr;
            sqlite3_open(QFile::encodeName(dbFile).constData(), &h);
            // A fresh handle asks for an exclusive lock, and SQLITE_BUSY means the shell's read
            // lock is in place. The rollback releases the probe's own lock if it got one. There
            // are up to 200 tries 50 ms apart, about 10 s in all.
            ready_ = sqlite3_exec(h, "begin exclusive", nullptr, nullptr, nullptr) == SQLITE_BUSY;
            sqlite3_exec(h, "rollback", nullptr, nullptr, nullptr);
            sqlite3_close(h);
            if (!ready_) QThread::msleep(50);
        }
    }
    ~OtherProgram() {
        // Closing stdin ends cat or the sqlite3 shell, which drops its transaction; a process
        // still running after 5 s is killed.
        p_.closeWriteChannel();
        if (!p_.waitForFinished(5000)) p_.kill();
        p_.waitForFinished();
    }
    bool ready() const { return ready_; }

private:
    QProcess p_;
    bool ready_ = false;
};

} // namespace

class TstBackup : public QObject {
    Q_OBJECT
private slots:
    void settingsAreStoredWithTheirSlash_data();
    void settingsAreStoredWithTheirSlash();
    void emptyTableReadsAsNoPlan_data() { addEngineRows(); }
    void emptyTableReadsAsNoPlan();

    void autoBackupFollowsThePlan_data();
    void autoBackupFollowsThePlan();
    void twoClosesOnOneDayLeaveTheLaterFile_data() { addEngineRows(); }
    void twoClosesOnOneDayLeaveTheLaterFile();
    void autoBackupShowsErrorsAndGoesOn_data() { addEngineRows(); }
    void autoBackupShowsErrorsAndGoesOn();

    void roundTripWithAwkwardNames_data();
    void roundTripWithAwkwardNames();
    void backupIsTheCommittedState_data() { addEngineRows(); }
    void backupIsTheCommittedState();
    void walDatabaseRoundTrip();

    void badRestoreLeavesTheDatabase_data();
    void badRestoreLeavesTheDatabase();
    void badBackupTargets_data();
    void badBackupTargets();
    void fullOrReadOnlyDisk_data();
    void fullOrReadOnlyDisk();
    void restoreOntoFullDisk();
    void restoreRefusedWhileHeldElsewhere_data();
    void restoreRefusedWhileHeldElsewhere();

    void cancelChangesNothing_data();
    void cancelChangesNothing();
    void killedChildLeavesNoHalfFile_data();
    void killedChildLeavesNoHalfFile();

    void commandLine_data();
    void commandLine();
    void credentialsStayOffTheCommandLine();
    void connInfoReadAsLibpqReadsIt_data();
    void connInfoReadAsLibpqReadsIt();
    void tableListMatchesTheSchema_data() { addEngineRows(); }
    void tableListMatchesTheSchema();
};

// ---- settings ---------------------------------------------------------------------------------

void TstBackup::settingsAreStoredWithTheirSlash_data() {
    QTest::addColumn<TestDatabase::Engine>("engine");
    QTest::addColumn<int>("plan");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    for (const auto& [name, engine] : engineList()) {
        const char* e = name.constData();
        // Each engine gets the same four rows: the expected value is the typed directory with
        // exactly one trailing slash, and an empty entry becomes "/".
        QTest::addRow("%s: slash added", e) << engine << 2 << "/srv/bak"
                                            << "/srv/bak/";
        QTest::addRow("%s: slash kept", e) << engine << 1 << "/srv/bak/"
                                           << "/srv/bak/";
        QTest::addRow("%s: empty is the root", e) << engine << 0 << ""
                                                  << "/";
        QTest::addRow("%s: quotes, blanks, Chinese", e)
            << engine << 3 << QStringLiteral("/srv/备份 'a'; \"b\"")
            << QStringLiteral("/srv/备份 'a'; \"b\"/");
    }
}

// The statement has no condition: a second row of the table is written too.
void TstBackup::settingsAreStoredWithTheirSlash() {
    QFETCH(int, plan);
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    OPEN_DB();
    db.Execute(QStringLiteral("insert into [backup](TypeId, BackDir) values (0, 'x')"));
    SaveBackupSettings(plan, typed);
    const TBackupSettings s = ReadBackupSettings();
    QCOMPARE(s.TypeId, plan);
    QCOMPARE(s.BackDir, stored);
    TRecordSet rs;
    // Both rows must now hold the saved plan and directory.
    QCOMPARE(rs.OpenSql(QStringLiteral("select * from [backup] where TypeId=:T and BackDir=:D"),
                        {DBParam(QStringLiteral("T"), plan), DBParam(QStringLiteral("D"), stored)}),
             2);
}

void TstBackup::emptyTableReadsAsNoPlan() {
    OPEN_DB();
    // With no row at all, reading gives plan 0 and an empty directory instead of failing.
    db.Execute(QStringLiteral("delete from [backup]"));
    const TBackupSettings s = ReadBackupSettings();
    QCOMPARE(s.TypeId, 0);
    QCOMPARE(s.BackDir, QString());
}

// ---- automatic backup ------------------------------------------------------------------------

void TstBackup::autoBackupFollowsThePlan_data() {
    QTest::addColumn<TestDatabase::Engine>("engine");
    QTest::addColumn<int>("plan");
    QTest::addColumn<QDate>("today");
    QTest::addColumn<bool>("written");
    // Two weekdays and two days of a month, so the weekly and monthly plans are each seen both
    // firing and not firing.
    const QDate sunday(2012, 7, 22), monday(2012, 7, 23), first(2012, 8, 1), second(2012, 8, 2);
    for (const auto& [name, engine] : engineList()) {
        const char* e = name.constData();
        QTest::addRow("%s: never", e) << engine << 0 << monday << false;
        QTest::addRow("%s: every close", e) << engine << 1 << sunday << true;
        QTest::addRow("%s: Mondays, on a Sunday", e) << engine << 2 << sunday << false;
        QTest::addRow("%s: Mondays, on a Monday", e) << engine << 2 << monday << true;
        QTest::addRow("%s: the 1st, on the 1st", e) << engine << 3 << first << true;
        QTest::addRow("%s: the 1st, on the 2nd", e) << engine << 3 << second << false;
        // Plan 4 on the 1st: an unknown plan writes nothing, even on a day that plan 3 would take.
        QTest::addRow("%s: unknown plan", e) << engine << 4 << first << false;
    }
}

// The file is bakYYYYMMDD.bak in the directory (one whose name needs care), a backup that
// restores, and nothing else is left there.
void TstBackup::autoBackupFollowsThePlan() {
    QFETCH(int, plan);
    QFETCH(QDate, today);
    QFETCH(bool, written);
    OPEN_DB();
    FakeUi ui;
    QTemporaryDir tmp;
    // Quotes, a semicolon, a blank and Chinese in the directory name check that the path is passed
    // through unaltered.
    const QString dir = tmp.filePath(QStringLiteral("备份 'x'; \"y\""));
    QVERIFY(QDir().mkpath(dir));
    SaveBackupSettings(plan, dir);
    AutoBackup(today);
    // AutoBackup must show nothing to the user, both on success and when the plan skips the day.
    QCOMPARE(ui.texts(), QStringList());
    const QString expected =
        QStringLiteral("bak%1.bak").arg(today.toString(QStringLiteral("yyyyMMdd")));
    QCOMPARE(QDir(dir).entryList(QDir::Files | QDir::Hidden),
             written ? QStringList{expected} : QStringList());
    // Restoring the file proves it is a usable backup and not merely a file with that name.
    if (written) RestoreDatabase(dir + u'/' + expected);
}

void TstBackup::twoClosesOnOneDayLeaveTheLaterFile() {
    OPEN_DB();
    FakeUi ui;
    QTemporaryDir tmp;
    // Plan 1 backs up on every close.
    SaveBackupSettings(1, tmp.path());
    const QDate day(2012, 7, 21);
    addClient(1, QStringLiteral("先"));
    AutoBackup(day);
    addClient(2, QStringLiteral("后"));
    // The second backup of the day replaces the first under the same name; 再后 is added after it.
    AutoBackup(day);
    addClient(3, QStringLiteral("再后"));
    QCOMPARE(ui.texts(), QStringList());
    QCOMPARE(QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{"bak20120721.bak"});
    RestoreDatabase(tmp.filePath(QStringLiteral("bak20120721.bak")));
    // Only 先 and 后 come back: the file holds the later backup, without the client added after it.
    QCOMPARE(clientNames(), (QStringList{QStringLiteral("先"), QStringLiteral("后")}));
}

void TstBackup::autoBackupShowsErrorsAndGoesOn() {
    OPEN_DB();
    FakeUi ui;
    QTemporaryDir tmp;
    // The directory does not exist, so the backup fails.
    SaveBackupSettings(1, tmp.filePath(QStringLiteral("missing")));
    AutoBackup(QDate(2012, 7, 21)); // must not throw
    // Exactly one message is shown, and the program's connection survives the failure.
    QCOMPARE(ui.shown.size(), 1);
    QVERIFY2(ui.shown[0].text.contains(QStringLiteral("目录不存在")), qPrintable(ui.shown[0].text));
    QVERIFY(db.Connected());
}

// ---- round trip ------------------------------------------------------------------------------

void TstBackup::roundTripWithAwkwardNames_data() {
    QTest::addColumn<TestDatabase::Engine>("engine");
    QTest::addColumn<QString>("name");
    for (const auto& [name, engine] : engineList()) {
        const char* e = name.constData();
        QTest::addRow("%s: plain", e) << engine << "plain.bak";
        // File names with quotes, a semicolon, blanks, Chinese, and a leading dash that an
        // external tool could read as options.
        QTest::addRow("%s: quotes and semicolon", e)
            << engine << "it's \"a\"; drop table client.bak";
        QTest::addRow("%s: blanks and Chinese", e)
            << engine << QStringLiteral("数据 备份 2012.bak");
        QTest::addRow("%s: leading dash", e) << engine << "-Fp --clean.bak";
    }
}

// What was backed up comes back, the program is connected again and told so, and for SQLite
// the replaced file stays beside the database.
void TstBackup::roundTripWithAwkwardNames() {
    QFETCH(QString, name);
    OPEN_DB();
    QTemporaryDir tmp;
    const QString file = tmp.filePath(name);
    addClient(1, QStringLiteral("张三"));
    addClient(2, QStringLiteral("李四"));
    // The state taken before the backup; a restore must reproduce it exactly.
    const QByteArray backedUp = databaseState(fx.tdb);
    BackupDatabase(file);
    QVERIFY(QFileInfo(file).size() > 0);
    // No partial file may be left beside the backup.
    QCOMPARE(leftovers(tmp.path()), QStringList());

    // Changes made after the backup, so the restore has something to undo.
    db.Execute(QStringLiteral("delete from client where Id=1"));
    addClient(3, QStringLiteral("王五"));
    const QByteArray changed = databaseState(fx.tdb);
    int hookCalls = 0;
    // The after-restore hook must run exactly once for a successful restore.
    SetAfterRestore([&hookCalls] { ++hookCalls; });
    RestoreDatabase(file);
    // Cleared at once, so later code never calls a lambda holding a reference to this local.
    SetAfterRestore({});

    QCOMPARE(hookCalls, 1);
    QVERIFY(db.Connected());
    QCOMPARE(clientNames(), (QStringList{QStringLiteral("张三"), QStringLiteral("李四")}));
    if (fx.tdb.engine() == TestDatabase::SQLite) {
        // The restored SQLite file has the same bytes as before the backup, and the replaced file,
        // kept as .before-restore, has the bytes of the changed state.
        QCOMPARE(fileHash(fx.tdb.path()), backedUp);
        QCOMPARE(fileHash(fx.tdb.path() + QStringLiteral(".before-restore")), changed);
        QCOMPARE(leftovers(QFileInfo(fx.tdb.path()).path()), QStringList());
    } else {
        QCOMPARE(databaseState(fx.tdb), backedUp);
    }
    addClient(4, QStringLiteral("赵六")); // the reopened connection writes
}

// A transaction still open in the program is not in the backup, and stays open and whole.
void TstBackup::backupIsTheCommittedState() {
    OPEN_DB();
    QTemporaryDir tmp;
    const QString file = tmp.filePath(QStringLiteral("a.bak"));
    addClient(1, QStringLiteral("已提交"));
    // Client 2 sits in an open transaction of the program's own connection while the backup runs.
    db.BeginTrans();
    addClient(2, QStringLiteral("未提交"));
    BackupDatabase(file);
    // The transaction must still commit after the backup, which shows it stayed whole.
    db.CommitTrans();
    QCOMPARE(clientNames(), (QStringList{QStringLiteral("已提交"), QStringLiteral("未提交")}));
    RestoreDatabase(file);
    // Only the committed client comes back.
    QCOMPARE(clientNames(), QStringList{QStringLiteral("已提交")});
}

// A database someone switched to WAL mode: its latest commits sit in the -wal file, and the
// backup must have them.
void TstBackup::walDatabaseRoundTrip() {
    DbFixture fx(TestDatabase::SQLite);
    QVERIFY(fx.connect());
    // The switch to WAL makes the next insert land in the -wal file; the size check confirms it is
    // there before the backup.
    fx.db.Execute(QStringLiteral("pragma journal_mode=wal"));
    addClient(1, QStringLiteral("张三"));
    QVERIFY(QFileInfo(fx.tdb.path() + QStringLiteral("-wal")).size() > 0);
    QTemporaryDir tmp;
    const QString file = tmp.filePath(QStringLiteral("wal.bak"));
    BackupDatabase(file);
    fx.db.Execute(QStringLiteral("delete from client"));
    RestoreDatabase(file);
    // The restore brings back the client that lived only in the WAL file, and the next insert
    // shows the connection can write again.
    QCOMPARE(clientNames(), QStringList{QStringLiteral("张三")});
    addClient(2, QStringLiteral("李四"));
}

// ---- refused input ----------------------------------------------------------------------------

enum class BadInput {
    RandomBytes,
    EmptyFile,
    OtherProgramsDatabase,
    TruncatedBackup,
    DamagedBackup,
    OtherEnginesBackup,
    Folder,
    Missing,
    SchemaOnlyDump,
    FailsHalfWay,
};
// Registers the enum for QTest data columns; BadTarget, Holder and Cli below get the same.
Q_DECLARE_METATYPE(BadInput)

void TstBackup::badRestoreLeavesTheDatabase_data() {
    QTest::addColumn<TestDatabase::Engine>("engine");
    QTest::addColumn<BadInput>("input");
    QTest::addColumn<QString>("message");
    for (const auto& [name, engine] : engineList()) {
        const char* e = name.constData();
        // Two inputs exist only for PostgreSQL: a structure-only dump, and a sound dump whose
        // restore fails half-way.
        const bool pg = engine == TestDatabase::PostgreSQL;
        QTest::addRow("%s: random bytes", e)
            << engine << BadInput::RandomBytes << QStringLiteral("这不是本程序的数据库备份文件");
        QTest::addRow("%s: empty file", e)
            << engine << BadInput::EmptyFile << QStringLiteral("备份文件是空的");
        QTest::addRow("%s: another program's database", e)
            << engine << BadInput::OtherProgramsDatabase
            << QStringLiteral("这不是本程序的数据库备份");
        QTest::addRow("%s: truncated backup", e)
            << engine << BadInput::TruncatedBackup << QStringLiteral("备份文件不完整");
        QTest::addRow("%s: damaged backup", e)
            << engine << BadInput::DamagedBackup << QStringLiteral("损坏");
        QTest::addRow("%s: the other engine's backup", e)
            << engine << BadInput::OtherEnginesBackup
            << (pg ? QStringLiteral("这是 SQLite 数据库文件")
                   : QStringLiteral("这是 PostgreSQL 数据库的备份文件"));
        QTest::addRow("%s: a folder", e)
            << engine << BadInput::Folder << QStringLiteral("不是备份文件");
        QTest::addRow("%s: no such file", e)
            << engine << BadInput::Missing << QStringLiteral("备份文件不存在");
        if (pg) {
            QTest::addRow("%s: structure without data", e)
                << engine << BadInput::SchemaOnlyDump << QStringLiteral("没有这些表的数据");
            QTest::addRow("%s: sound dump, restore fails half-way", e)
                << engine << BadInput::FailsHalfWay << QStringLiteral("恢复失败, 数据库没有改变");
        }
    }
}

void TstBackup::badRestoreLeavesTheDatabase() {
    QFETCH(BadInput, input);
    QFETCH(QString, message);
    OPEN_DB();
    const bool pg = fx.tdb.engine() == TestDatabase::PostgreSQL;
    QTemporaryDir tmp;
    const QString file = tmp.filePath(QStringLiteral("bad.bak"));
    addClient(1, QStringLiteral("张三"));

    switch (input) {
    case BadInput::RandomBytes: {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // 64 KiB of random bytes, new on every run.
        QByteArray noise(64 * 1024, Qt::Uninitialized);
        for (char& c : noise)
            c = char(QRandomGenerator::global()->bounded(256));
        f.write(noise);
        break;
    }
    case BadInput::EmptyFile: {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Opened for writing and closed at once, giving a zero-length file.
        break;
    }
    case BadInput::OtherProgramsDatabase: {
        // A database of another program of the same engine, backed up by its own means.
        TestDatabase other(fx.tdb.engine(), TestDatabase::Empty);
        QVERIFY2(other.ok(), qPrintable(other.error()));
        {
            SqlConnection c(other);
            QVERIFY2(c.ok(), qPrintable(c.error()));
            QSqlQuery q(c.db());
            QVERIFY(q.exec(
                QStringLiteral("create table invoice (id integer primary key, amount real)")));
            QVERIFY(q.exec(QStringLiteral("insert into invoice values (1, 9.5)")));
        }
        // On PostgreSQL the file is made by BackupPostgres; on SQLite it is a copy of the database
        // file.
        if (pg)
            BackupPostgres(other.pgConnInfo(), file);
        else
            QVERIFY(QFile::copy(other.path(), file));
        break;
    }
    case BadInput::TruncatedBackup: {
        // Extra clients give the backup enough data that cutting off its last third loses part of
        // them.
        for (int id = 2; id < 400; ++id)
            addClient(id, QStringLiteral("客户%1").arg(id));
        BackupDatabase(file);
        QFile f(file);
        // Keeps the first two thirds of the file.
        QVERIFY(f.resize(f.size() * 2 / 3));
        // The database now differs from the backup, so a restore that went through would be
        // visible.
        db.Execute(QStringLiteral("delete from client where Id>=2"));
        break;
    }
    case BadInput::DamagedBackup: {
        // Same size, garbage in the middle, where the customers are.
        for (int id = 2; id < 400; ++id)
            addClient(id, QStringLiteral("客户%1").arg(id));
        BackupDatabase(file);
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadWrite));
        const qint64 size = f.size();
        QVERIFY(f.seek(size / 2));
        // A quarter of the file, starting at its middle, is overwritten with one repeated byte,
        // and the size check confirms only the content changed.
        f.write(QByteArray(int(size / 4), '\xa5'));
        f.close();
        QCOMPARE(QFileInfo(file).size(), size);
        db.Execute(QStringLiteral("delete from client where Id>=2"));
        break;
    }
    case BadInput::OtherEnginesBackup: {
        // PostgreSQL gets a SQLite database file, and SQLite gets a file that starts like a
        // PostgreSQL custom dump.
        if (pg) {
            TestDatabase other(TestDatabase::SQLite);
            QVERIFY2(other.ok(), qPrintable(other.error()));
            QVERIFY(QFile::copy(other.path(), file));
        } else {
            // What pg_dump -Fc writes first.
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray("PGDMP\x01\x0e\x00\x04\x08\x01\x01\x01", 13) +
                    QByteArray(4096, 'x'));
        }
        break;
    }
    case BadInput::Folder:
        // A directory sits where the file should be.
        QVERIFY(QDir().mkpath(file));
        break;
    case BadInput::Missing:
        // The file is never created.
        break;
    case BadInput::FailsHalfWay:
        // Tables go in reverse order; a view on the last one stops the restore after all the
        // others were dropped, and everything must come back.
        BackupDatabase(file);
        addClient(2, QStringLiteral("李四"));
        db.Execute(QStringLiteral("create view backup_plans as select * from backup"));
        break;
    case BadInput::SchemaOnlyDump: {
        QProcess dump;
        // pg_dump's output goes straight into the backup file; --schema-only leaves the tables
        // without rows.
        dump.setStandardOutputFile(file);
        dump.start(QStringLiteral("pg_dump"),
                   {QStringLiteral("-Fc"), QStringLiteral("--schema-only"), QStringLiteral("-d"),
                    fx.tdb.pgConnInfo()});
        QVERIFY(dump.waitForFinished(60000));
        QCOMPARE(dump.exitCode(), 0);
        break;
    }
    }

    // Taken after the setup, so cases that changed the database are compared against that changed
    // state.
    const QByteArray before = databaseState(fx.tdb);
    int hookCalls = 0;
    SetAfterRestore([&hookCalls] { ++hookCalls; });
    const QString error = backupError([&] { RestoreDatabase(file); });
    SetAfterRestore({});
    // Messages are matched by containment, so each row names only the part that must appear.
    QVERIFY2(error.contains(message), qPrintable(error));
    // The after-restore hook never runs for a refused restore.
    QCOMPARE(hookCalls, 0);
    QVERIFY(db.Connected());
    QCOMPARE(databaseState(fx.tdb), before);
    if (!pg) {
        // For SQLite, neither a .before-restore copy nor a .part file may remain.
        QVERIFY(!QFile::exists(fx.tdb.path() + QStringLiteral(".before-restore")));
        QCOMPARE(leftovers(QFileInfo(fx.tdb.path()).path()), QStringList());
    }
    // The data is still readable through the program's connection.
    QCOMPARE(clientNames().value(0), QStringLiteral("张三"));
}

enum class BadTarget { MissingFolder, ParentIsAFile, Folder, NoName, TheDatabaseItself };
Q_DECLARE_METATYPE(BadTarget)

void TstBackup::badBackupTargets_data() {
    QTest::addColumn<TestDatabase::Engine>("engine");
    QTest::addColumn<BadTarget>("target");
    QTest::addColumn<QString>("message");
    for (const auto& [name, engine] : engineList()) {
        const char* e = name.constData();
        QTest::addRow("%s: folder missing", e)
            << engine << BadTarget::MissingFolder << QStringLiteral("目录不存在");
        QTest::addRow("%s: folder is a file", e)
            << engine << BadTarget::ParentIsAFile << QStringLiteral("目录不存在");
        QTest::addRow("%s: a folder", e)
            << engine << BadTarget::Folder << QStringLiteral("指向的是一个目录");
        QTest::addRow("%s: no name", e)
            << engine << BadTarget::NoName << QStringLiteral("未指定备份文件");
        // The database file itself as a target exists only for SQLite.
        if (engine == TestDatabase::SQLite)
            QTest::addRow("%s: the database itself", e)
                << engine << BadTarget::TheDatabaseItself << QStringLiteral("不能是数据库文件本身");
    }
}

void TstBackup::badBackupTargets() {
    QFETCH(BadTarget, target);
    QFETCH(QString, message);
    OPEN_DB();
    QTemporaryDir tmp;
    QString file;
    switch (target) {
    case BadTarget::MissingFolder:
        // The parent directory does not exist.
        file = tmp.filePath(QStringLiteral("no such/a.bak"));
        break;
    case BadTarget::ParentIsAFile: {
        // A plain file whose name the target then uses as a directory.
        QFile f(tmp.filePath(QStringLiteral("plain")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        file = tmp.filePath(QStringLiteral("plain/a.bak"));
        break;
    }
    case BadTarget::Folder:
        // The target is an existing directory.
        file = tmp.path();
        break;
    case BadTarget::NoName:
        file = QString();
        break;
    case BadTarget::TheDatabaseItself:
        file = fx.tdb.path();
        break;
    }
    const QByteArray before = databaseState(fx.tdb);
    const QString error = backupError([&] { BackupDatabase(file); });
    QVERIFY2(error.contains(message), qPrintable(error));
    QCOMPARE(databaseState(fx.tdb), before);
    // Nothing is created in the temporary directory; only the file made for ParentIsAFile stays
    // there.
    QCOMPARE(QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden),
             target == BadTarget::ParentIsAFile ? QStringList{"plain"} : QStringList());
}

void TstBackup::fullOrReadOnlyDisk_data() {
    QTest::addColumn<TestDatabase::Engine>("engine");
    QTest::addColumn<QString>("mountOptions");
    QTest::addColumn<QString>("message");
    for (const auto& [name, engine] : engineList()) {
        const char* e = name.constData();
        // An 8 KiB disk fills up during the backup, and a read-only mount refuses the write.
        QTest::addRow("%s: full disk", e) << engine << "size=8k" << QStringLiteral("磁盘空间不足");
        QTest::addRow("%s: read-only disk", e)
            << engine << "ro,size=1m" << QStringLiteral("不能写入");
    }
}

// Nothing under the backup's name and no piece of it left behind.
void TstBackup::fullOrReadOnlyDisk() {
    QFETCH(QString, mountOptions);
    QFETCH(QString, message);
    OPEN_DB();
    TinyDisk disk(mountOptions);
    NEED_TINY_DISK(disk);
    // 199 clients with long names make the backup larger than the 8 KiB disk.
    for (int id = 1; id < 200; ++id)
        addClient(id, QStringLiteral("客户 %1 的名字要长一些才能写满这个小磁盘").arg(id));
    const QByteArray before = databaseState(fx.tdb);
    const QString error = backupError([&] { BackupDatabase(disk.file(QStringLiteral("a.bak"))); });
    QVERIFY2(error.contains(message), qPrintable(error));
    // The disk stays empty: no file under the backup's name and no partial file.
    QCOMPARE(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    QCOMPARE(databaseState(fx.tdb), before);
}

// The copy of the backup does not fit beside the database: the database stays as it was.
void TstBackup::restoreOntoFullDisk() {
    // 512 KiB must hold the database and anything the restore writes beside it.
    TinyDisk disk(QStringLiteral("size=512k"));
    NEED_TINY_DISK(disk);
    TestDatabase tdb(TestDatabase::SQLite);
    QVERIFY2(tdb.ok(), qPrintable(tdb.error()));
    const QString dbFile = disk.file(QStringLiteral("corvane.db"));
    QVERIFY(QFile::copy(tdb.path(), dbFile));
    QTemporaryDir tmp;
    const QString big = tmp.filePath(QStringLiteral("big.bak"));
    {
        // A backup larger than the room left on the disk.
        QVERIFY(QFile::copy(tdb.path(), big));
        sqlite3* h = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(big).constData(), &h), SQLITE_OK);
        // 3000 rows, each with a 300-character note, are added only to the copy: 900000 bytes of
        // notes alone, above the 524288 bytes of the disk.
        sqlite3_exec(
            h,
            "begin; with recursive n(i) as (select 1 union all select i+1 from n where i<3000) "
            "insert into client(Id, Note) select i, printf('%0300d', i) from n; commit",
            nullptr, nullptr, nullptr);
        sqlite3_close(h);
        QVERIFY(QFileInfo(big).size() > 512 * 1024);
    }
    TDatabase db;
    // The restore runs against this connection, installed as GlobalDatabase; the previous one is
    // put back before any check can return early.
    TDatabase* previous = GlobalDatabase;
    GlobalDatabase = &db;
    QVERIFY(db.Connect(jetConnection(dbFile)));
    const QByteArray before = fileHash(dbFile);
    const QString error = backupError([&] { RestoreDatabase(big); });
    // Read before disconnecting.
    const bool connected = db.Connected();
    // Closed before the checks, so no handle outlives the tmpfs that TinyDisk unmounts.
    db.SetConnected(false);
    GlobalDatabase = previous;
    QVERIFY2(error.contains(QStringLiteral("磁盘空间不足")), qPrintable(error));
    QVERIFY(connected);
    QCOMPARE(fileHash(dbFile), before);
    // Only the database remains on the disk: no partial copy and no .before-restore.
    QCOMPARE(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"corvane.db"});
}

enum class Holder { ReadTransaction, OpenFile, SecondConnection, OtherSession };
Q_DECLARE_METATYPE(Holder)

void TstBackup::restoreRefusedWhileHeldElsewhere_data() {
    QTest::addColumn<TestDatabase::Engine>("engine");
    QTest::addColumn<Holder>("holder");
    QTest::addColumn<QString>("message");
    // All three SQLite holders expect the same sentence, and the test requires the error to start
    // with it.
    const QString file = QStringLiteral("数据库文件正被其他程序使用, 请先关闭它再恢复.");
    QTest::newRow("sqlite: another program in a read transaction")
        << TestDatabase::SQLite << Holder::ReadTransaction << file;
    QTest::newRow("sqlite: another program keeps the file open")
        << TestDatabase::SQLite << Holder::OpenFile << file;
    QTest::newRow("sqlite: a second connection of this program reading")
        << TestDatabase::SQLite << Holder::SecondConnection << file;
    // The PostgreSQL row is added only when that engine is in the list.
    for (const EngineRow& e : engineList())
        if (e.engine == TestDatabase::PostgreSQL)
            QTest::newRow("postgres: another desk's open transaction")
                << e.engine << Holder::OtherSession << QStringLiteral("数据库正被其他连接使用");
}

// The program's own connection is closed (SQLite) or idle (PostgreSQL) for the restore; any
// other user of the database makes it refuse rather than wait for ever, leaving the database
// as it was (the file byte for byte) and the program connected.
void TstBackup::restoreRefusedWhileHeldElsewhere() {
    QFETCH(Holder, holder);
    QFETCH(QString, message);
    OPEN_DB();
    QTemporaryDir tmp;
    const QString file = tmp.filePath(QStringLiteral("a.bak"));
    // The backup is taken first so the restore has a valid file; client 1 is added after it, so a
    // restore that went through would drop it.
    BackupDatabase(file);
    addClient(1, QStringLiteral("张三"));
    const QByteArray before = databaseState(fx.tdb);
    QString error;
    switch (holder) {
    case Holder::ReadTransaction:
    case Holder::OpenFile: {
        OtherProgram other(holder == Holder::ReadTransaction ? OtherProgram::ReadTransaction
                                                             : OtherProgram::OpenFile,
                           fx.tdb.path());
        // The other program must hold the database before the restore starts, or the case tests
        // nothing.
        QVERIFY(other.ready());
        error = backupError([&] { RestoreDatabase(file); });
        break;
    }
    case Holder::SecondConnection: {
        sqlite3* h = nullptr;
        // A raw handle inside this process, separate from the program's connection.
        QCOMPARE(sqlite3_open(QFile::encodeName(fx.tdb.path()).constData(), &h), SQLITE_OK);
        // begin followed by a select leaves this handle in a read transaction until the rollback
        // after the restore.
        sqlite3_exec(h, "begin; select count(*) from client;", nullptr, nullptr, nullptr);
        error = backupError([&] { RestoreDatabase(file); });
        sqlite3_exec(h, "rollback", nullptr, nullptr, nullptr);
        sqlite3_close(h);
        break;
    }
    case Holder::OtherSession: {
        SqlConnection other(fx.tdb);
        QSqlQuery q(other.db());
        // An open transaction that has read from client stays open across the restore and is
        // committed afterwards.
        QVERIFY(q.exec(QStringLiteral("begin")));
        QVERIFY(q.exec(QStringLiteral("select count(*) from client")));
        error = backupError([&] { RestoreDatabase(file); });
        QVERIFY(q.exec(QStringLiteral("commit")));
        break;
    }
    }
    QVERIFY2(error.startsWith(message), qPrintable(error));
    QVERIFY(db.Connected());
    QCOMPARE(databaseState(fx.tdb), before);
    QCOMPARE(clientNames(), QStringList{QStringLiteral("张三")});
    if (fx.tdb.engine() == TestDatabase::SQLite)
        QVERIFY(!QFile::exists(fx.tdb.path() + QStringLiteral(".before-restore")));
}

// ---- cancel and kill -------------------------------------------------------------------------

void TstBackup::cancelChangesNothing_data() {
    QTest::addColumn<TestDatabase::Engine>("engine");
    QTest::addColumn<bool>("restore");
    // With atEndOfCopy, the cancel comes only after the copy reports complete, before the check
    // and the swap.
    QTest::addColumn<bool>("atEndOfCopy");
    for (const auto& [name, engine] : engineList()) {
        const char* e = name.constData();
        QTest::addRow("%s: backup", e) << engine << false << false;
        QTest::addRow("%s: restore", e) << engine << true << false;
        // The copy is complete, the check and the swap are still to come.
        if (engine == TestDatabase::SQLite)
            QTest::addRow("%s: restore, copy complete", e) << engine << true << true;
    }
}

// The progress callback answers false: a silent end, and nothing anywhere changed.
void TstBackup::cancelChangesNothing() {
    QFETCH(bool, restore);
    QFETCH(bool, atEndOfCopy);
    OPEN_DB();
    QTemporaryDir tmp;
    const QString file = tmp.filePath(QStringLiteral("a.bak"));
    // A restore needs an existing backup. For a backup, file does not exist yet, so its hash is
    // "<missing>" both before and after.
    if (restore) BackupDatabase(file);
    addClient(1, QStringLiteral("张三"));
    const QByteArray before = databaseState(fx.tdb);
    const QByteArray fileBefore = fileHash(file);
    const TBackupProgress cancel = [atEndOfCopy](qint64 done, qint64 total) {
        // Without atEndOfCopy, the first call answers false. With it, calls answer true until done
        // reaches total: 50 of 100 continues, 100 of 100 cancels. A total of 0 or less never
        // counts as complete.
        return atEndOfCopy && !(total > 0 && done >= total);
    };
    bool silent = false;
    try {
        if (restore)
            RestoreDatabase(file, cancel);
        else
            BackupDatabase(file, cancel);
    } catch (const SilentAbort&) {
        silent = true;
    }
    QVERIFY(silent);
    QVERIFY(db.Connected());
    QCOMPARE(databaseState(fx.tdb), before);
    // The backup file is unchanged, or still absent when none was there.
    QCOMPARE(fileHash(file), fileBefore);
    QCOMPARE(leftovers(tmp.path()), QStringList());
    if (fx.tdb.engine() == TestDatabase::SQLite) {
        QCOMPARE(leftovers(QFileInfo(fx.tdb.path()).path()), QStringList());
        QVERIFY(!QFile::exists(fx.tdb.path() + QStringLiteral(".before-restore")));
    }
}

void TstBackup::killedChildLeavesNoHalfFile_data() {
    QTest::addColumn<TestDatabase::Engine>("engine");
    QTest::addColumn<bool>("restore");
    for (const auto& [name, engine] : engineList()) {
        QTest::addRow("%s: backup", name.constData()) << engine << false;
        // A killed restore is tested only for SQLite.
        if (engine == TestDatabase::SQLite)
            QTest::addRow("%s: restore", name.constData()) << engine << true;
    }
}

// A kill -9 in the middle: the database is intact and unchanged, unlocked, and no file under the
// backup's name (a backup) or the database unchanged (a restore).
void TstBackup::killedChildLeavesNoHalfFile() {
    QFETCH(TestDatabase::Engine, engine);
    QFETCH(bool, restore);
    TestDatabase tdb(engine);
    QVERIFY2(tdb.ok(), qPrintable(tdb.error()));
    QTemporaryDir tmp;
    const QString file = tmp.filePath(QStringLiteral("kill me.bak"));
    // For a restore, a copy of the fresh database is the backup file the child restores from.
    if (restore) QVERIFY(QFile::copy(tdb.path(), file));
    {
        // Written through a separate connection that is closed before the child starts, so only
        // the child touches the database.
        SqlConnection c(tdb);
        QSqlQuery q(c.db());
        QVERIFY(q.exec(QStringLiteral("insert into client(Id, Name) values (1, 'x')")));
    }
    const QByteArray before = databaseState(tdb);

    QProcess child;
    child.start(QCoreApplication::applicationFilePath(),
                {QString::fromLatin1(kChildFlag),
                 restore ? QStringLiteral("restore") : QStringLiteral("backup"),
                 QString::fromLatin1(engineWord(tdb)), databaseArgument(tdb), file});
    QVERIFY(child.waitForStarted());
    QByteArray out;
    // Waits until the child prints "working", meaning the engine has called the progress callback;
    // 30 s without output ends the wait.
    while (!out.contains("working") && child.waitForReadyRead(30000))
        out += child.readAllStandardOutput();
    QVERIFY2(out.contains("working"), child.readAllStandardError().constData());
    // On Unix, kill() sends SIGKILL, so no handler, destructor or cleanup runs in the child.
    child.kill(); // SIGKILL
    QVERIFY(child.waitForFinished());

    if (restore) {
        QCOMPARE(databaseState(tdb), before);
        // A killed restore leaves the database exactly as it was, with no .before-restore copy.
        QVERIFY(!QFile::exists(tdb.path() + QStringLiteral(".before-restore")));
    } else {
        // A killed backup leaves nothing under the backup's name.
        QVERIFY(!QFile::exists(file));
        // The tools of a killed program die with it (give the server a moment to see it).
        QTRY_COMPARE_WITH_TIMEOUT(databaseState(tdb), before, 10000);
    }
    // Reopening and writing shows the database is not left locked; for SQLite, integrity_check
    // must also report ok.
    SqlConnection c(tdb);
    QSqlQuery q(c.db());
    if (engine == TestDatabase::SQLite) {
        QVERIFY(q.exec(QStringLiteral("pragma integrity_check")) && q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("ok"));
    }
    QVERIFY2(q.exec(QStringLiteral("insert into client(Id, Name) values (2, 'y')")),
             "the database is still locked after the kill");
}

// ---- the command line ------------------------------------------------------------------------

enum class Cli {
    BackupThenRestore,
    RestoreRandomBytes,
    BackupIntoMissingFolder,
    MissingArgument,
    UnknownEngine
};
Q_DECLARE_METATYPE(Cli)

void TstBackup::commandLine_data() {
    QTest::addColumn<TestDatabase::Engine>("engine");
    QTest::addColumn<Cli>("run");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("output");
    for (const auto& [name, engine] : engineList()) {
        const char* e = name.constData();
        QTest::addRow("%s: backup, then restore", e)
            << engine << Cli::BackupThenRestore << 0 << "restored";
        QTest::addRow("%s: restore from random bytes", e)
            << engine << Cli::RestoreRandomBytes << 1
            << QStringLiteral("这不是本程序的数据库备份文件");
        QTest::addRow("%s: backup into a missing folder", e)
            << engine << Cli::BackupIntoMissingFolder << 1 << QStringLiteral("目录不存在");
        QTest::addRow("%s: file missing", e) << engine << Cli::MissingArgument << 2 << "usage:";
    }
    // One row that does not depend on the engine list, using SQLite's database argument.
    QTest::newRow("unknown engine")
        << TestDatabase::SQLite << Cli::UnknownEngine << 2 << "unknown engine";
}

void TstBackup::commandLine() {
    QFETCH(TestDatabase::Engine, engine);
    QFETCH(Cli, run);
    QFETCH(int, exitCode);
    QFETCH(QString, output);
    // Fails with a clear message when the tool was not built.
    QVERIFY2(QFileInfo(corvaneDb()).isExecutable(), "build corvane-db beside the test");
    TestDatabase tdb(engine);
    QVERIFY2(tdb.ok(), qPrintable(tdb.error()));
    QTemporaryDir tmp;
    // A file name with Chinese, a blank and quotes.
    const QString file = tmp.filePath(QStringLiteral("夜间 'backup'.bak"));
    // A password the server does not ask for (trust), which must never be printed.
    const QString secret = QStringLiteral("s3cretvalue");
    QString database = databaseArgument(tdb);
    // The password is added only when the connection string has none, and it must appear in no
    // output.
    if (engine == TestDatabase::PostgreSQL && !database.contains(QStringLiteral("password=")))
        database += QStringLiteral(" password=") + secret;
    const QString word = QString::fromLatin1(engineWord(tdb));
    auto tool = [](const QStringList& args, QString* text) {
        QProcess p;
        p.start(corvaneDb(), args);
        p.waitForFinished(120000);
        *text = QString::fromLocal8Bit(p.readAllStandardOutput() + p.readAllStandardError());
        // stdout and stderr combined; a crash gives -1 instead of an exit code.
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    };
    const QByteArray before = databaseState(tdb);
    QString text;
    int code = -1;
    switch (run) {
    case Cli::BackupThenRestore: {
        QCOMPARE(tool({"backup", word, database, file}, &text), 0);
        QVERIFY2(text.contains("backed up") && !text.contains(secret), qPrintable(text));
        {
            SqlConnection c(tdb);
            QSqlQuery q(c.db());
            // A change made after the backup; the restore must undo it, which the final state
            // comparison checks.
            QVERIFY(q.exec(QStringLiteral("insert into client(Id, Name) values (7, 'after')")));
        }
        QVERIFY(databaseState(tdb) != before);
        code = tool({"restore", word, database, file}, &text);
        break;
    }
    case Cli::RestoreRandomBytes: {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // 4 KiB of one repeated byte, which is not a backup of any kind.
        f.write(QByteArray(4096, '\x5a'));
        f.close();
        code = tool({"restore", word, database, file}, &text);
        break;
    }
    case Cli::BackupIntoMissingFolder:
        code = tool({"backup", word, database, tmp.filePath(QStringLiteral("no/such.bak"))}, &text);
        break;
    case Cli::MissingArgument:
        // The file argument is left out.
        code = tool({"backup", word, database}, &text);
        break;
    case Cli::UnknownEngine:
        code = tool({"backup", "oracle", database, file}, &text);
        break;
    }
    QCOMPARE(code, exitCode);
    QVERIFY2(text.contains(output), qPrintable(text));
    QVERIFY2(!text.contains(secret), qPrintable(text));
    // Every case must end with the database as before: restored after BackupThenRestore, untouched
    // otherwise.
    QCOMPARE(databaseState(tdb), before); // restored to what it was, or never changed
}

// pg_dump gets the password through its environment and nothing of the connection on its
// command line, where every user of the machine can read it. A stand-in pg_dump records both.
void TstBackup::credentialsStayOffTheCommandLine() {
    QTemporaryDir tmp;
    const QString bin = tmp.filePath(QStringLiteral("bin"));
    QVERIFY(QDir().mkpath(bin));
    const QString record = tmp.filePath(QStringLiteral("record.txt"));
    {
        // A script named pg_dump records its arguments and the PG variables into $RECORD, and
        // writes a short text to stdout.
        QFile script(bin + QStringLiteral("/pg_dump"));
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\n"
                     "{ echo \"args: $*\"; echo \"password: $PGPASSWORD\"; echo \"host: $PGHOST\";"
                     " echo \"db: $PGDATABASE\"; } > \"$RECORD\"\n"
                     "printf 'PGDMP fake'\n");
        script.close();
        QVERIFY(script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                      QFileDevice::ExeOwner));
    }
    const QByteArray oldPath = qgetenv("PATH");
    // Prepended so that BackupPostgres finds this pg_dump before any other; PATH is restored and
    // RECORD removed right after the call.
    qputenv("PATH", QFile::encodeName(bin) + ':' + oldPath);
    qputenv("RECORD", QFile::encodeName(record));
    const QString error = backupError([&] {
        // A quoted dbname with a blank and Chinese, and a quoted password with a blank and an
        // escaped quote.
        BackupPostgres(
            QStringLiteral("host=db.example dbname='客户 库' user=u password='s3cr et\\'x'"),
            tmp.filePath(QStringLiteral("a.bak")));
    });
    qputenv("PATH", oldPath);
    qunsetenv("RECORD");
    QCOMPARE(error, QString());
    QFile f(record);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    // The password reaches pg_dump unquoted and unescaped: 's3cr et\'x' arrives as s3cr et'x.
    QVERIFY2(text.contains(QStringLiteral("password: s3cr et'x")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("host: db.example")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("db: 客户 库")), qPrintable(text));
    // The first line holds the arguments, and neither the password nor the host may be in it.
    const QString args = text.section(u'\n', 0, 0);
    QVERIFY2(!args.contains(QStringLiteral("s3cr")) && !args.contains(QStringLiteral("db.example")),
             qPrintable(args));
    // The script's stdout became the content of the backup file.
    QCOMPARE(backupengine::fileHead(tmp.filePath(QStringLiteral("a.bak")), 64),
             QByteArray("PGDMP fake"));
}

// Same reading as the schema library's parser, which follows libpq; errors never show the
// password.
void TstBackup::connInfoReadAsLibpqReadsIt_data() {
    QTest::addColumn<QString>("conninfo");
    QTest::addColumn<bool>("valid");
    QTest::newRow("plain") << "host=h port=5433 dbname=d user=u password=p" << true;
    QTest::newRow("quoted with blanks and quotes") << "password='a b\\'c' dbname = 'x y'" << true;
    QTest::newRow("backslash outside quotes") << "password=a\\ b host=h" << true;
    QTest::newRow("tuning keys are dropped") << "host=h keepalives=1 sslmode=disable" << true;
    // Each invalid row contains secretword, so the error must never echo it.
    QTest::newRow("missing =") << "host h password=secretword" << false;
    QTest::newRow("unterminated quote") << "password='secretword" << false;
    QTest::newRow("unknown keyword") << "host=h colour=blue password=secretword" << false;
    QTest::newRow("URI form") << "postgresql://u:secretword@h/d" << false;
}

void TstBackup::connInfoReadAsLibpqReadsIt() {
    QFETCH(QString, conninfo);
    QFETCH(bool, valid);
    QString error;
    backupengine::PgParams mine;
    try {
        // parseConnInfo throws AppError for input it rejects, and the test expects an error
        // exactly for the invalid rows.
        mine = backupengine::parseConnInfo(conninfo);
    } catch (const AppError& e) {
        error = e.message();
    }
    QCOMPARE(error.isEmpty(), valid);
    if (!valid) {
        QVERIFY2(!error.contains(QStringLiteral("secretword")), qPrintable(error));
        return;
    }
    const PgConnInfo theirs = parsePgConnInfo(conninfo);
    QCOMPARE(mine.value("host"), theirs.host);
    // A missing port reads as "-1", which must equal the port the reference parser gives for the
    // same input.
    QCOMPARE(mine.value("port", "-1").toInt(), theirs.port);
    QCOMPARE(mine.value("dbname"), theirs.dbname);
    QCOMPARE(mine.value("user"), theirs.user);
    QCOMPARE(mine.value("password"), theirs.password);
}

// The tables and columns a restore insists on are those the schema makes, no more, no fewer.
void TstBackup::tableListMatchesTheSchema() {
    OPEN_TEST_DATABASE(tdb);
    SqlConnection c(tdb);
    QVERIFY2(c.ok(), qPrintable(c.error()));
    QMap<QString, QStringList> schema;
    QSqlQuery q(c.db());
    // SQLite columns come in table_info order, and PostgreSQL columns of the public schema in
    // ordinal order.
    if (tdb.engine() == TestDatabase::SQLite)
        QVERIFY(q.exec(QStringLiteral(
            "select m.name, p.name from sqlite_master m, pragma_table_info(m.name) p "
            "where m.type='table' order by m.name, p.cid")));
    else
        QVERIFY(q.exec(
            QStringLiteral("select table_name, column_name from information_schema.columns "
                           "where table_schema='public' order by table_name, ordinal_position")));
    while (q.next())
        schema[q.value(0).toString().toLower()] << q.value(1).toString().toLower();
    QMap<QString, QStringList> listed;
    for (const backupengine::TableDef& t : backupengine::programTables())
        for (const QString& col : t.columns)
            listed[t.name.toLower()] << col.toLower();
    // Equal maps mean the same tables with the same columns in the same order.
    QCOMPARE(listed, schema);
    // Given the full schema, missingSchemaText has nothing to report.
    QCOMPARE(backupengine::missingSchemaText(schema), QString());
}

int main(int argc, char** argv) {
    // Checked before the test harness starts, so the child never runs tests; its arguments begin
    // after the flag.
    if (argc >= 2 && qstrcmp(argv[1], kChildFlag) == 0) {
        QCoreApplication app(argc, argv);
        return runChild(app.arguments().mid(2));
    }
    QCoreApplication app(argc, argv);
    TstBackup t;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&t, argc, argv);
}

#include "tst_backup.moc"
