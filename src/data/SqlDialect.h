#pragma once
// Adapts the program's SQL (written for the original Access / SQL Server engines) to SQLite or
// PostgreSQL: [Name] quoting, "select top N", #yyyy-mm-dd# literals, case-insensitive LIKE,
// and :Name parameter markers turned into the engine's positional markers.
#include <QString>
#include <QStringList>

enum class DbEngine;

struct TranslatedSql {
    QString text;
    // Parameter names in the order of the positional markers (a name used twice appears twice).
    QStringList markers;
};

TranslatedSql translateSql(const QString& sql, DbEngine engine);
