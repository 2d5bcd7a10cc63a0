#pragma once
// The program's message boxes and file dialogs: QMessageBox / QFileDialog with the program's
// own button captions.
#include "data/kxUi.h"

class QtMessageUi : public IMessageUi {
public:
    int message(Kind kind, const QString& title, const QString& text, int buttons) override;
    QString openFileName(const QString& title, const QString& dir, const QString& filter) override;
    QString saveFileName(const QString& title, const QString& dir, const QString& filter) override;
    QString directory(const QString& title, const QString& dir) override;
    bool inputText(const QString& title, const QString& prompt, QString& text) override;
};
