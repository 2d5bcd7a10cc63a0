#pragma once
// The band layout: a design and its data sets in, laid-out pages out. It reads the data sets
// by view position (their filter and sort as the user sees them) and never moves a cursor.
#include "reports/ReportDoc.h"
#include "reports/ReportPage.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class MemDataSet;

struct TReportDataSet {
    QString name;                 // "d0", "d1", ...
    const MemDataSet* ds = nullptr; // null or closed: a data set without rows
    // A detail set names its master set and the fields that link them: its rows for a master
    // row are those whose detailField equals the master's masterField (found through an index
    // built once, not by a scan per master row).
    QString master;
    QString masterField;
    QString detailField;
};

struct TReportData {
    QList<TReportDataSet> dataSets;
    // The report's values ([u_Company], [u."u_Tel"]); a name it does not answer prints itself.
    std::function<std::optional<QString>(const QString& name)> variable;
    QDateTime now = QDateTime::currentDateTime();
    // The designer's preview: an object whose expression fails prints the error as its text
    // instead of stopping the run, so a half-finished design can still be looked at.
    bool errorsAsText = false;
};

// A text object's font and alignment as every output draws them.
TFontSpec ReportFontSpec(const TReportFont& font);
Qt::Alignment ReportTextAlign(const TReportText& text);

// Lays out every page of the design. onPage, when given, receives each page as soon as it is
// complete (texts with the page count still showing the count so far) and may return false to
// stop; the returned list is final. AppError names the object whose text or expression fails.
QList<TLaidOutPage> LayoutReport(const TReportDoc& doc, const TReportData& data,
                                 const std::function<bool(const TLaidOutPage&)>& onPage = {});
