/*
 * Builds the property grid's view of a design selection and applies what the user enters there.
 * selection() sorts a name list into the first page (no names), one band (one band name) or
 * objects (every name an object). DesignProps lists the properties that every selected item has,
 * and GetDesignProp reads a value only when all of them agree. SetDesignProp converts the entered
 * QVariant into document units, checks it, and writes it to a copy that replaces the document only
 * when every item accepted it and CheckDoc finds nothing new. allProps is the one table of keys,
 * captions, types and choices; choice values travel as caption text and map by index to enum
 * values or to kPapers and kBarcodes.
 */
#include "reports/DesignProps.h"

#include "data/Errors.h"
#include "reports/ReportDocPriv.h"
#include "reports/ReportExpr.h"
#include "reports/ReportLayout.h"
#include "reports/ReportText.h"

#include <QColor>
#include <QImage>
#include <QSet>

#include <climits>
#include <cmath>

namespace {

using Type = TDesignProp::Type;

// All three are in 0.1 mm, the document's unit. CheckDesignPage keeps a page's width and height
// within [kMinPaper, kMaxPaper] and requires what the margins leave to be at least kMinPrintable.
constexpr int kMinPaper = 100;     // 10 mm
constexpr int kMaxPaper = 30000;   // 3 m
constexpr int kMinPrintable = 100; // 10 mm across and down

// Every property once, so a key has one caption and one type wherever it appears.
const QList<TDesignProp>& allProps() {
    // Built once on first use. Choice order is load-bearing: choiceIndex turns a caption's
    // position into THAlign, TVAlign or TOrientation, or into an index of kPapers and kBarcodes.
    // Reordering these lists changes which value is stored. "dataset" and "master" have no fixed
    // choices; bandProps fills them per band.
    static const QList<TDesignProp> all = {
        {QStringLiteral("name"), QStringLiteral("名称"), Type::Text, {}},
        {QStringLiteral("x"), QStringLiteral("左"), Type::Mm, {}},
        {QStringLiteral("y"), QStringLiteral("上"), Type::Mm, {}},
        {QStringLiteral("w"), QStringLiteral("宽"), Type::Mm, {}},
        {QStringLiteral("h"), QStringLiteral("高"), Type::Mm, {}},
        {QStringLiteral("text"), QStringLiteral("文本"), Type::Expr, {}},
        {QStringLiteral("font"), QStringLiteral("字体"), Type::Font, {}},
        {QStringLiteral("color"), QStringLiteral("颜色"), Type::Color, {}},
        {QStringLiteral("fill"), QStringLiteral("填充色"), Type::OptColor, {}},
        {QStringLiteral("frameLeft"), QStringLiteral("左框线"), Type::Bool, {}},
        {QStringLiteral("frameTop"), QStringLiteral("上框线"), Type::Bool, {}},
        {QStringLiteral("frameRight"), QStringLiteral("右框线"), Type::Bool, {}},
        {QStringLiteral("frameBottom"), QStringLiteral("下框线"), Type::Bool, {}},
        {QStringLiteral("frameWidth"), QStringLiteral("框线宽度"), Type::Mm, {}},
        {QStringLiteral("hAlign"), QStringLiteral("水平对齐"), Type::Choice,
         {QStringLiteral("左"), QStringLiteral("居中"), QStringLiteral("右")}},
        {QStringLiteral("vAlign"), QStringLiteral("垂直对齐"), Type::Choice,
         {QStringLiteral("顶端"), QStringLiteral("居中"), QStringLiteral("底端")}},
        {QStringLiteral("wordWrap"), QStringLiteral("自动换行"), Type::Bool, {}},
        {QStringLiteral("canGrow"), QStringLiteral("自动伸展"), Type::Bool, {}},
        {QStringLiteral("format"), QStringLiteral("显示格式"), Type::Text, {}},
        {QStringLiteral("lineWidth"), QStringLiteral("线宽"), Type::Mm, {}},
        {QStringLiteral("image"), QStringLiteral("图片"), Type::Image, {}},
        {QStringLiteral("keepAspect"), QStringLiteral("保持比例"), Type::Bool, {}},
        {QStringLiteral("barcodeType"), QStringLiteral("条码类型"), Type::Choice,
         {QStringLiteral("Code128"), QStringLiteral("Code39"), QStringLiteral("EAN-8"),
          QStringLiteral("EAN-13"), QStringLiteral("UPC-A"), QStringLiteral("QR"),
          QStringLiteral("DataMatrix"), QStringLiteral("PDF417")}},
        {QStringLiteral("data"), QStringLiteral("数据"), Type::Expr, {}},
        {QStringLiteral("height"), QStringLiteral("高"), Type::Mm, {}},
        {QStringLiteral("dataset"), QStringLiteral("数据集"), Type::Choice, {}},
        {QStringLiteral("master"), QStringLiteral("主带区"), Type::Choice, {}},
        {QStringLiteral("condition"), QStringLiteral("分组条件"), Type::Expr, {}},
        {QStringLiteral("keepTogether"), QStringLiteral("保持在同一页"), Type::Bool, {}},
        {QStringLiteral("reprintOnEachPage"), QStringLiteral("每页重复打印"), Type::Bool, {}},
        {QStringLiteral("paper"), QStringLiteral("纸张"), Type::Choice,
         {QStringLiteral("A4"), QStringLiteral("A5"), QStringLiteral("B5"), QStringLiteral("信纸"),
          QStringLiteral("自定义")}},
        {QStringLiteral("orientation"), QStringLiteral("方向"), Type::Choice,
         {QStringLiteral("纵向"), QStringLiteral("横向")}},
        {QStringLiteral("pageWidth"), QStringLiteral("纸宽"), Type::Mm, {}},
        {QStringLiteral("pageHeight"), QStringLiteral("纸高"), Type::Mm, {}},
        {QStringLiteral("marginLeft"), QStringLiteral("左边距"), Type::Mm, {}},
        {QStringLiteral("marginTop"), QStringLiteral("上边距"), Type::Mm, {}},
        {QStringLiteral("marginRight"), QStringLiteral("右边距"), Type::Mm, {}},
        {QStringLiteral("marginBottom"), QStringLiteral("下边距"), Type::Mm, {}},
    };
    return all;
}

// Linear search by key. A key missing from allProps, such as a typo in a defs() list, only shows
// at run time as this AppError.
const TDesignProp& def(const QString& key) {
    for (const TDesignProp& p : allProps())
        if (p.key == key) return p;
    throw AppError(QStringLiteral("没有属性 \"%1\"").arg(key));
}

// Keeps the order of keys, which is the order in which the property rows appear.
QList<TDesignProp> defs(std::initializer_list<const char*> keys) {
    QList<TDesignProp> out;
    for (const char* k : keys) out << def(QLatin1String(k));
    return out;
}

// Entry i must match choice i of "paper" and "barcodeType" in allProps. For example,
// TPaper::Letter sits at index 3, so it reads as the fourth paper caption and that caption writes
// back TPaper::Letter.
const TPaper kPapers[] = {TPaper::A4, TPaper::A5, TPaper::B5, TPaper::Letter, TPaper::Custom};
const TBarcodeType kBarcodes[] = {TBarcodeType::Code128, TBarcodeType::Code39, TBarcodeType::Ean8,
                                  TBarcodeType::Ean13,   TBarcodeType::UpcA,   TBarcodeType::Qr,
                                  TBarcodeType::DataMatrix, TBarcodeType::Pdf417};

// Returns an empty string when v is not in values, and QList::value also yields an empty string
// when the choices list is shorter than the array.
template <class E, std::size_t N>
QString choiceText(const QString& key, E v, const E (&values)[N]) {
    for (std::size_t i = 0; i < N; ++i)
        if (values[i] == v) return def(key).choices.value(int(i));
    return {};
}

// ---- finding ------------------------------------------------------------------------------

const TReportPage* pageOfBand(const TReportDoc& doc, const TReportBand* band) {
    // Compares addresses, so band must point into doc.pages itself; a band taken from a copy of
    // the document finds no page.
    for (const TReportPage& page : doc.pages)
        for (const TReportBand& b : page.bands)
            if (&b == band) return &page;
    return nullptr;
}

enum class Sel { None, Objects, Band, Page };

// An empty list means the first page, but only when the document has a page. One band name means
// that band. Otherwise every name must be an existing object: a list mixing a band and an object,
// or one holding an unknown name, gives None, as does {"Memo1", "MasterData1"}.
Sel selection(const TReportDoc& doc, const QStringList& names) {
    if (names.isEmpty()) return doc.pages.empty() ? Sel::None : Sel::Page;
    if (names.size() == 1 && FindBand(doc, names.front())) return Sel::Band;
    for (const QString& n : names)
        if (!FindObject(doc, n)) return Sel::None;
    return Sel::Objects;
}

// ---- property lists -----------------------------------------------------------------------

QList<TDesignProp> objectProps(TReportObject::Kind kind, bool single) {
    // "name" appears only for a single selection, because one name cannot be given to several
    // objects. The order of rows is geometry first, then the kind's own properties.
    QList<TDesignProp> ps;
    if (single) ps << def(QStringLiteral("name"));
    ps << defs({"x", "y", "w", "h"});
    switch (kind) {
    case TReportObject::Text:
        ps << defs({"text", "font", "color", "fill", "frameLeft", "frameTop", "frameRight",
                    "frameBottom", "frameWidth", "hAlign", "vAlign", "wordWrap", "canGrow", "format"});
        break;
    case TReportObject::Line: ps << defs({"lineWidth", "color"}); break;
    case TReportObject::Rect: ps << defs({"lineWidth", "color", "fill"}); break;
    case TReportObject::Picture: ps << defs({"image", "keepAspect"}); break;
    case TReportObject::Barcode: ps << defs({"barcodeType", "data", "color"}); break;
    }
    return ps;
}

// Rebuilds the list on each call. Passing single = true means "name" counts as a property of every
// object.
bool objectHas(const TReportObject& o, const QString& key) {
    for (const TDesignProp& p : objectProps(o.kind(), true))
        if (p.key == key) return true;
    return false;
}

// Data bands before this one on its page: what the layout accepts as its master.
QStringList masterCandidates(const TReportDoc& doc, const TReportBand& band) {
    // Stops at the band itself, so only data bands placed earlier on the same page qualify. The
    // result is empty when the band is on no page of doc.
    QStringList out;
    const TReportPage* page = pageOfBand(doc, &band);
    if (!page) return out;
    for (const TReportBand& b : page->bands) {
        if (&b == &band) break;
        if (IsDataBand(b.kind)) out << b.name;
    }
    return out;
}

QList<TDesignProp> bandProps(const TReportDoc& doc, const TReportBand& band,
                             const TDesignCatalog& catalog) {
    // Each kind of band gets name and height, the ones that need them get their extra properties,
    // and keepTogether and reprintOnEachPage come last.
    QList<TDesignProp> ps = defs({"name", "height"});
    if (IsDataBand(band.kind)) {
        TDesignProp p = def(QStringLiteral("dataset"));
        // The empty first choice stands for "no data set"; the master list below starts with one
        // too, meaning "no master".
        p.choices << QString();
        for (const TDesignDataSet& d : catalog.dataSets) p.choices << d.name;
        // A data set the catalog no longer has still shows as the band's value.
        if (!p.choices.contains(band.dataset)) p.choices << band.dataset;
        ps << p;
    }
    if (band.kind == TBandKind::DetailData) {
        TDesignProp p = def(QStringLiteral("master"));
        p.choices << QString() << masterCandidates(doc, band);
        // A master that is no longer a candidate, for example after the bands were reordered, is
        // added so the current value can still be shown.
        if (!p.choices.contains(band.master)) p.choices << band.master;
        ps << p;
    }
    if (band.kind == TBandKind::GroupHeader) ps << def(QStringLiteral("condition"));
    ps << defs({"keepTogether", "reprintOnEachPage"});
    return ps;
}

QList<TDesignProp> pageProps(const TReportPage& page) {
    // Fills the rows in the order of this key list.
    QList<TDesignProp> ps = defs({"paper", "orientation", "pageWidth", "pageHeight", "marginLeft",
                                  "marginTop", "marginRight", "marginBottom"});
    // A named paper's size follows from the paper and the orientation.
    ps[2].readOnly = ps[3].readOnly = page.paper != TPaper::Custom;
    return ps;
}

// ---- values -------------------------------------------------------------------------------

QVariant mm(int units) { return QVariant(units / 10.0); }
// Keeps the alpha channel, so colorValue's QColor::rgba() gives back the same QRgb.
QVariant color(QRgb c) { return QVariant(QColor::fromRgba(c)); }
// No fill becomes an invalid QColor, which colorValue reads back as "none", so the value
// round-trips through the grid.
QVariant optColor(const std::optional<QRgb>& c) { return QVariant(c ? QColor::fromRgba(*c) : QColor()); }

QString fontText(const TReportFont& f) { return FontSpecToString(ReportFontSpec(f)); }

// An invalid QVariant when the object has no such property.
QVariant objectValue(const TReportObject& o, const QString& key) {
    // Geometry is shown in millimetres as a double; 125 units reads as 12.5. A key the object's
    // kind does not have falls through to an invalid QVariant, and callers treat that as "no such
    // property".
    if (key == u"name") return o.name;
    if (key == u"x") return mm(o.x);
    if (key == u"y") return mm(o.y);
    if (key == u"w") return mm(o.w);
    if (key == u"h") return mm(o.h);
    if (const auto* t = std::get_if<TReportText>(&o.data)) {
        if (key == u"text") return t->text;
        if (key == u"font") return fontText(t->font);
        if (key == u"color") return color(t->color);
        if (key == u"fill") return optColor(t->fill);
        if (key == u"frameLeft") return t->frameLeft;
        if (key == u"frameTop") return t->frameTop;
        if (key == u"frameRight") return t->frameRight;
        if (key == u"frameBottom") return t->frameBottom;
        if (key == u"frameWidth") return mm(t->frameWidth);
        // The enum's integer value is used as the caption index, so hAlign and vAlign rely on the
        // caption order in allProps.
        if (key == u"hAlign") return def(key).choices.value(int(t->hAlign));
        if (key == u"vAlign") return def(key).choices.value(int(t->vAlign));
        if (key == u"wordWrap") return t->wordWrap;
        if (key == u"canGrow") return t->canGrow;
        if (key == u"format") return t->format;
    } else if (const auto* l = std::get_if<TReportLine>(&o.data)) {
        if (key == u"lineWidth") return mm(l->lineWidth);
        if (key == u"color") return color(l->color);
    } else if (const auto* r = std::get_if<TReportRect>(&o.data)) {
        if (key == u"lineWidth") return mm(r->lineWidth);
        if (key == u"color") return color(r->color);
        if (key == u"fill") return optColor(r->fill);
    } else if (const auto* p = std::get_if<TReportPicture>(&o.data)) {
        if (key == u"image") return p->image;
        if (key == u"keepAspect") return p->keepAspect;
    } else if (const auto* c = std::get_if<TReportBarcode>(&o.data)) {
        if (key == u"barcodeType") return choiceText(key, c->type, kBarcodes);
        if (key == u"data") return c->data;
        if (key == u"color") return color(c->color);
    }
    return {};
}

// dataset, master and condition are valid only for the band kinds that have them. setBand uses the
// validity of this result as its test for whether a band has a property, so the two functions must
// agree.
QVariant bandValue(const TReportBand& b, const QString& key) {
    if (key == u"name") return b.name;
    if (key == u"height") return mm(b.height);
    if (key == u"dataset" && IsDataBand(b.kind)) return b.dataset;
    if (key == u"master" && b.kind == TBandKind::DetailData) return b.master;
    if (key == u"condition" && b.kind == TBandKind::GroupHeader) return b.condition;
    if (key == u"keepTogether") return b.keepTogether;
    if (key == u"reprintOnEachPage") return b.reprintOnEachPage;
    return {};
}

// Gives every page key a value. Paper and orientation come back as their captions, and sizes and
// margins in millimetres.
QVariant pageValue(const TReportPage& p, const QString& key) {
    if (key == u"paper") return choiceText(key, p.paper, kPapers);
    if (key == u"orientation") return def(key).choices.value(int(p.orientation));
    if (key == u"pageWidth") return mm(p.width);
    if (key == u"pageHeight") return mm(p.height);
    if (key == u"marginLeft") return mm(p.margins.left);
    if (key == u"marginTop") return mm(p.margins.top);
    if (key == u"marginRight") return mm(p.margins.right);
    if (key == u"marginBottom") return mm(p.margins.bottom);
    return {};
}

// ---- converting what the user entered -----------------------------------------------------

QString caption(const QString& key) { return def(key).caption; }

// Millimetres to 0.1 mm within [lo, hi].
int mmUnits(const QString& key, const QVariant& v, int lo, int hi) {
    // Example: "12.34" becomes 123.4, which rounds to 123 units. Text that is not a number, and
    // infinities, are refused before any range check. Both lo and hi are in 0.1 mm.
    bool ok = false;
    const double value = v.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        throw AppError(QStringLiteral("%1: \"%2\" 不是数值").arg(caption(key), v.toString()));
    // std::round rounds halves away from zero, so 0.05 mm becomes 1 unit. The range check below
    // runs on the rounded value, which also keeps the int conversion within range.
    const double units = std::round(value * 10);
    if (units < lo)
        throw AppError(lo == 0 ? QStringLiteral("%1不能为负数").arg(caption(key))
                               : QStringLiteral("%1不能小于 %2 毫米").arg(caption(key)).arg(lo / 10.0));
    if (units > hi) throw AppError(QStringLiteral("%1不能大于 %2 毫米").arg(caption(key)).arg(hi / 10.0));
    return int(units);
}

// Only variants typed as bool or int are accepted, so the string "true" is refused. Any non-zero
// int counts as true.
bool boolValue(const QString& key, const QVariant& v) {
    if (v.typeId() != QMetaType::Bool && v.typeId() != QMetaType::Int)
        throw AppError(QStringLiteral("%1: 应为是或否").arg(caption(key)));
    return v.toBool();
}

// An invalid QVariant becomes an empty string, which is accepted. Anything that cannot convert to
// a string is refused, as is text that IsStorableText rejects.
QString textValue(const QString& key, const QVariant& v) {
    if (v.isValid() && !v.canConvert<QString>())
        throw AppError(QStringLiteral("%1: 应为文本").arg(caption(key)));
    const QString s = v.toString();
    if (!IsStorableText(s))
        throw AppError(QStringLiteral("%1含有不能保存的控制字符").arg(caption(key)));
    return s;
}

// Requires an exact, case-sensitive match with a caption. Callers use the returned position as an
// enum value or as an array index.
int choiceIndex(const QString& key, const QVariant& v, const QStringList& choices) {
    const int i = choices.indexOf(v.toString());
    if (i < 0) throw AppError(QStringLiteral("%1: 没有 \"%2\" 这一项").arg(caption(key), v.toString()));
    return i;
}

// Takes a QColor, or any non-empty string that QColor can parse. When the result is invalid, a
// required colour throws; an optional one sets *none and returns 0, which callers must ignore.
QRgb colorValue(const QString& key, const QVariant& v, bool optional, bool* none = nullptr) {
    QColor c;
    if (v.typeId() == QMetaType::QColor) c = v.value<QColor>();
    else if (v.isValid() && v.canConvert<QString>() && !v.toString().isEmpty()) c = QColor(v.toString());
    if (!c.isValid()) {
        if (!optional) throw AppError(QStringLiteral("%1: 不是有效的颜色").arg(caption(key)));
        if (none) *none = true;
        return 0;
    }
    return c.rgba();
}

// An invalid QVariant, an empty string or unparsable text clears the fill instead of failing.
std::optional<QRgb> optColorValue(const QString& key, const QVariant& v) {
    bool none = false;
    const QRgb c = colorValue(key, v, true, &none);
    if (none) return std::nullopt;
    return c;
}

// "family|size|flags" with the size in points; a missing size keeps the default.
TReportFont fontValue(const QVariant& v) {
    // Example: "宋体|10.5|bu" gives family 宋体, size 1050 (hundredths of a point), bold and
    // underline. "Arial" alone keeps TReportFont's default size. More than three parts, or an
    // empty family, is refused.
    const QString text = v.toString();
    const QStringList parts = text.split(u'|');
    TReportFont f;
    f.family = parts.value(0).trimmed();
    if (parts.size() > 3 || f.family.isEmpty())
        throw AppError(QStringLiteral("字体 \"%1\" 无效").arg(text));
    if (!IsStorableText(f.family) || f.family.contains(u'\n') || f.family.contains(u'\t'))
        throw AppError(QStringLiteral("字体名称含有不能保存的字符"));
    const QString size = parts.value(1).trimmed();
    if (!size.isEmpty()) {
        bool ok = false;
        const double pt = size.toDouble(&ok);
        const double hundredths = std::round(pt * 100);
        // hundredths < 1 rejects zero and negative sizes, and the upper limit is compared in
        // hundredths as well. ok is tested in the same condition, so text that is not a number
        // fails here too.
        if (!ok || !std::isfinite(pt) || hundredths < 1 || hundredths > reportdoc::kMaxFontSize)
            throw AppError(QStringLiteral("字号 \"%1\" 无效: 应大于 0, 不超过 1000 磅").arg(size));
        f.size = int(hundredths);
    }
    // A flag may repeat ("bb"), and that is accepted. Any letter other than b, i or u rejects the
    // whole font.
    for (QChar c : parts.value(2)) {
        if (c == u'b') f.bold = true;
        else if (c == u'i') f.italic = true;
        else if (c == u'u') f.underline = true;
        else throw AppError(QStringLiteral("字体样式 \"%1\" 无效").arg(parts.value(2)));
    }
    return f;
}

// An invalid QVariant, or empty bytes, means no picture. Anything else must begin with a PNG or
// JPEG signature and must also decode with QImage.
QByteArray imageValue(const QVariant& v) {
    if (v.isValid() && v.typeId() != QMetaType::QByteArray)
        throw AppError(QStringLiteral("图片: 应为图片文件的内容"));
    const QByteArray b = v.toByteArray();
    if (b.isEmpty()) return b; // no picture
    // Only what the writer stores and every export can draw.
    const bool png = b.startsWith("\x89PNG\r\n\x1a\n");
    const bool jpeg = b.startsWith("\xff\xd8\xff");
    if ((!png && !jpeg) || QImage::fromData(b).isNull())
        throw AppError(QStringLiteral("图片不是 PNG 或 JPEG 格式, 或者已经损坏"));
    return b;
}

// oldName lets an item keep its own name. AllNames covers both objects and bands, so one name
// cannot be used by both.
void checkName(const TReportDoc& doc, const QString& oldName, const QString& name) {
    if (name.isEmpty()) throw AppError(QStringLiteral("名称不能为空"));
    if (!IsStorableText(name) || name.contains(u'\n') || name.contains(u'\t'))
        throw AppError(QStringLiteral("名称不能含有换行、制表符等控制字符"));
    if (name.trimmed() != name) throw AppError(QStringLiteral("名称的首尾不能有空格"));
    if (name != oldName && AllNames(doc).contains(name))
        throw AppError(QStringLiteral("名称 \"%1\" 已被使用").arg(name));
}

// ---- setting ------------------------------------------------------------------------------

[[noreturn]] void noSuchProp(const QString& owner, const QString& key) {
    // Always throws. The caller supplies the owner text with its trailing space.
    throw AppError(QStringLiteral("%1没有属性 \"%2\"").arg(owner, key));
}

// The objectHas test comes first, so a key belonging to another kind is refused before any value
// is parsed. "name" passes that test but no branch here handles it; SetDesignProp renames objects
// itself and never passes "name" here.
void setObject(TReportObject& o, const QString& key, const QVariant& v) {
    if (!objectHas(o, key)) noSuchProp(QStringLiteral("对象 %1 ").arg(o.name), key);
    const bool line = o.kind() == TReportObject::Line;
    // A line's extent runs up or left as well; nothing else has a negative size.
    const int minSize = line ? -reportdoc::kMaxLength : 0;
    if (key == u"x") o.x = mmUnits(key, v, 0, reportdoc::kMaxLength);
    else if (key == u"y") o.y = mmUnits(key, v, 0, reportdoc::kMaxLength);
    else if (key == u"w") o.w = mmUnits(key, v, minSize, reportdoc::kMaxLength);
    else if (key == u"h") o.h = mmUnits(key, v, minSize, reportdoc::kMaxLength);
    else if (auto* t = std::get_if<TReportText>(&o.data)) {
        if (key == u"text") t->text = textValue(key, v);
        else if (key == u"font") t->font = fontValue(v);
        else if (key == u"color") t->color = colorValue(key, v, false);
        else if (key == u"fill") t->fill = optColorValue(key, v);
        else if (key == u"frameLeft") t->frameLeft = boolValue(key, v);
        else if (key == u"frameTop") t->frameTop = boolValue(key, v);
        else if (key == u"frameRight") t->frameRight = boolValue(key, v);
        else if (key == u"frameBottom") t->frameBottom = boolValue(key, v);
        else if (key == u"frameWidth") t->frameWidth = mmUnits(key, v, 0, reportdoc::kMaxPen);
        else if (key == u"hAlign") t->hAlign = THAlign(choiceIndex(key, v, def(key).choices));
        else if (key == u"vAlign") t->vAlign = TVAlign(choiceIndex(key, v, def(key).choices));
        else if (key == u"wordWrap") t->wordWrap = boolValue(key, v);
        else if (key == u"canGrow") t->canGrow = boolValue(key, v);
        else if (key == u"format") t->format = textValue(key, v);
    } else if (auto* l = std::get_if<TReportLine>(&o.data)) {
        if (key == u"lineWidth") l->lineWidth = mmUnits(key, v, 0, reportdoc::kMaxPen);
        else if (key == u"color") l->color = colorValue(key, v, false);
    } else if (auto* r = std::get_if<TReportRect>(&o.data)) {
        if (key == u"lineWidth") r->lineWidth = mmUnits(key, v, 0, reportdoc::kMaxPen);
        else if (key == u"color") r->color = colorValue(key, v, false);
        else if (key == u"fill") r->fill = optColorValue(key, v);
    } else if (auto* p = std::get_if<TReportPicture>(&o.data)) {
        if (key == u"image") p->image = imageValue(v);
        else if (key == u"keepAspect") p->keepAspect = boolValue(key, v);
    } else if (auto* c = std::get_if<TReportBarcode>(&o.data)) {
        // choiceIndex has already refused any caption that is not in the list, so the index into
        // kBarcodes is always in range.
        if (key == u"barcodeType") c->type = kBarcodes[choiceIndex(key, v, def(key).choices)];
        else if (key == u"data") c->data = textValue(key, v);
        else if (key == u"color") c->color = colorValue(key, v, false);
    }
}

// An empty master clears the link. Otherwise the master must be a data band other than this one,
// must not already have this band somewhere up its own chain of masters, and must come earlier on
// the same page.
void checkMaster(const TReportDoc& doc, const TReportBand& band, const QString& master) {
    if (master.isEmpty()) return;
    if (master == band.name) throw AppError(QStringLiteral("带区不能以自己为主带区"));
    const TReportBand* m = FindBand(doc, master);
    if (!m || !IsDataBand(m->kind))
        throw AppError(QStringLiteral("主带区 \"%1\" 不是数据带区").arg(master));
    QSet<QString> seen;
    // Walks from the proposed master up through its masters. The walk stops when a band has no
    // master, when a name does not resolve, or when a band repeats, so a cycle already in the
    // document cannot loop forever. Example: giving D2 the master D1 is refused when D1's master
    // is D2.
    for (const TReportBand* b = m; b && !b->master.isEmpty() && !seen.contains(b->name);
         b = FindBand(doc, b->master)) {
        if (b->master == band.name)
            throw AppError(QStringLiteral("主带区 \"%1\" 以本带区为主带区, 不能互为主从").arg(master));
        seen.insert(b->name);
    }
    if (!masterCandidates(doc, band).contains(master))
        throw AppError(QStringLiteral("主带区 \"%1\" 应是同一页中排在本带区前面的数据带区").arg(master));
}

// bandValue's validity decides whether the band has the key, so dataset on a header band is
// refused here.
void setBand(TReportDoc& doc, TReportBand& band, const QString& key, const QVariant& v) {
    if (!bandValue(band, key).isValid()) noSuchProp(QStringLiteral("带区 %1 ").arg(band.name), key);
    // checkName runs before anything changes. A rename then updates every band's master on every
    // page, so detail bands stay linked to this band.
    if (key == u"name") {
        const QString name = textValue(key, v);
        checkName(doc, band.name, name);
        const QString old = band.name;
        band.name = name;
        for (TReportPage& page : doc.pages)
            for (TReportBand& b : page.bands)
                if (b.master == old) b.master = name;
    } else if (key == u"height") {
        band.height = mmUnits(key, v, 0, reportdoc::kMaxLength);
    } else if (key == u"dataset") {
        // Only the form of the name is checked, with IsDatasetName; the catalog is not consulted,
        // so a data set it lacks can still be set. Empty clears the data set.
        const QString d = v.toString();
        if (!d.isEmpty() && !reportdoc::IsDatasetName(d))
            throw AppError(QStringLiteral("数据集 \"%1\" 应写作 d0、d1 …").arg(d));
        band.dataset = d;
    } else if (key == u"master") {
        const QString m = textValue(key, v);
        checkMaster(doc, band, m);
        band.master = m;
    } else if (key == u"condition") {
        band.condition = textValue(key, v);
    } else if (key == u"keepTogether") {
        band.keepTogether = boolValue(key, v);
    } else if (key == u"reprintOnEachPage") {
        band.reprintOnEachPage = boolValue(key, v);
    }
}

// The page is changed first and CheckDesignPage runs at the end. A throw leaves the change only in
// SetDesignProp's copy, which is then discarded.
void setPage(TReportPage& page, const QString& key, const QVariant& v) {
    if (!pageValue(page, key).isValid()) noSuchProp(QStringLiteral("页面"), key);
    if (key == u"paper") {
        // Keeps the current orientation, so only the paper changes.
        page.setPaper(kPapers[choiceIndex(key, v, def(key).choices)], page.orientation);
    } else if (key == u"orientation") {
        const auto o = TOrientation(choiceIndex(key, v, def(key).choices));
        // For custom paper the stored size is swapped here, so 2100 x 2970 units becomes 2970 x
        // 2100. For a named paper the size is left to setPaper.
        if (o != page.orientation && page.paper == TPaper::Custom) std::swap(page.width, page.height);
        page.setPaper(page.paper, o);
    } else if (key == u"pageWidth" || key == u"pageHeight") {
        if (page.paper != TPaper::Custom)
            throw AppError(QStringLiteral("只有自定义纸张才能设置纸宽和纸高"));
        // The range is CheckDesignPage's; here only what fits an int.
        const int units = mmUnits(key, v, INT_MIN / 2, INT_MAX / 2);
        (key == u"pageWidth" ? page.width : page.height) = units;
    } else {
        // Margins may not be negative, and their upper bound is kMaxLength; CheckDesignPage then
        // checks them against the paper size.
        const int units = mmUnits(key, v, 0, reportdoc::kMaxLength);
        if (key == u"marginLeft") page.margins.left = units;
        else if (key == u"marginTop") page.margins.top = units;
        else if (key == u"marginRight") page.margins.right = units;
        else if (key == u"marginBottom") page.margins.bottom = units;
    }
    // Example: on a page 2000 units wide, left and right margins of 950 and 960 leave 90 units,
    // fewer than 100, so the edit is refused.
    CheckDesignPage(page);
}

// What the design check (the one the writer runs) knows about fields and variables: the
// catalog, with data set names in any case as the parser writes them in lower case.
class CatalogContext : public TEvalContext {
public:
    // Holds a reference, so the catalog must outlive the context; CheckDesignText uses one only
    // for the duration of a single call. Only hasField and variable answer from the catalog; the
    // rest return fixed placeholders such as page 1.
    explicit CatalogContext(const TDesignCatalog& c) : c_(c) {}
    QVariant fieldValue(const QString&, const QString&) const override { return {}; }
    bool hasField(const QString& dataset, const QString& field) const override {
        // Fields of "u" are the variables, as when the report runs.
        if (dataset.compare(QLatin1String("u"), Qt::CaseInsensitive) == 0)
            return c_.variables.contains(field);
        for (const TDesignDataSet& d : c_.dataSets) {
            if (d.name.compare(dataset, Qt::CaseInsensitive) != 0) continue;
            // Data sets find their fields ignoring case.
            for (const TDesignField& f : d.fields)
                if (f.name.compare(field, Qt::CaseInsensitive) == 0) return true;
        }
        return false;
    }
    std::optional<QVariant> variable(const QString& name) const override {
        // A known variable exists with an empty string value; an unknown one returns nullopt.
        if (c_.variables.contains(name)) return QVariant(QString());
        return std::nullopt;
    }
    QVariant aggregateValue(int) const override { return {}; }
    int page() const override { return 1; }
    int totalPages() const override { return 1; }
    int line() const override { return 1; }
    QDateTime now() const override { return {}; }

private:
    const TDesignCatalog& c_;
};

} // namespace

// selection() has already checked every name, so the FindBand and FindObject results below are not
// null. A page selection always shows the first page.
QList<TDesignProp> DesignProps(const TReportDoc& doc, const QStringList& names,
                               const TDesignCatalog& catalog) {
    switch (selection(doc, names)) {
    case Sel::None: return {};
    case Sel::Page: return pageProps(doc.pages.front());
    case Sel::Band: return bandProps(doc, *FindBand(doc, names.front()), catalog);
    case Sel::Objects: break;
    }
    const bool single = names.size() == 1;
    QList<TDesignProp> props = objectProps(FindObject(doc, names.front())->kind(), single);
    // Keeps only the properties every object has, in the first object's order. Example: a text
    // object plus a line leaves x, y, w, h and color; name is dropped because single is false.
    for (const QString& n : names.mid(1)) {
        const TReportObject* o = FindObject(doc, n);
        props.removeIf([o](const TDesignProp& p) { return !objectHas(*o, p.key); });
    }
    return props;
}

// Gives nullopt when the selection is gone, when the key does not apply, or when the objects
// disagree. A later object lacking the key yields an invalid QVariant, which is never equal to a
// valid one. Example: two objects at x = 10.0 and 12.5 give nullopt.
std::optional<QVariant> GetDesignProp(const TReportDoc& doc, const QStringList& names,
                                      const QString& key) {
    QVariant v;
    switch (selection(doc, names)) {
    case Sel::None: return std::nullopt;
    case Sel::Page: v = pageValue(doc.pages.front(), key); break;
    case Sel::Band: v = bandValue(*FindBand(doc, names.front()), key); break;
    case Sel::Objects:
        v = objectValue(*FindObject(doc, names.front()), key);
        for (const QString& n : names.mid(1))
            if (objectValue(*FindObject(doc, n), key) != v) return std::nullopt;
        break;
    }
    if (!v.isValid()) return std::nullopt;
    return v;
}

void SetDesignProp(TReportDoc& doc, const QStringList& names, const QString& key,
                   const QVariant& value) {
    // Edits go to a copy that replaces the document only when everything was accepted, so a
    // refusal half way through a multiple selection changes nothing.
    TReportDoc edited = doc;
    // selection is run on the copy, which holds the same names as doc.
    switch (selection(edited, names)) {
    case Sel::None: throw AppError(QStringLiteral("所选的对象已不存在"));
    case Sel::Page: setPage(edited.pages.front(), key, value); break;
    case Sel::Band: setBand(edited, *FindBand(edited, names.front()), key, value); break;
    case Sel::Objects:
        // Renaming is done here rather than in setObject, and only for a single object, because
        // names must be unique.
        if (key == u"name") {
            if (names.size() != 1) throw AppError(QStringLiteral("不能给多个对象起同一个名称"));
            const QString name = textValue(key, value);
            checkName(edited, names.front(), name);
            LocateObject(edited, names.front()).object->name = name;
            break;
        }
        // Objects are set in list order. The first one to refuse throws, and the partly edited
        // copy is dropped.
        for (const QString& n : names) setObject(*LocateObject(edited, n).object, key, value);
        break;
    }
    // The writer's own rules as the last net; a document that already broke them (it cannot be
    // saved anyway) is not held against an unrelated edit.
    if (reportdoc::CheckDoc(doc).isEmpty()) {
        const QString e = reportdoc::CheckDoc(edited);
        if (!e.isEmpty()) throw AppError(e);
    }
    // Nothing reaches doc until every step above has succeeded.
    doc = std::move(edited);
}

// Throws AppError on the first rule broken; it returns nothing when the page passes. setPage calls
// it after each page edit.
void CheckDesignPage(const TReportPage& page) {
    if (page.width < kMinPaper || page.width > kMaxPaper || page.height < kMinPaper ||
        page.height > kMaxPaper)
        throw AppError(QStringLiteral("纸张的宽和高应在 10 至 3000 毫米之间"));
    const TReportMargins& m = page.margins;
    if (m.left < 0 || m.top < 0 || m.right < 0 || m.bottom < 0)
        throw AppError(QStringLiteral("页边距不能为负数"));
    if (page.width - m.left - m.right < kMinPrintable)
        throw AppError(QStringLiteral("左右页边距太大: 可打印的宽度不足 10 毫米"));
    if (page.height - m.top - m.bottom < kMinPrintable)
        throw AppError(QStringLiteral("上下页边距太大: 可打印的高度不足 10 毫米"));
}

// Returns an empty string when the text passes, otherwise the message. Parse errors and errors
// against the catalog both arrive as AppError and are returned as text instead of being thrown.
QString CheckDesignText(const TDesignCatalog& catalog, const QString& text) {
    if (!IsStorableText(text)) return QStringLiteral("含有不能保存的控制字符");
    try {
        const TTextTemplate t = ParseTemplate(text);
        CheckTemplate(t, CatalogContext(catalog));
    } catch (const AppError& e) {
        return e.message();
    }
    return {};
}
