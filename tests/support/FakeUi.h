#pragma once
// Scripted message-box interface: records every box and answers from a queue (default: Ok).
#include "data/kxUi.h"

#include <QList>
#include <functional>

struct ShownBox {
    IMessageUi::Kind kind;
    QString title;
    QString text;
    int buttons;
};

class FakeUi : public IMessageUi {
public:
    FakeUi() { previous_ = setMessageUi(this); }
    ~FakeUi() override { setMessageUi(previous_); }

    QList<ShownBox> shown;
    QList<int> answers;       // taken in order; when empty, Ok (or Yes when Ok is not offered)
    QStringList fileAnswers;  // for the file and folder dialogs; empty = cancelled
    QStringList textAnswers;  // for the input boxes; empty = cancelled
    QStringList prompts;      // the input boxes' prompts, in order
    // Called for each box after it is recorded (e.g. to count or to fail a test).
    std::function<void(const ShownBox&)> onShow;

    int message(Kind kind, const QString& title, const QString& text, int buttons) override {
        shown.append({kind, title, text, buttons});
        if (onShow) onShow(shown.last());
        if (!answers.isEmpty()) return answers.takeFirst();
        return (buttons & Ok) ? Ok : (buttons & Yes) ? Yes : Ok;
    }
    QString openFileName(const QString&, const QString&, const QString&) override { return next(); }
    QString saveFileName(const QString&, const QString&, const QString&) override { return next(); }
    QString directory(const QString&, const QString&) override { return next(); }
    bool inputText(const QString&, const QString& prompt, QString& text) override {
        prompts << prompt;
        if (textAnswers.isEmpty()) return false;
        text = textAnswers.takeFirst();
        return true;
    }

    QStringList texts() const {
        QStringList r;
        for (const auto& b : shown) r << b.text;
        return r;
    }

private:
    QString next() { return fileAnswers.isEmpty() ? QString() : fileAnswers.takeFirst(); }
    IMessageUi* previous_ = nullptr;
};
