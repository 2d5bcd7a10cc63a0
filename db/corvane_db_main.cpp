// corvane-db: makes the program's database, schema, starter rows and starter report designs,
// from the embedded schema files. It only ever fills an empty database; one that already holds
// tables is refused. It also backs the database up and restores it, with the program's own
// engine and checks, for a nightly job.
#include "admin/Backup.h"
#include "data/Errors.h"
#include "db/Schema.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSqlError>

#include <cstdio>

namespace {

// Exit codes of the tool: 0 it worked, 1 the operation failed, 2 the command line or the
// connection string was not understood.
constexpr int Ok = 0;
constexpr int Failed = 1;
constexpr int Usage = 2;

void printUsage(std::FILE* to) {
    std::fputs("usage: corvane-db sqlite FILE\n"
               "       corvane-db postgres 'host=H port=P dbname=D user=U password=W'\n"
               "       corvane-db backup sqlite DBFILE BACKUPFILE\n"
               "       corvane-db backup postgres 'host=H port=P dbname=D user=U password=W' BACKUPFILE\n"
               "       corvane-db restore sqlite DBFILE BACKUPFILE\n"
               "       corvane-db restore postgres 'host=H port=P dbname=D user=U password=W' BACKUPFILE\n"
               "\n"
               "sqlite    creates the database file FILE, which must not exist yet (or be empty)\n"
               "postgres  loads the tables into an existing, empty PostgreSQL database\n"
               "backup    writes a backup of the database to BACKUPFILE (replacing it when it exists)\n"
               "restore   replaces the database with the backup in BACKUPFILE, after checking that it\n"
               "          is an intact backup of this program's database; an SQLite database's\n"
               "          previous file is kept as DBFILE.before-restore\n",
               to);
}

void complain(const QString& message) {
    std::fprintf(stderr, "corvane-db: %s\n", message.toLocal8Bit().constData());
}

// createSqliteDatabase leaves no file behind when it fails. The starter designs always go in, as
// for every database this tool makes.
int createSqlite(const QString& path) {
    QString error;
    if (!createSqliteDatabase(path, &error, StarterDesigns::With)) {
        complain(error);
        return Failed;
    }
    std::printf("created %s\n", QFileInfo(path).absoluteFilePath().toLocal8Bit().constData());
    return Ok;
}

// A connection string that does not parse is a usage error (2). A missing driver, a refused
// connection or a failing schema load are failures (1).
int loadPostgres(const QString& conninfo) {
    PgConnInfo info;
    try {
        info = parsePgConnInfo(conninfo);
    } catch (const AppError& e) {
        complain(e.message());
        return Usage;
    }
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL"))) {
        complain(QStringLiteral("the Qt PostgreSQL driver (QPSQL) is not installed"));
        return Failed;
    }
    // The message is only collected here, so the QSqlDatabase handle is closed and goes out of
    // scope before removeDatabase runs. Qt reports a connection as still in use while a handle to
    // it exists.
    QString message;
    const QString name = uniqueConnectionName(QStringLiteral("corvane_db"));
    {
        QSqlDatabase db = addPgConnection(info, name);
        if (!db.open()) {
            message = QStringLiteral("cannot connect: ") + db.lastError().text().trimmed();
        } else {
            try {
                loadSchema(db, SchemaEngine::PostgreSQL, StarterDesigns::With);
            } catch (const AppError& e) {
                message = e.message();
            }
            db.close();
        }
    }
    // Reached on every path out of the block above, so the named connection never outlives this
    // call.
    QSqlDatabase::removeDatabase(name);
    if (!message.isEmpty()) {
        complain(message);
        return Failed;
    }
    // With no dbname given, libpq connects to the database named after the user, so that name is
    // printed instead.
    std::printf("loaded the schema into database %s\n",
                (info.dbname.isEmpty() ? info.user : info.dbname).toLocal8Bit().constData());
    return Ok;
}

QByteArray local(const QString& s) { return s.toLocal8Bit(); }

// backup|restore sqlite|postgres DATABASE FILE: the program's own engine, its checks and its
// messages; the exit code says whether it worked.
int backupOrRestore(const QString& command, const QString& engine, const QString& database,
                    const QString& file) {
    // main sends only "backup" or "restore" here, so not backup means restore.
    const bool backup = command == QLatin1String("backup");
    const bool sqlite = engine == QLatin1String("sqlite");
    if (!sqlite && engine != QLatin1String("postgres")) {
        complain(QStringLiteral("unknown engine \"%1\" (sqlite or postgres)").arg(engine));
        printUsage(stderr);
        return Usage;
    }
    try {
        // RestoreSqliteFile takes the backup first and the database second, unlike the other three
        // routines.
        if (backup && sqlite) BackupSqliteFile(database, file);
        else if (backup) BackupPostgres(database, file);
        else if (sqlite) RestoreSqliteFile(file, database);
        else RestorePostgres(database, file);
    } catch (const AppError& e) {
        complain(e.message());
        return Failed;
    }
    const QString absFile = QFileInfo(file).absoluteFilePath();
    // A connection string is never echoed: it may hold a password.
    const QString what = sqlite ? QFileInfo(database).absoluteFilePath()
                                : QStringLiteral("the PostgreSQL database");
    if (backup) {
        std::printf("backed up %s to %s (%lld bytes)\n", local(what).constData(),
                    local(absFile).constData(), static_cast<long long>(QFileInfo(file).size()));
    } else {
        std::printf("restored %s from %s\n", local(what).constData(), local(absFile).constData());
        // Printed only when a file with that name is found next to the database after the restore.
        if (sqlite && QFileInfo::exists(database + QStringLiteral(".before-restore")))
            std::printf("the previous database file is kept as %s.before-restore\n",
                        local(what).constData());
    }
    return Ok;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // mid(1) drops the program name, so args holds only the words the user typed.
    const QStringList args = app.arguments().mid(1);
    if (args.size() == 1 &&
        (args[0] == QLatin1String("-h") || args[0] == QLatin1String("--help"))) {
        printUsage(stdout);
        return Ok;
    }
    // Backup and restore take exactly four words. An empty database or file is a usage error
    // before any engine code runs.
    if (args.size() == 4 &&
        (args[0] == QLatin1String("backup") || args[0] == QLatin1String("restore"))) {
        if (args[2].isEmpty() || args[3].isEmpty()) {
            printUsage(stderr);
            return Usage;
        }
        return backupOrRestore(args[0], args[1], args[2], args[3]);
    }
    // The create commands take exactly two words, the engine and its target, and the target must
    // not be empty.
    if (args.size() != 2 || args[1].isEmpty()) {
        printUsage(stderr);
        return Usage;
    }
    if (args[0] == QLatin1String("sqlite")) return createSqlite(args[1]);
    if (args[0] == QLatin1String("postgres")) return loadPostgres(args[1]);
    complain(QStringLiteral("unknown engine \"%1\" (sqlite or postgres)").arg(args[0]));
    printUsage(stderr);
    return Usage;
}
