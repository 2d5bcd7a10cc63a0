// Sorting by radix passes: numeric keys over only the bits in which they differ, texts by
// their collation ranks (MemSortKeys.cpp), blobs by eight-byte prefixes of their folded bytes.
#include "data/MemSort_p.h"

#include "data/CellText_p.h"
#include "data/CellValue_p.h"
#include "data/Folding_p.h"

#include <QDateTime>
#include <QVariant>

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <string_view>

namespace memds {

namespace {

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

} // namespace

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

namespace {

// Sorts e[0..m) stably by the strings behind e[].row, a 64-bit chunk at a time: everything by
// the first chunk, then each run of equal chunks by the next, until the strings in a run are
// used up. Runs of equal strings (names, shops, brands) thus cost no comparisons at all.
// chunkAt(row, at) gives the chunk of the units from at on, zero-padded; lenOf(row) the length
// in units; per units make a chunk.
template <typename ChunkAt, typename LenOf>
void chunkSort(KeyRow* e, std::size_t m, ChunkAt chunkAt, LenOf lenOf, std::size_t per, bool desc) {
    if (m < 2) return;
    for (std::size_t i = 0; i < m; ++i) {
        const std::uint64_t k = chunkAt(e[i].row, 0);
        e[i].key = desc ? ~k : k;
    }
    sortKeyRows(e, m);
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
                const std::size_t len0 = lenOf(e[i].row);
                for (std::size_t x = i; x < j; ++x) {
                    const std::size_t len = lenOf(e[x].row);
                    longer = longer || len > at + per;
                    lengthsDiffer = lengthsDiffer || len != len0;
                }
                if (longer) {
                    todo.push_back({i, j, at + per});
                } else if (lengthsDiffer) { // equal but for trailing zero units
                    std::stable_sort(e + i, e + j,
                                     [&lenOf, desc](const KeyRow& a, const KeyRow& b) {
                                         const std::size_t x = lenOf(a.row), y = lenOf(b.row);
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
            const std::uint64_t k = chunkAt(e[x].row, r.at);
            e[x].key = desc ? ~k : k;
        }
        sortKeyRows(e + r.begin, r.end - r.begin);
        runs(r.begin, r.end, r.at);
    }
}

} // namespace

void sortUnitStrings(KeyRow* e, std::size_t n, const std::uint16_t* units,
                     const std::size_t* start) {
    chunkSort(
        e, n,
        [units, start](std::uint32_t row, std::size_t at) {
            const std::size_t b = start[row] + at, end = start[row + 1];
            std::uint64_t k = 0;
            for (std::size_t i = 0; i < 4 && b + i < end; ++i)
                k |= std::uint64_t(units[b + i]) << (48 - 16 * i);
            return k;
        },
        [start](std::uint32_t row) { return start[row + 1] - start[row]; }, 4, false);
}

namespace {

// A cell's text for the collation.
QString decodedText(const Column& c, std::uint32_t r) {
    const std::string_view s = c.textAt(r);
    return utf8Text(s.data(), qsizetype(s.size()));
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
    return collate(variantString(a), variantString(b));
}

// One sort of a view: the columns, the keys and the row count it needs.
struct RowSorter {
    const std::vector<Column>& cols;
    const std::vector<SortKey>& sortKeys;
    std::size_t nrows;
    // Per sort key: the column's collation ranks, or nullptr where texts are compared by the
    // collation directly (a view too small to be worth ranking the whole column).
    std::vector<const std::uint32_t*> ranks;

    // Stable. Several columns are sorted one at a time from the last to the first, each pass
    // stable. Rows already in order (a set loaded in the order asked for) cost one comparison
    // each.
    void sortRows(std::vector<std::uint32_t>& rows) const {
        bool inOrder = true;
        for (std::size_t i = 1; i < rows.size() && inOrder; ++i)
            inOrder = compareRows(rows[i - 1], rows[i]) <= 0;
        if (inOrder) return;
        for (std::size_t k = sortKeys.size(); k-- > 0;)
            sortByKey(rows.data(), rows.size(), k);
    }

    bool nullForSort(const Column& c, std::uint32_t r) const {
        if (c.isNull(r)) return true;
        return c.store == Store::Vars && c.vars[r].isNull();
    }

    int compareRows(std::uint32_t a, std::uint32_t b) const {
        for (std::size_t i = 0; i < sortKeys.size(); ++i) {
            const SortKey& k = sortKeys[i];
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
                case FieldKind::Blob:
                    r = compareFolded(c.textAt(a), c.textAt(b));
                    break;
                default:
                    if (const std::uint32_t* rk = ranks[i])
                        r = (rk[a] > rk[b]) - (rk[a] < rk[b]);
                    else
                        r = collate(decodedText(c, a), decodedText(c, b));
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
    template <typename KeyOf>
    void sortWords(std::uint32_t* rows, std::size_t m, KeyOf keyOf, bool desc) const {
        if (m < 2) return;
        auto keys = std::make_unique<Scratch<std::uint64_t>>(m);
        std::uint64_t lo = ~std::uint64_t(0), hi = 0;
        for (std::size_t i = 0; i < m; ++i) {
            const std::uint64_t k = desc ? ~keyOf(rows[i]) : keyOf(rows[i]);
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

    // Blobs: by folded bytes, eight at a time.
    void sortBytes(std::uint32_t* rows, std::size_t m, const Column& c, bool desc) const {
        if (m < 2) return;
        Scratch<KeyRow> e(m);
        for (std::size_t i = 0; i < m; ++i)
            e[i] = {0, rows[i]};
        chunkSort(
            e.get(), m,
            [&c](std::uint32_t row, std::size_t at) { return textChunk(c.textAt(row), at); },
            [&c](std::uint32_t row) { return c.textAt(row).size(); }, 8, desc);
        for (std::size_t i = 0; i < m; ++i)
            rows[i] = e[i].row;
    }

    // Texts of a small view by the collation itself, each text decoded once.
    void sortCollated(std::uint32_t* rows, std::size_t m, const Column& c, bool desc) const {
        if (m < 2) return;
        std::vector<QString> text(m);
        std::vector<std::uint32_t> order(m);
        for (std::size_t i = 0; i < m; ++i) {
            text[i] = decodedText(c, rows[i]);
            order[i] = std::uint32_t(i);
        }
        std::stable_sort(order.begin(), order.end(),
                         [&text, desc](std::uint32_t a, std::uint32_t b) {
                             const int x = collate(text[a], text[b]);
                             return desc ? x > 0 : x < 0;
                         });
        std::vector<std::uint32_t> sorted(m);
        for (std::size_t i = 0; i < m; ++i)
            sorted[i] = rows[order[i]];
        std::copy(sorted.begin(), sorted.end(), rows);
    }

    // Sorts stably by one key: nulls first ascending, last descending.
    void sortByKey(std::uint32_t* rows, std::size_t n, std::size_t keyIndex) const {
        const SortKey key = sortKeys[keyIndex];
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
        } else if (c.kind == FieldKind::Blob) {
            sortBytes(rows, m, c, key.desc);
        } else if (isTextKind(c.kind)) {
            if (const std::uint32_t* rk = ranks[keyIndex])
                sortWords(
                    rows, m, [rk](std::uint32_t r) { return std::uint64_t(rk[r]); }, key.desc);
            else
                sortCollated(rows, m, c, key.desc);
        } else {
            sortWords(
                rows, m, [this, &c](std::uint32_t r) { return numericKey(c, r); }, key.desc);
        }
        if (nulls.empty()) return;
        if (key.desc) {
            std::copy(nulls.begin(), nulls.end(), rows + m);
        } else {
            std::memmove(rows + nulls.size(), rows, m * sizeof(std::uint32_t));
            std::copy(nulls.begin(), nulls.end(), rows);
        }
    }
};

} // namespace

void sortRows(std::vector<std::uint32_t>& rows, const std::vector<Column>& cols,
              const std::vector<SortKey>& keys, std::size_t rowCount,
              std::vector<TextRanks>& ranks) {
    if (ranks.size() < cols.size()) ranks.resize(cols.size());
    RowSorter s{cols, keys, rowCount, {}};
    for (const SortKey& k : keys) {
        const Column& c = cols[std::size_t(k.col)];
        TextRanks& t = ranks[std::size_t(k.col)];
        // Ranking costs a pass over the whole column; a view of a few rows out of many (a
        // detail set) is cheaper to sort by the collation directly.
        const bool rank = isTextKind(c.kind) && c.kind != FieldKind::Blob &&
                          (t.valid(rowCount) || rows.size() * 8 >= rowCount);
        s.ranks.push_back(rank ? t.get(c, rowCount) : nullptr);
    }
    s.sortRows(rows);
}

} // namespace memds
