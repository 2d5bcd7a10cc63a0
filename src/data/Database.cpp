#include "data/Database.h"

#include "data/Errors.h"
#include "data/IniFile.h"
#include "data/kxPaths.h"
#include "data/kxUi.h"
#include "data/NativeDb_p.h"

#include <QAtomicInt>
#include <QBuffer>
#include <QFileInfo>
#include <QSqlDatabase>

#if defined(__x86_64__)
#include <immintrin.h>
#endif
#include <QSqlDriver>
#include <QSqlError>

#include <libpq-fe.h>
#include <sqlite3.h>

TDatabase* GlobalDatabase = nullptr;

// ---------------------------------------------------------------------------------------------
// Connection-string helpers

QString ConnStr::property(const QString& s, const QString& name) {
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
        if (alias.startsWith(QLatin1String("DBMSSOCN,"), Qt::CaseInsensitive))
            target = alias.mid(9).trimmed();
    }
    ServerAddress a;
    const int comma = target.indexOf(u',');
    if (comma >= 0) {
        a.host = target.left(comma).trimmed();
        bool ok = false;
        const int port = target.mid(comma + 1).trimmed().toInt(&ok);
        if (ok && port > 0 && port < 65536) a.port = port;
    } else {
        a.host = target;
    }
    // A named instance ("host\instance") has no meaning for the server engine used here.
    const int slash = a.host.indexOf(u'\\');
    if (slash >= 0) a.host.truncate(slash);
    if (a.host.isEmpty() || a.host == QLatin1String(".") ||
        a.host.compare(QLatin1String("(local)"), Qt::CaseInsensitive) == 0)
        a.host = QStringLiteral("localhost");
    return a;
}

// ---------------------------------------------------------------------------------------------
// Native helpers

namespace nativedb {

template <typename T> static T handleOf(const QSqlDatabase& db) {
    const QVariant v = db.driver() ? db.driver()->handle() : QVariant();
    if (!v.isValid()) return nullptr;
    return *static_cast<T const*>(v.constData());
}

sqlite3* sqliteHandle(const QSqlDatabase& db) { return handleOf<sqlite3*>(db); }
PGconn* pgHandle(const QSqlDatabase& db) { return handleOf<PGconn*>(db); }

void checkParamNames(const TranslatedSql& t, const TDBParameters& params,
                     const TxDBParameters& blobs) {
    auto has = [&](const QString& name) {
        for (const QString& m : t.markers)
            if (m.compare(name, Qt::CaseInsensitive) == 0) return true;
        return false;
    };
    for (const auto& p : params)
        if (!has(p.Name)) throw AppError(QStringLiteral("Parameter '%1' not found").arg(p.Name));
    for (const auto& b : blobs)
        if (!has(b.Name)) throw AppError(QStringLiteral("Parameter '%1' not found").arg(b.Name));
}

QByteArray dateText(const QDateTime& dt) {
    const QTime t = dt.time();
    if (t.hour() == 0 && t.minute() == 0 && t.second() == 0)
        return dt.date().toString(QStringLiteral("yyyy-MM-dd")).toLatin1();
    return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toLatin1();
}

namespace {
// The last record of a name wins, as repeated assignment to one parameter would.
const TDBParameter* findParam(const TDBParameters& params, const QString& name) {
    const TDBParameter* found = nullptr;
    for (const auto& p : params)
        if (p.Name.compare(name, Qt::CaseInsensitive) == 0) found = &p;
    return found;
}
const TxDBParameter* findBlob(const TxDBParameters& blobs, const QString& name) {
    const TxDBParameter* found = nullptr;
    for (const auto& b : blobs)
        if (b.Name.compare(name, Qt::CaseInsensitive) == 0) found = &b;
    return found;
}
QByteArray readStream(QIODevice* s) {
    if (!s) return {};
    if (!s->isOpen()) s->open(QIODevice::ReadOnly);
    return s->readAll();
}
} // namespace

void bindSqlite(sqlite3_stmt* st, const TranslatedSql& t, const TDBParameters& params,
                const TxDBParameters& blobs) {
    for (int k = 0; k < t.markers.size(); ++k) {
        const int idx = k + 1;
        const QString& name = t.markers[k];
        if (const TxDBParameter* b = findBlob(blobs, name)) {
            const QByteArray bytes = readStream(b->Stream);
            sqlite3_bind_blob64(st, idx, bytes.constData(), bytes.size(), SQLITE_TRANSIENT);
            continue;
        }
        const TDBParameter* p = findParam(params, name);
        if (!p || !p->Value.isValid() || p->Value.isNull()) {
            sqlite3_bind_null(st, idx);
            continue;
        }
        const QVariant& v = p->Value;
        switch (v.typeId()) {
        case QMetaType::Bool: sqlite3_bind_int(st, idx, v.toBool() ? 1 : 0); break;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Long:
        case QMetaType::ULong:
        case QMetaType::Short:
        case QMetaType::UShort: sqlite3_bind_int64(st, idx, v.toLongLong()); break;
        case QMetaType::Double:
        case QMetaType::Float: sqlite3_bind_double(st, idx, v.toDouble()); break;
        case QMetaType::QDate:
        case QMetaType::QDateTime: {
            const QDateTime dt = v.typeId() == QMetaType::QDate
                                     ? QDateTime(v.toDate(), QTime(0, 0))
                                     : v.toDateTime();
            const QByteArray s = dateText(dt);
            sqlite3_bind_text(st, idx, s.constData(), int(s.size()), SQLITE_TRANSIENT);
            break;
        }
        case QMetaType::QByteArray: {
            const QByteArray bytes = v.toByteArray();
            sqlite3_bind_blob64(st, idx, bytes.constData(), bytes.size(), SQLITE_TRANSIENT);
            break;
        }
        default: {
            const QByteArray s = v.toString().toUtf8();
            sqlite3_bind_text64(st, idx, s.constData(), s.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        }
        }
    }
}

PgParams pgParams(const TranslatedSql& t, const TDBParameters& params,
                  const TxDBParameters& blobs) {
    PgParams r;
    const int n = int(t.markers.size());
    r.storage.resize(n);
    r.values.assign(n, nullptr);
    r.lengths.assign(n, 0);
    r.formats.assign(n, 0);
    r.types.assign(n, 0); // unknown: the server infers each type from its context
    for (int k = 0; k < n; ++k) {
        const QString& name = t.markers[k];
        if (const TxDBParameter* b = findBlob(blobs, name)) {
            r.storage[k] = readStream(b->Stream);
            r.formats[k] = 1;
            r.types[k] = 17; // bytea
        } else {
            const TDBParameter* p = findParam(params, name);
            if (!p || !p->Value.isValid() || p->Value.isNull()) continue;
            const QVariant& v = p->Value;
            switch (v.typeId()) {
            case QMetaType::Bool: r.storage[k] = v.toBool() ? "t" : "f"; break;
            case QMetaType::Double:
            case QMetaType::Float: r.storage[k] = QByteArray::number(v.toDouble(), 'g', 17); break;
            case QMetaType::QDate: r.storage[k] = dateText(QDateTime(v.toDate(), QTime(0, 0))); break;
            case QMetaType::QDateTime: r.storage[k] = dateText(v.toDateTime()); break;
            case QMetaType::QByteArray:
                r.storage[k] = v.toByteArray();
                r.formats[k] = 1;
                r.types[k] = 17;
                break;
            default: r.storage[k] = v.toString().toUtf8();
            }
        }
        // constData() is never null, even for an empty text: an empty text is not a null.
        r.values[k] = r.storage[k].constData();
        r.lengths[k] = int(r.storage[k].size());
    }
    return r;
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
namespace {
__attribute__((target("avx"))) void zeroUpperHalves() { _mm256_zeroupper(); }
} // namespace
#endif

void clearUpperVectorState() {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    static const bool avx = __builtin_cpu_supports("avx");
    if (avx) zeroUpperHalves();
#endif
}

QString sqliteError(sqlite3* db) { return QString::fromUtf8(sqlite3_errmsg(db)); }

QString pgError(PGconn* conn, PGresult* res) {
    QByteArray m = res ? QByteArray(PQresultErrorMessage(res)) : QByteArray();
    if (m.isEmpty() && conn) m = PQerrorMessage(conn);
    return QString::fromUtf8(m).trimmed();
}

} // namespace nativedb

// ---------------------------------------------------------------------------------------------
// TDatabase

namespace {
QAtomicInt g_connectionSerial;
}

TDatabase::TDatabase()
    : qtName_(QStringLiteral("corvane_db_%1").arg(g_connectionSerial.fetchAndAddRelaxed(1))) {}

TDatabase::~TDatabase() {
    SetConnected(false);
    if (QSqlDatabase::contains(qtName_)) QSqlDatabase::removeDatabase(qtName_);
}

QSqlDatabase TDatabase::sqlDatabase() const {
    return QSqlDatabase::database(qtName_, false);
}

bool TDatabase::Connected() const {
    return engine_ != DbEngine::None && QSqlDatabase::contains(qtName_) &&
           QSqlDatabase::database(qtName_, false).isOpen();
}

void TDatabase::SetConnected(bool on) {
    if (on) {
        if (!Connected()) open();
        return;
    }
    if (QSqlDatabase::contains(qtName_)) {
        {
            QSqlDatabase db = QSqlDatabase::database(qtName_, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(qtName_);
    }
    engine_ = DbEngine::None;
    transLevel_ = 0;
}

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
            db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(CommandTimeoutSec * 1000));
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
        if (!error.isEmpty()) {
            QSqlDatabase::removeDatabase(qtName_);
            throw AppError(error);
        }
        engine_ = DbEngine::SQLite;
        return;
    }

    const ServerAddress addr = resolveServer(GetDataSource());
    QString error;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), qtName_);
        db.setHostName(addr.host);
        db.setPort(addr.port);
        db.setDatabaseName(GetConnectionProperty(QStringLiteral("Initial Catalog")));
        db.setUserName(GetConnectionProperty(QStringLiteral("User ID")));
        db.setPassword(GetConnectionProperty(QStringLiteral("Password")));
        db.setConnectOptions(QStringLiteral("connect_timeout=%1").arg(ConnectionTimeoutSec));
        if (!db.open()) {
            error = db.lastError().text();
        } else {
            PGconn* c = nativedb::pgHandle(db);
            const QByteArray setup =
                // Qt's driver asks for the old escape form of bytea; the reader expects hex.
                QByteArrayLiteral("SET DateStyle = ISO, YMD; SET client_encoding = 'UTF8'; "
                                  "SET bytea_output = hex; SET statement_timeout = ") +
                QByteArray::number(CommandTimeoutSec * 1000);
            PGresult* r = c ? PQexec(c, setup.constData()) : nullptr;
            if (!r || PQresultStatus(r) != PGRES_COMMAND_OK) error = nativedb::pgError(c, r);
            PQclear(r);
        }
    }
    if (!error.isEmpty()) {
        QSqlDatabase::removeDatabase(qtName_);
        throw AppError(error.trimmed());
    }
    engine_ = DbEngine::PostgreSQL;
}

QString TDatabase::GetConnectionProperty(const QString& name) const {
    return ConnStr::property(connStr_, name);
}

bool TDatabase::IsSqlServer() const {
    return GetProvider() != QLatin1String("Microsoft.Jet.OLEDB.4.0");
}

QString TDatabase::DateLiteral(const QDate& date) const {
    return u'\'' + date.toString(QStringLiteral("yyyy-MM-dd")) + u'\'';
}

int TDatabase::ExecSQL(const QString& sql, const TDBParameters& params,
                       const TxDBParameters& blobs) {
    int rows = 0;
    run(sql, params, blobs, true, &rows);
    return rows;
}

void TDatabase::Execute(const QString& sql, const TDBParameters& params,
                        const TxDBParameters& blobs) {
    run(sql, params, blobs, false, nullptr);
}

void TDatabase::run(const QString& sql, const TDBParameters& params, const TxDBParameters& blobs,
                    bool /*prepared*/, int* rowsAffected) {
    ensureOpen();
    const TranslatedSql t = translateSql(sql, engine_);
    nativedb::checkParamNames(t, params, blobs);
    const QSqlDatabase db = sqlDatabase();
    auto fail = [&](const QString& message) {
        throw AppError(message + QStringLiteral("\r\n") + sql);
    };

    if (engine_ == DbEngine::SQLite) {
        sqlite3* h = nativedb::sqliteHandle(db);
        sqlite3_stmt* st = nullptr;
        const QByteArray text = t.text.toUtf8();
        if (sqlite3_prepare_v2(h, text.constData(), int(text.size()), &st, nullptr) != SQLITE_OK)
            fail(nativedb::sqliteError(h));
        nativedb::bindSqlite(st, t, params, blobs);
        nativedb::clearUpperVectorState();
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        }
        if (rc != SQLITE_DONE) {
            const QString m = nativedb::sqliteError(h);
            sqlite3_finalize(st);
            fail(m);
        }
        sqlite3_finalize(st);
        if (rowsAffected) *rowsAffected = sqlite3_changes(h);
        return;
    }

    PGconn* c = nativedb::pgHandle(db);
    const QByteArray text = t.text.toUtf8();
    const nativedb::PgParams p = nativedb::pgParams(t, params, blobs);
    nativedb::clearUpperVectorState();
    PGresult* r = PQexecParams(c, text.constData(), int(p.values.size()), p.types.data(),
                               p.values.data(), p.lengths.data(), p.formats.data(), 0);
    const ExecStatusType s = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
    if (s != PGRES_COMMAND_OK && s != PGRES_TUPLES_OK) {
        const QString m = nativedb::pgError(c, r);
        PQclear(r);
        if (PQstatus(c) == CONNECTION_BAD) SetConnected(false);
        fail(m);
    }
    if (rowsAffected) *rowsAffected = QByteArray(PQcmdTuples(r)).toInt();
    PQclear(r);
}

int TDatabase::BeginTrans() {
    ensureOpen();
    ++transLevel_;
    try {
        Execute(transLevel_ == 1 ? QStringLiteral("BEGIN")
                                 : QStringLiteral("SAVEPOINT kx_%1").arg(transLevel_));
    } catch (...) {
        --transLevel_;
        throw;
    }
    return transLevel_;
}

void TDatabase::CommitTrans() {
    if (transLevel_ <= 0) throw AppError(QStringLiteral("没有活动的事务."));
    Execute(transLevel_ == 1 ? QStringLiteral("COMMIT")
                             : QStringLiteral("RELEASE SAVEPOINT kx_%1").arg(transLevel_));
    --transLevel_;
}

void TDatabase::RollbackTrans() {
    if (transLevel_ <= 0) throw AppError(QStringLiteral("没有活动的事务."));
    const int level = transLevel_--;
    Execute(level == 1 ? QStringLiteral("ROLLBACK")
                       : QStringLiteral("ROLLBACK TO SAVEPOINT kx_%1").arg(level));
}
