/*
 * Sends each exception that reaches the application's event dispatch down one reporting path.
 * notify wraps QApplication::notify, drops SilentAbort quietly and passes any other error's
 * message to ReportUnhandledError. That function uses the installed handler, or a plain error box
 * when none is set.
 */
#include "Guard.h"

#include "Errors.h"
#include "kxUi.h"

namespace {
UnhandledErrorHandler g_handler;

void plainErrorBox(const QString& message) {
    messageUi().message(IMessageUi::Kind::Error, QStringLiteral("错误"), message, IMessageUi::Ok);
}
} // namespace

void SetUnhandledErrorHandler(UnhandledErrorHandler handler) { g_handler = std::move(handler); }

void ReportUnhandledError(const QString& message) {
    try {
        if (g_handler) g_handler(message);
        else plainErrorBox(message);
    } catch (...) {
        // The handler itself failed; the plain box is the last resort.
        plainErrorBox(message);
    }
}

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const SilentAbort&) {
    } catch (const AppError& e) {
        ReportUnhandledError(e.message());
    } catch (const std::exception& e) {
        ReportUnhandledError(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        ReportUnhandledError(QStringLiteral("未知错误."));
    }
    // A caught exception leaves the event reported as not handled.
    return false;
}
