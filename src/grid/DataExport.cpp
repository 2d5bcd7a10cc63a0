/*
 * Writes the rows of a data set to a text, CSV, HTML-table or .xlsx file. ExportDataSet checks the
 * path and field indices, opens a StagedFile beside the target and passes its temporary path to
 * one of two writers. writeText handles text, .xls, HTML and CSV, all buffered through
 * ChunkWriter; writeXlsx uses libxlsxwriter in constant-memory mode. Both report progress every
 * kProgressEvery rows and return -1 when the callback cancels. Only a non-negative count leads to
 * commit(); otherwise StagedFile's destructor deletes the partial file.
 */
#include "grid/DataExport.h"

#include "data/Errors.h"
#include "data/NaiveDate.h"
#include "data/CNumericScope.h"
#include "grid/kxGridExport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>
#include <QTemporaryFile>

#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <locale.h>

TExportFormatInfo ExportFormatInfo(TExportFormat format) {
    switch (format) {
    case TExportFormat::Text:
        return {QStringLiteral("文本文件 (*.txt)"), QStringLiteral("文本文件(*.txt)|*.txt"),
                QStringLiteral("txt")};
    case TExportFormat::Xls:
        return {QStringLiteral("Microsoft Excel电子表格 (*.xls)"),
                QStringLiteral("Microsoft Excel 电子表格 (*.xls)|*.xls"), QStringLiteral("xls")};
    case TExportFormat::Html:
        return {QStringLiteral("网页 (*.html)"), QStringLiteral("网页文件(*.htm;*.html)|*.htm;*.html"),
                QStringLiteral("html")};
    case TExportFormat::Csv:
        return {QStringLiteral("CSV文件 (*.csv)"), QStringLiteral("CSV文件(*.csv)|*.csv"),
                QStringLiteral("csv")};
    case TExportFormat::Xlsx:
        return {QStringLiteral("Excel 工作簿 (*.xlsx)"), QStringLiteral("Excel 工作簿(*.xlsx)|*.xlsx"),
                QStringLiteral("xlsx")};
    }
    // Reached only for a value outside the enumerators; all three texts are then empty.
    return {};
}

namespace {

// With this value progress is reported at rows 4096, 8192 and so on, plus once after the last row,
// never at row 0.
constexpr int kProgressEvery = 4096;
// Buffer threshold of 1 MiB; every write except the last is at least this large.
constexpr qsizetype kChunkBytes = 1 << 20;
constexpr int kXlsxCellMax = 32767; // characters an Excel cell holds

QString cellText(const MemDataSet& ds, int row, int field) {
    return field < 0 ? QString() : ds.cellText(row, field);
}

QString fieldName(const MemDataSet& ds, const TExportField& f) {
    if (!f.caption.isEmpty()) return f.caption;
    TField* fld = f.fieldIndex < 0 ? nullptr : ds.field(f.fieldIndex);
    return fld ? fld->displayLabel() : QString();
}

// The temporary file beside the target: removed on every way out except a successful commit(),
// which renames it over the target in one step (the old file stays intact until then).
class StagedFile {
public:
    explicit StagedFile(const QString& target) : target_(QFileInfo(target).absoluteFilePath()) {
        const QFileInfo info(target_);
        if (info.isDir())
            throw AppError(QStringLiteral("无法写入文件 %1: 这是一个文件夹的名称.").arg(target));
        const QDir dir = info.absoluteDir();
        if (!dir.exists())
            throw AppError(QStringLiteral("无法写入文件 %1: 文件夹 %2 不存在.")
                               .arg(target, QDir::toNativeSeparators(dir.path())));
        // QTemporaryFile replaces XXXXXX with a unique tag, so report.csv is staged as
        // report.csv.<tag>.part in the same folder and the final rename stays within one file
        // system.
        QTemporaryFile tmp(dir.filePath(info.fileName() + QStringLiteral(".XXXXXX.part")));
        // Without this the local tmp would delete the file when the constructor returns; removal
        // is left to ~StagedFile instead.
        tmp.setAutoRemove(false);
        if (!tmp.open())
            throw AppError(QStringLiteral("无法创建文件 %1: %2").arg(target, tmp.errorString()));
        // Temporary files are private to the owner; the export is an ordinary document.
        tmp.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                           QFileDevice::ReadOther);
        temp_ = tmp.fileName();
    }
    ~StagedFile() {
        if (!temp_.isEmpty()) QFile::remove(temp_);
    }
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    const QString& tempPath() const { return temp_; }

    void commit(const QString& shownName) {
        const QByteArray from = QFile::encodeName(temp_), to = QFile::encodeName(target_);
        if (std::rename(from.constData(), to.constData()) != 0)
            throw AppError(QStringLiteral("无法写入文件 %1: %2")
                               .arg(shownName, QString::fromLocal8Bit(std::strerror(errno))));
        // Emptied so the destructor does not delete the file that now lives under the target's
        // name.
        temp_.clear();
    }

private:
    QString target_;
    QString temp_;
};

// Text output: values are encoded as they come and written out whenever a chunk is full.
class ChunkWriter {
public:
    ChunkWriter(const QString& tempPath, const QString& shownName, TExportEncoding enc)
        : file_(tempPath), shown_(shownName), gbk_(enc == TExportEncoding::Gbk) {
        if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw AppError(QStringLiteral("无法创建文件 %1: %2").arg(shown_, file_.errorString()));
        // The chunk check runs only once per row, so the buffer can pass kChunkBytes by up to a
        // row's worth before it is written; the extra reserve absorbs a typical overshoot.
        buf_.reserve(kChunkBytes + 4096);
    }

    void raw(const char* bytes) { buf_ += bytes; }

    // Appends text; row < 0 marks the header. GBK has no '?' fallback here: a character it
    // lacks would come back as a different value, so that is reported with its place instead.
    void text(const QString& s, int row, const QString& field) {
        if (!gbk_) {
            buf_ += s.toUtf8();
        } else {
            bool ascii = true;
            for (const QChar c : s)
                if (c.unicode() >= 0x80) { ascii = false; break; }
            // ASCII text has the same bytes in GBK, so toLatin1 gives the right output without
            // building an encoder.
            if (ascii) {
                buf_ += s.toLatin1();
            } else {
                QStringEncoder enc("GBK");
                const QByteArray b = enc.encode(s);
                QStringDecoder dec("GBK");
                // Round trip: a value is accepted only when decoding its GBK bytes yields the same
                // string again.
                if (enc.hasError() || QString(dec.decode(b)) != s) {
                    const QString where = row < 0 ? QStringLiteral("标题行")
                                                  : QStringLiteral("第 %1 行").arg(row + 1);
                    throw AppError(QStringLiteral("%1的\"%2\"含有 GBK 编码无法表示的字符,"
                                                  "请改用 UTF-8 编码导出.")
                                       .arg(where, field));
                }
                buf_ += b;
            }
        }
    }

    void maybeFlush() {
        if (buf_.size() >= kChunkBytes) flush();
    }

    void finish() {
        // Order matters: the buffered tail is written first, then QFile's own buffer is flushed,
        // and close errors are checked last, so a full disk is reported here before any rename.
        flush();
        if (!file_.flush())
            throw AppError(QStringLiteral("写入文件 %1 失败: %2").arg(shown_, file_.errorString()));
        file_.close();
        if (file_.error() != QFileDevice::NoError)
            throw AppError(QStringLiteral("写入文件 %1 失败: %2").arg(shown_, file_.errorString()));
    }

private:
    void flush() {
        if (buf_.isEmpty()) return;
        // A short count means part of the chunk was not accepted by the device.
        if (file_.write(buf_) != buf_.size())
            throw AppError(QStringLiteral("写入文件 %1 失败(磁盘可能已满): %2")
                               .arg(shown_, file_.errorString()));
        buf_.clear();
    }

    QFile file_;
    QString shown_;
    bool gbk_;
    QByteArray buf_;
};

bool needsQuotes(const QString& v, QChar sep) {
    for (const QChar c : v)
        if (c == sep || c == u'"' || c == u'\r' || c == u'\n') return true;
    return false;
}

// RFC 4180 quoting only where a value would otherwise break the line or the column.
QString delimited(const QString& v, QChar sep) {
    // Only quotes are doubled. For example, with sep ',' the value a,"b" becomes "a,""b""", while
    // a value with no separator, quote, CR or LF passes unchanged.
    if (!needsQuotes(v, sep)) return v;
    QString out = QStringLiteral("\"");
    for (const QChar c : v) {
        if (c == u'"') out += u'"';
        out += c;
    }
    out += u'"';
    return out;
}

bool report(const TExportProgress& progress, qint64 done, qint64 total) {
    // An empty callback never cancels.
    return !progress || progress(done, total);
}

int writeText(const MemDataSet& ds, const QString& tempPath, const QString& shown,
              const TExportOptions& o, const TExportProgress& progress) {
    // A closed data set exports zero rows, with the header only when headerLine is set.
    const int rows = ds.active() ? ds.recordCount() : 0;
    ChunkWriter w(tempPath, shown, o.encoding);
    const bool html = o.format == TExportFormat::Html;
    // Every format but CSV uses tab, .xls included, so that file is tab-separated text. The
    // separator is kept as a QChar for the quoting test and as bytes for raw output.
    const QChar sep = o.format == TExportFormat::Csv ? u',' : u'\t';
    const char* sepBytes = o.format == TExportFormat::Csv ? "," : "\t";
    QStringList names;
    for (const TExportField& f : o.fields) names << fieldName(ds, f);

    if (html) {
        w.raw("<html>\r\n<head>\r\n");
        w.raw(o.encoding == TExportEncoding::Gbk
                  ? "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gbk\">\r\n"
                  : "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\r\n");
        w.raw("<title></title>\r\n</head>\r\n<body>\r\n<table>\r\n");
        if (o.headerLine) {
            w.raw("<tr>\r\n");
            for (const QString& n : names) {
                w.raw("<td nowrap>");
                w.text(HtmlEscape(n), -1, n);
                w.raw("&nbsp;</td>\r\n");
            }
            w.raw("</tr>\r\n");
        }
    } else {
        // UTF-8 byte order mark; GBK output gets none.
        if (o.encoding == TExportEncoding::Utf8) w.raw("\xEF\xBB\xBF");
        if (o.headerLine) {
            for (const QString& n : names) {
                w.text(delimited(n, sep), -1, n);
                w.raw(sepBytes);
            }
            w.raw("\r\n");
        }
    }

    for (int r = 0; r < rows; ++r) {
        // Checked before row r is written, so a cancel stops with rows from r on missing, and the
        // caller discards the staged file.
        if (r % kProgressEvery == 0 && r > 0 && !report(progress, r, rows)) return -1;
        if (html) w.raw("<tr>\r\n");
        for (int i = 0; i < o.fields.size(); ++i) {
            const QString v = cellText(ds, r, o.fields[i].fieldIndex);
            if (html) {
                w.raw("<td nowrap>");
                w.text(HtmlEscape(v), r, names[i]);
                w.raw("&nbsp;</td>\r\n");
            } else {
                w.text(delimited(v, sep), r, names[i]);
                w.raw(sepBytes);
            }
        }
        // Rows end with CR LF in every format this writer produces.
        w.raw(html ? "</tr>\r\n" : "\r\n");
        w.maybeFlush();
    }
    if (html) w.raw("</table>\r\n</body>\r\n</html>\r\n");
    w.finish();
    // The final report comes after the file is complete; returning false here still cancels, and
    // the finished file is discarded.
    if (!report(progress, rows, rows)) return -1;
    return rows;
}

// Closes (and so frees) the workbook on every way out; the staged file is removed anyway when
// the export did not finish.
struct WorkbookCloser {
    lxw_workbook* wb;
    ~WorkbookCloser() {
        if (wb) workbook_close(wb);
    }
};

// Spreadsheet columns are measured in characters; a Chinese character takes about two.
int displayWidth(const QString& s) {
    int w = 0;
    // Code points from U+1100 up count double, so 日期 measures 4, the same as Date.
    for (const QChar c : s) w += c.unicode() >= 0x1100 ? 2 : 1;
    return w;
}

QString xlsxError(const QString& shown, lxw_error e) {
    return QStringLiteral("写入文件 %1 失败: %2").arg(shown, QString::fromUtf8(lxw_strerror(e)));
}

int writeXlsx(const MemDataSet& ds, const QString& tempPath, const QString& shown,
              const TExportOptions& o, const TExportProgress& progress) {
    const int rows = ds.active() ? ds.recordCount() : 0;
    const int first = o.headerLine ? 1 : 0;
    // The header takes one sheet row, so with a header one fewer data row fits.
    if (qint64(rows) + first > qint64(LXW_ROW_MAX))
        throw AppError(QStringLiteral("共 %1 条记录, 超过 Excel 工作表最多 %2 行的限制, "
                                      "请改用 CSV 或文本格式导出.")
                           .arg(rows)
                           .arg(qint64(LXW_ROW_MAX)));
    if (o.fields.size() > LXW_COL_MAX)
        throw AppError(QStringLiteral("选择的列超过 Excel 工作表最多 %1 列的限制.").arg(LXW_COL_MAX));

    const CNumericScope cNumbers;
    lxw_workbook_options opts{};
    // Constant-memory mode writes a row out when a later row begins. That is why rows are written
    // strictly in order and column settings come first.
    opts.constant_memory = LXW_TRUE;
    opts.tmpdir = nullptr;
    // ZIP64 lets the package grow past the 4 GiB limit of plain ZIP.
    opts.use_zip64 = LXW_TRUE;
    const QByteArray file = QFile::encodeName(tempPath);
    // closer owns the workbook from here, so any throw below still closes it.
    WorkbookCloser closer{workbook_new_opt(file.constData(), &opts)};
    if (!closer.wb) throw AppError(QStringLiteral("无法创建文件 %1").arg(shown));
    lxw_workbook* wb = closer.wb;
    lxw_worksheet* ws = workbook_add_worksheet(wb, nullptr);
    lxw_format* dateFmt = workbook_add_format(wb);
    format_set_num_format(dateFmt, "yyyy-mm-dd");
    lxw_format* dateTimeFmt = workbook_add_format(wb);
    format_set_num_format(dateTimeFmt, "yyyy-mm-dd hh:mm:ss");
    lxw_format* textFmt = nullptr;
    if (o.cellsAsText) {
        textFmt = workbook_add_format(wb);
        format_set_num_format(textFmt, "@");
    }

    QStringList names;
    std::vector<FieldKind> kinds;
    for (const TExportField& f : o.fields) {
        names << fieldName(ds, f);
        TField* fld = f.fieldIndex < 0 ? nullptr : ds.field(f.fieldIndex);
        // With cellsAsText, or for a -1 column, every cell takes the text path below.
        kinds.push_back(fld && !o.cellsAsText ? fld->kind() : FieldKind::Text);
    }

    // Constant-memory sheets need their column widths before the first row.
    const int sample = std::min(rows, 200);
    for (int c = 0; c < o.fields.size(); ++c) {
        int w = o.headerLine ? displayWidth(names[c]) : 0;
        if (kinds[std::size_t(c)] == FieldKind::DateTime) w = std::max(w, 19);
        for (int r = 0; r < sample; ++r)
            w = std::max(w, displayWidth(cellText(ds, r, o.fields[c].fieldIndex)));
        // Width comes from the header and the first 200 rows only; DateTime columns are at least
        // 19 wide, the length of yyyy-mm-dd hh:mm:ss. Adding 2 and clamping, a widest value of 4
        // gives 6, of 30 gives 32 and of 80 gives 60. textFmt, null unless cellsAsText, becomes
        // the column's default format.
        worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), std::clamp(w + 2, 6, 60), textFmt);
    }
    // Keeps the header row in view while scrolling.
    if (o.headerLine) worksheet_freeze_panes(ws, 1, 0);

    auto check = [&](lxw_error e) {
        if (e != LXW_NO_ERROR) throw AppError(xlsxError(shown, e));
    };
    auto putText = [&](int row, int col, const QString& s, int dataRow) {
        // Empty text leaves the cell blank rather than writing an empty string.
        if (s.isEmpty()) return;
        if (s.size() > kXlsxCellMax)
            throw AppError(QStringLiteral("第 %1 行的\"%2\"超过 Excel 单元格最多 %3 个字符的限制.")
                               .arg(dataRow + 1)
                               .arg(names[col])
                               .arg(kXlsxCellMax));
        const QByteArray utf8 = s.toUtf8();
        check(worksheet_write_string(ws, lxw_row_t(row), lxw_col_t(col), utf8.constData(), textFmt));
    };

    if (o.headerLine)
        for (int c = 0; c < names.size(); ++c) putText(0, c, names[c], -1);

    for (int r = 0; r < rows; ++r) {
        if (r % kProgressEvery == 0 && r > 0 && !report(progress, r, rows)) return -1;
        // Data row r lands on sheet row r+1 when a header occupies row 0.
        const lxw_row_t xr = lxw_row_t(r + first);
        for (int c = 0; c < o.fields.size(); ++c) {
            const int fi = o.fields[c].fieldIndex;
            // Null cells and -1 columns stay blank.
            if (fi < 0 || ds.cellIsNull(r, fi)) continue;
            switch (kinds[std::size_t(c)]) {
            case FieldKind::Integer:
            case FieldKind::Float: {
                const double v = ds.cellValue(r, fi).toDouble();
                // NaN and infinities cannot be stored as numbers, so they fall through to their
                // text form.
                if (std::isfinite(v)) {
                    check(worksheet_write_number(ws, xr, lxw_col_t(c), v, nullptr));
                    continue;
                }
                break;
            }
            case FieldKind::DateTime: {
                const QDateTime dt = ds.cellValue(r, fi).toDateTime();
                // Excel date serials begin in 1900, so invalid or earlier values are written as
                // text instead.
                if (dt.isValid() && dt.date().year() >= 1900) {
                    const QTime t = dt.time();
                    // Milliseconds go into fractional seconds; for example 12:30:05.250 gives
                    // second 5.25.
                    lxw_datetime x{dt.date().year(), dt.date().month(), dt.date().day(),
                                   t.hour(), t.minute(), t.second() + t.msec() / 1000.0};
                    // A time of exactly midnight gets the date-only format.
                    const bool midnight = t == QTime(0, 0);
                    check(worksheet_write_datetime(ws, xr, lxw_col_t(c), &x,
                                                   midnight ? dateFmt : dateTimeFmt));
                    continue;
                }
                break;
            }
            default:
                break;
            }
            putText(int(xr), c, ds.cellText(r, fi), r);
        }
    }
    // Released from closer first so its destructor does not close a second time. workbook_close is
    // what writes the file, so its error is checked.
    lxw_workbook* done = closer.wb;
    closer.wb = nullptr;
    check(workbook_close(done));
    if (!report(progress, rows, rows)) return -1;
    return rows;
}

} // namespace

int ExportDataSet(const MemDataSet& ds, const QString& path, const TExportOptions& options,
                  const TExportProgress& progress) {
    if (path.trimmed().isEmpty()) throw AppError(QStringLiteral("必须指定要导出的文件位置."));
    // Valid indices run from -1, an empty column, to fieldCount() - 1.
    for (const TExportField& f : options.fields)
        if (f.fieldIndex < -1 || f.fieldIndex >= ds.fieldCount())
            throw AppError(QStringLiteral("导出的列 \"%1\" 不在数据集中.").arg(f.caption));
    const QString shown = QDir::toNativeSeparators(path);
    // Created before any writer runs, so a bad folder is reported before any row is read; it lives
    // until this function exits, whichever way that is.
    StagedFile staged(path);
    const int rows = options.format == TExportFormat::Xlsx
                         ? writeXlsx(ds, staged.tempPath(), shown, options, progress)
                         : writeText(ds, staged.tempPath(), shown, options, progress);
    if (rows < 0) return -1; // cancelled: the staged file goes with `staged`
    staged.commit(shown);
    return rows;
}
