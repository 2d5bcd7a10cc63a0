#pragma once
// Reads the sheets of a spreadsheet file for the import: .csv, .xlsx, .ods and .xls. The first
// row of a sheet gives the column names; the rows below are handed out one at a time so a large
// sheet is never held in memory as a whole.
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>

// One format's reader. A row comes as raw cell values (null for an empty cell); trailing empty
// cells may be left off. Returning false from the callback stops the reading.
class TWorkbookSource {
public:
    using RowFn = std::function<bool(QVariantList&)>;
    virtual ~TWorkbookSource() = default;
    virtual QStringList SheetNames() = 0;
    virtual void ReadSheet(int sheet, const RowFn& onRow) = 0;
};

class TWorkbook {
public:
    // Throws AppError when the file cannot be read as a workbook.
    explicit TWorkbook(const QString& path);
    ~TWorkbook();
    TWorkbook(const TWorkbook&) = delete;
    TWorkbook& operator=(const TWorkbook&) = delete;

    QStringList SheetNames() const { return sheets_; }

    // Names from the sheet's first row, made unique: an empty name becomes "列<n>", a repeated
    // one "<name>_2", "<name>_3" ...
    QStringList ColumnNames(const QString& sheet);

    // Every row below the first, padded with nulls to the column count; wholly empty rows are
    // skipped. Returning false from onRow stops. A value in a column right of the names is an
    // error rather than dropped.
    using RowFn = std::function<bool(const QVariantList&)>;
    void ReadRows(const QString& sheet, const RowFn& onRow);

    static QStringList UniqueNames(const QVariantList& header);

private:
    int sheetIndex(const QString& sheet) const;

    QString path_;
    std::unique_ptr<TWorkbookSource> src_;
    QStringList sheets_;
};

// The format readers (one file each).
std::unique_ptr<TWorkbookSource> OpenCsvSource(const QString& path, const QByteArray& bytes);
std::unique_ptr<TWorkbookSource> OpenXlsxSource(const QString& path);
std::unique_ptr<TWorkbookSource> OpenOdsSource(const QString& path);
std::unique_ptr<TWorkbookSource> OpenXlsSource(const QString& path);

// Whether .xlsx sheets go through the fast byte scanner first (the default) or straight to the
// full XML reader; for tests and the fuzz target, which compare the two.
void SetXlsxSheetScan(bool on);

// CSV text parsed into rows (exposed for the fuzz target): separator detected from the first
// line, RFC 4180 quoting.
void ParseCsvText(const QString& text, const TWorkbookSource::RowFn& onRow);
QString DecodeCsvBytes(const QByteArray& bytes);
