#pragma once
// Internal to the backup engine: what the SQLite and the PostgreSQL halves share.
#include "admin/Backup.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

namespace backupengine {

// The program's tables with their columns, spelled as the SQLite schema spells them (the
// PostgreSQL schema has the same names in lower case). A restore refuses a file that lacks any
// of them.
struct TableDef {
    QString name;
    QStringList columns;
};
const QList<TableDef>& programTables();

// Compares what a backup holds (table -> its columns, names in any case) with programTables();
// returns an empty text when everything is there, else a sentence naming what is missing.
QString missingSchemaText(const QMap<QString, QStringList>& tables);

// A file written under a temporary name beside its final name ("<final>.<random>.part") and
// renamed into place by commit(); removed when destroyed uncommitted, so an error or a
// cancel leaves nothing behind. A kill leaves the .part file, never a half file under the
// final name.
class PartFile {
public:
    // Creates the empty file; AppError saying what is wrong with the folder otherwise.
    // `what` names the file in messages ("备份文件", "数据库文件"); `unchanged` ends the
    // message of a failed write ("数据库没有改变.").
    PartFile(const QString& finalPath, const QString& what, const QString& unchanged = QString());
    ~PartFile();
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;

    const QString& path() const { return path_; }
    // The open descriptor (write only), or -1 after closeFd().
    int fd() const { return fd_; }
    void closeFd();
    // fsync now (commit() does it anyway; earlier, it overlaps with other work).
    void sync();
    // fsync, rename over the final name, fsync the folder.
    void commit();
    // Called with errno after a write to the file failed.
    [[noreturn]] void failWrite(int err) const;

private:
    QString final_;
    QString path_;
    QString what_;
    QString unchanged_;
    int fd_ = -1;
    bool committed_ = false;
};

// Copies what is left of the open descriptor `in` into `to`, calling progress with the bytes
// done; SilentAbort when it returns false, AppError when reading `fromName` or writing fails.
// The caller opens and closes `in`: closing a descriptor of a file drops every lock this
// process holds on it, SQLite's included, so that must wait until SQLite is done with the file.
void copyInto(int in, const QString& fromName, PartFile& to, qint64 total,
              const TBackupProgress& progress);

// An open descriptor, closed on destruction.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) : fd_(fd) {}
    ~FileDescriptor() { reset(); }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    void reset(int fd = -1);

private:
    int fd_;
};
// Opens a file for reading; -1 with errno set when it cannot.
int openForReading(const QString& path);

// A sentence for a failed file operation ("磁盘空间不足", "没有写入权限" ...), then the system's
// text.
QString systemErrorText(int err);
// True when both paths name the same existing file (hard links and relative paths included).
bool sameFile(const QString& a, const QString& b);
// rename(2): replaces `to` in one step. False (errno set) on failure.
bool renameOver(const QString& from, const QString& to);
// fsync of a folder, so a rename in it survives a power cut.
void syncDirectory(const QString& dir);
// Raises AppError when target can never be a backup file (empty, a folder, the database itself).
void checkBackupTarget(const QString& target, const QString& dbFile);

// The first bytes of the two engines' files, to say which engine a wrong file is for.
// The chosen backup file before anything is read from it in earnest: refuses no name, a
// missing file, a folder, an unreadable or empty file. Returns the size and the first bytes.
qint64 checkBackupSource(const QString& source, int headBytes, QByteArray* head);
bool looksLikeSqlite(const QByteArray& head);
bool looksLikePgDump(const QByteArray& head);
QByteArray fileHead(const QString& path, int bytes);

// A PostgreSQL connection as key -> value in libpq's keywords (host, port, dbname, user,
// password, sslmode ...).
using PgParams = QMap<QString, QString>;
// Reads a libpq "key=value ..." string; AppError (naming no value) when it is malformed or
// holds a keyword that cannot be handed to pg_dump through its environment.
PgParams parseConnInfo(const QString& conninfo);
void backupPostgres(const PgParams& params, const QString& target, const TBackupProgress& progress);
void restorePostgres(const PgParams& params, const QString& source,
                     const TBackupProgress& progress);

// Clears the upper halves of the AVX registers that some of Qt's code leaves in use: until they
// are cleared every SSE instruction of code built for plain x86-64 (libsqlite3's, the C
// library's copies) pays a transition penalty and runs about half as fast.
void clearUpperVectorState();

// What pg_restore --list shows of a dump: an empty text when it holds this program's tables and
// their data and nothing else, otherwise what is wrong (in Chinese).
QString checkToc(const QString& listing);
// The tables and their columns from the CREATE TABLE statements of pg_restore --schema-only.
QMap<QString, QStringList> dumpedColumns(const QString& ddl);

// The environment variable libpq reads for a keyword; empty when there is none.
QString pgEnvVar(const QString& keyword);

} // namespace backupengine
