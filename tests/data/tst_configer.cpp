// The connection settings of cfg.ini: the scrambling, defaults, saving, the connection strings,
// the server alias, the build text and the last login name.
#include "data/Configer.h"
#include "data/Errors.h"
#include "data/Gbk.h"
#include "data/IniFile.h"
#include "data/kxPaths.h"
#include "data/Scramble.h"
#include "support/FakeUi.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "support/TestFiles.h"

namespace {
QString alias(const QString& server) {
    IniFile ini(ConfigFilePath());
    ini.load();
    return ini.readString("ConnectTo", server, "<none>");
}

// The connection string expected for server "s", database "d", user "u" and password "p", the
// values that the tests below set before saving.
const QString serverString = QStringLiteral(
    "Provider=SQLOLEDB.1;Persist Security Info=False;User ID=u;Password=p;Initial Catalog=d;"
    "Data Source=s;Use Procedure for Prepare=1;Auto Translate=True;Packet Size=4096;"
    "Workstation ID=KXWS;Use Encryption for Data=False;"
    "Tag with column collation when possible=False");
} // namespace

// Every test runs in its own temporary home made in init, so ConfigFilePath names a cfg.ini that
// no other test has touched. Message boxes go to FakeUi, which the tests check through shown.
class TstConfiger : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void scrambleEmpty();
    void scrambleIsItsOwnInverse_data();
    void scrambleIsItsOwnInverse();
    void scrambleUsesKeyByPosition();

    void freshInstallDefaults();
    void loadsEveryField();
    void saveWritesEveryKeyInOrder();
    void saveKeepsOtherSections();
    void garbageSetAside_data();
    void garbageSetAside();
    void savedPasswordsReadBack_data();
    void savedPasswordsReadBack();
    void connectionString_data();
    void connectionString();
    void connectionStringReadAtEachCall();
    void serverAliasFollowsSmartConnect();
    void registerServerAlias_data();
    void registerServerAlias();
    void saveFailsLoudly();
    void productBuild_data();
    void productBuild();
    void lastLoginIdTouchesOnlyItsKey();
    void replyLines_data();
    void replyLines();

private:
    std::unique_ptr<TempHome> home_;
};

// Fails the test before it starts if the temporary home cannot be made.
void TstConfiger::init() {
    home_ = std::make_unique<TempHome>();
    QVERIFY(home_->isValid());
}

void TstConfiger::cleanup() { home_.reset(); }

// Empty input gives empty output from the byte form, the string form and the reverse.
void TstConfiger::scrambleEmpty() {
    QVERIFY(ScrambleText(QByteArray()).isEmpty());
    QVERIFY(ScrambleString(QString()).isEmpty());
    QCOMPARE(UnscrambleString(QByteArray()), QString());
}

// Covers all 256 byte values in both orders, plus 1, 10 and 11 bytes. Eleven bytes cross the
// ten-letter key, so position 11 reuses the key's second letter. The last row is GBK-encoded text.
void TstConfiger::scrambleIsItsOwnInverse_data() {
    QTest::addColumn<QByteArray>("text");
    QByteArray every;
    for (int i = 0; i < 256; ++i)
        every += char(i);
    QTest::newRow("every byte value") << every;
    QByteArray reversed(every);
    std::reverse(reversed.begin(), reversed.end());
    QTest::newRow("every byte, reversed") << reversed;
    QTest::newRow("one byte") << QByteArray("x");
    QTest::newRow("ten bytes") << QByteArray("0123456789");
    QTest::newRow("eleven bytes") << QByteArray("0123456789A");
    QTest::newRow("gbk text") << toGbk("澄屿空调客服管理系统的数据库密码");
}

void TstConfiger::scrambleIsItsOwnInverse() {
    QFETCH(QByteArray, text);
    // Scrambling keeps the length, and applying it a second time gives back the input.
    const QByteArray once = ScrambleText(text);
    QCOMPARE(once.size(), text.size());
    QVERIFY(once != text);
    QCOMPARE(ScrambleText(once), text);
}

// Byte i (from 1) is XORed with key letter (i mod 10) + 1, modulo 10.
void TstConfiger::scrambleUsesKeyByPosition() {
    // XOR with zero leaves the mask itself, so scrambling zeros exposes the mask used at every
    // position.
    const QByteArray zeros(25, '\0');
    const QByteArray masks = ScrambleText(zeros);
    auto keyMask = [](int letter) { return char(ScrambleKey[letter - 1] % 10); };
    QCOMPARE(masks.at(0), keyMask(2));  // position 1: second letter
    QCOMPARE(masks.at(8), keyMask(10)); // position 9: tenth letter
    QCOMPARE(masks.at(9), keyMask(1));  // position 10: first letter
    QCOMPARE(masks.at(10), keyMask(2)); // position 11: second letter again
    // Index j is position j + 1, so it uses key letter (j + 1) mod 10 + 1. For example, j = 19 is
    // position 20 and uses the first letter.
    for (int j = 0; j < zeros.size(); ++j) {
        QVERIFY(masks.at(j) >= 0 && masks.at(j) <= 9);
        QCOMPARE(masks.at(j), keyMask((j + 1) % 10 + 1));
    }
    QCOMPARE(QByteArray(ScrambleKey).size(), 10);
    for (char c : QByteArray(ScrambleKey))
        QVERIFY(c >= 'a' && c <= 'z');
    QCOMPARE(ScrambleText("A"), QByteArray(1, char('A' ^ keyMask(2))));
}

// With no cfg.ini present, every field takes its default and the connection string is empty.
void TstConfiger::freshInstallDefaults() {
    TConfiger c;
    QCOMPARE(c.ProviderIdx, 0);
    QCOMPARE(c.DefaultCon, true);
    QCOMPARE(c.SmartConnect, false);
    QCOMPARE(c.MssqlPort, 5432); // PostgreSQL's port for a missing key
    QVERIFY(c.MssqlServer.isEmpty() && c.MssqlDb.isEmpty() && c.MssqlUser.isEmpty());
    QVERIFY(c.MssqlPw.isEmpty() && c.JetFile.isEmpty() && c.JetUser.isEmpty());
    QVERIFY(c.JetPw.isEmpty() && c.DipUrl.isEmpty() && c.DipUser.isEmpty());
    QCOMPARE(c.GetConnectionString(), QString());
    QVERIFY(!QFile::exists(ConfigFilePath())); // reading creates nothing
}

// Plain values are written as GBK, while mssqlPw, jetfile and jetPw are written scrambled.
// smartConnect is absent from the file and reads as false.
void TstConfiger::loadsEveryField() {
    writeAll(ConfigFilePath(), "[db]\r\nmssqlServer=" + toGbk("服务器") +
                                   "\r\nmssqlPort=1433\r\nmssqlDb=crm\r\nmssqlUser=sa\r\n"
                                   "mssqlPw=" +
                                   ScrambleString("密") +
                                   "\r\njetfile=" + ScrambleString("/data/甲.db") +
                                   "\r\njetUser=admin\r\njetPw=" + ScrambleString("jp") +
                                   "\r\ndipUrl=http://h/d\r\ndipUser=u1\r\nproviderIdx=2\r\n"
                                   "defaultCon=0\r\n");
    TConfiger c;
    QCOMPARE(c.MssqlServer, QStringLiteral("服务器"));
    QCOMPARE(c.MssqlPort, 1433);
    QCOMPARE(c.MssqlDb, QStringLiteral("crm"));
    QCOMPARE(c.MssqlUser, QStringLiteral("sa"));
    QCOMPARE(c.MssqlPw, QStringLiteral("密"));
    QCOMPARE(c.JetFile, QStringLiteral("/data/甲.db"));
    QCOMPARE(c.JetUser, QStringLiteral("admin"));
    QCOMPARE(c.JetPw, QStringLiteral("jp"));
    QCOMPARE(c.DipUrl, QStringLiteral("http://h/d"));
    QCOMPARE(c.DipUser, QStringLiteral("u1"));
    QCOMPARE(c.ProviderIdx, 2);
    QCOMPARE(c.DefaultCon, false);
    QCOMPARE(c.SmartConnect, false);
}

// Checks the exact bytes: CR LF line ends, the [db] keys in a fixed order, GBK text, scrambled
// passwords, file and ConnStr, and then the ConnectTo alias. The alias is written because provider
// 0 is chosen with SmartConnect off.
void TstConfiger::saveWritesEveryKeyInOrder() {
    TConfiger c;
    c.MssqlServer = "S1";
    c.MssqlPort = 1500;
    c.MssqlDb = "客服";
    c.MssqlUser = "u";
    c.MssqlPw = "pw";
    c.JetFile = "/f.db";
    c.JetUser = "ju";
    c.JetPw = "jpw";
    c.DipUrl = "http://dip";
    c.DipUser = "du";
    c.ProviderIdx = 0;
    c.DefaultCon = false;
    c.Save();

    const QByteArray expected =
        "[db]\r\nmssqlServer=S1\r\nmssqlPort=1500\r\nmssqlDb=" + toGbk("客服") +
        "\r\nmssqlUser=u\r\nmssqlPw=" + ScrambleText("pw") +
        "\r\njetfile=" + ScrambleText("/f.db") + "\r\njetUser=ju\r\njetPw=" + ScrambleText("jpw") +
        "\r\ndipUrl=http://dip\r\ndipUser=du\r\nproviderIdx=0\r\ndefaultCon=0\r\nConnStr=" +
        ScrambleString(TConfiger::ServerConnectionString("u", "pw", "客服", "S1")) +
        "\r\n[ConnectTo]\r\nS1=DBMSSOCN,S1,1500\r\n";
    QCOMPARE(readAll(ConfigFilePath()), expected);

    // A second save over the file keeps its shape.
    c.MssqlPort = 1501;
    // The second save rewrites the existing keys in place, so only the port changes, both in
    // mssqlPort and in the alias.
    c.Save();
    QByteArray again = expected;
    again.replace("mssqlPort=1500", "mssqlPort=1501").replace("S1,1500", "S1,1501");
    QCOMPARE(readAll(ConfigFilePath()), again);
}

// The comment line and the [publish] section before [db] come back byte for byte. The LastLoginId
// set after the object was built survives Save.
void TstConfiger::saveKeepsOtherSections() {
    const QByteArray head = "; hand-written\r\n[publish]\r\nb=SP1\r\nurl=http://x\r\n";
    writeAll(ConfigFilePath(), head + "[db]\r\nmssqlPort=7\r\n[Login]\r\nLastLoginId=sa\r\n");
    TConfiger c;
    TConfiger::SetLastLoginId("li"); // written while the dialog is open
    c.ProviderIdx = 2;
    c.Save();
    const QByteArray bytes = readAll(ConfigFilePath());
    // mssqlPort was already in the file and keeps its place. The keys that were missing follow it
    // in save order.
    QVERIFY(bytes.startsWith(head + "[db]\r\nmssqlPort=7\r\nmssqlServer=\r\n"));
    // ConnStr is empty because provider 2 with no address gives an empty connection string.
    QVERIFY(bytes.endsWith("ConnStr=\r\n[Login]\r\nLastLoginId=li\r\n"));
    QCOMPARE(TConfiger::LastLoginId(), QStringLiteral("li"));
}

// A cfg.ini that is no ini file at all is kept beside as cfg.ini.bad, and the settings go into a
// clean file instead of being appended to the garbage.
void TstConfiger::garbageSetAside_data() {
    // (i * 7919) % 251 + 1 yields bytes from 1 to 251, never NUL. Swapping '[' for '(' means no
    // section header can appear by chance.
    QTest::addColumn<QByteArray>("garbage");
    QByteArray binary;
    for (int i = 0; i < 600; ++i) binary += char((i * 7919) % 251 + 1);
    binary.replace('[', '(');
    QTest::newRow("binary") << binary;
    QTest::newRow("text without sections") << QByteArray("hello world\r\nnot=an ini file\r\n");
    QTest::newRow("NUL bytes") << QByteArray("\0\0\0\0\0\0", 6);
}

void TstConfiger::garbageSetAside() {
    QFETCH(QByteArray, garbage);
    writeAll(ConfigFilePath(), garbage);
    // An older .bad copy already exists, and the new garbage replaces it.
    writeAll(ConfigFilePath() + ".bad", "an older one");
    TConfiger c;
    c.MssqlServer = "srv";
    c.MssqlDb = "db1";
    c.ProviderIdx = 0;
    c.Save();
    QCOMPARE(readAll(ConfigFilePath() + ".bad"), garbage);
    const QByteArray bytes = readAll(ConfigFilePath());
    QVERIFY2(bytes.startsWith("[db]\r\nmssqlServer=srv\r\n"), bytes.left(80).constData());
    // The first five garbage bytes are nowhere in the new file, so nothing was appended to the
    // garbage.
    QVERIFY(!bytes.contains(garbage.left(5)));
    TConfiger back;
    QCOMPARE(back.MssqlServer, QStringLiteral("srv"));
    QCOMPARE(back.MssqlDb, QStringLiteral("db1"));
    // The clean file is an ordinary one now: the next save keeps it and the .bad copy.
    back.MssqlDb = "db2";
    back.Save();
    QCOMPARE(readAll(ConfigFilePath() + ".bad"), garbage);
    QCOMPARE(TConfiger().MssqlDb, QStringLiteral("db2"));
}

// Covers ASCII, Chinese, a value longer than the ten-letter key, tabs and blanks, and the empty
// string.
void TstConfiger::savedPasswordsReadBack_data() {
    QTest::addColumn<QString>("secret");
    QTest::newRow("ascii") << "s3cret!";
    QTest::newRow("chinese") << "密码一二三";
    QTest::newRow("long") << "abcdefghijklmnopqrstuvwxyz0123456789";
    QTest::newRow("tab and blanks") << " \t a\tb\t ";
    QTest::newRow("empty") << "";
}

void TstConfiger::savedPasswordsReadBack() {
    QFETCH(QString, secret);
    {
        TConfiger c;
        c.MssqlPw = secret;
        c.JetPw = secret + "j";
        c.JetFile = "/文件/" + secret;
        c.Save();
    }
    IniFile ini(ConfigFilePath());
    QVERIFY(ini.load());
    QCOMPARE(UnscrambleString(ini.readRaw("db", "mssqlPw")), secret);
    // An empty secret is skipped here because it scrambles to empty bytes, as scrambleEmpty shows.
    if (!secret.isEmpty()) QVERIFY(ini.readRaw("db", "mssqlPw") != toGbk(secret));
    TConfiger back;
    QCOMPARE(back.MssqlPw, secret);
    QCOMPARE(back.JetPw, secret + "j");
    QCOMPARE(back.JetFile, "/文件/" + secret);
}

// expected is what GetConnectionString returns, stored is the unscrambled ConnStr after Save, and
// boxes is the number of messages shown.
void TstConfiger::connectionString_data() {
    QTest::addColumn<int>("provider");
    QTest::addColumn<bool>("defaultCon");
    QTest::addColumn<QString>("expected"); // %1 = the default database file
    QTest::addColumn<QString>("stored");   // ConnStr in the file
    QTest::addColumn<int>("boxes");

    const QString defaultDb =
        QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%1;"
                       "Jet OLEDB:Database Password=moonrake;Persist Security Info=True");
    const QString file = QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Mode = ReadWrite;"
                                        "Jet OLEDB:Database Password=jp;Data Source=/x/f.db;"
                                        "Persist Security Info=True");
    QTest::newRow("server") << 0 << true << serverString << serverString << 0;
    // The file provider stores its own string even while the default is in use.
    QTest::newRow("file, default") << 1 << true << defaultDb << file << 0;
    QTest::newRow("file, own") << 1 << false << file << file << 0;
    // Provider 2 with no address gives an empty string and exactly one message box.
    QTest::newRow("dip, no address") << 2 << true << QString() << QString() << 1;
    // An index outside the known providers gives an empty string with no message.
    QTest::newRow("unknown provider") << 7 << true << QString() << QString() << 0;
}

void TstConfiger::connectionString() {
    QFETCH(int, provider);
    QFETCH(bool, defaultCon);
    QFETCH(QString, expected);
    QFETCH(QString, stored);
    QFETCH(int, boxes);
    // Fills in the default database file path before the comparison.
    expected.replace("%1", DefaultDatabasePath());

    FakeUi ui;
    TConfiger c;
    c.MssqlServer = "s";
    c.MssqlDb = "d";
    c.MssqlUser = "u";
    c.MssqlPw = "p";
    c.JetFile = "/x/f.db";
    c.JetPw = "jp";
    c.ProviderIdx = provider;
    c.DefaultCon = defaultCon;
    c.Save();
    QCOMPARE(c.GetConnectionString(), expected);
    QCOMPARE(ui.shown.size(), boxes);
    if (boxes) QCOMPARE(ui.shown[0].text, "\r\n无法获得DIP连接信息,请检查网络是否畅通.\t");

    IniFile ini(ConfigFilePath());
    QVERIFY(ini.load());
    QCOMPARE(UnscrambleString(ini.readRaw("db", "ConnStr")), stored);
}

// A save by another settings object is seen by the next request.
void TstConfiger::connectionStringReadAtEachCall() {
    // asked is built before editor saves and still returns the new string, so the value is not
    // cached when the object is constructed.
    TConfiger asked;
    QCOMPARE(asked.GetConnectionString(), QString());
    TConfiger editor;
    editor.MssqlServer = "s";
    editor.MssqlDb = "d";
    editor.MssqlUser = "u";
    editor.MssqlPw = "p";
    editor.Save();
    QCOMPARE(asked.GetConnectionString(), serverString);
}

// With provider 0, Save writes the alias when SmartConnect is off and removes it when SmartConnect
// is on.
void TstConfiger::serverAliasFollowsSmartConnect() {
    TConfiger c;
    c.MssqlServer = "S1";
    c.MssqlPort = 1500;
    c.Save();
    QCOMPARE(alias("S1"), QStringLiteral("DBMSSOCN,S1,1500"));
    c.SmartConnect = true;
    c.Save();
    QCOMPARE(alias("S1"), QStringLiteral("<none>"));
    // Other providers leave the alias alone.
    c.SmartConnect = false;
    c.Save();
    // With provider 1, the alias written by the previous provider-0 save stays, even with
    // SmartConnect on.
    c.ProviderIdx = 1;
    c.SmartConnect = true;
    c.Save();
    QCOMPARE(alias("S1"), QStringLiteral("DBMSSOCN,S1,1500"));
}

void TstConfiger::registerServerAlias_data() {
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("expected");
    QTest::newRow("with port") << "S1"
                               << "1500"
                               << "DBMSSOCN,S1,1500";
    // An empty port drops both the last comma and the port.
    QTest::newRow("without port") << "S1"
                                  << ""
                                  << "DBMSSOCN,S1";
    QTest::newRow("address") << "10.0.0.5"
                             << "5432"
                             << "DBMSSOCN,10.0.0.5,5432";
    QTest::newRow("chinese name") << "服务器"
                                  << "1"
                                  << "DBMSSOCN,服务器,1";
}

void TstConfiger::registerServerAlias() {
    QFETCH(QString, server);
    QFETCH(QString, port);
    QFETCH(QString, expected);
    // The Login section is there to show that registering an alias leaves it untouched.
    writeAll(ConfigFilePath(), "[Login]\r\nLastLoginId=sa\r\n");
    TConfiger::RegisterServerAlias(server, port, false);
    QCOMPARE(alias(server), expected);
    QCOMPARE(TConfiger::LastLoginId(), QStringLiteral("sa"));
    // The connection layer resolves the name through that value.
    IniFile ini(ConfigFilePath());
    QVERIFY(ini.load());
    QCOMPARE(ini.readString("ConnectTo", server), expected);
    // Passing true removes the key but leaves an empty [ConnectTo] header, as the exact bytes
    // show.
    TConfiger::RegisterServerAlias(server, port, true);
    QCOMPARE(alias(server), QStringLiteral("<none>"));
    QCOMPARE(readAll(ConfigFilePath()), QByteArray("[Login]\r\nLastLoginId=sa\r\n[ConnectTo]\r\n"));
}

void TstConfiger::saveFailsLoudly() {
    // A folder in the file's place can be neither read nor replaced.
    QVERIFY(QDir(home_->path()).mkdir("cfg.ini"));
    TConfiger c;
    QVERIFY_THROWS_EXCEPTION(AppError, c.Save());
    TConfiger::RegisterServerAlias("S1", "1", false); // cannot open: nothing happens
    // SetLastLoginId reports the failure through its return value rather than an exception.
    QVERIFY(!TConfiger::SetLastLoginId("sa"));
    QVERIFY(QFileInfo(ConfigFilePath()).isDir());

    // A folder that does not exist cannot take the file.
    qputenv("CORVANE_HOME", home_->filePath("missing").toLocal8Bit());
    // With the home folder pointing at a folder that does not exist, both Save and
    // RegisterServerAlias throw AppError.
    TConfiger d;
    QVERIFY_THROWS_EXCEPTION(AppError, d.Save());
    QVERIFY_THROWS_EXCEPTION(AppError, TConfiger::RegisterServerAlias("S1", "1", false));
}

void TstConfiger::productBuild_data() {
    // With no file, the text is bare. With any file, it is wrapped in parentheses, and a non-empty
    // b value is appended inside them.
    QTest::addColumn<QByteArray>("file"); // null: no cfg.ini
    QTest::addColumn<QString>("expected");
    QTest::newRow("no cfg.ini") << QByteArray() << "Build120721";
    QTest::newRow("b=SP1") << QByteArray("[publish]\r\nb=SP1\r\n") << "(Build120721SP1)";
    QTest::newRow("empty b") << QByteArray("[publish]\r\nb=\r\n") << "(Build120721)";
    QTest::newRow("no b") << QByteArray("[db]\r\nproviderIdx=1\r\n") << "(Build120721)";
    QTest::newRow("empty file") << QByteArray("") << "(Build120721)";
}

void TstConfiger::productBuild() {
    QFETCH(QByteArray, file);
    QFETCH(QString, expected);
    // QByteArray("") is not null, so the empty-file row still writes a file and gets the
    // parenthesised form.
    if (!file.isNull()) writeAll(ConfigFilePath(), file);
    QCOMPARE(ReadProductBuild(), expected);
}

// The file mixes scrambled control bytes, a comment line and an unrelated key. Setting LastLoginId
// rewrites only that value in GBK and leaves every other byte as it was.
void TstConfiger::lastLoginIdTouchesOnlyItsKey() {
    QCOMPARE(TConfiger::LastLoginId(), QString());
    const QByteArray file = "[db]\r\nmssqlPw=" + ScrambleText("\x03\t\x03") +
                            "\r\n; note\r\n[Login]\r\nLastLoginId=sa\r\nother=1\r\n";
    writeAll(ConfigFilePath(), file);
    QCOMPARE(TConfiger::LastLoginId(), QStringLiteral("sa"));
    QVERIFY(TConfiger::SetLastLoginId("操作员"));
    QCOMPARE(TConfiger::LastLoginId(), QStringLiteral("操作员"));
    QByteArray expected = file;
    expected.replace("LastLoginId=sa", "LastLoginId=" + toGbk("操作员"));
    QCOMPARE(readAll(ConfigFilePath()), expected);
}

// LF and CR LF both split lines, and a single final break adds no empty line. "a\n\n" still keeps
// one blank line, and an empty body gives no lines at all.
void TstConfiger::replyLines_data() {
    QTest::addColumn<QString>("body");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("empty") << "" << QStringList();
    QTest::newRow("one, no break") << "a" << QStringList({"a"});
    QTest::newRow("five LF, final break") << "a\nb\nc\nd\ne\n"
                                          << QStringList({"a", "b", "c", "d", "e"});
    QTest::newRow("five CR LF") << "a\r\nb\r\nc\r\nd\r\ne"
                                << QStringList({"a", "b", "c", "d", "e"});
    QTest::newRow("blank last line") << "a\n\n" << QStringList({"a", ""});
    QTest::newRow("blank inside") << "a\r\n\r\nb" << QStringList({"a", "", "b"});
}

void TstConfiger::replyLines() {
    QFETCH(QString, body);
    QFETCH(QStringList, lines);
    QCOMPARE(SplitReplyLines(body), lines);
}

// Runs without a GUI application. Message boxes are recorded by FakeUi instead of being shown.
QTEST_GUILESS_MAIN(TstConfiger)
#include "tst_configer.moc"
