// The reader of the design document. Strict on purpose: a design is written only by our
// writer or edited by hand, and anything it does not know would be lost on the next save, so
// it is refused with the line and column rather than skipped.
#include "reports/ReportDoc.h"
#include "reports/ReportDocPriv.h"

#include "data/Errors.h"

#include <QSet>
#include <QXmlStreamReader>

#include <algorithm>
#include <limits>

using namespace reportdoc;

namespace {

// Gives the value 0 to 15 of a hex digit of either case, or -1 for any other character, which
// colorValue treats as a refusal.
int hexDigit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'a' && u <= 'f') return u - 'a' + 10;
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    return -1;
}

// A line and column for error messages, both taken from the stream reader's position.
struct Pos {
    qint64 line = 0, column = 0;
};

// Parses one design from its bytes in a single pass with one QXmlStreamReader, turning each
// element into the document's value types and refusing anything it cannot keep. A Reader is built
// per call of LoadReport, so names_ starts empty for each document.
class Reader {
public:
    explicit Reader(const QByteArray& bytes) : xml_(bytes) {
        // Prefixes and xmlns stay plain names, which no element or attribute of ours matches.
        xml_.setNamespaceProcessing(false);
    }

    TReportDoc read(const TReportUpgrades& upgrades);

private:
    QXmlStreamReader xml_;
    // Every band and object name seen so far, across all pages; uniqueName checks against it and
    // adds to it.
    QSet<QString> names_;

    // Where the reader stands: just after the token in question (for a start tag, after its
    // '>'). The reader reads ahead, so the start of a token has no reliable position.
    Pos here() const { return {xml_.lineNumber(), xml_.columnNumber() + 1}; }

    // Every refusal goes through here, as an AppError naming line and column; being [[noreturn]],
    // a call ends a switch case without a break.
    [[noreturn]] void fail(const QString& msg, Pos p) const {
        throw AppError(QStringLiteral("第 %1 行第 %2 列: %3").arg(p.line).arg(p.column).arg(msg));
    }
    [[noreturn]] void fail(const QString& msg) const { fail(msg, here()); }

    // Throws only when the stream reader has recorded an error, with its own error text; otherwise
    // it returns and the caller falls back to a generic message.
    void xmlError() const {
        if (xml_.hasError())
            fail(QStringLiteral("XML 格式错误 (%1)").arg(xml_.errorString()), here());
    }

    // A token that no part of a design may hold.
    void refuse(QXmlStreamReader::TokenType t) const {
        // Each named case ends in a call to fail, so none falls through; other tokens return, and
        // every caller then fails with the generic message.
        switch (t) {
        case QXmlStreamReader::DTD: fail(QStringLiteral("不接受 DOCTYPE 声明"));
        case QXmlStreamReader::EntityReference:
            fail(QStringLiteral("未定义的实体 \"%1\"").arg(xml_.name()));
        case QXmlStreamReader::ProcessingInstruction:
            fail(QStringLiteral("不接受处理指令 \"%1\"").arg(xml_.processingInstructionTarget()));
        case QXmlStreamReader::Invalid: xmlError(); fail(QStringLiteral("XML 格式错误"));
        default: break;
        }
    }

    // Inside an element of elements: true at the next child's start, false at the end tag.
    bool nextChild() {
        // For example, "<page>\n  <!-- x -->\n  <band .../>" returns true at <band>: the comment
        // and the blank text are skipped. Any non-blank text between children is refused.
        for (;;) {
            const auto t = xml_.readNext();
            switch (t) {
            case QXmlStreamReader::StartElement: return true;
            case QXmlStreamReader::EndElement: return false;
            case QXmlStreamReader::Comment: break;
            case QXmlStreamReader::Characters:
                if (!xml_.isWhitespace()) fail(QStringLiteral("此处不应有文字"));
                break;
            // Tokens refuse does not name, such as an early end of document, get the generic
            // format error.
            default: refuse(t); fail(QStringLiteral("XML 格式错误"));
            }
        }
    }

    // The text of an element of text, up to its end tag.
    QString content() {
        // Joins all runs of characters up to the end tag and drops comments, so "a<!--x-->b" reads
        // as "ab".
        QString s;
        for (;;) {
            const auto t = xml_.readNext();
            switch (t) {
            case QXmlStreamReader::Characters: s += xml_.text(); break;
            case QXmlStreamReader::Comment: break;
            case QXmlStreamReader::EndElement: return s;
            // unknownElement never returns, so this case does not fall into the default.
            case QXmlStreamReader::StartElement: unknownElement();
            default: refuse(t); fail(QStringLiteral("XML 格式错误"));
            }
        }
    }

    [[noreturn]] void unknownElement() const {
        fail(QStringLiteral("未知的元素 <%1>").arg(xml_.qualifiedName()));
    }

    // Refuses attributes outside `known`, so nothing in the file is silently dropped.
    void onlyAttributes(std::initializer_list<const char*> known) const {
        // Compares qualified names. Because namespace processing is off, "xmlns" or "p:name" is
        // never in a known list and is refused.
        for (const QXmlStreamAttribute& a : xml_.attributes()) {
            bool ok = false;
            for (const char* k : known)
                if (a.qualifiedName() == QLatin1String(k)) ok = true;
            if (!ok)
                fail(QStringLiteral("<%1> 的未知属性 \"%2\"").arg(xml_.qualifiedName(), a.qualifiedName()));
        }
    }

    // Every attribute value passes through normalized, so line ends are unified and unstorable
    // characters are refused for all of them. The error position is the end of the start tag.
    std::optional<QString> attr(const char* name) const {
        const QXmlStreamAttributes as = xml_.attributes();
        if (!as.hasAttribute(QLatin1String(name))) return std::nullopt;
        return normalized(as.value(QLatin1String(name)).toString());
    }

    // Must be called while the element's start tag is the current token, because the message names
    // xml_.qualifiedName().
    QString required(const char* name) const {
        auto v = attr(name);
        if (!v) fail(QStringLiteral("<%1> 缺少属性 \"%2\"").arg(xml_.qualifiedName(), QLatin1String(name)));
        return *v;
    }

    // CR LF and a lone CR are line ends as LF; other control characters are refused.
    QString normalized(QString s) const { return normalized(std::move(s), here()); }
    // CR LF must be replaced before a lone CR; in the other order "\r\n" would become two line
    // ends. "a\r\nb\rc" gives "a\nb\nc".
    QString normalized(QString s, Pos at) const {
        s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        if (!IsStorableText(s)) fail(QStringLiteral("含有不能保存的控制字符"), at);
        return s;
    }

    [[noreturn]] void badValue(const char* name, const QString& v) const {
        fail(QStringLiteral("属性 \"%1\" 的值 \"%2\" 无效").arg(QLatin1String(name), v));
    }

    // At most 10 digits after the optional '-', summed in qint64 so the sum cannot overflow.
    // "2147483648" passes the length test but exceeds INT_MAX and is refused. "-", "" and "+5" are
    // refused, and "05" is read as 5.
    int number(const char* name, const QString& v) const {
        // Plain decimal integers only: no sign but '-', no spaces, no fractions or exponents.
        qsizetype i = 0;
        const bool neg = v.startsWith(QLatin1Char('-'));
        if (neg) i = 1;
        if (i >= v.size() || v.size() - i > 10) badValue(name, v);
        qint64 n = 0;
        for (; i < v.size(); ++i) {
            if (v[i] < QLatin1Char('0') || v[i] > QLatin1Char('9')) badValue(name, v);
            n = n * 10 + (v[i].unicode() - '0');
        }
        if (neg) n = -n;
        if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max()) badValue(name, v);
        return int(n);
    }
    // Leaves out unchanged when the attribute is absent, so the struct's default stands.
    void number(const char* name, int& out) const {
        if (auto v = attr(name)) out = number(name, *v);
    }

    // Only "1" and "0" are booleans here; "true" or "yes" are refused.
    void flag(const char* name, bool& out) const {
        if (auto v = attr(name)) {
            if (*v == QLatin1String("1")) out = true;
            else if (*v == QLatin1String("0")) out = false;
            else badValue(name, *v);
        }
    }

    // A case-sensitive linear search over the name table; when nothing matches, badValue throws,
    // so control never reaches the end of the function.
    template <class Enum>
    Enum choice(const char* name, const QString& v, const QList<std::pair<Enum, const char*>>& names) const {
        for (const auto& [k, n] : names)
            if (v == QLatin1String(n)) return k;
        badValue(name, v);
    }

    // "#336699" sums to 0x336699 and is made opaque as 0xff336699; "#80ff0000" is kept as
    // 0x80ff0000. Eight digits fit in a uint.
    QRgb colorValue(const char* name, const QString& v) const {
        // "#rrggbb" opaque, or "#aarrggbb"; hex digits of either case.
        if (!v.startsWith(QLatin1Char('#')) || (v.size() != 7 && v.size() != 9)) badValue(name, v);
        uint c = 0;
        for (qsizetype i = 1; i < v.size(); ++i) {
            const int d = hexDigit(v[i]);
            if (d < 0) badValue(name, v);
            c = c * 16 + uint(d);
        }
        return v.size() == 7 ? (0xff000000u | c) : c;
    }
    void color(const char* name, QRgb& out) const {
        if (auto v = attr(name)) out = colorValue(name, *v);
    }
    // An absent fill leaves the optional empty, meaning transparent.
    void fill(std::optional<QRgb>& out) const {
        if (auto v = attr("fill")) out = colorValue("fill", *v);
    }

    // The value is "family|size" or "family|size|styles". For example "Serif|10.5|bi" gives size
    // 1050 with bold and italic. The family may hold anything but '|'.
    TReportFont font(const QString& v) const {
        const QStringList parts = v.split(QLatin1Char('|'));
        if (parts.size() < 2 || parts.size() > 3 || parts[0].isEmpty()) badValue("font", v);
        TReportFont f;
        f.family = parts[0];
        // The size in points with at most two decimals, kept in hundredths.
        const QString& s = parts[1];
        const qsizetype dot = s.indexOf(QLatin1Char('.'));
        const QString whole = dot < 0 ? s : s.left(dot);
        QString frac = dot < 0 ? QString() : s.mid(dot + 1);
        // The whole part takes 1 to 4 digits and the fraction 1 or 2 digits after a dot. So "10."
        // and ".5" are refused, "9" gives 900, and "10.05" gives 1005.
        if (whole.isEmpty() || whole.size() > 4 || (dot >= 0 && (frac.isEmpty() || frac.size() > 2)))
            badValue("font", v);
        for (QChar c : whole + frac)
            if (c < QLatin1Char('0') || c > QLatin1Char('9')) badValue("font", v);
        // Pads the fraction to two digits, so "5" counts 50 hundredths.
        frac = frac.leftJustified(2, QLatin1Char('0'));
        f.size = whole.toInt() * 100 + frac.toInt();
        // Each of b, i and u may appear once, in any order; a repeat such as "bb" is refused. An
        // empty third part ("Serif|10|") sets no style.
        if (parts.size() == 3) {
            for (QChar c : parts[2]) {
                bool* b = c == QLatin1Char('b') ? &f.bold
                        : c == QLatin1Char('i') ? &f.italic
                        : c == QLatin1Char('u') ? &f.underline : nullptr;
                if (!b || *b) badValue("font", v);
                *b = true;
            }
        }
        return f;
    }

    // "center" sets only the horizontal side and leaves vertical at its default; "right bottom"
    // sets both. Parts are split on single spaces, so a double space or an empty value is refused.
    void align(const QString& v, TReportText& t) const {
        const QStringList parts = v.split(QLatin1Char(' '));
        if (parts.size() > 2) badValue("align", v);
        static const QList<std::pair<THAlign, const char*>> h = {
            {THAlign::Left, "left"}, {THAlign::Center, "center"}, {THAlign::Right, "right"}};
        static const QList<std::pair<TVAlign, const char*>> vv = {
            {TVAlign::Top, "top"}, {TVAlign::VCenter, "vcenter"}, {TVAlign::Bottom, "bottom"}};
        // With one part there is no vertical word to check, so it counts as valid from the start.
        bool hOk = false, vOk = parts.size() == 1;
        for (const auto& [k, n] : h)
            if (parts[0] == QLatin1String(n)) t.hAlign = k, hOk = true;
        for (const auto& [k, n] : vv)
            if (parts.size() == 2 && parts[1] == QLatin1String(n)) t.vAlign = k, vOk = true;
        if (!hOk || !vOk) badValue("align", v);
    }

    // An empty value means no sides. Otherwise the letters l, t, r and b are split on single
    // spaces, each at most once, in any order ("b l" is accepted).
    void frame(const QString& v, TReportText& t) const {
        if (v.isEmpty()) return;
        for (const QString& p : v.split(QLatin1Char(' '))) {
            bool* b = p == QLatin1String("l") ? &t.frameLeft
                    : p == QLatin1String("t") ? &t.frameTop
                    : p == QLatin1String("r") ? &t.frameRight
                    : p == QLatin1String("b") ? &t.frameBottom : nullptr;
            if (!b || *b) badValue("frame", v);
            *b = true;
        }
    }

    // Turns a Check* reason into a failure at the element's start tag.
    void checked(const QString& error, Pos p) const {
        if (!error.isEmpty()) fail(error, p);
    }
    // Bands and objects share one namespace across all pages, so a band and an object may not have
    // the same name either.
    void uniqueName(const QString& name, Pos p) {
        if (names_.contains(name)) fail(QStringLiteral("名称 \"%1\" 重复").arg(name), p);
        names_.insert(name);
    }

    TReportPage page();
    TReportBand band(const std::vector<TReportBand>& earlier);
    TReportObject object();
};

// Before the root, only the XML declaration, comments and blank text are allowed; a DOCTYPE or
// processing instruction is refused by name.
TReportDoc Reader::read(const TReportUpgrades& upgrades) {
    for (;;) {
        const auto t = xml_.readNext();
        if (t == QXmlStreamReader::StartElement) break;
        if (t == QXmlStreamReader::StartDocument || t == QXmlStreamReader::Comment ||
            (t == QXmlStreamReader::Characters && xml_.isWhitespace()))
            continue;
        refuse(t);
        fail(QStringLiteral("XML 格式错误"));
    }
    if (xml_.qualifiedName() != QLatin1String("report")) unknownElement();
    onlyAttributes({"format", "version", "units"});
    // The position after the root start tag, used for errors about the document as a whole.
    const Pos rootPos = here();
    if (required("format") != QLatin1String("corvane-report"))
        fail(QStringLiteral("不是本程序的报表格式"));
    // Negative versions are refused. The message shows the parsed number, so "-01" appears as
    // "-1".
    const int version = number("version", required("version"));
    if (version < 0) badValue("version", QString::number(version));
    // Units default to 0.1mm and are enforced only from the current version up. An older file's
    // units go to the upgrade steps as they are.
    const QString units = attr("units").value_or(QStringLiteral("0.1mm"));
    if (version >= kReportVersion && units != QLatin1String("0.1mm")) badValue("units", units);

    TReportDoc doc;
    // The default document holds one page; clearing it means only the file's pages count.
    doc.pages.clear();
    try {
        while (nextChild()) {
            if (xml_.qualifiedName() != QLatin1String("page")) unknownElement();
            doc.pages.push_back(page());
        }
        // Only comments and blanks may follow the root.
        for (;;) {
            const auto t = xml_.readNext();
            if (t == QXmlStreamReader::EndDocument) break;
            if (t == QXmlStreamReader::Comment ||
                (t == QXmlStreamReader::Characters && xml_.isWhitespace()))
                continue;
            refuse(t);
            fail(QStringLiteral("XML 格式错误"));
        }
    } catch (const AppError& e) {
        if (version > kReportVersion)
            throw AppError(QStringLiteral("此报表由较新版本 (%1) 的程序保存，本程序无法读取。%2")
                               .arg(version)
                               .arg(e.message()));
        throw;
    }
    // A document without pages is refused even when well formed, and the error points at the root
    // tag.
    if (doc.pages.empty()) fail(QStringLiteral("报表没有页面"), rootPos);

    doc.version = version;
    // A newer file that parsed fully is kept without upgrading and marked read-only, so SaveReport
    // will refuse it.
    if (version > kReportVersion) {
        doc.readOnly = true;
        return doc;
    }
    if (version < kReportVersion) {
        // Steps run in order, one per version. For example, a version 0 file with kReportVersion 1
        // needs the step keyed 0. A gap fails and reports the file's own version.
        for (int v = version; v < kReportVersion; ++v) {
            auto step = upgrades.find(v);
            if (step == upgrades.end())
                fail(QStringLiteral("不支持的旧版本 %1").arg(version), rootPos);
            step->second(doc, units);
        }
        // The per-element checks ran on what the file held, but the steps may have changed it, so
        // the whole document is checked again.
        doc.version = kReportVersion;
        // An upgrade must leave a design the writer accepts.
        if (QString e = CheckDoc(doc); !e.isEmpty())
            fail(QStringLiteral("升级后的报表无效: %1").arg(e), rootPos);
    }
    return doc;
}

// Paper and orientation default to A4 portrait, and setPaper fills in their size. Only a Custom
// paper must give width and height.
TReportPage Reader::page() {
    onlyAttributes({"paper", "orientation", "width", "height", "margins"});
    const Pos pos = here();
    TReportPage p;
    const TPaper paper = choice("paper", attr("paper").value_or(QStringLiteral("A4")), PaperNames());
    const TOrientation orient = choice(
        "orientation", attr("orientation").value_or(QStringLiteral("portrait")),
        QList<std::pair<TOrientation, const char*>>{{TOrientation::Portrait, "portrait"},
                                                    {TOrientation::Landscape, "landscape"}});
    p.setPaper(paper, orient);
    if (paper == TPaper::Custom) {
        p.width = number("width", required("width"));
        p.height = number("height", required("height"));
    } else {
        // Redundant for a named paper, but accepted when it agrees (CheckPage compares).
        number("width", p.width);
        number("height", p.height);
    }
    // Exactly four numbers in the order left, top, right, bottom, e.g. "100 100 150 100". A double
    // space yields an empty part, which number refuses.
    if (auto m = attr("margins")) {
        const QStringList parts = m->split(QLatin1Char(' '));
        if (parts.size() != 4) badValue("margins", *m);
        p.margins = {number("margins", parts[0]), number("margins", parts[1]),
                     number("margins", parts[2]), number("margins", parts[3])};
    }
    // The page is checked before its bands are read, so a page error points at the page tag.
    checked(CheckPage(p), pos);
    while (nextChild()) {
        if (xml_.qualifiedName() != QLatin1String("band")) unknownElement();
        // Passes only the bands already read on this page, so CheckBand judges each band against
        // those before it.
        p.bands.push_back(band(p.bands));
    }
    return p;
}

// Kind and name are required and the rest keep their defaults. The band is checked and its name
// registered before any of its objects is read.
TReportBand Reader::band(const std::vector<TReportBand>& earlier) {
    onlyAttributes({"kind", "name", "height", "dataset", "master", "condition", "keepTogether",
                    "reprintOnEachPage"});
    const Pos pos = here();
    TReportBand b;
    b.kind = choice("kind", required("kind"), BandKindNames());
    b.name = required("name");
    number("height", b.height);
    b.dataset = attr("dataset").value_or(QString());
    b.master = attr("master").value_or(QString());
    b.condition = attr("condition").value_or(QString());
    flag("keepTogether", b.keepTogether);
    flag("reprintOnEachPage", b.reprintOnEachPage);
    checked(CheckBand(b, earlier), pos);
    uniqueName(b.name, pos);
    while (nextChild()) b.objects.push_back(object());
    return b;
}

TReportObject Reader::object() {
    // The tag is compared only before the reader moves on. It selects the variant alternative and
    // the attributes that kind allows.
    const QStringView tag = xml_.qualifiedName();
    TReportObject o;
    if (tag == QLatin1String("text")) {
        onlyAttributes({"name", "x", "y", "w", "h", "font", "align", "wordWrap", "grow", "format",
                        "frame", "frameWidth", "color", "fill"});
        TReportText t;
        if (auto v = attr("font")) t.font = font(*v);
        if (auto v = attr("align")) align(*v, t);
        flag("wordWrap", t.wordWrap);
        flag("grow", t.canGrow);
        t.format = attr("format").value_or(QString());
        if (auto v = attr("frame")) frame(*v, t);
        number("frameWidth", t.frameWidth);
        color("color", t.color);
        fill(t.fill);
        o.data = std::move(t);
    } else if (tag == QLatin1String("line")) {
        onlyAttributes({"name", "x", "y", "w", "h", "lineWidth", "color"});
        TReportLine l;
        number("lineWidth", l.lineWidth);
        color("color", l.color);
        o.data = l;
    } else if (tag == QLatin1String("rect")) {
        onlyAttributes({"name", "x", "y", "w", "h", "lineWidth", "color", "fill"});
        TReportRect r;
        number("lineWidth", r.lineWidth);
        color("color", r.color);
        fill(r.fill);
        o.data = r;
    } else if (tag == QLatin1String("picture")) {
        onlyAttributes({"name", "x", "y", "w", "h", "keepAspect"});
        TReportPicture p;
        flag("keepAspect", p.keepAspect);
        o.data = p;
    } else if (tag == QLatin1String("barcode")) {
        onlyAttributes({"name", "x", "y", "w", "h", "type", "color"});
        TReportBarcode c;
        c.type = choice("type", required("type"), BarcodeNames());
        color("color", c.color);
        o.data = c;
    } else {
        unknownElement();
    }
    // The attributes all objects share are read after the kind's own, while the start tag is still
    // current.
    const Pos pos = here();
    o.name = required("name");
    number("x", o.x);
    number("y", o.y);
    number("w", o.w);
    number("h", o.h);
    uniqueName(o.name, pos);

    // A line or a rect has no content: any child element is refused, and so is non-blank text (by
    // nextChild).
    if (o.kind() == TReportObject::Line || o.kind() == TReportObject::Rect) {
        if (nextChild()) unknownElement();
    } else {
        // Text, barcode and picture objects hold their content as element text; any comments
        // inside are dropped.
        const QString text = content();
        if (auto* t = std::get_if<TReportText>(&o.data)) {
            // Normalized at the start tag's position, because the reader has already moved past
            // the content.
            t->text = normalized(text, pos);
        } else if (auto* c = std::get_if<TReportBarcode>(&o.data)) {
            c->data = normalized(text, pos);
        } else if (auto* p = std::get_if<TReportPicture>(&o.data)) {
            // Base64 may arrive wrapped; the writer puts it on one line.
            QByteArray b64 = text.toLatin1();
            b64.replace(' ', "").replace('\n', "").replace('\r', "").replace('\t', "");
            if (!std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 128; }))
                fail(QStringLiteral("图片数据不是 Base64"), pos);
            // Decoding aborts on a bad character or bad padding, so a damaged image is refused
            // instead of being partly decoded.
            auto decoded = QByteArray::fromBase64Encoding(b64, QByteArray::AbortOnBase64DecodingErrors);
            if (!decoded) fail(QStringLiteral("图片数据不是 Base64"), pos);
            p->image = *decoded;
        }
    }
    // Runs last, so the check sees the object's text, data or image as well as its attributes.
    checked(CheckObject(o), pos);
    return o;
}

} // namespace

// Each call parses with a fresh Reader, so names from an earlier load never count as duplicates.
TReportDoc LoadReport(const QByteArray& bytes, const TReportUpgrades& upgrades) {
    // An empty Fr3File is the empty design.
    if (bytes.isEmpty()) return TReportDoc{};
    return Reader(bytes).read(upgrades);
}
