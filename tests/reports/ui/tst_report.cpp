// The report runner's entry points on both engines: rights, the preview of a stored design over
// the caller's data sets (linked master and detail), the designer and the list.
#include "admin/Operator.h"
#include "data/MemDataSet.h"
#include "reports/PageSource.h"
#include "reports/ui/Preview.h"
#include "reports/ui/Report.h"
#include "support/FakeUi.h"
#include "support/Modal.h"
#include "support/OperatorScope.h"
#include "support/TestDb.h"

#include <QTest>

namespace {

// Tests the report runner's entry points on each engine row. The first test previews a stored
// design over two in-memory sets whose detail band is linked to the master band. The second test
// shows that without rights each entry point only shows a denial, and that with right 6 the
// designer opens. table builds each set as variant columns, loading its rows between beginLoad and
// endLoad. whenModal closes each modal window as it appears, so the blocking calls return, and
// FakeUi records the message boxes.
std::unique_ptr<MemDataSet> table(const QStringList& fields, const QList<QVariantList>& rows) {
    auto ds = std::make_unique<MemDataSet>();
    for (const QString& f : fields) ds->addField(FieldKind::Variant, f);
    ds->beginLoad();
    for (const QVariantList& r : rows) {
        ds->appendLoadRow();
        for (int c = 0; c < r.size(); ++c) ds->loadVariant(c, r[c]);
    }
    ds->endLoad();
    return ds;
}

// Band MD walks d0, and band DD walks d1 under master MD. With two masters and two details the
// bands take 80 + 4 × 60 = 320 units of 0.1mm, so the preview expects a single page.
const QByteArray kCard =
    "<report format=\"corvane-report\" version=\"1\" units=\"0.1mm\">\n"
    "  <page>\n"
    "    <band kind=\"pageHeader\" name=\"PH\" height=\"80\">\n"
    "      <text name=\"T\" w=\"1900\" h=\"80\">[u_Operator] 打印</text>\n"
    "    </band>\n"
    "    <band kind=\"masterData\" name=\"MD\" dataset=\"d0\" height=\"60\">\n"
    "      <text name=\"N\" w=\"900\" h=\"60\">[d0.\"Name\"]</text>\n"
    "    </band>\n"
    "    <band kind=\"detailData\" name=\"DD\" dataset=\"d1\" master=\"MD\" height=\"60\">\n"
    "      <text name=\"R\" x=\"100\" w=\"900\" h=\"60\">[d1.\"Reason\"]</text>\n"
    "    </band>\n"
    "  </page>\n"
    "</report>\n";

} // namespace

class TstReport : public QObject {
    Q_OBJECT
private slots:
    void previewOverLinkedSets_data() { addEngineRows(); }
    void previewOverLinkedSets();
    void rights_data() { addEngineRows(); }
    void rights();
};

void TstReport::previewOverLinkedSets() {
    OPEN_DB();
    FakeUi ui;
    OperatorScope op({RightPrintExport, RightDesignReport}, "clerk");
    TRep store;
    store.AddReport(QStringLiteral("卡片"), 0);
    const int id = 1;
    store.WriteDesign(id, kCard);
    auto d0 = table({"Id", "Name"}, {{1, QStringLiteral("张三")}, {2, QStringLiteral("李四")}});
    // The detail rows are listed in the opposite order from their masters' Ids.
    auto d1 = table({"ClientId", "Reason"}, {{2, QStringLiteral("漏水")}, {1, QStringLiteral("不制冷")}});
    // Close first, check afterwards: a failed check inside would leave the window open.
    QStringList seen;
    QString pages;
    whenModal([&](QWidget* w) {
        if (auto* frm = qobject_cast<TReportPreviewFrm*>(w)) pages = frm->lblPages1->text();
        seen << w->windowTitle();
        w->close();
    });
    // The handler above closes the preview, so this call returns to the checks that follow.
    TReport::PreviewReport({d0.get(), d1.get()}, id, TReport::CustomerLinks());
    QCOMPARE(seen, QStringList(QStringLiteral("预览 - 卡片")));
    QVERIFY2(pages.startsWith(QStringLiteral("共 1 页")), qPrintable(pages)); // maybe still laying out
    // No message box appeared, so neither a denial nor an error was raised.
    QVERIFY(ui.shown.isEmpty());
}

void TstReport::rights() {
    OPEN_DB();
    FakeUi ui;
    // Without rights, preview is refused with right 4 and the designer and the list with right 6,
    // one box each.
    OperatorScope op({}, "clerk");
    auto d0 = table({"Id"}, {});
    TReport::PreviewReport({d0.get()}, 1);
    TReport::DesignReport({d0.get()}, 1);
    TReport::ShowReportList({d0.get()}, 0);
    QCOMPARE(ui.shown.size(), 3);
    QVERIFY(ui.shown[0].text.contains("(4)"));
    QVERIFY(ui.shown[1].text.contains("(6)"));
    QVERIFY(ui.shown[2].text.contains("(6)"));
    // With right 6 the designer opens, over an empty design when there is none yet.
    OperatorScope designer({RightDesignReport}, "boss");
    QString title;
    whenModal([&](QWidget* w) {
        title = w->windowTitle();
        w->close();
    });
    TReport::DesignReport({d0.get()}, 1);
    // Still three boxes: with right 6 no further denial is shown.
    QCOMPARE(ui.shown.size(), 3);
    QVERIFY2(title.startsWith(QStringLiteral("报表设计")), qPrintable(title));
}

QTEST_MAIN(TstReport)
#include "tst_report.moc"
