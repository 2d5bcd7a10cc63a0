// Report text layout and drawing: the fonts, the line breaking shared by every output, and the
// PDF and pictures made from laid-out pages.
#include "reports/ReportBarcode.h"
#include "reports/ReportExport.h"
#include "reports/ReportPaint.h"
#include "reports/ReportText.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

QString run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(30000)) return QStringLiteral("<%1 did not finish>").arg(program);
    return QString::fromUtf8(p.readAllStandardOutput());
}

TLaidOutPage samplePage() {
    TLaidOutPage page;
    TPageItem title;
    title.name = QStringLiteral("Memo1");
    // The title's box spans x 100 to 2000 and y 100 to 180 in page units (tenths of a millimetre:
    // 2100 by 2970 is A4 in the picture test); picture() scans exactly these rows for ink.
    title.rect = QRect(100, 100, 1900, 80);
    // A font spec reads "family|size|flags"; here bold, 16 points.
    title.font = ParseFontSpec(QStringLiteral("WenQuanYi Micro Hei|16|b"));
    title.lines = {QStringLiteral("澄屿空调 客户清单")};
    title.align = Qt::AlignHCenter | Qt::AlignVCenter;
    page.items.push_back(title);
    TPageItem cell;
    cell.rect = QRect(100, 300, 600, 60);
    // A default spec, which fontSpec() shows to be WenQuanYi Micro Hei at 10.5 with no flags.
    cell.font = TFontSpec();
    cell.lines = {QStringLiteral("张三 13800000001")};
    // All four frame flags together, so the cell is boxed on every side.
    cell.frame = FrameLeft | FrameTop | FrameRight | FrameBottom;
    page.items.push_back(cell);
    TPageItem rule;
    rule.kind = TPageItem::Kind::Line;
    // A zero height turns the line item into a horizontal rule at y 400 running from x 100 to
    // 2000.
    rule.rect = QRect(100, 400, 1900, 0);
    page.items.push_back(rule);
    return page;
}

} // namespace

class TstReportPaint : public QObject {
    Q_OBJECT
private slots:
    void fontSpec_data();
    void fontSpec();
    void breaking_data();
    void breaking();
    void breakingFillsTheWidth();
    void pdf();
    void picture();
    void overflowIsClipped();
    void exports();
    void barcodes_data();
    void barcodes();
};

void TstReportPaint::fontSpec_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("canonical");
    // Each row gives an input and its canonical form: flags come out sorted ("ub" becomes "bu"), a
    // missing family takes the default, an unreadable size keeps 10.5, and with no flags the third
    // part is left off.
    QTest::newRow("full") << "WenQuanYi Micro Hei|10.5|bu" << "WenQuanYi Micro Hei|10.5|bu";
    QTest::newRow("flags in any order") << "宋体|12|ub" << "宋体|12|bu";
    QTest::newRow("size only") << "|9" << "WenQuanYi Micro Hei|9";
    QTest::newRow("bad size keeps the default") << "A|x|i" << "A|10.5|i";
    QTest::newRow("empty") << "" << "WenQuanYi Micro Hei|10.5";
}

void TstReportPaint::fontSpec() {
    QFETCH(QString, text);
    QFETCH(QString, canonical);
    // Formatting the parsed spec must give the canonical text.
    QCOMPARE(FontSpecToString(ParseFontSpec(text)), canonical);
    // Parsing the canonical text must give the same spec as parsing the input, so the canonical
    // form loses nothing; this relies on TFontSpec having an equality operator.
    QCOMPARE(ParseFontSpec(canonical), ParseFontSpec(text));
}

// Widths are counted in characters of the (fixed-width) Chinese font: each Chinese character
// and each full-width punctuation mark is as wide as the others.
void TstReportPaint::breaking_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("chars"); // the width, in Chinese characters
    QTest::addColumn<bool>("wrap");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("chinese breaks anywhere") << "一二三四五六七" << 3 << true
                                             << QStringList{"一二三", "四五六", "七"};
    // At a width of two, "一二" would leave "，" to start the next line, so the break moves back one
    // character and the comma goes down with "二".
    QTest::newRow("no line starts with ，: an earlier break") << "一二，三四五" << 2 << true
                                           << QStringList{"一", "二，", "三四", "五"};
    // At a width of one there is no earlier break to take, so the comma stays on the line past the
    // width.
    QTest::newRow("no line starts with ，: it hangs") << "一，二" << 1 << true
                                                     << QStringList{"一，", "二"};
    // "一（" would end a line with the opening bracket, so it is broken before it; the closing
    // bracket then hangs, which makes "（二）" three characters wide on a two-character line.
    QTest::newRow("no line ends with （") << "一（二）三" << 2 << true
                                         << QStringList{"一", "（二）", "三"};
    QTest::newRow("line feeds always break") << "一\n二三" << 5 << true << QStringList{"一", "二三"};
    QTest::newRow("without wrap only line feeds") << "一二三四\n五" << 2 << false
                                                  << QStringList{"一二三四", "五"};
    // Empty text still yields one empty line, not an empty list.
    QTest::newRow("empty text") << "" << 3 << true << QStringList{""};
}

void TstReportPaint::breaking() {
    QFETCH(QString, text);
    QFETCH(int, chars);
    QFETCH(bool, wrap);
    QFETCH(QStringList, lines);
    const TFontSpec font;
    // Every width is a multiple of one measured character; the check that it exceeds 10 makes sure
    // a real measure came back and not a zero that would break every row at every character.
    const double one = TextWidth(font, QStringLiteral("一"));
    QVERIFY(one > 10);
    // The extra 0.5 keeps an exact fit from falling just short through rounding: three characters
    // of width w get 3w + 0.5.
    QCOMPARE(BreakLines(font, text, one * chars + 0.5, wrap), lines);
}

// Latin words break at blanks, a word longer than the line is cut, and no line is wider than
// the width it was given.
void TstReportPaint::breakingFillsTheWidth() {
    const TFontSpec font;
    const QString text = QStringLiteral("Split air conditioner 1.5P 变频挂机 installed on the "
                                        "third floor, 客户要求下午上门 Supercalifragilisticexpialidocious");
    const double width = 400; // 40 mm
    const QStringList lines = BreakLines(font, text, width, true);
    QVERIFY(lines.size() > 3);
    QString joined;
    for (const QString& l : lines) {
        QString body = l;
        while (body.endsWith(u'，') || body.endsWith(u',')) body.chop(1); // may hang
        QVERIFY2(TextWidth(font, body) <= width + 0.01, qPrintable(l));
        // The blank at a break is dropped, never kept at either end of a line.
        QVERIFY2(!l.startsWith(u' ') && !l.endsWith(u' '), qPrintable(l));
        QVERIFY2(!l.startsWith(u'，'), qPrintable(l));
        joined += l;
    }
    QString squeezed = text;
    // The blanks dropped at breaks are removed from both sides so the remaining characters can be
    // compared one for one.
    squeezed.remove(u' ');
    joined.remove(u' ');
    QCOMPARE(joined, squeezed); // nothing lost, nothing added
    // "Split air" must begin the first line: Latin words are kept whole, so the break falls at a
    // blank, not inside "conditioner".
    QVERIFY(lines.contains(QStringLiteral("Split air")) || lines.first().startsWith(QStringLiteral("Split air")));
}

// The PDF: A4, the Chinese font embedded, the text extractable as written.
void TstReportPaint::pdf() {
    QTemporaryDir dir;
    const QString path = dir.filePath("p.pdf");
    // Two copies of the sample page are written under the title "清单".
    WritePdf({samplePage(), samplePage()}, path, QStringLiteral("清单"));
    const QString info = run("pdfinfo", {path});
    QVERIFY2(info.contains(QRegularExpression("Pages:\\s+2")), qPrintable(info));
    QVERIFY2(info.contains("(A4)"), qPrintable(info));
    const QString fonts = run("pdffonts", {path});
    QVERIFY2(fonts.contains("WenQuanYi"), qPrintable(fonts));
    // In pdffonts' table every line naming the font must carry a "yes" column, which is how the
    // tool marks a font as embedded.
    for (const QString& line : fonts.split(u'\n'))
        if (line.contains("WenQuanYi")) QVERIFY2(line.contains(" yes "), qPrintable(line));
    // "-layout" keeps the text in its page positions and "-" sends it to standard output, so each
    // item's text must come back whole.
    const QString text = run("pdftotext", {"-layout", path, "-"});
    QVERIFY2(text.contains(QStringLiteral("澄屿空调 客户清单")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("张三 13800000001")), qPrintable(text));
}

void TstReportPaint::picture() {
    const QImage img = RenderPageImage(samplePage(), 96);
    // At 96 dpi a 2100 by 2970 page of tenths of a millimetre gives 2100 × 96 / 254 = 793.7,
    // rounded to 794, by 2970 × 96 / 254 = 1122.5, rounded to 1123.
    QCOMPARE(img.size(), QSize(qRound(2100 * 96 / 254.0), qRound(2970 * 96 / 254.0)));
    // Something dark inside the title's box, nothing outside the drawn items.
    int dark = 0;
    // Integer division maps the title's rows 100 to 180 to pixel rows 37 to 67.
    for (int y = 100 * 96 / 254; y < 180 * 96 / 254; ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qGray(img.pixel(x, y)) < 128) ++dark;
    QVERIFY(dark > 50);
    // A pixel near the bottom right corner, where no item lies, must stay pure white.
    QCOMPARE(qGray(img.pixel(img.width() - 2, img.height() - 2)), 255);
}

// A text longer than its box leaves no ink outside it.
void TstReportPaint::overflowIsClipped() {
    TLaidOutPage page;
    page.width = 1000;
    page.height = 300;
    TPageItem it;
    it.rect = QRect(100, 100, 300, 80);
    it.lines = {QStringLiteral("这一行文字远远超出了它的格子的宽度")};
    page.items.push_back(it);
    // 254 dpi makes one pixel per page unit, so the image is 1000 by 300 and the box covers pixels
    // 100 to 400 across.
    const QImage img = RenderPageImage(page, 254); // one pixel a unit
    int inside = 0, outside = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qGray(img.pixel(x, y)) < 160) (x <= 402 ? inside : outside) += 1;
    QVERIFY(inside > 100);
    QCOMPARE(outside, 0);
}

// Pictures, HTML and workbook from the same pages: one picture a page, the HTML escaped with
// its pages sized in millimetres, the workbook's cells typed where a value stands behind them.
void TstReportPaint::exports() {
    QTemporaryDir dir;
    TLaidOutPage page = samplePage();
    TPageItem amount;
    amount.rect = QRect(800, 300, 300, 60);
    amount.lines = {QStringLiteral("3200.50")};
    // A value behind the item is what makes the workbook write a numeric cell instead of text.
    amount.value = 3200.5;
    page.items.push_back(amount);
    TPageItem odd;
    odd.rect = QRect(100, 500, 600, 60);
    // Markup characters that HTML must escape.
    odd.lines = {QStringLiteral("<b>&\"x\"")};
    page.items.push_back(odd);

    // With two pages the name gets "-1", "-2" before the suffix; a single page keeps the name as
    // given.
    const QStringList images = WritePageImages({page, page}, dir.filePath("p.png"), 50);
    QCOMPARE(images, QStringList({dir.filePath("p-1.png"), dir.filePath("p-2.png")}));
    QVERIFY(!QImage(images[1]).isNull());
    QCOMPARE(WritePageImages({page}, dir.filePath("one.jpg"), 50), QStringList(dir.filePath("one.jpg")));

    WriteHtmlPages({page}, dir.filePath("p.html"), QStringLiteral("清单<1>"));
    const QString html = QString::fromUtf8(readAll(dir.filePath("p.html")));
    QVERIFY(html.contains(QStringLiteral("<meta charset=\"utf-8\">")));
    QVERIFY(html.contains(QStringLiteral("<title>清单&lt;1&gt;</title>")));
    // A4 written in millimetres with one decimal.
    QVERIFY(html.contains(QStringLiteral("width:210.0mm;height:297.0mm")));
    QVERIFY(html.contains(QStringLiteral(">&lt;b&gt;&amp;&quot;x&quot;</div>")));
    // The raw markup must not appear anywhere, so no item text is written unescaped.
    QVERIFY(!html.contains(QStringLiteral("<b>&")));

    WriteXlsxPages({page, page}, dir.filePath("p.xlsx"));
    // "unzip -p" prints one member of the workbook archive to standard output.
    const QString sheet = run("unzip", {"-p", dir.filePath("p.xlsx"), "xl/worksheets/sheet1.xml"});
    QVERIFY2(sheet.contains(QStringLiteral("<v>3200.5</v>")), qPrintable(sheet));
    const QString strings = run("unzip", {"-p", dir.filePath("p.xlsx"), "xl/sharedStrings.xml"});
    // Plain text cells go to the shared strings table, not inline in the sheet.
    QVERIFY2(strings.contains(QStringLiteral("张三 13800000001")), qPrintable(strings));
    // Writing leaves no file ending in ".part" behind, hidden ones included.
    QCOMPARE(QDir(dir.path()).entryList({"*.part"}, QDir::Files | QDir::Hidden), QStringList());
}

void TstReportPaint::barcodes_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("data");
    QTest::addColumn<bool>("ok");
    QTest::newRow("code128") << "code128" << "0000000042" << true;
    // An empty kind is accepted, using whatever default kind BarcodePath picks.
    QTest::newRow("default kind") << "" << "ABC-123" << true;
    QTest::newRow("code39") << "code39" << "AC123" << true;
    // ean13 gets twelve digits, ean8 seven and upca eleven, each one digit short of the full
    // code's length.
    QTest::newRow("ean13") << "ean13" << "690123456789" << true;
    QTest::newRow("qr with chinese") << "qr" << "澄屿空调 13800000001" << true;
    QTest::newRow("ean8") << "ean8" << "1234567" << true;
    QTest::newRow("upca") << "upca" << "01234567890" << true;
    QTest::newRow("datamatrix") << "datamatrix" << "客户 0000000042" << true;
    QTest::newRow("pdf417") << "pdf417" << "客户 0000000042" << true;
    // Letters, an unknown kind and empty data must each fail with an error text.
    QTest::newRow("ean13 with letters") << "ean13" << "69ABC" << false;
    QTest::newRow("unknown kind") << "pdf417x" << "1" << false;
    QTest::newRow("nothing to encode") << "qr" << "" << false;
}

// A code fills its box (a QR code as a centred square) or says why it cannot be made.
void TstReportPaint::barcodes() {
    QFETCH(QString, kind);
    QFETCH(QString, data);
    QFETCH(bool, ok);
    QString error;
    const QSizeF box(600, 300);
    const QPainterPath path = BarcodePath(kind, data, box, true, &error);
    // The error text is set exactly when the code cannot be made, and the path is empty exactly
    // then.
    QCOMPARE(error.isEmpty(), ok);
    QCOMPARE(path.isEmpty(), !ok);
    if (!ok) return;
    const QRectF b = path.boundingRect();
    // Half a unit of slack on each side for rounding of bar and module edges.
    QVERIFY2(b.left() >= -0.5 && b.top() >= -0.5 && b.right() <= box.width() + 0.5 &&
                 b.bottom() <= box.height() + 0.5,
             qPrintable(QStringLiteral("%1,%2 %3x%4").arg(b.x()).arg(b.y()).arg(b.width()).arg(b.height())));
    if (kind == "qr" || kind == "datamatrix") {
        // A two-dimensional code is drawn square to within 5 units and centred on 300, half the
        // box width of 600.
        QVERIFY(qAbs(b.width() - b.height()) < 5);
        QVERIFY(qAbs(b.center().x() - 300) < 5);
    } else {
        // 480 is 80 % of the 600-unit width.
        QVERIFY(b.width() > 480); // linear codes: the bars fill the box but for the quiet zones
    }
}

// QTEST_MAIN creates the GUI application that font measuring and text drawing need.
QTEST_MAIN(TstReportPaint)
#include "tst_reportpaint.moc"
