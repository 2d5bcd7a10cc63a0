#pragma once
// The message-box and file-dialog interface. The data layer talks to the user only through
// this; the program installs the QMessageBox implementation, tests install a scripted fake.
#include <QString>
#include <QStringList>

class IMessageUi {
public:
    enum class Kind { Information, Warning, Error, Confirmation, Plain };
    enum Button { Ok = 1, Cancel = 2, Yes = 4, No = 8, Help = 16 };

    virtual ~IMessageUi() = default;
    // Shows a box and returns the button pressed (one of Button). `buttons` is an OR of Button.
    virtual int message(Kind kind, const QString& title, const QString& text, int buttons) = 0;
    // File and folder choosers; an empty result means the user cancelled.
    virtual QString openFileName(const QString& title, const QString& dir, const QString& filter) = 0;
    virtual QString saveFileName(const QString& title, const QString& dir, const QString& filter) = 0;
    virtual QString directory(const QString& title, const QString& dir) = 0;
    // A one-line text input box; false when the user cancelled (text then unchanged).
    virtual bool inputText(const QString& title, const QString& prompt, QString& text) = 0;
};

// A file-dialog filter written as "描述(*.a;*.b)|*.a;*.b|..." pairs in the form the file
// dialogs take ("描述 (*.a *.b);;...").
QString FileDialogFilter(const QString& pairs);

// The installed interface; never null (a default that writes to stderr and answers Cancel is
// used until the program or a test installs its own).
IMessageUi& messageUi();
// Installs ui (not owned) and returns the previous one; nullptr restores the default.
IMessageUi* setMessageUi(IMessageUi* ui);

// Information box: title 信息, button 确定, text "\r\n" + text + "\t".
void ShowInfo(const QString& text);
// Warning box: title 警告, buttons 确定/取消; true only for 确定.
bool ConfirmDelete(const QString& subject = QString());
