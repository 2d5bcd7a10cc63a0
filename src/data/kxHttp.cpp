/*
 * Builds each request with HTTP/2 off and redirects not followed, sends it through a
 * QNetworkAccessManager that lives only for the call, and waits in a local event loop. The wait
 * ends when the reply finishes or when a single-shot timer aborts it. run() then turns the reply
 * into an HttpResult holding the status, any readable body, and either ok or an error text.
 */
#include "data/kxHttp.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <functional>

namespace {

QNetworkRequest makeRequest(const QUrl& url) {
    QNetworkRequest request(url);
    // With the manual policy a 3xx reply comes back as it is, and run() counts it as a non-2xx
    // failure.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    return request;
}

HttpResult run(const std::function<QNetworkReply*(QNetworkAccessManager&)>& send, int timeoutMs) {
    HttpResult result;
    // Without an application object no event loop can run, so the call fails at once.
    if (!QCoreApplication::instance()) {
        result.error = QStringLiteral("no application object for network requests");
        return result;
    }
    QNetworkAccessManager manager;
    QNetworkReply* reply = send(manager);
    bool timedOut = false;
    // A reply that has already finished skips the wait entirely.
    if (!reply->isFinished()) {
        QEventLoop loop;
        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
            timedOut = true;
            reply->abort();
            loop.quit();
        });
        // A timeout of zero or less still waits one millisecond.
        timer.start(qMax(timeoutMs, 1));
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }

    // Status stays 0 when no HTTP reply arrived. The timeout is checked first because abort also
    // sets a reply error, and the timeout message is the one reported.
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->isOpen()) result.body = reply->readAll();
    if (timedOut) {
        result.error = QStringLiteral("no reply within %1 ms").arg(timeoutMs);
    } else if (reply->error() != QNetworkReply::NoError) {
        result.error = reply->errorString();
    } else if (result.status < 200 || result.status > 299) {
        result.error = QStringLiteral("HTTP status %1").arg(result.status);
    } else {
        result.ok = true;
    }
    delete reply;
    return result;
}

} // namespace

HttpResult HttpGet(const QUrl& url, int timeoutMs) {
    return run([&](QNetworkAccessManager& m) { return m.get(makeRequest(url)); }, timeoutMs);
}

HttpResult HttpPostForm(const QUrl& url, const QList<QPair<QString, QByteArray>>& fields,
                        int timeoutMs) {
    QByteArray body;
    // Example: fields (a, "1") and (b, "x%20y") give the body a=1&b=x%20y; an empty list sends an
    // empty body.
    for (const auto& [name, value] : fields) {
        if (!body.isEmpty()) body += '&';
        body += name.toUtf8() + '=' + value;
    }
    return run(
        [&](QNetworkAccessManager& m) {
            QNetworkRequest request = makeRequest(url);
            request.setHeader(QNetworkRequest::ContentTypeHeader,
                              QByteArrayLiteral("application/x-www-form-urlencoded"));
            return m.post(request, body);
        },
        timeoutMs);
}
