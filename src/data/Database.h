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

#include <memory>
#include <vector>

class QSqlDatabase;

struct TDBParameter {
    QString Name;
    QVariant Value;
};

struct TxDBParameter {
    QString Name;
    QIODevice* Stream = nullptr; // not owned; read from its current position to the end
};

using TDBParameters = std::vector<TDBParameter>;
using TxDBParameters = std::vector<TxDBParameter>;

inline TDBParameter DBParam(const QString& name, const QVariant& value) { return {name, value}; }

enum class DbEngine { None, SQLite, PostgreSQL };

class TDatabase {
public:
    static constexpr int CommandTimeoutSec = 300;
    static constexpr int ConnectionTimeoutSec = 120;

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

private:
    void open();
    void run(const QString& sql, const TDBParameters& params, const TxDBParameters& blobs,
             bool prepared, int* rowsAffected);

    QString connStr_;
    QString qtName_;
    DbEngine engine_ = DbEngine::None;
    int transLevel_ = 0;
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
