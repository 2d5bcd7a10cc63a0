// corvane-bench-export: the export wizard's writers on a large register.
//
//   corvane-bench-export [--rows N] [--xlsx-rows N]
//
// Builds N customer-like rows (Id, Name, Addr, Tel, Price, Day, Note) once in a temporary SQLite
// file, loads them into a data set and measures, each export of all seven columns against a
// baseline writing the same rows:
//   export_csv   ExportDataSet to CSV; baseline: the sqlite3 shell, .mode csv into a file
//   export_html  ExportDataSet to HTML; baseline: the sqlite3 shell, .mode html into a file
//   export_xlsx  ExportDataSet to .xlsx on the first --xlsx-rows rows (200,000 by default);
//                baseline: libxlsxwriter in constant memory, worksheet_write_string per cell
// Each line also gives the memory cost of the export: the resident size with the list loaded,
// the peak during the export (the high-water mark is reset just before it) and their ratio.
// Output: bench <name> rows=<N> ms=<ms> baseline_ms=<ms> ratio=<r> rss_before_kb=.. peak_kb=..
//         mem_ratio=..
#include "data/MemDataSet.h"
#include "grid/DataExport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <sqlite3.h>
#include <xlsxwriter.h>

#include <malloc.h>

#include <cstdio>
#include <cstring>

namespace {

struct Mem {
    long rssKb = 0;
    long hwmKb = 0;
};

Mem memNow() {
    Mem m;
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return m;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) m.rssKb = line.mid(6).trimmed().split(' ').value(0).toLong();
        if (line.startsWith("VmHWM:")) m.hwmKb = line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return m;
}

// Sets VmHWM back to the current resident size, so the next reading is the peak of what follows.
void resetPeak() {
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly)) f.write("5");
}

bool exec(sqlite3* db, const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        std::fprintf(stderr, "sqlite: %s\n", err ? err : "?");
        sqlite3_free(err);
        return false;
    }
    return true;
}

// The register as a SQLite table, inserted in one transaction.
bool makeDb(const QString& path, qint64 rows) {
    sqlite3* db = nullptr;
    if (sqlite3_open(QFile::encodeName(path).constData(), &db) != SQLITE_OK) return false;
    bool ok = exec(db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;"
                       "CREATE TABLE t(Id INTEGER, Name TEXT, Addr TEXT, Tel TEXT, Price REAL,"
                       " Day TEXT, Note TEXT); BEGIN;");
    sqlite3_stmt* st = nullptr;
    ok = ok && sqlite3_prepare_v2(db, "INSERT INTO t VALUES(?,?,?,?,?,?,?)", -1, &st, nullptr) ==
                   SQLITE_OK;
    const QByteArray note = QStringLiteral("挂机 1.5P, \"变频\"").toUtf8();
    const NaiveMsecs day0 = naiveMsecsOfDate(QDate(2010, 1, 1));
    for (qint64 i = 0; ok && i < rows; ++i) {
        const QByteArray name = QStringLiteral("客户%1").arg(i).toUtf8();
        const QByteArray addr = QStringLiteral("中山路%1号, %2室").arg(i % 997).arg(i % 31).toUtf8();
        const QByteArray tel = QByteArray::number(13800000000LL + i);
        const QByteArray day = formatNaiveMsecs(day0 + (i % 4000) * 86400000LL).toUtf8();
        sqlite3_bind_int64(st, 1, i + 1);
        sqlite3_bind_text(st, 2, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 3, addr.constData(), int(addr.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 4, tel.constData(), int(tel.size()), SQLITE_TRANSIENT);
        sqlite3_bind_double(st, 5, 2000 + double(i % 300) * 10.5);
        sqlite3_bind_text(st, 6, day.constData(), int(day.size()), SQLITE_TRANSIENT);
        if (i % 3 == 0)
            sqlite3_bind_text(st, 7, note.constData(), int(note.size()), SQLITE_TRANSIENT);
        else
            sqlite3_bind_null(st, 7);
        ok = sqlite3_step(st) == SQLITE_DONE;
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    ok = ok && exec(db, "COMMIT;");
    sqlite3_close(db);
    return ok;
}

bool loadDataSet(MemDataSet& ds, const QString& path, qint64 rows) {
    ds.addField(FieldKind::Integer, "Id", QStringLiteral("用户编码"));
    ds.addField(FieldKind::WideText, "Name", QStringLiteral("用户名称"));
    ds.addField(FieldKind::WideText, "Addr", QStringLiteral("地址"));
    ds.addField(FieldKind::WideText, "Tel", QStringLiteral("电话"));
    ds.addField(FieldKind::Float, "Price", QStringLiteral("单价"));
    ds.addField(FieldKind::DateTime, "Day", QStringLiteral("购买日期"));
    ds.addField(FieldKind::LongText, "Note", QStringLiteral("备注"));
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) !=
        SQLITE_OK)
        return false;
    sqlite3_stmt* st = nullptr;
    const QByteArray sql = "SELECT * FROM t ORDER BY rowid LIMIT " + QByteArray::number(rows);
    sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr);
    ds.beginLoad(std::size_t(rows));
    while (sqlite3_step(st) == SQLITE_ROW) {
        ds.appendLoadRow();
        ds.loadInteger(0, sqlite3_column_int64(st, 0));
        for (int c : {1, 2, 3, 6}) {
            if (sqlite3_column_type(st, c) == SQLITE_NULL) continue;
            const auto* s = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
            ds.loadText(c, s, std::size_t(sqlite3_column_bytes(st, c)));
        }
        ds.loadFloat(4, sqlite3_column_double(st, 4));
        NaiveMsecs day = 0;
        const auto* d = reinterpret_cast<const char*>(sqlite3_column_text(st, 5));
        if (parseNaiveMsecs(d, std::size_t(sqlite3_column_bytes(st, 5)), &day)) ds.loadDateTime(5, day);
    }
    ds.endLoad();
    sqlite3_finalize(st);
    sqlite3_close(db);
    return qint64(ds.recordCount()) == rows;
}

double sqliteShell(const QString& db, const char* mode, const QString& out, qint64 limit) {
    const QString script = QStringLiteral(".mode %1\n.headers on\n.once %2\n"
                                          "SELECT * FROM t ORDER BY rowid LIMIT %3;\n")
                               .arg(QString::fromLatin1(mode), out)
                               .arg(limit);
    QProcess p;
    QElapsedTimer t;
    t.start();
    p.start(QStringLiteral("/usr/bin/sqlite3"), {QStringLiteral("-batch"), db});
    if (!p.waitForStarted()) return -1;
    p.write(script.toUtf8());
    p.closeWriteChannel();
    p.waitForFinished(-1);
    const double ms = double(t.nsecsElapsed()) / 1e6;
    if (p.exitCode() != 0 || !QFile::exists(out)) {
        std::fprintf(stderr, "sqlite3 failed: %s\n", p.readAllStandardError().constData());
        return -1;
    }
    return ms;
}

// libxlsxwriter alone: every cell of the same rows written as a string.
double bareXlsx(const QString& db, const QString& out, qint64 limit, int cols) {
    sqlite3* h = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(db).constData(), &h, SQLITE_OPEN_READONLY, nullptr) !=
        SQLITE_OK)
        return -1;
    sqlite3_stmt* st = nullptr;
    const QByteArray sql = "SELECT * FROM t ORDER BY rowid LIMIT " + QByteArray::number(limit);
    sqlite3_prepare_v2(h, sql.constData(), -1, &st, nullptr);
    QElapsedTimer t;
    t.start();
    lxw_workbook_options opts{};
    opts.constant_memory = LXW_TRUE;
    const QByteArray file = QFile::encodeName(out);
    lxw_workbook* wb = workbook_new_opt(file.constData(), &opts);
    lxw_worksheet* ws = workbook_add_worksheet(wb, nullptr);
    for (int c = 0; c < cols; ++c)
        worksheet_write_string(ws, 0, lxw_col_t(c), sqlite3_column_name(st, c), nullptr);
    lxw_row_t row = 1;
    while (sqlite3_step(st) == SQLITE_ROW) {
        for (int c = 0; c < cols; ++c) {
            const auto* s = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
            if (s) worksheet_write_string(ws, row, lxw_col_t(c), s, nullptr);
        }
        ++row;
    }
    const bool ok = workbook_close(wb) == LXW_NO_ERROR;
    const double ms = double(t.nsecsElapsed()) / 1e6;
    sqlite3_finalize(st);
    sqlite3_close(h);
    return ok ? ms : -1;
}

void report(const char* name, qint64 rows, double ms, double base, const Mem& before,
            const Mem& after) {
    std::printf("bench %s rows=%lld ms=%.1f baseline_ms=%.1f ratio=%.2f rss_before_kb=%ld "
                "peak_kb=%ld mem_ratio=%.2f\n",
                name, rows, ms, base, base > 0 ? ms / base : 0.0, before.rssKb, after.hwmKb,
                before.rssKb > 0 ? double(after.hwmKb) / double(before.rssKb) : 0.0);
    std::fflush(stdout);
}

// One export of all columns, timed, with the peak of its resident size.
double timedExport(const MemDataSet& ds, const QString& path, TExportFormat format, Mem* before,
                   Mem* after) {
    TExportOptions o;
    o.format = format;
    for (int c = 0; c < ds.fieldCount(); ++c) o.fields.append({c, ds.field(c)->displayLabel()});
    // Free heap pages left by earlier work would otherwise absorb the export's allocations
    // without any growth of the resident size.
    malloc_trim(0);
    resetPeak();
    *before = memNow();
    QElapsedTimer t;
    t.start();
    const int n = ExportDataSet(ds, path, o, {});
    const double ms = double(t.nsecsElapsed()) / 1e6;
    *after = memNow();
    QFile::remove(path);
    return n == ds.recordCount() ? ms : -1;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    qint64 rows = 1000000;
    qint64 xlsxRows = 200000;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--rows")) rows = args[i + 1].toLongLong();
        if (args[i] == QLatin1String("--xlsx-rows")) xlsxRows = args[i + 1].toLongLong();
    }
    xlsxRows = std::min(xlsxRows, rows);

    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("register.db"));
    if (!makeDb(db, rows)) {
        std::fprintf(stderr, "cannot build %s\n", qPrintable(db));
        return 1;
    }
    Mem before, after;
    {
        MemDataSet ds;
        if (!loadDataSet(ds, db, rows)) return 1;

        const QString csv = dir.filePath(QStringLiteral("out.csv"));
        const double csvBase = sqliteShell(db, "csv", dir.filePath(QStringLiteral("base.csv")), rows);
        const double csvMs = timedExport(ds, csv, TExportFormat::Csv, &before, &after);
        QFile::remove(dir.filePath(QStringLiteral("base.csv")));
        report("export_csv", rows, csvMs, csvBase, before, after);

        const QString html = dir.filePath(QStringLiteral("out.html"));
        const double htmlBase =
            sqliteShell(db, "html", dir.filePath(QStringLiteral("base.html")), rows);
        const double htmlMs = timedExport(ds, html, TExportFormat::Html, &before, &after);
        QFile::remove(dir.filePath(QStringLiteral("base.html")));
        report("export_html", rows, htmlMs, htmlBase, before, after);
    }
    {
        // The .xlsx run on its own smaller list, so its memory figures are those of that list.
        MemDataSet ds;
        if (!loadDataSet(ds, db, xlsxRows)) return 1;
        const double base =
            bareXlsx(db, dir.filePath(QStringLiteral("base.xlsx")), xlsxRows, ds.fieldCount());
        const double ms = timedExport(ds, dir.filePath(QStringLiteral("out.xlsx")),
                                      TExportFormat::Xlsx, &before, &after);
        report("export_xlsx", xlsxRows, ms, base, before, after);
    }
    return 0;
}
