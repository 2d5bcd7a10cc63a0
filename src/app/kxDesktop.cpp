/*
 * Sends desktop hand-offs (opening a URL, starting a detached program) through one replaceable
 * IDesktop whose fallback uses Qt, and finds the first installed program of a list.
 */
#include "kxDesktop.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>

namespace {
class RealDesktop : public IDesktop {
public:
    bool openUrl(const QUrl& url) override { return QDesktopServices::openUrl(url); }
    bool startDetached(const QString& program, const QStringList& arguments) override {
        return QProcess::startDetached(program, arguments);
    }
};

RealDesktop realDesktop;
IDesktop* current = &realDesktop;
} // namespace

IDesktop& desktop() { return *current; }

IDesktop* setDesktop(IDesktop* d) {
    // The built-in default is returned as null, so passing the returned value back to setDesktop
    // restores whatever was there before.
    IDesktop* previous = current == &realDesktop ? nullptr : current;
    current = d ? d : &realDesktop;
    return previous;
}

QString FindProgram(const QStringList& programs) {
    for (const QString& p : programs) {
        const QString found = QStandardPaths::findExecutable(p);
        if (!found.isEmpty()) return found;
    }
    return {};
}
