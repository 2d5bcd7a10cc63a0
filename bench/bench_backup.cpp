// corvane-bench-backup: backup and restore of an SQLite register against a plain file copy.
//
//   corvane-bench-backup [--rows N] [--dir DIR] [--runs R] [--keep]
//
// Builds an SQLite database of N customers (1,000,000 by default) in a temporary folder (under
// DIR when given, which should be on the disk the program's database lives on), then measures
// in R rounds (3 by default) after one warm-up round:
//   backup_sqlite   BackupSqliteFile into a new file (online backup, sync, rename)
//   restore_sqlite  RestoreSqliteFile from that backup over the database, checks included
// against the same baseline: the database file copied with read/write in 1 MiB blocks into a
// new file and synced, as `cp` followed by `sync` would do. The sync is part of the baseline
// because both operations must have their file on the disk before they give it its name.
// The three run in turn, round by round, each into a file that does not exist yet (as `cp`
// into a new name), and each figure is the best of its rounds.
// Output: bench <name> rows=<N> ms=<ms> baseline_ms=<ms> ratio=<r> file_mb=<size>
#include "admin/Backup.h"
#include "data/Errors.h"
#include "db/Schema.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <random>
#include <unistd.h>

namespace {

// Customer rows with the lengths and the mix of Chinese and digits of a real register.
bool makeDb(const QString& path, qint64 rows) {
    QString error;
    if (!createSqliteDatabase(path, &error)) {
        std::fprintf(stderr, "cannot create %s: %s\n", qPrintable(path), qPrintable(error));
        return false;
    }
    sqlite3* db = nullptr;
    if (sqlite3_open(QFile::encodeName(path).constData(), &db) != SQLITE_OK) return false;
    sqlite3_exec(db, "pragma journal_mode=off; pragma synchronous=off; begin", nullptr, nullptr,
                 nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "insert into client(Id, LookId, Name, Addr, Tel, Zip, MachineNo, InnerNo, "
                       "OuterNo, Brand, Qty, Price, FixDate, Fixman, UseArea, BuyDate, Shop, "
                       "InvoiceNo, Note) values (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
                       -1, &st, nullptr);
    const QStringList surnames =
        QString::fromUtf8("王 李 张 刘 陈 杨 黄 赵 吴 周 徐 孙 马 朱 胡 郭").split(u' ');
    const QString given =
        QString::fromUtf8("伟芳娜秀英敏静丽强磊军洋勇艳杰娟涛明超霞平刚华建国志海燕玉兰文斌浩宇");
    const QStringList cities =
        QString::fromUtf8("杭州市 宁波市 温州市 嘉兴市 湖州市 绍兴市 金华市").split(u' ');
    const QStringList roads =
        QString::fromUtf8("解放路 人民路 中山路 建设路 文化路 和平路 长江路").split(u' ');
    const QStringList brands = QString::fromUtf8("澄屿 北辰 海岳 凌风 清岚 东湖").split(u' ');
    const QStringList shops =
        QString::fromUtf8("城东家电商场 百联电器 国信电器城 新时代电器行").split(u' ');
    std::mt19937_64 rng(20121207);
    auto pick = [&rng](qsizetype n) { return qsizetype(rng() % std::uint64_t(n)); };
    auto text = [st](int idx, const QString& s) {
        const QByteArray b = s.toUtf8();
        sqlite3_bind_text(st, idx, b.constData(), int(b.size()), SQLITE_TRANSIENT);
    };
    auto day = [&]() {
        return QDate(2005, 1, 1).addDays(pick(2900)).toString(QStringLiteral("yyyy-MM-dd")) +
               QStringLiteral(" %1:%2:00")
                   .arg(8 + pick(11), 2, 10, QChar(u'0'))
                   .arg(pick(60), 2, 10, QChar(u'0'));
    };
    for (qint64 id = 1; id <= rows; ++id) {
        QString name = surnames[pick(surnames.size())];
        for (int i = 0, n = 1 + int(pick(2)); i < n; ++i)
            name += given[pick(given.size())];
        sqlite3_bind_int64(st, 1, id);
        text(2, QStringLiteral("%1").arg(id, 10, 10, QChar(u'0')));
        text(3, name);
        text(4, QString::fromUtf8("浙江省") + cities[pick(cities.size())] +
                    roads[pick(roads.size())] + QString::number(1 + pick(400)) +
                    QString::fromUtf8("号") + QString::number(101 + pick(1800)) +
                    QString::fromUtf8("室"));
        text(5, QStringLiteral("13%1").arg(rng() % 1000000000, 9, 10, QChar(u'0')));
        text(6, QString::number(310000 + pick(9000)));
        text(7, QStringLiteral("KFR-%1GW").arg(23 + pick(100)));
        text(8, QStringLiteral("N%1").arg(rng() % 100000000, 8, 10, QChar(u'0')));
        text(9, QStringLiteral("W%1").arg(rng() % 100000000, 8, 10, QChar(u'0')));
        text(10, brands[pick(brands.size())]);
        sqlite3_bind_int(st, 11, 1 + int(pick(3)));
        sqlite3_bind_double(st, 12, 1999.0 + double(pick(60)) * 100);
        text(13, day());
        text(14, QString::fromUtf8("张师傅"));
        sqlite3_bind_double(st, 15, 10 + double(pick(90)));
        text(16, day());
        text(17, shops[pick(shops.size())]);
        text(18, QStringLiteral("FP%1").arg(rng() % 10000000, 7, 10, QChar(u'0')));
        if (pick(4) == 0)
            text(19, QString::fromUtf8("客户要求周末上门, 安装位置在阳台."));
        else
            sqlite3_bind_null(st, 19);
        if (sqlite3_step(st) != SQLITE_DONE) {
            std::fprintf(stderr, "insert failed: %s\n", sqlite3_errmsg(db));
            return false;
        }
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    const bool ok = sqlite3_exec(db, "commit", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

// The baseline: read/write in 1 MiB blocks into a new file, then fsync.
bool plainCopy(const QString& from, const QString& to) {
    const int in = ::open(QFile::encodeName(from).constData(), O_RDONLY);
    const int out = ::open(QFile::encodeName(to).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0) return false;
    std::vector<char> buf(1 << 20);
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(in, buf.data(), buf.size());
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        if (::write(out, buf.data(), size_t(n)) != n) {
            ok = false;
            break;
        }
    }
    ok = ok && ::fsync(out) == 0;
    ::close(in);
    ::close(out);
    return ok;
}

// One timed call.
double timedMs(const std::function<bool()>& op) {
    QElapsedTimer t;
    t.start();
    if (!op()) return -1;
    return t.nsecsElapsed() / 1e6;
}

void report(const char* name, qint64 rows, double ms, double base, double fileMb) {
    std::printf("bench %s rows=%lld ms=%.0f baseline_ms=%.0f ratio=%.2f file_mb=%.0f\n", name,
                static_cast<long long>(rows), ms, base, ms / base, fileMb);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    qint64 rows = 1000000;
    int runs = 3;
    QString parent;
    const QStringList args = app.arguments();
    const bool keep = args.contains(QStringLiteral("--keep"));
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--rows")) rows = args[i + 1].toLongLong();
        if (args[i] == QLatin1String("--runs")) runs = std::max(1, args[i + 1].toInt());
        if (args[i] == QLatin1String("--dir")) parent = args[i + 1];
    }
    QTemporaryDir dir(parent.isEmpty() ? QString()
                                       : parent + QStringLiteral("/corvane-bench-XXXXXX"));
    if (!dir.isValid()) {
        std::fprintf(stderr, "cannot make a temporary folder\n");
        return 1;
    }
    dir.setAutoRemove(!keep);
    if (keep) std::fprintf(stderr, "files kept in %s\n", qPrintable(dir.path()));
    const QString db = dir.filePath(QStringLiteral("register.db"));
    const QString bak = dir.filePath(QStringLiteral("register.bak"));
    const QString copy = dir.filePath(QStringLiteral("copy.db"));
    if (!makeDb(db, rows)) return 1;
    const double fileMb = QFileInfo(db).size() / 1048576.0;

    QString failure;
    auto guarded = [&failure](const std::function<void()>& f) {
        try {
            f();
            return true;
        } catch (const AppError& e) {
            failure = e.message();
            return false;
        }
    };
    // Rounds of the three in turn, so that whatever the machine is doing meanwhile weighs on
    // all of them alike. Each writes a file that does not exist yet: a file of the database's
    // size is deleted (untimed) right before each, the previous output of the same step.
    double base = 1e300, backupMs = 1e300, restoreMs = 1e300;
    for (int round = 0; round <= runs; ++round) {
        QFile::remove(copy);
        const double b = timedMs([&] { return plainCopy(db, copy); });
        QFile::remove(bak);
        const double bk = timedMs([&] { return guarded([&] { BackupSqliteFile(db, bak); }); });
        if (bk < 0) {
            std::fprintf(stderr, "backup failed: %s\n", qPrintable(failure));
            return 1;
        }
        QFile::remove(db + QStringLiteral(".before-restore"));
        const double rs = timedMs([&] { return guarded([&] { RestoreSqliteFile(bak, db); }); });
        if (rs < 0) {
            std::fprintf(stderr, "restore failed: %s\n", qPrintable(failure));
            return 1;
        }
        if (round == 0 || b < 0) continue;
        base = std::min(base, b);
        backupMs = std::min(backupMs, bk);
        restoreMs = std::min(restoreMs, rs);
    }
    report("backup_sqlite", rows, backupMs, base, fileMb);
    report("restore_sqlite", rows, restoreMs, base, fileMb);
    return 0;
}
