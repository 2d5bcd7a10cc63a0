// The report post against an endpoint on 127.0.0.1: the bytes of the request, which replies count
// as success, what the user is told after a failure, and the busy cursor on every path.
#include "support/FakeReportEndpoint.h"
#include "support/Httper.h"
#include "support/TestFiles.h"

#include <QApplication>
#include <QGuiApplication>
#include <QTest>

namespace {

// cfg.ini of the throwaway program folder with the given [publish] lines.
void writeConfig(const TempHome& home, const QByteArray& publishLines) {
    // The [publish] header and CR LF line ends are always written here, so callers pass only key
    // lines; an empty publishLines leaves a section with no keys, which endpoint() uses as the "no
    // key" case.
    writeAll(home.filePath(QStringLiteral("cfg.ini")), "[publish]\r\n" + publishLines);
}

// toEncoded keeps the port, so the fake server's port (or the refusing port swapped in by replies)
// is what ReportEndpoint reads back.
void pointAt(const TempHome& home, const QUrl& url) {
    writeConfig(home, "ReportUrl=" + url.toEncoded() + "\r\n");
}

// The text stops before the trailing digits and period; callers append the qq value from cfg.ini,
// or 800061234 when there is none, then ".".
const QString kFailed = QStringLiteral("对不起,发送失败,请检查网络后重试,如果仍不成功请与我们QQ联系");

} // namespace

class TstHttper : public QObject {
    Q_OBJECT
private slots:
    // Runs after every test function, so the 400 ms timeout set in replies does not carry into
    // later tests.
    void cleanup() { SetReportTimeoutMs(0); }
    void requestBytes_data();
    void requestBytes();
    void replies_data();
    void replies();
    void endpoint();
    void failureText();
};

void TstHttper::requestBytes_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("letters and digits as they are") << QStringLiteral("Abc09xyZ") << QByteArray("Data=Abc09xyZ");
    QTest::newRow("spaces and line breaks")
        << QStringLiteral("a b\r\nc  d\n") << QByteArray("Data=a+b%0D%0Ac++d%0A");
    // Each Chinese character gives two %XX groups, while the space between the words still becomes
    // "+".
    QTest::newRow("two groups per Chinese character")
        << QStringLiteral("中文 OK") << QByteArray("Data=%D6%D0%CE%C4+OK");
    QTest::newRow("full-width colon") << QStringLiteral("OS：") << QByteArray("Data=OS%A3%BA");
    // Characters that form encoding would leave alone, and those that would break the body.
    QTest::newRow("every other ASCII byte")
        << QStringLiteral("-._~*+=&%/\t") << QByteArray("Data=%2D%2E%5F%7E%2A%2B%3D%26%25%2F%09");
    // An empty report still posts the field name, with nothing after "=".
    QTest::newRow("empty report") << QString() << QByteArray("Data=");
}

void TstHttper::requestBytes() {
    QFETCH(QString, text);
    QFETCH(QByteArray, body);
    TempHome home;
    FakeReportEndpoint server;
    QVERIFY(server.isListening());
    server.setReply(FakeReportEndpoint::response(200, "ok"));
    pointAt(home, server.url());

    // PostReport returns only once the exchange is over, so the request is already recorded when
    // it is checked below.
    QVERIFY(PostReport(text).ok);
    QCOMPARE(server.requests.size(), 1);
    const ReceivedRequest& r = server.requests.first();
    QCOMPARE(r.method, QByteArray("POST"));
    QCOMPARE(r.path, QByteArray("/back.asp"));
    QCOMPARE(r.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
    QCOMPARE(r.body, body);
}

void TstHttper::replies_data() {
    QTest::addColumn<QByteArray>("answer"); // empty: the server accepts and never answers
    QTest::addColumn<bool>("refused");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("reply");
    using E = FakeReportEndpoint;
    // Only status 200 with a body of exactly "ok" counts as success; capitals or a trailing line
    // break fail, but the body is still kept as the reply to show.
    QTest::newRow("ok") << E::response(200, "ok") << false << true << QStringLiteral("ok");
    QTest::newRow("capitals") << E::response(200, "OK") << false << false << QStringLiteral("OK");
    QTest::newRow("ok and a line break")
        << E::response(200, "ok\r\n") << false << false << QStringLiteral("ok\r\n");
    QTest::newRow("the server's own message, GBK")
        << E::response(200, QByteArray("\xCA\xFD\xBE\xDD\xB4\xED\xCE\xF3")) << false << false
        << QStringLiteral("数据错误");
    QTest::newRow("error page")
        << E::response(200, "<html><body>Error 42</body></html>") << false << false
        << QStringLiteral("<html><body>Error 42</body></html>");
    // Any non-200 status leaves reply empty, even when the body says ok, so the generic failure
    // text is used instead.
    QTest::newRow("server error, even saying ok") << E::response(500, "ok") << false << false << QString();
    QTest::newRow("not found") << E::response(404, "no such page") << false << false << QString();
    // The server that moved the page says ok at the new place; the post must not go there.
    QTest::newRow("redirect")
        << E::response(302, "ok", "Location: /moved.asp\r\n") << false << false << QString();
    // An empty answer makes the server accept the connection and never reply; the 400 ms timeout
    // ends the wait with ok false and an empty reply.
    QTest::newRow("no answer in time") << QByteArray() << false << false << QString();
    QTest::newRow("connection refused") << QByteArray() << true << false << QString();
}

void TstHttper::replies() {
    QFETCH(QByteArray, answer);
    QFETCH(bool, refused);
    QFETCH(bool, ok);
    QFETCH(QString, reply);
    TempHome home;
    FakeReportEndpoint server;
    server.setReply(answer);
    int cursorWhileWaiting = -1;
    server.onRequest = [&](const ReceivedRequest&) {
        const QCursor* c = QGuiApplication::overrideCursor();
        cursorWhileWaiting = c ? int(c->shape()) : -1;
    };
    QUrl url = server.url();
    if (refused) url.setPort(refusingPort());
    pointAt(home, url);
    SetReportTimeoutMs(400);

    const ReportPostResult result = PostReport(QStringLiteral("报告 text"));
    QCOMPARE(result.ok, ok);
    QCOMPARE(result.reply, reply);
    // A non-empty reply is shown as it is; an empty one gives kFailed plus the fallback digits,
    // since this cfg.ini has no qq key.
    QCOMPARE(ReportFailureText(result.reply), reply.isEmpty() ? kFailed + QStringLiteral("800061234.") : reply);
    // Exactly one request reached the server (the redirect was not followed).
    QCOMPARE(server.requests.size(), refused ? 0 : 1);
    // -1 would mean no override cursor while the server was handling the post.
    if (!refused) QCOMPARE(cursorWhileWaiting, int(Qt::WaitCursor));
    // After it returns, no override cursor is left on any path, timeouts and refusals included.
    QVERIFY(!QGuiApplication::overrideCursor());
}

void TstHttper::endpoint() {
    TempHome home;
    // No cfg.ini, and one without the key: the maker's endpoint over plain HTTP on port 80.
    for (const QByteArray& publish : {QByteArray(), QByteArray("b=7\r\n")}) {
        if (!publish.isEmpty()) writeConfig(home, publish);
        const QUrl url = ReportEndpoint();
        QCOMPARE(url.scheme(), QStringLiteral("http"));
        QCOMPARE(url.port(80), 80);
        QCOMPARE(url.path(), QStringLiteral("/back.asp"));
        QVERIFY(!url.host().isEmpty());
    }
    writeConfig(home, "ReportUrl=http://127.0.0.1:8099/back.asp\r\n");
    // A ReportUrl in cfg.ini is taken exactly as written, port and path included.
    QCOMPARE(ReportEndpoint(), QUrl(QStringLiteral("http://127.0.0.1:8099/back.asp")));
}

void TstHttper::failureText() {
    TempHome home;
    // No cfg.ini exists yet in this home, so the fallback digits are used.
    QCOMPARE(ReportFailureText(QString()), kFailed + QStringLiteral("800061234."));
    writeConfig(home, "qq=12345\r\n");
    QCOMPARE(ReportFailureText(QString()), kFailed + QStringLiteral("12345."));
    // Any non-empty server text replaces the failure message, whatever the qq setting.
    QCOMPARE(ReportFailureText(QStringLiteral("服务器忙")), QStringLiteral("服务器忙"));
}

QTEST_MAIN(TstHttper)
#include "tst_httper.moc"
