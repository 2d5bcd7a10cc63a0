// cfg.ini as another program or an old version may have left it: reading never fails on any
// bytes, the file comes back byte for byte, and a value written reads back as written, also
// after a save and a new load.
#include "FuzzCheck.h"
#include "data/IniFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

namespace {

QString scratchPath() {
    static const QString path =
        QDir::tempPath() + QStringLiteral("/corvane-fuzz-ini-%1.ini").arg(QCoreApplication::applicationPid());
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString path = scratchPath();
    {
        QFile f(path);
        FUZZ_CHECK(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        FUZZ_CHECK(f.write(bytes) == bytes.size());
    }
    IniFile ini(path);
    FUZZ_CHECK(ini.load());
    FUZZ_CHECK(ini.contents() == bytes);

    // Every key it can read takes back its own value, and then reads it unchanged.
    for (const QString& section : ini.sections()) {
        for (const QString& key : ini.keys(section)) {
            const QByteArray v = ini.readRaw(section, key);
            if (ini.writeRaw(section, key, v)) FUZZ_CHECK(ini.readRaw(section, key) == v);
        }
    }

    // A new value of arbitrary bytes (the input's tail, as scrambled secrets are) survives a
    // save and a new load, and so does every value that was there.
    const QByteArray value = bytes.right(qMin<qsizetype>(bytes.size(), 64));
    const QString section = QStringLiteral("Fuzz");
    const QString key = QStringLiteral("Value");
    FUZZ_CHECK(ini.writeRaw(section, key, value));
    FUZZ_CHECK(ini.readRaw(section, key) == value);
    FUZZ_CHECK(ini.save());
    IniFile again(path);
    FUZZ_CHECK(again.load());
    FUZZ_CHECK(again.contents() == ini.contents());
    FUZZ_CHECK(again.readRaw(section, key) == value);
    for (const QString& s : ini.sections())
        for (const QString& k : ini.keys(s))
            FUZZ_CHECK(again.readRaw(s, k) == ini.readRaw(s, k));
    QFile::remove(path);
    return 0;
}
