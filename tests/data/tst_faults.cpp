// The connection under server faults, against the throwaway server of scripts/with-pg.sh: a
// restart, a server that is down, one that stops answering, and replies lost on the way.
#include "data/Database.h"
#include "data/Errors.h"
#include "data/RecordSet.h"
#include "support/FakeUi.h"
#include "support/TestDb.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <thread>
#include <vector>

namespace {

QVariant scalar(const QString& sql, const TDBParameters& params = {}) {
    TRecordSet rs;
    rs.OpenSql(sql, params);
    if (rs.DataSet()->isEmpty()) return QVariant();
    return rs.DataSet()->field(0)->value();
}

void insertClient(TDatabase& db, int id, const QString& name) {
    db.Execute(QStringLiteral("insert into client(Id, LookId, Name) values (:Id, :LookId, :Name)"),
               {DBParam("Id", id), DBParam("LookId", QString::number(id)), DBParam("Name", name)});
}

QString pgCtl(const QString& action) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(qEnvironmentVariable("CORVANE_PG_CTL"), {action});
    if (!p.waitForFinished(120000)) return QStringLiteral("pg_ctl %1 did not finish").arg(action);
    if (p.exitCode() != 0) return QString::fromLocal8Bit(p.readAll());
    return {};
}

// A TCP relay between the program and the server that can lose the next request or the next
// reply, as a network that breaks at the wrong moment does.
class Relay {
public:
    enum Mode { Pass, LoseRequest, LoseReply };

    explicit Relay(int serverPort) : serverPort_(serverPort) {
        listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int one = 1;
        ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listen_, 8) != 0)
            return;
        socklen_t len = sizeof a;
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { loop(); });
    }
    ~Relay() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        for (auto& p : pairs_) closePair(p);
        ::close(listen_);
    }
    int port() const { return port_; }
    // The next piece of traffic in that direction ends the connection instead of passing.
    void arm(Mode m) { mode_ = m; }

private:
    struct Pair {
        int client = -1;
        int server = -1;
    };
    static void closePair(Pair& p) {
        if (p.client >= 0) ::close(p.client);
        if (p.server >= 0) ::close(p.server);
        p.client = p.server = -1;
    }
    void loop() {
        while (!stop_) {
            std::vector<pollfd> fds{{listen_, POLLIN, 0}};
            for (const Pair& p : pairs_) {
                fds.push_back({p.client, POLLIN, 0});
                fds.push_back({p.server, POLLIN, 0});
            }
            if (::poll(fds.data(), fds.size(), 50) <= 0) continue;
            if (fds[0].revents & POLLIN) {
                Pair p;
                p.client = ::accept(listen_, nullptr, nullptr);
                p.server = ::socket(AF_INET, SOCK_STREAM, 0);
                sockaddr_in a{};
                a.sin_family = AF_INET;
                a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                a.sin_port = htons(quint16(serverPort_));
                if (::connect(p.server, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) closePair(p);
                else pairs_.push_back(p);
            }
            // Only the pairs that were polled: one accepted just now has no entry in fds yet.
            const size_t polled = (fds.size() - 1) / 2;
            for (size_t k = 0; k < polled; ++k) {
                Pair& p = pairs_[k];
                for (int side = 0; side < 2; ++side) {
                    if (p.client < 0 || !(fds[1 + 2 * k + side].revents & (POLLIN | POLLHUP | POLLERR)))
                        continue;
                    const int from = side == 0 ? p.client : p.server;
                    const int to = side == 0 ? p.server : p.client;
                    char buf[65536];
                    const ssize_t n = ::read(from, buf, sizeof buf);
                    Mode lose = side == 0 ? LoseRequest : LoseReply;
                    if (n <= 0 || mode_.compare_exchange_strong(lose, Pass)) {
                        closePair(p);
                        break;
                    }
                    ssize_t off = 0;
                    while (off < n) {
                        const ssize_t w = ::write(to, buf + off, size_t(n - off));
                        if (w <= 0) break;
                        off += w;
                    }
                }
            }
            std::erase_if(pairs_, [](const Pair& p) { return p.client < 0; });
        }
    }

    int serverPort_;
    int listen_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<Mode> mode_{Pass};
    std::vector<Pair> pairs_;
    std::thread thread_;
};

int portOf(const QString& connectionString) {
    static const QRegularExpression re(QStringLiteral("Data Source=[^,;]*,(\\d+);"));
    return re.match(connectionString).captured(1).toInt();
}

} // namespace

class TstFaults : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void restart();
    void serverDown();
    void silentServer_data();
    void silentServer();
    void lostTraffic_data();
    void lostTraffic();
};

void TstFaults::initTestCase() {
    if (qEnvironmentVariableIsEmpty("CORVANE_PG_CTL") || !TestDatabase::postgresAvailable()) {
        if (TestDatabase::postgresMayBeMissing())
            QSKIP("no throwaway PostgreSQL server (CORVANE_PG_CTL; CORVANE_ALLOW_NO_PG=1)");
        QFAIL("CORVANE_PG_CTL is not set: run this test through scripts/with-pg.sh");
    }
}

void TstFaults::init() {
    // A dropped connection must not leave Qt complaining about connections still in use.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("still in use")));
}

// After a restart the next commands go over a new connection without a word to the user.
void TstFaults::restart() {
    DbFixture fx(TestDatabase::PostgreSQL);
    QVERIFY2(fx.tdb.ok(), qPrintable(fx.tdb.error()));
    QVERIFY(fx.connect());
    insertClient(fx.db, 1, "a");
    const QString e = pgCtl("restart");
    QVERIFY2(e.isEmpty(), qPrintable(e));
    FakeUi ui;
    QCOMPARE(scalar("select count(*) from client").toInt(), 1);
    QVERIFY(pgCtl("restart").isEmpty());
    insertClient(fx.db, 2, "b");
    QCOMPARE(scalar("select count(*) from client").toInt(), 2);
    QCOMPARE(ui.shown.size(), 0);
}

// With the server down a command fails with one Chinese message (no SQL box, no closed-set
// error after it); once the server is back the program carries on.
void TstFaults::serverDown() {
    DbFixture fx(TestDatabase::PostgreSQL);
    QVERIFY2(fx.tdb.ok(), qPrintable(fx.tdb.error()));
    QVERIFY(fx.connect());
    insertClient(fx.db, 1, "a");
    QVERIFY(pgCtl("stop").isEmpty());
    struct Restart {
        ~Restart() { pgCtl("start"); }
    } restartLater;
    FakeUi ui;
    // The first command finds the connection gone; later ones cannot make a new one.
    for (bool first : {true, false}) {
        try {
            if (first) scalar("select count(*) from client");
            else insertClient(fx.db, 2, "b");
            QFAIL("no error with the server down");
        } catch (const AppError& e) {
            const DbFault f = first ? DbFault::ServerGone : DbFault::ServerUnreachable;
            QVERIFY2(e.message().startsWith(dbFaultText(f) + "\r\n"), qPrintable(e.message()));
        }
    }
    QCOMPARE(ui.shown.size(), 0);
    QVERIFY(pgCtl("start").isEmpty());
    insertClient(fx.db, 2, "b");
    QCOMPARE(scalar("select count(*) from client").toInt(), 2);
}

void TstFaults::silentServer_data() {
    QTest::addColumn<bool>("write");
    QTest::newRow("select") << false;
    QTest::newRow("write") << true;
}

// A server that stops answering: the command gives up after the reply timeout with a message,
// and once the server answers again the program works on.
void TstFaults::silentServer() {
    QFETCH(bool, write);
    DbFixture fx(TestDatabase::PostgreSQL);
    QVERIFY2(fx.tdb.ok(), qPrintable(fx.tdb.error()));
    QVERIFY(fx.connect());
    fx.db.setReplyTimeoutMs(1500);
    const int pid = scalar("select pg_backend_pid()").toInt();
    QVERIFY(pid > 0);
    QCOMPARE(::kill(pid, SIGSTOP), 0);
    struct Continue {
        int pid;
        ~Continue() { ::kill(pid, SIGCONT); }
    } resume{pid};
    FakeUi ui;
    QElapsedTimer t;
    t.start();
    try {
        if (write) insertClient(fx.db, 1, "a");
        else scalar("select count(*) from client");
        QFAIL("no error from a silent server");
    } catch (const DbConnectionLost& e) {
        const DbFault f = write ? DbFault::UnsureSaved : DbFault::NoReply;
        QVERIFY2(e.message().startsWith(dbFaultText(f) + "\r\n"), qPrintable(e.message()));
    }
    QVERIFY2(t.elapsed() < 60000, "waited far beyond the reply timeout");
    QCOMPARE(ui.shown.size(), 0);
    QVERIFY(!fx.db.Connected());
    ::kill(pid, SIGCONT);
    insertClient(fx.db, 2, "b");
    QVERIFY(scalar("select count(*) from client where Id=2").toInt() == 1);
}

void TstFaults::lostTraffic_data() {
    QTest::addColumn<int>("mode");
    QTest::newRow("insert lost on the way") << int(Relay::LoseRequest);
    QTest::newRow("reply to the insert lost") << int(Relay::LoseReply);
}

// The connection breaks around an insert: whether the row got there or not, it is stored exactly
// once and the save reports success.
void TstFaults::lostTraffic() {
    QFETCH(int, mode);
    DbFixture fx(TestDatabase::PostgreSQL);
    QVERIFY2(fx.tdb.ok(), qPrintable(fx.tdb.error()));
    const QString direct = fx.tdb.connectionString();
    Relay relay(portOf(direct));
    QVERIFY(relay.port() > 0);
    QString viaRelay = direct;
    viaRelay.replace(QRegularExpression(QStringLiteral("(Data Source=[^,;]*,)\\d+;")),
                     QStringLiteral("\\1%1;").arg(relay.port()));
    FakeUi ui;
    QVERIFY(fx.db.Connect(viaRelay));
    insertClient(fx.db, 1, "a");
    relay.arm(Relay::Mode(mode));
    insertClient(fx.db, 2, "b");
    QCOMPARE(scalar("select count(*) from client where Id=2").toInt(), 1);
    QCOMPARE(scalar("select count(*) from client").toInt(), 2);
    // Any other change lost on the way cannot be checked: the user is told so.
    relay.arm(Relay::Mode(mode));
    try {
        fx.db.Execute("update client set Name='c' where Id=1");
        QFAIL("a lost update reported success");
    } catch (const DbConnectionLost& e) {
        QVERIFY2(e.message().startsWith(dbFaultText(DbFault::UnsureSaved) + "\r\n"), qPrintable(e.message()));
    }
    QCOMPARE(ui.shown.size(), 0);
}

QTEST_GUILESS_MAIN(TstFaults)
#include "tst_faults.moc"
