/*
 * Keeps one process-wide IDesktop pointer. It defaults to NoDesktop, which only prints each
 * request to stderr and answers false. FindProgram looks programs up on PATH.
 */
#include "data/kxDesktop.h"

#include <QStandardPaths>

#include <cstdio>

namespace {
class NoDesktop final : public IDesktop {
public:
    bool openUrl(const QUrl& url) override {
        std::fprintf(stderr, "[desktop] open %s\n", qPrintable(url.toString()));
        return false;
    }
    bool startDetached(const QString& program, const QStringList& arguments) override {
        std::fprintf(stderr, "[desktop] start %s %s\n", qPrintable(program),
                     qPrintable(arguments.join(QLatin1Char(' '))));
        return false;
    }
};

NoDesktop g_noDesktop;
IDesktop* g_current = &g_noDesktop;
} // namespace

IDesktop& desktop() { return *g_current; }

IDesktop* setDesktop(IDesktop* d) {
    // The default is reported as nullptr, so passing the returned value back to setDesktop
    // restores exactly the earlier state.
    IDesktop* previous = g_current == &g_noDesktop ? nullptr : g_current;
    g_current = d ? d : &g_noDesktop;
    return previous;
}

// Tries the names in order and returns the full path of the first one found; an empty list gives
// an empty text.
QString FindProgram(const QStringList& programs) {
    for (const QString& p : programs) {
        const QString found = QStandardPaths::findExecutable(p);
        if (!found.isEmpty()) return found;
    }
    return {};
}
