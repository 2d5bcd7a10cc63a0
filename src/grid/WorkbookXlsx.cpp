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

namespace {

constexpr int kMaxColumns = 16384;
constexpr qint64 kMaxSharedStrings = 10'000'000;

enum class DateKind { None, Date, DateTime };

// A custom format is a date when it has y, m or d outside quoted text, escapes and [..] parts;
// a time part (h or s) makes it a date-time.
DateKind formatKind(const QString& code)
{
    bool date = false, time = false;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code[i].toLower();
        if (c == u'"') {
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
    if (id >= 14 && id <= 17)
        return DateKind::Date;
    if (id >= 18 && id <= 22)
        return DateKind::DateTime;
    return DateKind::None;
}

QVariant serialToDate(double serial, DateKind kind, bool date1904)
{
    if (!std::isfinite(serial) || serial < 0 || serial > 2958466) // past 9999-12-31
        return serial;
    QDate base = date1904 ? QDate(1904, 1, 1) : QDate(1899, 12, 30);
    // The 1900 system counts a 29 February 1900 that never was.
    if (!date1904 && serial < 61)
        base = QDate(1899, 12, 31);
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

class XlsxSource : public TWorkbookSource {
public:
    explicit XlsxSource(const QString& path) : path_(path), zip_(path)
    {
        readWorkbook();
    }

    QStringList SheetNames() override { return names_; }

    void ReadSheet(int sheet, const RowFn& onRow) override
    {
        loadShared();
        const QByteArray xml = zip_.Read(parts_.at(sheet));
        QXmlStreamReader r(xml);
        QVariantList row;
        int rowNo = 0;
        while (!r.atEnd()) {
            r.readNext();
            if (!r.isStartElement())
                continue;
            if (r.name() == u"row") {
                row.clear();
                int next = 0;
                bool ok = false;
                const int rn = r.attributes().value(QLatin1String("r")).toInt(&ok);
                // Rows left out of the file are empty rows; they are skipped anyway.
                rowNo = ok ? rn : rowNo + 1;
                while (r.readNextStartElement()) {
                    if (r.name() != u"c") {
                        r.skipCurrentElement();
                        continue;
                    }
                    int col = columnOf(r.attributes().value(QLatin1String("r")));
                    if (col < 0)
                        col = next;
                    if (col >= kMaxColumns)
                        throw AppError(QStringLiteral("工作表 %1 的列数超过 %2, 无法读取.")
                                           .arg(names_.at(sheet))
                                           .arg(kMaxColumns));
                    const QVariant v = readCell(r);
                    if (col >= row.size()) {
                        if (v.isNull()) {
                            next = col + 1;
                            continue;
                        }
                        while (row.size() < col)
                            row.append(QVariant());
                        row.append(v);
                    } else {
                        row[col] = v;
                    }
                    next = col + 1;
                }
                if (r.hasError())
                    break;
                if (!onRow(row))
                    return;
            }
        }
        if (r.hasError())
            throw AppError(QStringLiteral("文件已损坏: %1").arg(path_));
    }

private:
    QVariant readCell(QXmlStreamReader& r)
    {
        const QString t = r.attributes().value(QLatin1String("t")).toString();
        const int style = r.attributes().value(QLatin1String("s")).toInt();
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
        if (!hasV)
            return QVariant();
        if (t == u"s") {
            bool ok = false;
            const qsizetype i = v.toLongLong(&ok);
            if (!ok || i < 0 || i >= shared_.size())
                throw AppError(QStringLiteral("文件已损坏: %1").arg(path_));
            return shared_.at(i);
        }
        if (t == u"inlineStr")
            return inlineText;
        if (t == u"str" || t == u"e")
            return v;
        if (t == u"b")
            return v.trimmed() == u"1";
        if (t == u"d") {
            const QDateTime dt = QDateTime::fromString(v, Qt::ISODateWithMs);
            if (dt.isValid())
                return dt.time() == QTime(0, 0) ? QVariant(dt.date()) : QVariant(dt);
            return v;
        }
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
        if (target.startsWith(u'/'))
            return target.mid(1);
        return QStringLiteral("xl/") + target;
    }

    void readWorkbook()
    {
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
                QString id;
                for (const auto& a : r.attributes())
                    if (a.name() == u"id")
                        id = a.value().toString();
                const auto target = rels.value(id);
                if (target.isEmpty())
                    throw AppError(QStringLiteral("文件已损坏: %1").arg(path_));
                names_.append(r.attributes().value(QLatin1String("name")).toString());
                parts_.append(resolve(target));
            }
        }
        if (r.hasError() || names_.isEmpty())
            throw AppError(QStringLiteral("不是有效的 Excel 文件: %1").arg(path_));
        readStyles();
    }

    void readStyles()
    {
        if (!zip_.Has(QStringLiteral("xl/styles.xml")))
            return;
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
        sharedLoaded_ = true;
        QString part = QStringLiteral("xl/sharedStrings.xml");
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
                shared_.reserve(qsizetype(std::min<qint64>(count, 100'000)));
            } else if (r.name() == u"si") {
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
    QList<DateKind> styleKinds_;
    QStringList shared_;
    bool sharedLoaded_ = false;
    bool date1904_ = false;
};

} // namespace

std::unique_ptr<TWorkbookSource> OpenXlsxSource(const QString& path)
{
    return std::make_unique<XlsxSource>(path);
}
