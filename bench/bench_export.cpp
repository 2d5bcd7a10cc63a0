// corvane-bench-export: the export wizard's CSV writer on a large register.
//
//   corvane-bench-export [--rows N]
//
// Fills a data set in memory with N customer-like rows (Id, Name, Addr, Tel, Price, Day, Note)
// and measures:
//   export_csv   ExportDataSet to CSV (UTF-8), all seven columns; baseline: the same cell texts
//                written through a plain QFile loop with the separators, no quoting or staging
// Output: bench <name> rows=<N> ms=<ms> baseline_ms=<ms> ratio=<r> rss_before_kb=.. rss_after_kb=..
#include "data/MemDataSet.h"
#include "grid/DataExport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cstdio>

namespace {

long peakRssKb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

void fill(MemDataSet& ds, qint64 rows) {
    ds.addField(FieldKind::Integer, "Id", QStringLiteral("用户编码"));
    ds.addField(FieldKind::WideText, "Name", QStringLiteral("用户名称"));
    ds.addField(FieldKind::WideText, "Addr", QStringLiteral("地址"));
    ds.addField(FieldKind::WideText, "Tel", QStringLiteral("电话"));
    ds.addField(FieldKind::Float, "Price", QStringLiteral("单价"));
    ds.addField(FieldKind::DateTime, "Day", QStringLiteral("购买日期"));
    ds.addField(FieldKind::LongText, "Note", QStringLiteral("备注"));
    ds.beginLoad(std::size_t(rows));
    const QByteArray note = QStringLiteral("挂机 1.5P, \"变频\"").toUtf8();
    const NaiveMsecs day0 = naiveMsecsOfDate(QDate(2010, 1, 1));
    for (qint64 i = 0; i < rows; ++i) {
        ds.appendLoadRow();
        ds.loadInteger(0, i + 1);
        const QByteArray name = QStringLiteral("客户%1").arg(i).toUtf8();
        const QByteArray addr = QStringLiteral("中山路%1号, %2室").arg(i % 997).arg(i % 31).toUtf8();
        const QByteArray tel = QByteArray::number(13800000000LL + i);
        ds.loadText(1, name.constData(), std::size_t(name.size()));
        ds.loadText(2, addr.constData(), std::size_t(addr.size()));
        ds.loadText(3, tel.constData(), std::size_t(tel.size()));
        ds.loadFloat(4, 2000 + double(i % 300) * 10.5);
        ds.loadDateTime(5, day0 + (i % 4000) * 86400000LL);
        if (i % 3 == 0) ds.loadText(6, note.constData(), std::size_t(note.size()));
    }
    ds.endLoad();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    qint64 rows = 1000000;
    const QStringList args = app.arguments();
    const int at = int(args.indexOf("--rows"));
    if (at > 0 && at + 1 < args.size()) rows = args[at + 1].toLongLong();

    MemDataSet ds;
    fill(ds, rows);
    QTemporaryDir dir;
    const int cols = ds.fieldCount();

    QElapsedTimer t;
    t.start();
    {
        QFile f(dir.filePath("base.csv"));
        if (!f.open(QIODevice::WriteOnly)) return 1;
        const int n = ds.recordCount();
        for (int r = 0; r < n; ++r) {
            QString line;
            for (int c = 0; c < cols; ++c) {
                line += ds.cellText(r, c);
                line += u',';
            }
            line += QStringLiteral("\r\n");
            f.write(line.toUtf8());
        }
    }
    const double base = double(t.nsecsElapsed()) / 1e6;

    TExportOptions o;
    o.format = TExportFormat::Csv;
    for (int c = 0; c < cols; ++c) o.fields.append({c, ds.field(c)->displayLabel()});
    const long rssBefore = peakRssKb();
    t.restart();
    ExportDataSet(ds, dir.filePath("export.csv"), o, {});
    const double ms = double(t.nsecsElapsed()) / 1e6;
    const long rssAfter = peakRssKb();
    std::printf("bench export_csv rows=%lld ms=%.3f baseline_ms=%.3f ratio=%.2f rss_before_kb=%ld "
                "rss_after_kb=%ld\n",
                rows, ms, base, base > 0 ? ms / base : 0.0, rssBefore, rssAfter);
    return 0;
}
