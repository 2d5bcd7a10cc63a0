/*
 * Creates a new database from SQL files compiled into the program's resources, and turns
 * PostgreSQL connection strings into QPSQL connections. loadSchema refuses a database that already
 * has tables. It splits the engine's schema file and starter.sql into statements and runs them in
 * one transaction, then rewrites option lists with CR LF and can insert the starter report
 * designs; any failure rolls everything back. createSqliteDatabase wraps this for a file path
 * under a unique connection name, and deletes the file only if it created it. parsePgConnInfo
 * reads keyword=value pairs, and addPgConnection hands the keywords it does not map itself to the
 * driver as quoted connect options.
 */
#include "db/Schema.h"

#include "data/ConnInfo.h"
#include "data/Errors.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

#include <atomic>

namespace {

// A blank driver text is replaced, so a thrown message never starts with an empty first line.
QString dbError(const QSqlError& e) {
    const QString text = e.text().trimmed();
    return text.isEmpty() ? QStringLiteral("unknown database error") : text;
}

// The failing statement follows the driver's text after a newline; inside loadSchema this
// exception triggers the rollback.
void run(QSqlDatabase& db, const QString& statement) {
    QSqlQuery q(db);
    if (!q.exec(statement)) throw AppError(dbError(q.lastError()) + u'\n' + statement);
}

// The starter lists are written one entry per line; stored lists separate lines with CR LF.
// A CRLF checkout of the file must not end up with CR CR LF, hence the first replace.
void storeListsWithCrLf(QSqlDatabase& db) {
    // Bindings follow the nesting: the inner replace turns CR LF into LF and the outer turns every
    // LF into CR LF, so "a\r\nb" and "a\nb" both end as "a\r\nb".
    const QString sql =
        QStringLiteral("update options set List = replace(replace(List, ?, ?), ?, ?)");
    QSqlQuery q(db);
    if (!q.prepare(sql)) throw AppError(dbError(q.lastError()) + u'\n' + sql);
    q.addBindValue(QStringLiteral("\r\n"));
    q.addBindValue(QStringLiteral("\n"));
    q.addBindValue(QStringLiteral("\n"));
    q.addBindValue(QStringLiteral("\r\n"));
    if (!q.exec()) throw AppError(dbError(q.lastError()) + u'\n' + sql);
}

// The designs go in as blob parameters: a literal would need each engine's own blob syntax,
// and the bytes must arrive unchanged for the designer to save them back identically.
void insertStarterDesigns(QSqlDatabase& db) {
    const QString sql =
        QStringLiteral("insert into report (Id, GrpId, Title, Fr3File) values (?, ?, ?, ?)");
    // Each design gets its own prepared query, and a failure message names the design's resource
    // file.
    for (const StarterDesign& d : starterDesigns()) {
        QSqlQuery q(db);
        if (!q.prepare(sql)) throw AppError(dbError(q.lastError()) + u'\n' + sql);
        q.addBindValue(d.id);
        // A design without a group is bound as a null int, so GrpId is stored as NULL rather than
        // 0.
        q.addBindValue(d.group ? QVariant(*d.group) : QVariant(QMetaType::fromType<int>()));
        q.addBindValue(d.title);
        q.addBindValue(schemaFileBytes(d.file));
        if (!q.exec())
            throw AppError(dbError(q.lastError()) + u'\n' + sql +
                           QStringLiteral(" (%1)").arg(d.file));
    }
}

} // namespace

// Built once on first call and returned by reference, so callers share one list for the program's
// lifetime.
const QList<StarterDesign>& starterDesigns() {
    // Group 0 is the customer window's report list; 101 to 103 are what the summary windows
    // open by id, so they belong to no list.
    static const QList<StarterDesign> designs = {
        {1, 0, QStringLiteral("客户资料卡"), QStringLiteral("reports/1-customer-card.fr3")},
        {2, 0, QStringLiteral("客户清单"), QStringLiteral("reports/2-customer-list.fr3")},
        {101, std::nullopt, QStringLiteral("安装汇总表"),
         QStringLiteral("reports/101-install-summary.fr3")},
        {102, std::nullopt, QStringLiteral("维修汇总表"),
         QStringLiteral("reports/102-repair-summary.fr3")},
        {103, std::nullopt, QStringLiteral("维修查询"),
         QStringLiteral("reports/103-repair-records.fr3")},
    };
    return designs;
}

QByteArray schemaFileBytes(const QString& name) {
    // Files live in the Qt resource tree under ":/db/"; readAll returns the bytes as stored, with
    // no newline or encoding conversion.
    QFile f(QStringLiteral(":/db/") + name);
    if (!f.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("schema file %1 is not built into this program").arg(name));
    return f.readAll();
}

QString schemaFileText(const QString& name) {
    return QString::fromUtf8(schemaFileBytes(name));
}

// Splits at semicolons outside quotes, drops "--" comments and empty statements, and trims each
// result; for example "a; -- x;\n b 'c;d';" gives "a" and "b 'c;d'".
QStringList splitSqlStatements(const QString& sql) {
    QStringList out;
    QString current;
    const qsizetype n = sql.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = sql[i];
        if (c == u'-' && i + 1 < n && sql[i + 1] == u'-') {
            // The scan stops on the newline itself, which the for loop's ++i then skips, so one
            // newline is added in place of the whole comment.
            while (i < n && sql[i] != u'\n')
                ++i;
            current += u'\n';
        } else if (c == u'\'' || c == u'"') {
            // A doubled quote inside a quoted text is simply the end and restart of the text.
            const qsizetype start = i++;
            // An unterminated quote runs to the end of the input and is copied whole, including
            // any semicolons in it.
            while (i < n && sql[i] != c)
                ++i;
            current += QStringView(sql).mid(start, i - start + 1);
        } else if (c == u';') {
            if (!current.trimmed().isEmpty()) out << current.trimmed();
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.trimmed().isEmpty()) out << current.trimmed();
    return out;
}

// SQLite's internal sqlite_ tables are left out so a fresh file counts as empty; sorting keeps
// loadSchema's error message stable.
QStringList existingTables(QSqlDatabase& db) {
    QStringList tables;
    for (const QString& t : db.tables(QSql::Tables))
        if (!t.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive)) tables << t;
    tables.sort(Qt::CaseInsensitive);
    return tables;
}

// Requires an open database with no user tables; the engine only chooses the schema file, and
// starter.sql is run for both engines.
void loadSchema(QSqlDatabase& db, SchemaEngine engine, StarterDesigns designs) {
    if (!db.isOpen()) throw AppError(QStringLiteral("the database is not open"));
    const QStringList tables = existingTables(db);
    if (!tables.isEmpty())
        throw AppError(QStringLiteral("the database already has tables (%1); nothing was changed")
                           .arg(tables.join(QLatin1String(", "))));

    const QString schemaFile = engine == SchemaEngine::SQLite
                                   ? QStringLiteral("sqlite/schema.sql")
                                   : QStringLiteral("postgres/schema.sql");
    const QStringList statements =
        splitSqlStatements(schemaFileText(schemaFile)) +
        splitSqlStatements(schemaFileText(QStringLiteral("starter.sql")));

    // Schema, starter rows, list rewrite and designs commit together or not at all.
    if (!db.transaction())
        throw AppError(QStringLiteral("cannot begin a transaction: ") + dbError(db.lastError()));
    try {
        for (const QString& s : statements)
            run(db, s);
        storeListsWithCrLf(db);
        if (designs == StarterDesigns::With) insertStarterDesigns(db);
        if (!db.commit())
            throw AppError(QStringLiteral("commit failed: ") + dbError(db.lastError()));
    } catch (...) {
        // Rolled back for any exception, not only AppError, before passing it on unchanged.
        db.rollback();
        throw;
    }
}

// Returns true on success; on failure returns false and stores the message in *error when error is
// non-null.
bool createSqliteDatabase(const QString& path, QString* error, StarterDesigns designs) {
    auto fail = [error](const QString& message) {
        if (error) *error = message;
        return false;
    };
    if (path.trimmed().isEmpty()) return fail(QStringLiteral("no database file given"));
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE")))
        return fail(QStringLiteral("the Qt SQLite driver (QSQLITE) is not installed"));

    const QFileInfo info(path);
    bool created = false;
    // An existing empty file is used as is, and created stays false, so a failed load never
    // deletes a file this call did not make.
    if (info.exists()) {
        // An empty file is an empty SQLite database; anything else may be someone's data.
        if (!info.isFile() || info.size() > 0)
            return fail(
                QStringLiteral("%1 already exists; a new database needs a new file").arg(path));
    } else {
        // Claim the name first so that two creators cannot both fill the same file.
        QFile f(path);
        // NewOnly fails if the file appeared after the exists() check, so two creators cannot both
        // claim it.
        if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return fail(QStringLiteral("cannot create %1: %2").arg(path, f.errorString()));
        created = true;
    }

    QString message;
    const QString name = uniqueConnectionName(QStringLiteral("corvane_create"));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (!db.open()) {
            message = dbError(db.lastError());
        } else {
            try {
                loadSchema(db, SchemaEngine::SQLite, designs);
            } catch (const AppError& e) {
                message = e.message();
            }
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);

    if (message.isEmpty()) return true;
    // Only a file this call created is removed, so a failed load leaves no half-filled database
    // behind.
    if (created) QFile::remove(path);
    return fail(QStringLiteral("cannot create %1: %2").arg(path, message));
}

// Later duplicates override earlier ones, except that hostaddr fills host only while host is still
// empty, so host wins in either order.
PgConnInfo parsePgConnInfo(const QString& conninfo) {
    PgConnInfo info;
    // The message names the keyword, never the string: it may hold a password.
    auto bad = [](const QString& why) { return AppError(QStringLiteral("invalid connection string: %1").arg(why)); };
    // A URI would put user and password into what a message quotes.
    if (conninfo.trimmed().startsWith(QLatin1String("postgres://")) ||
        conninfo.trimmed().startsWith(QLatin1String("postgresql://")))
        throw bad(QStringLiteral("a URI is not taken; write host=H dbname=D user=U password=W (each with \"=\")"));
    QList<std::pair<QString, QString>> pairs;
    try {
        pairs = SplitConnInfo(conninfo);
    } catch (const TConnInfoSyntax& e) {
        switch (e.kind) {
        case TConnInfoSyntax::MissingEquals: throw bad(QStringLiteral("\"=\" missing after \"%1\"").arg(e.key));
        case TConnInfoSyntax::NoKeyword: throw bad(QStringLiteral("a value without a keyword"));
        case TConnInfoSyntax::Unterminated: throw bad(QStringLiteral("unterminated quoted value of \"%1\"").arg(e.key));
        }
    }
    for (const auto& [key, value] : pairs) {
        if (key == QLatin1String("host")) {
            info.host = value;
        } else if (key == QLatin1String("hostaddr")) {
            if (info.host.isEmpty()) info.host = value;
        } else if (key == QLatin1String("port")) {
            bool ok = false;
            const int port = value.toInt(&ok);
            // Ports outside 1 to 65535 and non-numeric text are rejected; port therefore stays 0
            // only when not given.
            if (!ok || port <= 0 || port > 65535)
                throw bad(QStringLiteral("bad port \"%1\"").arg(value));
            info.port = port;
        } else if (key == QLatin1String("dbname")) {
            info.dbname = value;
        } else if (key == QLatin1String("user")) {
            info.user = value;
        } else if (key == QLatin1String("password")) {
            info.password = value;
        } else {
            // Keywords not mapped above are kept as "key=value" for addPgConnection to quote.
            info.options << key + u'=' + value;
        }
    }
    return info;
}

QSqlDatabase addPgConnection(const PgConnInfo& info, const QString& connectionName) {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connectionName);
    db.setHostName(info.host);
    // A port of 0 means none was given, so the driver's default port is kept.
    if (info.port > 0) db.setPort(info.port);
    db.setDatabaseName(info.dbname);
    db.setUserName(info.user);
    db.setPassword(info.password);
    // The driver joins the options with blanks into the client library's string, so each
    // value is quoted the way that string expects.
    QStringList options;
    for (const QString& o : info.options) {
        const qsizetype eq = o.indexOf(u'=');
        QString value = o.mid(eq + 1);
        // Backslashes are doubled before quotes are escaped, so the added escapes are not doubled
        // again; it's becomes 'it\'s'.
        value.replace(u'\\', QLatin1String("\\\\")).replace(u'\'', QLatin1String("\\'"));
        options << o.left(eq) + QLatin1String("='") + value + u'\'';
    }
    // Qt's QPSQL driver takes connect options separated by semicolons, even though it joins them
    // with blanks.
    db.setConnectOptions(options.join(u';'));
    return db;
}

QString uniqueConnectionName(const QString& prefix) {
    // The atomic counter gives distinct names across threads; the first call with "corvane_create"
    // yields "corvane_create_1".
    static std::atomic<int> counter{0};
    return QStringLiteral("%1_%2").arg(prefix).arg(++counter);
}
