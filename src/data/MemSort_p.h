#pragma once
// Row order: the stable multi-column sort of a data set's view, and the sort of the
// master-detail index by key.
#include "data/MemSortKeys_p.h"
#include "data/MemStorage_p.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace memds {

struct KeyRow {
    std::uint64_t key;
    std::uint32_t row;
};

struct SortKey {
    int col;
    bool desc;
};

// Unsigned order of the result equals the order of the doubles.
inline std::uint64_t orderOfDouble(double d) {
    if (d == 0) d = 0; // -0.0 and 0.0 are the same key
    const std::uint64_t w = doubleBits(d);
    return (w >> 63) ? ~w : (w | (std::uint64_t(1) << 63));
}

// Stable by key.
void sortKeyRows(KeyRow* a, std::size_t n);

// Stable lexicographic sort of strings of 16-bit units: e[i].row names the string
// units[start[row] .. start[row + 1]).
void sortUnitStrings(KeyRow* e, std::size_t n, const std::uint16_t* units,
                     const std::size_t* start);

// Sorts rows (physical row numbers, all below rowCount) stably by keys over the columns. Nulls
// come first ascending and last descending; texts go by the Chinese locale's collation (ranks
// cached per column in ranks, which is grown to the column count), blobs by bytes with ASCII
// letters folded.
void sortRows(std::vector<std::uint32_t>& rows, const std::vector<Column>& cols,
              const std::vector<SortKey>& keys, std::size_t rowCount,
              std::vector<TextRanks>& ranks);

} // namespace memds
