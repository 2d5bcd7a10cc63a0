// File handling shared by both engines: files written under a temporary name and renamed into
// place, copies with progress, and Chinese sentences for what the system reports.
#include "admin/Backup_p.h"

#include "data/Errors.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#if defined(__x86_64__)
#include <immintrin.h>
#endif
#include <sys/stat.h>
#include <unistd.h>

namespace backupengine {

namespace {

QByteArray native(const QString& path) {
    return QFile::encodeName(path);
}

QString strerr(int err) {
    return QString::fromLocal8Bit(std::strerror(err));
}

// Six characters, each chosen from the 36 lowercase letters and digits. sizeof counts the
// terminating NUL, hence the minus one.
QString randomTag() {
    static const char chars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QString s;
    for (int i = 0; i < 6; ++i)
        s += QLatin1Char(chars[QRandomGenerator::global()->bounded(int(sizeof chars) - 1)]);
    return s;
}

// Writes all of len bytes; false with errno set when the system refuses.
bool writeAll(int fd, const char* data, qint64 len) {
    // A short write continues from where it stopped, and an interrupted call is retried. Any other
    // error returns false with errno left as the system set it.
    while (len > 0) {
        const ssize_t n = ::write(fd, data, size_t(len));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        len -= n;
    }
    return true;
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
__attribute__((target("avx"))) void zeroUpperHalves() {
    _mm256_zeroupper();
}
#endif

} // namespace

void clearUpperVectorState() {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    static const bool avx = __builtin_cpu_supports("avx");
    if (avx) zeroUpperHalves();
#endif
}

// A known errno gives a Chinese sentence followed by the system text in parentheses. Any other
// code gives the system text alone.
QString systemErrorText(int err) {
    QString sentence;
    switch (err) {
    case ENOSPC:
    case EDQUOT:
        sentence = QStringLiteral("磁盘空间不足");
        break;
    case EACCES:
    case EPERM:
        sentence = QStringLiteral("没有写入权限");
        break;
    case EROFS:
        sentence = QStringLiteral("磁盘是只读的");
        break;
    case ENOENT:
        sentence = QStringLiteral("目录不存在");
        break;
    case ENOTDIR:
        sentence = QStringLiteral("路径中有一段不是目录");
        break;
    case EFBIG:
        sentence = QStringLiteral("文件超过了系统允许的大小");
        break;
    case ENAMETOOLONG:
        sentence = QStringLiteral("文件名太长");
        break;
    case EIO:
        sentence = QStringLiteral("磁盘读写出错");
        break;
    default:
        break;
    }
    return sentence.isEmpty() ? strerr(err) : QStringLiteral("%1 (%2)").arg(sentence, strerr(err));
}

// Compares device and inode, so two different paths to one file count as the same, for example
// through a link or a relative path. An empty path, or one that stat cannot read, makes them
// different.
bool sameFile(const QString& a, const QString& b) {
    struct stat sa {
    }, sb{};
    if (a.isEmpty() || b.isEmpty()) return false;
    if (::stat(native(a).constData(), &sa) != 0 || ::stat(native(b).constData(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// POSIX rename replaces an existing target in one step within one file system. PartFile puts its
// part file next to the final path, so that condition holds.
bool renameOver(const QString& from, const QString& to) {
    return ::rename(native(from).constData(), native(to).constData()) == 0;
}

// Syncs the directory so the new name itself survives a power cut, not only the file's data. A
// directory that cannot be opened is skipped.
void syncDirectory(const QString& dir) {
    const int fd = ::open(native(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd); // some file systems cannot sync a folder; the rename itself has happened
    ::close(fd);
}

// Checks run in order: empty name, a directory, no file name, then the database file itself under
// any path.
void checkBackupTarget(const QString& target, const QString& dbFile) {
    if (target.trimmed().isEmpty()) throw AppError(QStringLiteral("未指定备份文件."));
    const QFileInfo fi(target);
    if (fi.isDir())
        throw AppError(
            QStringLiteral("备份文件名指向的是一个目录, 请在目录后面写上文件名: %1").arg(target));
    if (fi.fileName().isEmpty()) throw AppError(QStringLiteral("未指定备份文件名: %1").arg(target));
    if (sameFile(target, dbFile))
        throw AppError(QStringLiteral("备份文件不能是数据库文件本身: %1").arg(target));
}

// Returns an empty array when the file cannot be opened.
QByteArray fileHead(const QString& path, int bytes) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return QByteArray();
    return f.read(bytes);
}

// Returns the file size and, when head is given, fills it with up to headBytes bytes from the
// start of the file.
qint64 checkBackupSource(const QString& source, int headBytes, QByteArray* head) {
    if (source.trimmed().isEmpty()) throw AppError(QStringLiteral("未指定备份文件."));
    const QFileInfo fi(source);
    if (!fi.exists()) throw AppError(QStringLiteral("备份文件不存在: %1").arg(source));
    if (fi.isDir())
        throw AppError(QStringLiteral("选择的是一个目录, 不是备份文件: %1").arg(source));
    QFile f(source);
    if (!f.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("备份文件打不开: %1\r\n%2").arg(source, f.errorString()));
    const qint64 size = f.size();
    if (size == 0)
        throw AppError(QStringLiteral("备份文件是空的 (0 字节), 不能用来恢复: %1").arg(source));
    if (head) *head = f.read(headBytes);
    return size;
}

bool looksLikeSqlite(const QByteArray& head) {
    // The explicit trailing NUL is part of the literal, so all 16 bytes of the SQLite header are
    // compared.
    return head.startsWith(QByteArrayLiteral("SQLite format 3\0"));
}

bool looksLikePgDump(const QByteArray& head) {
    return head.startsWith("PGDMP");
}

// The part file is created next to the final path with O_EXCL, so an existing file is never
// opened. If the name is taken, a new random tag is tried, up to 20 times. Any other error ends
// the loop at once.
PartFile::PartFile(const QString& finalPath, const QString& what, const QString& unchanged)
    : final_(finalPath), what_(what), unchanged_(unchanged) {
    const QFileInfo fi(finalPath);
    const QString dir = fi.absolutePath();
    for (int attempt = 0; attempt < 20; ++attempt) {
        path_ = finalPath + u'.' + randomTag() + QStringLiteral(".part");
        fd_ = ::open(native(path_).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ >= 0) return;
        if (errno != EEXIST) break;
    }
    // errno is saved before anything else can change it. path_ is cleared so the destructor never
    // unlinks a file this object did not create.
    const int err = errno;
    path_.clear();
    if (err == ENOENT || err == ENOTDIR)
        throw AppError(QStringLiteral("%1所在的目录不存在: %2").arg(what_, dir));
    if (err == EACCES || err == EPERM || err == EROFS)
        throw AppError(
            QStringLiteral("%1所在的目录不能写入: %2\r\n%3").arg(what_, dir, systemErrorText(err)));
    if (err == ENOSPC || err == EDQUOT)
        throw AppError(QStringLiteral("磁盘空间不足, 写不下%1: %2").arg(what_, finalPath));
    throw AppError(
        QStringLiteral("不能创建%1: %2\r\n%3").arg(what_, finalPath, systemErrorText(err)));
}

// An uncommitted part file is removed, so a throw anywhere between construction and commit leaves
// no file behind.
PartFile::~PartFile() {
    closeFd();
    if (!committed_ && !path_.isEmpty()) ::unlink(native(path_).constData());
}

void PartFile::closeFd() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

// Always throws. The message says the half-written part is deleted, which the destructor then
// does.
void PartFile::failWrite(int err) const {
    const QString half = QStringLiteral("写了一半的文件已经删除. ") + unchanged_;
    if (err == ENOSPC || err == EDQUOT)
        throw AppError(
            QStringLiteral("磁盘空间不足, 写不下%1: %2\r\n%3").arg(what_, final_, half.trimmed()));
    throw AppError(QStringLiteral("写入%1时出错: %2\r\n%3\r\n%4")
                       .arg(what_, final_, systemErrorText(err), half.trimmed()));
}

void PartFile::sync() {
    if (fd_ >= 0 && ::fsync(fd_) != 0) failWrite(errno);
}

void PartFile::commit() {
    // The descriptor may already have been closed by closeFd. The part file is reopened so its
    // data can still be synced before the rename.
    if (fd_ < 0) {
        fd_ = ::open(native(path_).constData(), O_WRONLY | O_CLOEXEC);
        if (fd_ < 0) failWrite(errno);
    }
    // On the disk before it takes the final name: a power cut must not leave a name that
    // points at missing blocks.
    if (::fsync(fd_) != 0) failWrite(errno);
    if (::close(fd_) != 0) {
        // fd_ is reset before failWrite throws, so the destructor does not close the descriptor a
        // second time.
        fd_ = -1;
        failWrite(errno);
    }
    fd_ = -1;
    if (!renameOver(path_, final_)) {
        const int err = errno;
        throw AppError(QStringLiteral("%1没能改成最终的名字: %2\r\n%3")
                           .arg(what_, final_, systemErrorText(err)));
    }
    // Set only after the rename succeeded, so the destructor no longer unlinks anything. A failure
    // of the directory sync afterwards is not reported.
    committed_ = true;
    syncDirectory(QFileInfo(final_).absolutePath());
}

void FileDescriptor::reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
}

int openForReading(const QString& path) {
    return ::open(native(path).constData(), O_RDONLY | O_CLOEXEC);
}

// Copies in 1 MiB reads. Progress is called after every 8 MiB and once at the end. Example: a 20
// MiB file reports at 8, 16 and 20 MiB. A false answer throws SilentAbort, and the destroyed
// PartFile then removes the partial copy.
void copyInto(int in, const QString& fromName, PartFile& to, qint64 total,
              const TBackupProgress& progress) {
    clearUpperVectorState();
    ::posix_fadvise(in, 0, 0, POSIX_FADV_SEQUENTIAL);
    constexpr qint64 kChunk = 1 << 20;
    QByteArray buf(kChunk, Qt::Uninitialized);
    qint64 done = 0;
    qint64 sinceReport = 0;
    for (;;) {
        const ssize_t n = ::read(in, buf.data(), size_t(kChunk));
        if (n < 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            throw AppError(
                QStringLiteral("读文件时出错: %1\r\n%2").arg(fromName, systemErrorText(err)));
        }
        if (n == 0) break;
        // A refused write is reported through the part file's message, which names the target and
        // says the half-written file is deleted.
        if (!writeAll(to.fd(), buf.constData(), n)) to.failWrite(errno);
        done += n;
        sinceReport += n;
        if (progress && sinceReport >= 8 * kChunk) {
            sinceReport = 0;
            if (!progress(done, total)) throw SilentAbort();
        }
    }
    if (progress && !progress(done, total)) throw SilentAbort();
}

} // namespace backupengine
