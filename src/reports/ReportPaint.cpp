#include "reports/ReportPaint.h"

#include "data/Errors.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QVarLengthArray>

namespace {

// The font for a painter whose world units are 0.1 mm: its point size is counted against the
// device's resolution, which the world transform then scales again.
QFont paintFont(const TFontSpec& style, const QPaintDevice* device) {
    QFont f = ReportFont(style);
    const int dpi = device ? device->logicalDpiY() : 254;
    f.setPointSizeF(style.size * 254.0 / (dpi > 0 ? dpi : 254));
    return f;
}

// What the page painter has set on the painter outside any save(): setting a font resolves it
// against the device every time, so it is set again only when the report font changes.
struct PaintState {
    const TFontSpec* style = nullptr;
    void useFont(QPainter& p, const TFontSpec& font) {
        if (style && *style == font) return;
        p.setFont(paintFont(font, p.device()));
        style = &font;
    }
};

void drawFrame(QPainter& p, const TPageItem& it) {
    if (!it.frame || it.penWidth <= 0) return;
    QPen pen(it.color);
    pen.setWidthF(it.penWidth);
    pen.setCapStyle(Qt::SquareCap);
    const QRectF r(it.rect);
    if ((it.frame & 15u) == 15u) {
        // One closed path instead of four strokes; mitred corners cover what square caps would.
        pen.setJoinStyle(Qt::MiterJoin);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawRect(r);
        return;
    }
    p.setPen(pen);
    QLineF edges[4];
    int n = 0;
    if (it.frame & FrameLeft) edges[n++] = QLineF(r.topLeft(), r.bottomLeft());
    if (it.frame & FrameTop) edges[n++] = QLineF(r.topLeft(), r.topRight());
    if (it.frame & FrameRight) edges[n++] = QLineF(r.topRight(), r.bottomRight());
    if (it.frame & FrameBottom) edges[n++] = QLineF(r.bottomLeft(), r.bottomRight());
    p.drawLines(edges, n);
}

void drawText(QPainter& p, const TPageItem& it, PaintState& state) {
    if (it.fill.isValid()) p.fillRect(QRectF(it.rect), it.fill);
    if (!it.lines.isEmpty()) {
        const double lh = it.lineHeight > 0 ? it.lineHeight : LineHeight(it.font);
        const double total = lh * it.lines.size();
        double top = it.rect.top();
        if (it.align & Qt::AlignVCenter) top += (it.rect.height() - total) / 2;
        else if (it.align & Qt::AlignBottom) top += it.rect.height() - total;
        // The reference metrics place the lines; the device only draws the glyphs.
        // A line taller than the font's own keeps the extra above the text.
        const double ascent = lh - (LineHeight(it.font) - AscentOf(it.font));
        const QRectF clip = QRectF(it.rect).adjusted(-1, -1, 1, 1);
        const double inner = it.rect.width() - 2 * it.padding;
        QVarLengthArray<QPointF, 4> at;
        bool fits = top >= clip.top() && top + total <= clip.bottom();
        for (int i = 0; i < it.lines.size(); ++i) {
            const double w = TextWidth(it.font, it.lines[i]);
            double x = it.rect.left() + it.padding;
            if (it.align & Qt::AlignHCenter) x += (inner - w) / 2;
            else if (it.align & Qt::AlignRight) x += inner - w;
            fits = fits && x >= clip.left() && x + w <= clip.right();
            at.append(QPointF(x, top + i * lh + ascent));
        }
        // Only a text that overflows its box needs a clip: in a PDF every clip is a saved and
        // restored graphics state around the text, most of a ruled list's size and time.
        if (fits) {
            state.useFont(p, it.font);
            p.setPen(it.color);
            for (int i = 0; i < it.lines.size(); ++i) p.drawText(at[i], it.lines[i]);
        } else {
            p.save();
            p.setClipRect(clip);
            p.setFont(paintFont(it.font, p.device()));
            p.setPen(it.color);
            for (int i = 0; i < it.lines.size(); ++i) p.drawText(at[i], it.lines[i]);
            p.restore();
        }
    }
    drawFrame(p, it);
}

} // namespace

void PaintPage(QPainter& p, const TLaidOutPage& page, const QRectF& target) {
    p.save();
    p.translate(target.topLeft());
    p.scale(target.width() / std::max(1, page.width), target.height() / std::max(1, page.height));
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    PaintState state;
    for (const TPageItem& it : page.items) {
        switch (it.kind) {
        case TPageItem::Kind::Text:
            drawText(p, it, state);
            break;
        case TPageItem::Kind::Line: {
            if (it.penWidth <= 0) break;
            QPen pen(it.color);
            pen.setWidthF(it.penWidth);
            p.setPen(pen);
            p.drawLine(QPointF(it.rect.topLeft()), QPointF(it.rect.left() + it.rect.width(), it.rect.top() + it.rect.height()));
            break;
        }
        case TPageItem::Kind::Rect: {
            if (it.fill.isValid()) p.fillRect(QRectF(it.rect), it.fill);
            if (it.penWidth > 0) {
                QPen pen(it.color);
                pen.setWidthF(it.penWidth);
                p.setPen(pen);
                p.setBrush(Qt::NoBrush);
                p.drawRect(QRectF(it.rect));
            }
            break;
        }
        case TPageItem::Kind::Picture: {
            QImage img;
            if (!img.loadFromData(it.picture)) break;
            QSizeF s = img.size();
            s.scale(QSizeF(it.rect.size()), Qt::KeepAspectRatio);
            const QRectF r(QPointF(it.rect.left() + (it.rect.width() - s.width()) / 2,
                                   it.rect.top() + (it.rect.height() - s.height()) / 2), s);
            p.drawImage(r, img);
            drawFrame(p, it);
            break;
        }
        case TPageItem::Kind::Vector:
            p.fillPath(it.path.translated(QPointF(it.rect.topLeft())), it.color);
            break;
        }
    }
    p.restore();
}

void WritePdf(const QList<TLaidOutPage>& pages, const QString& path, const QString& title) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw AppError(QStringLiteral("无法创建文件 %1: %2").arg(path, file.errorString()));
    {
        QPdfWriter pdf(&file);
        pdf.setResolution(254); // one device pixel is 0.1 mm
        pdf.setCreator(QStringLiteral("澄屿空调客服管理系统"));
        if (!title.isEmpty()) pdf.setTitle(title);
        pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
        const TLaidOutPage blank;
        const QList<TLaidOutPage> list = pages.isEmpty() ? QList<TLaidOutPage>{blank} : pages;
        pdf.setPageSize(QPageSize(QSizeF(list[0].width / 10.0, list[0].height / 10.0), QPageSize::Millimeter));
        QPainter p(&pdf);
        for (int i = 0; i < list.size(); ++i) {
            if (i > 0) {
                pdf.setPageSize(QPageSize(QSizeF(list[i].width / 10.0, list[i].height / 10.0),
                                          QPageSize::Millimeter));
                pdf.newPage();
            }
            PaintPage(p, list[i], QRectF(0, 0, list[i].width, list[i].height));
        }
        p.end();
    }
    if (!file.commit())
        throw AppError(QStringLiteral("写入文件 %1 失败: %2").arg(path, file.errorString()));
}

QImage RenderPageImage(const TLaidOutPage& page, int dpi) {
    const double scale = dpi / 254.0;
    QImage img(qMax(1, qRound(page.width * scale)), qMax(1, qRound(page.height * scale)),
               QImage::Format_RGB32);
    img.setDotsPerMeterX(qRound(dpi / 0.0254));
    img.setDotsPerMeterY(qRound(dpi / 0.0254));
    img.fill(Qt::white);
    QPainter p(&img);
    PaintPage(p, page, QRectF(0, 0, img.width(), img.height()));
    return img;
}
