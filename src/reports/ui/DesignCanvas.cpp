/*
 * Implements the report designer's canvas as a graphics view whose single page item draws
 * everything. The view holds two documents. doc_ is the committed one and changes only through
 * SetDoc. live_ is the one shown; mouse drags rebuild it from doc_ on every move through showLive,
 * which also recomputes the geometry and the rendered picture. A finished gesture never changes
 * doc_ itself; it emits edited with a new document, an undo caption and the selection. Scene units
 * are 0.1 mm, and the selection holds either one band name or object names only.
 */
#include "reports/ui/DesignCanvas.h"

#include "data/Errors.h"
#include "reports/ReportPaint.h"

#include <QApplication>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionGraphicsItem>
#include <QToolTip>

#include <cmath>

// Draws the sheets, the bands' captions and edges, the grid, the design and the selection.
class TDesignPageItem : public QGraphicsItem {
public:
    // The exposed rectangle is needed exactly: the grid and the captions are drawn for the
    // visible part only.
    explicit TDesignPageItem(TDesignView* view) : view_(view) { setFlag(ItemUsesExtendedStyleOption); }
    // The union of all sheets, with 10 units to spare on each side. With no sheets it is a 20-unit
    // square around the origin.
    QRectF boundingRect() const override {
        QRectF r;
        for (const QRectF& s : view_->geom_.sheets) r = r.united(s);
        return r.adjusted(-10, -10, 10, 10);
    }
    // prepareGeometryChange must come before repainting whenever the sheets may have changed size,
    // so that the scene reads boundingRect again.
    void update() {
        prepareGeometryChange();
        QGraphicsItem::update();
    }
    void paint(QPainter* p, const QStyleOptionGraphicsItem* option, QWidget*) override {
        const TDesignView& v = *view_;
        // px is the size of one screen pixel in scene units. It keeps shadows, handles, slop and
        // pens a fixed number of pixels wide at any zoom.
        const double px = v.px();
        const QRectF exposed = option->exposedRect;
        for (const QRectF& s : v.geom_.sheets) {
            // The shadow is drawn first, offset 8 screen pixels, and the white sheet is painted
            // over it.
            p->fillRect(s.translated(8 * px, 8 * px), QColor(0, 0, 0, 60));
            p->fillRect(s, Qt::white);
        }
        QFont captionFont(QStringLiteral("WenQuanYi Micro Hei"));
        captionFont.setPixelSize(28);
        // A sheet counts as empty when no band carries its page index, as with a new design's only
        // sheet.
        for (int i = 0; i < v.geom_.sheets.size(); ++i) {
            bool empty = true;
            for (const TBandGeom& b : v.geom_.bands) empty = empty && b.page != i;
            if (!empty) continue;
            // A new design has nothing to drop fields on yet: say where to start.
            QFont hint = captionFont;
            hint.setPixelSize(45);
            p->setFont(hint);
            p->setPen(QColor(0x90, 0x98, 0xa8));
            p->drawText(v.geom_.sheets[i].adjusted(0, 200, 0, 0), Qt::AlignHCenter | Qt::AlignTop,
                        QStringLiteral("这一页还没有带区。\n请从「带区」菜单的「添加带区」开始, 再把字段拖到带区上。"));
        }
        p->setFont(captionFont);
        for (const TBandGeom& b : v.geom_.bands) {
            // A band shows as chosen only when it is the whole selection; SetSelection never mixes
            // a band with other names.
            const bool chosen = v.selection_.size() == 1 && v.selection_.first() == b.name;
            p->fillRect(b.caption, chosen ? QColor(0xb8, 0xd2, 0xf0) : QColor(0xe4, 0xea, 0xf2));
            // The band's kind and data set are read from live_, the document being shown.
            const TReportBand* band = FindBand(v.live_, b.name);
            QString caption = band ? QStringLiteral("%1: %2").arg(BandCaption(band->kind), b.name) : b.name;
            if (band && !band->dataset.isEmpty()) caption += QStringLiteral("  (%1)").arg(band->dataset);
            p->setPen(QColor(0x30, 0x40, 0x60));
            // The caption stays in sight when the page is scrolled sideways.
            const double left = std::max(b.caption.left() + 20, exposed.left() + 6 * px);
            p->drawText(QRectF(left, b.caption.top(), std::max(0.0, b.caption.right() - left), b.caption.height()),
                        Qt::AlignLeft | Qt::AlignVCenter, caption);
            // Grid dots are skipped when one grid step would be under 5 screen pixels. For
            // example, with a grid of 20 units and px 5, a step is 4 pixels and no dots are drawn.
            if (v.gridVisible_ && v.grid_ > 0 && v.grid_ / px >= 5 && b.area.intersects(exposed)) {
                // Only the visible part: a tall band at a high zoom has many thousands of dots.
                const QRectF r = b.area.intersected(exposed);
                QVector<QPointF> dots;
                // The first grid position inside the visible part is counted from the band's own
                // top-left, so each band's grid starts at its corner. For example, band left 100,
                // visible left 137 and grid 20 give 100 + ceil(37/20)*20 = 140.
                const double x0 = b.area.left() + std::ceil((r.left() - b.area.left()) / v.grid_) * v.grid_;
                const double y0 = b.area.top() + std::ceil((r.top() - b.area.top()) / v.grid_) * v.grid_;
                for (double y = y0; y <= r.bottom(); y += v.grid_)
                    for (double x = x0; x <= r.right(); x += v.grid_) dots << QPointF(x, y);
                p->setPen(QPen(QColor(0xb0, 0xb8, 0xc8), 0));
                p->drawPoints(dots.constData(), int(dots.size()));
            }
            // A pen of width 0 is cosmetic and stays one pixel thick at every zoom.
            QPen edge(QColor(0x7a, 0x9c, 0xd0), 0, Qt::DashLine);
            p->setPen(edge);
            p->drawLine(QPointF(b.caption.left(), b.area.bottom()), QPointF(b.caption.right(), b.area.bottom()));
        }
        // The design itself is painted over the sheets and the grid, from the picture that
        // showLive rendered, placed at the scene origin.
        PaintPage(*p, v.picture_, QRectF(0, 0, v.picture_.width, v.picture_.height));
        p->setBrush(Qt::NoBrush);
        // Objects whose text the checker rejected get a red dashed frame. The names come from
        // problems_, built on doc_, and the positions from live_.
        for (const QString& name : v.problems_.keys()) {
            const QRectF r = v.SceneRectOf(name);
            p->setPen(QPen(QColor(0xd0, 0x20, 0x20), 2 * px, Qt::DashLine));
            p->drawRect(r);
        }
        const QStringList objects = v.selectedObjects();
        for (const QString& name : objects) {
            const QRectF r = v.SceneRectOf(name);
            p->setPen(QPen(QColor(0x20, 0x60, 0xd0), px, Qt::DotLine));
            p->drawRect(r);
            // Handles go on a lone object, or on the first of several. handleAt accepts presses on
            // them only when exactly one object is selected.
            if (objects.size() == 1 || name == objects.first()) {
                p->setPen(QPen(Qt::black, 0));
                for (const QRectF& h : v.handles(r)) p->fillRect(h, name == objects.first() ? QColor(0x20, 0x60, 0xd0) : Qt::gray);
            }
        }
        // These are the snap guides from the last moveLive, already in scene coordinates.
        p->setPen(QPen(QColor(0xe0, 0x20, 0xc0), 0));
        for (const QLineF& g : v.guides_) p->drawLine(g);
        if (v.drag_ == TDesignView::Drag::Rubber || v.drag_ == TDesignView::Drag::Create) {
            p->setPen(QPen(QColor(0x20, 0x60, 0xd0), 0, Qt::DashLine));
            p->drawRect(v.rubber_);
        }
    }

private:
    TDesignView* view_;
};

TDesignView::TDesignView(QWidget* parent) : QGraphicsView(parent) {
    setObjectName(QStringLiteral("View1"));
    scene_ = new QGraphicsScene(this);
    page_ = new TDesignPageItem(this);
    scene_->addItem(page_);
    setScene(scene_);
    setBackgroundBrush(QColor(0x9a, 0xa2, 0xae));
    setAcceptDrops(true);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // Zoom presets scale about the view's middle; wheelEvent switches the anchor only while it
    // zooms.
    setTransformationAnchor(QGraphicsView::AnchorViewCenter);
    setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
    setRenderHint(QPainter::Antialiasing);
    // SetZoom derives the scale from the screen's dpi, so zoom 1 shows the sheet at its real size.
    SetZoom(1.0);
}

TDesignView::~TDesignView() = default;

double TDesignView::px() const {
    // m11 is the horizontal scale, which equals the vertical one because SetZoom scales both
    // alike. At zoom 1 on a 96 dpi screen, s = 96/254 ≈ 0.378, so px ≈ 2.65 units.
    const double s = transform().m11();
    return s > 0 ? 1.0 / s : 1.0;
}

void TDesignView::SetChecker(std::function<QString(const QString&)> check) {
    check_ = std::move(check);
    // Checking every object again needs a rebuild. With an empty function, problems_ stays empty.
    rebuild();
}

void TDesignView::SetDoc(const TReportDoc& doc) {
    doc_ = doc;
    QStringList kept;
    // Names that no longer exist in the new document are dropped. selectionChanged fires only when
    // something was dropped.
    for (const QString& n : selection_)
        if (FindObject(doc_, n) || FindBand(doc_, n)) kept << n;
    const bool changed = kept != selection_;
    selection_ = kept;
    // rebuild also shows the new document, which discards any live drag state.
    rebuild();
    if (changed) emit selectionChanged();
}

void TDesignView::SetSelection(const QStringList& names) {
    QStringList kept;
    // Unknown and repeated names are dropped, and the original order is kept.
    for (const QString& n : names)
        if ((FindObject(doc_, n) || FindBand(doc_, n)) && !kept.contains(n)) kept << n;
    // One band alone, or objects only.
    if (kept.size() > 1) {
        // With more than one name, the bands are dropped. For example, a band with two objects
        // becomes just the two objects, and two bands alone become an empty selection.
        QStringList objects;
        for (const QString& n : kept)
            if (FindObject(doc_, n)) objects << n;
        kept = objects;
    }
    // An unchanged selection neither repaints nor emits a signal.
    if (kept == selection_) return;
    selection_ = kept;
    page_->update();
    emit selectionChanged();
}

QStringList TDesignView::selectedObjects() const {
    QStringList out;
    // Looks names up in live_, so bands are filtered out and only objects present in the shown
    // document count.
    for (const QString& n : selection_)
        if (FindObject(live_, n)) out << n;
    return out;
}

void TDesignView::rebuild() {
    // The check runs only over Text and Barcode objects, on their text or barcode data. A
    // non-empty answer is stored as the message for the tooltip and the red frame.
    problems_.clear();
    if (check_)
        for (const TReportPage& page : doc_.pages)
            for (const TReportBand& band : page.bands)
                for (const TReportObject& o : band.objects) {
                    QString text;
                    if (const auto* t = std::get_if<TReportText>(&o.data)) text = t->text;
                    else if (const auto* b = std::get_if<TReportBarcode>(&o.data)) text = b->data;
                    else continue;
                    if (QString problem = check_(text); !problem.isEmpty()) problems_.insert(o.name, problem);
                }
    // Showing doc_ makes live_ a copy of it, which ends any live preview.
    showLive(doc_);
}

void TDesignView::showLive(const TReportDoc& doc) {
    live_ = doc;
    // The geometry and the picture are derived from live_ on every call, so each mouse move during
    // a drag lays out and renders the whole document.
    geom_ = TDesignGeometry::Of(live_);
    picture_ = DesignPicture(live_, geom_);
    // A margin of 200 units around the sheets lets the page scroll a little past its edges.
    scene_->setSceneRect(page_->boundingRect().adjusted(-200, -200, 200, 200));
    page_->update();
    viewport()->update();
}

QRectF TDesignView::SceneRectOf(const QString& name) const {
    // Object rectangles are relative to their band; adding the band area's top-left gives scene
    // coordinates. An unknown name, or a band with no geometry, gives an empty rectangle, which
    // contains no point.
    const TObjectPlace p = LocateObject(const_cast<TReportDoc&>(live_), name);
    if (!p.object) return {};
    const TBandGeom* g = geom_.band(p.band->name);
    if (!g) return {};
    return QRectF(ObjectRect(*p.object)).translated(g->area.topLeft());
}

QString TDesignView::objectAt(const QPointF& at) const {
    // The topmost object: the last drawn. A thin line is hit within a few pixels of it.
    const double slop = 3 * px();
    QString found;
    for (const TReportPage& page : live_.pages)
        for (const TReportBand& band : page.bands)
            for (const TReportObject& o : band.objects)
                if (SceneRectOf(o.name).adjusted(-slop, -slop, slop, slop).contains(at)) found = o.name;
    return found;
}

QList<QRectF> TDesignView::handles(const QRectF& r) const {
    // Handles are 6 screen pixels square, centred on the corners and edge midpoints. They are
    // numbered clockwise from top-left: 0 top-left, 1 top, 2 top-right, 3 right, 4 bottom-right, 5
    // bottom, 6 bottom-left, 7 left. resizeLive and the cursor table rely on this order.
    const double s = 6 * px();
    const double cx = r.center().x(), cy = r.center().y();
    const QPointF pts[8] = {r.topLeft(), {cx, r.top()}, r.topRight(), {r.right(), cy},
                            r.bottomRight(), {cx, r.bottom()}, r.bottomLeft(), {r.left(), cy}};
    QList<QRectF> out;
    for (const QPointF& p : pts) out << QRectF(p.x() - s / 2, p.y() - s / 2, s, s);
    return out;
}

int TDesignView::handleAt(const QPointF& at) const {
    const QStringList objects = selectedObjects();
    if (objects.size() != 1) return -1;
    const QList<QRectF> hs = handles(SceneRectOf(objects.first()));
    for (int i = 0; i < hs.size(); ++i)
        if (hs[i].adjusted(-px(), -px(), px(), px()).contains(at)) return i;
    return -1;
}

QString TDesignView::bandEdgeAt(const QPointF& at) const {
    // Mostly just below the edge, on the next caption: a row of cells fills its band to the
    // edge, and a press inside a cell must still take the cell.
    for (const TBandGeom& b : geom_.bands)
        if (at.y() >= b.area.bottom() - px() && at.y() <= b.area.bottom() + 4 * px() && at.x() >= b.caption.left() &&
            at.x() <= b.caption.right())
            return b.name;
    return {};
}

void TDesignView::SetZoom(double zoom) {
    // The zoom is clamped to 0.1 through 8. scrolled is emitted because a new scale changes the
    // visible area.
    zoom_ = std::clamp(zoom, 0.1, 8.0);
    const double dpi = logicalDpiX() > 0 ? logicalDpiX() : 96;
    const double s = zoom_ * dpi / 254.0;
    setTransform(QTransform::fromScale(s, s));
    page_->update();
    emit zoomChanged(zoom_);
    emit scrolled();
}

void TDesignView::ZoomToWidth() {
    double width = 0;
    for (const QRectF& s : geom_.sheets) width = std::max(width, s.width());
    // With no sheets, a width of 2100 units (210 mm) is assumed.
    if (width <= 0) width = 2100;
    const double dpi = logicalDpiX() > 0 ? logicalDpiX() : 96;
    // Room for the scroll bar the zoom may bring, and a little grey either side.
    const double room = viewport()->width() - verticalScrollBar()->sizeHint().width() - 30;
    // Zoom is room divided by the sheet's width in pixels at zoom 1. For example, a 2100-unit
    // sheet at 96 dpi is about 794 pixels wide at zoom 1, so 1000 pixels of room give a zoom of
    // about 1.26.
    SetZoom(room / (width * dpi / 254.0));
}

void TDesignView::ShowPageTop() {
    const double width = geom_.sheets.isEmpty() ? 2100 : geom_.sheets.first().width();
    // Centres horizontally on the first sheet. Vertically it centres half a viewport height below
    // the top, so scene y -60 sits at the view's top edge.
    centerOn(QPointF(width / 2, viewport()->height() / 2.0 * px() - 60));
    emit scrolled();
}

void TDesignView::SetTool(std::optional<TReportObject::Kind> kind) {
    tool_ = kind;
    // The cross cursor marks an armed tool until a created object or Escape clears it.
    viewport()->setCursor(kind ? Qt::CrossCursor : Qt::ArrowCursor);
}

void TDesignView::SetGridVisible(bool on) {
    gridVisible_ = on;
    page_->update();
}

void TDesignView::mousePressEvent(QMouseEvent* e) {
    // Taking focus lets the arrow keys reach keyPressEvent after a click.
    setFocus();
    if (e->button() != Qt::LeftButton) {
        QGraphicsView::mousePressEvent(e);
        return;
    }
    const QPointF at = mapToScene(e->position().toPoint());
    const bool ctrl = e->modifiers() & Qt::ControlModifier;
    press_ = at;
    dragged_ = false;
    // Each press starts again from the committed document, discarding any leftover live state.
    live_ = doc_;
    drag_ = Drag::None;
    pressed_.clear();
    // With a tool armed, a press only starts a creation rectangle, and only inside a band;
    // anywhere else it does nothing.
    if (tool_) {
        if (const TBandGeom* g = geom_.bandAt(at)) {
            drag_ = Drag::Create;
            pressed_ = g->name;
            const QPointF local = at - g->area.topLeft();
            // The start is snapped in band-local coordinates, so it lands on that band's grid
            // rather than the scene's.
            press_ = g->area.topLeft() + (snap_ ? QPointF(SnapToGrid(qRound(local.x()), grid_), SnapToGrid(qRound(local.y()), grid_))
                                                : QPointF(qRound(local.x()), qRound(local.y())));
            rubber_ = QRectF(press_, press_);
        }
        return;
    }
    // Presses are tested in this order: handle; band edge, unless the press is strictly inside an
    // object; object; band caption; and finally a rubber band on empty space.
    if (int h = handleAt(at); h >= 0) {
        drag_ = Drag::Resize;
        handle_ = h;
        pressed_ = selectedObjects().first();
        return;
    }
    const QString obj = objectAt(at);
    // objectAt also hits within its slop, while inside uses the strict rectangle. So a press just
    // outside an object but near a band edge resizes the band.
    const bool inside = !obj.isEmpty() && SceneRectOf(obj).contains(at);
    if (QString band = bandEdgeAt(at); !band.isEmpty() && !inside) {
        drag_ = Drag::BandResize;
        pressed_ = band;
        return;
    }
    if (!obj.isEmpty()) {
        if (ctrl) {
            // Ctrl toggles one object in or out of the selection without starting a drag.
            QStringList sel = selectedObjects();
            if (sel.contains(obj)) sel.removeAll(obj);
            else sel << obj;
            SetSelection(sel);
            return;
        }
        // Pressing an object that is already selected keeps the whole selection, so all of it
        // moves.
        if (!selection_.contains(obj)) SetSelection({obj});
        drag_ = Drag::Move;
        pressed_ = obj;
        return;
    }
    if (const TBandGeom* g = geom_.bandAt(at); g && g->caption.contains(at)) {
        SetSelection({g->name});
        return;
    }
    drag_ = Drag::Rubber;
    // With Ctrl the selection at press time stays, and the rubber band adds to it.
    if (!ctrl) SetSelection({});
    pressSelection_ = selectedObjects();
    rubber_ = QRectF(at, at);
}

void TDesignView::mouseMoveEvent(QMouseEvent* e) {
    const QPointF at = mapToScene(e->position().toPoint());
    if (drag_ == Drag::None) {
        // With a tool armed, the cross cursor set by SetTool stays.
        if (tool_) return;
        const int h = handleAt(at);
        // The table is indexed by handle number; opposite handles share a shape.
        static const Qt::CursorShape shapes[8] = {Qt::SizeFDiagCursor, Qt::SizeVerCursor, Qt::SizeBDiagCursor, Qt::SizeHorCursor,
                                                  Qt::SizeFDiagCursor, Qt::SizeVerCursor, Qt::SizeBDiagCursor, Qt::SizeHorCursor};
        const QString obj = objectAt(at);
        // The cursor follows the same priorities as mousePressEvent, so it shows what a press
        // would do.
        if (h >= 0) viewport()->setCursor(shapes[h]);
        else if (!obj.isEmpty() && SceneRectOf(obj).contains(at)) viewport()->setCursor(Qt::SizeAllCursor);
        else if (!bandEdgeAt(at).isEmpty()) viewport()->setCursor(Qt::SplitVCursor);
        else if (!obj.isEmpty()) viewport()->setCursor(Qt::SizeAllCursor);
        else viewport()->setCursor(Qt::ArrowCursor);
        // The tooltip is the checker's message for the object under the pointer, and empty
        // elsewhere.
        setToolTip(problems_.value(obj));
        return;
    }
    // A drag starts only after 3 screen pixels of movement, so a plain click neither moves nor
    // resizes. Once a drag has started, it stays started.
    if (!dragged_ && QLineF(mapFromScene(press_), e->position()).length() < 3) return;
    dragged_ = true;
    // Alt suspends snapping for this move only.
    const bool snap = snap_ && !(e->modifiers() & Qt::AltModifier);
    switch (drag_) {
    case Drag::Move: moveLive(at, snap); break;
    case Drag::Resize: resizeLive(at, snap); break;
    case Drag::BandResize: {
        const TReportBand* b = FindBand(doc_, pressed_);
        // The height grows by the vertical distance from the press point. For example, a 300-unit
        // band dragged down 42.6 units becomes 343 before snapping.
        int h = b->height + qRound(at.y() - press_.y());
        if (snap) h = SnapToGrid(h, grid_);
        TReportDoc d = doc_;
        // The height never goes below 0. The live copy is shown, but doc_ stays as it was until
        // release.
        SetBandHeight(d, pressed_, std::max(0, h));
        showLive(d);
        break;
    }
    case Drag::Rubber: {
        rubber_ = QRectF(press_, at).normalized();
        // Each move starts again from the press-time selection, so objects the rectangle leaves
        // again drop out.
        QStringList sel = pressSelection_;
        for (const QString& n : AllObjects(doc_))
            if (rubber_.intersects(SceneRectOf(n)) && !sel.contains(n)) sel << n;
        SetSelection(sel);
        page_->update();
        break;
    }
    case Drag::Create: createLive(at, snap, e->modifiers() & Qt::ShiftModifier); break;
    case Drag::None: break;
    }
}

void TDesignView::moveLive(const QPointF& at, bool snap) {
    // The offsets are measured from the press point and rounded to whole units. They apply to
    // every selected object.
    int dx = qRound(at.x() - press_.x()), dy = qRound(at.y() - press_.y());
    const QString band = BandOf(doc_, pressed_);
    const TBandGeom* g = geom_.band(band);
    guides_.clear();
    // Snapping aligns the union of the selected objects in the pressed object's band against that
    // band's other objects, its edges and the grid. The tolerance is 6 screen pixels, but at least
    // one unit.
    if (snap && g) {
        QRect moving;
        QList<QRect> others;
        const TReportBand* b = FindBand(doc_, band);
        for (const TReportObject& o : b->objects) {
            if (selection_.contains(o.name)) moving = moving.united(ObjectRect(o));
            else others << ObjectRect(o);
        }
        const TSnapResult s = SnapRect(moving.translated(dx, dy), others,
                                       QRect(0, 0, int(g->area.width()), int(g->area.height())), grid_,
                                       std::max(1, qRound(6 * px())));
        dx += s.dx;
        dy += s.dy;
        // The guides come back relative to the band and are moved to scene coordinates for
        // painting.
        for (const QLine& l : s.guides) guides_ << QLineF(l).translated(g->area.topLeft());
    }
    TReportDoc d = doc_;
    for (const QString& n : selectedObjects())
        if (TReportObject* o = LocateObject(d, n).object) {
            o->x += dx;
            o->y += dy;
        }
    showLive(d);
}

void TDesignView::finishMove(const QPointF& at, bool snap) {
    // Recomputes the final live document, including offsets and snap, before deciding on a band
    // change.
    moveLive(at, snap);
    TReportDoc d = live_;
    const QString from = BandOf(doc_, pressed_);
    const TBandGeom* src = geom_.band(from);
    const TBandGeom* dst = geom_.bandAt(at);
    const QStringList sel = selectedObjects();
    bool sameBand = true;
    for (const QString& n : sel) sameBand = sameBand && BandOf(doc_, n) == from;
    // Objects change band only when all selected ones came from the pressed object's band and the
    // pointer ends over a different band.
    if (src && dst && dst->name != from && sameBand) {
        // Dropped onto another band: the objects go there, where the pointer put them.
        const int shift = qRound(src->area.top() - dst->area.top());
        MoveToBand(d, sel, dst->name);
        for (const QString& n : sel)
            if (TReportObject* o = LocateObject(d, n).object) o->y += shift;
    }
    MoveObjects(d, sel, 0, 0);
    // No edit is emitted when the drop changed nothing.
    if (!(d == doc_)) emit edited(d, QStringLiteral("移动"), selection_);
}

void TDesignView::resizeLive(const QPointF& at, bool snap) {
    const TObjectPlace p = LocateObject(doc_, pressed_);
    if (!p.object) return;
    const QRect r = ObjectRect(*p.object);
    const int dx = qRound(at.x() - press_.x()), dy = qRound(at.y() - press_.y());
    // Works on edge positions rather than size, so each handle moves only its own edges; rr and bb
    // are the right and bottom edges.
    int l = r.x(), t = r.y(), rr = r.x() + r.width(), bb = r.y() + r.height();
    // Snapping puts each moved edge on the grid, not the size.
    auto edge = [&](int v) { return snap ? SnapToGrid(v, grid_) : v; };
    switch (handle_) {
    case 0: l = edge(l + dx); t = edge(t + dy); break;
    case 1: t = edge(t + dy); break;
    case 2: rr = edge(rr + dx); t = edge(t + dy); break;
    case 3: rr = edge(rr + dx); break;
    case 4: rr = edge(rr + dx); bb = edge(bb + dy); break;
    case 5: bb = edge(bb + dy); break;
    case 6: l = edge(l + dx); bb = edge(bb + dy); break;
    case 7: l = edge(l + dx); break;
    }
    // Dragging an edge past its opposite edge stops it there, leaving a width or height of 0
    // instead of a flipped rectangle.
    l = std::min(l, rr);
    t = std::min(t, bb);
    TReportDoc d = doc_;
    SetObjectRect(d, pressed_, QRect(l, t, rr - l, bb - t));
    showLive(d);
}

void TDesignView::createLive(const QPointF& at, bool snap, bool straight) {
    const TBandGeom* g = geom_.band(pressed_);
    if (!g) return;
    QPointF local = at - g->area.topLeft();
    // The end point is rounded and snapped like the press point in mousePressEvent, so both
    // corners lie on the band's grid.
    QPointF end = g->area.topLeft() + (snap ? QPointF(SnapToGrid(qRound(local.x()), grid_), SnapToGrid(qRound(local.y()), grid_))
                                            : QPointF(qRound(local.x()), qRound(local.y())));
    if (straight) {
        // Shift keeps a line level or upright.
        if (std::abs(end.x() - press_.x()) >= std::abs(end.y() - press_.y())) end.setY(press_.y());
        else end.setX(press_.x());
    }
    rubber_ = QRectF(press_, end);
    page_->update();
}

void TDesignView::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) {
        QGraphicsView::mouseReleaseEvent(e);
        return;
    }
    const QPointF at = mapToScene(e->position().toPoint());
    const bool snap = snap_ && !(e->modifiers() & Qt::AltModifier);
    // drag_ is cleared before showLive, so the page item stops drawing the rubber rectangle.
    const Drag drag = drag_;
    drag_ = Drag::None;
    guides_.clear();
    // The last shown document is kept because a resize's result is this live copy, which is
    // emitted as the edit. The view itself goes back to doc_ until SetDoc brings in the change.
    const TReportDoc shown = live_;
    showLive(doc_);
    switch (drag) {
    case Drag::Move:
        if (dragged_) {
            drag_ = Drag::Move; // finishMove measures against the document before the drag
            finishMove(at, snap);
            drag_ = Drag::None;
            showLive(doc_);
        }
        break;
    case Drag::Resize:
    case Drag::BandResize:
        // A resize that ends where it began emits nothing.
        if (dragged_ && !(shown == doc_))
            emit edited(shown, drag == Drag::BandResize ? QStringLiteral("改变带区高度") : QStringLiteral("改变大小"), selection_);
        break;
    case Drag::Create: {
        const TBandGeom* g = geom_.band(pressed_);
        if (!g || !tool_) break;
        const TReportObject::Kind kind = *tool_;
        QRectF r = rubber_.translated(-g->area.topLeft());
        // Under 2 units in both directions counts as a click: the object gets the size listed for
        // its kind, placed at the press point.
        if (r.width() < 2 && r.height() < 2) {
            // A click: the kind's usual size.
            static const QSize sizes[] = {{400, 60}, {400, 0}, {400, 300}, {400, 300}, {500, 150}};
            r.setSize(sizes[kind]);
        }
        TReportDoc d = doc_;
        // AddObject gets the normalized rectangle, so a drag toward the upper left still gives a
        // positive size.
        const QString name = AddObject(d, pressed_, kind, r.normalized().toRect());
        if (kind == TReportObject::Line) {
            // A line keeps the direction it was drawn in.
            TReportObject* o = LocateObject(d, name).object;
            // The line keeps its raw start corner and signed extent. For example, drawn from
            // (500,300) to (300,300), it gets x 500 and w -200.
            o->x = qRound(r.left());
            o->y = qRound(r.top());
            o->w = qRound(r.width());
            o->h = qRound(r.height());
        }
        // The tool is dropped after one object, and toolFinished is emitted before edited.
        SetTool(std::nullopt);
        emit toolFinished();
        emit edited(d, QStringLiteral("添加对象"), {name});
        break;
    }
    case Drag::Rubber:
    case Drag::None:
        break;
    }
    guides_.clear(); // finishing a move measures the snap once more
    page_->update();
}

void TDesignView::mouseDoubleClickEvent(QMouseEvent* e) {
    const QString obj = objectAt(mapToScene(e->position().toPoint()));
    const TReportObject* o = obj.isEmpty() ? nullptr : FindObject(doc_, obj);
    // Only text and barcode objects have text to edit; other objects fall through to the base
    // handling.
    if (o && (o->kind() == TReportObject::Text || o->kind() == TReportObject::Barcode)) {
        SetSelection({obj});
        emit textEditWanted(obj);
        return;
    }
    QGraphicsView::mouseDoubleClickEvent(e);
}

void TDesignView::wheelEvent(QWheelEvent* e) {
    if (e->modifiers() & Qt::ControlModifier) {
        // One wheel notch (120 units of angleDelta) scales the zoom by 1.15, and two notches by
        // 1.15² ≈ 1.32.
        const double steps = e->angleDelta().y() / 120.0;
        // The wheel zooms about the pointer, the presets about the middle of the view.
        setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
        if (steps != 0) SetZoom(zoom_ * std::pow(1.15, steps));
        // The anchor is restored so later SetZoom calls from the presets keep the view centre.
        setTransformationAnchor(QGraphicsView::AnchorViewCenter);
        e->accept();
        return;
    }
    QGraphicsView::wheelEvent(e);
}

void TDesignView::keyPressEvent(QKeyEvent* e) {
    const QStringList objects = selectedObjects();
    const bool ctrl = e->modifiers() & Qt::ControlModifier;
    const bool shift = e->modifiers() & Qt::ShiftModifier;
    int dx = 0, dy = 0;
    switch (e->key()) {
    case Qt::Key_Left: dx = -1; break;
    case Qt::Key_Right: dx = 1; break;
    case Qt::Key_Up: dy = -1; break;
    case Qt::Key_Down: dy = 1; break;
    case Qt::Key_Escape:
        if (tool_) {
            SetTool(std::nullopt);
            emit toolFinished();
        } else {
            SetSelection({});
        }
        return;
    default:
        QGraphicsView::keyPressEvent(e);
        return;
    }
    // Escape and unhandled keys have already returned; arrow keys with nothing selected do
    // nothing.
    if (objects.isEmpty()) return;
    // Ctrl for fine steps of 0.1 mm, otherwise a grid step; Shift sizes instead of moving.
    const int step = ctrl ? 1 : grid_;
    TReportDoc d = doc_;
    // The step is in 0.1 mm units. For example, Shift+Right with a grid of 20 widens each selected
    // object by 20.
    if (shift) ResizeObjects(d, objects, dx * step, dy * step);
    else MoveObjects(d, objects, dx * step, dy * step);
    if (!(d == doc_)) emit edited(d, shift ? QStringLiteral("改变大小") : QStringLiteral("移动"), selection_);
}

void TDesignView::contextMenuEvent(QContextMenuEvent* e) {
    const QPointF at = mapToScene(e->pos());
    const QString obj = objectAt(at);
    // A right click on an unselected object selects it alone; on a selected one it keeps the group
    // for the menu.
    if (!obj.isEmpty() && !selection_.contains(obj)) SetSelection({obj});
    else if (obj.isEmpty())
        if (const TBandGeom* g = geom_.bandAt(at); g && g->caption.contains(at)) SetSelection({g->name});
    emit contextMenuWanted(e->globalPos());
}

void TDesignView::dragEnterEvent(QDragEnterEvent* e) {
    // Only drags carrying the designer's field format are accepted.
    if (e->mimeData()->hasFormat(QLatin1String(kDesignFieldMime))) e->acceptProposedAction();
    else e->ignore();
}

void TDesignView::dragMoveEvent(QDragMoveEvent* e) {
    // Acceptance is decided again on each move: only positions inside a band take the field.
    if (e->mimeData()->hasFormat(QLatin1String(kDesignFieldMime)) && geom_.bandAt(mapToScene(e->position().toPoint())))
        e->acceptProposedAction();
    else e->ignore();
}

void TDesignView::dropEvent(QDropEvent* e) {
    const QPointF at = mapToScene(e->position().toPoint());
    const TBandGeom* g = geom_.bandAt(at);
    // The payload is two lines: the data set name, then the field name. An empty first line means
    // a value with no data set; a missing or empty field name refuses the drop.
    const QStringList parts = QString::fromUtf8(e->mimeData()->data(QLatin1String(kDesignFieldMime))).split(QLatin1Char('\n'));
    if (!g || parts.size() != 2 || parts[1].isEmpty()) {
        e->ignore();
        return;
    }
    QPoint local = (at - g->area.topLeft()).toPoint();
    // A drop above the band's top is placed at y 0.
    local.setY(std::max(0, local.y()));
    if (snap_) local = QPoint(SnapToGrid(local.x(), grid_), SnapToGrid(local.y(), grid_));
    TReportDoc d = doc_;
    QStringList made;
    if (parts[0].isEmpty()) {
        made << AddValueObject(d, g->name, local.x(), local.y(), parts[1]);
    } else {
        const TDesignField* f = catalog_.field(parts[0], parts[1]);
        // A field not found in catalog_ is added with its field name as both of its first two
        // members and 0 as the third.
        made = AddFieldObject(d, g->name, local.x(), local.y(), parts[0], f ? *f : TDesignField{parts[1], parts[1], 0});
    }
    e->acceptProposedAction();
    // Only the first created object is selected, although AddFieldObject can return several.
    emit edited(d, QStringLiteral("添加字段"), made.mid(0, 1));
}

void TDesignView::scrollContentsBy(int dx, int dy) {
    QGraphicsView::scrollContentsBy(dx, dy);
    // Every scroll emits scrolled, including scrolls from centerOn and from zoom changes.
    emit scrolled();
}
