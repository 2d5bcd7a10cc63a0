// corvane-bench-report: the band-report engine on large lists.
//
//   corvane-bench-report [--rows N] [--first-page-rows N] [--customers N] [--keep DIR]
//
// --keep writes the PDFs (the report's and the baseline's) into DIR for looking at them.
// Data sets are filled in memory (no database), the designs are the starter designs of the
// schema library:
//   report_pdf            the customer list (design 2: brand groups, subtotals, a total, page N
//                         of M) over N rows (10,000), sorted by brand so groups run long, laid out
//                         and written to PDF; baseline: a plain QPdfWriter loop drawing the same
//                         strings in the same fonts at the same positions on as many pages (taken
//                         from the laid-out pages beforehand, not timed). Also the sizes of both
//                         files and their ratio.
//   report_first_page     the customer list over 100,000 rows: the time until the first page is
//                         handed out, against the time of the whole layout (the same run).
//   report_master_detail  the customer card (design 1) over N customers (10,000) with five
//                         repairs each, linked ClientId = Id, laid out and written to PDF;
//                         baseline as for report_pdf.
// Output: bench <name> rows=<N> ms=<ms> baseline_ms=<ms> ratio=<r> [...]
#include "data/MemDataSet.h"
#include "data/NaiveDate.h"
#include "db/Schema.h"
#include "reports/ReportDoc.h"
#include "reports/ReportLayout.h"
#include "reports/ReportPaint.h"
#include "reports/ReportText.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <cstdio>

namespace {

const QStringList kBrands = {QStringLiteral("格力"), QStringLiteral("美的"), QStringLiteral("海尔"),
                             QStringLiteral("海信"), QStringLiteral("奥克斯"), QStringLiteral("志高"),
                             QStringLiteral("大金"), QStringLiteral("三菱电机")};

void loadString(MemDataSet& ds, int col, const QString& s) {
    const QByteArray u = s.toUtf8();
    ds.loadText(col, u.constData(), std::size_t(u.size()));
}

// Customer-like rows, brand by brand (the list groups on the brand and reads the set in order).
void fillCustomers(MemDataSet& ds, int rows) {
    const char* names[] = {"Id", "LookId", "Name", "Addr", "Tel", "Zip", "MachineNo", "InnerNo",
                           "OuterNo", "Brand", "Qty", "Price", "FixDate", "Fixman", "UseArea",
                           "BuyDate", "Shop", "InvoiceNo", "Note"};
    const FieldKind kinds[] = {FieldKind::Integer, FieldKind::WideText, FieldKind::WideText,
                               FieldKind::WideText, FieldKind::WideText, FieldKind::WideText,
                               FieldKind::WideText, FieldKind::WideText, FieldKind::WideText,
                               FieldKind::WideText, FieldKind::Integer, FieldKind::Float,
                               FieldKind::DateTime, FieldKind::WideText, FieldKind::Float,
                               FieldKind::DateTime, FieldKind::WideText, FieldKind::WideText,
                               FieldKind::LongText};
    for (int c = 0; c < 19; ++c) ds.addField(kinds[c], QString::fromLatin1(names[c]));
    const NaiveMsecs day0 = naiveMsecsOfDate(QDate(2010, 1, 1));
    ds.beginLoad(std::size_t(rows));
    const int perBrand = (rows + int(kBrands.size()) - 1) / int(kBrands.size());
    for (int i = 0; i < rows; ++i) {
        ds.appendLoadRow();
        ds.loadInteger(0, i + 1);
        loadString(ds, 1, QStringLiteral("K%1").arg(i + 1, 6, 10, QLatin1Char('0')));
        loadString(ds, 2, QStringLiteral("客户%1").arg(i + 1));
        // Every seventh address is long enough to wrap in the list's column.
        loadString(ds, 3, i % 7 == 0 ? QStringLiteral("江苏省南京市鼓楼区中山北路%1号银河大厦%2楼%3室（北门进）")
                                           .arg(i % 997).arg(i % 31).arg(i % 17)
                                     : QStringLiteral("中山路%1号, %2室").arg(i % 997).arg(i % 31));
        loadString(ds, 4, QString::number(13800000000LL + i));
        loadString(ds, 5, QStringLiteral("210%1").arg(i % 1000, 3, 10, QLatin1Char('0')));
        loadString(ds, 6, QStringLiteral("KFR-%1GW").arg(26 + (i % 5) * 9));
        loadString(ds, 7, QStringLiteral("N%1").arg(i));
        loadString(ds, 8, QStringLiteral("W%1").arg(i));
        loadString(ds, 9, kBrands[std::min(int(kBrands.size()) - 1, i / perBrand)]);
        ds.loadInteger(10, 1 + i % 3);
        ds.loadFloat(11, 2000 + double(i % 300) * 10.5);
        ds.loadDateTime(12, day0 + (i % 4000 + 3) * 86400000LL);
        loadString(ds, 13, QStringLiteral("师傅%1").arg(i % 12));
        ds.loadFloat(14, 12 + i % 40);
        ds.loadDateTime(15, day0 + (i % 4000) * 86400000LL);
        loadString(ds, 16, QStringLiteral("苏宁%1店").arg(i % 20));
        loadString(ds, 17, QString::number(40000000 + i));
        if (i % 3 == 0) loadString(ds, 18, QStringLiteral("挂机 1.5P，变频，客户要求上门前电话联系。"));
    }
    ds.endLoad();
}

// perClient repairs of each customer, stored client by client.
void fillRepairs(MemDataSet& ds, int clients, int perClient) {
    const char* names[] = {"Id", "ClientId", "RepDate", "GoDate", "FixedDate", "Fixman", "Reason",
                           "Solution"};
    const FieldKind kinds[] = {FieldKind::Integer, FieldKind::Integer, FieldKind::DateTime,
                               FieldKind::DateTime, FieldKind::DateTime, FieldKind::WideText,
                               FieldKind::WideText, FieldKind::WideText};
    for (int c = 0; c < 8; ++c) ds.addField(kinds[c], QString::fromLatin1(names[c]));
    const NaiveMsecs day0 = naiveMsecsOfDate(QDate(2015, 1, 1));
    ds.beginLoad(std::size_t(clients) * std::size_t(perClient));
    int id = 0;
    for (int c = 0; c < clients; ++c)
        for (int r = 0; r < perClient; ++r) {
            ds.appendLoadRow();
            ds.loadInteger(0, ++id);
            ds.loadInteger(1, c + 1);
            const NaiveMsecs d = day0 + ((c * 7 + r * 30) % 3000) * 86400000LL;
            ds.loadDateTime(2, d);
            ds.loadDateTime(3, d + 86400000LL);
            ds.loadDateTime(4, d + 2 * 86400000LL);
            loadString(ds, 5, QStringLiteral("师傅%1").arg((c + r) % 12));
            loadString(ds, 6, r % 2 ? QStringLiteral("不制冷，室外机不启动") : QStringLiteral("漏水"));
            loadString(ds, 7, r % 2 ? QStringLiteral("更换启动电容，补充冷媒后试机正常") : QStringLiteral("疏通排水管"));
        }
    ds.endLoad();
}

QByteArray starterDesign(int id) {
    for (const StarterDesign& d : starterDesigns())
        if (d.id == id) return schemaFileBytes(d.file);
    return {};
}

TReportData reportData(const MemDataSet* d0, const MemDataSet* d1) {
    TReportData data;
    data.dataSets.append({QStringLiteral("d0"), d0, {}, {}, {}});
    if (d1)
        data.dataSets.append({QStringLiteral("d1"), d1, QStringLiteral("d0"), QStringLiteral("Id"),
                              QStringLiteral("ClientId")});
    data.variable = [](const QString& name) -> std::optional<QString> {
        if (name.compare(QLatin1String("u_Company"), Qt::CaseInsensitive) == 0)
            return QStringLiteral("澄屿空调销售安装维修服务中心");
        return std::nullopt;
    };
    return data;
}

// One line of text as the baseline draws it: the report's own placement, worked out beforehand.
struct PlainText {
    QPointF at;
    int font; // index into PlainPages::fonts
    QString text;
};

struct PlainPages {
    QList<QFont> fonts;
    QList<QSizeF> sizesMm;
    QList<QList<PlainText>> pages;
};

// The texts of the laid-out pages with the positions the page painter gives them.
PlainPages plainTexts(const QList<TLaidOutPage>& laidOut) {
    PlainPages out;
    QList<TFontSpec> specs;
    for (const TLaidOutPage& page : laidOut) {
        out.sizesMm.append(QSizeF(page.width / 10.0, page.height / 10.0));
        QList<PlainText>& texts = out.pages.emplaceBack();
        for (const TPageItem& it : page.items) {
            if (it.kind != TPageItem::Kind::Text || it.lines.isEmpty()) continue;
            int f = int(specs.indexOf(it.font));
            if (f < 0) {
                specs.append(it.font);
                out.fonts.append(ReportFont(it.font));
                f = int(specs.size()) - 1;
            }
            const double lh = it.lineHeight > 0 ? it.lineHeight : LineHeight(it.font);
            double top = it.rect.top();
            if (it.align & Qt::AlignVCenter) top += (it.rect.height() - lh * it.lines.size()) / 2;
            else if (it.align & Qt::AlignBottom) top += it.rect.height() - lh * it.lines.size();
            const double ascent = lh - (LineHeight(it.font) - AscentOf(it.font));
            for (int i = 0; i < it.lines.size(); ++i) {
                const double w = TextWidth(it.font, it.lines[i]);
                const double inner = it.rect.width() - 2 * it.padding;
                double x = it.rect.left() + it.padding;
                if (it.align & Qt::AlignHCenter) x += (inner - w) / 2;
                else if (it.align & Qt::AlignRight) x += inner - w;
                texts.append({QPointF(x, top + i * lh + ascent), f, it.lines[i]});
            }
        }
    }
    return out;
}

// The baseline: QPdfWriter at 254 dpi (a device pixel is 0.1 mm), one drawText per line.
double plainPdf(const PlainPages& plain, const QString& path) {
    QElapsedTimer t;
    t.start();
    {
        QPdfWriter pdf(path);
        pdf.setResolution(254);
        pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
        pdf.setPageSize(QPageSize(plain.sizesMm.value(0, QSizeF(210, 297)), QPageSize::Millimeter));
        QPainter p(&pdf);
        for (int i = 0; i < plain.pages.size(); ++i) {
            if (i > 0) {
                pdf.setPageSize(QPageSize(plain.sizesMm[i], QPageSize::Millimeter));
                pdf.newPage();
            }
            int font = -1;
            for (const PlainText& t : plain.pages[i]) {
                if (t.font != font) {
                    p.setFont(plain.fonts[t.font]);
                    font = t.font;
                }
                p.drawText(t.at, t.text);
            }
        }
        p.end();
    }
    return double(t.nsecsElapsed()) / 1e6;
}

QString keepDir;

qint64 fileKb(const QString& path) { return (QFileInfo(path).size() + 512) / 1024; }

// Layout and PDF of one report against the plain loop over the same texts.
void benchPdf(const char* name, int rows, const TReportDoc& doc, const TReportData& data,
              const QTemporaryDir& dir) {
    const QString out = dir.filePath(QStringLiteral("%1.pdf").arg(QLatin1String(name)));
    const QString base = dir.filePath(QStringLiteral("%1-base.pdf").arg(QLatin1String(name)));
    QElapsedTimer t;
    t.start();
    const QList<TLaidOutPage> pages = LayoutReport(doc, data);
    const double layoutMs = double(t.nsecsElapsed()) / 1e6;
    WritePdf(pages, out);
    const double ms = double(t.nsecsElapsed()) / 1e6;
    const PlainPages plain = plainTexts(pages);
    const double baseMs = plainPdf(plain, base);
    const qint64 kb = fileKb(out), baseKb = fileKb(base);
    std::printf("bench %s rows=%d ms=%.1f baseline_ms=%.1f ratio=%.2f layout_ms=%.1f pages=%lld "
                "pdf_kb=%lld baseline_pdf_kb=%lld size_ratio=%.2f\n",
                name, rows, ms, baseMs, baseMs > 0 ? ms / baseMs : 0.0, layoutMs,
                qlonglong(pages.size()), kb, baseKb, baseKb > 0 ? double(kb) / double(baseKb) : 0.0);
    std::fflush(stdout);
    if (!keepDir.isEmpty()) {
        QFile::remove(keepDir + u'/' + QFileInfo(out).fileName());
        QFile::remove(keepDir + u'/' + QFileInfo(base).fileName());
        QFile::rename(out, keepDir + u'/' + QFileInfo(out).fileName());
        QFile::rename(base, keepDir + u'/' + QFileInfo(base).fileName());
    }
    QFile::remove(out);
    QFile::remove(base);
}

} // namespace

int main(int argc, char** argv) {
    // Fonts need a GUI application; no window is ever shown.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    int rows = 10000, firstPageRows = 100000, customers = 10000;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--rows")) rows = args[i + 1].toInt();
        if (args[i] == QLatin1String("--first-page-rows")) firstPageRows = args[i + 1].toInt();
        if (args[i] == QLatin1String("--customers")) customers = args[i + 1].toInt();
        if (args[i] == QLatin1String("--keep")) keepDir = args[i + 1];
    }
    QTemporaryDir dir;
    const TReportDoc list = LoadReport(starterDesign(2));
    const TReportDoc card = LoadReport(starterDesign(1));
    {
        MemDataSet d0;
        fillCustomers(d0, rows);
        benchPdf("report_pdf", rows, list, reportData(&d0, nullptr), dir);
    }
    {
        MemDataSet d0;
        fillCustomers(d0, firstPageRows);
        const TReportData data = reportData(&d0, nullptr);
        QElapsedTimer t;
        double firstMs = -1;
        t.start();
        const QList<TLaidOutPage> pages = LayoutReport(list, data, [&](const TLaidOutPage&) {
            if (firstMs < 0) firstMs = double(t.nsecsElapsed()) / 1e6;
            return true;
        });
        const double ms = double(t.nsecsElapsed()) / 1e6;
        std::printf("bench report_first_page rows=%d ms=%.1f baseline_ms=%.1f ratio=%.3f pages=%lld\n",
                    firstPageRows, firstMs, ms, ms > 0 ? firstMs / ms : 0.0, qlonglong(pages.size()));
        std::fflush(stdout);
    }
    {
        MemDataSet d0, d1;
        fillCustomers(d0, customers);
        fillRepairs(d1, customers, 5);
        benchPdf("report_master_detail", customers, card, reportData(&d0, &d1), dir);
    }
    return 0;
}
