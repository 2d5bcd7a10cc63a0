/*
 * Finds the program folder from CORVANE_HOME or from the executable, and derives the config and
 * database paths from it. Shipped files are found by searching ProgramFileDirs() in order.
 * OpenProgramFile reports a miss through ShowInfo and otherwise hands the file to desktop().
 */
#include "data/kxPaths.h"

#include "data/kxDesktop.h"
#include "data/kxUi.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

QString ProgramDir() {
    const QByteArray home = qgetenv("CORVANE_HOME");
    // A relative CORVANE_HOME is made absolute against the current directory.
    if (!home.isEmpty()) return QDir(QString::fromLocal8Bit(home)).absolutePath();
    return QCoreApplication::applicationDirPath();
}

QString ConfigFilePath() { return ProgramDir() + QStringLiteral("/cfg.ini"); }

QString DefaultDatabasePath() {
    // Named after the program, not after whichever test or tool is running.
    return ProgramDir() + QStringLiteral("/corvane.db");
}

QStringList ProgramFileDirs() {
    QStringList dirs{ProgramDir()};
    const QString exeDir = QCoreApplication::applicationDirPath();
    // QDir equality treats two spellings of the same folder as one, so the executable folder is
    // added only when it really differs.
    if (!exeDir.isEmpty() && QDir(exeDir) != QDir(dirs.first())) dirs.append(exeDir);
    return dirs;
}

QString FindProgramFile(const QString& relativePath) {
    for (const QString& dir : ProgramFileDirs()) {
        const QFileInfo file(QDir(dir), relativePath);
        if (file.isFile()) return file.absoluteFilePath();
    }
    return {};
}

bool OpenProgramFile(const QString& relativePath) {
    const QString path = FindProgramFile(relativePath);
    if (path.isEmpty()) {
        QStringList dirs;
        for (const QString& dir : ProgramFileDirs()) dirs.append(QDir::toNativeSeparators(dir));
        ShowInfo(QStringLiteral("找不到文件 %1,已在以下文件夹中查找:\r\n%2")
                     .arg(QDir::toNativeSeparators(relativePath),
                          dirs.join(QStringLiteral("\r\n"))));
        return false;
    }
    // The desktop's answer is ignored; true only means a file was found.
    desktop().openUrl(QUrl::fromLocalFile(path));
    return true;
}
