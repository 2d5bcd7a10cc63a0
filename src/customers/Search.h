#pragma once
// The customer search: the finder's values and the select statements built from them. Values
// are written into the statement text; a quote in a value is doubled and LIKE wildcards in a
// value are escaped, so no value can change the statement's shape or widen its match.
#include <QDateTime>
#include <QString>

class TDatabase;
enum class DbEngine;

enum class TFindTable { ftClient, ftServicing };

// What the finder dialog collects; only the fields of the page named by ByTable are used.
// Each pair is a lower and an upper bound: dates from the first inclusive to the second
// exclusive (only when the box is ticked), numbers inclusive with 0 meaning unbounded.
struct TClientFinderValues {
    // The finder's pickers start at the time stored with its layout.
    static QDateTime defaultDate() { return QDateTime(QDate(2005, 5, 18), QTime(23, 17, 56)); }

    TFindTable ByTable = TFindTable::ftClient;

    QString Tel, Shop, Fixman, MachineNo, OuterNo, InnerNo;
    bool BuyDate = false;
    bool FixDate = false;
    QDateTime BuyDate1 = defaultDate(), BuyDate2 = defaultDate();
    QDateTime FixDate1 = defaultDate(), FixDate2 = defaultDate();
    double Usearea1 = 0, Usearea2 = 0;

    QString Repairman, Reason, Solution;
    bool RepDate = false;
    bool GoDate = false;
    bool RepairDate = false;
    QDateTime RepDate1 = defaultDate(), RepDate2 = defaultDate();
    QDateTime GoDate1 = defaultDate(), GoDate2 = defaultDate();
    QDateTime RepairDate1 = defaultDate(), RepairDate2 = defaultDate();
    double RepairCosts1 = 0, RepairCosts2 = 0;
};

// "<column> like '%<value>%'": a containment match of value as typed. A quote in the value is
// doubled; a value holding %, _ or ! gets those escaped with ! and the condition ends in
// " escape '!'". The in-memory filter reads the same form. A value longer than 255 characters
// raises AppError.
QString LikeCondition(const QString& column, const QString& value);
// " and " + LikeCondition(column, value), empty for an empty value.
QString LikeClause(const QString& column, const QString& value);
// The same for a statement on the given engine: on PostgreSQL a value holding a backslash is
// written as an E'' literal (backslashes doubled, always with " escape '!'"), safe whatever
// standard_conforming_strings is.
QString LikeClause(DbEngine engine, const QString& column, const QString& value);
// " and <column> >= <lower> " and/or " and <column> <= <upper> " (two decimals); a bound of 0
// or less, or one that is not a finite number, is left out.
QString RangeClause(const QString& column, double lower, double upper);
// text + " and <column>>=<first> and <column><<second>" with the dates as date literals.
QString DateRangeClause(const TDatabase& db, const QString& text, const QString& column,
                        const QDateTime& first, const QDateTime& second);

// The customers matching the page-1 criteria.
QString ClientSearchSql(const TDatabase& db, const TClientFinderValues& v);
// The customers with at least one repair matching every page-2 criterion.
QString ServicingSearchSql(const TDatabase& db, const TClientFinderValues& v);
// The statement for the page named by v.ByTable.
QString SearchSql(const TDatabase& db, const TClientFinderValues& v);
