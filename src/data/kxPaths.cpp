#include "data/kxPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

QString ProgramDir() {
    const QByteArray home = qgetenv("CORVANE_HOME");
    if (!home.isEmpty()) return QDir(QString::fromLocal8Bit(home)).absolutePath();
    return QCoreApplication::applicationDirPath();
}

QString ConfigFilePath() { return ProgramDir() + QStringLiteral("/cfg.ini"); }

QString DefaultDatabasePath() {
    // Named after the program, not after whichever test or tool is running.
    return ProgramDir() + QStringLiteral("/corvane.db");
}
