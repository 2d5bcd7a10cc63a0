#pragma once
// Checks every writer runs before its statement, so both engines refuse the same values with the
// same Chinese message: SQLite would keep an over-long text as it is, PostgreSQL would refuse it
// with an English error after part of the work was done.
#include <QString>

#include <initializer_list>

class TField;

// Characters as the database counts them (a character outside the BMP is one, not two).
int TextLength(const QString& text);

// AppError naming the field and its width when text is longer than width characters; width 0
// or less means unlimited.
void CheckTextWidth(const QString& label, const QString& text, int width);

// CheckTextWidth for the current values of text fields (Text, WideText) with a size.
void CheckFieldWidths(std::initializer_list<const TField*> fields);

// The message of an update or delete that found no row.
QString StaleRowMessage();

// AppError(StaleRowMessage()) unless the statement touched at least one row: another desk has
// deleted the row (or changed its key) since it was read.
void CheckRowsAffected(int affected);
