// The tip of the day: the window as the Help menu opens it, the random choice reaching every
// tip about equally often, and the start-up setting stored by the check box alone.
#include "data/KeyValue.h"
#include "support/FakeUi.h"
#include "support/Modal.h"
#include "support/TestDb.h"
#include "support/Tips.h"
#include "support/Widgets.h"

#include <QCheckBox>
#include <QHash>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <memory>

namespace {

const QStringList kTips = {
    QStringLiteral("在所有录入和编辑界面中,敲回车可将焦点移到下一个框内"),
    QStringLiteral("在所有录入和编辑界面中,“Ctrl+回车”相当于按“确定”按纽"),
    QStringLiteral("在所有模式窗体中,按ESC键相当于按“取消”按纽退出该窗体"),
    QStringLiteral("双击列表中的某记录可自动弹出相应的编辑界面或其详情界面"),
    QStringLiteral("所有打印都是可以自定义的，请点开“打印设计”来操作"),
    QStringLiteral("数据都可以选择特定列来导出到文本文件、Excel、网页和CSV文件格式"),
    QStringLiteral("在所有窗体上按F1键可打开相应的帮助"),
};

// The tip the memo shows: its text after the two leading line breaks, or the whole text in
// angle brackets when it does not start that way.
QString shownTip(const QPlainTextEdit* memo) {
    const QString t = memo->toPlainText();
    return t.startsWith(QStringLiteral("\n\n")) ? t.mid(2) : u'<' + t + u'>';
}

// KeyValues for one test over the fixture's database; put back afterwards.
struct KeyValuesScope {
    std::unique_ptr<TKeyValue2> store = std::make_unique<TKeyValue2>();
    TKeyValue2* previous = KeyValues;
    KeyValuesScope() { KeyValues = store.get(); }
    ~KeyValuesScope() { KeyValues = previous; }
};

} // namespace

class TstTips : public QObject {
    Q_OBJECT
private slots:
    void shownFromHelpMenu_data() { addEngineRows(); }
    void shownFromHelpMenu();
    void everyTipReachable();
    void noTipsNoChoice();
    void startupSetting_data();
    void startupSetting();
    void failedWriteKeepsBox_data() { addEngineRows(); }
    void failedWriteKeepsBox();
};

// ShowTips: the seven tips in order, one of them already in the memo, the box as stored; 关闭
// and Esc both close the window.
void TstTips::shownFromHelpMenu() {
    OPEN_DB();
    FakeUi ui;
    KeyValuesScope scope;
    KeyValues->SetDailyTipPrompt(true);
    for (const auto key : {Qt::Key_unknown, Qt::Key_Escape}) {
        QString title, tip, boxText, question, browse;
        QStringList tips;
        bool ticked = false, stillOpen = true;
        whenModal([&](QWidget* w) {
            auto* form = qobject_cast<TTipsFrm*>(w);
            if (!form) {
                w->close();
                return;
            }
            title = form->windowTitle();
            tips = form->Tips();
            tip = shownTip(child<QPlainTextEdit>(form, "Memo1"));
            auto* box = child<QCheckBox>(form, "CheckBox1");
            boxText = box->text();
            ticked = box->isChecked();
            question = child<QLabel>(form, "Label1")->text();
            browse = child<QPushButton>(form, "Button1")->text() + u'/' +
                     child<QPushButton>(form, "Button2")->text();
            if (key == Qt::Key_Escape)
                QTest::keyClick(form, Qt::Key_Escape);
            else
                press(form, "CloseBtn1");
            stillOpen = form->isVisible();
            if (stillOpen) form->close();
        });
        ShowTips(nullptr);
        QCOMPARE(title, QStringLiteral("每日一贴"));
        QCOMPARE(question, QStringLiteral("您知道吗？"));
        QCOMPARE(browse, QStringLiteral("前一贴/后一贴"));
        QCOMPARE(tips, kTips);
        QVERIFY2(kTips.contains(tip), qPrintable(tip));
        QCOMPARE(boxText, QStringLiteral("启动时显示每日一贴"));
        QVERIFY(ticked);
        QVERIFY(!stillOpen);
    }
    QVERIFY(ui.shown.isEmpty());
}

// Over many presses of both buttons every tip comes, the seventh included, and none is
// favoured: each of 7000 draws is one of the seven, each tip 1000 times give or take far more
// than chance allows.
void TstTips::everyTipReachable() {
    TTipsFrm form;
    for (const QString& t : kTips)
        form.AddTip(t);
    auto* memo = child<QPlainTextEdit>(&form, "Memo1");
    QHash<QString, int> seen;
    for (int i = 0; i < 7000; ++i) {
        press(&form, i % 2 ? "Button1" : "Button2");
        ++seen[shownTip(memo)];
    }
    QStringList shown = seen.keys();
    shown.sort();
    QStringList expected = kTips;
    expected.sort();
    QCOMPARE(shown, expected);
    for (const QString& t : kTips)
        QVERIFY2(seen[t] > 800 && seen[t] < 1200,
                 qPrintable(QStringLiteral("%1: %2").arg(t).arg(seen[t])));
}

// A window without tips has nothing to choose from: the memo stays as it was.
void TstTips::noTipsNoChoice() {
    FakeUi ui;
    TTipsFrm form;
    press(&form, "Button1");
    press(&form, "Button2");
    QCOMPARE(child<QPlainTextEdit>(&form, "Memo1")->toPlainText(), QString());
    QVERIFY(ui.shown.isEmpty());
}

void TstTips::startupSetting_data() {
    QTest::addColumn<TestDatabase::Engine>("engine");
    QTest::addColumn<bool>("before");
    QTest::addColumn<int>("clicks");
    for (const auto& [name, e] : engineList()) {
        QTest::addRow("%s: on, untick", name.constData()) << e << true << 1;
        QTest::addRow("%s: off, tick", name.constData()) << e << false << 1;
        QTest::addRow("%s: on, untick and tick again", name.constData()) << e << true << 2;
        QTest::addRow("%s: never written, tick", name.constData()) << e << false << -1;
    }
}

// Each click stores the box at once; the window closing adds nothing. The next run (a store of
// its own) reads what the last click left, and the feedback prompt's row is untouched.
void TstTips::startupSetting() {
    OPEN_DB();
    QFETCH(bool, before);
    QFETCH(int, clicks);
    FakeUi ui;
    KeyValuesScope scope;
    {
        TKeyValue2 earlier;
        earlier.SetFeedbackPrompt(true);
        if (clicks >= 0) earlier.SetDailyTipPrompt(before);
    }
    const int presses = qAbs(clicks);
    whenModal([presses](QWidget* w) {
        for (int i = 0; i < presses; ++i)
            press(w, "CheckBox1");
        press(w, "CloseBtn1");
        if (w->isVisible()) w->close();
    });
    ShowTips(nullptr);
    const bool expected = presses % 2 ? !before : before;
    TKeyValue2 nextRun;
    QCOMPARE(nextRun.DailyTipPrompt(), expected);
    QVERIFY(nextRun.FeedbackPrompt());
    QVERIFY(ui.shown.isEmpty());
}

// A click whose write fails is reported and the box goes back to what is stored.
void TstTips::failedWriteKeepsBox() {
    OPEN_DB();
    FakeUi ui;
    KeyValuesScope scope;
    KeyValues->SetDailyTipPrompt(false);
    TTipsFrm form;
    db.Execute(QStringLiteral("drop table keyvalue"));
    press(&form, "CheckBox1");
    QVERIFY(!child<QCheckBox>(&form, "CheckBox1")->isChecked());
    QCOMPARE(ui.shown.size(), 1);
    QCOMPARE(ui.shown[0].kind, IMessageUi::Kind::Error);
}

QTEST_MAIN(TstTips)
#include "tst_tips.moc"
