#pragma once
// The designer's page: the design drawn on a QGraphicsView in its own units (scene unit =
// 0.1 mm, so zooming only changes the view's transform), with the mouse and keyboard editing
// of objects and bands, the field drop, and the rulers beside it. The view never owns the
// document: it shows one, edits a copy while the mouse is down, and hands every finished edit
// to the window as a whole new document.
#include "reports/DesignOps.h"
#include "reports/ReportPage.h"

#include <QGraphicsView>
#include <QHash>
#include <QPointer>

#include <functional>
#include <optional>

class TDesignPageItem;

// Where a band is drawn: its caption strip across the sheet and its area inside the margins.
struct TBandGeom {
    QString name;
    int page = 0;
    QRectF caption;
    QRectF area;
};

// The sheets of the design one under the other, and the bands on them.
struct TDesignGeometry {
    QList<QRectF> sheets;
    QList<TBandGeom> bands;
    static TDesignGeometry Of(const TReportDoc& doc);
    const TBandGeom* band(const QString& name) const;
    // The band whose area or caption holds the point; null when there is none.
    const TBandGeom* bandAt(const QPointF& p) const;
};

// The design as a page that PaintPage draws: every object with its expression text as written.
TLaidOutPage DesignPicture(const TReportDoc& doc, const TDesignGeometry& geometry);

// The drag data of a field-list entry: the data set ("" for a value) and the name.
extern const char* const kDesignFieldMime;

class TDesignView : public QGraphicsView {
    Q_OBJECT
public:
    explicit TDesignView(QWidget* parent);
    ~TDesignView() override;

    void SetDoc(const TReportDoc& doc);
    const TReportDoc& Doc() const { return doc_; }
    void SetCatalog(const TDesignCatalog& catalog) { catalog_ = catalog; }
    // The names of the chosen objects, or one band name.
    const QStringList& Selection() const { return selection_; }
    void SetSelection(const QStringList& names);
    // What the objects' expressions are checked with; a problem marks the object.
    void SetChecker(std::function<QString(const QString&)> check);

    // 1.0 is the paper's real size on the screen.
    double Zoom() const { return zoom_; }
    void SetZoom(double zoom);
    void ZoomToWidth();
    // The first sheet's top, across its middle.
    void ShowPageTop();
    // A kind of object to draw with the next drag; none = selecting.
    void SetTool(std::optional<TReportObject::Kind> kind);
    std::optional<TReportObject::Kind> Tool() const { return tool_; }
    int Grid() const { return grid_; }
    void SetGridVisible(bool on);
    void SetSnap(bool on) { snap_ = on; }
    bool Snap() const { return snap_; }

    const TDesignGeometry& Geometry() const { return geom_; }
    // The object's rectangle in the scene; empty for an unknown name.
    QRectF SceneRectOf(const QString& name) const;
    // The object's expression problem; empty when it has none.
    QString ProblemOf(const QString& name) const { return problems_.value(name); }
    // The guides of the drag in progress (scene coordinates), for showing and for tests.
    const QList<QLineF>& Guides() const { return guides_; }

signals:
    void selectionChanged();
    // A finished edit: the whole document after it, what it was, and the selection after it.
    void edited(const TReportDoc& after, const QString& what, const QStringList& selection);
    void zoomChanged(double zoom);
    void toolFinished();
    void contextMenuWanted(const QPoint& globalPos);
    // A double click on a text or barcode: its expression wants editing.
    void textEditWanted(const QString& name);
    void scrolled();

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    enum class Drag { None, Move, Resize, BandResize, Rubber, Create };
    friend class TDesignPageItem;

    void rebuild();
    void showLive(const TReportDoc& doc);
    QString objectAt(const QPointF& p) const;
    int handleAt(const QPointF& p) const; // of the selected object; -1 none
    QString bandEdgeAt(const QPointF& p) const;
    QList<QRectF> handles(const QRectF& r) const;
    double px() const; // one screen pixel in scene units
    void finishMove(const QPointF& at, bool snap);
    void moveLive(const QPointF& at, bool snap);
    void resizeLive(const QPointF& at, bool snap);
    void createLive(const QPointF& at, bool snap, bool straight);
    QStringList selectedObjects() const;

    QGraphicsScene* scene_;
    TDesignPageItem* page_;
    TReportDoc doc_;
    TReportDoc live_; // what is shown while the mouse is down
    TDesignGeometry geom_;
    TLaidOutPage picture_;
    TDesignCatalog catalog_;
    QStringList selection_;
    QHash<QString, QString> problems_; // objects whose expression has an error, and the error
    std::function<QString(const QString&)> check_;
    double zoom_ = 1.0;
    std::optional<TReportObject::Kind> tool_;
    int grid_ = 25; // 2.5 mm
    bool gridVisible_ = true;
    bool snap_ = true;

    Drag drag_ = Drag::None;
    QPointF press_;
    QString pressed_; // the object or band the drag started on
    int handle_ = -1;
    QRectF rubber_;
    QList<QLineF> guides_;
    bool dragged_ = false;
    QStringList pressSelection_;
};

// A ruler in millimetres along the view's top or left edge, following its scroll and zoom.
class TDesignRuler : public QWidget {
public:
    TDesignRuler(QWidget* parent, TDesignView* view, Qt::Orientation orientation);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QPointer<TDesignView> view_;
    Qt::Orientation orientation_;
};
