/*
 * Holds the company's own details: LoadCompany fills a TCompany from table Company, SaveCompany
 * writes it back, and EditCompany runs the company window in between. Reads and writes both go
 * through the scratch record set's connection. The window comes from a factory that another layer
 * installs, so this code never builds a window itself. CurrentCompany is the single process-wide
 * object; InitCompanyGlobals and FinalizeCompanyGlobals create and free it.
 */
#include "admin/Company.h"

#include "data/Errors.h"
#include "data/FieldCheck.h"
#include "data/Gbk.h"
#include "data/kxUi.h"
#include "data/RecordSet.h"

TCompany* CurrentCompany = nullptr;

namespace {

// The width of every text column of table Company but Profile.
constexpr int kTextWidth = 255;

// Four Chinese characters: anything shorter is taken for a name not entered yet.
constexpr int kFilledNameBytes = 8;

// A function-local static, so the factory exists on first use however the start-up code is
// ordered.
CompanyInfoDialogFactory& companyInfoDialogFactory() {
    static CompanyInfoDialogFactory factory;
    return factory;
}

// Reads and writes go through the scratch set's connection, so both always meet the same
// database (GlobalDatabase unless a tool points the set elsewhere).
TRecordSet& scratch() {
    if (!ScratchRecordSet) throw AppError(QStringLiteral("数据库连接尚未建立."));
    return *ScratchRecordSet;
}

} // namespace

CompanyInfoDialogFactory SetCompanyInfoDialogFactory(CompanyInfoDialogFactory factory) {
    // The old factory is moved out before the new one goes in, so a caller such as a test can put
    // it back afterwards.
    CompanyInfoDialogFactory previous = std::move(companyInfoDialogFactory());
    companyInfoDialogFactory() = std::move(factory);
    return previous;
}

void TCompany::LoadCompany() {
    TRecordSet& rs = scratch();
    rs.OpenSql(QStringLiteral("select * from Company"));
    MemDataSet* ds = rs.DataSet();
    ds->first();
    // On an empty set every field reads as null: 0, empty text, false.
    auto text = [ds](const char* name) { return ds->fieldByName(QLatin1String(name))->asString(); };
    auto integer = [ds](const char* name) {
        return int(ds->fieldByName(QLatin1String(name))->asInteger());
    };
    // The row is read into a local copy and assigned only at the end, so an exception from a field
    // read leaves this object as it was.
    TCompany c;
    c.Id = integer("Id");
    c.CompanyName = text("CompanyName");
    c.Manager = text("Manager");
    c.Tel = text("Tel");
    c.Fax = text("Fax");
    c.Address = text("Address");
    c.Zip = text("Zip");
    c.Profile = text("Profile");
    c.UseCount = integer("UseCount");
    c.Updated = ds->fieldByName(QStringLiteral("Updated"))->asBoolean();
    ds->close();
    *this = c;
}

bool TCompany::IsCompanyFilled() const {
    // For example, "北京" is 4 GBK bytes and counts as not filled, while "北京公司" is 8 bytes and
    // counts as filled.
    return gbkLength(CompanyName) >= kFilledNameBytes;
}

bool TCompany::CompanyExists() {
    TRecordSet& rs = scratch();
    const int rows = rs.OpenSql(QStringLiteral("select 1 from Company where Id=:Id"),
                                {DBParam(QStringLiteral("Id"), Id)});
    rs.DataSet()->close();
    return rows == 1;
}

void TCompany::SaveCompany() {
    // The company form's labels, so the message names what the user typed into.
    CheckTextWidth(QStringLiteral("企业名称"), CompanyName, kTextWidth);
    CheckTextWidth(QStringLiteral("负责人"), Manager, kTextWidth);
    CheckTextWidth(QStringLiteral("联系电话"), Tel, kTextWidth);
    CheckTextWidth(QStringLiteral("传真号码"), Fax, kTextWidth);
    CheckTextWidth(QStringLiteral("地址"), Address, kTextWidth);
    CheckTextWidth(QStringLiteral("邮编"), Zip, kTextWidth);
    const TDBParameters params = {
        DBParam(QStringLiteral("CompanyName"), CompanyName),
        DBParam(QStringLiteral("Manager"), Manager),
        DBParam(QStringLiteral("Tel"), Tel),
        DBParam(QStringLiteral("Fax"), Fax),
        DBParam(QStringLiteral("Address"), Address),
        DBParam(QStringLiteral("Zip"), Zip),
        DBParam(QStringLiteral("Profile"), Profile),
        DBParam(QStringLiteral("Updated"), Updated),
        DBParam(QStringLiteral("Id"), Id),
    };
    // Parameters are bound by name, so one list serves both statements. The insert writes Id from
    // the object instead of letting the database pick one.
    const QString sql =
        CompanyExists()
            ? QStringLiteral("update Company set CompanyName=:CompanyName,Manager=:Manager,"
                             "Tel=:Tel,Fax=:Fax,Address=:Address,Zip=:Zip,Profile=:Profile,"
                             "Updated=:Updated where Id=:Id")
            : QStringLiteral("insert into Company(Id,CompanyName,Manager,Tel,Fax,Address,Zip,"
                             "Profile,Updated)values(:Id,:CompanyName,:Manager,:Tel,:Fax,"
                             ":Address,:Zip,:Profile,:Updated)");
    scratch().database()->Execute(sql, params);
}

void TCompany::EditCompany(bool viewOnly) {
    const CompanyInfoDialogFactory& factory = companyInfoDialogFactory();
    if (!factory) throw AppError(QStringLiteral("公司信息窗口不可用."));
    std::unique_ptr<ICompanyInfoDialog> dlg = factory();
    if (viewOnly) dlg->SetOkEnabled(false);
    dlg->SetCompanyName(CompanyName);
    dlg->SetLawman(Manager);
    dlg->SetTel(Tel);
    dlg->SetFax(Fax);
    dlg->SetAddress(Address);
    dlg->SetZip(Zip);
    dlg->SetProfile(Profile);
    // The window is shown again after a failed save. The object is reloaded from the stored row,
    // while the window keeps what the user typed, so pressing OK again retries with the user's
    // edits. Cancel leaves the object holding whatever the last load or edit put there.
    while (dlg->execute()) {
        CompanyName = dlg->CompanyName();
        Manager = dlg->Lawman();
        Tel = dlg->Tel();
        Fax = dlg->Fax();
        Address = dlg->Address();
        Zip = dlg->Zip();
        Profile = dlg->Profile();
        try {
            SaveCompany();
            return;
        } catch (const AppError& e) {
            ShowInfo(e.message());
            LoadCompany();
        }
    }
}

void InitCompanyGlobals() {
    // Calling this twice keeps the existing object and its loaded data.
    if (!CurrentCompany) CurrentCompany = new TCompany;
}

void FinalizeCompanyGlobals() {
    delete CurrentCompany;
    CurrentCompany = nullptr;
}
