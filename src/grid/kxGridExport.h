#pragma once
// The grid's two exports of its visible columns: an HTML page and a new .xlsx workbook. Both
// stream the rows by view position straight from the data set (the cursor never moves and
// nothing repaints) through the export wizard's writers, so memory stays flat and a cancel or
// failure leaves no partial file.
#include "data/HtmlText.h"
#include "data/MemDataSet.h"

#include <QList>
#include <QString>

#include <functional>

struct ExportColumn {
    QString caption;
    int fieldIndex = -1; // -1: a column without a field gives empty cells
};


// done of total rows; returning false cancels.
using TGridExportProgress = std::function<bool(qint64 done, qint64 total)>;

// The page (UTF-8, declared in the head): one table, the captions in the first row, then one
// row per data-set row when the set is active. Every line ends in CR LF. Returns false when
// cancelled (nothing left behind); AppError when the file cannot be written.
bool WriteHtmlTable(const QString& path, const QList<ExportColumn>& columns, const MemDataSet* ds,
                    const TGridExportProgress& progress = {});

// A new workbook at path whose first sheet holds the captions in row 1 and the rows' texts
// below, every cell formatted as text ("@"). Returns false when cancelled; AppError when the
// file cannot be written or the rows do not fit a sheet.
bool WriteXlsxSheet(const QString& path, const QList<ExportColumn>& columns, const MemDataSet* ds,
                    const TGridExportProgress& progress = {});
