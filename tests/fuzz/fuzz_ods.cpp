// The content.xml of an .ods, in a fixed container: the reader either reads every table or
// says why, never hands out a row wider than the names, and keeps repeated rows and cells
// within its limits.
#include "FuzzCheck.h"
#include "data/Errors.h"
#include "grid/WorkbookReader.h"
#include "support/StoredZip.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray content(reinterpret_cast<const char*>(data), qsizetype(size));
    const QByteArray zip = storedZip({
        {"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
        {"META-INF/manifest.xml", "<manifest/>"},
        {"content.xml", content},
    });
    static const QString path = QDir::tempPath()
        + QStringLiteral("/corvane-fuzz-ods-%1.ods").arg(QCoreApplication::applicationPid());
    {
        QFile f(path);
        FUZZ_CHECK(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        FUZZ_CHECK(f.write(zip) == zip.size());
    }
    try {
        TWorkbook wb(path);
        for (const QString& sheet : wb.SheetNames()) {
            const QStringList names = wb.ColumnNames(sheet);
            FUZZ_CHECK(names.size() <= 16384);
            qint64 rows = 0;
            wb.ReadRows(sheet, [&](const QVariantList& row) {
                FUZZ_CHECK(row.size() == names.size());
                return ++rows < 100000; // a repeated row may stand for very many
            });
        }
    } catch (const AppError& e) {
        FUZZ_CHECK(!e.message().isEmpty());
    }
    QFile::remove(path);
    return 0;
}
