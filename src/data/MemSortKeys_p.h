#pragma once
// Sort keys of text columns in the order of the Chinese locale: Chinese by pinyin, letter case
// ignored. A column's key is one 32-bit rank per row; rank order is collation order and texts
// the collation finds equal share a rank, so a sort compares numbers only. Ranks are built when
// a sort first needs the column and kept until its rows change.
#include "data/MemStorage_p.h"

#include <QStringView>

#include <cstddef>
#include <cstdint>

namespace memds {

// The collation of every text sort (zh_CN, letter case ignored): <0, 0 or >0.
int collate(QStringView a, QStringView b);

class TextRanks {
public:
    bool valid(std::size_t rowCount) const { return valid_ && rows_ == rowCount; }
    // Ranks of rows [0, rowCount) of c, built when missing or when rows were added since;
    // null rows read 0.
    const std::uint32_t* get(const Column& c, std::size_t rowCount);
    // The column's texts changed.
    void invalidate() {
        ranks_.release();
        valid_ = false;
        rows_ = 0;
    }

private:
    PodVec<std::uint32_t> ranks_;
    std::size_t rows_ = 0;
    bool valid_ = false;
};

} // namespace memds
