#include "customers/Search.h"

#include "data/Database.h"

#include <cmath>

namespace {

constexpr QChar kEscape = u'!';

bool needsEscape(const QString& value) {
    for (const QChar c : value)
        if (c == u'%' || c == u'_' || c == kEscape) return true;
    return false;
}

// A bound as the statements write numbers: fixed notation, two decimals, a period.
QString fixed2(double v) {
    return QString::number(v, 'f', 2);
}

bool isBound(double v) {
    return std::isfinite(v) && v > 0;
}

} // namespace

QString LikeCondition(const QString& column, const QString& value) {
    QString pattern;
    pattern.reserve(value.size() + 8);
    const bool escaped = needsEscape(value);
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
    if (value.isEmpty()) return QString();
    return QStringLiteral(" and ") + LikeCondition(column, value);
}

QString RangeClause(const QString& column, double lower, double upper) {
    QString text;
    if (isBound(lower)) text += QStringLiteral(" and %1 >= %2 ").arg(column, fixed2(lower));
    if (isBound(upper)) text += QStringLiteral(" and %1 <= %2 ").arg(column, fixed2(upper));
    return text;
}

QString DateRangeClause(const TDatabase& db, const QString& text, const QString& column,
                        const QDateTime& first, const QDateTime& second) {
    return text + QStringLiteral(" and %1>=%2 and %1<%3")
                      .arg(column, db.DateLiteral(first), db.DateLiteral(second));
}

QString ClientSearchSql(const TDatabase& db, const TClientFinderValues& v) {
    QString dates;
    if (v.BuyDate)
        dates = DateRangeClause(db, dates, QStringLiteral("BuyDate"), v.BuyDate1, v.BuyDate2);
    if (v.FixDate)
        dates = DateRangeClause(db, dates, QStringLiteral("FixDate"), v.FixDate1, v.FixDate2);
    return QStringLiteral("select * from client where 1=1 ") + dates +
           LikeClause(QStringLiteral("Tel"), v.Tel) + LikeClause(QStringLiteral("Shop"), v.Shop) +
           LikeClause(QStringLiteral("Fixman"), v.Fixman) +
           LikeClause(QStringLiteral("MachineNo"), v.MachineNo) +
           LikeClause(QStringLiteral("OuterNo"), v.OuterNo) +
           LikeClause(QStringLiteral("InnerNo"), v.InnerNo) +
           RangeClause(QStringLiteral("UseArea"), v.Usearea1, v.Usearea2);
}

QString ServicingSearchSql(const TDatabase& db, const TClientFinderValues& v) {
    QString dates;
    if (v.RepDate)
        dates = DateRangeClause(db, dates, QStringLiteral("RepDate"), v.RepDate1, v.RepDate2);
    if (v.GoDate)
        dates = DateRangeClause(db, dates, QStringLiteral("GoDate"), v.GoDate1, v.GoDate2);
    if (v.RepairDate)
        dates =
            DateRangeClause(db, dates, QStringLiteral("FixedDate"), v.RepairDate1, v.RepairDate2);
    return QStringLiteral("select * from client where Id in (select distinct ClientId from "
                          "servicing where 1=1 ") +
           dates + LikeClause(QStringLiteral("Fixman"), v.Repairman) +
           LikeClause(QStringLiteral("Reason"), v.Reason) +
           LikeClause(QStringLiteral("Solution"), v.Solution) +
           RangeClause(QStringLiteral("Costs"), v.RepairCosts1, v.RepairCosts2) +
           QStringLiteral(")");
}

QString SearchSql(const TDatabase& db, const TClientFinderValues& v) {
    return v.ByTable == TFindTable::ftServicing ? ServicingSearchSql(db, v)
                                                : ClientSearchSql(db, v);
}
