// The in-memory filter condition, typed or pasted by the user: any text either compiles and
// filters (a subset of the rows) or is refused with AppError; nothing else may happen.
#include "FuzzCheck.h"
#include "data/Errors.h"
#include "data/MemDataSet.h"

#include <memory>

namespace {

std::unique_ptr<MemDataSet> makeSet() {
    auto ds = std::make_unique<MemDataSet>();
    ds->addField(FieldKind::Integer, QStringLiteral("Id"));
    ds->addField(FieldKind::WideText, QStringLiteral("Name"));
    ds->addField(FieldKind::Text, QStringLiteral("Tel"));
    ds->addField(FieldKind::Float, QStringLiteral("Price"));
    ds->addField(FieldKind::DateTime, QStringLiteral("BuyDate"));
    ds->addField(FieldKind::Boolean, QStringLiteral("Vip"));
    ds->addField(FieldKind::LongText, QStringLiteral("Note"));
    ds->addField(FieldKind::Variant, QStringLiteral("V"));
    const char* names[] = {"王伟", "alice", "Émile", "", "a%b_c!\\'"};
    ds->beginLoad(6);
    for (int r = 0; r < 6; ++r) {
        ds->appendLoadRow();
        ds->loadInteger(0, r + 1);
        if (r == 5) continue; // a row of nulls
        const QByteArray n = QByteArray(names[r]);
        ds->loadText(1, n.constData(), std::size_t(n.size()));
        ds->loadText(2, "13812345678", 11);
        ds->loadFloat(3, r * 1000.5 - 1500);
        ds->loadDateTime(4, NaiveMsecs(r) * 86400000LL * 400);
        ds->loadBoolean(5, r % 2 == 0);
        ds->loadText(6, n.constData(), std::size_t(n.size()));
        ds->loadVariant(7, r % 2 ? QVariant(r * 1.5) : QVariant(QStringLiteral("x%1").arg(r)));
    }
    ds->endLoad();
    return ds;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    auto ds = makeSet();
    ds->setFiltered(true);
    try {
        ds->setFilterText(text);
        FUZZ_CHECK(ds->recordCount() <= 6);
        // The negation keeps no row the condition kept (three-valued: both may drop a row).
        const int kept = ds->recordCount();
        ds->setFilterText(QStringLiteral("not (") + text + QStringLiteral(")"));
        FUZZ_CHECK(kept + ds->recordCount() <= 6);
    } catch (const AppError& e) {
        FUZZ_CHECK(e.message().startsWith(QLatin1String("Invalid filter condition")));
    }
    return 0;
}
