// The connection dialog with real widgets: loading the settings into the controls, the file
// page's default switch, Enter as a move to the next field, saving with OK, a bad port, Esc.
#include "app/DBConfig.h"
#include "data/Configer.h"
#include "data/Gbk.h"
#include "data/IniFile.h"
#include "data/kxPaths.h"
#include "data/Scramble.h"
#include "support/FakeUi.h"
#include "support/Modal.h"
#include "support/TestFiles.h"
#include "support/Widgets.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A settings file as it sits on disk: CR LF line ends, the server name in GBK, and both passwords
// and the file path passed through ScrambleString. providerIdx=1 and defaultCon=0 select the file
// page with its fields unlocked. loadFillsControls expects the controls to show the plain texts,
// and it and badPortSavesNothing compare the file byte for byte afterwards to prove the dialog
// wrote nothing.
const QByteArray savedFile =
    "[db]\r\nmssqlServer=" + toGbk("服务器甲") +
    "\r\nmssqlPort=1433\r\nmssqlDb=crm\r\nmssqlUser=sa\r\nmssqlPw=" + ScrambleString("密码") +
    "\r\njetfile=" + ScrambleString("/data/客户.db") +
    "\r\njetUser=admin\r\njetPw=" + ScrambleString("jp") +
    "\r\ndipUrl=http://dip.example/q\r\ndipUser=u1\r\nproviderIdx=1\r\n"
    "defaultCon=0\r\n";

} // namespace

// Each slot gets a new TempHome from init and loses it in cleanup. Tests that expect no settings
// file at the start, such as freshInstallShowsServerPage and escCancels, depend on that.
class TstDbConfig : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void layoutAndTexts();
    void loadFillsControls();
    void freshInstallShowsServerPage();
    void providerSelectsPage_data();
    void providerSelectsPage();
    void defaultSwitchLocksFileFields_data();
    void defaultSwitchLocksFileFields();
    void enterMovesToNextControl_data();
    void enterMovesToNextControl();
    void fileButtonAsksForFile();
    void okSavesEverything();
    void okWithSmartConnectRemovesAlias();
    void badPortSavesNothing_data();
    void badPortSavesNothing();
    void escCancels();

private:
    std::unique_ptr<TempHome> home_;
};

// QtTest calls init before every slot and cleanup after it. A failing QVERIFY here fails that slot
// before its body runs.
void TstDbConfig::init() {
    home_ = std::make_unique<TempHome>();
    QVERIFY(home_->isValid());
}

void TstDbConfig::cleanup() { home_.reset(); }

// The dialog has a fixed size, since its minimum equals its maximum, and an empty title. Labels
// are gathered from every QLabel child whatever page it sits on, so a label is found even on a
// hidden page.
void TstDbConfig::layoutAndTexts() {
    TDBConfigFrm dlg;
    QVERIFY(!dlg.isVisible()); // created hidden
    QCOMPARE(dlg.size(), QSize(516, 368));
    QCOMPARE(dlg.minimumSize(), dlg.maximumSize());
    QVERIFY(dlg.windowTitle().isEmpty());

    QStringList labels;
    for (QLabel* l : dlg.findChildren<QLabel*>())
        labels << l->text();
    for (const char* text :
         {"注意，程序无法正常连接到指定的数据库。",
          "1.单机版用户，请检查数据库文件是否存在或者已被破坏；",
          "2.网络版用户，请检查网络是否畅通以及数据库服务器是否启动。",
          "另外，请检查以下连接参数是否正确：", "提供者", "服务器", "端口", "数据库名", "登陆名",
          "密 码", "数据库文件:", "用户名:", "密码:", "DIP地址", "DIP用户"})
        QVERIFY2(labels.contains(QString::fromUtf8(text)), text);
    // The && checks that Image1 exists before its pixmap is read, so a missing image fails the
    // check instead of dereferencing null.
    QVERIFY(child<QLabel>(&dlg, "Image1") && !child<QLabel>(&dlg, "Image1")->pixmap().isNull());

    auto* combo = child<QComboBox>(&dlg, "ComboBox1");
    QVERIFY(combo);
    QCOMPARE(combo->count(), 3);
    QCOMPARE(combo->itemText(0), QStringLiteral("PostgreSQL 数据库服务器"));
    QCOMPARE(combo->itemText(1), QStringLiteral("SQLite 数据库文件 (单机版)"));
    QCOMPARE(combo->itemText(2), QStringLiteral("DIP 查找 PostgreSQL 服务器"));
    QCOMPARE(child<QPushButton>(&dlg, "Button1")->text(), QStringLiteral("确定(&Y)"));
    QCOMPARE(child<QPushButton>(&dlg, "Button2")->text(), QStringLiteral("取消"));
    QCOMPARE(child<QPushButton>(&dlg, "jetFileButton1")->text(), QStringLiteral("..."));
    QCOMPARE(child<QCheckBox>(&dlg, "CheckBox1")->text(), QStringLiteral("采用智能连接"));
    QCOMPARE(child<QCheckBox>(&dlg, "jetDefaultCheckBox1")->text(), QStringLiteral("使用默认连接"));

    // Both password fields must echo and show '*' as the style's password character. The other
    // eight fields below must show their text as typed.
    for (const char* name : {"mssqlPwEdit1", "jetPwEdit1"}) {
        QLineEdit* pw = child<QLineEdit>(&dlg, name);
        QCOMPARE(pw->echoMode(), QLineEdit::Password);
        QCOMPARE(pw->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, pw),
                 int('*'));
    }
    for (const char* name : {"mssqlServerEdit1", "mssqlPortEdit1", "mssqlDbEdit1", "mssqlUserEdit1",
                             "jetfileEdit1", "jetUserEdit1", "edtDipUrl1", "edtDipUser1"})
        QCOMPARE(child<QLineEdit>(&dlg, name)->echoMode(), QLineEdit::Normal);
}

// Constructing the dialog is enough to load the file; it is never shown. The combo index follows
// providerIdx=1, and the stacked page follows the combo.
void TstDbConfig::loadFillsControls() {
    writeAll(ConfigFilePath(), savedFile);
    TDBConfigFrm dlg;
    QCOMPARE(child<QLineEdit>(&dlg, "mssqlServerEdit1")->text(), QStringLiteral("服务器甲"));
    QCOMPARE(child<QLineEdit>(&dlg, "mssqlPortEdit1")->text(), QStringLiteral("1433"));
    QCOMPARE(child<QLineEdit>(&dlg, "mssqlDbEdit1")->text(), QStringLiteral("crm"));
    QCOMPARE(child<QLineEdit>(&dlg, "mssqlUserEdit1")->text(), QStringLiteral("sa"));
    QCOMPARE(child<QLineEdit>(&dlg, "mssqlPwEdit1")->text(), QStringLiteral("密码"));
    QCOMPARE(child<QLineEdit>(&dlg, "jetfileEdit1")->text(), QStringLiteral("/data/客户.db"));
    QCOMPARE(child<QLineEdit>(&dlg, "jetUserEdit1")->text(), QStringLiteral("admin"));
    QCOMPARE(child<QLineEdit>(&dlg, "jetPwEdit1")->text(), QStringLiteral("jp"));
    QCOMPARE(child<QLineEdit>(&dlg, "edtDipUrl1")->text(), QStringLiteral("http://dip.example/q"));
    QCOMPARE(child<QLineEdit>(&dlg, "edtDipUser1")->text(), QStringLiteral("u1"));
    QVERIFY(!child<QCheckBox>(&dlg, "CheckBox1")->isChecked());
    QVERIFY(!child<QCheckBox>(&dlg, "jetDefaultCheckBox1")->isChecked());
    QCOMPARE(child<QComboBox>(&dlg, "ComboBox1")->currentIndex(), 1);
    QCOMPARE(child<QStackedWidget>(&dlg, "Notebook1")->currentIndex(), 1);
    QVERIFY(dlg.configer());
    QCOMPARE(dlg.configer()->ProviderIdx, 1);
    QCOMPARE(dlg.GetConnectionString(), QString()); // never saved: no ConnStr
    QCOMPARE(readAll(ConfigFilePath()), savedFile); // opening writes nothing
}

// With no settings file the dialog starts on the server page with port 5432, and the default box
// is ticked, so the file field is locked. Constructing the dialog must not create the file.
void TstDbConfig::freshInstallShowsServerPage() {
    TDBConfigFrm dlg;
    QCOMPARE(child<QComboBox>(&dlg, "ComboBox1")->currentIndex(), 0);
    QCOMPARE(child<QStackedWidget>(&dlg, "Notebook1")->currentIndex(), 0);
    QCOMPARE(child<QLineEdit>(&dlg, "mssqlPortEdit1")->text(), QStringLiteral("5432"));
    QVERIFY(child<QCheckBox>(&dlg, "jetDefaultCheckBox1")->isChecked());
    QVERIFY(!child<QLineEdit>(&dlg, "jetfileEdit1")->isEnabled());
    QVERIFY(!QFile::exists(ConfigFilePath()));
}

void TstDbConfig::providerSelectsPage_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("control"); // a control on that page
    QTest::newRow("server") << 0 << "mssqlServerEdit1";
    QTest::newRow("file") << 1 << "jetfileEdit1";
    QTest::newRow("dip") << 2 << "edtDipUrl1";
}

void TstDbConfig::providerSelectsPage() {
    QFETCH(int, index);
    QFETCH(QString, control);
    TDBConfigFrm dlg;
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    auto* combo = child<QComboBox>(&dlg, "ComboBox1");
    // Moving to another index first makes sure the change is signalled even when the dialog
    // already starts on index. For example, index 0 goes 1 then 0, and index 2 goes 0 then 2.
    combo->setCurrentIndex((index + 1) % 3);
    combo->setCurrentIndex(index);
    auto* pages = child<QStackedWidget>(&dlg, "Notebook1");
    QCOMPARE(pages->currentIndex(), index);
    QVERIFY(pages->currentWidget()->isAncestorOf(child<QLineEdit>(&dlg, control)));
    QVERIFY(child<QLineEdit>(&dlg, control)->isVisible());
}

void TstDbConfig::defaultSwitchLocksFileFields_data() {
    QTest::addColumn<bool>("stored");
    QTest::newRow("stored ticked") << true;
    QTest::newRow("stored unticked") << false;
}

// A locked field also takes the button face colour as its Base colour. The face != window check
// makes sure the two states can be told apart. Clicking twice proves the switch works in both
// directions and returns to the stored state.
void TstDbConfig::defaultSwitchLocksFileFields() {
    QFETCH(bool, stored);
    writeAll(ConfigFilePath(), stored ? "[db]\r\ndefaultCon=1\r\n" : "[db]\r\ndefaultCon=0\r\n");
    TDBConfigFrm dlg;
    auto* box = child<QCheckBox>(&dlg, "jetDefaultCheckBox1");
    const QColor face = dlg.palette().color(QPalette::Button);
    const QColor window = dlg.palette().color(QPalette::Base);
    QVERIFY(face != window);

    auto check = [&](bool ticked) {
        QCOMPARE(box->isChecked(), ticked);
        for (const char* name : {"jetfileEdit1", "jetUserEdit1", "jetPwEdit1"}) {
            QLineEdit* e = child<QLineEdit>(&dlg, name);
            QCOMPARE(e->isEnabled(), !ticked);
            QCOMPARE(e->palette().color(QPalette::Base), ticked ? face : window);
        }
        QCOMPARE(child<QPushButton>(&dlg, "jetFileButton1")->isEnabled(), !ticked);
    };
    check(stored);
    box->click();
    check(!stored);
    box->click();
    check(stored);
}

// Each row picks the combo page first, so from and to are visible controls on that page.
void TstDbConfig::enterMovesToNextControl_data() {
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::newRow("server to port") << 0 << "mssqlServerEdit1"
                                    << "mssqlPortEdit1";
    QTest::newRow("port to database") << 0 << "mssqlPortEdit1"
                                      << "mssqlDbEdit1";
    QTest::newRow("password to smart box") << 0 << "mssqlPwEdit1"
                                           << "CheckBox1";
    QTest::newRow("smart box to OK") << 0 << "CheckBox1"
                                     << "Button1";
    QTest::newRow("list to first field") << 2 << "ComboBox1"
                                         << "edtDipUrl1";
    QTest::newRow("dip address to user") << 2 << "edtDipUrl1"
                                         << "edtDipUser1";
    // No settings file exists in this test, so the default box starts ticked and the three file
    // fields and their button are disabled. Enter must therefore pass over them straight to OK.
    QTest::newRow("default box skips locked fields") << 1 << "jetDefaultCheckBox1"
                                                     << "Button1";
}

// Enter must only move the focus. The dialog stays open with result 0, no message is shown, and no
// settings file is written.
void TstDbConfig::enterMovesToNextControl() {
    QFETCH(int, page);
    QFETCH(QString, from);
    QFETCH(QString, to);
    FakeUi ui;
    TDBConfigFrm dlg;
    child<QComboBox>(&dlg, "ComboBox1")->setCurrentIndex(page);
    dlg.show();
    // setFocus only takes effect in an active window. Without this, focusWidget would not report
    // start and the comparison below would fail.
    QApplication::setActiveWindow(&dlg);
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    QWidget* start = child<QWidget>(&dlg, from);
    QVERIFY(start);
    start->setFocus();
    QCOMPARE(QApplication::focusWidget(), start);
    QTest::keyClick(start, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget()->objectName(), to);
    QVERIFY(dlg.isVisible()); // Enter did not close the dialog
    QCOMPARE(dlg.result(), 0);
    QVERIFY(ui.shown.isEmpty());
    QVERIFY(!QFile::exists(ConfigFilePath()));
}

// FakeUi answers the file chooser from fileAnswers. The second click finds no answer queued, which
// the dialog treats as a cancelled chooser.
void TstDbConfig::fileButtonAsksForFile() {
    writeAll(ConfigFilePath(), "[db]\r\nproviderIdx=1\r\ndefaultCon=0\r\n");
    FakeUi ui;
    TDBConfigFrm dlg;
    auto* button = child<QPushButton>(&dlg, "jetFileButton1");
    ui.fileAnswers << "/srv/客户.db";
    button->click();
    QCOMPARE(child<QLineEdit>(&dlg, "jetfileEdit1")->text(), QStringLiteral("/srv/客户.db"));
    button->click(); // cancelled: the path stays
    QCOMPARE(child<QLineEdit>(&dlg, "jetfileEdit1")->text(), QStringLiteral("/srv/客户.db"));
}

// Every field on every page is changed, so each one must reach the file. Reading it back through a
// new TConfiger checks the stored form, and the ConnectTo entry, keyed by server name, must hold
// the server and the port.
void TstDbConfig::okSavesEverything() {
    FakeUi ui;
    TDBConfigFrm dlg;
    whenModal([](QWidget* w) {
        fill(w, "mssqlServerEdit1", "S1");
        fill(w, "mssqlPortEdit1", "1500");
        fill(w, "mssqlDbEdit1", "客服");
        fill(w, "mssqlUserEdit1", "u");
        fill(w, "mssqlPwEdit1", "密\t码");
        // A fresh install starts with the default box ticked. Pressing it unlocks the file fields
        // so they can be filled, and the saved DefaultCon becomes false.
        press(w, "jetDefaultCheckBox1");
        fill(w, "jetfileEdit1", "/x/f.db");
        fill(w, "jetUserEdit1", "ju");
        fill(w, "jetPwEdit1", "jpw");
        fill(w, "edtDipUrl1", "http://d");
        fill(w, "edtDipUser1", "du");
        // The server provider is chosen last, so the saved connection string is the server one
        // built from these fields.
        choose(w, "ComboBox1", 0);
        press(w, "Button1");
    });
    QCOMPARE(dlg.exec(), int(QDialog::Accepted));
    QVERIFY(ui.shown.isEmpty());

    TConfiger saved;
    QCOMPARE(saved.MssqlServer, QStringLiteral("S1"));
    QCOMPARE(saved.MssqlPort, 1500);
    QCOMPARE(saved.MssqlDb, QStringLiteral("客服"));
    QCOMPARE(saved.MssqlUser, QStringLiteral("u"));
    // The tab inside the password must survive both the scrambling and the file format unchanged.
    QCOMPARE(saved.MssqlPw, QStringLiteral("密\t码"));
    QCOMPARE(saved.JetFile, QStringLiteral("/x/f.db"));
    QCOMPARE(saved.JetUser, QStringLiteral("ju"));
    QCOMPARE(saved.JetPw, QStringLiteral("jpw"));
    QCOMPARE(saved.DipUrl, QStringLiteral("http://d"));
    QCOMPARE(saved.DipUser, QStringLiteral("du"));
    QCOMPARE(saved.ProviderIdx, 0);
    QCOMPARE(saved.DefaultCon, false);
    const QString expected = TConfiger::ServerConnectionString("u", "密\t码", "客服", "S1");
    QCOMPARE(saved.GetConnectionString(), expected);
    QCOMPARE(dlg.GetConnectionString(), expected);
    IniFile ini(ConfigFilePath());
    QVERIFY(ini.load());
    QCOMPARE(ini.readString("ConnectTo", "S1"), QStringLiteral("DBMSSOCN,S1,1500"));
}

// With the smart-connect box ticked, OK removes the ConnectTo alias the file already held for the
// server, here S1.
void TstDbConfig::okWithSmartConnectRemovesAlias() {
    writeAll(ConfigFilePath(), "[db]\r\nmssqlServer=S1\r\nmssqlPort=1500\r\n"
                               "[ConnectTo]\r\nS1=DBMSSOCN,S1,1500\r\n");
    FakeUi ui;
    TDBConfigFrm dlg;
    whenModal([](QWidget* w) {
        QVERIFY(!child<QCheckBox>(w, "CheckBox1")->isChecked());
        press(w, "CheckBox1");
        press(w, "Button1");
    });
    QCOMPARE(dlg.exec(), int(QDialog::Accepted));
    IniFile ini(ConfigFilePath());
    QVERIFY(ini.load());
    QVERIFY(!ini.hasKey("ConnectTo", "S1"));
}

// Each row is a port text that does not parse as an integer: a word, nothing, and a decimal.
void TstDbConfig::badPortSavesNothing_data() {
    QTest::addColumn<QString>("port");
    QTest::newRow("word") << "abc";
    QTest::newRow("empty") << "";
    QTest::newRow("fraction") << "14.5";
}

// The message is shown, nothing is written, and the dialog still closes with OK.
void TstDbConfig::badPortSavesNothing() {
    QFETCH(QString, port);
    writeAll(ConfigFilePath(), savedFile);
    FakeUi ui;
    TDBConfigFrm dlg;
    whenModal([port](QWidget* w) {
        fill(w, "mssqlServerEdit1", "changed");
        choose(w, "ComboBox1", 0);
        fill(w, "mssqlPortEdit1", port);
        press(w, "Button1");
    });
    QCOMPARE(dlg.exec(), int(QDialog::Accepted));
    // Exactly one message, in this exact format, quoting the text that was typed.
    QCOMPARE(ui.texts(), QStringList({"\r\n'" + port + "' 不是有效的整数.\t"}));
    QCOMPARE(ui.shown[0].title, QStringLiteral("信息"));
    QCOMPARE(readAll(ConfigFilePath()), savedFile);
    // The configer keeps the values loaded from the file and none of the edits. These are the
    // settings a later attempt will use.
    QCOMPARE(dlg.configer()->ProviderIdx, 1); // the next attempt uses the saved settings
    QCOMPARE(dlg.configer()->MssqlServer, QStringLiteral("服务器甲"));
}

// Esc and the Cancel button each reject the same dialog, which is run twice. The server edit made
// before Esc must never reach a file.
void TstDbConfig::escCancels() {
    FakeUi ui;
    TDBConfigFrm dlg;
    whenModal([](QWidget* w) {
        fill(w, "mssqlServerEdit1", "S9");
        QTest::keyClick(w, Qt::Key_Escape);
    });
    QCOMPARE(dlg.exec(), int(QDialog::Rejected));
    whenModal([](QWidget* w) { press(w, "Button2"); });
    QCOMPARE(dlg.exec(), int(QDialog::Rejected));
    QVERIFY(!QFile::exists(ConfigFilePath()));
    QVERIFY(ui.shown.isEmpty());
}

QTEST_MAIN(TstDbConfig)
#include "tst_dbconfig.moc"
