// Tools entries: the link object's load, insert, update and delete on both engines, the record
// set of the Tools menu, and what a launch hands to the desktop.
#include "admin/Links.h"
#include "data/Errors.h"
#include "data/RecordSet.h"
#include "support/FakeDesktop.h"
#include "support/TestDb.h"
#include "support/TestFiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Every row of table link, read past the object under test: Id|GroupId|Title|lpFile|
// lpParameters|Note, in Id order.
QStringList tableRows() {
    // Each cell is read as a string and joined with '|', the same layout fields() produces, so
    // whole rows can be compared as text.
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

// addRow relies on this: the row just inserted is taken to be the one with the largest Id.
int lastId() {
    TRecordSet rs;
    rs.OpenSql("select max(Id) from link");
    return int(rs.DataSet()->field(0)->asInteger());
}

int addRow(TDatabase& db, int groupId, const QString& title, const QString& file,
           const QString& params, const QString& note) {
    // Inserts straight into the table, without going through TLink, so the loads below read rows
    // the object did not write.
    db.Execute("insert into link(GroupId,Title,lpFile,lpParameters,[Note])"
               "values(:G,:T,:F,:P,:N)",
               {DBParam("G", groupId), DBParam("T", title), DBParam("F", file),
                DBParam("P", params), DBParam("N", note)});
    return lastId();
}

// The apostrophes, the doubled quote, the quoted parameter value and the CR LF show that texts
// reach the table exactly as given. Id and GroupId are left at TLink's defaults.
TLink sampleLink() {
    TLink l;
    l.Title = QStringLiteral("厂家网站 'O''Brien'");
    l.lpFile = "IEXPLORE.EXE";
    l.lpParameters = "http://example.com/a?b=1&c=\"2\"";
    l.Note = QStringLiteral("打开厂家网站\r\n第二行");
    return l;
}

// section('|', 2) on this text drops Id and GroupId and keeps the four texts, which lets a test
// put in the Id the table actually assigned.
QString fields(const TLink& l) {
    return QStringList{QString::number(l.Id),
                       QString::number(l.GroupId),
                       l.Title,
                       l.lpFile,
                       l.lpParameters,
                       l.Note}
        .join('|');
}

} // namespace

class TstLinks : public QObject {
    Q_OBJECT
private slots:
    void insertLoadUpdate_data() { addEngineRows(); }
    void insertLoadUpdate();
    void missingRow_data() { addEngineRows(); }
    void missingRow();
    void deleteLink_data() { addEngineRows(); }
    void deleteLink();
    void overlongText_data();
    void overlongText();
    void linkSet_data() { addEngineRows(); }
    void linkSet();

    void runWebPage_data();
    void runWebPage();
    void runDocumentOrProgram();
};

// An inserted link keeps Id -1 and lands in the table as given; loading it back copies every
// column; an update writes the edits and carries GroupId along.
void TstLinks::insertLoadUpdate() {
    OPEN_DB();
    // Emptying the table first leaves the inserted row as the only row, so tableRows() can be
    // compared with a single entry.
    db.Execute("delete from link");
    TLink link = sampleLink();
    QVERIFY(link.InsertLink());
    // Insert does not give the object the new Id, so the row's Id has to be read back through
    // lastId().
    QCOMPARE(link.Id, -1);
    const int id = lastId();
    // The row carries the Id the table assigned, GroupId 0 and then the sample's four texts
    // unchanged.
    QCOMPARE(tableRows(),
             QStringList{QString::number(id) + "|0|" + fields(sampleLink()).section('|', 2)});

    // A row with GroupId 7 and empty parameters and note, so loading can be shown to copy GroupId
    // and to keep empty texts empty.
    const int other = addRow(db, 7, QStringLiteral("说明书"), "/srv/manual.pdf", "", "");
    TLink loaded;
    QVERIFY(loaded.LoadLink(other));
    QCOMPARE(fields(loaded),
             QString::number(other) + QStringLiteral("|7|说明书|/srv/manual.pdf||"));

    loaded.Title = QStringLiteral("使用说明书");
    loaded.lpParameters = "-p 2";
    // Only Title and lpParameters change; GroupId 7 from the load must be written back as well.
    QVERIFY(loaded.UpdateLink());
    TLink again;
    QVERIFY(again.LoadLink(other));
    QCOMPARE(fields(again), fields(loaded));
    QCOMPARE(again.GroupId, 7);
    // The first row is untouched by the update of the second.
    QCOMPARE(tableRows().first(),
             QString::number(id) + "|0|" + fields(sampleLink()).section('|', 2));
}

// A row that is gone: loading reports false and leaves the object as it was; update and delete
// report false and change no other row.
void TstLinks::missingRow() {
    // The table holds only the row with the returned id, so id + 100 cannot exist.
    OPEN_DB();
    db.Execute("delete from link");
    const int id = addRow(db, 3, "keep", "IEXPLORE.EXE", "http://a", "n");
    const QStringList before = tableRows();
    TLink link = sampleLink();
    // Values that differ from any row, so the comparison below would show if a failed load had
    // overwritten anything.
    link.Id = 41;
    link.GroupId = 5;
    const QString held = fields(link);
    QVERIFY(!link.LoadLink(id + 100));
    QCOMPARE(fields(link), held);

    // Points update and delete at the missing row; both must report false without touching the one
    // that exists.
    link.Id = id + 100;
    QVERIFY(!link.UpdateLink());
    QVERIFY(!link.DeleteLink());
    QCOMPARE(tableRows(), before);
}

// Delete takes exactly the loaded row.
void TstLinks::deleteLink() {
    // Two rows, so deleting one can be shown to leave the other.
    OPEN_DB();
    db.Execute("delete from link");
    const int a = addRow(db, 0, "a", "IEXPLORE.EXE", "http://a", "");
    const int b = addRow(db, 0, "b", "IEXPLORE.EXE", "http://b", "");
    TLink link;
    QVERIFY(link.LoadLink(a));
    QVERIFY(link.DeleteLink());
    QCOMPARE(tableRows(), QStringList{QString::number(b) + "|0|b|IEXPLORE.EXE|http://b|"});
    // The row is already gone, so a second delete reports false.
    QVERIFY(!link.DeleteLink());
}

// Title and parameters pair a length the column holds (255 and 1024) with one past it (256 and
// 1025); for file and note only a length past the width is tried. The field column is the label
// the error must name.
void TstLinks::overlongText_data() {
    QTest::addColumn<TestDatabase::Engine>("engine");
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("stored");
    for (const auto& [name, engine] : engineList()) {
        QTest::addRow("%s: title at its width", name.constData())
            << engine << "标题" << 255 << true;
        QTest::addRow("%s: title over", name.constData()) << engine << "标题" << 256 << false;
        QTest::addRow("%s: file over", name.constData()) << engine << "文件" << 1025 << false;
        QTest::addRow("%s: parameters at", name.constData()) << engine << "参数" << 1024 << true;
        QTest::addRow("%s: parameters over", name.constData()) << engine << "参数" << 1025 << false;
        QTest::addRow("%s: note over", name.constData()) << engine << "说明" << 256 << false;
    }
}

// Both engines refuse a text longer than its column before anything is written, naming the
// field; insert and update alike. (SQLite alone would store it whole.)
void TstLinks::overlongText() {
    QFETCH(QString, field);
    QFETCH(int, length);
    QFETCH(bool, stored);
    OPEN_DB();
    db.Execute("delete from link");
    const int id = addRow(db, 0, "t", "IEXPLORE.EXE", "http://a", "");
    const QStringList before = tableRows();
    TLink link;
    QVERIFY(link.LoadLink(id));
    // One Chinese character repeated, so the lengths count characters.
    const QString text(length, QChar(u'宽'));
    // The Chinese labels double as the selector for the field to overfill.
    if (field == "标题")
        link.Title = text;
    else if (field == "文件")
        link.lpFile = text;
    else if (field == "参数")
        link.lpParameters = text;
    else
        link.Note = text;

    // Update runs first, then insert. When the text fits, the update rewrites the row with that id
    // and the insert adds a second row; when it does not, both are refused and the table stays as
    // before.
    for (bool insert : {false, true}) {
        QString error;
        try {
            // A false return fails the test here; a refusal arrives as an AppError and is caught
            // below.
            QVERIFY(insert ? link.InsertLink() : link.UpdateLink());
        } catch (const AppError& e) {
            error = e.message();
        }
        if (stored) {
            QVERIFY2(error.isEmpty(), qPrintable(error));
        } else {
            QVERIFY2(error.contains(field), qPrintable(error));
            QCOMPARE(tableRows(), before);
        }
    }
    // The row with the loaded id holds what the update wrote, matching the object field for field.
    if (stored) {
        TLink back;
        QVERIFY(back.LoadLink(id));
        QCOMPARE(fields(back), fields(link));
    }
}

// The Tools menu's set: every row in Id order, Id hidden, the four texts shown with captions.
void TstLinks::linkSet() {
    // The titles run in reverse alphabetical order, so a set sorted by title would show them the
    // other way round; only Id order keeps them as inserted.
    OPEN_DB();
    db.Execute("delete from link");
    const int a = addRow(db, 0, "z-first", "IEXPLORE.EXE", "http://a", "na");
    const int b = addRow(db, 9, "a-second", "/bin/true", "-x", "nb");
    TLinkSet set;
    MemDataSet* ds = set.DataSet();
    QStringList rows;
    // IdField is read even though it is hidden from view, so the set still carries each row's Id.
    for (ds->first(); !ds->eof(); ds->next())
        rows << QString::number(set.IdField->asInteger()) + '|' + set.TitleField->asString() + '|' +
                    set.FileField->asString() + '|' + set.ParametersField->asString() + '|' +
                    set.NoteField->asString();
    QCOMPARE(rows, (QStringList{QString::number(a) + "|z-first|IEXPLORE.EXE|http://a|na",
                                QString::number(b) + "|a-second|/bin/true|-x|nb"}));
    // Captions as the Tools menu shows them; the hidden Id keeps its plain name.
    QCOMPARE(set.IdField->displayLabel(), QStringLiteral("Id"));
    QCOMPARE(set.TitleField->displayLabel(), QStringLiteral("标题"));
    QCOMPARE(set.FileField->displayLabel(), QStringLiteral("文件"));
    QCOMPARE(set.ParametersField->displayLabel(), QStringLiteral("参数"));
    QCOMPARE(set.NoteField->displayLabel(), QStringLiteral("说明"));
}

void TstLinks::runWebPage_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("opened"); // empty: nothing handed over

    QTest::newRow("full address") << "IEXPLORE.EXE"
                                  << "http://example.com/a?b=1"
                                  << "http://example.com/a?b=1";
    QTest::newRow("https kept") << "IEXPLORE.EXE"
                                << "https://example.com/"
                                << "https://example.com/";
    QTest::newRow("no scheme gets http") << "IEXPLORE.EXE"
                                         << "www.example.com/p"
                                         << "http://www.example.com/p";
    QTest::newRow("a port is no scheme") << "IEXPLORE.EXE"
                                         << "localhost:8080/x"
                                         << "http://localhost:8080/x";
    QTest::newRow("mail address") << "IEXPLORE.EXE"
                                  << "mailto:kf@example.com"
                                  << "mailto:kf@example.com";
    QTest::newRow("blanks around") << "IEXPLORE.EXE"
                                   << "  example.com "
                                   << "http://example.com";
    QTest::newRow("empty address") << "IEXPLORE.EXE"
                                   << ""
                                   << "";
    // The marker is exact: another spelling is a file, and no such file exists.
    QTest::newRow("lower-case marker is a file") << "iexplore.exe"
                                                 << "http://example.com"
                                                 << "";
}

// A web link only ever opens a URL; it never starts a program, not even one named IEXPLORE.EXE.
void TstLinks::runWebPage() {
    QFETCH(QString, file);
    QFETCH(QString, address);
    QFETCH(QString, opened);
    FakeDesktop desk;
    TLink link;
    link.lpFile = file;
    link.lpParameters = address;
    link.RunLink();
    QCOMPARE(desk.started, QList<QStringList>());
    if (opened.isEmpty())
        QCOMPARE(desk.opened, QList<QUrl>());
    else
        QCOMPARE(desk.opened, QList<QUrl>{QUrl(opened)});
}

// A program starts with its parameters split as a command line; a document opens with its
// default program; a path naming nothing launches nothing.
void TstLinks::runDocumentOrProgram() {
    // The file names hold spaces and Chinese characters, so the launch must keep each path as one
    // argument.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString program = dir.filePath("工具 run.sh");
    writeAll(program, "#!/bin/sh\n");
    // Only the owner execute bit makes this file a program rather than a document.
    QVERIFY(QFile::setPermissions(program, QFile::permissions(program) | QFile::ExeOwner));
    const QString document = dir.filePath("说明 书.txt");
    writeAll(document, "x");

    FakeDesktop desk;
    TLink link;
    link.lpFile = program;
    // The quoted pair has to arrive as a single argument, as a command line would split it.
    link.lpParameters = R"(-a "two words" b)";
    link.RunLink();
    // started holds the program followed by its arguments, each as its own entry.
    QCOMPARE(desk.started, (QList<QStringList>{{program, "-a", "two words", "b"}}));
    QCOMPARE(desk.opened, QList<QUrl>());

    // The lists are cleared between launches, so each check sees only the latest one.
    desk.started.clear();
    link.lpFile = document;
    // A document is opened with no parameters.
    link.lpParameters.clear();
    link.RunLink();
    // The document goes to the desktop as a local file URL and is never started.
    QCOMPARE(desk.opened, QList<QUrl>{QUrl::fromLocalFile(document)});
    QCOMPARE(desk.started, QList<QStringList>());

    desk.opened.clear();
    // A missing file, an empty path and a bare name that names no file all launch nothing, so both
    // lists stay empty.
    for (const QString& nothing :
         {dir.filePath("gone.txt"), QString(), QStringLiteral("no-such-tool-x")}) {
        link.lpFile = nothing;
        link.RunLink();
    }
    QCOMPARE(desk.opened, QList<QUrl>());
    QCOMPARE(desk.started, QList<QStringList>());
}

QTEST_GUILESS_MAIN(TstLinks)
#include "tst_links.moc"
