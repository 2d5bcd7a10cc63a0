/*
 * Turns laid-out pages into one PNG or JPEG picture per page, a single HTML document, or one xlsx
 * worksheet. Pictures and HTML are written through QSaveFile, so the target appears only when
 * commit succeeds. The workbook is written by libxlsxwriter to a temporary file beside the target,
 * which is then renamed over it. Every failure throws AppError naming the path. In HTML, text and
 * rectangle items become positioned divs in millimetres, while lines, pictures and vectors are
 * rendered by RenderPageImage and embedded as PNG data.
 */
#include "reports/ReportExport.h"

#include "data/CNumericScope.h"
#include "data/Errors.h"
#include "data/HtmlText.h"
#include "reports/ReportPaint.h"

#include <QBuffer>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QSaveFile>
#include <QTemporaryFile>

#include <xlsxwriter.h>

#include <algorithm>
#include <map>
#include <set>

namespace {

// Layout units are tenths of a millimetre, printed with one decimal: 253 becomes "25.3mm" and 7
// becomes "0.7mm".
QString mm(int units) { return QString::number(units / 10.0, 'f', 1) + QStringLiteral("mm"); }

// QSaveFile replaces the target only on a successful commit; when it fails, the earlier file at
// that path is left as it was and the error text is passed on.
void commit(QSaveFile& f, const QString& path) {
    if (!f.commit())
        throw AppError(QStringLiteral("写入文件 %1 失败: %2").arg(path, f.errorString()));
}

} // namespace

QStringList WritePageImages(const QList<TLaidOutPage>& pages, const QString& path, int dpi) {
    const QFileInfo info(path);
    const QString ext = info.suffix().toLower();
    // Any other suffix, including none, gives PNG data, while the written name keeps the suffix as
    // given.
    const char* format = (ext == u"jpg" || ext == u"jpeg") ? "JPEG" : "PNG";
    QStringList written;
    for (int i = 0; i < pages.size(); ++i) {
        // With one page the path is used unchanged; otherwise "out/r.png" with three pages gives
        // "out/r-1.png", "out/r-2.png" and "out/r-3.png". completeBaseName keeps inner dots, so
        // "a.b.png" gives "a.b-1.png". An empty page list writes nothing and returns an empty
        // list.
        const QString name = pages.size() == 1
                                 ? path
                                 : info.dir().filePath(QStringLiteral("%1-%2.%3")
                                                           .arg(info.completeBaseName())
                                                           .arg(i + 1)
                                                           .arg(info.suffix()));
        QSaveFile f(name);
        if (!f.open(QIODevice::WriteOnly))
            throw AppError(QStringLiteral("无法创建文件 %1: %2").arg(name, f.errorString()));
        // A failed render or encode throws before commit, so the uncommitted QSaveFile leaves that
        // page's target untouched.
        if (!RenderPageImage(pages[i], dpi).save(&f, format, 90))
            throw AppError(QStringLiteral("写入文件 %1 失败").arg(name));
        commit(f, name);
        // Files of earlier pages stay on disk when a later page throws; only a full run returns
        // their names.
        written << name;
    }
    return written;
}

void WriteHtmlPages(const QList<TLaidOutPage>& pages, const QString& path, const QString& title) {
    QString html;
    html += QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>");
    html += HtmlEscape(title);
    // The ".page>div" rule positions every item absolutely inside its page. white-space:pre keeps
    // the line breaks that layout already made, so the browser neither rewraps nor collapses
    // spaces.
    html += QStringLiteral("</title>\n<style>\n"
                           "body{background:#ccc;margin:0;padding:8mm}\n"
                           ".page{position:relative;background:#fff;margin:0 auto 8mm auto;overflow:hidden}\n"
                           ".page>div{position:absolute;box-sizing:border-box;white-space:pre;overflow:hidden}\n"
                           "@media print{body{background:none;padding:0}.page{margin:0;page-break-after:always}}\n"
                           "</style>\n</head>\n<body>\n");
    for (const TLaidOutPage& page : pages) {
        html += QStringLiteral("<div class=\"page\" style=\"width:%1;height:%2\">\n")
                    .arg(mm(page.width), mm(page.height));
        for (const TPageItem& it : page.items) {
            QString style = QStringLiteral("left:%1;top:%2;width:%3;height:%4")
                                .arg(mm(it.rect.left()), mm(it.rect.top()),
                                     mm(std::max(it.rect.width(), 1)), mm(std::max(it.rect.height(), 1)));
            // Adds a CSS border for one side only when that side's bit is set in the item's frame
            // mask, using the item's pen width and colour.
            auto border = [&](unsigned side, const char* name) {
                if (it.frame & side)
                    style += QStringLiteral(";border-%1:%2 solid %3")
                                 .arg(QLatin1String(name), mm(it.penWidth), it.color.name());
            };
            switch (it.kind) {
            case TPageItem::Kind::Text: {
                style += QStringLiteral(";font-family:'%1';font-size:%2pt;line-height:%3;color:%4")
                             .arg(it.font.family)
                             .arg(it.font.size)
                             .arg(mm(int(it.lineHeight > 0 ? it.lineHeight : LineHeight(it.font))))
                             .arg(it.color.name());
                if (it.padding > 0) style += QStringLiteral(";padding:0 %1").arg(mm(it.padding));
                if (it.font.bold) style += QStringLiteral(";font-weight:bold");
                if (it.font.italic) style += QStringLiteral(";font-style:italic");
                if (it.font.underline) style += QStringLiteral(";text-decoration:underline");
                // Centre is tested first, so a value with both bits set centres. Left alignment
                // needs no rule because it is the CSS default.
                if (it.align & Qt::AlignHCenter) style += QStringLiteral(";text-align:center");
                else if (it.align & Qt::AlignRight) style += QStringLiteral(";text-align:right");
                if (it.fill.isValid()) style += QStringLiteral(";background:%1").arg(it.fill.name());
                border(FrameLeft, "left");
                border(FrameTop, "top");
                border(FrameRight, "right");
                border(FrameBottom, "bottom");
                html += QStringLiteral("<div style=\"%1\">%2</div>\n").arg(style, HtmlEscape(it.lines.join(u'\n')));
                break;
            }
            case TPageItem::Kind::Rect:
                // A rectangle is outlined on all four sides whatever its frame mask says.
                style += QStringLiteral(";border:%1 solid %2").arg(mm(it.penWidth), it.color.name());
                if (it.fill.isValid()) style += QStringLiteral(";background:%1").arg(it.fill.name());
                html += QStringLiteral("<div style=\"%1\"></div>\n").arg(style);
                break;
            case TPageItem::Kind::Line:
            case TPageItem::Kind::Picture:
            case TPageItem::Kind::Vector: {
                // Drawn as a picture of its own box: lines at any angle, images and barcodes.
                const QRect r = it.rect.normalized().adjusted(-it.penWidth, -it.penWidth, it.penWidth, it.penWidth);
                TLaidOutPage one;
                one.width = std::max(r.width(), 1);
                one.height = std::max(r.height(), 1);
                TPageItem moved = it;
                // The copy is shifted so that the grown box's corner is the origin of the one-item
                // page; the picture is then placed back at r's position.
                moved.rect.translate(-r.topLeft());
                one.items.push_back(moved);
                QByteArray png;
                {
                    QBuffer buf(&png);
                    buf.open(QIODevice::WriteOnly);
                    // Fixed at 200 dpi; the PNG is embedded as base64, so the HTML needs no files
                    // beside it.
                    RenderPageImage(one, 200).save(&buf, "PNG");
                }
                // This wrapper has no class of its own and relies on the ".page>div" rule for
                // absolute positioning.
                html += QStringLiteral("<div style=\"left:%1;top:%2;width:%3;height:%4\">"
                                       "<img style=\"width:100%;height:100%\" src=\"data:image/png;base64,%5\"></div>\n")
                            .arg(mm(r.left()), mm(r.top()), mm(one.width), mm(one.height),
                                 QString::fromLatin1(png.toBase64()));
                break;
            }
            }
        }
        html += QStringLiteral("</div>\n");
    }
    html += QStringLiteral("</body>\n</html>\n");
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        throw AppError(QStringLiteral("无法创建文件 %1: %2").arg(path, f.errorString()));
    f.write(html.toUtf8());
    commit(f, path);
}

void WriteXlsxPages(const QList<TLaidOutPage>& pages, const QString& path) {
    // libxlsxwriter writes the file itself: a temporary name beside it, renamed when complete.
    const QFileInfo info(path);
    QString temp;
    {
        // QTemporaryFile replaces XXXXXX with random characters, giving a name such as
        // "r.xlsx.a1B2c3.part" in the target's folder. With auto-remove off, the empty file
        // outlives the scope, which closes it before libxlsxwriter opens that name.
        QTemporaryFile t(info.dir().filePath(info.fileName() + QStringLiteral(".XXXXXX.part")));
        t.setAutoRemove(false);
        if (!t.open()) throw AppError(QStringLiteral("无法创建文件 %1: %2").arg(path, t.errorString()));
        temp = t.fileName();
    }
    // Deletes the temporary file when anything below throws. Clearing the name after the rename
    // stops it from deleting the finished workbook.
    struct Remove {
        QString name;
        ~Remove() {
            if (!name.isEmpty()) QFile::remove(name);
        }
    } cleanup{temp};

    const CNumericScope cNumbers;
    // encodeName gives the local 8-bit file-name encoding that the C library expects.
    lxw_workbook* wb = workbook_new(QFile::encodeName(temp).constData());
    if (!wb) throw AppError(QStringLiteral("无法创建文件 %1").arg(path));
    // A null name lets libxlsxwriter choose its default sheet name.
    lxw_worksheet* ws = workbook_add_worksheet(wb, nullptr);
    lxw_format* dateFmt = workbook_add_format(wb);
    format_set_num_format(dateFmt, "yyyy-mm-dd");
    lxw_format* wrapFmt = workbook_add_format(wb);
    format_set_text_wrap(wrapFmt);
    lxw_format* boldFmt = workbook_add_format(wb);
    format_set_bold(boldFmt);

    lxw_row_t rowBase = 0;
    // Shared by all pages: each column keeps the width of the widest text box that landed in it.
    std::map<int, double> columnWidths; // column -> characters
    for (const TLaidOutPage& page : pages) {
        // Only text items set the grid. Each distinct top edge becomes a row and each distinct
        // left edge a column, sorted: tops {100, 250, 400} give rows 0, 1 and 2, so an item at top
        // 250 goes to row rowBase + 1.
        std::set<int> tops, lefts;
        for (const TPageItem& it : page.items)
            if (it.kind == TPageItem::Kind::Text) {
                tops.insert(it.rect.top());
                lefts.insert(it.rect.left());
            }
        const std::vector<int> rowOf(tops.begin(), tops.end()), colOf(lefts.begin(), lefts.end());
        for (const TPageItem& it : page.items) {
            if (it.kind != TPageItem::Kind::Text) continue;
            // Each edge is in the sorted vector, so lower_bound finds its exact index.
            const auto r = lxw_row_t(std::lower_bound(rowOf.begin(), rowOf.end(), it.rect.top()) - rowOf.begin());
            const auto c = lxw_col_t(std::lower_bound(colOf.begin(), colOf.end(), it.rect.left()) - colOf.begin());
            // Cells past the worksheet's row or column limit are skipped without error.
            if (rowBase + r >= LXW_ROW_MAX || c >= LXW_COL_MAX) continue;
            const lxw_row_t row = rowBase + r;
            // Bold wins over wrapping, so a bold text of several lines gets the bold format
            // without text wrap.
            lxw_format* fmt = it.font.bold ? boldFmt : (it.lines.size() > 1 ? wrapFmt : nullptr);
            const QVariant& v = it.value;
            const int t = v.typeId();
            // Numeric values become number cells holding the value itself, not the formatted text.
            // Dates before 1900 fall through to text, because spreadsheet dates start in 1900.
            if (t == QMetaType::Double || t == QMetaType::LongLong || t == QMetaType::Int) {
                worksheet_write_number(ws, row, c, v.toDouble(), fmt);
            } else if ((t == QMetaType::QDateTime || t == QMetaType::QDate) && v.toDate().year() >= 1900) {
                const QDateTime dt = v.toDateTime();
                lxw_datetime x{dt.date().year(), dt.date().month(), dt.date().day(),
                               dt.time().hour(), dt.time().minute(), double(dt.time().second())};
                worksheet_write_datetime(ws, row, c, &x, dateFmt);
            } else {
                const QString text = it.lines.join(u'\n');
                // An empty text writes no cell but still widens its column. Cell text is cut to
                // 32767 UTF-16 units, the spreadsheet's cell limit.
                if (!text.isEmpty())
                    worksheet_write_string(ws, row, c, text.left(32767).toUtf8().constData(), fmt);
            }
            double& w = columnWidths[int(c)];
            // 20 units (2 mm) per character: a 300-unit (30 mm) box asks for 15 characters.
            w = std::max(w, it.rect.width() / 20.0); // about 2 mm a character
        }
        // The next page starts after this page's rows plus one blank row.
        rowBase += lxw_row_t(rowOf.size() + 1); // a blank row between pages
    }
    for (const auto& [col, width] : columnWidths)
        worksheet_set_column(ws, lxw_col_t(col), lxw_col_t(col), std::clamp(width, 4.0, 80.0), nullptr);
    // workbook_close writes the whole file and frees wb, so wb and the formats must not be used
    // afterwards.
    const lxw_error err = workbook_close(wb);
    if (err != LXW_NO_ERROR)
        throw AppError(QStringLiteral("写入文件 %1 失败: %2").arg(path, QString::fromUtf8(lxw_strerror(err))));
    // QFile::rename does not overwrite an existing file, so the old target is removed first.
    QFile::remove(path);
    if (!QFile::rename(temp, path))
        throw AppError(QStringLiteral("无法写入文件 %1").arg(path));
    // The temporary name is now the target, so the guard must not delete it.
    cleanup.name.clear();
}
