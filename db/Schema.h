#pragma once
// Creating the database: the schema files of db/ (embedded as resources) and the starter rows,
// loaded into an empty SQLite file or an empty PostgreSQL database. The program itself never
// creates tables; the database tool, the tests and the benchmark do it through here.
#include <QByteArray>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <optional>

enum class SchemaEngine { SQLite, PostgreSQL };

// Whether the starter report designs go in with the starter rows. The tool always adds them;
// fixtures that count or number report rows of their own start without them.
enum class StarterDesigns { Without, With };

// A report row every new database made by the tool starts with; the design is an embedded
// file of db/reports/.
struct StarterDesign {
    int id;
    std::optional<int> group; // none: addressed by id only (the summary windows' designs)
    QString title;
    QString file; // "reports/<name>.fr3", as schemaFileBytes takes it
};
const QList<StarterDesign>& starterDesigns();

// Runs the engine's schema and the starter rows (and, when asked, the starter designs) in one
// transaction. Raises AppError, and changes nothing, when the database already holds a table
// (the message names them) or when a statement fails (the message carries the statement).
void loadSchema(QSqlDatabase& db, SchemaEngine engine,
                StarterDesigns designs = StarterDesigns::Without);

// Makes a new SQLite database file with schema and starter rows. Refuses a file that exists
// and is not empty. On failure returns false with the reason in *error and leaves no file
// behind.
bool createSqliteDatabase(const QString& path, QString* error,
                          StarterDesigns designs = StarterDesigns::Without);

// Names of the user tables, sorted.
QStringList existingTables(QSqlDatabase& db);

// The text of one embedded file ("sqlite/schema.sql", "postgres/schema.sql", "starter.sql").
QString schemaFileText(const QString& name);
// The bytes of one embedded file, as they are (designs are stored byte for byte).
QByteArray schemaFileBytes(const QString& name);

// Splits SQL text into statements at semicolons outside quotes; "--" comments are dropped.
QStringList splitSqlStatements(const QString& sql);

// A libpq-style connection string ("host=H port=P dbname=D user=U password='W'").
struct PgConnInfo {
    QString host;
    int port = -1; // -1: the client library's default
    QString dbname;
    QString user;
    QString password;
    // Any other keyword=value pairs, handed on to the client library as they are.
    QStringList options;
};

// Raises AppError for a malformed string (no '=', an unterminated quote, an empty keyword or a
// bad port).
PgConnInfo parsePgConnInfo(const QString& conninfo);

// Adds (does not open) a QPSQL connection under the given name.
QSqlDatabase addPgConnection(const PgConnInfo& info, const QString& connectionName);

// A connection name no other part of the process uses.
QString uniqueConnectionName(const QString& prefix);
