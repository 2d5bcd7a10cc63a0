// The zip container of .xlsx and .ods: any bytes under either name either read as a workbook or
// give a message, and never make the reader crash, hang or inflate past its limits.
#include "FuzzCheck.h"
#include "data/Errors.h"
#include "grid/WorkbookReader.h"
#include "grid/WorkbookZip_p.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

namespace {

QString scratchPath(const char* extension)
{
    return QDir::tempPath()
        + QStringLiteral("/corvane-fuzz-zip-%1.%2")
              .arg(QCoreApplication::applicationPid())
              .arg(QLatin1String(extension));
}

void readWorkbook(const QString& path)
{
    try {
        TWorkbook wb(path);
        for (const QString& sheet : wb.SheetNames()) {
            const QStringList names = wb.ColumnNames(sheet);
            wb.ReadRows(sheet, [&](const QVariantList& row) {
                FUZZ_CHECK(row.size() == names.size());
                return true;
            });
        }
    } catch (const AppError& e) {
        FUZZ_CHECK(!e.message().isEmpty());
    }
}

// The container alone, on the entry names both formats start with.
void readEntries(const QString& path)
{
    try {
        TWorkbookZip zip(path);
        for (const char* name : {"mimetype", "content.xml", "xl/workbook.xml", "[Content_Types].xml"}) {
            if (!zip.Has(QLatin1String(name)))
                continue;
            const QByteArray data = zip.Read(QLatin1String(name));
            FUZZ_CHECK(quint64(data.size()) <= TWorkbookZip::kMaxEntryBytes);
        }
    } catch (const AppError& e) {
        FUZZ_CHECK(!e.message().isEmpty());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const char* extension : {"xlsx", "ods"}) {
        const QString path = scratchPath(extension);
        {
            QFile f(path);
            FUZZ_CHECK(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            FUZZ_CHECK(f.write(bytes) == bytes.size());
        }
        readEntries(path);
        readWorkbook(path);
        QFile::remove(path);
    }
    return 0;
}
