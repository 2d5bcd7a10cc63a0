// Collation ranks of text columns.
//
// QCollator's sort keys are opaque (they compare, but their bytes cannot be read), and sorting a
// million of them costs half of what sorting the texts with QCollator::compare does. So the
// ranks are found another way and then proven:
//  1. every distinct character gets the rank of its primary collation class (QCollator on
//     single characters: a few thousand calls at most);
//  2. the rows are radix-sorted by their strings of class ranks (of their first characters),
//     and rows with equal class strings but different texts (letter case, accents) are ordered
//     by QCollator itself;
//  3. every adjacent pair of the result is compared with QCollator. A sequence whose
//     neighbours are all in order is sorted, so the ranks are then exact.
// The check fails where two characters weigh as one word: the pinyin collation reads some
// place names apart from their characters (沈阳, 重庆). Rows holding such a pair, found by
// asking QCollator whether the pair sorts like its two halves kept apart, are taken out, ordered
// by QCollator's sort keys and merged back. Whatever still fails after a few rounds (texts this
// way does not fit) is ranked entirely by sort keys.
#include "data/MemSortKeys_p.h"

#include "data/CellText_p.h"
#include "data/MemSort_p.h"

#include <QCollator>
#include <QLocale>
#include <QString>
#include <QStringDecoder>
#include <QVarLengthArray>

#include <algorithm>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace memds {

namespace {

const QCollator& collator() {
    thread_local const QCollator c = [] {
        QCollator x{QLocale(QLocale::Chinese, QLocale::China)};
        x.setCaseSensitivity(Qt::CaseInsensitive);
        return x;
    }();
    return c;
}

QString decode(std::string_view s) {
    return utf8Text(s.data(), qsizetype(s.size()));
}

// A text decoded into a buffer that is reused, for comparisons that allocate nothing.
class Decoded {
public:
    QStringView set(std::string_view s) {
        buf_.resize(qsizetype(s.size()) + 1); // UTF-16 never takes more units than UTF-8 bytes
        const QChar* end =
            dec_.appendToBuffer(buf_.data(), QByteArrayView(s.data(), qsizetype(s.size())));
        len_ = end - buf_.data();
        return view();
    }
    QStringView view() const { return QStringView(buf_.data(), len_); }

private:
    QVarLengthArray<QChar, 64> buf_;
    qsizetype len_ = 0;
    QStringDecoder dec_{QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                  QStringDecoder::Flag::ConvertInitialBom};
};

// The next code point of UTF-8; a byte that starts no valid sequence reads as U+FFFD. (Only
// the speed of the quick way depends on reading bad bytes as QString does.)
inline char32_t nextCodePoint(const unsigned char*& p, const unsigned char* end) {
    const unsigned c = *p++;
    if (c < 0x80) return c;
    int n;
    char32_t cp, min;
    if ((c & 0xE0) == 0xC0) {
        n = 1, cp = c & 0x1F, min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
        n = 2, cp = c & 0x0F, min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
        n = 3, cp = c & 0x07, min = 0x10000;
    } else {
        return 0xFFFD;
    }
    if (end - p < n) return 0xFFFD;
    for (int i = 0; i < n; ++i) {
        if ((p[i] & 0xC0) != 0x80) return 0xFFFD;
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0xFFFD;
    p += n;
    return cp;
}

// Calls f with each of the first limit code points of s.
template <typename F>
void forEachCodePoint(std::string_view s, F f, std::size_t limit = std::size_t(-1)) {
    auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const auto* end = p + s.size();
    for (; p < end && limit > 0; --limit)
        f(nextCodePoint(p, end));
}

// Class strings cover this many characters of a text at most: beyond them, long texts (notes,
// addresses) rarely still tie, and rows that do are ordered by QCollator like other ties.
constexpr std::size_t kPrefix = 64;

// Primary collation classes of characters: 0 for a character without primary weight (combining
// marks, controls), else 1 + the number of classes below its own.
class CharClasses {
public:
    // False when there are more classes than 16 bits hold.
    bool build(const std::vector<char32_t>& chars) {
        const QCollator& c = collator();
        std::vector<QString> text;
        text.reserve(chars.size());
        for (const char32_t cp : chars)
            text.push_back(QString::fromUcs4(&cp, 1));
        std::vector<std::uint32_t> order(chars.size());
        for (std::uint32_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
            return c.compare(text[a], text[b]) < 0;
        });
        // Primary-ignorable: followed by a letter, it leaves that letter's order alone. Two
        // probe pairs, since a character equal to one probe would pass that probe's test.
        auto ignorable = [&c](const QString& s) {
            return c.compare(s + u'b', QStringLiteral("a")) > 0 &&
                   c.compare(s + u'a', QStringLiteral("b")) < 0 &&
                   c.compare(s + u'1', QStringLiteral("0")) > 0 &&
                   c.compare(s + u'0', QStringLiteral("1")) < 0;
        };
        bmp_.assign(0x10000, 0);
        astral_.clear();
        std::uint32_t cls = 0;
        const QString* prev = nullptr;
        for (const std::uint32_t i : order) {
            const QString& s = text[i];
            std::uint32_t mine = 0;
            if (!ignorable(s)) {
                // In collation order, characters of one primary class (a, A, á) are neighbours;
                // x and y share the class when "xb" sorts after "ya".
                if (!prev || (c.compare(*prev, s) != 0 && c.compare(*prev + u'b', s + u'a') <= 0))
                    ++cls;
                if (cls > 0xFFFF) return false;
                mine = cls;
                prev = &s;
            }
            set(chars[i], std::uint16_t(mine));
        }
        std::sort(astral_.begin(), astral_.end());
        return true;
    }

    std::uint16_t operator()(char32_t cp) const {
        if (cp < 0x10000) return bmp_[cp];
        const auto it = std::lower_bound(astral_.begin(), astral_.end(),
                                         std::pair<char32_t, std::uint16_t>(cp, 0));
        return it != astral_.end() && it->first == cp ? it->second : 0;
    }

private:
    void set(char32_t cp, std::uint16_t cls) {
        if (cp < 0x10000)
            bmp_[cp] = cls;
        else
            astral_.emplace_back(cp, cls);
    }
    std::vector<std::uint16_t> bmp_;
    std::vector<std::pair<char32_t, std::uint16_t>> astral_;
};

// Pairs of classes that were seen to weigh as one word, for finding the rows that hold one.
class ClassPairs {
public:
    ClassPairs() : first_(0x10000, 0) {}
    void add(std::uint16_t a, std::uint16_t b) {
        first_[a] = 1;
        pairs_.insert((std::uint32_t(a) << 16) | b);
    }
    bool anyIn(const std::uint16_t* u, std::size_t len) const {
        for (std::size_t i = 0; i + 1 < len; ++i)
            if (first_[u[i]] && pairs_.count((std::uint32_t(u[i]) << 16) | u[i + 1])) return true;
        return false;
    }

private:
    std::vector<std::uint8_t> first_;
    std::unordered_set<std::uint32_t> pairs_;
};

// The quick way (see the top of the file), over the non-null rows of one column.
class QuickRanker {
public:
    QuickRanker(const Column& c, const std::vector<std::uint32_t>& rows)
        : c_(c), rows_(rows), coll_(collator()) {}

    // False when the proof fails for too many rows; out is then partly written.
    bool run(std::uint32_t* out) {
        const std::size_t n = rows_.size();
        if (!buildClasses()) return false;
        std::vector<std::uint32_t> main = classOrder();
        orderEqualClassStrings(main);
        pred_.assign(n, kNone);
        rel_.assign(n, 0);

        constexpr int kRounds = 6;
        std::vector<std::uint32_t> side, merged;
        for (int round = 0;; ++round) {
            const std::vector<std::uint32_t>* seq = &main;
            if (!side.empty()) {
                merged = mergeSide(main, side);
                seq = &merged;
            }
            std::vector<std::pair<std::uint32_t, std::uint32_t>> bad;
            if (checkAndRank(*seq, out, bad)) return true;
            if (round == kRounds) return false;
            // Take out the rows that hold a pair seen to weigh as one word, or failing such a
            // pair, the very texts that were out of order.
            std::unordered_set<std::string_view> texts;
            for (const auto& [a, b] : bad) {
                const bool inA = explain(a), inB = explain(b);
                if (!inA && !inB) {
                    texts.insert(text(a));
                    texts.insert(text(b));
                }
            }
            const std::size_t before = side.size();
            std::size_t kept = 0;
            for (const std::uint32_t i : main) {
                if (pairs_.anyIn(&units_[start_[i]], start_[i + 1] - start_[i]) ||
                    texts.count(text(i)))
                    side.push_back(i);
                else
                    main[kept++] = i;
            }
            main.resize(kept);
            if (side.size() == before || side.size() > n / 4) return false;
        }
    }

private:
    // The passes in collation order visit the rows at random; one lookup per row instead of
    // three (row number, cell, arena chunk).
    std::string_view text(std::uint32_t i) const { return views_[i]; }

    // Classes of the distinct characters and the class string of every row.
    bool buildClasses() {
        const std::size_t n = rows_.size();
        std::vector<std::uint64_t> seen(0x110000 / 64, 0);
        std::vector<char32_t> chars;
        std::size_t total = 0;
        views_.resize(n);
        for (std::uint32_t i = 0; i < n; ++i) {
            const std::string_view s = c_.textAt(rows_[i]);
            views_[i] = s;
            forEachCodePoint(
                s,
                [&](char32_t cp) {
                    ++total;
                    std::uint64_t& w = seen[cp >> 6];
                    const std::uint64_t bit = std::uint64_t(1) << (cp & 63);
                    if (!(w & bit)) {
                        w |= bit;
                        chars.push_back(cp);
                    }
                },
                kPrefix);
        }
        if (!classes_.build(chars)) return false;
        units_.assign(std::max<std::size_t>(total, 1), 0);
        start_.assign(n + 1, 0);
        std::size_t at = 0;
        for (std::uint32_t i = 0; i < n; ++i) {
            start_[i] = at;
            forEachCodePoint(
                text(i),
                [&](char32_t cp) {
                    if (const std::uint16_t k = classes_(cp)) units_[at++] = k;
                },
                kPrefix);
        }
        start_[n] = at;
        return true;
    }

    std::vector<std::uint32_t> classOrder() const {
        const std::size_t n = rows_.size();
        Scratch<KeyRow> e(n);
        for (std::size_t i = 0; i < n; ++i)
            e[i] = {0, std::uint32_t(i)};
        sortUnitStrings(e.get(), n, units_.data(), start_.data());
        std::vector<std::uint32_t> order(n);
        for (std::size_t i = 0; i < n; ++i)
            order[i] = e[i].row;
        return order;
    }

    bool sameUnits(std::uint32_t a, std::uint32_t b) const {
        const std::size_t la = start_[a + 1] - start_[a];
        return la == start_[b + 1] - start_[b] &&
               std::memcmp(&units_[start_[a]], &units_[start_[b]], la * sizeof(std::uint16_t)) == 0;
    }

    // Equal class strings, different texts: letter case and accents, which the collation
    // weighs after the letters themselves.
    void orderEqualClassStrings(std::vector<std::uint32_t>& order) const {
        std::vector<QString> runText;
        std::vector<std::uint32_t> runOrder, runRows;
        for (std::size_t i = 0; i < order.size();) {
            std::size_t j = i + 1;
            bool differ = false;
            for (; j < order.size() && sameUnits(order[i], order[j]); ++j)
                differ = differ || text(order[j]) != text(order[i]);
            if (differ) {
                const std::size_t m = j - i;
                runText.resize(m);
                runOrder.resize(m);
                runRows.assign(order.begin() + std::ptrdiff_t(i),
                               order.begin() + std::ptrdiff_t(j));
                for (std::size_t k = 0; k < m; ++k) {
                    runText[k] = decode(text(runRows[k]));
                    runOrder[k] = std::uint32_t(k);
                }
                std::stable_sort(runOrder.begin(), runOrder.end(),
                                 [&](std::uint32_t a, std::uint32_t b) {
                                     return coll_.compare(runText[a], runText[b]) < 0;
                                 });
                for (std::size_t k = 0; k < m; ++k)
                    order[i + k] = runRows[runOrder[k]];
            }
            i = j;
        }
    }

    // Compares every adjacent pair with the collation and writes the ranks; true when all are
    // in order, else the pairs that were not (a bounded number) are in bad. A pair already
    // compared in an earlier round is not compared again.
    bool checkAndRank(const std::vector<std::uint32_t>& seq, std::uint32_t* out,
                      std::vector<std::pair<std::uint32_t, std::uint32_t>>& bad) {
        constexpr std::size_t kMaxBad = 4096;
        Decoded bufs[2];
        int prevBuf = 0; // bufs[prevBuf] holds prev's text when prevDecoded
        bool prevDecoded = false;
        std::string_view prevBytes;
        std::uint32_t prev = kNone, rank = 0;
        for (const std::uint32_t i : seq) {
            const std::string_view s = text(i);
            if (prev == kNone) {
                rank = 1;
                prevDecoded = false;
            } else if (s != prevBytes) { // equal bytes: same rank, prev's buffer still fits
                int cmp;
                if (pred_[i] == prev) {
                    cmp = rel_[i];
                    prevDecoded = false;
                } else {
                    if (!prevDecoded) bufs[prevBuf].set(prevBytes);
                    const int r = coll_.compare(bufs[prevBuf].view(), bufs[1 - prevBuf].set(s));
                    cmp = (r > 0) - (r < 0);
                    prevBuf = 1 - prevBuf;
                    prevDecoded = true;
                    pred_[i] = prev;
                    rel_[i] = std::int8_t(cmp);
                }
                if (cmp > 0) {
                    bad.emplace_back(prev, i);
                    if (bad.size() == kMaxBad) return false;
                }
                if (cmp != 0) ++rank;
            }
            prevBytes = s;
            prev = i;
            out[rows_[i]] = rank;
        }
        return bad.empty();
    }

    // Adds the class pairs of row i's text that sort otherwise than their two characters kept
    // apart by a combining grapheme joiner (which the collation ignores, and which breaks a
    // word). True when there was one.
    bool explain(std::uint32_t i) {
        bool found = false;
        char32_t prev = 0;
        bool havePrev = false;
        forEachCodePoint(text(i), [&](char32_t cp) {
            if (havePrev) {
                const std::uint16_t a = classes_(prev), b = classes_(cp);
                if (a && b) {
                    const char32_t both[] = {prev, cp};
                    const char32_t apart[] = {prev, 0x034F, cp};
                    if (coll_.compare(QString::fromUcs4(both, 2), QString::fromUcs4(apart, 3)) !=
                        0) {
                        pairs_.add(a, b);
                        found = true;
                    }
                }
            }
            prev = cp;
            havePrev = true;
        });
        return found;
    }

    // The rows taken out, ordered by sort keys and merged into the main order by the
    // collation, galloping so that a few rows cost a few comparisons each.
    std::vector<std::uint32_t> mergeSide(const std::vector<std::uint32_t>& main,
                                         const std::vector<std::uint32_t>& side) const {
        std::vector<QCollatorSortKey> keys;
        keys.reserve(side.size());
        for (const std::uint32_t i : side)
            keys.push_back(coll_.sortKey(decode(text(i))));
        std::vector<std::uint32_t> order(side.size());
        for (std::uint32_t k = 0; k < order.size(); ++k)
            order[k] = k;
        std::stable_sort(order.begin(), order.end(), [&keys](std::uint32_t a, std::uint32_t b) {
            return keys[a].compare(keys[b]) < 0;
        });
        std::vector<std::uint32_t> out;
        out.reserve(main.size() + side.size());
        std::size_t lo = 0;
        auto notAfter = [&](std::size_t at, const QString& t) {
            return coll_.compare(decode(text(main[at])), t) <= 0;
        };
        for (const std::uint32_t k : order) {
            const QString t = decode(text(side[k]));
            // The first main row after t: gallop from lo, then halve.
            const std::size_t from = lo;
            std::size_t hi = lo, step = 1;
            while (hi < main.size() && notAfter(hi, t)) {
                lo = hi + 1;
                hi = lo + step;
                step *= 2;
            }
            hi = std::min(hi, main.size());
            while (lo < hi) {
                const std::size_t mid = lo + (hi - lo) / 2;
                if (notAfter(mid, t))
                    lo = mid + 1;
                else
                    hi = mid;
            }
            out.insert(out.end(), main.begin() + std::ptrdiff_t(from),
                       main.begin() + std::ptrdiff_t(lo));
            out.push_back(side[k]);
        }
        out.insert(out.end(), main.begin() + std::ptrdiff_t(lo), main.end());
        return out;
    }

    const Column& c_;
    const std::vector<std::uint32_t>& rows_;
    const QCollator& coll_;
    CharClasses classes_;
    std::vector<std::string_view> views_;
    std::vector<std::uint16_t> units_;
    std::vector<std::size_t> start_;
    ClassPairs pairs_;
    // Per row: the row it was last compared with as its predecessor, and the result.
    static constexpr std::uint32_t kNone = ~std::uint32_t(0);
    std::vector<std::uint32_t> pred_;
    std::vector<std::int8_t> rel_;
};

// The sure way: QCollator's sort keys of the distinct texts, sorted.
void rankBySortKeys(const Column& c, const std::vector<std::uint32_t>& rows, std::uint32_t* out) {
    const QCollator& coll = collator();
    std::unordered_map<std::string_view, std::uint32_t> ids;
    ids.reserve(rows.size());
    std::vector<std::uint32_t> idOfRow(rows.size());
    std::vector<QCollatorSortKey> keys;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::string_view s = c.textAt(rows[i]);
        const auto [it, added] = ids.try_emplace(s, std::uint32_t(keys.size()));
        if (added) keys.push_back(coll.sortKey(decode(s)));
        idOfRow[i] = it->second;
    }
    std::unordered_map<std::string_view, std::uint32_t>().swap(ids);
    std::vector<std::uint32_t> order(keys.size());
    for (std::uint32_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(),
              [&keys](std::uint32_t a, std::uint32_t b) { return keys[a].compare(keys[b]) < 0; });
    std::vector<std::uint32_t> rankOfId(keys.size());
    std::uint32_t rank = 0;
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (i == 0 || keys[order[i - 1]].compare(keys[order[i]]) != 0) ++rank;
        rankOfId[order[i]] = rank;
    }
    for (std::size_t i = 0; i < rows.size(); ++i)
        out[rows[i]] = rankOfId[idOfRow[i]];
}

} // namespace

int collate(QStringView a, QStringView b) {
    return collator().compare(a, b);
}

const std::uint32_t* TextRanks::get(const Column& c, std::size_t rowCount) {
    if (valid(rowCount)) return ranks_.data();
    ranks_.release();
    ranks_.reserve(std::max<std::size_t>(rowCount, 1));
    std::vector<std::uint32_t> rows;
    rows.reserve(rowCount);
    for (std::size_t r = 0; r < rowCount; ++r) {
        ranks_.push_back(0);
        if (!c.isNull(r)) rows.push_back(std::uint32_t(r));
    }
    if (!QuickRanker(c, rows).run(ranks_.data())) rankBySortKeys(c, rows, ranks_.data());
    rows_ = rowCount;
    valid_ = true;
    return ranks_.data();
}

} // namespace memds
