// Crash safety of the SQLite file: a child process saves customers one by one and is killed with
// SIGKILL at random moments; after every kill the file must pass SQLite's integrity check, and
// every save the child reported as done must be there, whole.
//
// The child is this executable run again with --crash-child <connection string>. Each save is
// one transaction (a customer and its visit), and the child prints the customer's id only after
// the commit returned.
#include "data/Database.h"
#include "data/RecordSet.h"
#include "support/TestDb.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QTest>

#include <cstdio>

namespace {

const char kChildFlag[] = "--crash-child";

int runChild(const QString& connectionString) {
    TDatabase db;
    if (!db.Connect(connectionString)) return 2;
    TRecordSet scratch;
    scratch.setDatabase(&db);
    try {
        scratch.OpenSql(QStringLiteral("select max(Id) from client"));
        qint64 id = scratch.DataSet()->isEmpty() ? 0 : scratch.DataSet()->field(0)->asInteger();
        std::printf("ready\n");
        std::fflush(stdout);
        for (;;) {
            ++id;
            db.BeginTrans();
            db.Execute(QStringLiteral("insert into client(Id, LookId, Name, Addr, Price) "
                                      "values (:Id, :LookId, :Name, :Addr, :Price)"),
                       {DBParam(QStringLiteral("Id"), id),
                        DBParam(QStringLiteral("LookId"), QString::number(id).rightJustified(10, u'0')),
                        DBParam(QStringLiteral("Name"), QStringLiteral("客户%1").arg(id)),
                        DBParam(QStringLiteral("Addr"), QString(40, QChar(u'路'))),
                        DBParam(QStringLiteral("Price"), 1234.75)});
            db.Execute(QStringLiteral("insert into visit(Id, ClientId, Vizman) values (:Id, :C, 'v')"),
                       {DBParam(QStringLiteral("Id"), id + 1000000), DBParam(QStringLiteral("C"), id)});
            db.CommitTrans();
            std::printf("%lld\n", static_cast<long long>(id));
            std::fflush(stdout);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 3;
    }
}

QList<qint64> column(TDatabase& db, const QString& sql) {
    TRecordSet rs;
    rs.setDatabase(&db);
    rs.OpenSql(sql);
    QList<qint64> out;
    for (MemDataSet* ds = rs.DataSet(); !ds->eof(); ds->next())
        out << ds->field(0)->asInteger();
    return out;
}

} // namespace

class TstCrash : public QObject {
    Q_OBJECT
private slots:
    void killedWhileSaving();
};

void TstCrash::killedWhileSaving() {
    TestDatabase tdb(TestDatabase::SQLite);
    QVERIFY2(tdb.ok(), qPrintable(tdb.error()));
    QSet<qint64> reported;
    QElapsedTimer clock;
    clock.start();
    constexpr int kills = 25;
    for (int round = 0; round < kills; ++round) {
        QProcess child;
        child.setProcessChannelMode(QProcess::SeparateChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QString::fromLatin1(kChildFlag), tdb.connectionString()});
        QVERIFY2(child.waitForStarted(10000), qPrintable(child.errorString()));
        // Kill only once it saves: wait for "ready", then a random moment within its saves.
        QByteArray out;
        while (!out.contains("ready\n")) {
            QVERIFY2(child.waitForReadyRead(20000),
                     qPrintable(QStringLiteral("child did not start saving: ") +
                                QString::fromLocal8Bit(child.readAllStandardError())));
            out += child.readAllStandardOutput();
        }
        QTest::qSleep(int(QRandomGenerator::global()->bounded(5, 400)));
        child.kill(); // SIGKILL
        QVERIFY(child.waitForFinished(10000));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        out += child.readAllStandardOutput();
        for (const QByteArray& line : out.split('\n')) {
            bool ok = false;
            const qint64 id = line.toLongLong(&ok);
            if (ok) reported.insert(id);
        }

        TDatabase db;
        QVERIFY(db.Connect(tdb.connectionString()));
        TRecordSet check;
        check.setDatabase(&db);
        check.OpenSql(QStringLiteral("PRAGMA integrity_check"));
        QCOMPARE(check.DataSet()->field(0)->asString(), QStringLiteral("ok"));
        const QList<qint64> clients = column(db, QStringLiteral("select Id from client"));
        const QSet<qint64> stored(clients.cbegin(), clients.cend());
        for (qint64 id : reported)
            QVERIFY2(stored.contains(id), qPrintable(QStringLiteral("reported save %1 is lost").arg(id)));
        // A transaction is whole or absent: every saved customer has its visit and no visit is
        // left without its customer.
        QCOMPARE(column(db, QStringLiteral("select count(*) from client c where c.Name like '客户%' "
                                           "and not exists (select 1 from visit v where v.ClientId=c.Id)"))
                     .value(0),
                 qint64(0));
        QCOMPARE(column(db, QStringLiteral("select count(*) from visit v where v.Id>1000000 and not "
                                           "exists (select 1 from client c where c.Id=v.ClientId)"))
                     .value(0),
                 qint64(0));
        db.SetConnected(false);
    }
    QVERIFY2(reported.size() > kills, "the child hardly saved anything before the kills");
    qInfo("%d kills, %lld saves reported, %lld ms", kills, qint64(reported.size()), clock.elapsed());
}

int main(int argc, char** argv) {
    if (argc >= 3 && qstrcmp(argv[1], kChildFlag) == 0) {
        QCoreApplication app(argc, argv);
        return runChild(QString::fromLocal8Bit(argv[2]));
    }
    QCoreApplication app(argc, argv);
    TstCrash t;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&t, argc, argv);
}

#include "tst_crash.moc"
