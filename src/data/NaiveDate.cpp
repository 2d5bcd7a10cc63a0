// Naive date-times: milliseconds since 1970-01-01 00:00 with no time zone, so stored values
// never move with the machine's zone or daylight saving.
#include "data/NaiveDate.h"

namespace {

constexpr std::int64_t kMsPerDay = 86400000;
constexpr std::int64_t kJulianOf1970 = 2440588;

// Rounds toward minus infinity: floorDiv(-1, 86400000) is -1, where / gives 0.
inline std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's days_from_civil).
std::int64_t daysFromCivil(std::int64_t y, int m, int d) {
    // Counts years from March, so that February, with its leap day, ends the year.
    y -= m <= 2;
    // An era is 400 years, or 146097 days; the subtraction makes negative years round down.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = unsigned((153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1);
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // For 1970-01-01: y is 1969, era 4, yoe 369, doy 306 and doe 135080, so 4 * 146097 + 135080 -
    // 719468 = 0.
    return era * 146097 + std::int64_t(doe) - 719468;
}

void civilFromDays(std::int64_t z, std::int64_t& y, int& m, int& d) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = int(doy - (153 * mp + 2) / 5 + 1);
    m = int(mp < 10 ? mp + 3 : mp - 9);
    y = std::int64_t(yoe) + era * 400 + (m <= 2);
}

// m must be 1 to 12; February has 29 days in years divisible by 4, except centuries not divisible
// by 400.
int daysInMonth(int y, int m) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0)) return 29;
    return days[m - 1];
}

} // namespace

NaiveMsecs toNaiveMsecs(const QDateTime& dt) {
    // An invalid QDateTime reads as 0, the same value as 1970-01-01 00:00.
    if (!dt.isValid()) return 0;
    // Uses dt's wall-clock date and time and ignores its zone offset; 1970-01-02 12:00 gives
    // 129600000.
    return (dt.date().toJulianDay() - kJulianOf1970) * kMsPerDay + dt.time().msecsSinceStartOfDay();
}

QDateTime fromNaiveMsecs(NaiveMsecs ms) {
    // Floor division keeps rem in [0, 86400000): ms -1 gives day -1 and rem 86399999, which is
    // 23:59:59.999 on 1969-12-31.
    const std::int64_t days = floorDiv(ms, kMsPerDay);
    const int rem = int(ms - days * kMsPerDay);
    return QDateTime(QDate::fromJulianDay(days + kJulianOf1970),
                     QTime::fromMSecsSinceStartOfDay(rem));
}

// Month, day, hour and second may have one digit ("2012-7-1 8:05"), since people type dates
// that way into filters; the year must have four. Fractions beyond milliseconds are cut off.
bool parseNaiveMsecs(const char* s, std::size_t n, NaiveMsecs* out) {
    std::size_t i = 0;
    // Reads up to maxDigits digits and fails on fewer than minDigits or when another digit
    // follows, so "20121-1-1" and "2012-123-1" are rejected.
    auto number = [&](int minDigits, int maxDigits, int& v) {
        int k = 0;
        v = 0;
        while (i < n && k < maxDigits && s[i] >= '0' && s[i] <= '9') {
            v = v * 10 + (s[i++] - '0');
            ++k;
        }
        return k >= minDigits && !(i < n && s[i] >= '0' && s[i] <= '9');
    };
    auto expect = [&](char c) {
        if (i < n && s[i] == c) {
            ++i;
            return true;
        }
        return false;
    };
    int y, mo, d;
    if (!number(4, 4, y) || !expect('-') || !number(1, 2, mo) || !expect('-') || !number(1, 2, d))
        return false;
    // "2012-2-30" fails here; daysInMonth is only called once mo is known to be 1 to 12.
    if (y < 1 || mo < 1 || mo > 12 || d < 1 || d > daysInMonth(y, mo)) return false;
    std::int64_t ms = daysFromCivil(y, mo, d) * kMsPerDay;
    if (i < n) {
        if (s[i] != ' ' && s[i] != 'T') return false;
        ++i;
        int h, mi, sec = 0, frac = 0;
        if (!number(1, 2, h) || !expect(':') || !number(1, 2, mi)) return false;
        if (expect(':')) {
            if (!number(1, 2, sec)) return false;
            if (expect('.')) {
                int k = 0;
                while (i < n && s[i] >= '0' && s[i] <= '9') {
                    // Digits past the third are consumed but dropped, and fewer digits are scaled
                    // up: ".5" gives 500 ms.
                    if (k < 3) frac = frac * 10 + (s[i] - '0');
                    ++k;
                    ++i;
                }
                if (k == 0) return false;
                for (; k < 3; ++k)
                    frac *= 10;
            }
        }
        // Any text left over, or a field out of range, rejects the whole string.
        if (i != n || h > 23 || mi > 59 || sec > 59) return false;
        ms += ((h * 60 + mi) * 60 + sec) * 1000 + frac;
    }
    *out = ms;
    return true;
}

QString formatNaiveMsecs(NaiveMsecs ms) {
    const std::int64_t days = floorDiv(ms, kMsPerDay);
    // Seconds of the day; milliseconds are not shown.
    int rem = int(ms - days * kMsPerDay) / 1000;
    std::int64_t y;
    int m, d;
    civilFromDays(days, y, m, d);
    // Outside four-digit years, the fixed layout below cannot hold the year.
    if (y < 0 || y > 9999)
        return fromNaiveMsecs(ms).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    char b[19];
    auto two = [&](int at, int v) {
        b[at] = char('0' + v / 10);
        b[at + 1] = char('0' + v % 10);
    };
    two(0, int(y / 100));
    two(2, int(y % 100));
    b[4] = '-';
    two(5, m);
    b[7] = '-';
    two(8, d);
    // Exactly midnight prints the date alone, as "yyyy-MM-dd" in 10 characters.
    if (ms - days * kMsPerDay == 0) return QString::fromLatin1(b, 10);
    b[10] = ' ';
    two(11, rem / 3600);
    b[13] = ':';
    two(14, rem / 60 % 60);
    b[16] = ':';
    two(17, rem % 60);
    return QString::fromLatin1(b, 19);
}

NaiveMsecs naiveMsecsOfDate(const QDate& d) {
    return (d.toJulianDay() - kJulianOf1970) * kMsPerDay;
}
