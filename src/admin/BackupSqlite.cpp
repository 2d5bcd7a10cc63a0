// The SQLite half of backup and restore. A backup is a consistent copy of the live file taken
// while the program stays connected, written under a temporary name and renamed when complete.
// A restore checks the chosen file, copies it beside the database and swaps it in with one
// rename, keeping the previous file beside it.
#include "admin/Backup.h"
#include "admin/Backup_p.h"

#include "data/Database.h"
#include "data/Errors.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <dirent.h>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

using namespace backupengine;

namespace {

// How long a restore waits for another connection's lock on the database before it refuses.
constexpr int kRestoreLockWaitMs = 2000;
// Pages copied between two progress reports of a backup.
constexpr qint64 kBackupChunkBytes = 16 << 20;

QByteArray native(const QString& path) {
    return QFile::encodeName(path);
}

QString errText(sqlite3* h) {
    return QString::fromUtf8(sqlite3_errmsg(h));
}

class Connection {
public:
    Connection() = default;
    ~Connection() { close(); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // No URI parsing: the path is taken as it is, whatever characters it holds.
    int open(const QString& path, int flags) {
        close();
        const int rc = sqlite3_open_v2(native(path).constData(), &h_, flags, nullptr);
        if (rc == SQLITE_OK) sqlite3_extended_result_codes(h_, 1);
        return rc;
    }
    int close() {
        const int rc = h_ ? sqlite3_close(h_) : SQLITE_OK;
        h_ = nullptr;
        return rc;
    }
    sqlite3* get() const { return h_; }
    int exec(const char* sql) { return sqlite3_exec(h_, sql, nullptr, nullptr, nullptr); }

private:
    sqlite3* h_ = nullptr;
};

quint32 be32(const QByteArray& b, int at) {
    return (quint32(quint8(b[at])) << 24) | (quint32(quint8(b[at + 1])) << 16) |
           (quint32(quint8(b[at + 2])) << 8) | quint32(quint8(b[at + 3]));
}

// Size and header of the chosen file, before anything is copied: refuses what is clearly no
// backup of ours (missing, empty, another kind of file, cut short). Returns the file's size.
qint64 checkSourceFile(const QString& source) {
    QByteArray head;
    const qint64 size = checkBackupSource(source, 100, &head);
    if (!looksLikeSqlite(head)) {
        if (looksLikePgDump(head))
            throw AppError(
                QStringLiteral("这是 PostgreSQL 数据库的备份文件, 不能恢复到 SQLite 数据库: %1")
                    .arg(source));
        throw AppError(
            QStringLiteral("这不是本程序的数据库备份文件 (它不是 SQLite 数据库): %1").arg(source));
    }
    if (head.size() < 100)
        throw AppError(
            QStringLiteral("备份文件不完整, 可能没有复制完, 不能用来恢复: %1").arg(source));
    // The header's page count is valid when the version-valid-for number matches the change
    // counter; a file shorter than it was cut short.
    quint32 pageSize = (quint32(quint8(head[16])) << 8) | quint32(quint8(head[17]));
    if (pageSize == 1) pageSize = 65536;
    const quint32 pages = be32(head, 28);
    if (pages != 0 && be32(head, 92) == be32(head, 24)) {
        const qint64 expected = qint64(pages) * pageSize;
        if (size < expected)
            throw AppError(
                QStringLiteral("备份文件不完整 (应有 %2 字节, 只有 %3 字节), 可能没有复制完, "
                               "不能用来恢复: %1")
                    .arg(source)
                    .arg(expected)
                    .arg(size));
    }
    return size;
}

// What is wrong with the database open on c for a restore (damaged, or not this program's);
// empty when nothing. Runs on a thread of its own beside the copy; sqlite3_interrupt stops it.
QString contentProblem(sqlite3* c, const QString& source) {
    clearUpperVectorState();
    // Every page, every record's format and every index against its table; at most 20
    // complaints, the first few shown.
    QStringList problems;
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(c, "pragma integrity_check(20)", -1, &st, nullptr);
    if (rc == SQLITE_OK) {
        while ((rc = sqlite3_step(st)) == SQLITE_ROW)
            problems << QString::fromUtf8(
                reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    }
    sqlite3_finalize(st);
    if (rc == SQLITE_INTERRUPT) return QStringLiteral("interrupted");
    if (rc != SQLITE_DONE) problems << errText(c);
    if (problems != QStringList{QStringLiteral("ok")})
        return QStringLiteral("备份文件已损坏, 完整性检查没有通过, 不能用来恢复: %1\r\n%2")
            .arg(source, problems.mid(0, 5).join(QStringLiteral("\r\n")));

    QMap<QString, QStringList> tables;
    st = nullptr;
    sqlite3_prepare_v2(c,
                       "select m.name, p.name from sqlite_master m, pragma_table_info(m.name) p "
                       "where m.type = 'table'",
                       -1, &st, nullptr);
    while (st && (rc = sqlite3_step(st)) == SQLITE_ROW) {
        const QString table =
            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        tables[table] << QString::fromUtf8(
            reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
    }
    const bool listed = st && rc == SQLITE_DONE;
    sqlite3_finalize(st);
    if (!listed) return QStringLiteral("读不出备份文件中的表: %1\r\n%2").arg(source, errText(c));
    const QString missing = missingSchemaText(tables);
    if (!missing.isEmpty())
        return QStringLiteral("这不是本程序的数据库备份, 不能用来恢复: %1\r\n%2")
            .arg(source, missing);
    return QString();
}

// Identity and last change of a file, to see that the file checked is the file copied.
struct FileStamp {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    timespec mtime{};
    bool operator==(const FileStamp& o) const {
        return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
               mtime.tv_nsec == o.mtime.tv_nsec;
    }
};
FileStamp stampOf(int fd) {
    struct stat st {};
    FileStamp f;
    if (::fstat(fd, &st) == 0) {
        f.dev = st.st_dev;
        f.ino = st.st_ino;
        f.size = st.st_size;
        f.mtime = st.st_mtim;
    }
    return f;
}

// A process other than this one with the file open, as "name (进程号 N)"; empty when none is
// found. Another program that merely keeps the file open would go on writing into the
// previous file after the swap, and its changes would be lost.
QString otherHolder(const QString& path) {
    struct stat target {};
    if (::stat(native(path).constData(), &target) != 0) return QString();
    const QByteArray self = QByteArray::number(qint64(::getpid()));
    DIR* proc = ::opendir("/proc");
    if (!proc) return QString();
    QString found;
    while (dirent* e = ::readdir(proc)) {
        const QByteArray pid(e->d_name);
        if (pid.isEmpty() || !std::isdigit(quint8(pid[0])) || pid == self) continue;
        const QByteArray fdDir = "/proc/" + pid + "/fd";
        DIR* fds = ::opendir(fdDir.constData());
        if (!fds) continue; // gone, or another user's process we may not look into
        while (dirent* f = ::readdir(fds)) {
            if (f->d_name[0] == '.') continue;
            struct stat s {};
            if (::stat((fdDir + '/' + f->d_name).constData(), &s) == 0 &&
                s.st_dev == target.st_dev && s.st_ino == target.st_ino) {
                QFile comm(QString::fromLatin1("/proc/" + pid + "/comm"));
                const QString name = comm.open(QIODevice::ReadOnly)
                                         ? QString::fromLocal8Bit(comm.readAll().trimmed())
                                         : QString();
                found = QStringLiteral("%1 (进程号 %2)").arg(name, QString::fromLatin1(pid));
                break;
            }
        }
        ::closedir(fds);
        if (!found.isEmpty()) break;
    }
    ::closedir(proc);
    return found;
}

QString busyMessage(const QString& holder) {
    QString m = QStringLiteral("数据库文件正被其他程序使用, 请先关闭它再恢复.");
    if (!holder.isEmpty()) m += QStringLiteral("\r\n使用它的程序: %1").arg(holder);
    return m;
}

// The database's exclusive lock, from before the copy until the new file is in place: nobody
// can write into the old file meanwhile (a change there would be lost with it).
class ExclusiveHold {
public:
    void take(const QString& dbFile) {
        if (c_.open(dbFile, SQLITE_OPEN_READWRITE) != SQLITE_OK)
            throw AppError(
                QStringLiteral("数据库文件打不开: %1\r\n%2").arg(dbFile, errText(c_.get())));
        sqlite3_busy_timeout(c_.get(), kRestoreLockWaitMs);
        const int rc = c_.exec("begin exclusive");
        const int primary = rc & 0xff;
        if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED)
            throw AppError(busyMessage(QString()));
        // A database file that is no database any more cannot be locked through SQLite; the
        // restore is what repairs it, so it goes on without the lock.
        if (primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT) {
            c_.close();
            return;
        }
        if (rc != SQLITE_OK) {
            const QString why = errText(c_.get());
            c_.close();
            if (primary == SQLITE_READONLY || primary == SQLITE_CANTOPEN || primary == SQLITE_PERM)
                throw AppError(
                    QStringLiteral("数据库文件不能写入, 不能恢复: %1\r\n%2").arg(dbFile, why));
            throw AppError(QStringLiteral("数据库文件打不开: %1\r\n%2").arg(dbFile, why));
        }
    }
    void release() {
        if (c_.get()) c_.exec("rollback");
        c_.close();
    }
    ~ExclusiveHold() { release(); }

private:
    Connection c_;
};

// Opens the database the way the program does and reads its table list.
QString openProblem(const QString& dbFile) {
    Connection c;
    if (c.open(dbFile, SQLITE_OPEN_READWRITE) != SQLITE_OK) return errText(c.get());
    if (c.exec("select count(*) from sqlite_master") != SQLITE_OK) return errText(c.get());
    return QString();
}

// The live file's bytes read through SQLite's own handle of it while a read transaction holds
// the shared lock: no other connection can commit meanwhile, so the copy is one consistent
// state. (A descriptor of our own would be no good: closing it would drop the locks SQLite
// holds on the file for this process.) Not for a database in WAL mode, whose latest pages may
// be in the -wal file.
void copyLiveFile(Connection& src, const QString& dbFile, PartFile& part,
                  const TBackupProgress& progress) {
    if (src.exec("begin") != SQLITE_OK)
        throw AppError(
            QStringLiteral("数据库文件打不开: %1\r\n%2").arg(dbFile, errText(src.get())));
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(src.get(), "select count(*) from sqlite_master", -1, &st, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_step(st);
    sqlite3_finalize(st);
    if (rc != SQLITE_ROW) {
        const int primary = rc & 0xff;
        if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED)
            throw AppError(QStringLiteral("数据库文件一直被其他程序锁着, 备份没有完成."));
        throw AppError(
            QStringLiteral("数据库文件打不开: %1\r\n%2").arg(dbFile, errText(src.get())));
    }
    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(src.get(), "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK ||
        !file || !file->pMethods)
        throw AppError(QStringLiteral("备份失败, 数据库文件读不出来: %1").arg(dbFile));
    sqlite3_int64 size = 0;
    if (file->pMethods->xFileSize(file, &size) != SQLITE_OK)
        throw AppError(QStringLiteral("备份失败, 数据库文件读不出来: %1").arg(dbFile));

    constexpr int kChunk = 1 << 20;
    QByteArray buf(kChunk, Qt::Uninitialized);
    qint64 sinceReport = 0;
    clearUpperVectorState();
    for (sqlite3_int64 at = 0; at < size;) {
        const int n = int(std::min<sqlite3_int64>(kChunk, size - at));
        if (file->pMethods->xRead(file, buf.data(), n, at) != SQLITE_OK)
            throw AppError(QStringLiteral("备份失败, 读数据库文件时出错: %1\r\n%2")
                               .arg(dbFile, systemErrorText(sqlite3_system_errno(src.get()))));
        const char* p = buf.constData();
        for (qint64 left = n; left > 0;) {
            const ssize_t w = ::write(part.fd(), p, size_t(left));
            if (w < 0) {
                if (errno == EINTR) continue;
                part.failWrite(errno);
            }
            p += w;
            left -= w;
        }
        at += n;
        sinceReport += n;
        if (progress && (sinceReport >= kBackupChunkBytes || at == size)) {
            sinceReport = 0;
            if (!progress(at, size)) throw SilentAbort();
        }
    }
    src.exec("commit");
}

// SQLite's online backup, for a database in WAL mode: page by page, starting over when another
// connection commits in between.
void backupPages(Connection& src, const QString& target, PartFile& part,
                 const TBackupProgress& progress) {
    part.closeFd();
    Connection dst;
    if (dst.open(part.path(), SQLITE_OPEN_READWRITE) != SQLITE_OK)
        throw AppError(
            QStringLiteral("不能写入备份文件: %1\r\n%2").arg(target, errText(dst.get())));
    // No journal and no syncs of its own: the file has no name of ours until it is complete,
    // and commit() syncs it once.
    dst.exec("pragma journal_mode=off; pragma synchronous=off");

    sqlite3_backup* b = sqlite3_backup_init(dst.get(), "main", src.get(), "main");
    if (!b) throw AppError(QStringLiteral("备份失败: %1").arg(errText(dst.get())));

    int pageSize = 4096;
    {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(src.get(), "pragma page_size", -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            pageSize = sqlite3_column_int(st, 0);
        sqlite3_finalize(st);
        if (pageSize <= 0) pageSize = 4096;
    }
    const int chunkPages = int(std::max<qint64>(1, kBackupChunkBytes / pageSize));

    int rc = SQLITE_OK;
    QElapsedTimer busySince;
    for (;;) {
        rc = sqlite3_backup_step(b, chunkPages);
        if (rc == SQLITE_DONE) break;
        const int primary = rc & 0xff;
        if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) {
            if (!busySince.isValid()) busySince.start();
            if (busySince.elapsed() > TDatabase::LockWaitSec * 1000) break;
            QThread::msleep(20);
        } else if (rc == SQLITE_OK) {
            busySince.invalidate();
        } else {
            break;
        }
        if (progress) {
            const qint64 pages = sqlite3_backup_pagecount(b);
            const qint64 left = sqlite3_backup_remaining(b);
            if (!progress((pages - left) * pageSize, pages * pageSize)) {
                sqlite3_backup_finish(b);
                throw SilentAbort();
            }
        }
    }
    sqlite3_backup_finish(b);
    if (rc != SQLITE_DONE) {
        const int primary = rc & 0xff;
        const int err = sqlite3_system_errno(dst.get());
        if (primary == SQLITE_FULL || err == ENOSPC || err == EDQUOT) part.failWrite(ENOSPC);
        if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED)
            throw AppError(QStringLiteral("数据库文件一直被其他程序锁着, 备份没有完成."));
        if (primary == SQLITE_IOERR && err != 0) part.failWrite(err);
        QString why = errText(dst.get());
        if (sqlite3_errcode(src.get()) != SQLITE_OK)
            why += QStringLiteral("\r\n") + errText(src.get());
        throw AppError(QStringLiteral("备份失败: %1\r\n%2").arg(target, why));
    }
    if (dst.close() != SQLITE_OK) throw AppError(QStringLiteral("备份失败: %1").arg(target));
}

} // namespace

void BackupSqliteFile(const QString& dbFile, const QString& target,
                      const TBackupProgress& progress) {
    if (dbFile.trimmed().isEmpty()) throw AppError(QStringLiteral("未指定数据库文件."));
    if (!QFileInfo(dbFile).isFile())
        throw AppError(QStringLiteral("数据库文件不存在: %1").arg(dbFile));
    checkBackupTarget(target, dbFile);

    // Read-write so that a hot journal left by a crashed writer is rolled back before the copy;
    // nothing is ever written through this connection. A file the program may only read is
    // backed up all the same.
    Connection src;
    if (src.open(dbFile, SQLITE_OPEN_READWRITE) != SQLITE_OK &&
        src.open(dbFile, SQLITE_OPEN_READONLY) != SQLITE_OK)
        throw AppError(
            QStringLiteral("数据库文件打不开: %1\r\n%2").arg(dbFile, errText(src.get())));
    sqlite3_busy_timeout(src.get(), TDatabase::LockWaitSec * 1000);
    bool wal = false;
    {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(src.get(), "pragma journal_mode", -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            wal = qstricmp(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "wal") == 0;
        sqlite3_finalize(st);
    }

    PartFile part(target, QStringLiteral("备份文件"));
    if (wal)
        backupPages(src, target, part, progress);
    else
        copyLiveFile(src, dbFile, part, progress);
    src.close();
    part.commit();
}

void RestoreSqliteFile(const QString& source, const QString& dbFile,
                       const TBackupProgress& progress) {
    const qint64 size = checkSourceFile(source);
    if (dbFile.trimmed().isEmpty()) throw AppError(QStringLiteral("未指定数据库文件."));
    const QFileInfo dbInfo(dbFile);
    if (dbInfo.isDir())
        throw AppError(QStringLiteral("数据库文件名指向的是一个目录: %1").arg(dbFile));
    const bool exists = dbInfo.exists();
    if (exists && sameFile(source, dbFile))
        throw AppError(QStringLiteral("选择的备份文件就是数据库文件本身: %1").arg(source));
    // A database in WAL mode whose -wal file still holds changes is not complete on its own.
    const QByteArray head = fileHead(source, 20);
    const bool walHeader = head.size() >= 20 && (head[18] == 2 || head[19] == 2);
    if (walHeader && QFileInfo(source + QStringLiteral("-wal")).size() > 0)
        throw AppError(
            QStringLiteral("这个数据库文件还有没写回的日志 (%1-wal), 请先用原来的程序正常关闭它, "
                           "再用它恢复.")
                .arg(source));

    ExclusiveHold hold;
    if (exists) {
        hold.take(dbFile);
        const QString holder = otherHolder(dbFile);
        if (!holder.isEmpty()) throw AppError(busyMessage(holder));
    }

    PartFile part(dbFile, QStringLiteral("恢复用的数据库文件"), QStringLiteral("数据库没有改变."));
    // Opened before the check's connection and closed after it (see copyInto).
    FileDescriptor in(openForReading(source));
    if (in.get() < 0) {
        const int err = errno;
        throw AppError(
            QStringLiteral("备份文件打不开: %1\r\n%2").arg(source, systemErrorText(err)));
    }
    const FileStamp before = stampOf(in.get());
    {
        // The check reads the file on a second core while the copy is written.
        Connection check;
        if (check.open(source, SQLITE_OPEN_READONLY) != SQLITE_OK)
            throw AppError(
                QStringLiteral("备份文件打不开: %1\r\n%2").arg(source, errText(check.get())));
        std::future<QString> checked = std::async(
            std::launch::async, [&check, &source] { return contentProblem(check.get(), source); });
        auto stopCheck = [&] {
            sqlite3_interrupt(check.get());
            checked.wait();
        };
        try {
            copyInto(in.get(), source, part, size, progress);
            part.sync(); // while the check still runs
            while (checked.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
                if (progress && !progress(size, size)) throw SilentAbort();
            }
        } catch (...) {
            stopCheck();
            throw;
        }
        const QString problem = checked.get();
        if (!problem.isEmpty()) throw AppError(problem);
    }
    if (!(stampOf(in.get()) == before))
        throw AppError(
            QStringLiteral("备份文件在恢复的过程中被改动了, 请重新恢复: %1").arg(source));
    in.reset();
    if (walHeader) {
        // Without a -wal file the pages are complete: the copy becomes an ordinary database.
        const char legacy[2] = {1, 1};
        if (::pwrite(part.fd(), legacy, 2, 18) != 2) part.failWrite(errno);
    }

    const QString previous = dbFile + QStringLiteral(".before-restore");
    bool movedAway = false;
    if (exists) {
        QFile::remove(previous);
        // A second name for the current file: the database keeps its name until the rename
        // below replaces it in one step. Where hard links are not possible, it is moved aside.
        if (::link(native(dbFile).constData(), native(previous).constData()) != 0) {
            if (!renameOver(dbFile, previous)) {
                const int err = errno;
                throw AppError(
                    QStringLiteral("不能保留原来的数据库文件 (%1), 数据库没有改变.\r\n%2")
                        .arg(previous, systemErrorText(err)));
            }
            movedAway = true;
        }
    }
    try {
        part.commit();
    } catch (const AppError&) {
        if (movedAway) renameOver(previous, dbFile);
        throw;
    }
    hold.release();

    const QString problem = openProblem(dbFile);
    if (!problem.isEmpty()) {
        if (exists)
            renameOver(previous, dbFile);
        else
            QFile::remove(dbFile);
        throw AppError(
            QStringLiteral("恢复后的数据库打不开, 已换回原来的数据库文件.\r\n%1").arg(problem));
    }
}
