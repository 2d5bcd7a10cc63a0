#pragma once
// While it lives, the calling thread formats numbers in the C locale. libxlsxwriter prints its
// own numbers (values, column widths) with printf, which under a decimal-comma desktop would put
// "8,43" into the XML and leave a file the spreadsheet refuses.
#include <clocale>
#include <locale.h>

class CNumericScope {
public:
    CNumericScope() : c_(newlocale(LC_ALL_MASK, "C", locale_t(nullptr))) {
        if (c_) previous_ = uselocale(c_);
    }
    ~CNumericScope() {
        if (!c_) return;
        uselocale(previous_);
        freelocale(c_);
    }
    CNumericScope(const CNumericScope&) = delete;
    CNumericScope& operator=(const CNumericScope&) = delete;

private:
    locale_t c_;
    locale_t previous_ = LC_GLOBAL_LOCALE;
};
