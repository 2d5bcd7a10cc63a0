// The report design reader: any bytes either load or raise AppError, never crash; whatever
// loads saves, and what it saves is a fixed point (loads equal and saves the same bytes again).
#include "FuzzCheck.h"
#include "data/Errors.h"
#include "reports/ReportDoc.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    TReportDoc doc;
    try {
        doc = LoadReport(bytes);
    } catch (const AppError&) {
        return 0;
    }
    FUZZ_CHECK(!doc.pages.empty());
    // A newer version is only shown, never written back.
    FUZZ_CHECK(doc.readOnly == (doc.version > kReportVersion));
    if (doc.readOnly) {
        bool refused = false;
        try {
            SaveReport(doc);
        } catch (const AppError&) {
            refused = true;
        }
        FUZZ_CHECK(refused);
        return 0;
    }
    QByteArray once;
    try {
        once = SaveReport(doc);
    } catch (const AppError&) {
        FUZZ_CHECK(!"a loaded design must save");
    }
    TReportDoc again;
    try {
        again = LoadReport(once);
    } catch (const AppError&) {
        FUZZ_CHECK(!"a saved design must load");
    }
    FUZZ_CHECK(again == doc);
    FUZZ_CHECK(SaveReport(again) == once);
    return 0;
}
