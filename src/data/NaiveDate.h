#pragma once
// A naive date-time as milliseconds since 1970-01-01 00:00 with no time zone attached, so that
// values never shift with the machine's zone or daylight saving.
#include <QDate>
#include <QDateTime>
#include <QString>

#include <cstddef>
#include <cstdint>

using NaiveMsecs = std::int64_t;
NaiveMsecs toNaiveMsecs(const QDateTime& dt);
QDateTime fromNaiveMsecs(NaiveMsecs ms);
// Midnight of d.
NaiveMsecs naiveMsecsOfDate(const QDate& d);
// Parses "yyyy-mm-dd", "yyyy-mm-dd hh:mm[:ss[.zzz]]" and the same with a 'T'; false when the
// text is not such a date.
bool parseNaiveMsecs(const char* text, std::size_t len, NaiveMsecs* out);
// "yyyy-MM-dd" when the time of day is midnight, else "yyyy-MM-dd hh:mm:ss".
QString formatNaiveMsecs(NaiveMsecs ms);
