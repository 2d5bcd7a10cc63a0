// The customer list frame on both engines: the row count of the last opening, the three quick
// filters, the customer commands at the top of the popup menu, and the double-click.
#include "../CustomerFixtures.h"
#include "customers/ui/Facade.h"
#include "customers/ui/MyClientF.h"
#include "forms/kxCtrls.h"
#include "support/Modal.h"
#include "support/OperatorScope.h"
#include "support/Widgets.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

namespace {

// Customers 1 to 4 with telephone, look-up code and address.
void addCustomers(TDatabase& db) {
    // Each row holds the Id, name, telephone and address. The look-up code is eight zeros followed
    // by the Id, so customer 3 gets 000000003. The buying date is 2010-01-01 to 2010-01-04 by Id.
    // Customer 4's apostrophe name and its telephone with % and _ are what the quote and wildcard
    // rows of quickFilters look for.
    const char* rows[][4] = {{"1", "张三", "13800001111", "中山路1号"},
                             {"2", "李四", "0571-8888", "解放路2号"},
                             {"3", "王五", "13912340000", "中山路9号"},
                             {"4", "O'Brien", "50%_off", "延安路"}};
    // The Id is spliced into the SQL text only to build the date literal. Every other value goes
    // in as a bound parameter, so the apostrophe in O'Brien needs no escaping.
    for (const auto& r : rows)
        db.Execute(QStringLiteral("insert into client(Id, LookId, Name, Tel, Addr, BuyDate) values "
                                  "(:Id, :L, :N, :T, :A, '2010-01-0%1')")
                       .arg(QString::fromLatin1(r[0])),
                   {DBParam("Id", QString::fromLatin1(r[0]).toInt()),
                    DBParam("L", QStringLiteral("00000000%1").arg(QString::fromLatin1(r[0]))),
                    DBParam("N", QString::fromUtf8(r[1])), DBParam("T", QString::fromUtf8(r[2])),
                    DBParam("A", QString::fromUtf8(r[3]))});
}

// Reads the Id of every row now in the frame's data set, after any filter, and sorts the list, so
// the checks do not depend on the list's own order, which starts with the latest buyer.
QList<qint64> shownIds(const TMyClientFrame& f) {
    QList<qint64> out;
    MemDataSet* ds = f.ClientMgr()->DataSet();
    for (int r = 0; r < ds->recordCount(); ++r)
        out << ds->cellValue(r, f.ClientMgr()->IdFld()->index()).toLongLong();
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

// Every slot except quickFilters gets its rows from addEngineRows, so each test runs once per
// engine row. quickFilters builds its own engine rows.
class TstMyClientFrame : public QObject {
    Q_OBJECT
private slots:
    void opensWithCountAndDetails_data() { addEngineRows(); }
    void opensWithCountAndDetails();
    void quickFilters_data();
    void quickFilters();
    void filtersReplaceEachOther_data() { addEngineRows(); }
    void filtersReplaceEachOther();
    void popupMenuBeginsWithTheCommands_data() { addEngineRows(); }
    void popupMenuBeginsWithTheCommands();
    void countFollowsOpeningsOnly_data() { addEngineRows(); }
    void countFollowsOpeningsOnly();
    void doubleClickChanges_data() { addEngineRows(); }
    void doubleClickChanges();
};

// Opening shows all four customers with customer 4 current and its one servicing loaded. The
// search chooser lists nine fields in a fixed order, and no message box appears.
void TstMyClientFrame::opensWithCountAndDetails() {
    OPEN_DB();
    addCustomers(db);
    addServicing(db, 1, 4); // customer 4 bought last, so the list starts with it
    TMyClientFrame f;
    QCOMPARE(f.LblCount1->text(), QStringLiteral("共 4 条记录"));
    QCOMPARE(f.ClientMgr()->IdFld()->asInteger(), 4);
    QCOMPARE(f.ClientMgr()->Servicings()->DataSet()->recordCount(), 1);
    QCOMPARE(f.dgClient1->Tag(), 0);
    QStringList chooser;
    for (int i = 0; i < f.cmbSrchItem1->count(); ++i) chooser << f.cmbSrchItem1->itemText(i);
    QCOMPARE(chooser, (QStringList{"用户名称", "机型", "发票号码", "内编", "外编", "安装人员",
                                   "购买商店", "地址", "备注"}));
    QVERIFY(fx.ui.shown.isEmpty());
}

// Each row gives the edit to fill, the chooser index to set first, the text to type and the sorted
// Ids expected.
void TstMyClientFrame::quickFilters_data() {
    QTest::addColumn<TestDatabase::Engine>("engine");
    QTest::addColumn<QString>("edit");
    QTest::addColumn<int>("column"); // chooser item for edtSrchValue1
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<qint64>>("ids");
    for (const EngineRow& e : engineList()) {
        auto row = [&](const char* name, const char* edit, int column, const char* text,
                       QList<qint64> ids) {
            QTest::addRow("%s %s", e.name.constData(), name)
                << e.engine << QString::fromLatin1(edit) << column << QString::fromUtf8(text) << ids;
        };
        // "13" matches 13800001111 and 13912340000 but neither 0571-8888 nor 50%_off, which gives
        // {1, 3}.
        row("telephone 13", "Edit2", 0, "13", {1, 3});
        // "03" occurs only in customer 3's look-up code 000000003.
        row("look-up code", "Edit1", 0, "03", {3});
        // Index 7 of the chooser is 地址, so the text is matched against the address, and only the
        // two 中山路 addresses qualify.
        row("address chosen", "edtSrchValue1", 7, "中山路", {1, 3});
        // Lower-case "o'b" still finds O'Brien, so this match ignores letter case.
        row("name chosen", "edtSrchValue1", 0, "o'b", {4});
        // Quotes and wildcards are matched as typed, with no error box.
        row("apostrophe", "Edit2", 0, "'", {});
        // If % acted as a wildcard it would match all four telephones. Only 50%_off holds a real
        // percent sign.
        row("percent", "Edit2", 0, "%", {4});
        row("underscore", "Edit2", 0, "_", {4});
        row("percent and more", "Edit2", 0, "0%_", {4});
        row("backslash", "Edit2", 0, "\\", {});
        row("cleared", "Edit2", 0, "", {1, 2, 3, 4});
    }
}

// Sets the chooser, types the text, checks the Ids and that no message appeared. It then clears
// the same edit and expects all four customers back.
void TstMyClientFrame::quickFilters() {
    QFETCH(QString, edit);
    QFETCH(int, column);
    QFETCH(QString, text);
    QFETCH(QList<qint64>, ids);
    OPEN_DB();
    addCustomers(db);
    TMyClientFrame f;
    f.cmbSrchItem1->setCurrentIndex(column);
    fill(&f, edit, text);
    QCOMPARE(shownIds(f), ids);
    QVERIFY(fx.ui.shown.isEmpty());
    fill(&f, edit, QString());
    QCOMPARE(shownIds(f), (QList<qint64>{1, 2, 3, 4}));
}

// Each edit replaces the whole filter; emptying any of them shows every row.
void TstMyClientFrame::filtersReplaceEachOther() {
    OPEN_DB();
    addCustomers(db);
    TMyClientFrame f;
    // "01" in Edit1 leaves only customer 1.
    fill(&f, "Edit1", "01");
    QCOMPARE(shownIds(f), QList<qint64>{1});
    // If the filters were combined, this step would still show only {1}. The {1, 3} result shows
    // that the Edit1 filter was dropped.
    fill(&f, "Edit2", "13");
    QCOMPARE(shownIds(f), (QList<qint64>{1, 3}));
    fill(&f, "Edit1", "");
    QCOMPARE(shownIds(f), (QList<qint64>{1, 2, 3, 4}));
}

// The first four items are the customer commands, then a separator, and after that the grid's own
// items begin with 排序.
void TstMyClientFrame::popupMenuBeginsWithTheCommands() {
    OPEN_DB();
    TMyClientFrame f;
    const QList<QAction*> items = f.PopupMenuKx()->actions();
    QVERIFY(items.size() > 5);
    QStringList first;
    for (int i = 0; i < 4; ++i) first << items[i]->text();
    QCOMPARE(first, (QStringList{"添加", "复制当前记录", "修改", "删除"}));
    QVERIFY(items[4]->isSeparator());
    QCOMPARE(items[5]->text(), QStringLiteral("排序")); // then the grid's own items
}

// The label counts the rows of the last opening: filters, adds and deletes leave it alone.
void TstMyClientFrame::countFollowsOpeningsOnly() {
    OPEN_DB();
    addCustomers(db);
    // Grants the operator the add and delete rights for the length of this test.
    OperatorScope op({RightAddClient, RightDeleteClient});
    TMyClientFrame f;
    // The filter leaves two rows, yet the label still reports the four rows from opening.
    fill(&f, "Edit2", "13");
    QCOMPARE(f.LblCount1->text(), QStringLiteral("共 4 条记录"));
    fill(&f, "Edit2", "");
    // When the add dialog opens during AddClient, this handler fills its name, quantity, price and
    // area edits and presses OK.
    whenModal([](QWidget* w) {
        fill(w, "edtName1", "新客户");
        fill(w, "edtQty1", "1");
        fill(w, "edtPrice1", "1");
        fill(w, "edtUseArea1", "1");
        press(w, "OkBtn1");
    });
    f.ClientMgr()->AddClient();
    QCOMPARE(f.ClientMgr()->DataSet()->recordCount(), 5);
    // The new customer is the current row, in the grid too.
    QCOMPARE(f.ClientMgr()->NameFld()->asString(), QStringLiteral("新客户"));
    // recNo counts from 1 and grid rows from 0, hence the minus one.
    QCOMPARE(f.dgClient1->currentIndex().row(), f.ClientMgr()->DataSet()->recNo() - 1);
    // Two deletes bring the five rows down to three, and the label is left at 4.
    f.ClientMgr()->DeleteClient();
    f.ClientMgr()->DeleteClient();
    QCOMPARE(f.ClientMgr()->DataSet()->recordCount(), 3);
    QCOMPARE(f.LblCount1->text(), QStringLiteral("共 4 条记录"));
    // No customer has this telephone, so the search opens an empty set and the label follows it to
    // 0.
    TClientFinderValues none;
    none.Tel = QStringLiteral("没有");
    f.ClientMgr()->Search(none);
    QCOMPARE(f.LblCount1->text(), QStringLiteral("共 0 条记录"));
}

void TstMyClientFrame::doubleClickChanges() {
    OPEN_DB();
    addCustomers(db);
    // Grants the modify right. The modal handler records the dialog's caption and cancels, so
    // nothing is changed.
    OperatorScope op({RightModifyClient});
    TMyClientFrame f;
    QString caption;
    whenModal([&](QWidget* w) {
        caption = w->windowTitle();
        press(w, "CancelBtn1");
    });
    // Emitting doubleClicked on row 0, column 1 stands in for the user's double-click on the grid.
    emit f.dgClient1->doubleClicked(f.dgClient1->model()->index(0, 1));
    QCOMPARE(caption, QStringLiteral("修改用户信息"));
}

QTEST_MAIN(TstMyClientFrame)
#include "tst_myclientframe.moc"
