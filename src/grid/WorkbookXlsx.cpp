// .xlsx: workbook.xml gives the sheets in order, the relationships their parts, sharedStrings the
// texts and styles the number formats that make a number a date.
#include "grid/WorkbookReader.h"
#include "grid/WorkbookZip_p.h"
#include "data/Errors.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QXmlStreamReader>
#include <cmath>
#include <cstring>
#include <functional>

namespace {

// Set through SetXlsxSheetScan and shared by every XlsxSource; when false, ReadSheet goes straight
// to the XML reader.
bool g_sheetScan = true;

constexpr int kMaxColumns = 16384;
// Checked against the declared uniqueCount and again for each entry read, so the list cannot grow
// past it.
constexpr qint64 kMaxSharedStrings = 10'000'000;

enum class DateKind { None, Date, DateTime };

// A custom format is a date when it has y, m or d outside quoted text, escapes and [..] parts;
// a time part (h or s) makes it a date-time.
DateKind formatKind(const QString& code)
{
    // Scans one lower-cased character at a time, stepping over quoted text, the character after a
    // backslash, underscore or asterisk, and bracketed parts. Example: yyyy-mm-dd hh:mm sets both
    // flags and gives DateTime; 0.00;[Red]-0.00 stops at the semicolon with neither flag and gives
    // None; General has none of y, m, d, h or s and gives None.
    bool date = false, time = false;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code[i].toLower();
        if (c == u'"') {
            // An unterminated quote or bracket ends the scan with the flags found so far.
            i = code.indexOf(u'"', i + 1);
            if (i < 0)
                break;
        } else if (c == u'\\' || c == u'_' || c == u'*') {
            ++i;
        } else if (c == u'[') {
            i = code.indexOf(u']', i + 1);
            if (i < 0)
                break;
        } else if (c == u';') {
            break; // only the first section decides
        } else if (c == u'y' || c == u'd' || c == u'm') {
            date = true;
        } else if (c == u'h' || c == u's') {
            time = true;
        }
    }
    if (time)
        return DateKind::DateTime;
    return date ? DateKind::Date : DateKind::None;
}

DateKind builtinKind(int id)
{
    // Only built-in ids 14 to 17 and 18 to 22 are dates; any other id that styles.xml does not
    // redefine stays a plain number.
    if (id >= 14 && id <= 17)
        return DateKind::Date;
    if (id >= 18 && id <= 22)
        return DateKind::DateTime;
    return DateKind::None;
}

QVariant serialToDate(double serial, DateKind kind, bool date1904)
{
    // Non-finite, negative or too large serials come back unchanged as numbers, so the import sees
    // the raw value rather than an invalid date.
    if (!std::isfinite(serial) || serial < 0 || serial > 2958466) // past 9999-12-31
        return serial;
    // Below serial 61 the base moves to 1899-12-31, which skips the nonexistent day: serial 1
    // gives the first of January 1900, and serials 60 and 61 both land on the first of March.
    QDate base = date1904 ? QDate(1904, 1, 1) : QDate(1899, 12, 30);
    // The 1900 system counts a 29 February 1900 that never was.
    if (!date1904 && serial < 61)
        base = QDate(1899, 12, 31);
    // The fraction is the time of day, rounded to whole milliseconds: 0.25 gives 21600000 ms, that
    // is 06:00. The Date kind drops it.
    double whole = std::floor(serial);
    const QDate d = base.addDays(qint64(whole));
    if (kind == DateKind::Date)
        return d;
    const qint64 ms = qint64(std::llround((serial - whole) * 86400000.0));
    return QDateTime(d, QTime(0, 0)).addMSecs(ms);
}

// "BC12" → column 54 (0-based 54); -1 when there is no letter part.
int columnOf(QStringView ref)
{
    // Reads the leading letters, in either case, as a base-26 number with A as 1, ignoring the
    // digits after them. Past the column limit it returns kMaxColumns itself, which placeCell
    // rejects.
    int col = 0;
    qsizetype i = 0;
    for (; i < ref.size(); ++i) {
        const QChar c = ref[i].toUpper();
        if (c < u'A' || c > u'Z')
            break;
        col = col * 26 + (c.unicode() - 'A' + 1);
        if (col > kMaxColumns)
            return kMaxColumns; // caught by the caller's limit
    }
    return i == 0 ? -1 : col - 1;
}

// The constructor reads the relationships, the sheet list, the 1904 flag and the style table;
// shared strings wait for the first ReadSheet. Each ReadSheet reads the sheet part whole and
// parses it with the byte scanner or the XML reader, and both turn cells into values through
// cellValue and place them through placeCell.
class XlsxSource : public TWorkbookSource {
public:
    explicit XlsxSource(const QString& path) : path_(path), zip_(path)
    {
        readWorkbook();
    }

    QStringList SheetNames() override { return names_; }

    void ReadSheet(int sheet, const RowFn& onRow) override
    {
        // Loaded on the first sheet read, so opening a file and listing its sheets never parses
        // the shared strings.
        loadShared();
        // sheet indexes parts_, which readWorkbook filled in the same order as names_.
        const QByteArray xml = zip_.Read(parts_.at(sheet));
        qint64 emitted = 0;
        if (g_sheetScan && scanSheet(xml, sheet, onRow, emitted))
            return;
        // The scanner met something it does not take on: the full XML reader goes on from the
        // start, handing over only the rows after those already handed over.
        readSheetXml(xml, sheet, onRow, emitted);
    }

private:
    // Puts v at col of row: cells may skip columns, and a row ends at its last value.
    void placeCell(QVariantList& row, int& next, int col, QVariant v, int sheet) const
    {
        // A cell without a usable reference goes in the column after the previous cell; next
        // carries that position along the row.
        if (col < 0)
            col = next;
        if (col >= kMaxColumns)
            throw AppError(QStringLiteral("工作表 %1 的列数超过 %2, 无法读取.")
                               .arg(names_.at(sheet))
                               .arg(kMaxColumns));
        next = col + 1;
        // A null past the end is dropped, so a row ends at its last value. Example: on an empty
        // row, a value at column 3 gives three nulls, then the value, and next becomes 4.
        if (col >= row.size()) {
            if (v.isNull())
                return;
            while (row.size() < col)
                row.append(QVariant());
            row.append(std::move(v));
        } else {
            row[col] = std::move(v);
        }
    }

    // skip is the number of rows the scanner already handed out; those rows are parsed again but
    // not passed to onRow. Elements are matched by local name, so namespace prefixes are accepted
    // here.
    void readSheetXml(const QByteArray& xml, int sheet, const RowFn& onRow, qint64 skip)
    {
        QXmlStreamReader r(xml);
        QVariantList row;
        qint64 rowIndex = 0;
        while (!r.atEnd()) {
            r.readNext();
            if (!r.isStartElement())
                continue;
            if (r.name() == u"row") {
                row.clear();
                int next = 0;
                while (r.readNextStartElement()) {
                    if (r.name() != u"c") {
                        r.skipCurrentElement();
                        continue;
                    }
                    // One copy of the attributes per cell: each attributes() call copies them all.
                    const QXmlStreamAttributes attrs = r.attributes();
                    const int col = columnOf(attrs.value(QLatin1String("r")));
                    placeCell(row, next, col, readCell(r, attrs), sheet);
                }
                // On a parse error the rest is abandoned and the corrupt-file error below is
                // thrown.
                if (r.hasError())
                    break;
                // rowIndex counts every row element, empty ones included, the same way the scanner
                // counts emitted.
                if (rowIndex++ < skip)
                    continue;
                if (!onRow(row))
                    return;
            }
        }
        if (r.hasError())
            throw AppError(QStringLiteral("文件已损坏: %1").arg(path_));
    }

    // The sheet as spreadsheet programs write it, scanned straight from its bytes: rows, cells
    // and their values, comments, nothing else. QXmlStreamReader spends most of an import's
    // reading on generality a sheet does not use. Returns false at the first thing outside
    // that subset (a namespace prefix, CDATA, a DOCTYPE, an unknown entity, any surprise in
    // the structure), with emitted telling how many rows went out before it.
    bool scanSheet(const QByteArray& xml, int sheet, const RowFn& onRow, qint64& emitted)
    {
        // Thrown and caught only within this function; an AppError from placeCell, cellValue or
        // onRow passes through untouched.
        struct Unsupported {};
        const char* p = xml.constData();
        const char* const end = p + xml.size();
        auto startsWith = [&](const char* at, const char* lit) {
            const std::size_t n = std::strlen(lit);
            return std::size_t(end - at) >= n && std::memcmp(at, lit, n) == 0;
        };
        auto skipSpace = [&] {
            while (p < end && (*p == ' ' || *p == '\n' || *p == '\r' || *p == '\t'))
                ++p;
        };
        // Finds the first occurrence of lit at or after from by jumping between matches of its
        // first byte; null when none is left before end.
        auto find = [&](const char* from, const char* lit) -> const char* {
            const std::size_t n = std::strlen(lit);
            for (const char* q = from; q + n <= end; ++q) {
                q = static_cast<const char*>(std::memchr(q, lit[0], std::size_t(end - q)));
                if (!q || q + n > end)
                    return nullptr;
                if (std::memcmp(q, lit, n) == 0)
                    return q;
            }
            return nullptr;
        };
        // Past a comment starting at p; false when there is none there.
        auto skipComment = [&] {
            if (!startsWith(p, "<!--"))
                return false;
            const char* c = find(p + 4, "-->");
            if (!c)
                throw Unsupported{};
            p = c + 3;
            return true;
        };
        // Text with the five named entities and character references decoded.
        auto decode = [&](const char* b, const char* e) -> QString {
            // Text without an ampersand is converted directly; otherwise named and numeric
            // references are rewritten into UTF-8 bytes first.
            const char* amp = static_cast<const char*>(std::memchr(b, '&', std::size_t(e - b)));
            if (!amp)
                return QString::fromUtf8(b, e - b);
            QByteArray out;
            out.reserve(e - b);
            while (b < e) {
                if (*b != '&') {
                    out += *b++;
                    continue;
                }
                const char* semi = static_cast<const char*>(std::memchr(b, ';', std::size_t(e - b)));
                if (!semi)
                    throw Unsupported{};
                const QByteArrayView name(b + 1, semi - b - 1);
                if (name == "lt") out += '<';
                else if (name == "gt") out += '>';
                else if (name == "amp") out += '&';
                else if (name == "quot") out += '"';
                else if (name == "apos") out += '\'';
                else if (name.size() > 1 && name[0] == '#') {
                    bool ok = false;
                    const bool hex = name[1] == 'x';
                    const QByteArray digits(name.data() + (hex ? 2 : 1), name.size() - (hex ? 2 : 1));
                    const uint code = digits.toUInt(&ok, hex ? 16 : 10);
                    // A reference to code zero, past the Unicode range or into the surrogate
                    // range, like any name other than the five, leaves the decision to the full
                    // reader.
                    if (!ok || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
                        throw Unsupported{};
                    const char32_t c = char32_t(code);
                    out += QString::fromUcs4(&c, 1).toUtf8();
                } else {
                    throw Unsupported{};
                }
                b = semi + 1;
            }
            return QString::fromUtf8(out);
        };
        // The attributes of a start tag up to its end; true when it closes itself.
        struct Attr {
            QByteArrayView name, value;
        };
        // Up to sixteen attributes are kept per tag; further ones are still parsed, to move past
        // them, but cannot be looked up.
        Attr attrs[16];
        int nAttrs = 0;
        // Called with p just after the tag name. Reads name=value pairs with either quote kind,
        // leaves p past the tag and returns true for a self-closing tag. Values are kept raw,
        // without entity decoding.
        auto readTag = [&]() -> bool {
            nAttrs = 0;
            for (;;) {
                skipSpace();
                if (p >= end)
                    throw Unsupported{};
                if (*p == '>') {
                    ++p;
                    return false;
                }
                if (*p == '/') {
                    if (p + 1 >= end || p[1] != '>')
                        throw Unsupported{};
                    p += 2;
                    return true;
                }
                const char* n = p;
                while (p < end && *p != '=' && *p != ' ' && *p != '>' && *p != '/')
                    ++p;
                const QByteArrayView name(n, p - n);
                skipSpace();
                if (p >= end || *p != '=')
                    throw Unsupported{};
                ++p;
                skipSpace();
                if (p >= end || (*p != '"' && *p != '\''))
                    throw Unsupported{};
                const char quote = *p++;
                const char* v = p;
                p = static_cast<const char*>(std::memchr(p, quote, std::size_t(end - p)));
                if (!p)
                    throw Unsupported{};
                if (nAttrs < 16)
                    attrs[nAttrs++] = {name, QByteArrayView(v, p - v)};
                ++p;
            }
        };
        auto attr = [&](const char* name) -> QByteArrayView {
            for (int i = 0; i < nAttrs; ++i)
                if (attrs[i].name == name)
                    return attrs[i].value;
            return {};
        };
        // After the start tag of an element that is not self-closing: past its end tag.
        auto skipElement = [&] {
            // depth counts open elements from the one just entered, and a nested start tag raises
            // it only when it is not self-closing. End tag names are not checked, and a
            // declaration or processing instruction makes the scanner give up.
            int depth = 1;
            while (depth > 0) {
                p = static_cast<const char*>(std::memchr(p, '<', std::size_t(end - p)));
                if (!p)
                    throw Unsupported{};
                if (skipComment())
                    continue;
                if (startsWith(p, "</")) {
                    --depth;
                    p = static_cast<const char*>(std::memchr(p, '>', std::size_t(end - p)));
                    if (!p)
                        throw Unsupported{};
                    ++p;
                } else if (startsWith(p, "<!") || startsWith(p, "<?")) {
                    throw Unsupported{};
                } else {
                    ++p;
                    while (p < end && *p != ' ' && *p != '>' && *p != '/' && *p != '\t' &&
                           *p != '\r' && *p != '\n')
                        ++p;
                    if (!readTag())
                        ++depth;
                }
            }
        };
        // The text up to the end tag of a simple element (no child elements).
        auto textUntil = [&](const char* endTag) -> QString {
            // The next angle bracket must open the expected end tag; a child element or comment
            // inside the text makes the scanner give up.
            const char* lt = static_cast<const char*>(std::memchr(p, '<', std::size_t(end - p)));
            if (!lt || !startsWith(lt, endTag))
                throw Unsupported{};
            QString text = decode(p, lt);
            p = lt + std::strlen(endTag);
            return text;
        };
        // <is> or a rich text: every <t>, also inside runs <r>; phonetic runs are left out.
        std::function<QString(const char*)> richText = [&](const char* endTag) -> QString {
            // A std::function rather than a plain lambda because it calls itself for each run; it
            // returns after consuming endTag. Run properties and phonetic parts are skipped whole,
            // and any other element makes the scanner give up.
            QString text;
            for (;;) {
                skipSpace();
                if (startsWith(p, endTag)) {
                    p += std::strlen(endTag);
                    return text;
                }
                if (startsWith(p, "<t>") || startsWith(p, "<t ")) {
                    // p moves past the t name so readTag reads its attributes; a self-closing t
                    // adds nothing.
                    p += 2;
                    if (!readTag())
                        text += textUntil("</t>");
                } else if (startsWith(p, "<r>")) {
                    p += 3;
                    text += richText("</r>");
                } else if (startsWith(p, "<rPr") || startsWith(p, "<rPh") ||
                           startsWith(p, "<phoneticPr")) {
                    ++p;
                    while (p < end && *p != ' ' && *p != '>' && *p != '/')
                        ++p;
                    if (!readTag())
                        skipElement();
                } else if (!skipComment()) {
                    throw Unsupported{};
                }
            }
        };

        try {
            // Anything that could define entities or hide markup is left to the full reader.
            if (find(p, "<!DOCTYPE") || find(p, "<![CDATA["))
                throw Unsupported{};
            // Text before sheetData is only searched, never parsed; p then sits after the tag name
            // so readTag can read the tag's attributes.
            const char* data = find(p, "<sheetData");
            if (!data)
                throw Unsupported{};
            p = data + 10;
            if (readTag())
                return true; // <sheetData/>: no rows
            QVariantList row;
            for (;;) {
                skipSpace();
                if (startsWith(p, "</sheetData>"))
                    return true;
                if (skipComment())
                    continue;
                // Only a row start tag may come next at this level; the byte after row must end
                // the name, so a longer element name is not taken for it.
                if (!startsWith(p, "<row") || p + 4 >= end ||
                    (p[4] != ' ' && p[4] != '>' && p[4] != '/'))
                    throw Unsupported{};
                p += 4;
                row.clear();
                // A self-closing row is handed out as an empty row.
                if (!readTag()) {
                    int next = 0;
                    for (;;) {
                        skipSpace();
                        if (startsWith(p, "</row>")) {
                            p += 6;
                            break;
                        }
                        if (skipComment())
                            continue;
                        if (!startsWith(p, "<c") || p + 2 >= end ||
                            (p[2] != ' ' && p[2] != '>' && p[2] != '/'))
                            throw Unsupported{};
                        p += 2;
                        const bool empty = readTag();
                        const QByteArrayView ref = attr("r");
                        const QString t = QString::fromLatin1(attr("t"));
                        // A missing s means style 0, the same value the XML reader gets from toInt
                        // on an absent attribute.
                        const int style = attr("s").isEmpty() ? 0 : QString::fromLatin1(attr("s")).toInt();
                        int col = -1;
                        if (!ref.isEmpty())
                            col = columnOf(QString::fromLatin1(ref));
                        QString v, inlineText;
                        bool hasV = false;
                        // hasV stays false for a cell with neither v nor is, which cellValue turns
                        // into null; an empty v still counts as a value with empty text.
                        if (!empty) {
                            for (;;) {
                                skipSpace();
                                if (startsWith(p, "</c>")) {
                                    p += 4;
                                    break;
                                }
                                if (startsWith(p, "<v>")) {
                                    p += 3;
                                    v = textUntil("</v>");
                                    hasV = true;
                                } else if (startsWith(p, "<v/>")) {
                                    p += 4;
                                    hasV = true;
                                } else if (startsWith(p, "<is>")) {
                                    p += 4;
                                    inlineText = richText("</is>");
                                    hasV = true;
                                } else if (startsWith(p, "<f") || startsWith(p, "<extLst")) {
                                    ++p;
                                    while (p < end && *p != ' ' && *p != '>' && *p != '/')
                                        ++p;
                                    if (!readTag())
                                        skipElement();
                                } else {
                                    throw Unsupported{};
                                }
                            }
                        }
                        placeCell(row, next, col, cellValue(t, style, v, inlineText, hasV), sheet);
                    }
                }
                // A row is counted just before it goes out. If the scanner gives up partway
                // through a later row, the XML reader skips exactly the rows already delivered and
                // reads the unfinished one again.
                ++emitted;
                // A stop from the callback still returns true, so ReadSheet does not fall back to
                // the XML reader.
                if (!onRow(row))
                    return true;
            }
        } catch (const Unsupported&) {
            // p is left wherever it stopped; the caller restarts the XML reader from the beginning
            // of the part.
            return false;
        }
    }

    // Reads the children of a c element up to its end tag, keeping only v and is, and shares the
    // value rules with the scanner through cellValue.
    QVariant readCell(QXmlStreamReader& r, const QXmlStreamAttributes& attrs)
    {
        const QStringView t = attrs.value(QLatin1String("t"));
        const int style = attrs.value(QLatin1String("s")).toInt();
        QString v;
        QString inlineText;
        bool hasV = false;
        while (r.readNextStartElement()) {
            if (r.name() == u"v") {
                v = r.readElementText();
                hasV = true;
            } else if (r.name() == u"is") {
                inlineText = readRichText(r);
                hasV = true;
            } else {
                r.skipCurrentElement();
            }
        }
        return cellValue(t, style, v, inlineText, hasV);
    }

    QVariant cellValue(QStringView t, int style, const QString& v, const QString& inlineText,
                       bool hasV) const
    {
        // No value element means an empty cell.
        if (!hasV)
            return QVariant();
        if (t == u"s") {
            bool ok = false;
            // Shared-string index: a non-number or out-of-range index is a damaged file rather
            // than an empty cell. Example: with 3 shared strings, 2 is the last one and 3 throws.
            const qsizetype i = v.toLongLong(&ok);
            if (!ok || i < 0 || i >= shared_.size())
                throw AppError(QStringLiteral("文件已损坏: %1").arg(path_));
            return shared_.at(i);
        }
        if (t == u"inlineStr")
            return inlineText;
        // String and error cells keep their text as it stands.
        if (t == u"str" || t == u"e")
            return v;
        if (t == u"b")
            return v.trimmed() == u"1";
        if (t == u"d") {
            // An ISO value at midnight is taken as a plain date.
            const QDateTime dt = QDateTime::fromString(v, Qt::ISODateWithMs);
            if (dt.isValid())
                return dt.time() == QTime(0, 0) ? QVariant(dt.date()) : QVariant(dt);
            return v;
        }
        // Every other cell is a number: text that does not parse stays text, and the s index picks
        // the DateKind recorded by readStyles. Example: if s is 2 and the third cellXfs entry uses
        // format 14, the text 2.5 becomes a date two days after the 1899-12-31 base, with the
        // fraction dropped.
        bool ok = false;
        const double d = v.toDouble(&ok);
        if (!ok)
            return v;
        const DateKind kind = style >= 0 && style < styleKinds_.size() ? styleKinds_[style]
                                                                        : DateKind::None;
        return kind == DateKind::None ? QVariant(d) : serialToDate(d, kind, date1904_);
    }

    // Text of an <si> or <is>: its <t>, or the <t> of every run; phonetic runs are left out.
    static QString readRichText(QXmlStreamReader& r)
    {
        // Used for the si entries of the shared strings and for is cells. Each t directly inside
        // the element or inside a run is added, and anything else, phonetic runs among them, is
        // skipped. Leaves the reader after the element's end tag.
        QString text;
        while (r.readNextStartElement()) {
            if (r.name() == u"t") {
                text += r.readElementText();
            } else if (r.name() == u"r") {
                while (r.readNextStartElement()) {
                    if (r.name() == u"t")
                        text += r.readElementText();
                    else
                        r.skipCurrentElement();
                }
            } else {
                r.skipCurrentElement();
            }
        }
        return text;
    }

    static QString resolve(const QString& target)
    {
        // Targets are relative to xl/ unless they start with a slash, which means the package
        // root. Example: worksheets/sheet1.xml becomes xl/worksheets/sheet1.xml, and /xl/a.xml
        // becomes xl/a.xml.
        if (target.startsWith(u'/'))
            return target.mid(1);
        return QStringLiteral("xl/") + target;
    }

    void readWorkbook()
    {
        // Relationship Id to Target, read before the sheet list so that each sheet's id can be
        // resolved as soon as it is met.
        QHash<QString, QString> rels;
        {
            QXmlStreamReader r(zip_.Read(QStringLiteral("xl/_rels/workbook.xml.rels")));
            while (!r.atEnd()) {
                if (r.readNext() == QXmlStreamReader::StartElement && r.name() == u"Relationship")
                    rels.insert(r.attributes().value(QLatin1String("Id")).toString(),
                                r.attributes().value(QLatin1String("Target")).toString());
            }
            if (r.hasError())
                throw AppError(QStringLiteral("文件已损坏: %1").arg(path_));
        }
        QXmlStreamReader r(zip_.Read(QStringLiteral("xl/workbook.xml")));
        while (!r.atEnd()) {
            if (r.readNext() != QXmlStreamReader::StartElement)
                continue;
            if (r.name() == u"workbookPr") {
                const auto v = r.attributes().value(QLatin1String("date1904"));
                date1904_ = v == u"1" || v == u"true";
            } else if (r.name() == u"fileSharing" || r.name() == u"workbookProtection") {
                // Protection of the structure does not hide the cells; nothing to do.
            } else if (r.name() == u"sheet") {
                // The id attribute is matched by local name, so its namespace prefix does not
                // matter.
                QString id;
                for (const auto& a : r.attributes())
                    if (a.name() == u"id")
                        id = a.value().toString();
                const auto target = rels.value(id);
                // A sheet whose id has no relationship is a damaged file.
                if (target.isEmpty())
                    throw AppError(QStringLiteral("文件已损坏: %1").arg(path_));
                names_.append(r.attributes().value(QLatin1String("name")).toString());
                parts_.append(resolve(target));
            }
        }
        // A workbook without sheets is rejected; styles are read only after the sheet list has
        // passed.
        if (r.hasError() || names_.isEmpty())
            throw AppError(QStringLiteral("不是有效的 Excel 文件: %1").arg(path_));
        readStyles();
    }

    void readStyles()
    {
        // Without styles, styleKinds_ stays empty and every number stays a number.
        if (!zip_.Has(QStringLiteral("xl/styles.xml")))
            return;
        // numFmt entries are recorded as they come, so a custom format only counts for xf entries
        // read after it; xf elements outside cellXfs are ignored.
        QHash<int, DateKind> custom;
        QXmlStreamReader r(zip_.Read(QStringLiteral("xl/styles.xml")));
        bool inCellXfs = false;
        while (!r.atEnd()) {
            const auto tok = r.readNext();
            if (tok == QXmlStreamReader::EndElement && r.name() == u"cellXfs")
                inCellXfs = false;
            if (tok != QXmlStreamReader::StartElement)
                continue;
            if (r.name() == u"numFmt") {
                custom.insert(r.attributes().value(QLatin1String("numFmtId")).toInt(),
                              formatKind(r.attributes().value(QLatin1String("formatCode")).toString()));
            } else if (r.name() == u"cellXfs") {
                inCellXfs = true;
            } else if (inCellXfs && r.name() == u"xf") {
                const int id = r.attributes().value(QLatin1String("numFmtId")).toInt();
                // styleKinds_ is indexed by position within cellXfs, the number a cell's s
                // attribute refers to; a custom id overrides the built-in meaning.
                styleKinds_.append(custom.contains(id) ? custom.value(id) : builtinKind(id));
                r.skipCurrentElement();
            }
        }
        if (r.hasError())
            throw AppError(QStringLiteral("文件已损坏: %1").arg(path_));
    }

    void loadShared()
    {
        if (sharedLoaded_)
            return;
        // Set before reading, so a later ReadSheet never parses the part again.
        sharedLoaded_ = true;
        QString part = QStringLiteral("xl/sharedStrings.xml");
        // A workbook without shared strings is accepted; any s cell then fails the index check in
        // cellValue.
        if (!zip_.Has(part))
            return;
        QXmlStreamReader r(zip_.Read(part));
        while (!r.atEnd()) {
            if (r.readNext() != QXmlStreamReader::StartElement)
                continue;
            if (r.name() == u"sst") {
                const qint64 count = r.attributes().value(QLatin1String("uniqueCount")).toLongLong();
                if (count > kMaxSharedStrings)
                    throw AppError(QStringLiteral("文件已损坏: %1 (共享字符串过多)").arg(path_));
                // The reservation is capped so a large declared count does not allocate everything
                // up front; the list still grows to its real size.
                shared_.reserve(qsizetype(std::min<qint64>(count, 100'000)));
            } else if (r.name() == u"si") {
                // Counted per entry as well, because uniqueCount may be missing or smaller than
                // the real number.
                if (shared_.size() >= kMaxSharedStrings)
                    throw AppError(QStringLiteral("文件已损坏: %1 (共享字符串过多)").arg(path_));
                shared_.append(readRichText(r));
            }
        }
        if (r.hasError())
            throw AppError(QStringLiteral("文件已损坏: %1").arg(path_));
    }

    QString path_;
    TWorkbookZip zip_;
    QStringList names_, parts_;
    // One DateKind per cellXfs entry, in document order.
    QList<DateKind> styleKinds_;
    QStringList shared_;
    bool sharedLoaded_ = false;
    bool date1904_ = false;
};

} // namespace

void SetXlsxSheetScan(bool on)
{
    g_sheetScan = on;
}

std::unique_ptr<TWorkbookSource> OpenXlsxSource(const QString& path)
{
    return std::make_unique<XlsxSource>(path);
}
