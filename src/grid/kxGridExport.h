#pragma once
// The grid's two exports of its visible columns: an HTML page and a new .xlsx workbook. Both
// read the rows by view position straight from the data set, so the cursor never moves and
// nothing repaints while they run.
#include "data/MemDataSet.h"

#include <QList>
#include <QString>

struct ExportColumn {
    QString caption;
    int fieldIndex = -1; // -1: a column without a field gives empty cells
};

// & < > and " as entities, so values cannot break the page.
QString HtmlEscape(const QString& text);

// The page as bytes (UTF-8, declared in the head): one table, the captions in the first row,
// then one row per data-set row when the set is active. Every line ends in CR LF.
QByteArray HtmlTableBytes(const QList<ExportColumn>& columns, const MemDataSet* ds);
// Writes HtmlTableBytes to path; AppError when the file cannot be created or written.
void WriteHtmlTable(const QString& path, const QList<ExportColumn>& columns, const MemDataSet* ds);

// A new workbook at path whose first sheet holds the captions in row 1 and the rows' texts
// below, every cell formatted as text ("@"). Rows beyond the sheet's limit are left out.
// AppError with the writer's message on failure.
void WriteXlsxSheet(const QString& path, const QList<ExportColumn>& columns, const MemDataSet* ds);
