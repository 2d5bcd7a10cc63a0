/*
 * Keeps the operators of table operator, the logged-in operator's rights and every password write.
 * A rights text is a run of comma-wrapped numbers; a right is granted when its item is present,
 * and "sa" holds every right. Before any password is written it is turned into an Argon2id string
 * with libsodium; a plain stored value is compared as text and re-stored hashed after the next
 * successful CheckPassword. TOperator reads and writes through the scratch record set, while
 * TOperatorSet runs its SQL on its own database first and then mirrors the change into its
 * in-memory rows. The password change window comes from a factory installed from outside.
 */
#include "admin/Operator.h"

#include "admin/Options.h"
#include "data/Errors.h"
#include "data/FieldCheck.h"
#include "data/kxUi.h"

#include <sodium.h>

// Null until InitOperatorGlobals creates it; InitOperatorGlobals and FinalizeOperatorGlobals own
// it.
TOperator* CurrentOperator = nullptr;

namespace {

// Compared exactly in HasRight; the TOperatorSet query leaves out the same literal.
const QString kSuperUser = QStringLiteral("sa");
// The start of every string crypto_pwhash_str makes here; a stored value without it is taken for a
// plain legacy password.
const QString kHashPrefix = QStringLiteral("$argon2id$");

// A function-local static, so the factory exists on first use whatever order other files' statics
// start in. It is empty until SetPasswordChangerFactory installs one.
PasswordChangerFactory& passwordChangerFactory() {
    static PasswordChangerFactory factory;
    return factory;
}

// Reads and writes go through the scratch set's connection, so both always meet the same
// database (GlobalDatabase unless a tool points the set elsewhere).
TRecordSet& scratch() {
    // A missing connection becomes an AppError rather than a null dereference.
    if (!ScratchRecordSet) throw AppError(QStringLiteral("数据库连接尚未建立."));
    return *ScratchRecordSet;
}

void ensureSodium() {
    // sodium_init runs only once. It answers 0 on first success, 1 when already initialised and -1
    // on failure, hence >= 0. A failure is kept, so every later call throws again.
    static const bool ready = sodium_init() >= 0;
    if (!ready) throw AppError(QStringLiteral("密码加密组件初始化失败."));
}

} // namespace

// ---- rights text ----------------------------------------------------------------------------

QString RightItem(int number) {
    // For example, 10 gives ",10,".
    return QStringLiteral(",%1,").arg(number);
}

bool RightsTextHas(const QString& rights, int number) {
    // A text built by AddRightItem looks like ",1,,10,": each item carries its own pair of commas,
    // so a plain substring test is exact.
    return rights.contains(RightItem(number));
}

void AddRightItem(QString& rights, int number) {
    // Adding the same number twice changes nothing. Starting from "", adding 1 and then 10 gives
    // ",1,,10,", and adding 1 again leaves it as it is.
    if (!RightsTextHas(rights, number)) rights += RightItem(number);
}

const QList<TRightInfo>& RightTable() {
    using G = TRightGroup;
    // Built once on first call. The order is the editor's list order, not numeric order (14 comes
    // before 13, and 9 before 1).
    static const QList<TRightInfo> table = {
        {10, QStringLiteral("添加(复制)用户资料"), G::Application},
        {11, QStringLiteral("修改用户资料"), G::Application},
        {12, QStringLiteral("删除用户资料"), G::Application},
        {14, QStringLiteral("回访记录"), G::Application},
        {13, QStringLiteral("维修记录"), G::Application},
        {15, QStringLiteral("报表"), G::Application},
        {9, QStringLiteral("备份设置"), G::Application},
        {1, QStringLiteral("选项设置"), G::Application},
        {5, QStringLiteral("公司信息编辑权限"), G::Application},
        {2, QStringLiteral("操作员及权限管理"), G::Application},
        {3, QStringLiteral("表格样式的保存权限"), G::Application},
        {4, QStringLiteral("打印及输出权限"), G::Application},
        {6, QStringLiteral("打印设计权限"), G::Application},
        {8, QStringLiteral("工具菜单设置权限"), G::Application},
        {10000, QStringLiteral("公司信息设置"), G::General},
        {10001, QStringLiteral("操作员及权限管理"), G::General},
        {10002, QStringLiteral("打印"), G::General},
        {10003, QStringLiteral("打印设计"), G::General},
        {10004, QStringLiteral("数据导出"), G::General},
        {10008, QStringLiteral("列选择"), G::General},
        {10006, QStringLiteral("列样式保存"), G::General},
        {10005, QStringLiteral("备份设置"), G::General},
        {10007, QStringLiteral("工具菜单设置"), G::General},
    };
    return table;
}

QList<TRightInfo> RightsOfGroup(TRightGroup group) {
    QList<TRightInfo> out;
    // A plain filter, so each group keeps the table's order.
    for (const TRightInfo& r : RightTable())
        if (r.Group == group) out.append(r);
    return out;
}

// ---- password storage -----------------------------------------------------------------------

QString HashPassword(const QString& password) {
    ensureSodium();
    // UTF-8 bytes, so a non-ASCII password gives the same bytes on every platform and verifies the
    // same way in PasswordMatches.
    const QByteArray pw = password.toUtf8();
    // crypto_pwhash_STRBYTES is enough for the NUL-terminated string. It is plain ASCII, so
    // fromLatin1 keeps it exactly and toLatin1 in PasswordMatches gets the same bytes back.
    char out[crypto_pwhash_STRBYTES];
    // The string holds a random salt and the limits, so hashing one password twice gives two
    // different strings. A match must therefore go through crypto_pwhash_str_verify, never through
    // string equality.
    if (crypto_pwhash_str(out, pw.constData(), static_cast<unsigned long long>(pw.size()),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw AppError(QStringLiteral("密码加密失败: 内存不足."));
    return QString::fromLatin1(out);
}

bool IsPasswordHash(const QString& stored) {
    return stored.startsWith(kHashPrefix);
}

bool PasswordMatches(const QString& stored, const QString& typed) {
    // A legacy plain value is compared as text: an empty stored password matches only an empty
    // typed one.
    if (!IsPasswordHash(stored)) return stored == typed;
    ensureSodium();
    const QByteArray hash = stored.toLatin1();
    const QByteArray pw = typed.toUtf8();
    // verify answers 0 on a match and -1 otherwise.
    return crypto_pwhash_str_verify(hash.constData(), pw.constData(),
                                    static_cast<unsigned long long>(pw.size())) == 0;
}

PasswordChangerFactory SetPasswordChangerFactory(PasswordChangerFactory factory) {
    // The old factory is moved out before the new one goes in, so the caller can put it back later
    // (for example after a test).
    PasswordChangerFactory previous = std::move(passwordChangerFactory());
    passwordChangerFactory() = std::move(factory);
    return previous;
}

// ---- the operator ---------------------------------------------------------------------------

void TOperator::Load(const QString& loginId) {
    // scratch() throws before any query when there is no connection.
    TRecordSet& rs = scratch();
    const int rows =
        rs.OpenSql(QStringLiteral("select LoginId,Password,Name,Contact,[Note],Rights from "
                                  "operator where LoginId=:LoginId"),
                   {DBParam(QStringLiteral("LoginId"), loginId)});
    MemDataSet* ds = rs.DataSet();
    if (rows == 1) {
        // Fields are read by position, following the column order of the select above; reordering
        // those columns shifts every value.
        ds->first();
        LoginId = ds->field(0)->asString();
        Password = ds->field(1)->asString();
        Name = ds->field(2)->asString();
        Contact = ds->field(3)->asString();
        Note = ds->field(4)->asString();
        Rights = ds->field(5)->asString();
    }
    // Closed whether or not a row was found, so the shared scratch set does not keep holding this
    // result.
    ds->close();
}

bool TOperator::CheckPassword(const QString& password) {
    // The empty-LoginId test comes first. An operator that was never loaded has an empty Password,
    // so without it an empty typed password would match.
    if (LoginId.isEmpty() || !PasswordMatches(Password, password)) return false;
    // Reached only after a match. SavePassword swaps Password for the hash, so later calls take
    // the hash path.
    if (!IsPasswordHash(Password)) {
        // The upgrade is a bonus of this login, not its condition: when the row cannot be
        // written now it stays plain and the next login tries again.
        try {
            SavePassword(password);
        } catch (const AppError&) {
        }
    }
    return true;
}

bool TOperator::HasRight(int number) const {
    // The text is tested first; "sa" gets every right even with an empty rights text.
    return RightsTextHas(Rights, number) || LoginId == kSuperUser;
}

bool TOperator::CheckRight(int number, bool stop) {
    const bool granted = HasRight(number);
    if (!granted) {
        // The right's number is shown in the box, so the user can say which right was missing.
        ShowInfo(QStringLiteral("对不起,您没有该功能的操作权限,请与管理员联系(%1).").arg(number));
        if (stop) throw SilentAbort();
    }
    return granted;
}

void TOperator::SavePassword(const QString& newPassword) {
    // The hash is made before the update, so a hashing failure leaves both the table and the
    // object untouched.
    const QString stored = HashPassword(newPassword);
    // Password is only assigned after this statement returns, so an exception here keeps the old
    // value in the object.
    CheckRowsAffected(scratch().database()->ExecSQL(
        QStringLiteral("update operator set [Password]=:Password where LoginId=:LoginId"),
        {DBParam(QStringLiteral("Password"), stored), DBParam(QStringLiteral("LoginId"), LoginId)}));
    Password = stored;
}

void TOperator::ChangePassword() {
    const PasswordChangerFactory& factory = passwordChangerFactory();
    // Without an installed factory the flow stops with AppError and no window is shown.
    if (!factory) throw AppError(QStringLiteral("更改密码窗口不可用."));
    std::unique_ptr<IPasswordChanger> dlg = factory();
    dlg->SetUserId(LoginId);
    // Each failure shows a message and reopens the window with its text kept; Cancel ends the loop
    // with nothing changed. CheckPassword may already re-store a plain legacy password as a hash
    // before the new password is saved.
    while (dlg->execute()) {
        if (!CheckPassword(dlg->PrePasswd())) {
            ShowInfo(QStringLiteral("当前密码验证失败,请确认并重新输入."));
            continue;
        }
        try {
            SavePassword(dlg->NewPasswd());
        } catch (const AppError& e) {
            ShowInfo(e.message());
            continue;
        }
        ShowInfo(QStringLiteral("密码更改成功! 下次登陆时请使用新密码."));
        return;
    }
}

// ---- the operator record set ----------------------------------------------------------------

TOperatorSet::TOperatorSet() {
    UserIdField = AddField(FieldKind::Text, QStringLiteral("LoginId"), QStringLiteral("登陆名"));
    PasswdField = AddField(FieldKind::Text, QStringLiteral("Password"), QStringLiteral("密码"));
    NameField = AddField(FieldKind::Text, QStringLiteral("Name"), QStringLiteral("姓名"));
    ContactField = AddField(FieldKind::Text, QStringLiteral("Contact"), QStringLiteral("联系方式"));
    NoteField = AddField(FieldKind::Text, QStringLiteral("Note"), QStringLiteral("备注"));
    RightsField = AddField(FieldKind::LongText, QStringLiteral("Rights"), QStringLiteral("权限"));
    // The super-user is never among the rows, so the operators window never lists "sa".
    OpenSql(QStringLiteral("select * from operator where LoginId<>'sa'"));
}

namespace {

// Texts longer than their columns are refused before any statement, on both engines alike.
void checkWidths(const TOperatorSet& set, const QString& loginId, const QString& note,
                 const QString& contact, const QString& name) {
    // The password is not checked here because what is stored is its hash, not the typed text.
    CheckTextWidth(set.UserIdField->displayLabel(), loginId, set.UserIdField->size());
    CheckTextWidth(set.NameField->displayLabel(), name, set.NameField->size());
    CheckTextWidth(set.ContactField->displayLabel(), contact, set.ContactField->size());
    CheckTextWidth(set.NoteField->displayLabel(), note, set.NoteField->size());
}

} // namespace

void TOperatorSet::AddOperator(const QString& loginId, const QString& password,
                               const QString& rights, const QString& note, const QString& contact,
                               const QString& name) {
    // Widths are checked before the hash is made or SQL runs, so a refusal writes nothing.
    checkWidths(*this, loginId, note, contact, name);
    const QString stored = HashPassword(password);
    // The insert comes first; the in-memory row is only appended once the statement has succeeded,
    // so the row holds the hash and never the typed text.
    database()->Execute(
        QStringLiteral("insert into operator(LoginId,[Password],Name,Contact,[Note],Rights)"
                       "values(:LoginId,:Password,:Name,:Contact,:Note,:Rights)"),
        {DBParam(QStringLiteral("LoginId"), loginId), DBParam(QStringLiteral("Password"), stored),
         DBParam(QStringLiteral("Name"), name), DBParam(QStringLiteral("Contact"), contact),
         DBParam(QStringLiteral("Note"), note), DBParam(QStringLiteral("Rights"), rights)});
    MemDataSet* ds = DataSet();
    ds->append();
    UserIdField->setString(loginId);
    PasswdField->setString(stored);
    NameField->setString(name);
    ContactField->setString(contact);
    NoteField->setString(note);
    RightsField->setString(rights);
    ds->post();
}

void TOperatorSet::ModifyOperator(const QString& loginId, const QString& password,
                                  const QString& rights, const QString& note,
                                  const QString& contact, const QString& name) {
    checkWidths(*this, loginId, note, contact, name);
    MemDataSet* ds = DataSet();
    // locate also makes the cached row current, so PasswdField below reads that operator's stored
    // hash.
    const bool cached = ds->locate(QStringLiteral("LoginId"), loginId);
    // Hashing the stored hash again would lock the operator out.
    const QString stored = cached && IsPasswordHash(password) && PasswdField->asString() == password
                               ? password
                               : HashPassword(password);
    CheckRowsAffected(database()->ExecSQL(
        QStringLiteral("update operator set [Password]=:Password,Name=:Name,Contact=:Contact,"
                       "[Note]=:Note,Rights=:Rights where LoginId=:LoginId"),
        {DBParam(QStringLiteral("Password"), stored), DBParam(QStringLiteral("Name"), name),
         DBParam(QStringLiteral("Contact"), contact), DBParam(QStringLiteral("Note"), note),
         DBParam(QStringLiteral("Rights"), rights), DBParam(QStringLiteral("LoginId"), loginId)}));
    // Located again before editing the current row. An operator missing from the rows (such as
    // "sa") is updated in the table only.
    if (!ds->locate(QStringLiteral("LoginId"), loginId)) return;
    ds->edit();
    NameField->setString(name);
    PasswdField->setString(stored);
    ContactField->setString(contact);
    NoteField->setString(note);
    RightsField->setString(rights);
    ds->post();
}

void TOperatorSet::DeleteOperator(const QString& loginId) {
    // The delete runs in the table first; the memory row is removed only when it is found.
    CheckRowsAffected(database()->ExecSQL(QStringLiteral("delete from operator where LoginId=:LoginId"),
                                          {DBParam(QStringLiteral("LoginId"), loginId)}));
    MemDataSet* ds = DataSet();
    if (ds->locate(QStringLiteral("LoginId"), loginId)) ds->deleteRecord();
}

// ---- process-wide objects -------------------------------------------------------------------

void InitOperatorGlobals() {
    // Repeated calls keep the existing objects instead of replacing them.
    if (!CurrentOperator) CurrentOperator = new TOperator;
    if (!PickListSet) PickListSet = new kxProj::TPickListSet;
}

void FinalizeOperatorGlobals() {
    // Freed in the reverse order of creation; each pointer is reset to null, so a later
    // InitOperatorGlobals creates fresh objects.
    delete PickListSet;
    PickListSet = nullptr;
    delete CurrentOperator;
    CurrentOperator = nullptr;
}

bool CheckCurrentRight(int number, bool stop) {
    if (CurrentOperator) return CurrentOperator->CheckRight(number, stop);
    // A temporary operator with an empty LoginId and Rights: HasRight is false for every number,
    // so the refusal box is shown and stop raises.
    TOperator nobody;
    return nobody.CheckRight(number, stop);
}
