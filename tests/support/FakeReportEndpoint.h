#pragma once
// A stand-in for the maker's report endpoint: an HTTP server on 127.0.0.1 that records every
// request and answers each with the bytes it was given, or keeps silent. It runs on the test's
// thread; the blocking post's own event loop serves it.
#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <functional>

struct ReceivedRequest {
    QByteArray method;
    QByteArray path;
    QList<QPair<QByteArray, QByteArray>> headers; // names in lower case
    QByteArray body;

    QByteArray header(const QByteArray& name) const {
        for (const auto& [n, v] : headers)
            if (n == name.toLower()) return v;
        return {};
    }
};

class FakeReportEndpoint {
public:
    FakeReportEndpoint() {
        server_.listen(QHostAddress::LocalHost);
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
            while (QTcpSocket* s = server_.nextPendingConnection()) {
                s->setParent(&server_);
                QObject::connect(s, &QTcpSocket::readyRead, &server_, [this, s] { read(s); });
            }
        });
    }

    bool isListening() const { return server_.isListening(); }
    QUrl url(const QString& path = QStringLiteral("/back.asp")) const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path));
    }

    // The whole answer to every request; empty keeps the connection open and says nothing.
    void setReply(const QByteArray& raw) { reply_ = raw; }
    static QByteArray response(int status, const QByteArray& body,
                               const QByteArray& extraHeaders = {}) {
        return "HTTP/1.1 " + QByteArray::number(status) + " Status\r\n" + extraHeaders +
               "Content-Type: text/plain\r\nContent-Length: " + QByteArray::number(body.size()) +
               "\r\nConnection: close\r\n\r\n" + body;
    }

    QList<ReceivedRequest> requests;
    // Runs when a request is complete, before the answer goes out.
    std::function<void(const ReceivedRequest&)> onRequest;

private:
    void read(QTcpSocket* s) {
        QByteArray& buf = pending_[s];
        buf += s->readAll();
        const qsizetype end = buf.indexOf("\r\n\r\n");
        if (end < 0) return;
        ReceivedRequest r;
        const QList<QByteArray> lines = buf.left(end).split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        r.method = first.value(0);
        r.path = first.value(1);
        qsizetype length = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon < 0) continue;
            const QByteArray name = lines[i].left(colon).trimmed().toLower();
            const QByteArray value = lines[i].mid(colon + 1).trimmed();
            r.headers.append({name, value});
            if (name == "content-length") length = value.toLongLong();
        }
        if (buf.size() < end + 4 + length) return;
        r.body = buf.mid(end + 4, length);
        buf.remove(0, end + 4 + length);
        requests.append(r);
        if (onRequest) onRequest(r);
        if (reply_.isEmpty()) return;
        s->write(reply_);
        s->disconnectFromHost();
    }

    QTcpServer server_;
    QByteArray reply_;
    QHash<QTcpSocket*, QByteArray> pending_;
};

// A port on 127.0.0.1 that nothing listens on: taken from the system and let go again.
inline quint16 refusingPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}
