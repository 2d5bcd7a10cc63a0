#pragma once
// Blocking HTTP requests for the DIP look-up and the report post. Each call runs its own event
// loop until the reply is complete or the timeout passes, so it works before and outside the
// application's message loop; a QCoreApplication must exist. User input is held back meanwhile.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

struct HttpResult {
    bool ok = false; // a reply with a 2xx status arrived in time
    int status = 0;  // HTTP status, 0 when no reply arrived
    QByteArray body; // also kept for error statuses
    QString error;   // why it failed; empty when ok
};

HttpResult HttpGet(const QUrl& url, int timeoutMs = 15000);

// POST with Content-Type application/x-www-form-urlencoded and the body name=value&name=value.
// Names and values are sent exactly as given: the caller encodes the values (the report post
// has its own byte-wise encoding). Redirects are not followed and count as failure.
HttpResult HttpPostForm(const QUrl& url, const QList<QPair<QString, QByteArray>>& fields,
                        int timeoutMs = 15000);
