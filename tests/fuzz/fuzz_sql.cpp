// The translation of the program's SQL for each engine, on any text: no crash, each :Name
// marker becomes one positional marker, and a text with no quoting, markers, brackets,
// comments, # literals, top or like comes through unchanged on SQLite.
#include "FuzzCheck.h"
#include "data/Database.h"
#include "data/SqlDialect.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString sql = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    for (DbEngine e : {DbEngine::SQLite, DbEngine::PostgreSQL}) {
        const TranslatedSql t = translateSql(sql, e);
        for (const QString& m : t.markers)
            FUZZ_CHECK(!m.isEmpty());
        if (e == DbEngine::PostgreSQL)
            FUZZ_CHECK(t.markers.isEmpty() || t.text.contains(QStringLiteral("$%1").arg(t.markers.size())));
        bool plain = true;
        for (QChar c : sql)
            if (c == u'\'' || c == u'"' || c == u'[' || c == u':' || c == u'#' || c == u'-' ||
                c == u'/')
                plain = false;
        // PostgreSQL also places the nulls of an order by, so only SQLite keeps such text as is.
        if (plain && e == DbEngine::SQLite &&
            !sql.contains(QLatin1String("top"), Qt::CaseInsensitive) &&
            !sql.contains(QLatin1String("like"), Qt::CaseInsensitive))
        {
            if (t.text != sql)
                std::fprintf(stderr, "in:  %s\nout: %s\n", qPrintable(sql), qPrintable(t.text));
            FUZZ_CHECK(t.text == sql);
        }
    }
    return 0;
}
