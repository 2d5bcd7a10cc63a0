#pragma once
// Small file helpers shared by the test suites, and a throwaway program folder.
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

inline QByteArray readAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

inline void writeAll(const QString& path, const QByteArray& data) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(data), data.size());
}

// While it lives, CORVANE_HOME names a new empty folder, so cfg.ini and the default database
// are the test's own.
class TempHome {
public:
    TempHome() { qputenv("CORVANE_HOME", dir_.path().toLocal8Bit()); }
    ~TempHome() { qunsetenv("CORVANE_HOME"); }
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;
    bool isValid() const { return dir_.isValid(); }
    QString path() const { return dir_.path(); }
    QString filePath(const QString& name) const { return dir_.filePath(name); }

private:
    QTemporaryDir dir_;
};
