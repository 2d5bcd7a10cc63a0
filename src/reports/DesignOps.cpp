/*
 * Editing operations on a report design (TReportDoc). They cover lookup of objects and bands by
 * name, naming of new elements, moving, resizing, aligning, distributing and restacking objects,
 * adding and removing bands and objects, snapping to the grid and to neighbours, and copy and
 * paste through SaveReport/LoadReport bytes. Operations take names, not pointers, and re-resolve
 * them with LocateObject after each change, because inserting or erasing in a band's object list
 * can move the objects. Coordinates stay within ±kMax. Moves, SetObjectRect and new objects clamp
 * the box's top-left corner to 0..kMax, while aligning and distributing allow negatives.
 */
#include "reports/DesignOps.h"

#include "data/Errors.h"
#include "reports/ReportLayout.h"
#include "reports/ReportText.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <climits>
#include <cmath>

// Both the data set and the field name compare case-insensitively. When the first data set of that
// name lacks the field, later data sets with the same name are still searched.
const TDesignField* TDesignCatalog::field(const QString& dataset, const QString& name) const {
    for (const TDesignDataSet& ds : dataSets) {
        if (ds.name.compare(dataset, Qt::CaseInsensitive) != 0) continue;
        for (const TDesignField& f : ds.fields)
            if (f.name.compare(name, Qt::CaseInsensitive) == 0) return &f;
    }
    return nullptr;
}

// Returns the first object with exactly this name, taken in page, band and object order, or an
// empty place when none matches. Its pointers stay valid only until that band's object list
// changes.
TObjectPlace LocateObject(TReportDoc& doc, const QString& name) {
    for (TReportPage& page : doc.pages)
        for (TReportBand& band : page.bands)
            for (size_t i = 0; i < band.objects.size(); ++i)
                if (band.objects[i].name == name) return {&page, &band, &band.objects[i], int(i)};
    return {};
}

const TReportObject* FindObject(const TReportDoc& doc, const QString& name) {
    return LocateObject(const_cast<TReportDoc&>(doc), name).object;
}

TReportBand* FindBand(TReportDoc& doc, const QString& name) {
    for (TReportPage& page : doc.pages)
        for (TReportBand& band : page.bands)
            if (band.name == name) return &band;
    return nullptr;
}

const TReportBand* FindBand(const TReportDoc& doc, const QString& name) {
    return FindBand(const_cast<TReportDoc&>(doc), name);
}

// Returns an empty string when no object has the name.
QString BandOf(const TReportDoc& doc, const QString& objectName) {
    const TObjectPlace p = LocateObject(const_cast<TReportDoc&>(doc), objectName);
    return p.band ? p.band->name : QString();
}

// Band names are included, so NewName never hands an object a band's name or the reverse.
QStringList AllNames(const TReportDoc& doc) {
    QStringList names;
    for (const TReportPage& page : doc.pages)
        for (const TReportBand& band : page.bands) {
            names << band.name;
            for (const TReportObject& o : band.objects) names << o.name;
        }
    return names;
}

QStringList AllObjects(const TReportDoc& doc) {
    QStringList names;
    for (const TReportPage& page : doc.pages)
        for (const TReportBand& band : page.bands)
            for (const TReportObject& o : band.objects) names << o.name;
    return names;
}

// Takes the highest number following the prefix and adds 1; gaps are not reused. For example,
// Memo1, Memo3 and MemoX give Memo4. A name that is just the prefix, or has non-digits after it,
// is skipped. The prefix match is case-sensitive.
QString NewName(const TReportDoc& doc, const QString& prefix) {
    int highest = 0;
    for (const QString& n : AllNames(doc)) {
        if (!n.startsWith(prefix)) continue;
        bool ok = false;
        const int k = n.mid(prefix.size()).toInt(&ok);
        if (ok && k > highest) highest = k;
    }
    return prefix + QString::number(highest + 1);
}

QString ObjectPrefix(TReportObject::Kind kind) {
    switch (kind) {
    case TReportObject::Text: return QStringLiteral("Memo");
    case TReportObject::Line: return QStringLiteral("Line");
    case TReportObject::Rect: return QStringLiteral("Shape");
    case TReportObject::Picture: return QStringLiteral("Picture");
    case TReportObject::Barcode: return QStringLiteral("Barcode");
    }
    // Any kind value outside the five listed ones is named "Object".
    return QStringLiteral("Object");
}

namespace {

struct BandKindInfo {
    TBandKind kind;
    const char* prefix;
    const char* caption;
    int rank; // where the kind goes among the page's bands
};

// The table is listed in rank order. AddBand uses rank to decide where a new band is inserted on
// the page.
const BandKindInfo kBandKinds[] = {
    {TBandKind::ReportTitle, "ReportTitle", "报表标题", 0},
    {TBandKind::PageHeader, "PageHeader", "页眉", 1},
    {TBandKind::ColumnHeader, "ColumnHeader", "栏头", 2},
    {TBandKind::GroupHeader, "GroupHeader", "分组头", 3},
    {TBandKind::MasterData, "MasterData", "主数据", 4},
    {TBandKind::DetailData, "DetailData", "明细数据", 5},
    {TBandKind::DetailFooter, "DetailFooter", "明细脚", 6},
    {TBandKind::GroupFooter, "GroupFooter", "分组脚", 7},
    {TBandKind::MasterFooter, "MasterFooter", "主数据脚", 8},
    {TBandKind::Summary, "Summary", "报表合计", 9},
    {TBandKind::PageFooter, "PageFooter", "页脚", 10},
    {TBandKind::LastPageFooter, "LastPageFooter", "末页页脚", 11},
};

// A kind missing from the table falls back to the ReportTitle entry.
const BandKindInfo& info(TBandKind kind) {
    for (const BandKindInfo& i : kBandKinds)
        if (i.kind == kind) return i;
    return kBandKinds[0];
}

// Every named object, in the order the names were given, with unknown names skipped.
QList<TReportObject*> objectsOf(TReportDoc& doc, const QStringList& names) {
    QList<TReportObject*> out;
    for (const QString& n : names)
        if (TReportObject* o = LocateObject(doc, n).object; o && !out.contains(o)) out << o;
    return out;
}

constexpr int kMax = 100000;

int clampPos(int v) { return std::clamp(v, 0, kMax); }

// Aligning and spacing may put an object left of or above its band, never out of range.
void shiftBy(TReportObject& o, qint64 dx, qint64 dy) {
    // The sum is done in 64 bits so a large offset cannot overflow int before the clamp.
    o.x = int(std::clamp<qint64>(o.x + dx, -kMax, kMax));
    o.y = int(std::clamp<qint64>(o.y + dy, -kMax, kMax));
}

} // namespace

QString BandPrefix(TBandKind kind) { return QLatin1String(info(kind).prefix); }
QString BandCaption(TBandKind kind) { return QString::fromUtf8(info(kind).caption); }

QList<TBandKind> AllBandKinds() {
    QList<TBandKind> kinds;
    for (const BandKindInfo& i : kBandKinds) kinds << i.kind;
    return kinds;
}

bool IsDataBand(TBandKind kind) { return kind == TBandKind::MasterData || kind == TBandKind::DetailData; }

// Normalized, so a line drawn up or to the left still gives a positive box. For example, x=50 with
// w=-30 spans 20..50.
QRect ObjectRect(const TReportObject& o) { return QRect(o.x, o.y, o.w, o.h).normalized(); }

void MoveObjects(TReportDoc& doc, const QStringList& names, int dx, int dy) {
    for (TReportObject* o : objectsOf(doc, names)) {
        // A line drawn up or to the left keeps its far end inside the band too.
        const QRect r = ObjectRect(*o);
        // The normalized corner is clamped, and x shifts by the same amount. For example, a line
        // with x=50, w=-30 moved by dx=-30 gives nx=0 and a shift of -20, so x=30 and its left end
        // lands on 0.
        const int nx = clampPos(r.x() + dx), ny = clampPos(r.y() + dy);
        o->x += nx - r.x();
        o->y += ny - r.y();
    }
}

void ResizeObjects(TReportDoc& doc, const QStringList& names, int dw, int dh) {
    for (TReportObject* o : objectsOf(doc, names)) {
        // A line keeps the sign of its width and height, which is its direction. Other objects
        // cannot go below zero size.
        if (o->kind() == TReportObject::Line) {
            o->w = std::clamp(o->w + dw, -kMax, kMax);
            o->h = std::clamp(o->h + dh, -kMax, kMax);
        } else {
            o->w = std::clamp(o->w + dw, 0, kMax);
            o->h = std::clamp(o->h + dh, 0, kMax);
        }
    }
}

void SetObjectRect(TReportDoc& doc, const QString& name, const QRect& rect) {
    TReportObject* o = LocateObject(doc, name).object;
    if (!o) return;
    o->x = clampPos(rect.x());
    o->y = clampPos(rect.y());
    if (o->kind() == TReportObject::Line) {
        // A line keeps its direction: only the extent's size changes.
        o->w = (o->w < 0 ? -1 : 1) * std::clamp(rect.width(), 0, kMax);
        o->h = (o->h < 0 ? -1 : 1) * std::clamp(rect.height(), 0, kMax);
        if (o->w < 0) o->x += -o->w;
        if (o->h < 0) o->y += -o->h;
    } else {
        o->w = std::clamp(rect.width(), 0, kMax);
        o->h = std::clamp(rect.height(), 0, kMax);
    }
}

void AlignObjects(TReportDoc& doc, const QStringList& names, TAlign how) {
    const QList<TReportObject*> objs = objectsOf(doc, names);
    // Fewer than two found objects do nothing. The first name's object is the anchor, and the
    // others move to it.
    if (objs.size() < 2) return;
    const QRect a = ObjectRect(*objs.first());
    for (TReportObject* o : objs.mid(1)) {
        const QRect r = ObjectRect(*o);
        int dx = 0, dy = 0;
        switch (how) {
        case TAlign::Left: dx = a.left() - r.left(); break;
        case TAlign::Right: dx = (a.x() + a.width()) - (r.x() + r.width()); break;
        case TAlign::Top: dy = a.top() - r.top(); break;
        case TAlign::Bottom: dy = (a.y() + a.height()) - (r.y() + r.height()); break;
        // The doubled form avoids losing a half unit before the single division. For example,
        // anchor x=0, w=100 and an object at x=10, w=30 give dx=25, so both centres end at 50.
        case TAlign::HCenter: dx = (2 * a.x() + a.width() - 2 * r.x() - r.width()) / 2; break;
        case TAlign::VCenter: dy = (2 * a.y() + a.height() - 2 * r.y() - r.height()) / 2; break;
        }
        shiftBy(*o, dx, dy);
    }
}

void SameWidth(TReportDoc& doc, const QStringList& names) {
    const QList<TReportObject*> objs = objectsOf(doc, names);
    if (objs.size() < 2) return;
    // Only the magnitude is copied, so each line keeps its own direction.
    const int w = std::abs(objs.first()->w);
    for (TReportObject* o : objs.mid(1)) o->w = o->w < 0 ? -w : w;
}

void SameHeight(TReportDoc& doc, const QStringList& names) {
    const QList<TReportObject*> objs = objectsOf(doc, names);
    if (objs.size() < 2) return;
    const int h = std::abs(objs.first()->h);
    for (TReportObject* o : objs.mid(1)) o->h = o->h < 0 ? -h : h;
}

void Distribute(TReportDoc& doc, const QStringList& names, Qt::Orientation orientation) {
    QList<TReportObject*> objs = objectsOf(doc, names);
    // Needs three objects, since with two there is no inner one to space. The sort is stable, so
    // objects starting at the same place keep their name order.
    if (objs.size() < 3) return;
    const bool h = orientation == Qt::Horizontal;
    auto start = [h](const TReportObject* o) { const QRect r = ObjectRect(*o); return h ? r.x() : r.y(); };
    auto extent = [h](const TReportObject* o) { const QRect r = ObjectRect(*o); return h ? r.width() : r.height(); };
    std::stable_sort(objs.begin(), objs.end(), [&](auto* a, auto* b) { return start(a) < start(b); });
    const int first = start(objs.first());
    // The span runs from the leftmost start to the end of the object that starts last. For
    // example, x=0 w=10, x=30 w=10 and x=101 w=20 give end 121, total 40 and free 81. The two gaps
    // are then 41 and 40, placing the objects at 0, 51 and 101.
    const int end = std::max(first, start(objs.last()) + extent(objs.last()));
    qint64 total = 0;
    for (const TReportObject* o : objs) total += extent(o);
    // Gaps in whole units; the remainder goes one unit at a time to the first gaps, so the
    // outermost objects stay exactly where they were.
    const qint64 free = end - first - total;
    const int gaps = int(objs.size()) - 1;
    qint64 at = first;
    for (int i = 0; i < objs.size(); ++i) {
        TReportObject* o = objs[i];
        const qint64 shift = at - start(o);
        shiftBy(*o, h ? shift : 0, h ? 0 : shift);
        at += extent(o);
        if (i < gaps) at += free / gaps + (i < free % gaps ? 1 : 0);
    }
}

namespace {
// A stable partition per band. Bringing to the front moves the chosen objects to the end of their
// band's list, and sending to the back moves them to the start. Each group keeps its order. Every
// object with a chosen name counts, in every band.
void restack(TReportDoc& doc, const QStringList& names, bool front) {
    const QSet<QString> chosen(names.begin(), names.end());
    for (TReportPage& page : doc.pages)
        for (TReportBand& band : page.bands)
            std::stable_partition(band.objects.begin(), band.objects.end(), [&](const TReportObject& o) {
                return chosen.contains(o.name) != front;
            });
}
} // namespace

void BringToFront(TReportDoc& doc, const QStringList& names) { restack(doc, names, true); }
void SendToBack(TReportDoc& doc, const QStringList& names) { restack(doc, names, false); }

void DeleteObjects(TReportDoc& doc, const QStringList& names) {
    // Removes every object whose name is listed, from every band, including objects that share a
    // name.
    const QSet<QString> chosen(names.begin(), names.end());
    for (TReportPage& page : doc.pages)
        for (TReportBand& band : page.bands)
            std::erase_if(band.objects, [&](const TReportObject& o) { return chosen.contains(o.name); });
}

void MoveToBand(TReportDoc& doc, const QStringList& names, const QString& bandName) {
    // The target band is checked first so that nothing is removed when it does not exist.
    if (!FindBand(doc, bandName)) return;
    std::vector<TReportObject> moving;
    for (const QString& n : names) {
        // Each name is located again after the previous erase, because erasing shifts indexes.
        // Objects already in the target band stay where they are. The moved objects are appended
        // in name order.
        TObjectPlace p = LocateObject(doc, n);
        if (!p.object || p.band->name == bandName) continue;
        moving.push_back(*p.object);
        p.band->objects.erase(p.band->objects.begin() + p.index);
    }
    TReportBand* band = FindBand(doc, bandName);
    for (TReportObject& o : moving) band->objects.push_back(std::move(o));
}

QString AddObject(TReportDoc& doc, const QString& bandName, TReportObject::Kind kind, const QRect& rect) {
    TReportBand* band = FindBand(doc, bandName);
    // Throws AppError when the band does not exist. The name is chosen against the document before
    // the object is added, so it is new.
    if (!band) throw AppError(QStringLiteral("没有带区 \"%1\"").arg(bandName));
    TReportObject o;
    o.name = NewName(doc, ObjectPrefix(kind));
    switch (kind) {
    case TReportObject::Text: o.data = TReportText{}; break;
    case TReportObject::Line: o.data = TReportLine{}; break;
    case TReportObject::Rect: o.data = TReportRect{}; break;
    case TReportObject::Picture: o.data = TReportPicture{}; break;
    case TReportObject::Barcode: o.data = TReportBarcode{}; break;
    }
    band->objects.push_back(o);
    // SetObjectRect finds the object by its new name, which is unique, and applies the clamping
    // and line-direction rules.
    SetObjectRect(doc, o.name, rect);
    return o.name;
}

QString AddBand(TReportDoc& doc, TBandKind kind, const QString& dataset) {
    // Only the first page gets bands, so the document needs at least one page. Data bands start 60
    // high and all others 100.
    TReportPage& page = doc.pages.front();
    TReportBand band;
    band.kind = kind;
    band.name = NewName(doc, BandPrefix(kind));
    band.height = IsDataBand(kind) ? 60 : 100;
    if (IsDataBand(kind)) band.dataset = dataset;
    if (kind == TBandKind::DetailData) {
        // A detail prints under the page's first master band unless the user picks another.
        for (const TReportBand& b : page.bands)
            if (b.kind == TBandKind::MasterData) {
                band.master = b.name;
                break;
            }
    }
    const int rank = info(kind).rank;
    auto at = page.bands.begin();
    for (auto it = page.bands.begin(); it != page.bands.end(); ++it)
        if (info(it->kind).rank <= rank) at = it + 1;
    const QString name = band.name;
    page.bands.insert(at, std::move(band));
    return name;
}

// Removes the band, with its objects, from every page. Bands that named it as master lose the
// link.
void DeleteBand(TReportDoc& doc, const QString& name) {
    for (TReportPage& page : doc.pages) {
        std::erase_if(page.bands, [&](const TReportBand& b) { return b.name == name; });
        for (TReportBand& b : page.bands)
            if (b.master == name) b.master.clear();
    }
}

void SetBandHeight(TReportDoc& doc, const QString& name, int height) {
    if (TReportBand* b = FindBand(doc, name)) b->height = std::clamp(height, 0, kMax);
}

// Embedded double quotes are doubled. For example, dataset Orders and field a"b give
// Orders."a""b", which FieldExpression turns into [Orders."a""b"].
QString FieldRef(const QString& dataset, const QString& field) {
    QString f = field;
    f.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QStringLiteral("%1.\"%2\"").arg(dataset, f);
}

QString FieldExpression(const QString& dataset, const QString& field) {
    return u'[' + FieldRef(dataset, field) + u']';
}

namespace {

// The band's last text object: a new field takes its look, so a column added to a ruled list
// is ruled and sized like its neighbours.
const TReportText* styleOf(const TReportBand& band, int* height) {
    for (auto it = band.objects.rbegin(); it != band.objects.rend(); ++it)
        if (const auto* t = std::get_if<TReportText>(&it->data)) {
            *height = std::abs(it->h);
            return t;
        }
    return nullptr;
}

// The name is unique only against objects already in doc, so the caller must insert this object
// before building another one.
TReportObject textObject(const TReportDoc& doc, const TReportBand& band, const QString& text,
                         const QString& caption, int widthChars) {
    TReportObject o;
    o.name = NewName(doc, ObjectPrefix(TReportObject::Text));
    int h = 0;
    TReportText t;
    if (const TReportText* style = styleOf(band, &h)) {
        t = *style;
        // The neighbour's look is copied but its display format is not, since the new object shows
        // a different value.
        t.format.clear();
    } else {
        h = 60;
        t.vAlign = TVAlign::VCenter;
    }
    t.text = text;
    const TFontSpec style = ReportFontSpec(t.font);
    // Wide enough for the caption and for the field's usual width, within reason: a list's
    // display width is often the column's whole size (50 for a telephone number).
    const double sample = std::max(TextWidth(style, caption), TextWidth(style, QString(std::clamp(widthChars, 4, 16), QLatin1Char('0'))));
    o.w = std::clamp(int(std::ceil(sample)) + 20, 150, 1200);
    o.h = std::max(h, int(std::ceil(LineHeight(style))) + 10);
    o.data = std::move(t);
    return o;
}

// Dropped into a gap of a row of cells, a new object ends where the next cell starts, so it
// does not cover it; a gap narrower than 1 cm is the user's to sort out.
void fitBeforeNext(const TReportBand& band, TReportObject& o) {
    int next = INT_MAX;
    for (const TReportObject& other : band.objects) {
        const QRect r = ObjectRect(other);
        // Only objects overlapping vertically and starting at or right of o.x count. For example,
        // o.x=200 and w=400 with a neighbour at 500 gives w=300. A neighbour at 250 is only 50
        // away, so the width stays as it is.
        if (r.y() < o.y + o.h && o.y < r.y() + r.height() && r.x() >= o.x) next = std::min(next, r.x());
    }
    if (next != INT_MAX && next - o.x >= 100) o.w = std::min(o.w, next - o.x);
}

} // namespace

QStringList AddFieldObject(TReportDoc& doc, const QString& bandName, int x, int y,
                           const QString& dataset, const TDesignField& field) {
    TReportBand* band = FindBand(doc, bandName);
    if (!band) throw AppError(QStringLiteral("没有带区 \"%1\"").arg(bandName));
    // A field without a caption is labelled with its name.
    const QString caption = field.caption.isEmpty() ? field.name : field.caption;
    TReportObject o = textObject(doc, *band, FieldExpression(dataset, field.name), caption, field.width);
    o.x = clampPos(x);
    o.y = clampPos(y);
    fitBeforeNext(*band, o);
    // A field dropped low in a band makes the band tall enough to print it.
    band->height = std::max(band->height, o.y + o.h);
    QStringList made{o.name};
    // x and width are saved before o is moved into the band, because the caption is lined up with
    // them.
    const int ox = o.x, ow = o.w;
    band->objects.push_back(std::move(o));
    // Only a master data band gets a caption in the column header.
    if (band->kind != TBandKind::MasterData) return made;

    TReportPage* page = nullptr;
    for (TReportPage& p : doc.pages)
        for (TReportBand& b : p.bands)
            if (&b == band) page = &p;
    TReportBand* header = nullptr;
    // When the page has several column headers, the last one gets the caption.
    for (TReportBand& b : page->bands)
        if (b.kind == TBandKind::ColumnHeader) header = &b;
    if (!header) {
        // Adding moves the page's bands, so the header is looked up again by name.
        const QString name = AddBand(doc, TBandKind::ColumnHeader);
        header = FindBand(doc, name);
        header->height = 70;
    }
    QString text = caption;
    text.replace(QLatin1Char('['), QStringLiteral("[["));
    text.replace(QLatin1Char(']'), QStringLiteral("]]"));
    TReportObject c = textObject(doc, *header, text, caption, field.width);
    // styleOf sets c.h to its neighbour's height when the header already has text. A header with
    // no text yet gets a bold, centred caption whose height is at least 60 but no taller than the
    // header.
    if (!styleOf(*header, &c.h)) {
        auto& t = std::get<TReportText>(c.data);
        t.font.bold = true;
        t.hAlign = THAlign::Center;
        c.h = std::min(header->height, std::max(c.h, 60));
    }
    c.x = ox;
    c.w = ow;
    // The caption sits at the header's bottom edge, directly above the field, and at the top when
    // it is taller than the header.
    c.y = std::max(0, header->height - c.h);
    made << c.name;
    header->objects.push_back(std::move(c));
    return made;
}

QString AddValueObject(TReportDoc& doc, const QString& bandName, int x, int y, const QString& value) {
    TReportBand* band = FindBand(doc, bandName);
    if (!band) throw AppError(QStringLiteral("没有带区 \"%1\"").arg(bandName));
    // The value is wrapped in brackets, and its width is sized as for 10 characters. Unlike a
    // field, it is not fitted before a neighbour and gets no column caption.
    TReportObject o = textObject(doc, *band, QStringLiteral("[%1]").arg(value), value, 10);
    o.x = clampPos(x);
    o.y = clampPos(y);
    band->height = std::max(band->height, o.y + o.h);
    const QString name = o.name;
    band->objects.push_back(std::move(o));
    return name;
}

int SnapToGrid(int v, int grid) {
    if (grid <= 0) return v;
    // r is the non-negative remainder even for negative v, and halves round up. With grid 10, 14
    // gives 10, 15 gives 20 and -14 gives -10. A grid of 0 or less leaves v unchanged.
    const int r = ((v % grid) + grid) % grid;
    return r * 2 < grid ? v - r : v - r + grid;
}

TSnapResult SnapRect(const QRect& moving, const QList<QRect>& others, const QRect& bandRect,
                     int grid, int tolerance) {
    TSnapResult res;
    QList<QRect> targets = others;
    targets << bandRect;
    // Along one axis: the closest of the moving box's start, centre and end to any target's.
    auto axis = [&](bool horizontal) -> std::pair<int, QList<QLine>> {
        auto lines = [&](const QRect& r) {
            const int s = horizontal ? r.x() : r.y();
            const int e = s + (horizontal ? r.width() : r.height());
            return std::array<int, 3>{s, (s + e) / 2, e};
        };
        const auto mine = lines(moving);
        int best = tolerance + 1;
        int shift = 0;
        for (const QRect& t : targets)
            for (int theirs : lines(t))
                for (int m : mine)
                    if (std::abs(theirs - m) < best) {
                        best = std::abs(theirs - m);
                        shift = theirs - m;
                    }
        QList<QLine> guides;
        // With nothing within tolerance, the start snaps to the grid instead and no guide is
        // drawn.
        if (best > tolerance) {
            const int start = horizontal ? moving.x() : moving.y();
            return {SnapToGrid(start, grid) - start, guides};
        }
        // A guide is drawn for every moving line that, after the shift, falls exactly on a target
        // line, spanning both boxes.
        for (int m : mine) {
            const int at = m + shift;
            for (const QRect& t : targets)
                for (int theirs : lines(t)) {
                    if (theirs != at) continue;
                    // A guide from the target to the moving box, across both.
                    const QRect span = t.united(moving.translated(horizontal ? shift : 0, horizontal ? 0 : shift));
                    guides << (horizontal ? QLine(at, span.top(), at, span.y() + span.height())
                                          : QLine(span.left(), at, span.x() + span.width(), at));
                }
        }
        return {shift, guides};
    };
    auto [dx, gx] = axis(true);
    auto [dy, gy] = axis(false);
    res.dx = dx;
    res.dy = dy;
    res.guides = gx + gy;
    return res;
}

// Copies the named objects into one band, Clipboard, on the first page of a new document. Names
// not found are skipped. The band's height covers the lowest copied object.
QByteArray CopyObjects(const TReportDoc& doc, const QStringList& names) {
    TReportDoc clip;
    TReportBand band;
    band.name = QStringLiteral("Clipboard");
    for (const QString& n : names)
        if (const TReportObject* o = FindObject(doc, n)) {
            band.objects.push_back(*o);
            band.height = std::max(band.height, ObjectRect(*o).bottom() + 1);
        }
    clip.pages.front().bands.push_back(std::move(band));
    return SaveReport(clip);
}

QStringList PasteObjects(TReportDoc& doc, const QString& bandName, const QByteArray& bytes, int dx, int dy) {
    // Throws AppError when the band does not exist.
    if (!FindBand(doc, bandName)) throw AppError(QStringLiteral("没有带区 \"%1\"").arg(bandName));
    const TReportDoc clip = LoadReport(bytes);
    QStringList made;
    for (const TReportPage& page : clip.pages)
        for (const TReportBand& b : page.bands)
            for (TReportObject o : b.objects) {
                // A name still free is kept: pasting into another design keeps what the
                // user called the object.
                if (AllNames(doc).contains(o.name)) o.name = NewName(doc, ObjectPrefix(o.kind()));
                o.x = std::clamp(o.x + dx, -kMax, kMax);
                o.y = std::clamp(o.y + dy, -kMax, kMax);
                FindBand(doc, bandName)->objects.push_back(o);
                made << o.name;
            }
    // The offsets were clamped only to ±kMax. This zero move clamps each pasted box's corner into
    // 0..kMax.
    MoveObjects(doc, made, 0, 0); // brings anything pasted off the band's corner back inside
    return made;
}
