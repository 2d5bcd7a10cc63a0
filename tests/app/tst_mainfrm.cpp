// The main window: status panels, menus filled from the database, the Edit menu copied from
// the list's context menu, rights before administrative windows, re-login, the View toggles,
// the desktop hand-offs, and start-up from the login on.
#include "admin/Backup.h"
#include "admin/Company.h"
#include "admin/Operator.h"
#include "admin/ui/Login.h"
#include "app/main.h"
#include "app/Startup.h"
#include "app/Wiring.h"
#include "customers/ui/Facade.h"
#include "customers/ui/MyClientF.h"
#include "data/Errors.h"
#include "data/KeyValue.h"
#include "data/kxDesktop.h"
#include "data/kxPaths.h"
#include "data/Product.h"
#include "data/RecordSet.h"
#include "forms/Guard.h"
#include "forms/kxMenus.h"
#include "reports/ui/SumFrm.h"
#include "support/FakeDesktop.h"
#include "support/FakeUi.h"
#include "support/Modal.h"
#include "support/TestDb.h"
#include "support/TestFiles.h"
#include "support/Widgets.h"

#include <QActionGroup>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTest>

namespace {

// Logs in through the login dialog that is showing, or cancels it (empty name).
void answerLogin(const QString& name, const QString& password) {
    // whenModal registers this handler ahead of time. Each test here calls answerLogin before the
    // step that opens the login dialog, and the handler runs once that dialog is up.
    whenModal([name, password](QWidget* w) {
        auto* d = qobject_cast<TLoginFrm*>(w);
        // A failed check returns from the handler here, so the dialog is left unanswered and the
        // test fails instead of typing into the wrong window.
        QVERIFY(d);
        // The password is ignored on this path; only the Cancel button is pressed.
        if (name.isEmpty()) {
            d->CancelBtn1->click();
            return;
        }
        d->edtLoginId1->setEditText(name);
        d->edtPassword1->setText(password);
        d->OkBtn1->click();
    });
}

// Company-info dialog that only counts: each getter returns an empty string, each setter does
// nothing, and execute adds one to the caller's counter.
class FakeCompanyDialog : public ICompanyInfoDialog {
public:
    explicit FakeCompanyDialog(int* shown) : shown_(shown) {}
    QString CompanyName() const override { return {}; }
    void SetCompanyName(const QString&) override {}
    QString Lawman() const override { return {}; }
    void SetLawman(const QString&) override {}
    QString Tel() const override { return {}; }
    void SetTel(const QString&) override {}
    QString Address() const override { return {}; }
    void SetAddress(const QString&) override {}
    QString Zip() const override { return {}; }
    void SetZip(const QString&) override {}
    QString Fax() const override { return {}; }
    void SetFax(const QString&) override {}
    QString Profile() const override { return {}; }
    void SetProfile(const QString&) override {}
    void SetOkEnabled(bool) override {}
    // Each call is counted and returns false, so a test can tell exactly how often the company
    // window was asked for.
    bool execute() override {
        ++*shown_;
        return false;
    }

private:
    // The counter lives with the test, not the dialog, because the dialog is released by whoever
    // created it through the factory.
    int* shown_;
};

// The process-wide objects over a fresh SQLite database in a program folder of its own.
struct Fixture {
    // Members are constructed in declaration order, so the program folder exists before the
    // database and is destroyed after it.
    TempHome home;
    TestDatabase tdb{TestDatabase::SQLite};
    bool ok = false;
    Fixture() {
        // Both layers are initialised before connecting; the destructor finalises them in the
        // reverse order.
        InitDataLayer();
        InitProjectLayer();
        // The && stops Connect from running when the test database could not be prepared; ok then
        // stays false and OPEN_FIXTURE reports the error.
        ok = tdb.ok() && GlobalDatabase->Connect(tdb.connectionString());
        if (ok) {
            // The key-value store is replaced only after a successful connection, so each test
            // starts with a fresh TKeyValue2 over this database.
            delete KeyValues;
            KeyValues = new TKeyValue2;
        }
    }
    ~Fixture() {
        // The factory and exit hooks are cleared first because tests install lambdas that capture
        // their own locals by reference; left in place, a later test could call into dead stack
        // variables.
        SetCompanyInfoDialogFactory({});
        exitHooks() = {};
        FinalizeProjectLayer();
        FinalizeDataLayer();
    }
    // Parameters are bound by name, matching the :L, :P style placeholders used by the helpers
    // below.
    void exec(const QString& sql, const TDBParameters& params = {}) {
        GlobalDatabase->Execute(sql, params);
    }
    // Name, contact and note get fixed filler values; only the login, password and rights vary.
    // Rights use the comma-wrapped list form, for example ",10,".
    void addOperator(const QString& loginId, const QString& password, const QString& rights) {
        exec("insert into operator(LoginId,[Password],Name,Contact,[Note],Rights)"
             "values(:L,:P,'n','c','x',:R)",
             {DBParam("L", loginId), DBParam("P", password), DBParam("R", rights)});
    }
    void addReport(int id, int group, const QString& title) {
        exec("insert into report(Id,GrpId,Title)values(:I,:G,:T)",
             {DBParam("I", id), DBParam("G", group), DBParam("T", title)});
    }
    void addLink(const QString& title, const QString& file, const QString& params,
                 const QString& note) {
        // Links always go into group 0, the group the Tools menu lists.
        exec("insert into link(GroupId,Title,lpFile,lpParameters,[Note])values(0,:T,:F,:P,:N)",
             {DBParam("T", title), DBParam("F", file), DBParam("P", params), DBParam("N", note)});
    }
};

// Declares a Fixture named fx and ends the test with the database error when setup failed, so it
// must open each test before fx is used.
#define OPEN_FIXTURE()                                                                             \
    Fixture fx;                                                                                    \
    QVERIFY2(fx.ok, qPrintable(fx.tdb.error()))

// Separators become "-" so whole menus and tool bars can be compared as plain string lists.
QStringList captions(const QList<QAction*>& actions) {
    QStringList out;
    for (QAction* a : actions) out << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return out;
}

// Skips the fixed leading entries a menu always has. For example, T1 starts with five fixed
// entries, so mid(5) leaves only the entries built from the link table.
QList<QAction*> userEntries(QMenu* menu, int fixed) { return menu->actions().mid(fixed); }

using Slot = void (TmainFrm::*)();

// Counts the times a window is shown into a counter of the caller's (the watch dies with the
// window, so the count must live outside it), and optionally closes the window once the
// message loop runs.
class ShowWatch : public QObject {
public:
    // The watched widget is the parent, so the watch is deleted together with the window.
    ShowWatch(QWidget* w, bool closeWhenShown, int* shows = nullptr)
        : QObject(w), close_(closeWhenShown), shows_(shows) {
        w->installEventFilter(this);
    }
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Show) {
            if (shows_) ++*shows_;
            // The close is deferred with a zero-delay timer so the Show finishes first; using the
            // window as the timer's context drops the call if the window is destroyed before it
            // fires.
            if (close_) QTimer::singleShot(0, o, [o]() { static_cast<QWidget*>(o)->close(); });
        }
        // Returning false lets the Show event still reach the window.
        return false;
    }

private:
    bool close_;
    int* shows_;
};

} // namespace

// Registering the member-function pointer type lets it be used as a QTest data column in
// deniedRight_data.
Q_DECLARE_METATYPE(Slot)

class TstMainFrm : public QObject {
    Q_OBJECT
private slots:
    // Runs once before all tests, so the caption checked in layoutAndCaption reflects the product
    // identity set here.
    void initTestCase() { SetProductIdentity(); }

    void layoutAndCaption();
    void statusPanels_data();
    void statusPanels();
    void editMenuCopiesContextMenu();
    void deniedRight_data();
    void deniedRight();
    void deniedRightThroughGuard();
    void reLogin_data();
    void reLogin();
    void viewToggles_data();
    void viewToggles();
    void noReports();
    void reportsFillBothMenus();
    void toolsMenu();
    void desktopHandOffs_data();
    void desktopHandOffs();
    void accessories_data();
    void accessories();
    void startUpCancelledLogin();
    void startUpCompanyPrompt_data();
    void startUpCompanyPrompt();
    void wiredCustomerList();
    void wiredAdministration();
};

void TstMainFrm::layoutAndCaption() {
    OPEN_FIXTURE();
    TmainFrm w;
    // Entries of windows that are not plugged in are there, but disabled.
    for (QAction* a : {w.N38, w.N8, w.N3, w.Excel1, w.N19, w.N5, w.N48, w.N2, w.miTip1, w.N26,
                       w.N30, w.N13, w.N14, w.miCompany1})
        QVERIFY2(!a->isEnabled(), qPrintable(a->objectName()));
    // Plugging in an opener is what enables an entry: N8 was disabled in the loop above and is
    // enabled right after this call.
    w.SetOpener("N8", [](QWidget*) {});
    QVERIFY(w.N8->isEnabled());
    // The whole top-level menu is compared in order, so adding, removing or reordering a menu
    // fails here.
    QCOMPARE(captions(w.MainMenu1->actions()),
             QStringList({"文件(&F)", "编辑(&E)", "视图(&V)", "输出(&O)", "报表(&J)", "工具(&T)",
                          "帮助(&H)"}));
    QCOMPARE(captions(w.F1->actions()),
             QStringList({"公司信息", "操作员及权限", "-", "选项...", "数据备份与恢复",
                          "从 Excel 导入资料", "-", "更改密码", "重新登陆", "-", "退出系统"}));
    QCOMPARE(captions(w.H1->actions()),
             QStringList({"帮助文件", "每日一贴", "常见问题", "-", "自述文件", "最新功能", "-",
                          "浏览作者的网站", "给作者发电子邮件", "在线反馈...", "-", "关于..."}));
    QStringList buttons;
    // widgetForAction yields no QToolButton for separators, so those are recorded as "-"; each
    // button is identified by object name and caption together.
    for (QAction* a : w.ToolBar1->actions())
        if (auto* b = qobject_cast<QToolButton*>(w.ToolBar1->widgetForAction(a)))
            buttons << b->objectName() + ":" + b->text();
        else
            buttons << "-";
    QCOMPARE(buttons, QStringList({"ToolButton1:帮助", "-", "ToolButton3:导出", "ToolButton4:打印",
                                   "ToolButton12:查找", "-", "ToolButton5:新增", "ToolButton6:修改",
                                   "ToolButton7:删除", "-", "ToolButton8:退出系统"}));
    // Panel 1 shows the data source of the connection the fixture opened.
    QCOMPARE(w.StatusPanel(1)->text(), GlobalDatabase->GetDataSource());
    // The caption is checked after show, when the window sets its title.
    w.show();
    QCOMPARE(w.windowTitle(), QStringLiteral("澄屿空调客服管理系统 - 单机版 1.51.120721"));
}

void TstMainFrm::statusPanels_data() {
    QTest::addColumn<int>("barWidth");
    QTest::addColumn<int>("first");
    // Panels 2–4 are fixed at 50 + 50 + 200 = 300, and panel 1 takes what is left: 792 − 300 =
    // 492, 1280 − 300 = 980.
    QTest::newRow("792") << 792 << 492;
    QTest::newRow("1280") << 1280 << 980;
    // With a 250 bar the fixed panels alone exceed the width, and panel 1 is held at 0 rather than
    // going negative.
    QTest::newRow("narrower than the fixed panels") << 250 << 0;
}

void TstMainFrm::statusPanels() {
    QFETCH(int, barWidth);
    QFETCH(int, first);
    OPEN_FIXTURE();
    TmainFrm w;
    w.show();
    // Waiting for exposure lets the initial layout finish, so the resize below is the last one
    // applied.
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.StatusBar1->resize(barWidth, w.StatusBar1->height());
    QCOMPARE(w.StatusPanel(1)->width(), first);
    QCOMPARE(w.StatusPanel(2)->width(), 50);
    QCOMPARE(w.StatusPanel(3)->width(), 50);
    QCOMPARE(w.StatusPanel(4)->width(), 200);
    // Panel 2 starts exactly where panel 1 ends, so the panels sit side by side with no gap.
    QCOMPARE(w.StatusPanel(2)->x(), first);
}

// Every opening of 编辑(&E) shows N1 followed by a copy of the context menu as it is now.
void TstMainFrm::editMenuCopiesContextMenu() {
    OPEN_FIXTURE();
    TmainFrm w;
    QMenu source;
    int added = 0, subHits = 0, radioHits = 0;
    QAction* add = source.addAction("添加", [&] { ++added; });
    // Data and a shortcut are set so the test can check which properties the copies keep: the data
    // survives, the shortcut is dropped.
    add->setData(7);
    add->setShortcut(QKeySequence("Ctrl+N"));
    QAction* tick = source.addAction("显示合计");
    tick->setCheckable(true);
    tick->setChecked(true);
    QAction* off = source.addAction("删除");
    off->setEnabled(false);
    source.addSeparator();
    QMenu* sub = source.addMenu("导出");
    sub->addAction("导出到 Excel", [&] { ++subHits; })->setData(42);
    // A group of two checkable entries behaves as a radio choice, and its copies must share one
    // group of their own.
    auto* group = new QActionGroup(&source);
    for (const char* t : {"按姓名", "按电话"}) {
        QAction* r = group->addAction(QString::fromUtf8(t));
        r->setCheckable(true);
        source.addAction(r);
        QObject::connect(r, &QAction::triggered, [&] { ++radioHits; });
    }
    group->actions()[0]->setChecked(true);

    QVERIFY(!w.EditMenuSource());
    // Emitting aboutToShow does what opening the menu does: the menu is rebuilt from the current
    // source.
    emit w.M1->aboutToShow();
    // N1 is itself a separator, so it is the leading "-" in the expected captions and copies[1] is
    // the first copied entry.
    QCOMPARE(w.M1->actions(), QList<QAction*>({w.N1})); // nothing plugged in: only N1

    w.SetEditMenuSource(&source);
    QCOMPARE(w.EditMenuSource(), &source);
    const QStringList expected = {"-", "添加", "显示合计", "删除", "-", "导出", "按姓名", "按电话"};
    // Two passes show that each opening replaces the earlier copies instead of appending to them.
    for (int pass = 0; pass < 2; ++pass) {
        emit w.M1->aboutToShow();
        QCOMPARE(captions(w.M1->actions()), expected);
        QCOMPARE(w.M1->actions().first(), w.N1);
    }
    const QList<QAction*> copies = w.M1->actions();
    QCOMPARE(copies[1]->data(), QVariant(7));
    QVERIFY(copies[1]->shortcut().isEmpty());
    QVERIFY(copies[2]->isCheckable() && copies[2]->isChecked());
    QVERIFY(!copies[3]->isEnabled());
    QVERIFY(copies[5]->menu());
    QCOMPARE(captions(copies[5]->menu()->actions()), QStringList({"导出到 Excel"}));
    QCOMPARE(copies[5]->menu()->actions()[0]->data(), QVariant(42));
    QVERIFY(copies[6]->actionGroup() && copies[6]->actionGroup() == copies[7]->actionGroup());
    QVERIFY(copies[6]->isChecked() && !copies[7]->isChecked());

    // Triggering a copy reaches the source action: each counter rises once, and the radio copy
    // moves the source group's choice.
    copies[1]->trigger();
    copies[5]->menu()->actions()[0]->trigger();
    copies[7]->trigger();
    QCOMPARE(added, 1);
    QCOMPARE(subHits, 1);
    QCOMPARE(radioHits, 1);
    QVERIFY(group->actions()[1]->isChecked()); // the source's choice moved
    // The tick's copy was checked, so triggering it unchecks the source's tick.
    copies[2]->trigger();
    QVERIFY(!tick->isChecked());

    // The list's menu changes; the next opening follows it.
    source.addAction("刷新");
    emit w.M1->aboutToShow();
    QCOMPARE(captions(w.M1->actions()), expected + QStringList({"刷新"}));
}

void TstMainFrm::deniedRight_data() {
    QTest::addColumn<Slot>("slot");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<int>("right");
    QTest::addColumn<bool>("granted");
    // Each entry pairs a menu action with its slot and the right number it requires; every entry
    // yields a denied row and a granted row.
    const QList<std::tuple<const char*, Slot, int>> entries = {
        {"miCompany1", &TmainFrm::miCompany1Click, 5}, {"N38", &TmainFrm::N38Click, 2},
        {"N8", &TmainFrm::N8Click, 1},                 {"N3", &TmainFrm::N3Click, 9},
        {"Excel1", &TmainFrm::Excel1Click, 10}};
    for (const auto& [name, slot, right] : entries) {
        QTest::addRow("%s denied", name) << slot << QString::fromLatin1(name) << right << false;
        QTest::addRow("%s granted", name) << slot << QString::fromLatin1(name) << right << true;
    }
}

// A denial shows exactly the refusal with the number and opens nothing; a grant opens the
// window and says nothing.
void TstMainFrm::deniedRight() {
    QFETCH(Slot, slot);
    QFETCH(QString, entry);
    QFETCH(int, right);
    QFETCH(bool, granted);
    OPEN_FIXTURE();
    // Every right but the one asked for, or only that one.
    QString rights;
    // (r.Number == right) == granted keeps only the asked-for right when granted, and every other
    // right when denied. For example, denied right 2 gives an operator with all rights but 2.
    for (const TRightInfo& r : RightTable())
        if ((r.Number == right) == granted) AddRightItem(rights, r.Number);
    fx.addOperator("clerk", "", rights);
    CurrentOperator->Load("clerk");
    TmainFrm w;
    int opened = 0;
    // The company window counts into the same counter as the other openers, so every case expects
    // exactly one opening when granted.
    SetCompanyInfoDialogFactory([&opened]() { return std::make_unique<FakeCompanyDialog>(&opened); });
    QList<TRightInfo> handedOver;
    w.SetOperatorsOpener([&](QWidget* owner, const QList<TRightInfo>& rs) {
        QCOMPARE(owner, &w);
        handedOver = rs;
        ++opened;
    });
    for (const char* name : {"N8", "N3", "Excel1"})
        w.SetOpener(name, [&](QWidget*) { ++opened; });
    FakeUi ui;
    if (granted) {
        (w.*slot)();
        QCOMPARE(opened, 1);
        QVERIFY(ui.shown.isEmpty());
        if (entry == "N38") {
            // The operators window receives the rights list; its length and first and last numbers
            // are pinned here.
            QCOMPARE(handedOver.size(), 14);
            QCOMPARE(handedOver.first().Number, 10);
            QCOMPARE(handedOver.last().Number, 8);
        }
    } else {
        // The direct call throws SilentAbort after showing the refusal, and the message carries
        // the missing right's number.
        QVERIFY_THROWS_EXCEPTION(SilentAbort, (w.*slot)());
        QCOMPARE(opened, 0);
        QCOMPARE(ui.texts(),
                 QStringList(QStringLiteral("\r\n对不起,您没有该功能的操作权限,请与管理员联系(%1).\t")
                                 .arg(right)));
    }
}

// Chosen from the menu, the denial ends at the event guard without a second message.
void TstMainFrm::deniedRightThroughGuard() {
    OPEN_FIXTURE();
    // The operator holds only right 10, so N38, which needs right 2, is refused.
    fx.addOperator("clerk", "", ",10,");
    CurrentOperator->Load("clerk");
    TmainFrm w;
    int opened = 0;
    w.SetOperatorsOpener([&](QWidget*, const QList<TRightInfo>&) { ++opened; });
    FakeUi ui;
    // A queued trigger makes the action run from the event loop, where the guard catches the abort
    // instead of the test.
    QMetaObject::invokeMethod(w.N38, &QAction::trigger, Qt::QueuedConnection);
    QTRY_COMPARE(ui.shown.size(), 1);
    // Another round of events proves the guard adds no second message after the refusal.
    QCoreApplication::processEvents();
    QCOMPARE(ui.shown.size(), 1);
    QVERIFY(ui.shown[0].text.contains("(2)."));
    QCOMPARE(opened, 0);
}

void TstMainFrm::reLogin_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("operatorAfter");
    // An empty name makes answerLogin press Cancel, so sa stays logged in.
    QTest::newRow("cancelled") << "" << "sa";
    QTest::newRow("as li") << "li" << "li";
}

// 重新登陆: Cancel keeps the operator and panel 2; OK replaces both.
void TstMainFrm::reLogin() {
    QFETCH(QString, name);
    QFETCH(QString, operatorAfter);
    OPEN_FIXTURE();
    fx.addOperator("li", "pw", "");
    TmainFrm w;
    answerLogin("sa", "");
    // The first login is sa with an empty password; sa is never added here, so that row comes from
    // the fresh database.
    QVERIFY(w.Login());
    QCOMPARE(w.StatusPanel(2)->text(), QStringLiteral("sa"));
    // The second answer is registered before N40 opens the login dialog again.
    answerLogin(name, "pw");
    w.N40->trigger();
    QCOMPARE(CurrentOperator->LoginId, operatorAfter);
    QCOMPARE(w.StatusPanel(2)->text(), operatorAfter);
    // sa holds right 2, while li was added with no rights, so the check follows whichever operator
    // is current.
    QCOMPARE(CurrentOperator->HasRight(2), operatorAfter == "sa");
}

void TstMainFrm::viewToggles_data() {
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("part");
    QTest::newRow("工具栏") << "N34" << "ToolBar1";
    QTest::newRow("主体数据栏") << "N31" << "ClientPanel1";
    QTest::newRow("状态栏") << "N33" << "StatusBar1";
}

// Each toggle hides its part and shows it again as it was; the others keep their places.
void TstMainFrm::viewToggles() {
    QFETCH(QString, entry);
    QFETCH(QString, part);
    OPEN_FIXTURE();
    TmainFrm w;
    auto* list = new QLabel("list");
    w.SetClientWidget(list);
    // A normal window of fixed size keeps the geometry checks independent of the desktop.
    w.setWindowState(Qt::WindowNoState);
    w.resize(800, 600);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto* action = child<QAction>(&w, entry);
    auto* widget = child<QWidget>(&w, part);
    QVERIFY(action && widget);
    QVERIFY(action->isChecked() && widget->isVisible());
    action->trigger();
    QVERIFY(!action->isChecked());
    QVERIFY(!widget->isVisible());
    // Re-layout may be deferred, so this waits until the status bar is hidden or its bottom edge
    // is back on the window's last row.
    QTRY_VERIFY(w.StatusBar1->isHidden() ||
                w.StatusBar1->geometry().bottom() == w.height() - 1); // stays at the bottom
    QVERIFY(w.MainMenu1->isVisible());
    action->trigger();
    QVERIFY(action->isChecked());
    QVERIFY(widget->isVisible());
    // Showing the panel again brings back the same client widget instance rather than a new one.
    QCOMPARE(w.ClientWidget(), list);
    QVERIFY(list->isVisible());
}

void TstMainFrm::noReports() {
    OPEN_FIXTURE();
    fx.exec("delete from report");
    TmainFrm w;
    // With no report rows, O1 keeps only its three fixed entries, ending with the separator N15.
    QCOMPARE(w.O1->actions().size(), 3);
    QCOMPARE(w.O1->actions().last(), w.N15);
    QVERIFY(w.N15->isSeparator());
    QVERIFY(w.PopupMenu2->actions().isEmpty());
    // The print button keeps PopupMenu2 as its drop-down even while that menu is empty.
    QCOMPARE(w.ToolButton4->menu(), w.PopupMenu2);
}

// Group 0 by title, into 输出(&O) and the 打印 drop-down alike; rebuilding never doubles them.
void TstMainFrm::reportsFillBothMenus() {
    OPEN_FIXTURE();
    fx.exec("delete from report");
    fx.addReport(3, 0, "维修单");
    fx.addReport(5, 0, "安装单");
    // The group-1 report must not appear, since only group 0 is listed.
    fx.addReport(9, 1, "汇总表");
    TmainFrm w;
    QList<int> printed;
    TClientCommands commands;
    commands.PrintReport = [&](int id) { printed << id; };
    w.SetClientCommands(commands);
    // The menus were already filled on construction; filling again must still leave two entries in
    // each.
    w.FillReportMenus();
    for (QMenu* m : {w.O1, w.PopupMenu2}) {
        const QList<QAction*> entries = m == w.O1 ? userEntries(m, 3) : m->actions();
        // The entries are ordered by title, and each entry's data is the report Id, so the second
        // entry carries 3.
        QCOMPARE(captions(entries), QStringList({"安装单", "维修单"}));
        QCOMPARE(entries[0]->data(), QVariant(5));
        QCOMPARE(entries[1]->data(), QVariant(3));
        QVERIFY(entries[0]->isEnabled());
        entries[1]->trigger();
    }
    // The same report was chosen once from each menu, so PrintReport was called twice with Id 3.
    QCOMPARE(printed, QList<int>({3, 3}));
}

void TstMainFrm::toolsMenu() {
    OPEN_FIXTURE();
    fx.exec("delete from link");
    fx.addLink("厂家网站", "IEXPLORE.EXE", "http://example.com/p", "打开厂家网站");
    fx.addLink("说明书", fx.home.filePath("manual.txt"), "", "");
    // The file is written before the window is built, so it exists when the link is opened.
    writeAll(fx.home.filePath("manual.txt"), "x");
    TmainFrm w;
    FakeDesktop desk;
    QCOMPARE(captions(w.T1->actions().mid(0, 5)), QStringList({"记事本", "计算器", "-", "配置...", "-"}));
    QList<QAction*> entries = userEntries(w.T1, 5);
    QCOMPARE(captions(entries), QStringList({"厂家网站", "说明书"}));
    // A link's note becomes its status tip.
    QCOMPARE(entries[0]->statusTip(), QStringLiteral("打开厂家网站"));
    entries[0]->trigger();
    entries[1]->trigger();
    // A link with parameters opens the parameter as a URL; one without opens its file as a local
    // file URL.
    QCOMPARE(desk.opened, QList<QUrl>({QUrl("http://example.com/p"),
                                     QUrl::fromLocalFile(fx.home.filePath("manual.txt"))}));

    // A row deleted since the menu was built does nothing; the next fill drops it.
    fx.exec("delete from link where Title=:T", {DBParam("T", QStringLiteral("厂家网站"))});
    // The deleted row's entry is still in the menu, but triggering it opens nothing.
    entries[0]->trigger();
    QCOMPARE(desk.opened.size(), 2);
    w.FillToolsMenu();
    QCOMPARE(captions(userEntries(w.T1, 5)), QStringList({"说明书"}));
    fx.exec("delete from link");
    w.FillToolsMenu();
    // With no links left, T1 holds only its five fixed entries.
    QCOMPARE(w.T1->actions().size(), 5);

    // The tools window, once plugged in, is followed by a refill.
    w.SetOpener("N19", [&](QWidget*) { fx.addLink("新工具", "IEXPLORE.EXE", "http://a", ""); });
    w.N19->trigger();
    QCOMPARE(captions(userEntries(w.T1, 5)), QStringList({"新工具"}));
}

void TstMainFrm::desktopHandOffs_data() {
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("url");
    QTest::newRow("帮助文件") << "N11" << "help/main.htm";
    QTest::newRow("帮助 button") << "ToolButton1" << "help/main.htm";
    QTest::newRow("常见问题") << "N22" << "help/index.htm";
    QTest::newRow("自述文件") << "N44" << "readme.txt";
    QTest::newRow("最新功能") << "N45" << "whatsnew.txt";
    QTest::newRow("网站") << "N24" << "https://corvane.example.com/";
    QTest::newRow("电子邮件") << "N25" << "mailto:support@corvane.example.com?subject=建议与意见";
}

void TstMainFrm::desktopHandOffs() {
    QFETCH(QString, entry);
    QFETCH(QString, url);
    OPEN_FIXTURE();
    // The files opened are the program folder's; only files that exist are handed over.
    if (!url.contains(':')) {
        QVERIFY(QDir().mkpath(QFileInfo(ProgramDir() + "/" + url).absolutePath()));
        writeAll(ProgramDir() + "/" + url, "x");
    }
    TmainFrm w;
    FakeDesktop desk;
    FakeUi ui;
    // The 帮助 row is a tool button, not a menu action, so it is clicked instead of triggered.
    if (auto* b = w.findChild<QToolButton*>(entry))
        b->click();
    else
        child<QAction>(&w, entry)->trigger();
    const QUrl expected = url.contains(':') ? QUrl(url) : QUrl::fromLocalFile(ProgramDir() + "/" + url);
    QCOMPARE(desk.opened, QList<QUrl>({expected}));
    // Nothing is started as a program and no message is shown; every entry here is handed over as
    // a URL to open.
    QVERIFY(desk.started.isEmpty());
    QVERIFY(ui.shown.isEmpty());
}

void TstMainFrm::accessories_data() {
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QStringList>("onPath");
    QTest::addColumn<QString>("started");
    // kate wins even though pluma is also on PATH, so the program's own candidate order decides,
    // not the order of files in the folder.
    QTest::newRow("notepad: first found") << "N16" << QStringList({"xcalc", "pluma", "kate"}) << "kate";
    QTest::newRow("notepad: none") << "N16" << QStringList({"xcalc"}) << "";
    QTest::newRow("calculator") << "N17" << QStringList({"gedit", "galculator"}) << "galculator";
    QTest::newRow("calculator: none") << "N17" << QStringList() << "";
}

// The first accessory found on PATH starts; with none, nothing happens and nothing is said.
void TstMainFrm::accessories() {
    QFETCH(QString, entry);
    QFETCH(QStringList, onPath);
    QFETCH(QString, started);
    OPEN_FIXTURE();
    QTemporaryDir bin;
    for (const QString& p : onPath) {
        // Each candidate is an executable shell script, so a PATH lookup can find it.
        writeAll(bin.filePath(p), "#!/bin/sh\n");
        QFile::setPermissions(bin.filePath(p), QFile::ReadOwner | QFile::ExeOwner);
    }
    const QByteArray oldPath = qgetenv("PATH");
    // PATH is narrowed to the temporary folder only, so accessories installed on the machine
    // cannot be found.
    qputenv("PATH", bin.path().toLocal8Bit());
    TmainFrm w;
    FakeDesktop desk;
    FakeUi ui;
    child<QAction>(&w, entry)->trigger();
    // PATH is restored straight after the trigger, before any check can end the test early.
    qputenv("PATH", oldPath);
    if (started.isEmpty()) {
        QVERIFY(desk.started.isEmpty());
    } else {
        QCOMPARE(desk.started.size(), 1);
        // The program started is the full path found on PATH.
        QCOMPARE(desk.started[0].first(), bin.filePath(started));
    }
    QVERIFY(ui.shown.isEmpty());
}

// Cancelling the login still runs the exit steps: feedback prompt, automatic backup and the
// disconnection; the main window is never shown.
void TstMainFrm::startUpCancelledLogin() {
    OPEN_FIXTURE();
    // The feedback prompt is switched on so the feedback hook is expected to run once.
    KeyValues->SetFeedbackPrompt(true);
    int feedback = 0, backup = 0;
    exitHooks().showFeedbackForm = [&] { ++feedback; };
    exitHooks().autoBackup = [&] { ++backup; };
    // The QPointer becomes null when the window is deleted, which is how the check below sees the
    // close.
    QPointer<TmainFrm> main = new TmainFrm;
    main->setAttribute(Qt::WA_DeleteOnClose);
    int shows = 0;
    new ShowWatch(main, false, &shows);
    answerLogin("", "");
    // RunMainWindow returns 0 even when the login is cancelled.
    QCOMPARE(RunMainWindow(*qApp, main), 0);
    QVERIFY(!main); // closed and released
    QCOMPARE(shows, 0);
    QCOMPARE(feedback, 1);
    QCOMPARE(backup, 1);
    QVERIFY(!GlobalDatabase->Connected());
}

void TstMainFrm::startUpCompanyPrompt_data() {
    QTest::addColumn<QString>("loginId");
    QTest::addColumn<QString>("rights");
    QTest::addColumn<QString>("company");
    QTest::addColumn<bool>("factory");
    QTest::addColumn<int>("prompts");
    QTest::newRow("sa, empty name") << "sa" << "" << "" << true << 1;
    QTest::newRow("three characters") << "sa" << "" << "澄屿店" << true << 1;
    QTest::newRow("four characters") << "sa" << "" << "澄屿空调" << true << 0;
    QTest::newRow("no right 5") << "li" << ",1," << "" << true << 0;
    QTest::newRow("right 5") << "li" << ",5," << "" << true << 1;
    QTest::newRow("no company window yet") << "sa" << "" << "" << false << 0;
}

// After a successful login: the company prompt for an operator with right 5 while the name is
// shorter than four Chinese characters; nothing at all while the company window is missing.
void TstMainFrm::startUpCompanyPrompt() {
    QFETCH(QString, loginId);
    QFETCH(QString, rights);
    QFETCH(QString, company);
    QFETCH(bool, factory);
    QFETCH(int, prompts);
    OPEN_FIXTURE();
    // sa is not added: it comes from the fresh database with an empty password. Other operators
    // get password "pw" and the row's rights.
    if (loginId != "sa") fx.addOperator(loginId, "pw", rights);
    CurrentCompany->CompanyName = company;
    int shown = 0;
    if (factory)
        SetCompanyInfoDialogFactory([&shown]() { return std::make_unique<FakeCompanyDialog>(&shown); });
    FakeUi ui;
    auto* main = new TmainFrm;
    main->setAttribute(Qt::WA_DeleteOnClose);
    // The main window is closed as soon as it is shown, which, with quit-on-last-window-closed in
    // main, lets RunMainWindow return.
    new ShowWatch(main, true); // closing the window ends the message loop
    answerLogin(loginId, loginId == "sa" ? "" : "pw");
    QCOMPARE(RunMainWindow(*qApp, main), 0);
    QCOMPARE(shown, prompts);
    QVERIFY(ui.shown.isEmpty());
    QVERIFY(!GlobalDatabase->Connected()); // closing ran the exit steps
}

// The program's own wiring: the customer list fills the client panel, its commands drive the
// tool buttons (rights checked when pressed), the Edit menu copies its popup menu, and 选项...
// opens the options window, 导出 the export wizard over the list and 从 Excel 导入资料 the import;
// the report entries wait for their windows.
void TstMainFrm::wiredCustomerList() {
    OPEN_FIXTURE();
    FakeUi ui;
    // One client row, so the list's count label must report one record.
    fx.exec("insert into client(Id, LookId, Name) values (1, '0000000001', '张三')");
    TmainFrm w;
    // WireMainWindow plugs the program's real windows and commands into the main window.
    WireMainWindow(&w);
    auto* frame = qobject_cast<TMyClientFrame*>(w.ClientWidget());
    QVERIFY(frame);
    QCOMPARE(frame->LblCount1->text(), QStringLiteral("共 1 条记录"));
    for (QToolButton* b : {w.ToolButton12, w.ToolButton5, w.ToolButton6, w.ToolButton7})
        QVERIFY2(b->isEnabled(), qPrintable(b->objectName()));
    QVERIFY(w.N8->isEnabled());
    QVERIFY(w.N13->isEnabled());
    QVERIFY(w.ToolButton3->isEnabled());
    QVERIFY(w.Excel1->isEnabled());
    QVERIFY(w.N14->isEnabled());
    // The Edit menu copies the customer list's popup menu, starting after N1.
    emit w.M1->aboutToShow();
    QCOMPARE(captions(w.M1->actions()).mid(0, 6),
             (QStringList{"-", "添加", "复制当前记录", "修改", "删除", "-"}));

    // The operator of a fresh start has no rights: 新增 is refused with right 10.
    w.ToolButton5->click();
    QCOMPARE(ui.shown.size(), 1);
    QVERIFY(ui.shown[0].text.contains(QStringLiteral("(10)")));
    // 查找 needs no right; 选项... needs right 1.
    whenModal([](QWidget* dlg) { press(dlg, "CancelBtn1"); });
    w.ToolButton12->click();
    // Granting right 1 lets 选项... open; its dialog title is recorded and it is cancelled, and the
    // message count stays at one.
    AddRightItem(CurrentOperator->Rights, RightOptions);
    QString title;
    whenModal([&](QWidget* dlg) {
        title = dlg->windowTitle();
        press(dlg, "CancelBtn1");
    });
    w.N8->trigger();
    QCOMPARE(title, QStringLiteral("选项"));
    QCOMPARE(ui.shown.size(), 1);

    AddRightItem(CurrentOperator->Rights, RightPrintExport);
    int offered = 0;
    whenModal([&](QWidget* dlg) {
        title = dlg->windowTitle();
        // The export wizard offers every field of the list's data set.
        offered = child<QListWidget>(dlg, "ListBox1")->count();
        press(dlg, "Button1");
    });
    w.ToolButton3->click();
    QCOMPARE(title, QStringLiteral("导出..."));
    QCOMPARE(offered, frame->ClientMgr()->DataSet()->fieldCount());
    // The import asks for its file first; cancelling it ends the command without a word.
    AddRightItem(CurrentOperator->Rights, RightAddClient);
    // No modal handler is registered, so the import's file choice ends without a file and adds no
    // message.
    w.Excel1->trigger();
    QCOMPARE(ui.shown.size(), 1);

    // 报表设计... opens the report list of group 0 once right 6 is there.
    w.N14->trigger();
    QCOMPARE(ui.shown.size(), 2);
    QVERIFY(ui.shown[1].text.contains(QStringLiteral("(6)")));
    AddRightItem(CurrentOperator->Rights, RightDesignReport);
    whenModal([&](QWidget* dlg) {
        title = dlg->windowTitle();
        dlg->close();
    });
    w.N14->trigger();
    QCOMPARE(title, QStringLiteral("打印"));

    // The report menu: each choice opens a summary window of its own, owned by the main window.
    for (QAction* a : {w.N5, w.N48, w.N2}) QVERIFY2(a->isEnabled(), qPrintable(a->objectName()));
    w.N48->trigger();
    w.N48->trigger();
    w.N5->trigger();
    w.N2->trigger();
    // N48 was chosen twice and made two windows, so each choice opens a summary of its own.
    QCOMPARE(w.findChildren<TFrmFixSum*>().size(), 2);
    QCOMPARE(w.findChildren<TFrmRepairRecord*>().size(), 1);
    QCOMPARE(w.findChildren<TFrmRepairSum*>().size(), 1);
    for (TFrmSum* s : w.findChildren<TFrmSum*>()) {
        QVERIFY(s->isVisible());
        s->close();
    }
    // Closing the summaries only queues their deletion; flushing the deferred deletes removes them
    // from the main window's children.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(w.findChildren<TFrmSum*>().isEmpty());
    QCOMPARE(ui.shown.size(), 2); // no message from the summaries
}

// The administration entries are wired, the plan's backup is among the exit steps, and a
// restore shows the restored rows and Tools entries at once.
void TstMainFrm::wiredAdministration() {
    OPEN_FIXTURE();
    FakeUi ui;
    fx.exec("insert into client(Id, LookId, Name) values (1, '0000000001', '张三')");
    TmainFrm w;
    WireMainWindow(&w);
    for (QAction* a : {w.N38, w.N3, w.N19}) QVERIFY2(a->isEnabled(), qPrintable(a->objectName()));
    // The wiring installs the automatic backup among the exit steps.
    QVERIFY(exitHooks().autoBackup);
    auto* frame = qobject_cast<TMyClientFrame*>(w.ClientWidget());
    QVERIFY(frame);

    QTemporaryDir dir;
    // The backup file name contains a space and Chinese characters, so the path is passed through
    // as given.
    const QString bak = dir.filePath(QStringLiteral("备份 1.bak"));
    BackupDatabase(bak);
    fx.exec("insert into client(Id, LookId, Name) values (2, '0000000002', '李四')");
    fx.addLink("新工具", "IEXPLORE.EXE", "http://a", "");
    // The list and the Tools menu are refreshed by hand here, to show the state before the
    // restore.
    frame->ClientMgr()->OpenAll();
    frame->UpdateCount();
    w.FillToolsMenu();
    QCOMPARE(frame->LblCount1->text(), QStringLiteral("共 2 条记录"));
    QCOMPARE(userEntries(w.T1, 5).size(), 1);

    // After the restore, the count and the Tools menu return to the backed-up state with no manual
    // refresh.
    RestoreDatabase(bak);
    QCOMPARE(frame->LblCount1->text(), QStringLiteral("共 1 条记录"));
    QCOMPARE(userEntries(w.T1, 5).size(), 0);
    QVERIFY(ui.shown.isEmpty());
}

int main(int argc, char** argv) {
    TApplication app(argc, argv);
    // The start-up tests end RunMainWindow's loop by closing the main window, which depends on
    // quitting when the last window closes.
    app.setQuitOnLastWindowClosed(true);
    TstMainFrm t;
    // Runs every private slot of TstMainFrm, passing on the command-line arguments.
    return QTest::qExec(&t, argc, argv);
}
#include "tst_mainfrm.moc"
