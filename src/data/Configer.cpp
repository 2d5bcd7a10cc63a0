/*
 * Keeps the database connection settings in the db section of the config ini file. The constructor
 * reads every field, Save writes them back together with a ready connection string, and
 * GetConnectionString picks the string for the chosen provider, fetching it over HTTP for the DIP
 * provider. Passwords, the file path and the connection string are stored scrambled through
 * readRaw and writeRaw. Server aliases go to the ConnectTo section and the last login to the Login
 * section. Every writer reloads the file first and sets a garbled one aside.
 */
#include "data/Configer.h"

#include "data/Errors.h"
#include "data/Gbk.h"
#include "data/kxHttp.h"
#include "data/kxPaths.h"
#include "data/kxUi.h"
#include "data/Scramble.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

namespace {
// Section names of the ini file; the Key constants that follow are the key names within them.
const QString Db = QStringLiteral("db");
const QString ConnectTo = QStringLiteral("ConnectTo");
const QString Login = QStringLiteral("Login");

const QString KeyServer = QStringLiteral("mssqlServer");
const QString KeyPort = QStringLiteral("mssqlPort");
const QString KeyDb = QStringLiteral("mssqlDb");
const QString KeyUser = QStringLiteral("mssqlUser");
const QString KeyPw = QStringLiteral("mssqlPw");
const QString KeyJetFile = QStringLiteral("jetfile");
const QString KeyJetUser = QStringLiteral("jetUser");
const QString KeyJetPw = QStringLiteral("jetPw");
const QString KeyDipUrl = QStringLiteral("dipUrl");
const QString KeyDipUser = QStringLiteral("dipUser");
const QString KeyProvider = QStringLiteral("providerIdx");
const QString KeyDefault = QStringLiteral("defaultCon");
const QString KeyConnStr = QStringLiteral("ConnStr");
const QString KeyLastLogin = QStringLiteral("LastLoginId");

// Scrambled values are read raw and unscrambled here; Save writes them back with writeRaw and
// ScrambleString.
QString readScrambled(const IniFile& ini, const QString& key) {
    return UnscrambleString(ini.readRaw(Db, key));
}

// Both errors name the file's path in their message.
AppError unreadable(const IniFile& ini) {
    return AppError(QStringLiteral("无法读取配置文件 %1").arg(ini.path()));
}

AppError unwritable(const IniFile& ini) {
    return AppError(QStringLiteral("无法写入配置文件 %1").arg(ini.path()));
}

// A loaded cfg.ini that is no ini file at all is copied to cfg.ini.bad (for whoever wants to look
// at it) and the change starts from an empty file instead of appending sections to the garbage.
// False when the copy cannot be made.
bool setAsideGarbage(IniFile& ini) {
    if (!ini.garbled()) return true;
    const QString bad = ini.path() + QStringLiteral(".bad");
    // QFile::copy does not overwrite, so an older .bad file is removed first. The ini is cleared
    // only after the copy succeeds, so the unreadable content is kept somewhere.
    QFile::remove(bad);
    if (!QFile::copy(ini.path(), bad)) return false;
    ini.clear();
    return true;
}
} // namespace

TConfiger::TConfiger() : ini_(ConfigFilePath()) {
    // An unreadable file leaves every field at its default, like a missing one.
    ini_.load();
    // Missing keys fall back to defaults: the port to DefaultServerPort, the provider to
    // ServerProvider and the default-connection flag to true.
    MssqlServer = ini_.readString(Db, KeyServer);
    MssqlPort = ini_.readInteger(Db, KeyPort, DefaultServerPort);
    MssqlDb = ini_.readString(Db, KeyDb);
    MssqlUser = ini_.readString(Db, KeyUser);
    MssqlPw = readScrambled(ini_, KeyPw);
    JetFile = readScrambled(ini_, KeyJetFile);
    JetUser = ini_.readString(Db, KeyJetUser);
    JetPw = readScrambled(ini_, KeyJetPw);
    DipUrl = ini_.readString(Db, KeyDipUrl);
    DipUser = ini_.readString(Db, KeyDipUser);
    ProviderIdx = ini_.readInteger(Db, KeyProvider, ServerProvider);
    DefaultCon = ini_.readBool(Db, KeyDefault, true);
    // SmartConnect is not read from the file and starts false. Save therefore writes the server
    // alias unless a caller sets it to true first, in which case the alias is deleted.
    SmartConnect = false;
}

void TConfiger::Save() {
    // Re-read first so that keys written since the dialog opened (the login name) survive.
    if (!ini_.load()) throw unreadable(ini_);
    // If the garbled file cannot be copied aside, nothing is written and unwritable is raised.
    if (!setAsideGarbage(ini_)) throw unwritable(ini_);
    ini_.writeString(Db, KeyServer, MssqlServer);
    ini_.writeInteger(Db, KeyPort, MssqlPort);
    ini_.writeString(Db, KeyDb, MssqlDb);
    ini_.writeString(Db, KeyUser, MssqlUser);
    ini_.writeRaw(Db, KeyPw, ScrambleString(MssqlPw));
    ini_.writeRaw(Db, KeyJetFile, ScrambleString(JetFile));
    ini_.writeString(Db, KeyJetUser, JetUser);
    ini_.writeRaw(Db, KeyJetPw, ScrambleString(JetPw));
    ini_.writeString(Db, KeyDipUrl, DipUrl);
    ini_.writeString(Db, KeyDipUser, DipUser);
    ini_.writeInteger(Db, KeyProvider, ProviderIdx);
    ini_.writeBool(Db, KeyDefault, DefaultCon);

    QString connStr;
    // Only the server and file providers build a string. For any other provider connStr stays
    // empty and replaces the stored string.
    if (ProviderIdx == ServerProvider) {
        connStr = ServerConnectionString(MssqlUser, MssqlPw, MssqlDb, MssqlServer);
        putAlias(ini_, MssqlServer, QString::number(MssqlPort), SmartConnect);
    } else if (ProviderIdx == FileProvider) {
        // Stored even with the default set, so that unticking it later has a string to use.
        connStr = FileConnectionString(JetPw, JetFile);
    }
    ini_.writeRaw(Db, KeyConnStr, ScrambleString(connStr));
    if (!ini_.save()) throw unwritable(ini_);
}

QString TConfiger::GetConnectionString() {
    // The file provider with the default set ignores the stored string, and DIP never reads the
    // file. Every other case reloads, so a string saved by another TConfiger is seen.
    if (ProviderIdx == FileProvider && DefaultCon) return DefaultConnectionString();
    if (ProviderIdx == DipProvider) return FetchDipConnectionString();
    ini_.load();
    return readScrambled(ini_, KeyConnStr);
}

QString TConfiger::FetchDipConnectionString() {
    // The user is appended as a query parameter as it stands; TolerantMode lets QUrl accept text
    // that is not strictly encoded.
    const QString address = QStringLiteral("%1?user=%2").arg(DipUrl, DipUser);
    const HttpResult reply = HttpGet(QUrl(address, QUrl::TolerantMode));
    if (!reply.ok) {
        ShowInfo(QStringLiteral("无法获得DIP连接信息,请检查网络是否畅通."));
        return {};
    }
    // The body is decoded from GBK. By the uses below, the five lines are the server, port, user,
    // password and database. Any other count gives an empty string with no message.
    const QStringList lines = SplitReplyLines(fromGbk(reply.body));
    if (lines.size() != 5) return {};
    try {
        RegisterServerAlias(lines[0], lines[1], false);
    } catch (const AppError&) {
        ShowInfo(QStringLiteral("无法获得DIP连接信息,请检查网络是否畅通."));
        return {};
    }
    return DipConnectionString(lines[0], lines[2], lines[3], lines[4]);
}

void TConfiger::putAlias(IniFile& ini, const QString& server, const QString& portText,
                         bool remove) {
    if (server.trimmed().isEmpty()) return;
    if (remove) {
        ini.deleteKey(ConnectTo, server);
        return;
    }
    // For example, server "db1" with port "1433" is stored as "DBMSSOCN,db1,1433", and with an
    // empty port as "DBMSSOCN,db1". The key is the server name.
    const QString data = portText.isEmpty()
                             ? QStringLiteral("DBMSSOCN,%1").arg(server)
                             : QStringLiteral("DBMSSOCN,%1,%2").arg(server, portText);
    ini.writeString(ConnectTo, server, data);
}

void TConfiger::RegisterServerAlias(const QString& server, const QString& portText, bool remove) {
    if (server.trimmed().isEmpty()) return;
    // Uses its own IniFile instance. A failed load returns quietly, while a failure to set aside
    // or save raises.
    IniFile ini(ConfigFilePath());
    if (!ini.load()) return;
    if (!setAsideGarbage(ini)) throw unwritable(ini);
    putAlias(ini, server, portText, remove);
    if (!ini.save()) throw unwritable(ini);
}

QString TConfiger::ServerConnectionString(const QString& user, const QString& password,
                                          const QString& database, const QString& server) {
    // The multi-argument arg fills %1 to %5 in order, with WorkstationId as %5.
    return QStringLiteral("Provider=SQLOLEDB.1;Persist Security Info=False;User ID=%1;"
                          "Password=%2;Initial Catalog=%3;Data Source=%4;"
                          "Use Procedure for Prepare=1;Auto Translate=True;Packet Size=4096;"
                          "Workstation ID=%5;Use Encryption for Data=False;"
                          "Tag with column collation when possible=False")
        .arg(user, password, database, server, QLatin1String(WorkstationId));
}

QString TConfiger::FileConnectionString(const QString& password, const QString& file) {
    return QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Mode = ReadWrite;"
                          "Jet OLEDB:Database Password=%1;Data Source=%2;"
                          "Persist Security Info=True")
        .arg(password, file);
}

QString TConfiger::DefaultConnectionString() {
    // The Jet password has no counterpart in SQLite; it stays for the format's sake.
    return QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%1;"
                          "Jet OLEDB:Database Password=moonrake;Persist Security Info=True")
        .arg(DefaultDatabasePath());
}

QString TConfiger::DipConnectionString(const QString& server, const QString& user,
                                       const QString& password, const QString& database) {
    return QStringLiteral("Provider=SQLOLEDB.1;Data Source=%1;User ID=%2;Password=%3;"
                          "Initial Catalog=%4;Persist Security Info=True")
        .arg(server, user, password, database);
}

QString TConfiger::LastLoginId() {
    IniFile ini(ConfigFilePath());
    // The load result is ignored, so an unreadable file reads like a missing key.
    ini.load();
    return ini.readString(Login, KeyLastLogin);
}

bool TConfiger::SetLastLoginId(const QString& loginId) {
    IniFile ini(ConfigFilePath());
    // Failure is reported by returning false rather than raising AppError.
    if (!ini.load() || !setAsideGarbage(ini)) return false;
    ini.writeString(Login, KeyLastLogin, loginId);
    return ini.save();
}

QString ReadProductBuild() {
    const QString base = QStringLiteral("Build120721");
    IniFile ini(ConfigFilePath());
    // Without a config file the base text comes back alone; otherwise the base and the publish/b
    // value are returned together in parentheses.
    if (!ini.exists()) return base;
    ini.load();
    return QStringLiteral("(%1%2)").arg(
        base, ini.readString(QStringLiteral("publish"), QStringLiteral("b")));
}

QStringList SplitReplyLines(const QString& body) {
    if (body.isEmpty()) return {};
    QStringList lines = body.split(u'\n');
    // For example, "a\r\nb\r\n" splits into "a\r", "b\r" and "". The last empty entry is dropped
    // and each "\r" is chopped, giving "a" and "b". Only one trailing empty line is removed.
    if (lines.last().isEmpty()) lines.removeLast();
    for (QString& line : lines)
        if (line.endsWith(u'\r')) line.chop(1);
    return lines;
}
