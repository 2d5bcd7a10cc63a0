#pragma once
// Backup and restore of the program's database, for both engines: the settings in table
// [backup], the automatic backup at exit, and the engine routines that the window and the
// command line (corvane-db backup / restore) share.
#include <QDate>
#include <QString>

#include <functional>

struct TBackupSettings {
    int TypeId = 0;
    QString BackDir;
};

// First row of table [backup]; no row -> {0, ""}.
TBackupSettings ReadBackupSettings();
// Writes every row; a directory without a trailing "/" gets one ("" -> "/"). Throws AppError.
void SaveBackupSettings(int typeId, const QString& backDir);
// backDir + "bak" + yyyyMMdd + ".bak"
QString AutoBackupFileName(const QString& backDir, const QDate& day);
// Plan 1 every close, 2 Mondays, 3 the first of the month; anything else never.
bool AutoBackupDue(int typeId, const QDate& day);

// Called now and then while a backup or restore runs, on the caller's thread, with bytes done
// and bytes in all (0 when not known in advance: the size of a PostgreSQL dump); returning
// false cancels it (SilentAbort, nothing changed).
using TBackupProgress = std::function<bool(qint64 done, qint64 total)>;

// On GlobalDatabase. Throws AppError with a message for the user.
void BackupDatabase(const QString& fileName, const TBackupProgress& progress = {});
// On GlobalDatabase, which is reopened afterwards. Throws AppError.
void RestoreDatabase(const QString& fileName, const TBackupProgress& progress = {});
// The backup at exit by the saved plan; never throws, errors go to ShowInfo.
void AutoBackup(const QDate& today = QDate::currentDate());
// The note under the backup directory edit, for the engine of GlobalDatabase.
QString BackupDirectoryNote();
// Called after every successful RestoreDatabase (the application reloads what it caches).
void SetAfterRestore(std::function<void()> hook);

// Engine routines without GlobalDatabase, for the command line (and used by the above).
void BackupSqliteFile(const QString& dbFile, const QString& target,
                      const TBackupProgress& progress = {});
void RestoreSqliteFile(const QString& source, const QString& dbFile,
                       const TBackupProgress& progress = {});
void BackupPostgres(const QString& conninfo, const QString& target,
                    const TBackupProgress& progress = {});
void RestorePostgres(const QString& conninfo, const QString& source,
                     const TBackupProgress& progress = {});
