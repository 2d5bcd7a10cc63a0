// The cfg.ini reader and writer: byte-exact values, Windows lookup rules, robustness against
// damaged files, and the escape for values that hold line breaks.
#include "data/Gbk.h"
#include "data/IniFile.h"
#include "data/Scramble.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include "support/TestFiles.h"

namespace {
// Builds the 256 bytes 0 to 255 in order, including NUL, CR, LF and the 0x10 byte the escape uses.
QByteArray allBytes() {
    QByteArray b;
    for (int i = 0; i < 256; ++i)
        b += char(i);
    return b;
}
} // namespace

class TstIni : public QObject {
    Q_OBJECT
private slots:
    void init();

    void roundTripsEveryKind();
    void readsExistingFile_data();
    void readsExistingFile();
    void integersAndBooleans_data();
    void integersAndBooleans();
    void namesIgnoreCase();
    void damagedFilesLoad_data();
    void damagedFilesLoad();
    void loadNeverWrites();
    void missingAndUnreadableFiles();
    void saveKeepsEverythingElse();
    void newKeysJoinTheirSection();
    void lineBreakStyleKept_data();
    void lineBreakStyleKept();
    void trailingBareCrKept_data();
    void trailingBareCrKept();
    void awkwardValuesRoundTrip_data();
    void awkwardValuesRoundTrip();
    void ordinaryValuesStoredAsIs();
    void scrambledSecretsSurvive();
    void deleteKeyRemovesEveryCopy();
    void unstorableNamesRefused_data();
    void unstorableNamesRefused();

private:
    // A fresh folder for each test. init does not create cfg.ini, so tests that never call
    // writeAll start with a missing file.
    std::unique_ptr<QTemporaryDir> dir_;
    QString path_;
};

void TstIni::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    path_ = dir_->filePath(QStringLiteral("cfg.ini"));
}

// Writes one value of each kind into a new file, checks some bytes on disk, then reloads and reads
// every value back.
void TstIni::roundTripsEveryKind() {
    {
        // The writer lives in its own scope and is gone before the file is read, so the reader
        // sees only what save put on disk.
        IniFile ini(path_);
        QVERIFY(ini.load());
        // Text is stored as GBK bytes, as the startsWith check on the raw file shows.
        QVERIFY(ini.writeString("db", "mssqlServer", "服务器一号"));
        QVERIFY(ini.writeInteger("db", "mssqlPort", 1500));
        QVERIFY(ini.writeInteger("db", "negative", -42));
        // false is stored as the digit 0, as the byte check shows.
        QVERIFY(ini.writeBool("db", "defaultCon", false));
        QVERIFY(ini.writeBool("db", "yes", true));
        // QByteArrayLiteral keeps the embedded NUL, which a plain C string would cut off. The
        // bytes 0x81 and 0xff must be written without any conversion.
        QVERIFY(ini.writeRaw("db", "raw", QByteArrayLiteral("\x81\xff\x00 x")));
        // A null string still creates the key with an empty value. hasKey tells it apart from a
        // missing key, and readString returns the empty value, not the default.
        QVERIFY(ini.writeString("db", "empty", QString()));
        QVERIFY(ini.writeString("Login", "LastLoginId", "张三"));
        QVERIFY(ini.writeString("publish", "b", "SP1"));
        QVERIFY(ini.save());
    }
    const QByteArray bytes = readAll(path_);
    // In a new file, the first header starts at byte 0, lines end in CR LF, and keys follow in the
    // order they were first written.
    QVERIFY(bytes.startsWith("[db]\r\nmssqlServer=" + toGbk("服务器一号") + "\r\n"));
    QVERIFY(bytes.contains("\r\nmssqlPort=1500\r\n"));
    QVERIFY(bytes.contains("\r\ndefaultCon=0\r\n"));

    IniFile ini(path_);
    QVERIFY(ini.load());
    QCOMPARE(ini.readString("db", "mssqlServer"), QStringLiteral("服务器一号"));
    QCOMPARE(ini.readInteger("db", "mssqlPort", 0), 1500);
    QCOMPARE(ini.readInteger("db", "negative", 0), -42);
    QCOMPARE(ini.readBool("db", "defaultCon", true), false);
    QCOMPARE(ini.readBool("db", "yes", false), true);
    QCOMPARE(ini.readRaw("db", "raw"), QByteArrayLiteral("\x81\xff\x00 x"));
    QVERIFY(ini.hasKey("db", "empty"));
    QCOMPARE(ini.readString("db", "empty", "def"), QString());
    QCOMPARE(ini.readString("Login", "LastLoginId"), QStringLiteral("张三"));
    QCOMPARE(ini.readString("publish", "b"), QStringLiteral("SP1"));
    // Sections and keys come back in file order, not sorted.
    QCOMPARE(ini.sections(), QStringList({"db", "Login", "publish"}));
    QCOMPARE(ini.keys("db"), QStringList({"mssqlServer", "mssqlPort", "negative", "defaultCon",
                                          "yes", "raw", "empty"}));
}

void TstIni::readsExistingFile_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QByteArray>("expected"); // null = missing (default)

    // One file full of unusual lines. Each data row reads a single key from it.
    const QByteArray file = "; comment=not a key\r\n"
                            "top=outside any section\r\n"
                            "[db]\r\n"
                            "  spaced key  =  value kept with its blanks  \r\n"
                            "eq=a=b=c\r\n"
                            "semi=x;y ; z\r\n"
                            "lfonly=v\n"
                            "lonecr=a\rb\r\n"
                            "novalue=\r\n"
                            "just some words\r\n"
                            "=no key\r\n"
                            " [ publish ] trailing\r\n"
                            "b=SP1\r\n"
                            "[db]\r\n"
                            "late=in a second db section\r\n"
                            "last=no line break";
    // A null QByteArray() means the key must be missing. An empty "" is a key that is present with
    // an empty value.
    auto row = [&](const char* name, const char* s, const char* k, QByteArray v) {
        QTest::newRow(name) << file << QString(s) << QString(k) << v;
    };
    // Blanks around the key name are trimmed, while the value keeps its own.
    row("blanks kept in value", "db", "spaced key", "  value kept with its blanks  ");
    // Only the first '=' splits key from value.
    row("first = splits", "db", "eq", "a=b=c");
    // ';' starts a comment only at the start of a line, so inside a value it is kept.
    row("semicolon in value", "db", "semi", "x;y ; z");
    row("LF line", "db", "lfonly", "v");
    // A CR not followed by LF stays in the value, so only LF ends a line. A CR just before the LF
    // is dropped.
    row("lone CR kept", "db", "lonecr", "a\rb");
    row("empty value", "db", "novalue", "");
    // The header " [ publish ] trailing" reads as publish: blanks around the name are trimmed and
    // text after ']' is ignored.
    row("trimmed header", "publish", "b", "SP1");
    // A section name seen twice makes one section, so keys from both parts read under db.
    row("second section of same name", "db", "late", "in a second db section");
    row("last line without break", "db", "last", "no line break");
    // Keys before the first header belong to no section and cannot be read, not even with an empty
    // section name.
    row("key outside sections", "", "top", QByteArray());
    row("comment is no key", "db", "; comment", QByteArray());
    row("line without =", "db", "just some words", QByteArray());
    row("missing key", "db", "nothing", QByteArray());
    row("missing section", "none", "b", QByteArray());
}

void TstIni::readsExistingFile() {
    QFETCH(QByteArray, file);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QByteArray, expected);
    writeAll(path_, file);
    IniFile ini(path_);
    QVERIFY(ini.load());
    // For a missing key, hasKey is false and readRaw returns the default passed in.
    if (expected.isNull()) {
        QVERIFY(!ini.hasKey(section, key));
        QCOMPARE(ini.readRaw(section, key, "dflt"), QByteArray("dflt"));
    } else {
        QVERIFY(ini.hasKey(section, key));
        QCOMPARE(ini.readRaw(section, key, "dflt"), expected);
    }
}

void TstIni::integersAndBooleans_data() {
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<int>("integer");  // read with default 77
    QTest::addColumn<bool>("boolean"); // read with default true

    QTest::newRow("decimal") << QByteArray("1433") << 1433 << true;
    // Blanks around a number are tolerated.
    QTest::newRow("blanks") << QByteArray(" 12 ") << 12 << true;
    QTest::newRow("sign") << QByteArray("-3") << -3 << true;
    QTest::newRow("zero") << QByteArray("0") << 0 << false;
    // Booleans follow the integer: 0 is false and any other number is true. A value that is not a
    // number gives the default.
    QTest::newRow("two is true") << QByteArray("2") << 2 << true;
    QTest::newRow("word") << QByteArray("abc") << 77 << true;
    // The whole value must be a number, so "12abc" does not read as 12.
    QTest::newRow("trailing junk") << QByteArray("12abc") << 77 << true;
    QTest::newRow("empty") << QByteArray("") << 77 << true;
    // 99999999999 does not fit in an int, so the default comes back instead of a wrapped number.
    QTest::newRow("too big") << QByteArray("99999999999") << 77 << true;
    // A GBK character that stands for a number is still not read as one.
    QTest::newRow("gbk") << toGbk("五") << 77 << true;
}

void TstIni::integersAndBooleans() {
    QFETCH(QByteArray, value);
    QFETCH(int, integer);
    QFETCH(bool, boolean);
    writeAll(path_, "[s]\r\nk=" + value + "\r\n");
    IniFile ini(path_);
    QVERIFY(ini.load());
    QCOMPARE(ini.readInteger("s", "k", 77), integer);
    QCOMPARE(ini.readBool("s", "k", true), boolean);
    // A missing key gives the default for both integers and booleans.
    QCOMPARE(ini.readInteger("s", "absent", 77), 77);
    QCOMPARE(ini.readBool("s", "absent", false), false);
}

// Section and key names match without regard to case, and a write replaces the value of the
// existing key in place.
void TstIni::namesIgnoreCase() {
    writeAll(path_, "[DB]\r\nMSSQLSERVER=s1\r\n");
    IniFile ini(path_);
    QVERIFY(ini.load());
    QCOMPARE(ini.readString("db", "mssqlServer"), QStringLiteral("s1"));
    QVERIFY(ini.writeString("Db", "MssqlServer", "s2"));
    QVERIFY(ini.save());
    // The spelling in the file stays; only the value changes.
    QCOMPARE(readAll(path_), QByteArray("[DB]\r\nMSSQLSERVER=s2\r\n"));
}

void TstIni::damagedFilesLoad_data() {
    QTest::addColumn<QByteArray>("file");

    // A fixed seed makes the random rows the same on every run, so a failure can be repeated.
    QRandomGenerator gen(20120721);
    QByteArray noise(8192, '\0');
    for (auto& c : noise)
        c = char(gen.bounded(256));
    QByteArray dense; // random picks of the bytes the parser cares about
    // The bytes the parser reacts to: brackets, '=', ';', CR, LF, blank, tab, the 0x10 escape
    // byte, the GBK lead byte 0x81 and plain letters.
    const QByteArray special = "[]=;\r\n \t\x10\x81 ab";
    for (int i = 0; i < 8192; ++i)
        dense += special.at(gen.bounded(int(special.size())));

    QTest::newRow("random bytes") << noise;
    QTest::newRow("random structure") << dense;
    // Keys outside any section are not read, so mssqlPort gives the default.
    QTest::newRow("no sections") << QByteArray("a=1\r\nb=2\r\nmssqlPort=9\r\n");
    // With a duplicate key, the first one wins, giving 1500.
    QTest::newRow("duplicate keys") << QByteArray("[db]\r\nmssqlPort=1500\r\nmssqlPort=9\r\n");
    QTest::newRow("no = at all") << QByteArray("[db]\r\nmssqlPort 1500\r\nhello\r\n");
    // A header with no ']' does not open db, so the key after it is not found.
    QTest::newRow("unclosed header") << QByteArray("[db\r\nmssqlPort=9\r\n");
    QTest::newRow("only line breaks") << QByteArray("\r\n\n\r\r\n\n");
    QTest::newRow("nul bytes") << QByteArrayLiteral("[db]\0\r\nmss\0qlPort=1\0\r\n");
    QTest::newRow("empty") << QByteArray("");
}

// Whatever the bytes, loading succeeds, unreadable keys give the defaults, and an unchanged save
// writes the very same bytes back.
void TstIni::damagedFilesLoad() {
    QFETCH(QByteArray, file);
    writeAll(path_, file);
    IniFile ini(path_);
    QVERIFY(ini.load());
    // Reads every key the parser found, to show that none of them breaks a read. The values are
    // ignored.
    for (const QString& s : ini.sections())
        for (const QString& k : ini.keys(s))
            (void)ini.readString(s, k);
    const int port = ini.readInteger("db", "mssqlPort", 5432);
    if (QTest::currentDataTag() == QLatin1String("duplicate keys")) QCOMPARE(port, 1500);
    if (QTest::currentDataTag() == QLatin1String("no sections") ||
        QTest::currentDataTag() == QLatin1String("no = at all") ||
        QTest::currentDataTag() == QLatin1String("unclosed header"))
        QCOMPARE(port, 5432);
    // contents() holds the loaded bytes exactly, so a save with nothing changed writes identical
    // bytes.
    QCOMPARE(ini.contents(), file);
    QVERIFY(ini.save());
    QCOMPARE(readAll(path_), file);

    // Writing into a damaged file still gives a readable key.
    QVERIFY(ini.writeString("db", "mssqlServer", "甲"));
    QVERIFY(ini.save());
    // A new reader must find the key, so the added lines cannot have merged into the damaged lines
    // before them.
    IniFile again(path_);
    QVERIFY(again.load());
    QCOMPARE(again.readString("db", "mssqlServer"), QStringLiteral("甲"));
}

void TstIni::loadNeverWrites() {
    // Mixes LF and CR LF endings, a bad integer, a blank line and a line without '='.
    const QByteArray file = "[db]\nmssqlPort=abc\n\n[x]\r\nk\r\n";
    writeAll(path_, file);
    // The file is left writable on purpose, so that its unchanged bytes and time show that load
    // and an in-memory write store nothing.
    QFile::setPermissions(path_, QFile::ReadOwner | QFile::WriteOwner);
    const QDateTime before = QFileInfo(path_).lastModified();
    {
        IniFile ini(path_);
        QVERIFY(ini.load());
        QVERIFY(ini.writeString("db", "mssqlServer", "changed in memory only"));
        QCOMPARE(ini.readInteger("db", "mssqlPort", 1), 1);
        QVERIFY(ini.load()); // reloading drops the unsaved change
        QVERIFY(!ini.hasKey("db", "mssqlServer"));
    }
    QCOMPARE(readAll(path_), file);
    // An unchanged modification time shows the file was not written at all, not even with the same
    // bytes.
    QCOMPARE(QFileInfo(path_).lastModified(), before);
}

void TstIni::missingAndUnreadableFiles() {
    // A missing file loads as empty, and loading creates nothing on disk.
    IniFile missing(path_);
    QVERIFY(!missing.exists());
    QVERIFY(missing.load());
    QVERIFY(missing.sections().isEmpty());
    QCOMPARE(missing.readString("db", "x", "d"), QStringLiteral("d"));
    QVERIFY(!QFile::exists(path_));

    // A folder where the file should be cannot be read, and is never replaced.
    QVERIFY(QDir(dir_->path()).mkdir("cfg.ini"));
    IniFile folder(path_);
    QVERIFY(folder.exists());
    // A folder at the path makes load fail, yet reads still return their defaults.
    QVERIFY(!folder.load());
    QCOMPARE(folder.readInteger("db", "x", 3), 3);
    // The in-memory write is not checked. save fails and the folder stays in place.
    folder.writeString("db", "x", "y");
    QVERIFY(!folder.save());
    QVERIFY(QFileInfo(path_).isDir());

    // When parent folders are missing, load succeeds as empty and the write is accepted, but save
    // fails because it does not create folders.
    IniFile nowhere(dir_->filePath("no/such/folder/cfg.ini"));
    QVERIFY(nowhere.load());
    QVERIFY(nowhere.writeString("db", "x", "y"));
    QVERIFY(!nowhere.save());
}

void TstIni::saveKeepsEverythingElse() {
    // Comments, blank lines, an unknown section and its key order must all survive a save that
    // changes one value.
    const QByteArray file = "; settings of the program\r\n"
                            "[unknown]\r\n"
                            "zeta=1\r\n"
                            "alpha=2\r\n"
                            "\r\n"
                            "[db]\r\n"
                            "; the server\r\n"
                            "mssqlServer=old\r\n"
                            "custom=keep me\r\n"
                            "\r\n"
                            "[Login]\r\n"
                            "LastLoginId=sa\r\n";
    writeAll(path_, file);
    IniFile ini(path_);
    QVERIFY(ini.load());
    QVERIFY(ini.writeString("db", "mssqlServer", "new"));
    QVERIFY(ini.save());
    QByteArray expected = file;
    expected.replace("mssqlServer=old", "mssqlServer=new");
    // The file may differ from the original only in that one value.
    QCOMPARE(readAll(path_), expected);
}

void TstIni::newKeysJoinTheirSection() {
    // The last line of the file has no line break.
    writeAll(path_, "[db]\r\na=1\r\n\r\n; about login\r\n[Login]\r\nx=1");
    IniFile ini(path_);
    QVERIFY(ini.load());
    QVERIFY(ini.writeString("db", "b", "2"));
    QVERIFY(ini.writeString("Login", "y", "2"));
    QVERIFY(ini.writeString("ConnectTo", "S1", "DBMSSOCN,S1,1500"));
    QVERIFY(ini.save());
    // A new key goes right after the last key of its section, before the blank line and comment
    // that come ahead of the next header. "x=1" gets a line break before "y=2" follows it. A new
    // section is added at the end.
    QCOMPARE(readAll(path_), QByteArray("[db]\r\na=1\r\nb=2\r\n\r\n; about login\r\n[Login]\r\n"
                                        "x=1\r\ny=2\r\n[ConnectTo]\r\nS1=DBMSSOCN,S1,1500\r\n"));
}

void TstIni::lineBreakStyleKept_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("expected");
    // Added lines follow the file's own line-break style, and a new file uses CR LF.
    QTest::newRow("LF file") << QByteArray("[db]\na=1\n") << QByteArray("[db]\na=1\nb=2\n");
    QTest::newRow("CR LF file") << QByteArray("[db]\r\na=1\r\n")
                                << QByteArray("[db]\r\na=1\r\nb=2\r\n");
    QTest::newRow("new file") << QByteArray() << QByteArray("[db]\r\nb=2\r\n");
}

void TstIni::lineBreakStyleKept() {
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, expected);
    // A null file means nothing is written, so the "new file" row starts with no cfg.ini.
    if (!file.isNull()) writeAll(path_, file);
    IniFile ini(path_);
    QVERIFY(ini.load());
    QVERIFY(ini.writeString("db", "b", "2"));
    QVERIFY(ini.save());
    QCOMPARE(readAll(path_), expected);
}

// A value another program left ending in a bare CR on the file's last line keeps it when a line
// is written after it, whatever line breaks the file uses.
void TstIni::trailingBareCrKept_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("section"); // where the new key goes
    // Each file ends in "a=1\r" with no LF after it.
    QTest::newRow("LF file, same section") << QByteArray("[db]\na=1\r") << "db";
    QTest::newRow("LF file, new section") << QByteArray("[db]\na=1\r") << "Login";
    QTest::newRow("CR LF file, same section") << QByteArray("[db]\r\na=1\r") << "db";
}

void TstIni::trailingBareCrKept() {
    QFETCH(QByteArray, file);
    QFETCH(QString, section);
    writeAll(path_, file);
    {
        IniFile ini(path_);
        QVERIFY(ini.load());
        // The bare CR belongs to the value when read.
        QCOMPARE(ini.readRaw("db", "a"), QByteArray("1\r"));
        QVERIFY(ini.writeString(section, "b", "2"));
        QVERIFY(ini.save());
    }
    IniFile back(path_);
    QVERIFY(back.load());
    // If a plain LF had been added after the CR, the two would form a CR LF line end and the value
    // would read back as "1".
    QCOMPARE(back.readRaw("db", "a"), QByteArray("1\r"));
    QCOMPARE(back.readString(section, "b"), QStringLiteral("2"));
}

void TstIni::awkwardValuesRoundTrip_data() {
    QTest::addColumn<QByteArray>("value");
    // Each value holds a line break or the escape byte, which the writer must encode so the value
    // stays on one line.
    QTest::newRow("LF") << QByteArray("a\nb");
    QTest::newRow("CR") << QByteArray("a\rb");
    QTest::newRow("CR LF at end") << QByteArray("ab\r\n");
    QTest::newRow("only LF") << QByteArray("\n");
    QTest::newRow("escape byte") << QByteArray("a\x10Jb");
    QTest::newRow("escape byte at end") << QByteArray("ab\x10");
    // An LF followed by something that looks like a header must not open a new section on reload.
    QTest::newRow("header look-alike") << QByteArray("\n[db]\nmssqlPort=1");
    QTest::newRow("comment and equals") << QByteArray(";=;=");
    QTest::newRow("every byte") << allBytes();
    // The scrambled form of every byte, stored raw, must survive just as well.
    QTest::newRow("every byte scrambled") << ScrambleText(allBytes());
}

// Such a value reads back exactly, and the keys around it stay intact.
void TstIni::awkwardValuesRoundTrip() {
    QFETCH(QByteArray, value);
    {
        IniFile ini(path_);
        QVERIFY(ini.load());
        // The keys before and after are written without checking. Finding them intact after reload
        // shows the value neither swallowed nor split its neighbours.
        ini.writeString("db", "before", "1");
        QVERIFY(ini.writeRaw("db", "v", value));
        ini.writeString("db", "after", "2");
        QVERIFY(ini.save());
    }
    const QByteArray bytes = readAll(path_);
    QCOMPARE(bytes.count('\n'), 4); // header and three keys: no stray line breaks
    IniFile ini(path_);
    QVERIFY(ini.load());
    // readRaw undoes the escape and returns the original bytes.
    QCOMPARE(ini.readRaw("db", "v"), value);
    QCOMPARE(ini.keys("db"), QStringList({"before", "v", "after"}));
    QCOMPARE(ini.readString("db", "after"), QStringLiteral("2"));
    QCOMPARE(ini.sections(), QStringList({"db"}));
}

void TstIni::ordinaryValuesStoredAsIs() {
    // The line on disk equals the scrambled bytes exactly, so this value is written without any
    // escape.
    const QByteArray scrambled = ScrambleText(toGbk("密码 pass;=1"));
    IniFile ini(path_);
    QVERIFY(ini.load());
    ini.writeRaw("db", "pw", scrambled);
    QVERIFY(ini.save());
    QCOMPARE(readAll(path_), "[db]\r\npw=" + scrambled + "\r\n");
    // A DLE that is not an escape reads as itself (a file another program wrote).
    writeAll(path_, "[db]\r\npw=a\x10Zb\r\n");
    QVERIFY(ini.load());
    // Without the escape form, 0x10 followed by 'Z' is read back as the same three bytes.
    QCOMPARE(ini.readRaw("db", "pw"), QByteArray("a\x10Zb"));
}

// A tab scrambles to LF at some positions: such a password must come back whole.
void TstIni::scrambledSecretsSurvive() {
    // A 20-byte secret that alternates 0x03 and tab. The check below confirms that its scrambled
    // form contains an LF.
    QByteArray secret;
    for (int i = 0; i < 20; ++i)
        secret += char(i % 2 ? '\t' : '\x03');
    const QByteArray stored = ScrambleText(secret);
    QVERIFY(stored.contains('\n'));
    IniFile ini(path_);
    QVERIFY(ini.load());
    ini.writeRaw("db", "mssqlPw", stored);
    ini.writeString("db", "mssqlDb", "crm");
    QVERIFY(ini.save());
    IniFile again(path_);
    QVERIFY(again.load());
    // Scrambling the stored bytes again gives back the secret, so ScrambleText undoes itself.
    QCOMPARE(ScrambleText(again.readRaw("db", "mssqlPw")), secret);
    QCOMPARE(again.readString("db", "mssqlDb"), QStringLiteral("crm"));
}

void TstIni::deleteKeyRemovesEveryCopy() {
    // S1 and s1 are the same key when case is ignored. The S1 under [other] is in another section.
    writeAll(path_, "[ConnectTo]\r\nS1=a\r\nS2=b\r\ns1=c\r\n[other]\r\nS1=keep\r\n");
    IniFile ini(path_);
    QVERIFY(ini.load());
    // Removes every copy of the key, matched without case, but only in the named section. Deleting
    // a key that is not there changes nothing.
    ini.deleteKey("connectto", "S1");
    ini.deleteKey("ConnectTo", "absent");
    QVERIFY(!ini.hasKey("ConnectTo", "S1"));
    QVERIFY(ini.save());
    QCOMPARE(readAll(path_), QByteArray("[ConnectTo]\r\nS2=b\r\n[other]\r\nS1=keep\r\n"));
}

// Each row is a name that could not be written as a line that reads back as the same section and
// key.
void TstIni::unstorableNamesRefused_data() {
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    // A key of only blanks is empty once trimmed.
    QTest::newRow("empty key") << "db"
                               << "  ";
    QTest::newRow("= in key") << "db"
                              << "a=b";
    QTest::newRow("LF in key") << "db"
                               << "a\nb";
    QTest::newRow("comment key") << "db"
                                 << ";x";
    QTest::newRow("header key") << "db"
                                << "[x]";
    QTest::newRow("empty section") << ""
                                   << "k";
    QTest::newRow("] in section") << "a]b"
                                  << "k";
    QTest::newRow("CR in section") << "a\rb"
                                   << "k";
}

void TstIni::unstorableNamesRefused() {
    QFETCH(QString, section);
    QFETCH(QString, key);
    writeAll(path_, "[db]\r\nk=1\r\n");
    IniFile ini(path_);
    QVERIFY(ini.load());
    // The refused write returns false and leaves the loaded bytes exactly as they were.
    QVERIFY(!ini.writeString(section, key, "v"));
    QCOMPARE(ini.contents(), QByteArray("[db]\r\nk=1\r\n"));
}

QTEST_GUILESS_MAIN(TstIni)
#include "tst_ini.moc"
