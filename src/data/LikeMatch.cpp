/*
 * Compiles LIKE patterns into filter nodes that test one row of a column. makeLike first turns the
 * pattern into tokens: code points, with % and _ as negative markers. For text columns whose
 * pattern letters fold as ASCII, the tokens become UTF-8 bytes, and the node matches the stored
 * bytes with the cheapest fit: any, exact, prefix, suffix, a Horspool substring search or the
 * general glob. Every other case goes to LikeDecoded, which case-folds both sides as QString and
 * runs the same glob on code points. A null cell gives Unknown rather than false.
 */
#include "data/LikeMatch_p.h"

#include "data/CellText_p.h"
#include "data/Folding_p.h"

#include <QList>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace memds {

namespace {

// The markers are negative so they can never equal a code point or a byte token, neither of which
// is below 0.
constexpr int kOne = -1;  // _
constexpr int kStar = -2; // %

// Bytes of one UTF-8 character starting at s[i] (1 for a stray continuation byte).
inline std::size_t charLen(const std::uint8_t* s, std::size_t i, std::size_t n) {
    // Decides the length from the lead byte alone and clips it to the bytes left, so a step never
    // passes the end of a truncated character.
    const std::uint8_t c = s[i];
    const std::size_t len = c < 0xC0 ? 1 : (c < 0xE0 ? 2 : (c < 0xF0 ? 3 : 4));
    return std::min(len, n - i);
}

// The iterative wildcard match with one backtrack point: after a % only the latest % needs
// retrying, so this is linear for the usual patterns and quadratic at worst. Backtracking steps
// by whole characters so _ never starts inside one.
template <typename P, typename Fold, typename Step>
bool glob(const P* p, std::size_t m, std::size_t n, Fold at, Step step) {
    // Example: "a%b" against "axxb". 'a' matches, % records starP 1 and starS 1, and b fails on
    // 'x', so si restarts at 2 and then at 3, where b matches and pi reaches the end.
    std::size_t pi = 0, si = 0;
    std::size_t starP = std::size_t(-1), starS = 0;
    while (si < n) {
        if (pi < m) {
            const int t = p[pi];
            if (t == kStar) {
                starP = pi++;
                starS = si;
                continue;
            }
            if (t == kOne) {
                si += step(si);
                ++pi;
                continue;
            }
            if (t == at(si)) {
                ++si;
                ++pi;
                continue;
            }
        }
        // A mismatch before any % has been seen means no match.
        if (starP == std::size_t(-1)) return false;
        pi = starP + 1;
        starS += step(starS);
        si = starS;
    }
    // Trailing % tokens match the empty rest.
    while (pi < m && p[pi] == kStar)
        ++pi;
    return pi == m;
}

// The pattern as code points, % and _ as kStar and kOne; a character after the escape
// character (when there is one) stands for itself.
std::vector<int> patternTokens(const QString& pattern, char32_t escape) {
    std::vector<int> p;
    bool literal = false;
    for (const char32_t c : pattern.toUcs4()) {
        if (literal) {
            p.push_back(int(c));
            literal = false;
        } else if (escape && c == escape) {
            literal = true;
        } else if (c == U'%') {
            // Adjacent % collapse into one star, so "a%%b" gives a, star, b. An escaped % is
            // pushed as its code point and never collapses.
            if (p.empty() || p.back() != kStar) p.push_back(kStar);
        } else if (c == U'_') {
            p.push_back(kOne);
        } else {
            p.push_back(int(c));
        }
    }
    if (literal) p.push_back(int(escape)); // a trailing escape character matches itself
    return p;
}

std::vector<int> decodedPattern(const QString& pattern, char32_t escape) {
    // Simple case folding maps one code point to one, so the escape character folds alike.
    const char32_t e = escape ? QString::fromUcs4(&escape, 1).toCaseFolded().toUcs4().value(0) : 0;
    return patternTokens(pattern.toCaseFolded(), e);
}

bool decodedMatch(const std::vector<int>& p, const QString& value) {
    const QList<uint> s = value.toCaseFolded().toUcs4();
    // Both sides are folded code points, so _ steps over exactly one code point.
    return glob(
        p.data(), p.size(), std::size_t(s.size()), [&](std::size_t i) { return int(s[i]); },
        [](std::size_t) { return std::size_t(1); });
}

// Horspool's search; with Fold, ASCII letters match either case.
template <bool Fold> class Horspool {
public:
    explicit Horspool(std::string needle) : n_(std::move(needle)) {
        // Each needle byte but the last gets its distance to the end as its shift, and every other
        // byte shifts by the whole length: for "abc", 'a' shifts 2, 'b' shifts 1 and all else 3.
        // With Fold, the uppercase twin of a lowercase needle letter gets the same shift, because
        // the table is indexed by the raw haystack byte.
        const std::size_t m = n_.size();
        for (auto& s : shift_)
            s = std::uint32_t(m);
        for (std::size_t i = 0; i + 1 < m; ++i) {
            const std::uint8_t c = std::uint8_t(n_[i]);
            shift_[c] = std::uint32_t(m - 1 - i);
            if (Fold && c >= 'a' && c <= 'z') shift_[c - 32] = std::uint32_t(m - 1 - i);
        }
    }
    bool operator()(std::string_view h) const {
        const std::size_t m = n_.size(), n = h.size();
        if (m > n) return false;
        const auto* s = reinterpret_cast<const std::uint8_t*>(h.data());
        const auto* p = reinterpret_cast<const std::uint8_t*>(n_.data());
        const std::uint8_t last = p[m - 1];
        for (std::size_t i = 0; i + m <= n;) {
            const std::uint8_t c = s[i + m - 1];
            // The window's last byte is checked first; only then are the other m - 1 bytes
            // compared from the front.
            if ((Fold ? foldAscii(c) : c) == last) {
                std::size_t j = 0;
                while (j + 1 < m && (Fold ? foldAscii(s[i + j]) : s[i + j]) == p[j])
                    ++j;
                if (j + 1 >= m) return true;
            }
            i += shift_[c];
        }
        return false;
    }

private:
    std::string n_;
    std::uint32_t shift_[256];
};

struct MatchAny {
    bool operator()(std::string_view) const { return true; }
};
struct MatchExact {
    std::string k;
    bool operator()(std::string_view h) const { return equalFolded(h, k); }
};
struct MatchPrefix {
    std::string k;
    bool operator()(std::string_view h) const {
        return h.size() >= k.size() && equalFolded(h.substr(0, k.size()), k);
    }
};
struct MatchSuffix {
    std::string k;
    bool operator()(std::string_view h) const {
        return h.size() >= k.size() && equalFolded(h.substr(h.size() - k.size()), k);
    }
};
struct MatchGlob {
    std::vector<int> p;
    bool operator()(std::string_view h) const {
        const auto* s = reinterpret_cast<const std::uint8_t*>(h.data());
        const std::size_t n = h.size();
        return glob(
            p.data(), p.size(), n, [&](std::size_t i) { return int(foldAscii(s[i])); },
            [&](std::size_t i) { return charLen(s, i, n); });
    }
};

template <typename M> class LikeBytes final : public FilterNode {
public:
    LikeBytes(const Column* c, M m) : c_(c), m_(std::move(m)) {}
    Tri eval(std::uint32_t r) const override {
        // A null cell gives Unknown. Otherwise the column's text is handed to the matcher without
        // decoding.
        if (c_->isNull(r)) return Unknown;
        return tri(m_(c_->textAt(r)));
    }

private:
    const Column* c_;
    M m_;
};

// LIKE over the cell's text as asString gives it, decoded and case-folded.
class LikeDecoded final : public FilterNode {
public:
    LikeDecoded(const Column* c, FieldKind kind, const QString& pattern, char32_t escape)
        : c_(c), kind_(kind), p_(decodedPattern(pattern, escape)) {}
    Tri eval(std::uint32_t r) const override {
        if (c_->isNull(r)) return Unknown;
        const CellRef cell = cellAt(*c_, r);
        // A variant cell that holds nothing counts as null.
        if (kind_ == FieldKind::Variant && (!cell.var->isValid() || cell.var->isNull()))
            return Unknown;
        return tri(decodedMatch(p_, cellString(kind_, cell)));
    }

private:
    const Column* c_;
    FieldKind kind_;
    std::vector<int> p_;
};

} // namespace

bool likeMatch(const QString& value, const QString& pattern, char32_t escape) {
    return decodedMatch(decodedPattern(pattern, escape), value);
}

NodePtr makeLike(const FilterField& f, const QString& pattern, char32_t escape) {
    const Column* c = f.column;
    // Byte folding covers only ASCII, so non-text kinds and patterns with cased letters beyond
    // ASCII take the decoded path.
    if (!isTextKind(f.kind) || hasCasedNonAscii(pattern))
        return std::make_unique<LikeDecoded>(c, f.kind, pattern, escape);
    // Byte tokens: each literal character as its UTF-8 bytes, ASCII letters folded.
    std::vector<int> toks;
    bool hasOne = false;
    // Each literal code point becomes its UTF-8 bytes, folded with foldAscii; markers pass
    // through, and any _ is noted.
    for (const int t : patternTokens(pattern, escape)) {
        if (t < 0) {
            toks.push_back(t);
            hasOne = hasOne || t == kOne;
            continue;
        }
        const char32_t cp = char32_t(t);
        for (const char b : QString::fromUcs4(&cp, 1).toUtf8())
            toks.push_back(foldAscii(std::uint8_t(b)));
    }
    // Without _, every token is a byte or a star. For example, "%" matches anything, "abc"
    // exactly, "abc%" as a prefix, "%abc" as a suffix and "%abc%" by substring search, while "a%b"
    // or "%a%b%" fall through to the glob.
    if (!hasOne) {
        const bool lead = !toks.empty() && toks.front() == kStar;
        const bool trail = !toks.empty() && toks.back() == kStar;
        const auto stars = std::count(toks.begin(), toks.end(), kStar);
        std::string lit;
        for (const int t : toks)
            if (t != kStar) lit += char(t);
        if (stars == 1 && toks.size() == 1)
            return std::make_unique<LikeBytes<MatchAny>>(c, MatchAny{});
        if (stars == 0) return std::make_unique<LikeBytes<MatchExact>>(c, MatchExact{lit});
        if (stars == 1 && trail)
            return std::make_unique<LikeBytes<MatchPrefix>>(c, MatchPrefix{lit});
        if (stars == 1 && lead)
            return std::make_unique<LikeBytes<MatchSuffix>>(c, MatchSuffix{lit});
        // Adjacent % collapse into one, so here lit holds at least one byte.
        if (stars == 2 && lead && trail) {
            // The case-blind search is used only when the needle has a letter; otherwise a plain
            // byte comparison does the job.
            const bool letters =
                std::any_of(lit.begin(), lit.end(), [](char ch) { return ch >= 'a' && ch <= 'z'; });
            if (letters) return std::make_unique<LikeBytes<Horspool<true>>>(c, Horspool<true>(lit));
            return std::make_unique<LikeBytes<Horspool<false>>>(c, Horspool<false>(lit));
        }
    }
    // When _ is present, or stars sit anywhere else, the general glob runs on bytes, and _ steps
    // over a whole UTF-8 character.
    return std::make_unique<LikeBytes<MatchGlob>>(c, MatchGlob{std::move(toks)});
}

} // namespace memds
