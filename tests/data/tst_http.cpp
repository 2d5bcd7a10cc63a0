// The blocking HTTP helper and the DIP look-up, against a small HTTP server that the test runs
// on 127.0.0.1 in its own thread's event loop (the helper's local loop serves it).
#include "data/Configer.h"
#include "data/IniFile.h"
#include "data/kxHttp.h"
#include "data/kxPaths.h"
#include "support/FakeUi.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Answers every request with one scripted reply and records what it was asked.
class TinyHttpServer : public QTcpServer {
public:
    int status = 200;
    QByteArray body;
    // A silent server still records and counts the request, so a test can tell that the request
    // arrived and only the reply was missing.
    bool silent = false; // accept but never answer

    // Holds the last complete request: its first line, its whole head without the closing blank
    // line, and its body cut to Content-Length.
    QByteArray requestLine;
    QByteArray requestHead;
    QByteArray requestBody;
    // Counts complete requests over all connections. A request that is still arriving is not
    // counted.
    int requests = 0;

    TinyHttpServer() {
        // One newConnection signal can stand for several queued connections, so the loop takes
        // sockets until nextPendingConnection returns null.
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, this, [this, s] { onData(s); });
                // Each socket deletes itself once its connection closes, so sockets do not pile up
                // over a data-driven run.
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
        // Listens on a port the system picks on loopback. Tests check isListening, and url() reads
        // the chosen port.
        listen(QHostAddress::LocalHost);
    }
    QString url(const QString& path = "/dip") const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(serverPort()).arg(path);
    }

private:
    // Bytes received so far on each socket. readyRead can fire once per chunk, so a request is put
    // together here over several onData calls.
    QHash<QTcpSocket*, QByteArray> pending_;

    // Waits for the blank line that ends the head. It then takes Content-Length, matched without
    // case, with the last such header winning and 0 if there is none. It waits again until the
    // body is complete, and only then records the request and replies.
    void onData(QTcpSocket* s) {
        QByteArray& buf = pending_[s];
        buf += s->readAll();
        const qsizetype headEnd = buf.indexOf("\r\n\r\n");
        if (headEnd < 0) return;
        const QByteArray head = buf.left(headEnd);
        qsizetype length = 0;
        // Splitting on LF leaves a CR at the end of each line, and trimmed() removes it. mid(15)
        // skips the 15 characters of "content-length:", so "Content-Length: 24\r" gives 24.
        for (const QByteArray& line : head.split('\n'))
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toLongLong();
        // The 4 covers the CR LF CR LF itself. With headEnd 40 and length 24, at least 68 bytes
        // must be buffered.
        if (buf.size() < headEnd + 4 + length) return;
        ++requests;
        requestLine = head.left(head.indexOf("\r\n"));
        requestHead = head;
        requestBody = buf.mid(headEnd + 4, length);
        // The buffer is dropped before replying, so any bytes past the body in the same read are
        // discarded.
        pending_.remove(s);
        // With no reply the socket stays open, and only the client's own timeout ends its wait.
        if (silent) return;
        const QByteArray reason = status == 200 ? "OK" : "Error";
        s->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + reason +
                 "\r\nContent-Type: text/plain\r\nContent-Length: " +
                 QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        // The reply carries Connection: close and the server then disconnects, so each request
        // uses a fresh connection.
        s->disconnectFromHost();
    }
};

// A port on which nothing listens.
quint16 closedPort() {
    // Takes a free loopback port from the system and closes it again, so a connect there is
    // normally refused. Nothing stops another process from taking the port in between.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

QString aliasOf(const QString& server) {
    IniFile ini(ConfigFilePath());
    ini.load();
    return ini.readString("ConnectTo", server, "<none>");
}

// The exact failure text the look-up must show, compared byte for byte, including the leading CR
// LF and the trailing tab.
const QString dipFailure = QStringLiteral("\r\n无法获得DIP连接信息,请检查网络是否畅通.\t");

} // namespace

class TstHttp : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void getReply_data();
    void getReply();
    void getRefused();
    void getTimesOut();
    void postSendsFieldsAsGiven();

    void dipLookup_data();
    void dipLookup();
    void dipRequestAddress();
    void dipAliasCannotBeWritten();

private:
    // A fresh temporary folder for each test function. It is deleted in cleanup, which removes
    // whatever the test wrote there.
    std::unique_ptr<QTemporaryDir> home_;
};

void TstHttp::init() {
    home_ = std::make_unique<QTemporaryDir>();
    QVERIFY(home_->isValid());
    // Points CORVANE_HOME at the empty folder. dipAliasCannotBeWritten relies on this variable to
    // choose where the alias is saved.
    qputenv("CORVANE_HOME", home_->path().toLocal8Bit());
}

void TstHttp::cleanup() {
    // The variable is unset before the folder goes, so nothing that runs later sees a path that no
    // longer exists.
    qunsetenv("CORVANE_HOME");
    home_.reset();
}

void TstHttp::getReply_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("ok");
    // The CR LF inside the body checks that the helper returns the body bytes untouched.
    QTest::newRow("200") << 200 << QByteArray("a\r\nb") << true;
    // Both 200 and 204 count as ok. An empty body comes back empty, not as an error.
    QTest::newRow("204 empty") << 204 << QByteArray() << true;
    QTest::newRow("404") << 404 << QByteArray("not here") << false;
    QTest::newRow("500") << 500 << QByteArray("broken") << false;
    // A 302 without a Location header comes back as it is: status 302 and not ok.
    QTest::newRow("redirect not followed") << 302 << QByteArray() << false;
}

void TstHttp::getReply() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, ok);
    TinyHttpServer server;
    QVERIFY(server.isListening());
    server.status = status;
    server.body = body;
    // The query string must reach the request line unchanged.
    const HttpResult r = HttpGet(QUrl(server.url("/x?y=1")));
    QCOMPARE(r.ok, ok);
    QCOMPARE(r.status, status);
    QCOMPARE(r.body, body);
    // The error text is empty exactly when the request is ok.
    QCOMPARE(r.error.isEmpty(), ok);
    QCOMPARE(server.requestLine, QByteArray("GET /x?y=1 HTTP/1.1"));
}

void TstHttp::getRefused() {
    // The 5000 ms limit is long enough that a refusal, not the timeout, ends the call. Status 0
    // means no HTTP reply was read.
    const HttpResult r =
        HttpGet(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(closedPort())), 5000);
    QVERIFY(!r.ok);
    QCOMPARE(r.status, 0);
    QVERIFY(!r.error.isEmpty());
}

// A server that never answers: only the timeout ends the wait.
void TstHttp::getTimesOut() {
    TinyHttpServer server;
    server.silent = true;
    // Uses a 100 ms limit. requests == 1 shows the request was fully sent, so only the missing
    // reply made it fail.
    const HttpResult r = HttpGet(QUrl(server.url()), 100);
    QVERIFY(!r.ok);
    QCOMPARE(r.status, 0);
    QVERIFY(!r.error.isEmpty());
    QCOMPARE(server.requests, 1);
}

void TstHttp::postSendsFieldsAsGiven() {
    TinyHttpServer server;
    server.body = "ok";
    const HttpResult r =
        HttpPostForm(QUrl(server.url("/back.asp")), {{"Data", "a+b%0D%0A%D6%D0"}, {"x", "1"}});
    QVERIFY(r.ok);
    QCOMPARE(r.body, QByteArray("ok"));
    QCOMPARE(server.requestLine, QByteArray("POST /back.asp HTTP/1.1"));
    QCOMPARE(server.requestBody, QByteArray("Data=a+b%0D%0A%D6%D0&x=1"));
    // The head is lower-cased because header names are case-insensitive. The leading CR LF ties
    // the match to the start of a header line.
    QVERIFY(server.requestHead.toLower().contains(
        "\r\ncontent-type: application/x-www-form-urlencoded"));
}

void TstHttp::dipLookup_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("alias"); // of server srv1
    QTest::addColumn<int>("boxes");

    // Built from the five reply lines in order: server, port, user, password, catalog.
    const QString dip = QStringLiteral("Provider=SQLOLEDB.1;Data Source=srv1;User ID=sa;"
                                       "Password=pw;Initial Catalog=db1;"
                                       "Persist Security Info=True");
    // The alias saved under [ConnectTo] for the server: DBMSSOCN, the server, and the port when
    // one is given.
    const QString pinned = QStringLiteral("DBMSSOCN,srv1,1500");
    const QString none = QStringLiteral("<none>");
    // A final LF or CR LF endings are accepted. Exactly five lines are needed: four or six fail,
    // and a blank line after the five counts as a sixth.
    QTest::newRow("five lines") << 200 << QByteArray("srv1\n1500\nsa\npw\ndb1") << dip << pinned
                                << 0;
    QTest::newRow("five lines, final LF")
        << 200 << QByteArray("srv1\n1500\nsa\npw\ndb1\n") << dip << pinned << 0;
    QTest::newRow("five lines, CR LF")
        << 200 << QByteArray("srv1\r\n1500\r\nsa\r\npw\r\ndb1\r\n") << dip << pinned << 0;
    // An empty port line still counts as a line. The alias then leaves the port out.
    QTest::newRow("five lines, no port")
        << 200 << QByteArray("srv1\n\nsa\npw\ndb1\n") << dip << "DBMSSOCN,srv1" << 0;
    QTest::newRow("four lines") << 200 << QByteArray("srv1\n1500\nsa\npw\n") << QString() << none
                                << 0;
    QTest::newRow("six lines") << 200 << QByteArray("srv1\n1500\nsa\npw\ndb1\nextra\n") << QString()
                               << none << 0;
    QTest::newRow("five and a blank line")
        << 200 << QByteArray("srv1\n1500\nsa\npw\ndb1\n\n") << QString() << none << 0;
    QTest::newRow("empty body") << 200 << QByteArray() << QString() << none << 0;
    // A non-200 status fails even when the body is good. This is the only row that shows a message
    // box: a bad body with status 200 fails without one.
    QTest::newRow("status 500") << 500 << QByteArray("srv1\n1500\nsa\npw\ndb1\n") << QString()
                                << none << 1;
}

void TstHttp::dipLookup() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, expected);
    QFETCH(QString, alias);
    QFETCH(int, boxes);
    TinyHttpServer server;
    server.status = status;
    server.body = body;
    FakeUi ui;
    TConfiger c;
    // Selects the DIP look-up as the source of the connection string.
    c.ProviderIdx = TConfiger::DipProvider;
    c.DipUrl = server.url();
    c.DipUser = "u1";
    QCOMPARE(c.GetConnectionString(), expected);
    // Each call makes exactly one request, whether it succeeds or not.
    QCOMPARE(server.requests, 1);
    // The alias is read back from the saved file, so a good look-up must have saved it.
    QCOMPARE(aliasOf("srv1"), alias);
    QCOMPARE(ui.shown.size(), boxes);
    // Every box shown must carry the same title and the failure text.
    for (const ShownBox& b : ui.shown) {
        QCOMPARE(b.title, QStringLiteral("信息"));
        QCOMPARE(b.text, dipFailure);
    }
}

// The user name goes into the address as typed; a refused connection shows the message.
void TstHttp::dipRequestAddress() {
    TinyHttpServer server;
    // Five one-letter lines are enough for a non-empty result.
    server.body = "s\n1\nu\np\nd\n";
    FakeUi ui;
    TConfiger c;
    c.DipUrl = server.url("/dir/lookup.asp");
    c.DipUser = "a&b=c";
    QVERIFY(!c.FetchDipConnectionString().isEmpty());
    // The '&' and '=' of the user name reach the request line unescaped.
    QCOMPARE(server.requestLine, QByteArray("GET /dir/lookup.asp?user=a&b=c HTTP/1.1"));
    QVERIFY(ui.shown.isEmpty());

    // The same object is reused with a closed port. A refused connection gives an empty string and
    // exactly one box.
    c.DipUrl = QStringLiteral("http://127.0.0.1:%1/dip").arg(closedPort());
    QCOMPARE(c.FetchDipConnectionString(), QString());
    QCOMPARE(ui.texts(), QStringList({dipFailure}));
}

// A good reply whose alias cannot be stored counts as a failed look-up.
void TstHttp::dipAliasCannotBeWritten() {
    TinyHttpServer server;
    server.body = "srv1\n1500\nsa\npw\ndb1\n";
    FakeUi ui;
    TConfiger c;
    c.DipUrl = server.url();
    // Points the home at a subfolder that does not exist, so saving the alias fails even though
    // the reply is a good five-line body.
    qputenv("CORVANE_HOME", home_->filePath("missing").toLocal8Bit());
    QCOMPARE(c.FetchDipConnectionString(), QString());
    QCOMPARE(ui.texts(), QStringList({dipFailure}));
}

QTEST_GUILESS_MAIN(TstHttp)
#include "tst_http.moc"
