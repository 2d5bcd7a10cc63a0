/*
 * Implements the report store and the report runner's state. TRepSet lists a group's reports.
 * TRepStore reads and writes rows and design bytes of table report through the global database and
 * the shared scratch record set. TRep keeps the variables, named data sets and detail links a
 * report run needs, and hands them to the layout as a TReportData. Both helpers below throw an
 * AppError when their global is missing, so every store call fails the same way before a
 * connection exists. TProjRep takes the company record and the operator's login once, in its
 * constructor.
 */
#include "reports/kxRep.h"

#include "admin/Company.h"
#include "admin/Operator.h"
#include "data/Errors.h"
#include "reports/ReportLayout.h"

#include <QBuffer>

namespace {

TDatabase& db() {
    if (!GlobalDatabase) throw AppError(QStringLiteral("数据库连接尚未建立."));
    return *GlobalDatabase;
}

// ScratchRecordSet is shared, and each store call reopens it, so a caller must finish reading one
// result before making the next store call.
TRecordSet& scratch() {
    if (!ScratchRecordSet) throw AppError(QStringLiteral("数据库连接尚未建立."));
    return *ScratchRecordSet;
}

} // namespace

TRepSet::TRepSet() {
    idField_ = AddField(FieldKind::Integer, QStringLiteral("Id"), QStringLiteral("Id"));
    titleField_ = AddField(FieldKind::WideText, QStringLiteral("Title"), QStringLiteral("标题"));
}

int TRepSet::OpenGroup(int GroupId) {
    return OpenSql(
        QStringLiteral("select Id,Title from report where GrpId=:GroupId order by Title"),
        {DBParam(QStringLiteral("GroupId"), GroupId)});
}

// ---------------------------------------------------------------------------------------------

int TRepStore::AddReport(const QString& Title, int GroupId) {
    TRecordSet& rs = scratch();
    rs.OpenSql(QStringLiteral("select top 1 Id from report order by Id desc"));
    // An empty table leaves no current row, which reads as 0.
    const int id = int(rs.DataSet()->field(0)->asInteger()) + 1;
    db().Execute(QStringLiteral("insert into report(Id,GrpId,Title)values(:Id,:GroupId,:Title)"),
                 {DBParam(QStringLiteral("Id"), id), DBParam(QStringLiteral("GroupId"), GroupId),
                  DBParam(QStringLiteral("Title"), Title)});
    return id;
}

void TRepStore::RenameReport(int ReportId, const QString& Title) {
    db().Execute(
        QStringLiteral("update report set Title=:Title where Id=:Id"),
        {DBParam(QStringLiteral("Title"), Title), DBParam(QStringLiteral("Id"), ReportId)});
}

void TRepStore::DeleteReport(int ReportId) {
    db().Execute(QStringLiteral("delete from report where Id=:Id"),
                 {DBParam(QStringLiteral("Id"), ReportId)});
}

QByteArray TRepStore::ReadDesign(int ReportId) {
    TRecordSet& rs = scratch();
    rs.OpenSql(QStringLiteral("select * from report where Id=:Id"),
               {DBParam(QStringLiteral("Id"), ReportId)});
    // Fr3File is taken by name after select *. For an unknown Id no row is current, and the read
    // gives an empty array.
    return rs.DataSet()->fieldByName(QStringLiteral("Fr3File"))->asBytes();
}

void TRepStore::WriteDesign(int ReportId, QIODevice* Design) {
    // A null Design is replaced by an empty local buffer, so the statement still gets a device and
    // writes an empty design. The buffer lives until Execute below returns.
    QBuffer none;
    if (!Design) Design = &none;
    TRecordSet& rs = scratch();
    // The row count of "select 1" decides between update and insert. A missing row therefore gets
    // a new row keyed only by Id, with no GrpId or Title.
    const bool exists = rs.OpenSql(QStringLiteral("select 1 from report where Id=:Id"),
                                   {DBParam(QStringLiteral("Id"), ReportId)}) > 0;
    const QString sql = exists
                            ? QStringLiteral("update report set Fr3File=:Fr3File where Id=:Id")
                            : QStringLiteral("insert into report (Fr3File,Id)values(:Fr3File,:Id)");
    // Id goes as an ordinary parameter and the design as a stream parameter. Both statements use
    // the same two parameter names.
    db().Execute(sql, {DBParam(QStringLiteral("Id"), ReportId)},
                 {TxDBParameter{QStringLiteral("Fr3File"), Design}});
}

void TRepStore::WriteDesign(int ReportId, const QByteArray& Design) {
    // The buffer is opened read-only at position 0, so the whole array is written. It stays in
    // scope for the whole call to the stream overload.
    QBuffer buf;
    buf.setData(Design);
    buf.open(QIODevice::ReadOnly);
    WriteDesign(ReportId, &buf);
}

// ---- TRep ---------------------------------------------------------------------------------

TRep::~TRep() { ClearDataSets(); }

void TRep::AddVariable(const QString& Name, const QString& Text) {
    if (Name.isEmpty()) return;
    values_.append({Name, Text.isEmpty() ? QStringLiteral(" ") : Text});
}

QStringList TRep::VariableNames() const {
    QStringList names;
    for (const auto& v : values_) names << v.first;
    return names;
}

std::optional<QString> TRep::VariableText(const QString& Name) const {
    for (const auto& v : values_)
        if (v.first == Name) return v.second;
    return std::nullopt;
}

QString TRep::UserFieldText(const QString& Name) const {
    // A name with no variable prints as itself, so a misspelled field in a design shows its name
    // instead of an empty cell.
    return VariableText(Name).value_or(Name);
}

void TRep::AddDataSet(const QString& Name, MemDataSet* DataSet) {
    dataSets_.append({Name, QPointer<MemDataSet>(DataSet)});
}

void TRep::AddDataSets(const QList<MemDataSet*>& DataSets) {
    // Names follow list position: the third element becomes d2. A null element is still added
    // under its name.
    for (int i = 0; i < DataSets.size(); ++i)
        AddDataSet(QStringLiteral("d%1").arg(i), DataSets[i]);
}

void TRep::LinkDataSet(const QString& Detail, const QString& Master, const QString& MasterField,
                       const QString& DetailField) {
    links_.append({Detail, Master, MasterField, DetailField});
}

void TRep::ClearDataSets() {
    // The links go too, since they refer to data sets by name.
    dataSets_.clear();
    links_.clear();
}

QList<QPair<QString, MemDataSet*>> TRep::DataSets() const {
    QList<QPair<QString, MemDataSet*>> out;
    for (const auto& d : dataSets_) out.append({d.first, d.second.data()});
    return out;
}

QByteArray TRep::LoadDesign(int ReportId) {
    const QByteArray design = ReadDesign(ReportId);
    // The tag is set even when the design comes back empty. A later plain save then writes under
    // this id, and WriteDesign creates the row if it is missing.
    tag_ = ReportId; // whether or not a design was found
    return design;
}

TReportData TRep::LayoutData() const {
    TReportData data;
    for (const auto& [name, ds] : DataSets()) {
        TReportDataSet d;
        d.name = name;
        d.ds = ds;
        // Every link that names this set as its detail is applied in turn. When several do, the
        // last one added wins, because each overwrites the fields set by the one before.
        for (const Link& l : links_)
            if (l.detail == name) {
                d.master = l.master;
                d.masterField = l.masterField;
                d.detailField = l.detailField;
            }
        data.dataSets.append(d);
    }
    // The lambda captures this, so the returned TReportData must not outlive the runner.
    data.variable = [this](const QString& name) { return VariableText(name); };
    return data;
}

// In this class nothing is shown; the call only records the design id through LoadDesign.
void TRep::Preview(int ReportId) { LoadDesign(ReportId); }

void TRep::Design(int ReportId) { LoadDesign(ReportId); }

// ---- TProjRep -----------------------------------------------------------------------------

TProjRep::TProjRep() {
    // The values as they stand when the command starts.
    TCompany info;
    info.LoadCompany();
    AddVariable(QStringLiteral("u_Company"), info.CompanyName);
    AddVariable(QStringLiteral("u_Tel"), info.Tel);
    AddVariable(QStringLiteral("u_Fax"), info.Fax);
    AddVariable(QStringLiteral("u_Address"), info.Address);
    AddVariable(QStringLiteral("u_Zip"), info.Zip);
    // Without a logged-in operator the empty string is stored, which AddVariable turns into a
    // single blank.
    AddVariable(QStringLiteral("u_Operator"), CurrentOperator ? CurrentOperator->LoginId : QString());
}
