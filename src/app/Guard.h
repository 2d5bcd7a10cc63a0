#pragma once
// The application object and the one guard every event passes through: errors never cross
// Qt's event loop; the silent abort is dropped; anything else goes to the unhandled-error
// handler (the error report, once installed; until then a plain error box).
#include <QApplication>
#include <functional>

using UnhandledErrorHandler = std::function<void(const QString& message)>;
// Installs the handler; an empty handler restores the plain error box.
void SetUnhandledErrorHandler(UnhandledErrorHandler handler);
// Sends message to the current handler (used by code that catches at its own boundary).
void ReportUnhandledError(const QString& message);

class TApplication : public QApplication {
    Q_OBJECT
public:
    TApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};
