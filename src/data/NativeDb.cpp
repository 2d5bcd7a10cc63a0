#include "data/NativeDb_p.h"

#include "data/Errors.h"

#include <QBuffer>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>

#include <libpq-fe.h>
#include <poll.h>
#include <sqlite3.h>

#include <cerrno>
#include <cstdio>
#include <charconv>
#include <cstring>
#include <thread>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

// Helpers over the engines' own interfaces: handles, binding, failures, waiting for replies.

namespace nativedb {

template <typename T> static T handleOf(const QSqlDatabase& db) {
    const QVariant v = db.driver() ? db.driver()->handle() : QVariant();
    if (!v.isValid()) return nullptr;
    return *static_cast<T const*>(v.constData());
}

sqlite3* sqliteHandle(const QSqlDatabase& db) { return handleOf<sqlite3*>(db); }
PGconn* pgHandle(const QSqlDatabase& db) { return handleOf<PGconn*>(db); }

namespace {
// Parameter names are matched for every marker of every statement: the length test and the
// plain comparison settle nearly all pairs before the slower case-blind one runs.
inline bool sameName(const QString& a, const QString& b) {
    return a.size() == b.size() && (a == b || a.compare(b, Qt::CaseInsensitive) == 0);
}
} // namespace

void checkParamNames(const TranslatedSql& t, const TDBParameters& params,
                     const TxDBParameters& blobs) {
    auto has = [&](const QString& name) {
        for (const QString& m : t.markers)
            if (sameName(m, name)) return true;
        return false;
    };
    for (const auto& p : params)
        if (!has(p.Name)) throw AppError(QStringLiteral("Parameter '%1' not found").arg(p.Name));
    for (const auto& b : blobs)
        if (!has(b.Name)) throw AppError(QStringLiteral("Parameter '%1' not found").arg(b.Name));
}

QByteArray dateText(const QDateTime& dt) {
    // Formatted by hand: QDateTime::toString goes through the locale machinery, and an import
    // binds a date or two for every row.
    const QDate d = dt.date();
    const QTime t = dt.time();
    char buf[32];
    int n;
    if (t.hour() == 0 && t.minute() == 0 && t.second() == 0)
        n = std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.year(), d.month(), d.day());
    else
        n = std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", d.year(), d.month(),
                          d.day(), t.hour(), t.minute(), t.second());
    return QByteArray(buf, n);
}

namespace {
// The last record of a name wins, as repeated assignment to one parameter would.
const TDBParameter* findParam(const TDBParameters& params, const QString& name) {
    for (auto p = params.rbegin(); p != params.rend(); ++p)
        if (sameName(p->Name, name)) return &*p;
    return nullptr;
}
const TxDBParameter* findBlob(const TxDBParameters& blobs, const QString& name) {
    for (auto b = blobs.rbegin(); b != blobs.rend(); ++b)
        if (sameName(b->Name, name)) return &*b;
    return nullptr;
}
QByteArray readStream(QIODevice* s) {
    if (!s) return {};
    if (!s->isOpen()) s->open(QIODevice::ReadOnly);
    // A design just written into a buffer leaves the position at its end.
    if (!s->isSequential()) s->seek(0);
    return s->readAll();
}
// Empty dates are null, never '' (which PostgreSQL rejects and SQLite would sort first).
bool isNullValue(const QVariant& v) {
    if (!v.isValid() || v.isNull()) return true;
    if (v.typeId() == QMetaType::QDate) return !v.toDate().isValid();
    if (v.typeId() == QMetaType::QDateTime) return !v.toDateTime().isValid();
    return false;
}
} // namespace

void checkNoNul(const QString& sql, const TDBParameters& params) {
    bool nul = sql.contains(QChar(0));
    // Only a text can carry a NUL; numbers and dates need no conversion to tell.
    for (const auto& p : params)
        if (!nul && p.Value.typeId() == QMetaType::QString &&
            p.Value.toString().contains(QChar(0)))
            nul = true;
    if (nul) throw AppError(dbFaultText(DbFault::NulCharacter) + QStringLiteral("\r\n") + sql);
}

void checkSingleSqlite(sqlite3* h, const char* tail, const char* end) {
    // Preparing what follows tells a second statement from closing blanks, ';' and comments.
    while (tail && tail < end) {
        sqlite3_stmt* next = nullptr;
        const char* after = nullptr;
        const int rc = sqlite3_prepare_v2(h, tail, int(end - tail), &next, &after);
        if (next) sqlite3_finalize(next);
        if (rc != SQLITE_OK || next) throw AppError(dbFaultText(DbFault::SeveralStatements));
        if (!after || after <= tail) break;
        tail = after;
    }
}

bool markersUnique(const TranslatedSql& t) {
    for (int i = 0; i < t.markers.size(); ++i)
        for (int j = i + 1; j < t.markers.size(); ++j)
            if (sameName(t.markers[i], t.markers[j])) return false;
    return true;
}

bool paramsInMarkerOrder(const TranslatedSql& t, bool uniqueMarkers, const TDBParameters& params) {
    if (!uniqueMarkers || params.size() != std::size_t(t.markers.size())) return false;
    for (std::size_t k = 0; k < params.size(); ++k)
        if (!sameName(params[k].Name, t.markers[qsizetype(k)])) return false;
    return true;
}

void bindSqlite(sqlite3_stmt* st, const TranslatedSql& t, const TDBParameters& params,
                const TxDBParameters& blobs) {
    const bool positional = blobs.empty() && paramsInMarkerOrder(t, markersUnique(t), params);
    bindSqlite(st, t, params, blobs, positional);
}

void bindSqlite(sqlite3_stmt* st, const TranslatedSql& t, const TDBParameters& params,
                const TxDBParameters& blobs, bool positional) {
    for (int k = 0; k < t.markers.size(); ++k) {
        const int idx = k + 1;
        const QString& name = t.markers[k];
        if (const TxDBParameter* b = positional ? nullptr : findBlob(blobs, name)) {
            const QByteArray bytes = readStream(b->Stream);
            sqlite3_bind_blob64(st, idx, bytes.constData(), bytes.size(), SQLITE_TRANSIENT);
            continue;
        }
        const TDBParameter* p = positional ? &params[std::size_t(k)] : findParam(params, name);
        if (!p || isNullValue(p->Value)) {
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
        case QMetaType::QString: {
            // The text lives in params until the statement has run: SQLite reads it in place
            // and converts it once, with no copy of ours in between.
            const QString& s = *static_cast<const QString*>(v.constData());
            // SQLite takes a leading U+FEFF of UTF-16 text for a byte-order mark and drops it;
            // such a text goes as UTF-8, which keeps it.
            if (s.isEmpty() || (s.front() != QChar(0xFEFF) && s.front() != QChar(0xFFFE))) {
                sqlite3_bind_text16(st, idx, s.constData(), int(s.size() * 2), SQLITE_STATIC);
            } else {
                const QByteArray u = s.toUtf8();
                sqlite3_bind_text64(st, idx, u.constData(), u.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
            }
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
            if (!p || isNullValue(p->Value)) continue;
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

namespace {
QString withSentence(DbFault f, const QString& text) {
    return dbFaultText(f) + QStringLiteral("\r\n") + text;
}
} // namespace

QString sqliteFailure(sqlite3* db) {
    const QString text = sqliteError(db);
    const int code = sqlite3_extended_errcode(db);
    switch (code) {
    case SQLITE_READONLY_DBMOVED: return withSentence(DbFault::FileMoved, text);
    case SQLITE_IOERR_FSTAT:
    case SQLITE_IOERR_UNLOCK:
    case SQLITE_IOERR_RDLOCK:
    case SQLITE_IOERR_LOCK:
    case SQLITE_IOERR_DELETE_NOENT: return withSentence(DbFault::FileMoved, text);
    default: break;
    }
    switch (code & 0xff) {
    case SQLITE_READONLY: return withSentence(DbFault::ReadOnly, text);
    case SQLITE_FULL: return withSentence(DbFault::DiskFull, text);
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return withSentence(DbFault::Locked, text);
    case SQLITE_TOOBIG: return withSentence(DbFault::TooLong, text);
    default: return text;
    }
}

QString pgFailure(PGconn* conn, PGresult* res) {
    const QString text = pgError(conn, res);
    const QByteArray state = res ? QByteArray(PQresultErrorField(res, PG_DIAG_SQLSTATE)) : QByteArray();
    // The source function is the same whatever language the server speaks.
    if (state == "42601" &&
        QByteArray(PQresultErrorField(res, PG_DIAG_SOURCE_FUNCTION)) == "exec_parse_message")
        return dbFaultText(DbFault::SeveralStatements);
    if (state == "53100") return withSentence(DbFault::DiskFull, text);
    if (state == "22001") return withSentence(DbFault::TooLong, text);
    if (state == "25006") return withSentence(DbFault::ReadOnly, text);
    if (state.startsWith("08") || state.startsWith("57P") || (conn && PQstatus(conn) == CONNECTION_BAD))
        return withSentence(DbFault::ServerGone, text);
    return text;
}

PGresult* pgNextResult(PGconn* c, int timeoutMs) {
    while (PQisBusy(c)) {
        pollfd p{PQsocket(c), POLLIN, 0};
        const int n = poll(&p, 1, timeoutMs);
        if (n == 0) throw PgNoReply{};
        if (n < 0 && errno == EINTR) continue;
        // A broken connection: PQgetResult reports it.
        if (n < 0 || !PQconsumeInput(c)) break;
    }
    return PQgetResult(c);
}

bool pgAlive(PGconn* c) {
    if (!c || PQstatus(c) != CONNECTION_OK) return false;
    pollfd p{PQsocket(c), POLLIN, 0};
    // Between commands the server only speaks to end the session; reading finds that out.
    if (poll(&p, 1, 0) > 0) {
        if (!PQconsumeInput(c)) return false;
        while (PGnotify* n = PQnotifies(c)) PQfreemem(n);
    }
    return PQstatus(c) == CONNECTION_OK;
}

void pgCancelDetached(PGconn* c) {
    PGcancel* cancel = c ? PQgetCancel(c) : nullptr;
    if (!cancel) return;
    // PQcancel waits for the server to hang up, which a server that hangs never does.
    std::thread([cancel] {
        char err[256];
        PQcancel(cancel, err, int(sizeof err));
        PQfreeCancel(cancel);
    }).detach();
}

qint64 parseInteger(const char* s, int len) {
    qint64 v = 0;
    std::from_chars(s, s + len, v);
    return v;
}

double parseDouble(const char* s, int len) {
    double v = 0;
    std::from_chars(s, s + len, v);
    return v;
}

} // namespace nativedb
