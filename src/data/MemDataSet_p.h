#pragma once
// The private part of MemDataSet: its columns, view, cursor and edit buffer. MemDataSet.cpp
// holds the public calls, MemView.cpp the building of the view (master-detail restriction,
// filter and sort).
#include "data/MemDataSet.h"

#include "data/CellValue_p.h"
#include "data/MemFilter_p.h"
#include "data/MemSort_p.h"
#include "data/MemStorage_p.h"

#include <QMetaObject>
#include <QPointer>
#include <QString>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace memds {

// The view: physical row numbers in display order. Deleting near the front shifts the front
// part instead of the tail, so deleting every row from the top stays linear.
class View {
public:
    std::size_t size() const { return v_.size() - off_; }
    std::uint32_t operator[](std::size_t i) const { return v_[off_ + i]; }
    void assign(std::vector<std::uint32_t>&& x) {
        v_ = std::move(x);
        off_ = 0;
    }
    void clear() {
        std::vector<std::uint32_t>().swap(v_);
        off_ = 0;
    }
    void push_back(std::uint32_t r) { v_.push_back(r); }
    // Hands the buffer over for reuse, leaving the view empty.
    std::vector<std::uint32_t> take() {
        std::vector<std::uint32_t> out;
        out.swap(v_);
        off_ = 0;
        return out;
    }
    void erase(std::size_t i) {
        if (i < size() / 2) {
            std::memmove(&v_[off_ + 1], &v_[off_], i * sizeof(std::uint32_t));
            ++off_;
        } else {
            v_.erase(v_.begin() + std::ptrdiff_t(off_ + i));
        }
    }
    long find(std::uint32_t r) const {
        const auto it = std::find(v_.begin() + std::ptrdiff_t(off_), v_.end(), r);
        return it == v_.end() ? -1 : long(it - v_.begin() - std::ptrdiff_t(off_));
    }

private:
    std::vector<std::uint32_t> v_;
    std::size_t off_ = 0;
};

} // namespace memds

struct MemDataSet::Impl {
    MemDataSet* q;
    std::vector<std::unique_ptr<TField>> fields;
    std::vector<memds::Column> cols;
    std::size_t nrows = 0;
    std::vector<std::uint64_t> dead; // bit per physical row, empty until the first delete

    memds::View view;
    long pos = -1; // cursor in the view
    bool bof = true, eof = true;

    std::vector<memds::BufCell> buf; // edit buffer, one per field
    std::vector<char> modified;

    std::unique_ptr<memds::FilterNode> filter;
    std::vector<memds::SortKey> sortKeys;
    // Collation ranks of text columns, by column; built by the first sort that needs one and
    // dropped when that column's texts change (a post, a load, closing). Deleting rows keeps
    // them: the remaining rows stay in the same relative order.
    std::vector<memds::TextRanks> ranks;

    struct Link {
        QPointer<MemDataSet> master;
        QString masterField, detailField;
        std::vector<QMetaObject::Connection> conns;
    } link;
    // Detail key column sorted by key (rows ascending within a key), built once per load.
    // Rows appended after the build are checked one by one; edits of the column drop it.
    struct Index {
        int col = -1;
        bool valid = false;
        std::vector<memds::KeyRow> pairs;
        std::size_t builtRows = 0;
    } index;

    explicit Impl(MemDataSet* o) : q(o) {}

    bool editing() const { return q->state_ == State::Edit || q->state_ == State::Insert; }
    bool isDead(std::size_t r) const {
        return (r >> 6) < dead.size() && ((dead[r >> 6] >> (r & 63)) & 1);
    }
    void markDead(std::size_t r) {
        if (dead.size() <= (r >> 6)) dead.resize((nrows + 63) / 64, 0);
        dead[r >> 6] |= std::uint64_t(1) << (r & 63);
    }
    long currentPhysical() const { return pos >= 0 ? long(view[std::size_t(pos)]) : -1; }

    void checkActive() const;
    // Pending edits are posted before anything moves or rebuilds the view.
    void checkBrowse() {
        if (editing()) q->post();
    }

    memds::CellRef current(int col) const {
        if (editing()) return buf[std::size_t(col)].ref();
        if (pos < 0 || q->state_ == State::Inactive) return memds::CellRef();
        return memds::cellAt(cols[std::size_t(col)], view[std::size_t(pos)]);
    }
    memds::CellRef atView(int viewRow, int col) const {
        if (q->state_ == State::Inactive || viewRow < 0 || std::size_t(viewRow) >= view.size() ||
            col < 0 || std::size_t(col) >= cols.size())
            return memds::CellRef();
        if (q->state_ == State::Edit && viewRow == pos) return buf[std::size_t(col)].ref();
        return memds::cellAt(cols[std::size_t(col)], view[std::size_t(viewRow)]);
    }

    void appendRow();
    void clearRows();
    void moveTo(long p, bool always);

    // ---- the view (MemView.cpp) ----

    std::unique_ptr<memds::FilterNode> compile(const QString& text) const;
    std::vector<memds::SortKey> parseSort(const QString& text) const;

    bool linked() const { return !link.masterField.isEmpty(); }
    void buildIndex(int col);
    std::vector<std::uint32_t> detailRows();

    void rebuildView();
    void reapply(bool keepCurrent);
    void followMaster();
};
