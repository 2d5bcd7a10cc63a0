#pragma once
// Fresh databases for tests, on either engine.
//
// SQLite: a new file in a temporary folder. PostgreSQL: a new database on the server named by
// the environment variable CORVANE_PG_CONNINFO (libpq form, e.g. "host=127.0.0.1 port=P
// user=postgres dbname=postgres"; test.sh starts a throwaway cluster and sets it), dropped
// again by the destructor. Each instance has its own database, so tests may run in parallel.
#include "data/Database.h"
#include "data/RecordSet.h"

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QSqlDatabase>
#include <QString>
#include <QTemporaryDir>

#include <memory>

class TestDatabase {
public:
    enum Engine { SQLite, PostgreSQL };
    enum Contents {
        WithSchema, // the program's tables and starter rows
        Empty       // no tables at all
    };

    explicit TestDatabase(Engine engine, Contents contents = WithSchema);
    ~TestDatabase();
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;

    bool ok() const { return error_.isEmpty(); }
    QString error() const { return error_; }
    Engine engine() const { return engine_; }
    // The program's OLE DB style connection string for this database.
    QString connectionString() const;
    // SQLite: the database file.
    QString path() const { return path_; }
    // PostgreSQL: a libpq connection string for this database.
    QString pgConnInfo() const;
    // PostgreSQL: the database's name.
    QString databaseName() const { return dbname_; }

    // Opens a plain Qt connection to this database under a new name; the caller closes it and
    // removes the name (SqlConnection does both).
    QSqlDatabase open(QString* error = nullptr) const;

    // True when CORVANE_PG_CONNINFO is set.
    static bool postgresAvailable();
    // True when CORVANE_ALLOW_NO_PG=1: without a server the PostgreSQL rows are left out
    // instead of failing.
    static bool postgresMayBeMissing();

    // PostgreSQL: runs statements on a separate connection to the server's main database (to
    // change this database's settings, or end its sessions as a server restart would); returns
    // the first failure's message.
    QString adminExec(const QStringList& statements) const;

private:
    // Runs statements on the server's administration database (the one CORVANE_PG_CONNINFO names).
    QString runAsAdmin(const QStringList& statements) const;

    Engine engine_;
    QString error_;
    std::unique_ptr<QTemporaryDir> dir_;
    QString path_;
    QString dbname_;
    QString host_;
    int port_ = 5432;
    QString user_;
    QString password_;
    QStringList options_;
    bool created_ = false;
};

Q_DECLARE_METATYPE(TestDatabase::Engine)

// A Qt connection to a test database, closed and removed when it goes out of scope.
class SqlConnection {
public:
    explicit SqlConnection(const TestDatabase& tdb);
    ~SqlConnection();
    SqlConnection(const SqlConnection&) = delete;
    SqlConnection& operator=(const SqlConnection&) = delete;

    bool ok() const { return error_.isEmpty(); }
    QString error() const { return error_; }
    QSqlDatabase& db() { return db_; }

private:
    QSqlDatabase db_;
    QString name_;
    QString error_;
};

// An engine the database tests run on, with the name its data rows carry.
struct EngineRow {
    QByteArray name; // "sqlite", "postgres"
    TestDatabase::Engine engine;
};

// The engines the database tests run on. Without CORVANE_PG_CONNINFO PostgreSQL is still in
// the list, and the fixture fails its rows with a message saying why, so a missing server is
// never mistaken for a pass; CORVANE_ALLOW_NO_PG=1 leaves it out instead.
QList<EngineRow> engineList();

// For a test's _data function: column "engine" (TestDatabase::Engine) with one row per entry
// of engineList(), named after it. _data functions that cross the engines with cases of their
// own loop over engineList() instead.
void addEngineRows();

// Fetches the row's engine and makes a fresh database with the program's tables as `var`;
// fails the test when that does not work.
#define OPEN_TEST_DATABASE(var)                                                                    \
    QFETCH(TestDatabase::Engine, engine);                                                          \
    TestDatabase var(engine);                                                                      \
    QVERIFY2(var.ok(), qPrintable(var.error()))

// A fresh database of the row's engine connected as GlobalDatabase, with a ScratchRecordSet of
// its own; both globals are put back when the fixture goes.
struct DbFixture {
    TestDatabase tdb;
    TDatabase db;
    TRecordSet scratch;
    TDatabase* previousDb;
    TRecordSet* previousScratch;
    explicit DbFixture(TestDatabase::Engine e)
        : tdb(e), previousDb(GlobalDatabase), previousScratch(ScratchRecordSet) {
        GlobalDatabase = &db;
        ScratchRecordSet = &scratch;
    }
    ~DbFixture() {
        db.SetConnected(false);
        GlobalDatabase = previousDb;
        ScratchRecordSet = previousScratch;
    }
    bool connect() { return tdb.ok() && db.Connect(tdb.connectionString()); }
};

// Fetches the row's engine and opens a Fixture (DbFixture or a type derived from it) as `fx`,
// with `db` naming its connection; fails the test when that does not work.
#define OPEN_DB_AS(Fixture)                                                                        \
    QFETCH(TestDatabase::Engine, engine);                                                          \
    Fixture fx(engine);                                                                            \
    QVERIFY2(fx.tdb.ok(), qPrintable(fx.tdb.error()));                                             \
    QVERIFY2(fx.connect(), "connect failed");                                                      \
    TDatabase& db = fx.db;                                                                         \
    Q_UNUSED(db)
#define OPEN_DB() OPEN_DB_AS(DbFixture)
