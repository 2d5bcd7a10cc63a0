#include "forms/Guard.h"

#include "data/Errors.h"
#include "data/kxUi.h"

#include <cxxabi.h>
#include <cstdlib>
#include <typeinfo>

namespace {
UnhandledErrorHandler g_handler;

// The type name of the exception being handled, as the source writes it. Only inside a catch.
QString currentExceptionClass() {
    const std::type_info* type = abi::__cxa_current_exception_type();
    if (!type) return QString();
    int status = 0;
    char* name = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
    const QString result = QString::fromLatin1(status == 0 && name ? name : type->name());
    std::free(name);
    return result;
}

void plainErrorBox(const QString& message) {
    messageUi().message(IMessageUi::Kind::Error, QStringLiteral("错误"), message, IMessageUi::Ok);
}
} // namespace

void SetUnhandledErrorHandler(UnhandledErrorHandler handler) { g_handler = std::move(handler); }

void ReportUnhandledError(const QString& message, const QString& className) {
    try {
        if (g_handler) g_handler(UnhandledError{message, className});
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
        ReportUnhandledError(e.message(), currentExceptionClass());
    } catch (const std::exception& e) {
        ReportUnhandledError(QString::fromUtf8(e.what()), currentExceptionClass());
    } catch (...) {
        ReportUnhandledError(QStringLiteral("未知错误."), currentExceptionClass());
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
