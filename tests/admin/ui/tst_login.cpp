// The login dialog and the password change dialog, on both engines.
#include "admin/Operator.h"
#include "admin/ui/Login.h"
#include "admin/ui/PasswordChanger.h"
#include "data/Configer.h"
#include "data/Errors.h"
#include "data/RecordSet.h"
#include "support/FakeUi.h"
#include "support/Modal.h"
#include "support/TestDb.h"
#include "support/TestFiles.h"
#include "support/Widgets.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

// GlobalDatabase, ScratchRecordSet and an empty CurrentOperator over a fresh database, in a
// program folder of the test's own (cfg.ini).
struct Fixture : DbFixture {
    // Tests look for cfg.ini through this folder's path, so a failed or cancelled login can be
    // shown to leave no file behind.
    TempHome home;
    // The base constructor sets up the test database first, and the operator globals are built on
    // top of it. The destructor tears them down, so each data row starts with an empty
    // CurrentOperator.
    explicit Fixture(TestDatabase::Engine e) : DbFixture(e) { InitOperatorGlobals(); }
    ~Fixture() { FinalizeOperatorGlobals(); }
    // Rows stored as an older database holds them: plain passwords.
    void addOperator(const QString& loginId, const QString& password) {
        // Parameters are bound, so any login name or password text is stored as given. Name,
        // Contact and Note are fixed filler, and Rights is always the empty string.
        db.Execute("insert into operator(LoginId,[Password],Name,Contact,[Note],Rights)"
                   "values(:L,:P,'n','c','x','')",
                   {DBParam("L", loginId), DBParam("P", password)});
    }
    // Returns the Password column exactly as stored, hash or plain. It returns a null QString when
    // no row has that login name.
    QString stored(const QString& loginId) {
        TRecordSet rs;
        rs.OpenSql("select [Password] from operator where LoginId=:L", {DBParam("L", loginId)});
        return rs.DataSet()->isEmpty() ? QString() : rs.DataSet()->field(0)->asString();
    }
};

// This is a macro, not a function, because QFETCH, QVERIFY2 and the Fixture must live in the test
// function itself. A failed check then returns from that test. Every data function behind it must
// add an "engine" column.
#define OPEN_FIXTURE()                                                                             \
    QFETCH(TestDatabase::Engine, engine);                                                          \
    Fixture fx(engine);                                                                            \
    QVERIFY2(fx.tdb.ok(), qPrintable(fx.tdb.error()));                                             \
    QVERIFY2(fx.connect(), "connect failed")

// Compared character for character with what FakeUi records, including the leading \r\n and
// trailing \t.
const QString kMismatch = QStringLiteral("两次输入的新密码不一样,请确认并重新输入.");
const QString kWrongCurrent = QStringLiteral("\r\n当前密码验证失败,请确认并重新输入.\t");
const QString kChanged = QStringLiteral("\r\n密码更改成功! 下次登陆时请使用新密码.\t");

} // namespace

class TstLogin : public QObject {
    Q_OBJECT
private slots:
    // Makes the password change started by CurrentOperator->ChangePassword open the real
    // TPasswordChangerFrm, which changePasswordFlow drives. cleanupTestCase sets an empty factory
    // again.
    void initTestCase() {
        SetPasswordChangerFactory([]() -> std::unique_ptr<IPasswordChanger> {
            return std::make_unique<TPasswordChangerFrm>();
        });
    }
    void cleanupTestCase() { SetPasswordChangerFactory({}); }

    void opening_data();
    void opening();
    void attempt_data();
    void attempt();
    // addEngineRows supplies just the engine column, which is all OPEN_FIXTURE fetches.
    void earlierAttemptCarriesNothing_data() { addEngineRows(); }
    void earlierAttemptCarriesNothing();
    void cancelChangesNothing_data() { addEngineRows(); }
    void cancelChangesNothing();

    void passwordDialog();
    void changePasswordFlow_data() { addEngineRows(); }
    void changePasswordFlow();
};

// The drop-down lists every operator but "sa"; the text is the remembered name, else "sa".
void TstLogin::opening_data() {
    QTest::addColumn<TestDatabase::Engine>("engine");
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QString>("text");
    for (const auto& [name, e] : engineList()) {
        // A null QByteArray means no cfg.ini is written at all. This differs from the rows whose
        // file exists but has no usable LastLoginId.
        QTest::newRow(name + " no cfg.ini") << e << QByteArray() << "sa";
        QTest::newRow(name + " no LastLoginId") << e << QByteArray("[db]\r\nproviderIdx=1\r\n")
                                                << "sa";
        QTest::newRow(name + " empty LastLoginId") << e << QByteArray("[Login]\r\nLastLoginId=\r\n")
                                                   << "sa";
        QTest::newRow(name + " remembered") << e << QByteArray("[Login]\r\nLastLoginId=li\r\n")
                                            << "li";
    }
}

void TstLogin::opening() {
    QFETCH(QByteArray, ini);
    QFETCH(QString, text);
    OPEN_FIXTURE();
    if (!ini.isNull()) writeAll(fx.home.filePath("cfg.ini"), ini);
    // wang has an empty password, to show that such a row is still listed.
    fx.addOperator("li", "pw");
    fx.addOperator("wang", "");
    TLoginFrm dlg;
    QCOMPARE(dlg.windowTitle(), QStringLiteral("登陆"));
    // Without a close button, the title bar offers no way around the OK and cancel paths tested
    // below.
    QVERIFY(!(dlg.windowFlags() & Qt::WindowCloseButtonHint));
    QVERIFY(dlg.edtLoginId1->isEditable());
    QCOMPARE(dlg.edtLoginId1->currentText(), text);
    QStringList items;
    for (int i = 0; i < dlg.edtLoginId1->count(); ++i) items << dlg.edtLoginId1->itemText(i);
    // Sorted first, so the order in which the dialog fills the list does not matter.
    items.sort();
    QCOMPARE(items, QStringList({"li", "wang"}));
    QCOMPARE(dlg.edtPassword1->echoMode(), QLineEdit::Password);
}

void TstLogin::attempt_data() {
    QTest::addColumn<TestDatabase::Engine>("engine");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("ok");
    for (const auto& [n, e] : engineList()) {
        // Names and passwords must match exactly. Case ("SA", "pw1") and a trailing blank both
        // make the attempt fail.
        QTest::newRow(n + " sa, empty password") << e << "sa" << "" << true;
        QTest::newRow(n + " sa, a password") << e << "sa" << "x" << false;
        QTest::newRow(n + " li") << e << "li" << "Pw1" << true;
        QTest::newRow(n + " li, other case") << e << "li" << "pw1" << false;
        QTest::newRow(n + " li, trailing blank") << e << "li" << "Pw1 " << false;
        QTest::newRow(n + " li, empty") << e << "li" << "" << false;
        // An operator stored with an empty password logs in with an empty edit, and only with it.
        QTest::newRow(n + " empty password row") << e << "wang" << "" << true;
        QTest::newRow(n + " empty password row, a password") << e << "wang" << "Pw1" << false;
        QTest::newRow(n + " no such row") << e << "nobody" << "" << false;
        QTest::newRow(n + " SA is not sa") << e << "SA" << "" << false;
        QTest::newRow(n + " empty name") << e << "" << "" << false;
    }
}

// OK closes only with a matching pair; then CurrentOperator is that operator, the name is
// remembered and a plain stored password has become a hash. A failure keeps the dialog open
// with the password selected and says nothing.
void TstLogin::attempt() {
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(bool, ok);
    OPEN_FIXTURE();
    fx.addOperator("li", "Pw1");
    fx.addOperator("wang", "");
    FakeUi ui;
    TLoginFrm dlg;
    dlg.show();
    // The window must be exposed before focus can land on it; the focus check at 161 relies on
    // that.
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    dlg.edtLoginId1->setEditText(name);
    dlg.edtPassword1->setText(password);
    dlg.OkBtn1->click();
    QVERIFY(ui.shown.isEmpty());
    if (ok) {
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QVERIFY(!dlg.isVisible());
        QCOMPARE(CurrentOperator->LoginId, name);
        QCOMPARE(TConfiger::LastLoginId(), name);
        QVERIFY(IsPasswordHash(fx.stored(name)));
        QVERIFY(PasswordMatches(fx.stored(name), password));
    } else {
        QVERIFY(dlg.isVisible());
        QVERIFY(CurrentOperator->LoginId.isEmpty());
        // No cfg.ini was written in this test, so its absence shows a failed attempt remembered no
        // name.
        QVERIFY(!QFile::exists(fx.home.filePath("cfg.ini")));
        QCOMPARE(QApplication::focusWidget(), dlg.edtPassword1);
        // The whole password is selected, so typing again replaces it. For an empty password the
        // selection is empty too.
        QCOMPARE(dlg.edtPassword1->selectedText(), password);
    }
}

// A failed attempt for li leaves nothing behind: li's password typed for a name without a
// row must not log in.
void TstLogin::earlierAttemptCarriesNothing() {
    OPEN_FIXTURE();
    fx.addOperator("li", "Pw1");
    TLoginFrm dlg;
    dlg.show();
    dlg.edtLoginId1->setEditText("li");
    dlg.edtPassword1->setText("wrong");
    dlg.OkBtn1->click();
    QVERIFY(dlg.isVisible());
    // "nobody" has no row. Reusing li's right password checks that the first attempt left no
    // half-loaded operator that this one could borrow.
    dlg.edtLoginId1->setEditText("nobody");
    dlg.edtPassword1->setText("Pw1");
    dlg.OkBtn1->click();
    QVERIFY(dlg.isVisible());
    QVERIFY(CurrentOperator->LoginId.isEmpty());
}

void TstLogin::cancelChangesNothing() {
    OPEN_FIXTURE();
    // Loaded before the dialog, so a cancelled login must leave this operator in place rather than
    // clear it.
    CurrentOperator->Load("sa");
    TLoginFrm dlg;
    whenModal([](QWidget* w) {
        auto* d = qobject_cast<TLoginFrm*>(w);
        QVERIFY(d);
        // The name is typed but never confirmed, so it must not reach CurrentOperator or cfg.ini.
        d->edtLoginId1->setEditText("sa");
        QTest::keyClick(d, Qt::Key_Escape);
    });
    QCOMPARE(dlg.exec(), int(QDialog::Rejected));
    QCOMPARE(CurrentOperator->LoginId, QStringLiteral("sa"));
    QVERIFY(!QFile::exists(fx.home.filePath("cfg.ini")));
}

// The dialog's own check: differing new passwords are refused with the plain box, both new
// edits emptied and the focus on the first; the current password stays.
void TstLogin::passwordDialog() {
    FakeUi ui;
    TPasswordChangerFrm dlg;
    QCOMPARE(dlg.windowTitle(), QStringLiteral("更改密码"));
    // The user id edit is disabled, so only SetUserId can set it.
    dlg.SetUserId("li");
    QCOMPARE(dlg.UserId(), QStringLiteral("li"));
    QVERIFY(!dlg.edtUserId1->isEnabled());
    for (QLineEdit* e : {dlg.edtPassword1, dlg.edtNewPassword1, dlg.edtNewPassword2})
        QCOMPARE(e->echoMode(), QLineEdit::Password);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    dlg.edtPassword1->setText("old");
    dlg.edtNewPassword1->setText("new");
    // The two new passwords differ only in case, so the equality check is case-sensitive.
    dlg.edtNewPassword2->setText("New");
    dlg.OkBtn1->click();
    QVERIFY(dlg.isVisible());
    QCOMPARE(ui.shown.size(), 1);
    QCOMPARE(ui.shown[0].kind, IMessageUi::Kind::Plain);
    QCOMPARE(ui.shown[0].text, kMismatch);
    QVERIFY(dlg.edtNewPassword1->text().isEmpty() && dlg.edtNewPassword2->text().isEmpty());
    // The current password edit is not cleared by the refusal.
    QCOMPARE(dlg.PrePasswd(), QStringLiteral("old"));
    QCOMPARE(QApplication::focusWidget(), dlg.edtNewPassword1);
    dlg.edtNewPassword1->setText("");
    dlg.edtNewPassword2->setText("");
    dlg.OkBtn1->click(); // empty new passwords are allowed
    QVERIFY(!dlg.isVisible());
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QCOMPARE(dlg.NewPasswd(), QString());
}

// 更改密码 through the real dialog: a wrong current password brings the dialog back with what
// was typed; a right one saves; the next change needs the new password as the current one.
void TstLogin::changePasswordFlow() {
    OPEN_FIXTURE();
    fx.addOperator("li", "old");
    CurrentOperator->Load("li");
    FakeUi ui;
    QStringList steps;
    // The inner whenModal is registered before OK is pressed on the first dialog. It is then ready
    // for the dialog that comes back after the wrong-current message, carrying the typed values.
    whenModal([&](QWidget* w) {
        QCOMPARE(child<QLineEdit>(w, "edtUserId1")->text(), QStringLiteral("li"));
        fill(w, "edtPassword1", "wrong");
        fill(w, "edtNewPassword1", "n1");
        fill(w, "edtNewPassword2", "n1");
        steps << "wrong current";
        whenModal([&](QWidget* again) {
            QCOMPARE(child<QLineEdit>(again, "edtPassword1")->text(), QStringLiteral("wrong"));
            fill(again, "edtPassword1", "old");
            steps << "right current";
            press(again, "OkBtn1");
        });
        press(w, "OkBtn1");
    });
    // Blocks while the modal callbacks above drive the dialog twice, and returns after the second
    // OK.
    CurrentOperator->ChangePassword();
    QCOMPARE(steps, QStringList({"wrong current", "right current"}));
    // One message per round: the refusal first, then the success message.
    QCOMPARE(ui.texts(), QStringList({kWrongCurrent, kChanged}));
    QVERIFY(PasswordMatches(fx.stored("li"), "n1"));
    // The in-memory operator is updated as well, so the next change is checked against n1 rather
    // than the old password.
    QVERIFY(PasswordMatches(CurrentOperator->Password, "n1"));

    // The old password no longer counts as the current one.
    ui.shown.clear();
    whenModal([&](QWidget* w) {
        fill(w, "edtPassword1", "old");
        fill(w, "edtNewPassword1", "n2");
        fill(w, "edtNewPassword2", "n2");
        // The dialog that comes back after the refusal is cancelled, so this round saves nothing.
        whenModal([&](QWidget* again) { press(again, "CancelBtn1"); });
        press(w, "OkBtn1");
    });
    CurrentOperator->ChangePassword();
    // Only the refusal appears; there is no success message, and the stored password is still n1.
    QCOMPARE(ui.texts(), QStringList({kWrongCurrent}));
    QVERIFY(PasswordMatches(fx.stored("li"), "n1"));
}

// QTEST_MAIN creates the QApplication the widgets need. The moc include is required because
// TstLogin, a Q_OBJECT class, is defined in this .cpp.
QTEST_MAIN(TstLogin)
#include "tst_login.moc"
