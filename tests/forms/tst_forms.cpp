// The window family: placement at the pointer, help topics and the help page, the dialogs'
// keys and button rows, self-freeing windows, borderless resize edges.
#include "forms/a.h"
#include "forms/aDlg.h"
#include "forms/aInfoDlg.h"
#include "forms/Win.h"
#include "support/FakeDesktop.h"
#include "support/TestFiles.h"
#include "support/Widgets.h"

#include <QDir>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

class TstForms : public QObject {
    Q_OBJECT
private slots:
    void placement_data();
    void placement();
    void helpTopic_data();
    void helpTopic();
    void f1OpensTheFormsHelpPage();
    void dialogKeys_data();
    void dialogKeys();
    void infoDialogEscCloses();
    void buttonRows();
    void okButtonCanBeVetoed();
    void winFrmFreesItselfWhenClosed();
    void borderHitTest_data();
    void borderHitTest();
};

void TstForms::placement_data() {
    QTest::addColumn<QPoint>("pointer");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QPoint>("expected");
    // Every row uses a 1280 x 800 screen. In the first row the window is centred on the pointer:
    // 640 - 400/2 = 440 and 400 - 300/2 = 250. Each later row shows one clamp applied to that
    // centred spot.
    const QSize s(400, 300);
    // Screen 1280 x 800 throughout.
    QTest::newRow("centred on the pointer") << QPoint(640, 400) << s << QPoint(440, 250);
    // Centring gives x = 100 - 200 = -100, which is pulled up to a 20 px margin from the left
    // edge.
    QTest::newRow("off the left edge") << QPoint(100, 400) << s << QPoint(20, 250);
    // Centring gives x = 1070, but the right-most allowed x is 1280 - 400 - 20 = 860, so the same
    // 20 px margin holds on the right.
    QTest::newRow("10 px from the right edge") << QPoint(1270, 400) << s << QPoint(1280 - 420, 250);
    // Centring gives exactly 860, the boundary itself, so nothing moves.
    QTest::newRow("just fits at the right") << QPoint(1060, 400) << s << QPoint(860, 250);
    // Centring gives y = 10 - 150 = -140, which is clamped to the 20 px margin at the top.
    QTest::newRow("off the top") << QPoint(640, 10) << s << QPoint(440, 20);
    // Centring gives y = 640, but the bottom keeps a 50 px margin, so y is capped at 800 - 300 -
    // 50 = 450.
    QTest::newRow("into the task bar") << QPoint(640, 790) << s << QPoint(440, 800 - 300 - 50);
    // Halves are truncated toward zero: 300 - 401/2 = 100 and 400 - 301/2 = 250.
    QTest::newRow("odd width rounds toward zero") << QPoint(300, 400) << QSize(401, 301) << QPoint(100, 250);
}

void TstForms::placement() {
    QFETCH(QPoint, pointer);
    QFETCH(QSize, size);
    QFETCH(QPoint, expected);
    // The third argument is the screen size, fixed here at 1280 x 800.
    QCOMPARE(PlaceAtPointer(pointer, size, QSize(1280, 800)), expected);
}

void TstForms::helpTopic_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("topic");
    // Each expected topic is the name without its last three characters, whatever they are:
    // FrmBackup gives FrmBac, and the two-character ab gives an empty topic.
    QTest::newRow("main window") << "mainFrm" << "main";
    QTest::newRow("editor") << "ClientEditorFrm" << "ClientEditor";
    QTest::newRow("Frm first") << "FrmBackup" << "FrmBac";
    QTest::newRow("short name") << "ab" << "";
}

void TstForms::helpTopic() {
    QFETCH(QString, name);
    QFETCH(QString, topic);
    QCOMPARE(HelpTopicOf(name), topic);
}

void TstForms::f1OpensTheFormsHelpPage() {
    TempHome home;
    FakeDesktop desk;
    // Only pages that exist are opened (a missing one is named in a message instead).
    QVERIFY(QDir(home.path()).mkpath("help"));
    writeAll(home.filePath("help/ClientEditor.htm"), "<html></html>");
    // Other.htm exists so that the explicit ShowHelp("Other") call below has a page to open.
    writeAll(home.filePath("help/Other.htm"), "<html></html>");
    TADlgFrm dlg;
    // The topic comes from the object name, so ClientEditorFrm leads to ClientEditor.htm.
    dlg.setObjectName("ClientEditorFrm");
    auto* edit = new QLineEdit(dlg.Body());
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    edit->setFocus();
    // F1 is pressed in a child control, yet the dialog's page is the one that opens.
    QTest::keyClick(edit, Qt::Key_F1);
    QCOMPARE(desk.opened.size(), 1);
    QCOMPARE(desk.opened.first(), QUrl::fromLocalFile(home.path() + "/help/ClientEditor.htm"));
    // The 帮助 button asks for the same page; an explicit topic wins.
    dlg.HelpBtn1->click();
    // value(i) yields an empty QUrl when the list is too short, so a missing open fails the
    // comparison instead of reading out of range.
    QCOMPARE(desk.opened.value(1), desk.opened.first());
    dlg.ShowHelp("Other");
    QCOMPARE(desk.opened.value(2), QUrl::fromLocalFile(home.path() + "/help/Other.htm"));
}

void TstForms::dialogKeys_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("focusOnOk");
    QTest::addColumn<bool>("open");
    QTest::addColumn<int>("result");
    // A result of -1 means the dialog was never closed, because the test sets -1 before showing
    // it.
    QTest::newRow("Esc cancels") << int(Qt::Key_Escape) << 0 << false << false << int(QDialog::Rejected);
    QTest::newRow("Enter does not press OK") << int(Qt::Key_Return) << 0 << false << true << -1;
    QTest::newRow("keypad Enter neither") << int(Qt::Key_Enter) << 0 << false << true << -1;
    // Pressing Enter while OK has focus still leaves the dialog open, which matches buttonRows
    // finding OK neither default nor autoDefault.
    QTest::newRow("Enter on the focused OK neither") << int(Qt::Key_Return) << 0 << true << true << -1;
    QTest::newRow("Ctrl+Enter presses OK") << int(Qt::Key_Return) << int(Qt::ControlModifier) << false << false
                                           << int(QDialog::Accepted);
}

void TstForms::dialogKeys() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, focusOnOk);
    QFETCH(bool, open);
    QFETCH(int, result);
    TADlgFrm dlg;
    auto* edit = new QLineEdit(dlg.Body());
    // -1 is neither Accepted nor Rejected, so a dialog that stays open keeps -1 and can be told
    // apart from a rejected one.
    dlg.setResult(-1);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    // The cast gives both arms of the conditional the same type.
    QWidget* target = focusOnOk ? static_cast<QWidget*>(dlg.OkBtn1) : edit;
    target->setFocus();
    QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(dlg.isVisible(), open);
    QCOMPARE(dlg.result(), result);
}

void TstForms::infoDialogEscCloses() {
    TAInfoDlgFrm dlg;
    dlg.setResult(-1);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QTest::keyClick(&dlg, Qt::Key_Escape);
    QVERIFY(!dlg.isVisible());
    QCOMPARE(dlg.result(), int(QDialog::Rejected));
}

void TstForms::buttonRows() {
    TADlgFrm dlg;
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QCOMPARE(dlg.size(), QSize(469, 270));
    const auto at = [&](QWidget* w) { return w->mapTo(&dlg, QPoint(0, 0)); };
    QCOMPARE(child<QPushButton>(&dlg, "OkBtn1")->text(), QString("确定(&O)"));
    QCOMPARE(child<QPushButton>(&dlg, "CancelBtn1")->text(), QString("取消"));
    QCOMPARE(child<QPushButton>(&dlg, "HelpBtn1")->text(), QString("帮助"));
    // The three buttons share one row at y 231, with gaps of 80 px from OK to Cancel and 78 px
    // from Cancel to Help.
    QCOMPARE(at(dlg.OkBtn1), QPoint(227, 231));
    QCOMPARE(at(dlg.CancelBtn1), QPoint(307, 231));
    QCOMPARE(at(dlg.HelpBtn1), QPoint(385, 231));
    QVERIFY(!dlg.OkBtn1->isDefault() && !dlg.OkBtn1->autoDefault());

    TAInfoDlgFrm info;
    info.show();
    QVERIFY(QTest::qWaitForWindowExposed(&info));
    // The information dialog is 5 px shorter. Its row sits at y 228, and Close takes Cancel's
    // place at x 307.
    QCOMPARE(info.size(), QSize(469, 265));
    QCOMPARE(child<QPushButton>(&info, "CloseBtn1")->text(), QString("关闭"));
    QCOMPARE(info.CloseBtn1->mapTo(&info, QPoint(0, 0)), QPoint(307, 228));
    QCOMPARE(info.HelpBtn1->mapTo(&info, QPoint(0, 0)), QPoint(385, 228));
}

namespace {
// A dialog that refuses to close with OK until its field is filled.
class Checked : public TADlgFrm {
public:
    // Created with Body() as its parent, so the dialog owns the field and deletes it.
    QLineEdit* field = new QLineEdit(Body());
    // OK's click reaches accept. Returning without calling the base keeps the dialog open and
    // leaves its result unchanged.
    void accept() override {
        if (!field->text().isEmpty()) TADlgFrm::accept();
    }
};
} // namespace

void TstForms::okButtonCanBeVetoed() {
    Checked dlg;
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    dlg.OkBtn1->click();
    QVERIFY(dlg.isVisible());
    dlg.field->setText("x");
    dlg.OkBtn1->click();
    QVERIFY(!dlg.isVisible());
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
}

void TstForms::winFrmFreesItselfWhenClosed() {
    QPointer<TWinFrm> first = new TWinFrm;
    QVERIFY(first->windowFlags() & Qt::WindowStaysOnTopHint);
    first->show();
    QVERIFY(QTest::qWaitForWindowExposed(first));
    first->close();
    // close() only schedules the deletion. Delivering the posted DeferredDelete events here
    // carries it out, after which the QPointer reads null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(first.isNull());
    // Esc does not close it: it has no Esc button.
    QPointer<TWinFrm> second = new TWinFrm;
    second->show();
    QTest::keyClick(second, Qt::Key_Escape);
    QVERIFY(second->isVisible());
    // This window was never closed, so it is freed by hand; the QPointer only watches it and does
    // not own it.
    delete second;
}

void TstForms::borderHitTest_data() {
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<int>("edges");
    // A 200 x 100 window.
    QTest::newRow("top-left") << QPoint(9, 9) << int(Qt::TopEdge | Qt::LeftEdge);
    QTest::newRow("top-right") << QPoint(191, 9) << int(Qt::TopEdge | Qt::RightEdge);
    QTest::newRow("bottom-right") << QPoint(191, 91) << int(Qt::BottomEdge | Qt::RightEdge);
    QTest::newRow("bottom-left") << QPoint(9, 91) << int(Qt::BottomEdge | Qt::LeftEdge);
    QTest::newRow("left") << QPoint(4, 50) << int(Qt::LeftEdge);
    QTest::newRow("top") << QPoint(100, 4) << int(Qt::TopEdge);
    QTest::newRow("right") << QPoint(196, 50) << int(Qt::RightEdge);
    QTest::newRow("bottom") << QPoint(100, 96) << int(Qt::BottomEdge);
    QTest::newRow("inside") << QPoint(100, 50) << 0;
    QTest::newRow("just inside the left band") << QPoint(5, 50) << 0;
}

void TstForms::borderHitTest() {
    QFETCH(QPoint, at);
    QFETCH(int, edges);
    // Takes x, y, width and height and returns edge flags, which are compared as an int.
    QCOMPARE(int(BorderHitTest(at.x(), at.y(), 200, 100)), edges);
}

QTEST_MAIN(TstForms)
#include "tst_forms.moc"
