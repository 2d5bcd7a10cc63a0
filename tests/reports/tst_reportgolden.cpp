// The starter designs laid out over fixed data, page by page, against committed dumps: any
// change in what a print shows (a text, a position, a line break) shows up here as a readable
// difference. The font is pinned: fontconfig sees nothing but WenQuanYi. Also the PDF of the
// list: its pages, its page numbers and its embedded Chinese font.
#include "data/MemDataSet.h"
#include "db/Schema.h"
#include "reports/ReportDoc.h"
#include "reports/ReportLayout.h"
#include "reports/ReportPaint.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The CORVANE_SOURCE_DIR environment variable overrides the source path compiled into the test, so
// the committed dumps can be read from, or written into, another checkout.
QString goldenDir() {
    return qEnvironmentVariable("CORVANE_SOURCE_DIR", QStringLiteral(CORVANE_TEST_SOURCE_DIR)) +
           QStringLiteral("/tests/reports/golden");
}

// Fields are added in list order, so value c of each row loads into field c. A QVariant() in a
// row, or a row shorter than the field list, leaves that field unloaded for the row.
std::unique_ptr<MemDataSet> makeSet(const QList<std::pair<QString, FieldKind>>& fields, const QList<QVariantList>& rows) {
    auto ds = std::make_unique<MemDataSet>();
    for (const auto& [name, kind] : fields) ds->addField(kind, name);
    // Rows are only appended between beginLoad and endLoad. Each appendLoadRow starts the row that
    // the following loadVariant calls fill.
    ds->beginLoad();
    for (const QVariantList& r : rows) {
        ds->appendLoadRow();
        for (int c = 0; c < r.size(); ++c)
            if (r[c].isValid()) ds->loadVariant(c, r[c]);
    }
    ds->endLoad();
    return ds;
}

const QList<std::pair<QString, FieldKind>> kClientFields = {
    {"Id", FieldKind::Integer},      {"LookId", FieldKind::WideText},   {"Name", FieldKind::WideText},
    {"Tel", FieldKind::WideText},    {"Addr", FieldKind::WideText},     {"Zip", FieldKind::WideText},
    {"MachineNo", FieldKind::WideText}, {"InnerNo", FieldKind::WideText}, {"OuterNo", FieldKind::WideText},
    {"FixDate", FieldKind::DateTime}, {"Fixman", FieldKind::WideText},  {"UseArea", FieldKind::Float},
    {"Brand", FieldKind::WideText},  {"Qty", FieldKind::Integer},       {"Price", FieldKind::Float},
    {"BuyDate", FieldKind::DateTime}, {"Shop", FieldKind::WideText},    {"InvoiceNo", FieldKind::WideText},
    {"Note", FieldKind::LongText}};

// Fixed customer data for the starter designs. The brand is brands[(i - 1) / 14], so rows 1–14,
// 15–28 and 29–40 get one brand each, and count must stay at most 42. Qty is i % 3 + 1, which
// cycles 2, 3, 1. Day i % 28 + 1 stays within 1..28. Only row 2 carries a Note long enough to
// wrap.
std::unique_ptr<MemDataSet> clients(int count = 40) {
    QList<QVariantList> rows;
    const QStringList brands = {QStringLiteral("格力"), QStringLiteral("美的"), QStringLiteral("海尔")};
    const QStringList names = {QStringLiteral("张伟"), QStringLiteral("王芳"), QStringLiteral("李娜"), QStringLiteral("刘强"),
                               QStringLiteral("陈静"), QStringLiteral("杨洋"), QStringLiteral("赵敏"), QStringLiteral("黄磊")};
    for (int i = 1; i <= count; ++i) {
        // Values follow kClientFields in order. LookId is i padded to ten digits (7 gives
        // "0000000007"), and Tel is a fixed prefix plus i padded to four digits.
        rows.append({i, QStringLiteral("%1").arg(i, 10, 10, QChar(u'0')), names[i % names.size()] + QString::number(i),
                     QStringLiteral("1380000%1").arg(i, 4, 10, QChar(u'0')),
                     QStringLiteral("厦门市思明区湖滨南路%1号").arg(i * 7), QStringLiteral("361000"),
                     QStringLiteral("KFR-35GW"), QVariant(), QVariant(), QDateTime(QDate(2025, 6, i % 28 + 1), QTime(0, 0)),
                     QStringLiteral("师傅%1").arg(i % 3), 25.0, brands[(i - 1) / 14], i % 3 + 1, 3199.0,
                     QDateTime(QDate(2025, 5, i % 28 + 1), QTime(0, 0)), QStringLiteral("湖滨店"), QVariant(),
                     i == 2 ? QVariant(QStringLiteral("客户要求下午上门，安装位置在阳台，需要加长铜管两米，并预留排水管走向，注意不要破坏外墙保温层。")) : QVariant()});
    }
    return makeSet(kClientFields, rows);
}

// Six repairs whose ClientId is i % 3 + 1, so clients 1, 2 and 3 each get two. Their dates step
// one day apart from 1 November, and Note is left unloaded.
std::unique_ptr<MemDataSet> repairsOf() {
    QList<QVariantList> rows;
    for (int i = 1; i <= 6; ++i)
        rows.append({i, i % 3 + 1, QDateTime(QDate(2025, 11, i), QTime(0, 0)), QDateTime(QDate(2025, 11, i + 1), QTime(0, 0)),
                     QDateTime(QDate(2025, 11, i + 2), QTime(0, 0)), QStringLiteral("师傅%1").arg(i), QStringLiteral("不制冷"),
                     QStringLiteral("加氟"), QVariant()});
    return makeSet({{"Id", FieldKind::Integer}, {"ClientId", FieldKind::Integer}, {"RepDate", FieldKind::DateTime},
                    {"GoDate", FieldKind::DateTime}, {"FixedDate", FieldKind::DateTime}, {"Fixman", FieldKind::WideText},
                    {"Reason", FieldKind::WideText}, {"Solution", FieldKind::WideText}, {"Note", FieldKind::LongText}},
                   rows);
}

// The summary sets' fields (whatever a design of 101-103 names reads as null when absent).
std::unique_ptr<MemDataSet> summary() {
    // Two fixed rows. The second FixedDate carries a 10:30 time, so the dumps also show a value
    // that is not midnight.
    return makeSet({{"Fixman", FieldKind::WideText}, {"Addr", FieldKind::WideText}, {"MachineNo", FieldKind::WideText},
                    {"Solution", FieldKind::WideText}, {"tQty", FieldKind::Float}, {"ClientName", FieldKind::WideText},
                    {"ClientAddr", FieldKind::WideText}, {"RepDate", FieldKind::DateTime}, {"GoDate", FieldKind::DateTime},
                    {"FixedDate", FieldKind::DateTime}, {"Reason", FieldKind::WideText}},
                   {{QStringLiteral("师傅1"), QStringLiteral("湖滨南路7号"), QStringLiteral("KFR-35GW"), QStringLiteral("加氟"), 3.0,
                     QStringLiteral("张伟1"), QStringLiteral("湖滨南路7号"), QDateTime(QDate(2025, 11, 1), QTime(0, 0)),
                     QDateTime(QDate(2025, 11, 2), QTime(0, 0)), QDateTime(QDate(2025, 11, 3), QTime(0, 0)), QStringLiteral("不制冷")},
                    {QStringLiteral("师傅2"), QStringLiteral("湖滨南路14号"), QStringLiteral("KFR-26GW"), QStringLiteral("清洗"), 2.0,
                     QStringLiteral("王芳2"), QStringLiteral("湖滨南路14号"), QDateTime(QDate(2025, 11, 4), QTime(0, 0)),
                     QDateTime(QDate(2025, 11, 5), QTime(0, 0)), QDateTime(QDate(2025, 11, 6), QTime(10, 30)), QStringLiteral("异响")}});
}

// The design bytes come from the starter design whose id matches; if none matches, bytes stays
// empty. d1, when given, is the detail of d0, linked by d0.Id = d1.ClientId.
QList<TLaidOutPage> layout(int id, MemDataSet* d0, MemDataSet* d1) {
    QByteArray bytes;
    for (const StarterDesign& d : starterDesigns())
        if (d.id == id) bytes = schemaFileBytes(d.file);
    TReportData data;
    TReportDataSet a;
    a.name = "d0";
    a.ds = d0;
    data.dataSets.append(a);
    if (d1) {
        TReportDataSet b;
        b.name = "d1";
        b.ds = d1;
        b.master = "d0";
        b.masterField = "Id";
        b.detailField = "ClientId";
        data.dataSets.append(b);
    }
    // Only these two user values resolve. Any other name gets nullopt, so its printed form is
    // decided by the layout code.
    data.variable = [](const QString& name) -> std::optional<QString> {
        if (name == "u_Company") return QStringLiteral("澄屿空调服务部");
        if (name == "u_Operator") return QStringLiteral("sa");
        return std::nullopt;
    };
    // A fixed "now" keeps any printed date or time the same on every run, so it does not break the
    // comparison with the dump.
    data.now = QDateTime(QDate(2026, 1, 15), QTime(10, 0));
    return LayoutReport(LoadReport(bytes), data);
}

// The page dumps are joined in page order, so a moved row shows up as a line difference on the
// page where it landed.
QString dump(const QList<TLaidOutPage>& pages) {
    QString out;
    for (const TLaidOutPage& p : pages) out += DumpPage(p);
    return out;
}

// First differing line with a little context on each side.
QString difference(const QString& expected, const QString& actual) {
    const QStringList e = expected.split(u'\n'), a = actual.split(u'\n');
    int i = 0;
    while (i < e.size() && i < a.size() && e[i] == a[i]) ++i;
    QString out = QStringLiteral("first difference at line %1\n").arg(i + 1);
    for (int k = std::max(0, i - 2); k < std::min(int(e.size()), i + 3); ++k) out += QStringLiteral("- %1\n").arg(e[k]);
    for (int k = std::max(0, i - 2); k < std::min(int(a.size()), i + 3); ++k) out += QStringLiteral("+ %1\n").arg(a[k]);
    return out;
}

// Waits up to 30 s and returns only standard output. If the tool is missing or fails, the result
// is empty and the calling assertion fails.
QString run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

class TstReportGolden : public QObject {
    Q_OBJECT
private slots:
    void starterDesigns_data();
    void starterDesigns();
    void listAsPdf();
};

// Each data tag also names its dump file, so "repair-summary" compares against
// golden/repair-summary.txt.
void TstReportGolden::starterDesigns_data() {
    QTest::addColumn<int>("id");
    QTest::newRow("customer-card") << 1;
    QTest::newRow("customer-list") << 2;
    QTest::newRow("install-summary") << 101;
    QTest::newRow("repair-summary") << 102;
    QTest::newRow("repair-records") << 103;
}

// Designs 101 and up get the summary set with no detail. Design 1 gets 3 clients and design 2 gets
// 40, each with the linked repairs.
void TstReportGolden::starterDesigns() {
    QFETCH(int, id);
    // Three cards are enough to show the card; the list needs its pages and groups.
    auto d0 = id >= 101 ? summary() : clients(id == 1 ? 3 : 40);
    auto d1 = id >= 101 ? nullptr : repairsOf();
    const QString actual = dump(layout(id, d0.get(), d1.get()));
    const QString path = goldenDir() + QStringLiteral("/%1.txt").arg(QString::fromLatin1(QTest::currentDataTag()));
    // Update mode overwrites the dump and returns before comparing, so the test passes whatever
    // the layout printed.
    if (qEnvironmentVariableIsSet("CORVANE_UPDATE_GOLDEN")) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(actual.toUtf8());
        return;
    }
    QFile f(path);
    QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(QStringLiteral("%1 missing; CORVANE_UPDATE_GOLDEN=1 writes it").arg(path)));
    const QString expected = QString::fromUtf8(f.readAll());
    // An exact string comparison: any change in text, position or line break fails and shows the
    // first differing line.
    if (expected != actual) QFAIL(qPrintable(difference(expected, actual)));
}

// The list as a PDF: as many pages as laid out, 第i页 共M页 on each, the Chinese font embedded,
// the subtotal of each brand the sum of its rows.
void TstReportGolden::listAsPdf() {
    // 40 clients spread over three brands, with no detail set, so the list runs to several pages.
    auto d0 = clients();
    const QList<TLaidOutPage> pages = layout(2, d0.get(), nullptr);
    QTemporaryDir dir;
    const QString path = dir.filePath("list.pdf");
    WritePdf(pages, path);
    // The \b stops a 1-page layout from matching "Pages: 12".
    QVERIFY(run("pdfinfo", {path}).contains(QRegularExpression(QStringLiteral("Pages:\\s+%1\\b").arg(pages.size()))));
    for (int i = 1; i <= pages.size(); ++i) {
        // -f i -l i extracts page i alone, and "-" sends it to stdout, so each page's footer is
        // checked on its own page.
        const QString text = run("pdftotext", {"-f", QString::number(i), "-l", QString::number(i), path, "-"});
        QVERIFY2(text.contains(QStringLiteral("第%1页 共%2页").arg(i).arg(pages.size())), qPrintable(text));
    }
    const QString fonts = run("pdffonts", {path});
    // pdffonts must list a WenQuanYi font and show a " yes " field in its table.
    QVERIFY2(fonts.contains("WenQuanYi") && fonts.contains(" yes "), qPrintable(fonts));
    const QString all = run("pdftotext", {"-layout", path, "-"});
    // Uses the same brand and Qty formulas as clients(). For 格力, rows 1–14 are four cycles of 6
    // (24) plus rows 13 and 14 (2 + 3), which gives 29. 美的 gives 24 + 1 + 2 = 27, and 海尔 gives 24.
    int sums[3] = {0, 0, 0};
    for (int i = 1; i <= 40; ++i) sums[(i - 1) / 14] += i % 3 + 1;
    for (int b = 0; b < 3; ++b) {
        const QString brand = QStringList{QStringLiteral("格力"), QStringLiteral("美的"), QStringLiteral("海尔")}[b];
        // -layout keeps the brand, 小计 and the number on one text line, which this pattern needs.
        const QRegularExpression line(brand + QStringLiteral(" 小计\\s+(\\d+)"));
        const QRegularExpressionMatch m = line.match(all);
        QVERIFY2(m.hasMatch(), qPrintable(all));
        QCOMPARE(m.captured(1).toInt(), sums[b]);
    }
}

// The font config must be in place before QGuiApplication exists, because fontconfig reads
// FONTCONFIG_FILE when it initialises. Its cache goes into the temporary directory, so earlier
// caches on the machine play no part. If the file cannot be written, the variable is still set.
int main(int argc, char** argv) {
    // Only WenQuanYi for fontconfig, so the dumps do not depend on the fonts of the machine.
    QTemporaryDir fontDir;
    {
        QFile conf(fontDir.filePath("fonts.conf"));
        if (conf.open(QIODevice::WriteOnly))
            conf.write("<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n"
                       "  <dir>/usr/share/fonts/truetype/wqy</dir>\n"
                       "  <cachedir>" + fontDir.filePath("cache").toUtf8() + "</cachedir>\n</fontconfig>\n");
    }
    qputenv("FONTCONFIG_FILE", fontDir.filePath("fonts.conf").toUtf8());
    // An existing QT_QPA_PLATFORM is kept; otherwise offscreen lets the test run without a
    // display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    TstReportGolden t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_reportgolden.moc"
