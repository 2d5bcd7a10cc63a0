#include "forms/Guard.h"

#include "data/Errors.h"
#include "data/kxUi.h"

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

void ReportCurrentError() {
    try {
        throw;
    } catch (const SilentAbort&) {
    } catch (const AppError& e) {
        ReportUnhandledError(e.message());
    } catch (const std::exception& e) {
        ReportUnhandledError(QString::fromUtf8(e.what()));
    } catch (...) {
        ReportUnhandledError(QStringLiteral("未知错误."));
    }
}

bool RunGuarded(const std::function<void()>& fn) {
    try {
        fn();
        return true;
    } catch (...) {
        ReportCurrentError();
        return false;
    }
}

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    // Not through RunGuarded: this runs for every event and must not allocate.
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ReportCurrentError();
        return false;
    }
}
