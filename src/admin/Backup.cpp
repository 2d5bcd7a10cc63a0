/*
 * Backs up and restores the program's database through the open global connection, and keeps the
 * backup settings and the automatic backup plan. BackupDatabase and RestoreDatabase look up
 * GlobalDatabase. From it they take either the SQLite file path or libpq keywords, then hand off
 * to the engine routines that the command line also calls. A restore refuses to run inside a
 * transaction and closes the connection. Whether it succeeds or fails, it tries to reopen the
 * connection, and only after a successful restore does it run the hook set by SetAfterRestore.
 * missingSchemaText compares a database's tables and columns with the fixed list the program
 * needs.
 */
#include "admin/Backup.h"
#include "admin/Backup_p.h"

#include "data/Database.h"
#include "data/Errors.h"
#include "data/RecordSet.h"
#include "data/kxUi.h"

#include <QFile>

#include <cstdio>

namespace backupengine {

// Every table the program uses, with the columns it reads or writes. missingSchemaText checks a
// candidate database against this list.
const QList<TableDef>& programTables() {
    static const QList<TableDef> tables = {
        {QStringLiteral("client"),
         {"Id", "LookId", "Name", "Addr", "Tel", "Zip", "MachineNo", "InnerNo", "OuterNo", "Brand",
          "Qty", "Price", "FixDate", "Fixman", "UseArea", "BuyDate", "Shop", "InvoiceNo", "Note"}},
        {QStringLiteral("servicing"),
         {"Id", "ClientId", "RepDate", "GoDate", "FixedDate", "Fixman", "Reason", "Solution",
          "Details", "Costs"}},
        {QStringLiteral("visit"),
         {"Id", "ClientId", "VizDate", "Vizman", "VizStuff", "VizSolution"}},
        {QStringLiteral("operator"), {"LoginId", "Password", "Name", "Contact", "Note", "Rights"}},
        {QStringLiteral("options"), {"Key", "List"}},
        {QStringLiteral("keyvalue"), {"KeyId", "Vint", "Vstr", "Vfloat", "Vbool"}},
        {QStringLiteral("report"), {"Id", "GrpId", "Title", "Fr3File"}},
        {QStringLiteral("link"), {"Id", "GroupId", "Title", "lpFile", "lpParameters", "Note"}},
        {QStringLiteral("backup"), {"TypeId", "BackDir"}},
        {QStringLiteral("Company"),
         {"Id", "CompanyName", "Manager", "Tel", "Fax", "Address", "Zip", "Profile", "UseCount",
          "Updated"}},
        {QStringLiteral("syscols"), {"F02", "F06"}},
    };
    return tables;
}

// Names are compared case-insensitively on both sides. Missing tables outrank missing columns: if
// any table is absent, only tables are reported. Example: a database whose client table lacks Note
// and Shop, with all else present, gives the column message with "client (Shop, Note)", in the
// order of the list. The result is empty when nothing is missing.
QString missingSchemaText(const QMap<QString, QStringList>& tables) {
    QMap<QString, QStringList> folded; // lower-case table -> lower-case columns
    for (auto it = tables.cbegin(); it != tables.cend(); ++it) {
        QStringList cols;
        for (const QString& c : it.value())
            cols << c.toLower();
        folded.insert(it.key().toLower(), cols);
    }
    QStringList missingTables;
    QStringList missingColumns;
    for (const TableDef& t : programTables()) {
        const auto found = folded.constFind(t.name.toLower());
        if (found == folded.cend()) {
            missingTables << t.name;
            continue;
        }
        QStringList lacking;
        for (const QString& c : t.columns)
            if (!found->contains(c.toLower())) lacking << c;
        if (!lacking.isEmpty())
            missingColumns << QStringLiteral("%1 (%2)").arg(t.name,
                                                            lacking.join(QStringLiteral(", ")));
    }
    if (!missingTables.isEmpty())
        return QStringLiteral("它不是本程序的数据库, 缺少这些表: %1.")
            .arg(missingTables.join(QStringLiteral(", ")));
    if (!missingColumns.isEmpty())
        return QStringLiteral("它的表缺少本程序要用的字段: %1.")
            .arg(missingColumns.join(QStringLiteral("; ")));
    return QString();
}

} // namespace backupengine

using namespace backupengine;

namespace {

// One hook per process, kept in a function-local static. SetAfterRestore replaces it, and an empty
// function means no hook.
std::function<void()>& afterRestoreHook() {
    static std::function<void()> hook;
    return hook;
}

TDatabase& globalDb() {
    if (!GlobalDatabase) throw AppError(QStringLiteral("数据库连接尚未建立."));
    return *GlobalDatabase;
}

// The connection of the program as libpq keywords, for pg_dump and pg_restore.
PgParams globalPgParams(const TDatabase& db) {
    const ServerAddress addr = resolveServer(db.GetDataSource());
    PgParams p;
    // Empty values are left out, so libpq uses its own default for that keyword.
    auto put = [&p](const char* key, const QString& value) {
        if (!value.isEmpty()) p.insert(QLatin1String(key), value);
    };
    put("host", addr.host);
    put("port", QString::number(addr.port));
    put("dbname", db.GetConnectionProperty(QStringLiteral("Initial Catalog")));
    put("user", db.GetConnectionProperty(QStringLiteral("User ID")));
    put("password", db.GetConnectionProperty(QStringLiteral("Password")));
    return p;
}

// A restore closes and reopens the connection, which would end any transaction still open on it.
void refuseInsideTransaction(const TDatabase& db) {
    if (db.transactionLevel() > 0)
        throw AppError(QStringLiteral("还有没有完成的数据库事务, 现在不能恢复数据."));
}

// Opens the connection again after a failed or cancelled restore; a failure to do so is added
// to the message of what went wrong first.
QString reopenAfterFailure(TDatabase& db) {
    try {
        db.SetConnected(true);
        return QString();
    } catch (const AppError& e) {
        return QStringLiteral("\r\n重新连接数据库也失败了: ") + e.message();
    }
}

void restoreSqliteDatabase(TDatabase& db, const QString& fileName,
                           const TBackupProgress& progress) {
    refuseInsideTransaction(db);
    const QString dbFile = db.GetDataSource().trimmed();
    if (dbFile.isEmpty()) throw AppError(QStringLiteral("未指定数据库文件."));
    // The connection is closed before RestoreSqliteFile, so the file is replaced while the program
    // holds no handle to it.
    db.SetConnected(false);
    try {
        RestoreSqliteFile(fileName, dbFile, progress);
    } catch (const AppError& e) {
        // The restore's own error comes first. A failed reconnect is only appended to it.
        throw AppError(e.message() + reopenAfterFailure(db));
    } catch (...) {
        // Other exceptions, such as SilentAbort from a cancelled progress callback, still reopen
        // the old database. The reconnect message is dropped and the exception goes on unchanged.
        reopenAfterFailure(db);
        throw;
    }
    try {
        db.SetConnected(true);
    } catch (const AppError& e) {
        // The file opened when it was put in place; whatever stops the program from opening
        // it now, the previous database goes back.
        const QString before = dbFile + QStringLiteral(".before-restore");
        QString back;
        // The previous file exists only if the restore moved it aside. Without it there is nothing
        // to put back.
        if (QFile::exists(before)) {
            if (!renameOver(before, dbFile))
                back = QStringLiteral("\r\n原来的数据库文件没能换回, 它在: %1").arg(before);
        }
        throw AppError(QStringLiteral("恢复后的数据库打不开, 已换回原来的数据库.\r\n") +
                       e.message() + back + reopenAfterFailure(db));
    }
}

void restorePostgresDatabase(TDatabase& db, const QString& fileName,
                             const TBackupProgress& progress) {
    refuseInsideTransaction(db);
    // After this call the server's tables are new. The reconnect below drops whatever the
    // connection cached about the old ones.
    restorePostgres(globalPgParams(db), fileName, progress);
    // The tables were dropped and made again: nothing the connection holds about them is valid.
    db.SetConnected(false);
    db.SetConnected(true);
}

} // namespace

// Only the first row of [backup] is read. An empty table leaves the defaults {0, ""}.
TBackupSettings ReadBackupSettings() {
    TRecordSet rs;
    rs.OpenSql(QStringLiteral("select * from [backup]"));
    MemDataSet* ds = rs.DataSet();
    TBackupSettings s;
    if (!ds->isEmpty()) {
        ds->first();
        s.TypeId = int(ds->fieldByName(QStringLiteral("TypeId"))->asInteger());
        s.BackDir = ds->fieldByName(QStringLiteral("BackDir"))->asString();
    }
    ds->close();
    return s;
}

void SaveBackupSettings(int typeId, const QString& backDir) {
    QString dir = backDir;
    // AutoBackupFileName appends straight to the directory, so it needs the trailing slash.
    // Example: "/srv/bak" is stored as "/srv/bak/", which gives files named
    // "/srv/bak/bakyyyyMMdd.bak".
    if (!dir.endsWith(u'/')) dir += u'/';
    globalDb().Execute(
        QStringLiteral("update [backup] set TypeId=:TypeId, BackDir=:BackDir"),
        {DBParam(QStringLiteral("TypeId"), typeId), DBParam(QStringLiteral("BackDir"), dir)});
}

QString AutoBackupFileName(const QString& backDir, const QDate& day) {
    return backDir + QStringLiteral("bak") + day.toString(QStringLiteral("yyyyMMdd")) +
           QStringLiteral(".bak");
}

bool AutoBackupDue(int typeId, const QDate& day) {
    switch (typeId) {
    case 1:
        return true;
    case 2:
        // Qt numbers days from Monday = 1. An invalid date is never due except under plan 1.
        return day.isValid() && day.dayOfWeek() == 1;
    case 3:
        return day.isValid() && day.day() == 1;
    default:
        return false;
    }
}

void BackupDatabase(const QString& fileName, const TBackupProgress& progress) {
    TDatabase& db = globalDb();
    // IsSqlServer selects the PostgreSQL dump here. Otherwise the data source is the SQLite file
    // path.
    if (db.IsSqlServer())
        backupPostgres(globalPgParams(db), fileName, progress);
    else
        BackupSqliteFile(db.GetDataSource().trimmed(), fileName, progress);
}

void RestoreDatabase(const QString& fileName, const TBackupProgress& progress) {
    TDatabase& db = globalDb();
    if (db.IsSqlServer())
        restorePostgresDatabase(db, fileName, progress);
    else
        restoreSqliteDatabase(db, fileName, progress);
    // Reached only when the restore returned without throwing.
    if (afterRestoreHook()) afterRestoreHook()();
}

// An AppError or std::exception is shown to the user, and SilentAbort is dropped without a word.
// Other exception types pass through.
void AutoBackup(const QDate& today) {
    try {
        const TBackupSettings s = ReadBackupSettings();
        if (!AutoBackupDue(s.TypeId, today)) return;
        BackupDatabase(AutoBackupFileName(s.BackDir, today));
    } catch (const AppError& e) {
        ShowInfo(e.message());
    } catch (const SilentAbort&) {
    } catch (const std::exception& e) {
        ShowInfo(QString::fromLocal8Bit(e.what()));
    }
}

QString BackupDirectoryNote() {
    // Both engines write the file on this machine: SQLite copies its file, pg_dump runs here.
    if (GlobalDatabase && GlobalDatabase->IsSqlServer())
        return QStringLiteral("注意：这里指的是本机的目录, 不是数据库服务器上的目录.");
    return QStringLiteral("注意：这里指的是本机的目录.");
}

void SetAfterRestore(std::function<void()> hook) {
    afterRestoreHook() = std::move(hook);
}

void BackupPostgres(const QString& conninfo, const QString& target,
                    const TBackupProgress& progress) {
    backupPostgres(parseConnInfo(conninfo), target, progress);
}

void RestorePostgres(const QString& conninfo, const QString& source,
                     const TBackupProgress& progress) {
    restorePostgres(parseConnInfo(conninfo), source, progress);
}
