// The text of a report object, as typed in the designer or read from a design file: any text
// either parses or is refused with AppError naming a position; what parses renders against a
// context of every value type without crashing, and its canonical text parses to the same
// template (so a design saved and loaded again keeps its expressions).
#include "FuzzCheck.h"
#include "data/Errors.h"
#include "reports/ReportExpr.h"

namespace {

// Field values of every kind, chosen by the name's length so that any field name resolves.
class FuzzContext : public TEvalContext {
public:
    QVariant fieldValue(const QString& ds, const QString& f) const override {
        switch ((ds.size() + f.size()) % 8) {
        case 0: return QVariant();
        case 1: return qlonglong(9007199254740993LL);
        case 2: return -12.5;
        case 3: return QStringLiteral("王伟 ]['\"");
        case 4: return QDateTime(QDate(2012, 7, 21), QTime(10, 19));
        case 5: return true;
        case 6: return QDate(); // an invalid date counts as null
        default: return 0;
        }
    }
    bool hasField(const QString&, const QString& f) const override { return f.size() % 3 != 0; }
    std::optional<QVariant> variable(const QString& name) const override {
        if (name.startsWith(QLatin1String("u_"))) return QVariant(name.mid(2));
        return std::nullopt;
    }
    QVariant aggregateValue(int id) const override { return id % 2 ? QVariant(id * 1.5) : QVariant(); }
    int page() const override { return 3; }
    int totalPages() const override { return 12; }
    int line() const override { return 7; }
    QDateTime now() const override { return QDateTime(QDate(2012, 7, 21), QTime(8, 5, 9)); }
};

bool isPositioned(const AppError& e) { return e.message().startsWith(QStringLiteral("第 ")); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    TTextTemplate t;
    try {
        t = ParseTemplate(text);
    } catch (const AppError& e) {
        FUZZ_CHECK(isPositioned(e));
        return 0;
    }
    const FuzzContext ctx;
    for (const QString& format : {QString(), QStringLiteral("#,##0.00;(0)"), QStringLiteral("yyyy年m月d日 hh:mm")}) {
        try {
            RenderTemplate(t, ctx, format);
        } catch (const AppError& e) {
            FUZZ_CHECK(isPositioned(e)); // a type only known at run time
        }
    }
    try {
        CheckTemplate(t, ctx);
    } catch (const AppError& e) {
        FUZZ_CHECK(isPositioned(e));
    }
    const auto aggregates = CollectAggregates(t);
    FUZZ_CHECK(int(aggregates.size()) == t.aggregateCount);
    for (int i = 0; i < int(aggregates.size()); ++i) FUZZ_CHECK(aggregates[size_t(i)].id == i);

    const QString printed = TemplateToText(t);
    TTextTemplate again;
    try {
        again = ParseTemplate(printed);
    } catch (const AppError&) {
        FUZZ_CHECK(!"the canonical text of a template parses");
    }
    FUZZ_CHECK(again == t);
    FUZZ_CHECK(TemplateToText(again) == printed);
    FUZZ_CHECK(TemplateUsesTotalPages(again) == TemplateUsesTotalPages(t));
    return 0;
}
