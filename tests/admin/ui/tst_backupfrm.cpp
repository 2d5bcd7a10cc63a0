// The backup window and the directory picker, on both engines where the database is involved.
#include "admin/Backup.h"
#include "admin/ui/BackupFrm.h"
#include "admin/ui/DirPicker.h"
#include "data/RecordSet.h"
#include "forms/Progress.h"
#include "support/FakeUi.h"
#include "support/Modal.h"
#include "support/TestDb.h"
#include "support/TestFiles.h"
#include "support/Widgets.h"

#include <QComboBox>
#include <QDir>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <functional>

namespace {

// Adds helpers to DbFixture for the backup settings table and the operator table, used to set up
// rows and check them after a window closes.
struct Fixture : DbFixture {
    using DbFixture::DbFixture;
    // The update has no where clause, so every row in [backup] gets this plan id and directory.
    void setSettings(int typeId, const QString& dir) {
        db.Execute("update [backup] set TypeId=:T, BackDir=:D",
                   {DBParam("T", typeId), DBParam("D", dir)});
    }
    bool hasOperator(const QString& loginId) {
        TRecordSet rs;
        rs.OpenSql("select LoginId from operator where LoginId=:L", {DBParam("L", loginId)});
        // True when the query found at least one operator with that login.
        return !rs.DataSet()->isEmpty();
    }
    void addOperator(const QString& loginId) {
        db.Execute("insert into operator(LoginId,[Password],Name,Contact,[Note],Rights)"
                   "values(:L,'p','n','c','x','')",
                   {DBParam("L", loginId)});
    }
};

// The tests below use fx, the Fixture opened by this macro, for their setup and checks.
#define OPEN_FIXTURE() OPEN_DB_AS(Fixture)

// FakeUi that also keeps where the file dialogs start and what they filter.
struct DialogUi : FakeUi {
    // Each file dialog call adds one entry, in call order, so a test can check that exactly one
    // dialog was asked for and where it started.
    QStringList dirs;
    QStringList filters;
    QString openFileName(const QString& t, const QString& d, const QString& f) override {
        dirs << d;
        filters << f;
        // The call is passed on to FakeUi so that queued fileAnswers are still handed out.
        return FakeUi::openFileName(t, d, f);
    }
    QString saveFileName(const QString& t, const QString& d, const QString& f) override {
        dirs << d;
        filters << f;
        return FakeUi::saveFileName(t, d, f);
    }
};

// Returns the text of the checked radio button in RadioGroup1, or an empty string when none is
// checked, as with plan id 9.
QString checkedPlanText(QWidget* w) {
    for (QRadioButton* r : child<QGroupBox>(w, "RadioGroup1")->findChildren<QRadioButton*>())
        if (r->isChecked()) return r->text();
    return {};
}

// Clicks every radio button whose text matches; a text that matches none clicks nothing and leaves
// the plan as it was.
void checkPlan(QWidget* w, const QString& text) {
    for (QRadioButton* r : child<QGroupBox>(w, "RadioGroup1")->findChildren<QRadioButton*>())
        if (r->text() == text) r->click();
}

// Runs action on the modal window once it shows; a window the action leaves open is
// cancelled, so a failed step cannot hang the test.
void onModal(std::function<void(QDialog*)> action) {
    whenModal([action](QWidget* w) {
        auto* d = qobject_cast<QDialog*>(w);
        // QFAIL returns from the lambda, so action never runs on a window that is not a dialog.
        if (!d) QFAIL("the modal window is not a dialog");
        action(d);
        // A failed QCOMPARE inside action returns before its button press, so the dialog is still
        // visible and is rejected here; otherwise the modal call would never return.
        if (d->isVisible()) d->reject();
    });
}

// The same filter is expected for both the save dialog and the open dialog.
const QString kFilter = QStringLiteral("备份文件 (*.bak);;所有文件 (*.*)");
// The message texts are compared exactly, including the leading CR LF and, for the restore
// question, the trailing tab.
const QString kBackedUp = QStringLiteral("\r\n备份操作执行成功!");
const QString kRestored = QStringLiteral("\r\n恢复操作执行成功!");
const QString kAskRestore = QStringLiteral("\r\n您确定要进行数据恢复操作吗?\t");

} // namespace

class TstBackupFrm : public QObject {
    Q_OBJECT
private slots:
    // Sets the progress window's delay to 0 once, before any test.
    void initTestCase() { TProgressWindow::SetShowAfterMs(0); }

    void opening_data();
    void opening();
    void saving_data();
    void saving();
    void refusedSaveShowsAgain_data() { addEngineRows(); }
    void refusedSaveShowsAgain();

    void backupNow_data();
    void backupNow();
    void restore_data();
    void restore();

    void picker_data();
    void picker();
    void directoryButton_data();
    void directoryButton();
};

// Plan ids 0 to 3 select the four radio buttons in their order; id 9 matches none of them, so no
// button is checked and the expected plan text is empty.
void TstBackupFrm::opening_data() {
    QTest::addColumn<TestDatabase::Engine>("engine");
    QTest::addColumn<int>("typeId");
    QTest::addColumn<QString>("dir");
    QTest::addColumn<QString>("plan");
    for (const auto& [n, e] : engineList()) {
        QTest::newRow(n + " starter row") << e << 0 << "" << "不备份";
        QTest::newRow(n + " every close") << e << 1 << "/srv/bak/" << "每次系统退出时备份";
        QTest::newRow(n + " Mondays") << e << 2 << "D:/data/" << "每周星期一备份";
        QTest::newRow(n + " first of month") << e << 3 << "/tmp/x/" << "每月一号备份";
        QTest::newRow(n + " unknown plan") << e << 9 << "/a/" << "";
    }
}

// The saved plan and directory are shown; Cancel writes nothing.
void TstBackupFrm::opening() {
    QFETCH(int, typeId);
    QFETCH(QString, dir);
    QFETCH(QString, plan);
    OPEN_FIXTURE();
    fx.setSettings(typeId, dir);
    FakeUi ui;
    QStringList seen;
    // The handler is registered before ShowBackupSettings, because that call does not return while
    // the window is open.
    onModal([&](QDialog* w) {
        QCOMPARE(w->windowTitle(), QStringLiteral("备份设置与恢复"));
        QStringList texts;
        for (QRadioButton* r : child<QGroupBox>(w, "RadioGroup1")->findChildren<QRadioButton*>())
            texts << r->text();
        QCOMPARE(texts, QStringList({"不备份", "每次系统退出时备份", "每周星期一备份", "每月一号备份"}));
        // Values are collected here and compared after the window closes, since a failed QCOMPARE
        // only leaves the lambda.
        seen << checkedPlanText(w) << child<QLineEdit>(w, "edtBackDir1")->text();
        QCOMPARE(child<QLabel>(w, "Label1")->text(), BackupDirectoryNote());
        QCOMPARE(child<QPushButton>(w, "Button1")->text(), QStringLiteral("恢复"));
        QCOMPARE(child<QPushButton>(w, "Button3")->text(), QStringLiteral("备份"));
        QCOMPARE(child<QPushButton>(w, "Button2")->text(), QStringLiteral("..."));
        // The directory is changed and then the window is cancelled, so ReadBackupSettings must
        // still give the original directory.
        fill(w, "edtBackDir1", "/changed");
        press(w, "CancelBtn1");
    });
    ShowBackupSettings(nullptr);
    QCOMPARE(seen, QStringList({plan, dir}));
    // Opening and cancelling shows no message box.
    QVERIFY(ui.shown.isEmpty());
    const TBackupSettings s = ReadBackupSettings();
    QCOMPARE(s.TypeId, typeId);
    QCOMPARE(s.BackDir, dir);
}

// OK adds a closing "/" unless the directory already ends with one, so an empty edit is stored as
// "/". For id 9 no button is clicked, and OK keeps 9 rather than resetting it to a listed plan.
void TstBackupFrm::saving_data() {
    QTest::addColumn<TestDatabase::Engine>("engine");
    QTest::addColumn<int>("before");
    QTest::addColumn<QString>("pick"); // plan text to click; empty: leave the plan alone
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("typeId");
    QTest::addColumn<QString>("stored");
    for (const auto& [n, e] : engineList()) {
        QTest::newRow(n + " drive letter") << e << 0 << "每周星期一备份" << "D:/bak" << 2 << "D:/bak/";
        QTest::newRow(n + " absolute") << e << 0 << "每次系统退出时备份" << "/tmp/x" << 1 << "/tmp/x/";
        QTest::newRow(n + " slash already") << e << 0 << "每月一号备份" << "/tmp/x/" << 3 << "/tmp/x/";
        QTest::newRow(n + " empty") << e << 1 << "不备份" << "" << 0 << "/";
        QTest::newRow(n + " unknown plan kept") << e << 9 << "" << "/a" << 9 << "/a/";
    }
}

// OK stores the plan and the directory with its closing "/".
void TstBackupFrm::saving() {
    QFETCH(int, before);
    QFETCH(QString, pick);
    QFETCH(QString, typed);
    QFETCH(int, typeId);
    QFETCH(QString, stored);
    OPEN_FIXTURE();
    // "/old/" is stored first so that each row's stored directory must come from the edit.
    fx.setSettings(before, "/old/");
    FakeUi ui;
    onModal([&](QDialog* w) {
        if (!pick.isEmpty()) checkPlan(w, pick);
        fill(w, "edtBackDir1", typed);
        press(w, "OkBtn1");
    });
    ShowBackupSettings(nullptr);
    QVERIFY(ui.shown.isEmpty());
    const TBackupSettings s = ReadBackupSettings();
    QCOMPARE(s.TypeId, typeId);
    QCOMPARE(s.BackDir, stored);
}

// A save the database refuses: its error in the information box and the window again, with
// what was chosen.
void TstBackupFrm::refusedSaveShowsAgain() {
    OPEN_FIXTURE();
    FakeUi ui;
    QStringList steps;
    onModal([&](QDialog* w) {
        steps << "first";
        checkPlan(w, "每次系统退出时备份");
        fill(w, "edtBackDir1", "/b");
        // The table is dropped while the window is open, so the save done on OK fails.
        db.Execute("drop table [backup]");
        // The handler for the second window is registered inside the first one, before OK is
        // pressed, so it catches the window shown after the error.
        onModal([&](QDialog* again) {
            steps << "again";
            QCOMPARE(checkedPlanText(again), QStringLiteral("每次系统退出时备份"));
            QCOMPARE(child<QLineEdit>(again, "edtBackDir1")->text(), QStringLiteral("/b"));
            press(again, "CancelBtn1");
        });
        press(w, "OkBtn1");
    });
    ShowBackupSettings(nullptr);
    QCOMPARE(steps, QStringList({"first", "again"}));
    // Exactly one message box appears, the database error, shown as Information.
    QCOMPARE(ui.shown.size(), 1);
    QCOMPARE(ui.shown[0].kind, IMessageUi::Kind::Information);
}

// Rows where no file is chosen get no queued file answer. A name without an extension is written
// with ".bak", any other extension is kept, and a name in a folder that does not exist writes
// nothing.
void TstBackupFrm::backupNow_data() {
    QTest::addColumn<TestDatabase::Engine>("engine");
    QTest::addColumn<bool>("chosen");   // false: the save dialog is cancelled
    QTest::addColumn<QString>("name");  // under the temporary folder; "missing/" puts it in a
                                        // folder that does not exist
    QTest::addColumn<QString>("written");
    for (const auto& [n, e] : engineList()) {
        QTest::newRow(n + " cancelled") << e << false << "" << "";
        QTest::newRow(n + " default extension") << e << true << "b1" << "b1.bak";
        QTest::newRow(n + " own extension") << e << true << "b1.dump" << "b1.dump";
        QTest::newRow(n + " .bak given") << e << true << "b1.bak" << "b1.bak";
        QTest::newRow(n + " folder missing") << e << true << "missing/b1.bak" << "";
    }
}

// 备份 asks for a file starting in the typed directory; a file written gives the success box,
// a failure only its own message. The plan is not saved by it.
void TstBackupFrm::backupNow() {
    QFETCH(bool, chosen);
    QFETCH(QString, name);
    QFETCH(QString, written);
    OPEN_FIXTURE();
    QTemporaryDir dir;
    DialogUi ui;
    if (chosen) ui.fileAnswers << dir.filePath(name);
    TFrmBackup frm;
    // The edit ends with "/", and the save dialog must start at exactly this text.
    frm.edtBackDir1->setText(dir.path() + "/");
    // A plan is clicked but never saved; TypeId is still 0 at the end, so the backup button does
    // not store the settings.
    checkPlan(&frm, "每次系统退出时备份");
    press(&frm, "Button3");
    QCOMPARE(ui.dirs, QStringList({dir.path() + "/"}));
    QCOMPARE(ui.filters, QStringList({kFilter}));
    // Both files and folders are listed, so a "missing" folder created by the backup would also be
    // caught here.
    const QStringList files = QDir(dir.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    if (!chosen) {
        QVERIFY(ui.shown.isEmpty());
        QVERIFY(files.isEmpty());
    } else if (written.isEmpty()) {
        QVERIFY(files.isEmpty());
        QCOMPARE(ui.shown.size(), 1);
        QCOMPARE(ui.shown[0].kind, IMessageUi::Kind::Information);
        // A failure shows one box whose text starts with CR LF, has more after it, and is not the
        // success text.
        QVERIFY(ui.shown[0].text.startsWith("\r\n"));
        QVERIFY(ui.shown[0].text.size() > 2);
        QVERIFY(ui.shown[0].text != kBackedUp);
    } else {
        QCOMPARE(files, QStringList({written}));
        // The written backup must not be empty.
        QVERIFY(QFileInfo(dir.filePath(written)).size() > 0);
        QCOMPARE(ui.texts(), QStringList({kBackedUp}));
        QCOMPARE(ui.shown[0].kind, IMessageUi::Kind::Information);
    }
    QCOMPARE(ReadBackupSettings().TypeId, 0);
}

void TstBackupFrm::restore_data() {
    QTest::addColumn<TestDatabase::Engine>("engine");
    QTest::addColumn<QString>("file");   // "backup": the backup made first; "junk": not a backup;
                                         // empty: the open dialog is cancelled
    QTest::addColumn<int>("answer");     // to the warning
    QTest::addColumn<bool>("restored");
    for (const auto& [n, e] : engineList()) {
        QTest::newRow(n + " dialog cancelled") << e << "" << int(IMessageUi::Ok) << false;
        QTest::newRow(n + " warning cancelled") << e << "backup" << int(IMessageUi::Cancel) << false;
        QTest::newRow(n + " restored") << e << "backup" << int(IMessageUi::Ok) << true;
        QTest::newRow(n + " not a backup") << e << "junk" << int(IMessageUi::Ok) << false;
    }
}

// 恢复: a file, the warning, then the restore. Cancelling either step, or a file that is no
// backup, leaves the database as it was and usable.
void TstBackupFrm::restore() {
    QFETCH(QString, file);
    QFETCH(int, answer);
    QFETCH(bool, restored);
    OPEN_FIXTURE();
    QTemporaryDir dir;
    const QString backupFile = dir.filePath("before.bak");
    // The backup is taken before the "after" operator is added. A real restore therefore removes
    // "after", and every other row keeps it.
    BackupDatabase(backupFile);
    QVERIFY(QFile::exists(backupFile));
    const QString junk = dir.filePath("junk.bak");
    writeAll(junk, "this is no backup of anything\n");
    fx.addOperator("after");

    DialogUi ui;
    // The answer to the warning is queued even when the open dialog is cancelled; in that case the
    // warning is never shown.
    ui.answers << answer;
    if (file == "backup") ui.fileAnswers << backupFile;
    if (file == "junk") ui.fileAnswers << junk;
    TFrmBackup frm;
    // This time there is no trailing slash, and the open dialog must start at exactly this text.
    frm.edtBackDir1->setText(dir.path());
    press(&frm, "Button1");
    QCOMPARE(ui.dirs, QStringList({dir.path()}));
    QCOMPARE(ui.filters, QStringList({kFilter}));

    // With the open dialog cancelled nothing is shown. Otherwise the warning comes first, with OK
    // and Cancel buttons.
    if (file.isEmpty()) {
        QVERIFY(ui.shown.isEmpty());
    } else {
        QVERIFY(!ui.shown.isEmpty());
        QCOMPARE(ui.shown[0].kind, IMessageUi::Kind::Warning);
        QCOMPARE(ui.shown[0].text, kAskRestore);
        QCOMPARE(ui.shown[0].buttons, int(IMessageUi::Ok | IMessageUi::Cancel));
    }
    if (restored) {
        QCOMPARE(ui.texts(), QStringList({kAskRestore, kRestored}));
    } else if (file == "junk") {
        QCOMPARE(ui.shown.size(), 2);
        QCOMPARE(ui.shown[1].kind, IMessageUi::Kind::Information);
        QVERIFY(ui.shown[1].text.startsWith("\r\n"));
        QVERIFY(ui.shown[1].text != kRestored);
    } else if (!file.isEmpty()) {
        // When the warning is cancelled, the warning is the only box shown.
        QCOMPARE(ui.shown.size(), 1);
    }
    // The connection must still be open in every row, including after the failed restore from the
    // junk file.
    QVERIFY(db.Connected());
    QCOMPARE(fx.hasOperator("after"), !restored);
}

// Cancel returns the initial text verbatim, even with a trailing slash or a folder that does not
// exist. OK with an untouched tree returns the initial folder without its trailing slash.
void TstBackupFrm::picker_data() {
    QTest::addColumn<QString>("initial"); // "tmp": the temporary folder; "tmp/sub": a folder in
                                          // it; anything else as written
    QTest::addColumn<QString>("choose");  // folder to select in the tree; empty: none
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("expected");
    QTest::newRow("cancel") << "tmp" << "tmp/sub" << false << "tmp";
    QTest::newRow("cancel, with a slash") << "tmp/" << "" << false << "tmp/";
    QTest::newRow("cancel, missing folder") << "/no/such/folder" << "" << false << "/no/such/folder";
    QTest::newRow("ok, chosen") << "tmp" << "tmp/sub" << true << "tmp/sub";
    QTest::newRow("ok, untouched") << "tmp/sub" << "" << true << "tmp/sub";
    QTest::newRow("ok, untouched, with a slash") << "tmp/sub/" << "" << true << "tmp/sub";
}

// Cancel gives the initial folder back unchanged; OK gives the folder selected, which starts
// as the initial one.
void TstBackupFrm::picker() {
    QFETCH(QString, initial);
    QFETCH(QString, choose);
    QFETCH(bool, ok);
    QFETCH(QString, expected);
    QTemporaryDir tmp;
    QVERIFY(QDir(tmp.path()).mkpath("sub/deeper"));
    // The temporary folder is used in its canonical form, with symbolic links resolved, so the
    // tree lookup and the expected results use the same spelling of the path.
    const QString base = QDir(tmp.path()).canonicalPath();
    auto resolve = [&](QString s) {
        // Only a leading "tmp" is replaced, e.g. "tmp/sub/" becomes base + "/sub/", and
        // "/no/such/folder" is left as it is.
        if (s.startsWith("tmp")) s.replace(0, 3, base);
        return s;
    };
    QString shown;
    onModal([&](QDialog* w) {
        QCOMPARE(w->windowTitle(), QStringLiteral("选择目录"));
        QCOMPARE(child<QLabel>(w, "Label1")->text(), QStringLiteral("请选择备份目录"));
        auto* tree = child<QTreeView>(w, "DirectoryListBox1");
        auto* combo = child<QComboBox>(w, "DriveComboBox1");
        QVERIFY(tree && combo);
        QCOMPARE(combo->itemText(0), QStringLiteral("/"));
        if (!choose.isEmpty()) {
            auto* model = qobject_cast<QFileSystemModel*>(tree->model());
            QVERIFY(model);
            const QModelIndex idx = model->index(resolve(choose));
            // The folder must exist in the model, or selecting it would test nothing.
            QVERIFY(idx.isValid());
            tree->setCurrentIndex(idx);
        }
        // Label2 is read before the window closes. On OK it must equal the result, so the label
        // shows the folder currently selected.
        shown = child<QLabel>(w, "Label2")->text();
        press(w, ok ? "OkBtn1" : "CancelBtn1");
    });
    const QString result = PickDirectory(resolve(initial));
    QCOMPARE(result, resolve(expected));
    if (ok) QCOMPARE(shown, result);
}

void TstBackupFrm::directoryButton_data() {
    QTest::addColumn<bool>("ok");
    QTest::newRow("ok") << true;
    QTest::newRow("cancel") << false;
}

// "..." opens the picker at the edit's folder and puts the choice into the edit.
void TstBackupFrm::directoryButton() {
    QFETCH(bool, ok);
    QTemporaryDir tmp;
    QVERIFY(QDir(tmp.path()).mkpath("sub"));
    const QString base = QDir(tmp.path()).canonicalPath();
    TFrmBackup frm;
    frm.edtBackDir1->setText(base + "/");
    QString startedAt;
    onModal([&](QDialog* w) {
        auto* tree = child<QTreeView>(w, "DirectoryListBox1");
        QVERIFY(tree);
        auto* model = qobject_cast<QFileSystemModel*>(tree->model());
        // Records the folder the tree starts at. It must equal base without the slash the edit
        // holds.
        startedAt = model->filePath(tree->currentIndex());
        // A different folder is selected in both rows, so on Cancel the edit must keep its
        // original "base/" text.
        tree->setCurrentIndex(model->index(base + "/sub"));
        press(w, ok ? "OkBtn1" : "CancelBtn1");
    });
    press(&frm, "Button2");
    QCOMPARE(startedAt, base);
    QCOMPARE(frm.edtBackDir1->text(), ok ? base + "/sub" : base + "/");
}

// Uses a full widget application, because this file creates and shows windows.
QTEST_MAIN(TstBackupFrm)
#include "tst_backupfrm.moc"
