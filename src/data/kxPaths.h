#pragma once
#include <QString>

// The program's folder: $CORVANE_HOME when set (tests, portable set-ups), else the executable's.
QString ProgramDir();
// ProgramDir() + "/cfg.ini".
QString ConfigFilePath();
// The default SQLite database: the executable's name with ".db", in the program folder.
QString DefaultDatabasePath();
