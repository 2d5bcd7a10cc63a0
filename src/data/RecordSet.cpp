/*
 * Creates and frees the data layer's global database and scratch record set, and loads a SELECT's
 * rows into a MemDataSet through the engine's native handle. LoadSelect translates the SQL and
 * checks parameter names, then calls loadSqlite directly or, for the server engine, calls loadPg
 * inside db.runOnServer. Both loaders map the set's fields onto result columns by case-blind name.
 * The fields are either the declared ones or ones built from the result's column types. Rows then
 * go in through beginLoad, one appendLoadRow per row, a typed load call per non-null cell, and
 * endLoad. TRecordSet owns one MemDataSet, fills it with OpenSql, and offers record deletion and
 * joining of one column's values.
 */
#include "data/RecordSet.h"

#include "data/Errors.h"
#include "data/kxUi.h"
#include "data/NaiveDate.h"
#include "data/NativeDb_p.h"

#include <QSqlDatabase>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <cstring>

// Created by InitDataLayer and deleted by FinalizeDataLayer; null outside that span.
TRecordSet* ScratchRecordSet = nullptr;

// Calling it again keeps the existing objects, since each is created only while its pointer is
// null; a TZ that is already set is kept as it is.
void InitDataLayer() {
    // Every local date conversion (each date cell read or bound) calls tzset(), and without TZ
    // glibc then stats /etc/localtime each time: a third of an import's store went there.
    // Naming the same file in TZ makes the check a string comparison. Done before any thread.
    if (qEnvironmentVariableIsEmpty("TZ")) qputenv("TZ", ":/etc/localtime");
    if (!GlobalDatabase) GlobalDatabase = new TDatabase;
    if (!ScratchRecordSet) ScratchRecordSet = new TRecordSet;
}

// The pointers go back to null so that a later InitDataLayer builds new objects instead of keeping
// freed ones.
void FinalizeDataLayer() {
    delete GlobalDatabase;
    GlobalDatabase = nullptr;
    delete ScratchRecordSet;
    ScratchRecordSet = nullptr;
}

// ---------------------------------------------------------------------------------------------

namespace {

// The first substring found wins, so the order matters: "DATETIME" is DateTime, "INTEGER" is
// Integer, "VARCHAR(20)" is WideText and "DECIMAL(10,2)" is Float. A null declared type, as SQLite
// gives for an expression column, or one matching none of the tests is Variant.
FieldKind kindFromDeclType(const char* decl) {
    if (!decl) return FieldKind::Variant;
    const QByteArray t = QByteArray(decl).toUpper();
    if (t.contains("BOOL")) return FieldKind::Boolean;
    if (t.contains("DATE") || t.contains("TIME")) return FieldKind::DateTime;
    if (t.contains("INT")) return FieldKind::Integer;
    if (t.contains("CHAR")) return FieldKind::WideText;
    if (t.contains("TEXT") || t.contains("CLOB")) return FieldKind::LongText;
    if (t.contains("BLOB") || t.contains("BINARY")) return FieldKind::Blob;
    if (t.contains("REAL") || t.contains("FLOA") || t.contains("DOUB") || t.contains("NUM") ||
        t.contains("DEC"))
        return FieldKind::Float;
    return FieldKind::Variant;
}

// Maps the column's type OID to a field kind; any OID not listed here is read as WideText text.
FieldKind kindFromPgType(Oid oid) {
    switch (oid) {
    case 16: return FieldKind::Boolean;
    case 20:
    case 21:
    case 23:
    case 26: return FieldKind::Integer;
    case 700:
    case 701:
    case 1700: return FieldKind::Float;
    case 1082:
    case 1114:
    case 1184: return FieldKind::DateTime;
    case 17: return FieldKind::Blob;
    case 25: return FieldKind::LongText;
    default: return FieldKind::WideText;
    }
}

// Declared fields -> result column numbers; raises for a declared column the result lacks.
template <typename NameOf>
std::vector<int> mapFields(MemDataSet& ds, int ncol, NameOf nameOf) {
    std::vector<int> map(ds.fieldCount(), -1);
    for (int f = 0; f < ds.fieldCount(); ++f) {
        const QString& want = ds.field(f)->fieldName();
        // The first matching column in result order wins, so of two columns with one name only the
        // first is used; result columns that no field names are ignored.
        for (int c = 0; c < ncol; ++c)
            if (want.compare(nameOf(c), Qt::CaseInsensitive) == 0) {
                map[f] = c;
                break;
            }
        if (map[f] < 0) throw AppError(QStringLiteral("Field '%1' not found").arg(want));
    }
    return map;
}

void loadSqlite(sqlite3* h, const TranslatedSql& t, const TDBParameters& params, MemDataSet& ds,
                bool declared) {
    sqlite3_stmt* st = nullptr;
    const QByteArray text = t.text.toUtf8();
    const char* tail = nullptr;
    // On a failed prepare there is no statement yet, so nothing needs finalizing before the throw.
    if (sqlite3_prepare_v2(h, text.constData(), int(text.size()), &st, &tail) != SQLITE_OK)
        throw AppError(nativedb::sqliteFailure(h));
    // Finalizes the statement on every way out, including the throws from the checks, the binding,
    // mapFields and a failed step.
    struct Finalizer {
        sqlite3_stmt* s;
        ~Finalizer() { sqlite3_finalize(s); }
    } fin{st};
    // The tail points just past the first statement, so a second statement in the text is refused
    // before anything is bound or run.
    nativedb::checkSingleSqlite(h, tail, text.constData() + text.size());
    // No blobs are passed, which lets bindSqlite bind by position when params name the markers in
    // order.
    nativedb::bindSqlite(st, t, params, {});

    const int ncol = sqlite3_column_count(st);
    // Without declared fields the set's fields are rebuilt from this result, with kinds taken from
    // the declared column types and names from the column names.
    if (!declared) {
        ds.clearFields();
        for (int c = 0; c < ncol; ++c)
            ds.addField(kindFromDeclType(sqlite3_column_decltype(st, c)),
                        QString::fromUtf8(sqlite3_column_name(st, c)));
    }
    const std::vector<int> map =
        mapFields(ds, ncol, [&](int c) { return QString::fromUtf8(sqlite3_column_name(st, c)); });
    // Kinds are copied once so the row loop does not ask each field for its kind on every cell.
    std::vector<FieldKind> kinds;
    for (int f = 0; f < ds.fieldCount(); ++f) kinds.push_back(ds.field(f)->kind());
    const int nf = int(kinds.size());

    ds.beginLoad();
    nativedb::clearUpperVectorState();
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        ds.appendLoadRow();
        for (int f = 0; f < nf; ++f) {
            const int c = map[f];
            const int type = sqlite3_column_type(st, c);
            // A NULL cell gets no load call at all, whatever the field's kind.
            if (type == SQLITE_NULL) continue;
            switch (kinds[f]) {
            case FieldKind::Integer: ds.loadInteger(f, sqlite3_column_int64(st, c)); break;
            case FieldKind::Boolean: ds.loadBoolean(f, sqlite3_column_int64(st, c) != 0); break;
            case FieldKind::Float: ds.loadFloat(f, sqlite3_column_double(st, c)); break;
            // The cell is read as text and parsed. Text that parseNaiveMsecs rejects loads
            // nothing, and so does an integer stored in the column, since it reads as digits only.
            case FieldKind::DateTime: {
                const auto* s = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
                NaiveMsecs ms;
                if (s && parseNaiveMsecs(s, std::size_t(sqlite3_column_bytes(st, c)), &ms))
                    ds.loadDateTime(f, ms);
                break;
            }
            // The bytes are passed with their byte count rather than as a zero-ended string.
            case FieldKind::Blob: {
                const void* b = sqlite3_column_blob(st, c);
                ds.loadText(f, static_cast<const char*>(b), std::size_t(sqlite3_column_bytes(st, c)));
                break;
            }
            // The cell's own storage class picks the variant type: an integer becomes qint64, a
            // real becomes double, a blob becomes QByteArray and text becomes QString.
            case FieldKind::Variant: {
                switch (type) {
                case SQLITE_INTEGER: ds.loadVariant(f, qint64(sqlite3_column_int64(st, c))); break;
                case SQLITE_FLOAT: ds.loadVariant(f, sqlite3_column_double(st, c)); break;
                case SQLITE_BLOB: {
                    const char* b = static_cast<const char*>(sqlite3_column_blob(st, c));
                    ds.loadVariant(f, QByteArray(b, sqlite3_column_bytes(st, c)));
                    break;
                }
                default: {
                    const char* s = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
                    ds.loadVariant(f, QString::fromUtf8(s, sqlite3_column_bytes(st, c)));
                }
                }
                break;
            }
            // WideText, LongText and any other kind take the cell's UTF-8 text with its byte
            // count.
            default: {
                const char* s = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
                ds.loadText(f, s, std::size_t(sqlite3_column_bytes(st, c)));
            }
            }
        }
    }
    // Any step result other than SQLITE_DONE, an error or SQLITE_BUSY for instance, ends the load.
    // The message is read first, then the partly loaded set is closed before the throw.
    if (rc != SQLITE_DONE) {
        const QString m = nativedb::sqliteFailure(h);
        ds.close();
        throw AppError(m);
    }
    ds.endLoad();
}

// A character that is not a hex digit counts as 0.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 0;
}

// Decodes PostgreSQL's hex form, "\x" followed by two digits per byte: "\x4142" has len 6, giving
// (6-2)/2 = 2 bytes, 0x41 and 0x42. An odd last digit is dropped by the halving, and text without
// the prefix is returned unchanged.
QByteArray decodeBytea(const char* s, int len) {
    if (len >= 2 && s[0] == '\\' && s[1] == 'x') {
        QByteArray out((len - 2) / 2, Qt::Uninitialized);
        for (int i = 0; i < out.size(); ++i)
            out[i] = char(hexValue(s[2 + 2 * i]) << 4 | hexValue(s[3 + 2 * i]));
        return out;
    }
    return QByteArray(s, len);
}

void loadPg(PGconn* c, const TranslatedSql& t, const TDBParameters& params, MemDataSet& ds,
            bool declared, int timeoutMs) {
    const QByteArray text = t.text.toUtf8();
    const nativedb::PgParams p = nativedb::pgParams(t, params, {});
    nativedb::clearUpperVectorState();
    // The final 0 asks for every result in text format, which the per-kind parsing below expects.
    if (!PQsendQueryParams(c, text.constData(), int(p.values.size()), p.types.data(),
                           p.values.data(), p.lengths.data(), p.formats.data(), 0))
        throw AppError(nativedb::pgError(c, nullptr));
    // Row by row, so a million rows never sit in one client-side result as well as in ds.
    PQsetSingleRowMode(c);

    // The first error is kept while the loop goes on draining results, because libpq needs every
    // result of a command read before the connection can take another one.
    QString error;
    bool setUp = false;
    std::vector<int> map;
    std::vector<FieldKind> kinds;
    // Runs on the first result that describes rows. In single-row mode the closing zero-row
    // TUPLES_OK also carries the columns, so an empty result still sets up its fields.
    auto setUpFields = [&](PGresult* r) {
        const int ncol = PQnfields(r);
        if (!declared) {
            ds.clearFields();
            for (int k = 0; k < ncol; ++k)
                ds.addField(kindFromPgType(PQftype(r, k)), QString::fromUtf8(PQfname(r, k)));
        }
        map = mapFields(ds, ncol, [&](int k) { return QString::fromUtf8(PQfname(r, k)); });
        for (int f = 0; f < ds.fieldCount(); ++f) kinds.push_back(ds.field(f)->kind());
        ds.beginLoad();
        setUp = true;
    };

    // A silent server ends the load; the set is left closed.
    struct CloseOnThrow {
        MemDataSet& ds;
        // Disarmed only after every result has been read without error, just before endLoad. Until
        // then, a PgNoReply or the AppError below closes the set on the way out.
        bool armed = true;
        ~CloseOnThrow() {
            if (armed) ds.close();
        }
    } closer{ds};
    while (PGresult* r = nativedb::pgNextResult(c, timeoutMs)) {
        const ExecStatusType s = PQresultStatus(r);
        // Once an error is recorded, later results are only cleared.
        if (error.isEmpty()) {
            if (s == PGRES_SINGLE_TUPLE || s == PGRES_TUPLES_OK) {
                try {
                    if (!setUp) setUpFields(r);
                } catch (const AppError& e) {
                    // A declared field missing from the result is recorded instead of thrown, so
                    // the remaining results are still drained.
                    error = e.message();
                }
                if (error.isEmpty()) {
                    for (int row = 0; row < PQntuples(r); ++row) {
                        ds.appendLoadRow();
                        for (int f = 0; f < int(kinds.size()); ++f) {
                            const int k = map[f];
                            if (PQgetisnull(r, row, k)) continue;
                            const char* v = PQgetvalue(r, row, k);
                            const int len = PQgetlength(r, row, k);
                            switch (kinds[f]) {
                            case FieldKind::Integer: ds.loadInteger(f, nativedb::parseInteger(v, len)); break;
                            // The server's text form of a boolean is "t" or "f"; a leading '1' is
                            // also taken as true.
                            case FieldKind::Boolean: ds.loadBoolean(f, v[0] == 't' || v[0] == '1'); break;
                            // Never the C library's strtod: under a decimal-comma locale it
                            // stops at the point.
                            case FieldKind::Float: ds.loadFloat(f, nativedb::parseDouble(v, len)); break;
                            case FieldKind::DateTime: {
                                NaiveMsecs ms;
                                // Text that parseNaiveMsecs rejects loads nothing.
                                if (parseNaiveMsecs(v, std::size_t(len), &ms)) ds.loadDateTime(f, ms);
                                break;
                            }
                            case FieldKind::Blob: {
                                const QByteArray b = decodeBytea(v, len);
                                ds.loadText(f, b.constData(), std::size_t(b.size()));
                                break;
                            }
                            // The text format carries no storage class, so a Variant field always
                            // gets a QString.
                            case FieldKind::Variant: ds.loadVariant(f, QString::fromUtf8(v, len)); break;
                            default: ds.loadText(f, v, std::size_t(len));
                            }
                        }
                    }
                }
            } else if (s != PGRES_COMMAND_OK) {
                // COMMAND_OK is passed over; any other status records the server's failure text,
                // with the fault's sentence first when pgFailure has one.
                error = nativedb::pgFailure(c, r);
            }
        }
        PQclear(r);
    }
    // A reply that never described any columns, as from a statement that returns no rows, is an
    // error for a load.
    if (error.isEmpty() && !setUp) error = QStringLiteral("The statement returned no rows.");
    if (!error.isEmpty()) throw AppError(error);
    closer.armed = false;
    ds.endLoad();
}

} // namespace

void LoadSelect(TDatabase& db, const QString& sql, const TDBParameters& params, MemDataSet& ds,
                bool declared) {
    // With declared set, the set's own fields are kept and each must appear in the result; without
    // it, the fields are rebuilt from the result's columns.
    const TranslatedSql t = translateSql(sql, db.engine());
    nativedb::checkParamNames(t, params, {});
    if (db.engine() == DbEngine::SQLite) {
        loadSqlite(nativedb::sqliteHandle(db.sqlDatabase()), t, params, ds, declared);
    } else {
        // A SELECT is safe to repeat on a new connection.
        db.runOnServer(sql, true, [&] {
            loadPg(nativedb::pgHandle(db.sqlDatabase()), t, params, ds, declared, db.replyTimeoutMs());
        });
    }
}

// ---------------------------------------------------------------------------------------------

TRecordSet::TRecordSet() : ds_(new MemDataSet) {}

TRecordSet::~TRecordSet() { delete ds_; }

// The record set's own database is used when it has one; otherwise the global one made by
// InitDataLayer.
TDatabase* TRecordSet::database() const {
    TDatabase* db = db_ ? db_ : GlobalDatabase;
    if (!db) throw AppError(QStringLiteral("数据库连接尚未建立."));
    return db;
}

// Marks the set as declared, so every later OpenSql keeps these fields and maps them by name
// instead of taking the result's columns.
TField* TRecordSet::AddField(FieldKind kind, const QString& name, const QString& caption,
                             bool shown, int width) {
    declared_ = true;
    return ds_->addField(kind, name, caption, shown, width);
}

// Errors from opening the connection and from the parameter checks reach the caller unchanged. A
// load error is shown in the box; if the set is not active afterwards, the closed-set error is
// raised. On success it returns the number of records loaded.
int TRecordSet::OpenSql(const QString& sql, const TDBParameters& params) {
    TDatabase& db = *database();
    db.ensureOpen(); // a connection error propagates as it is, without the box
    // The previous result is closed first, so it is gone even when the checks below throw.
    ds_->close();
    sqlText_ = sql;
    {
        // The statement is translated here only for the checks, and LoadSelect translates it
        // again.
        const TranslatedSql t = translateSql(sql, db.engine());
        nativedb::checkParamNames(t, params, {}); // unwrapped, before anything runs
        nativedb::checkNoNul(sql, params);
    }
    try {
        LoadSelect(db, sql, params, *ds_, declared_);
    } catch (const DbConnectionLost&) {
        throw; // one message, complete in itself; the SQL box would only add a second
    } catch (const AppError& e) {
        ShowInfo(QStringLiteral("SQL语句错误,原文如下:\r\n") + sql +
                 QStringLiteral("\r\n\r\n错误提示:\r\n") + e.message());
    }
    if (!ds_->active()) throw AppError(QString::fromLatin1(closedSetMessage()));
    return ds_->recordCount();
}

// Removes the current record; it does nothing on a closed or empty set.
void TRecordSet::Delete() {
    if (ds_->active() && !ds_->isEmpty()) ds_->deleteRecord();
}

// Deletes the current record until none is left.
void TRecordSet::DeleteAll() {
    while (ds_->active() && !ds_->isEmpty()) ds_->deleteRecord();
}

// On a closed or empty set, or with no field, text is left untouched; otherwise it is replaced,
// not appended to. For example, values a, b and c with separator ", " give "a, b, c". The cursor
// is moved and ends at eof.
void TRecordSet::JoinFieldValues(TField* field, const QString& separator, QString& text) {
    if (!ds_->active() || ds_->isEmpty() || !field) return;
    ds_->first();
    text = field->asString();
    ds_->next();
    while (!ds_->eof()) {
        text += separator + field->asString();
        ds_->next();
    }
}
