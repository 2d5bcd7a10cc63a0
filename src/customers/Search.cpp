/*
 * Builds the customer search statement as text, with each search value written into it as a
 * literal. LikeClause quotes and escapes a text value for a substring match. RangeClause adds
 * optional numeric bounds, and DateRangeClause adds a date interval. ClientSearchSql joins these
 * over the client table's own columns, ServicingSearchSql over the repair rows, and SearchSql
 * picks one of the two by the finder's table.
 */
#include "customers/Search.h"

#include "data/Database.h"
#include "data/Errors.h"

#include <cmath>

namespace {

// The LIKE escape character; when a value needs escaping, this character is escaped too.
constexpr QChar kEscape = u'!';

// Longer than any searchable column, so nothing longer could match; the engines refuse far
// longer patterns with messages of their own ("LIKE or GLOB pattern too complex").
constexpr qsizetype kMaxSearchChars = 255;

// size counts UTF-16 units, so a character outside the basic plane counts as two.
void checkLength(const QString& value) {
    if (value.size() > kMaxSearchChars)
        throw AppError(QStringLiteral("查找内容太长: 最多 %1 个字符.").arg(kMaxSearchChars));
}

// The escape clause is added only when the value holds a wildcard or the escape character.
bool needsEscape(const QString& value) {
    for (const QChar c : value)
        if (c == u'%' || c == u'_' || c == kEscape) return true;
    return false;
}

// A bound as the statements write numbers: fixed notation, two decimals, a period.
QString fixed2(double v) {
    // QString::number ignores the locale, so 12.5 always becomes 12.50.
    return QString::number(v, 'f', 2);
}

bool isBound(double v) {
    // Zero, negative numbers, NaN and infinities mean no bound.
    return std::isfinite(v) && v > 0;
}

} // namespace

QString LikeCondition(const QString& column, const QString& value) {
    checkLength(value);
    QString pattern;
    pattern.reserve(value.size() + 8);
    const bool escaped = needsEscape(value);
    // A quote is doubled, and when escaping, %, _ and ! each get a ! in front. For example, 50%
    // gives like '%50!%%' escape '!', and O'Neil gives like '%O''Neil%'.
    for (const QChar c : value) {
        if (c == u'\'')
            pattern += u'\'';
        else if (escaped && (c == u'%' || c == u'_' || c == kEscape))
            pattern += kEscape;
        pattern += c;
    }
    QString condition = column + QStringLiteral(" like '%") + pattern + QStringLiteral("%'");
    if (escaped) condition += QStringLiteral(" escape '!'");
    return condition;
}

QString LikeClause(const QString& column, const QString& value) {
    // An empty value adds no condition.
    if (value.isEmpty()) return QString();
    return QStringLiteral(" and ") + LikeCondition(column, value);
}

QString LikeClause(DbEngine engine, const QString& column, const QString& value) {
    if (engine != DbEngine::PostgreSQL || !value.contains(u'\\'))
        return LikeClause(column, value);
    // PostgreSQL reads a backslash in a plain literal as an escape while
    // standard_conforming_strings is off, where it could swallow the closing quote. An E''
    // literal with the backslashes doubled means the same whatever that setting is; the
    // explicit escape also keeps LIKE from taking the backslash as its default escape.
    checkLength(value);
    QString pattern;
    pattern.reserve(value.size() + 8);
    // Quotes and backslashes are doubled and wildcards are always escaped: a\b gives like
    // E'%a\\b%' escape '!'.
    for (const QChar c : value) {
        if (c == u'\'' || c == u'\\')
            pattern += c;
        else if (c == u'%' || c == u'_' || c == kEscape)
            pattern += kEscape;
        pattern += c;
    }
    return QStringLiteral(" and ") + column + QStringLiteral(" like E'%") + pattern +
           QStringLiteral("%' escape '!'");
}

QString RangeClause(const QString& column, double lower, double upper) {
    QString text;
    // Each bound is added on its own: a lower bound of 10 with an upper bound of 0 gives only and
    // UseArea >= 10.00.
    if (isBound(lower)) text += QStringLiteral(" and %1 >= %2 ").arg(column, fixed2(lower));
    if (isBound(upper)) text += QStringLiteral(" and %1 <= %2 ").arg(column, fixed2(upper));
    return text;
}

QString DateRangeClause(const TDatabase& db, const QString& text, const QString& column,
                        const QDateTime& first, const QDateTime& second) {
    // The interval is half-open, from first inclusive to second exclusive, with each date written
    // in the database's own literal form.
    return text + QStringLiteral(" and %1>=%2 and %1<%3")
                      .arg(column, db.DateLiteral(first), db.DateLiteral(second));
}

QString ClientSearchSql(const TDatabase& db, const TClientFinderValues& v) {
    const auto like = [e = db.engine()](const char* column, const QString& value) {
        return LikeClause(e, QLatin1String(column), value);
    };
    QString dates;
    // Each date filter applies only when its flag is set; where 1=1 lets every clause start with
    // and.
    if (v.BuyDate)
        dates = DateRangeClause(db, dates, QStringLiteral("BuyDate"), v.BuyDate1, v.BuyDate2);
    if (v.FixDate)
        dates = DateRangeClause(db, dates, QStringLiteral("FixDate"), v.FixDate1, v.FixDate2);
    return QStringLiteral("select * from client where 1=1 ") + dates +
           like("Tel", v.Tel) + like("Shop", v.Shop) + like("Fixman", v.Fixman) +
           like("MachineNo", v.MachineNo) + like("OuterNo", v.OuterNo) +
           like("InnerNo", v.InnerNo) +
           RangeClause(QStringLiteral("UseArea"), v.Usearea1, v.Usearea2);
}

QString ServicingSearchSql(const TDatabase& db, const TClientFinderValues& v) {
    const auto like = [e = db.engine()](const char* column, const QString& value) {
        return LikeClause(e, QLatin1String(column), value);
    };
    QString dates;
    if (v.RepDate)
        dates = DateRangeClause(db, dates, QStringLiteral("RepDate"), v.RepDate1, v.RepDate2);
    if (v.GoDate)
        dates = DateRangeClause(db, dates, QStringLiteral("GoDate"), v.GoDate1, v.GoDate2);
    if (v.RepairDate)
        dates =
            DateRangeClause(db, dates, QStringLiteral("FixedDate"), v.RepairDate1, v.RepairDate2);
    // Returns client rows, not repairs: those whose Id appears among repairs that meet every
    // condition.
    return QStringLiteral("select * from client where Id in (select distinct ClientId from "
                          "servicing where 1=1 ") +
           dates + like("Fixman", v.Repairman) + like("Reason", v.Reason) +
           like("Solution", v.Solution) +
           RangeClause(QStringLiteral("Costs"), v.RepairCosts1, v.RepairCosts2) +
           QStringLiteral(")");
}

QString SearchSql(const TDatabase& db, const TClientFinderValues& v) {
    // Any other table choice searches the client table.
    return v.ByTable == TFindTable::ftServicing ? ServicingSearchSql(db, v)
                                                : ClientSearchSql(db, v);
}
