#pragma once
// The program's two exception classes: an error that carries a text for the user, and the
// silent abort that ends a command after its message has already been shown.
#include <QString>
#include <exception>

class AppError : public std::exception {
public:
    explicit AppError(QString message) : msg_(std::move(message)), utf8_(msg_.toUtf8()) {}
    const QString& message() const noexcept { return msg_; }
    const char* what() const noexcept override { return utf8_.constData(); }

private:
    QString msg_;
    QByteArray utf8_;
};

// Raised after a denied right or similar; the event guard swallows it without a message.
class SilentAbort : public std::exception {
public:
    const char* what() const noexcept override { return "silent abort"; }
};
