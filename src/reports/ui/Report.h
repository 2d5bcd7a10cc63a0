#pragma once
// The report runner of the program and its entry points: preview a stored design over the
// caller's data sets, open the designer, or show the report list of a group. Each entry point
// checks its right, makes its own runner for the one command and frees it before returning.
#include "reports/kxRep.h"

#include <QList>

class TReport : public TProjRep {
public:
    // Lays the design out over the data sets and shows the preview; the first page shows as
    // soon as it is laid out while the layout goes on.
    void Preview(int ReportId) override;
    // Opens the designer over the stored design; a design that cannot be read gives a message
    // and opens nothing.
    void Design(int ReportId) override;

    // Right 4 (a denial shows the message and nothing else happens). Links make data sets
    // details of others (the customer reports: CustomerLinks()).
    static void PreviewReport(const QList<MemDataSet*>& DataSets, int ReportId,
                              const QList<TRep::Link>& Links = {});
    // Right 6.
    static void DesignReport(const QList<MemDataSet*>& DataSets, int ReportId,
                             const QList<TRep::Link>& Links = {});
    // Right 6: the report list of GroupId over the data sets.
    static void ShowReportList(const QList<MemDataSet*>& DataSets, int GroupId,
                               const QList<TRep::Link>& Links = {});

    // The customer reports' d1 (every repair row) is linked to d0 (the list) by ClientId = Id.
    static QList<TRep::Link> CustomerLinks();
};
