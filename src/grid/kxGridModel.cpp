/*
 * Presents a MemDataSet as a Qt table model. Rows are the set's view rows, and columns are owned
 * TkxColumn objects whose fieldIndex is resolved by field name. setDataSet drops the old signal
 * connections and wires opened, closed, viewReset, stateChanged, rowChanged and destroyed to full
 * resets or row updates. rows_ caches the record count, and data() checks indexes against it. Sort
 * markers keep their click order in marked_, which holds pointers into columns_. TDataSource only
 * forwards a data set pointer and signals real changes.
 */
#include "grid/kxGridModel.h"

void TDataSource::SetDataSet(MemDataSet* ds) {
    // Setting the same set again emits nothing.
    if (ds_ == ds) return;
    ds_ = ds;
    emit dataSetChanged();
}

TkxGridModel::TkxGridModel(QObject* parent) : QAbstractTableModel(parent) {}

// Old connections are disconnected first, so a previous set's signals no longer reach this model.
void TkxGridModel::setDataSet(MemDataSet* ds) {
    beginResetModel();
    for (const auto& c : conns_)
        disconnect(c);
    conns_.clear();
    ds_ = ds;
    if (ds) {
        auto reset = [this] { resetRows(); };
        conns_ << connect(ds, &MemDataSet::opened, this, reset);
        conns_ << connect(ds, &MemDataSet::closed, this, reset);
        conns_ << connect(ds, &MemDataSet::viewReset, this, reset);
        // State changes only reset when the visible row count differs; an inactive set counts as
        // zero rows.
        conns_ << connect(ds, &MemDataSet::stateChanged, this, [this] {
            if (ds_ && (ds_->active() ? ds_->recordCount() : 0) != rows_) resetRows();
        });
        conns_ << connect(ds, &MemDataSet::rowChanged, this, &TkxGridModel::onRowChanged);
        // Dropping the set on its destruction keeps ds_ from pointing at freed memory.
        conns_ << connect(ds, &QObject::destroyed, this, [this] { setDataSet(nullptr); });
    }
    resolveFields();
    rows_ = (ds_ && ds_->active()) ? ds_->recordCount() : 0;
    endResetModel();
    emit rowsReset();
}

void TkxGridModel::resolveFields() {
    for (auto& c : columns_) {
        TField* f = ds_ ? ds_->findField(c->fieldName) : nullptr;
        c->fieldIndex = f ? f->index() : -1;
    }
}

void TkxGridModel::resetRows() {
    beginResetModel();
    resolveFields(); // the field list may have been rebuilt by an undeclared load
    rows_ = (ds_ && ds_->active()) ? ds_->recordCount() : 0;
    endResetModel();
    emit rowsReset();
}

void TkxGridModel::onRowChanged(int viewRow) {
    // An out-of-range row, or a model with no columns, where index(viewRow, -1) would be invalid,
    // falls back to a full reset.
    if (viewRow < 0 || viewRow >= rows_ || columns_.empty()) {
        resetRows();
        return;
    }
    emit dataChanged(index(viewRow, 0), index(viewRow, count() - 1));
}

int TkxGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows_;
}

int TkxGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

QVariant TkxGridModel::data(const QModelIndex& index, int role) const {
    if (!ds_ || !index.isValid() || index.row() >= rows_) return {};
    const TkxColumn& c = *columns_[std::size_t(index.column())];
    // A column's field index is checked again here, since the set's field list can change before
    // resolveFields runs.
    if (c.fieldIndex < 0 || c.fieldIndex >= ds_->fieldCount()) return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return ds_->cellText(index.row(), c.fieldIndex);
    case Qt::TextAlignmentRole: {
        const FieldKind k = ds_->field(c.fieldIndex)->kind();
        // Integer and Float fields align right; every other kind aligns left.
        if (k == FieldKind::Integer || k == FieldKind::Float)
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    }
    default:
        return {};
    }
}

QVariant TkxGridModel::headerData(int section, Qt::Orientation o, int role) const {
    if (o != Qt::Horizontal || section < 0 || section >= count()) return {};
    const TkxColumn& c = *columns_[std::size_t(section)];
    switch (role) {
    case Qt::DisplayRole:
        return c.caption;
    case SortMarkerRole:
        return int(c.marker);
    case SortNumberRole:
        // A 1-based click order: with A marked, then B, B reports 2, and an unmarked column
        // reports 0 because indexOf gives -1.
        return int(marked_.indexOf(const_cast<TkxColumn*>(&c)) + 1);
    case MarkedCountRole:
        return int(marked_.size());
    default:
        return {};
    }
}

void TkxGridModel::clearColumns() {
    beginResetModel();
    columns_.clear();
    // marked_ holds raw pointers into columns_, so it must be emptied together with it.
    marked_.clear();
    endResetModel();
}

TkxColumn* TkxGridModel::addColumn(const TkxColumn& c) {
    const int at = count();
    beginInsertColumns(QModelIndex(), at, at);
    // The column lives behind a unique_ptr, so the returned pointer and the entries in marked_
    // stay valid when columns move.
    columns_.push_back(std::make_unique<TkxColumn>(c));
    TkxColumn* col = columns_.back().get();
    TField* f = ds_ ? ds_->findField(col->fieldName) : nullptr;
    col->fieldIndex = f ? f->index() : -1;
    endInsertColumns();
    return col;
}

void TkxGridModel::moveColumn(int from, int to) {
    if (from == to || from < 0 || to < 0 || from >= count() || to >= count()) return;
    // Qt names the destination as the position before which the column goes.
    const int dest = to > from ? to + 1 : to;
    beginMoveColumns(QModelIndex(), from, from, QModelIndex(), dest);
    // Moving from 1 to 3 tells Qt the destination is 4. The vector itself erases index 1 and
    // inserts at 3.
    auto item = std::move(columns_[std::size_t(from)]);
    columns_.erase(columns_.begin() + from);
    columns_.insert(columns_.begin() + to, std::move(item));
    endMoveColumns();
}

int TkxGridModel::indexOf(const TkxColumn* c) const {
    for (int i = 0; i < count(); ++i)
        if (columns_[std::size_t(i)].get() == c) return i;
    return -1;
}

// None becomes Ascending and joins the end of marked_. Ascending becomes Descending and keeps its
// place. Descending becomes None and leaves marked_, so later columns' numbers drop by one.
void TkxGridModel::cycleMarker(int column) {
    if (column < 0 || column >= count()) return;
    TkxColumn* c = columns_[std::size_t(column)].get();
    switch (c->marker) {
    case TSortMarker::None:
        c->marker = TSortMarker::Ascending;
        marked_.append(c);
        break;
    case TSortMarker::Ascending:
        c->marker = TSortMarker::Descending;
        break;
    case TSortMarker::Descending:
        c->marker = TSortMarker::None;
        marked_.removeAll(c);
        break;
    }
    // The whole header range is refreshed, because one change can renumber every other marked
    // column.
    emit headerDataChanged(Qt::Horizontal, 0, count() - 1);
}
