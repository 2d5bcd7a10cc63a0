// The customer list's grid: its export and layout commands check the customer list's rights
// before the grid's own.
#include "../../grid/ui/GridFixtures.h"
#include "customers/ui/Facade.h"
#include "data/Errors.h"
#include "support/FakeUi.h"

#include <QTest>

namespace {
// %1 receives the number of the right that was missing. Each row expects exactly one such message.
const QString kDenied = QStringLiteral("\r\n对不起,您没有该功能的操作权限,请与管理员联系(%1).\t");
} // namespace

class TstClientGrid : public QObject {
    Q_OBJECT
private slots:
    void clientGridRights_data();
    void clientGridRights();
};

void TstClientGrid::clientGridRights_data() {
    QTest::addColumn<QList<int>>("rights");
    QTest::addColumn<int>("command"); // 0 Excel, 1 HTML, 2 save layout
    QTest::addColumn<int>("denied");
    QTest::addColumn<bool>("aborts");
    // The operator holds only the listed rights. When the customer list's right 4 is missing, the
    // grid is refused without a SilentAbort.
    QTest::newRow("Excel without 4") << QList<int>{10004} << 0 << 4 << false;
    QTest::newRow("HTML without 4") << QList<int>{10004} << 1 << 4 << false;
    // With 4 held but the grid's own 10004 missing, the refusal ends in a SilentAbort.
    QTest::newRow("Excel with 4, without 10004") << QList<int>{4} << 0 << 10004 << true;
    QTest::newRow("HTML with 4, without 10004") << QList<int>{4} << 1 << 10004 << true;
    QTest::newRow("layout without 3") << QList<int>{10006} << 2 << 3 << false;
    QTest::newRow("layout with 3, without 10006") << QList<int>{3} << 2 << 10006 << true;
}

void TstClientGrid::clientGridRights() {
    QFETCH(QList<int>, rights);
    QFETCH(int, command);
    QFETCH(int, denied);
    QFETCH(bool, aborts);
    FakeUi ui;
    FakeDesktop desk;
    OperatorScope op(rights);
    auto ds = makeDataSet(sampleRows());
    // The grid gets a data set and built columns before a command runs, so only the rights decide
    // the outcome.
    TClientDBGrid g;
    g.SetDataSet(ds.get());
    g.RebuildColumns();
    bool aborted = false;
    try {
        if (command == 0) g.SaveToExcelClick();
        if (command == 1) g.SaveToHtmlClick();
        if (command == 2) g.SaveLayoutClick();
    } catch (const SilentAbort&) {
        aborted = true;
    }
    QCOMPARE(aborted, aborts);
    QCOMPARE(ui.texts(), QStringList(kDenied.arg(denied)));
    // In every case the refusal opens nothing on the desktop.
    QVERIFY(desk.opened.isEmpty());
}

QTEST_MAIN(TstClientGrid)
#include "tst_clientgrid.moc"
