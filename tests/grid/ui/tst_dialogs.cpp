// The column-choice, sort and filter dialogs, driven through their controls from the grid's
// commands.
#include "grid/ui/FltrDlg.h"
#include "grid/ui/kxDBGrids.h"
#include "grid/ui/Sort.h"
#include "grid/ui/xVisible.h"
#include "GridFixtures.h"
#include "support/FakeUi.h"
#include "support/Widgets.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

namespace {

// Centre of the row's first-column cell in viewport coordinates, used as the click target; the row
// must have an item in column 0.
QPoint rowCenter(QTableWidget* t, int row) {
    return t->visualItemRect(t->item(row, 0)).center();
}

// A real double click: press and release, then the double-click event.
void doubleClick(QWidget* viewport, const QPoint& pos) {
    // Both events go to the viewport at the same point in its own coordinates, which is what
    // rowCenter returns; the plain click makes the row current before the double-click event
    // arrives.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, pos);
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, pos);
}

// A column counts only when its own visible flag is set and the view does not hide it, so the two
// disagreeing shows up as a missing field; the order follows the column index.
QStringList visibleFields(const TkxDBGrid& g) {
    QStringList out;
    for (int i = 0; i < g.ColumnCount(); ++i)
        if (g.Column(i)->visible && !g.isColumnHidden(i)) out << g.Column(i)->fieldName;
    return out;
}

// Walks recordCount rows in the data set's current order, so the list shows the effect of the sort
// and the filter; the field defaults to Name.
QStringList names(MemDataSet* ds, const char* field = "Name") {
    QStringList out;
    for (int r = 0; r < ds->recordCount(); ++r) out << ds->cellText(r, ds->fieldByName(field)->index());
    return out;
}

} // namespace

// Each private slot is one test; a slot ending in _data supplies the rows that QFETCH reads in its
// partner.
class TstDialogs : public QObject {
    Q_OBJECT
private slots:
    void columnChoiceFromGrid();
    void columnChoiceCancelKeepsItems_data();
    void columnChoiceCancelKeepsItems();
    void columnChoiceCanHideEverything();
    void sortLayoutAndCaptions();
    void sortStringWriting_data();
    void sortStringWriting();
    void sortEditing();
    void sortFromGrid();
    void sortFromGridNothingDirected();
    void sortCancelled();
    void filterOffersTextFieldsOnly();
    void filterSteps_data();
    void filterSteps();
    void filterCancelled();
    void screenshots();
};

void TstDialogs::columnChoiceFromGrid() {
    // Only the column-choice tests and screenshots run inside this operator scope; the sort and
    // filter tests run without one.
    OperatorScope op({10008});
    auto ds = makeDataSet(sampleRows());
    TkxDBGrid g;
    g.SetDataSet(ds.get());
    g.RebuildColumns();
    // Hiding Note before the dialog opens gives it one unchecked row, at index 4.
    g.SetColumnVisible(g.ColumnOfField("Note"), false);
    // The handler is registered before PickColumnsClick because the command does not return while
    // the dialog is modal.
    whenModal([](QWidget* dlg) {
        QCOMPARE(dlg->windowTitle(), QStringLiteral("列选择"));
        auto* grid = child<QTableWidget>(dlg, "StringGrid1");
        QVERIFY(grid);
        // The hidden Id is not listed, so the five rows are Name, Addr, Tel, Price and Note, with
        // Addr at index 1 and Note last.
        QCOMPARE(grid->rowCount(), 5);
        QCOMPARE(grid->item(1, 0)->text(), QStringLiteral("地址"));
        QCOMPARE(grid->item(1, 1)->text(), QStringLiteral("√"));
        QCOMPARE(grid->item(4, 1)->text(), QString());
        // A single click on a row flips its mark, so the two clicks on Tel leave it where it
        // started.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, rowCenter(grid, 1)); // hide Addr
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, rowCenter(grid, 4)); // show Note
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, rowCenter(grid, 2)); // Tel off ...
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, rowCenter(grid, 2)); // ... and on
        QCOMPARE(grid->item(1, 1)->text(), QString());
        // Button3 confirms; the grid below shows the dialog's marks written back: Addr gone, Note
        // shown.
        press(dlg, "Button3");
    });
    g.PickColumnsClick();
    QCOMPARE(visibleFields(g), QStringList({"Name", "Tel", "Price", "Note"}));
}

void TstDialogs::columnChoiceCancelKeepsItems_data() {
    QTest::addColumn<bool>("escape");
    // Cancelling by the button and by Escape must both reject without writing back.
    QTest::newRow("取消(&Q)") << false;
    QTest::newRow("Escape") << true;
}

void TstDialogs::columnChoiceCancelKeepsItems() {
    QFETCH(bool, escape);
    // The third value of each item is the one read back as Visible.
    RColItems items{{0, "A", true}, {1, "B", false}};
    TxVisibleFrm dlg;
    dlg.LoadItems(items);
    QCOMPARE(dlg.Button4->text(), QStringLiteral("取消(&Q)"));
    whenModal([&](QWidget* w) {
        auto* grid = child<QTableWidget>(w, "StringGrid1");
        // Both rows are flipped inside the dialog, yet after rejection the caller's items keep
        // their first values.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, rowCenter(grid, 0));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, rowCenter(grid, 1));
        if (escape) QTest::keyClick(w, Qt::Key_Escape);
        else press(w, "Button4");
    });
    QCOMPARE(dlg.exec(), int(QDialog::Rejected));
    QCOMPARE(items[0].Visible, true);
    QCOMPARE(items[1].Visible, false);
}

// Every listed row is clicked once, which unchecks every checked column; Note starts visible here,
// so all columns end hidden and the grid accepts an empty choice.
void TstDialogs::columnChoiceCanHideEverything() {
    OperatorScope op({10008});
    auto ds = makeDataSet(sampleRows());
    TkxDBGrid g;
    g.SetDataSet(ds.get());
    g.RebuildColumns();
    whenModal([](QWidget* dlg) {
        auto* grid = child<QTableWidget>(dlg, "StringGrid1");
        for (int r = 0; r < grid->rowCount(); ++r)
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, rowCenter(grid, r));
        press(dlg, "Button3");
    });
    g.PickColumnsClick();
    QVERIFY(visibleFields(g).isEmpty());
}

void TstDialogs::sortLayoutAndCaptions() {
    TSortFrm dlg;
    QCOMPARE(dlg.windowTitle(), QStringLiteral("排序"));
    QCOMPARE(dlg.upBtn1->text(), QStringLiteral("上移(&U)"));
    QCOMPARE(dlg.downBtn1->text(), QStringLiteral("下移(&D)"));
    QCOMPARE(dlg.Button3->text(), QStringLiteral("确定(&Y)"));
    QCOMPARE(dlg.Button4->text(), QStringLiteral("取消(&Q)"));
    // Before any fields are loaded the label and the up button start disabled.
    QVERIFY(!dlg.Label1->isEnabled());
    QVERIFY(!dlg.upBtn1->isEnabled());
    auto ds = makeDataSet(sampleRows());
    // Passing true adds the hidden Id; the long-text Note is left out either way.
    dlg.LoadFields(ds.get(), false); // the hidden Id and the long-text Note are not offered
    QCOMPARE(dlg.FieldNames(), QStringList({"Name", "Addr", "Tel", "Price"}));
    dlg.LoadFields(ds.get(), true);
    QCOMPARE(dlg.FieldNames(), QStringList({"Id", "Name", "Addr", "Tel", "Price"}));
    QCOMPARE(dlg.StringGrid1->item(1, 0)->text(), QStringLiteral("用户名称"));
}

// rows is the field order after SetSortString: the named fields first in the sort's order, then
// the rest in load order. For "Price, Name" that is Price, Name, then Id, Addr, Tel. Names match
// ignoring case and surrounding blanks, a missing direction reads as ASC, and unknown names are
// dropped, so "Gone DESC,Addr DESC" reads back as "Addr DESC".
void TstDialogs::sortStringWriting_data() {
    QTest::addColumn<QString>("sort");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("read");
    QTest::addColumn<QString>("labels");
    QTest::newRow("title clicks without direction are ascending")
        << "Price, Name" << QStringList({"Price", "Name", "Id", "Addr", "Tel"}) << "Price ASC,Name ASC"
        << "单价 升序,用户名称 升序";
    QTest::newRow("descending with trailing blank, other case")
        << "tel DESC , Name" << QStringList({"Tel", "Name", "Id", "Addr", "Price"})
        << "Tel DESC,Name ASC" << "电话 降序,用户名称 升序";
    QTest::newRow("unknown names take no position")
        << "Gone DESC,Addr DESC" << QStringList({"Addr", "Id", "Name", "Tel", "Price"}) << "Addr DESC"
        << "地址 降序";
    // An empty sort string leaves the load order and gives empty text and labels.
    QTest::newRow("empty") << "" << QStringList({"Id", "Name", "Addr", "Tel", "Price"}) << "" << "";
}

void TstDialogs::sortStringWriting() {
    QFETCH(QString, sort);
    QFETCH(QStringList, rows);
    QFETCH(QString, read);
    QFETCH(QString, labels);
    auto ds = makeDataSet(sampleRows());
    TSortFrm dlg;
    // Loading with true puts Id in the list, so the data rows' orders include it.
    dlg.LoadFields(ds.get(), true);
    dlg.SetSortString(sort);
    QCOMPARE(dlg.FieldNames(), rows);
    QCOMPARE(dlg.SortString(), read);
    QCOMPARE(dlg.SortLabels(), labels);
}

void TstDialogs::sortEditing() {
    auto ds = makeDataSet(sampleRows());
    TSortFrm dlg;
    dlg.LoadFields(ds.get(), true);
    dlg.show();
    QTableWidget* grid = dlg.StringGrid1;
    auto dbl = [&](int row) {
        doubleClick(grid->viewport(), rowCenter(grid, row));
    };
    // In load order Id, Name, Addr, Tel, Price, row 2 is Addr; each double-click steps it through
    // none, 升序, 降序 and back to none.
    dbl(2);
    QCOMPARE(grid->item(2, 1)->text(), QStringLiteral("升序"));
    dbl(2);
    QCOMPARE(grid->item(2, 1)->text(), QStringLiteral("降序"));
    // SortString lists only rows that have a direction, in row order.
    QCOMPARE(dlg.SortString(), QStringLiteral("Addr DESC"));
    dbl(2);
    QCOMPARE(grid->item(2, 1)->text(), QString());
    QCOMPARE(dlg.SortString(), QString());

    // Buttons: enabled by position, the moved row stays selected.
    dbl(4); // Price ascending
    // The up button is off at the first row and the down button off at the last.
    grid->setCurrentCell(0, 0);
    QVERIFY(!dlg.upBtn1->isEnabled());
    QVERIFY(dlg.downBtn1->isEnabled());
    grid->setCurrentCell(4, 0);
    QVERIFY(dlg.upBtn1->isEnabled());
    QVERIFY(!dlg.downBtn1->isEnabled());
    // Moving Price up swaps it with Tel; its direction travels with it and the current row follows
    // it to 3.
    dlg.upBtn1->click();
    QCOMPARE(grid->currentRow(), 3);
    QCOMPARE(dlg.FieldNames(), QStringList({"Id", "Name", "Addr", "Price", "Tel"}));
    QCOMPARE(grid->item(3, 1)->text(), QStringLiteral("升序"));
    QVERIFY(dlg.downBtn1->isEnabled());
    dlg.downBtn1->click();
    QCOMPARE(grid->currentRow(), 4);
    QCOMPARE(dlg.FieldNames(), QStringList({"Id", "Name", "Addr", "Tel", "Price"}));

    // Dragging Price onto the first row.
    QTest::mousePress(grid->viewport(), Qt::LeftButton, {}, rowCenter(grid, 4));
    // Pressing on row 4 and releasing on row 0 drags Price to the top and shifts the other rows
    // down by one.
    QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, rowCenter(grid, 0));
    QCOMPARE(dlg.FieldNames(), QStringList({"Price", "Id", "Name", "Addr", "Tel"}));
    QCOMPARE(grid->item(0, 0)->text(), QStringLiteral("单价"));
    QCOMPARE(grid->item(0, 1)->text(), QStringLiteral("升序"));
    // After the drag row 3 is Addr; Price stays first in the sort string because it is row 0.
    dbl(3);
    QCOMPARE(dlg.SortString(), QStringLiteral("Price ASC,Addr ASC"));
}

void TstDialogs::sortFromGrid() {
    auto ds = makeDataSet(sampleRows());
    TkxDBGrid g;
    g.SetDataSet(ds.get());
    g.RebuildColumns();
    // Emitting the header's signal directly gives the grid a title sort on Price without a real
    // mouse click.
    emit g.horizontalHeader()->sectionClicked(g.ColumnOfField("Price")); // title sort "Price"
    whenModal([](QWidget* dlg) {
        auto* grid = child<QTableWidget>(dlg, "StringGrid1");
        // The title sort, which carries no direction, opens in the dialog as Price 升序 at row 0, so
        // row 2 is Name.
        QCOMPARE(grid->item(0, 0)->text(), QStringLiteral("单价"));
        QCOMPARE(grid->item(0, 1)->text(), QStringLiteral("升序"));
        doubleClick(grid->viewport(), rowCenter(grid, 0)); // -> DESC
        doubleClick(grid->viewport(), rowCenter(grid, 2)); // Name ASC
        press(dlg, "Button3");
    });
    g.SortClick();
    // Confirming writes the dialog's sort string to the data set: Price 4100 first, then the two
    // at 3200 ordered by name, then 2800.
    QCOMPARE(ds->sort(), QStringLiteral("Price DESC,Name ASC"));
    // Names in pinyin order: wang before zhang.
    QCOMPARE(names(ds.get()), QStringList({QStringLiteral("赵六"), QStringLiteral("王五"),
                                           QStringLiteral("张三"), QStringLiteral("李四")}));
    // The title marker is the dialog's business no more.
    QCOMPARE(g.Column(g.ColumnOfField("Price"))->marker, TSortMarker::Ascending);
}

// Row 0 starts as Name 升序 from the data set's sort; two double-clicks step it to 降序 and then to
// none, so nothing is directed when Button3 confirms.
void TstDialogs::sortFromGridNothingDirected() {
    auto ds = makeDataSet(sampleRows());
    ds->setSort("Name");
    TkxDBGrid g;
    g.SetDataSet(ds.get());
    g.RebuildColumns();
    whenModal([](QWidget* dlg) {
        auto* grid = child<QTableWidget>(dlg, "StringGrid1");
        for (int i = 0; i < 2; ++i)
            doubleClick(grid->viewport(), rowCenter(grid, 0));
        press(dlg, "Button3");
    });
    g.SortClick();
    // A confirmed empty sort clears the data set's sort rather than keeping the old one.
    QCOMPARE(ds->sort(), QString());
    QCOMPARE(names(ds.get()).first(), QStringLiteral("张三")); // physical order again
}

// Escape after an edit leaves the data set's earlier sort string untouched.
void TstDialogs::sortCancelled() {
    auto ds = makeDataSet(sampleRows());
    ds->setSort("Tel DESC");
    TkxDBGrid g;
    g.SetDataSet(ds.get());
    g.RebuildColumns();
    whenModal([](QWidget* dlg) {
        auto* grid = child<QTableWidget>(dlg, "StringGrid1");
        doubleClick(grid->viewport(), rowCenter(grid, 0));
        QTest::keyClick(dlg, Qt::Key_Escape);
    });
    g.SortClick();
    QCOMPARE(ds->sort(), QStringLiteral("Tel DESC"));
}

void TstDialogs::filterOffersTextFieldsOnly() {
    auto ds = makeDataSet(sampleRows());
    TFltrDlgFrm dlg;
    dlg.LoadFields(ds.get());
    QStringList offered;
    for (int i = 0; i < dlg.ListBox1->count(); ++i) offered << dlg.ListBox1->item(i)->text();
    // Only the three wide-text fields are offered: the integer Id, the float Price and the
    // long-text Note are not.
    QCOMPARE(offered, QStringList({QStringLiteral("用户名称"), QStringLiteral("地址"), QStringLiteral("电话")}));
    QCOMPARE(dlg.windowTitle(), QStringLiteral("过滤"));
    QVERIFY(dlg.windowFlags() & Qt::WindowStaysOnTopHint);
    // The next button starts disabled and the keyword starts empty.
    QVERIFY(!dlg.Button1->isEnabled());
    QVERIFY(dlg.Edit1->text().isEmpty());
    QCOMPARE(dlg.size(), QSize(377, 364));
}

// field is the index in the offered list: 0 Name, 1 Addr, 2 Tel. The filter is written as the
// field name, like, and the keyword between percent signs; "0004" matches only 13800000004, and
// "O'B" matches no row.
void TstDialogs::filterSteps_data() {
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<bool>("byDoubleClick");
    QTest::addColumn<bool>("byEnter");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("rows");
    // 中山路1号 and 人民路<22>号 contain 路; the other two addresses do not.
    QTest::newRow("地址 contains 路") << 1 << QStringLiteral("路") << false << false
                                   << QStringLiteral("Addr like '%路%'")
                                   << QStringList({QStringLiteral("张三"), QStringLiteral("王五")});
    QTest::newRow("double-click and Enter") << 2 << "0004" << true << true << "Tel like '%0004%'"
                                            << QStringList({QStringLiteral("赵六")});
    QTest::newRow("empty keyword shows all") << 0 << "" << false << false << ""
                                             << QStringList({QStringLiteral("张三"), QStringLiteral("李四"),
                                                             QStringLiteral("王五"), QStringLiteral("赵六")});
    QTest::newRow("a quote is doubled, not an error") << 0 << "O'B" << false << false
                                                      << "Name like '%O''B%'" << QStringList();
}

void TstDialogs::filterSteps() {
    QFETCH(int, field);
    QFETCH(QString, keyword);
    QFETCH(bool, byDoubleClick);
    QFETCH(bool, byEnter);
    QFETCH(QString, filter);
    QFETCH(QStringList, rows);
    auto ds = makeDataSet(sampleRows());
    // An earlier filter on Name is set first, so the checks show the dialog replaces it instead of
    // adding to it.
    ds->setFilterText("Name like '%李%'"); // an earlier filter is replaced
    ds->setFiltered(true);
    TkxDBGrid g;
    g.SetDataSet(ds.get());
    g.RebuildColumns();
    whenModal([&](QWidget* dlg) {
        auto* list = child<QListWidget>(dlg, "ListBox1");
        auto* next = child<QPushButton>(dlg, "Button1");
        auto* panel2 = child<QWidget>(dlg, "Panel2");
        // Button1 with no field chosen must not move to the second page.
        next->click(); // nothing chosen yet: nothing happens
        QVERIFY(!panel2->isVisible());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(field)).center());
        QVERIFY(next->isEnabled());
        // A double-click on the item and Button1 both move on: Panel2 shows and Panel1 hides.
        if (byDoubleClick)
            doubleClick(list->viewport(), list->visualItemRect(list->item(field)).center());
        else
            next->click();
        QVERIFY(panel2->isVisible());
        QVERIFY(!child<QWidget>(dlg, "Panel1")->isVisible());
        auto* edit = child<QLineEdit>(dlg, "Edit1");
        edit->insert(keyword);
        // Return in the keyword edit confirms just as Button3 does.
        if (byEnter) QTest::keyClick(edit, Qt::Key_Return);
        else press(dlg, "Button3");
    });
    g.FilterClick();
    QCOMPARE(ds->filterText(), filter);
    // The data set stays filtered even when the keyword is empty and the filter text is empty.
    QVERIFY(ds->filtered());
    QCOMPARE(names(ds.get()), rows);
    // The grid's model follows the filtered data set row for row.
    QCOMPARE(g.model()->rowCount(), rows.size());
}

void TstDialogs::filterCancelled() {
    auto ds = makeDataSet(sampleRows());
    TkxDBGrid g;
    g.SetDataSet(ds.get());
    g.RebuildColumns();
    // Button2 closes the filter dialog without touching the data set: no filter text, not
    // filtered, all four records.
    whenModal([](QWidget* dlg) { press(dlg, "Button2"); });
    g.FilterClick();
    QCOMPARE(ds->filterText(), QString());
    QVERIFY(!ds->filtered());
    QCOMPARE(ds->recordCount(), 4);
}

// Pictures of the grid and the dialogs for the documentation; only when CORVANE_SCREENSHOTS
// names a folder.
void TstDialogs::screenshots() {
    const QString dir = qEnvironmentVariable("CORVANE_SCREENSHOTS");
    // Without the variable the test is skipped rather than failed.
    if (dir.isEmpty()) QSKIP("CORVANE_SCREENSHOTS not set");
    OperatorScope op({10008});
    auto ds = makeDataSet(sampleRows());
    TkxDBGrid g;
    g.resize(640, 200);
    g.SetDataSet(ds.get());
    g.RebuildColumns();
    g.show();
    // One header click on Price and two on Name give the grid title-sort state for the picture.
    emit g.horizontalHeader()->sectionClicked(g.ColumnOfField("Price"));
    emit g.horizontalHeader()->sectionClicked(g.ColumnOfField("Name"));
    emit g.horizontalHeader()->sectionClicked(g.ColumnOfField("Name"));
    ds->setRecNo(2);
    // Waiting for the window to be exposed makes sure it has been painted before grab.
    QVERIFY(QTest::qWaitForWindowExposed(&g));
    QVERIFY(g.grab().save(dir + "/grid.png"));

    // Each handler waits briefly so the dialog paints before its picture, then presses Button4 to
    // leave.
    whenModal([&](QWidget* dlg) {
        QTest::qWait(50);
        dlg->grab().save(dir + "/xvisible.png");
        press(dlg, "Button4");
    });
    g.PickColumnsClick();
    whenModal([&](QWidget* dlg) {
        QTest::qWait(50);
        dlg->grab().save(dir + "/sort.png");
        press(dlg, "Button4");
    });
    g.SortClick();
    // Row 1 is Addr; Button1 moves to the keyword page, and a second picture is taken with a
    // keyword typed.
    whenModal([&](QWidget* dlg) {
        auto* list = child<QListWidget>(dlg, "ListBox1");
        list->setCurrentRow(1);
        QTest::qWait(50);
        dlg->grab().save(dir + "/fltrdlg.png");
        press(dlg, "Button1");
        child<QLineEdit>(dlg, "Edit1")->insert(QStringLiteral("路"));
        QTest::qWait(50);
        dlg->grab().save(dir + "/fltrdlg2.png");
        press(dlg, "Button4");
    });
    g.FilterClick();
}

// Creates the application object and runs every private slot, each _data slot before its partner.
QTEST_MAIN(TstDialogs)
#include "tst_dialogs.moc"
