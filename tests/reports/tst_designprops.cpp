// The designer's property model: which properties a selection has, their values in the units
// the user sees, setting them on one or several objects, bands and the page, every refusal
// leaving the document as it was, and the check of expression texts against the catalog.
#include "data/Errors.h"
#include "reports/DesignProps.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QTest>

namespace {

// Encodes a 4 x 3 red image in the given format. If Qt cannot write that format, qFatal stops the
// run instead of handing back empty bytes.
QByteArray imageBytes(const char* format) {
    QImage img(4, 3, QImage::Format_RGB32);
    img.fill(Qt::red);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    if (!img.save(&buf, format)) qFatal("cannot write %s", format);
    return bytes;
}

// Sizes are stored in 0.1 mm, so the defaults are 30 x 5 mm at x 10 mm and y 2 mm, which are the
// values the property tests read back.
TReportObject object(const QString& name, TReportObjectData data, int x = 100, int y = 20) {
    TReportObject o;
    o.name = name;
    o.x = x;
    o.y = y;
    o.w = 300;
    o.h = 50;
    o.data = std::move(data);
    return o;
}

TReportBand band(TBandKind kind, const QString& name, const QString& dataset = {},
                 const QString& master = {}) {
    TReportBand b;
    b.kind = kind;
    b.name = name;
    // A height of 100 is 10 mm, which is the band height the tests read before setting it.
    b.height = 100;
    b.dataset = dataset;
    b.master = master;
    return b;
}

// PageHeader1: Memo1 (black), Line1
// MasterData1 (d0): Memo2 (blue), Shape1, Picture1, Barcode1
// DetailData1 (d1, master MasterData1), DetailData2 (d1, master DetailData1)
// GroupHeader1 ([d0."City"])
TReportDoc fixture() {
    TReportDoc doc;
    TReportPage& page = doc.pages[0];
    TReportBand header = band(TBandKind::PageHeader, QStringLiteral("PageHeader1"));
    TReportText title;
    title.text = QStringLiteral("客户清单");
    header.objects.push_back(object(QStringLiteral("Memo1"), title));
    header.objects.push_back(object(QStringLiteral("Line1"), TReportLine{}));
    TReportBand master = band(TBandKind::MasterData, QStringLiteral("MasterData1"), QStringLiteral("d0"));
    TReportText name;
    name.text = QStringLiteral("[d0.\"Name\"]");
    // The color is ARGB, fully opaque blue.
    name.color = 0xff0000ff;
    master.objects.push_back(object(QStringLiteral("Memo2"), name, 400));
    master.objects.push_back(object(QStringLiteral("Shape1"), TReportRect{}));
    // The second value is the picture's keepAspect, which starts true.
    master.objects.push_back(object(QStringLiteral("Picture1"), TReportPicture{imageBytes("PNG"), true}));
    master.objects.push_back(object(QStringLiteral("Barcode1"), TReportBarcode{}));
    TReportBand group = band(TBandKind::GroupHeader, QStringLiteral("GroupHeader1"));
    group.condition = QStringLiteral("[d0.\"City\"]");
    // The group header sits before the master band, so MasterData1 is at index 2 and the group
    // header is an earlier band that is not a data band.
    page.bands = {header, group, master,
                  band(TBandKind::DetailData, QStringLiteral("DetailData1"), QStringLiteral("d1"),
                       QStringLiteral("MasterData1")),
                  band(TBandKind::DetailData, QStringLiteral("DetailData2"), QStringLiteral("d1"),
                       QStringLiteral("DetailData1"))};
    return doc;
}

TDesignCatalog catalog() {
    TDesignCatalog c;
    // Each data set lists its fields in order, and the field names drive which expression texts
    // pass the check.
    c.dataSets = {{QStringLiteral("d0"),
                   {{QStringLiteral("Name"), QStringLiteral("姓名"), 10},
                    {QStringLiteral("City"), QStringLiteral("城市"), 8}}},
                  {QStringLiteral("d1"), {{QStringLiteral("Qty"), QStringLiteral("数量"), 4}}}};
    c.variables = {QStringLiteral("u_Company"), QStringLiteral("u_Tel")};
    return c;
}

// Keeps the order of the properties, so the comparisons check their order as well as their set.
QStringList keys(const QList<TDesignProp>& props) {
    QStringList k;
    for (const TDesignProp& p : props) k << p.key;
    return k;
}

// Returns nullptr for a missing key, and the callers dereference the result, so each key they look
// up must exist.
const TDesignProp* find(const QList<TDesignProp>& props, const QString& key) {
    for (const TDesignProp& p : props)
        if (p.key == key) return &p;
    return nullptr;
}

// Aborts through qFatal when the name is missing rather than returning anything.
const TReportObject& obj(const TReportDoc& doc, const QString& name) {
    for (const TReportBand& b : doc.pages[0].bands)
        for (const TReportObject& o : b.objects)
            if (o.name == name) return o;
    qFatal("no object %s", qPrintable(name));
}

const TReportBand& bandOf(const TReportDoc& doc, const QString& name) {
    for (const TReportBand& b : doc.pages[0].bands)
        if (b.name == name) return b;
    qFatal("no band %s", qPrintable(name));
}

// These are the geometry keys every object shares. They come after "name" in a single selection
// and first in a several-object one.
const QStringList kObject = {"x", "y", "w", "h"};

} // namespace

class TstDesignProps : public QObject {
    Q_OBJECT
private slots:
    void props_data();
    void props();
    void choices();
    void getSet_data();
    void getSet();
    void storedUnits();
    void severalObjects();
    void refusals_data();
    void refusals();
    void bandRenameCarriesMaster();
    void paperAndOrientation();
    void checkText_data();
    void checkText();
};

void TstDesignProps::props_data() {
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("expected");
    const QStringList text = {"text", "font", "color", "fill", "frameLeft", "frameTop", "frameRight",
                              "frameBottom", "frameWidth", "hAlign", "vAlign", "wordWrap", "canGrow", "format"};
    // A text object shows name, geometry and the text properties, in this order.
    QTest::newRow("text") << QStringList{"Memo1"} << QStringList{"name"} + kObject + text;
    QTest::newRow("line") << QStringList{"Line1"} << QStringList{"name"} + kObject + QStringList{"lineWidth", "color"};
    QTest::newRow("picture") << QStringList{"Picture1"} << QStringList{"name"} + kObject + QStringList{"image", "keepAspect"};
    QTest::newRow("barcode") << QStringList{"Barcode1"}
                             << QStringList{"name"} + kObject + QStringList{"barcodeType", "data", "color"};
    // Several: only what all have, never the name.
    QTest::newRow("two texts") << QStringList{"Memo1", "Memo2"} << kObject + text;
    // A text and a rectangle share color and fill, with color listed first as for the text. A line
    // and a rectangle share lineWidth and color, in the line's order.
    QTest::newRow("text and rect") << QStringList{"Memo1", "Shape1"} << kObject + QStringList{"color", "fill"};
    QTest::newRow("line and rect") << QStringList{"Line1", "Shape1"} << kObject + QStringList{"lineWidth", "color"};
    QTest::newRow("picture and barcode") << QStringList{"Picture1", "Barcode1"} << kObject;
    QTest::newRow("master band") << QStringList{"MasterData1"}
                                 << QStringList{"name", "height", "dataset", "keepTogether", "reprintOnEachPage"};
    QTest::newRow("detail band") << QStringList{"DetailData1"}
                                 << QStringList{"name", "height", "dataset", "master", "keepTogether", "reprintOnEachPage"};
    QTest::newRow("group header") << QStringList{"GroupHeader1"}
                                  << QStringList{"name", "height", "condition", "keepTogether", "reprintOnEachPage"};
    QTest::newRow("page header") << QStringList{"PageHeader1"}
                                 << QStringList{"name", "height", "keepTogether", "reprintOnEachPage"};
    // An empty selection means the page.
    QTest::newRow("page") << QStringList{} << QStringList{"paper", "orientation", "pageWidth", "pageHeight",
                                                          "marginLeft", "marginTop", "marginRight", "marginBottom"};
    // An unknown name, or a band mixed with an object, gives no properties at all.
    QTest::newRow("unknown name") << QStringList{"Memo99"} << QStringList{};
    QTest::newRow("band with an object") << QStringList{"MasterData1", "Memo2"} << QStringList{};
}

void TstDesignProps::props() {
    QFETCH(QStringList, names);
    QFETCH(QStringList, expected);
    const QList<TDesignProp> props = DesignProps(fixture(), names, catalog());
    QCOMPARE(keys(props), expected);
    // Each property must carry a caption, and its key is named when one does not.
    for (const TDesignProp& p : props) QVERIFY2(!p.caption.isEmpty(), qPrintable(p.key));
}

void TstDesignProps::choices() {
    const TReportDoc doc = fixture();
    const TDesignCatalog c = catalog();
    const QList<TDesignProp> detail = DesignProps(doc, {"DetailData2"}, c);
    // The empty first choice stands for no data set. The catalog's sets follow in catalog order.
    QCOMPARE(find(detail, "dataset")->choices, (QStringList{"", "d0", "d1"}));
    // Only data bands before it on the page can lead it, never itself.
    QCOMPARE(find(detail, "master")->choices, (QStringList{"", "MasterData1", "DetailData1"}));
    QCOMPARE(find(DesignProps(doc, {"DetailData1"}, c), "master")->choices, (QStringList{"", "MasterData1"}));
    // A data set the catalog lacks stays selectable as the band's current value.
    TReportDoc other = doc;
    // Index 2 is MasterData1 in the fixture's band order. The unknown set d7 is added after the
    // catalog's sets.
    other.pages[0].bands[2].dataset = QStringLiteral("d7");
    QCOMPARE(find(DesignProps(other, {"MasterData1"}, c), "dataset")->choices, (QStringList{"", "d0", "d1", "d7"}));

    QCOMPARE(find(DesignProps(doc, {"Barcode1"}, c), "barcodeType")->choices,
             (QStringList{"Code128", "Code39", "EAN-8", "EAN-13", "UPC-A", "QR", "DataMatrix", "PDF417"}));
    const QList<TDesignProp> page = DesignProps(doc, {}, c);
    // A named paper fixes the page size, so its width and height are read-only while the margins
    // stay editable.
    QCOMPARE(find(page, "paper")->choices, (QStringList{"A4", "A5", "B5", "信纸", "自定义"}));
    QVERIFY(find(page, "pageWidth")->readOnly && find(page, "pageHeight")->readOnly);
    QVERIFY(!find(page, "marginLeft")->readOnly);
}

// Setting a value and reading it back, for each kind of value.
void TstDesignProps::getSet_data() {
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("before");
    QTest::addColumn<QVariant>("value");
    // The before column holds the value shown before setting. An invalid after means the setter
    // must read back exactly what it was given.
    QTest::addColumn<QVariant>("after"); // invalid: as value

    const QByteArray jpeg = imageBytes("JPG");
    QTest::newRow("name") << QStringList{"Memo1"} << "name" << QVariant("Memo1") << QVariant("Title") << QVariant();
    QTest::newRow("x in mm") << QStringList{"Memo1"} << "x" << QVariant(10.0) << QVariant(12.5) << QVariant();
    // Sizes are stored in 0.1 mm, so 12.34 reads back as 12.3.
    QTest::newRow("mm rounds to 0.1") << QStringList{"Memo1"} << "w" << QVariant(30.0) << QVariant(12.34) << QVariant(12.3);
    // A number given as text is accepted and reads back as a number.
    QTest::newRow("mm as text") << QStringList{"Memo1"} << "h" << QVariant(5.0) << QVariant("7.5") << QVariant(7.5);
    // A line may take a negative width, because its far end can lie to the left.
    QTest::newRow("line runs left") << QStringList{"Line1"} << "w" << QVariant(30.0) << QVariant(-20.0) << QVariant();
    QTest::newRow("text") << QStringList{"Memo1"} << "text" << QVariant("客户清单")
                          << QVariant("第[Page]页\n共[TotalPages]页") << QVariant();
    QTest::newRow("font") << QStringList{"Memo1"} << "font" << QVariant("WenQuanYi Micro Hei|10.5")
                          << QVariant("宋体|12|bu") << QVariant();
    // A font is written as family|size|styles. Without a size, the current 10.5 is kept.
    QTest::newRow("font without size") << QStringList{"Memo1"} << "font" << QVariant("WenQuanYi Micro Hei|10.5")
                                       << QVariant("黑体") << QVariant("黑体|10.5");
    QTest::newRow("color") << QStringList{"Memo2"} << "color" << QVariant(QColor(Qt::blue))
                           << QVariant(QColor(0x11, 0x22, 0x33)) << QVariant();
    // A color given as text reads back as a QColor.
    QTest::newRow("color as text") << QStringList{"Memo2"} << "color" << QVariant(QColor(Qt::blue))
                                   << QVariant("#112233") << QVariant(QColor(0x11, 0x22, 0x33));
    // An invalid QColor stands for no fill.
    QTest::newRow("fill") << QStringList{"Memo1"} << "fill" << QVariant(QColor()) << QVariant(QColor(Qt::yellow)) << QVariant();
    QTest::newRow("frame") << QStringList{"Memo1"} << "frameBottom" << QVariant(false) << QVariant(true) << QVariant();
    QTest::newRow("frame width") << QStringList{"Memo1"} << "frameWidth" << QVariant(0.1) << QVariant(0.5) << QVariant();
    QTest::newRow("hAlign") << QStringList{"Memo1"} << "hAlign" << QVariant("左") << QVariant("居中") << QVariant();
    QTest::newRow("vAlign") << QStringList{"Memo1"} << "vAlign" << QVariant("顶端") << QVariant("底端") << QVariant();
    QTest::newRow("wordWrap") << QStringList{"Memo1"} << "wordWrap" << QVariant(true) << QVariant(false) << QVariant();
    QTest::newRow("format") << QStringList{"Memo1"} << "format" << QVariant("") << QVariant("0.00") << QVariant();
    QTest::newRow("line width") << QStringList{"Line1"} << "lineWidth" << QVariant(0.1) << QVariant(0.3) << QVariant();
    QTest::newRow("rect fill") << QStringList{"Shape1"} << "fill" << QVariant(QColor()) << QVariant(QColor(Qt::gray)) << QVariant();
    QTest::newRow("picture jpeg") << QStringList{"Picture1"} << "image" << QVariant(imageBytes("PNG")) << QVariant(jpeg) << QVariant();
    // An empty byte array removes the picture.
    QTest::newRow("picture removed") << QStringList{"Picture1"} << "image" << QVariant(imageBytes("PNG"))
                                     << QVariant(QByteArray()) << QVariant();
    QTest::newRow("keepAspect") << QStringList{"Picture1"} << "keepAspect" << QVariant(true) << QVariant(false) << QVariant();
    QTest::newRow("barcode type") << QStringList{"Barcode1"} << "barcodeType" << QVariant("Code128") << QVariant("EAN-13") << QVariant();
    QTest::newRow("barcode data") << QStringList{"Barcode1"} << "data" << QVariant("") << QVariant("[d0.\"Code\"]") << QVariant();
    // A band height of 0 is allowed.
    QTest::newRow("band height") << QStringList{"MasterData1"} << "height" << QVariant(10.0) << QVariant(0.0) << QVariant();
    QTest::newRow("band dataset") << QStringList{"MasterData1"} << "dataset" << QVariant("d0") << QVariant("d1") << QVariant();
    QTest::newRow("band without dataset") << QStringList{"MasterData1"} << "dataset" << QVariant("d0") << QVariant("") << QVariant();
    QTest::newRow("master") << QStringList{"DetailData2"} << "master" << QVariant("DetailData1") << QVariant("MasterData1") << QVariant();
    QTest::newRow("no master") << QStringList{"DetailData2"} << "master" << QVariant("DetailData1") << QVariant("") << QVariant();
    QTest::newRow("condition") << QStringList{"GroupHeader1"} << "condition" << QVariant("[d0.\"City\"]")
                               << QVariant("d0.\"Name\"") << QVariant();
    QTest::newRow("keepTogether") << QStringList{"MasterData1"} << "keepTogether" << QVariant(false) << QVariant(true) << QVariant();
    QTest::newRow("reprint") << QStringList{"GroupHeader1"} << "reprintOnEachPage" << QVariant(false) << QVariant(true) << QVariant();
    QTest::newRow("margin") << QStringList{} << "marginLeft" << QVariant(10.0) << QVariant(25.5) << QVariant();
    QTest::newRow("orientation") << QStringList{} << "orientation" << QVariant("纵向") << QVariant("横向") << QVariant();
    QTest::newRow("paper") << QStringList{} << "paper" << QVariant("A4") << QVariant("信纸") << QVariant();
}

void TstDesignProps::getSet() {
    QFETCH(QStringList, names);
    QFETCH(QString, key);
    QFETCH(QVariant, before);
    QFETCH(QVariant, value);
    QFETCH(QVariant, after);
    TReportDoc doc = fixture();
    // The getter returns nullopt when there is no single value, so the expected value is wrapped
    // to compare both presence and value.
    QCOMPARE(GetDesignProp(doc, names, key), std::optional<QVariant>(before));
    SetDesignProp(doc, names, key, value);
    // After a rename the old name no longer exists, so the read-back must use the new one.
    if (key == u"name") names = {value.toString()};
    QCOMPARE(GetDesignProp(doc, names, key), std::optional<QVariant>(after.isValid() ? after : value));
    // Whatever the property model takes, the design file can store and read back.
    QCOMPARE(LoadReport(SaveReport(doc)), doc);
}

// The units behind the values shown: 0.1 mm, hundredths of a point, ARGB.
void TstDesignProps::storedUnits() {
    TReportDoc doc = fixture();
    // 12.5 mm is stored as 125.
    SetDesignProp(doc, {"Memo1"}, "x", 12.5);
    // The font size is stored in hundredths of a point, 1225. The styles b and i set the first two
    // flags and leave the third false.
    SetDesignProp(doc, {"Memo1"}, "font", "宋体|12.25|bi");
    // The fill is stored as ARGB with full alpha, 0xff112233.
    SetDesignProp(doc, {"Memo1"}, "fill", QColor(0x11, 0x22, 0x33));
    SetDesignProp(doc, {"Memo1"}, "hAlign", "右");
    SetDesignProp(doc, {"Barcode1"}, "barcodeType", "UPC-A");
    // 7.5 mm is stored as 75.
    SetDesignProp(doc, {"MasterData1"}, "height", 7.5);
    const TReportObject& memo = obj(doc, "Memo1");
    QCOMPARE(memo.x, 125);
    const auto& t = std::get<TReportText>(memo.data);
    QCOMPARE(t.font, (TReportFont{"宋体", 1225, true, true, false}));
    QCOMPARE(t.fill, std::optional<QRgb>(0xff112233));
    QCOMPARE(t.hAlign, THAlign::Right);
    QCOMPARE(std::get<TReportBarcode>(obj(doc, "Barcode1").data).type, TBarcodeType::UpcA);
    QCOMPARE(bandOf(doc, "MasterData1").height, 75);
    SetDesignProp(doc, {"Memo1"}, "fill", QColor()); // none
    QCOMPARE(std::get<TReportText>(obj(doc, "Memo1").data).fill, std::nullopt);
}

void TstDesignProps::severalObjects() {
    TReportDoc doc = fixture();
    const QStringList both = {"Memo1", "Memo2"};
    // Memo1 is black, Memo2 blue; both have the default font and y.
    QCOMPARE(GetDesignProp(doc, both, "color"), std::nullopt);
    // The x values 100 and 400 differ, so there is no value, while both y values are 20, which
    // reads as 2.0 mm.
    QCOMPARE(GetDesignProp(doc, both, "x"), std::nullopt);
    QCOMPARE(GetDesignProp(doc, both, "y"), std::optional<QVariant>(2.0));
    QCOMPARE(GetDesignProp(doc, both, "font"), std::optional<QVariant>(QStringLiteral("WenQuanYi Micro Hei|10.5")));
    // A key one of them lacks has no value.
    QCOMPARE(GetDesignProp(doc, {"Memo1", "Line1"}, "text"), std::nullopt);

    SetDesignProp(doc, both, "color", QColor(Qt::red));
    QCOMPARE(GetDesignProp(doc, both, "color"), std::optional<QVariant>(QColor(Qt::red)));
    QCOMPARE(std::get<TReportText>(obj(doc, "Memo2").data).color, QColor(Qt::red).rgba());
    // An int of 3 is taken as 3 mm and stored as 30 on every named object. Memo2 is not named and
    // keeps its 400.
    SetDesignProp(doc, {"Line1", "Shape1", "Memo1"}, "x", 3);
    for (const char* n : {"Line1", "Shape1", "Memo1"}) QCOMPARE(obj(doc, n).x, 30);
    QCOMPARE(obj(doc, "Memo2").x, 400);
}

// Every refusal names the problem and leaves the document's bytes as they were.
void TstDesignProps::refusals_data() {
    // The message column holds only a part of the error text, which must occur in the message.
    QTest::addColumn<bool>("custom"); // first a 200 × 200 mm custom paper, side margins 70 mm
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("message");

    const QStringList memo = {"Memo1"};
    QTest::newRow("empty name") << false << memo << "name" << QVariant("") << "名称不能为空";
    QTest::newRow("object name in use") << false << memo << "name" << QVariant("Memo2") << "名称 \"Memo2\" 已被使用";
    QTest::newRow("object takes a band's name") << false << memo << "name" << QVariant("MasterData1") << "已被使用";
    QTest::newRow("band takes an object's name") << false << QStringList{"DetailData1"} << "name" << QVariant("Memo1") << "已被使用";
    QTest::newRow("name with a line feed") << false << memo << "name" << QVariant("Memo\n1") << "控制字符";
    QTest::newRow("name with blanks around") << false << memo << "name" << QVariant(" Memo9") << "首尾";
    QTest::newRow("one name for several") << false << QStringList{"Memo1", "Memo2"} << "name" << QVariant("X") << "多个对象";
    QTest::newRow("text not storable") << false << memo << "text" << QVariant(QStringLiteral("a\x01b")) << "不能保存";
    QTest::newRow("format not storable") << false << memo << "format" << QVariant(QString(QChar(0xfffe))) << "不能保存";
    QTest::newRow("negative width") << false << memo << "w" << QVariant(-1) << "宽不能为负数";
    QTest::newRow("negative position") << false << memo << "y" << QVariant(-0.5) << "上不能为负数";
    QTest::newRow("not a number") << false << memo << "x" << QVariant("abc") << "不是数值";
    // 10000.1 mm is just past 10 m.
    QTest::newRow("beyond 10 m") << false << memo << "x" << QVariant(10000.1) << "不能大于";
    // The line takes a negative width, the text after it does not: neither changes.
    QTest::newRow("refused half way") << false << QStringList{"Line1", "Memo1"} << "w" << QVariant(-5) << "宽不能为负数";
    // A key the object lacks is refused, and a key that exists on the object but not in the
    // catalog is not accepted either.
    QTest::newRow("key the object lacks") << false << memo << "lineWidth" << QVariant(1) << "没有属性";
    QTest::newRow("unknown object") << false << QStringList{"Memo99"} << "x" << QVariant(1) << "不存在";
    QTest::newRow("unknown choice") << false << memo << "hAlign" << QVariant("中间") << "没有 \"中间\"";
    QTest::newRow("font size 0") << false << memo << "font" << QVariant("宋体|0") << "字号";
    QTest::newRow("font size text") << false << memo << "font" << QVariant("宋体|大") << "字号";
    QTest::newRow("font without family") << false << memo << "font" << QVariant("|12") << "无效";
    QTest::newRow("font style") << false << memo << "font" << QVariant("宋体|12|x") << "样式";
    QTest::newRow("no colour") << false << memo << "color" << QVariant(QColor()) << "不是有效的颜色";
    QTest::newRow("colour text") << false << memo << "color" << QVariant("nocolour") << "不是有效的颜色";
    QTest::newRow("bool as text") << false << memo << "wordWrap" << QVariant("false") << "是或否";
    // An image Qt reads but the design does not store.
    QTest::newRow("bmp picture") << false << QStringList{"Picture1"} << "image" << QVariant(imageBytes("BMP")) << "PNG 或 JPEG";
    QTest::newRow("broken png") << false << QStringList{"Picture1"} << "image"
                                << QVariant(imageBytes("PNG").left(30)) << "PNG 或 JPEG";
    QTest::newRow("negative band height") << false << QStringList{"MasterData1"} << "height" << QVariant(-1) << "高不能为负数";
    QTest::newRow("dataset spelling") << false << QStringList{"MasterData1"} << "dataset" << QVariant("D0") << "d0、d1";
    QTest::newRow("dataset of a header") << false << QStringList{"PageHeader1"} << "dataset" << QVariant("d0") << "没有属性";
    // Taking itself as master is refused, and so is DetailData2, whose master is already
    // DetailData1, because that would make a cycle.
    QTest::newRow("master itself") << false << QStringList{"DetailData1"} << "master" << QVariant("DetailData1") << "自己";
    QTest::newRow("master cycle") << false << QStringList{"DetailData1"} << "master" << QVariant("DetailData2") << "互为主从";
    QTest::newRow("master not a data band") << false << QStringList{"DetailData1"} << "master" << QVariant("GroupHeader1")
                                            << "不是数据带区";
    QTest::newRow("master unknown") << false << QStringList{"DetailData1"} << "master" << QVariant("Nope") << "不是数据带区";
    QTest::newRow("left and right margins") << false << QStringList{} << "marginLeft" << QVariant(190.1) << "宽度不足 10 毫米";
    QTest::newRow("top and bottom margins") << false << QStringList{} << "marginBottom" << QVariant(277.1) << "高度不足 10 毫米";
    QTest::newRow("negative margin") << false << QStringList{} << "marginTop" << QVariant(-1) << "不能为负数";
    QTest::newRow("named paper's width") << false << QStringList{} << "pageWidth" << QVariant(200) << "自定义";
    // Custom sizes must lie between 10 and 3000 mm, and 9.9 and 3000.1 sit just outside that
    // range.
    QTest::newRow("custom paper too narrow") << true << QStringList{} << "pageWidth" << QVariant(9.9) << "10 至 3000";
    QTest::newRow("custom paper too high") << true << QStringList{} << "pageHeight" << QVariant(3000.1) << "10 至 3000";
    // 200 - 70 - 120.1 leaves 9.9 mm to print on, which is less than the 10 mm required.
    QTest::newRow("margins on a custom paper") << true << QStringList{} << "marginRight" << QVariant(120.1) << "宽度不足";
    // Margins that fit A4 but not the smaller paper.
    QTest::newRow("paper too small for margins") << true << QStringList{} << "paper" << QVariant("A5") << "不足 10 毫米";
}

void TstDesignProps::refusals() {
    QFETCH(bool, custom);
    QFETCH(QStringList, names);
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    QFETCH(QString, message);
    TReportDoc doc = fixture();
    if (custom) {
        SetDesignProp(doc, {}, "paper", "自定义");
        SetDesignProp(doc, {}, "pageWidth", 200);
        SetDesignProp(doc, {}, "pageHeight", 200);
        SetDesignProp(doc, {}, "marginLeft", 70);
        SetDesignProp(doc, {}, "marginRight", 70); // 60 mm left to print on; A5 would have 8
    }
    // The document is compared by its saved bytes, so any partial change shows up.
    const QByteArray before = SaveReport(doc);
    try {
        SetDesignProp(doc, names, key, value);
        // Reaching this line means the setter accepted the value, which fails the row.
        QFAIL("accepted");
    } catch (const AppError& e) {
        QVERIFY2(e.message().contains(message), qPrintable(e.message()));
    }
    QCOMPARE(SaveReport(doc), before);
}

void TstDesignProps::bandRenameCarriesMaster() {
    TReportDoc doc = fixture();
    SetDesignProp(doc, {"DetailData1"}, "name", "明细");
    // Renaming a band rewrites the master of every band that pointed at it.
    QCOMPARE(bandOf(doc, "DetailData2").master, QStringLiteral("明细"));
    SetDesignProp(doc, {"MasterData1"}, "name", "主表");
    QCOMPARE(bandOf(doc, "明细").master, QStringLiteral("主表"));
    QCOMPARE(GetDesignProp(doc, {"明细"}, "master"), std::optional<QVariant>(QStringLiteral("主表")));
    // Renaming to its own name is no clash.
    SetDesignProp(doc, {"主表"}, "name", "主表");
    // This call would throw if the renames had left a dangling master or a clash of names.
    SaveReport(doc); // still a valid design
}

void TstDesignProps::paperAndOrientation() {
    TReportDoc doc = fixture();
    // Read afresh each time: a set replaces the document's pages.
    auto size = [&doc] { return std::pair(doc.pages[0].width, doc.pages[0].height); };
    SetDesignProp(doc, {}, "orientation", "横向");
    // Sizes are in 0.1 mm: A4 turned to landscape is 2970 x 2100.
    QCOMPARE(size(), std::pair(2970, 2100));
    SetDesignProp(doc, {}, "paper", "A5"); // keeps landscape
    QCOMPARE(doc.pages[0].orientation, TOrientation::Landscape);
    // A5 keeps the landscape turn, so its 148 x 210 mm becomes 2100 x 1480.
    QCOMPARE(size(), std::pair(2100, 1480));
    // A custom paper starts from the size it had and then takes its own.
    SetDesignProp(doc, {}, "paper", "自定义");
    // The custom paper keeps A5's landscape size until its own width and height are set.
    QCOMPARE(size(), std::pair(2100, 1480));
    const QList<TDesignProp> props = DesignProps(doc, {}, TDesignCatalog());
    QVERIFY(!find(props, "pageWidth")->readOnly);
    SetDesignProp(doc, {}, "pageWidth", 250);
    // After this set the page is 2500 x 1480.
    QCOMPARE(GetDesignProp(doc, {}, "pageWidth"), std::optional<QVariant>(250.0));
    // Turning a custom paper turns its size.
    SetDesignProp(doc, {}, "orientation", "纵向");
    // Turning to portrait swaps the two sides: 2500 x 1480 becomes 1480 x 2500.
    QCOMPARE(size(), std::pair(1480, 2500));
    SetDesignProp(doc, {}, "paper", "B5");
    // B5 in portrait is 1760 x 2500, so its height happens to match the previous one.
    QCOMPARE(size(), std::pair(1760, 2500));
}

void TstDesignProps::checkText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("error"); // empty: none; else a part of the message

    QTest::newRow("literal") << "客户清单" << "";
    QTest::newRow("field") << "姓名: [d0.\"Name\"]" << "";
    // Data set and field names match in any case.
    QTest::newRow("any case") << "[D0.name] [d1.QTY]" << "";
    QTest::newRow("variable") << "[u_Company] 电话 [u_Tel]" << "";
    QTest::newRow("variable as u field") << "[u.\"u_Company\"]" << "";
    QTest::newRow("system values") << "第[Page]页 共[TotalPages]页 [Date] [Time] [Line]" << "";
    QTest::newRow("functions") << "[IIF(SUM(d1.Qty) > 0, Copy(d0.City, 1, 2), '')]" << "";
    // Doubled brackets are read as literal text, not as an expression.
    QTest::newRow("brackets as text") << "[[备注]]" << "";
    // Positions count characters from 1. Character 2 is the d just after the opening bracket,
    // where the unknown name starts.
    QTest::newRow("unknown data set") << "[d2.\"Name\"]" << "第 2 个字符: 未知的字段 d2.\"Name\"";
    QTest::newRow("unknown field") << "[d0.\"Qty\"]" << "未知的字段";
    // Character 6 counts the four characters before the bracket, then the bracket itself at 5, so
    // it points at the u of u_Fax.
    QTest::newRow("unknown variable") << "单位: [u_Fax]" << "第 6 个字符: 未知的变量 u_Fax";
    QTest::newRow("unknown u field") << "[u.\"u_Fax\"]" << "未知的字段";
    QTest::newRow("unclosed") << "[d0.\"Name\"" << "缺少 ]";
    // Character 5 is the closing bracket, where an operand after + was expected.
    QTest::newRow("syntax") << "[1 +]" << "第 5 个字符";
    QTest::newRow("type") << "[Length(1)]" << "类型不符";
    QTest::newRow("control character") << QStringLiteral("a\x02") << "不能保存";
}

void TstDesignProps::checkText() {
    QFETCH(QString, text);
    QFETCH(QString, error);
    // Returns an empty string for a text that passes, and an error message for one that does not.
    const QString got = CheckDesignText(catalog(), text);
    if (error.isEmpty()) QCOMPARE(got, QString());
    else QVERIFY2(got.contains(error), qPrintable(got));
}

QTEST_GUILESS_MAIN(TstDesignProps)
#include "tst_designprops.moc"
