/*
 * Flags a code point past ASCII whose upper or lower form differs, such as é, but not Chinese.
 */
#include "data/Folding_p.h"

#include <QList>

namespace memds {

bool hasCasedNonAscii(const QString& s) {
    for (const char32_t c : s.toUcs4())
        if (c >= 0x80 && (QChar::toLower(c) != c || QChar::toUpper(c) != c)) return true;
    return false;
}

} // namespace memds
