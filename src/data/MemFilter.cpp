/*
 * Provides the low-level pieces behind the data set's columns and its filter. Raw buffers grow on
 * the heap while small and in anonymous memory mappings once large, and text arenas pack cell
 * texts into chunks addressed by 64-bit handles. Cells are read and turned into display text in
 * one shared way. compileFilter lexes and parses a condition by recursive descent into a tree of
 * FilterNode objects, picking each comparison node by the field's kind and the constant's shape.
 * The view builder then calls eval on each physical row and gets True, False or Unknown, with
 * Unknown for null cells as in SQL.
 */
#include "MemFilter.h"

#include "Errors.h"

#include <QDate>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <new>
#include <string>

#include <sys/mman.h>

namespace memds {

// ---- raw storage --------------------------------------------------------------------------

namespace {
// Buffers of 256 KiB or more live in anonymous mappings, so they can grow through mremap without
// an explicit copy; smaller ones stay on the heap.
constexpr std::size_t kMapMin = std::size_t(256) << 10;
// Shared text chunks start at 4 KiB and double with each new chunk until they reach 4 MiB.
constexpr std::size_t kChunkMin = std::size_t(4) << 10;
constexpr std::size_t kChunkMax = std::size_t(4) << 20;
// At most 2^20 chunks per arena; 44 + 20 = 64, so a chunk index always fits in the bits above bit
// 44 of a text handle.
constexpr std::size_t kMaxChunks = std::size_t(1) << 20;

// Rounds up to a multiple of 4096, e.g. 5000 gives 8192 and 4096 stays 4096; mmap, mremap and
// munmap all get rounded sizes, so they agree about a mapping's length.
std::size_t pageRound(std::size_t b) {
    return (b + 4095) & ~std::size_t(4095);
}
} // namespace

// The caller must pass the byte count the block was last given, because that count alone tells
// whether p came from malloc or from mmap. Any failure throws std::bad_alloc and leaves p as it
// was.
void* rawGrow(void* p, std::size_t oldBytes, std::size_t newBytes) {
    if (newBytes < kMapMin) {
        void* q = std::realloc(p, newBytes);
        if (!q) throw std::bad_alloc();
        return q;
    }
    if (oldBytes >= kMapMin) {
        void* q = mremap(p, pageRound(oldBytes), pageRound(newBytes), MREMAP_MAYMOVE);
        if (q == MAP_FAILED) throw std::bad_alloc();
        return q;
    }
    // The block crosses the threshold here: its bytes move from the heap into a fresh mapping
    // before the heap block is freed.
    void* q = mmap(nullptr, pageRound(newBytes), PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (q == MAP_FAILED) throw std::bad_alloc();
    if (oldBytes) std::memcpy(q, p, oldBytes);
    std::free(p);
    return q;
}

// Takes the size the block was last grown to; that size decides between munmap and free, exactly
// as in rawGrow.
void rawFree(void* p, std::size_t bytes) {
    if (!p) return;
    if (bytes >= kMapMin)
        munmap(p, pageRound(bytes));
    else
        std::free(p);
}

// Requests under 2 MiB come from malloc, and a zero request asks for one byte so a non-null
// pointer comes back. Larger ones are mapped. The returned pointer is the one to use, while *base
// and *mapped are what scratchFree needs, with mapped 0 meaning heap.
void* scratchAlloc(std::size_t bytes, void** base, std::size_t* mapped) {
    constexpr std::size_t kHuge = std::size_t(2) << 20;
    if (bytes < kHuge) {
        void* p = std::malloc(bytes ? bytes : 1);
        if (!p) throw std::bad_alloc();
        *base = p;
        *mapped = 0;
        return p;
    }
    // Over-map by one huge page so the array can start on a huge-page boundary.
    const std::size_t len = pageRound(bytes) + kHuge;
    void* m = mmap(nullptr, len, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) throw std::bad_alloc();
    // If mmap returns an address 1 MiB past a 2 MiB boundary, aligned lies 1 MiB further on; the
    // extra 2 MiB in len keeps pageRound(bytes) after aligned inside the mapping.
    auto* aligned = reinterpret_cast<char*>((reinterpret_cast<std::uintptr_t>(m) + kHuge - 1) &
                                            ~std::uintptr_t(kHuge - 1));
    madvise(aligned, pageRound(bytes), MADV_HUGEPAGE); // only a hint; fine if refused
    *base = m;
    *mapped = len;
    return aligned;
}

// Expects the base and mapped size that scratchAlloc stored, not the aligned pointer it returned.
void scratchFree(void* base, std::size_t mapped) {
    if (!base) return;
    if (mapped)
        munmap(base, mapped);
    else
        std::free(base);
}

// The source is left with no chunks and zero room, so clearing or destroying it cannot free chunks
// the new arena now owns.
TextArena::TextArena(TextArena&& o) noexcept
    : chunks_(std::move(o.chunks_)), room_(o.room_), lastCap_(o.lastCap_) {
    o.chunks_.clear();
    o.room_ = o.lastCap_ = 0;
}

TextArena& TextArena::operator=(TextArena&& o) noexcept {
    if (this != &o) {
        // This arena's own chunks are freed before it takes over the source's, so none are lost.
        clear();
        chunks_ = std::move(o.chunks_);
        room_ = o.room_;
        lastCap_ = o.lastCap_;
        o.chunks_.clear();
        o.room_ = o.lastCap_ = 0;
    }
    return *this;
}

// Each chunk is freed with its cap, the size rawGrow gave it, as rawFree requires; the swap also
// releases the vector's own storage.
void TextArena::clear() {
    for (const Chunk& c : chunks_)
        rawFree(c.data, c.cap);
    std::vector<Chunk>().swap(chunks_);
    room_ = lastCap_ = 0;
}

// Called when the current chunk cannot hold len more bytes. A text longer than kOwnChunk gets a
// chunk of exactly its size. Any other text opens a new shared chunk and is stored again.
std::uint64_t TextArena::storeSlow(const char* p, std::size_t len) {
    if (chunks_.size() >= kMaxChunks)
        throw AppError(QStringLiteral("Too much text in one column of the data set."));
    if (len > kOwnChunk) {
        char* d = static_cast<char*>(rawGrow(nullptr, 0, len));
        std::memcpy(d, p, len);
        chunks_.push_back({d, len, len});
        room_ = 0; // the shared chunk is no longer the last one
        // This handle holds the chunk index shifted to bit 44, with kLenMask in the low bits.
        return (std::uint64_t(chunks_.size() - 1) << 44) | kLenMask;
    }
    // Shared chunk sizes double from the last one up to kChunkMax, and the loop doubles further if
    // the text is longer still; e.g. with no chunk yet and len 10000, cap goes 4096, 8192, 16384.
    std::size_t cap = lastCap_ ? std::min(kChunkMax, lastCap_ * 2) : kChunkMin;
    while (cap < len)
        cap *= 2;
    char* d = static_cast<char*>(rawGrow(nullptr, 0, cap));
    chunks_.push_back({d, 0, cap});
    lastCap_ = cap;
    room_ = cap;
    // Retries with room_ set to the new chunk's cap, which the loop made at least len.
    return store(p, len);
}

// Releases the storage of every store the column has, including the arena's chunks.
void Column::clear() {
    present.release();
    words.release();
    bytes.release();
    std::vector<QVariant>().swap(vars);
    text.clear();
}

// Reads physical row r of a column. A null cell gives the default CellRef. Words cells give the
// 64-bit word and, for text kinds, the bytes that the word's handle names in the arena. Bytes
// cells give one byte widened into word. Vars cells give a pointer into the vector, which is valid
// only while that vector is not resized or cleared.
CellRef cellAt(const Column& c, std::size_t r) {
    CellRef x;
    if (c.isNull(r)) return x;
    x.null = false;
    switch (c.store) {
    case Store::Words:
        x.word = c.words[r];
        if (isTextKind(c.kind)) x.bytes = c.text.get(x.word);
        break;
    case Store::Bytes:
        x.word = c.bytes[r];
        break;
    case Store::Vars:
        x.var = &c.vars[r];
        break;
    }
    return x;
}

// ---- texts of values ------------------------------------------------------------------------

bool isNumericType(int t) {
    // Bool counts as numeric as well, so a variant cell holding a bool compares as 0 or 1 against
    // a numeric constant.
    switch (t) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Bool:
        return true;
    default:
        return false;
    }
}

// Keeps at most 15 significant digits and drops trailing zeros. It writes plain notation for
// decimal exponents from -5 to 14 and mantissa, 'E' and exponent otherwise.
QString formatFloat(double v) {
    if (std::isnan(v)) return QStringLiteral("NAN");
    if (std::isinf(v)) return v > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    if (v == 0) return QStringLiteral("0");
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.14e", v); // [-]d.dddddddddddddde[+-]xx: 15 digits
    // Worked case: 1234.5 prints as "1.23450000000000e+03", giving digits "123450000000000" and
    // exp 3; trimming leaves "12345", and intLen 4 splits it into "1234.5".
    const char* s = buf;
    std::string out;
    if (*s == '-') {
        out += '-';
        ++s;
    }
    std::string digits;
    for (; *s && *s != 'e'; ++s)
        if (*s != '.') digits += *s;
    const int exp = std::atoi(s + 1);
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
    // Further cases: 0.0001 has exp -4 and becomes "0." + "000" + "1"; 1e14 becomes "1" followed
    // by 14 zeros; 1e15 becomes "1E15"; 0.000001 becomes "1E-6".
    if (exp >= -5 && exp < 15) {
        if (exp >= 0) {
            const std::size_t intLen = std::size_t(exp) + 1;
            if (digits.size() <= intLen) {
                out += digits;
                out.append(intLen - digits.size(), '0');
            } else {
                out.append(digits, 0, intLen);
                out += '.';
                out.append(digits, intLen, std::string::npos);
            }
        } else {
            out += "0.";
            out.append(std::size_t(-exp - 1), '0');
            out += digits;
        }
    } else {
        out += digits[0];
        if (digits.size() > 1) {
            out += '.';
            out.append(digits, 1, std::string::npos);
        }
        out += 'E';
        out += std::to_string(exp);
    }
    return QString::fromLatin1(out.data(), qsizetype(out.size()));
}

// Null and invalid variants give an empty string. Doubles go through formatFloat and bools become
// "True" or "False", the same as for typed columns, so filters and display agree. Dates are
// written yyyy-MM-dd, byte arrays are decoded as UTF-8, and everything else uses Qt's own
// conversion.
QString variantString(const QVariant& v) {
    if (!v.isValid() || v.isNull()) return QString();
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return formatFloat(v.toDouble());
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::QDateTime:
        return formatNaiveMsecs(toNaiveMsecs(v.toDateTime()));
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QByteArray:
        return QString::fromUtf8(v.toByteArray());
    default:
        return v.toString();
    }
}

// Gives the same text for each stored kind that variantString gives for the matching variant type;
// the default branch decodes text kinds and blobs from UTF-8.
QString cellString(FieldKind kind, const CellRef& c) {
    if (c.null) return QString();
    switch (kind) {
    case FieldKind::Integer:
        return QString::number(asInt(c.word));
    case FieldKind::Float:
        return formatFloat(asDouble(c.word));
    case FieldKind::DateTime:
        return formatNaiveMsecs(asInt(c.word));
    case FieldKind::Boolean:
        return c.word ? QStringLiteral("True") : QStringLiteral("False");
    case FieldKind::Variant:
        return variantString(*c.var);
    default:
        return QString::fromUtf8(c.bytes.data(), qsizetype(c.bytes.size()));
    }
}

// ---- text comparison ----------------------------------------------------------------------

int compareFolded(std::string_view a, std::string_view b) {
    // Bytes are compared after ASCII folding only, which is why constants with cased non-ASCII
    // letters are sent to the decoded nodes instead. When one text is a prefix of the other, the
    // shorter one sorts first.
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t x = foldAscii(std::uint8_t(a[i]));
        const std::uint8_t y = foldAscii(std::uint8_t(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

// Byte lengths are checked first: folding one byte at a time never changes a length, so texts of
// different lengths cannot be equal.
bool equalFolded(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (foldAscii(std::uint8_t(a[i])) != foldAscii(std::uint8_t(b[i]))) return false;
    return true;
}

// True when some code point beyond ASCII has a distinct lower or upper form, e.g. 'é' or 'Ж';
// callers then switch to Unicode case folding. Digits, CJK characters and symbols give false and
// stay on the byte paths.
bool hasCasedNonAscii(const QString& s) {
    for (const char32_t c : s.toUcs4())
        if (c >= 0x80 && (QChar::toLower(c) != c || QChar::toUpper(c) != c)) return true;
    return false;
}

// ---- LIKE matching --------------------------------------------------------------------------

namespace {

// The wildcard tokens are negative, so they never collide with pattern bytes or code points, which
// are non-negative.
constexpr int kOne = -1;  // _
constexpr int kStar = -2; // %

// Bytes of one UTF-8 character starting at s[i] (1 for a stray continuation byte).
inline std::size_t charLen(const std::uint8_t* s, std::size_t i, std::size_t n) {
    // Takes the length from the lead byte; min clamps it, so a truncated sequence at the end of
    // the text never steps past n.
    const std::uint8_t c = s[i];
    const std::size_t len = c < 0xC0 ? 1 : (c < 0xE0 ? 2 : (c < 0xF0 ? 3 : 4));
    return std::min(len, n - i);
}

// The iterative wildcard match with one backtrack point: after a % only the latest % needs
// retrying, so this is linear for the usual patterns and quadratic at worst. Backtracking steps
// by whole characters so _ never starts inside one.
template <typename P, typename Fold, typename Step>
bool glob(const P* p, std::size_t m, std::size_t n, Fold at, Step step) {
    // Trace of 'a%b' on "axb": 'a' matches, % records starP 1 and starS 1, and 'b' fails on 'x'.
    // The match then retries from starS 2, where 'b' matches, and the text ends with pi == m.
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
        // Before any % has been seen, a mismatch is final.
        if (starP == std::size_t(-1)) return false;
        // Retry: the latest % swallows one more character of the text, and the pattern resumes
        // just after that %.
        pi = starP + 1;
        starS += step(starS);
        si = starS;
    }
    // Trailing % tokens match the empty rest, so 'ab%' matches "ab".
    while (pi < m && p[pi] == kStar)
        ++pi;
    return pi == m;
}

// Each code point of the case-folded pattern becomes a token, with % and _ turned into kStar and
// kOne. A run of % collapses into one kStar, which matches the same texts and keeps retries short.
std::vector<int> decodedPattern(const QString& pattern) {
    std::vector<int> p;
    for (const char32_t c : pattern.toCaseFolded().toUcs4()) {
        if (c == U'%') {
            if (p.empty() || p.back() != kStar) p.push_back(kStar);
        } else if (c == U'_') {
            p.push_back(kOne);
        } else {
            p.push_back(int(c));
        }
    }
    return p;
}

// The value is folded the same way, and every step covers one code point, so _ stands for exactly
// one character.
bool decodedMatch(const std::vector<int>& p, const QString& value) {
    const QList<uint> s = value.toCaseFolded().toUcs4();
    return glob(
        p.data(), p.size(), std::size_t(s.size()), [&](std::size_t i) { return int(s[i]); },
        [](std::size_t) { return std::size_t(1); });
}

// Horspool's search; with Fold, ASCII letters match either case.
template <bool Fold> class Horspool {
public:
    // The standard bad-character table: each byte shifts by the needle length m, except needle
    // bytes before the last, which shift by their distance from the end; for "abc" that gives 'a'
    // 2, 'b' 1 and every other byte 3. With Fold, each lowercase byte's uppercase twin gets the
    // same shift, because the table is indexed by the raw haystack byte.
    explicit Horspool(std::string needle) : n_(std::move(needle)) {
        const std::size_t m = n_.size();
        for (auto& s : shift_)
            s = std::uint32_t(m);
        for (std::size_t i = 0; i + 1 < m; ++i) {
            const std::uint8_t c = std::uint8_t(n_[i]);
            shift_[c] = std::uint32_t(m - 1 - i);
            if (Fold && c >= 'a' && c <= 'z') shift_[c - 32] = std::uint32_t(m - 1 - i);
        }
    }
    // Checks the window's last byte first and then the rest from the front; on a miss, the window
    // moves by the shift of the raw byte under its end.
    bool operator()(std::string_view h) const {
        const std::size_t m = n_.size(), n = h.size();
        if (m > n) return false;
        const auto* s = reinterpret_cast<const std::uint8_t*>(h.data());
        const auto* p = reinterpret_cast<const std::uint8_t*>(n_.data());
        const std::uint8_t last = p[m - 1];
        for (std::size_t i = 0; i + m <= n;) {
            const std::uint8_t c = s[i + m - 1];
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

// Used for a lone '%': every cell that reaches it matches, while LikeBytes still makes null cells
// Unknown.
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
// General byte-level LIKE: cells are matched after ASCII folding, and _ or a retry advances by
// whole UTF-8 characters.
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

} // namespace

// LIKE with Unicode case folding on both sides; the pattern is decoded again on every call.
bool likeMatch(const QString& value, const QString& pattern) {
    return decodedMatch(decodedPattern(pattern), value);
}

// ---- filter nodes -------------------------------------------------------------------------

namespace {

enum class Op { Eq, Ne, Lt, Gt, Le, Ge };

inline Tri tri(bool b) {
    return b ? True : False;
}
// Maps a three-way result c of -1, 0 or 1 onto the operator; it never gives Unknown, because
// callers decide null cells before it is called.
inline Tri cmpTri(int c, Op op) {
    switch (op) {
    case Op::Eq:
        return tri(c == 0);
    case Op::Ne:
        return tri(c != 0);
    case Op::Lt:
        return tri(c < 0);
    case Op::Gt:
        return tri(c > 0);
    case Op::Le:
        return tri(c <= 0);
    case Op::Ge:
        return tri(c >= 0);
    }
    return False;
}
// Gives -1, 0 or 1 without subtracting, so large 64-bit values cannot overflow; when a double is
// NaN both tests are false and the result is 0.
template <typename T> inline int cmp3(T a, T b) {
    return (a > b) - (a < b);
}

using NodePtr = std::unique_ptr<FilterNode>;

class AndNode final : public FilterNode {
public:
    AndNode(NodePtr a, NodePtr b) : a_(std::move(a)), b_(std::move(b)) {}
    // False wins, and b is skipped once a is False. True needs both sides True, and anything else
    // is Unknown; e.g. Unknown and False gives False, while Unknown and True gives Unknown.
    Tri eval(std::uint32_t r) const override {
        const Tri x = a_->eval(r);
        if (x == False) return False;
        const Tri y = b_->eval(r);
        if (y == False) return False;
        return (x == True && y == True) ? True : Unknown;
    }

private:
    NodePtr a_, b_;
};

class OrNode final : public FilterNode {
public:
    OrNode(NodePtr a, NodePtr b) : a_(std::move(a)), b_(std::move(b)) {}
    // The mirror of AndNode: True wins and b is skipped once a is True; False needs both sides
    // False, and anything else is Unknown.
    Tri eval(std::uint32_t r) const override {
        const Tri x = a_->eval(r);
        if (x == True) return True;
        const Tri y = b_->eval(r);
        if (y == True) return True;
        return (x == False && y == False) ? False : Unknown;
    }

private:
    NodePtr a_, b_;
};

class NotNode final : public FilterNode {
public:
    explicit NotNode(NodePtr a) : a_(std::move(a)) {}
    // Unknown stays Unknown, so negating a comparison with a null cell still leaves that row out.
    Tri eval(std::uint32_t r) const override {
        const Tri x = a_->eval(r);
        return x == Unknown ? Unknown : tri(x == False);
    }

private:
    NodePtr a_;
};

class IsNullNode final : public FilterNode {
public:
    IsNullNode(const Column* c, bool wantNull) : c_(c), want_(wantNull) {}
    // The only node that reads null cells as values; it never returns Unknown.
    Tri eval(std::uint32_t r) const override { return tri(c_->isNull(r) == want_); }

private:
    const Column* c_;
    bool want_;
};

// Integer and date cells against an integer constant.
class IntCmp final : public FilterNode {
public:
    // DateTime columns keep naive milliseconds in their words, so date constants reach this node
    // already turned into milliseconds.
    IntCmp(const Column* c, Op op, std::int64_t k) : c_(c), op_(op), k_(k) {}
    Tri eval(std::uint32_t r) const override {
        if (c_->isNull(r)) return Unknown;
        return cmpTri(cmp3(asInt(c_->words[r]), k_), op_);
    }

private:
    const Column* c_;
    Op op_;
    std::int64_t k_;
};

class IntVsFloatCmp final : public FilterNode {
public:
    // For an integer column compared with a non-integer constant, e.g. Qty > 2.5: a cell of 3
    // becomes 3.0, and 3.0 > 2.5 is True.
    IntVsFloatCmp(const Column* c, Op op, double k) : c_(c), op_(op), k_(k) {}
    Tri eval(std::uint32_t r) const override {
        if (c_->isNull(r)) return Unknown;
        return cmpTri(cmp3(double(asInt(c_->words[r])), k_), op_);
    }

private:
    const Column* c_;
    Op op_;
    double k_;
};

class FloatCmp final : public FilterNode {
public:
    FloatCmp(const Column* c, Op op, double k) : c_(c), op_(op), k_(k) {}
    Tri eval(std::uint32_t r) const override {
        if (c_->isNull(r)) return Unknown;
        return cmpTri(cmp3(asDouble(c_->words[r]), k_), op_);
    }

private:
    const Column* c_;
    Op op_;
    double k_;
};

class BoolCmp final : public FilterNode {
public:
    BoolCmp(const Column* c, Op op, bool k) : c_(c), op_(op), k_(k) {}
    // Any nonzero byte counts as true, and false orders before true, so Flag > false keeps only
    // the true rows.
    Tri eval(std::uint32_t r) const override {
        if (c_->isNull(r)) return Unknown;
        return cmpTri(cmp3(int(c_->bytes[r] != 0), int(k_)), op_);
    }

private:
    const Column* c_;
    Op op_;
    bool k_;
};

class TextCmp final : public FilterNode {
public:
    TextCmp(const Column* c, Op op, std::string k) : c_(c), op_(op), k_(std::move(k)) {}
    // = and <> use equalFolded, which can return early on a length mismatch; the ordering
    // operators use compareFolded, that is byte order after ASCII folding.
    Tri eval(std::uint32_t r) const override {
        if (c_->isNull(r)) return Unknown;
        const std::string_view v = c_->textAt(r);
        if (op_ == Op::Eq) return tri(equalFolded(v, k_));
        if (op_ == Op::Ne) return tri(!equalFolded(v, k_));
        return cmpTri(compareFolded(v, k_), op_);
    }

private:
    const Column* c_;
    Op op_;
    std::string k_;
};

// For constants with letters that byte folding cannot match (Latin accents, Greek, Cyrillic).
class DecodedTextCmp final : public FilterNode {
public:
    DecodedTextCmp(const Column* c, Op op, QString k) : c_(c), op_(op), k_(std::move(k)) {}
    // Each cell is decoded into a QString on every evaluation, so this node is only picked for
    // constants that need it.
    Tri eval(std::uint32_t r) const override {
        if (c_->isNull(r)) return Unknown;
        const std::string_view v = c_->textAt(r);
        const QString s = QString::fromUtf8(v.data(), qsizetype(v.size()));
        return cmpTri(s.compare(k_, Qt::CaseInsensitive), op_);
    }

private:
    const Column* c_;
    Op op_;
    QString k_;
};

// Cells of undeclared expression columns: numbers numerically, dates as dates, else texts.
class VariantCmp final : public FilterNode {
public:
    VariantCmp(const Column* c, Op op, const QString& text, bool isNumber)
        : c_(c), op_(op), s_(text) {
        num_ = text.trimmed().toDouble(&numOk_);
        numOk_ = numOk_ || isNumber;
        const QByteArray u = text.trimmed().toUtf8();
        dateOk_ = parseNaiveMsecs(u.constData(), std::size_t(u.size()), &ms_);
    }
    // The numeric reading is tried first, then dates, then text. For example, an int cell 5
    // against '5' compares as numbers, and a text cell "abc" compares its variantString
    // case-insensitively with the constant.
    Tri eval(std::uint32_t r) const override {
        if (c_->isNull(r)) return Unknown;
        const QVariant& v = c_->vars[r];
        if (!v.isValid() || v.isNull()) return Unknown;
        const int t = v.typeId();
        if (numOk_ && isNumericType(t)) return cmpTri(cmp3(v.toDouble(), num_), op_);
        if (dateOk_ && t == QMetaType::QDateTime)
            return cmpTri(cmp3(toNaiveMsecs(v.toDateTime()), ms_), op_);
        if (dateOk_ && t == QMetaType::QDate)
            return cmpTri(cmp3(toNaiveMsecs(v.toDate().startOfDay()), ms_), op_);
        return cmpTri(variantString(v).compare(s_, Qt::CaseInsensitive), op_);
    }

private:
    const Column* c_;
    Op op_;
    QString s_;
    double num_ = 0;
    bool numOk_ = false;
    bool dateOk_ = false;
    NaiveMsecs ms_ = 0;
};

// LIKE for text kinds through one of the byte matchers; null cells give Unknown before the matcher
// runs.
template <typename M> class LikeBytes final : public FilterNode {
public:
    LikeBytes(const Column* c, M m) : c_(c), m_(std::move(m)) {}
    Tri eval(std::uint32_t r) const override {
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
    // Matches the cell's display text, so an Integer 1234 matches '12%' through "1234", and a
    // Float 2.5 matches '2.5%'.
    LikeDecoded(const Column* c, FieldKind kind, const QString& pattern)
        : c_(c), kind_(kind), p_(decodedPattern(pattern)) {}
    Tri eval(std::uint32_t r) const override {
        if (c_->isNull(r)) return Unknown;
        const CellRef cell = cellAt(*c_, r);
        if (kind_ == FieldKind::Variant && (!cell.var->isValid() || cell.var->isNull()))
            return Unknown;
        return tri(decodedMatch(p_, cellString(kind_, cell)));
    }

private:
    const Column* c_;
    FieldKind kind_;
    std::vector<int> p_;
};

// Picks a matcher from the pattern's shape. Non-text kinds and patterns with cased non-ASCII
// letters go to the decoded matcher, and the rest are tokenised by byte.
NodePtr makeLike(const FilterField& f, const QString& pattern) {
    const Column* c = f.column;
    if (!isTextKind(f.kind) || hasCasedNonAscii(pattern))
        return std::make_unique<LikeDecoded>(c, f.kind, pattern);
    std::vector<int> toks;
    bool hasOne = false;
    // Each byte of a non-ASCII character becomes its own literal token; hasCasedNonAscii has
    // already ruled out letters that would need case folding.
    for (const char b : pattern.toUtf8()) {
        if (b == '%') {
            if (toks.empty() || toks.back() != kStar) toks.push_back(kStar);
        } else if (b == '_') {
            toks.push_back(kOne);
            hasOne = true;
        } else {
            toks.push_back(foldAscii(std::uint8_t(b)));
        }
    }
    // Without _, the pattern is literal text plus %s: '%' is any, 'abc' exact, 'abc%' prefix,
    // '%abc' suffix and '%abc%' substring. Shapes such as 'a%b' fall through to MatchGlob.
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
        // lit is never empty here, because collapsed % tokens at both ends must have at least one
        // byte between them.
        if (stars == 2 && lead && trail) {
            // The folding variant is used only when the folded literal holds a byte in 'a'..'z';
            // otherwise Horspool<false> compares raw bytes.
            const bool letters =
                std::any_of(lit.begin(), lit.end(), [](char ch) { return ch >= 'a' && ch <= 'z'; });
            if (letters) return std::make_unique<LikeBytes<Horspool<true>>>(c, Horspool<true>(lit));
            return std::make_unique<LikeBytes<Horspool<false>>>(c, Horspool<false>(lit));
        }
    }
    return std::make_unique<LikeBytes<MatchGlob>>(c, MatchGlob{std::move(toks)});
}

// ---- parser -------------------------------------------------------------------------------

struct Token {
    enum Type { End, Ident, Quoted, String, Number, LParen, RParen, Oper } type = End;
    QString text;
    int pos = 0; // 1-based
};

// Recursive descent with one token of lookahead. Precedence runs or, and, not, then a comparison
// or parenthesis, so "a = 1 or b = 2 and c = 3" groups as a = 1 or (b = 2 and c = 3). It holds
// references to the text and the fields, so it must not outlive them.
class Parser {
public:
    Parser(const QString& text, const std::vector<FilterField>& fields)
        : s_(text), fields_(fields) {}

    // Blank text gives nullptr, meaning no condition; anything left after a complete expression is
    // an error, e.g. "a = 1 b".
    NodePtr parse() {
        if (peek().type == Token::End) return nullptr;
        NodePtr n = parseOr();
        if (peek().type != Token::End) fail(QStringLiteral("unexpected %1").arg(describe(peek())));
        return n;
    }

private:
    // Throws every time; each message quotes the whole condition and then gives the reason.
    [[noreturn]] void fail(const QString& why) const {
        throw AppError(QStringLiteral("Invalid filter condition \"%1\": %2.").arg(s_, why));
    }

    QString describe(const Token& t) const {
        switch (t.type) {
        case Token::End:
            return QStringLiteral("end of the condition");
        case Token::String:
            return QStringLiteral("text '%1' at position %2").arg(t.text).arg(t.pos);
        default:
            return QStringLiteral("'%1' at position %2").arg(t.text).arg(t.pos);
        }
    }

    // Tokens are lexed only when needed. peek returns a reference to tok_, which the next lex
    // overwrites, so take returns a copy.
    const Token& peek() {
        if (!hasTok_) {
            tok_ = lex();
            hasTok_ = true;
        }
        return tok_;
    }
    Token take() {
        peek();
        hasTok_ = false;
        return tok_;
    }
    bool isKeyword(const Token& t, const char* kw) const {
        return t.type == Token::Ident &&
               t.text.compare(QLatin1String(kw), Qt::CaseInsensitive) == 0;
    }
    // Reserved words cannot be bare field names, so a field called Like must be written [Like] or
    // "Like"; true and false are not reserved.
    bool isReserved(const Token& t) const {
        for (const char* kw : {"and", "or", "not", "like", "is", "null"})
            if (isKeyword(t, kw)) return true;
        return false;
    }

    Token lex() {
        const qsizetype n = s_.size();
        while (i_ < n && s_[i_].isSpace())
            ++i_;
        Token t;
        t.pos = int(i_) + 1;
        if (i_ >= n) return t;
        const QChar c = s_[i_];
        auto digitAt = [&](qsizetype k) { return k < n && s_[k].isDigit(); };
        // Inside a text constant '' stands for one quote, so 'it''s' reads as it's.
        if (c == u'\'') {
            ++i_;
            for (;;) {
                if (i_ >= n)
                    fail(QStringLiteral("the text constant at position %1 has no closing quote")
                             .arg(t.pos));
                if (s_[i_] == u'\'') {
                    if (i_ + 1 < n && s_[i_ + 1] == u'\'') {
                        t.text += u'\'';
                        i_ += 2;
                        continue;
                    }
                    ++i_;
                    break;
                }
                t.text += s_[i_++];
            }
            t.type = Token::String;
        } else if (c == u'[' || c == u'"') {
            const QChar close = c == u'[' ? u']' : u'"';
            const qsizetype end = s_.indexOf(close, i_ + 1);
            if (end < 0) fail(QStringLiteral("the name at position %1 is not closed").arg(t.pos));
            t.text = s_.mid(i_ + 1, end - i_ - 1);
            t.type = Token::Quoted;
            i_ = end + 1;
        } else if (c == u'(' || c == u')') {
            t.type = c == u'(' ? Token::LParen : Token::RParen;
            t.text = c;
            ++i_;
        } else if (c == u'=' || c == u'<' || c == u'>' || c == u'!') {
            const QChar d = i_ + 1 < n ? s_[i_ + 1] : QChar();
            if ((c == u'<' && (d == u'>' || d == u'=')) || (c == u'>' && d == u'=') ||
                (c == u'!' && d == u'=')) {
                t.text = s_.mid(i_, 2);
                i_ += 2;
            } else if (c == u'!') {
                fail(QStringLiteral("unexpected '!' at position %1").arg(t.pos));
            } else {
                t.text = c;
                ++i_;
            }
            t.type = Token::Oper;
        } else if (c.isDigit() || (c == u'.' && digitAt(i_ + 1)) ||
                   ((c == u'-' || c == u'+') &&
                    (digitAt(i_ + 1) || (i_ + 2 < n && s_[i_ + 1] == u'.' && digitAt(i_ + 2))))) {
            // A sign belongs to a number only when a digit or .digit follows, so "-1.5e3" is one
            // token. An exponent is taken only when digits follow, so "2e" lexes as Number "2" and
            // then Ident "e".
            const qsizetype start = i_;
            if (c == u'-' || c == u'+') ++i_;
            while (digitAt(i_))
                ++i_;
            if (i_ < n && s_[i_] == u'.') {
                ++i_;
                while (digitAt(i_))
                    ++i_;
            }
            if (i_ < n && (s_[i_] == u'e' || s_[i_] == u'E')) {
                qsizetype k = i_ + 1;
                if (k < n && (s_[k] == u'-' || s_[k] == u'+')) ++k;
                if (digitAt(k)) {
                    i_ = k;
                    while (digitAt(i_))
                        ++i_;
                }
            }
            t.text = s_.mid(start, i_ - start);
            t.type = Token::Number;
        } else if (c.isLetter() || c == u'_' || c.isHighSurrogate()) {
            const qsizetype start = i_;
            while (i_ < n && (s_[i_].isLetterOrNumber() || s_[i_] == u'_' || s_[i_].isSurrogate()))
                ++i_;
            t.text = s_.mid(start, i_ - start);
            t.type = Token::Ident;
        } else {
            fail(QStringLiteral("unexpected '%1' at position %2").arg(c).arg(t.pos));
        }
        return t;
    }

    // Left-associative: "a or b or c" becomes Or(Or(a, b), c); parseAnd works the same way.
    NodePtr parseOr() {
        NodePtr l = parseAnd();
        while (isKeyword(peek(), "or")) {
            take();
            l = std::make_unique<OrNode>(std::move(l), parseAnd());
        }
        return l;
    }
    NodePtr parseAnd() {
        NodePtr l = parseNot();
        while (isKeyword(peek(), "and")) {
            take();
            l = std::make_unique<AndNode>(std::move(l), parseNot());
        }
        return l;
    }
    // The right recursion accepts repeated not, as in "not not x".
    NodePtr parseNot() {
        if (isKeyword(peek(), "not")) {
            take();
            return std::make_unique<NotNode>(parseNot());
        }
        return parsePrimary();
    }
    NodePtr parsePrimary() {
        const Token& t = peek();
        if (t.type == Token::LParen) {
            take();
            NodePtr n = parseOr();
            if (peek().type != Token::RParen)
                fail(QStringLiteral("expected ')' instead of %1").arg(describe(peek())));
            take();
            return n;
        }
        if (t.type == Token::Quoted || (t.type == Token::Ident && !isReserved(t)))
            return parseComparison();
        fail(QStringLiteral("expected a field name instead of %1").arg(describe(t)));
    }

    // Case-insensitive; if two fields share a name, the first one wins.
    const FilterField& resolve(const Token& t) const {
        for (const FilterField& f : fields_)
            if (f.name.compare(t.text, Qt::CaseInsensitive) == 0) return f;
        fail(QStringLiteral("field '%1' not found").arg(t.text));
    }

    // Parses one of four forms: name is [not] null, name [not] like 'pattern', name op null, or
    // name op constant.
    NodePtr parseComparison() {
        const Token name = take();
        const FilterField& f = resolve(name);
        const Token t = take();
        if (isKeyword(t, "is")) {
            bool neg = false;
            if (isKeyword(peek(), "not")) {
                take();
                neg = true;
            }
            if (!isKeyword(peek(), "null"))
                fail(QStringLiteral("expected null instead of %1").arg(describe(peek())));
            take();
            return std::make_unique<IsNullNode>(f.column, !neg);
        }
        // A not after the field name is only allowed as part of not like.
        bool negLike = false;
        Token op = t;
        if (isKeyword(t, "not")) {
            if (!isKeyword(peek(), "like"))
                fail(QStringLiteral("expected like instead of %1").arg(describe(peek())));
            op = take();
            negLike = true;
        }
        if (isKeyword(op, "like")) {
            const Token k = take();
            if (k.type != Token::String)
                fail(QStringLiteral("expected a text constant after like instead of %1")
                         .arg(describe(k)));
            NodePtr n = makeLike(f, k.text);
            if (negLike) n = std::make_unique<NotNode>(std::move(n));
            return n;
        }
        if (op.type != Token::Oper)
            fail(QStringLiteral("expected an operator after '%1' instead of %2")
                     .arg(name.text, describe(op)));
        // The lexer yields only seven operator spellings, so the final else covers exactly >=.
        Op o = Op::Eq;
        if (op.text == QLatin1String("="))
            o = Op::Eq;
        else if (op.text == QLatin1String("<>") || op.text == QLatin1String("!="))
            o = Op::Ne;
        else if (op.text == QLatin1String("<"))
            o = Op::Lt;
        else if (op.text == QLatin1String(">"))
            o = Op::Gt;
        else if (op.text == QLatin1String("<="))
            o = Op::Le;
        else
            o = Op::Ge;
        const Token k = take();
        // = null and <> null become IsNullNode, so these comparisons are never Unknown; other
        // operators with null are rejected.
        if (isKeyword(k, "null")) {
            if (o != Op::Eq && o != Op::Ne)
                fail(QStringLiteral("null can only be compared with = or <>"));
            return std::make_unique<IsNullNode>(f.column, o == Op::Eq);
        }
        // true and false are ordinary identifiers and count as constants only at this point.
        const bool boolConst = isKeyword(k, "true") || isKeyword(k, "false");
        if (k.type != Token::String && k.type != Token::Number && !boolConst)
            fail(QStringLiteral("expected a constant after '%1' instead of %2")
                     .arg(op.text, describe(k)));
        return makeCompare(f, o, k, boolConst);
    }

    [[noreturn]] void badConstant(const FilterField& f, const Token& k) const {
        fail(QStringLiteral("'%1' is not a valid value for field '%2'").arg(k.text, f.name));
    }

    // Builds the comparison node from the field's kind; a constant the kind cannot use raises
    // AppError through badConstant.
    NodePtr makeCompare(const FilterField& f, Op o, const Token& k, bool boolConst) {
        const Column* c = f.column;
        const bool isTrue = boolConst && isKeyword(k, "true");
        switch (f.kind) {
        case FieldKind::Integer:
        case FieldKind::Float: {
            if (boolConst) {
                // Boolean constants compare as 1 and 0 against numeric columns.
                if (f.kind == FieldKind::Integer) return std::make_unique<IntCmp>(c, o, isTrue);
                return std::make_unique<FloatCmp>(c, o, isTrue ? 1.0 : 0.0);
            }
            const QString s = k.text.trimmed();
            bool ok = false;
            // Integer parsing comes first, so a constant such as 9007199254740993 keeps all 64
            // bits; double is used only when that fails.
            if (f.kind == FieldKind::Integer) {
                const qlonglong i = s.toLongLong(&ok);
                if (ok) return std::make_unique<IntCmp>(c, o, i);
            }
            const double d = s.toDouble(&ok);
            if (!ok) badConstant(f, k);
            if (f.kind == FieldKind::Integer) return std::make_unique<IntVsFloatCmp>(c, o, d);
            return std::make_unique<FloatCmp>(c, o, d);
        }
        case FieldKind::DateTime: {
            const QByteArray u = k.text.trimmed().toUtf8();
            NaiveMsecs ms = 0;
            // The constant must be a quoted text that parseNaiveMsecs accepts; a number token is
            // rejected.
            if (k.type != Token::String ||
                !parseNaiveMsecs(u.constData(), std::size_t(u.size()), &ms))
                badConstant(f, k);
            return std::make_unique<IntCmp>(c, o, ms);
        }
        // Accepts true and false as words or as quoted texts in any letter case, or any number,
        // where nonzero means true; so Active = 1 keeps true rows and Active = '0' keeps false
        // ones.
        case FieldKind::Boolean: {
            if (boolConst) return std::make_unique<BoolCmp>(c, o, isTrue);
            const QString s = k.text.trimmed();
            if (s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
                return std::make_unique<BoolCmp>(c, o, true);
            if (s.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
                return std::make_unique<BoolCmp>(c, o, false);
            bool ok = false;
            const double d = s.toDouble(&ok);
            if (!ok) badConstant(f, k);
            return std::make_unique<BoolCmp>(c, o, d != 0);
        }
        // Boolean constants become "True" or "False", the texts variantString gives for bools.
        case FieldKind::Variant:
            return std::make_unique<VariantCmp>(
                c, o,
                boolConst ? (isTrue ? QStringLiteral("True") : QStringLiteral("False")) : k.text,
                k.type == Token::Number || boolConst);
        // Text kinds and blobs: boolean constants become the same "True" and "False" texts, and
        // the constant is not folded here because the comparison functions fold both sides.
        default: {
            const QString s =
                boolConst ? (isTrue ? QStringLiteral("True") : QStringLiteral("False")) : k.text;
            if (hasCasedNonAscii(s)) return std::make_unique<DecodedTextCmp>(c, o, s);
            const QByteArray u = s.toUtf8();
            return std::make_unique<TextCmp>(c, o,
                                             std::string(u.constData(), std::size_t(u.size())));
        }
        }
    }

    const QString& s_;
    const std::vector<FilterField>& fields_;
    qsizetype i_ = 0;
    Token tok_;
    bool hasTok_ = false;
};

} // namespace

// Returns nullptr for a blank condition and throws AppError for a malformed one. The nodes keep
// raw Column pointers from fields, so the tree is valid only while those columns stay where they
// are.
std::unique_ptr<FilterNode> compileFilter(const QString& text,
                                          const std::vector<FilterField>& fields) {
    return Parser(text, fields).parse();
}

} // namespace memds
