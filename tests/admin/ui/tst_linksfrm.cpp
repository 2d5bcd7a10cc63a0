// The tools window and the entry editor on both engines, driven as the user drives them: the
// list, a new web link end to end, the editor's modes and its close check, what is stored for
// documents and programs, changing, deleting, and rows another desk deleted meanwhile.
#include "admin/Links.h"
#include "admin/ui/LinkEditor.h"
#include "admin/ui/LinksFrm.h"
#include "data/RecordSet.h"
#include "support/FakeDesktop.h"
#include "support/FakeUi.h"
#include "support/Modal.h"
#include "support/TestDb.h"
#include "support/TestFiles.h"
#include "support/Widgets.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

const QString kStale = QStringLiteral("该记录已被删除或修改, 请刷新后重试.");
const QString kHeading = QStringLiteral("请按以下提示完成各项内容:\t\r");

// Every row of table link, read past the windows: Id|GroupId|Title|lpFile|lpParameters|Note.
QStringList tableRows() {
    TRecordSet rs;
    rs.OpenSql("select Id,GroupId,Title,lpFile,lpParameters,Note from link order by Id");
    QStringList rows;
    MemDataSet* ds = rs.DataSet();
    for (ds->first(); !ds->eof(); ds->next()) {
        QStringList cells;
        for (int i = 0; i < 6; ++i)
            cells << ds->field(i)->asString();
        rows << cells.join('|');
    }
    return rows;
}

int addRow(TDatabase& db, int groupId, const QString& title, const QString& file,
           const QString& params, const QString& note = QString()) {
    db.Execute("insert into link(GroupId,Title,lpFile,lpParameters,[Note])values(:G,:T,:F,:P,:N)",
               {DBParam("G", groupId), DBParam("T", title), DBParam("F", file),
                DBParam("P", params), DBParam("N", note)});
    TRecordSet rs;
    rs.OpenSql("select max(Id) from link");
    return int(rs.DataSet()->field(0)->asInteger());
}

// The list as shown: "Title#Id" per entry.
QStringList entries(const TToolsFrm& w) {
    QStringList out;
    for (int i = 0; i < w.ListBox1->count(); ++i)
        out << w.ListBox1->item(i)->text() + '#' +
                   w.ListBox1->item(i)->data(Qt::UserRole).toString();
    return out;
}

QColor background(const QLineEdit* e) {
    return e->palette().color(e->isEnabled() ? QPalette::Active : QPalette::Disabled,
                              QPalette::Base);
}

QColor buttonFace() {
    return QApplication::palette().color(QPalette::Active, QPalette::Button);
}

// Runs action on the entry editor the next command opens; an editor the action leaves open
// is cancelled, so a failed step cannot hang the test.
void onEditor(std::function<void(TToolEditorFrm*)> action) {
    whenModal([action](QWidget* w) {
        auto* editor = qobject_cast<TToolEditorFrm*>(w);
        if (editor)
            action(editor);
        else
            QTest::qFail("the modal window is no entry editor", __FILE__, __LINE__);
        if (w->isVisible()) qobject_cast<QDialog*>(w)->reject();
    });
}

// For a command that must open no window: any modal window that shows while it lives is
// noted and closed.
class NoModal {
public:
    NoModal() {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                opened_ << d->windowTitle();
                d->reject();
            }
        });
        timer_.start(20);
    }
    QStringList opened() const { return opened_; }

private:
    QTimer timer_;
    QStringList opened_;
};

// An executable and a document in a folder of their own.
struct Files {
    QTemporaryDir dir;
    QString program = dir.filePath("工具 run.sh");
    QString document = dir.filePath("说明 书.txt");
    Files() {
        writeAll(program, "#!/bin/sh\n");
        QFile::setPermissions(program, QFile::permissions(program) | QFile::ExeOwner);
        writeAll(document, "x");
    }
};

} // namespace

class TstLinksFrm : public QObject {
    Q_OBJECT
private slots:
    void opening_data() { addEngineRows(); }
    void opening();
    void newWebLink_data() { addEngineRows(); }
    void newWebLink();
    void modes();
    void closeCheck_data();
    void closeCheck();
    void storedParameters_data();
    void storedParameters();
    void properties_data() { addEngineRows(); }
    void properties();
    void needsSelection_data();
    void needsSelection();
    void deleteEntry_data();
    void deleteEntry();
    void rowGoneMeanwhile_data();
    void rowGoneMeanwhile();
    void rowGoneWhileEditing_data() { addEngineRows(); }
    void rowGoneWhileEditing();

    void screenshot();
};

// The window lists the links in Id order with their Ids, rows 16 pixels high, under its
// caption, with the three buttons and the two hints.
void TstLinksFrm::opening() {
    OPEN_DB();
    FakeUi ui;
    db.Execute("delete from link");
    const int a = addRow(db, 0, QStringLiteral("厂家网站"), "IEXPLORE.EXE", "http://a");
    const int b = addRow(db, 0, QStringLiteral("计算表"), "/srv/a.ods", "");
    QString caption;
    QStringList shown, buttons, hints;
    int rowHeight = 0;
    whenModal([&](QWidget* w) {
        auto* tools = qobject_cast<TToolsFrm*>(w);
        QVERIFY(tools);
        caption = tools->windowTitle();
        shown = entries(*tools);
        rowHeight = tools->ListBox1->visualItemRect(tools->ListBox1->item(0)).height();
        for (const char* name : {"Button1", "Button2", "Button3"})
            buttons << child<QPushButton>(tools, name)->text();
        for (const QLabel* l : tools->findChildren<QLabel*>())
            hints << l->text();
        press(tools, "CloseBtn1");
    });
    ShowToolsWindow(nullptr);
    QCOMPARE(caption, QStringLiteral("工具菜单设置"));
    QCOMPARE(shown, (QStringList{QStringLiteral("厂家网站#%1").arg(a),
                                 QStringLiteral("计算表#%1").arg(b)}));
    QCOMPARE(rowHeight, 16);
    QCOMPARE(buttons, (QStringList{"创建新链接...", "属性...", "删除(&D)"}));
    QCOMPARE(hints,
             (QStringList{"要新建链接，请单击“创建新链接”按钮。",
                          "要删除或修改项目，请先选定列表中的项目，然后单击“删除”或“属性”按钮"}));
    QVERIFY2(ui.shown.isEmpty(), qPrintable(ui.texts().join('\n')));
}

// 创建新链接: the editor opens on a web link; OK stores IEXPLORE.EXE and the address, the list
// gains the entry at its end, and the stored link opens the address in the browser.
void TstLinksFrm::newWebLink() {
    OPEN_DB();
    FakeUi ui;
    FakeDesktop desk;
    db.Execute("delete from link");
    const int first = addRow(db, 0, "first", "IEXPLORE.EXE", "http://first");
    TToolsFrm w;
    w.show();
    QString caption, url, file;
    bool webTicked = false, urlOn = false, fileOn = true, browseOn = true;
    onEditor([&](TToolEditorFrm* ed) {
        caption = ed->windowTitle();
        webTicked = child<QRadioButton>(ed, "RadioButton1")->isChecked();
        url = child<QLineEdit>(ed, "edtUrl")->text();
        file = child<QLineEdit>(ed, "edtFile")->text();
        urlOn = ed->edtUrl->isEnabled();
        fileOn = ed->edtFile->isEnabled();
        browseOn = child<QPushButton>(ed, "Button1")->isEnabled();
        fill(ed, "edtTitle", QStringLiteral("维修手册"));
        fill(ed, "edtUrl", "http://example.com/manual?id=3");
        fill(ed, "edtNote", QStringLiteral("在线手册"));
        press(ed, "OkBtn1");
    });
    press(&w, "Button1");
    QCOMPARE(caption, QStringLiteral("工具属性"));
    QVERIFY(webTicked);
    QCOMPARE(url, "http://");
    QCOMPARE(file, "IEXPLORE.EXE");
    QVERIFY(urlOn && !fileOn && !browseOn);
    QVERIFY2(ui.shown.isEmpty(), qPrintable(ui.texts().join('\n')));

    const QStringList rows = tableRows();
    QCOMPARE(rows.size(), 2);
    const int id = rows.last().section('|', 0, 0).toInt();
    QCOMPARE(rows.last().section('|', 1),
             QStringLiteral("0|维修手册|IEXPLORE.EXE|http://example.com/manual?id=3|在线手册"));
    QCOMPARE(entries(w), (QStringList{QStringLiteral("first#%1").arg(first),
                                      QStringLiteral("维修手册#%1").arg(id)}));

    TLink link;
    QVERIFY(link.LoadLink(id));
    link.RunLink();
    QCOMPARE(desk.opened, QList<QUrl>{QUrl("http://example.com/manual?id=3")});
    QCOMPARE(desk.started, QList<QStringList>());
}

// The radio buttons switch which edit is in play and its colour; web mode writes IEXPLORE.EXE
// into the file edit, and coming back brings the path typed before; the address stays as it
// was. The browse button puts the chosen file into the file edit, a cancelled choice nothing.
void TstLinksFrm::modes() {
    FakeUi ui;
    TToolEditorFrm ed;
    ed.show();
    QVERIFY(QTest::qWaitForWindowExposed(&ed));
    auto state = [&] {
        return QStringList{ed.edtUrl->isEnabled() ? "url on" : "url off",
                           ed.edtFile->isEnabled() ? "file on" : "file off",
                           ed.Button1->isEnabled() ? "browse on" : "browse off",
                           background(ed.edtUrl) == QColor(Qt::white) ? "url white"
                           : background(ed.edtUrl) == buttonFace()    ? "url face"
                                                                      : "url other",
                           background(ed.edtFile) == QColor(Qt::white) ? "file white"
                           : background(ed.edtFile) == buttonFace()    ? "file face"
                                                                       : "file other"};
    };
    const QStringList web{"url on", "file off", "browse off", "url white", "file face"};
    const QStringList document{"url off", "file on", "browse on", "url face", "file white"};
    QCOMPARE(state(), web);

    ed.RadioButton2->click();
    QCOMPARE(state(), document);
    QCOMPARE(ed.edtFile->text(), QString());
    QCOMPARE(ed.edtUrl->text(), "http://");

    ui.fileAnswers = {"/srv/docs/chosen.pdf", ""};
    press(&ed, "Button1");
    QCOMPARE(ed.edtFile->text(), "/srv/docs/chosen.pdf");
    press(&ed, "Button1");
    QCOMPARE(ed.edtFile->text(), "/srv/docs/chosen.pdf");

    ed.RadioButton1->click();
    QCOMPARE(state(), web);
    QCOMPARE(ed.edtFile->text(), "IEXPLORE.EXE");
    ed.RadioButton2->click();
    QCOMPARE(ed.edtFile->text(), "/srv/docs/chosen.pdf");
    QVERIFY2(ui.shown.isEmpty(), qPrintable(ui.texts().join('\n')));
}

void TstLinksFrm::closeCheck_data() {
    QTest::addColumn<bool>("document");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("file"); // "<missing>" names a file that does not exist
    QTest::addColumn<QStringList>("problems");

    const QString title = QStringLiteral("\"标题\" 不能为空");
    const QString url = QStringLiteral("\"网址\" 不能为空且应以 \"http://\" 开头");
    const QString file = QStringLiteral("\"文件地址\" 不能为空");
    const QString missing = QStringLiteral("文件 <missing> 不存在");
    QTest::newRow("web: title and address cleared") << false << ""
                                                    << ""
                                                    << "" << QStringList{title, url};
    QTest::newRow("web: address cleared") << false << "t"
                                          << ""
                                          << "" << QStringList{url};
    QTest::newRow("web: title empty, http:// left") << false << ""
                                                    << "http://"
                                                    << "" << QStringList{title};
    QTest::newRow("document: no file") << true << "t"
                                       << "http://"
                                       << "" << QStringList{file};
    QTest::newRow("document: missing file") << true << "t"
                                            << "http://"
                                            << "<missing>" << QStringList{missing};
    // The address is no concern of a document.
    QTest::newRow("document: all wrong") << true << ""
                                         << ""
                                         << "<missing>" << QStringList{title, missing};
}

// OK with problems lists them, each after CR below the heading, ending with "."; in a plain box
// captioned 提示. The editor stays open and nothing is stored.
void TstLinksFrm::closeCheck() {
    QFETCH(bool, document);
    QFETCH(QString, title);
    QFETCH(QString, url);
    QFETCH(QString, file);
    QFETCH(QStringList, problems);
    QTemporaryDir dir;
    const QString gone = dir.filePath(QStringLiteral("不在 这里.doc"));
    file.replace("<missing>", gone);
    problems.replaceInStrings("<missing>", gone);

    FakeUi ui;
    TToolEditorFrm ed; // no database: a store that slipped past the check fails loudly
    bool open = false;
    onEditor([&](TToolEditorFrm* e) {
        if (document) e->RadioButton2->click();
        fill(e, "edtTitle", title);
        fill(e, "edtUrl", url);
        if (document) fill(e, "edtFile", file);
        press(e, "OkBtn1");
        open = e->isVisible();
    });
    QCOMPARE(ed.exec(), int(QDialog::Rejected));
    QVERIFY(open);
    QCOMPARE(ui.shown.size(), 1);
    QCOMPARE(ui.shown[0].kind, IMessageUi::Kind::Plain);
    QCOMPARE(ui.shown[0].title, QStringLiteral("提示"));
    QCOMPARE(ui.shown[0].buttons, int(IMessageUi::Ok));
    QString expected = kHeading;
    for (const QString& p : problems)
        expected += '\r' + p;
    QCOMPARE(ui.shown[0].text, expected + '.');
}

void TstLinksFrm::storedParameters_data() {
    QTest::addColumn<TestDatabase::Engine>("engine");
    QTest::addColumn<QString>("start");   // new, web, program
    QTest::addColumn<bool>("toDocument"); // tick 文档或应用程序 before OK
    QTest::addColumn<QString>("params");  // stored lpParameters
    for (const auto& [name, engine] : engineList()) {
        // The disabled address edit still holds what web mode left there.
        QTest::addRow("%s: new document", name.constData()) << engine << "new" << true << "";
        QTest::addRow("%s: web link made a document", name.constData())
            << engine << "web" << true << "";
        // A stored program keeps the parameters it has; an edit of its title must not drop them.
        QTest::addRow("%s: program retitled", name.constData())
            << engine << "program" << false << R"(-a "two words" b)";
    }
}

// What OK stores as parameters for a document or program, and that the program starts with
// them split as a command line.
void TstLinksFrm::storedParameters() {
    QFETCH(QString, start);
    QFETCH(bool, toDocument);
    QFETCH(QString, params);
    OPEN_DB();
    FakeUi ui;
    FakeDesktop desk;
    Files files;
    db.Execute("delete from link");
    int id = -1;
    if (start == "web") id = addRow(db, 2, "w", "IEXPLORE.EXE", "http://example.com/x");
    if (start == "program") id = addRow(db, 2, "p", files.program, R"(-a "two words" b)");

    TToolEditorFrm ed;
    QVERIFY(ed.OpenLink(id));
    onEditor([&](TToolEditorFrm* e) {
        if (toDocument) {
            e->RadioButton2->click();
            fill(e, "edtFile", files.program);
        }
        fill(e, "edtTitle", QStringLiteral("新标题"));
        press(e, "OkBtn1");
    });
    QCOMPARE(ed.exec(), int(QDialog::Accepted));
    QVERIFY2(ui.shown.isEmpty(), qPrintable(ui.texts().join('\n')));
    const QStringList rows = tableRows();
    QCOMPARE(rows.size(), 1);
    const int stored = rows[0].section('|', 0, 0).toInt();
    QCOMPARE(
        rows[0].section('|', 1),
        QStringList({start == "new" ? "0" : "2", "新标题", files.program, params, ""}).join('|'));

    TLink link;
    QVERIFY(link.LoadLink(stored));
    link.RunLink();
    QCOMPARE(desk.started,
             QList<QStringList>{QStringList{files.program} + QProcess::splitCommand(params)});
}

// 属性... (or a double click) opens the editor on the selected link; OK stores the edits with
// GroupId carried along and retitles the entry; Cancel changes nothing.
void TstLinksFrm::properties() {
    OPEN_DB();
    FakeUi ui;
    Files files;
    db.Execute("delete from link");
    const int web =
        addRow(db, 4, QStringLiteral("网站"), "IEXPLORE.EXE", "http://a", QStringLiteral("说明"));
    const int doc = addRow(db, 5, QStringLiteral("文档"), files.document, "");
    TToolsFrm w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));

    QStringList shown;
    onEditor([&](TToolEditorFrm* ed) {
        shown << ed->edtTitle->text() << ed->edtUrl->text() << ed->edtFile->text()
              << ed->edtNote->text() << (ed->RadioButton1->isChecked() ? "web" : "document");
        fill(ed, "edtTitle", QStringLiteral("厂家网站"));
        fill(ed, "edtUrl", "https://b.example");
        press(ed, "OkBtn1");
    });
    w.ListBox1->setCurrentRow(0);
    press(&w, "Button2");
    QCOMPARE(shown, (QStringList{"网站", "http://a", "IEXPLORE.EXE", "说明", "web"}));
    QCOMPARE(entries(w), (QStringList{QStringLiteral("厂家网站#%1").arg(web),
                                      QStringLiteral("文档#%1").arg(doc)}));

    shown.clear();
    onEditor([&](TToolEditorFrm* ed) {
        shown << ed->edtTitle->text() << ed->edtFile->text()
              << (ed->RadioButton2->isChecked() ? "document" : "web");
        fill(ed, "edtTitle", QStringLiteral("不保存"));
        press(ed, "CancelBtn1");
    });
    const QPoint at = w.ListBox1->visualItemRect(w.ListBox1->item(1)).center();
    QTest::mouseClick(w.ListBox1->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(w.ListBox1->viewport(), Qt::LeftButton, {}, at);
    QCOMPARE(shown, (QStringList{"文档", files.document, "document"}));
    QCOMPARE(entries(w), (QStringList{QStringLiteral("厂家网站#%1").arg(web),
                                      QStringLiteral("文档#%1").arg(doc)}));
    QCOMPARE(
        tableRows(),
        (QStringList{QStringLiteral("%1|4|厂家网站|IEXPLORE.EXE|https://b.example|说明").arg(web),
                     QStringLiteral("%1|5|文档|%2||").arg(doc).arg(files.document)}));
    QVERIFY2(ui.shown.isEmpty(), qPrintable(ui.texts().join('\n')));
}

void TstLinksFrm::needsSelection_data() {
    QTest::addColumn<TestDatabase::Engine>("engine");
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("currentRow"); // a current entry that is not selected
    for (const auto& [name, engine] : engineList())
        for (const char* button : {"Button2", "Button3"})
            for (bool current : {false, true})
                QTest::addRow("%s: %s%s", name.constData(), button, current ? ", current row" : "")
                    << engine << QString(button) << current;
}

// Without a selected entry 属性 and 删除 only ask for one: no editor, no confirmation, nothing
// deleted.
void TstLinksFrm::needsSelection() {
    QFETCH(QString, button);
    QFETCH(bool, currentRow);
    OPEN_DB();
    FakeUi ui;
    db.Execute("delete from link");
    addRow(db, 0, "a", "IEXPLORE.EXE", "http://a");
    const QStringList before = tableRows();
    TToolsFrm w;
    w.show();
    if (currentRow) w.ListBox1->setCurrentRow(0, QItemSelectionModel::NoUpdate);
    NoModal watch;
    press(&w, button);
    QCOMPARE(watch.opened(), QStringList());
    QCOMPARE(ui.shown.size(), 1);
    QCOMPARE(ui.shown[0].kind, IMessageUi::Kind::Plain);
    QCOMPARE(ui.shown[0].title, QStringLiteral("提示"));
    QCOMPARE(ui.shown[0].text, QStringLiteral("请先从列表中选中一个项目再操作."));
    QCOMPARE(tableRows(), before);
    QCOMPARE(w.ListBox1->count(), 1);
}

void TstLinksFrm::deleteEntry_data() {
    QTest::addColumn<TestDatabase::Engine>("engine");
    QTest::addColumn<bool>("confirmed");
    for (const auto& [name, engine] : engineList()) {
        QTest::addRow("%s: confirmed", name.constData()) << engine << true;
        QTest::addRow("%s: cancelled", name.constData()) << engine << false;
    }
}

// 删除 asks with the entry's text; confirmed, exactly that row and entry go.
void TstLinksFrm::deleteEntry() {
    QFETCH(bool, confirmed);
    OPEN_DB();
    FakeUi ui;
    db.Execute("delete from link");
    const int a = addRow(db, 0, "a", "IEXPLORE.EXE", "http://a");
    addRow(db, 0, QStringLiteral("说明书"), "/srv/x.pdf", "");
    const int c = addRow(db, 0, "c", "IEXPLORE.EXE", "http://c");
    const QStringList before = tableRows();
    TToolsFrm w;
    w.show();
    w.ListBox1->setCurrentRow(1);
    ui.answers = {confirmed ? IMessageUi::Ok : IMessageUi::Cancel};
    press(&w, "Button3");
    QCOMPARE(ui.shown.size(), 1);
    QCOMPARE(ui.shown[0].kind, IMessageUi::Kind::Warning);
    QVERIFY2(ui.shown[0].text.contains(QStringLiteral("说明书")), qPrintable(ui.shown[0].text));
    if (confirmed) {
        QCOMPARE(tableRows(), (QStringList{before[0], before[2]}));
        QCOMPARE(entries(w),
                 (QStringList{QStringLiteral("a#%1").arg(a), QStringLiteral("c#%1").arg(c)}));
    } else {
        QCOMPARE(tableRows(), before);
        QCOMPARE(w.ListBox1->count(), 3);
    }
}

void TstLinksFrm::rowGoneMeanwhile_data() {
    QTest::addColumn<TestDatabase::Engine>("engine");
    QTest::addColumn<QString>("button");
    for (const auto& [name, engine] : engineList()) {
        QTest::addRow("%s: 属性", name.constData()) << engine << "Button2";
        QTest::addRow("%s: 删除", name.constData()) << engine << "Button3";
    }
}

// An entry whose row another desk deleted: the command says so and the list shows the table
// as it is now; no editor opens (it would have stored a new row) and no other row is touched.
void TstLinksFrm::rowGoneMeanwhile() {
    QFETCH(QString, button);
    OPEN_DB();
    FakeUi ui;
    db.Execute("delete from link");
    const int a = addRow(db, 0, "a", "IEXPLORE.EXE", "http://a");
    const int b = addRow(db, 0, "b", "IEXPLORE.EXE", "http://b");
    TToolsFrm w;
    w.show();
    w.ListBox1->setCurrentRow(1);
    db.Execute("delete from link where Id=:Id", {DBParam("Id", b)});
    const QStringList before = tableRows();
    NoModal watch;
    press(&w, button);
    QCOMPARE(watch.opened(), QStringList());
    QCOMPARE(ui.shown.last().kind, IMessageUi::Kind::Error);
    QCOMPARE(ui.shown.last().text, kStale);
    QCOMPARE(entries(w), QStringList{QStringLiteral("a#%1").arg(a)});
    QCOMPARE(tableRows(), before);
}

// A row deleted while its editor is open: OK reports it rather than pretending to have saved,
// stays open with what was typed, and stores nothing.
void TstLinksFrm::rowGoneWhileEditing() {
    OPEN_DB();
    FakeUi ui;
    db.Execute("delete from link");
    const int id = addRow(db, 0, "a", "IEXPLORE.EXE", "http://a");
    TToolEditorFrm ed;
    QVERIFY(ed.OpenLink(id));
    bool open = false;
    QString title;
    onEditor([&](TToolEditorFrm* e) {
        fill(e, "edtTitle", "typed");
        db.Execute("delete from link");
        press(e, "OkBtn1");
        open = e->isVisible();
        title = e->edtTitle->text();
    });
    QCOMPARE(ed.exec(), int(QDialog::Rejected));
    QVERIFY(open);
    QCOMPARE(title, "typed");
    QCOMPARE(ui.texts(), QStringList{kStale});
    QCOMPARE(tableRows(), QStringList());
}

void TstLinksFrm::screenshot() {
    const QString dir = qEnvironmentVariable("CORVANE_SCREENSHOTS");
    if (dir.isEmpty()) QSKIP("CORVANE_SCREENSHOTS not set");
    DbFixture fx(TestDatabase::SQLite);
    QVERIFY(fx.connect());
    addRow(fx.db, 0, QStringLiteral("厂家网站"), "IEXPLORE.EXE", "http://a");
    addRow(fx.db, 0, QStringLiteral("维修手册"), "/srv/manual.pdf", "");
    TToolsFrm w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.ListBox1->setCurrentRow(1);
    QTest::qWait(50);
    QVERIFY(w.grab().save(dir + "/tools.png"));
    TToolEditorFrm ed;
    QVERIFY(ed.OpenLink(-1));
    ed.edtTitle->setText(QStringLiteral("厂家网站"));
    ed.show();
    QVERIFY(QTest::qWaitForWindowExposed(&ed));
    QTest::qWait(50);
    QVERIFY(ed.grab().save(dir + "/tooleditor.png"));
}

QTEST_MAIN(TstLinksFrm)
#include "tst_linksfrm.moc"
