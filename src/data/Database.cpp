/*
 * Keeps one named Qt connection per TDatabase and opens either an SQLite file or a PostgreSQL
 * server from an OLE DB style string. Statements go through run, which translates the SQL, checks
 * the parameters and hands them to the SQLite or PostgreSQL path; inside a transaction, SQLite
 * statements with parameters are prepared once and cached. Server commands go through runOnServer,
 * which reopens a lost connection and repeats or confirms a command only where a change cannot be
 * stored twice. transLevel_ and failedLevel_ track nested transactions (BEGIN, then savepoints
 * kx_<level>), and a failure at any level makes the commit roll back.
 */
#include "data/Database.h"

#include "data/Errors.h"
#include "data/IniFile.h"
#include "data/kxPaths.h"
#include "data/kxUi.h"
#include "data/NativeDb_p.h"

#include <QAtomicInt>
#include <QBuffer>
#include <QHash>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <poll.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <optional>
#include <thread>

TDatabase* GlobalDatabase = nullptr;

// One Chinese sentence per fault; the Locked sentence embeds LockWaitSec (10 seconds), and a value
// outside the enum gives an empty string.
QString dbFaultText(DbFault fault) {
    switch (fault) {
    case DbFault::ServerUnreachable:
        return QStringLiteral("无法连接数据库服务器, 请检查服务器是否已启动、网络是否畅通.");
    case DbFault::ServerGone:
        return QStringLiteral("与数据库服务器的连接已中断, 服务器可能已关闭或网络不通, 请稍后重试.");
    case DbFault::NoReply:
        return QStringLiteral("数据库服务器长时间没有响应, 已停止等待, 请稍后重试.");
    case DbFault::TransactionLost:
        return QStringLiteral("与数据库服务器的连接已中断, 本次的全部修改都没有保存, 请重新操作.");
    case DbFault::UnsureSaved:
        return QStringLiteral("保存时与数据库服务器的连接中断, 无法确定修改是否已保存, 请刷新后检查.");
    case DbFault::TransactionFailed:
        return QStringLiteral("其中有一项操作失败, 全部修改已撤销, 没有保存任何内容.");
    case DbFault::ReadOnly:
        return QStringLiteral("数据库文件是只读的, 无法保存修改, 请检查文件属性和文件夹的权限.");
    case DbFault::FileMoved:
        return QStringLiteral("数据库文件在程序运行期间被移动或删除, 修改无法保存, 请重新启动程序.");
    case DbFault::DiskFull:
        return QStringLiteral("磁盘空间已满, 修改无法保存, 请清理磁盘后重试.");
    case DbFault::Locked:
        return QStringLiteral("数据库文件正被另一个程序使用, 等待%1秒后仍未释放, 请关闭该程序后重试.")
            .arg(TDatabase::LockWaitSec);
    case DbFault::TooLong:
        return QStringLiteral("输入的内容太长, 超过了该项允许的长度.");
    case DbFault::RowGone:
        return QStringLiteral("该记录已被其他电脑删除, 请刷新后重试.");
    case DbFault::SeveralStatements:
        return QStringLiteral("一次只能执行一条SQL语句.");
    case DbFault::NulCharacter:
        return QStringLiteral("内容中含有空字符(\\0), 数据库无法保存, 请删除后重试.");
    }
    return {};
}

// ---------------------------------------------------------------------------------------------
// Connection-string helpers

QString ConnStr::property(const QString& s, const QString& name) {
    // indexOf takes the first occurrence of the name anywhere in the string. Example:
    // "Provider=X;Data Source=a.db;" with "Data Source" gives rest "a.db;" and so "a.db".
    const int at = s.indexOf(name);
    if (at < 0) return {};
    // Drop everything up to and including the one character after the name (the '=').
    const QString rest = s.mid(at + name.size() + 1);
    const int semi = rest.indexOf(u';');
    return semi < 0 ? QString() : rest.left(semi);
}

bool ConnStr::isJet(const QString& s) {
    return property(s, QStringLiteral("Provider")) == QLatin1String("Microsoft.Jet.OLEDB.4.0");
}

ServerAddress resolveServer(const QString& serverName) {
    QString target = serverName.trimmed();
    IniFile ini(ConfigFilePath());
    if (ini.load()) {
        const QString alias = ini.readString(QStringLiteral("ConnectTo"), target, QString());
        // 9 is the length of "DBMSSOCN,": the alias "DBMSSOCN,db1,5433" turns target into
        // "db1,5433", giving host db1 and port 5433. A name with no alias is used as written.
        if (alias.startsWith(QLatin1String("DBMSSOCN,"), Qt::CaseInsensitive))
            target = alias.mid(9).trimmed();
    }
    ServerAddress a;
    const int comma = target.indexOf(u',');
    if (comma >= 0) {
        a.host = target.left(comma).trimmed();
        bool ok = false;
        const int port = target.mid(comma + 1).trimmed().toInt(&ok);
        // A port that is not a number or lies outside 1..65535 leaves the default 5432 of
        // ServerAddress.
        if (ok && port > 0 && port < 65536) a.port = port;
    } else {
        a.host = target;
    }
    // A named instance ("host\instance") has no meaning for the server engine used here.
    const int slash = a.host.indexOf(u'\\');
    if (slash >= 0) a.host.truncate(slash);
    // An empty name, "." and "(local)" all mean this machine.
    if (a.host.isEmpty() || a.host == QLatin1String(".") ||
        a.host.compare(QLatin1String("(local)"), Qt::CaseInsensitive) == 0)
        a.host = QStringLiteral("localhost");
    return a;
}


// ---------------------------------------------------------------------------------------------
// TDatabase

namespace {
// Numbers each instance from 0, so every TDatabase gets its own Qt connection name (corvane_db_0,
// corvane_db_1, ...).
QAtomicInt g_connectionSerial;

const QString kCrLf = QStringLiteral("\r\n");

PGconn* pgOf(const QString& qtName) {
    // No QSqlDatabase copy outlives this line, so the connection can be removed at any time.
    return nativedb::pgHandle(QSqlDatabase::database(qtName, false));
}

// "insert into T(..., Id, ...) values (..., :X or 123, ...)": the table and the Id's value, so
// that after a lost reply the row can be looked for.
struct InsertWithId {
    QString table;
    QVariant id;
};
// Only a single-row insert whose column and value lists split at commas into equal counts is
// recognised; a value holding a comma, such as a function call, makes the counts differ and gives
// nullopt. The Id value must be an integer literal or a :name parameter with a non-null value; the
// parameters are searched from the end, so the last one of that name wins.
std::optional<InsertWithId> insertWithId(const QString& sql, const TDBParameters& params) {
    static const QRegularExpression re(
        QStringLiteral(R"(^\s*insert\s+into\s+\[?(\w+)\]?\s*\(([^)]*)\)\s*values\s*\(([^)]*)\)\s*;?\s*$)"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(sql);
    if (!m.hasMatch()) return std::nullopt;
    const QStringList cols = m.captured(2).split(u',');
    const QStringList vals = m.captured(3).split(u',');
    if (cols.size() != vals.size()) return std::nullopt;
    for (int k = 0; k < cols.size(); ++k) {
        QString col = cols[k].trimmed();
        if (col.startsWith(u'[') && col.endsWith(u']')) col = col.mid(1, col.size() - 2);
        if (col.compare(QLatin1String("Id"), Qt::CaseInsensitive) != 0) continue;
        const QString v = vals[k].trimmed();
        bool isNumber = false;
        const qint64 n = v.toLongLong(&isNumber);
        if (isNumber) return InsertWithId{m.captured(1), n};
        if (!v.startsWith(u':')) return std::nullopt;
        const QString name = v.mid(1);
        for (auto it = params.rbegin(); it != params.rend(); ++it)
            if (it->Name.compare(name, Qt::CaseInsensitive) == 0 && !it->Value.isNull())
                return InsertWithId{m.captured(1), it->Value};
        return std::nullopt;
    }
    return std::nullopt;
}
} // namespace

// A prepared SQLite statement with the translation it came from; uniqueMarkers holds markersUnique
// of that translation, which run uses to decide on positional binding.
struct TDatabase::CachedStatement {
    TranslatedSql t;
    sqlite3_stmt* st = nullptr;
    bool uniqueMarkers = false;
};

struct TDatabase::StatementCache {
    QHash<QString, CachedStatement> byText;
    // The statement of the previous run: the same text again (an import's insert for every
    // row) is found without hashing the whole statement.
    QString lastText;
    const CachedStatement* last = nullptr;
};

TDatabase::TDatabase()
    : qtName_(QStringLiteral("corvane_db_%1").arg(g_connectionSerial.fetchAndAddRelaxed(1))),
      statements_(std::make_unique<StatementCache>()) {}

TDatabase::~TDatabase() {
    SetConnected(false);
    if (QSqlDatabase::contains(qtName_)) QSqlDatabase::removeDatabase(qtName_);
}

QSqlDatabase TDatabase::sqlDatabase() const {
    return QSqlDatabase::database(qtName_, false);
}

// All three must hold: an engine set by a finished open, the name still registered, and the Qt
// connection open.
bool TDatabase::Connected() const {
    return engine_ != DbEngine::None && QSqlDatabase::contains(qtName_) &&
           QSqlDatabase::database(qtName_, false).isOpen();
}

void TDatabase::SetConnected(bool on) {
    if (on) {
        if (!Connected()) open();
        return;
    }
    clearStatementCache(); // a connection with unfinished statements does not close
    if (QSqlDatabase::contains(qtName_)) {
        {
            // The inner scope destroys this QSqlDatabase copy before removeDatabase, which Qt
            // expects of a connection being removed.
            QSqlDatabase db = QSqlDatabase::database(qtName_, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(qtName_);
    }
    // Closing ends any transaction, so the levels start again at 0 and a recorded failure is
    // forgotten.
    engine_ = DbEngine::None;
    transLevel_ = 0;
    failedLevel_ = 0;
}

void TDatabase::dropConnection() { SetConnected(false); }

// Errors never leave this method; the caller learns of a failure only from the false result, after
// the message box.
bool TDatabase::Connect(const QString& connectionString) {
    SetConnected(false);
    connStr_ = connectionString;
    try {
        open();
    } catch (const AppError& e) {
        ShowInfo(QStringLiteral("连接时失败,提示如下:\r\n%1").arg(e.message()));
    }
    return Connected();
}

void TDatabase::ensureOpen() {
    if (!Connected()) open();
}

// Always closes first, so an open connection is replaced rather than reused; engine_ is set only
// after the whole open succeeded, so Connected stays false after every failure.
void TDatabase::open() {
    SetConnected(false);
    if (connStr_.trimmed().isEmpty()) throw AppError(QStringLiteral("连接字符串为空, 未指定数据库."));

    if (ConnStr::isJet(connStr_)) {
        const QString path = GetDataSource().trimmed();
        if (path.isEmpty()) throw AppError(QStringLiteral("未指定数据库文件."));
        // Opening a missing file would silently create an empty database.
        if (!QFileInfo(path).isFile())
            throw AppError(QStringLiteral("数据库文件不存在: %1").arg(path));
        QString error;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), qtName_);
            db.setDatabaseName(path);
            // The busy timeout is in milliseconds: 10 × 1000 = 10000.
            db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(LockWaitSec * 1000));
            if (!db.open()) {
                error = db.lastError().text();
            } else {
                // SQLite reads the file lazily; make a bad file fail here, not at the first query.
                sqlite3* h = nativedb::sqliteHandle(db);
                char* msg = nullptr;
                if (!h || sqlite3_exec(h, "select count(*) from sqlite_master", nullptr, nullptr,
                                       &msg) != SQLITE_OK) {
                    error = QStringLiteral("不是有效的数据库文件: %1 (%2)")
                                .arg(path, msg ? QString::fromUtf8(msg) : QString());
                }
                sqlite3_free(msg);
            }
        }
        // The connection is removed only here, after the block, once its QSqlDatabase copy is
        // gone.
        if (!error.isEmpty()) {
            QSqlDatabase::removeDatabase(qtName_);
            throw AppError(error);
        }
        engine_ = DbEngine::SQLite;
        return;
    }

    const ServerAddress addr = resolveServer(GetDataSource());
    QString error;
    bool reached = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), qtName_);
        db.setHostName(addr.host);
        db.setPort(addr.port);
        db.setDatabaseName(GetConnectionProperty(QStringLiteral("Initial Catalog")));
        db.setUserName(GetConnectionProperty(QStringLiteral("User ID")));
        db.setPassword(GetConnectionProperty(QStringLiteral("Password")));
        // Keepalives find a server whose machine or network went away while the connection
        // sits idle or waits for a reply.
        db.setConnectOptions(QStringLiteral("connect_timeout=%1;keepalives=1;keepalives_idle=30;"
                                            "keepalives_interval=10;keepalives_count=3;"
                                            "options='-c standard_conforming_strings=on'")
                                 .arg(ConnectionTimeoutSec));
        if (!db.open()) {
            error = db.lastError().text();
        } else {
            reached = true;
            PGconn* c = nativedb::pgHandle(db);
            // Backslashes in literals are plain characters whatever the database's default, so
            // no value can end a literal early.
            const QByteArray setup =
                // Qt's driver asks for the old escape form of bytea; the reader expects hex.
                QByteArrayLiteral("SET DateStyle = ISO, YMD; SET client_encoding = 'UTF8'; "
                                  "SET standard_conforming_strings = on; "
                                  "SET bytea_output = hex; SET statement_timeout = ") +
                QByteArray::number(CommandTimeoutSec * 1000);
            // This setup runs only after a successful connect, so a failure here leaves reached
            // true.
            PGresult* r = c ? PQexec(c, setup.constData()) : nullptr;
            if (!r || PQresultStatus(r) != PGRES_COMMAND_OK) error = nativedb::pgError(c, r);
            PQclear(r);
        }
    }
    if (!error.isEmpty()) {
        QSqlDatabase::removeDatabase(qtName_);
        error = error.trimmed();
        // Only a connection that could not be made at all gets the ServerUnreachable sentence in
        // front; a failed setup shows the server's text alone. reopen in runOnServer cuts that
        // sentence off again.
        throw AppError(reached ? error : dbFaultText(DbFault::ServerUnreachable) + kCrLf + error);
    }
    engine_ = DbEngine::PostgreSQL;
}

QString TDatabase::GetConnectionProperty(const QString& name) const {
    return ConnStr::property(connStr_, name);
}

// Any provider other than Jet, an empty one included, counts as the server.
bool TDatabase::IsSqlServer() const {
    return GetProvider() != QLatin1String("Microsoft.Jet.OLEDB.4.0");
}

QString TDatabase::DateLiteral(const QDate& date) const {
    return u'\'' + date.toString(QStringLiteral("yyyy-MM-dd")) + u'\'';
}

int TDatabase::ExecSQL(const QString& sql, const TDBParameters& params,
                       const TxDBParameters& blobs) {
    int rows = 0;
    // run writes the affected row count into rows; Execute passes null and gets no count.
    run(sql, params, blobs, true, &rows);
    return rows;
}

void TDatabase::Execute(const QString& sql, const TDBParameters& params,
                        const TxDBParameters& blobs) {
    run(sql, params, blobs, false, nullptr);
}

// Keeps the lowest failing level. Example: inside levels 1 to 3, a failure at 3 sets 3, a later
// one at 2 lowers it to 2, and another at 3 leaves 2. Outside a transaction nothing is recorded.
void TDatabase::noteFailure() {
    if (transLevel_ > 0 && (failedLevel_ == 0 || transLevel_ < failedLevel_))
        failedLevel_ = transLevel_;
}

void TDatabase::run(const QString& sql, const TDBParameters& params, const TxDBParameters& blobs,
                    bool /*prepared*/, int* rowsAffected) {
    ensureOpen();
    // The cached path serves only SQLite inside a transaction with plain parameters and no
    // streams; everything else is translated and prepared afresh. When the parameters already
    // stand in marker order, the name check is skipped and bindSqlite is told to bind by position;
    // otherwise the names are checked first.
    if (engine_ == DbEngine::SQLite && transLevel_ > 0 && !params.empty() && blobs.empty()) {
        const CachedStatement& c = cachedSqlite(sql);
        const bool positional = nativedb::paramsInMarkerOrder(c.t, c.uniqueMarkers, params);
        if (!positional) nativedb::checkParamNames(c.t, params, blobs);
        nativedb::checkNoNul(sql, params);
        stepSqlite(sql, c.st, c.t, params, blobs, rowsAffected, positional ? 1 : 0);
        return;
    }
    const TranslatedSql t = translateSql(sql, engine_);
    nativedb::checkParamNames(t, params, blobs);
    nativedb::checkNoNul(sql, params);
    if (engine_ == DbEngine::SQLite)
        runSqlite(sql, t, params, blobs, rowsAffected);
    else
        runPg(sql, t, params, blobs, rowsAffected);
}

void TDatabase::runSqlite(const QString& sql, const TranslatedSql& t, const TDBParameters& params,
                          const TxDBParameters& blobs, int* rowsAffected) {
    sqlite3* h = nativedb::sqliteHandle(sqlDatabase());
    // fail records the failure for the transaction and throws with the statement appended.
    auto fail = [&](const QString& message) {
        noteFailure();
        throw AppError(message + kCrLf + sql);
    };
    sqlite3_stmt* st = nullptr;
    const QByteArray text = t.text.toUtf8();
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(h, text.constData(), int(text.size()), &st, &tail) != SQLITE_OK)
        fail(nativedb::sqliteFailure(h));
    // The finalizer frees the statement on every way out, including a throw from the
    // single-statement check or from stepSqlite.
    struct Finalizer {
        sqlite3_stmt* s;
        ~Finalizer() { sqlite3_finalize(s); }
    } fin{st};
    try {
        // The text from tail to the end of the buffer is whatever follows the first prepared
        // statement.
        nativedb::checkSingleSqlite(h, tail, text.constData() + text.size());
    } catch (const AppError& e) {
        fail(e.message());
    }
    stepSqlite(sql, st, t, params, blobs, rowsAffected);
}

void TDatabase::stepSqlite(const QString& sql, sqlite3_stmt* st, const TranslatedSql& t,
                           const TDBParameters& params, const TxDBParameters& blobs,
                           int* rowsAffected, int positional) {
    sqlite3* h = nativedb::sqliteHandle(sqlDatabase());
    // Reset on every way out: a cached statement left running would hold the transaction.
    struct Resetter {
        sqlite3_stmt* s;
        ~Resetter() {
            sqlite3_reset(s);
            sqlite3_clear_bindings(s);
        }
    } reset{st};
    // -1 (from runSqlite) uses bindSqlite's own overload; 0 and 1 come from the cached path and
    // say whether binding goes by position.
    if (positional < 0)
        nativedb::bindSqlite(st, t, params, blobs);
    else
        nativedb::bindSqlite(st, t, params, blobs, positional == 1);
    // sqlite3_changes keeps the count of the last statement that changed rows; a statement
    // that changes none must count 0.
    const sqlite3_int64 before = sqlite3_total_changes64(h);
    nativedb::clearUpperVectorState();
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) {
        noteFailure();
        throw AppError(nativedb::sqliteFailure(h) + kCrLf + sql);
    }
    // Example: an update changed 5 rows, then a statement changes none; total changes stay equal,
    // so 0 is given where sqlite3_changes64 would still say 5.
    if (rowsAffected)
        *rowsAffected = sqlite3_total_changes64(h) == before ? 0 : int(sqlite3_changes64(h));
}

const TDatabase::CachedStatement& TDatabase::cachedSqlite(const QString& sql) {
    StatementCache& sc = *statements_;
    // The same shared string data and length as last time means the same text, so the hash lookup
    // is skipped; a different string with equal text simply takes the hash path.
    if (sc.last && sql.constData() == sc.lastText.constData() && sql.size() == sc.lastText.size())
        return *sc.last;
    QHash<QString, CachedStatement>& cache = sc.byText;
    const auto found = cache.constFind(sql);
    if (found != cache.constEnd()) {
        sc.lastText = sql;
        sc.last = &found.value();
        return found.value();
    }
    // At 32 statements the whole cache is finalized and emptied before the new one is added, so
    // the count never passes 32.
    if (cache.size() >= 32) clearStatementCache();
    sqlite3* h = nativedb::sqliteHandle(sqlDatabase());
    CachedStatement c{translateSql(sql, engine_), nullptr, false};
    c.uniqueMarkers = nativedb::markersUnique(c.t);
    const QByteArray text = c.t.text.toUtf8();
    const char* tail = nullptr;
    // On failure the statement is finalized here, since it never enters the cache, and the failure
    // is noted like that of any statement.
    if (sqlite3_prepare_v2(h, text.constData(), int(text.size()), &c.st, &tail) != SQLITE_OK) {
        const QString message = nativedb::sqliteFailure(h);
        sqlite3_finalize(c.st);
        noteFailure();
        throw AppError(message + kCrLf + sql);
    }
    try {
        nativedb::checkSingleSqlite(h, tail, text.constData() + text.size());
    } catch (const AppError& e) {
        sqlite3_finalize(c.st);
        noteFailure();
        throw AppError(e.message() + kCrLf + sql);
    }
    // last points into the hash and is reset by clearStatementCache whenever the hash is emptied.
    const auto added = cache.insert(sql, c);
    sc.lastText = sql;
    sc.last = &added.value();
    return added.value();
}

void TDatabase::clearStatementCache() {
    for (const CachedStatement& c : std::as_const(statements_->byText)) sqlite3_finalize(c.st);
    statements_->byText.clear();
    statements_->lastText.clear();
    statements_->last = nullptr;
}

void TDatabase::runPg(const QString& sql, const TranslatedSql& t, const TDBParameters& params,
                      const TxDBParameters& blobs, int* rowsAffected) {
    // The text and parameter arrays are built once, outside body, so a repeat after reconnecting
    // sends the same bytes.
    const QByteArray text = t.text.toUtf8();
    const nativedb::PgParams p = nativedb::pgParams(t, params, blobs);
    QString failure;
    QByteArray tag;
    int rows = 0;
    auto body = [&] {
        PGconn* c = pgOf(qtName_);
        nativedb::clearUpperVectorState();
        if (!PQsendQueryParams(c, text.constData(), int(p.values.size()), p.types.data(),
                               p.values.data(), p.lengths.data(), p.formats.data(), 0))
            throw AppError(nativedb::pgError(c, nullptr));
        QString error;
        // Every result is read until none is left, so the connection is free for the next command.
        // The first error is kept, and tag and rows come from the last successful result; for
        // example, tag "UPDATE 3" gives rows 3.
        while (PGresult* r = nativedb::pgNextResult(c, replyTimeoutMs_)) {
            const ExecStatusType s = PQresultStatus(r);
            if (s != PGRES_COMMAND_OK && s != PGRES_TUPLES_OK) {
                if (error.isEmpty()) error = nativedb::pgFailure(c, r);
            } else {
                tag = PQcmdStatus(r);
                rows = int(nativedb::parseInteger(PQcmdTuples(r), int(std::strlen(PQcmdTuples(r)))));
            }
            PQclear(r);
        }
        if (!error.isEmpty()) throw AppError(error);
    };

    // After a lost reply an insert with a known Id may have arrived: look for it before
    // saying anything; when it is not there, nothing was stored and the insert may go again.
    std::function<bool()> arrived;
    const std::optional<InsertWithId> insert = insertWithId(sql, params);
    if (insert) {
        arrived = [&] {
            PGconn* c = pgOf(qtName_);
            // The table name comes from the insert's own text; the Id goes as a single text
            // parameter with no declared type.
            const QByteArray q = "select 1 from " + insert->table.toUtf8() + " where Id = $1";
            const QByteArray id = insert->id.toString().toUtf8();
            const char* values[] = {id.constData()};
            if (!PQsendQueryParams(c, q.constData(), 1, nullptr, values, nullptr, nullptr, 0))
                throw AppError(nativedb::pgError(c, nullptr));
            bool found = false;
            QString error;
            while (PGresult* r = nativedb::pgNextResult(c, replyTimeoutMs_)) {
                if (PQresultStatus(r) == PGRES_TUPLES_OK) found = PQntuples(r) > 0;
                else if (error.isEmpty()) error = nativedb::pgFailure(c, r);
                PQclear(r);
            }
            if (!error.isEmpty()) throw AppError(error);
            if (found) {
                // A found row makes the command look like the insert it was: tag "INSERT 0 1" and
                // one row.
                tag = "INSERT 0 1";
                rows = 1;
            }
            return found;
        };
    }

    try {
        runOnServer(sql, false, body, arrived);
    } catch (const DbConnectionLost&) {
        throw;
    } catch (const AppError& e) {
        noteFailure();
        throw AppError(e.message() + kCrLf + sql);
    }
    if (rowsAffected) *rowsAffected = rows;
    // lastTag_ changes only when the command succeeded; CommitTrans reads it.
    lastTag_ = tag;
}

void TDatabase::runOnServer(const QString& sql, bool repeatable, const std::function<void()>& body,
                            const std::function<bool()>& arrived) {
    // runPg always passes repeatable as false, so every command from it counts as a write.
    const bool write = !repeatable;
    auto lost = [&](DbFault fault, const QString& detail) -> DbConnectionLost {
        // Read before dropConnection, which resets transLevel_ to 0.
        const bool inTransaction = transLevel_ > 0;
        dropConnection(); // also ends the transaction: the server has rolled it back
        return DbConnectionLost(dbFaultText(inTransaction ? DbFault::TransactionLost : fault) + kCrLf +
                                detail + kCrLf + sql);
    };
    auto reopen = [&](DbFault fault) {
        try {
            open();
        } catch (const AppError& e) {
            // open puts the ServerUnreachable sentence in front of its message; that sentence is
            // cut off (its length plus 2 for CrLf) so the fault's own sentence leads instead.
            QString m = e.message();
            if (m.startsWith(dbFaultText(DbFault::ServerUnreachable) + kCrLf))
                m = m.mid(dbFaultText(DbFault::ServerUnreachable).size() + 2);
            throw DbConnectionLost(dbFaultText(fault) + kCrLf + m + kCrLf + sql);
        }
    };

    ensureOpen();
    if (!nativedb::pgAlive(pgOf(qtName_))) {
        // Nothing has been sent: the command may go over a new connection, unless a
        // transaction was open on the old one.
        const QString detail = nativedb::pgError(pgOf(qtName_), nullptr);
        if (transLevel_ > 0) throw lost(DbFault::TransactionLost, detail);
        dropConnection();
        reopen(DbFault::ServerGone);
    }
    // Attempt 0 is the first run and attempt 1 the single repeat after reopening; a loss during
    // the repeat always ends in DbConnectionLost.
    for (int attempt = 0;; ++attempt) {
        PGconn* c = pgOf(qtName_);
        try {
            body();
            return;
        } catch (const nativedb::PgNoReply&) {
            // The command may still complete on the server: a change is of unknown fate.
            nativedb::pgCancelDetached(c);
            // (ms + 999) / 1000 rounds up: 30000 ms gives 30 seconds, and 1500 gives 2.
            throw lost(write ? DbFault::UnsureSaved : DbFault::NoReply,
                       QStringLiteral("数据库服务器%1秒内没有响应.").arg((replyTimeoutMs_ + 999) / 1000));
        } catch (const AppError& e) {
            // A statement error on a healthy connection passes on as it is; only a broken
            // connection is handled below.
            if (PQstatus(c) != CONNECTION_BAD) throw;
            if (transLevel_ > 0 || attempt > 0) throw lost(write ? DbFault::UnsureSaved : DbFault::ServerGone, e.message());
            // A write with no way to check whether it arrived may already be stored, so it is
            // never repeated blindly.
            if (write && !arrived) throw lost(DbFault::UnsureSaved, e.message());
            dropConnection();
            reopen(write ? DbFault::UnsureSaved : DbFault::ServerGone);
            try {
                // arrived true means the insert is there and the command is done; false, or no
                // arrived for a repeatable command, falls through to the next pass, which runs
                // body again.
                if (arrived && arrived()) return;
            } catch (const nativedb::PgNoReply&) {
                nativedb::pgCancelDetached(pgOf(qtName_));
                throw lost(DbFault::UnsureSaved, e.message());
            } catch (const AppError&) {
                throw lost(DbFault::UnsureSaved, e.message());
            }
        }
    }
}

int TDatabase::BeginTrans() {
    ensureOpen();
    // The level counts only once the server has it: a BEGIN may still go over a new connection.
    const int level = transLevel_ + 1;
    Execute(level == 1 ? QStringLiteral("BEGIN") : QStringLiteral("SAVEPOINT kx_%1").arg(level));
    // When BEGIN or SAVEPOINT throws, the level stays as it was. Levels above 1 are savepoints
    // named kx_<level>, for example kx_2.
    transLevel_ = level;
    return transLevel_;
}

void TDatabase::CommitTrans() {
    if (transLevel_ <= 0) throw AppError(QStringLiteral("没有活动的事务."));
    const int level = transLevel_;
    // Any recorded failure refuses the commit. A rollback clears a failure at its level or deeper,
    // so any failure still recorded lies at or below this level. The current level is rolled back
    // and reported; the rollback's own error is swallowed so that the caller sees
    // TransactionFailed.
    if (failedLevel_ != 0) {
        // PostgreSQL has already given up this transaction; SQLite would store the statements
        // that worked. Either way the caller must learn that nothing of it was stored.
        try {
            RollbackTrans();
        } catch (const AppError&) {
        }
        throw AppError(dbFaultText(DbFault::TransactionFailed));
    }
    // The cached SQLite statements are finalized before COMMIT, because the cache lives for one
    // transaction only.
    if (level == 1) clearStatementCache();
    Execute(level == 1 ? QStringLiteral("COMMIT")
                       : QStringLiteral("RELEASE SAVEPOINT kx_%1").arg(level));
    // Lowered only after COMMIT or RELEASE succeeded; a failed statement leaves the level as it
    // was.
    transLevel_ = level - 1;
    // PostgreSQL answers the COMMIT of a failed transaction with a rollback.
    if (level == 1 && engine_ == DbEngine::PostgreSQL && lastTag_ == "ROLLBACK")
        throw AppError(dbFaultText(DbFault::TransactionFailed));
}

void TDatabase::RollbackTrans() {
    if (transLevel_ <= 0) throw AppError(QStringLiteral("没有活动的事务."));
    // The level is lowered before the statement runs, so even a failing ROLLBACK leaves the
    // counter at the outer level. A failure recorded at this level or deeper is forgotten; one
    // recorded further out stays.
    const int level = transLevel_--;
    if (failedLevel_ >= level) failedLevel_ = 0;
    if (level == 1) clearStatementCache();
    Execute(level == 1 ? QStringLiteral("ROLLBACK")
                       : QStringLiteral("ROLLBACK TO SAVEPOINT kx_%1").arg(level));
}
