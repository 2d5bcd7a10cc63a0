#pragma once
// Records what the program hands to the desktop instead of launching anything.
#include "data/kxDesktop.h"

#include <QList>

class FakeDesktop : public IDesktop {
public:
    FakeDesktop() { previous_ = setDesktop(this); }
    ~FakeDesktop() override { setDesktop(previous_); }

    QList<QUrl> opened;
    QList<QStringList> started; // program first, then its arguments
    bool answer = true;         // what openUrl and startDetached report

    bool openUrl(const QUrl& url) override {
        opened.append(url);
        return answer;
    }
    bool startDetached(const QString& program, const QStringList& arguments) override {
        started.append(QStringList{program} + arguments);
        return answer;
    }

private:
    IDesktop* previous_ = nullptr;
};
