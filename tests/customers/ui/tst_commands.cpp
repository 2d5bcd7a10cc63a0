// The client manager's commands driven through their real dialogs, on both engines: adding,
// copying, changing and deleting customers, the editing loop after bad input, the finder, and
// the repair and visit windows with their editors.
#include "../CustomerFixtures.h"
#include "customers/ui/ClientEditor.h"
#include "customers/ui/ClientFinder.h"
#include "customers/ui/ClientServicingFrm.h"
#include "customers/ui/Facade.h"
#include "customers/ui/ServicingEditorFrm.h"
#include "customers/ui/VisitEditorFrm.h"
#include "data/Errors.h"
#include "support/Modal.h"
#include "support/OperatorScope.h"
#include "support/Widgets.h"

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

namespace {

using Step = std::function<void(QWidget*)>;

// Runs one step on each modal dialog as it shows, in order. The next step is waiting before a
// step runs, so a dialog that a step opens (a list window's editor) is met too.
void onDialogs(QList<Step> steps) {
    if (steps.isEmpty()) return;
    whenModal([steps](QWidget* w) {
        onDialogs(steps.mid(1));
        steps.first()(w);
    });
}

// Every right the customer commands can ask for.
const QList<int> kAllRights = {RightAddClient, RightModifyClient, RightDeleteClient};

QString info(const QString& text) {
    return QStringLiteral("\r\n") + text + QStringLiteral("\t");
}

// Fills the editor's name and the three numbers, then presses OK.
Step enterClient(const QString& name, const QString& qty = "1", const QString& price = "3200",
                 const QString& area = "25") {
    return [=](QWidget* w) {
        QVERIFY(qobject_cast<TClientEditorFrm*>(w));
        fill(w, "edtName1", name);
        fill(w, "edtQty1", qty);
        fill(w, "edtPrice1", price);
        fill(w, "edtUseArea1", area);
        press(w, "OkBtn1");
    };
}

Step cancel() {
    return [](QWidget* w) { press(w, w->findChild<QPushButton*>("CancelBtn1") ? "CancelBtn1" : "CloseBtn1"); };
}

// Closes any modal dialog that shows while it lives, and remembers that one did.
class NoDialogExpected {
public:
    NoDialogExpected() {
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (QWidget* w = QApplication::activeModalWidget()) {
                seen = true;
                w->close();
            }
        });
        timer_.start();
    }
    bool seen = false;

private:
    QTimer timer_;
};

QVariantList clientRow(qint64 id) {
    TRecordSet rs;
    rs.OpenSql(QStringLiteral("select Name, LookId, Tel, Qty, Price, UseArea, Brand, Note from "
                              "client where Id=%1")
                   .arg(id));
    QVariantList out;
    MemDataSet* ds = rs.DataSet();
    if (ds->recordCount() != 1) return out;
    for (int c = 0; c < ds->fieldCount(); ++c)
        out << ds->field(c)->value();
    return out;
}

} // namespace

class TstCommands : public QObject {
    Q_OBJECT
private slots:
    void deniedRights_data();
    void deniedRights();
    void addCustomer_data() { addEngineRows(); }
    void addCustomer();
    void badNumbersKeepTheDialog_data();
    void badNumbersKeepTheDialog();
    void copyClient_data() { addEngineRows(); }
    void copyClient();
    void changeClient_data() { addEngineRows(); }
    void changeClient();
    void nullDatesStayNull_data() { addEngineRows(); }
    void nullDatesStayNull();
    void saveErrorKeepsTheDialog_data() { addEngineRows(); }
    void saveErrorKeepsTheDialog();
    void deleteClient_data() { addEngineRows(); }
    void deleteClient();
    void findClient_data() { addEngineRows(); }
    void findClient();
    void repairs_data() { addEngineRows(); }
    void repairs();
    void visits_data() { addEngineRows(); }
    void visits();
    void commandsWithoutRows_data() { addEngineRows(); }
    void commandsWithoutRows();
};

void TstCommands::deniedRights_data() {
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("right");
    QTest::newRow("AddClient") << 0 << 10;
    QTest::newRow("CopyClient") << 1 << 10;
    QTest::newRow("ChangeClient") << 2 << 11;
    QTest::newRow("DeleteClient") << 3 << 12;
}

// A denial shows its message before any dialog and ends the command silently.
void TstCommands::deniedRights() {
    QFETCH(int, command);
    QFETCH(int, right);
    DbFixture fx(TestDatabase::SQLite);
    QVERIFY(fx.connect());
    addClient(fx.db, 1, "甲");
    FakeUi ui;
    QList<int> rights = kAllRights;
    rights.removeAll(right);
    OperatorScope op(rights);
    TClientMgr m;
    m.OpenAll();
    NoDialogExpected watch;
    QVERIFY_THROWS_EXCEPTION(SilentAbort, [&] {
        switch (command) {
        case 0: m.AddClient(); break;
        case 1: m.CopyClient(); break;
        case 2: m.ChangeClient(); break;
        case 3: m.DeleteClient(); break;
        }
    }());
    QTest::qWait(60);
    QVERIFY(!watch.seen);
    QCOMPARE(ui.shown.size(), 1);
    QVERIFY(ui.shown[0].text.contains(QStringLiteral("(%1)").arg(right)));
    QCOMPARE(count("select count(*) from client"), 1);
}

void TstCommands::addCustomer() {
    OPEN_DB();
    addClient(db, 7, "旧客户");
    OperatorScope op(kAllRights);
    TClientMgr m;
    m.OpenAll();
    QString caption;
    bool buttonsOff = false;
    onDialogs({[&](QWidget* w) {
        caption = w->windowTitle();
        buttonsOff = !child<QPushButton>(w, "btnServicing1")->isEnabled() &&
                     !child<QPushButton>(w, "btnVisit1")->isEnabled();
        fill(w, "edtTel1", "13912345678");
        fill(w, "edtBrand1", "远帆");
        enterClient("张三", "2", "3200.5", "35")(w);
    }});
    m.AddClient();
    QCOMPARE(caption, QStringLiteral("添加用户信息"));
    QVERIFY(buttonsOff);
    QVERIFY(fx.ui.shown.isEmpty());
    // The new customer is stored with the next id and a ten-digit code, and is the current row.
    QCOMPARE(m.IdFld()->asInteger(), 8);
    // Texts are stored as entered, an empty one as an empty text.
    QCOMPARE(clientRow(8), (QVariantList{"张三", "0000000008", "13912345678", 2, 3200.5, 35.0,
                                         "远帆", ""}));
    QCOMPARE(m.NameFld()->asString(), QStringLiteral("张三"));
    QCOMPARE(m.DataSet()->recordCount(), 2);
}

void TstCommands::badNumbersKeepTheDialog_data() {
    QTest::addColumn<TestDatabase::Engine>("engine");
    QTest::addColumn<QString>("qty");
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("area");
    QTest::addColumn<QString>("message");
    for (const EngineRow& e : engineList()) {
        auto row = [&](const char* name, const char* q, const char* p, const char* a, const char* msg) {
            QTest::addRow("%s %s", e.name.constData(), name)
                << e.engine << QString::fromUtf8(q) << QString::fromUtf8(p) << QString::fromUtf8(a)
                << QString::fromUtf8(msg);
        };
        row("quantity not a number", "abc", "3200", "25", "数量必须为整数.");
        // The use area is read before the quantity.
        row("both empty", "", "3200", "", "使用面积必须为数字.");
        row("price cleared", "1", "", "25", "单价必须为数字.");
    }
}

// A value that does not convert shows its message, stores nothing, and shows the editor again
// with everything the user typed; Cancel then leaves the list as it was.
void TstCommands::badNumbersKeepTheDialog() {
    QFETCH(QString, qty);
    QFETCH(QString, price);
    QFETCH(QString, area);
    QFETCH(QString, message);
    OPEN_DB();
    addClient(db, 1, "甲");
    OperatorScope op(kAllRights);
    TClientMgr m;
    m.OpenAll();
    QStringList second;
    onDialogs({enterClient("乙", qty, price, area), [&](QWidget* w) {
                   second = {child<QLineEdit>(w, "edtName1")->text(), child<QLineEdit>(w, "edtQty1")->text(),
                             child<QLineEdit>(w, "edtPrice1")->text(),
                             child<QLineEdit>(w, "edtUseArea1")->text()};
                   press(w, "CancelBtn1");
               }});
    m.AddClient();
    QCOMPARE(fx.ui.texts(), QStringList{info(message)});
    QCOMPARE(second, (QStringList{"乙", qty, price, area}));
    QCOMPARE(m.DataSet()->recordCount(), 1);
    QCOMPARE(m.DataSet()->state(), MemDataSet::State::Browse);
    QCOMPARE(count("select count(*) from client"), 1);
}

void TstCommands::copyClient() {
    OPEN_DB();
    db.Execute(QStringLiteral("insert into client(Id, LookId, Name, Tel, Qty, Price, UseArea, Brand, "
                              "Note) values (3, '0000000003', '王五', '0571-8888', 2, 2800, 18.5, "
                              "'青川', '二楼')"));
    OperatorScope op(kAllRights);
    TClientMgr m;
    m.OpenAll();
    const QVariantList source = clientRow(3);
    QString caption, lookId;
    onDialogs({[&](QWidget* w) {
        caption = w->windowTitle();
        lookId = child<QLineEdit>(w, "edtLookId1")->text();
        press(w, "OkBtn1");
    }});
    m.CopyClient();
    QCOMPARE(caption, QStringLiteral("复制用户信息"));
    QVERIFY(lookId.isEmpty());
    QVERIFY(fx.ui.shown.isEmpty());
    QCOMPARE(clientRow(3), source);
    QVariantList copy = source;
    copy[1] = QStringLiteral("0000000004");
    QCOMPARE(clientRow(4), copy);
    QCOMPARE(m.IdFld()->asInteger(), 4);
}

void TstCommands::changeClient() {
    OPEN_DB();
    addClient(db, 1, "甲");
    addClient(db, 2, "乙");
    OperatorScope op(kAllRights);
    TClientMgr m;
    m.OpenAll();
    QVERIFY(m.DataSet()->locate("Id", 2));
    QString caption, lookId;
    bool readOnly = false;
    onDialogs({[&](QWidget* w) {
        caption = w->windowTitle();
        auto* look = child<QLineEdit>(w, "edtLookId1");
        lookId = look->text();
        readOnly = look->isReadOnly();
        enterClient("乙改", "3", "100", "12.5")(w);
    }});
    m.ChangeClient();
    QCOMPARE(caption, QStringLiteral("修改用户信息"));
    QCOMPARE(lookId, QStringLiteral("L2"));
    QVERIFY(readOnly);
    QVERIFY(fx.ui.shown.isEmpty());
    QCOMPARE(clientRow(2).mid(0, 6), (QVariantList{"乙改", "L2", "", 3, 100.0, 12.5}));
    QCOMPARE(m.IdFld()->asInteger(), 2); // the changed row stays current
    QCOMPARE(count("select count(*) from client"), 2);
}

// A customer stored without dates keeps them null through a change that does not touch them.
void TstCommands::nullDatesStayNull() {
    OPEN_DB();
    addClient(db, 1, "甲");
    OperatorScope op(kAllRights);
    TClientMgr m;
    m.OpenAll();
    onDialogs({[&](QWidget* w) { enterClient("甲", "1", "1", "1")(w); }});
    m.ChangeClient();
    QVERIFY(fx.ui.shown.isEmpty());
    QCOMPARE(count("select count(*) from client where FixDate is null and BuyDate is null"), 1);
}

// A statement that fails while saving (here the table is gone) is reported, the row cancelled,
// and the editor comes back with what was typed.
void TstCommands::saveErrorKeepsTheDialog() {
    OPEN_DB();
    addClient(db, 1, "甲");
    OperatorScope op(kAllRights);
    TClientMgr m;
    m.OpenAll();
    db.Execute(QStringLiteral("drop table client"));
    QString nameAgain;
    onDialogs({enterClient("乙"), [&](QWidget* w) {
                   nameAgain = child<QLineEdit>(w, "edtName1")->text();
                   press(w, "CancelBtn1");
               }});
    m.AddClient();
    // The statement's own box, then the editing loop's message for the failed save.
    QCOMPARE(fx.ui.shown.size(), 2);
    QVERIFY(fx.ui.shown[0].text.contains(QStringLiteral("select max(Id) from client")));
    QCOMPARE(fx.ui.shown[1].kind, IMessageUi::Kind::Information);
    QCOMPARE(nameAgain, QStringLiteral("乙"));
    QCOMPARE(m.DataSet()->recordCount(), 1);
    QCOMPARE(m.DataSet()->state(), MemDataSet::State::Browse);
}

void TstCommands::deleteClient() {
    OPEN_DB();
    addClient(db, 1, "");
    addClient(db, 2, "乙");
    addServicing(db, 1, 1);
    addVisit(db, 1, 1);
    addServicing(db, 2, 2);
    OperatorScope op(kAllRights);
    TClientMgr m;
    m.OpenAll();
    QVERIFY(m.DataSet()->locate("Id", 1));
    fx.ui.answers << IMessageUi::Cancel;
    m.DeleteClient();
    QCOMPARE(count("select count(*) from client"), 2);
    m.DeleteClient(); // answered 确定
    const QString ask = QStringLiteral("\r您确定要删除 当前记录 吗?\t\t");
    QCOMPARE(fx.ui.texts(), (QStringList{ask, ask}));
    QCOMPARE(ids("select Id from client"), QList<qint64>{2});
    QCOMPARE(ids("select Id from servicing"), QList<qint64>{2});
    QCOMPARE(count("select count(*) from visit"), 0);
    QCOMPARE(m.DataSet()->recordCount(), 1);
}

void TstCommands::findClient() {
    OPEN_DB();
    for (int i = 1; i <= 3; ++i) addClient(db, i, QStringLiteral("客户%1").arg(i));
    db.Execute(QStringLiteral("update client set BuyDate='2005-01-30', Tel='13800001111' where Id=1"));
    db.Execute(QStringLiteral("update client set BuyDate='2005-01-31', Tel='13800002222' where Id=2"));
    db.Execute(QStringLiteral("update client set BuyDate='2005-01-15', Tel='0571-1234' where Id=3"));
    OperatorScope op({});
    TClientMgr m;
    m.OpenAll();
    // Cancel leaves the list as it was.
    onDialogs({cancel()});
    m.Find();
    QCOMPARE(m.DataSet()->recordCount(), 3);
    // A purchase range excludes its second date; the telephone matches as contained text.
    onDialogs({[](QWidget* w) {
        press(w, "cbBuyDate1");
        child<QDateTimeEdit>(w, "dtpBuyDate1")->setDateTime(at(2005, 1, 1));
        child<QDateTimeEdit>(w, "dtpBuyDate2")->setDateTime(at(2005, 1, 31));
        fill(w, "edtTel1", "138");
        press(w, "OkBtn1");
    }});
    m.Find();
    QCOMPARE(m.DataSet()->recordCount(), 1);
    QCOMPARE(m.IdFld()->asInteger(), 1);
    // Criteria on page 1 do not count once page 2 is showing: every customer with a repair.
    addServicing(db, 1, 3);
    onDialogs({[](QWidget* w) {
        fill(w, "edtTel1", "不存在");
        child<QTabWidget>(w, "PageControl1")->setCurrentIndex(1);
        press(w, "OkBtn1");
    }});
    m.Find();
    QCOMPARE(m.DataSet()->recordCount(), 1);
    QCOMPARE(m.IdFld()->asInteger(), 3);
    QVERIFY(fx.ui.shown.isEmpty());
    // Text pasted past the filter into a range field ends the search with the number error;
    // the list stays as it was.
    m.OpenAll();
    onDialogs({[](QWidget* w) {
        child<QLineEdit>(w, "edtUsearea1")->setText(QStringLiteral("12a"));
        press(w, "OkBtn1");
    }});
    QVERIFY_THROWS_EXCEPTION(AppError, m.Find());
    QCOMPARE(m.DataSet()->recordCount(), 3);
}

// The repair window of a customer: add with the editor's starting values, the cost error and
// its loop, change through a double-click, delete after asking about 该记录.
void TstCommands::repairs() {
    OPEN_DB();
    addClient(db, 5, "甲");
    OperatorScope op(kAllRights);
    TClientMgr m;
    m.OpenAll();
    QString title;
    int gridTag = -1;
    bool startsToday = false;
    QStringList seenAfterError;
    onDialogs({
        [&](QWidget* w) { // the list window
            title = w->windowTitle();
            gridTag = child<TkxDBGrid>(w, "DBGrid1")->Tag();
            press(w, "Button1");
        },
        [&](QWidget* w) { // the editor, reset for adding
            auto* e = qobject_cast<TFrmServicingEditor*>(w);
            QVERIFY(e);
            startsToday = e->RepDate().date() == QDate::currentDate() &&
                          child<QLineEdit>(w, "edtCosts1")->text() == "0";
            fill(w, "edtFixman1", "周师傅");
            fill(w, "edtCosts1", "");
            press(w, "OkBtn1");
        },
        [&](QWidget* w) { // again, after "费用必须为数字."
            seenAfterError << child<QLineEdit>(w, "edtFixman1")->text();
            fill(w, "edtCosts1", "80");
            press(w, "OkBtn1");
        },
        [&](QWidget* w) { // the list window still: change the row by double-clicking it
            auto* grid = child<TkxDBGrid>(w, "DBGrid1");
            QCOMPARE(grid->DataSet()->recordCount(), 1);
            emit grid->doubleClicked(grid->model()->index(0, 0));
        },
        [&](QWidget* w) {
            QCOMPARE(child<QLineEdit>(w, "edtCosts1")->text(), QStringLiteral("80"));
            fill(w, "edtReason1", "漏水");
            press(w, "OkBtn1");
        },
        [&](QWidget* w) { // delete, then close
            press(w, "Button3");
            press(w, "CloseBtn1");
        },
    });
    m.ShowServicings();
    QCOMPARE(title, QStringLiteral("维修记录"));
    QCOMPARE(gridTag, 3);
    QVERIFY(startsToday);
    QCOMPARE(seenAfterError, QStringList{"周师傅"});
    QCOMPARE(fx.ui.texts(), (QStringList{info("费用必须为数字."),
                                         QStringLiteral("\r您确定要删除 该记录 吗?\t\t")}));
    QCOMPARE(count("select count(*) from servicing"), 0);
    // What was saved before the delete: one row with the customer's id, dates without a time.
    QCOMPARE(m.Servicings()->DataSet()->recordCount(), 0);
}

void TstCommands::visits() {
    OPEN_DB();
    addClient(db, 5, "甲");
    OperatorScope op(kAllRights);
    TClientMgr m;
    m.OpenAll();
    QString title;
    int gridTag = -1;
    onDialogs({
        [&](QWidget* w) {
            title = w->windowTitle();
            gridTag = child<TkxDBGrid>(w, "DBGrid1")->Tag();
            press(w, "Button1");
        },
        [&](QWidget* w) {
            QVERIFY(qobject_cast<TFrmVisitEditor*>(w));
            child<QDateTimeEdit>(w, "dtpVizDate1")->setDateTime(at(2012, 7, 21, 15, 30));
            fill(w, "edtVizman1", "小李");
            fill(w, "edtVizStuff1", "回访满意度");
            press(w, "OkBtn1");
        },
        [&](QWidget* w) { press(w, "CloseBtn1"); },
    });
    m.ShowVisits();
    QCOMPARE(title, QStringLiteral("回访记录"));
    QCOMPARE(gridTag, 4);
    QVERIFY(fx.ui.shown.isEmpty());
    QCOMPARE(count("select count(*) from visit where ClientId=5"), 1);
    TRecordSet rs;
    rs.OpenSql(QStringLiteral("select VizDate, Vizman, VizStuff from visit"));
    QCOMPARE(rs.DataSet()->field(0)->asDateTime(), at(2012, 7, 21)); // the date only
    QCOMPARE(rs.DataSet()->field(1)->asString(), QStringLiteral("小李"));
    QCOMPARE(rs.DataSet()->field(2)->asString(), QStringLiteral("回访满意度"));
}

// On an empty list the commands that work on the current row open nothing and change nothing.
void TstCommands::commandsWithoutRows() {
    OPEN_DB();
    OperatorScope op(kAllRights);
    TClientMgr m;
    m.OpenAll();
    NoDialogExpected watch;
    m.CopyClient();
    m.ChangeClient();
    m.DeleteClient();
    m.ChangeServicing();
    m.DeleteServicing();
    m.ChangeVisit();
    m.DeleteVisit();
    QTest::qWait(60);
    QVERIFY(!watch.seen);
    QVERIFY(fx.ui.shown.isEmpty());
}

QTEST_MAIN(TstCommands)
#include "tst_commands.moc"
