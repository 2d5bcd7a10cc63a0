#include "reports/ui/Report.h"

#include "admin/Operator.h"
#include "data/Errors.h"
#include "data/kxUi.h"
#include "reports/PageSource.h"
#include "reports/ReportDoc.h"
#include "reports/ReportLayout.h"
#include "reports/ui/Preview.h"
#include "reports/ui/Reporter.h"

#include <QApplication>

namespace {

QString titleOf(int id) {
    TRepSet set;
    set.OpenSql(QStringLiteral("select Id,Title from report where Id=:Id"), {DBParam(QStringLiteral("Id"), id)});
    return set.DataSet()->isEmpty() ? QString() : set.TitleField()->asString();
}

} // namespace

void TReport::Preview(int ReportId) {
    const TReportDoc doc = LoadReport(LoadDesign(ReportId));
    const TReportData data = LayoutData();
    TPageSource source;
    TReportPreviewFrm frm(QApplication::activeWindow(), &source, titleOf(ReportId));
    frm.setModal(true);
    frm.show();
    // Each page goes to the window as it is complete; the window stays usable meanwhile, and
    // closing it stops the layout.
    const QList<TLaidOutPage> pages = LayoutReport(doc, data, [&](const TLaidOutPage& page) {
        source.Append(page);
        QCoreApplication::processEvents();
        return frm.isVisible();
    });
    if (!frm.isVisible()) return;
    for (int i = 0; i < pages.size() && i < source.Count(); ++i) source.Replace(i, pages[i]);
    source.Finish();
    frm.exec();
}

void TReport::Design(int ReportId) {
    LoadDesign(ReportId);
    messageUi().message(IMessageUi::Kind::Information, QStringLiteral("信息"),
                        QStringLiteral("\r\n报表设计器尚未提供, 将在下一个版本中加入.\t"), IMessageUi::Ok);
}

namespace {
void addSets(TRep& rep, const QList<MemDataSet*>& sets, const QList<TRep::Link>& links) {
    rep.AddDataSets(sets);
    for (const TRep::Link& l : links) rep.LinkDataSet(l.detail, l.master, l.masterField, l.detailField);
}
} // namespace

void TReport::PreviewReport(const QList<MemDataSet*>& DataSets, int ReportId,
                            const QList<TRep::Link>& Links) {
    if (!CheckCurrentRight(RightPrintExport, false)) return;
    TReport rep;
    addSets(rep, DataSets, Links);
    rep.Preview(ReportId);
}

void TReport::DesignReport(const QList<MemDataSet*>& DataSets, int ReportId,
                           const QList<TRep::Link>& Links) {
    if (!CheckCurrentRight(RightDesignReport, false)) return;
    TReport rep;
    addSets(rep, DataSets, Links);
    rep.Design(ReportId);
}

void TReport::ShowReportList(const QList<MemDataSet*>& DataSets, int GroupId,
                             const QList<TRep::Link>& Links) {
    if (!CheckCurrentRight(RightDesignReport, false)) return;
    TReport rep;
    addSets(rep, DataSets, Links);
    TReporterFrm frm(QApplication::activeWindow());
    frm.SetReper(&rep);
    frm.SetGroupId(GroupId);
    frm.exec();
}

QList<TRep::Link> TReport::CustomerLinks() {
    return {{QStringLiteral("d1"), QStringLiteral("d0"), QStringLiteral("Id"), QStringLiteral("ClientId")}};
}
