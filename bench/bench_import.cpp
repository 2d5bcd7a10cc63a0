// corvane-bench-import: the import's reading and storing of a large sheet.
//
//   corvane-bench-import [--rows N] [--xlsx FILE]
//
// Measures on N rows (100,000 by default):
//   import_read_xlsx  TWorkbook::ReadRows over an .xlsx of 16 columns (texts through shared
//                     strings, numbers, a date column) written by libxlsxwriter;
//                     baseline: `unzip -p` inflating the same file to /dev/null; with --xlsx
//                     the sheet is kept in FILE and reused by the next run with the same N
//   import_store      StoreClientRows of N preview rows (every column of a customer filled but
//                     Id and LookId) into the empty client table of a new SQLite register;
//                     baseline: the sqlite3 shell's `.import --csv` of the same rows, Id and
//                     LookId filled, into the client table of another new register
// Output: bench <name> rows=<N> ms=<ms> baseline_ms=<ms> ratio=<r>
#include "customers/Bizobjs.h"
#include "customers/ClientImport.h"
#include "data/Database.h"
#include "data/Errors.h"
#include "data/RecordSet.h"
#include "db/Schema.h"
#include "grid/WorkbookReader.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include <cstdio>

namespace {

// Width of the sheet: writeSheet sizes its header array with it and fills columns 0 to 15 of each
// data row to match.
constexpr int kCols = 16;

// Eight streets, picked with i % 8 in both writeSheet and clientRow, so the sheet and the preview
// rows share addresses; kModels has five, picked with i % 5.
const char* const kStreets[] = {"西湖大道", "延安路", "体育场路", "庆春路", "文三路",
                                "莫干山路", "钱江路", "秋涛路"};
const char* const kModels[] = {"KFR-25GW", "KFR-35GW/BP", "KFR-51LW", "KFR-72LW/SD", "KF-26GW"};

// A customer sheet as the shops send it: a header line, then per row texts (a few repeating, as
// shared strings do in real files), numbers and a purchase date.
bool writeSheet(const QString& path, qint64 rows) {
    const QByteArray file = QFile::encodeName(path);
    lxw_workbook* wb = workbook_new(file.constData());
    if (!wb) return false;
    // benchReadXlsx takes the first sheet by position, so this name is never looked up.
    lxw_worksheet* ws = workbook_add_worksheet(wb, "客户");
    lxw_format* dateFmt = workbook_add_format(wb);
    // Column 11 gets this format, which makes it the sheet's date column rather than a bare
    // number.
    format_set_num_format(dateFmt, "yyyy-mm-dd");
    const char* const head[kCols] = {"编号", "姓名", "电话", "手机",  "地址",  "邮编",
                                     "品牌", "型号", "数量", "单价",  "金额",  "购买日期",
                                     "商场", "安装工", "备注", "类别"};
    for (int c = 0; c < kCols; ++c) worksheet_write_string(ws, 0, lxw_col_t(c), head[c], nullptr);
    // Row 0 holds the header, so data row i lands on sheet row i + 1; benchReadXlsx requires
    // exactly rows callbacks, so the header line must not reach its callback.
    for (qint64 i = 0; i < rows; ++i) {
        const auto r = lxw_row_t(i + 1);
        const QByteArray name = QStringLiteral("客户%1").arg(i).toUtf8();
        // Phone numbers and zip codes are written as strings, not numbers, so they go through the
        // shared strings like the names; for i = 2 the phone is 57100000014.
        const QByteArray tel = QByteArray::number(57100000000LL + i * 7);
        const QByteArray mobile = QByteArray::number(13800000000LL + i);
        const QByteArray addr = QStringLiteral("%1%2号").arg(QString::fromUtf8(kStreets[i % 8])).arg(i % 997).toUtf8();
        const QByteArray zip = QByteArray::number(310000 + i % 100);
        const double qty = double(1 + i % 3);
        const double price = 2000 + double(i % 300) * 10.5;
        worksheet_write_number(ws, r, 0, double(i + 1), nullptr);
        worksheet_write_string(ws, r, 1, name.constData(), nullptr);
        worksheet_write_string(ws, r, 2, tel.constData(), nullptr);
        worksheet_write_string(ws, r, 3, mobile.constData(), nullptr);
        worksheet_write_string(ws, r, 4, addr.constData(), nullptr);
        worksheet_write_string(ws, r, 5, zip.constData(), nullptr);
        worksheet_write_string(ws, r, 6, i % 2 ? "澄屿" : "远帆", nullptr);
        worksheet_write_string(ws, r, 7, kModels[i % 5], nullptr);
        worksheet_write_number(ws, r, 8, qty, nullptr);
        worksheet_write_number(ws, r, 9, price, nullptr);
        worksheet_write_number(ws, r, 10, qty * price, nullptr);
        // Year, month and day cycle independently; for i = 13 this gives 2010-02-14 (2005 + 5, 1 +
        // 1, 1 + 13).
        lxw_datetime d{int(2005 + i % 8), int(1 + i % 12), int(1 + i % 28), 0, 0, 0};
        worksheet_write_datetime(ws, r, 11, &d, dateFmt);
        worksheet_write_string(ws, r, 12, i % 3 ? "湖滨家电城" : "延安路电器行", nullptr);
        worksheet_write_string(ws, r, 13, i % 4 ? "周建平" : "吴海涛", nullptr);
        // Only every fifth row has a note, with a comma and quotes in it; the other rows leave
        // that cell unwritten.
        if (i % 5 == 0) worksheet_write_string(ws, r, 14, "挂机 1.5P, \"变频\"", nullptr);
        worksheet_write_string(ws, r, 15, "家用", nullptr);
    }
    // The file is only written out here, so this result is the one check on the whole sheet.
    return workbook_close(wb) == LXW_NO_ERROR;
}

// Baseline for the read: inflates every member of the archive and throws the bytes away; -1 when
// unzip does not finish or exits with an error.
double unzipToNull(const QString& path) {
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer t;
    t.start();
    p.start(QStringLiteral("unzip"), {QStringLiteral("-p"), path});
    if (!p.waitForFinished(-1) || p.exitCode() != 0) return -1;
    return double(t.nsecsElapsed()) / 1e6;
}

void report(const char* name, qint64 rows, double ms, double base) {
    std::printf("bench %s rows=%lld ms=%.1f baseline_ms=%.1f ratio=%.2f\n", name, rows, ms, base,
                base > 0 ? ms / base : 0.0);
    std::fflush(stdout);
}

// keep: an existing sheet of that many rows is read again rather than written (for profiling).
int benchReadXlsx(const QString& path, qint64 rows, bool keep) {
    // With keep and an existing file the sheet is not written again; a kept file made for another
    // N fails the row count below.
    if (!(keep && QFile::exists(path)) && !writeSheet(path, rows)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return 1;
    }
    const double base = unzipToNull(path);
    qint64 seen = 0;
    QElapsedTimer t;
    t.start();
    try {
        // The timing covers opening the workbook and listing its sheets as well as the rows.
        TWorkbook wb(path);
        const QString sheet = wb.SheetNames().value(0);
        // The callback only counts; returning true asks for the next row.
        wb.ReadRows(sheet, [&](const QVariantList&) {
            ++seen;
            return true;
        });
    } catch (const AppError& e) {
        std::fprintf(stderr, "read failed: %s\n", qPrintable(e.message()));
        return 1;
    }
    const double ms = double(t.nsecsElapsed()) / 1e6;
    if (seen != rows) {
        std::fprintf(stderr, "read %lld rows of %lld\n", seen, rows);
        return 1;
    }
    report("import_read_xlsx", rows, ms, base);
    return 0;
}

// One preview row's values, in the column order of table client (Id and LookId left out).
struct ClientRow {
    QString name, addr, tel, zip, machineNo, innerNo, outerNo, brand;
    qint64 qty;
    double price;
    QDateTime fixDate;
    QString fixman;
    double useArea;
    QDateTime buyDate;
    QString shop, invoiceNo, note;
};

// Every value comes from i alone, so the CSV and the preview hold the same data; for i = 5 the
// brand is the odd one, the note is set (5 % 5 == 0), BuyDate is 2005-01-06 and FixDate two days
// later at 14:00 (9 + 5 % 8).
ClientRow clientRow(qint64 i) {
    const QDateTime buy(QDate(2005, 1, 1).addDays(i % 2900), QTime(0, 0));
    return {QStringLiteral("客户%1").arg(i),
            QStringLiteral("%1%2号").arg(QString::fromUtf8(kStreets[i % 8])).arg(i % 997),
            QString::number(13800000000LL + i),
            QString::number(310000 + i % 100),
            QStringLiteral("M%1").arg(i, 8, 10, QLatin1Char('0')),
            QStringLiteral("N%1").arg(i * 3, 9, 10, QLatin1Char('0')),
            QStringLiteral("W%1").arg(i * 7, 9, 10, QLatin1Char('0')),
            QString::fromUtf8(i % 2 ? "澄屿" : "远帆"),
            1 + i % 3,
            2000 + double(i % 300) * 10.5,
            buy.addDays(2).addSecs(3600 * (9 + i % 8)),
            QString::fromUtf8(i % 4 ? "周建平" : "吴海涛"),
            double(10 + i % 40),
            buy,
            QString::fromUtf8(i % 3 ? "湖滨家电城" : "延安路电器行"),
            QStringLiteral("F%1").arg(i, 10, 10, QLatin1Char('0')),
            i % 5 ? QString() : QStringLiteral("挂机 1.5P, \"变频\"")};
}

// Quotes a cell only when it holds a comma, quote or line break, doubling inner quotes, so the
// note becomes "挂机 1.5P, ""变频""".
QString csvField(const QString& s) {
    if (!s.contains(u',') && !s.contains(u'"') && !s.contains(u'\n')) return s;
    QString q = s;
    q.replace(u'"', QStringLiteral("\"\""));
    return u'"' + q + u'"';
}

// Dates go into the CSV as text in this pattern.
QString dbDate(const QDateTime& d) { return d.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }

// No header line: the shell's .import into the existing client table stores every line as a row;
// Id is i + 1 and LookId its ten-digit zero-padded form, such as 0000000001.
bool writeClientCsv(const QString& path, qint64 rows) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    for (qint64 i = 0; i < rows; ++i) {
        const ClientRow c = clientRow(i);
        const QStringList cells{QString::number(i + 1), QStringLiteral("%1").arg(i + 1, 10, 10, QLatin1Char('0')),
                                c.name, c.addr, c.tel, c.zip, c.machineNo, c.innerNo, c.outerNo,
                                c.brand, QString::number(c.qty), QString::number(c.price),
                                dbDate(c.fixDate), c.fixman, QString::number(c.useArea),
                                dbDate(c.buyDate), c.shop, c.invoiceNo, c.note};
        QString line;
        for (const QString& cell : cells) {
            if (!line.isEmpty()) line += u',';
            line += csvField(cell);
        }
        line += u'\n';
        f.write(line.toUtf8());
    }
    return true;
}

// Each row is appended, its fields set and posted in turn; Id and LookId are left unset, and
// NoteFld is set only on rows that have a note.
void fillPreview(TClientSet& set, qint64 rows) {
    MemDataSet* ds = set.DataSet();
    for (qint64 i = 0; i < rows; ++i) {
        const ClientRow c = clientRow(i);
        ds->append();
        set.NameFld()->setString(c.name);
        set.AddrFld()->setString(c.addr);
        set.TelFld()->setString(c.tel);
        set.ZipFld()->setString(c.zip);
        set.MachineNoFld()->setString(c.machineNo);
        set.InnerNoFld()->setString(c.innerNo);
        set.OuterNoFld()->setString(c.outerNo);
        set.BrandFld()->setString(c.brand);
        set.QtyFld()->setInteger(c.qty);
        set.PriceFld()->setFloat(c.price);
        set.FixDateFld()->setDateTime(c.fixDate);
        set.FixmanFld()->setString(c.fixman);
        set.UseAreaFld()->setFloat(c.useArea);
        set.BuyDateFld()->setDateTime(c.buyDate);
        set.ShopFld()->setString(c.shop);
        set.InvoiceNoFld()->setString(c.invoiceNo);
        if (!c.note.isEmpty()) set.NoteFld()->setString(c.note);
        ds->post();
    }
}

// The target path goes in as Data Source; the rest of the string is fixed text handed to
// GlobalDatabase->Connect.
QString jetConnection(const QString& path) {
    return QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Mode = ReadWrite;Jet OLEDB:Database "
                          "Password=;Data Source=%1;Persist Security Info=True")
        .arg(path);
}

// Two new registers are made from the same schema: one for the shell baseline, one for
// StoreClientRows.
int benchStore(const QString& dir, qint64 rows) {
    const QString target = dir + QStringLiteral("/store.db");
    const QString shellDb = dir + QStringLiteral("/shell.db");
    const QString csv = dir + QStringLiteral("/clients.csv");
    QString error;
    if (!createSqliteDatabase(target, &error) || !createSqliteDatabase(shellDb, &error) ||
        !writeClientCsv(csv, rows)) {
        std::fprintf(stderr, "cannot prepare the registers: %s\n", qPrintable(error));
        return 1;
    }

    QProcess p;
    QElapsedTimer t;
    t.start();
    // The dot command is passed as an argument after the database, so sqlite3 runs it and exits
    // without reading stdin.
    p.start(QStringLiteral("/usr/bin/sqlite3"),
            {QStringLiteral("-batch"), shellDb, QStringLiteral(".import --csv %1 client").arg(csv)});
    if (!p.waitForFinished(-1) || p.exitCode() != 0) {
        std::fprintf(stderr, "sqlite3 .import failed: %s\n", p.readAllStandardError().constData());
        return 1;
    }
    const double base = double(t.nsecsElapsed()) / 1e6;

    // The data layer must be connected to the target register before a TClientSet is made.
    if (!GlobalDatabase->Connect(jetConnection(target))) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(target));
        return 1;
    }
    double ms = -1;
    qint64 stored = 0;
    try {
        TClientSet set;
        // Opening the set and filling the preview come before the timer restarts, so only
        // StoreClientRows is timed.
        set.OpenById(-1);
        fillPreview(set, rows);
        t.restart();
        // The progress callback is given but does nothing.
        StoreClientRows(set, [](int, int) {});
        ms = double(t.nsecsElapsed()) / 1e6;
        // client started empty, so its row count is the number of rows stored.
        QSqlQuery q(GlobalDatabase->sqlDatabase());
        if (q.exec(QStringLiteral("select count(*) from client")) && q.next())
            stored = q.value(0).toLongLong();
    } catch (const AppError& e) {
        std::fprintf(stderr, "store failed: %s\n", qPrintable(e.message()));
        return 1;
    }
    GlobalDatabase->SetConnected(false);
    if (stored != rows) {
        std::fprintf(stderr, "stored %lld rows of %lld\n", stored, rows);
        return 1;
    }
    report("import_store", rows, ms, base);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    qint64 rows = 100000;
    const QStringList args = app.arguments();
    // indexOf must be above 0 because index 0 is the program; a trailing --rows with no value
    // keeps the default.
    const int at = int(args.indexOf(QStringLiteral("--rows")));
    if (at > 0 && at + 1 < args.size()) rows = args[at + 1].toLongLong();

    const int xlsxAt = int(args.indexOf(QStringLiteral("--xlsx")));
    // keep holds only when --xlsx has a value after it, and that value is then the sheet's path.
    const bool keep = xlsxAt > 0 && xlsxAt + 1 < args.size();

    // --only read|store runs one of the two (for profiling).
    const int onlyAt = int(args.indexOf(QStringLiteral("--only")));
    const QString only = onlyAt > 0 && onlyAt + 1 < args.size() ? args[onlyAt + 1] : QString();

    QTemporaryDir dir;
    int rc = 0;
    // rc starts at 0, so with --only store the read is skipped and the store still runs; a failed
    // read skips the store.
    if (only.isEmpty() || only == QStringLiteral("read"))
        rc = benchReadXlsx(keep ? args[xlsxAt + 1] : dir.filePath(QStringLiteral("customers.xlsx")),
                           rows, keep);
    // The data layer is set up only around the store benchmark; the read needs none of it.
    InitDataLayer();
    if (rc == 0 && (only.isEmpty() || only == QStringLiteral("store"))) rc = benchStore(dir.path(), rows);
    FinalizeDataLayer();
    return rc;
}
