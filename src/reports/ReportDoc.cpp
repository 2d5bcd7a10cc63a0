// The model's names, checks and the canonical writer. The reader (ReportDocXml.cpp) runs the
// same checks per element, so whatever loads can be saved and whatever saves can be loaded.
#include "reports/ReportDoc.h"
#include "reports/ReportDocPriv.h"

#include "data/Errors.h"

#include <QSet>

namespace reportdoc {

const QList<std::pair<TPaper, const char*>>& PaperNames() {
    static const QList<std::pair<TPaper, const char*>> names = {
        {TPaper::A4, "A4"}, {TPaper::A5, "A5"},         {TPaper::B5, "B5"},
        {TPaper::Letter, "Letter"}, {TPaper::Custom, "Custom"},
    };
    return names;
}

const QList<std::pair<TBandKind, const char*>>& BandKindNames() {
    static const QList<std::pair<TBandKind, const char*>> names = {
        {TBandKind::ReportTitle, "reportTitle"},   {TBandKind::PageHeader, "pageHeader"},
        {TBandKind::ColumnHeader, "columnHeader"}, {TBandKind::MasterData, "masterData"},
        {TBandKind::DetailData, "detailData"},     {TBandKind::GroupHeader, "groupHeader"},
        {TBandKind::GroupFooter, "groupFooter"},   {TBandKind::MasterFooter, "masterFooter"},
        {TBandKind::DetailFooter, "detailFooter"}, {TBandKind::PageFooter, "pageFooter"},
        {TBandKind::LastPageFooter, "lastPageFooter"}, {TBandKind::Summary, "summary"},
    };
    return names;
}

const QList<std::pair<TBarcodeType, const char*>>& BarcodeNames() {
    static const QList<std::pair<TBarcodeType, const char*>> names = {
        {TBarcodeType::Code128, "code128"}, {TBarcodeType::Code39, "code39"},
        {TBarcodeType::Ean8, "ean8"},       {TBarcodeType::Ean13, "ean13"},
        {TBarcodeType::UpcA, "upca"},       {TBarcodeType::Qr, "qr"},
        {TBarcodeType::DataMatrix, "datamatrix"}, {TBarcodeType::Pdf417, "pdf417"},
    };
    return names;
}

namespace {

// Empty when v lies in the closed range lo to hi, otherwise a message naming the field; for
// example, width 0 checked against 1 to kMaxLength fails.
QString rangeError(const char* what, int v, int lo, int hi) {
    if (v >= lo && v <= hi) return {};
    return QStringLiteral("%1 的值 %2 超出范围 (%3 至 %4)").arg(QLatin1String(what)).arg(v).arg(lo).arg(hi);
}

QString textError(const char* what, const QString& s) {
    if (IsStorableText(s)) return {};
    return QStringLiteral("%1 含有不能保存的控制字符").arg(QLatin1String(what));
}

// Returns the first non-empty message in list order. Every message is built before the call, so
// the order only decides which one is reported.
QString firstOf(std::initializer_list<QString> errors) {
    for (const QString& e : errors)
        if (!e.isEmpty()) return e;
    return {};
}

// Compares the first bytes with two fixed signatures, and CheckObject reports a mismatch as
// neither PNG nor JPEG. It is only called for a non-empty image.
bool isImage(const QByteArray& b) {
    return b.startsWith("\x89PNG\r\n\x1a\n") || b.startsWith("\xff\xd8\xff");
}

} // namespace

// Checks the ranges first, then that a named paper keeps its fixed size, then that the margins
// leave room to print. The first failure is the result, and an empty string means the page passes.
QString CheckPage(const TReportPage& p) {
    if (QString e = firstOf({rangeError("width", p.width, 1, kMaxLength),
                             rangeError("height", p.height, 1, kMaxLength),
                             rangeError("margins", p.margins.left, 0, kMaxLength),
                             rangeError("margins", p.margins.top, 0, kMaxLength),
                             rangeError("margins", p.margins.right, 0, kMaxLength),
                             rangeError("margins", p.margins.bottom, 0, kMaxLength)});
        !e.isEmpty())
        return e;
    // A named paper must carry exactly PaperSize's numbers for its orientation, so an A4 portrait
    // page must be 2100 × 2970. setPaper keeps the two in step.
    if (p.paper != TPaper::Custom) {
        const auto [w, h] = PaperSize(p.paper, p.orientation);
        if (p.width != w || p.height != h)
            return QStringLiteral("纸张的宽和高与纸型不符 (应为 %1 × %2)").arg(w).arg(h);
    }
    // A margin pair equal to the size is rejected too: width 2100 with left 1000 and right 1100
    // leaves nothing across.
    if (p.margins.left + p.margins.right >= p.width || p.margins.top + p.margins.bottom >= p.height)
        return QStringLiteral("页边距超出了纸张");
    return {};
}

// earlier holds the bands above this one on the same page, so a master can only name a band that
// comes before it.
QString CheckBand(const TReportBand& b, const std::vector<TReportBand>& earlier) {
    if (b.name.isEmpty()) return QStringLiteral("带区没有名称");
    if (QString e = firstOf({textError("name", b.name), rangeError("height", b.height, 0, kMaxLength),
                             textError("condition", b.condition), textError("master", b.master)});
        !e.isEmpty())
        return e;
    if (!b.dataset.isEmpty() && !IsDatasetName(b.dataset))
        return QStringLiteral("数据集 \"%1\" 应写作 d0、d1 …").arg(b.dataset);
    // The named band must be a MasterData or DetailData band; an earlier band of another kind with
    // that name does not count.
    if (!b.master.isEmpty()) {
        bool found = false;
        for (const TReportBand& m : earlier)
            if (m.name == b.master &&
                (m.kind == TBandKind::MasterData || m.kind == TBandKind::DetailData))
                found = true;
        if (!found)
            return QStringLiteral("主带区 \"%1\" 不是本页前面的数据带区").arg(b.master);
    }
    return {};
}

// Reports the first problem found: a missing name, then the name's characters and the geometry
// ranges, then the checks that depend on the object's variant.
QString CheckObject(const TReportObject& o) {
    if (o.name.isEmpty()) return QStringLiteral("对象没有名称");
    const bool line = o.kind() == TReportObject::Line;
    // A line may have a negative width or height, so it can run in any direction from x,y. Every
    // other object needs sizes of zero or more.
    const int minSize = line ? -kMaxLength : 0;
    if (QString e = firstOf({textError("name", o.name), rangeError("x", o.x, -kMaxLength, kMaxLength),
                             rangeError("y", o.y, -kMaxLength, kMaxLength),
                             rangeError("w", o.w, minSize, kMaxLength),
                             rangeError("h", o.h, minSize, kMaxLength)});
        !e.isEmpty())
        return e;
    if (const auto* t = std::get_if<TReportText>(&o.data)) {
        // The writer stores the font as family|size|flags in one attribute, so the family may not
        // hold a bar, a line end or a tab, and it may not be empty.
        if (t->font.family.isEmpty() || t->font.family.contains(QLatin1Char('|')) ||
            t->font.family.contains(QLatin1Char('\n')) || t->font.family.contains(QLatin1Char('\t')))
            return QStringLiteral("字体名称无效");
        return firstOf({textError("font", t->font.family), textError("text", t->text),
                        textError("format", t->format),
                        rangeError("font size", t->font.size, 1, kMaxFontSize),
                        rangeError("frameWidth", t->frameWidth, 0, kMaxPen)});
    }
    if (const auto* l = std::get_if<TReportLine>(&o.data))
        return rangeError("lineWidth", l->lineWidth, 0, kMaxPen);
    if (const auto* r = std::get_if<TReportRect>(&o.data))
        return rangeError("lineWidth", r->lineWidth, 0, kMaxPen);
    // An empty image is allowed and means no picture. Any other bytes must begin like a PNG or
    // JPEG file.
    if (const auto* p = std::get_if<TReportPicture>(&o.data)) {
        if (!p->image.isEmpty() && !isImage(p->image)) return QStringLiteral("图片不是 PNG 或 JPEG");
        return {};
    }
    if (const auto* c = std::get_if<TReportBarcode>(&o.data)) return textError("data", c->data);
    return {};
}

// For example, d0 and d42 pass, while d01 (leading zero), d1000 (too long), D1 and d fail.
bool IsDatasetName(const QString& s) {
    // d0 … d999, without leading zeros, so each data set has one spelling.
    if (s.size() < 2 || s.size() > 4 || s[0] != QLatin1Char('d')) return false;
    if (s.size() > 2 && s[1] == QLatin1Char('0')) return false;
    for (qsizetype i = 1; i < s.size(); ++i)
        if (s[i] < QLatin1Char('0') || s[i] > QLatin1Char('9')) return false;
    return true;
}

// Walks pages, bands and objects in document order and returns the first error. Page errors are
// prefixed with the page number counted from 1; band and object errors carry the band or object
// name.
QString CheckDoc(const TReportDoc& doc) {
    if (doc.pages.empty()) return QStringLiteral("报表没有页面");
    // A single set for the whole document: band and object names share it across all pages. So a
    // band and an object, or two objects on different pages, may not use the same name.
    QSet<QString> names;
    auto unique = [&names](const QString& n) -> QString {
        if (names.contains(n)) return QStringLiteral("名称 \"%1\" 重复").arg(n);
        names.insert(n);
        return {};
    };
    for (size_t pi = 0; pi < doc.pages.size(); ++pi) {
        const TReportPage& page = doc.pages[pi];
        if (QString e = CheckPage(page); !e.isEmpty())
            return QStringLiteral("第 %1 页: %2").arg(pi + 1).arg(e);
        std::vector<TReportBand> earlier;
        for (const TReportBand& band : page.bands) {
            QString e = CheckBand(band, earlier);
            if (e.isEmpty()) e = unique(band.name);
            if (!e.isEmpty()) return QStringLiteral("带区 %1: %2").arg(band.name, e);
            for (const TReportObject& o : band.objects) {
                QString oe = CheckObject(o);
                if (oe.isEmpty()) oe = unique(o.name);
                if (!oe.isEmpty()) return QStringLiteral("对象 %1: %2").arg(o.name, oe);
            }
            // Later CheckBand calls only read the band's own fields, so the copy kept in earlier
            // drops its objects.
            TReportBand head = band;
            head.objects.clear();
            earlier.push_back(std::move(head));
        }
    }
    return {};
}

// QRgb holds alpha in its top byte. Opaque colours are written with six hex digits and the others
// with eight, alpha first: 0xff1a2b3c gives #1a2b3c and 0x801a2b3c gives #801a2b3c.
QString ColorText(QRgb c) {
    if (qAlpha(c) == 255) return QStringLiteral("#%1").arg(c & 0xffffff, 6, 16, QLatin1Char('0'));
    return QStringLiteral("#%1").arg(c, 8, 16, QLatin1Char('0'));
}

// Font sizes are kept in hundredths of a point. 1200 gives "12"; 1050 gives "10.5" once its one
// trailing zero is chopped; 1205 gives "12.05".
QString FontSizeText(int hundredths) {
    QString s = QString::number(hundredths / 100);
    if (int frac = hundredths % 100) {
        s += QLatin1Char('.') + QStringLiteral("%1").arg(frac, 2, 10, QLatin1Char('0'));
        if (s.endsWith(QLatin1Char('0'))) s.chop(1);
    }
    return s;
}

} // namespace reportdoc

using namespace reportdoc;

// For Custom only the paper and orientation change, and the current width and height are kept. A
// named paper overwrites them from PaperSize.
void TReportPage::setPaper(TPaper p, TOrientation o) {
    paper = p;
    orientation = o;
    if (p == TPaper::Custom) return;
    std::tie(width, height) = PaperSize(p, o);
}

// Sizes are in tenths of a millimetre, portrait first, and landscape swaps them, so A4 landscape
// is 2970 × 2100. Custom has no fixed size and returns 0, 0 before any swap.
std::pair<int, int> PaperSize(TPaper paper, TOrientation orientation) {
    std::pair<int, int> s;
    switch (paper) {
    case TPaper::A4: s = {2100, 2970}; break;
    case TPaper::A5: s = {1480, 2100}; break;
    case TPaper::B5: s = {1760, 2500}; break;
    case TPaper::Letter: s = {2159, 2794}; break;
    case TPaper::Custom: return {0, 0};
    }
    if (orientation == TOrientation::Landscape) std::swap(s.first, s.second);
    return s;
}

// A type not found in the table falls back to code128, the same kind BarcodePath uses for an empty
// name.
QString BarcodeTypeName(TBarcodeType type) {
    for (const auto& [t, n] : BarcodeNames())
        if (t == type) return QLatin1String(n);
    return QStringLiteral("code128");
}

// Unlike BarcodeTypeName, an unknown kind gives an empty string.
QString BandKindName(TBandKind kind) {
    for (const auto& [k, n] : BandKindNames())
        if (k == kind) return QLatin1String(n);
    return {};
}

// Refuses C0 controls other than tab and line feed, DEL and the C1 range, U+FFFE and U+FFFF, and
// any surrogate that is not part of a high-low pair.
bool IsStorableText(const QString& text) {
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        // Carriage return is refused as well, because XML readers turn it into a line feed and the
        // text would not come back unchanged.
        if (c < 0x20 && c != u'\t' && c != u'\n') return false;
        if (c >= 0x7f && c <= 0x9f) return false;
        if (c == 0xfffe || c == 0xffff) return false;
        // A high surrogate must be followed by a low one, and the pair is skipped together. A low
        // surrogate met here has no high one before it.
        if (QChar::isHighSurrogate(c)) {
            if (i + 1 >= n || !QChar::isLowSurrogate(text[i + 1].unicode())) return false;
            ++i;
        } else if (QChar::isLowSurrogate(c)) {
            return false;
        }
    }
    return true;
}

const TReportUpgrades& ReportUpgrades() {
    // Version 1 is the first; a change of the format adds its step here.
    static const TReportUpgrades none;
    return none;
}

// ---- writer ----

namespace {

// Besides the usual entities, tab and line feed become character references, so attribute values
// keep them through a reader.
QString escapeAttr(const QString& s) {
    QString out;
    out.reserve(s.size());
    for (QChar c : s) {
        switch (c.unicode()) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '"': out += QLatin1String("&quot;"); break;
        // A reader turns a raw line end or tab in an attribute into a space.
        case '\n': out += QLatin1String("&#10;"); break;
        case '\t': out += QLatin1String("&#9;"); break;
        default: out += c;
        }
    }
    return out;
}

// Element content keeps quotes, tabs and line ends as they are; only the ampersand and the angle
// brackets need escaping.
QString escapeText(const QString& s) {
    QString out;
    out.reserve(s.size());
    for (QChar c : s) {
        switch (c.unicode()) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        default: out += c;
        }
    }
    return out;
}

// Returns an empty string for a value that is not in the table.
template <class Enum>
QString nameOf(const QList<std::pair<Enum, const char*>>& names, Enum v) {
    for (const auto& [k, n] : names)
        if (k == v) return QLatin1String(n);
    return {};
}

// Builds the whole document in one QString. Each element starts with open at its depth (two spaces
// per level), adds its attributes, and ends with content, a self-closing tag or close. Attributes
// at their default value are left out.
class Writer {
public:
    QString out;

    void open(int depth, const char* tag) {
        out += QString(depth * 2, QLatin1Char(' '));
        out += QLatin1Char('<') + QLatin1String(tag);
    }
    void attr(const char* name, const QString& value) {
        out += QLatin1Char(' ') + QLatin1String(name) + QLatin1String("=\"") + escapeAttr(value) +
               QLatin1Char('"');
    }
    void attr(const char* name, int value) { attr(name, QString::number(value)); }
    // Writes 1 or 0 only when the value differs from def, so wordWrap only ever appears as 0 and
    // grow only as 1.
    void flag(const char* name, bool value, bool def) {
        if (value != def) attr(name, value ? QStringLiteral("1") : QStringLiteral("0"));
    }
    void close(int depth, const char* tag) {
        out += QString(depth * 2, QLatin1Char(' ')) + QLatin1String("</") + QLatin1String(tag) +
               QLatin1String(">\n");
    }
    // Ends a start tag: self-closed without content, else the content and the end tag inline.
    void content(const char* tag, const QString& escaped) {
        if (escaped.isEmpty()) {
            out += QLatin1String("/>\n");
            return;
        }
        out += QLatin1Char('>') + escaped + QLatin1String("</") + QLatin1String(tag) +
               QLatin1String(">\n");
    }

    // The name is always written; coordinates and sizes that are zero are omitted.
    void geometry(const TReportObject& o) {
        attr("name", o.name);
        if (o.x) attr("x", o.x);
        if (o.y) attr("y", o.y);
        if (o.w) attr("w", o.w);
        if (o.h) attr("h", o.h);
    }
    void color(const char* name, QRgb c, QRgb def) {
        if (c != def) attr(name, ColorText(c));
    }
    void fill(const std::optional<QRgb>& f) {
        if (f) attr("fill", ColorText(*f));
    }

    void object(const TReportObject& o) {
        static const TReportText defText;
        if (const auto* t = std::get_if<TReportText>(&o.data)) {
            open(3, "text");
            geometry(o);
            // For example, family Sans at 1050 hundredths, bold and italic, is written as
            // "Sans|10.5|bi". Without flags, the last part and its bar are dropped.
            if (t->font != defText.font) {
                QString f = t->font.family + QLatin1Char('|') + FontSizeText(t->font.size);
                QString flags;
                if (t->font.bold) flags += QLatin1Char('b');
                if (t->font.italic) flags += QLatin1Char('i');
                if (t->font.underline) flags += QLatin1Char('u');
                if (!flags.isEmpty()) f += QLatin1Char('|') + flags;
                attr("font", f);
            }
            // The name arrays are indexed by the enums' integer values. A vertical Top is left
            // out, so Center with Top writes "center" and Left with Bottom writes "left bottom".
            if (t->hAlign != THAlign::Left || t->vAlign != TVAlign::Top) {
                static const char* h[] = {"left", "center", "right"};
                static const char* v[] = {"top", "vcenter", "bottom"};
                QString a = QLatin1String(h[int(t->hAlign)]);
                if (t->vAlign != TVAlign::Top) a += QLatin1Char(' ') + QLatin1String(v[int(t->vAlign)]);
                attr("align", a);
            }
            flag("wordWrap", t->wordWrap, true);
            flag("grow", t->canGrow, false);
            if (!t->format.isEmpty()) attr("format", t->format);
            // The framed sides are listed in l t r b order, separated by spaces.
            QStringList frame;
            if (t->frameLeft) frame << QStringLiteral("l");
            if (t->frameTop) frame << QStringLiteral("t");
            if (t->frameRight) frame << QStringLiteral("r");
            if (t->frameBottom) frame << QStringLiteral("b");
            if (!frame.isEmpty()) attr("frame", frame.join(QLatin1Char(' ')));
            if (t->frameWidth != defText.frameWidth) attr("frameWidth", t->frameWidth);
            color("color", t->color, defText.color);
            fill(t->fill);
            content("text", escapeText(t->text));
        } else if (const auto* l = std::get_if<TReportLine>(&o.data)) {
            open(3, "line");
            geometry(o);
            if (l->lineWidth != 1) attr("lineWidth", l->lineWidth);
            color("color", l->color, TReportLine{}.color);
            content("line", {});
        } else if (const auto* r = std::get_if<TReportRect>(&o.data)) {
            open(3, "rect");
            geometry(o);
            if (r->lineWidth != 1) attr("lineWidth", r->lineWidth);
            color("color", r->color, TReportRect{}.color);
            fill(r->fill);
            content("rect", {});
        } else if (const auto* p = std::get_if<TReportPicture>(&o.data)) {
            open(3, "picture");
            geometry(o);
            flag("keepAspect", p->keepAspect, true);
            // The image bytes are written as base64, which is plain ASCII; an empty image gives a
            // self-closed element.
            content("picture", QString::fromLatin1(p->image.toBase64()));
        } else if (const auto* c = std::get_if<TReportBarcode>(&o.data)) {
            open(3, "barcode");
            geometry(o);
            attr("type", nameOf(BarcodeNames(), c->type));
            color("color", c->color, TReportBarcode{}.color);
            content("barcode", escapeText(c->data));
        }
    }

    // kind and name are always written. A band without objects closes itself; otherwise its
    // objects follow one per line at depth 3.
    void band(const TReportBand& b) {
        open(2, "band");
        attr("kind", BandKindName(b.kind));
        attr("name", b.name);
        if (!b.dataset.isEmpty()) attr("dataset", b.dataset);
        if (!b.master.isEmpty()) attr("master", b.master);
        if (b.height) attr("height", b.height);
        if (!b.condition.isEmpty()) attr("condition", b.condition);
        flag("keepTogether", b.keepTogether, false);
        flag("reprintOnEachPage", b.reprintOnEachPage, false);
        if (b.objects.empty()) {
            out += QLatin1String("/>\n");
            return;
        }
        out += QLatin1String(">\n");
        for (const TReportObject& o : b.objects) object(o);
        close(2, "band");
    }

    // A4, portrait and the default margins are left out. Margins are written as left top right
    // bottom in one attribute.
    void page(const TReportPage& p) {
        open(1, "page");
        if (p.paper != TPaper::A4) attr("paper", nameOf(PaperNames(), p.paper));
        if (p.orientation != TOrientation::Portrait) attr("orientation", QStringLiteral("landscape"));
        // A named paper fixes the size, so only a custom one writes it.
        if (p.paper == TPaper::Custom) {
            attr("width", p.width);
            attr("height", p.height);
        }
        if (p.margins != TReportMargins{})
            attr("margins", QStringLiteral("%1 %2 %3 %4")
                                .arg(p.margins.left)
                                .arg(p.margins.top)
                                .arg(p.margins.right)
                                .arg(p.margins.bottom));
        if (p.bands.empty()) {
            out += QLatin1String("/>\n");
            return;
        }
        out += QLatin1String(">\n");
        for (const TReportBand& b : p.bands) band(b);
        close(1, "page");
    }
};

} // namespace

// Refuses, in this order, a read-only document, a version other than kReportVersion, and any
// CheckDoc error, each as an AppError. Only a document that passes all three is written out, as
// UTF-8.
QByteArray SaveReport(const TReportDoc& doc) {
    if (doc.readOnly)
        throw AppError(QStringLiteral("此报表由较新版本的程序保存，只能预览，不能保存。"));
    if (doc.version != kReportVersion)
        throw AppError(QStringLiteral("报表版本 %1 无法保存。").arg(doc.version));
    if (QString e = CheckDoc(doc); !e.isEmpty())
        throw AppError(QStringLiteral("报表无法保存: %1").arg(e));
    Writer w;
    w.out = QStringLiteral("<report format=\"corvane-report\" version=\"%1\" units=\"0.1mm\">\n")
                .arg(kReportVersion);
    for (const TReportPage& p : doc.pages) w.page(p);
    w.out += QLatin1String("</report>\n");
    return w.out.toUtf8();
}
