#pragma once
// The one database connection. Connection strings keep the OLE DB form of the configuration:
// Provider=Microsoft.Jet.OLEDB.4.0 opens an SQLite file (Data Source = its path), any other
// provider a PostgreSQL server (Data Source = server name, resolved through the ConnectTo
// section of cfg.ini; Initial Catalog, User ID, Password as named). Statements are written in
// the program's SQL dialect and adapted to the engine by SqlDialect.
#include <QDateTime>
#include <QIODevice>
#include <QString>
#include <QVariant>

#include "data/Errors.h"

#include <functional>
#include <memory>
#include <vector>

class QSqlDatabase;
struct sqlite3_stmt;
struct TranslatedSql;

struct TDBParameter {
    QString Name;
    QVariant Value;
};

struct TxDBParameter {
    QString Name;
    QIODevice* Stream = nullptr; // not owned; always read whole, from its start
};

using TDBParameters = std::vector<TDBParameter>;
using TxDBParameters = std::vector<TxDBParameter>;

inline TDBParameter DBParam(const QString& name, const QVariant& value) { return {name, value}; }

enum class DbEngine { None, SQLite, PostgreSQL };

// Failures the user can act on. Their messages put a Chinese sentence (dbFaultText) first, then
// the database's own text, then the statement.
enum class DbFault {
    ServerUnreachable, // no connection could be made
    ServerGone,        // the connection broke and the command could not be repeated safely
    NoReply,           // the server stopped answering
    TransactionLost,   // the connection broke inside a transaction
    UnsureSaved,       // the connection broke after a change was sent
    TransactionFailed, // commit of a transaction in which a statement failed
    ReadOnly,
    FileMoved, // the SQLite file was moved or deleted while open
    DiskFull,
    Locked, // another program holds the SQLite file
    TooLong,
    RowGone, // another desk deleted the row
    SeveralStatements,
    NulCharacter,
};
QString dbFaultText(DbFault fault);

// The connection to the server was lost (the message is complete and meant for the user as it
// is); record sets pass it on without their SQL error box.
class DbConnectionLost : public AppError {
public:
    using AppError::AppError;
};

class TDatabase {
public:
    static constexpr int CommandTimeoutSec = 300;
    static constexpr int ConnectionTimeoutSec = 120;
    // How long SQLite waits for another program's lock before giving up.
    static constexpr int LockWaitSec = 10;
    // How long the client waits for a silent server (no byte at all) before it gives up on the
    // command, cancels it and drops the connection; the server's own limit is CommandTimeoutSec.
    static constexpr int ReplyTimeoutSec = 30;

    TDatabase();
    ~TDatabase();
    TDatabase(const TDatabase&) = delete;
    TDatabase& operator=(const TDatabase&) = delete;

    // Closes, sets the string, opens; on failure shows "连接时失败,提示如下:\r\n<message>" and
    // returns false.
    bool Connect(const QString& connectionString);
    bool Connected() const;
    // false closes; true opens with the current string (AppError with the client's message).
    void SetConnected(bool on);

    // Returns the number of rows affected. Errors: "<database message>\r\n<statement>".
    int ExecSQL(const QString& sql, const TDBParameters& params = {},
                const TxDBParameters& blobs = {});
    void Execute(const QString& sql, const TDBParameters& params = {},
                 const TxDBParameters& blobs = {});

    QString ConnectionString() const { return connStr_; }
    QString GetDataSource() const { return GetConnectionProperty(QStringLiteral("Data Source")); }
    QString GetProvider() const { return GetConnectionProperty(QStringLiteral("Provider")); }
    QString GetConnectionProperty(const QString& name) const;
    bool IsSqlServer() const;
    // 'yyyy-mm-dd' for both engines; the time of day is dropped.
    QString DateLiteral(const QDate& date) const;
    QString DateLiteral(const QDateTime& dt) const { return DateLiteral(dt.date()); }

    int BeginTrans();
    void CommitTrans();
    void RollbackTrans();

    DbEngine engine() const { return engine_; }
    // The open Qt connection (the record-set layer reads through its native handle).
    QSqlDatabase sqlDatabase() const;
    // Opens the connection when it is closed (AppError with the client's message).
    void ensureOpen();
    // Nesting level of the open transaction; 0 outside one.
    int transactionLevel() const { return transLevel_; }
    // Milliseconds a silent server is waited for (ReplyTimeoutSec unless changed).
    int replyTimeoutMs() const { return replyTimeoutMs_; }
    void setReplyTimeoutMs(int ms) { replyTimeoutMs_ = ms; }

    // Runs body on the PostgreSQL connection. A connection found dead before anything is sent
    // is opened again first; one lost while body runs is opened again and body repeated once
    // when repeatable and no transaction is open; otherwise DbConnectionLost with the sentence
    // that fits. A silent server (replyTimeoutMs) cancels the command and drops the connection.
    // sql is the text for messages.
    // arrived (for a write) says, on the new connection, whether the change got there before
    // the reply was lost: true ends the command as done, false repeats it once.
    void runOnServer(const QString& sql, bool repeatable, const std::function<void()>& body,
                     const std::function<bool()>& arrived = {});

private:
    void open();
    void run(const QString& sql, const TDBParameters& params, const TxDBParameters& blobs,
             bool prepared, int* rowsAffected);

    void runSqlite(const QString& sql, const TranslatedSql& t, const TDBParameters& params,
                   const TxDBParameters& blobs, int* rowsAffected);
    void stepSqlite(const QString& sql, sqlite3_stmt* st, const TranslatedSql& t,
                    const TDBParameters& params, const TxDBParameters& blobs, int* rowsAffected,
                    int positional = -1);
    // A statement run again and again inside one transaction (an import's thousands of
    // inserts) is prepared once; the cache is emptied when the transaction ends or the
    // connection closes.
    struct CachedStatement;
    struct StatementCache;
    const CachedStatement& cachedSqlite(const QString& sql);
    void clearStatementCache();
    void runPg(const QString& sql, const TranslatedSql& t, const TDBParameters& params,
               const TxDBParameters& blobs, int* rowsAffected);
    // A statement failed (or the connection broke) inside the open transaction.
    void noteFailure();
    // Closes a connection that broke or hung; a transaction open on it is over.
    void dropConnection();

    QString connStr_;
    QString qtName_;
    DbEngine engine_ = DbEngine::None;
    int transLevel_ = 0;
    // Lowest transaction level at which a statement failed (0: none). Committing any level at
    // or above it is refused and rolls it back.
    int failedLevel_ = 0;
    // Command tag of the last statement on the server ("COMMIT", "ROLLBACK", "UPDATE 3").
    QByteArray lastTag_;
    int replyTimeoutMs_ = ReplyTimeoutSec * 1000;
    std::unique_ptr<StatementCache> statements_;
};

// Static helpers that do not need an instance.
namespace ConnStr {
// The rule of GetConnectionProperty: text after "<name>=" up to the next ';' (empty when none).
QString property(const QString& connectionString, const QString& name);
bool isJet(const QString& connectionString);
} // namespace ConnStr

// Where a server name leads: host and port.
struct ServerAddress {
    QString host;
    int port = 5432;
};
// Looks the name up in section ConnectTo of cfg.ini ("DBMSSOCN,host,port" or
// "DBMSSOCN,host"); otherwise "host,port" or "host" itself with the default port.
ServerAddress resolveServer(const QString& serverName);

extern TDatabase* GlobalDatabase;
