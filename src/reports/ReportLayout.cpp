/*
 * Lays out a report design as finished pages. For each design page it sorts the bands by kind,
 * walks the master data set row by row with nested groups and linked detail sets, and places each
 * band's rendered items at a running vertical position. When a band does not fit, it starts a new
 * page. The Engine owns one row cursor per data set, a parsed template per object, and aggregate
 * accumulators that are reset by page, group or master-row scope; a Context lets expressions read
 * these. Texts that show the page total are recorded with a snapshot of rows and aggregates and
 * rendered again once every page exists.
 */
#include "reports/ReportLayout.h"

#include "data/Errors.h"
#include "data/MemDataSet.h"
#include "reports/ReportBarcode.h"
#include "reports/ReportExpr.h"
#include "reports/ReportText.h"

#include <QHash>

#include <map>
#include <memory>

namespace {

// Applied on both sides: line breaking gets the width minus 2 × 10, so a text 200 wide has 180 for
// its lines.
constexpr int kTextPadding = 10; // 1 mm between a text and its frame

// ---- data access -------------------------------------------------------------------------

struct DataSetState {
    TReportDataSet def;
    // Taken once at construction; 0 when the data set is missing or inactive.
    int rows = 0;
    int current = -1; // view row the expressions read; -1: none (fields read as null)
    // Caches every name asked for, including misses stored as -1.
    QHash<QString, int> fieldIndex;
    // detail sets: master key text -> view rows
    QHash<QString, QList<int>> index;
    // The index is built once, on first use, and covers all rows; later master moves only look it
    // up.
    bool indexed = false;

    // A name is resolved through findField once; after that it comes from fieldIndex. An unknown
    // name, or a set without a data source, caches -1.
    int field(const QString& name) {
        auto it = fieldIndex.find(name);
        if (it != fieldIndex.end()) return *it;
        const TField* f = def.ds ? def.ds->findField(name) : nullptr;
        const int i = f ? f->index() : -1;
        fieldIndex.insert(name, i);
        return i;
    }
    // Returns an invalid QVariant for an unknown field or a cursor outside 0..rows-1, so
    // expressions see null rather than failing.
    QVariant value(const QString& name) {
        const int col = field(name);
        if (col < 0 || current < 0 || current >= rows) return {};
        return def.ds->cellValue(current, col);
    }
};

// Turns a key into text so master and detail rows can be matched. Whole doubles below 1e15 lose
// their fraction: 42.0 becomes "42" and matches an integer key 42, while 42.5 stays "42.5". Null
// or invalid values give an empty string.
QString keyText(const QVariant& v) {
    if (!v.isValid() || v.isNull()) return QString();
    if (v.typeId() == QMetaType::Double) {
        const double d = v.toDouble();
        if (d == std::floor(d) && std::abs(d) < 1e15) return QString::number(qint64(d));
    }
    return v.toString();
}

// One aggregate of one text object, with the band events that start it again.
struct Aggregate {
    TAggregateRef ref;
    // Holds the running value; resetScope clears it and accumulate feeds it.
    std::unique_ptr<TAggregateAccumulator> acc;
    // Report scope is never passed to resetScope, so report aggregates run across the whole
    // layout.
    enum class Scope { Report, Page, Group, MasterRow } scope = Scope::Report;
    int group = -1; // Scope::Group: the group's index
};

// Per-design-object cache in objects_, keyed by the object's address and reused for every render
// of that object.
struct ObjectState {
    TTextTemplate tmpl;
    bool parsed = false;
    bool usesTotalPages = false;
    // A slot stays null when no collected reference carries its id. Barcode states leave this list
    // empty.
    std::vector<Aggregate*> aggregates; // by the template's aggregate ids
};

class Engine;

// Answers the evaluator's questions from the engine's current cursors, variables and aggregates.
class Context : public TEvalContext {
public:
    explicit Context(Engine& e) : e_(e) {}
    QVariant fieldValue(const QString& dataset, const QString& field) const override;
    bool hasField(const QString& dataset, const QString& field) const override;
    std::optional<QVariant> variable(const QString& name) const override;
    QVariant aggregateValue(int id) const override;
    int page() const override;
    int totalPages() const override;
    int line() const override { return line_; }
    QDateTime now() const override;

    // The object whose aggregates aggregateValue reads. It is null while group conditions and
    // aggregate arguments are evaluated, so aggregates read as empty there.
    const ObjectState* object = nullptr;
    // The 1-based row number within the current master or detail loop.
    int line_ = 0;
    // Set when re-rendering a page total at the end: the values the text saw the first time.
    const std::vector<QVariant>* savedAggregates = nullptr;
    // Non-zero only inside finishTotals; 0 means page() and totalPages() use live values.
    int savedPage = 0;
    int finalTotal = 0;

private:
    Engine& e_;
};

// A text whose page count is written in once the layout is complete.
struct PendingTotal {
    // Points into objects_, which lives as long as the engine, so it is still valid in
    // finishTotals.
    const ObjectState* object;
    QString format;
    int pageNumber;
    int line;
    std::map<QString, int> rows; // data set -> current row
    std::vector<QVariant> aggregates;
};

class Engine {
public:
    // Data sets are keyed by their lowercased name, so lookups ignore case. A later set with the
    // same lowercased name replaces the earlier one in sets_, while setsOwned_ keeps both alive.
    Engine(const TReportDoc& doc, const TReportData& data,
           const std::function<bool(const TLaidOutPage&)>& onPage)
        : doc_(doc), data_(data), onPage_(onPage), ctx_(*this) {
        for (const TReportDataSet& d : data.dataSets) {
            auto s = std::make_unique<DataSetState>();
            s->def = d;
            s->rows = d.ds && d.ds->active() ? d.ds->recordCount() : 0;
            sets_.insert(d.name.toLower(), s.get());
            setsOwned_.push_back(std::move(s));
        }
    }

    // Design pages run in order, each starting on a fresh page. After the callback stops the run,
    // the remaining design pages are skipped, but totals on the pages already made are still
    // filled in.
    QList<TLaidOutPage> run() {
        for (const TReportPage& page : doc_.pages) {
            if (stopped_) break;
            runPage(page);
        }
        finishTotals();
        return pages_;
    }

    // ---- context answers ----
    DataSetState* set(const QString& name) const { return sets_.value(name.toLower(), nullptr); }
    std::optional<QString> variable(const QString& name) const {
        return data_.variable ? data_.variable(name) : std::nullopt;
    }
    // The page being built is one past the finished ones, so it is 1 while the first page fills.
    int pageNumber() const { return int(pages_.size()) + 1; }
    // During layout the total is only what exists so far; finishTotals supplies the final count
    // through Context::finalTotal.
    int pagesSoFar() const { return int(pages_.size()) + 1; }
    QDateTime now() const { return data_.now; }

private:
    friend class Context;

    // ---- one design page ----
    void runPage(const TReportPage& page) {
        page_ = &page;
        const TReportBand* title = nullptr;
        const TReportBand* summary = nullptr;
        const TReportBand* masterFooter = nullptr;
        const TReportBand* lastFooter = nullptr;
        pageHeader_ = pageFooter_ = columnHeader_ = nullptr;
        master_ = nullptr;
        details_.clear();
        detailFooters_.clear();
        groupHeaders_.clear();
        std::vector<const TReportBand*> groupFooters;
        // Only the first band of each single kind counts. Detail, detail footer and group bands
        // are collected in design order.
        for (const TReportBand& b : page.bands) {
            switch (b.kind) {
            case TBandKind::ReportTitle: if (!title) title = &b; break;
            case TBandKind::PageHeader: if (!pageHeader_) pageHeader_ = &b; break;
            case TBandKind::PageFooter: if (!pageFooter_) pageFooter_ = &b; break;
            case TBandKind::LastPageFooter: if (!lastFooter) lastFooter = &b; break;
            case TBandKind::ColumnHeader: if (!columnHeader_) columnHeader_ = &b; break;
            case TBandKind::Summary: if (!summary) summary = &b; break;
            case TBandKind::MasterData: if (!master_) master_ = &b; break;
            case TBandKind::MasterFooter: if (!masterFooter) masterFooter = &b; break;
            case TBandKind::DetailData: details_.push_back(&b); break;
            case TBandKind::DetailFooter: detailFooters_.push_back(&b); break;
            case TBandKind::GroupHeader: groupHeaders_.push_back(&b); break;
            case TBandKind::GroupFooter: groupFooters.push_back(&b); break;
            }
        }
        // Footers close groups inside out: the last footer belongs to the first header.
        groupFooters_.assign(groupHeaders_.size(), nullptr);
        for (std::size_t i = 0; i < groupFooters.size() && i < groupHeaders_.size(); ++i)
            groupFooters_[groupHeaders_.size() - 1 - i] = groupFooters[i];
        groupValues_.assign(groupHeaders_.size(), QString());
        groupOpen_.assign(groupHeaders_.size(), false);

        // Needs the band lists filled above: group indexes, the master and the first detail decide
        // each aggregate's scope and default data set.
        registerAggregates(page);
        // The first page of a design page reprints no column or group headers.
        startPage(true);
        if (title) place(*title);
        if (master_) {
            // While this is set, every new page repeats the column header.
            inData_ = true;
            if (columnHeader_) place(*columnHeader_);
            runMaster();
            inData_ = false;
            // Closes the groups still open, innermost first. runMaster has left the cursor on the
            // last row for their footers.
            for (int g = int(groupHeaders_.size()) - 1; g >= 0; --g) closeGroup(g);
            if (masterFooter) place(*masterFooter);
        } else if (columnHeader_) {
            place(*columnHeader_);
        }
        if (summary) place(*summary);
        // Example: with bottom_ 2700 and a footer 200 high, it is placed at 2500. If y_ is already
        // past 2500, it first moves to a new page.
        if (lastFooter) {
            // At the foot of the last page, above the page footer.
            const int h = bandHeightEstimate(*lastFooter);
            if (y_ + h > bottom_) newPage();
            y_ = bottom_ - h;
            place(*lastFooter);
        }
        endPage();
    }

    // A master with no data set runs once. A named but unknown set gives 0 rows.
    void runMaster() {
        DataSetState* ds = master_->dataset.isEmpty() ? nullptr : set(master_->dataset);
        const int rows = master_->dataset.isEmpty() ? 1 : (ds ? ds->rows : 0);
        for (int r = 0; r < rows && !stopped_; ++r) {
            if (ds) ds->current = r;
            // Groups: a changed value closes the inner groups and opens them again.
            for (std::size_t g = 0; g < groupHeaders_.size(); ++g) {
                const QString v = groupValue(*groupHeaders_[g]);
                if (!groupOpen_[g] || v != groupValues_[g]) {
                    // The closing footers still read the group's own last row.
                    if (ds && r > 0) ds->current = r - 1;
                    for (int inner = int(groupHeaders_.size()) - 1; inner >= int(g); --inner) closeGroup(inner);
                    if (ds) ds->current = r;
                    for (std::size_t k = g; k < groupHeaders_.size(); ++k) {
                        groupValues_[k] = groupValue(*groupHeaders_[k]);
                        openGroup(int(k));
                    }
                    break;
                }
            }
            // Row numbers shown to expressions start at 1.
            masterLine_ = r + 1;
            // Reset before accumulating, so detail-footer aggregates cover only this master row's
            // details.
            resetScope(Aggregate::Scope::MasterRow, -1);
            accumulate(master_->dataset);
            ctx_.line_ = masterLine_;
            // Kept together: the row with its detail rows starts a new page rather than
            // breaking, when they fit on one page at all.
            if (master_->keepTogether && y_ > bodyTop_) {
                const int need = masterBlockHeight();
                // Example: bodyTop_ 300, bottom_ 2700, y_ 2000, need 900. Since 2900 > 2700 and
                // 1200 <= 2700, the block moves to a new page.
                if (y_ + need > bottom_ && bodyTop_ + need <= bottom_) newPage();
            }
            place(*master_);
            // Details run in design order after each master row; index d also picks the detail
            // footer.
            for (std::size_t d = 0; d < details_.size(); ++d) runDetail(*details_[d], d);
        }
        if (ds) ds->current = rows > 0 ? rows - 1 : -1; // footers read the last row
    }

    // The master band and its details by their designed heights (growth aside).
    int masterBlockHeight() {
        int need = master_->height;
        for (std::size_t d = 0; d < details_.size(); ++d) {
            DataSetState* ds = set(details_[d]->dataset);
            if (!ds) continue;
            const int rows = int(detailRows(*ds).size());
            need += rows * details_[d]->height;
            if (rows > 0 && d < detailFooters_.size()) need += detailFooters_[d]->height;
        }
        return need;
    }

    // The line count restarts at 1 for each detail band.
    void runDetail(const TReportBand& band, std::size_t which) {
        DataSetState* ds = set(band.dataset);
        if (!ds) return;
        const QList<int> rows = detailRows(*ds);
        int line = 0;
        for (int r : rows) {
            if (stopped_) return;
            ds->current = r;
            accumulate(band.dataset);
            ctx_.line_ = ++line;
            place(band);
        }
        // A detail with no rows prints no footer.
        if (which < detailFooters_.size() && !rows.isEmpty()) place(*detailFooters_[which]);
        // Leaves the detail cursor off any row, so later reads of its fields give null.
        ds->current = -1;
    }

    // Without a complete master link, every row is returned each time. With a link, the rows whose
    // detail key matches the master's current key are returned. Example: detail keys 7, 7, 9 index
    // as "7"→[0,1] and "9"→[2], so a master on 7 gets rows 0 and 1.
    QList<int> detailRows(DataSetState& d) {
        if (d.def.master.isEmpty() || d.def.masterField.isEmpty() || d.def.detailField.isEmpty()) {
            QList<int> all;
            for (int i = 0; i < d.rows; ++i) all << i;
            return all;
        }
        DataSetState* m = set(d.def.master);
        // An unknown master set yields no detail rows.
        if (!m) return {};
        if (!d.indexed) {
            const int col = d.field(d.def.detailField);
            // An unknown detail field leaves the index empty, so every master finds no rows.
            if (col >= 0)
                for (int i = 0; i < d.rows; ++i) d.index[keyText(d.def.ds->cellValue(i, col))].append(i);
            d.indexed = true;
        }
        return d.index.value(keyText(m->value(d.def.masterField)));
    }

    // An empty condition gives an empty value, so the group opens once and never changes. A bare
    // condition is wrapped in brackets before parsing, so "Country" is parsed as "[Country]". The
    // parsed template is cached per header.
    QString groupValue(const TReportBand& header) {
        QString cond = header.condition.trimmed();
        if (cond.isEmpty()) return QString();
        if (!cond.startsWith(u'[')) cond = u'[' + cond + u']';
        auto& tmpl = conditionTemplates_[&header];
        if (!tmpl) tmpl = std::make_unique<TTextTemplate>(parse(cond, header.name));
        ctx_.object = nullptr;
        try {
            return RenderTemplate(*tmpl, ctx_, QString());
        } catch (const AppError& e) {
            return objectError(header.name, e);
        }
    }

    // Resetting on open makes the group's header and footer aggregates cover only this group's
    // rows.
    void openGroup(int g) {
        groupOpen_[std::size_t(g)] = true;
        resetScope(Aggregate::Scope::Group, g);
        // No group header alone at the foot of a page: it goes with the first row.
        const int need = bandHeightEstimate(*groupHeaders_[std::size_t(g)]) +
                         (master_ ? bandHeightEstimate(*master_) : 0);
        // Example: header 60 and master 40 need 100. At y_ 2650 with bottom_ 2700 the header moves
        // to a new page, unless the page holds only headers.
        if (y_ + need > bottom_ && y_ > bodyTop_) newPage();
        place(*groupHeaders_[std::size_t(g)]);
    }

    void closeGroup(int g) {
        // Does nothing for a group that is not open, so a group closed in runMaster is not closed
        // again at the end.
        if (!groupOpen_[std::size_t(g)]) return;
        groupOpen_[std::size_t(g)] = false;
        if (const TReportBand* f = groupFooters_[std::size_t(g)]) place(*f);
    }

    // ---- pages ----
    void startPage(bool first) {
        current_ = TLaidOutPage();
        current_.width = page_->width;
        current_.height = page_->height;
        top_ = page_->margins.top;
        y_ = top_;
        const int footer = pageFooter_ ? bandHeightEstimate(*pageFooter_) : 0;
        bottom_ = page_->height - page_->margins.bottom - footer;
        // Page aggregates restart before the page header renders.
        resetScope(Aggregate::Scope::Page, -1);
        if (pageHeader_) place(*pageHeader_);
        if (!first) {
            if (inData_ && columnHeader_) place(*columnHeader_);
            for (std::size_t g = 0; g < groupHeaders_.size(); ++g)
                if (groupOpen_[g] && groupHeaders_[g]->reprintOnEachPage) place(*groupHeaders_[g]);
        }
        // Set after the reprinted headers, so place can tell when a page holds nothing but
        // headers.
        bodyTop_ = y_;
    }

    // The footer sits at a fixed position above the bottom margin, whatever y_ is. A callback
    // returning false sets stopped_, which the row loops and run check.
    void endPage() {
        if (pageFooter_) {
            y_ = page_->height - page_->margins.bottom - bandHeightEstimate(*pageFooter_);
            placeAt(*pageFooter_, y_);
        }
        pages_.append(std::move(current_));
        if (onPage_ && !onPage_(pages_.last())) stopped_ = true;
    }

    void newPage() {
        endPage();
        startPage(false);
    }

    // ---- bands ----
    int bandHeightEstimate(const TReportBand& b) const { return b.height; }

    // build runs first so h includes growth. Example cut: bodyTop_ 300, bottom_ 2700, y_ 300, h
    // 3000 gives no new page and room 2400. Items wholly below 2700 are dropped, those crossing it
    // are clipped, a mark is added, and y_ ends at 2700.
    void place(const TReportBand& band) {
        std::vector<TPageItem> items;
        const int h = build(band, items);
        // A band that does not fit goes to the next page, unless this page holds nothing
        // but its headers yet (then it is cut: the layout always ends).
        if (y_ + h > bottom_ && y_ > bodyTop_) newPage();
        // Computed after a possible new page, so it is measured on the page the band lands on.
        const int room = bottom_ - y_;
        const bool cut = h > room;
        for (TPageItem& it : items) {
            // From band coordinates to page coordinates.
            it.rect.translate(page_->margins.left, y_);
            if (cut && it.rect.bottom() > bottom_) {
                // A band taller than a whole page is cut at the foot; the layout goes on.
                if (it.rect.top() >= bottom_) continue;
                it.rect.setBottom(bottom_);
            }
            current_.items.push_back(std::move(it));
        }
        if (cut) current_.items.push_back(cutMark(band));
        y_ += cut ? room : h;
    }

    // Says where a band too tall for any page was cut, so the reader knows something is missing.
    TPageItem cutMark(const TReportBand& band) const {
        TPageItem mark;
        mark.name = band.name;
        mark.font.size = 7.5;
        mark.color = QColor(200, 0, 0);
        mark.align = Qt::AlignRight | Qt::AlignBottom;
        mark.lineHeight = LineHeight(mark.font);
        const int h = int(std::ceil(mark.lineHeight));
        mark.rect = QRect(page_->margins.left, bottom_ - h, page_->width - page_->margins.left - page_->margins.right, h);
        mark.lines = {QStringLiteral("（此栏高于一页，以下内容未能打印）")};
        return mark;
    }

    // No fit test, no cutting, and y_ is not advanced; it is used for the page footer's fixed
    // slot.
    void placeAt(const TReportBand& band, int y) {
        std::vector<TPageItem> items;
        build(band, items);
        for (TPageItem& it : items) {
            it.rect.translate(page_->margins.left, y);
            current_.items.push_back(std::move(it));
        }
    }

    // The band's items relative to its top left, grown texts pushing what lies below them
    // down and stretching the cells of their row; returns the band's height.
    int build(const TReportBand& band, std::vector<TPageItem>& items) {
        struct Placed {
            const TReportObject* o;
            TPageItem item;
            int growth = 0;
        };
        std::vector<Placed> placed;
        placed.reserve(band.objects.size());
        for (const TReportObject& o : band.objects) {
            Placed p{&o, makeItem(band, o)};
            p.growth = p.item.rect.height() - o.h;
            placed.push_back(std::move(p));
        }
        // Cells of a ruled row (same top and height) grow together.
        for (Placed& a : placed) {
            if (a.growth <= 0) continue;
            for (Placed& b : placed)
                if (b.o->y == a.o->y && b.o->h == a.o->h && b.growth < a.growth) {
                    b.growth = a.growth;
                    b.item.rect.setHeight(b.o->h + a.growth);
                }
        }
        int grown = 0;
        for (Placed& p : placed) {
            int shift = 0;
            for (const Placed& q : placed)
                if (q.growth > 0 && q.o->y + q.o->h <= p.o->y) shift = std::max(shift, q.growth);
            p.item.rect.translate(0, shift);
            grown = std::max(grown, shift + std::max(0, p.growth));
        }
        // The designed height plus the deepest shift-and-growth of any object.
        const int height = band.height + grown;
        for (Placed& p : placed) items.push_back(std::move(p.item));
        return height;
    }

    // Returns a rect in band coordinates; only text can change its height here.
    TPageItem makeItem(const TReportBand& band, const TReportObject& o) {
        TPageItem it;
        it.name = o.name;
        it.rect = QRect(o.x, o.y, o.w, o.h);
        switch (o.kind()) {
        case TReportObject::Text: {
            const auto& t = std::get<TReportText>(o.data);
            ObjectState& st = objectState(band, o, t);
            it.kind = TPageItem::Kind::Text;
            it.font = ReportFontSpec(t.font);
            it.align = ReportTextAlign(t);
            it.color = QColor::fromRgba(t.color);
            if (t.fill) it.fill = QColor::fromRgba(*t.fill);
            it.frame = (t.frameLeft ? unsigned(FrameLeft) : 0u) | (t.frameTop ? unsigned(FrameTop) : 0u) |
                       (t.frameRight ? unsigned(FrameRight) : 0u) | (t.frameBottom ? unsigned(FrameBottom) : 0u);
            it.penWidth = std::max(1, t.frameWidth);
            it.padding = kTextPadding;
            ctx_.object = &st;
            QString text;
            try {
                text = RenderTemplate(st.tmpl, ctx_, t.format);
                // A template made of one expression also keeps its raw value next to the formatted
                // text.
                if (st.tmpl.parts.size() == 1 && st.tmpl.parts[0].expr)
                    it.value = Evaluate(*st.tmpl.parts[0].expr, ctx_);
            } catch (const AppError& e) {
                text = objectError(o.name, e);
            }
            const double lh = LineHeight(it.font);
            it.lineHeight = lh;
            it.lines = BreakLines(it.font, text, o.w - 2 * kTextPadding, t.wordWrap);
            // Only grows: for a line height of 45.5 and 3 lines, the need is ceil(136.5) = 137,
            // used only if above o.h.
            if (t.canGrow) {
                const int need = int(std::ceil(lh * it.lines.size()));
                if (need > o.h) it.rect.setHeight(need);
            }
            // Snapshots every cursor and this text's aggregate values, so finishTotals can render
            // it again as it was. pendingTotal indexes pending_.
            if (st.usesTotalPages) {
                PendingTotal p;
                p.object = &st;
                p.format = t.format;
                p.pageNumber = pageNumber();
                p.line = ctx_.line_;
                for (auto it2 = sets_.begin(); it2 != sets_.end(); ++it2) p.rows[it2.key()] = it2.value()->current;
                // A slot without an aggregate is stored as an invalid value.
                for (Aggregate* a : st.aggregates) p.aggregates.push_back(a ? a->acc->value() : QVariant());
                it.pendingTotal = int(pending_.size());
                pending_.push_back(std::move(p));
            }
            ctx_.object = nullptr;
            break;
        }
        case TReportObject::Line: {
            const auto& l = std::get<TReportLine>(o.data);
            it.kind = TPageItem::Kind::Line;
            it.penWidth = std::max(1, l.lineWidth);
            it.color = QColor::fromRgba(l.color);
            break;
        }
        case TReportObject::Rect: {
            const auto& r = std::get<TReportRect>(o.data);
            it.kind = TPageItem::Kind::Rect;
            it.penWidth = r.lineWidth;
            it.color = QColor::fromRgba(r.color);
            if (r.fill) it.fill = QColor::fromRgba(*r.fill);
            break;
        }
        case TReportObject::Picture: {
            const auto& p = std::get<TReportPicture>(o.data);
            it.kind = TPageItem::Kind::Picture;
            it.picture = p.image;
            break;
        }
        case TReportObject::Barcode: {
            const auto& b = std::get<TReportBarcode>(o.data);
            it.kind = TPageItem::Kind::Vector;
            it.color = QColor::fromRgba(b.color);
            ObjectState& st = barcodeState(band, o, b);
            QString data;
            try {
                ctx_.object = &st;
                data = RenderTemplate(st.tmpl, ctx_, QString());
                ctx_.object = nullptr;
            } catch (const AppError& e) {
                ctx_.object = nullptr;
                data = objectError(o.name, e);
            }
            QString error;
            it.path = BarcodePath(BarcodeTypeName(b.type), data, QSizeF(o.w, o.h), true, &error);
            // Empty data gives an empty vector item; only failed non-empty data falls back to
            // text.
            if (it.path.isEmpty() && !data.isEmpty()) {
                // A code that cannot be made prints its data instead of stopping the run.
                it.kind = TPageItem::Kind::Text;
                it.lines = {data};
            }
            break;
        }
        }
        return it;
    }

    // A parse error becomes one literal part carrying the message, or throws through objectError.
    TTextTemplate parse(const QString& text, const QString& objectName) {
        try {
            return ParseTemplate(text);
        } catch (const AppError& e) {
            TTextTemplate shown;
            shown.parts.push_back(TTemplatePart{objectError(objectName, e), nullptr, QString(), 0});
            return shown;
        }
    }

    // The error of an object's expression: the run stops with it, or in the designer's preview
    // the object prints it.
    QString objectError(const QString& objectName, const AppError& e) const {
        const QString message = QStringLiteral("报表对象 %1: %2").arg(objectName, e.message());
        if (!data_.errorsAsText) throw AppError(message);
        return message;
    }

    // Parsed once per object; the band argument is not used.
    ObjectState& objectState(const TReportBand&, const TReportObject& o, const TReportText& t) {
        auto& st = objects_[&o];
        if (!st) {
            st = std::make_unique<ObjectState>();
            st->tmpl = parse(t.text, o.name);
            st->usesTotalPages = TemplateUsesTotalPages(st->tmpl);
        }
        return *st;
    }

    // Shares objects_ with texts. usesTotalPages stays false, so barcodes never become pending
    // totals.
    ObjectState& barcodeState(const TReportBand&, const TReportObject& o, const TReportBarcode& b) {
        auto& st = objects_[&o];
        if (!st) {
            st = std::make_unique<ObjectState>();
            st->tmpl = parse(b.data, o.name);
        }
        return *st;
    }

    // ---- aggregates ----
    void registerAggregates(const TReportPage& page) {
        for (const TReportBand& b : page.bands) {
            Aggregate::Scope scope = Aggregate::Scope::Report;
            int group = -1;
            switch (b.kind) {
            case TBandKind::PageFooter: case TBandKind::PageHeader: scope = Aggregate::Scope::Page; break;
            case TBandKind::GroupFooter: case TBandKind::GroupHeader: {
                scope = Aggregate::Scope::Group;
                if (b.kind == TBandKind::GroupHeader) {
                    for (std::size_t g = 0; g < groupHeaders_.size(); ++g) if (groupHeaders_[g] == &b) group = int(g);
                } else {
                    for (std::size_t g = 0; g < groupFooters_.size(); ++g) if (groupFooters_[g] == &b) group = int(g);
                }
                break;
            }
            case TBandKind::DetailFooter: scope = Aggregate::Scope::MasterRow; break;
            default: break;
            }
            for (const TReportObject& o : b.objects) {
                if (o.kind() != TReportObject::Text) continue;
                ObjectState& st = objectState(b, o, std::get<TReportText>(o.data));
                const std::vector<TAggregateRef> refs = CollectAggregates(st.tmpl);
                st.aggregates.assign(std::size_t(st.tmpl.aggregateCount), nullptr);
                for (const TAggregateRef& r : refs) {
                    auto a = std::make_unique<Aggregate>();
                    a->ref = r;
                    a->acc = std::make_unique<TAggregateAccumulator>(r.func);
                    a->scope = scope;
                    a->group = group;
                    if (r.dataset.isEmpty()) a->ref.dataset = b.kind == TBandKind::DetailFooter && !details_.empty()
                                                                  ? details_.front()->dataset.toLower()
                                                                  : (master_ ? master_->dataset.toLower() : QString());
                    // An id outside the template's count is kept in aggregates_ but has no slot to
                    // read it.
                    if (r.id >= 0 && std::size_t(r.id) < st.aggregates.size()) st.aggregates[std::size_t(r.id)] = a.get();
                    aggregates_.push_back(std::move(a));
                }
            }
        }
    }

    // The group index is compared only for Group scope.
    void resetScope(Aggregate::Scope scope, int group) {
        for (auto& a : aggregates_)
            if (a->scope == scope && (scope != Aggregate::Scope::Group || a->group == group)) a->acc->reset();
    }

    // Feeds every aggregate bound to this data set with the current row. One without an argument
    // only counts the row. An argument is evaluated with no object, so aggregates inside it read
    // as empty.
    void accumulate(const QString& dataset) {
        const QString ds = dataset.toLower();
        for (auto& a : aggregates_) {
            if (a->ref.dataset != ds) continue;
            if (!a->ref.argument) {
                a->acc->addRow();
                continue;
            }
            ctx_.object = nullptr;
            a->acc->add(Evaluate(*a->ref.argument, ctx_));
        }
    }

    // ---- page totals ----
    void finishTotals() {
        if (pending_.empty()) return;
        // Find each pending text on its page (in order of appearance).
        const int total = int(pages_.size());
        for (int p = 0; p < pages_.size(); ++p) {
            TLaidOutPage& page = pages_[p];
            for (TPageItem& it : page.items) {
                if (it.pendingTotal < 0) continue;
                const PendingTotal& pt = pending_[std::size_t(it.pendingTotal)];
                std::map<QString, int> saved;
                for (auto s = sets_.begin(); s != sets_.end(); ++s) {
                    saved[s.key()] = s.value()->current;
                    const auto f = pt.rows.find(s.key());
                    s.value()->current = f == pt.rows.end() ? -1 : f->second;
                }
                ctx_.object = pt.object;
                ctx_.savedAggregates = &pt.aggregates;
                ctx_.savedPage = pt.pageNumber;
                ctx_.finalTotal = total;
                ctx_.line_ = pt.line;
                const QString text = RenderTemplate(pt.object->tmpl, ctx_, pt.format);
                ctx_.savedAggregates = nullptr;
                ctx_.savedPage = 0;
                ctx_.finalTotal = 0;
                ctx_.object = nullptr;
                for (auto s = sets_.begin(); s != sets_.end(); ++s) s.value()->current = saved[s.key()];
                it.lines = BreakLines(it.font, text, it.rect.width() - 2 * it.padding, true);
                it.pendingTotal = -1;
            }
        }
    }

    // Both references must outlive the engine; LayoutReport keeps the engine local to one call.
    const TReportDoc& doc_;
    const TReportData& data_;
    std::function<bool(const TLaidOutPage&)> onPage_;
    Context ctx_;
    std::vector<std::unique_ptr<DataSetState>> setsOwned_;
    QHash<QString, DataSetState*> sets_;
    // Keyed by the design object's address, so the document must not move objects during a run.
    std::map<const TReportObject*, std::unique_ptr<ObjectState>> objects_;
    std::map<const TReportBand*, std::unique_ptr<TTextTemplate>> conditionTemplates_;
    std::vector<std::unique_ptr<Aggregate>> aggregates_;
    std::vector<PendingTotal> pending_;

    const TReportPage* page_ = nullptr;
    const TReportBand* pageHeader_ = nullptr;
    const TReportBand* pageFooter_ = nullptr;
    const TReportBand* columnHeader_ = nullptr;
    const TReportBand* master_ = nullptr;
    // detailFooters_ pair with details_ by position, and groupFooters_ with groupHeaders_ by
    // index.
    std::vector<const TReportBand*> details_, detailFooters_, groupHeaders_, groupFooters_;
    std::vector<QString> groupValues_;
    std::vector<bool> groupOpen_;
    bool inData_ = false;
    int masterLine_ = 0;

    TLaidOutPage current_;
    QList<TLaidOutPage> pages_;
    // In page coordinates: y_ is where the next band starts, bodyTop_ is the first position below
    // the headers, and bottom_ is the last usable position above the page footer.
    int top_ = 0, y_ = 0, bottom_ = 0, bodyTop_ = 0;
    bool stopped_ = false;
};

// The data set "u" names variables: a known one gives its value, an unknown one gives the field
// name. Other names go through the case-insensitive set lookup.
QVariant Context::fieldValue(const QString& dataset, const QString& field) const {
    if (dataset.compare(QLatin1String("u"), Qt::CaseInsensitive) == 0) {
        const std::optional<QString> v = e_.variable(field);
        return v ? *v : field; // a field of "u" it does not know prints its own name
    }
    DataSetState* s = e_.set(dataset);
    return s ? s->value(field) : QVariant();
}

bool Context::hasField(const QString& dataset, const QString& field) const {
    // Every field of "u" counts as present.
    if (dataset.compare(QLatin1String("u"), Qt::CaseInsensitive) == 0) return true;
    DataSetState* s = e_.set(dataset);
    return s && s->field(field) >= 0;
}

// An unknown name gives the name itself, so this never returns nullopt.
std::optional<QVariant> Context::variable(const QString& name) const {
    const std::optional<QString> v = e_.variable(name);
    return v ? QVariant(*v) : QVariant(name);
}

QVariant Context::aggregateValue(int id) const {
    // During finishTotals the snapshot taken at first render answers instead of the live
    // accumulators.
    if (savedAggregates) return id >= 0 && std::size_t(id) < savedAggregates->size() ? (*savedAggregates)[std::size_t(id)] : QVariant();
    if (!object || id < 0 || std::size_t(id) >= object->aggregates.size() || !object->aggregates[std::size_t(id)])
        return {};
    return object->aggregates[std::size_t(id)]->acc->value();
}

int Context::page() const { return savedPage > 0 ? savedPage : e_.pageNumber(); }
int Context::totalPages() const { return finalTotal > 0 ? finalTotal : e_.pagesSoFar(); }
QDateTime Context::now() const { return e_.now(); }

} // namespace

// The size is stored in hundredths: 1000 gives 10.0.
TFontSpec ReportFontSpec(const TReportFont& f) {
    TFontSpec s;
    s.family = f.family;
    s.size = f.size / 100.0;
    s.bold = f.bold;
    s.italic = f.italic;
    s.underline = f.underline;
    return s;
}

// Defaults to left and top when no other alignment is set.
Qt::Alignment ReportTextAlign(const TReportText& t) {
    Qt::Alignment a = Qt::AlignLeft;
    if (t.hAlign == THAlign::Center) a = Qt::AlignHCenter;
    else if (t.hAlign == THAlign::Right) a = Qt::AlignRight;
    if (t.vAlign == TVAlign::VCenter) a |= Qt::AlignVCenter;
    else if (t.vAlign == TVAlign::Bottom) a |= Qt::AlignBottom;
    else a |= Qt::AlignTop;
    return a;
}

QList<TLaidOutPage> LayoutReport(const TReportDoc& doc, const TReportData& data,
                                 const std::function<bool(const TLaidOutPage&)>& onPage) {
    // A new engine per call, so no cursors, caches or aggregates carry over between layouts.
    Engine engine(doc, data, onPage);
    return engine.run();
}
