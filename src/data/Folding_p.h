#pragma once
// Text comparison on stored UTF-8 with ASCII letters folded to lower case. Inline: the filter
// nodes and the sort call it once per row.
#include <QString>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace memds {

inline std::uint8_t foldAscii(std::uint8_t c) {
    return (c >= 'A' && c <= 'Z') ? c + 32 : c;
}

// Byte order of UTF-8 (which is code point order) with ASCII letters folded to lower case.
// Chinese has no letter case; other cased scripts compare exactly here.
inline int compareFolded(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t x = foldAscii(std::uint8_t(a[i]));
        const std::uint8_t y = foldAscii(std::uint8_t(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

inline bool equalFolded(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (foldAscii(std::uint8_t(a[i])) != foldAscii(std::uint8_t(b[i]))) return false;
    return true;
}

// Whether s holds a non-ASCII letter that has case, which byte folding cannot handle.
bool hasCasedNonAscii(const QString& s);

} // namespace memds
