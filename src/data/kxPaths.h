#pragma once
#include <QString>
#include <QStringList>

// The program's folder: $CORVANE_HOME when set (tests, portable set-ups), else the executable's.
QString ProgramDir();
// ProgramDir() + "/cfg.ini".
QString ConfigFilePath();
// The default SQLite database: the executable's name with ".db", in the program folder.
QString DefaultDatabasePath();

// The folders that may hold the files shipped with the program (help pages, read-me texts), in
// the order they are searched: the program folder, then the executable's folder when
// $CORVANE_HOME names another one (a portable set-up keeps its data apart from the program).
QStringList ProgramFileDirs();
// The first existing file relativePath ("help/main.htm", "readme.txt") under ProgramFileDirs();
// empty when none has it.
QString FindProgramFile(const QString& relativePath);
// Opens that file with the desktop's default program. When no folder has it, says so (naming the
// file and the folders searched) and returns false instead of handing the desktop a dead path.
bool OpenProgramFile(const QString& relativePath);
