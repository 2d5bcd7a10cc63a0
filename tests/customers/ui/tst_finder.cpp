// The customer search dialog: it opens on page 1 with every date range off, each box switches
// exactly its own pair of pickers, and Values() hands the search the criteria of the page
// showing, each from its own control.
#include "customers/ui/ClientFinder.h"
#include "data/Errors.h"
#include "forms/kxCtrls.h"
#include "support/Modal.h"
#include "support/TestDb.h"
#include "support/Widgets.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTest>

#include <functional>
#include <memory>

namespace {

const QStringList kPickers = {"dtpBuyDate1",    "dtpBuyDate2",    "dtpFixDate1", "dtpFixDate2",
                              "dtpRepDate1",    "dtpRepDate2",    "dtpGoDate1",  "dtpGoDate2",
                              "dtpRepairDate1", "dtpRepairDate2"};

// A disabled picker takes its parent's colour, an enabled one the colour of an input field.
bool looksDisabled(QDateTimeEdit* p) {
    return !p->isEnabled() &&
           p->palette().color(QPalette::Base) == p->parentWidget()->palette().color(QPalette::Window);
}
bool looksEnabled(QDateTimeEdit* p) {
    return p->isEnabled() &&
           p->palette().color(QPalette::Base) == QApplication::palette(p).color(QPalette::Base);
}

} // namespace

class TstFinder : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void opensOnPageOneWithRangesOff();
    void boxSwitchesItsPair_data();
    void boxSwitchesItsPair();
    void textCriteria_data();
    void textCriteria();
    void valuesOfShowingPage();
    void emptyDialogFindsEveryone();
    void badNumber_data();
    void badNumber();
    void pickLists_data();
    void pickLists();
    void lengthLimits_data();
    void lengthLimits();

    void screenshots();

private:
    // The finder reads its pick lists when built.
    std::unique_ptr<DbFixture> db_;
};

void TstFinder::initTestCase() {
    db_ = std::make_unique<DbFixture>(TestDatabase::SQLite);
    QVERIFY2(db_->connect(), qPrintable(db_->tdb.error()));
}

void TstFinder::cleanupTestCase() { db_.reset(); }

void TstFinder::opensOnPageOneWithRangesOff() {
    TClientFinderFrm dlg;
    QCOMPARE(dlg.windowTitle(), QStringLiteral("查找"));
    auto* pages = child<QTabWidget>(&dlg, "PageControl1");
    QVERIFY(pages);
    QCOMPARE(pages->currentIndex(), 0);
    QCOMPARE(pages->tabText(0), QStringLiteral("客户信息"));
    QCOMPARE(pages->tabText(1), QStringLiteral("维修记录"));
    QCOMPARE(dlg.ByTable(), TFindTable::ftClient);
    for (const QString& name : kPickers) {
        auto* p = child<QDateTimeEdit>(&dlg, name);
        QVERIFY(p);
        QVERIFY2(looksDisabled(p), qPrintable(name));
        QCOMPARE(p->dateTime(), TClientFinderValues::defaultDate());
    }
    for (QCheckBox* box : dlg.findChildren<QCheckBox*>()) QVERIFY(!box->isChecked());
}

void TstFinder::boxSwitchesItsPair_data() {
    QTest::addColumn<QString>("box");
    QTest::addColumn<QStringList>("pair");
    QTest::newRow("purchase") << "cbBuyDate1" << QStringList{"dtpBuyDate1", "dtpBuyDate2"};
    QTest::newRow("installation") << "cbFixDate1" << QStringList{"dtpFixDate1", "dtpFixDate2"};
    QTest::newRow("reported") << "cbRepDate1" << QStringList{"dtpRepDate1", "dtpRepDate2"};
    QTest::newRow("visited") << "cbGoDate1" << QStringList{"dtpGoDate1", "dtpGoDate2"};
    QTest::newRow("fixed") << "cbRepairDate1"
                           << QStringList{"dtpRepairDate1", "dtpRepairDate2"};
}

// Ticking enables both pickers of the pair and no other; unticking disables them again; the
// box is what Values() reports.
void TstFinder::boxSwitchesItsPair() {
    QFETCH(QString, box);
    QFETCH(QStringList, pair);
    TClientFinderFrm dlg;
    auto ticked = [&] {
        const TClientFinderValues v = dlg.Values();
        return QList<bool>{v.BuyDate, v.FixDate, v.RepDate, v.GoDate, v.RepairDate};
    };
    press(&dlg, box);
    for (const QString& name : kPickers) {
        auto* p = child<QDateTimeEdit>(&dlg, name);
        QVERIFY(p);
        QVERIFY2(pair.contains(name) ? looksEnabled(p) : looksDisabled(p), qPrintable(name));
    }
    QCOMPARE(ticked().count(true), 1);
    QVERIFY(child<QCheckBox>(&dlg, box)->isChecked());

    press(&dlg, box);
    for (const QString& name : pair) QVERIFY2(looksDisabled(child<QDateTimeEdit>(&dlg, name)), qPrintable(name));
    QCOMPARE(ticked().count(true), 0);
}

void TstFinder::textCriteria_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("field");
    QTest::newRow("Tel") << "edtTel1" << "Tel";
    QTest::newRow("Shop") << "edtShop1" << "Shop";
    QTest::newRow("Fixman") << "edtFixman1" << "Fixman";
    QTest::newRow("MachineNo") << "edtMachineNo1" << "MachineNo";
    QTest::newRow("InnerNo") << "edtInnerNo1" << "InnerNo";
    QTest::newRow("OuterNo") << "edtOuterNo1" << "OuterNo";
    QTest::newRow("Repairman") << "edtRepairman1" << "Repairman";
    QTest::newRow("Reason") << "edtReason1" << "Reason";
    QTest::newRow("Solution") << "edtSolution1" << "Solution";
}

// Each text criterion comes from its own control, untrimmed, and from no other.
void TstFinder::textCriteria() {
    QFETCH(QString, control);
    QFETCH(QString, field);
    TClientFinderFrm dlg;
    fill(&dlg, control, QStringLiteral(" 值 "));
    const TClientFinderValues v = dlg.Values();
    const QMap<QString, QString> got = {
        {"Tel", v.Tel},           {"Shop", v.Shop},         {"Fixman", v.Fixman},
        {"MachineNo", v.MachineNo}, {"InnerNo", v.InnerNo}, {"OuterNo", v.OuterNo},
        {"Repairman", v.Repairman}, {"Reason", v.Reason},   {"Solution", v.Solution}};
    for (auto it = got.begin(); it != got.end(); ++it)
        QCOMPARE(it.value(), it.key() == field ? QStringLiteral(" 值 ") : QString());
}

// OK on page 2 searches the repairs, with page 2's bounds; the dates are the pickers' full
// values.
void TstFinder::valuesOfShowingPage() {
    TClientFinderFrm dlg;
    fill(&dlg, "edtTel1", "139");
    dlg.edtUsearea1->setText("20");
    dlg.edtUsearea2->setText("35.5");
    press(&dlg, "cbFixDate1");
    const QDateTime fixFrom(QDate(2024, 1, 1), QTime(8, 30));
    dlg.dtpFixDate1->setDateTime(fixFrom);
    TClientFinderValues v = dlg.Values();
    QCOMPARE(v.ByTable, TFindTable::ftClient);
    QCOMPARE(v.Usearea1, 20.0);
    QCOMPARE(v.Usearea2, 35.5);
    QVERIFY(v.FixDate);
    QCOMPARE(v.FixDate1, fixFrom);
    QCOMPARE(v.FixDate2, TClientFinderValues::defaultDate());

    dlg.PageControl1->setCurrentIndex(1);
    dlg.edtRepairCosts1->setText("100");
    dlg.edtRepairCosts2->setText("250.75");
    press(&dlg, "cbRepairDate1");
    const QDateTime repairTo(QDate(2024, 12, 31), QTime(17, 0));
    dlg.dtpRepairDate2->setDateTime(repairTo);
    whenModal([](QWidget* w) { press(w, "OkBtn1"); });
    QCOMPARE(dlg.exec(), int(QDialog::Accepted));
    v = dlg.Values();
    QCOMPARE(v.ByTable, TFindTable::ftServicing);
    QCOMPARE(v.RepairCosts1, 100.0);
    QCOMPARE(v.RepairCosts2, 250.75);
    QVERIFY(v.RepairDate);
    QCOMPARE(v.RepairDate2, repairTo);
    QCOMPARE(v.Tel, QStringLiteral("139")); // there, but the page-2 search leaves it out
}

// Nothing filled, nothing ticked: the statement of the plain customer search.
void TstFinder::emptyDialogFindsEveryone() {
    TClientFinderFrm dlg;
    const TClientFinderValues v = dlg.Values();
    QCOMPARE(SearchSql(db_->db, v), SearchSql(db_->db, TClientFinderValues()));
    QCOMPARE(v.Usearea1, 0.0);
    QCOMPARE(v.Usearea2, 0.0);
}

void TstFinder::badNumber_data() {
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("field");
    QTest::addColumn<bool>("raises");
    QTest::newRow("use area from") << 0 << "edtUsearea1" << true;
    QTest::newRow("use area to") << 0 << "edtUsearea2" << true;
    QTest::newRow("costs from") << 1 << "edtRepairCosts1" << true;
    QTest::newRow("costs to") << 1 << "edtRepairCosts2" << true;
    // The other page's bounds are not searched, so they cannot stop the search either.
    QTest::newRow("use area, page 2 showing") << 1 << "edtUsearea1" << false;
    QTest::newRow("costs, page 1 showing") << 0 << "edtRepairCosts2" << false;
}

// Text that is not a number (dropped or set around the key filter) raises the typed edit's
// number error, naming the text.
void TstFinder::badNumber() {
    QFETCH(int, page);
    QFETCH(QString, field);
    QFETCH(bool, raises);
    TClientFinderFrm dlg;
    dlg.PageControl1->setCurrentIndex(page);
    auto* edit = child<TkxEdit>(&dlg, field);
    QVERIFY(edit);
    QCOMPARE(edit->EditType(), etNumber);
    edit->setText("12a");
    try {
        dlg.Values();
        QVERIFY2(!raises, "no error");
    } catch (const AppError& e) {
        QVERIFY2(raises, qPrintable(e.message()));
        QCOMPARE(e.message(), QStringLiteral("\"12a\" 不是有效的数字."));
    }
}

void TstFinder::pickLists_data() { addEngineRows(); }

// Each combo offers its own list, without an entry for a final line break, and starts empty.
void TstFinder::pickLists() {
    OPEN_DB();
    const QStringList lists = {"KFR-26GW\r\nKFR-35GW\r\n", "王建国\r\n李明\r\n", "澄屿\r\n北辰",
                               "专卖店\r\n电器城\r\n", "加氟"};
    for (int key = 0; key < lists.size(); ++key)
        db.Execute(QStringLiteral("update options set List=:L where [Key]=:K"),
                   {DBParam("L", lists[key]), DBParam("K", key)});
    TClientFinderFrm dlg;
    const QList<std::pair<QString, QStringList>> expected = {
        {"edtMachineNo1", {"KFR-26GW", "KFR-35GW"}},
        {"edtFixman1", {"王建国", "李明"}},
        {"edtShop1", {"专卖店", "电器城"}},
        {"edtRepairman1", {"王建国", "李明"}},
    };
    for (const auto& [name, items] : expected) {
        auto* combo = child<QComboBox>(&dlg, name);
        QVERIFY(combo);
        QStringList offered;
        for (int i = 0; i < combo->count(); ++i) offered << combo->itemText(i);
        QCOMPARE(offered, items);
        QVERIFY(combo->isEditable());
        QCOMPARE(combo->currentText(), QString());
    }
    const TClientFinderValues v = dlg.Values();
    QCOMPARE(v.MachineNo, QString());
    QCOMPARE(v.Fixman, QString());
    QCOMPARE(v.Shop, QString());
    QCOMPARE(v.Repairman, QString());
}

void TstFinder::lengthLimits_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("limit");
    for (const char* name :
         {"edtTel1", "edtShop1", "edtFixman1", "edtMachineNo1", "edtInnerNo1", "edtOuterNo1"})
        QTest::newRow(name) << name << 0 << 50;
    for (const char* name : {"edtRepairman1", "edtReason1", "edtSolution1"})
        QTest::newRow(name) << name << 1 << 50;
}

// A criterion cannot be longer than the column it is compared with.
void TstFinder::lengthLimits() {
    QFETCH(QString, control);
    QFETCH(int, page);
    QFETCH(int, limit);
    TClientFinderFrm dlg;
    dlg.PageControl1->setCurrentIndex(page);
    QWidget* w = child<QWidget>(&dlg, control);
    QVERIFY(w);
    QLineEdit* edit = qobject_cast<QLineEdit*>(w);
    if (auto* combo = qobject_cast<QComboBox*>(w)) edit = combo->lineEdit();
    QVERIFY(edit);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    w->setFocus();
    QTest::keyClicks(edit, QString(limit + 5, u'7'));
    QCOMPARE(edit->text(), QString(limit, u'7'));
}

// Pictures of both pages for the documentation; only when CORVANE_SCREENSHOTS names a folder.
void TstFinder::screenshots() {
    const QString dir = qEnvironmentVariable("CORVANE_SCREENSHOTS");
    if (dir.isEmpty()) QSKIP("CORVANE_SCREENSHOTS not set");
    // The program's font (Startup.cpp), which is larger than the offscreen default.
    const QFont previousFont = QApplication::font();
    QFont font(QStringLiteral("WenQuanYi Micro Hei"));
    font.setPointSize(10);
    QApplication::setFont(font);
    auto restoreFont = qScopeGuard([&] { QApplication::setFont(previousFont); });
    TClientFinderFrm dlg;
    fill(&dlg, "edtTel1", "138");
    press(&dlg, "cbFixDate1");
    dlg.edtUsearea1->setText("20");
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QTest::qWait(50);
    QVERIFY(dlg.grab().save(dir + "/finder1.png"));
    dlg.PageControl1->setCurrentIndex(1);
    fill(&dlg, "edtReason1", QStringLiteral("不制冷"));
    press(&dlg, "cbRepDate1");
    QTest::qWait(50);
    QVERIFY(dlg.grab().save(dir + "/finder2.png"));
}

QTEST_MAIN(TstFinder)
#include "tst_finder.moc"
