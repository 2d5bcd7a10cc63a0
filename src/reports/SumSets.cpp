/*
 * Runs the three date-range summaries as SQL queries. Each constructor declares its result
 * columns, with their display labels and, for text columns, extra width arguments. Each OpenRange
 * passes its own statement to the shared openRangeSql, which fills the two %s places with the
 * database's date literals and returns the row count. The installation summary sums client.Qty per
 * installer, address and model. The repair summary counts servicing rows per repairman, address,
 * model and solution. The repair list joins each servicing row to its client and orders the rows
 * by fix time.
 */
#include "reports/SumSets.h"

int TSumSet::openRangeSql(const char* statement, const QDateTime& FromDate,
                          const QDateTime& ToDate) {
    TDatabase* db = database();
    // Only the date part counts, so a FromDate late in the day still takes in rows from that day's
    // start. The literal's form comes from the database object, so the statements carry no quoting
    // of their own.
    const QByteArray from = db->DateLiteral(FromDate.date()).toUtf8();
    // When FromDate and ToDate fall on the same day, the statements select from that day's literal
    // up to, but not including, the next day's literal, which is exactly one day. A ToDate on a
    // day before FromDate's gives an empty range and 0 rows.
    const QByteArray upTo = db->DateLiteral(ToDate.date().addDays(1)).toUtf8();
    // The two UTF-8 arrays live until this call returns, so the pointers handed to asprintf stay
    // valid. The statement must hold exactly two %s places; any other % sign would be read as a
    // conversion.
    return OpenSql(QString::asprintf(statement, from.constData(), upTo.constData()));
}

// ---------------------------------------------------------------------------------------------

TFixSumSet::TFixSumSet() {
    FixmanFld =
        AddField(FieldKind::WideText, QStringLiteral("Fixman"), QStringLiteral("安装工"), true, 50);
    AddrFld =
        AddField(FieldKind::WideText, QStringLiteral("Addr"), QStringLiteral("地址"), true, 50);
    MachineNoFld = AddField(FieldKind::WideText, QStringLiteral("MachineNo"),
                            QStringLiteral("安装机型"), true, 50);
    // Float holds sum(Qty) as the database returns it, while the repair summary's count(*) is read
    // as Integer.
    tQtyFld = AddField(FieldKind::Float, QStringLiteral("tQty"), QStringLiteral("数量"));
}

// The selected column names and the tQty alias are the names the constructor gave its fields.
// Grouping gives one row per installer, address and model combination.
int TFixSumSet::OpenRange(const QDateTime& FromDate, const QDateTime& ToDate) {
    return openRangeSql("select Fixman, Addr, MachineNo, sum(Qty) as tQty from client where "
                        "FixDate>=%s and FixDate<%s group by Fixman, Addr, MachineNo",
                        FromDate, ToDate);
}

// ---------------------------------------------------------------------------------------------

TRepairSumSet::TRepairSumSet() {
    FixmanFld =
        AddField(FieldKind::WideText, QStringLiteral("Fixman"), QStringLiteral("维修工"), true, 50);
    AddrFld =
        AddField(FieldKind::WideText, QStringLiteral("Addr"), QStringLiteral("地址"), true, 50);
    MachineNoFld = AddField(FieldKind::WideText, QStringLiteral("MachineNo"),
                            QStringLiteral("安装机型"), true, 50);
    SolutionFld = AddField(FieldKind::WideText, QStringLiteral("Solution"),
                           QStringLiteral("处理办法"), true, 20);
    tQtyFld = AddField(FieldKind::Integer, QStringLiteral("tQty"), QStringLiteral("数量"));
}

// The inner join on c.Id=s.ClientId leaves out servicing rows with no matching client. The date
// filter applies to the servicing row's FixedDate, not to any client date.
int TRepairSumSet::OpenRange(const QDateTime& FromDate, const QDateTime& ToDate) {
    return openRangeSql(
        "select s.Fixman, c.Addr, c.MachineNo, s.Solution, count(*) as tQty from client c, "
        "servicing s where c.Id=s.ClientId and s.FixedDate>=%s and s.FixedDate<%s group by "
        "s.Fixman, c.Addr, c.MachineNo, s.Solution",
        FromDate, ToDate);
}

// ---------------------------------------------------------------------------------------------

TRepairRecordSet::TRepairRecordSet() {
    ClientNameFld =
        AddField(FieldKind::WideText, QStringLiteral("ClientName"), QStringLiteral("用户名称"));
    ClientAddrFld =
        AddField(FieldKind::WideText, QStringLiteral("ClientAddr"), QStringLiteral("用户地址"));
    MachineNoFld =
        AddField(FieldKind::WideText, QStringLiteral("MachineNo"), QStringLiteral("机型"));
    RepDateFld =
        AddField(FieldKind::DateTime, QStringLiteral("RepDate"), QStringLiteral("报修日期"));
    GoDateFld = AddField(FieldKind::DateTime, QStringLiteral("GoDate"), QStringLiteral("上门日期"));
    FixedDateFld =
        AddField(FieldKind::DateTime, QStringLiteral("FixedDate"), QStringLiteral("修复日期"));
    FixmanFld =
        AddField(FieldKind::WideText, QStringLiteral("Fixman"), QStringLiteral("维修工"), true, 50);
    ReasonFld = AddField(FieldKind::WideText, QStringLiteral("Reason"), QStringLiteral("故障原因"),
                         true, 50);
    SolutionFld = AddField(FieldKind::WideText, QStringLiteral("Solution"),
                           QStringLiteral("处理办法"), true, 50);
}

// The client columns are renamed to the field names ClientName and ClientAddr, and the other
// fields come from servicing.*. The query gives one row per servicing record fixed in the range,
// ordered by fix time.
int TRepairRecordSet::OpenRange(const QDateTime& FromDate, const QDateTime& ToDate) {
    return openRangeSql(
        "select client.Name as ClientName, client.Addr as ClientAddr, client.MachineNo, "
        "servicing.* from client, servicing where client.Id=servicing.ClientId and "
        "servicing.FixedDate>=%s and servicing.FixedDate<%s order by servicing.FixedDate",
        FromDate, ToDate);
}
