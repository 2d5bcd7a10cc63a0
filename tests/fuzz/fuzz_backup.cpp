// What a restore reads from outside before it touches anything: the listing and the table
// definitions pg_restore prints for a chosen dump file, and a typed connection string. Any
// bytes are answered without a crash, the same way twice, and a table found in the definitions
// is one the text names.
#include "FuzzCheck.h"
#include "admin/Backup_p.h"
#include "data/Errors.h"

#include <QString>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    switch (data[0] % 3) {
    case 0:
        FUZZ_CHECK(backupengine::checkToc(text) == backupengine::checkToc(text));
        break;
    case 1: {
        const QMap<QString, QStringList> tables = backupengine::dumpedColumns(text);
        for (auto it = tables.cbegin(); it != tables.cend(); ++it) FUZZ_CHECK(text.contains(it.key()));
        break;
    }
    case 2:
        try {
            const backupengine::PgParams p = backupengine::parseConnInfo(text);
            FUZZ_CHECK(p == backupengine::parseConnInfo(text));
        } catch (const AppError&) {
        }
        break;
    }
    return 0;
}
