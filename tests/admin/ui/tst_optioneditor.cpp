// The options window and its pick-list page, on both engines, driven as the user drives them.
#include "../OptionsFixtures.h"
#include "admin/Options.h"
#include "admin/ui/OptionEditor.h"
#include "admin/ui/PickListF.h"
#include "data/RecordSet.h"
#include "support/FakeUi.h"
#include "support/Modal.h"
#include "support/TestDb.h"
#include "support/Widgets.h"

#include <QInputMethodEvent>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QTreeWidget>

namespace {

// Runs statements on a connection of its own, past the program's SQL dialect.
bool runRaw(const TestDatabase& tdb, const QStringList& statements) {
    SqlConnection c(tdb);
    if (!c.ok()) return false;
    for (const QString& sql : statements) {
        QSqlQuery q(c.db());
        if (!q.exec(sql)) {
            qWarning("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
            return false;
        }
    }
    return true;
}

QPlainTextEdit* memoOf(QWidget* w) { return child<QPlainTextEdit>(w, "Memo1"); }
QListWidget* listOf(QWidget* w) { return child<QListWidget>(w, "ListBox1"); }

// Replaces the memo's text as a user does: select all, then the text as an input method
// commits it, Return between lines. The memo gets the focus first.
void type(QPlainTextEdit* memo, const QString& text) {
    memo->setFocus();
    QTest::keyClick(memo, Qt::Key_A, Qt::ControlModifier);
    const QStringList lines = text.split(u'\n');
    for (int i = 0; i < lines.size(); ++i) {
        if (i > 0) QTest::keyClick(memo, Qt::Key_Return);
        if (lines[i].isEmpty()) continue;
        QInputMethodEvent commit;
        commit.setCommitString(lines[i]);
        QCoreApplication::sendEvent(memo, &commit);
    }
}

void clickEntry(QListWidget* list, int row) {
    const QRect r = list->visualItemRect(list->item(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
}

// Opens the window modally, runs action on it once shown, and returns the dialog's result.
// A dialog the action leaves open is cancelled, so a failed step cannot hang the test.
int runModal(TOptionEditorFrm& dlg, const std::function<void()>& action) {
    whenModal([&](QWidget* w) {
        // Focus changes need an active window; a window that never activates fails below.
        (void)QTest::qWaitForWindowActive(w);
        action();
        if (dlg.isVisible()) dlg.reject();
    });
    return dlg.exec();
}

} // namespace

class TstOptionEditor : public QObject {
    Q_OBJECT
private slots:
    void opening_data() { addEngineRows(); }
    void opening();
    void switchingKeepsEditsAndCancelDrops_data();
    void switchingKeepsEditsAndCancelDrops();
    void okWritesEveryRow_data();
    void okWritesEveryRow();
    void failedSaveLosesNothing_data();
    void failedSaveLosesNothing();
    void missingRowCannotBeEdited_data() { addEngineRows(); }
    void missingRowCannotBeEdited();
    void lineEnds_data();
    void lineEnds();

    void screenshot();
};

// The window opens on its one page with 机型 shown, its lines one per memo line.
void TstOptionEditor::opening() {
    OPEN_DB();
    const QString machines = tableLists().value(0);
    TOptionEditorFrm dlg;
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    auto* tree = child<QTreeWidget>(&dlg, "TreeView1");
    QVERIFY(tree);
    QCOMPARE(tree->topLevelItemCount(), 1);
    QCOMPARE(tree->currentItem()->text(0), QStringLiteral("下拉选项"));
    QVERIFY(dlg.PickListFra1->isVisible());
    QCOMPARE(listOf(&dlg)->currentRow(), 0);
    QCOMPARE(listOf(&dlg)->visualItemRect(listOf(&dlg)->item(0)).height(), 16);
    QCOMPARE(memoOf(&dlg)->toPlainText(), QString(machines).replace("\r\n", "\n"));
    QVERIFY(!memoOf(&dlg)->isReadOnly());
}

void TstOptionEditor::switchingKeepsEditsAndCancelDrops_data() {
    QTest::addColumn<TestDatabase::Engine>("engine");
    QTest::addColumn<bool>("byMouse");
    for (const auto& [name, engine] : engineList()) {
        QTest::addRow("%s: mouse", name.constData()) << engine << true;
        // Keys in the list box: the memo never had the focus to lose.
        QTest::addRow("%s: keys", name.constData()) << engine << false;
    }
}

// Editing 机型, going to 品牌 and back shows the edit; Cancel leaves the table as it was.
void TstOptionEditor::switchingKeepsEditsAndCancelDrops() {
    QFETCH(bool, byMouse);
    OPEN_DB();
    const QMap<int, QString> before = tableLists();
    const QString edited = QStringLiteral("KFR-26GW\n新机型 A");
    TOptionEditorFrm dlg;
    QString brandShown, machinesShown;
    bool memoUnfocused = true;
    const int result = runModal(dlg, [&] {
        QListWidget* list = listOf(&dlg);
        QPlainTextEdit* memo = memoOf(&dlg);
        if (byMouse) {
            type(memo, edited);
            clickEntry(list, 2);
            brandShown = memo->toPlainText();
            clickEntry(list, 0);
        } else {
            memoUnfocused = !memo->hasFocus();
            memo->setPlainText(edited);
            list->setFocus();
            QTest::keyClick(list, Qt::Key_Down);
            QTest::keyClick(list, Qt::Key_Down);
            brandShown = memo->toPlainText();
            QTest::keyClick(list, Qt::Key_Up);
            QTest::keyClick(list, Qt::Key_Up);
        }
        machinesShown = memo->toPlainText();
        press(&dlg, "CancelBtn1");
    });
    QVERIFY(memoUnfocused);
    QCOMPARE(brandShown, QString(before.value(2)).replace("\r\n", "\n"));
    QCOMPARE(machinesShown, edited);
    QCOMPARE(result, int(QDialog::Rejected));
    QCOMPARE(tableLists(), before);
}

void TstOptionEditor::okWritesEveryRow_data() {
    QTest::addColumn<TestDatabase::Engine>("engine");
    QTest::addColumn<QString>("how");
    for (const auto& [name, engine] : engineList()) {
        // The mouse takes the focus from the memo; click() and Ctrl+Enter do not, so the last
        // edit has not been stored by a focus change when the window saves.
        QTest::addRow("%s: mouse on OK", name.constData()) << engine << "mouse";
        QTest::addRow("%s: OK clicked, memo focused", name.constData()) << engine << "click";
        QTest::addRow("%s: Ctrl+Enter in the memo", name.constData()) << engine << "ctrl+enter";
    }
}

// OK writes every row: the edited ones with CR LF line ends, the untouched ones and those past
// position 4 as the window read them, even when the table changed meanwhile.
void TstOptionEditor::okWritesEveryRow() {
    QFETCH(QString, how);
    OPEN_DB();
    db.Execute("insert into options([Key], List) values (5, 'five'), (6, 'six\r\nsix b')");
    const QMap<int, QString> before = tableLists();
    TOptionEditorFrm dlg;
    bool memoFocused = false;
    const int result = runModal(dlg, [&] {
        QListWidget* list = listOf(&dlg);
        QPlainTextEdit* memo = memoOf(&dlg);
        clickEntry(list, 1);
        type(memo, QStringLiteral("张三\n\n李四\n"));
        clickEntry(list, 3);
        type(memo, QStringLiteral("新经销商"));
        db.Execute("update options set List='stale' where [Key] in (0, 6)");
        memoFocused = memo->hasFocus();
        if (how == "mouse")
            QTest::mouseClick(dlg.OkBtn1, Qt::LeftButton);
        else if (how == "click")
            dlg.OkBtn1->click();
        else
            QTest::keyClick(memo, Qt::Key_Return, Qt::ControlModifier);
    });
    QVERIFY(memoFocused);
    QCOMPARE(result, int(QDialog::Accepted));
    QMap<int, QString> expected = before;
    expected[1] = QStringLiteral("张三\r\n\r\n李四\r\n");
    expected[3] = QStringLiteral("新经销商");
    QCOMPARE(tableLists(), expected);
}

void TstOptionEditor::failedSaveLosesNothing_data() {
    QTest::addColumn<TestDatabase::Engine>("engine");
    QTest::addColumn<QStringList>("breakIt");
    QTest::addColumn<QStringList>("repairIt");
    const QStringList away{"alter table options rename to options_away"};
    const QStringList back{"alter table options_away rename to options"};
    for (const auto& [name, engine] : engineList()) {
        const char* e = name.constData();
        QTest::addRow("%s: table gone", e) << engine << away << back;
        // Rows 0 to 2 go through before row 3 fails: none of them may stay written.
        const QStringList refuse =
            engine == TestDatabase::SQLite
                ? QStringList{"create trigger refuse3 before update on options when "
                              "new.\"Key\" = 3 begin select raise(abort, 'row 3 refused'); end"}
                : QStringList{"create function refuse3() returns trigger language plpgsql as "
                              "$$ begin raise exception 'row 3 refused'; end $$",
                              "create trigger refuse3 before update on options for each row "
                              "when (new.key = 3) execute function refuse3()"};
        const QStringList allow = engine == TestDatabase::SQLite
                                      ? QStringList{"drop trigger refuse3"}
                                      : QStringList{"drop trigger refuse3 on options",
                                                    "drop function refuse3()"};
        QTest::addRow("%s: row 3 refused", e) << engine << refuse << allow;
    }
}

// A failing save is reported, the window stays open with every edit, the table is as before,
// and OK once the cause is gone writes the edits.
void TstOptionEditor::failedSaveLosesNothing() {
    QFETCH(QStringList, breakIt);
    QFETCH(QStringList, repairIt);
    OPEN_DB();
    FakeUi ui;
    const QMap<int, QString> before = tableLists();
    TOptionEditorFrm dlg;
    bool broken = false, repaired = false, openAfterFailure = false;
    int rowAfterFailure = -1;
    QString memoAfterFailure, machinesAfterFailure;
    QMap<int, QString> tableAfterFailure;
    const int result = runModal(dlg, [&] {
        QListWidget* list = listOf(&dlg);
        QPlainTextEdit* memo = memoOf(&dlg);
        type(memo, QStringLiteral("机型一"));
        clickEntry(list, 3);
        type(memo, QStringLiteral("经销商一\n经销商二"));
        broken = runRaw(fx.tdb, breakIt);
        dlg.OkBtn1->click();
        openAfterFailure = dlg.isVisible();
        rowAfterFailure = list->currentRow();
        memoAfterFailure = memo->toPlainText();
        clickEntry(list, 0);
        machinesAfterFailure = memo->toPlainText();
        repaired = runRaw(fx.tdb, repairIt);
        tableAfterFailure = tableLists();
        dlg.OkBtn1->click();
    });
    QVERIFY(broken);
    QVERIFY(repaired);
    QVERIFY(openAfterFailure);
    QCOMPARE(ui.shown.size(), 1);
    QCOMPARE(ui.shown[0].kind, IMessageUi::Kind::Error);
    QVERIFY2(ui.shown[0].text.contains("update options"), qPrintable(ui.shown[0].text));
    QCOMPARE(rowAfterFailure, 3);
    QCOMPARE(memoAfterFailure, QStringLiteral("经销商一\n经销商二"));
    QCOMPARE(machinesAfterFailure, QStringLiteral("机型一"));
    QCOMPARE(tableAfterFailure, before);
    QCOMPARE(result, int(QDialog::Accepted));
    QMap<int, QString> expected = before;
    expected[0] = QStringLiteral("机型一");
    expected[3] = QStringLiteral("经销商一\r\n经销商二");
    QCOMPARE(tableLists(), expected);
}

// A list without a row cannot be saved, so its entry is read-only and OK still saves the rest.
void TstOptionEditor::missingRowCannotBeEdited() {
    OPEN_DB();
    FakeUi ui;
    db.Execute("delete from options where [Key] = 4");
    TOptionEditorFrm dlg;
    bool readOnly = false;
    const int result = runModal(dlg, [&] {
        QListWidget* list = listOf(&dlg);
        QPlainTextEdit* memo = memoOf(&dlg);
        type(memo, QStringLiteral("机型一"));
        clickEntry(list, 4);
        readOnly = memo->isReadOnly();
        type(memo, QStringLiteral("无处可存"));
        clickEntry(list, 0);
        dlg.OkBtn1->click();
    });
    QVERIFY(readOnly);
    QCOMPARE(ui.texts(), QStringList());
    QCOMPARE(result, int(QDialog::Accepted));
    QCOMPARE(tableLists().value(0), QStringLiteral("机型一"));
    QVERIFY(!tableLists().contains(4));
}

void TstOptionEditor::lineEnds_data() {
    QTest::addColumn<TestDatabase::Engine>("engine");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("storedAgain");
    for (const auto& [name, engine] : engineList()) {
        const char* e = name.constData();
        QTest::addRow("%s: CR LF", e) << engine << "a\r\nb" << "a\nb" << "a\r\nb";
        QTest::addRow("%s: trailing CR LF", e) << engine << "a\r\nb\r\n" << "a\nb\n" << "a\r\nb\r\n";
        QTest::addRow("%s: empty line inside", e) << engine << "a\r\n\r\nb" << "a\n\nb" << "a\r\n\r\nb";
        QTest::addRow("%s: lone LF and CR", e) << engine << "a\nb\rc" << "a\nb\nc" << "a\r\nb\r\nc";
        QTest::addRow("%s: empty", e) << engine << "" << "" << "";
    }
}

// A list shows one entry per memo line and goes back with CR LF line ends, with no entry
// added or lost on the way.
void TstOptionEditor::lineEnds() {
    QFETCH(QString, stored);
    QFETCH(QString, shown);
    QFETCH(QString, storedAgain);
    OPEN_DB();
    db.Execute("update options set List=:L where [Key]=2", {DBParam("L", stored)});
    TOptionEditorFrm dlg;
    QString memoText;
    const int result = runModal(dlg, [&] {
        clickEntry(listOf(&dlg), 2);
        memoText = memoOf(&dlg)->toPlainText();
        dlg.OkBtn1->click();
    });
    QCOMPARE(memoText, shown);
    QCOMPARE(result, int(QDialog::Accepted));
    QCOMPARE(tableLists().value(2), storedAgain);
}

// A picture of the window for the documentation; only when CORVANE_SCREENSHOTS names a folder.
void TstOptionEditor::screenshot() {
    const QString dir = qEnvironmentVariable("CORVANE_SCREENSHOTS");
    if (dir.isEmpty()) QSKIP("CORVANE_SCREENSHOTS not set");
    DbFixture fx(TestDatabase::SQLite);
    QVERIFY(fx.connect());
    TOptionEditorFrm dlg;
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    clickEntry(listOf(&dlg), 1);
    QTest::qWait(50);
    QVERIFY(dlg.grab().save(dir + "/options.png"));
}

QTEST_MAIN(TstOptionEditor)
#include "tst_optioneditor.moc"
