#include "MemDataSet.h"

#include "Errors.h"
#include "MemFilter.h"

#include <QPointer>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <memory>
#include <numeric>

using namespace memds;

// ---- the data set -------------------------------------------------------------------------

namespace {

const QString kClosedMsg = QStringLiteral("Cannot perform this operation on a closed dataset");
const QString kEmptyMsg = QStringLiteral("Cannot perform this operation on an empty dataset");
const QString kOpenMsg = QStringLiteral("Cannot perform this operation on an open dataset");
const QString kNotEditingMsg = QStringLiteral("Dataset not in edit or insert mode");

// A value on its way into a column: the edit buffer and converted load values.
struct BufCell {
    bool null = true;
    std::uint64_t word = 0;
    QByteArray bytes;
    QVariant var;
    CellRef ref() const {
        CellRef r;
        r.null = null;
        r.word = word;
        r.bytes = std::string_view(bytes.constData(), std::size_t(bytes.size()));
        r.var = &var;
        return r;
    }
};

[[noreturn]] void invalidValue(const QVariant& v, const QString& field) {
    throw AppError(
        QStringLiteral("'%1' is not a valid value for field '%2'").arg(variantString(v), field));
}

BufCell toCell(FieldKind kind, const QVariant& v, const QString& field) {
    BufCell b;
    if (!v.isValid() || v.isNull()) return b;
    const int t = v.typeId();
    const bool isText =
        t == QMetaType::QString || t == QMetaType::QByteArray || t == QMetaType::QChar;
    switch (kind) {
    case FieldKind::Integer: {
        qint64 x = 0;
        if (isText) {
            const QString s = v.toString().trimmed();
            if (s.isEmpty()) return b;
            bool ok = false;
            x = s.toLongLong(&ok);
            if (!ok) invalidValue(v, field);
        } else if (t == QMetaType::Double || t == QMetaType::Float) {
            const double d = v.toDouble();
            if (!std::isfinite(d) || std::fabs(d) >= 9.2e18) invalidValue(v, field);
            x = std::llround(d);
        } else if (t == QMetaType::ULongLong) {
            if (v.toULongLong() > qulonglong(std::numeric_limits<qint64>::max()))
                invalidValue(v, field);
            x = qint64(v.toULongLong());
        } else if (isNumericType(t)) {
            x = v.toLongLong();
        } else {
            invalidValue(v, field);
        }
        b.word = std::uint64_t(x);
        break;
    }
    case FieldKind::Float: {
        double d = 0;
        if (isText) {
            const QString s = v.toString().trimmed();
            if (s.isEmpty()) return b;
            bool ok = false;
            d = s.toDouble(&ok);
            if (!ok) invalidValue(v, field);
        } else if (isNumericType(t)) {
            d = v.toDouble();
        } else {
            invalidValue(v, field);
        }
        b.word = doubleBits(d);
        break;
    }
    case FieldKind::DateTime: {
        NaiveMsecs ms = 0;
        if (t == QMetaType::QDateTime) {
            const QDateTime dt = v.toDateTime();
            if (!dt.isValid()) return b;
            ms = toNaiveMsecs(dt);
        } else if (t == QMetaType::QDate) {
            const QDate d = v.toDate();
            if (!d.isValid()) return b;
            ms = naiveMsecsOfDate(d);
        } else if (isText) {
            const QByteArray u = v.toString().trimmed().toUtf8();
            if (u.isEmpty()) return b;
            if (!parseNaiveMsecs(u.constData(), std::size_t(u.size()), &ms)) invalidValue(v, field);
        } else {
            invalidValue(v, field);
        }
        b.word = std::uint64_t(ms);
        break;
    }
    case FieldKind::Boolean: {
        bool x = false;
        if (isText) {
            const QString s = v.toString().trimmed();
            if (s.isEmpty()) return b;
            if (s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 ||
                s == QLatin1String("1"))
                x = true;
            else if (s.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0 ||
                     s == QLatin1String("0"))
                x = false;
            else
                invalidValue(v, field);
        } else if (isNumericType(t)) {
            x = t == QMetaType::Bool ? v.toBool() : v.toDouble() != 0;
        } else {
            invalidValue(v, field);
        }
        b.word = x;
        break;
    }
    case FieldKind::Variant:
        b.var = v;
        break;
    default:
        b.bytes = t == QMetaType::QByteArray ? v.toByteArray() : variantString(v).toUtf8();
        break;
    }
    b.null = false;
    return b;
}

QVariant cellVariant(FieldKind kind, const CellRef& c) {
    if (c.null) return QVariant();
    switch (kind) {
    case FieldKind::Integer:
        return QVariant(qlonglong(asInt(c.word)));
    case FieldKind::Float:
        return QVariant(asDouble(c.word));
    case FieldKind::DateTime:
        return QVariant(fromNaiveMsecs(asInt(c.word)));
    case FieldKind::Boolean:
        return QVariant(c.word != 0);
    case FieldKind::Blob:
        return QVariant(QByteArray(c.bytes.data(), qsizetype(c.bytes.size())));
    case FieldKind::Variant:
        return *c.var;
    default:
        return QVariant(QString::fromUtf8(c.bytes.data(), qsizetype(c.bytes.size())));
    }
}

void writeCell(Column& c, std::size_t row, const BufCell& b) {
    c.setPresent(row, !b.null);
    switch (c.store) {
    case Store::Words:
        if (isTextKind(c.kind))
            c.words[row] =
                b.null ? 0 : c.text.store(b.bytes.constData(), std::size_t(b.bytes.size()));
        else
            c.words[row] = b.null ? 0 : b.word;
        break;
    case Store::Bytes:
        c.bytes[row] = b.null ? 0 : std::uint8_t(b.word != 0);
        break;
    case Store::Vars:
        c.vars[row] = b.null ? QVariant() : b.var;
        break;
    }
}

BufCell copyCell(const Column& c, std::size_t row) {
    BufCell b;
    const CellRef r = cellAt(c, row);
    if (r.null) return b;
    b.null = false;
    b.word = r.word;
    if (isTextKind(c.kind)) b.bytes = QByteArray(r.bytes.data(), qsizetype(r.bytes.size()));
    if (r.var) b.var = *r.var;
    return b;
}

// ---- ordering ---------------------------------------------------------------------------------

struct KeyRow {
    std::uint64_t key;
    std::uint32_t row;
};

inline std::uint64_t orderOfDouble(double d) {
    if (d == 0) d = 0; // -0.0 and 0.0 are the same key
    const std::uint64_t w = doubleBits(d);
    return (w >> 63) ? ~w : (w | (std::uint64_t(1) << 63));
}

// Eight folded bytes from offset at, big-endian and padded with zeros, so that integer order
// is text order on them.
inline std::uint64_t textChunk(std::string_view s, std::size_t at) {
    std::uint64_t k = 0;
    const std::size_t n = s.size() > at ? std::min<std::size_t>(8, s.size() - at) : 0;
    for (std::size_t i = 0; i < n; ++i)
        k |= std::uint64_t(foldAscii(std::uint8_t(s[at + i]))) << (56 - 8 * i);
    return k;
}

// Stable LSD radix sort of a[0..n) by bits [low, low + bits) of keyOf(element), 11 bits a
// pass; passes over digits on which all keys agree are skipped.
template <typename T, typename KeyOf>
void radixSort(T* a, std::size_t n, KeyOf keyOf, int low, int bits) {
    constexpr int D = 11;
    constexpr std::uint64_t M = (1u << D) - 1;
    const int passes = (bits + D - 1) / D;
    if (n < 2 || passes == 0) return;
    std::vector<std::uint32_t> hist(std::size_t(passes) << D, 0);
    const std::uint64_t k0 = keyOf(a[0]) >> low;
    std::uint64_t diff = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint64_t k = keyOf(a[i]) >> low;
        diff |= k ^ k0;
        for (int p = 0; p < passes; ++p)
            ++hist[(std::size_t(p) << D) + ((k >> (p * D)) & M)];
    }
    std::unique_ptr<Scratch<T>> tmp;
    T* src = a;
    T* dst = nullptr;
    for (int p = 0; p < passes; ++p) {
        const int sh = low + p * D;
        if (((diff >> (p * D)) & M) == 0) continue;
        if (!tmp) {
            tmp = std::make_unique<Scratch<T>>(n);
            dst = tmp->get();
        }
        std::uint32_t* h = &hist[std::size_t(p) << D];
        std::uint32_t sum = 0;
        for (std::size_t v = 0; v <= M; ++v) {
            const std::uint32_t c = h[v];
            h[v] = sum;
            sum += c;
        }
        for (std::size_t i = 0; i < n; ++i)
            dst[h[(keyOf(src[i]) >> sh) & M]++] = src[i];
        std::swap(src, dst);
    }
    if (src != a) std::copy(src, src + n, a);
}

// Stable by key; short runs by insertion, where the radix histograms would cost more.
void sortKeyRows(KeyRow* a, std::size_t n) {
    if (n < 64) {
        for (std::size_t i = 1; i < n; ++i) {
            const KeyRow x = a[i];
            std::size_t j = i;
            for (; j > 0 && a[j - 1].key > x.key; --j)
                a[j] = a[j - 1];
            a[j] = x;
        }
        return;
    }
    radixSort(
        a, n, [](const KeyRow& x) { return x.key; }, 0, 64);
}

int compareVariants(const QVariant& a, const QVariant& b) {
    const int ta = a.typeId(), tb = b.typeId();
    if (isNumericType(ta) && isNumericType(tb)) {
        const double x = a.toDouble(), y = b.toDouble();
        return (x > y) - (x < y);
    }
    if ((ta == QMetaType::QDateTime || ta == QMetaType::QDate) &&
        (tb == QMetaType::QDateTime || tb == QMetaType::QDate)) {
        const QDateTime x = a.toDateTime(), y = b.toDateTime();
        return (x > y) - (x < y);
    }
    return variantString(a).compare(variantString(b), Qt::CaseInsensitive);
}

struct SortKey {
    int col;
    bool desc;
};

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

bool sameValue(FieldKind kind, const CellRef& a, const CellRef& b) {
    if (a.null || b.null) return a.null && b.null;
    switch (kind) {
    case FieldKind::Float:
        return asDouble(a.word) == asDouble(b.word);
    case FieldKind::Boolean:
        return (a.word != 0) == (b.word != 0);
    case FieldKind::Variant:
        return *a.var == *b.var;
    default:
        return isTextKind(kind) ? a.bytes == b.bytes : a.word == b.word;
    }
}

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

} // namespace

struct MemDataSet::Impl {
    MemDataSet* q;
    std::vector<std::unique_ptr<TField>> fields;
    std::vector<Column> cols;
    std::size_t nrows = 0;
    std::vector<std::uint64_t> dead; // bit per physical row, empty until the first delete

    View view;
    long pos = -1; // cursor in the view
    bool bof = true, eof = true;

    std::vector<BufCell> buf; // edit buffer, one per field
    std::vector<char> modified;

    std::unique_ptr<FilterNode> filter;
    std::vector<SortKey> sortKeys;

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
        std::vector<KeyRow> pairs;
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

    void checkActive() const {
        if (q->state_ == State::Inactive) throw AppError(kClosedMsg);
    }
    // Pending edits are posted before anything moves or rebuilds the view.
    void checkBrowse() {
        if (editing()) q->post();
    }

    CellRef current(int col) const {
        if (editing()) return buf[std::size_t(col)].ref();
        if (pos < 0 || q->state_ == State::Inactive) return CellRef();
        return cellAt(cols[std::size_t(col)], view[std::size_t(pos)]);
    }
    CellRef atView(int viewRow, int col) const {
        if (q->state_ == State::Inactive || viewRow < 0 || std::size_t(viewRow) >= view.size() ||
            col < 0 || std::size_t(col) >= cols.size())
            return CellRef();
        if (q->state_ == State::Edit && viewRow == pos) return buf[std::size_t(col)].ref();
        return cellAt(cols[std::size_t(col)], view[std::size_t(viewRow)]);
    }

    void appendRow() {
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

    void clearRows() {
        for (Column& c : cols)
            c.clear();
        nrows = 0;
        std::vector<std::uint64_t>().swap(dead);
        view.clear();
        pos = -1;
        bof = eof = true;
        buf.clear();
        modified.clear();
        filter.reset();
        index = Index();
    }

    // ---- filter and sort ----

    std::unique_ptr<FilterNode> compile(const QString& text) const {
        std::vector<FilterField> ff;
        ff.reserve(fields.size());
        for (std::size_t i = 0; i < fields.size(); ++i)
            ff.push_back({fields[i]->fieldName(), fields[i]->kind(), &cols[i]});
        return compileFilter(text, ff);
    }

    // "A ASC, B DESC"; a blank after DESC and blanks around commas are fine.
    std::vector<SortKey> parseSort(const QString& text) const {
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

    bool nullForSort(const Column& c, std::uint32_t r) const {
        if (c.isNull(r)) return true;
        return c.store == Store::Vars && c.vars[r].isNull();
    }

    int compareRows(std::uint32_t a, std::uint32_t b) const {
        for (const SortKey& k : sortKeys) {
            const Column& c = cols[std::size_t(k.col)];
            const bool na = nullForSort(c, a), nb = nullForSort(c, b);
            int r;
            if (na || nb) {
                r = na == nb ? 0 : (na ? -1 : 1);
            } else {
                switch (c.kind) {
                case FieldKind::Integer:
                case FieldKind::DateTime: {
                    const std::int64_t x = asInt(c.words[a]), y = asInt(c.words[b]);
                    r = (x > y) - (x < y);
                    break;
                }
                case FieldKind::Float: {
                    const std::uint64_t x = orderOfDouble(asDouble(c.words[a]));
                    const std::uint64_t y = orderOfDouble(asDouble(c.words[b]));
                    r = (x > y) - (x < y);
                    break;
                }
                case FieldKind::Boolean:
                    r = int(c.bytes[a] != 0) - int(c.bytes[b] != 0);
                    break;
                case FieldKind::Variant:
                    r = compareVariants(c.vars[a], c.vars[b]);
                    break;
                default:
                    r = compareFolded(c.textAt(a), c.textAt(b));
                    break;
                }
            }
            if (r != 0) return k.desc ? -r : r;
        }
        return 0;
    }

    // Unsigned order of the key equals the order of the values.
    std::uint64_t numericKey(const Column& c, std::uint32_t r) const {
        switch (c.kind) {
        case FieldKind::Float:
            return orderOfDouble(asDouble(c.words[r]));
        case FieldKind::Boolean:
            return c.bytes[r] != 0;
        default:
            return c.words[r] ^ (std::uint64_t(1) << 63);
        }
    }

    // Radix passes only over the bits in which the keys differ; with the row number packed
    // below the key, entries take 8 bytes instead of 16 whenever the key range allows.
    void sortNumeric(std::uint32_t* rows, std::size_t m, const Column& c, bool desc) const {
        if (m < 2) return;
        auto keys = std::make_unique<Scratch<std::uint64_t>>(m);
        std::uint64_t lo = ~std::uint64_t(0), hi = 0;
        for (std::size_t i = 0; i < m; ++i) {
            const std::uint64_t k = desc ? ~numericKey(c, rows[i]) : numericKey(c, rows[i]);
            (*keys)[i] = k;
            lo = std::min(lo, k);
            hi = std::max(hi, k);
        }
        if (lo == hi) return;
        const int keyBits = std::bit_width(hi - lo);
        const int rowBits = std::bit_width(std::uint64_t(nrows));
        if (keyBits + rowBits <= 64) {
            std::uint64_t* e = keys->get();
            for (std::size_t i = 0; i < m; ++i)
                e[i] = ((e[i] - lo) << rowBits) | rows[i];
            radixSort(
                e, m, [](std::uint64_t x) { return x; }, rowBits, keyBits);
            const std::uint64_t mask = (std::uint64_t(1) << rowBits) - 1;
            for (std::size_t i = 0; i < m; ++i)
                rows[i] = std::uint32_t(e[i] & mask);
        } else {
            Scratch<KeyRow> e(m);
            for (std::size_t i = 0; i < m; ++i)
                e[i] = {(*keys)[i] - lo, rows[i]};
            keys.reset();
            radixSort(
                e.get(), m, [](const KeyRow& x) { return x.key; }, 0, keyBits);
            for (std::size_t i = 0; i < m; ++i)
                rows[i] = e[i].row;
        }
    }

    // Eight folded bytes at a time: everything by the first eight, then each run of equal keys
    // by the next eight, until the texts in a run are used up. Runs of equal texts (names,
    // shops, brands) thus cost no comparisons at all.
    void sortText(std::uint32_t* rows, std::size_t m, const Column& c, bool desc) const {
        if (m < 2) return;
        Scratch<KeyRow> e(m);
        for (std::size_t i = 0; i < m; ++i) {
            const std::uint64_t k = textChunk(c.textAt(rows[i]), 0);
            e[i] = {desc ? ~k : k, rows[i]};
        }
        sortKeyRows(e.get(), m);
        struct Range {
            std::size_t begin, end, at;
        };
        std::vector<Range> todo;
        auto runs = [&](std::size_t begin, std::size_t end, std::size_t at) {
            for (std::size_t i = begin; i < end;) {
                std::size_t j = i + 1;
                while (j < end && e[j].key == e[i].key)
                    ++j;
                if (j - i > 1) {
                    bool longer = false, lengthsDiffer = false;
                    const std::size_t len0 = c.textAt(e[i].row).size();
                    for (std::size_t x = i; x < j; ++x) {
                        const std::size_t len = c.textAt(e[x].row).size();
                        longer = longer || len > at + 8;
                        lengthsDiffer = lengthsDiffer || len != len0;
                    }
                    if (longer) {
                        todo.push_back({i, j, at + 8});
                    } else if (lengthsDiffer) { // equal but for trailing NUL bytes
                        std::stable_sort(e.get() + i, e.get() + j,
                                         [&c, desc](const KeyRow& a, const KeyRow& b) {
                                             const std::size_t x = c.textAt(a.row).size();
                                             const std::size_t y = c.textAt(b.row).size();
                                             return desc ? x > y : x < y;
                                         });
                    }
                }
                i = j;
            }
        };
        runs(0, m, 0);
        while (!todo.empty()) {
            const Range r = todo.back();
            todo.pop_back();
            for (std::size_t x = r.begin; x < r.end; ++x) {
                const std::uint64_t k = textChunk(c.textAt(e[x].row), r.at);
                e[x].key = desc ? ~k : k;
            }
            sortKeyRows(e.get() + r.begin, r.end - r.begin);
            runs(r.begin, r.end, r.at);
        }
        for (std::size_t i = 0; i < m; ++i)
            rows[i] = e[i].row;
    }

    // Sorts stably by one column: nulls first ascending, last descending.
    void sortByKey(std::uint32_t* rows, std::size_t n, SortKey key) const {
        const Column& c = cols[std::size_t(key.col)];
        std::vector<std::uint32_t> nulls;
        std::size_t m = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint32_t r = rows[i];
            if (nullForSort(c, r))
                nulls.push_back(r);
            else
                rows[m++] = r;
        }
        if (c.kind == FieldKind::Variant) {
            std::stable_sort(rows, rows + m, [&c, &key](std::uint32_t a, std::uint32_t b) {
                const int x = compareVariants(c.vars[a], c.vars[b]);
                return key.desc ? x > 0 : x < 0;
            });
        } else if (isTextKind(c.kind)) {
            sortText(rows, m, c, key.desc);
        } else {
            sortNumeric(rows, m, c, key.desc);
        }
        if (nulls.empty()) return;
        if (key.desc) {
            std::copy(nulls.begin(), nulls.end(), rows + m);
        } else {
            std::memmove(rows + nulls.size(), rows, m * sizeof(std::uint32_t));
            std::copy(nulls.begin(), nulls.end(), rows);
        }
    }

    // Stable. Texts sort by UTF-8 bytes with ASCII letters folded: that is code point order,
    // which keeps Chinese in the order of its code points rather than by pinyin. Several
    // columns are sorted one at a time from the last to the first, each pass stable. Rows
    // already in order (a set loaded in the order asked for) cost one comparison each.
    void sortRows(std::vector<std::uint32_t>& rows) const {
        bool inOrder = true;
        for (std::size_t i = 1; i < rows.size() && inOrder; ++i)
            inOrder = compareRows(rows[i - 1], rows[i]) <= 0;
        if (inOrder) return;
        for (auto k = sortKeys.rbegin(); k != sortKeys.rend(); ++k)
            sortByKey(rows.data(), rows.size(), *k);
    }

    // ---- master-detail ----

    bool linked() const { return !link.masterField.isEmpty(); }

    void buildIndex(int col) {
        const Column& c = cols[std::size_t(col)];
        index.pairs.clear();
        index.pairs.reserve(nrows);
        for (std::size_t r = 0; r < nrows; ++r)
            if (!c.isNull(r))
                index.pairs.push_back({indexKey(c.kind, cellAt(c, r)), std::uint32_t(r)});
        sortKeyRows(index.pairs.data(), index.pairs.size());
        index.col = col;
        index.builtRows = nrows;
        index.valid = true;
    }

    std::vector<std::uint32_t> detailRows() {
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

    void rebuildView() {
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
        if (!sortKeys.empty() && rows.size() > 1) sortRows(rows);
        view.assign(std::move(rows));
    }

    // Rebuilds the view and places the cursor: on the same row if asked and still visible,
    // else on the first row.
    void reapply(bool keepCurrent) {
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

    void followMaster() {
        if (q->state_ == State::Inactive) return;
        checkBrowse();
        reapply(false);
    }

    void moveTo(long p, bool always) {
        const long old = currentPhysical();
        pos = p;
        if (always || currentPhysical() != old) emit q->currentChanged();
    }
};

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
    if (kind_ == FieldKind::Integer) return double(asInt(c.word));
    return asDouble(toCell(FieldKind::Float, cellVariant(kind_, c), name_).word);
}

QDateTime TField::asDateTime() const {
    const CellRef c = ds_->d->current(index_);
    if (c.null) return QDateTime();
    if (kind_ == FieldKind::DateTime) return fromNaiveMsecs(asInt(c.word));
    const BufCell b = toCell(FieldKind::DateTime, cellVariant(kind_, c), name_);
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
    if (isTextKind(kind_)) return QByteArray(c.bytes.data(), qsizetype(c.bytes.size()));
    return cellString(kind_, c).toUtf8();
}

void TField::setValue(const QVariant& v) {
    MemDataSet::Impl& d = *ds_->d;
    d.checkActive();
    if (!d.editing()) throw AppError(kNotEditingMsg);
    d.buf[std::size_t(index_)] = toCell(kind_, v, name_);
    d.modified[std::size_t(index_)] = 1;
}

// ---- data set -------------------------------------------------------------------------------

MemDataSet::MemDataSet(QObject* parent) : QObject(parent), d(std::make_unique<Impl>(this)) {}

MemDataSet::~MemDataSet() {
    for (const auto& c : d->link.conns)
        disconnect(c);
}

TField* MemDataSet::addField(FieldKind kind, const QString& name, const QString& caption,
                             bool visible, int width) {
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

void MemDataSet::appendLoadRow() {
    d->appendRow();
}

void MemDataSet::loadInteger(int col, qint64 v) {
    Column& c = d->cols[std::size_t(col)];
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
    if (c.store != Store::Words || !isTextKind(c.kind))
        return loadVariant(col, QVariant(QString::fromUtf8(utf8, qsizetype(len))));
    const std::size_t r = d->nrows - 1;
    c.words[r] = c.text.store(utf8, len);
    c.setPresent(r, true);
}

void MemDataSet::loadVariant(int col, const QVariant& v) {
    Column& c = d->cols[std::size_t(col)];
    writeCell(c, d->nrows - 1, toCell(c.kind, v, d->fields[std::size_t(col)]->fieldName()));
}

void MemDataSet::endLoad() {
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
    return active() ? int(d->view.size()) : 0;
}

void MemDataSet::first() {
    d->checkActive();
    d->checkBrowse();
    if (d->view.size() == 0) {
        d->bof = d->eof = true;
        return;
    }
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
    if (d->pos <= 0) {
        d->bof = true;
        return;
    }
    d->bof = false;
    d->moveTo(d->pos - 1, false);
}

bool MemDataSet::eof() const {
    return !active() || d->eof;
}

bool MemDataSet::bof() const {
    return !active() || d->bof;
}

int MemDataSet::recNo() const {
    return active() ? int(d->pos + 1) : 0;
}

void MemDataSet::setRecNo(int recNo) {
    d->checkActive();
    d->checkBrowse();
    const long n = long(d->view.size());
    if (n == 0) return;
    d->bof = d->eof = false;
    d->moveTo(std::clamp<long>(recNo, 1, n) - 1, false);
}

bool MemDataSet::locate(const QString& fieldName, const QVariant& value) {
    d->checkActive();
    const TField* f = fieldByName(fieldName);
    d->checkBrowse();
    BufCell key;
    try {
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
    return active() ? d->currentPhysical() : -1;
}

bool MemDataSet::gotoBookmark(qint64 bm) {
    d->checkActive();
    d->checkBrowse();
    if (bm < 0 || std::size_t(bm) >= d->nrows) return false;
    const long p = d->view.find(std::uint32_t(bm));
    if (p < 0) return false;
    d->bof = d->eof = false;
    d->moveTo(p, false);
    return true;
}

// ---- editing ----

void MemDataSet::edit() {
    d->checkActive();
    if (d->editing()) return;
    if (d->view.size() == 0) throw AppError(kEmptyMsg);
    const std::uint32_t r = d->view[std::size_t(d->pos)];
    d->buf.clear();
    d->buf.reserve(d->cols.size());
    for (const Column& c : d->cols)
        d->buf.push_back(copyCell(c, r));
    d->modified.assign(d->cols.size(), 0);
    state_ = State::Edit;
    emit stateChanged();
}

void MemDataSet::append() {
    d->checkActive();
    d->checkBrowse();
    d->buf.assign(d->cols.size(), BufCell());
    d->modified.assign(d->cols.size(), 0);
    state_ = State::Insert;
    // A new detail row starts with the master's key, as the classic master-detail link did.
    if (d->linked() && d->link.master && d->link.master->active() && !d->link.master->isEmpty()) {
        const TField* mf = d->link.master->findField(d->link.masterField);
        TField* df = findField(d->link.detailField);
        if (mf && df) {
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
            if (!d->modified[i]) continue;
            writeCell(d->cols[i], r, d->buf[i]);
            if (int(i) == d->index.col) d->index.valid = false;
        }
        d->buf.clear();
        d->modified.clear();
        state_ = State::Browse;
        emit stateChanged();
        emit rowChanged(int(d->pos));
        return;
    }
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
    d->markDead(d->view[p]);
    d->view.erase(p);
    if (d->view.size() == 0) {
        d->pos = -1;
        d->bof = d->eof = true;
    } else {
        d->pos = std::min<long>(d->pos, long(d->view.size()) - 1);
        d->bof = d->eof = false;
    }
    if (wasEditing) emit stateChanged();
    emit viewReset();
    emit currentChanged();
}

// ---- filter, sort, master-detail ----

void MemDataSet::setFilterText(const QString& text) {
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
    if (on) f = d->compile(filterText_);
    filtered_ = on;
    d->filter = std::move(f);
    d->reapply(false);
}

void MemDataSet::setSort(const QString& sort) {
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
        d->link.conns.push_back(connect(master, &MemDataSet::rowChanged, this, [this](int row) {
            if (d->link.master && row == d->link.master->recNo() - 1) d->followMaster();
        }));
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
    if (!active() || viewRow < 0 || std::size_t(viewRow) >= d->view.size()) return -1;
    return d->view[std::size_t(viewRow)];
}
