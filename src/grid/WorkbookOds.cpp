// .ods: content.xml holds every table; repeated rows and cells are counted, not written out, so
// they are expanded only where a value follows them.
#include "grid/WorkbookReader.h"
#include "grid/WorkbookZip_p.h"
#include "data/Errors.h"

#include <QDate>
#include <QDateTime>
#include <QXmlStreamReader>

namespace {

// Column limit for one row, counted after repeats are expanded; a row that would pass it throws
// instead of being cut short.
constexpr int kMaxColumns = 16384;
// Cap on how often a row with values may be repeated; a larger number-rows-repeated on such a row
// is reported as a damaged file.
constexpr qint64 kMaxRows = 1048576; // a sheet's last row

// SheetNames returns names gathered once in the constructor, while every ReadSheet reads
// content.xml from the zip again and walks it from the top, so reading a sheet twice parses the
// part twice.
class OdsSource : public TWorkbookSource {
public:
    explicit OdsSource(const QString& path) : path_(path), zip_(path)
    {
        // A manifest that mentions encryption-data is refused as password-protected before
        // content.xml is parsed at all.
        if (zip_.Has(QStringLiteral("META-INF/manifest.xml"))) {
            const QByteArray manifest = zip_.Read(QStringLiteral("META-INF/manifest.xml"));
            if (manifest.contains("encryption-data"))
                throw AppError(QStringLiteral("受密码保护的工作簿无法读取."));
        }
        // Only the table:name of each table is kept; the table's body is skipped so opening a file
        // does not walk its cells.
        forEachTable([this](QXmlStreamReader& r) {
            names_.append(r.attributes().value(QLatin1String("table:name")).toString());
            r.skipCurrentElement();
            return true;
        });
        // A content.xml without any table is rejected as not a workbook.
        if (names_.isEmpty())
            throw AppError(QStringLiteral("不是有效的 Excel 文件: %1").arg(path_));
    }

    QStringList SheetNames() override { return names_; }

    void ReadSheet(int sheet, const RowFn& onRow) override
    {
        int index = 0;
        // Reset for this read because readTable sets it when onRow asks to stop, and nested
        // readTable calls check it to unwind.
        stopped_ = false;
        forEachTable([&](QXmlStreamReader& r) {
            // Tables are matched by position, so sheet is an index into names_, which was filled
            // in the same document order.
            if (index++ != sheet) {
                r.skipCurrentElement();
                return true;
            }
            readTable(r, onRow);
            // Returning false ends forEachTable's loop once the wanted table has been read.
            return false;
        });
    }

private:
    // Calls fn on each table:table start element until fn returns false; fn must read or skip the
    // element it is handed so the loop resumes after it. A parse error met up to that point,
    // including one inside fn, ends as the corrupt-file error.
    template <typename Fn> void forEachTable(Fn fn)
    {
        const QByteArray xml = zip_.Read(QStringLiteral("content.xml"));
        QXmlStreamReader r(xml);
        while (!r.atEnd()) {
            if (r.readNext() == QXmlStreamReader::StartElement && r.qualifiedName() == u"table:table")
                if (!fn(r))
                    break;
        }
        if (r.hasError())
            throw AppError(QStringLiteral("文件已损坏: %1").arg(path_));
    }

    // Called on a cell start element; depth starts at 1 for the cell itself, so the loop stops on
    // the cell's own end tag and leaves the reader just past it. Example: two text:p paragraphs a
    // and b, the second holding text:s with text:c 3 before c, give a, a line break, b, three
    // spaces, c.
    static QString cellText(QXmlStreamReader& r)
    {
        // Paragraphs are lines; spans and spaces inside them are text.
        QString text;
        int paragraphs = 0;
        int depth = 1;
        while (depth > 0 && !r.atEnd()) {
            const auto tok = r.readNext();
            if (tok == QXmlStreamReader::StartElement) {
                ++depth;
                // The first paragraph adds nothing and each later one starts a new line; text:c is
                // clamped to 1..1000, so a missing or zero count gives one space.
                if (r.qualifiedName() == u"text:p" && paragraphs++ > 0)
                    text += u'\n';
                else if (r.qualifiedName() == u"text:s")
                    text += QString(qBound(1, r.attributes().value(QLatin1String("text:c")).toInt(), 1000), u' ');
                else if (r.qualifiedName() == u"text:tab")
                    text += u'\t';
                else if (r.qualifiedName() == u"text:line-break")
                    text += u'\n';
                else if (r.qualifiedName() == u"office:annotation") {
                    // Annotation text is not cell text; skipping consumes its end tag, so depth is
                    // lowered here to undo the increment above.
                    r.skipCurrentElement();
                    --depth;
                }
            } else if (tok == QXmlStreamReader::EndElement) {
                --depth;
            } else if (tok == QXmlStreamReader::Characters) {
                text += r.text();
            }
        }
        return text;
    }

    // The typed attribute decides the value, but the cell's text is still read so the reader ends
    // past the cell. Time, string and untyped cells, and typed cells whose attribute fails to
    // parse, fall back to the text; an empty text gives null, which readTable counts as an empty
    // cell.
    QVariant cellValue(QXmlStreamReader& r)
    {
        const auto a = r.attributes();
        const QString type = a.value(QLatin1String("office:value-type")).toString();
        QVariant v;
        if (type == u"float" || type == u"percentage" || type == u"currency") {
            v = a.value(QLatin1String("office:value")).toDouble();
        } else if (type == u"boolean") {
            v = a.value(QLatin1String("office:boolean-value")) == u"true";
        } else if (type == u"date") {
            const QString s = a.value(QLatin1String("office:date-value")).toString();
            const QDateTime dt = QDateTime::fromString(s, Qt::ISODateWithMs);
            // A date-value of ten characters or fewer becomes a QDate, a longer one a QDateTime
            // with its time; one that does not parse leaves v invalid and the cell falls back to
            // its text.
            if (s.size() <= 10)
                v = QDate::fromString(s, Qt::ISODate);
            else
                v = dt;
        }
        const QString text = cellText(r);
        if (type.isEmpty() || type == u"string" || type == u"time" || !v.isValid())
            return text.isEmpty() ? QVariant() : QVariant(text);
        return v;
    }

    void readTable(QXmlStreamReader& r, const RowFn& onRow)
    {
        QVariantList row;
        while (r.readNextStartElement()) {
            const auto qn = r.qualifiedName();
            if (qn == u"table:table-row-group" || qn == u"table:table-header-rows"
                || qn == u"table:table-rows") {
                // Row groups and header or row containers are read by this same routine, so their
                // rows come out in document order; stopped_ carries a stop out of the nested call.
                readTable(r, onRow); // their rows belong to the table
                if (stopped_)
                    return;
                continue;
            }
            if (qn != u"table:table-row") {
                r.skipCurrentElement();
                continue;
            }
            // A missing or unparsable repeat count reads as 0 and becomes 1.
            qint64 repeat = qMax(1, r.attributes().value(QLatin1String("table:number-rows-repeated")).toInt());
            row.clear();
            // Empty cells are only counted and are appended once a value follows, so trailing
            // empties, however often repeated, never reach the list. Example: a, then 1020 empty
            // cells, then b repeated twice gives a, 1020 nulls, b, b.
            qint64 pending = 0; // empty cells not written out yet
            while (r.readNextStartElement()) {
                const auto cn = r.qualifiedName();
                if (cn != u"table:table-cell" && cn != u"table:covered-table-cell") {
                    r.skipCurrentElement();
                    continue;
                }
                const qint64 times =
                    qMax(1, r.attributes().value(QLatin1String("table:number-columns-repeated")).toInt());
                const QVariant v = cellValue(r);
                if (v.isNull()) {
                    pending += times;
                    continue;
                }
                // Checked before appending, so a huge repeat count fails here instead of growing
                // the list first.
                if (row.size() + pending + times > kMaxColumns)
                    throw AppError(QStringLiteral("工作表的列数超过 %1, 无法读取.").arg(kMaxColumns));
                for (; pending > 0; --pending)
                    row.append(QVariant());
                for (qint64 k = 0; k < times; ++k)
                    row.append(v);
            }
            // A parse error ends the table quietly; forEachTable then sees the error and throws.
            if (r.hasError())
                return;
            // An empty row repeated is filler to the sheet's end: one copy is enough.
            if (row.isEmpty())
                repeat = 1;
            else if (repeat > kMaxRows)
                throw AppError(QStringLiteral("文件已损坏: %1").arg(path_));
            // Each repeat gets its own copy because the callback may change the list it is given,
            // as TWorkbook::ReadRows does when it trims and pads.
            for (qint64 k = 0; k < repeat; ++k) {
                QVariantList copy = row;
                if (!onRow(copy)) {
                    stopped_ = true;
                    return;
                }
            }
            if (stopped_)
                return;
        }
    }

    QString path_;
    TWorkbookZip zip_;
    QStringList names_;
    bool stopped_ = false;
};

} // namespace

std::unique_ptr<TWorkbookSource> OpenOdsSource(const QString& path)
{
    return std::make_unique<OdsSource>(path);
}
