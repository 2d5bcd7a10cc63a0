// Operators: the rights text and check, password storage, the operator object and record set.
#include "admin/Operator.h"
#include "admin/Options.h"
#include "data/Errors.h"
#include "data/FieldCheck.h"
#include "data/RecordSet.h"
#include "support/FakeUi.h"
#include "support/TestDb.h"

#include <QTest>

namespace {

// The first column of the first row, or a null QVariant when the query returns no rows.
QVariant scalar(const QString& sql, const TDBParameters& params = {}) {
    TRecordSet rs;
    rs.OpenSql(sql, params);
    return rs.DataSet()->isEmpty() ? QVariant() : rs.DataSet()->field(0)->value();
}

// Reads the raw column, hash or plain text, as the table holds it.
QString storedPassword(const QString& loginId) {
    return scalar("select [Password] from operator where LoginId=:L", {DBParam("L", loginId)})
        .toString();
}

// Writes the password exactly as given, so tests can put in either a plain text or a hash made
// beforehand.
void insertOperator(TDatabase& db, const QString& loginId, const QString& password,
                    const QString& rights = QString()) {
    db.Execute("insert into operator(LoginId,[Password],Name,Contact,[Note],Rights)"
               "values(:L,:P,'n','c','x',:R)",
               {DBParam("L", loginId), DBParam("P", password), DBParam("R", rights)});
}

// The CR LF and the tab are part of the exact text the refusal box must show; %1 takes the number
// of the right.
const QString kRefusal = QStringLiteral("\r\n对不起,您没有该功能的操作权限,请与管理员联系(%1).\t");

// A password change window that answers from a script: one entry per execute().
struct ChangerStep {
    bool ok;
    // What is typed into the current-password box.
    QString pre;
    // What is typed into the new-password box.
    QString next;
};

// Each execute() makes the next step current, and PrePasswd and NewPasswd answer from that step
// until the following execute().
class FakeChanger : public IPasswordChanger {
public:
    // Both pointers refer to locals of the test, which must outlive the changer.
    explicit FakeChanger(QList<ChangerStep>* script, QString* userId)
        : script_(script), userId_(userId) {}
    void SetUserId(const QString& loginId) override { *userId_ = loginId; }
    QString PrePasswd() const override { return current_.pre; }
    QString NewPasswd() const override { return current_.next; }
    // An empty script answers as Cancel, which ends ChangePassword's loop.
    bool execute() override {
        if (script_->isEmpty()) return false;
        current_ = script_->takeFirst();
        return current_.ok;
    }

private:
    QList<ChangerStep>* script_;
    QString* userId_;
    ChangerStep current_{};
};

} // namespace

Q_DECLARE_METATYPE(QList<ChangerStep>)

class TstOperator : public QObject {
    Q_OBJECT
private slots:
    void hasRight_data();
    void hasRight();
    void rightsTextWriter();
    void rightTable();
    void checkRight_data();
    void checkRight();

    void passwordMatches_data();
    void passwordMatches();
    void hashShape();

    void load_data() { addEngineRows(); }
    void load();
    void starterSaLogsIn_data() { addEngineRows(); }
    void starterSaLogsIn();
    void legacyPlainPassword_data();
    void legacyPlainPassword();
    void savePassword_data() { addEngineRows(); }
    void savePassword();
    void changePassword_data();
    void changePassword();

    void operatorSetListsAllButSa_data() { addEngineRows(); }
    void operatorSetListsAllButSa();
    void addModifyDelete_data() { addEngineRows(); }
    void addModifyDelete();
    void failedWriteLeavesCache_data();
    void failedWriteLeavesCache();
    void vanishedOperatorRefused_data();
    void vanishedOperatorRefused();
    void overlongTextRefused_data();
    void overlongTextRefused();

    void globals();
};

// Each number is stored between commas, so ",10,,11," is searched for as ",1,", ",0," or ",101,",
// none of which it contains. Only the exact lower-case login "sa" holds every right, with no text
// at all; "SA" is an ordinary login, and no login holds no rights.
void TstOperator::hasRight_data() {
    QTest::addColumn<QString>("loginId");
    QTest::addColumn<QString>("rights");
    QTest::addColumn<int>("number");
    QTest::addColumn<bool>("granted");
    const QString tenEleven = QStringLiteral(",10,,11,");
    QTest::newRow("10 of 10 and 11") << "wang" << tenEleven << 10 << true;
    QTest::newRow("11 of 10 and 11") << "wang" << tenEleven << 11 << true;
    QTest::newRow("1 is not inside 10") << "wang" << tenEleven << 1 << false;
    QTest::newRow("0 is not inside 10") << "wang" << tenEleven << 0 << false;
    QTest::newRow("101 is not 10 then 1") << "wang" << tenEleven << 101 << false;
    QTest::newRow("empty text") << "wang" << QString() << 10 << false;
    QTest::newRow("sa, empty text, 7") << "sa" << QString() << 7 << true;
    QTest::newRow("sa, unlisted number") << "sa" << QString() << 99999 << true;
    QTest::newRow("SA is ordinary") << "SA" << QString() << 1 << false;
    QTest::newRow("SA with its own right") << "SA"
                                           << ",5," << 5 << true;
    QTest::newRow("not logged in") << QString() << QString() << 0 << false;
}

void TstOperator::hasRight() {
    QFETCH(QString, loginId);
    QFETCH(QString, rights);
    QFETCH(int, number);
    QFETCH(bool, granted);
    TOperator op;
    op.LoginId = loginId;
    op.Rights = rights;
    QCOMPARE(op.HasRight(number), granted);
}

// Adding 10 a second time changes nothing, so the text holds each number once.
void TstOperator::rightsTextWriter() {
    QString rights;
    AddRightItem(rights, 10);
    AddRightItem(rights, 11);
    AddRightItem(rights, 10);
    QCOMPARE(rights, QStringLiteral(",10,,11,"));
    QCOMPARE(RightItem(10000), QStringLiteral(",10000,"));
    QVERIFY(RightsTextHas(rights, 11));
    QVERIFY(!RightsTextHas(rights, 1));
}

// The order is the menu order, not numeric: the 14 application rights come first, then the 9
// general ones from 10000 up, 23 entries in all.
void TstOperator::rightTable() {
    QList<int> numbers;
    for (const TRightInfo& r : RightTable())
        numbers << r.Number;
    QCOMPARE(numbers,
             QList<int>({10, 11, 12,    14,    13,    15,    9,     1,     5,     2,     3,    4,
                         6,  8,  10000, 10001, 10002, 10003, 10004, 10008, 10006, 10005, 10007}));
    const QList<TRightInfo> app = RightsOfGroup(TRightGroup::Application);
    const QList<TRightInfo> general = RightsOfGroup(TRightGroup::General);
    QCOMPARE(app.size(), 14);
    QCOMPARE(general.size(), 9);
    QCOMPARE(app.first().Text, QStringLiteral("添加(复制)用户资料"));
    QCOMPARE(app.last().Text, QStringLiteral("工具菜单设置权限"));
    QCOMPARE(general.first().Number, 10000);
    QCOMPARE(general.last().Text, QStringLiteral("工具菜单设置"));
}

void TstOperator::checkRight_data() {
    QTest::addColumn<QString>("rights");
    QTest::addColumn<bool>("stop");
    QTest::newRow("granted, stop") << ",12," << true;
    QTest::newRow("granted, no stop") << ",12," << false;
    QTest::newRow("denied, stop") << ",10,,11," << true;
    QTest::newRow("denied, no stop") << ",10,,11," << false;
}

// The expected outcome is taken from HasRight, so each row follows the rights rule. A refusal with
// stop shows the box and then throws SilentAbort; without stop it shows the box and returns false;
// a granted right shows nothing.
void TstOperator::checkRight() {
    QFETCH(QString, rights);
    QFETCH(bool, stop);
    FakeUi ui;
    TOperator op;
    op.LoginId = QStringLiteral("wang");
    op.Rights = rights;
    const bool granted = op.HasRight(12);
    if (!granted && stop) {
        QVERIFY_THROWS_EXCEPTION(SilentAbort, op.CheckRight(12, true));
    } else {
        QCOMPARE(op.CheckRight(12, stop), granted);
    }
    if (granted) {
        QVERIFY(ui.shown.isEmpty());
    } else {
        // Exactly one box, of kind Information, naming right 12.
        QCOMPARE(ui.texts(), QStringList(kRefusal.arg(12)));
        QCOMPARE(ui.shown.first().kind, IMessageUi::Kind::Information);
    }
}

// Every row runs against a hashed and a plain stored value. Matching is exact, so case or a
// trailing blank makes it fail, and an empty password matches only an empty entry.
void TstOperator::passwordMatches_data() {
    QTest::addColumn<bool>("hashed");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("matches");
    for (bool hashed : {true, false}) {
        const char* kind = hashed ? "hash" : "plain";
        QTest::addRow("%s: same", kind) << hashed << QStringLiteral("密码Pw1") << "密码Pw1" << true;
        QTest::addRow("%s: case differs", kind) << hashed << "Pw1"
                                                << "pw1" << false;
        QTest::addRow("%s: trailing space", kind) << hashed << "Pw1"
                                                  << "Pw1 " << false;
        QTest::addRow("%s: empty, empty", kind) << hashed << QString() << QString() << true;
        QTest::addRow("%s: empty, typed", kind) << hashed << QString() << "x" << false;
        QTest::addRow("%s: set, empty typed", kind) << hashed << "Pw1" << QString() << false;
    }
}

void TstOperator::passwordMatches() {
    QFETCH(bool, hashed);
    QFETCH(QString, password);
    QFETCH(QString, typed);
    QFETCH(bool, matches);
    // The same check has to work on both stored forms, told apart by IsPasswordHash.
    const QString stored = hashed ? HashPassword(password) : password;
    QCOMPARE(IsPasswordHash(stored), hashed);
    QCOMPARE(PasswordMatches(stored, typed), matches);
}

void TstOperator::hashShape() {
    const QString plain = QStringLiteral("Pw1");
    const QString h = HashPassword(plain);
    // Argon2id in the standard encoded form.
    QVERIFY2(h.startsWith("$argon2id$"), qPrintable(h));
    QVERIFY(!h.contains(plain));
    QVERIFY(h.size() <= 127);          // fits the 128-character column
    QVERIFY(HashPassword(plain) != h); // salted
    // Without the leading '$' the text does not count as a hash.
    QVERIFY(!IsPasswordHash("argon2id$v=19"));
}

// The operator is inserted straight into the table, so Load is shown to read each column into its
// matching field.
void TstOperator::load() {
    OPEN_DB();
    db.Execute("insert into operator(LoginId,[Password],Name,Contact,[Note],Rights)"
               "values('wang','p','王五','138','夜班',',10,')");
    TOperator op;
    op.Load("wang");
    QCOMPARE(op.LoginId, QStringLiteral("wang"));
    QCOMPARE(op.Password, QStringLiteral("p"));
    QCOMPARE(op.Name, QStringLiteral("王五"));
    QCOMPARE(op.Contact, QStringLiteral("138"));
    QCOMPARE(op.Note, QStringLiteral("夜班"));
    QCOMPARE(op.Rights, QStringLiteral(",10,"));
    // Load closes the shared scratch record set when done.
    QVERIFY(!ScratchRecordSet->DataSet()->active());

    // An unknown login leaves the object as it was rather than clearing it.
    op.Load("nobody");
    QCOMPARE(op.LoginId, QStringLiteral("wang"));
    QCOMPARE(op.Name, QStringLiteral("王五"));

    TOperator empty;
    QVERIFY(!empty.CheckPassword(QString())); // no login name, even with equal empty passwords
    // The freshly opened database holds the starter sa operator.
    empty.Load("sa");
    QCOMPARE(empty.Name, QStringLiteral("系统管理员"));
}

// The starter sa logs in with an empty password; after the check the table holds a hash, and the
// object carries that same text.
void TstOperator::starterSaLogsIn() {
    OPEN_DB();
    TOperator op;
    op.Load("sa");
    QVERIFY(op.CheckPassword(QString()));
    const QString stored = storedPassword("sa");
    QVERIFY2(IsPasswordHash(stored), qPrintable(stored));
    QCOMPARE(op.Password, stored);

    TOperator again;
    again.Load("sa");
    QVERIFY(!again.CheckPassword("x"));
    QVERIFY(again.CheckPassword(QString()));
    QCOMPARE(storedPassword("sa"), stored); // a hash is not stored anew
}

void TstOperator::legacyPlainPassword_data() {
    QTest::addColumn<TestDatabase::Engine>("engine");
    QTest::addColumn<QString>("plain");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accepted");
    for (const auto& [name, engine] : engineList()) {
        const char* e = name.constData();
        QTest::addRow("%s: same", e) << engine << QStringLiteral("口令abc") << "口令abc" << true;
        QTest::addRow("%s: case differs", e) << engine << "abc"
                                             << "ABC" << false;
        QTest::addRow("%s: trailing space", e) << engine << "abc"
                                               << "abc " << false;
        QTest::addRow("%s: empty typed", e) << engine << "abc" << QString() << false;
    }
}

// A plain password is put straight into the table, as a row written before passwords were hashed
// would hold.
void TstOperator::legacyPlainPassword() {
    QFETCH(QString, plain);
    QFETCH(QString, typed);
    QFETCH(bool, accepted);
    OPEN_DB();
    insertOperator(db, "li", plain);
    TOperator op;
    op.Load("li");
    QCOMPARE(op.CheckPassword(typed), accepted);
    const QString stored = storedPassword("li");
    // A failed check leaves the plain text where it is.
    if (!accepted) {
        QCOMPARE(stored, plain);
        return;
    }
    // An accepted plain password is replaced by its hash in both the table and the object.
    QVERIFY(IsPasswordHash(stored));
    QCOMPARE(op.Password, stored);
    TOperator next;
    next.Load("li");
    QVERIFY(next.CheckPassword(typed));
    QVERIFY(!next.CheckPassword(stored)); // the stored text itself is no password
}

// SavePassword hashes what it is given and puts the same text in the table and in the object, so
// later checks work without a reload.
void TstOperator::savePassword() {
    OPEN_DB();
    TOperator op;
    op.Load("sa");
    op.SavePassword(QStringLiteral("新密码1"));
    QCOMPARE(op.Password, storedPassword("sa"));
    QVERIFY(op.Password != QStringLiteral("新密码1"));
    QVERIFY(op.CheckPassword(QStringLiteral("新密码1")));
    QVERIFY(!op.CheckPassword(QString()));

    // An empty password is saved like any other, and afterwards only the empty entry matches.
    op.SavePassword(QString());
    QVERIFY(op.CheckPassword(QString()));

    // A refused update leaves the object's password as it was.
    const QString before = op.Password;
    // Dropping the table makes the update fail.
    db.Execute("drop table operator");
    QVERIFY_THROWS_EXCEPTION(AppError, op.SavePassword("x"));
    QCOMPARE(op.Password, before);
}

// A wrong current password shows the failure box and the window opens again; a successful change
// shows the done box and ends. An empty new password is accepted. A failed save shows a box naming
// the update statement, then the window opens again.
void TstOperator::changePassword_data() {
    QTest::addColumn<TestDatabase::Engine>("engine");
    QTest::addColumn<QList<ChangerStep>>("script");
    QTest::addColumn<bool>("saveFails");
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<QString>("password"); // the password afterwards
    const QString failed = QStringLiteral("\r\n当前密码验证失败,请确认并重新输入.\t");
    const QString done = QStringLiteral("\r\n密码更改成功! 下次登陆时请使用新密码.\t");
    for (const auto& [name, engine] : engineList()) {
        const char* e = name.constData();
        QTest::addRow("%s: cancel", e) << engine << QList<ChangerStep>{{false, "old", "n1"}}
                                       << false << QStringList() << "old";
        QTest::addRow("%s: wrong current, then right", e)
            << engine << QList<ChangerStep>{{true, "Old", "n1"}, {true, "old", "n1"}} << false
            << QStringList{failed, done} << "n1";
        QTest::addRow("%s: wrong current, then cancel", e)
            << engine << QList<ChangerStep>{{true, "", "n1"}, {false, "", ""}} << false
            << QStringList{failed} << "old";
        QTest::addRow("%s: empty new password", e)
            << engine << QList<ChangerStep>{{true, "old", ""}} << false << QStringList{done} << "";
        QTest::addRow("%s: save fails, then cancel", e)
            << engine << QList<ChangerStep>{{true, "old", "n1"}, {false, "", ""}} << true
            << QStringList{"update operator"} << "old";
    }
}

void TstOperator::changePassword() {
    QFETCH(QList<ChangerStep>, script);
    QFETCH(bool, saveFails);
    QFETCH(QStringList, boxes);
    QFETCH(QString, password);
    OPEN_DB();
    // The current password is stored hashed, as "old".
    insertOperator(db, "wang", HashPassword("old"));
    TOperator op;
    op.Load("wang");
    QString userId;
    const PasswordChangerFactory previous =
        SetPasswordChangerFactory([&] { return std::make_unique<FakeChanger>(&script, &userId); });
    // The table is dropped only after the load, so the object still holds the hash and only the
    // save fails.
    if (saveFails) db.Execute("drop table operator");
    FakeUi ui;
    op.ChangePassword();
    SetPasswordChangerFactory(previous);

    // The window is told whose password it changes.
    QCOMPARE(userId, QStringLiteral("wang"));
    // Every step was used, so the window opened once for each.
    QVERIFY(script.isEmpty());
    QCOMPARE(ui.shown.size(), boxes.size());
    for (int i = 0; i < boxes.size(); ++i)
        QVERIFY2(ui.shown[i].text.contains(boxes[i]), qPrintable(ui.shown[i].text));
    // The object carries the password a next change has to be given.
    QVERIFY(op.CheckPassword(password));
    // With the table dropped there is nothing to read back.
    if (!saveFails) QCOMPARE(storedPassword("wang"), op.Password);
}

// Only the exact login "sa" is left out; "SA" counts as another operator and is listed. The names
// are sorted so the check does not depend on the set's order.
void TstOperator::operatorSetListsAllButSa() {
    OPEN_DB();
    insertOperator(db, "SA", "x");
    insertOperator(db, "wang", "y");
    TOperatorSet set;
    QString names;
    set.JoinFieldValues(set.UserIdField, ",", names);
    QStringList sorted = names.split(',');
    sorted.sort();
    QCOMPARE(sorted, QStringList({"SA", "wang"}));

    QStringList fields, captions;
    for (int i = 0; i < set.DataSet()->fieldCount(); ++i) {
        fields << set.DataSet()->field(i)->fieldName();
        captions << set.DataSet()->field(i)->displayLabel();
    }
    // The set shows every column of operator in this order, each with its own caption.
    QCOMPARE(fields, QStringList({"LoginId", "Password", "Name", "Contact", "Note", "Rights"}));
    QCOMPARE(captions, QStringList({QStringLiteral("登陆名"), QStringLiteral("密码"),
                                    QStringLiteral("姓名"), QStringLiteral("联系方式"),
                                    QStringLiteral("备注"), QStringLiteral("权限")}));
    QCOMPARE(set.RightsField->kind(), FieldKind::LongText);
}

// AddOperator and ModifyOperator take LoginId, password, rights, note, contact and name in that
// order, as the column checks below show.
void TstOperator::addModifyDelete() {
    OPEN_DB();
    TOperatorSet set;
    MemDataSet* ds = set.DataSet();
    set.AddOperator("wang", "pw1", ",10,,11,", QStringLiteral("备注"), "138",
                    QStringLiteral("王五"));

    TRecordSet row;
    // Reopens the same record set and returns its row count; r is taken once, and the later reads
    // use it again after each reopen.
    auto readRow = [&] {
        return row.OpenSql("select LoginId,[Password],Name,Contact,[Note],Rights from operator "
                           "where LoginId='wang'");
    };
    QCOMPARE(readRow(), 1);
    MemDataSet* r = row.DataSet();
    const QString hash = r->field(1)->asString();
    // The added password is stored as a hash that matches what was typed.
    QVERIFY(PasswordMatches(hash, "pw1"));
    QVERIFY(hash != "pw1");
    QCOMPARE(r->field(2)->asString(), QStringLiteral("王五"));
    QCOMPARE(r->field(3)->asString(), QStringLiteral("138"));
    QCOMPARE(r->field(4)->asString(), QStringLiteral("备注"));
    QCOMPARE(r->field(5)->asString(), QStringLiteral(",10,,11,"));
    // The starter sa is not in the cache, so wang is its only row.
    QCOMPARE(ds->recordCount(), 1);
    QCOMPARE(set.UserIdField->asString(), QStringLiteral("wang"));
    QCOMPARE(set.PasswdField->asString(), hash);
    QCOMPARE(set.RightsField->asString(), QStringLiteral(",10,,11,"));

    // The editor hands the stored value back untouched: the password stays.
    set.ModifyOperator("wang", hash, ",1,", "n2", "139", QStringLiteral("王二"));
    QCOMPARE(readRow(), 1);
    QCOMPARE(r->field(1)->asString(), hash);
    QCOMPARE(r->field(2)->asString(), QStringLiteral("王二"));
    QCOMPARE(r->field(3)->asString(), QStringLiteral("139"));
    QCOMPARE(r->field(4)->asString(), QStringLiteral("n2"));
    QCOMPARE(r->field(5)->asString(), QStringLiteral(",1,"));
    // The cache is updated in place and its row can still be found by login.
    QVERIFY(ds->locate("LoginId", "wang"));
    QCOMPARE(set.NameField->asString(), QStringLiteral("王二"));
    QCOMPARE(set.ContactField->asString(), QStringLiteral("139"));
    QCOMPARE(set.NoteField->asString(), QStringLiteral("n2"));
    QCOMPARE(set.RightsField->asString(), QStringLiteral(",1,"));

    // A typed password is a new one.
    set.ModifyOperator("wang", "pw2", ",1,", "n2", "139", QStringLiteral("王二"));
    QCOMPARE(readRow(), 1);
    const QString hash2 = r->field(1)->asString();
    QVERIFY(PasswordMatches(hash2, "pw2"));
    QCOMPARE(set.PasswdField->asString(), hash2);
    TOperator op;
    op.Load("wang");
    QVERIFY(op.CheckPassword("pw2"));

    // Delete removes the row from both the table and the cache.
    set.DeleteOperator("wang");
    QCOMPARE(readRow(), 0);
    QCOMPARE(ds->recordCount(), 0);
}

void TstOperator::failedWriteLeavesCache_data() {
    QTest::addColumn<TestDatabase::Engine>("engine");
    QTest::addColumn<QString>("write");
    for (const auto& [name, engine] : engineList())
        for (const char* w : {"add", "modify", "delete"})
            QTest::addRow("%s: %s", name.constData(), w) << engine << QString(w);
}

// The add fails because it repeats the login wang; modify and delete fail because the table has
// been dropped. In every case the error names the statement, and the cached row keeps the hash,
// rights and name from the first add.
void TstOperator::failedWriteLeavesCache() {
    QFETCH(QString, write);
    OPEN_DB();
    TOperatorSet set;
    set.AddOperator("wang", "pw", ",10,", "n", "c", "w");
    const QString hash = set.PasswdField->asString();
    QString statement;
    try {
        if (write == "add") {
            statement = "insert into operator";
            set.AddOperator("wang", "other", ",11,", "n2", "c2", "w2");
        } else {
            db.Execute("drop table operator");
            statement = write == "modify" ? "update operator" : "delete from operator";
            if (write == "modify")
                set.ModifyOperator("wang", "other", ",11,", "n2", "c2", "w2");
            else
                set.DeleteOperator("wang");
        }
        QFAIL("the write was not refused");
    } catch (const AppError& e) {
        QVERIFY2(e.message().contains(statement), qPrintable(e.message()));
    }
    MemDataSet* ds = set.DataSet();
    QCOMPARE(ds->recordCount(), 1);
    QVERIFY(ds->locate("LoginId", "wang"));
    QCOMPARE(set.PasswdField->asString(), hash);
    QCOMPARE(set.RightsField->asString(), QStringLiteral(",10,"));
    QCOMPARE(set.NameField->asString(), QStringLiteral("w"));
}

// Another desk deleted the operator: a change here is an error, and nothing in memory changes.
void TstOperator::vanishedOperatorRefused_data() {
    QTest::addColumn<TestDatabase::Engine>("engine");
    QTest::addColumn<QString>("write");
    for (const auto& [name, engine] : engineList())
        for (const char* w : {"modify", "delete", "password"})
            QTest::addRow("%s: %s", name.constData(), w) << engine << QString(w);
}

void TstOperator::vanishedOperatorRefused() {
    QFETCH(QString, write);
    OPEN_DB();
    TOperatorSet set;
    set.AddOperator("wang", "pw", ",10,", "n", "c", "w");
    const QString hash = set.PasswdField->asString();
    TOperator op;
    op.Load("wang");
    // The row goes behind the set and the loaded object, which both still hold it.
    db.Execute("delete from operator where LoginId='wang'"); // the other desk
    FakeUi ui;
    if (write == "password") {
        // The right current password, then Cancel: the save finds no row, the stale-row box is
        // shown and the window opens once more.
        QList<ChangerStep> script{{true, "pw", "new"}, {false, {}, {}}};
        QString userId;
        const PasswordChangerFactory previous =
            SetPasswordChangerFactory([&] { return std::make_unique<FakeChanger>(&script, &userId); });
        op.ChangePassword();
        SetPasswordChangerFactory(previous);
        QCOMPARE(ui.shown.size(), 1);
        QVERIFY2(ui.shown[0].text.contains(StaleRowMessage()), qPrintable(ui.shown[0].text));
        QCOMPARE(op.Password, hash);
        // Called directly, the same save throws, and the object keeps its old hash.
        QVERIFY_THROWS_EXCEPTION(AppError, op.SavePassword("new"));
        QCOMPARE(op.Password, hash);
        return;
    }
    try {
        if (write == "modify")
            set.ModifyOperator("wang", "other", ",11,", "n2", "c2", "w2");
        else
            set.DeleteOperator("wang");
        QFAIL("a write to a vanished operator reported success");
    } catch (const AppError& e) {
        // The message is exactly the stale-row text, with no statement added.
        QCOMPARE(e.message(), StaleRowMessage());
    }
    MemDataSet* ds = set.DataSet();
    QCOMPARE(ds->recordCount(), 1);
    QVERIFY(ds->locate("LoginId", "wang"));
    QCOMPARE(set.PasswdField->asString(), hash);
    QCOMPARE(set.RightsField->asString(), QStringLiteral(",10,"));
    QCOMPARE(set.NameField->asString(), QStringLiteral("w"));
    // The failed write did not create the row again.
    QCOMPARE(scalar("select count(*) from operator where LoginId='wang'").toInt(), 0);
}

// A text longer than its column is refused before the statement, naming the field and width.
void TstOperator::overlongTextRefused_data() {
    // Each engine gets eight rows: add and modify, each with four text fields.
    QTest::addColumn<TestDatabase::Engine>("engine");
    QTest::addColumn<QString>("write");
    QTest::addColumn<QString>("field");
    for (const auto& [name, engine] : engineList())
        for (const char* w : {"add", "modify"})
            for (const char* f : {"LoginId", "Name", "Contact", "Note"})
                QTest::addRow("%s: %s %s", name.constData(), w, f) << engine << QString(w) << QString(f);
}

void TstOperator::overlongTextRefused() {
    QFETCH(QString, write);
    QFETCH(QString, field);
    OPEN_DB();
    // ModifyOperator finds the row by its login, so an overlong LoginId cannot be a change to
    // wang.
    if (write == "modify" && field == "LoginId") return; // the key is never changed
    TOperatorSet set;
    set.AddOperator("wang", "pw", ",10,", "n", "c", "w");
    // 21 characters, one past the width of 20 that the error must name.
    const QString tooLong(21, QChar(u'王'));
    // v follows the argument order after password and rights; add uses a new login, li, so only
    // the overlong text can refuse it.
    QStringList v{write == "add" ? "li" : "wang", "n", "c", "w"}; // LoginId, Note, Contact, Name
    const QStringList order{"LoginId", "Note", "Contact", "Name"};
    v[order.indexOf(field)] = tooLong;
    try {
        if (write == "add") set.AddOperator(v[0], "pw", ",1,", v[1], v[2], v[3]);
        else set.ModifyOperator(v[0], "pw", ",1,", v[1], v[2], v[3]);
        QFAIL("an over-long text was saved");
    } catch (const AppError& e) {
        // The error names the field by the caption the set gives it.
        const QString label = set.DataSet()->fieldByName(field)->displayLabel();
        QVERIFY2(e.message().contains(label) && e.message().contains("20"), qPrintable(e.message()));
    }
    // A refused add created no row for li.
    QCOMPARE(scalar("select count(*) from operator").toInt(), 2); // sa and wang
    QCOMPARE(scalar("select Name from operator where LoginId='wang'").toString(), QStringLiteral("w"));
    // The cache still holds wang as first added.
    QCOMPARE(set.DataSet()->recordCount(), 1);
    QVERIFY(set.DataSet()->locate("LoginId", "wang"));
    QCOMPARE(set.NameField->asString(), QStringLiteral("w"));
}

// No login means no rights, not even the company right. Init also creates an empty PickListSet, a
// second Init keeps the same objects, and Finalize sets both pointers back to null.
void TstOperator::globals() {
    QVERIFY(!CurrentOperator);
    InitOperatorGlobals();
    TOperator* op = CurrentOperator;
    QVERIFY(op && PickListSet);
    QVERIFY(op->LoginId.isEmpty());
    QVERIFY(!op->HasRight(RightCompany));
    QCOMPARE(PickListSet->Count(), 0);
    InitOperatorGlobals();
    QCOMPARE(CurrentOperator, op);
    FinalizeOperatorGlobals();
    QVERIFY(!CurrentOperator && !PickListSet);
}

QTEST_GUILESS_MAIN(TstOperator)
#include "tst_operator.moc"
