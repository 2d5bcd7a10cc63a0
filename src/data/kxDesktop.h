#pragma once
// Hand-offs to the desktop: open a file, web or mail address with its default program, start a
// program without waiting for it. The program installs the QDesktopServices/QProcess
// implementation; tests install a recorder so nothing is really launched.
#include <QString>
#include <QStringList>
#include <QUrl>

class IDesktop {
public:
    virtual ~IDesktop() = default;
    // True when something took the address (the callers mostly ignore the answer).
    virtual bool openUrl(const QUrl& url) = 0;
    virtual bool startDetached(const QString& program, const QStringList& arguments) = 0;
};

// The installed hand-off; never null (until one is installed, a default that launches nothing,
// notes the request on stderr and answers false).
IDesktop& desktop();
// Installs d (not owned) and returns the previous one; nullptr restores the default.
IDesktop* setDesktop(IDesktop* d);

// The first of programs found on PATH, or an empty text.
QString FindProgram(const QStringList& programs);
