// The report list on both engines: the group's designs by title, the upkeep commands with
// their questions and messages, preview and design through the runner, and the placement.
#include "reports/kxRep.h"
#include "reports/ui/Reporter.h"
#include "support/FakeUi.h"
#include "support/TestDb.h"

#include <QAction>
#include <QListWidget>
#include <QTest>

namespace {

// Records what the window asks of the runner; the store operations are the real ones.
class RecordingRep : public TRep {
public:
    QList<int> previewed, designed;
    void Preview(int id) override { previewed << id; }
    void Design(int id) override { designed << id; }
};

void addDesign(TDatabase& db, int id, int group, const QString& title) {
    db.Execute("insert into report(Id, GrpId, Title) values (:Id, :G, :T)",
               {DBParam("Id", id), DBParam("G", group), DBParam("T", title)});
}

QStringList titles(const QListWidget* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
    return out;
}

QString titleOf(int id) {
    TRecordSet rs;
    rs.OpenSql("select Title from report where Id=:Id", {DBParam("Id", id)});
    return rs.DataSet()->isEmpty() ? QStringLiteral("<none>") : rs.DataSet()->field(0)->asString();
}

const QString kPick = QStringLiteral("请先从左框列表中选中您要操作的项目.");

} // namespace

class TstReporter : public QObject {
    Q_OBJECT
private slots:
    void listAndCommands_data() { addEngineRows(); }
    void listAndCommands();
    void emptyGroup_data() { addEngineRows(); }
    void emptyGroup();
    void placement_data();
    void placement();
};

void TstReporter::listAndCommands() {
    OPEN_DB();
    FakeUi ui;
    db.Execute("delete from report");
    addDesign(db, 1, 0, QStringLiteral("客户清单"));
    addDesign(db, 2, 0, QStringLiteral("卡片"));
    addDesign(db, 3, 1, QStringLiteral("别的组"));
    RecordingRep rep;
    TReporterFrm frm;
    frm.SetReper(&rep);
    frm.SetGroupId(0);
    QCOMPARE(frm.windowTitle(), QStringLiteral("打印"));
    QCOMPARE(titles(frm.ListBox1), QStringList({QStringLiteral("卡片"), QStringLiteral("客户清单")}));
    QCOMPARE(frm.ListBox1->currentRow(), 0);

    // 新建: an empty name is accepted; the list is refilled with the first design selected.
    ui.textAnswers << "";
    frm.tbNew1->trigger();
    QCOMPARE(titleOf(4), QString());
    QCOMPARE(frm.ListBox1->count(), 3);
    QCOMPARE(frm.ListBox1->currentRow(), 0);
    QCOMPARE(ui.prompts.last(), QStringLiteral("请输入报表名称:\t\t"));

    // 重命名 starts with the current title; an empty text is stored as such.
    frm.ListBox1->setCurrentRow(titles(frm.ListBox1).indexOf(QStringLiteral("客户清单")));
    ui.textAnswers << QStringLiteral("客户名单");
    frm.tbRename1->trigger();
    QCOMPARE(titleOf(1), QStringLiteral("客户名单"));
    QCOMPARE(ui.prompts.last(), QStringLiteral("请输入新的报表名称:\t\t"));

    // 删除 asks first; Cancel keeps the design.
    frm.ListBox1->setCurrentRow(titles(frm.ListBox1).indexOf(QStringLiteral("卡片")));
    ui.answers << IMessageUi::Cancel << IMessageUi::Ok;
    frm.tbDelete1->trigger();
    QCOMPARE(titleOf(2), QStringLiteral("卡片"));
    QCOMPARE(ui.shown.last().text, QStringLiteral("确定要删除卡片吗?"));
    QCOMPARE(ui.shown.last().kind, IMessageUi::Kind::Warning);
    frm.tbDelete1->trigger();
    QCOMPARE(titleOf(2), QStringLiteral("<none>"));

    // 设计 keeps the window; 预览 closes it afterwards.
    frm.show();
    frm.ListBox1->setCurrentRow(titles(frm.ListBox1).indexOf(QStringLiteral("客户名单")));
    frm.tbDesign1->trigger();
    QCOMPARE(rep.designed, QList<int>{1});
    QVERIFY(frm.isVisible());
    frm.btnPreview1->click();
    QCOMPARE(rep.previewed, QList<int>{1});
    QVERIFY(!frm.isVisible());

    frm.SetCanDesign(false);
    for (QAction* a : {frm.tbNew1, frm.tbDelete1, frm.tbRename1, frm.tbDesign1}) QVERIFY(!a->isEnabled());
}

// Nothing to choose: every command but 新建 says so and does nothing.
void TstReporter::emptyGroup() {
    OPEN_DB();
    FakeUi ui;
    db.Execute("delete from report");
    RecordingRep rep;
    TReporterFrm frm;
    frm.SetReper(&rep);
    frm.SetGroupId(5);
    QCOMPARE(frm.ListBox1->count(), 0);
    frm.btnPreview1->click();
    frm.tbDesign1->trigger();
    frm.tbRename1->trigger();
    frm.tbDelete1->trigger();
    QCOMPARE(ui.texts(), QStringList(4, kPick));
    QVERIFY(rep.previewed.isEmpty() && rep.designed.isEmpty());
    QVERIFY(ui.prompts.isEmpty());
}

void TstReporter::placement_data() {
    QTest::addColumn<QPoint>("cursor");
    QTest::addColumn<QPoint>("expected");
    const QSize screen(1000, 800);
    Q_UNUSED(screen);
    QTest::newRow("around the pointer") << QPoint(500, 400) << QPoint(500 - 163, 400 - 81);
    QTest::newRow("would leave the screen: centred") << QPoint(900, 700) << QPoint(500 - 163, 400 - 162);
    QTest::newRow("near the top left: 10 in") << QPoint(20, 20) << QPoint(10, 10);
}

void TstReporter::placement() {
    QFETCH(QPoint, cursor);
    QFETCH(QPoint, expected);
    QCOMPARE(ReporterPlacement(cursor, QSize(326, 324), QSize(1000, 800)), expected);
}

QTEST_MAIN(TstReporter)
#include "tst_reporter.moc"
