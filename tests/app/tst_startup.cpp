// Start-up spine: the helpers every window uses, the splash, the event guard, the connection
// loop driven through the real connection dialog, and the exit steps.
#include "app/DBConfig.h"
#include "app/Splash.h"
#include "app/Startup.h"
#include "data/Database.h"
#include "data/Errors.h"
#include "data/KeyValue.h"
#include "data/kxPaths.h"
#include "data/Product.h"
#include "data/RecordSet.h"
#include "db/Schema.h"
#include "forms/Guard.h"
#include "support/FakeUi.h"
#include "support/Modal.h"
#include "support/TestFiles.h"
#include "support/Widgets.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The connection dialog's OK with the provider list set to `provider`.
void pressOkWithProvider(QWidget* dlg, int provider) {
    // The provider index is set before OK is pressed, so the dialog's OK handler reads the chosen
    // provider when the button fires.
    choose(dlg, "ComboBox1", provider);
    press(dlg, "Button1");
}

// Target whose User events throw. Because main creates a TApplication, sendEvent passes through
// its guard, and the test can see what the guard does with an AppError and with a SilentAbort.
// Every other event goes to QObject::event.
class Throwing : public QObject {
public:
    // When true, the User event throws SilentAbort instead of an AppError carrying a message.
    bool silent = false;
    bool event(QEvent* e) override {
        if (e->type() == QEvent::User) {
            if (silent) throw SilentAbort();
            throw AppError(QStringLiteral("出错了"));
        }
        return QObject::event(e);
    }
};

} // namespace

// Each test gets a fresh TempHome from init and drops it in cleanup. Files written under it, such
// as cfg.ini, therefore never carry over from one test or data row to the next.
class TstStartup : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void showInfoAndConfirmDelete_data();
    void showInfoAndConfirmDelete();
    void productBuild_data();
    void productBuild();
    void splashHints();
    void guardReportsAndSwallows();
    void connectLoopRetriesUntilConnected();
    void connectLoopCancelled();
    void exitStepsDisconnect();
    void qtTextsInChinese();

private:
    std::unique_ptr<TempHome> home_;
};

void TstStartup::init() { home_ = std::make_unique<TempHome>(); }

void TstStartup::cleanup() { home_.reset(); }

// Each row pairs a subject with the scripted answer and the exact box text expected. An empty
// subject is shown as 当前记录 in the prompt. The result is true only when the answer is Ok.
void TstStartup::showInfoAndConfirmDelete_data() {
    QTest::addColumn<QString>("subject");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("result");
    QTest::newRow("empty subject") << "" << int(IMessageUi::Ok) << "\r您确定要删除 当前记录 吗?\t\t" << true;
    QTest::newRow("named, cancelled") << "王小明" << int(IMessageUi::Cancel) << "\r您确定要删除 王小明 吗?\t\t"
                                      << false;
}

void TstStartup::showInfoAndConfirmDelete() {
    QFETCH(QString, subject);
    QFETCH(int, answer);
    QFETCH(QString, text);
    QFETCH(bool, result);
    FakeUi ui;
    // The one queued answer is consumed by ConfirmDelete; its result follows from that answer
    // alone.
    ui.answers << answer;
    QCOMPARE(ConfirmDelete(subject), result);
    QCOMPARE(ui.shown[0].title, QStringLiteral("警告"));
    QCOMPARE(ui.shown[0].text, text);
    QCOMPARE(ui.shown[0].buttons, int(IMessageUi::Ok | IMessageUi::Cancel));
    // ShowInfo frames its text with \r\n before and a tab after. The delete prompt uses a single
    // \r and two tabs.
    ShowInfo("hello");
    QCOMPARE(ui.shown[1].title, QStringLiteral("信息"));
    QCOMPARE(ui.shown[1].text, QStringLiteral("\r\nhello\t"));
    QCOMPARE(ui.shown[1].buttons, int(IMessageUi::Ok));
}

// A null QByteArray means no cfg.ini is written. Without the file the build string is bare. With a
// file it is wrapped in parentheses, and the publish section's b value, when present, is appended
// after Build120721.
void TstStartup::productBuild_data() {
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QString>("build");
    QTest::newRow("no cfg.ini") << QByteArray() << "Build120721";
    QTest::newRow("b=SP1") << QByteArray("[publish]\r\nb=SP1\r\n") << "(Build120721SP1)";
    QTest::newRow("no b") << QByteArray("[db]\r\nproviderIdx=1\r\n") << "(Build120721)";
}

void TstStartup::productBuild() {
    QFETCH(QByteArray, ini);
    QFETCH(QString, build);
    // isNull, not isEmpty, separates "write no file" from "write an empty file".
    if (!ini.isNull()) {
        writeAll(home_->filePath("cfg.ini"), ini);
    }
    // Fills the global Product strings compared below, so it must run after cfg.ini is in place.
    SetProductIdentity();
    QCOMPARE(ProductBuild, build);
    QCOMPARE(ProductTitle, QStringLiteral("澄屿空调客服管理系统"));
    QCOMPARE(ProductVersion, QStringLiteral("单机版 1.51.120721"));
    QCOMPARE(ProductCode, QStringLiteral("CORVANESA"));
}

// A non-empty ShowHint replaces the hint. An empty one appends a dot to the current hint: "请稍候..."
// becomes "请稍候....".
void TstStartup::splashHints() {
    TSplashFrm splash;
    QCOMPARE(splash.size(), QSize(386, 271));
    QCOMPARE(splash.hint(), QStringLiteral("正在创建数据连接..."));
    splash.ShowHint(QStringLiteral("正在连接数据库,请稍候..."));
    QCOMPARE(splash.hint(), QStringLiteral("正在连接数据库,请稍候..."));
    splash.ShowHint(QString());
    QCOMPARE(splash.hint(), QStringLiteral("正在连接数据库,请稍候...."));
    auto* label = child<QLabel>(&splash, "Label1");
    QVERIFY(label);
    QCOMPARE(label->pos(), QPoint(5, 207));
}

void TstStartup::guardReportsAndSwallows() {
    FakeUi ui;
    Throwing target;
    QEvent e(QEvent::User);
    // false because the guard catches the throw instead of letting it unwind out of sendEvent.
    QCOMPARE(QCoreApplication::sendEvent(&target, &e), false);
    QCOMPARE(ui.shown.size(), 1);
    QCOMPARE(ui.shown[0].text, QStringLiteral("出错了"));
    target.silent = true;
    QCoreApplication::sendEvent(&target, &e);
    QCOMPARE(ui.shown.size(), 1); // the silent abort shows nothing
    QString seen;
    // With a handler set, the guard passes the AppError message to it.
    SetUnhandledErrorHandler([&](const QString& m) { seen = m; });
    target.silent = false;
    QCoreApplication::sendEvent(&target, &e);
    QCOMPARE(seen, QStringLiteral("出错了"));
    // Cleared so the guard never calls this lambda after `seen` has gone out of scope.
    SetUnhandledErrorHandler({});
}

// No cfg.ini: the server provider with no saved string fails; the user switches to the
// default database file and connects.
void TstStartup::connectLoopRetriesUntilConnected() {
    QString error;
    // The default database file must exist so that provider 1, chosen in the second dialog, can
    // connect.
    QVERIFY2(createSqliteDatabase(DefaultDatabasePath(), &error), qPrintable(error));
    FakeUi ui;
    TDatabase db;
    int dialogs = 0;
    // First dialog: OK without changing anything (fails again); second: choose the file.
    whenModal([&](QWidget* dlg) {
        ++dialogs;
        // One failure box precedes each dialog: the first comes from the start-up attempt, the
        // second from OK with provider 0 failing again.
        QCOMPARE(ui.shown.size(), 1);
        pressOkWithProvider(dlg, 0);
        // Registered from inside the first handler, so it catches the next modal dialog, not the
        // one being handled.
        whenModal([&](QWidget* dlg2) {
            ++dialogs;
            QCOMPARE(ui.shown.size(), 2);
            pressOkWithProvider(dlg2, 1);
        });
    });
    QVERIFY(ConnectAtStart(db));
    QVERIFY(db.Connected());
    QCOMPARE(dialogs, 2);
    QCOMPARE(ui.shown.size(), 2);
    for (const auto& b : ui.shown) QVERIFY(b.text.startsWith("\r\n连接时失败,提示如下:\r\n"));
    QVERIFY(db.GetDataSource().endsWith("corvane.db"));
}

void TstStartup::connectLoopCancelled() {
    FakeUi ui;
    TDatabase db;
    // Button2 cancels the dialog. ConnectAtStart then gives up after the single failure box.
    whenModal([&](QWidget* dlg) { press(dlg, "Button2"); });
    QVERIFY(!ConnectAtStart(db));
    QCOMPARE(ui.shown.size(), 1);
    QVERIFY(!QFile::exists(home_->filePath("cfg.ini"))); // nothing written
}

void TstStartup::exitStepsDisconnect() {
    QString error;
    QVERIFY(createSqliteDatabase(DefaultDatabasePath(), &error));
    // Data layer first, then project layer; they are finalised in reverse order at the end.
    InitDataLayer();
    InitProjectLayer();
    QVERIFY(GlobalDatabase->Connect(
        "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + DefaultDatabasePath() +
        ";Jet OLEDB:Database Password=moonrake;Persist Security Info=True"));
    // Turns on the feedback prompt so that closing the main window calls showFeedbackForm.
    KeyValues->SetFeedbackPrompt(true);
    // The feedback form comes once, after the main window hides, and before the plan's backup,
    // which still has the connection.
    QStringList steps;
    // Cleared before w is destroyed, so a hook never reads a dangling pointer.
    QWidget* main = nullptr;
    exitHooks().showFeedbackForm = [&] { steps << (main && main->isVisible() ? "feedback, main shown" : "feedback"); };
    exitHooks().autoBackup = [&] { steps << (GlobalDatabase->Connected() ? "backup" : "backup, disconnected"); };
    {
        TmainFrm w;
        main = &w;
        w.show();
        // Closing the main window runs the exit steps recorded by the hooks.
        QVERIFY(w.close());
        QVERIFY(!w.isVisible());
        main = nullptr;
    }
    QCOMPARE(steps, (QStringList{"feedback", "backup"}));
    QVERIFY(!GlobalDatabase->Connected());
    // Resets the hooks so their lambdas, which capture locals, are not called after this test.
    exitHooks() = {};
    FinalizeProjectLayer();
    FinalizeDataLayer();
    // Finalising nulls all three globals.
    QVERIFY(!GlobalDatabase && !ScratchRecordSet && !KeyValues);
}

// The program's own application object, so events pass through its guard.
// Qt's own captions (standard buttons, edit menus, file dialogs) come in Chinese.
void TstStartup::qtTextsInChinese() {
    // Installs Qt's own translations on the application, so translate() returns the Chinese texts.
    LoadQtTranslations(*qApp);
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("取消"));
    QCOMPARE(QCoreApplication::translate("QLineEdit", "&Paste"), QStringLiteral("粘贴(&P)"));
}

int main(int argc, char** argv) {
    // QTest::qExec runs every private slot of t, with init before each and cleanup after each.
    TApplication app(argc, argv);
    TstStartup t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_startup.moc"
