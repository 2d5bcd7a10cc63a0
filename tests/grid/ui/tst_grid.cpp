// The enhanced grid over an in-memory data set: cells and cursor, title sorting, keys, date column
// widths, the popup menu, rights, data checks and both exports.
#include "data/Errors.h"
#include "forms/kxCtrls.h"
#include "grid/ui/DataExporter.h"
#include "grid/ui/kxDBGrids.h"
#include "GridFixtures.h"
#include "grid/WorkbookReader.h"
#include "grid/kxGridExport.h"
#include "support/CommaLocale.h"
#include "support/FakeUi.h"
#include "support/TestFiles.h"
#include "support/Widgets.h"

#include <QHeaderView>
#include <QListWidget>
#include <QProcess>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Reads a cell's display text through the grid's own model, the same way a view would. An index
// outside the model is invalid, and its data converts to an empty string.
QString cell(const TkxDBGrid& g, int row, int col) {
    return g.model()->index(row, col).data().toString();
}

// `unzip -p` writes the entry's bytes to stdout. If the tool cannot start, or does not finish
// within 30 seconds, the result is empty, so the callers' `contains` checks fail instead of
// crashing.
QByteArray unzipEntry(const QString& zip, const QString& entry) {
    QProcess p;
    p.start("unzip", {"-p", zip, entry});
    if (!p.waitForFinished(30000)) return {};
    return p.readAllStandardOutput();
}

// The full text of the denial message, wrapped in the same leading "\r\n" and trailing "\t" as the
// other messages. %1 is the right number the command needs.
const QString kDenied = QStringLiteral("\r\n对不起,您没有该功能的操作权限,请与管理员联系(%1).\t");

} // namespace

// Each private slot is one Qt Test case. A slot ending in `_data` supplies the rows for the slot
// of the same name without the suffix.
class TstGrid : public QObject {
    Q_OBJECT
private slots:
    void columnsFromVisibleFields();
    void cellsComeFromTheDataSet();
    void cursorFollowsBothWays();
    void titleClicksCycleAndStack();
    void titleClickOnClosedSetDoesNothing();
    void keys();
    void navigationKeys_data();
    void navigationKeys();
    void downAtLastRowDoesNotAppend();
    void dateColumnsShowWholeDates_data();
    void dateColumnsShowWholeDates();
    void popupMenuItems();
    void checkDataReady_data();
    void checkDataReady();
    void deniedRights_data();
    void deniedRights();
    void htmlExport();
    void htmlExportCancelled();
    void htmlExportClosedSet();
    void htmlExportUnwritable();
    void xlsxExport();
    void numbersUnderCommaLocale();
    void xlsxExportClosedSetWritesTitles();
    void xlsxExportNothingOpensIt();
    void exportOpensWizard();
};

void TstGrid::columnsFromVisibleFields() {
    auto ds = makeDataSet(sampleRows());
    TkxDBGrid g;
    g.SetDataSet(ds.get());
    // RebuildColumns builds the columns from the data set's fields. Each column keeps the field
    // name, and its caption is the field's display label.
    g.RebuildColumns();
    QStringList fields, captions;
    for (int i = 0; i < g.ColumnCount(); ++i) {
        fields << g.Column(i)->fieldName;
        captions << g.Column(i)->caption;
    }
    QCOMPARE(fields, QStringList({"Name", "Addr", "Tel", "Price", "Note"}));
    QCOMPARE(captions.first(), QStringLiteral("用户名称"));
}

void TstGrid::cellsComeFromTheDataSet() {
    auto ds = makeDataSet(sampleRows());
    TkxDBGrid g;
    g.SetDataSet(ds.get());
    g.RebuildColumns();
    // All four fixture rows show through the model.
    QCOMPARE(g.model()->rowCount(), 4);
    QCOMPARE(cell(g, 1, 0), QStringLiteral("李四"));
    // The price shows as plain text with no formatting. Row 0 is 张三, the first fixture row.
    QCOMPARE(cell(g, 0, 3), QStringLiteral("3200"));
    // A filter, a sort and an edit are seen at once: nothing was copied.
    ds->setFilterText(QStringLiteral("Addr like '%路%'"));
    // Two of the four fixture addresses contain 路, so the model shrinks at once, with no rebuild.
    ds->setFiltered(true);
    QCOMPARE(g.model()->rowCount(), 2);
    ds->setSort("Name DESC");
    QCOMPARE(cell(g, 0, 0), QStringLiteral("张三")); // zhang after wang in pinyin
    ds->first();
    // Row 0 is 张三 under the descending sort, so first() puts the edit on that record.
    ds->edit();
    ds->fieldByName("Name")->setString(QStringLiteral("王五五"));
    ds->post();
    QCOMPARE(cell(g, 0, 0), QStringLiteral("王五五"));
    ds->close();
    // Closing the set empties the model rather than leaving stale rows.
    QCOMPARE(g.model()->rowCount(), 0);
}

void TstGrid::cursorFollowsBothWays() {
    auto ds = makeDataSet(sampleRows());
    TkxDBGrid g;
    g.SetDataSet(ds.get());
    g.RebuildColumns();
    // The grid row is zero-based and recNo is one-based. Record 3 is row 2, and row 1 is record 2.
    QCOMPARE(g.currentIndex().row(), 0);
    ds->setRecNo(3);
    QCOMPARE(g.currentIndex().row(), 2);
    g.setCurrentIndex(g.model()->index(1, 1));
    QCOMPARE(ds->recNo(), 2);
    QCOMPARE(ds->fieldByName("Name")->asString(), QStringLiteral("李四"));
    // After a re-sort the same record stays current in both.
    ds->setSort("Price DESC");
    QCOMPARE(ds->fieldByName("Name")->asString(), QStringLiteral("李四"));
    // Wherever the re-sort moves 李四, the rule row = recNo - 1 must still hold.
    QCOMPARE(g.currentIndex().row(), ds->recNo() - 1);
}

void TstGrid::titleClicksCycleAndStack() {
    auto ds = makeDataSet(sampleRows());
    TkxDBGrid g;
    g.SetDataSet(ds.get());
    g.RebuildColumns();
    const int price = g.ColumnOfField("Price"), name = g.ColumnOfField("Name");
    // The header's signal is emitted directly, so the test needs no mouse position or widget
    // layout.
    auto click = [&](int col) { emit g.horizontalHeader()->sectionClicked(col); };
    auto marker = [&](int col) { return g.Column(col)->marker; };

    // A column cycles through none, ascending and descending on successive clicks. Marked columns
    // stack in the sort string in the order they were first marked. The expected strings keep the
    // exact spacing the grid produces, for example "DESC " with a trailing space.
    click(price);
    QCOMPARE(ds->sort(), QStringLiteral("Price"));
    QCOMPARE(marker(price), TSortMarker::Ascending);
    // Ascending puts the lowest fixture price, 2800, first. Descending below puts the highest,
    // 4100, first.
    QCOMPARE(cell(g, 0, price), QStringLiteral("2800"));
    click(name);
    QCOMPARE(ds->sort(), QStringLiteral("Price, Name"));
    click(price);
    QCOMPARE(ds->sort(), QStringLiteral("Price DESC , Name"));
    QCOMPARE(cell(g, 0, price), QStringLiteral("4100"));
    click(name);
    QCOMPARE(ds->sort(), QStringLiteral("Price DESC , Name DESC "));
    // SortNumberRole is a column's 1-based place in the stack: Name is second behind Price here.
    QCOMPARE(g.model()->headerData(name, Qt::Horizontal, TkxGridModel::SortNumberRole).toInt(), 2);
    // Price's third click unmarks it, so Name becomes number 1.
    click(price); // third click: unmarked, Name moves to the front
    QCOMPARE(marker(price), TSortMarker::None);
    QCOMPARE(ds->sort(), QStringLiteral("Name DESC "));
    QCOMPARE(g.model()->headerData(name, Qt::Horizontal, TkxGridModel::SortNumberRole).toInt(), 1);
    click(name);
    // Name's third click unmarks it too, which leaves an empty sort string and no marked columns.
    QCOMPARE(ds->sort(), QString());
    QVERIFY(g.GridModel()->markedColumns().isEmpty());
    // A rebuilt column set starts without markers.
    click(name);
    g.RebuildColumns();
    QVERIFY(g.GridModel()->markedColumns().isEmpty());
}

void TstGrid::titleClickOnClosedSetDoesNothing() {
    auto ds = makeDataSet({}, false);
    TkxDBGrid g;
    g.SetDataSet(ds.get());
    g.RebuildColumns();
    // On a closed set, a title click sets neither a marker nor a sort.
    emit g.horizontalHeader()->sectionClicked(0);
    QCOMPARE(g.Column(0)->marker, TSortMarker::None);
    QCOMPARE(ds->sort(), QString());
}

void TstGrid::keys() {
    auto ds = makeDataSet(sampleRows());
    TkxDBGrid g;
    g.SetDataSet(ds.get());
    g.RebuildColumns();
    g.SetColumnVisible(g.ColumnOfField("Addr"), false);
    QList<int> seen;
    // The hook receives every key in order, including keys that moved nothing, such as Left at the
    // first column and Insert.
    g.OnKeyDown = [&](int key, Qt::KeyboardModifiers) { seen << key; };
    g.SetSelectedIndex(0);
    QTest::keyClick(&g, Qt::Key_Left); // already the first visible column
    QCOMPARE(g.SelectedIndex(), 0);
    // SelectedIndex counts all columns, hidden ones included. Right from column 0 therefore lands
    // on Tel's index, one past the hidden Addr.
    QTest::keyClick(&g, Qt::Key_Right); // skips the hidden Addr
    QCOMPARE(g.SelectedIndex(), g.ColumnOfField("Tel"));
    QTest::keyClick(&g, Qt::Key_Left);
    QCOMPARE(g.SelectedIndex(), 0);
    g.SetSelectedIndex(g.ColumnCount() - 1);
    QTest::keyClick(&g, Qt::Key_Right); // already the last visible column
    QCOMPARE(g.SelectedIndex(), g.ColumnCount() - 1);
    // Up and Down move the data set's record, and the grid row follows.
    QTest::keyClick(&g, Qt::Key_Down);
    QCOMPARE(ds->recNo(), 2);
    QCOMPARE(g.currentIndex().row(), 1);
    QTest::keyClick(&g, Qt::Key_Up);
    QCOMPARE(ds->recNo(), 1);
    QTest::keyClick(&g, Qt::Key_Insert); // no built-in handling: above all, no new row
    QCOMPARE(ds->recNo(), 1);
    QCOMPARE(ds->recordCount(), 4);
    // Insert must not put the set into an insert or edit state.
    QCOMPARE(ds->state(), MemDataSet::State::Browse);
    QCOMPARE(seen, QList<int>({Qt::Key_Left, Qt::Key_Right, Qt::Key_Left, Qt::Key_Right, Qt::Key_Down,
                               Qt::Key_Up, Qt::Key_Insert}));
}

namespace {

// Code, Name, Tel, BuyDate (dates only), Note; Code counts the rows from 1.
std::unique_ptr<MemDataSet> datedSet(int rows, int dateWidth = -1) {
    // The set has five fields, and Code equals the 1-based row number. Tests can therefore read
    // the data set's own current record and check where the cursor landed, independent of the
    // grid.
    auto ds = std::make_unique<MemDataSet>();
    ds->addField(FieldKind::Integer, "Code", QStringLiteral("编码"));
    ds->addField(FieldKind::WideText, "Name", QStringLiteral("用户名称"), true, 12);
    ds->addField(FieldKind::WideText, "Tel", QStringLiteral("电话"), true, 12);
    // dateWidth is passed as the date field's last argument. It is -1 where the caller gives none.
    ds->addField(FieldKind::DateTime, "BuyDate", QStringLiteral("购买日期"), true, dateWidth);
    ds->addField(FieldKind::LongText, "Note", QStringLiteral("备注"));
    // beginLoad takes the row count up front. Each row starts with appendLoadRow and is filled by
    // field index, and endLoad closes the load.
    ds->beginLoad(std::size_t(rows));
    for (int i = 1; i <= rows; ++i) {
        ds->appendLoadRow();
        ds->loadInteger(0, i);
        const QByteArray name = QStringLiteral("客户%1").arg(i).toUtf8();
        ds->loadText(1, name.constData(), std::size_t(name.size()));
        ds->loadText(2, "13800000000", 11);
        // Row i holds midnight on 2012-07-21 plus i days, so row 1 (grid row 0) shows 2012-07-22.
        ds->loadDateTime(3, toNaiveMsecs(QDateTime(QDate(2012, 7, 21).addDays(i), QTime(0, 0))));
    }
    ds->endLoad();
    return ds;
}

} // namespace

// 100 rows; the viewport shows ten rows whole and half of an eleventh, so a page is ten rows.
// Code and Note are hidden; the current column starts at Tel.
void TstGrid::navigationKeys_data() {
    // startRow and endRow are zero-based grid rows, and the data set's recNo is one more. Page
    // keys move by ten rows and clamp at the ends: PgDn from 95 stops at 99 and PgUp from 3 stops
    // at 0. With Ctrl, Home and End move the row and keep the column. Without Ctrl, they keep the
    // row and jump to the first or last visible column: Name or BuyDate, since Code and Note are
    // hidden.
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("startRow");
    QTest::addColumn<int>("endRow");
    QTest::addColumn<QString>("endColumn");
    const int none = Qt::NoModifier, ctrl = Qt::ControlModifier;
    QTest::newRow("PgDn") << int(Qt::Key_PageDown) << none << 0 << 10 << "Tel";
    QTest::newRow("PgDn near the end") << int(Qt::Key_PageDown) << none << 95 << 99 << "Tel";
    QTest::newRow("PgDn at the last row") << int(Qt::Key_PageDown) << none << 99 << 99 << "Tel";
    QTest::newRow("PgUp") << int(Qt::Key_PageUp) << none << 25 << 15 << "Tel";
    QTest::newRow("PgUp near the top") << int(Qt::Key_PageUp) << none << 3 << 0 << "Tel";
    QTest::newRow("Ctrl+End") << int(Qt::Key_End) << ctrl << 5 << 99 << "Tel";
    QTest::newRow("Ctrl+End at the last row") << int(Qt::Key_End) << ctrl << 99 << 99 << "Tel";
    QTest::newRow("Ctrl+Home") << int(Qt::Key_Home) << ctrl << 50 << 0 << "Tel";
    QTest::newRow("Home: first visible column") << int(Qt::Key_Home) << none << 50 << 50 << "Name";
    QTest::newRow("End: last visible column") << int(Qt::Key_End) << none << 50 << 50 << "BuyDate";
    QTest::newRow("Up at the first row") << int(Qt::Key_Up) << none << 0 << 0 << "Tel";
}

void TstGrid::navigationKeys() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, startRow);
    QFETCH(int, endRow);
    QFETCH(QString, endColumn);
    auto ds = datedSet(100);
    TkxDBGrid g;
    // With the horizontal bar off, the viewport height depends only on the resize below.
    g.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    g.SetDataSet(ds.get());
    g.RebuildColumns();
    g.SetColumnVisible(g.ColumnOfField("Code"), false);
    g.SetColumnVisible(g.ColumnOfField("Note"), false);
    g.resize(600, 300);
    g.show();
    QVERIFY(QTest::qWaitForWindowExposed(&g));
    // The outer height minus the viewport height is the frame and header overhead. Adding 10.5
    // rows to it gives the viewport ten whole rows and half of an eleventh. For example, with rowH
    // 30 the viewport is 315.
    const int rowH = g.rowHeight(0);
    g.resize(600, g.height() - g.viewport()->height() + 10 * rowH + rowH / 2);
    // The window system applies the resize later, so the check polls until the height arrives.
    QTRY_COMPARE(g.viewport()->height(), 10 * rowH + rowH / 2);

    // setRecNo is one-based, so startRow + 1 selects grid row startRow.
    ds->setRecNo(startRow + 1);
    g.SetSelectedIndex(g.ColumnOfField("Tel"));
    QCOMPARE(g.currentIndex().row(), startRow);
    // Scrolled away from the current row: the key must bring it back into view.
    QScrollBar* bar = g.verticalScrollBar();
    // Scrolling to the far end from the start row moves the current row out of view. The next line
    // checks that it really is off-screen.
    bar->setValue(startRow < 50 ? bar->maximum() : 0);
    QVERIFY(!g.viewport()->rect().intersects(g.visualRect(g.currentIndex())));

    QTest::keyClick(&g, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(ds->recNo(), endRow + 1);
    // Code equals the record number, so this proves that the data set itself moved, not just the
    // grid's index.
    QCOMPARE(ds->fieldByName("Code")->asInteger(), qint64(endRow + 1));
    QCOMPARE(g.currentIndex().row(), endRow);
    QCOMPARE(g.SelectedIndex(), g.ColumnOfField(endColumn));
    QVERIFY(g.viewport()->rect().contains(g.visualRect(g.currentIndex())));
    // Navigation must neither append rows nor leave the browse state.
    QCOMPARE(ds->recordCount(), 100);
    QCOMPARE(ds->state(), MemDataSet::State::Browse);
}

void TstGrid::downAtLastRowDoesNotAppend() {
    auto ds = makeDataSet(sampleRows());
    TkxDBGrid g;
    g.SetDataSet(ds.get());
    g.RebuildColumns();
    ds->last();
    // Two presses at the last record test that Down neither appends nor wraps around. The cursor
    // stays on record 4, which is row 3.
    QTest::keyClick(&g, Qt::Key_Down);
    QTest::keyClick(&g, Qt::Key_Down);
    QCOMPARE(ds->recordCount(), 4);
    QCOMPARE(ds->state(), MemDataSet::State::Browse);
    QCOMPARE(ds->recNo(), 4);
    QCOMPARE(g.currentIndex().row(), 3);
}

// Whatever the font and the field's display width, a date column shows "yyyy-mm-dd" whole.
void TstGrid::dateColumnsShowWholeDates_data() {
    // A pixel size of 0 keeps the grid's default font. A display width of 4 is far narrower than
    // the ten characters of a date.
    QTest::addColumn<int>("pixelSize"); // 0: the default font
    QTest::addColumn<int>("displayWidth");
    QTest::newRow("default") << 0 << -1;
    QTest::newRow("large font") << 24 << -1;
    QTest::newRow("narrow display width") << 0 << 4;
    QTest::newRow("large font, narrow display width") << 24 << 4;
}

void TstGrid::dateColumnsShowWholeDates() {
    QFETCH(int, pixelSize);
    QFETCH(int, displayWidth);
    auto ds = datedSet(3, displayWidth);
    TkxDBGrid g;
    // The font goes on the grid before the data set and the columns are set.
    if (pixelSize) {
        QFont f = g.font();
        f.setPixelSize(pixelSize);
        g.setFont(f);
    }
    g.SetDataSet(ds.get());
    g.RebuildColumns();
    g.resize(900, 200);
    g.show();
    QVERIFY(QTest::qWaitForWindowExposed(&g));
    const QModelIndex idx = g.model()->index(0, g.ColumnOfField("BuyDate"));
    QCOMPARE(idx.data().toString(), QStringLiteral("2012-07-22"));

    // The text rectangle the style gives the cell, against every date shape of one digit.
    QStyleOptionViewItem opt;
    opt.initFrom(g.viewport());
    opt.rect = g.visualRect(idx);
    opt.font = g.font();
    opt.fontMetrics = g.fontMetrics();
    opt.features = QStyleOptionViewItem::HasDisplay;
    opt.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    opt.text = idx.data().toString();
    const int room = g.style()->subElementRect(QStyle::SE_ItemViewItemText, &opt, &g).width();
    // In proportional fonts, digits can differ in width. The ten dates built from one digit,
    // 0000-00-00 through 9999-99-99, cover the widest digit whatever the font.
    for (char16_t d = u'0'; d <= u'9'; ++d) {
        const QString date = QString(4, QChar(d)) + u'-' + QString(2, QChar(d)) + u'-' + QString(2, QChar(d));
        QVERIFY2(g.fontMetrics().horizontalAdvance(date) <= room,
                 qPrintable(QStringLiteral("%1 needs %2 px, the cell has %3")
                                .arg(date)
                                .arg(g.fontMetrics().horizontalAdvance(date))
                                .arg(room)));
    }
}

void TstGrid::popupMenuItems() {
    TkxDBGrid g;
    QStringList captions;
    // Separators are recorded as "-", so the expected list shows where each separator falls.
    for (QAction* a : g.PopupMenuKx()->actions()) captions << (a->isSeparator() ? "-" : a->text());
    QCOMPARE(captions, QStringList({QStringLiteral("排序"), "-", QStringLiteral("列选择"),
                                    QStringLiteral("保存表格样式"), "-", QStringLiteral("导出到Excel文档"),
                                    QStringLiteral("导出到Html网页文件")}));
    // PopupMenu and PopupMenuKx return the same menu object.
    QCOMPARE(g.PopupMenu(), static_cast<QMenu*>(g.PopupMenuKx()));
    // The export action's text is 导出, which differs from the menu's two export items.
    QCOMPARE(g.ActionExport()->text(), QStringLiteral("导出"));
    QCOMPARE(g.ActionTableStyleSave()->text(), QStringLiteral("保存表格样式"));
}

void TstGrid::checkDataReady_data() {
    // The situation codes are: 0, the data source set to null; 1, a fresh grid with no data set
    // given; 2, a closed set; 3, an open set. An empty message means the grid is ready.
    QTest::addColumn<int>("situation");
    QTest::addColumn<QString>("message");
    QTest::newRow("no data source") << 0 << "系统错误: 没有为DBGrid指定DataSource对象,请与作者联系!";
    QTest::newRow("no data set") << 1 << "系统错误: 没有为DBGrid.DataSource指定DataSet对象,请与作者联系!";
    QTest::newRow("closed set") << 2 << "系统提示: 请先打开数据再操作!";
    QTest::newRow("ready") << 3 << "";
}

void TstGrid::checkDataReady() {
    QFETCH(int, situation);
    QFETCH(QString, message);
    FakeUi ui;
    // The set is open only in situation 3.
    auto ds = makeDataSet(sampleRows(), situation == 3);
    TkxDBGrid g;
    if (situation == 0) g.SetDataSource(nullptr);
    if (situation >= 2) g.SetDataSet(ds.get());
    // CheckDataReady shows the message and returns false whenever one is expected.
    QCOMPARE(g.CheckDataReady(), message.isEmpty());
    // The commands that need data stop after the same message and open nothing.
    if (!message.isEmpty()) {
        g.SortClick();
        g.FilterClick();
        // CheckDataReady, SortClick and FilterClick each show the same message once, which makes
        // three identical texts. Each text is wrapped in "\r\n" and "\t".
        QCOMPARE(ui.texts(), QStringList(3, "\r\n" + message + "\t"));
        QCOMPARE(ui.shown.first().kind, IMessageUi::Kind::Information);
    } else {
        QVERIFY(ui.shown.isEmpty());
    }
}

void TstGrid::deniedRights_data() {
    // Each command is paired with the right number that its denial message names. All three export
    // commands share 10004.
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("right");
    QTest::newRow("column choice") << "PickColumnsClick" << 10008;
    QTest::newRow("save layout") << "SaveLayoutClick" << 10006;
    QTest::newRow("to Excel") << "SaveToExcelClick" << 10004;
    QTest::newRow("to HTML") << "SaveToHtmlClick" << 10004;
    QTest::newRow("export wizard") << "ExportClick" << 10004;
}

void TstGrid::deniedRights() {
    QFETCH(QString, command);
    QFETCH(int, right);
    FakeUi ui;
    // The queued file answer means a missed check would reach the save dialog and write
    // never.html, which the last checks look for.
    ui.fileAnswers << QDir::temp().filePath("never.html");
    FakeDesktop desk;
    // The operator holds only rights 4 and 3, none of the grid's rights.
    OperatorScope op({4, 3}); // the customer list's rights do not stand in for the grid's
    auto ds = makeDataSet(sampleRows());
    TkxDBGrid g;
    g.SetDataSet(ds.get());
    g.RebuildColumns();
    // A missed check would open the wizard here and hang the test.
    QVERIFY_THROWS_EXCEPTION(SilentAbort, QMetaObject::invokeMethod(&g, [&] {
        if (command == "PickColumnsClick") g.PickColumnsClick();
        if (command == "SaveLayoutClick") g.SaveLayoutClick();
        if (command == "SaveToExcelClick") g.SaveToExcelClick();
        if (command == "SaveToHtmlClick") g.SaveToHtmlClick();
        if (command == "ExportClick") g.ExportClick();
    }, Qt::DirectConnection));
    // Exactly one message, naming this command's right.
    QCOMPARE(ui.texts(), QStringList(kDenied.arg(right)));
    QVERIFY(desk.opened.isEmpty());
    QVERIFY(!QFile::exists(QDir::temp().filePath("never.html")));
    QCOMPARE(ui.fileAnswers.size(), 1); // no save dialog either
}

void TstGrid::htmlExport() {
    QTemporaryDir dir;
    FakeUi ui;
    FakeDesktop desk;
    // Right 10004 lets both exports and the wizard run.
    OperatorScope op({10004});
    const QString path = dir.filePath("out"); // no extension: .html is added
    ui.fileAnswers << path;
    // The Ok answer to the "open now?" question makes the grid hand the file to the desktop.
    ui.answers << IMessageUi::Ok;
    auto ds = makeDataSet(sampleRows());
    TkxDBGrid g;
    g.SetDataSet(ds.get());
    g.RebuildColumns();
    // Hiding Tel, Note and Price leaves Name and Addr, the two columns expected in the file.
    g.SetColumnVisible(g.ColumnOfField("Tel"), false);
    g.SetColumnVisible(g.ColumnOfField("Note"), false);
    g.SetColumnVisible(g.ColumnOfField("Price"), false);
    // The quotes and tags in the caption check escaping: " becomes &quot; and < > become &lt;
    // &gt;. The fixture's address 东风街 & 5号 likewise shows & becoming &amp;.
    g.Column(0)->caption = QStringLiteral("名称\"<b>\"");
    // With the cursor moved off the first record, the file must still list all four rows from the
    // start, and the cursor must come back to record 3.
    ds->setRecNo(3);
    g.SaveToHtmlClick();

    QFile f(path + ".html");
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // Every cell ends in &nbsp;, every line ends in "\r\n", and the title row is the first <tr>.
    const QByteArray expected =
        QStringLiteral("<html>\r\n<head>\r\n"
                       "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\r\n"
                       "<title></title>\r\n</head>\r\n<body>\r\n<table>\r\n<tr>\r\n"
                       "<td nowrap>名称&quot;&lt;b&gt;&quot;&nbsp;</td>\r\n<td nowrap>地址&nbsp;</td>\r\n</tr>\r\n"
                       "<tr>\r\n<td nowrap>张三&nbsp;</td>\r\n<td nowrap>中山路1号&nbsp;</td>\r\n</tr>\r\n"
                       "<tr>\r\n<td nowrap>李四&nbsp;</td>\r\n<td nowrap>解放大街8号&nbsp;</td>\r\n</tr>\r\n"
                       "<tr>\r\n<td nowrap>王五&nbsp;</td>\r\n<td nowrap>人民路&lt;22&gt;号&nbsp;</td>\r\n</tr>\r\n"
                       "<tr>\r\n<td nowrap>赵六&nbsp;</td>\r\n<td nowrap>东风街 &amp; 5号&nbsp;</td>\r\n</tr>\r\n"
                       "</table>\r\n</body>\r\n</html>\r\n")
            .toUtf8();
    QCOMPARE(bytes, expected);
    QCOMPARE(ds->recNo(), 3); // the cursor is where it was
    QCOMPARE(ui.shown.size(), 1);
    QCOMPARE(ui.shown[0].text, QStringLiteral("\r\n导出成功,是否现在就打开?    "));
    QCOMPARE(ui.shown[0].kind, IMessageUi::Kind::Confirmation);
    QCOMPARE(ui.shown[0].buttons, IMessageUi::Ok | IMessageUi::Cancel);
    QCOMPARE(desk.opened, QList<QUrl>({QUrl::fromLocalFile(path + ".html")}));
}

void TstGrid::htmlExportCancelled() {
    // With no file answer queued, the save dialog returns nothing: no file, no question, nothing
    // opened.
    FakeUi ui; // no file answer: the save dialog is cancelled
    FakeDesktop desk;
    OperatorScope op({10004});
    auto ds = makeDataSet(sampleRows());
    TkxDBGrid g;
    g.SetDataSet(ds.get());
    g.RebuildColumns();
    g.SaveToHtmlClick();
    QVERIFY(ui.shown.isEmpty());
    QVERIFY(desk.opened.isEmpty());
}

void TstGrid::htmlExportClosedSet() {
    QTemporaryDir dir;
    FakeUi ui;
    FakeDesktop desk;
    OperatorScope op({10004});
    // The name already has an extension, .htm, and the file is read back under that same name.
    ui.fileAnswers << dir.filePath("t.htm");
    ui.answers << IMessageUi::Cancel;
    auto ds = makeDataSet({}, false);
    TkxDBGrid g;
    g.SetDataSet(ds.get());
    g.RebuildColumns();
    g.SaveToHtmlClick();
    QFile f(dir.filePath("t.htm"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // A closed set still gets its title row and nothing else, one <tr> ending with the Note
    // column.
    QCOMPARE(bytes.count("<tr>"), 1);
    QVERIFY(bytes.contains(QStringLiteral("<td nowrap>备注&nbsp;</td>\r\n</tr>\r\n</table>").toUtf8()));
    QVERIFY(desk.opened.isEmpty()); // the question was answered with Cancel
}

void TstGrid::htmlExportUnwritable() {
    QTemporaryDir dir;
    FakeUi ui;
    OperatorScope op({10004});
    // The parent folders do not exist, so opening the file fails. The grid reports that as an
    // AppError thrown out of SaveToHtmlClick.
    ui.fileAnswers << dir.filePath("missing/folder/t.html");
    auto ds = makeDataSet(sampleRows());
    TkxDBGrid g;
    g.SetDataSet(ds.get());
    g.RebuildColumns();
    QVERIFY_THROWS_EXCEPTION(AppError, g.SaveToHtmlClick());
    QVERIFY(ui.shown.isEmpty()); // no success question
}

void TstGrid::xlsxExport() {
    QTemporaryDir dir;
    FakeUi ui;
    FakeDesktop desk;
    OperatorScope op({10004});
    auto ds = makeDataSet(sampleRows());
    TkxDBGrid g;
    // No save dialog is used here. The file goes into ExportFolder with a .xlsx name that the test
    // learns from what the desktop was asked to open.
    g.ExportFolder = dir.path();
    g.SetDataSet(ds.get());
    g.RebuildColumns();
    g.SetColumnVisible(g.ColumnOfField("Addr"), false);
    // Moving Price to position 0 makes it the first sheet column, so the export follows the grid's
    // column order.
    g.MoveColumn(g.ColumnOfField("Price"), 0);
    ds->setRecNo(2);
    g.SaveToExcelClick();

    QCOMPARE(desk.opened.size(), 1);
    const QString path = desk.opened.first().toLocalFile();
    QVERIFY(path.startsWith(dir.path()) && path.endsWith(".xlsx"));
    // A successful open shows no message.
    QVERIFY(ui.shown.isEmpty());
    QCOMPARE(ds->recNo(), 2);

    // Read back as the import reads it: the captions, then each row's texts.
    TWorkbook wb(path);
    const QString sheet = wb.SheetNames().value(0);
    QCOMPARE(wb.ColumnNames(sheet), QStringList({QStringLiteral("单价"), QStringLiteral("用户名称"),
                                                 QStringLiteral("电话"), QStringLiteral("备注")}));
    QList<QVariantList> rows;
    // ReadRows gives the data rows only, without the caption row, so the four fixture rows are
    // four entries.
    wb.ReadRows(sheet, [&](const QVariantList& r) { rows << r; return true; });
    QCOMPARE(rows.size(), 4);
    QCOMPARE(rows[0][0], QVariant(QStringLiteral("3200"))); // numbers as text, not typed
    QCOMPARE(rows[2][1], QVariant(QStringLiteral("王五")));
    QCOMPARE(rows[3][2], QVariant(QStringLiteral("13800000004")));
    // The note field is empty in the fixture, so the export writes no cell and the read gives a
    // null value.
    QVERIFY(rows[0][3].isNull()); // empty note: no cell
    for (const QVariantList& r : rows)
        QVERIFY(!r.contains(QStringLiteral("中山路1号"))); // hidden column skipped
    // Every cell carries the text format "@".
    const QString styles = QString::fromUtf8(unzipEntry(path, "xl/styles.xml"));
    QVERIFY(styles.contains("formatCode=\"@\""));
}

// A desktop with a decimal comma: the grid and both exports show numbers as stored, and the
// workbook's own numbers (column widths) stay readable.
void TstGrid::numbersUnderCommaLocale() {
    CommaLocale comma;
    // Without a C-library comma locale, only Qt's number formatting is put under the comma.
    if (!comma.cLocale()) qWarning("no comma locale for the C library: only Qt's side is checked");
    // Each row gives the fixture's fields in order, with the price last. The prices cover a
    // fraction, a whole number and a negative value.
    auto ds = makeDataSet({{1, QStringLiteral("张三"), "a", "1", 1234.75},
                           {2, QStringLiteral("李四"), "b", "2", 3200},
                           {3, QStringLiteral("王五"), "c", "3", -0.5}});
    TkxDBGrid g;
    g.SetDataSet(ds.get());
    g.RebuildColumns();
    const int price = g.ColumnOfField("Price");
    // The grid shows the stored value with a decimal point, not the desktop's comma.
    QCOMPARE(cell(g, 0, price), QStringLiteral("1234.75"));
    QCOMPARE(cell(g, 1, price), QStringLiteral("3200"));
    QCOMPARE(cell(g, 2, price), QStringLiteral("-0.5"));

    // A single export column, made of the caption and the field's index in the set. WriteHtmlTable
    // and WriteXlsxSheet are called directly, with no rights check or dialog.
    const QList<ExportColumn> cols{{QStringLiteral("单价"), ds->fieldByName("Price")->index()}};
    QTemporaryDir dir;
    QVERIFY(WriteHtmlTable(dir.filePath("n.html"), cols, ds.get()));
    const QByteArray html = readAll(dir.filePath("n.html"));
    QVERIFY(html.contains("<td nowrap>1234.75&nbsp;</td>"));
    QVERIFY(html.contains("<td nowrap>3200&nbsp;</td>"));

    const QString path = dir.filePath("n.xlsx");
    QVERIFY(WriteXlsxSheet(path, cols, ds.get()));
    TWorkbook wb(path);
    QStringList texts;
    wb.ReadRows(wb.SheetNames().value(0), [&](const QVariantList& r) {
        texts << r.value(0).toString();
        return true;
    });
    QCOMPARE(texts, QStringList({"1234.75", "3200", "-0.5"}));
    const QString sheet = QString::fromUtf8(unzipEntry(path, "xl/worksheets/sheet1.xml"));
    // Column widths are the workbook's own decimal numbers. With a comma in them, a reader could
    // not parse the sheet.
    QRegularExpression width("width=\"([^\"]*)\"");
    for (auto m = width.globalMatch(sheet); m.hasNext();) {
        const QString w = m.next().captured(1);
        QVERIFY2(!w.contains(u','), qPrintable(sheet));
    }
    // At least one width must exist; otherwise the loop above would have checked nothing.
    QVERIFY(sheet.contains("width=\""));
}

void TstGrid::xlsxExportClosedSetWritesTitles() {
    QTemporaryDir dir;
    FakeUi ui;
    FakeDesktop desk;
    OperatorScope op({10004});
    auto ds = makeDataSet({}, false);
    TkxDBGrid g;
    g.ExportFolder = dir.path();
    g.SetDataSet(ds.get());
    g.RebuildColumns();
    g.SaveToExcelClick();
    QCOMPARE(desk.opened.size(), 1);
    const QString sheet = QString::fromUtf8(unzipEntry(desk.opened.first().toLocalFile(), "xl/worksheets/sheet1.xml"));
    // With a closed set, the title cells fill row 1 from A to E, one per column, and there is no
    // row 2.
    QVERIFY(sheet.contains("r=\"A1\""));
    QVERIFY(sheet.contains("r=\"E1\""));
    QVERIFY(!sheet.contains("r=\"A2\""));
}

void TstGrid::xlsxExportNothingOpensIt() {
    QTemporaryDir dir;
    FakeUi ui;
    FakeDesktop desk;
    // The fake desktop reports that it could not open the file.
    desk.answer = false;
    OperatorScope op({10004});
    auto ds = makeDataSet(sampleRows());
    TkxDBGrid g;
    g.ExportFolder = dir.path();
    g.SetDataSet(ds.get());
    g.RebuildColumns();
    g.SaveToExcelClick();
    QCOMPARE(ui.shown.size(), 1);
    // One error message with only Ok, and no question about opening.
    QCOMPARE(ui.shown[0].text, QStringLiteral("Excel 没有正确安装!"));
    QCOMPARE(ui.shown[0].kind, IMessageUi::Kind::Error);
    QCOMPARE(ui.shown[0].buttons, int(IMessageUi::Ok));
}

// 导出 opens the wizard over the grid's open data set, every field offered; a closed set
// opens nothing.
void TstGrid::exportOpensWizard() {
    OperatorScope op({10004});
    auto open = makeDataSet(sampleRows());
    auto closed = makeDataSet({}, false);
    TkxDBGrid g;
    g.SetDataSet(closed.get());
    // The closed set stops the command before the wizard opens. An open set then lets the wizard
    // show.
    g.ExportClick(); // a modal window here would hang the test
    g.SetDataSet(open.get());
    QStringList offered;
    // The hook runs when a modal window appears. From the exporter form it gathers the names in
    // ListBox1, and it closes any window so that exec() returns.
    whenModal([&](QWidget* w) {
        if (qobject_cast<TDataExporterFrm*>(w))
            if (auto* list = w->findChild<QListWidget*>("ListBox1"))
                for (int i = 0; i < list->count(); ++i) offered << list->item(i)->text();
        w->close(); // whatever showed: a check failing in here must not leave it open
    });
    // Triggering the action goes the same way as the menu item.
    g.ActionExport()->trigger();
    // One entry for each field of the set, whether or not the grid shows it.
    QCOMPARE(offered.size(), open->fieldCount());
}

// QTEST_MAIN creates the application and runs every private slot in declaration order.
QTEST_MAIN(TstGrid)
#include "tst_grid.moc"
