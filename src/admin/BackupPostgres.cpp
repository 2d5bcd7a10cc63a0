// The PostgreSQL half of backup and restore: pg_dump -Fc into a file written under a temporary
// name, pg_restore --clean in one transaction after the file was checked to be a dump of this
// program's tables. The connection's credentials go to the tools through their environment,
// never on a command line that other users of the machine can read.
#include "admin/Backup.h"
#include "admin/Backup_p.h"

#include "data/ConnInfo.h"
#include "data/Database.h"
#include "data/Errors.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <sys/prctl.h>

namespace backupengine {

namespace {

// Keywords that only tune the connection and have no environment variable; the tools work as
// well without them.
const QSet<QString>& tuningOnly() {
    static const QSet<QString> keys = {
        QStringLiteral("keepalives"),          QStringLiteral("keepalives_idle"),
        QStringLiteral("keepalives_interval"), QStringLiteral("keepalives_count"),
        QStringLiteral("tcp_user_timeout"),    QStringLiteral("fallback_application_name"),
    };
    return keys;
}

QString findTool(const QString& name) {
    const QString exe = QStandardPaths::findExecutable(name);
    if (exe.isEmpty())
        throw AppError(
            QStringLiteral("找不到 PostgreSQL 的 %1 程序, 请先安装 postgresql-client.").arg(name));
    return exe;
}

QProcessEnvironment toolEnvironment(const PgParams& params, const QString& appName) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (auto it = params.cbegin(); it != params.cend(); ++it) {
        const QString var = pgEnvVar(it.key());
        if (!var.isEmpty()) env.insert(var, it.value());
    }
    // Without an explicit connect_timeout the tools get the program's own connection timeout, so
    // an unreachable server makes them give up after that many seconds. PGAPPNAME is written after
    // the loop, so it replaces any application_name from the connection string.
    if (!params.contains(QStringLiteral("connect_timeout")))
        env.insert(QStringLiteral("PGCONNECT_TIMEOUT"),
                   QString::number(TDatabase::ConnectionTimeoutSec));
    // The restore's session is found by this name in pg_stat_activity.
    env.insert(QStringLiteral("PGAPPNAME"), appName);
    return env;
}

// Builds "prefix-pid-n". For example, the third call in process 4321 with prefix "x" gives
// "x-4321-3". The atomic counter keeps names distinct across calls and threads in one process, and
// the pid keeps them distinct across processes. The restore relies on this when it looks its
// session up by application name.
QString uniqueName(const char* prefix) {
    static std::atomic<int> counter{0};
    return QStringLiteral("%1-%2-%3")
        .arg(QLatin1String(prefix))
        .arg(QCoreApplication::applicationPid())
        .arg(++counter);
}

// Keeps only the tail of a tool's stderr for messages. The text is decoded in the local 8-bit
// encoding, trimmed and split on LF. For 25 lines with lines = 20, the first 5 are dropped and the
// rest are joined with CRLF, like the other messages here.
QString lastLines(const QByteArray& text, int lines) {
    QStringList all = QString::fromLocal8Bit(text).trimmed().split(u'\n');
    if (all.size() > lines) all = all.mid(all.size() - lines);
    return all.join(QStringLiteral("\r\n"));
}

// The tools die with the program: a killed program leaves no pg_dump writing on, and no
// pg_restore whose transaction could still commit.
void tieToProgram(QProcess& p) {
    // The modifier runs in the child between fork and exec, so the death signal is set on the tool
    // itself. SIGKILL cannot be caught, so the tool gets no chance to finish its work.
    p.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
}

// Result of runWithInput. ok is true only for a normal exit with code 0. When the tool could not
// be started, err holds QProcess's error text instead and out stays empty.
struct ToolOutput {
    bool ok = false;
    QByteArray out;
    QByteArray err;
};

// Runs a tool to its end with the file on its standard input (it reads it from there, so no
// path is ever interpreted by the tool).
ToolOutput runWithInput(const QString& exe, const QStringList& args, const QProcessEnvironment& env,
                        const QString& input) {
    QProcess p;
    tieToProgram(p);
    p.setProcessEnvironment(env);
    p.setStandardInputFile(input);
    p.start(exe, args);
    ToolOutput r;
    if (!p.waitForStarted()) {
        r.err = p.errorString().toLocal8Bit();
        return r;
    }
    // Waits with no time limit, and both streams are read only after the tool has exited.
    p.waitForFinished(-1);
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    // A crash or a kill counts as failure even if the exit code happens to be 0.
    r.ok = p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    return r;
}

// How far a child has read its standard input (Linux /proc), -1 when unknown.
qint64 inputPosition(qint64 pid) {
    // The kernel's info for descriptor 0 of the child has a "pos:" line with the current file
    // offset, e.g. "pos:\t1048576" gives 1048576. If the file cannot be opened (process gone, no
    // permission) or has no such line, the result is -1.
    QFile f(QStringLiteral("/proc/%1/fdinfo/0").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("pos:")) return line.mid(4).trimmed().toLongLong();
    return -1;
}

// Names are lowercased because checkToc lowercases the names it reads from the listing, so
// matching ignores case.
QSet<QString> ourTableNames() {
    QSet<QString> names;
    for (const TableDef& t : programTables())
        names.insert(t.name.toLower());
    return names;
}

// A sequence counts as ours when its name begins with one of our table names plus an underscore,
// e.g. "orders_id_seq" for table "orders".
bool isOurSequence(const QString& name, const QSet<QString>& ours) {
    for (const QString& t : ours)
        if (name.startsWith(t + u'_')) return true;
    return false;
}

// The restore's own session, watched from a second connection: when it waits longer than the
// program waits for a lock (another desk's open transaction on our tables), it is cancelled
// instead of waiting for ever. Without that connection the restore simply runs unwatched.
class LockWatch {
public:
    // Opens a separate Qt SQL connection, under its own unique connection name, with the same
    // host, port, database, user, password and sslmode. The host falls back to hostaddr when only
    // that was given. A failed open only leaves ok_ false.
    LockWatch(const PgParams& p, const QString& appName)
        : app_(appName), name_(uniqueName("corvane-watch")) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name_);
        db.setHostName(p.value(QStringLiteral("host"), p.value(QStringLiteral("hostaddr"))));
        if (p.contains(QStringLiteral("port"))) db.setPort(p.value(QStringLiteral("port")).toInt());
        db.setDatabaseName(p.value(QStringLiteral("dbname")));
        db.setUserName(p.value(QStringLiteral("user")));
        db.setPassword(p.value(QStringLiteral("password")));
        // The watch's connect timeout is fixed at 10 seconds, whatever the connection string says.
        QStringList options{QStringLiteral("connect_timeout=10")};
        if (p.contains(QStringLiteral("sslmode")))
            options << QStringLiteral("sslmode=") + p.value(QStringLiteral("sslmode"));
        db.setConnectOptions(options.join(u';'));
        ok_ = db.open();
    }
    // The QSqlDatabase handle lives in an inner scope so that no copy of it exists when
    // removeDatabase is called, which Qt needs to drop the connection without warnings.
    ~LockWatch() {
        {
            QSqlDatabase db = QSqlDatabase::database(name_, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(name_);
    }
    bool ok() const { return ok_; }
    // Seconds the restore's current statement has waited for a lock; 0 when it is not waiting.
    double lockWaitSeconds() {
        QSqlQuery q(QSqlDatabase::database(name_, false));
        // Returns the longest wait among sessions with the restore's application name that are
        // blocked on a lock, measured from the start of their current statement. coalesce turns
        // "no such session" into 0.
        q.prepare(QStringLiteral(
            "select coalesce(max(extract(epoch from clock_timestamp() - query_start)), 0) "
            "from pg_stat_activity where application_name = ? and wait_event_type = 'Lock'"));
        q.addBindValue(app_);
        // A failed query reads as 0, so a broken watch connection never triggers a cancel.
        if (!q.exec() || !q.next()) return 0;
        return q.value(0).toDouble();
    }
    void cancel() {
        // Asks the server to cancel the current statement of every session with the restore's
        // name. The result is not checked; the outcome shows up as pg_restore's failing exit.
        QSqlQuery q(QSqlDatabase::database(name_, false));
        q.prepare(QStringLiteral(
            "select pg_cancel_backend(pid) from pg_stat_activity where application_name = ?"));
        q.addBindValue(app_);
        q.exec();
    }

private:
    QString app_;
    QString name_;
    bool ok_ = false;
};

// Reads the file's first 16 bytes through checkBackupSource and refuses the file before any tool
// runs. An SQLite file gets its own message; anything else that does not look like a pg_dump
// archive gets the general one.
void checkDumpFile(const QString& source) {
    QByteArray head;
    checkBackupSource(source, 16, &head);
    if (looksLikeSqlite(head))
        throw AppError(
            QStringLiteral("这是 SQLite 数据库文件, 不能恢复到 PostgreSQL 数据库: %1").arg(source));
    if (!looksLikePgDump(head))
        throw AppError(
            QStringLiteral("这不是本程序的数据库备份文件 (它不是 pg_dump 的备份): %1").arg(source));
}

} // namespace

// Reads pg_restore --list: entries "id; tableoid oid TYPE schema name owner". Returns what is
// wrong for a restore into this program's database, or an empty text.
QString checkToc(const QString& listing) {
    // The order matters because kinds are matched by prefix. "TABLE DATA" must precede "TABLE",
    // "SEQUENCE OWNED BY" and "SEQUENCE SET" must precede "SEQUENCE", and "FK CONSTRAINT" must
    // precede "CONSTRAINT". Otherwise "TABLE DATA public orders" would be read as a TABLE whose
    // schema is "DATA" and rejected.
    static const QStringList kinds = {
        QStringLiteral("TABLE DATA"),    QStringLiteral("SEQUENCE OWNED BY"),
        QStringLiteral("SEQUENCE SET"),  QStringLiteral("SEQUENCE"),
        QStringLiteral("TABLE"),         QStringLiteral("DEFAULT"),
        QStringLiteral("FK CONSTRAINT"), QStringLiteral("CONSTRAINT"),
        QStringLiteral("INDEX"),         QStringLiteral("COMMENT"),
        QStringLiteral("ACL"),           QStringLiteral("SCHEMA"),
    };
    const QSet<QString> ours = ourTableNames();
    // tables and data collect the lowercased names of our tables that have a TABLE entry and a
    // TABLE DATA entry. foreign collects every entry that is not accepted.
    QSet<QString> tables, data;
    QStringList foreign;
    for (QString line : listing.split(u'\n')) {
        line = line.trimmed();
        // Blank lines and pg_restore's ";" comment lines, such as its header, are skipped.
        if (line.isEmpty() || line.startsWith(u';')) continue;
        // Without a ";", indexOf gives -1 and the whole line is tokenized.
        const qsizetype semi = line.indexOf(u';');
        QStringList t = line.mid(semi + 1).split(u' ', Qt::SkipEmptyParts);
        // An entry with fewer than three tokens cannot hold two ids and a type, so it is reported
        // as foreign rather than ignored.
        if (t.size() < 3) {
            foreign << line;
            continue;
        }
        // For example, "215; 1259 16390 TABLE public orders app" leaves "TABLE public orders app":
        // kind TABLE, schema public, name orders.
        t = t.mid(2); // the two object ids
        const QString rest = t.join(u' ');
        QString kind;
        for (const QString& k : kinds)
            if (rest.startsWith(k + u' ')) {
                kind = k;
                break;
            }
        if (kind.isEmpty()) {
            foreign << rest;
            continue;
        }
        const QStringList after = rest.mid(kind.size() + 1).split(u' ', Qt::SkipEmptyParts);
        const QString schema = after.value(0);
        const QString name = after.value(1).toLower();
        // For COMMENT and ACL the second and third words form the tag. In "COMMENT public TABLE
        // orders app", tagFirst is TABLE and tagSecond is orders. tagFirst keeps its case and is
        // compared to upper-case words; tagSecond is lowercased.
        const QString tagFirst = after.value(1);
        const QString tagSecond = after.value(2).toLower();
        bool fine = false;
        if (kind == QLatin1String("TABLE") || kind == QLatin1String("TABLE DATA")) {
            fine = schema == QLatin1String("public") && ours.contains(name);
            if (fine) (kind == QLatin1String("TABLE") ? tables : data).insert(name);
        } else if (kind.startsWith(QLatin1String("SEQUENCE"))) {
            fine = schema == QLatin1String("public") && isOurSequence(name, ours);
        } else if (kind == QLatin1String("DEFAULT") || kind.endsWith(QLatin1String("CONSTRAINT"))) {
            fine = schema == QLatin1String("public") && ours.contains(name);
        } else if (kind == QLatin1String("INDEX")) {
            // An index is accepted on its schema alone; its table is not among the fields read
            // here.
            fine = schema == QLatin1String("public"); // on a table of the dump, checked above
        } else if (kind == QLatin1String("SCHEMA")) {
            fine = name == QLatin1String("public");
        } else { // COMMENT, ACL: "TABLE x", "COLUMN x.y", "SCHEMA public"
            // Any other tag, such as a comment on a function, leaves fine false and is reported.
            if (tagFirst == QLatin1String("SCHEMA"))
                fine = tagSecond == QLatin1String("public");
            else if (tagFirst == QLatin1String("TABLE"))
                fine = ours.contains(tagSecond);
            else if (tagFirst == QLatin1String("COLUMN"))
                fine = ours.contains(tagSecond.section(u'.', 0, 0));
        }
        if (!fine) foreign << rest;
    }
    if (!foreign.isEmpty()) {
        // At most eight foreign entries are quoted, plus "..." when there were more. For example,
        // 11 entries show 8 lines and then "...".
        QStringList shown = foreign.mid(0, 8);
        if (foreign.size() > shown.size()) shown << QStringLiteral("...");
        return QStringLiteral("备份中有本程序之外的对象, 恢复会把它们也放进数据库:\r\n%1")
            .arg(shown.join(QStringLiteral("\r\n")));
    }
    // Only tables whose definition is in the dump are checked for data; a table missing altogether
    // is not reported here.
    QStringList noData;
    for (const TableDef& t : programTables())
        if (tables.contains(t.name.toLower()) && !data.contains(t.name.toLower())) noData << t.name;
    if (!noData.isEmpty())
        return QStringLiteral("备份中只有表的结构, 没有这些表的数据: %1.")
            .arg(noData.join(QStringLiteral(", ")));
    return QString();
}

// Tables and their columns from the CREATE TABLE statements of pg_restore --schema-only.
QMap<QString, QStringList> dumpedColumns(const QString& ddl) {
    // Matches the opening line of a table definition as pg_restore prints it, e.g. "CREATE TABLE
    // public.orders (" captures orders. A quoted name loses its quotes, and the captured name
    // keeps its case, unlike in checkToc.
    static const QRegularExpression create(
        QStringLiteral("^CREATE TABLE (?:public\\.)?\"?([^\"\\s(]+)\"? \\($"));
    QMap<QString, QStringList> tables;
    QString current;
    for (const QString& raw : ddl.split(u'\n')) {
        const QString line = raw.trimmed();
        // Two states. Outside a table, lines are only tested against the pattern; inside one,
        // every line until one starting with ")" names a column.
        if (current.isEmpty()) {
            const QRegularExpressionMatch m = create.match(line);
            if (m.hasMatch()) {
                current = m.captured(1);
                tables.insert(current, {});
            }
            continue;
        }
        if (line.startsWith(u')')) {
            current.clear();
            continue;
        }
        // Table-level constraints inside the parentheses are not columns.
        if (line.startsWith(QLatin1String("CONSTRAINT "))) continue;
        // The first word is the column, e.g. "id integer NOT NULL," gives id. A quoted name is cut
        // at its closing quote, so "\"order\" integer," gives order.
        QString column = line.section(u' ', 0, 0);
        if (column.startsWith(u'"')) column = line.mid(1).section(u'"', 0, 0);
        tables[current] << column;
    }
    return tables;
}


// Maps a libpq keyword to the environment variable the tools read. An unknown keyword gives an
// empty string, which parseConnInfo treats as an unknown parameter and toolEnvironment as nothing
// to pass.
QString pgEnvVar(const QString& keyword) {
    static const QMap<QString, QString> vars = {
        {QStringLiteral("host"), QStringLiteral("PGHOST")},
        {QStringLiteral("hostaddr"), QStringLiteral("PGHOSTADDR")},
        {QStringLiteral("port"), QStringLiteral("PGPORT")},
        {QStringLiteral("dbname"), QStringLiteral("PGDATABASE")},
        {QStringLiteral("user"), QStringLiteral("PGUSER")},
        {QStringLiteral("password"), QStringLiteral("PGPASSWORD")},
        {QStringLiteral("passfile"), QStringLiteral("PGPASSFILE")},
        {QStringLiteral("channel_binding"), QStringLiteral("PGCHANNELBINDING")},
        {QStringLiteral("connect_timeout"), QStringLiteral("PGCONNECT_TIMEOUT")},
        {QStringLiteral("client_encoding"), QStringLiteral("PGCLIENTENCODING")},
        {QStringLiteral("options"), QStringLiteral("PGOPTIONS")},
        {QStringLiteral("application_name"), QStringLiteral("PGAPPNAME")},
        {QStringLiteral("sslmode"), QStringLiteral("PGSSLMODE")},
        {QStringLiteral("requiressl"), QStringLiteral("PGREQUIRESSL")},
        {QStringLiteral("sslcompression"), QStringLiteral("PGSSLCOMPRESSION")},
        {QStringLiteral("sslcert"), QStringLiteral("PGSSLCERT")},
        {QStringLiteral("sslkey"), QStringLiteral("PGSSLKEY")},
        {QStringLiteral("sslrootcert"), QStringLiteral("PGSSLROOTCERT")},
        {QStringLiteral("sslcrl"), QStringLiteral("PGSSLCRL")},
        {QStringLiteral("sslcrldir"), QStringLiteral("PGSSLCRLDIR")},
        {QStringLiteral("sslsni"), QStringLiteral("PGSSLSNI")},
        {QStringLiteral("requirepeer"), QStringLiteral("PGREQUIREPEER")},
        {QStringLiteral("ssl_min_protocol_version"), QStringLiteral("PGSSLMINPROTOCOLVERSION")},
        {QStringLiteral("ssl_max_protocol_version"), QStringLiteral("PGSSLMAXPROTOCOLVERSION")},
        {QStringLiteral("gssencmode"), QStringLiteral("PGGSSENCMODE")},
        {QStringLiteral("krbsrvname"), QStringLiteral("PGKRBSRVNAME")},
        {QStringLiteral("gsslib"), QStringLiteral("PGGSSLIB")},
        {QStringLiteral("service"), QStringLiteral("PGSERVICE")},
        {QStringLiteral("target_session_attrs"), QStringLiteral("PGTARGETSESSIONATTRS")},
    };
    return vars.value(keyword);
}

// Accepts only the keyword=value form. URIs are refused, and syntax errors from SplitConnInfo
// become messages naming at most the keyword. Tuning-only keys are dropped, and any other keyword
// without an environment variable is an error, since it could not reach the tools.
PgParams parseConnInfo(const QString& conninfo) {
    // Messages never quote the string: it may hold a password.
    auto bad = [](const QString& why) {
        return AppError(QStringLiteral("PostgreSQL 连接串有误: %1").arg(why));
    };
    const QString& s = conninfo;
    // The test runs on trimmed text, so leading blanks do not let a URI slip through to the
    // keyword parser.
    if (s.trimmed().startsWith(QLatin1String("postgres://")) ||
        s.trimmed().startsWith(QLatin1String("postgresql://")))
        throw bad(
            QStringLiteral("请写成 host=... port=... dbname=... user=... password=... 的形式"));
    PgParams params;
    QList<std::pair<QString, QString>> pairs;
    try {
        pairs = SplitConnInfo(s);
    } catch (const TConnInfoSyntax& e) {
        switch (e.kind) {
        case TConnInfoSyntax::MissingEquals: throw bad(QStringLiteral("\"%1\" 后面缺少 \"=\"").arg(e.key));
        case TConnInfoSyntax::NoKeyword: throw bad(QStringLiteral("有一个值前面没有参数名"));
        case TConnInfoSyntax::Unterminated: throw bad(QStringLiteral("参数 %1 的引号没有结束").arg(e.key));
        }
    }
    for (const auto& [key, value] : pairs) {
        if (tuningOnly().contains(key)) continue;
        if (pgEnvVar(key).isEmpty()) throw bad(QStringLiteral("不认识的参数 \"%1\"").arg(key));
        params.insert(key, value);
    }
    return params;
}

// Runs pg_dump with its output redirected into a PartFile's temporary path and polls it for
// progress and cancel. The file is committed to the target name only after a clean exit with
// non-empty output.
void backupPostgres(const PgParams& params, const QString& target,
                    const TBackupProgress& progress) {
    checkBackupTarget(target, QString());
    const QString exe = findTool(QStringLiteral("pg_dump"));
    PartFile part(target, QStringLiteral("备份文件"));
    // The PartFile's own descriptor is closed, because QProcess opens the path itself for the
    // child's standard output.
    part.closeFd();

    QProcess p;
    tieToProgram(p);
    p.setProcessEnvironment(toolEnvironment(params, uniqueName("corvane-backup")));
    p.setStandardInputFile(QProcess::nullDevice());
    // The dump goes to standard output, redirected into the file: no path on the command line.
    p.setStandardOutputFile(part.path(), QIODevice::Truncate);
    // --no-password makes pg_dump fail instead of prompting when a password is needed and the
    // environment does not supply one. Without a database argument it connects to the database in
    // PGDATABASE.
    p.start(exe, {QStringLiteral("--format=custom"), QStringLiteral("--no-password")});
    if (!p.waitForStarted())
        throw AppError(QStringLiteral("pg_dump 没能启动: %1").arg(p.errorString()));
    // Kills the tool and waits until it is gone before the abort is thrown, so no child outlives
    // the call.
    auto cancelled = [&p] {
        p.kill();
        p.waitForFinished(-1);
        return SilentAbort();
    };
    // A first report with total 0 lets the caller cancel before any output exists.
    if (progress && !progress(0, 0)) throw cancelled();
    // waitForFinished returns false both on timeout and when the process has already stopped, so
    // the state test is what ends the loop after exit.
    while (!p.waitForFinished(200) && p.state() != QProcess::NotRunning) {
        // The size of the dump is not known in advance: total 0.
        if (progress && !progress(QFileInfo(part.path()).size(), 0)) throw cancelled();
    }
    const QByteArray err = p.readAllStandardError();
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        // Recognized wording on stderr is turned into ENOSPC or EIO for part.failWrite before the
        // general message with the last 20 lines of stderr.
        if (err.contains("No space left on device")) part.failWrite(ENOSPC);
        if (err.contains("could not write")) part.failWrite(EIO);
        throw AppError(
            QStringLiteral("备份失败, pg_dump 的提示如下:\r\n%1").arg(lastLines(err, 20)));
    }
    // An exit code of 0 with an empty file still counts as failure, so an empty backup never
    // replaces the target.
    if (QFileInfo(part.path()).size() == 0)
        throw AppError(QStringLiteral("备份失败, pg_dump 没有写出任何内容."));
    part.commit();
}

// Checks the file three ways before touching the database: its header, its table of contents
// (checkToc), and the columns of its table definitions (missingSchemaText). Only then does it run
// pg_restore, watched for lock waits and reporting how far it has read the file.
void restorePostgres(const PgParams& params, const QString& source,
                     const TBackupProgress& progress) {
    checkDumpFile(source);
    const QString exe = findTool(QStringLiteral("pg_restore"));
    const QString appName = uniqueName("corvane-restore");
    const QProcessEnvironment env = toolEnvironment(params, appName);

    const ToolOutput list = runWithInput(exe, {QStringLiteral("--list")}, env, source);
    if (!list.ok)
        throw AppError(
            QStringLiteral("备份文件不完整或已损坏, 读不出其中的内容, 不能用来恢复: %1\r\n%2")
                .arg(source, lastLines(list.err, 5)));
    QString problem = checkToc(QString::fromUtf8(list.out));
    // The schema-only run is skipped when the TOC already fails, so only the first problem found
    // is reported.
    if (problem.isEmpty()) {
        const ToolOutput ddl = runWithInput(
            exe, {QStringLiteral("--schema-only"), QStringLiteral("--file=-")}, env, source);
        if (!ddl.ok)
            throw AppError(
                QStringLiteral("备份文件不完整或已损坏, 读不出其中的表, 不能用来恢复: %1\r\n%2")
                    .arg(source, lastLines(ddl.err, 5)));
        problem = missingSchemaText(dumpedColumns(QString::fromUtf8(ddl.out)));
    }
    if (!problem.isEmpty())
        throw AppError(QStringLiteral("这不是本程序的数据库备份, 不能用来恢复: %1\r\n%2")
                           .arg(source, problem));

    // The file size is the progress total; pg_restore's read offset is reported against it.
    const qint64 size = QFileInfo(source).size();
    // Created with the same appName that PGAPPNAME gives the restore, so lockWaitSeconds and
    // cancel reach that session.
    LockWatch watch(params, appName);
    QProcess p;
    tieToProgram(p);
    p.setProcessEnvironment(env);
    p.setStandardInputFile(source);
    // "-d" with an empty name: the tool connects with what the environment says (PGDATABASE).
    // One transaction: a restore that fails anywhere leaves the database as it was.
    p.start(exe, {QStringLiteral("--clean"), QStringLiteral("--if-exists"),
                  QStringLiteral("--single-transaction"), QStringLiteral("--no-owner"),
                  QStringLiteral("--no-privileges"), QStringLiteral("--no-password"),
                  QStringLiteral("-d"), QString()});
    if (!p.waitForStarted())
        throw AppError(QStringLiteral("pg_restore 没能启动: %1").arg(p.errorString()));
    auto cancelled = [&p] {
        p.kill();
        p.waitForFinished(-1);
        return SilentAbort();
    };
    if (progress && !progress(0, size)) throw cancelled();
    // stuck is set once a cancel has been sent. From then on the watch is not queried again, and a
    // failing exit is reported as a lock conflict.
    bool stuck = false;
    QElapsedTimer sinceLook;
    sinceLook.start();
    while (!p.waitForFinished(200) && p.state() != QProcess::NotRunning) {
        if (progress) {
            // -1 becomes 0 and an offset past the size is clamped to it, so the reported value
            // stays within 0..size.
            const qint64 at = inputPosition(p.processId());
            if (!progress(at < 0 ? 0 : std::min(at, size), size)) throw cancelled();
        }
        // The lock query runs at most once a second, however often the loop polls.
        if (watch.ok() && !stuck && sinceLook.elapsed() >= 1000) {
            sinceLook.restart();
            // A statement that has waited longer than TDatabase::LockWaitSec seconds is cancelled
            // at the next check, about one second later at most.
            if (watch.lockWaitSeconds() > TDatabase::LockWaitSec) {
                stuck = true;
                watch.cancel();
            }
        }
    }
    const QByteArray err = p.readAllStandardError();
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        // With --single-transaction the cancelled statement aborts the whole transaction, which is
        // why the message can say the database is unchanged.
        if (stuck)
            throw AppError(
                QStringLiteral("数据库正被其他连接使用 (有没有结束的事务占着本程序的表), "
                               "恢复没有进行, 数据库没有改变. 请让其他电脑退出本程序后再恢复."));
        // pg_restore's words for a file that ends early or whose data does not unpack.
        const bool damaged = err.contains("end of file") || err.contains("could not read") ||
                             err.contains("uncompress") || err.contains("corrupt");
        const QString why = damaged ? QStringLiteral("备份文件不完整或已损坏, ") : QString();
        throw AppError(QStringLiteral("%1恢复失败, 数据库没有改变. pg_restore 的提示如下:\r\n%2")
                           .arg(why, lastLines(err, 20)));
    }
    // The final report's return value is ignored, since pg_restore has already finished and there
    // is nothing left to cancel.
    if (progress) progress(size, size);
}

} // namespace backupengine
