/*
 * Provides throwaway databases for tests on two engines. For SQLite it makes a file in a temporary
 * folder, either empty or with the schema. For PostgreSQL it reads admin connection details from
 * an environment variable and creates a uniquely named database over a short-lived admin
 * connection. It then loads the schema over a connection of its own, and drops the database in the
 * destructor. Every connection gets a unique name and is removed only after its last handle is
 * gone; SqlConnection wraps that for tests. engineList and addEngineRows turn the available
 * engines into Qt data-driven test rows.
 */
#include "support/TestDb.h"

#include "data/Errors.h"
#include "db/Schema.h"

#include <QCoreApplication>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

#include <QProcess>

#include <atomic>
#include <clocale>
#include <cstdlib>

namespace {

// Holds the admin connection info; runAsAdmin reads it again for its database name.
const char* const kConnInfoVar = "CORVANE_PG_CONNINFO";

// Runs statements on a short-lived connection; returns the first failure's message.
QString runStatements(const PgConnInfo& info, const QStringList& statements) {
    // The inner block ends the QSqlDatabase handle before removeDatabase runs, since Qt complains
    // about removing a connection that is still referenced.
    QString error;
    const QString name = uniqueConnectionName(QStringLiteral("corvane_testadmin"));
    {
        QSqlDatabase db = addPgConnection(info, name);
        if (!db.open()) {
            error = QStringLiteral("cannot connect to PostgreSQL (%1): %2")
                        .arg(QString::fromLocal8Bit(qgetenv(kConnInfoVar)),
                             db.lastError().text().trimmed());
        } else {
            QSqlQuery q(db);
            // "drop database if exists" would otherwise print a notice for every new database.
            q.exec(QStringLiteral("set client_min_messages to warning"));
            // Stops at the first failure and reports the server's message followed by the
            // statement; later statements are not run.
            for (const QString& s : statements) {
                if (!q.exec(s)) {
                    error = q.lastError().text().trimmed() + u'\n' + s;
                    break;
                }
            }
            q.finish();
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return error;
}

// A value without spaces, quotes or backslashes passes bare. Otherwise backslashes are doubled
// first, so the escapes added for quotes are not doubled again, and the result is quoted: a b'c
// becomes 'a b\'c', and an empty value becomes ''.
QString connInfoValue(const QString& v) {
    if (!v.isEmpty() && !v.contains(u' ') && !v.contains(u'\'') && !v.contains(u'\\')) return v;
    QString q = v;
    q.replace(u'\\', QLatin1String("\\\\")).replace(u'\'', QLatin1String("\\'"));
    return u'\'' + q + u'\'';
}

} // namespace

bool TestDatabase::postgresAvailable() {
    return !qEnvironmentVariableIsEmpty(kConnInfoVar);
}

// Only the exact value 1 counts.
bool TestDatabase::postgresMayBeMissing() {
    return qEnvironmentVariable("CORVANE_ALLOW_NO_PG") == QLatin1String("1");
}

// Each failure sets error_ and returns early; created_ then stays false, so the destructor drops
// nothing.
TestDatabase::TestDatabase(Engine engine, Contents contents) : engine_(engine) {
    if (engine == SQLite) {
        dir_ = std::make_unique<QTemporaryDir>();
        if (!dir_->isValid()) {
            error_ = QStringLiteral("cannot make a temporary folder: ") + dir_->errorString();
            return;
        }
        path_ = dir_->filePath(QStringLiteral("corvane.db"));
        if (contents == WithSchema) {
            QString e;
            if (!createSqliteDatabase(path_, &e)) error_ = e;
        } else {
            // A file of no bytes is a valid SQLite database without tables.
            QFile f(path_);
            // Opening for writing creates the file with zero bytes.
            if (!f.open(QIODevice::WriteOnly)) error_ = f.errorString();
        }
        return;
    }

    if (!postgresAvailable()) {
        error_ = QStringLiteral(
            "no PostgreSQL server for this test: CORVANE_PG_CONNINFO is not set. ./test.sh starts "
            "a throwaway server and sets it; CORVANE_ALLOW_NO_PG=1 leaves the PostgreSQL cases "
            "out.");
        return;
    }
    PgConnInfo admin;
    try {
        admin = parsePgConnInfo(qEnvironmentVariable(kConnInfoVar));
    } catch (const AppError& e) {
        error_ = QStringLiteral("CORVANE_PG_CONNINFO: ") + e.message();
        return;
    }
    if (admin.dbname.isEmpty()) admin.dbname = QStringLiteral("postgres");
    host_ = admin.host;
    // A port of zero or less keeps port_'s default.
    if (admin.port > 0) port_ = admin.port;
    user_ = admin.user;
    password_ = admin.password;
    options_ = admin.options;

    // Process id plus a per-process counter gives each instance its own name, e.g.
    // corvane_t_4242_1 and then corvane_t_4242_2.
    static std::atomic<int> counter{0};
    dbname_ =
        QStringLiteral("corvane_t_%1_%2").arg(QCoreApplication::applicationPid()).arg(++counter);
    // A database of this name can only be left over from a crashed run whose process id has
    // come round again. A real UTF-8 locale, as the shop's server has, named here so that
    // sorting and case-blind matching do not depend on how the test server was set up: Chinese
    // collation (pinyin order) through ICU, C.UTF-8 (present on every Debian system) for the rest.
    error_ = runStatements(admin,
                           {QStringLiteral("drop database if exists %1 with (force)").arg(dbname_),
                            QStringLiteral("create database %1 template template0 encoding 'UTF8' "
                                           "locale_provider icu icu_locale 'zh-CN' "
                                           "lc_collate 'C.UTF-8' lc_ctype 'C.UTF-8'")
                                .arg(dbname_)});
    // If dropping or creating fails, created_ stays false and no cleanup is attempted.
    if (!error_.isEmpty()) return;
    created_ = true;
    if (contents == Empty) return;

    QString openError;
    {
        QSqlDatabase db = open(&openError);
        if (db.isOpen()) {
            try {
                loadSchema(db, SchemaEngine::PostgreSQL);
            } catch (const AppError& e) {
                error_ = e.message();
            }
            db.close();
        } else {
            error_ = openError;
        }
        const QString used = db.connectionName();
        // The handle is released before removeDatabase, for the same reason as in runStatements.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(used);
    }
}

TestDatabase::~TestDatabase() {
    if (!created_) return;
    // FORCE ends the connections the test may have left open.
    const QString e = runAsAdmin({QStringLiteral("drop database if exists %1 with (force)").arg(dbname_)});
    if (!e.isEmpty())
        qWarning("could not drop test database %s: %s", qPrintable(dbname_), qPrintable(e));
}

QString TestDatabase::connectionString() const {
    if (engine_ == SQLite)
        return QStringLiteral(
                   "Provider=Microsoft.Jet.OLEDB.4.0;Mode = ReadWrite;Jet OLEDB:Database "
                   "Password=;Data Source=%1;Persist Security Info=True")
            .arg(path_);
    // The program reaches the server by TCP; a socket folder is no server name for it.
    const QString host =
        host_.isEmpty() || host_.startsWith(u'/') ? QStringLiteral("127.0.0.1") : host_;
    return QStringLiteral("Provider=SQLOLEDB.1;Persist Security Info=False;User ID=%1;Password=%2;"
                          "Initial Catalog=%3;Data Source=%4,%5;Use Procedure for Prepare=1;"
                          "Auto Translate=True;Packet Size=4096;Workstation ID=KXWS;Use "
                          "Encryption for Data=False;Tag with column collation when possible=False")
        .arg(user_, password_, dbname_, host)
        .arg(port_);
}

// Builds a key=value string. The port is always included; host, user and password only when set.
// Each option is split at its first '=' and only the value part is quoted, so sslmode=require
// stays as it is.
QString TestDatabase::pgConnInfo() const {
    if (engine_ != PostgreSQL) return {};
    QStringList parts;
    if (!host_.isEmpty()) parts << QStringLiteral("host=") + connInfoValue(host_);
    parts << QStringLiteral("port=%1").arg(port_);
    parts << QStringLiteral("dbname=") + connInfoValue(dbname_);
    if (!user_.isEmpty()) parts << QStringLiteral("user=") + connInfoValue(user_);
    if (!password_.isEmpty()) parts << QStringLiteral("password=") + connInfoValue(password_);
    for (const QString& o : options_) {
        const qsizetype eq = o.indexOf(u'=');
        parts << o.left(eq + 1) + connInfoValue(o.mid(eq + 1));
    }
    return parts.join(u' ');
}

// Each call adds a new uniquely named connection, which the caller must remove after dropping
// every handle. The database is returned even if it failed to open, and error is written only in
// that case.
QSqlDatabase TestDatabase::open(QString* error) const {
    const QString name = uniqueConnectionName(QStringLiteral("corvane_test"));
    QSqlDatabase db;
    if (engine_ == SQLite) {
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path_);
    } else {
        PgConnInfo info;
        info.host = host_;
        info.port = port_;
        info.dbname = dbname_;
        info.user = user_;
        info.password = password_;
        info.options = options_;
        db = addPgConnection(info, name);
    }
    if (!db.open() && error) *error = db.lastError().text().trimmed();
    return db;
}

SqlConnection::SqlConnection(const TestDatabase& tdb) {
    if (!tdb.ok()) {
        error_ = tdb.error();
        return;
    }
    db_ = tdb.open(&error_);
    name_ = db_.connectionName();
    // Covers a failed open that produced no error text.
    if (error_.isEmpty() && !db_.isOpen()) error_ = QStringLiteral("cannot open the test database");
}

// name_ is empty when the TestDatabase was not ok, so nothing is removed then.
SqlConnection::~SqlConnection() {
    db_.close();
    db_ = QSqlDatabase();
    if (!name_.isEmpty()) QSqlDatabase::removeDatabase(name_);
}

QList<EngineRow> engineList() {
    QList<EngineRow> out{{"sqlite", TestDatabase::SQLite}};
    // Unless CORVANE_ALLOW_NO_PG=1 is set, the PostgreSQL row is kept even without a server, so
    // those cases fail with the constructor's message instead of vanishing.
    if (TestDatabase::postgresAvailable() || !TestDatabase::postgresMayBeMissing())
        out.append({"postgres", TestDatabase::PostgreSQL});
    return out;
}

void addEngineRows() {
    QTest::addColumn<TestDatabase::Engine>("engine");
    for (const EngineRow& e : engineList())
        QTest::newRow(e.name.constData()) << e.engine;
}

// Refuses SQLite databases and PostgreSQL ones whose creation failed.
QString TestDatabase::adminExec(const QStringList& statements) const {
    if (engine_ != PostgreSQL || !created_) return QStringLiteral("not a PostgreSQL test database");
    return runAsAdmin(statements);
}

// Reuses the stored host, port and credentials, but connects to the admin database from the
// environment, falling back to postgres if it is empty or unparseable. PostgreSQL cannot drop the
// database a session is connected to.
QString TestDatabase::runAsAdmin(const QStringList& statements) const {
    PgConnInfo admin;
    admin.host = host_;
    admin.port = port_;
    admin.user = user_;
    admin.password = password_;
    admin.options = options_;
    try {
        admin.dbname = parsePgConnInfo(qEnvironmentVariable(kConnInfoVar)).dbname;
    } catch (const AppError&) {
    }
    if (admin.dbname.isEmpty()) admin.dbname = QStringLiteral("postgres");
    return runStatements(admin, statements);
}

