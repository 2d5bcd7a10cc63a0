// The sheet XML of an .xlsx, with a fixed workbook, styles and shared strings around it: the
// reader either reads it or says why, and every row it hands out is as wide as the names.
#include "FuzzCheck.h"
#include "data/Errors.h"
#include "grid/WorkbookReader.h"
#include "support/StoredZip.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

namespace {

QString scratchPath()
{
    static const QString path = QDir::tempPath()
        + QStringLiteral("/corvane-fuzz-xlsx-%1.xlsx").arg(QCoreApplication::applicationPid());
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray sheet(reinterpret_cast<const char*>(data), qsizetype(size));
    const QByteArray zip = storedZip({
        {"xl/workbook.xml",
         "<workbook xmlns:r=\"r\"><sheets><sheet name=\"S\" r:id=\"rId1\"/></sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels",
         "<Relationships><Relationship Id=\"rId1\" Target=\"worksheets/sheet1.xml\"/></Relationships>"},
        {"xl/styles.xml",
         "<styleSheet><numFmts><numFmt numFmtId=\"164\" formatCode=\"yyyy-mm-dd hh:mm\"/></numFmts>"
         "<cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/><xf numFmtId=\"164\"/></cellXfs>"
         "</styleSheet>"},
        {"xl/sharedStrings.xml", "<sst uniqueCount=\"2\"><si><t>a</t></si><si><t>b</t></si></sst>"},
        {"xl/worksheets/sheet1.xml", sheet},
    });
    const QString path = scratchPath();
    {
        QFile f(path);
        FUZZ_CHECK(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        FUZZ_CHECK(f.write(zip) == zip.size());
    }
    // Read twice: through the fast sheet scanner and through the full XML reader alone. When
    // both read the sheet they must agree row for row (the scanner may take a little more
    // than the strict reader, never something different).
    struct Result {
        bool ok = false;
        QStringList names;
        QStringList rows;
    } result[2];
    // A row as text: values compared by type and content (a NaN equals a NaN here).
    auto render = [](const QVariantList& row) {
        QString out;
        for (const QVariant& v : row) {
            out += QString::number(v.typeId()) + u':';
            out += v.typeId() == QMetaType::Double ? QString::number(v.toDouble(), 'g', 17)
                                                   : v.toString();
            out += u'|';
        }
        return out;
    };
    for (const bool scan : {true, false}) {
        SetXlsxSheetScan(scan);
        Result& r = result[scan];
        try {
            TWorkbook wb(path);
            FUZZ_CHECK(wb.SheetNames() == QStringList{QStringLiteral("S")});
            r.names = wb.ColumnNames(QStringLiteral("S"));
            FUZZ_CHECK(r.names.size() <= 16384);
            wb.ReadRows(QStringLiteral("S"), [&](const QVariantList& row) {
                FUZZ_CHECK(row.size() == r.names.size());
                if (r.rows.size() < 1000)
                    r.rows.append(render(row));
                return true;
            });
            r.ok = true;
        } catch (const AppError& e) {
            FUZZ_CHECK(!e.message().isEmpty());
        }
    }
    SetXlsxSheetScan(true);
    if (result[0].ok && result[1].ok) {
        FUZZ_CHECK(result[0].names == result[1].names);
        FUZZ_CHECK(result[0].rows == result[1].rows);
    }
    QFile::remove(path);
    return 0;
}
