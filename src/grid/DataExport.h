#pragma once
// The export wizard's file writers. They read the rows by view position (the cursor never moves),
// stream to a temporary file beside the target in chunks and rename it into place only when it is
// complete, so a cancel or a failure never leaves a half-written file under the target's name.
#include "data/MemDataSet.h"

#include <QList>
#include <QString>

#include <functional>

// In the wizard's choice order; Xlsx is the real workbook added after the four classic formats.
enum class TExportFormat { Text = 0, Xls = 1, Html = 2, Csv = 3, Xlsx = 4 };

enum class TExportEncoding {
    Utf8, // text, .xls and CSV files start with a byte order mark; HTML declares utf-8
    Gbk,  // the classic ANSI code page; a value it cannot hold is an error, never a '?'
};

struct TExportField {
    int fieldIndex = -1; // position in the data set's field list; -1 gives empty cells
    QString caption;     // the display label written in the header line
};

struct TExportOptions {
    TExportFormat format = TExportFormat::Text;
    QList<TExportField> fields; // in output order
    bool headerLine = true;     // the wizard always writes it; off only for callers that append
    TExportEncoding encoding = TExportEncoding::Utf8;
    // .xlsx only: every cell as text in the text format "@", so numbers and dates keep the form
    // the grid shows (the grid's own Excel export); otherwise numbers and dates are typed cells.
    bool cellsAsText = false;
};

// The wizard's texts for a format: choice caption, save dialog filter, default extension.
struct TExportFormatInfo {
    QString choice;
    QString filter;
    QString extension;
};
TExportFormatInfo ExportFormatInfo(TExportFormat format);

// Progress callback: done rows of total; returning false cancels the export.
using TExportProgress = std::function<bool(qint64 done, qint64 total)>;

// Writes the chosen fields of every row of ds's view (its current filter and sort) to path.
// Returns the number of rows written, or -1 when progress returned false: then nothing is left
// behind (no target replaced, no temporary file). progress may be empty; it is called every few
// thousand rows and once at the end. AppError with a message for the user when the file cannot
// be written, a value cannot be encoded in GBK, or a value does not fit an Excel cell or sheet.
int ExportDataSet(const MemDataSet& ds, const QString& path, const TExportOptions& options,
                  const TExportProgress& progress);
