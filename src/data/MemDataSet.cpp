/*
 * Implements an in-memory data set stored by column, with a cursor, an edit buffer, a filter, a
 * sort and a master-detail link. Rows live in Impl's columns, each column with a presence bitmask.
 * view lists the physical row numbers that pass the filter, in sort order, and pos is an index
 * into view. Loading runs beginLoad, then appendLoadRow and the load* calls for each row, then
 * endLoad. Edits go through edit() or append(), TField::setValue and post() or cancel(), and
 * listeners follow along through stateChanged, viewReset, currentChanged and rowChanged.
 */
#include "data/MemDataSet.h"

#include "data/CellText_p.h"
#include "data/Errors.h"
#include "data/MemDataSet_p.h"

#include <algorithm>
#include <limits>
#include <memory>

using namespace memds;

namespace {

const QString kClosedMsg = QStringLiteral("Cannot perform this operation on a closed dataset");
const QString kEmptyMsg = QStringLiteral("Cannot perform this operation on an empty dataset");
const QString kOpenMsg = QStringLiteral("Cannot perform this operation on an open dataset");
const QString kNotEditingMsg = QStringLiteral("Dataset not in edit or insert mode");

} // namespace

// ---- rows of the private part ---------------------------------------------------------------

void MemDataSet::Impl::checkActive() const {
    if (q->state_ == State::Inactive) throw AppError(kClosedMsg);
}

void MemDataSet::Impl::appendRow() {
    // The row limit keeps every physical row number within the uint32_t entries of view. Each
    // column gains one zero cell, plus a new presence word every 64 rows: rows 0 and 64 each push
    // one, so 65 rows use two words.
    if (nrows >= std::numeric_limits<std::uint32_t>::max())
        throw AppError(QStringLiteral("Too many rows for one data set."));
    const std::size_t r = nrows++;
    for (Column& c : cols) {
        if ((r & 63) == 0) c.present.push_back(0);
        switch (c.store) {
        case Store::Words:
            c.words.push_back(0);
            break;
        case Store::Bytes:
            c.bytes.push_back(0);
            break;
        case Store::Vars:
            c.vars.emplace_back();
            break;
        }
    }
}

void MemDataSet::Impl::clearRows() {
    for (Column& c : cols)
        c.clear();
    nrows = 0;
    // Swapping with an empty vector releases the memory, which clear() would keep.
    std::vector<std::uint64_t>().swap(dead);
    view.clear();
    pos = -1;
    bof = eof = true;
    buf.clear();
    modified.clear();
    // The compiled filter and the index refer to the old rows, so they are dropped; endLoad
    // compiles the filter again.
    filter.reset();
    index = Index();
    std::vector<TextRanks>().swap(ranks);
}

// With always false, currentChanged fires only when the physical row changes. first() and last()
// pass true so that even staying on the same row is announced.
void MemDataSet::Impl::moveTo(long p, bool always) {
    const long old = currentPhysical();
    pos = p;
    if (always || currentPhysical() != old) emit q->currentChanged();
}

// ---- fields ---------------------------------------------------------------------------------

bool TField::isNull() const {
    return ds_->d->current(index_).null;
}

QVariant TField::value() const {
    return cellVariant(kind_, ds_->d->current(index_));
}

QString TField::asString() const {
    return cellString(kind_, ds_->d->current(index_));
}

// A null cell reads as 0. A column of the same kind returns its stored word; other kinds are
// converted from their QVariant through toCell.
qint64 TField::asInteger() const {
    const CellRef c = ds_->d->current(index_);
    if (c.null) return 0;
    if (kind_ == FieldKind::Integer) return asInt(c.word);
    return asInt(toCell(FieldKind::Integer, cellVariant(kind_, c), name_).word);
}

double TField::asFloat() const {
    const CellRef c = ds_->d->current(index_);
    if (c.null) return 0;
    if (kind_ == FieldKind::Float) return asDouble(c.word);
    // Integer columns widen directly, without a round trip through QVariant.
    if (kind_ == FieldKind::Integer) return double(asInt(c.word));
    return asDouble(toCell(FieldKind::Float, cellVariant(kind_, c), name_).word);
}

QDateTime TField::asDateTime() const {
    const CellRef c = ds_->d->current(index_);
    if (c.null) return QDateTime();
    if (kind_ == FieldKind::DateTime) return fromNaiveMsecs(asInt(c.word));
    const BufCell b = toCell(FieldKind::DateTime, cellVariant(kind_, c), name_);
    // The conversion can yield a null cell, which gives an invalid QDateTime.
    return b.null ? QDateTime() : fromNaiveMsecs(asInt(b.word));
}

bool TField::asBoolean() const {
    const CellRef c = ds_->d->current(index_);
    if (c.null) return false;
    if (kind_ == FieldKind::Boolean) return c.word != 0;
    return toCell(FieldKind::Boolean, cellVariant(kind_, c), name_).word != 0;
}

QByteArray TField::asBytes() const {
    const CellRef c = ds_->d->current(index_);
    if (c.null) return QByteArray();
    // Text kinds return the stored bytes as loaded; other kinds return their display string as
    // UTF-8.
    if (isTextKind(kind_)) return QByteArray(c.bytes.data(), qsizetype(c.bytes.size()));
    return cellString(kind_, c).toUtf8();
}

// The value is converted to the column kind here, so a value the column cannot take is rejected at
// set time. post() writes only the cells flagged in modified.
void TField::setValue(const QVariant& v) {
    MemDataSet::Impl& d = *ds_->d;
    d.checkActive();
    if (!d.editing()) throw AppError(kNotEditingMsg);
    d.buf[std::size_t(index_)] = toCell(kind_, v, name_);
    d.modified[std::size_t(index_)] = 1;
}

// ---- data set -------------------------------------------------------------------------------

MemDataSet::MemDataSet(QObject* parent) : QObject(parent), d(std::make_unique<Impl>(this)) {}

// Drops the connections to a master, so no signal reaches this set after it is gone.
MemDataSet::~MemDataSet() {
    for (const auto& c : d->link.conns)
        disconnect(c);
}

TField* MemDataSet::addField(FieldKind kind, const QString& name, const QString& caption,
                             bool visible, int width) {
    // Only a closed set can take fields. A Text or WideText field with width -1 gets display 20
    // and size 20, and with width 0 gets display 0 and size 20. Other kinds get size 0, and
    // display 0 unless a width is given.
    if (active()) throw AppError(kOpenMsg);
    auto* f = new TField(this, int(d->fields.size()), kind, name);
    d->fields.emplace_back(f);
    f->caption_ = caption;
    f->visible_ = visible;
    const bool text = kind == FieldKind::Text || kind == FieldKind::WideText;
    f->displayWidth_ = width >= 0 ? width : (text ? 20 : 0);
    f->size_ = text ? (width > 0 ? width : 20) : 0;
    Column c;
    c.kind = kind;
    c.store = storeOf(kind);
    d->cols.push_back(std::move(c));
    d->filter.reset(); // its column pointers may have moved
    d->index = Impl::Index();
    return f;
}

void MemDataSet::clearFields() {
    close();
    d->clearRows();
    d->fields.clear();
    d->cols.clear();
    d->sortKeys.clear();
}

int MemDataSet::fieldCount() const {
    return int(d->fields.size());
}

TField* MemDataSet::field(int index) const {
    if (index < 0 || index >= fieldCount())
        throw AppError(QStringLiteral("Field index %1 out of range").arg(index));
    return d->fields[std::size_t(index)].get();
}

TField* MemDataSet::findField(const QString& name) const {
    for (const auto& f : d->fields)
        if (f->fieldName().compare(name, Qt::CaseInsensitive) == 0) return f.get();
    return nullptr;
}

TField* MemDataSet::fieldByName(const QString& name) const {
    TField* f = findField(name);
    if (!f) throw AppError(QStringLiteral("Field '%1' not found").arg(name));
    return f;
}

// ---- loading ----

void MemDataSet::beginLoad(std::size_t expectedRows) {
    close();
    d->clearRows();
    if (expectedRows) {
        for (Column& c : d->cols) {
            c.present.reserve((expectedRows + 63) / 64);
            switch (c.store) {
            case Store::Words:
                c.words.reserve(expectedRows);
                break;
            case Store::Bytes:
                c.bytes.reserve(expectedRows);
                break;
            case Store::Vars:
                c.vars.reserve(expectedRows);
                break;
            }
        }
    }
}

// Must come before the load* calls for a row, because they all write into the last row, nrows - 1.
// Columns not loaded stay null.
void MemDataSet::appendLoadRow() {
    d->appendRow();
}

void MemDataSet::loadInteger(int col, qint64 v) {
    Column& c = d->cols[std::size_t(col)];
    // A column of another kind converts the value through loadVariant.
    if (c.kind != FieldKind::Integer) return loadVariant(col, QVariant(qlonglong(v)));
    const std::size_t r = d->nrows - 1;
    c.words[r] = std::uint64_t(v);
    c.setPresent(r, true);
}

void MemDataSet::loadFloat(int col, double v) {
    Column& c = d->cols[std::size_t(col)];
    if (c.kind != FieldKind::Float) return loadVariant(col, QVariant(v));
    const std::size_t r = d->nrows - 1;
    c.words[r] = doubleBits(v);
    c.setPresent(r, true);
}

void MemDataSet::loadDateTime(int col, NaiveMsecs v) {
    Column& c = d->cols[std::size_t(col)];
    if (c.kind != FieldKind::DateTime) return loadVariant(col, QVariant(fromNaiveMsecs(v)));
    const std::size_t r = d->nrows - 1;
    c.words[r] = std::uint64_t(v);
    c.setPresent(r, true);
}

void MemDataSet::loadBoolean(int col, bool v) {
    Column& c = d->cols[std::size_t(col)];
    if (c.kind != FieldKind::Boolean) return loadVariant(col, QVariant(v));
    const std::size_t r = d->nrows - 1;
    c.bytes[r] = v;
    c.setPresent(r, true);
}

void MemDataSet::loadText(int col, const char* utf8, std::size_t len) {
    Column& c = d->cols[std::size_t(col)];
    // Text that cannot go straight into the column's text store is converted as a QVariant.
    // Otherwise the word keeps what the text store returns.
    if (c.store != Store::Words || !isTextKind(c.kind))
        return loadVariant(col, QVariant(memds::utf8Text(utf8, qsizetype(len))));
    const std::size_t r = d->nrows - 1;
    c.words[r] = c.text.store(utf8, len);
    c.setPresent(r, true);
}

void MemDataSet::loadVariant(int col, const QVariant& v) {
    Column& c = d->cols[std::size_t(col)];
    writeCell(c, d->nrows - 1, toCell(c.kind, v, d->fields[std::size_t(col)]->fieldName()));
}

void MemDataSet::endLoad() {
    // Browse is set before compiling, so the set counts as open even when a condition below fails.
    state_ = State::Browse;
    QString problem;
    try {
        d->filter = filtered_ ? d->compile(filterText_) : nullptr;
    } catch (const AppError& e) {
        d->filter.reset();
        filtered_ = false;
        problem = e.message();
    }
    try {
        d->sortKeys = d->parseSort(sort_);
    } catch (const AppError& e) {
        d->sortKeys.clear();
        sort_.clear();
        if (problem.isEmpty()) problem = e.message();
    }
    d->rebuildView();
    // The cursor starts on the first view row, or at -1 with eof set when the view is empty; bof
    // is set either way.
    d->pos = d->view.size() ? 0 : -1;
    d->bof = true;
    d->eof = d->view.size() == 0;
    emit stateChanged();
    emit viewReset();
    emit opened();
    if (d->pos >= 0) emit currentChanged();
    // The set is open either way; a filter or sort order that does not fit the new columns is
    // dropped and reported.
    if (!problem.isEmpty()) throw AppError(problem);
}

void MemDataSet::close() {
    const bool wasActive = active();
    d->clearRows();
    state_ = State::Inactive;
    if (wasActive) {
        emit stateChanged();
        emit closed();
    }
}

// ---- cursor ----

int MemDataSet::recordCount() const {
    // Counts the view, so filtered-out and deleted rows are left out.
    return active() ? int(d->view.size()) : 0;
}

void MemDataSet::first() {
    d->checkActive();
    d->checkBrowse();
    if (d->view.size() == 0) {
        d->bof = d->eof = true;
        return;
    }
    // Unlike next(), first() leaves bof set on the first row, and last() likewise leaves eof set
    // on the last row.
    d->bof = true;
    d->eof = false;
    d->moveTo(0, true);
}

void MemDataSet::last() {
    d->checkActive();
    d->checkBrowse();
    if (d->view.size() == 0) {
        d->bof = d->eof = true;
        return;
    }
    d->bof = false;
    d->eof = true;
    d->moveTo(long(d->view.size()) - 1, true);
}

void MemDataSet::next() {
    d->checkActive();
    d->checkBrowse();
    if (d->view.size() == 0) {
        d->bof = d->eof = true;
        return;
    }
    d->bof = false;
    // At the last row next() only sets eof and stays put: with 3 rows and pos 2 the row does not
    // change.
    if (std::size_t(d->pos) + 1 >= d->view.size()) {
        d->eof = true;
        return;
    }
    d->eof = false;
    d->moveTo(d->pos + 1, false);
}

void MemDataSet::prior() {
    d->checkActive();
    d->checkBrowse();
    if (d->view.size() == 0) {
        d->bof = d->eof = true;
        return;
    }
    d->eof = false;
    // At the first row prior() only sets bof.
    if (d->pos <= 0) {
        d->bof = true;
        return;
    }
    d->bof = false;
    d->moveTo(d->pos - 1, false);
}

bool MemDataSet::eof() const {
    // A closed set reports both ends, so loops over it end at once.
    return !active() || d->eof;
}

bool MemDataSet::bof() const {
    return !active() || d->bof;
}

int MemDataSet::recNo() const {
    // recNo is 1-based; an empty open set gives 0, since pos is -1.
    return active() ? int(d->pos + 1) : 0;
}

void MemDataSet::setRecNo(int recNo) {
    d->checkActive();
    d->checkBrowse();
    const long n = long(d->view.size());
    if (n == 0) return;
    d->bof = d->eof = false;
    // Out-of-range numbers are clamped: with 3 rows, 0 goes to row 1 and 10 goes to row 3.
    d->moveTo(std::clamp<long>(recNo, 1, n) - 1, false);
}

bool MemDataSet::locate(const QString& fieldName, const QVariant& value) {
    d->checkActive();
    const TField* f = fieldByName(fieldName);
    d->checkBrowse();
    BufCell key;
    try {
        // The value is converted to the field's kind once, then compared with each view row in
        // order; the first match becomes current.
        key = toCell(f->kind(), value, f->fieldName());
    } catch (const AppError&) {
        return false; // a value the column cannot hold is in no row
    }
    const Column& c = d->cols[std::size_t(f->index())];
    const CellRef k = key.ref();
    for (std::size_t i = 0; i < d->view.size(); ++i) {
        const std::uint32_t r = d->view[i];
        if (sameValue(c.kind, cellAt(c, r), k)) {
            d->bof = d->eof = false;
            d->moveTo(long(i), false);
            return true;
        }
    }
    return false;
}

qint64 MemDataSet::bookmark() const {
    // Gives the physical row number, which stays with the row when the view is refiltered or
    // resorted.
    return active() ? d->currentPhysical() : -1;
}

bool MemDataSet::gotoBookmark(qint64 bm) {
    d->checkActive();
    d->checkBrowse();
    if (bm < 0 || std::size_t(bm) >= d->nrows) return false;
    // A row outside the current view, whether filtered out or deleted, cannot be reached and gives
    // false.
    const long p = d->view.find(std::uint32_t(bm));
    if (p < 0) return false;
    d->bof = d->eof = false;
    d->moveTo(p, false);
    return true;
}

// ---- editing ----

void MemDataSet::edit() {
    d->checkActive();
    // A second edit() while editing keeps the buffer as it is.
    if (d->editing()) return;
    if (d->view.size() == 0) throw AppError(kEmptyMsg);
    const std::uint32_t r = d->view[std::size_t(d->pos)];
    d->buf.clear();
    d->buf.reserve(d->cols.size());
    // The buffer starts as a copy of the whole current row, and modified stays all zero until
    // setValue.
    for (const Column& c : d->cols)
        d->buf.push_back(copyCell(c, r));
    d->modified.assign(d->cols.size(), 0);
    state_ = State::Edit;
    emit stateChanged();
}

void MemDataSet::append() {
    d->checkActive();
    d->checkBrowse();
    // An inserted row starts with every cell null.
    d->buf.assign(d->cols.size(), BufCell());
    d->modified.assign(d->cols.size(), 0);
    state_ = State::Insert;
    // A new detail row starts with the master's key, as the classic master-detail link did.
    if (d->linked() && d->link.master && d->link.master->active() && !d->link.master->isEmpty()) {
        const TField* mf = d->link.master->findField(d->link.masterField);
        TField* df = findField(d->link.detailField);
        if (mf && df) {
            // A master value the detail field cannot hold is skipped, and that cell stays null.
            try {
                df->setValue(mf->value());
            } catch (const AppError&) {
            }
        }
    }
    emit stateChanged();
}

void MemDataSet::post() {
    d->checkActive();
    if (state_ == State::Browse) return;
    if (state_ == State::Edit) {
        const std::uint32_t r = d->view[std::size_t(d->pos)];
        for (std::size_t i = 0; i < d->cols.size(); ++i) {
            // Only changed cells are written. An index or text ranks built on a changed column are
            // marked stale.
            if (!d->modified[i]) continue;
            writeCell(d->cols[i], r, d->buf[i]);
            if (int(i) == d->index.col) d->index.valid = false;
            if (i < d->ranks.size()) d->ranks[i].invalidate();
        }
        d->buf.clear();
        d->modified.clear();
        state_ = State::Browse;
        emit stateChanged();
        emit rowChanged(int(d->pos));
        return;
    }
    // The new physical row is appended and added at the end of the view, whatever the sort order
    // or filter, and it becomes current.
    d->appendRow();
    const std::size_t r = d->nrows - 1;
    for (std::size_t i = 0; i < d->cols.size(); ++i)
        if (d->modified[i]) writeCell(d->cols[i], r, d->buf[i]);
    d->buf.clear();
    d->modified.clear();
    d->view.push_back(std::uint32_t(r));
    state_ = State::Browse;
    d->bof = d->eof = false;
    d->pos = long(d->view.size()) - 1;
    emit stateChanged();
    emit viewReset();
    emit currentChanged();
}

void MemDataSet::cancel() {
    if (!d->editing()) return;
    d->buf.clear();
    d->modified.clear();
    state_ = State::Browse;
    emit stateChanged();
}

void MemDataSet::deleteRecord() {
    d->checkActive();
    // Deleting the unposted insert row just discards it.
    if (state_ == State::Insert) {
        cancel();
        return;
    }
    if (d->view.size() == 0) throw AppError(kEmptyMsg);
    const bool wasEditing = state_ == State::Edit;
    if (wasEditing) {
        d->buf.clear();
        d->modified.clear();
        state_ = State::Browse;
    }
    const std::size_t p = std::size_t(d->pos);
    // The physical row is only marked dead, so the other rows keep their numbers and bookmarks.
    d->markDead(d->view[p]);
    d->view.erase(p);
    if (d->view.size() == 0) {
        d->pos = -1;
        d->bof = d->eof = true;
    } else {
        // pos keeps its index, so the next row moves into place. Deleting the last of 3 rows at
        // pos 2 moves the cursor to pos 1.
        d->pos = std::min<long>(d->pos, long(d->view.size()) - 1);
        d->bof = d->eof = false;
    }
    if (wasEditing) emit stateChanged();
    emit viewReset();
    emit currentChanged();
}

// ---- filter, sort, master-detail ----

void MemDataSet::setFilterText(const QString& text) {
    // A closed or unfiltered set only stores the text; the text is compiled when filtering starts
    // or the set opens.
    if (!active() || !filtered_) {
        filterText_ = text;
        return;
    }
    d->checkBrowse();
    std::unique_ptr<FilterNode> f = d->compile(text); // a bad condition changes nothing
    filterText_ = text;
    d->filter = std::move(f);
    d->reapply(false);
}

void MemDataSet::setFiltered(bool on) {
    if (on == filtered_) return;
    if (!active()) {
        filtered_ = on;
        return;
    }
    d->checkBrowse();
    std::unique_ptr<FilterNode> f;
    // Turning the filter off clears it. Turning it on compiles the stored text, which may throw
    // before filtered_ changes.
    if (on) f = d->compile(filterText_);
    filtered_ = on;
    d->filter = std::move(f);
    d->reapply(false);
}

void MemDataSet::setSort(const QString& sort) {
    // With no fields the text cannot be checked yet and is stored as it is. Once fields exist, an
    // unknown column throws even while the set is closed.
    if (!active() && fieldCount() == 0) {
        sort_ = sort;
        return;
    }
    std::vector<SortKey> keys = d->parseSort(sort); // an unknown column changes nothing
    if (!active()) {
        sort_ = sort;
        return;
    }
    d->checkBrowse();
    sort_ = sort;
    d->sortKeys = std::move(keys);
    d->reapply(true);
}

void MemDataSet::setMasterLink(MemDataSet* master, const QString& masterField,
                               const QString& detailField) {
    // Names are checked before the old link is dropped, so an error leaves the previous link in
    // place. The detail field is checked only once fields exist.
    if (master == this) throw AppError(QStringLiteral("A data set cannot be its own master"));
    if (master) {
        master->fieldByName(masterField);
        if (fieldCount() > 0) fieldByName(detailField);
    }
    for (const auto& c : d->link.conns)
        disconnect(c);
    d->link = Impl::Link();
    d->index = Impl::Index();
    if (master) {
        d->link.master = master;
        d->link.masterField = masterField;
        d->link.detailField = detailField;
        auto follow = [this] { d->followMaster(); };
        d->link.conns.push_back(connect(master, &MemDataSet::currentChanged, this, follow));
        d->link.conns.push_back(connect(master, &MemDataSet::opened, this, follow));
        d->link.conns.push_back(connect(master, &MemDataSet::closed, this, follow));
        // A row change on the master matters only for its current row, recNo() - 1.
        d->link.conns.push_back(connect(master, &MemDataSet::rowChanged, this, [this](int row) {
            if (d->link.master && row == d->link.master->recNo() - 1) d->followMaster();
        }));
        // When the master is destroyed, the link is dropped and followMaster runs with no master.
        d->link.conns.push_back(connect(master, &QObject::destroyed, this, [this] {
            for (const auto& c : d->link.conns)
                disconnect(c);
            d->link = Impl::Link();
            d->followMaster();
        }));
    }
    if (active()) {
        d->checkBrowse();
        d->reapply(false);
    }
}

// ---- direct access ----

bool MemDataSet::cellIsNull(int viewRow, int col) const {
    // The direct accessors read by view row and column without moving the cursor.
    return d->atView(viewRow, col).null;
}

QVariant MemDataSet::cellValue(int viewRow, int col) const {
    if (col < 0 || col >= fieldCount()) return QVariant();
    return cellVariant(d->cols[std::size_t(col)].kind, d->atView(viewRow, col));
}

QString MemDataSet::cellText(int viewRow, int col) const {
    if (col < 0 || col >= fieldCount()) return QString();
    return cellString(d->cols[std::size_t(col)].kind, d->atView(viewRow, col));
}

qint64 MemDataSet::physicalRow(int viewRow) const {
    // Gives -1 for a closed set or a row outside the view.
    if (!active() || viewRow < 0 || std::size_t(viewRow) >= d->view.size()) return -1;
    return d->view[std::size_t(viewRow)];
}
