// The view of a data set: physical row numbers after the master-detail restriction, the filter
// and the sort. Rebuilt as a whole whenever one of them changes.
#include "data/MemDataSet_p.h"

#include "data/Errors.h"

#include <algorithm>
#include <numeric>
#include <string_view>

using namespace memds;

namespace {

std::uint64_t hashBytes(std::string_view s) {
    std::uint64_t h = 1469598103934665603ull;
    for (const char c : s) {
        h ^= std::uint8_t(c);
        h *= 1099511628211ull;
    }
    return h;
}

// Keys of the master-detail index: equal values give equal keys; texts compare exactly.
std::uint64_t indexKey(FieldKind kind, const CellRef& c) {
    switch (kind) {
    case FieldKind::Float:
        return orderOfDouble(asDouble(c.word));
    case FieldKind::Boolean:
        return c.word != 0;
    case FieldKind::Variant:
        return 0;
    default:
        return isTextKind(kind) ? hashBytes(c.bytes) : c.word;
    }
}

} // namespace

// ---- filter and sort ----

std::unique_ptr<FilterNode> MemDataSet::Impl::compile(const QString& text) const {
    std::vector<FilterField> ff;
    ff.reserve(fields.size());
    for (std::size_t i = 0; i < fields.size(); ++i)
        ff.push_back({fields[i]->fieldName(), fields[i]->kind(), &cols[i]});
    return compileFilter(text, ff);
}

// "A ASC, B DESC"; a blank after DESC and blanks around commas are fine.
std::vector<SortKey> MemDataSet::Impl::parseSort(const QString& text) const {
    std::vector<SortKey> keys;
    for (const QString& part : text.split(u',')) {
        QString item = part.trimmed();
        if (item.isEmpty()) continue;
        bool desc = false;
        const qsizetype sp = item.lastIndexOf(u' ');
        if (sp > 0) {
            const QString dir = item.mid(sp + 1);
            if (dir.compare(QLatin1String("DESC"), Qt::CaseInsensitive) == 0) {
                desc = true;
                item = item.left(sp).trimmed();
            } else if (dir.compare(QLatin1String("ASC"), Qt::CaseInsensitive) == 0) {
                item = item.left(sp).trimmed();
            }
        }
        if (item.size() >= 2 && item.front() == u'[' && item.back() == u']')
            item = item.mid(1, item.size() - 2);
        const TField* f = q->fieldByName(item);
        keys.push_back({f->index(), desc});
    }
    return keys;
}

// ---- master-detail ----

void MemDataSet::Impl::buildIndex(int col) {
    const Column& c = cols[std::size_t(col)];
    index.pairs.clear();
    index.pairs.reserve(nrows);
    for (std::size_t r = 0; r < nrows; ++r)
        if (!c.isNull(r)) index.pairs.push_back({indexKey(c.kind, cellAt(c, r)), std::uint32_t(r)});
    sortKeyRows(index.pairs.data(), index.pairs.size());
    index.col = col;
    index.builtRows = nrows;
    index.valid = true;
}

std::vector<std::uint32_t> MemDataSet::Impl::detailRows() {
    std::vector<std::uint32_t> out;
    MemDataSet* m = link.master;
    if (!m || !m->active() || m->d->pos < 0) return out;
    const TField* mf = m->findField(link.masterField);
    const TField* df = q->findField(link.detailField);
    if (!mf || !df) return out;
    const Column& mc = m->d->cols[std::size_t(mf->index())];
    const CellRef mcell = cellAt(mc, std::size_t(m->d->currentPhysical()));
    BufCell key;
    try {
        key = toCell(df->kind(), cellVariant(mf->kind(), mcell), df->fieldName());
    } catch (const AppError&) {
        return out; // a master value the detail column cannot hold matches nothing
    }
    if (key.null) return out;
    const CellRef kref = key.ref();
    const int col = df->index();
    const Column& c = cols[std::size_t(col)];
    std::size_t scanFrom = 0;
    if (c.kind != FieldKind::Variant) {
        if (!index.valid || index.col != col || nrows - index.builtRows > 4096) buildIndex(col);
        const std::uint64_t k = indexKey(c.kind, kref);
        auto lo = std::lower_bound(index.pairs.begin(), index.pairs.end(), k,
                                   [](const KeyRow& p, std::uint64_t v) { return p.key < v; });
        for (; lo != index.pairs.end() && lo->key == k; ++lo)
            if (!isDead(lo->row) && sameValue(c.kind, cellAt(c, lo->row), kref))
                out.push_back(lo->row);
        scanFrom = index.builtRows;
    }
    for (std::size_t r = scanFrom; r < nrows; ++r)
        if (!isDead(r) && !c.isNull(r) && sameValue(c.kind, cellAt(c, r), kref))
            out.push_back(std::uint32_t(r));
    return out;
}

// ---- view ----

void MemDataSet::Impl::rebuildView() {
    // The old view's buffer is reused: fresh pages of a large buffer cost more than the
    // filling.
    std::vector<std::uint32_t> rows = view.take();
    if (linked()) {
        rows = detailRows();
    } else {
        rows.resize(nrows);
        std::iota(rows.begin(), rows.end(), std::uint32_t(0));
        if (!dead.empty())
            rows.erase(std::remove_if(rows.begin(), rows.end(),
                                      [this](std::uint32_t r) { return isDead(r); }),
                       rows.end());
    }
    if (filter) {
        const FilterNode* f = filter.get();
        std::size_t j = 0;
        for (const std::uint32_t r : rows)
            if (f->eval(r) == True) rows[j++] = r;
        rows.resize(j);
    }
    if (!sortKeys.empty() && rows.size() > 1) sortRows(rows, cols, sortKeys, nrows, ranks);
    view.assign(std::move(rows));
}

// Rebuilds the view and places the cursor: on the same row if asked and still visible,
// else on the first row.
void MemDataSet::Impl::reapply(bool keepCurrent) {
    const long old = currentPhysical();
    rebuildView();
    pos = view.size() ? 0 : -1;
    if (keepCurrent && old >= 0) {
        const long p = view.find(std::uint32_t(old));
        if (p >= 0) pos = p;
    }
    bof = pos <= 0;
    eof = view.size() == 0;
    emit q->viewReset();
    if (currentPhysical() != old) emit q->currentChanged();
}

void MemDataSet::Impl::followMaster() {
    if (q->state_ == State::Inactive) return;
    checkBrowse();
    reapply(false);
}
