// The search clauses with any value the finder or the quick filter may hold: each clause holds
// the value as exactly one string literal whose pattern matches the value literally, whichever
// way the engine reads backslashes; longer values than the limit are refused.
#include "FuzzCheck.h"
#include "customers/Search.h"
#include "data/Database.h"
#include "data/Errors.h"
#include "data/MemDataSet.h"
#include "data/SqlDialect.h"

#include <cstring>
#include <optional>

namespace {

// Reads the string literal starting at s[i] (a quote) as an engine would; i ends after it.
// backslashes: a backslash escapes the next character. Escapes other than \\ and \' (which the
// clauses must never produce) count as unreadable.
std::optional<QString> readLiteral(const QString& s, qsizetype& i, bool backslashes) {
    if (i >= s.size() || s[i] != u'\'') return std::nullopt;
    QString out;
    for (++i; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c == u'\'') {
            if (i + 1 < s.size() && s[i + 1] == u'\'') {
                out += c;
                ++i;
                continue;
            }
            ++i;
            return out;
        }
        if (backslashes && c == u'\\') {
            if (i + 1 >= s.size() || (s[i + 1] != u'\\' && s[i + 1] != u'\'')) return std::nullopt;
            out += s[++i];
            continue;
        }
        out += c;
    }
    return std::nullopt;
}

// The characters a LIKE pattern matches literally, or nullopt when it holds a wildcard other
// than the leading and trailing %.
std::optional<QString> likeLiteral(const QString& pattern, QChar escape) {
    if (pattern.size() < 2 || !pattern.startsWith(u'%') || !pattern.endsWith(u'%'))
        return std::nullopt;
    QString out;
    for (qsizetype i = 1; i + 1 < pattern.size(); ++i) {
        QChar c = pattern[i];
        if (!escape.isNull() && c == escape) {
            if (i + 2 >= pattern.size()) return std::nullopt;
            out += pattern[++i];
            continue;
        }
        if (c == u'%' || c == u'_') return std::nullopt;
        out += c;
    }
    return out;
}

// Checks " and Tel like <literal>[ escape '!']" for one engine's reading of literals.
void checkClause(const QString& clause, const QString& value, bool postgres, bool offMode) {
    const QString head = QStringLiteral(" and Tel like ");
    FUZZ_CHECK(clause.startsWith(head));
    qsizetype i = head.size();
    bool eString = false;
    if (i < clause.size() && clause[i] == u'E') {
        FUZZ_CHECK(postgres);
        eString = true;
        ++i;
    }
    const std::optional<QString> pattern = readLiteral(clause, i, eString || offMode);
    FUZZ_CHECK(pattern.has_value());
    const QString tail = clause.mid(i);
    FUZZ_CHECK(tail.isEmpty() || tail == QLatin1String(" escape '!'"));
    // On PostgreSQL a clause without its own escape gets "escape ''" from the translation, so
    // no character is an escape then.
    const std::optional<QString> literal = likeLiteral(*pattern, tail.isEmpty() ? QChar() : u'!');
    FUZZ_CHECK(literal.has_value());
    FUZZ_CHECK(*literal == value);
    if (postgres) {
        const QString sql = QStringLiteral("select * from client where 1=1 ") + clause;
        const TranslatedSql t = translateSql(sql, DbEngine::PostgreSQL);
        FUZZ_CHECK(t.markers.isEmpty());
        FUZZ_CHECK(t.text.endsWith(QLatin1String(" escape ''")) ||
                   t.text.endsWith(QLatin1String(" escape '!'")));
    }
}

// The quick filter's condition over the in-memory data set finds the row holding the value.
void checkMemoryFilter(const QString& condition, const QString& value) {
    MemDataSet ds;
    ds.addField(FieldKind::Integer, QStringLiteral("Id"));
    ds.addField(FieldKind::WideText, QStringLiteral("Tel"));
    const QByteArray u = value.toUtf8();
    ds.beginLoad(2);
    ds.appendLoadRow();
    ds.loadInteger(0, 1);
    ds.loadText(1, u.constData(), std::size_t(u.size()));
    ds.appendLoadRow();
    ds.loadInteger(0, 2);
    ds.endLoad();
    ds.setFiltered(true);
    ds.setFilterText(condition);
    FUZZ_CHECK(ds.recordCount() == 1);
    FUZZ_CHECK(ds.cellValue(0, 0).toLongLong() == 1);
}

template <typename F> bool refused(F&& f) {
    try {
        f();
    } catch (const AppError&) {
        return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The first 16 bytes, when there are that many, are the two bounds of a number range.
    if (size >= 16) {
        double lo, hi;
        std::memcpy(&lo, data, 8);
        std::memcpy(&hi, data + 8, 8);
        const QString range = RangeClause(QStringLiteral("UseArea"), lo, hi);
        for (QChar c : range)
            FUZZ_CHECK(c.isDigit() || c == u'.' || c == u' ' || c == u'>' || c == u'<' ||
                       c == u'=' || QStringLiteral("andUseAr").contains(c));
    }
    const QString value = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString col = QStringLiteral("Tel");
    const bool tooLong = value.size() > 255;

    FUZZ_CHECK(refused([&] { LikeCondition(col, value); }) == tooLong);
    FUZZ_CHECK(refused([&] { LikeClause(DbEngine::PostgreSQL, col, value); }) ==
               (tooLong && !value.isEmpty()));
    if (tooLong || value.isEmpty()) return 0;

    checkClause(LikeClause(col, value), value, false, false);
    checkClause(LikeClause(DbEngine::SQLite, col, value), value, false, false);
    const QString pg = LikeClause(DbEngine::PostgreSQL, col, value);
    checkClause(pg, value, true, false);
    checkClause(pg, value, true, true); // standard_conforming_strings off
    checkMemoryFilter(LikeCondition(col, value), value);
    return 0;
}
