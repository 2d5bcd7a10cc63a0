// The design document's reader and writer: canonical designs come back byte for byte, a model
// comes back equal, everything the reader cannot keep is refused with its position, and
// non-canonical input settles on the canonical bytes.
#include "data/Errors.h"
#include "reports/ReportDoc.h"

#include <QFile>
#include <QTest>

// Registers TReportDoc with Qt's meta-type system. Without it, saveRefuses_data cannot use
// addColumn<TReportDoc> and QFETCH cannot read the value back.
Q_DECLARE_METATYPE(TReportDoc)

namespace {

// Builds a whole design from page lines by adding the root line and the closing tag, in the form
// the saver writes them. Expected canonical bytes then spell out only their pages. For example,
// wrap("  <page/>\n") gives three lines ending in a newline.
QByteArray wrap(const char* pageContent) {
    return QByteArray("<report format=\"corvane-report\" version=\"1\" units=\"0.1mm\">\n") +
           pageContent + "</report>\n";
}

// Compared line by line, so a failure names the first line that differs.
QStringList lines(const QByteArray& bytes) {
    // Splitting on '\n' leaves an empty last element after a final newline, so a missing or extra
    // trailing newline shows up as a different list length. QCOMPARE on lists also reports the
    // first index that differs.
    return QString::fromUtf8(bytes).split(QLatin1Char('\n'));
}

// Returns the AppError message, or "(loaded)" when nothing is thrown. That marker does not start
// with the position prefix that rejections demands, so a design that loads fails that row. Only
// AppError is caught, and any other exception still fails the test.
QString loadError(const QByteArray& bytes, const TReportUpgrades& up = ReportUpgrades()) {
    try {
        LoadReport(bytes, up);
    } catch (const AppError& e) {
        return e.message();
    }
    return QStringLiteral("(loaded)");
}

// Same pattern for saving. "(saved)" can never contain an expected message, so a design that saves
// fails its saveRefuses row.
QString saveError(const TReportDoc& doc) {
    try {
        SaveReport(doc);
    } catch (const AppError& e) {
        return e.message();
    }
    return QStringLiteral("(saved)");
}

// Only the name, text and a 100 by 50 size are set, and every text option keeps its default. Rows
// that want one fault can therefore add it to an otherwise valid object.
TReportObject textObject(const QString& name, const QString& text) {
    TReportObject o;
    o.name = name;
    o.w = 100;
    o.h = 50;
    TReportText t;
    t.text = text;
    o.data = t;
    return o;
}

// A design that sets nearly everything away from its default.
TReportDoc fullDoc() {
    // The default document already holds one page, as emptyDocument checks, so pages[0] exists
    // without a push.
    TReportDoc doc;
    TReportPage& p = doc.pages[0];
    // The width and height follow from the paper and the orientation. modelRoundTrip reads back
    // 2794 by 2159 for Letter landscape, with the longer side across.
    p.setPaper(TPaper::Letter, TOrientation::Landscape);
    // The values are left, top, right and bottom, in the field order that scaleLengths uses.
    p.margins = {50, 60, 70, 80};

    TReportBand master;
    master.kind = TBandKind::MasterData;
    master.name = QStringLiteral("Master1");
    master.height = 55;
    master.dataset = QStringLiteral("d0");
    master.keepTogether = true;

    // Non-ASCII name and text, plus a newline, a tab, quotes, an ampersand and angle brackets. The
    // saver must escape all of them and the reader must restore them exactly.
    TReportObject memo = textObject(QStringLiteral("备注"), QStringLiteral("第一行\n\t第二行 [d0.\"Name\"] & <x>"));
    // A negative position is legal, as the canonical row with x="-10" also shows.
    memo.x = -5;
    memo.y = 7;
    auto& t = std::get<TReportText>(memo.data);
    // Size 925 is read back at the end of modelRoundTrip, so a font lost on the way would show.
    t.font = {QStringLiteral("Noto Sans CJK SC"), 925, true, false, true};
    t.hAlign = THAlign::Right;
    t.vAlign = TVAlign::Bottom;
    t.wordWrap = false;
    t.canGrow = true;
    // Quotes and a trailing newline in an attribute value force the saver to use character
    // references, because a literal line end in an attribute would be normalised away by the XML
    // reader.
    t.format = QStringLiteral("0.00 \"元\"\n");
    t.frameLeft = t.frameBottom = true;
    t.frameWidth = 3;
    // In QRgb the alpha byte is the top byte. 0x80 is not opaque, so the colour must be written
    // with its alpha, unlike opaque colours such as "#ff0000".
    t.color = 0x80ff0000;
    t.fill = 0xff00ff00;
    master.objects.push_back(memo);

    TReportObject line;
    line.name = QStringLiteral("Line1");
    line.w = 300;
    // Lines may have negative extents, as the "Slash" row also shows, while the "negative size"
    // rejection refuses h="-1" on a rect.
    line.h = -20;
    line.data = TReportLine{0, 0xff123456};
    master.objects.push_back(line);

    TReportObject rect;
    rect.name = QStringLiteral("Rect1");
    rect.w = 10;
    rect.h = 10;
    rect.data = TReportRect{5, 0xff000001, 0x00000000};
    master.objects.push_back(rect);

    TReportObject pic;
    pic.name = QStringLiteral("Logo");
    // The explicit length 10 keeps the embedded zero byte. The const char* constructor alone would
    // stop at that byte.
    pic.data = TReportPicture{QByteArray("\xff\xd8\xff\xe0JFIF\x00\x01", 10), false};
    master.objects.push_back(pic);

    TReportObject code;
    code.name = QStringLiteral("QR1");
    // The content is a bracketed expression, so expression text has to survive as barcode content
    // as well as text.
    code.data = TReportBarcode{TBarcodeType::Qr, QStringLiteral("[d0.\"Id\"]"), 0xff0000ff};
    master.objects.push_back(code);

    TReportBand detail;
    detail.kind = TBandKind::DetailData;
    detail.name = QStringLiteral("Detail1");
    // The "bad dataset" and "dataset name" rows refuse "d01" and "customers", so a dataset name
    // has to take this form.
    detail.dataset = QStringLiteral("d12");
    // A detail band's master must name a data band earlier on the same page. Master1 comes first
    // in the bands list below.
    detail.master = QStringLiteral("Master1");
    detail.reprintOnEachPage = true;
    // The tab, newline, quote, ampersand and angle bracket in an attribute are checked back
    // verbatim in modelRoundTrip.
    detail.condition = QStringLiteral("a\tb\nc \"q\" & <");

    p.bands = {master, detail};

    TReportPage custom;
    // A custom page keeps its own width and height, and the "missing custom size" row shows the
    // reader needs both.
    custom.setPaper(TPaper::Custom, TOrientation::Landscape);
    custom.width = 1234;
    custom.height = 567;
    custom.margins = {0, 0, 0, 0};
    doc.pages.push_back(custom);
    return doc;
}

// The upgrade of the test's own "version 0", whose lengths were in millimetres.
void scaleLengths(TReportDoc& doc, int f) {
    for (TReportPage& p : doc.pages) {
        // Standard paper takes its size from the paper type, and the "size against paper" rows
        // refuse a mismatch. So only custom pages are scaled.
        if (p.paper == TPaper::Custom) {
            p.width *= f;
            p.height *= f;
        }
        p.margins = {p.margins.left * f, p.margins.top * f, p.margins.right * f, p.margins.bottom * f};
        for (TReportBand& b : p.bands) {
            b.height *= f;
            for (TReportObject& o : b.objects) {
                o.x *= f;
                o.y *= f;
                o.w *= f;
                o.h *= f;
            }
        }
    }
}

// The table is keyed by the version the document is read as. The step receives the model and the
// raw units attribute, and it may throw to refuse.
TReportUpgrades fakeUpgrades() {
    TReportUpgrades up;
    up[0] = [](TReportDoc& doc, const QString& units) {
        // This step's own message reaches the caller unchanged, as the exact QCOMPARE in
        // olderVersionUpgraded shows.
        if (units != QLatin1String("mm")) throw AppError(QStringLiteral("版本 0 的单位应为 mm"));
        scaleLengths(doc, 10);
    };
    return up;
}

} // namespace

class TestReportDoc : public QObject {
    Q_OBJECT

private slots:
    void canonicalRoundTrip_data();
    void canonicalRoundTrip();
    void modelRoundTrip();
    void emptyDocument();
    void rejections_data();
    void rejections();
    void canonicalisation_data();
    void canonicalisation();
    void olderVersionUpgraded();
    void newerVersionReadOnly();
    void saveRefuses_data();
    void saveRefuses();
    void storableText_data();
    void storableText();
    void fuzzSeeds();
};

// Every row is already canonical, so loading and saving must give back the same bytes. The rows
// show the canonical form: two-space indents, a fixed attribute order, defaults left out, and
// empty elements written self-closing.
void TestReportDoc::canonicalRoundTrip_data() {
    QTest::addColumn<QByteArray>("bytes");

    // A page with every setting at its default, A4 portrait per emptyDocument, has no attributes
    // at all.
    QTest::newRow("empty page") << wrap("  <page/>\n");
    QTest::newRow("every band kind") << wrap(
        "  <page>\n"
        "    <band kind=\"reportTitle\" name=\"Title\" height=\"100\"/>\n"
        "    <band kind=\"pageHeader\" name=\"PH\" height=\"80\" reprintOnEachPage=\"1\"/>\n"
        "    <band kind=\"columnHeader\" name=\"CH\" height=\"60\"/>\n"
        "    <band kind=\"groupHeader\" name=\"GH\" height=\"50\" condition=\"[d0.&quot;Brand&quot;]\" keepTogether=\"1\"/>\n"
        "    <band kind=\"masterData\" name=\"Master1\" dataset=\"d0\" height=\"50\"/>\n"
        "    <band kind=\"detailData\" name=\"Detail1\" dataset=\"d1\" master=\"Master1\" height=\"40\"/>\n"
        "    <band kind=\"detailFooter\" name=\"DF\"/>\n"
        "    <band kind=\"masterFooter\" name=\"MF\" height=\"30\"/>\n"
        "    <band kind=\"groupFooter\" name=\"GF\" height=\"30\"/>\n"
        "    <band kind=\"pageFooter\" name=\"PF\" height=\"40\"/>\n"
        "    <band kind=\"lastPageFooter\" name=\"LPF\" height=\"40\"/>\n"
        "    <band kind=\"summary\" name=\"Sum\" height=\"40\"/>\n"
        "  </page>\n");
    // Covers each object element with its attributes. It includes an empty text, lines with
    // negative extents, pictures in Base64, and an ampersand in barcode content.
    QTest::newRow("every object kind") << wrap(
        "  <page paper=\"A5\" orientation=\"landscape\" margins=\"50 50 50 50\">\n"
        "    <band kind=\"masterData\" name=\"M\" dataset=\"d0\" height=\"300\">\n"
        "      <text name=\"Memo1\" x=\"10\" y=\"20\" w=\"300\" h=\"60\" font=\"WenQuanYi Micro Hei|12|bu\" align=\"center vcenter\" wordWrap=\"0\" grow=\"1\" format=\"0.00\" frame=\"l t r b\" frameWidth=\"2\" color=\"#ff0000\" fill=\"#80eeeeee\">[d0.\"Name\"]</text>\n"
        "      <text name=\"Empty\"/>\n"
        "      <line name=\"Line1\" w=\"1900\" lineWidth=\"3\"/>\n"
        "      <line name=\"Slash\" x=\"100\" w=\"-50\" h=\"-50\" color=\"#00000000\"/>\n"
        "      <rect name=\"Box\" w=\"100\" h=\"100\" lineWidth=\"0\" fill=\"#ffffff\"/>\n"
        "      <picture name=\"Png\" w=\"200\" h=\"100\">iVBORw0KGgowMDAw</picture>\n"
        "      <picture name=\"Jpeg\" w=\"200\" h=\"100\" keepAspect=\"0\">/9j/4EpGSUY=</picture>\n"
        "      <picture name=\"NoImage\"/>\n"
        "      <barcode name=\"Code\" w=\"400\" h=\"100\" type=\"code128\">[d0.\"Id\"]</barcode>\n"
        "      <barcode name=\"Ean\" type=\"ean13\" color=\"#333333\">6901234567892</barcode>\n"
        "      <barcode name=\"QR\" type=\"qr\">https://example.com/?a=1&amp;b=2</barcode>\n"
        "    </band>\n"
        "  </page>\n");
    // Element content keeps newlines, tabs, trailing and whitespace-only text. Only <, > and & are
    // escaped there, while quotes and apostrophes stay literal.
    QTest::newRow("chinese, brackets, entities, lines") << wrap(
        "  <page paper=\"B5\">\n"
        "    <band kind=\"pageHeader\" name=\"页眉\" height=\"120\">\n"
        "      <text name=\"公司\" w=\"1900\" h=\"60\" font=\"文泉驿微米黑|10.5|b\" align=\"center\">[u_Company] 客户资料卡</text>\n"
        "      <text name=\"Brackets\" w=\"100\" h=\"50\">[[不是表达式]] [Page]/[TotalPages] a &lt;b&gt; &amp;c \"d\" 'e'</text>\n"
        "      <text name=\"Multi\" w=\"100\" h=\"50\" align=\"right bottom\">第一行\n"
        "第二行\n"
        "\t缩进行  \n"
        "</text>\n"
        "      <text name=\"Blank\" w=\"100\" h=\"50\">   </text>\n"
        "      <text name=\"Emoji\" w=\"100\" h=\"50\" format=\"yyyy-MM-dd\">\xf0\x9f\x98\x80 \xe2\x80\xa8</text>\n"
        "    </band>\n"
        "  </page>\n");
    // In attributes, a newline and a tab are written as &#10; and &#9;, because literal ones would
    // become spaces under XML attribute normalisation.
    QTest::newRow("attributes with line ends and tabs") << wrap(
        "  <page paper=\"Letter\" orientation=\"landscape\">\n"
        "    <band kind=\"groupHeader\" name=\"G&amp;&lt;&gt;\" condition=\"a&#10;b&#9;c\"/>\n"
        "  </page>\n");
    // Several pages, including custom pages down to 1 by 1 and a landscape custom page, all keep
    // the width and height exactly as given.
    QTest::newRow("several pages, custom paper") << wrap(
        "  <page/>\n"
        "  <page paper=\"Custom\" width=\"800\" height=\"1200\" margins=\"0 0 0 0\">\n"
        "    <band kind=\"summary\" name=\"S\" height=\"10\">\n"
        "      <text name=\"T\" x=\"-10\" y=\"-10\" font=\"Sans|8.25|iu\">x</text>\n"
        "    </band>\n"
        "  </page>\n"
        "  <page paper=\"Custom\" orientation=\"landscape\" width=\"1\" height=\"1\" margins=\"0 0 0 0\"/>\n");
}

void TestReportDoc::canonicalRoundTrip() {
    QFETCH(QByteArray, bytes);
    const TReportDoc doc = LoadReport(bytes);
    const QByteArray saved = SaveReport(doc);
    QCOMPARE(lines(saved), lines(bytes));
    // The reloaded model must equal the first one, so saving dropped nothing the model held.
    QCOMPARE(LoadReport(saved), doc);
}

// Runs the other direction: a model goes out and back in, then out again. The second save must
// match the first byte for byte.
void TestReportDoc::modelRoundTrip() {
    const TReportDoc doc = fullDoc();
    const QByteArray saved = SaveReport(doc);
    const TReportDoc back = LoadReport(saved);
    QVERIFY(back == doc);
    QCOMPARE(SaveReport(back), saved);
    // What the model holds reaches the reader: spot-check fields the default would hide.
    const auto& t = std::get<TReportText>(back.pages[0].bands[0].objects[0].data);
    QCOMPARE(t.font.size, 925);
    QCOMPARE(t.color, QRgb(0x80ff0000));
    QCOMPARE(back.pages[0].bands[1].condition, QStringLiteral("a\tb\nc \"q\" & <"));
    // Letter landscape in the file's tenths of a millimetre: 2794 across, 2159 down.
    QCOMPARE(back.pages[0].width, 2794);
    QCOMPARE(back.pages[0].height, 2159);
}

void TestReportDoc::emptyDocument() {
    // Empty input yields the default document, while input of only blanks is refused in the "only
    // blanks" row.
    const TReportDoc doc = LoadReport(QByteArray());
    QCOMPARE(doc, TReportDoc{});
    QCOMPARE(doc.pages.size(), size_t(1));
    QCOMPARE(doc.pages[0].paper, TPaper::A4);
    QCOMPARE(doc.pages[0].orientation, TOrientation::Portrait);
    QCOMPARE(doc.pages[0].width, 2100);
    QCOMPARE(doc.pages[0].height, 2970);
    QVERIFY(doc.pages[0].bands.empty());
    QVERIFY(!doc.readOnly);
    // The default document saves as a single empty page element.
    QCOMPARE(SaveReport(doc), wrap("  <page/>\n"));
}

// The message column is a substring. rejections also demands that every load error start with the
// position prefix.
void TestReportDoc::rejections_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");

    const QByteArray head = "<report format=\"corvane-report\" version=\"1\" units=\"0.1mm\">\n";
    auto band = [&](const char* inner) {
        return head + "  <page>\n    <band kind=\"masterData\" name=\"M\" height=\"50\">\n      " +
               inner + "\n    </band>\n  </page>\n</report>\n";
    };

    QTest::newRow("unknown element") << band("<memo name=\"A\"/>")
                                     << QStringLiteral("第 4 行第 23 列: 未知的元素 <memo>");
    // <b> ends at column 25 after six spaces, `<text name="A">` and "x", so the column again
    // points just past the offending tag.
    QTest::newRow("element inside text") << band("<text name=\"A\">x<b>y</b></text>")
                                         << QStringLiteral("第 4 行第 26 列: 未知的元素 <b>");
    QTest::newRow("unknown attribute") << band("<text name=\"A\" bold=\"1\"/>")
                                       << QStringLiteral("第 4 行第 32 列: <text> 的未知属性 \"bold\"");
    QTest::newRow("attribute of another kind") << band("<line name=\"A\" fill=\"#ffffff\"/>")
                                               << QStringLiteral("<line> 的未知属性 \"fill\"");
    QTest::newRow("namespaced attribute") << band("<text name=\"A\" x:y=\"1\" xmlns:x=\"u\"/>")
                                          << QStringLiteral("的未知属性 \"x:y\"");
    // The DOCTYPE is refused outright, even when it only declares an entity. Column 39 follows its
    // closing '>'.
    QTest::newRow("doctype") << QByteArray("<!DOCTYPE report [<!ENTITY a \"aaaa\">]>\n") + head +
                                    "  <page/>\n</report>\n"
                             << QStringLiteral("第 1 行第 39 列: 不接受 DOCTYPE 声明");
    // An undeclared entity fails in the XML reader, so only the line is checked.
    QTest::newRow("undeclared entity") << band("<text name=\"A\">&boom;</text>")
                                       << QStringLiteral("第 4 行");
    QTest::newRow("number with a unit") << band("<text name=\"A\" x=\"10mm\"/>")
                                        << QStringLiteral("属性 \"x\" 的值 \"10mm\" 无效");
    QTest::newRow("number with a fraction") << band("<text name=\"A\" w=\"1.5\"/>")
                                            << QStringLiteral("属性 \"w\" 的值 \"1.5\" 无效");
    QTest::newRow("number with a plus") << band("<text name=\"A\" w=\"+5\"/>")
                                        << QStringLiteral("属性 \"w\" 的值 \"+5\" 无效");
    // A value too large for int is reported as invalid text. 2000000 in the next row parses but is
    // reported as out of range.
    QTest::newRow("number too large for int") << band("<text name=\"A\" w=\"99999999999\"/>")
                                              << QStringLiteral("属性 \"w\" 的值 \"99999999999\" 无效");
    QTest::newRow("number out of range") << band("<text name=\"A\" w=\"2000000\"/>")
                                         << QStringLiteral("w 的值 2000000 超出范围");
    // Negative extents are refused here, though lines accept them.
    QTest::newRow("negative size") << band("<rect name=\"A\" h=\"-1\"/>")
                                   << QStringLiteral("h 的值 -1 超出范围");
    QTest::newRow("empty number") << band("<text name=\"A\" x=\"\"/>")
                                  << QStringLiteral("属性 \"x\" 的值 \"\" 无效");
    QTest::newRow("bad margins") << head + "  <page margins=\"1 2 3\"/>\n</report>\n"
                                 << QStringLiteral("属性 \"margins\" 的值 \"1 2 3\" 无效");
    // Left plus right is 1000 + 1100 = 2100, exactly the A4 width, and that alone is refused.
    QTest::newRow("margins larger than paper") << head + "  <page margins=\"1000 0 1100 0\"/>\n</report>\n"
                                               << QStringLiteral("页边距超出了纸张");
    QTest::newRow("bad font size") << band("<text name=\"A\" font=\"Sans|big\"/>")
                                   << QStringLiteral("属性 \"font\" 的值 \"Sans|big\" 无效");
    QTest::newRow("repeated font flag") << band("<text name=\"A\" font=\"Sans|9|bb\"/>")
                                        << QStringLiteral("属性 \"font\"");
    QTest::newRow("bad color") << band("<text name=\"A\" color=\"red\"/>")
                               << QStringLiteral("属性 \"color\" 的值 \"red\" 无效");
    QTest::newRow("bad flag") << band("<text name=\"A\" grow=\"yes\"/>")
                              << QStringLiteral("属性 \"grow\" 的值 \"yes\" 无效");
    // A vertical value on its own is refused. "center" alone, a horizontal value, is accepted in
    // the round-trip rows.
    QTest::newRow("bad align") << band("<text name=\"A\" align=\"vcenter\"/>")
                               << QStringLiteral("属性 \"align\"");
    QTest::newRow("bad base64") << band("<picture name=\"A\">@@@@</picture>")
                                << QStringLiteral("图片数据不是 Base64");
    // The data is valid Base64 whose bytes are not an accepted image.
    QTest::newRow("picture not an image") << band("<picture name=\"A\">aGVsbG8=</picture>")
                                          << QStringLiteral("图片不是 PNG 或 JPEG");
    // Column 41 is just past the root start tag, whose format attribute is wrong.
    QTest::newRow("wrong format") << QByteArray("<report format=\"fastreport\" version=\"1\">\n  <page/>\n</report>\n")
                                  << QStringLiteral("第 1 行第 41 列: 不是本程序的报表格式");
    QTest::newRow("wrong root") << QByteArray("<TfrxReport Version=\"6\"/>")
                                << QStringLiteral("未知的元素 <TfrxReport>");
    // Version 1 admits only the units that wrap writes. Other units reach a model only through an
    // upgrade step.
    QTest::newRow("wrong units") << QByteArray("<report format=\"corvane-report\" version=\"1\" units=\"mm\">\n  <page/>\n</report>\n")
                                 << QStringLiteral("属性 \"units\" 的值 \"mm\" 无效");
    // The version attribute is required. Units may be left out, as the canonicalisation rows
    // without units show.
    QTest::newRow("missing version") << QByteArray("<report format=\"corvane-report\">\n  <page/>\n</report>\n")
                                     << QStringLiteral("<report> 缺少属性 \"version\"");
    // Column 21 follows `    <band name="M"/>`, which is four spaces plus sixteen characters.
    QTest::newRow("missing band kind") << head + "  <page>\n    <band name=\"M\"/>\n  </page>\n</report>\n"
                                       << QStringLiteral("第 3 行第 21 列: <band> 缺少属性 \"kind\"");
    QTest::newRow("missing object name") << band("<text x=\"1\"/>")
                                         << QStringLiteral("<text> 缺少属性 \"name\"");
    QTest::newRow("missing barcode type") << band("<barcode name=\"A\">1</barcode>")
                                          << QStringLiteral("<barcode> 缺少属性 \"type\"");
    QTest::newRow("missing custom size") << head + "  <page paper=\"Custom\" width=\"100\"/>\n</report>\n"
                                         << QStringLiteral("<page> 缺少属性 \"height\"");
    QTest::newRow("size against paper") << head + "  <page paper=\"A4\" width=\"2000\"/>\n</report>\n"
                                        << QStringLiteral("纸张的宽和高与纸型不符");
    // A root with no page is an error, unlike empty input.
    QTest::newRow("no page") << QByteArray("<report format=\"corvane-report\" version=\"1\"/>")
                             << QStringLiteral("报表没有页面");
    // XML itself forbids a reference to ESC, so the parser fails and only the line is checked.
    QTest::newRow("control character in text") << band("<text name=\"A\">a&#x1b;b</text>")
                                               << QStringLiteral("第 4 行");
    // U+0085 and U+007F (next row) are legal XML. They are refused by the storable-text rule that
    // storableText tests.
    QTest::newRow("C1 control character in text") << band("<text name=\"A\">a&#x85;b</text>")
                                                  << QStringLiteral("含有不能保存的控制字符");
    QTest::newRow("control character in attribute") << band("<text name=\"A&#x7f;\"/>")
                                                    << QStringLiteral("含有不能保存的控制字符");
    QTest::newRow("stray text") << head + "  <page>hello</page>\n</report>\n"
                                << QStringLiteral("此处不应有文字");
    QTest::newRow("processing instruction") << head + "  <?php echo 1 ?>\n  <page/>\n</report>\n"
                                            << QStringLiteral("不接受处理指令");
    // Names are unique across bands and objects, so a text named like its band clashes.
    QTest::newRow("duplicate name") << band("<text name=\"M\"/>")
                                    << QStringLiteral("名称 \"M\" 重复");
    // A forward reference is refused: the master must come before the detail band on the page.
    QTest::newRow("master not a band before") << head +
        "  <page>\n    <band kind=\"detailData\" name=\"D\" master=\"M\"/>\n"
        "    <band kind=\"masterData\" name=\"M\"/>\n  </page>\n</report>\n"
                                              << QStringLiteral("主带区 \"M\" 不是本页前面的数据带区");
    QTest::newRow("bad dataset") << head + "  <page>\n    <band kind=\"masterData\" name=\"M\" dataset=\"d01\"/>\n  </page>\n</report>\n"
                                 << QStringLiteral("数据集 \"d01\"");
    // A UTF-8 sequence cut short.
    QTest::newRow("invalid UTF-8") << band("<text name=\"A\">\xe5\xae</text>")
                                   << QStringLiteral("XML 格式错误");
    QTest::newRow("surrogate reference") << band("<text name=\"A\">&#xD800;</text>")
                                         << QStringLiteral("第 4 行");
    QTest::newRow("not well-formed") << head + "  <page>\n</report>\n"
                                     << QStringLiteral("XML 格式错误");
    // Cut inside an attribute of the root start tag.
    QTest::newRow("truncated") << head.left(30) << QStringLiteral("XML 格式错误");
    QTest::newRow("not xml") << QByteArray("\x01\x02binary") << QStringLiteral("XML 格式错误");
    QTest::newRow("only blanks") << QByteArray("  \n") << QStringLiteral("XML 格式错误");
}

// Every load error must carry the position prefix and contain the row's message.
void TestReportDoc::rejections() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    const QString error = loadError(bytes);
    QVERIFY2(error.startsWith(QStringLiteral("第 ")), qPrintable(error));
    QVERIFY2(error.contains(message), qPrintable(error));
}

// Non-canonical inputs paired with the bytes they must settle on.
void TestReportDoc::canonicalisation_data() {
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("canonical");

    // The BOM, declaration, comments and CRLF are dropped and attributes are reordered. Values
    // equal to the defaults disappear, including the font, which is the default one, and opaque
    // black. CDATA becomes escaped content, Base64 whitespace is removed, and empty elements close
    // themselves.
    QTest::newRow("declaration, order, CRLF, blanks, defaults written out")
        << QByteArray("\xef\xbb\xbf<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                      "<!-- a comment -->\r\n"
                      "<report   units=\"0.1mm\" version=\"1\"\r\n format=\"corvane-report\">\r\n"
                      "\t<page margins=\"100 100 100 100\" orientation=\"portrait\" paper=\"A4\" width=\"2100\" height=\"2970\">"
                      "<band height=\"50\" name=\"M\" kind=\"masterData\" dataset=\"d0\" keepTogether=\"0\">\r\n"
                      "<text h=\"50\" w=\"100\" name=\"T\" x=\"0\" align=\"left top\" wordWrap=\"1\" frameWidth=\"1\" color=\"#FF000000\" font=\"WenQuanYi Micro Hei|10.50\">a\r\nb<![CDATA[<&>]]></text>"
                      "<line name=\"L\" color=\"#000000\"></line>\r\n"
                      "<picture name=\"P\">iVBORw0K\n  GgowMDAw</picture>"
                      "</band></page></report>\r\n<!-- trailing -->\r\n")
        << wrap("  <page>\n"
                "    <band kind=\"masterData\" name=\"M\" dataset=\"d0\" height=\"50\">\n"
                "      <text name=\"T\" w=\"100\" h=\"50\">a\nb&lt;&amp;&gt;</text>\n"
                "      <line name=\"L\"/>\n"
                "      <picture name=\"P\">iVBORw0KGgowMDAw</picture>\n"
                "    </band>\n"
                "  </page>\n");
    // Designs that write every default, including zero positions and empty band elements, lose
    // those attributes and self-close.
    QTest::newRow("everything written out, as in hand-made designs")
        << QByteArray("<report format=\"corvane-report\" version=\"1\" units=\"0.1mm\">\n"
                      "  <page paper=\"A4\" orientation=\"portrait\" width=\"2100\" height=\"2970\" margins=\"100 100 100 100\">\n"
                      "    <band kind=\"pageHeader\" name=\"PageHeader1\" height=\"120\">\n"
                      "      <text name=\"Memo1\" x=\"0\" y=\"0\" w=\"1900\" h=\"60\" font=\"WenQuanYi Micro Hei|10.5|b\" align=\"center vcenter\">[u_Company]</text>\n"
                      "    </band>\n"
                      "    <band kind=\"masterData\" name=\"Master1\" dataset=\"d0\" height=\"50\"></band>\n"
                      "    <band kind=\"detailData\" name=\"Detail1\" dataset=\"d1\" master=\"Master1\" height=\"50\"></band>\n"
                      "  </page>\n"
                      "</report>\n")
        << wrap("  <page>\n"
                "    <band kind=\"pageHeader\" name=\"PageHeader1\" height=\"120\">\n"
                "      <text name=\"Memo1\" w=\"1900\" h=\"60\" font=\"WenQuanYi Micro Hei|10.5|b\" align=\"center vcenter\">[u_Company]</text>\n"
                "    </band>\n"
                "    <band kind=\"masterData\" name=\"Master1\" dataset=\"d0\" height=\"50\"/>\n"
                "    <band kind=\"detailData\" name=\"Detail1\" dataset=\"d1\" master=\"Master1\" height=\"50\"/>\n"
                "  </page>\n");
    // "01" is read as version 1 and "007" as 7. "-0" is the default 0 and is dropped, and "9.0"
    // becomes "9". Flags and frame sides take a fixed order, and hex digits become lower case.
    QTest::newRow("numbers, flags and frame in other spellings")
        << QByteArray("<report format=\"corvane-report\" version=\"01\"><page>"
                      "<band kind=\"summary\" name=\"S\" height=\"007\">"
                      "<text name=\"T\" x=\"-0\" font=\"Sans|9.0|ub\" frame=\"b l\" fill=\"#ABCDEF\"/>"
                      "</band></page></report>")
        << wrap("  <page>\n"
                "    <band kind=\"summary\" name=\"S\" height=\"7\">\n"
                "      <text name=\"T\" font=\"Sans|9|bu\" frame=\"l b\" fill=\"#abcdef\"/>\n"
                "    </band>\n"
                "  </page>\n");
    // A CR followed by LF becomes one LF and a lone CR also becomes LF, whether written literally
    // or as &#13;. This matches the rule that stored text may not contain CR. Character references
    // are written out as the character itself in UTF-8.
    QTest::newRow("lone CR and character references")
        << QByteArray("<report format=\"corvane-report\" version=\"1\"><page>"
                      "<band kind=\"summary\" name=\"&#x4E2D;\" condition=\"a&#13;&#10;b&#13;c\">"
                      "<text name=\"T\">x&#13;y\rz&#x4E2D;</text>"
                      "</band></page></report>")
        << wrap("  <page>\n"
                "    <band kind=\"summary\" name=\"\xe4\xb8\xad\" condition=\"a&#10;b&#10;c\">\n"
                "      <text name=\"T\">x\ny\nz\xe4\xb8\xad</text>\n"
                "    </band>\n"
                "  </page>\n");
}

void TestReportDoc::canonicalisation() {
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, canonical);
    const QByteArray saved = SaveReport(LoadReport(input));
    QCOMPARE(lines(saved), lines(canonical));
    // The canonical output must be a fixed point of load and save.
    QCOMPARE(SaveReport(LoadReport(saved)), saved);
}

// The step for version 0 multiplies by 10. Margins of 10 become 100, the default, and vanish. Band
// height 12 becomes 120, and x 1, y 2, w 190, h 6 become 10, 20, 1900, 60.
void TestReportDoc::olderVersionUpgraded() {
    const QByteArray v0 =
        "<report format=\"corvane-report\" version=\"0\" units=\"mm\">\n"
        "  <page margins=\"10 10 10 10\">\n"
        "    <band kind=\"pageHeader\" name=\"PH\" height=\"12\">\n"
        "      <text name=\"T\" x=\"1\" y=\"2\" w=\"190\" h=\"6\">[u_Company]</text>\n"
        "    </band>\n"
        "  </page>\n"
        "</report>\n";
    const QByteArray v1 = wrap(
        "  <page>\n"
        "    <band kind=\"pageHeader\" name=\"PH\" height=\"120\">\n"
        "      <text name=\"T\" x=\"10\" y=\"20\" w=\"1900\" h=\"60\">[u_Company]</text>\n"
        "    </band>\n"
        "  </page>\n");
    const TReportDoc up = LoadReport(v0, fakeUpgrades());
    // After the step the document carries the current version and can be edited and saved.
    QCOMPARE(up.version, kReportVersion);
    QVERIFY(!up.readOnly);
    QCOMPARE(up, LoadReport(v1));
    QCOMPARE(SaveReport(up), v1);

    // This program knows no older version, and a step must leave a valid design.
    QVERIFY(loadError(v0).contains(QStringLiteral("不支持的旧版本 0")));
    QByteArray tooBig = v0;
    // Scaled by 10, a width of 90000 becomes 900000, and the upgraded model is refused as invalid.
    tooBig.replace("w=\"190\"", "w=\"90000\"");
    QVERIFY(loadError(tooBig, fakeUpgrades()).contains(QStringLiteral("升级后的报表无效")));
    QByteArray wrongUnits = v0;
    wrongUnits.replace("units=\"mm\"", "units=\"inch\"");
    // Exact equality shows the step's message gets no position prefix.
    QCOMPARE(loadError(wrongUnits, fakeUpgrades()), QStringLiteral("版本 0 的单位应为 mm"));
}

void TestReportDoc::newerVersionReadOnly() {
    const QByteArray v2 =
        "<report format=\"corvane-report\" version=\"2\" units=\"0.1mm\">\n"
        "  <page>\n    <band kind=\"summary\" name=\"S\" height=\"10\"/>\n  </page>\n</report>\n";
    // A newer version still loads but is marked read-only.
    const TReportDoc doc = LoadReport(v2);
    QVERIFY(doc.readOnly);
    QCOMPARE(doc.version, 2);
    QCOMPARE(doc.pages[0].bands[0].name, QStringLiteral("S"));
    // Saving would write it as version 1 and lose whatever version 2 meant.
    QVERIFY(saveError(doc).contains(QStringLiteral("只能预览")));

    QByteArray unknown = v2;
    // An element this reader does not know, inside a newer-version design, fails the load. The
    // message names the version and the element.
    unknown.replace("height=\"10\"/>", "height=\"10\"><chart name=\"C\"/></band>");
    const QString error = loadError(unknown);
    QVERIFY2(error.contains(QStringLiteral("较新版本 (2)")) && error.contains(QStringLiteral("<chart>")),
             qPrintable(error));
}

// Models built in memory that the saver must refuse, each starting from one default band named "M"
// on a default page.
void TestReportDoc::saveRefuses_data() {
    QTest::addColumn<TReportDoc>("doc");
    QTest::addColumn<QString>("message");

    TReportDoc doc;
    doc.pages[0].bands.push_back({});
    TReportBand& band = doc.pages[0].bands[0];
    band.name = QStringLiteral("M");

    TReportDoc d = doc;
    // The literal is split so the hex escape stops after 1b. "\x1bb" would be a single escape.
    d.pages[0].bands[0].objects.push_back(textObject(QStringLiteral("T"), QStringLiteral("a\x1b" "b")));
    QTest::newRow("control character in text") << d << QStringLiteral("对象 T: text 含有不能保存的控制字符");
    d = doc;
    // The reader turns CR into LF, but a CR already in the model cannot be saved.
    d.pages[0].bands[0].objects.push_back(textObject(QStringLiteral("T"), QStringLiteral("a\rb")));
    QTest::newRow("CR in text") << d << QStringLiteral("不能保存的控制字符");
    d = doc;
    d.pages[0].bands[0].objects.push_back(textObject(QString(), QStringLiteral("x")));
    QTest::newRow("object without a name") << d << QStringLiteral("对象没有名称");
    d = doc;
    d.pages[0].bands[0].objects.push_back(textObject(QStringLiteral("M"), QStringLiteral("x")));
    QTest::newRow("duplicate name") << d << QStringLiteral("名称 \"M\" 重复");
    d = doc;
    // Changing the width of an A4 page conflicts with its paper type. The message names the page,
    // counting from one.
    d.pages[0].width = 2000;
    QTest::newRow("size against paper") << d << QStringLiteral("第 1 页: 纸张的宽和高与纸型不符");
    d = doc;
    d.pages.clear();
    QTest::newRow("no page") << d << QStringLiteral("报表没有页面");
    d = doc;
    {
        TReportObject o = textObject(QStringLiteral("T"), QStringLiteral("x"));
        // '|' separates the parts of the font attribute, so a family containing it cannot be
        // written.
        std::get<TReportText>(o.data).font.family = QStringLiteral("A|B");
        d.pages[0].bands[0].objects.push_back(o);
    }
    QTest::newRow("font family with separator") << d << QStringLiteral("字体名称无效");
    d = doc;
    {
        TReportObject o;
        o.name = QStringLiteral("P");
        o.data = TReportPicture{QByteArray("GIF89a"), true};
        d.pages[0].bands[0].objects.push_back(o);
    }
    QTest::newRow("picture not PNG or JPEG") << d << QStringLiteral("图片不是 PNG 或 JPEG");
    d = doc;
    d.pages[0].bands[0].dataset = QStringLiteral("customers");
    QTest::newRow("dataset name") << d << QStringLiteral("数据集 \"customers\"");
    d = doc;
    d.version = 2;
    // Any version other than the current one is refused on save, as newerVersionReadOnly relies
    // on.
    QTest::newRow("other version") << d << QStringLiteral("报表版本 2 无法保存");
}

void TestReportDoc::saveRefuses() {
    QFETCH(TReportDoc, doc);
    QFETCH(QString, message);
    const QString error = saveError(doc);
    // Only containment is checked, because save errors have no file position.
    QVERIFY2(error.contains(message), qPrintable(error));
}

// Rows list what IsStorableText accepts: LF, TAB and proper surrogate pairs. It refuses CR, NUL
// and other C0 controls, DEL, C1, the non-character U+FFFE, and an unpaired surrogate at the
// start, alone or at the end.
void TestReportDoc::storableText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("storable");
    QTest::newRow("plain") << QStringLiteral("客户 [d0.\"Name\"] & <>") << true;
    QTest::newRow("LF and TAB") << QStringLiteral("a\n\tb") << true;
    QTest::newRow("surrogate pair") << QString::fromUtf8("\xf0\x9f\x98\x80") << true;
    QTest::newRow("CR") << QStringLiteral("a\rb") << false;
    QTest::newRow("NUL") << QString(QChar(0)) << false;
    QTest::newRow("ESC") << QStringLiteral("\x1b") << false;
    QTest::newRow("DEL") << QString(QChar(0x7f)) << false;
    QTest::newRow("C1") << QString(QChar(0x85)) << false;
    QTest::newRow("non-character") << QString(QChar(0xfffe)) << false;
    QTest::newRow("lone high surrogate") << QString(QChar(0xd83d)) + QStringLiteral("x") << false;
    QTest::newRow("lone low surrogate") << QString(QChar(0xde00)) << false;
    QTest::newRow("high surrogate at end") << QStringLiteral("x") + QChar(0xd83d) << false;
}

void TestReportDoc::storableText() {
    QFETCH(QString, text);
    QFETCH(bool, storable);
    QCOMPARE(IsStorableText(text), storable);
}

// The fuzzer's seeds have to load, or it starts from nothing but XML errors.
void TestReportDoc::fuzzSeeds() {
    auto read = [](const char* name) {
        QFile f(QFINDTESTDATA(QStringLiteral("../fuzz/report/") + QLatin1String(name)));
        if (!f.open(QIODevice::ReadOnly)) qFatal("seed %s not found", name);
        return f.readAll();
    };
    // These seeds must be canonical, so they come back byte for byte.
    for (const char* canonical : {"list.fr3", "card.fr3"}) {
        const QByteArray bytes = read(canonical);
        QCOMPARE(lines(SaveReport(LoadReport(bytes))), lines(bytes));
    }
    // This seed only has to settle: its first save must reload and save unchanged.
    const QByteArray other = SaveReport(LoadReport(read("noncanonical.fr3")));
    QCOMPARE(SaveReport(LoadReport(other)), other);
    QVERIFY(LoadReport(read("newer.fr3")).readOnly);
}

// Supplies main with a Qt application that needs no GUI. The .moc include is needed because the
// Q_OBJECT class is defined in this .cpp file.
QTEST_GUILESS_MAIN(TestReportDoc)
#include "tst_reportdoc.moc"
