// .xls (BIFF) through FreeXL, which reads the cell table and already turns date-formatted cells
// into ISO text.
#include "grid/WorkbookReader.h"
#include "data/Errors.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <freexl.h>

namespace {

// Checked against the width the library reports, before any cell is read.
constexpr unsigned kMaxColumns = 16384;

class XlsSource : public TWorkbookSource {
public:
    // open may throw after freexl_open has filled h_; a constructor that throws gets no destructor
    // call, so the handle is closed here before rethrowing.
    explicit XlsSource(const QString& path) : path_(path)
    {
        try {
            open();
        } catch (...) {
            if (h_)
                freexl_close(h_);
            h_ = nullptr;
            throw;
        }
    }

    void open()
    {
        const QString& path = path_;
        const int rc = freexl_open(QFile::encodeName(path).constData(), &h_);
        if (rc != FREEXL_OK) {
            // The handle holds allocations even after a failed open.
            if (h_)
                freexl_close(h_);
            h_ = nullptr;
            throw AppError(QStringLiteral("不是有效的 Excel 文件: %1").arg(path));
        }
        unsigned int v = 0;
        if (freexl_get_info(h_, FREEXL_BIFF_PASSWORD, &v) == FREEXL_OK && v == FREEXL_BIFF_OBFUSCATED)
            throw AppError(QStringLiteral("受密码保护的工作簿无法读取."));
        unsigned int count = 0;
        if (freexl_get_info(h_, FREEXL_BIFF_SHEET_COUNT, &count) != FREEXL_OK)
            throw AppError(QStringLiteral("文件已损坏: %1").arg(path));
        for (unsigned short i = 0; i < count; ++i) {
            const char* name = nullptr;
            if (freexl_get_worksheet_name(h_, i, &name) != FREEXL_OK)
                throw AppError(QStringLiteral("文件已损坏: %1").arg(path));
            // A null name from the library becomes an empty sheet name.
            names_.append(QString::fromUtf8(name ? name : ""));
        }
    }

    ~XlsSource() override
    {
        if (h_)
            freexl_close(h_);
    }

    QStringList SheetNames() override { return names_; }

    // Reads every cell within the dimensions the library reports, so each row has cols entries and
    // empty rows are passed on as well; TWorkbook::ReadRows trims and skips them. A stop from
    // onRow ends the loop.
    void ReadSheet(int sheet, const RowFn& onRow) override
    {
        unsigned int rows = 0;
        unsigned short cols = 0;
        if (freexl_select_active_worksheet(h_, (unsigned short)sheet) != FREEXL_OK
            || freexl_worksheet_dimensions(h_, &rows, &cols) != FREEXL_OK)
            throw AppError(QStringLiteral("文件已损坏: %1").arg(path_));
        if (cols > kMaxColumns)
            throw AppError(QStringLiteral("工作表的列数超过 %1, 无法读取.").arg(kMaxColumns));
        QVariantList row;
        for (unsigned int r = 0; r < rows; ++r) {
            row.clear();
            for (unsigned short c = 0; c < cols; ++c) {
                FreeXL_CellValue cell;
                if (freexl_get_cell_value(h_, r, c, &cell) != FREEXL_OK)
                    throw AppError(QStringLiteral("文件已损坏: %1").arg(path_));
                row.append(toVariant(cell));
            }
            if (!onRow(row))
                return;
        }
    }

private:
    static QVariant toVariant(const FreeXL_CellValue& cell)
    {
        switch (cell.type) {
        case FREEXL_CELL_INT:
            // Integers become double, as the other readers hand out numbers.
            return double(cell.value.int_value);
        case FREEXL_CELL_DOUBLE:
            return cell.value.double_value;
        case FREEXL_CELL_TEXT:
        case FREEXL_CELL_SST_TEXT:
        // Time cells stay as text.
        case FREEXL_CELL_TIME:
            return QString::fromUtf8(cell.value.text_value ? cell.value.text_value : "");
        case FREEXL_CELL_DATE:
        case FREEXL_CELL_DATETIME: {
            // FreeXL writes serial 60 as the 29 February 1900 that never was (the .xlsx reader
            // reads it as 1 March), and years past 9999 in five digits: neither parses, and an
            // invalid date would reach the import as an empty value.
            QString text = QString::fromLatin1(cell.value.text_value ? cell.value.text_value : "");
            // Only the date prefix is replaced, so a date-time on that day keeps its time.
            if (text.startsWith(QLatin1String("1900-02-29")))
                text.replace(0, 10, QStringLiteral("1900-03-01"));
            if (cell.type == FREEXL_CELL_DATE) {
                const QDate d = QDate::fromString(text, Qt::ISODate);
                // Text that still fails to parse is passed on as text rather than as an invalid
                // date.
                return d.isValid() ? QVariant(d) : QVariant(text);
            }
            const QDateTime t = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            return t.isValid() ? QVariant(t) : QVariant(text);
        }
        default:
            // Any other cell type becomes null.
            return QVariant();
        }
    }

    QString path_;
    // Library handle, owned here and closed in the destructor or when construction fails.
    const void* h_ = nullptr;
    QStringList names_;
};

} // namespace

std::unique_ptr<TWorkbookSource> OpenXlsSource(const QString& path)
{
    return std::make_unique<XlsSource>(path);
}
