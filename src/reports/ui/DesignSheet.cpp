// The designer's sheet without the view: where the bands go on the paper, the design drawn as a
// page the report painter takes, and the millimetre rulers beside the page.
#include "reports/ui/DesignCanvas.h"

#include "reports/ReportBarcode.h"
#include "reports/ReportText.h"
#include "reports/ReportLayout.h"

#include <QPainter>

#include <cmath>

// Lays the design out for the view and draws it. TDesignGeometry::Of stacks the document's pages
// as sheets one under another and gives each band a caption strip across the full sheet and an
// area inside the margins. DesignPicture then turns every object into a TPageItem placed relative
// to its band's area, so the report painter can draw the design like a finished page. The rulers
// map scene units through the view into their own pixels and repaint whenever the view signals a
// scroll. kDesignFieldMime is the drag format the field list writes and the page reads.
const char* const kDesignFieldMime = "application/x-corvane-design-field";

namespace {

// In scene units of 0.1 mm, so the caption strip is 4.5 mm high and sheets are 15 mm apart.
constexpr int kCaption = 45;    // height of a band's caption strip
constexpr int kSheetGap = 150;  // between the sheets of a design with several pages
constexpr int kTextPadding = 10; // as the layout leaves between a text and its frame

// A barcode's sample data: its own when it is plain text, else digits every kind can encode.
QString sampleData(const TReportBarcode& b) {
    // Data holding a '[' is taken as an expression and replaced by sample digits, as is empty
    // data.
    if (!b.data.contains(QLatin1Char('[')) && !b.data.isEmpty()) return b.data;
    switch (b.type) {
    case TBarcodeType::Ean8: return QStringLiteral("1234567");
    case TBarcodeType::Ean13: return QStringLiteral("590123412345");
    case TBarcodeType::UpcA: return QStringLiteral("01234567890");
    default: return QStringLiteral("12345678");
    }
}

// A grey, centred text box standing in for an object that cannot be drawn. A frame of 15 sets all
// four side bits of the mask built in DesignPicture.
TPageItem placeholder(const QRect& r, const QString& text) {
    TPageItem it;
    it.kind = TPageItem::Kind::Text;
    it.rect = r;
    it.lines = {text};
    it.font.size = 8;
    it.color = QColor(0x70, 0x70, 0x70);
    it.fill = QColor(0xee, 0xee, 0xee);
    it.align = Qt::AlignCenter;
    it.frame = 15;
    it.penWidth = 2;
    return it;
}

} // namespace

// Bands follow each other down the sheet without gaps, each taking its caption height plus its own
// height. Example: with a top margin of 100, bottom margin of 100, height 2970 and bands of 300
// and 200, y ends at 690; 690 + 100 is below 2970, so the sheet stays 2970 high and the next sheet
// starts at 3120.
TDesignGeometry TDesignGeometry::Of(const TReportDoc& doc) {
    TDesignGeometry g;
    double top = 0;
    for (int pi = 0; pi < int(doc.pages.size()); ++pi) {
        const TReportPage& page = doc.pages[std::size_t(pi)];
        double y = top + page.margins.top;
        // Clamped at zero, so margins wider than the paper give an empty area rather than a
        // negative one.
        const double inner = std::max(0, page.width - page.margins.left - page.margins.right);
        for (const TReportBand& b : page.bands) {
            TBandGeom bg;
            bg.name = b.name;
            bg.page = pi;
            bg.caption = QRectF(0, y, page.width, kCaption);
            bg.area = QRectF(page.margins.left, y + kCaption, inner, b.height);
            g.bands << bg;
            y += kCaption + b.height;
        }
        // A sheet grows past its paper height when its bands do not fit, so every band stays on
        // its sheet.
        const double height = std::max<double>(page.height, y - top + page.margins.bottom);
        g.sheets << QRectF(0, top, page.width, height);
        top += height + kSheetGap;
    }
    return g;
}

// The first band with that name; the view's geometry is searched by name, not by page.
const TBandGeom* TDesignGeometry::band(const QString& name) const {
    for (const TBandGeom& b : bands)
        if (b.name == name) return &b;
    return nullptr;
}

// Bands are tried in order and the first hit wins. The area test uses the caption's horizontal
// span, so a point in the side margins beside a band still counts as that band.
const TBandGeom* TDesignGeometry::bandAt(const QPointF& p) const {
    for (const TBandGeom& b : bands)
        if (b.caption.contains(p) || (p.y() >= b.area.top() && p.y() < b.area.bottom() && p.x() >= b.caption.left() &&
                                      p.x() < b.caption.right()))
            return &b;
    return nullptr;
}

TLaidOutPage DesignPicture(const TReportDoc& doc, const TDesignGeometry& geometry) {
    TLaidOutPage pic;
    // At least 1 by 1, even for a document with no pages.
    pic.width = 1;
    pic.height = 1;
    for (const QRectF& s : geometry.sheets) {
        pic.width = std::max(pic.width, int(std::ceil(s.right())));
        pic.height = std::max(pic.height, int(std::ceil(s.bottom())));
    }
    for (const TReportPage& page : doc.pages)
        for (const TReportBand& band : page.bands) {
            const TBandGeom* bg = geometry.band(band.name);
            // Bands with no geometry are skipped, so their objects are not drawn.
            if (!bg) continue;
            // Object coordinates are relative to their band's area, whose corner is rounded to
            // whole scene units.
            const QPoint at = bg->area.topLeft().toPoint();
            for (const TReportObject& o : band.objects) {
                TPageItem it;
                it.name = o.name;
                it.rect = QRect(at.x() + o.x, at.y() + o.y, o.w, o.h);
                if (const auto* t = std::get_if<TReportText>(&o.data)) {
                    it.kind = TPageItem::Kind::Text;
                    it.font = ReportFontSpec(t->font);
                    it.align = ReportTextAlign(*t);
                    it.color = QColor::fromRgba(t->color);
                    if (t->fill) it.fill = QColor::fromRgba(*t->fill);
                    // Frame sides as a bit mask: left 1, top 2, right 4, bottom 8.
                    it.frame = (t->frameLeft ? 1u : 0u) | (t->frameTop ? 2u : 0u) | (t->frameRight ? 4u : 0u) | (t->frameBottom ? 8u : 0u);
                    it.penWidth = std::max(1, t->frameWidth);
                    it.padding = kTextPadding;
                    it.lineHeight = LineHeight(it.font);
                    // Lines are broken to the object's width less the padding on both sides.
                    it.lines = BreakLines(it.font, t->text, o.w - 2 * kTextPadding, t->wordWrap);
                } else if (const auto* l = std::get_if<TReportLine>(&o.data)) {
                    it.kind = TPageItem::Kind::Line;
                    it.penWidth = std::max(1, l->lineWidth);
                    it.color = QColor::fromRgba(l->color);
                } else if (const auto* r = std::get_if<TReportRect>(&o.data)) {
                    it.kind = TPageItem::Kind::Rect;
                    it.penWidth = r->lineWidth;
                    it.color = QColor::fromRgba(r->color);
                    if (r->fill) it.fill = QColor::fromRgba(*r->fill);
                } else if (const auto* p = std::get_if<TReportPicture>(&o.data)) {
                    if (p->image.isEmpty()) it = placeholder(it.rect, QStringLiteral("图片"));
                    else {
                        it.kind = TPageItem::Kind::Picture;
                        it.picture = p->image;
                    }
                } else if (const auto* b = std::get_if<TReportBarcode>(&o.data)) {
                    QString error;
                    it.kind = TPageItem::Kind::Vector;
                    it.color = QColor::fromRgba(b->color);
                    // The absolute size is used because a rectangle dragged up or left can have a
                    // negative width or height.
                    it.path = BarcodePath(BarcodeTypeName(b->type), sampleData(*b), QSizeF(std::abs(o.w), std::abs(o.h)),
                                          true, &error);
                    if (it.path.isEmpty()) it = placeholder(it.rect, QStringLiteral("条码"));
                }
                // Set again because a placeholder replaces the item and loses the name set above.
                it.name = o.name;
                pic.items.push_back(std::move(it));
            }
        }
    return pic;
}

TDesignRuler::TDesignRuler(QWidget* parent, TDesignView* view, Qt::Orientation orientation)
    : QWidget(parent), view_(view), orientation_(orientation) {
    setObjectName(orientation == Qt::Horizontal ? QStringLiteral("RulerH1") : QStringLiteral("RulerV1"));
    // The ruler repaints whenever the view reports a scroll.
    connect(view, &TDesignView::scrolled, this, qOverload<>(&QWidget::update));
}

QSize TDesignRuler::sizeHint() const { return orientation_ == Qt::Horizontal ? QSize(100, 22) : QSize(28, 100); }

void TDesignRuler::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(0xf4, 0xf4, 0xf0));
    if (!view_) return;
    const bool h = orientation_ == Qt::Horizontal;
    // The viewport's position relative to this ruler, both taken in window coordinates, turns
    // viewport pixels into ruler pixels.
    const QPoint offset = view_->viewport()->mapTo(window(), QPoint()) - mapTo(window(), QPoint());
    // Millimetres from the first sheet's left edge, or from the top of the sheet in view.
    double origin = 0;
    // The sheets run from top to bottom, so the last one whose top is at or above the view's top
    // (1 unit of slack) is the sheet in view.
    if (!h) {
        const double top = view_->mapToScene(QPoint(0, 0)).y();
        for (const QRectF& s : view_->Geometry().sheets)
            if (s.top() <= top + 1) origin = s.top();
    }
    auto toWidget = [&](double units) {
        const QPointF scene = h ? QPointF(units, 0) : QPointF(0, origin + units);
        const QPoint vp = view_->mapFromScene(scene);
        return h ? vp.x() + offset.x() : vp.y() + offset.y();
    };
    // 100 scene units are 10 mm. Example: if they span 38 pixels, pxPerMm is 3.8, which gives a
    // label every 20 mm and a tick every 5 mm.
    const double pxPerMm = std::abs(toWidget(100) - toWidget(0)) / 10.0;
    if (pxPerMm <= 0) return;
    const int labelEvery = pxPerMm >= 6 ? 10 : pxPerMm >= 2 ? 20 : 50;
    const int tickEvery = pxPerMm >= 4 ? 1 : pxPerMm >= 1 ? 5 : 10;
    const int length = h ? width() : height();
    const QPointF firstScene = view_->mapToScene(h ? QPoint(-offset.x(), 0) : QPoint(0, -offset.y()));
    // The millimetre at the ruler's own starting edge, one less so the first tick is not missed.
    const int first = int(std::floor(((h ? firstScene.x() : firstScene.y() - origin)) / 10.0)) - 1;
    QFont f = font();
    f.setPixelSize(9);
    p.setFont(f);
    p.setPen(QColor(0x50, 0x50, 0x50));
    const int thick = h ? height() : width();
    // The loop starts on a multiple of the tick step and ends once a tick falls past the ruler's
    // far end; ticks before its start are skipped.
    for (int mm = first - first % tickEvery; ; mm += tickEvery) {
        const int at = toWidget(mm * 10.0);
        if (at > length) break;
        if (at < 0) continue;
        // Labelled ticks are half the ruler's thickness, every fifth millimetre a third, the rest
        // a fifth.
        const int len = mm % labelEvery == 0 ? thick / 2 : mm % 5 == 0 ? thick / 3 : thick / 5;
        if (h) p.drawLine(at, thick - len, at, thick);
        else p.drawLine(thick - len, at, thick, at);
        if (mm % labelEvery == 0) {
            const QString label = QString::number(mm);
            if (h) p.drawText(at + 2, 10, label);
            else {
                p.save();
                // Vertical labels are drawn turned a quarter turn, reading down beside their tick.
                p.translate(10, at + 2);
                p.rotate(90);
                p.drawText(0, 0, label);
                p.restore();
            }
        }
    }
}
