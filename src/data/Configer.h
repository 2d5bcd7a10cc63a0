#pragma once
// The connection settings kept in section db of cfg.ini, and the connection strings made from
// them. The OLE DB strings are kept as the configuration format; the connection layer maps
// the Jet provider to the SQLite file and SQLOLEDB to the PostgreSQL server.
#include "data/IniFile.h"

#include <QString>

class TConfiger {
public:
    enum Provider { ServerProvider = 0, FileProvider = 1, DipProvider = 2 };

    // The server port for a missing or unreadable mssqlPort. Files written by the program always
    // hold the port, so 1433 in an old file stays 1433; a fresh install gets PostgreSQL's port
    // so that it reaches a local server without editing.
    static constexpr int DefaultServerPort = 5432;
    // The fixed workstation name of the server connection string.
    static constexpr const char* WorkstationId = "KXWS";

    // Loads every field from cfg.ini (scrambled keys unscrambled); SmartConnect starts false.
    TConfiger();

    QString MssqlServer;
    int MssqlPort = DefaultServerPort;
    QString MssqlDb;
    QString MssqlUser;
    QString MssqlPw; // plain in memory, scrambled in the file
    bool SmartConnect = false;
    QString JetFile; // plain in memory, scrambled in the file
    QString JetUser;
    QString JetPw; // plain in memory, scrambled in the file
    QString DipUrl;
    QString DipUser;
    int ProviderIdx = ServerProvider;
    bool DefaultCon = true;

    // Writes every db key, the connection string (ConnStr) and, for the server provider, the
    // server alias, in one rewrite of cfg.ini that keeps all other sections. AppError when the
    // file cannot be read or written.
    void Save();
    // Provider 1 with the default: the default database file; provider 2: the DIP look-up;
    // otherwise ConnStr as last saved (read from the file at each call; empty when never saved).
    QString GetConnectionString();
    // GET <DipUrl>?user=<DipUser>; a reply of five lines (server, port, login, password,
    // database) registers the alias for server and port and gives the DIP string. Any other
    // number of lines gives an empty string silently; a failed request shows a message.
    QString FetchDipConnectionString();
    // Writes "DBMSSOCN,server,port" ("DBMSSOCN,server" for an empty port) under the server's
    // name in section ConnectTo, or removes that value. Nothing happens for an empty server name
    // or an unreadable cfg.ini; AppError when the file cannot be written.
    static void RegisterServerAlias(const QString& server, const QString& portText, bool remove);

    // The connection-string templates, filled.
    static QString ServerConnectionString(const QString& user, const QString& password,
                                          const QString& database, const QString& server);
    static QString FileConnectionString(const QString& password, const QString& file);
    static QString DefaultConnectionString();
    static QString DipConnectionString(const QString& server, const QString& user,
                                       const QString& password, const QString& database);

    // Section Login, key LastLoginId. Writing changes only that key; false when cfg.ini cannot be
    // read or written.
    static QString LastLoginId();
    static bool SetLastLoginId(const QString& loginId);

private:
    static void putAlias(IniFile& ini, const QString& server, const QString& portText, bool remove);

    IniFile ini_;
};

// "(Build120721<b>)" with key b of section publish when cfg.ini exists, else "Build120721".
QString ReadProductBuild();

// The lines of a text reply: split at LF with a CR before it dropped; a final line break ends
// the last line rather than starting an empty one.
QStringList SplitReplyLines(const QString& body);
