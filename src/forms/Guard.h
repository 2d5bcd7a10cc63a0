#pragma once
// The guard between the program's commands and Qt. Qt's own code is not exception-safe, so no
// exception may unwind through its frames: every command handler runs inside RunGuarded, which
// swallows the silent abort and sends any other error to the unhandled-error handler right
// where the handler returns. TApplication::notify is the last net for whatever slips past.
#include <QApplication>
#include <functional>
#include <utility>

// What the handler learns of an error: the text for the user and the error's C++ type name
// ("AppError", "DbConnectionLost", "std::runtime_error"; empty when unknown). It converts to the
// text, so a handler that needs only the text takes a QString.
struct UnhandledError {
    QString message;
    QString className;
    operator const QString&() const { return message; }
};

using UnhandledErrorHandler = std::function<void(const UnhandledError& error)>;
// Installs the handler (the error report window); an empty handler restores the plain error box.
void SetUnhandledErrorHandler(UnhandledErrorHandler handler);
// Sends the error to the current handler.
void ReportUnhandledError(const QString& message, const QString& className = QString());

// Runs fn; an error it raises goes to ReportUnhandledError, the silent abort goes nowhere.
// True when fn returned normally.
bool RunGuarded(const std::function<void()>& fn);

// fn wrapped for connect(): the slot runs fn through RunGuarded (a signal's arguments are
// dropped).
template <class Fn>
auto Guarded(Fn fn) {
    return [fn = std::move(fn)]() { RunGuarded(fn); };
}

// Inside a catch block: reports the exception being handled as RunGuarded does.
void ReportCurrentError();

class TApplication : public QApplication {
    Q_OBJECT
public:
    TApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};
