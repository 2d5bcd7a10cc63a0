#pragma once
// Internal to the data layer: statements run through the engines' own interfaces (the Qt
// connection's native handle), which is both faster and gives us full control over how values
// are bound (dates as comparable text in SQLite, untyped text parameters in PostgreSQL).
#include "data/Database.h"
#include "data/SqlDialect.h"

#include <QByteArray>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;
typedef struct pg_conn PGconn;
typedef struct pg_result PGresult;

namespace nativedb {

sqlite3* sqliteHandle(const QSqlDatabase& db);
PGconn* pgHandle(const QSqlDatabase& db);

// Raises the unwrapped "parameter not found" error when a record names no marker.
void checkParamNames(const TranslatedSql& t, const TDBParameters& params,
                     const TxDBParameters& blobs);

// Refuses a NUL in the statement or a text value: it would cut the text short on its way to the
// server, or be stored cut. Raised unwrapped, before anything is sent.
void checkNoNul(const QString& sql, const TDBParameters& params);

// Fails (AppError, the fault's sentence first) when text holds more than its first statement.
void checkSingleSqlite(sqlite3* h, const char* tail, const char* end);

// Binds every marker of t; markers without a record stay null.
void bindSqlite(sqlite3_stmt* st, const TranslatedSql& t, const TDBParameters& params,
                const TxDBParameters& blobs);

// True when params name t's markers one to one in their order (and t names each marker once):
// then record k binds marker k, with no search by name. The common case of a statement built
// with its parameters in order.
bool paramsInMarkerOrder(const TranslatedSql& t, bool uniqueMarkers, const TDBParameters& params);
bool markersUnique(const TranslatedSql& t);
void bindSqlite(sqlite3_stmt* st, const TranslatedSql& t, const TDBParameters& params,
                const TxDBParameters& blobs, bool positional);

struct PgParams {
    std::vector<QByteArray> storage;
    std::vector<const char*> values;
    std::vector<int> lengths;
    std::vector<int> formats;
    std::vector<unsigned> types;
};
PgParams pgParams(const TranslatedSql& t, const TDBParameters& params,
                  const TxDBParameters& blobs);

// Text of a date-time as stored: "yyyy-MM-dd" at midnight, else "yyyy-MM-dd hh:mm:ss".
QByteArray dateText(const QDateTime& dt);

// Some of Qt's code (the lookup of database plugins among it) returns with the upper halves of
// the AVX registers still in use. Until something clears them, every SSE instruction of code
// built for plain x86-64 pays a transition penalty: libsqlite3's scans and libpq's parsing take
// about twice as long. Each statement clears them before it runs; it costs a cycle or two.
void clearUpperVectorState();

QString sqliteError(sqlite3* db);
QString pgError(PGconn* conn, PGresult* res);
// The message of a failure: the fault's sentence (when it is one the user can act on), then the
// database's own text.
QString sqliteFailure(sqlite3* db);
QString pgFailure(PGconn* conn, PGresult* res);

// The server sent nothing for the allowed time.
struct PgNoReply {};
// Next result of the command in flight, waiting at most timeoutMs for each piece of the reply;
// nullptr after the last. Throws PgNoReply.
PGresult* pgNextResult(PGconn* conn, int timeoutMs);
// False when the connection is known to be broken (the server ended the session, e.g. in a
// restart): nothing has been sent on it yet, so the command may go over a new one.
bool pgAlive(PGconn* conn);
// Asks the server, from another thread, to cancel the command in flight; never waits for it.
void pgCancelDetached(PGconn* conn);

// Locale-independent number parsing of the server's text.
qint64 parseInteger(const char* s, int len);
double parseDouble(const char* s, int len);

} // namespace nativedb
