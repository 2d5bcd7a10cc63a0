// corvane-bench: fills a fresh SQLite register with generated customers and measures the data
// layer against baselines taken in the same run. Each measurement that needs a clean process
// (peak memory, cold caches of our own) runs in a child copy of this program.
//
//   corvane-bench [--rows N] [--dir DIR] [--keep]
//
// Output lines: bench <name> rows=<N> ms=<ms> baseline_ms=<ms> ratio=<r>
#include "data/Database.h"
#include "data/RecordSet.h"
#include "db/Schema.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QMap>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

namespace {

const char* kOpenSql = "select * from client order by buydate desc";

QString jetConnection(const QString& path) {
    return QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Mode = ReadWrite;Jet OLEDB:Database "
                          "Password=;Data Source=%1;Persist Security Info=True")
        .arg(path);
}

// Reads the kernel's peak resident set ("VmHWM") for this process, which is given in kB, and
// converts it to MB: a line "VmHWM:   204800 kB" becomes "204800 kB" after mid(6) and trimming,
// its first word is 204800, and 204800 / 1024 = 200. The result is 0 when /proc cannot be opened
// or the line is absent.
double peakRssMb() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

// ---- data generation ------------------------------------------------------------------------

struct Gen {
    // A fixed seed makes every run produce the same rows, so registers filled in different runs
    // hold the same data.
    std::mt19937_64 rng{20121207};
    const QStringList surnames = QString::fromUtf8(
        "王 李 张 刘 陈 杨 黄 赵 吴 周 徐 孙 马 朱 胡 郭 何 高 林 罗 郑 梁 谢 宋 唐 许 韩 冯 邓 曹 彭 曾 肖 田 董 袁 潘 于 蒋 蔡 余 杜 叶 程 苏 魏 吕 丁 任 沈 姚 卢 姜 崔 钟 谭 陆 汪 范 金 石 廖 贾 夏 韦 付 方 白 邹 孟 熊 秦 邱 江 尹 薛 闫 段 雷 侯 龙 史 陶 黎 贺 顾 毛 郝 龚 邵 万 钱 严 覃 武 戴 莫 孔 向 汤 欧阳 司马")
                                     .split(u' ');
    const QString givenChars = QString::fromUtf8(
        "伟芳娜秀英敏静丽强磊军洋勇艳杰娟涛明超秀兰霞平刚桂英华建国建华志强海燕玉兰文斌浩宇子涵欣怡梓轩雨泽晨曦佳怡俊杰思远");
    const QStringList cities = QString::fromUtf8(
        "杭州市 宁波市 温州市 嘉兴市 湖州市 绍兴市 金华市 衢州市 舟山市 台州市 丽水市 南京市 苏州市 无锡市 常州市 合肥市 福州市 厦门市")
                                   .split(u' ');
    const QStringList districts = QString::fromUtf8("城东区 城西区 开发区 高新区 新城区 老城区 江南区 江北区 滨海新区")
                                      .split(u' ');
    const QStringList roads = QString::fromUtf8(
        "解放路 人民路 中山路 建设路 文化路 和平路 长江路 黄河路 新华路 朝阳路 光明路 胜利路 学院路 环城北路 凤起路")
                                  .split(u' ');
    const QStringList models = QStringList{"KFR-26GW", "KFR-35GW", "KFR-50LW", "KFR-72LW",
                                           "KF-23GW", "KFR-120QW", "KFR-32GW/BP"};
    const QStringList brands = QString::fromUtf8("澄屿 北辰 海岳 凌风 清岚 东湖").split(u' ');
    const QStringList shops = QString::fromUtf8("城东家电商场 百联电器 国信电器城 南门五金家电 新时代电器行 澄屿专卖店").split(u' ');
    const QStringList fixmen = QString::fromUtf8("张师傅 李师傅 王建军 陈立新 赵海 刘强").split(u' ');

    // Uniform enough for these small list sizes; n must be positive, since rng() % 0 is undefined.
    int pick(int n) { return int(rng() % std::uint64_t(n)); }
    // A surname followed by one or two given characters, so the result is two to four characters
    // long (some surname entries are two characters).
    QString name() {
        QString s = surnames[pick(surnames.size())];
        const int len = 1 + pick(2);
        for (int i = 0; i < len; ++i) s += givenChars[pick(givenChars.size())];
        return s;
    }
    QString addr() {
        return QString::fromUtf8("浙江省") + cities[pick(cities.size())] + districts[pick(districts.size())] +
               roads[pick(roads.size())] + QString::number(1 + pick(400)) + QString::fromUtf8("号") +
               QString::number(1 + pick(30)) + QString::fromUtf8("幢") + QString::number(101 + pick(1800)) +
               QString::fromUtf8("室");
    }
    QString tel() {
        static const char* prefixes[] = {"130", "131", "133", "135", "136", "137", "138", "139",
                                         "150", "151", "158", "159", "186", "187", "188", "189"};
        // Three-character prefix plus eight digits gives an eleven-digit number, e.g. "138"
        // followed by "04517293".
        QString s = QString::fromLatin1(prefixes[pick(16)]);
        for (int i = 0; i < 8; ++i) s += QChar(u'0' + pick(10));
        return s;
    }
    QString date(bool withTime) {
        // Days 0 to 2899 after the start date; with the time part the hour runs from 8 to 18, and
        // all three time fields are zero-padded to two digits.
        const QDate d = QDate(2005, 1, 1).addDays(pick(2900));
        if (!withTime) return d.toString(QStringLiteral("yyyy-MM-dd"));
        return d.toString(QStringLiteral("yyyy-MM-dd")) +
               QStringLiteral(" %1:%2:%3")
                   .arg(8 + pick(11), 2, 10, QChar(u'0'))
                   .arg(pick(60), 2, 10, QChar(u'0'))
                   .arg(pick(60), 2, 10, QChar(u'0'));
    }
};

// SQLITE_TRANSIENT makes SQLite take its own copy, which is required because the UTF-8 buffer b is
// destroyed when this function returns.
bool bindText(sqlite3_stmt* st, int idx, const QString& s) {
    const QByteArray b = s.toUtf8();
    return sqlite3_bind_text(st, idx, b.constData(), int(b.size()), SQLITE_TRANSIENT) == SQLITE_OK;
}

// Runs in a child process; prints nothing on stdout, so the parent judges success by whether the
// file exists. Returns 1 on any failure it checks, 0 otherwise.
int fill(const QString& path, qint64 rows) {
    QString error;
    // The schema comes from createSqliteDatabase; this function only inserts rows into the client
    // table it creates.
    if (!createSqliteDatabase(path, &error)) {
        std::fprintf(stderr, "cannot create %s: %s\n", qPrintable(path), qPrintable(error));
        return 1;
    }
    sqlite3* db = nullptr;
    if (sqlite3_open(path.toUtf8().constData(), &db) != SQLITE_OK) return 1;
    // No journal, no fsync and a single transaction around every insert keep a million-row fill
    // fast; a crash mid-fill leaves an unusable file, which is acceptable for generated data.
    sqlite3_exec(db, "pragma journal_mode=off; pragma synchronous=off; begin", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "insert into client(Id, LookId, Name, Addr, Tel, Zip, MachineNo, InnerNo, "
                       "OuterNo, Brand, Qty, Price, FixDate, Fixman, UseArea, BuyDate, Shop, "
                       "InvoiceNo, Note) values (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
                       -1, &st, nullptr);
    Gen g;
    // The order of generator calls fixes the data: BuyDate is drawn first, before the other
    // columns, so changing the order changes every later value.
    for (qint64 id = 1; id <= rows; ++id) {
        const QString buy = g.date(true);
        sqlite3_bind_int64(st, 1, id);
        // LookId is the id zero-padded to ten digits, e.g. 42 becomes "0000000042".
        bindText(st, 2, QStringLiteral("%1").arg(id, 10, 10, QChar(u'0')));
        bindText(st, 3, g.name());
        bindText(st, 4, g.addr());
        bindText(st, 5, g.tel());
        bindText(st, 6, QString::number(310000 + g.pick(9000)));
        bindText(st, 7, g.models[g.pick(g.models.size())]);
        bindText(st, 8, QStringLiteral("N%1").arg(g.rng() % 100000000, 8, 10, QChar(u'0')));
        bindText(st, 9, QStringLiteral("W%1").arg(g.rng() % 100000000, 8, 10, QChar(u'0')));
        bindText(st, 10, g.brands[g.pick(g.brands.size())]);
        // Qty is 1 to 3, Price runs from 1999 to 7899 in steps of 100, and UseArea (line below) is
        // 10 to 99.
        sqlite3_bind_int(st, 11, 1 + g.pick(3));
        sqlite3_bind_double(st, 12, 1999.0 + g.pick(60) * 100);
        bindText(st, 13, g.date(true));
        bindText(st, 14, g.fixmen[g.pick(g.fixmen.size())]);
        sqlite3_bind_double(st, 15, 10 + g.pick(90));
        bindText(st, 16, buy);
        bindText(st, 17, g.shops[g.pick(g.shops.size())]);
        bindText(st, 18, QStringLiteral("FP%1").arg(g.rng() % 10000000, 7, 10, QChar(u'0')));
        // About one row in four gets a note; the rest get NULL, so the data layer sees both cases.
        if (g.pick(4) == 0) bindText(st, 19, QString::fromUtf8("客户要求周末上门, 安装位置在阳台."));
        else sqlite3_bind_null(st, 19);
        if (sqlite3_step(st) != SQLITE_DONE) {
            std::fprintf(stderr, "insert failed: %s\n", sqlite3_errmsg(db));
            return 1;
        }
        // Reset lets the one prepared statement be reused; the next row's binds overwrite every
        // parameter, so no clear is needed.
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(db, "commit", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return 0;
}

// ---- child measurements ---------------------------------------------------------------------

// The record set: open, peak memory, then quick filter and sort against their baselines.
int measureOpen(const QString& path) {
    // Child mode: prints key=value tokens on stdout for runChild to parse.
    InitDataLayer();
    if (!GlobalDatabase->Connect(jetConnection(path))) return 1;
    TRecordSet rs;
    QElapsedTimer t;
    t.start();
    const int n = rs.OpenSql(QString::fromLatin1(kOpenSql));
    const double openMs = t.nsecsElapsed() / 1e6;
    // Sampled right after the open, so the peak reflects the loaded record set before the filter
    // and sort buffers below are built.
    const double rss = peakRssMb();
    std::printf("open_ms=%.1f rows=%d rss_mb=%.1f\n", openMs, n, rss);

    MemDataSet* ds = rs.DataSet();
    TField* tel = ds->fieldByName(QStringLiteral("Tel"));
    TField* buy = ds->fieldByName(QStringLiteral("BuyDate"));

    // Quick filter vs a plain QString::contains loop over the same values.
    std::vector<QString> tels;
    std::vector<qint64> dates;
    tels.reserve(n);
    dates.reserve(n);
    // The baseline inputs are copied out before any timer runs, so only the comparison loops
    // themselves are measured.
    for (int r = 0; r < n; ++r) {
        tels.push_back(ds->cellText(r, tel->index()));
        dates.push_back(toNaiveMsecs(ds->cellValue(r, buy->index()).toDateTime()));
    }
    t.restart();
    std::size_t hits = 0;
    for (const QString& s : tels)
        if (s.contains(QLatin1String("13"))) ++hits;
    const double filterBase = t.nsecsElapsed() / 1e6;
    t.restart();
    ds->setFilterText(QStringLiteral("Tel like '%13%'"));
    ds->setFiltered(true);
    const double filterMs = t.nsecsElapsed() / 1e6;
    // Both sides must agree on how many telephone numbers contain "13"; a mismatch is reported but
    // the timings are still printed.
    if (std::size_t(ds->recordCount()) != hits)
        std::fprintf(stderr, "filter mismatch: %d vs %zu\n", ds->recordCount(), hits);
    ds->setFiltered(false);
    std::printf("filter_ms=%.1f filter_base=%.1f\n", filterMs, filterBase);

    // Sort by purchase date, newest first, vs std::stable_sort of the same values.
    std::vector<qint64> copy = dates;
    // The query already returned rows newest first, so the copy is in that order; reversing it
    // gives ascending input.
    std::reverse(copy.begin(), copy.end()); // do not hand the baseline pre-sorted input
    t.restart();
    std::stable_sort(copy.begin(), copy.end(), std::greater<qint64>());
    const double sortBase = t.nsecsElapsed() / 1e6;
    // Sorting by Id first, outside the timer, means the timed sort by BuyDate starts from an order
    // different from the one the query delivered.
    ds->setSort(QStringLiteral("Id"));
    t.restart();
    ds->setSort(QStringLiteral("BuyDate DESC"));
    const double sortMs = t.nsecsElapsed() / 1e6;
    std::printf("sort_ms=%.1f sort_base=%.1f\n", sortMs, sortBase);
    // Flushed so the parent, which reads stdout through a pipe, receives every line before the
    // data layer is torn down.
    std::fflush(stdout);
    FinalizeDataLayer();
    return 0;
}

// A bare QSqlQuery loop that reads every value as a QVariant.
int measureOpenQt(const QString& path) {
    QElapsedTimer t;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("qt"));
        db.setDatabaseName(path);
        if (!db.open()) return 1;
        // Timing starts after the open, so only the query and the reading of every value are
        // measured.
        t.start();
        QSqlQuery q(db);
        // Forward-only stops QSqlQuery from caching rows it has already passed, keeping the
        // baseline a plain scan.
        q.setForwardOnly(true);
        q.exec(QString::fromLatin1(kOpenSql));
        const int cols = q.record().count();
        qint64 rows = 0;
        while (q.next()) {
            for (int c = 0; c < cols; ++c) (void)q.value(c);
            ++rows;
        }
        std::printf("open_qt_ms=%.1f rows=%lld\n", t.nsecsElapsed() / 1e6, rows);
    }
    QSqlDatabase::removeDatabase(QStringLiteral("qt"));
    return 0;
}

// Starts this same executable with args, waits without a timeout and collects every "key=value"
// token of its stdout. For "open_ms=12.3 rows=1000" the map gets open_ms=12.3 and rows=1000;
// tokens without '=' or starting with '=' are skipped, and a repeated key keeps its last value.
QMap<QString, double> runChild(const QStringList& args) {
    QProcess p;
    // The child's stderr goes straight to ours, so its progress and error messages appear while
    // only stdout is captured.
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QCoreApplication::applicationFilePath(), args);
    p.waitForFinished(-1);
    QMap<QString, double> values;
    for (const QByteArray& tok : p.readAllStandardOutput().simplified().split(' ')) {
        const int eq = tok.indexOf('=');
        if (eq > 0) values.insert(QString::fromLatin1(tok.left(eq)), tok.mid(eq + 1).toDouble());
    }
    if (p.exitCode() != 0) std::fprintf(stderr, "child %s failed\n", qPrintable(args.join(u' ')));
    return values;
}

// Wall time of one sqlite3 shell run over the query, process start included, with output
// discarded; 0 when the shell is absent, which turns the ratio into 0.
double shellMs(const QString& path) {
    const QString shell = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (shell.isEmpty()) {
        std::fprintf(stderr, "sqlite3 shell not found\n");
        return 0;
    }
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer t;
    t.start();
    p.start(shell, {path, QString::fromLatin1(kOpenSql)});
    p.waitForFinished(-1);
    return t.nsecsElapsed() / 1e6;
}

// ratio is ms divided by base, e.g. ms=300 and base=100 give 3.00; a zero baseline prints
// ratio=0.00.
void line(const char* name, qint64 rows, double ms, double base) {
    std::printf("bench %s rows=%lld ms=%.0f baseline_ms=%.0f ratio=%.2f\n", name, rows, ms, base,
                base > 0 ? ms / base : 0.0);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Child modes are checked first; args[0] is the program path, so args[1] is the mode and
    // args[2] the database path.
    if (args.size() >= 4 && args[1] == QLatin1String("--fill")) return fill(args[2], args[3].toLongLong());
    if (args.size() >= 3 && args[1] == QLatin1String("--measure-open")) return measureOpen(args[2]);
    if (args.size() >= 3 && args[1] == QLatin1String("--measure-open-qt")) return measureOpenQt(args[2]);

    qint64 rows = 1000000;
    QString dir;
    bool keep = false;
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--rows") && i + 1 < args.size()) rows = args[++i].toLongLong();
        else if (args[i] == QLatin1String("--dir") && i + 1 < args.size()) dir = args[++i];
        else if (args[i] == QLatin1String("--keep")) keep = true;
        else {
            std::fprintf(stderr, "usage: corvane-bench [--rows N] [--dir DIR] [--keep]\n");
            return 2;
        }
    }
    // Always created, even with --dir, so that the check at the end can tell the two cases apart
    // by path.
    QTemporaryDir tmp;
    if (dir.isEmpty()) dir = tmp.path();
    tmp.setAutoRemove(!keep);
    // The row count is part of the file name, so a kept directory holds one file per size and a
    // later run with the same --rows reuses it without filling.
    const QString path = QDir(dir).filePath(QStringLiteral("bench_%1.db").arg(rows));
    if (!QFileInfo::exists(path)) {
        std::fprintf(stderr, "filling %lld customers into %s\n", rows, qPrintable(path));
        // fill prints nothing, so the map is always empty and only the file's existence decides
        // whether to give up.
        if (runChild({QStringLiteral("--fill"), path, QString::number(rows)}).isEmpty() &&
            !QFileInfo::exists(path))
            return 1;
    }
    // Used as the reference for peak memory: open_rss divides rss by this file size.
    const double fileMb = QFileInfo(path).size() / (1024.0 * 1024.0);

    shellMs(path); // warm the page cache so neither side pays for the disk
    const double base = shellMs(path);
    const auto open = runChild({QStringLiteral("--measure-open"), path});
    const auto qt = runChild({QStringLiteral("--measure-open-qt"), path});

    line("open", rows, open.value(QStringLiteral("open_ms")), base);
    line("open_qt", rows, qt.value(QStringLiteral("open_qt_ms")), base);
    line("filter", rows, open.value(QStringLiteral("filter_ms")), open.value(QStringLiteral("filter_base")));
    line("sort", rows, open.value(QStringLiteral("sort_ms")), open.value(QStringLiteral("sort_base")));
    const double rss = open.value(QStringLiteral("rss_mb"));
    std::printf("bench open_rss rows=%lld mb=%.0f file_mb=%.0f ratio=%.2f\n", rows, rss, fileMb,
                fileMb > 0 ? rss / fileMb : 0.0);
    // Removes the file only when it lives in the caller's directory; the temporary directory
    // removes itself unless --keep was given.
    if (!keep && dir != tmp.path()) QFile::remove(path);
    return 0;
}
