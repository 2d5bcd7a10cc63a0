#pragma once
// LIKE conditions: % any run, _ one character, letters in either case, an optional escape
// character. Text columns are matched
// on their stored UTF-8 bytes, with a substring search for the usual '%x%'; other kinds, and
// patterns with letters byte folding cannot match, on the text as asString gives it.
#include "data/FilterNodes_p.h"

#include <QString>

namespace memds {

// The node for "field like pattern [escape 'c']": with an escape character, the character after
// it is matched literally (so '!%' is a percent sign); 0 means none.
NodePtr makeLike(const FilterField& f, const QString& pattern, char32_t escape = 0);

// LIKE matching on its own, for tests and other callers: % any run, _ one character.
bool likeMatch(const QString& value, const QString& pattern, char32_t escape = 0);

} // namespace memds
