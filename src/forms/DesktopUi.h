#pragma once
// The program's desktop hand-offs: QDesktopServices for addresses, QProcess for programs.
#include "data/kxDesktop.h"

class QtDesktop final : public IDesktop {
public:
    bool openUrl(const QUrl& url) override;
    bool startDetached(const QString& program, const QStringList& arguments) override;
};
