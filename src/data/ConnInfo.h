#pragma once
// A PostgreSQL connection string "key=value key='quoted value' ..." split as the client library
// reads it, for every place that must look inside one (the database tool, backups).
#include <QList>
#include <QString>

#include <utility>

// What is wrong with a connection string; it names the keyword only, never a value, because
// the string may hold a password.
struct TConnInfoSyntax {
    enum Kind { MissingEquals, NoKeyword, Unterminated };
    Kind kind;
    QString key;
};

// The pairs in order: a value is quoted ('...') or runs to the next blank, and a backslash
// takes the next character as it is. Throws TConnInfoSyntax.
QList<std::pair<QString, QString>> SplitConnInfo(const QString& conninfo);
