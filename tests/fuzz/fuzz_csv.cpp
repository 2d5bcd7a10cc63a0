// CSV as customers export it from anything: decoding and parsing never fail on any bytes, the
// rows written back fully quoted parse to the same rows, and the first row always gives as many
// distinct column names as it has cells.
#include "FuzzCheck.h"
#include "data/Errors.h"
#include "grid/WorkbookReader.h"

#include <QSet>

namespace {

QList<QVariantList> parse(const QString& text)
{
    QList<QVariantList> rows;
    ParseCsvText(text, [&](QVariantList& row) {
        rows.append(row);
        return true;
    });
    return rows;
}

QString quoted(const QList<QVariantList>& rows)
{
    QString out;
    for (const QVariantList& row : rows) {
        for (qsizetype i = 0; i < row.size(); ++i) {
            if (i)
                out += u',';
            if (!row[i].isNull())
                out += u'"' + row[i].toString().replace(u'"', QLatin1String("\"\"")) + u'"';
        }
        out += u'\n';
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QString text;
    try {
        text = DecodeCsvBytes(bytes);
    } catch (const AppError& e) {
        FUZZ_CHECK(!e.message().isEmpty()); // mixed or unknown encodings are refused
        return 0;
    }
    const QList<QVariantList> rows = parse(text);
    for (const QVariantList& row : rows)
        FUZZ_CHECK(!row.isEmpty());

    FUZZ_CHECK(parse(quoted(rows)) == rows);

    if (!rows.isEmpty()) {
        const QStringList names = TWorkbook::UniqueNames(rows.first());
        FUZZ_CHECK(names.size() == rows.first().size());
        QSet<QString> seen;
        for (const QString& n : names) {
            FUZZ_CHECK(!n.isEmpty());
            FUZZ_CHECK(!seen.contains(n.toLower()));
            seen.insert(n.toLower());
        }
    }
    return 0;
}
