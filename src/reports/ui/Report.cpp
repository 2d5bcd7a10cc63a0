/*
 * Entry points for stored reports. The static entry points check a right, build a local TReport,
 * hand it the caller's data sets and links, and run preview, designer or report list over it; the
 * runner is destroyed when they return. Preview and Design load the design by id, and titleOf
 * reads the window title from the report table.
 */
#include "reports/ui/Report.h"

#include "admin/Operator.h"
#include "data/Errors.h"
#include "data/kxUi.h"
#include "reports/PageSource.h"
#include "reports/ReportDoc.h"
#include "reports/ReportLayout.h"
#include "reports/ui/Designer.h"
#include "reports/ui/Preview.h"
#include "reports/ui/Reporter.h"

#include <QApplication>
#include <QPointer>

namespace {

QString titleOf(int id) {
    TRepSet set;
    set.OpenSql(QStringLiteral("select Id,Title from report where Id=:Id"), {DBParam(QStringLiteral("Id"), id)});
    // An id with no report row gives an empty title.
    return set.DataSet()->isEmpty() ? QString() : set.TitleField()->asString();
}

} // namespace

void TReport::Preview(int ReportId) {
    // An error while loading is not caught here and goes to the caller.
    const TReportDoc doc = LoadReport(LoadDesign(ReportId));
    ShowReportPreview(doc, LayoutData(), titleOf(ReportId));
}

namespace {

// Windows that stay on top would cover the designer: they are made normal while it is open and
// get the flag back however it ends.
class TStayOnTopPause {
public:
    TStayOnTopPause() {
        // Only visible windows that carry the stay-on-top flag are paused.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && (w->windowFlags() & Qt::WindowStaysOnTopHint)) {
                paused_ << w;
                w->setWindowFlag(Qt::WindowStaysOnTopHint, false);
                w->show(); // changing a window's flags hides it
            }
    }
    ~TStayOnTopPause() {
        // QPointer skips any window destroyed while the designer was open.
        for (const QPointer<QWidget>& w : paused_)
            if (w) {
                w->setWindowFlag(Qt::WindowStaysOnTopHint, true);
                w->show();
            }
    }
    TStayOnTopPause(const TStayOnTopPause&) = delete;
    TStayOnTopPause& operator=(const TStayOnTopPause&) = delete;

private:
    QList<QPointer<QWidget>> paused_;
};

} // namespace

void TReport::Design(int ReportId) {
    TReportDoc doc;
    try {
        doc = LoadReport(LoadDesign(ReportId));
    } catch (const AppError& e) {
        // The stored row stays as it is: someone may still be able to mend it.
        messageUi().message(IMessageUi::Kind::Error, QStringLiteral("错误"),
                            QStringLiteral("报表设计已损坏, 无法打开:\r\n%1").arg(e.message()), IMessageUi::Ok);
        return;
    }
    // Declared before the designer, so it is destroyed after it: the flags return once the
    // designer is gone, also when exec throws.
    TStayOnTopPause pause;
    TReportDesignerFrm frm(QApplication::activeWindow(), this, doc, titleOf(ReportId));
    frm.setModal(true);
    // Shown first so OfferRestore runs with the designer on screen; exec then blocks until it
    // closes.
    frm.show();
    frm.OfferRestore();
    frm.exec();
}

namespace {
void addSets(TRep& rep, const QList<MemDataSet*>& sets, const QList<TRep::Link>& links) {
    rep.AddDataSets(sets);
    // Links are made after every set is added, so a link can name any of them.
    for (const TRep::Link& l : links) rep.LinkDataSet(l.detail, l.master, l.masterField, l.detailField);
}
} // namespace

void TReport::PreviewReport(const QList<MemDataSet*>& DataSets, int ReportId,
                            const QList<TRep::Link>& Links) {
    // Without the right, nothing more happens.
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
    // The form keeps a pointer to the local runner, which lives until exec returns.
    frm.SetReper(&rep);
    frm.SetGroupId(GroupId);
    frm.exec();
}

QList<TRep::Link> TReport::CustomerLinks() {
    return {{QStringLiteral("d1"), QStringLiteral("d0"), QStringLiteral("Id"), QStringLiteral("ClientId")}};
}
