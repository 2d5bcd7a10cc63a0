#include "grid/kxGridExport.h"

#include "data/Errors.h"
#include "grid/CNumericScope_p.h"

#include <QFile>

#include <xlsxwriter.h>

#include <clocale>
#include <locale.h>

QString HtmlEscape(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&': out += QStringLiteral("&amp;"); break;
        case '<': out += QStringLiteral("&lt;"); break;
        case '>': out += QStringLiteral("&gt;"); break;
        case '"': out += QStringLiteral("&quot;"); break;
        default: out += c;
        }
    }
    return out;
}

namespace {

int rowsOf(const MemDataSet* ds) {
    return (ds && ds->active()) ? ds->recordCount() : 0;
}

QString cellOf(const MemDataSet* ds, int row, const ExportColumn& c) {
    if (c.fieldIndex < 0 || c.fieldIndex >= ds->fieldCount()) return QString();
    return ds->cellText(row, c.fieldIndex);
}

} // namespace

QByteArray HtmlTableBytes(const QList<ExportColumn>& columns, const MemDataSet* ds) {
    QByteArray out;
    auto line = [&out](const QString& s) {
        out += s.toUtf8();
        out += "\r\n";
    };
    line(QStringLiteral("<html>"));
    line(QStringLiteral("<head>"));
    line(QStringLiteral("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">"));
    line(QStringLiteral("<title></title>"));
    line(QStringLiteral("</head>"));
    line(QStringLiteral("<body>"));
    line(QStringLiteral("<table>"));
    line(QStringLiteral("<tr>"));
    for (const ExportColumn& c : columns)
        line(QStringLiteral("<td nowrap>") + HtmlEscape(c.caption) + QStringLiteral("&nbsp;</td>"));
    line(QStringLiteral("</tr>"));
    const int rows = rowsOf(ds);
    for (int r = 0; r < rows; ++r) {
        line(QStringLiteral("<tr>"));
        for (const ExportColumn& c : columns)
            line(QStringLiteral("<td nowrap>") + HtmlEscape(cellOf(ds, r, c)) +
                 QStringLiteral("&nbsp;</td>"));
        line(QStringLiteral("</tr>"));
    }
    line(QStringLiteral("</table>"));
    line(QStringLiteral("</body>"));
    line(QStringLiteral("</html>"));
    return out;
}

void WriteHtmlTable(const QString& path, const QList<ExportColumn>& columns, const MemDataSet* ds) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw AppError(QStringLiteral("无法创建文件 %1: %2").arg(path, f.errorString()));
    const QByteArray bytes = HtmlTableBytes(columns, ds);
    if (f.write(bytes) != bytes.size() || !f.flush())
        throw AppError(QStringLiteral("写入文件 %1 失败: %2").arg(path, f.errorString()));
}

void WriteXlsxSheet(const QString& path, const QList<ExportColumn>& columns, const MemDataSet* ds) {
    const CNumericScope cNumbers;
    const int rows = std::min(rowsOf(ds), int(LXW_ROW_MAX) - 1);
    const int cols = std::min<int>(int(columns.size()), LXW_COL_MAX);
    // Big sheets are streamed row by row instead of being held in memory whole.
    lxw_workbook_options options{};
    options.constant_memory = (qint64(rows) * cols > 200000) ? LXW_TRUE : LXW_FALSE;
    options.tmpdir = nullptr;
    options.use_zip64 = LXW_TRUE;
    const QByteArray file = QFile::encodeName(path);
    lxw_workbook* wb = workbook_new_opt(file.constData(), &options);
    if (!wb) throw AppError(QStringLiteral("无法创建文件 %1").arg(path));
    lxw_worksheet* ws = workbook_add_worksheet(wb, nullptr);
    lxw_format* text = workbook_add_format(wb);
    format_set_num_format(text, "@");
    worksheet_set_column(ws, 0, LXW_COL_MAX - 1, LXW_DEF_COL_WIDTH, text);

    lxw_error err = LXW_NO_ERROR;
    auto put = [&](int r, int c, const QString& s) {
        if (s.isEmpty() || err != LXW_NO_ERROR) return;
        // A cell holds at most 32767 characters; longer texts are cut rather than lost whole.
        const QByteArray utf8 = (s.size() > 32767 ? s.left(32767) : s).toUtf8();
        const lxw_error e = worksheet_write_string(ws, lxw_row_t(r), lxw_col_t(c), utf8.constData(), text);
        if (e != LXW_NO_ERROR) err = e;
    };
    for (int c = 0; c < cols; ++c)
        put(0, c, columns[c].caption);
    for (int r = 0; r < rows && err == LXW_NO_ERROR; ++r)
        for (int c = 0; c < cols; ++c)
            put(r + 1, c, cellOf(ds, r, columns[c]));
    const lxw_error closeErr = workbook_close(wb);
    if (err == LXW_NO_ERROR) err = closeErr;
    if (err != LXW_NO_ERROR)
        throw AppError(QStringLiteral("写入文件 %1 失败: %2")
                           .arg(path, QString::fromUtf8(lxw_strerror(err))));
}
