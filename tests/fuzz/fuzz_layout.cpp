// The grid layout text stored in syscols: any text leaves the same columns (only reordered and
// resized), and the text built from the result puts an untouched copy into the same state.
#include "FuzzCheck.h"
#include "grid/kxGridLayout.h"

#include <algorithm>

namespace {

QList<LayoutColumn> startColumns() {
    QList<LayoutColumn> cols;
    const char* names[] = {"Id", "Name", "Tel", "BuyDate", "Shop", "名称", "Note", "UseArea"};
    for (const char* n : names) {
        const int id = int(cols.size());
        cols.append({QString::fromUtf8(n), id % 3 != 2, 40 + 10 * id, id});
    }
    return cols;
}

bool same(const QList<LayoutColumn>& a, const QList<LayoutColumn>& b) {
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i].fieldName != b[i].fieldName || a[i].visible != b[i].visible ||
            a[i].width != b[i].width || a[i].id != b[i].id)
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QList<LayoutColumn> start = startColumns();
    QList<LayoutColumn> cols = start;
    const bool ok = ApplyLayoutText(cols, text);

    // The same columns, each still carrying its own tag.
    FUZZ_CHECK(cols.size() == start.size());
    QList<int> ids;
    for (const LayoutColumn& c : cols) {
        FUZZ_CHECK(c.width >= 0);
        FUZZ_CHECK(c.fieldName == start[c.id].fieldName);
        ids.append(c.id);
    }
    std::sort(ids.begin(), ids.end());
    for (int i = 0; i < ids.size(); ++i)
        FUZZ_CHECK(ids[i] == i);

    // What the grid saves restores what it had.
    if (ok) {
        const QString saved = BuildLayoutText(cols);
        QList<LayoutColumn> copy = start;
        FUZZ_CHECK(ApplyLayoutText(copy, saved));
        FUZZ_CHECK(same(copy, cols));
        FUZZ_CHECK(BuildLayoutText(copy) == saved);
    }
    return 0;
}
