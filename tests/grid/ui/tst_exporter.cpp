// The export wizard: its column lists, the extension following the format, the checks before
// writing in their order, the file it writes, and a cancelled or failed export.
#include "GridFixtures.h"
#include "data/Errors.h"
#include "forms/Progress.h"
#include "grid/ui/DataExporter.h"
#include "support/FakeUi.h"
#include "support/TestFiles.h"
#include "support/Widgets.h"

#include <QButtonGroup>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

namespace {

// Captions in list order, used to compare a whole list at once.
QStringList items(const QListWidget* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
    return out;
}

// Selects the item whose caption matches exactly and clicks AddBtn1, which moves it to ListBox2; a
// missing caption fails the test.
void pick(TDataExporterFrm& frm, const QString& label) {
    for (int i = 0; i < frm.ListBox1->count(); ++i) {
        if (frm.ListBox1->item(i)->text() == label) {
            frm.ListBox1->setCurrentRow(i);
            frm.AddBtn1->click();
            return;
        }
    }
    QFAIL(qPrintable(QStringLiteral("no column %1").arg(label)));
}

// Columns chosen, format and name set, on the last page: NextClick confirms.
void prepare(TDataExporterFrm& frm, const QStringList& labels, int format, const QString& path) {
    // Captions are added in the given order, and that order is the export's column order.
    for (const QString& l : labels) pick(frm, l);
    frm.NextClick();
    // A negative format leaves no radio button clicked. The numbers are 0 text, 1 xls, 2 html, 3
    // csv and 4 xlsx, as the extension test shows. The name is set after the radio click, so the
    // format does not rewrite it.
    if (format >= 0) child<QRadioButton>(&frm, QStringLiteral("RadioGroup1_%1").arg(format))->click();
    frm.edtFileName1->setText(path);
}

} // namespace

class TstExporter : public QObject {
    Q_OBJECT
private slots:
    void columnLists();
    void selectedFieldsProperty();
    void formatChangesExtension_data();
    void formatChangesExtension();
    void checksInOrder_data();
    void checksInOrder();
    void existingFile();
    void writesChosenColumns_data();
    void writesChosenColumns();
    void emptyDataSetWritesHeader();
    void failureLeavesWindowOpen_data();
    void failureLeavesWindowOpen();
    void cancelledExportLeavesNoFile();
};

// Every field is offered, the hidden Id too; a moved column leaves its list at the same
// place and comes back at the end; up and down stop at the ends.
void TstExporter::columnLists() {
    auto ds = makeDataSet(sampleRows());
    TDataExporterFrm frm(nullptr, ds.get());
    // All six captions are offered in field order, the hidden Id too.
    QCOMPARE(items(frm.ListBox1), QStringList({"用户编码", "用户名称", "地址", "电话", "单价", "备注"}));
    for (QPushButton* b : {frm.AddBtn1, frm.RemoveBtn1, frm.upBtn1, frm.downBtn1}) QVERIFY(!b->isEnabled());
    QVERIFY(!frm.PriBtn1->isEnabled());
    QCOMPARE(frm.NxtBtn1->text(), QStringLiteral("下一步(&N)"));

    // With no current row the add does nothing.
    frm.AddClick(); // nothing selected: nothing moves
    QCOMPARE(frm.ListBox2->count(), 0);
    // Adding row 1 removes 用户名称, so 地址 moves up into row 1 and becomes current.
    frm.ListBox1->setCurrentRow(1);
    QVERIFY(frm.AddBtn1->isEnabled());
    frm.AddBtn1->click();
    QCOMPARE(items(frm.ListBox2), QStringList({"用户名称"}));
    QCOMPARE(frm.ListBox1->currentItem()->text(), QStringLiteral("地址")); // same position
    // Adding the last row 备注 leaves no row at that index, so the new last row 单价 becomes current.
    frm.ListBox1->setCurrentRow(frm.ListBox1->count() - 1);
    frm.AddBtn1->click();
    QCOMPARE(frm.ListBox1->currentItem()->text(), QStringLiteral("单价")); // the one before
    frm.ListBox1->setCurrentRow(0);
    frm.AddBtn1->click();
    QCOMPARE(items(frm.ListBox2), QStringList({"用户名称", "备注", "用户编码"}));

    // From row 2 the first two up clicks reach row 0 and the third does nothing; the moved item
    // stays current.
    frm.ListBox2->setCurrentRow(2);
    frm.upBtn1->click();
    frm.upBtn1->click();
    frm.upBtn1->click();
    QCOMPARE(items(frm.ListBox2), QStringList({"用户编码", "用户名称", "备注"}));
    QCOMPARE(frm.ListBox2->currentRow(), 0);
    // From row 1 one down click reaches the last row and the second does nothing.
    frm.ListBox2->setCurrentRow(1);
    frm.downBtn1->click();
    frm.downBtn1->click();
    QCOMPARE(items(frm.ListBox2), QStringList({"用户编码", "备注", "用户名称"}));

    // The removed caption goes to the end of ListBox1, not back to its field position.
    frm.ListBox2->setCurrentRow(0);
    frm.RemoveBtn1->click();
    QCOMPARE(items(frm.ListBox1).last(), QStringLiteral("用户编码")); // at the end, not its old place
}

void TstExporter::selectedFieldsProperty() {
    auto ds = makeDataSet(sampleRows());
    TDataExporterFrm frm(nullptr, ds.get());
    // The property takes CRLF-separated captions; an unknown caption is skipped, and reading back
    // gives each kept caption followed by CRLF.
    frm.setProperty("SelectedFields", QStringLiteral("电话\r\n没有这列\r\n用户名称\r\n"));
    QCOMPARE(items(frm.ListBox2), QStringList({"电话", "用户名称"}));
    QCOMPARE(frm.property("SelectedFields").toString(), QStringLiteral("电话\r\n用户名称\r\n"));
    // An empty string leaves the current choice as it is.
    frm.SetSelectedFields(QString());
    QCOMPARE(frm.ListBox2->count(), 2);
}

void TstExporter::formatChangesExtension_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("expected");
    // Only the part after the last dot of the file name is replaced; a name with no dot gets the
    // extension added, a dot in a folder name is ignored, and an empty name stays empty.
    QTest::newRow("txt to csv") << "/tmp/out.txt" << 3 << "/tmp/out.csv";
    QTest::newRow("csv to xls") << "/tmp/out.csv" << 1 << "/tmp/out.xls";
    QTest::newRow("to html") << "/tmp/out.txt" << 2 << "/tmp/out.html";
    QTest::newRow("to xlsx") << "/tmp/out.txt" << 4 << "/tmp/out.xlsx";
    QTest::newRow("no extension") << "/tmp/out" << 0 << "/tmp/out.txt";
    QTest::newRow("dot in the folder only") << "/tmp/a.b/out" << 3 << "/tmp/a.b/out.csv";
    QTest::newRow("empty stays empty") << "" << 3 << "";
}

void TstExporter::formatChangesExtension() {
    QFETCH(QString, typed);
    QFETCH(int, format);
    QFETCH(QString, expected);
    auto ds = makeDataSet(sampleRows());
    TDataExporterFrm frm(nullptr, ds.get());
    // NextClick moves to the last page, where the name edit and the format buttons are.
    frm.NextClick();
    frm.edtFileName1->setText(typed);
    child<QRadioButton>(&frm, QStringLiteral("RadioGroup1_%1").arg(format))->click();
    QCOMPARE(frm.edtFileName1->text(), expected);
}

void TstExporter::checksInOrder_data() {
    QTest::addColumn<bool>("column");
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");
    // Each row passes the earlier checks and fails the next: columns first, then format, then
    // name; a name of blanks counts as none.
    QTest::newRow("no column") << false << -1 << "" << "没有选择任何要导出的列,请返回上一步并选择.";
    QTest::newRow("no format") << true << -1 << "" << "必须指定要导出的格式.";
    QTest::newRow("no name") << true << 3 << "   " << "必须指定要导出的文件位置.";
}

void TstExporter::checksInOrder() {
    QFETCH(bool, column);
    QFETCH(int, format);
    QFETCH(QString, name);
    QFETCH(QString, message);
    // FakeUi records each message instead of showing it.
    FakeUi ui;
    auto ds = makeDataSet(sampleRows());
    TDataExporterFrm frm(nullptr, ds.get());
    frm.show();
    prepare(frm, column ? QStringList{"用户名称"} : QStringList{}, format, name);
    // On the last page the next button reads 确定(&N), and clicking it runs the checks.
    QCOMPARE(frm.NxtBtn1->text(), QStringLiteral("确定(&N)"));
    frm.NxtBtn1->click();
    QCOMPARE(ui.texts(), QStringList(message));
    QVERIFY(frm.isVisible()); // the window stays for a correction
    // A failed check leaves the window open and the result at Rejected.
    QCOMPARE(frm.result(), int(QDialog::Rejected));
}

// An existing file is replaced only after 是; 否 keeps it untouched and the window open.
void TstExporter::existingFile() {
    QTemporaryDir dir;
    const QString path = dir.filePath("old.csv");
    writeAll(path, "old");
    FakeUi ui;
    // Answers are used in order: 否 for the first overwrite question, 是 for the second, Cancel for
    // the success question after the write.
    ui.answers << IMessageUi::No << IMessageUi::Yes << IMessageUi::Cancel;
    auto ds = makeDataSet(sampleRows());
    TDataExporterFrm frm(nullptr, ds.get());
    frm.show();
    prepare(frm, {"用户名称"}, 3, path);
    frm.NxtBtn1->click();
    QCOMPARE(readAll(path), QByteArray("old"));
    QVERIFY(frm.isVisible());
    // The warning text starts with CRLF.
    QCOMPARE(ui.shown.last().text, QStringLiteral("\r\n该文件已经存在,是否继续执行并覆盖文件?"));
    QCOMPARE(ui.shown.last().kind, IMessageUi::Kind::Warning);
    frm.NxtBtn1->click();
    QVERIFY(readAll(path).contains("张三"));
    QVERIFY(!frm.isVisible());
}

// The file as written, for each format; the success question counts the rows and its OK opens
// the file.
void TstExporter::writesChosenColumns_data() {
    QTest::addColumn<int>("format");
    QTest::addColumn<bool>("gbk");
    QTest::addColumn<QByteArray>("expected");
    // The expected bytes are checked with contains, so each entry only needs to be a part of the
    // file.
    const QByteArray bom = "\xEF\xBB\xBF";
    const QByteArray rows =
        "13800000001\t\xE5\xBC\xA0\xE4\xB8\x89\t\r\n";
    QTest::newRow("text") << 0 << false
                          << bom + "电话\t用户名称\t\r\n" + rows;
    // The xls format writes the same bytes as plain text.
    QTest::newRow("xls is the text bytes") << 1 << false << bom + "电话\t用户名称\t\r\n" + rows;
    // In csv the header and each line end with a comma before CRLF.
    QTest::newRow("csv, header ends with a comma") << 3 << false
                                                   << bom + "电话,用户名称,\r\n13800000001,张三,\r\n";
    // With GBK chosen the expected bytes start straight with the header.
    QTest::newRow("csv in gbk") << 3 << true
                                << QByteArray("\xB5\xE7\xBB\xB0,\xD3\xC3\xBB\xA7\xC3\xFB\xB3\xC6,\r\n"
                                              "13800000001,\xD5\xC5\xC8\xFD,\r\n");
    // Each cell becomes a td with a non-breaking space after its text, and rows are separated by
    // closing and opening tr lines.
    QTest::newRow("html") << 2 << false
                          << QByteArray("<td nowrap>电话&nbsp;</td>\r\n<td nowrap>用户名称&nbsp;</td>\r\n"
                                        "</tr>\r\n<tr>\r\n<td nowrap>13800000001&nbsp;</td>\r\n"
                                        "<td nowrap>张三&nbsp;</td>\r\n</tr>\r\n");
}

void TstExporter::writesChosenColumns() {
    QFETCH(int, format);
    QFETCH(bool, gbk);
    QFETCH(QByteArray, expected);
    QTemporaryDir dir;
    FakeUi ui;
    FakeDesktop desk;
    // A single row, so the success question counts 1.
    auto ds = makeDataSet({sampleRows().first()});
    TDataExporterFrm frm(nullptr, ds.get());
    frm.show();
    // The name keeps .any because prepare sets it after the format click, so the file lands
    // exactly at path.
    const QString path = dir.filePath("out.any");
    prepare(frm, {"电话", "用户名称"}, format, path);
    if (gbk) frm.rbGbk1->click();
    frm.NxtBtn1->click();
    QVERIFY(!frm.isVisible());
    // No answers are queued, and the single URL FakeDesktop records below shows the question was
    // taken as OK.
    QCOMPARE(ui.texts(), QStringList(QStringLiteral("\r\n数据导出成功,共 1条记录,是否现在就打开?    ")));
    QCOMPARE(ui.shown[0].buttons, int(IMessageUi::Ok | IMessageUi::Cancel));
    const QByteArray bytes = readAll(path);
    QVERIFY2(bytes.contains(expected), bytes.constData());
    QCOMPARE(desk.opened.size(), 1);
    QCOMPARE(desk.opened[0].toLocalFile(), path);
}

void TstExporter::emptyDataSetWritesHeader() {
    QTemporaryDir dir;
    FakeUi ui;
    ui.answers << IMessageUi::Cancel;
    FakeDesktop desk;
    auto ds = makeDataSet({});
    TDataExporterFrm frm(nullptr, ds.get());
    const QString path = dir.filePath("empty.csv");
    // An empty data set still writes the header line, and the success question counts 0 records.
    prepare(frm, {"用户名称", "单价"}, 3, path);
    // NextClick is called directly; on the last page it runs the same checks and writes as
    // NxtBtn1.
    frm.NextClick();
    QCOMPARE(readAll(path), QByteArray("\xEF\xBB\xBF用户名称,单价,\r\n"));
    QCOMPARE(ui.texts(), QStringList(QStringLiteral("\r\n数据导出成功,共 0条记录,是否现在就打开?    ")));
    QVERIFY(desk.opened.isEmpty()); // Cancel opens nothing
}

// A file that cannot be written: a message, no success question, nothing left, window open.
void TstExporter::failureLeavesWindowOpen_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("words");
    // words must appear in the single error message shown for that row.
    QTest::newRow("missing folder") << "nowhere/x.csv" << "不存在";
    QTest::newRow("a folder's name") << "sub" << "文件夹";
    QTest::newRow("not in gbk") << "gbk.csv" << "GBK";
}

void TstExporter::failureLeavesWindowOpen() {
    QFETCH(QString, name);
    QFETCH(QString, words);
    QTemporaryDir dir;
    // The sub folder exists, so the second row names a folder instead of a file.
    QDir(dir.path()).mkdir("sub");
    FakeUi ui;
    // The second name is an emoji, which GBK cannot encode, so the third row fails on writing.
    auto ds = makeDataSet({{1, QStringLiteral("李四"), "a", "1", 1}, {2, QStringLiteral("😀"), "b", "2", 2}});
    TDataExporterFrm frm(nullptr, ds.get());
    frm.show();
    prepare(frm, {"用户名称"}, 3, dir.filePath(name));
    if (words == "GBK") frm.rbGbk1->click();
    frm.NxtBtn1->click();
    QCOMPARE(ui.shown.size(), 1);
    QCOMPARE(ui.shown[0].kind, IMessageUi::Kind::Error);
    QVERIFY2(ui.shown[0].text.contains(words), qPrintable(ui.shown[0].text));
    QVERIFY(frm.isVisible());
    // Files lists plain files only, so the sub folder does not count; nothing must be left behind.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList());
}

// Cancelling the progress window leaves no file (not even a temporary one) and the wizard open.
void TstExporter::cancelledExportLeavesNoFile() {
    QTemporaryDir dir;
    FakeUi ui;
    // A zero delay makes the progress window show as soon as the export starts.
    TProgressWindow::SetShowAfterMs(0);
    QList<Row> rows;
    // Enough rows that the export outlasts the test's polling of the modal window.
    for (int i = 0; i < 400000; ++i) rows.append({i, QString(), QString(), QString(), double(i)});
    auto ds = makeDataSet(rows);
    TDataExporterFrm frm(nullptr, ds.get());
    frm.show();
    prepare(frm, {"用户名称", "单价"}, 3, dir.filePath("big.csv"));
    bool sawProgress = false;
    // The handler cancels the first modal that is a progress dialog and ignores any other.
    whenModal([&](QWidget* w) {
        if (auto* p = qobject_cast<QProgressDialog*>(w)) {
            sawProgress = true;
            p->cancel();
        }
    });
    frm.NxtBtn1->click();
    // The delay goes back to 400 so later progress windows wait again before showing.
    TProgressWindow::SetShowAfterMs(400);
    QVERIFY(sawProgress);
    QVERIFY(ui.shown.isEmpty()); // no success question
    QVERIFY(frm.isVisible());
    // Hidden files are listed too, so a leftover temporary file would also fail the test.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

// Creates the application object and runs every private slot in the class.
QTEST_MAIN(TstExporter)
#include "tst_exporter.moc"
