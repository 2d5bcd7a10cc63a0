// Evaluation, value formatting and aggregate accumulation of report expressions.
#include "reports/ReportExpr.h"

#include "data/Errors.h"

#include <QLocale>

#include <cmath>

namespace {

// Every QVariant is reduced to one of these five kinds before it is checked or combined, so the
// many Qt numeric types all behave as one number type.
enum class VK { Null, Number, Text, DateTime, Boolean };

// An invalid QVariant and a null one are both null. Any type not listed below, such as a string or
// a byte array, counts as text.
VK kindOf(const QVariant& v) {
    if (!v.isValid() || v.isNull()) return VK::Null;
    switch (v.typeId()) {
    case QMetaType::Bool: return VK::Boolean;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        return VK::Number;
    // An invalid date is how some drivers hand over an empty date column.
    case QMetaType::QDate: return v.toDate().isValid() ? VK::DateTime : VK::Null;
    case QMetaType::QTime: return v.toTime().isValid() ? VK::DateTime : VK::Null;
    case QMetaType::QDateTime: return v.toDateTime().isValid() ? VK::DateTime : VK::Null;
    // Anything that is not a number, boolean or date-time falls through to text, which is also why
    // an unknown driver type can still be printed.
    default:
        return VK::Text;
    }
}

// Builds the kind part of type-error messages; null has no case of its own and shares the
// fallback.
QString kindName(VK k) {
    switch (k) {
    case VK::Number: return QStringLiteral("数字");
    case VK::Text: return QStringLiteral("文本");
    case VK::DateTime: return QStringLiteral("日期时间");
    case VK::Boolean: return QStringLiteral("逻辑值");
    case VK::Null: break;
    }
    return QStringLiteral("空值");
}

// Date arithmetic is done on whole days of this length, so adding 1 always moves the wall clock by
// exactly 24 hours.
constexpr qint64 kMsPerDay = 86400000;

// Wall-clock milliseconds since a fixed day: date arithmetic must not move by an hour across
// a daylight-saving change.
qint64 naiveMs(const QVariant& v) {
    // A QDate alone keeps the default time of midnight, so it counts as the start of its day.
    QDate d;
    QTime t(0, 0);
    if (v.typeId() == QMetaType::QDate) d = v.toDate();
    else if (v.typeId() == QMetaType::QTime) {
        d = QDate(1899, 12, 30); // a time alone counts from the classic day zero
        t = v.toTime();
    } else {
        const QDateTime dt = v.toDateTime();
        d = dt.date();
        t = dt.time();
    }
    // The Julian day number times milliseconds per day gives one integer scale on which dates,
    // times and date-times can be compared and subtracted.
    return d.toJulianDay() * kMsPerDay + (t.isValid() ? t.msecsSinceStartOfDay() : 0);
}

// Inverse of naiveMs: floor splits off whole days even for negative inputs, and the remainder
// becomes the time of day.
QVariant fromNaiveMs(double ms) {
    const double days = std::floor(ms / kMsPerDay);
    if (!std::isfinite(days) || std::fabs(days) > 1e9) return QVariant(); // beyond any calendar
    const qint64 day = qint64(days);
    // Rounding can push the remainder to exactly kMsPerDay, for example 86399999.6 ms. The next
    // line carries that into the following day.
    const int rest = int(std::llround(ms - days * kMsPerDay));
    // rest / kMsPerDay is 0 or 1, and rest % kMsPerDay keeps the time strictly below midnight, so
    // 86400000 becomes midnight of the next day.
    const QDate d = QDate::fromJulianDay(day).addDays(rest / kMsPerDay);
    return QDateTime(d, QTime::fromMSecsSinceStartOfDay(int(rest % kMsPerDay)));
}

// Evaluation errors carry the node's 1-based position; RenderTemplate and CheckTemplate later
// append the expression source.
[[noreturn]] void evalFail(const TExprNode& n, const QString& what) {
    throw AppError(QStringLiteral("第 %1 个字符: %2").arg(n.pos).arg(what));
}

[[noreturn]] void typeFail(const TExprNode& n, const QString& what, VK got) {
    evalFail(n, QStringLiteral("类型不符: %1 不能用于%2").arg(what, kindName(got)));
}

// Default printing of numbers. Whole values below 2^53 print as integers, so 3.0 gives "3" and not
// "3.0".
QString numberText(double x) {
    if (x == 0) return QStringLiteral("0"); // no "-0"
    // 2^53 is the bound below which every integer is exactly representable, so the qint64
    // conversion loses nothing.
    if (std::fabs(x) < 9007199254740992.0 && x == std::trunc(x))
        return QString::number(qint64(x));
    // 15 significant digits, as many as a double always holds: 0.1 + 0.2 prints 0.3, not the
    // binary noise after it.
    if (std::isfinite(x)) x = QString::number(x, 'e', 14).toDouble();
    // Rounding to 15 digits can turn a near-integer into an integer, for example
    // 2.9999999999999996 becomes 3, so the integer test is repeated.
    if (std::fabs(x) < 9007199254740992.0 && x == std::trunc(x))
        return QString::number(qint64(x));
    // 'f' with the shortest option never writes an exponent, so 1e-7 prints as "0.0000001".
    return QString::number(x, 'f', QLocale::FloatingPointShortest);
}

// An overflow prints empty, like a division by zero, instead of "inf".
QVariant finite(double x) { return std::isfinite(x) ? QVariant(x) : QVariant(); }

// Returns -1, 0 or 1. Both sides must be the same kind: a number compared with text is an error,
// not false.
int compareValues(const TExprNode& n, const QVariant& a, const QVariant& b) {
    const VK ka = kindOf(a), kb = kindOf(b);
    if (ka != kb)
        evalFail(n, QStringLiteral("类型不符: 不能比较%1和%2").arg(kindName(ka), kindName(kb)));
    switch (ka) {
    case VK::Number: {
        const double x = a.toDouble(), y = b.toDouble();
        return x < y ? -1 : x > y ? 1 : 0;
    }
    case VK::DateTime: {
        const qint64 x = naiveMs(a), y = naiveMs(b);
        return x < y ? -1 : x > y ? 1 : 0;
    }
    // false sorts before true.
    case VK::Boolean:
        return int(a.toBool()) - int(b.toBool());
    default: {
        // Text compares by UTF-16 code units and is case-sensitive, so "B" sorts before "a".
        const int c = a.toString().compare(b.toString());
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    }
}

// Walks one expression tree recursively against a context. It keeps no state beyond the context
// reference, so one instance per call is enough.
class Evaluator {
public:
    explicit Evaluator(const TEvalContext& ctx) : ctx_(ctx) {}

    // Field values and aggregate values come back from the context untouched; their kind is only
    // looked at by the operator or function that uses them.
    QVariant eval(const TExprNode& n) {
        switch (n.kind) {
        case TExprKind::Literal: return n.value;
        case TExprKind::Field: return ctx_.fieldValue(n.dataset, n.name);
        case TExprKind::Name: return name(n);
        case TExprKind::Aggregate: return ctx_.aggregateValue(n.aggregateId);
        case TExprKind::Unary: return unary(n);
        case TExprKind::Binary: return binary(n);
        case TExprKind::Call: return call(n);
        }
        return QVariant();
    }

private:
    const TEvalContext& ctx_;

    QVariant name(const TExprNode& n) {
        // Only names that the parser gave a static type are treated as built-ins. Any other name,
        // even one spelled like a built-in, goes to the report variables.
        if (n.type != TExprType::Any) {
            if (n.name == QLatin1String("Page")) return double(ctx_.page());
            if (n.name == QLatin1String("TotalPages")) return double(ctx_.totalPages());
            if (n.name == QLatin1String("Line")) return double(ctx_.line());
            if (n.name == QLatin1String("Date")) return ctx_.now().date();
            if (n.name == QLatin1String("Time")) return ctx_.now().time();
        }
        // The context decides what a variable is worth; nullopt is the only answer that makes
        // evaluation fail here.
        std::optional<QVariant> v = ctx_.variable(n.name);
        if (!v) evalFail(n, QStringLiteral("未知的变量 %1").arg(n.name));
        return *v;
    }

    // number, text and boolean are the type gates: each either returns the converted value or
    // throws with `what` naming the operator or function.
    double number(const TExprNode& n, const QVariant& v, const QString& what) {
        const VK k = kindOf(v);
        if (k != VK::Number) typeFail(n, what, k);
        return v.toDouble();
    }

    QString text(const TExprNode& n, const QVariant& v, const QString& what) {
        const VK k = kindOf(v);
        if (k != VK::Text) typeFail(n, what, k);
        return v.toString();
    }

    // Null stays null; true/false as given; anything else is a type error.
    std::optional<bool> boolean(const TExprNode& n, const QVariant& v, const QString& what) {
        const VK k = kindOf(v);
        if (k == VK::Null) return std::nullopt;
        if (k != VK::Boolean) typeFail(n, what, k);
        return v.toBool();
    }

    // The single argument is in args[0].
    QVariant unary(const TExprNode& n) {
        const QVariant v = eval(*n.args[0]);
        // Null is checked before the type, so "-null" and "not null" are both null rather than
        // errors.
        if (kindOf(v) == VK::Null) return QVariant();
        if (n.op == TExprOp::Neg) return -number(n, v, QStringLiteral("负号"));
        // boolean cannot return nullopt here, because null was already handled above.
        return !*boolean(n, v, QStringLiteral("运算符 not"));
    }

    // Both operands are evaluated before anything else except for and/or, so an error on the right
    // side still raises even when the left is null.
    QVariant binary(const TExprNode& n) {
        const QString what = QStringLiteral("运算符 %1");
        const QString mul = what.arg(QStringLiteral("*")), div = what.arg(QStringLiteral("/"));
        if (n.op == TExprOp::And || n.op == TExprOp::Or) {
            // Three-valued, and the right side is skipped once the left decides.
            const bool isAnd = n.op == TExprOp::And;
            const QString w = what.arg(isAnd ? QStringLiteral("and") : QStringLiteral("or"));
            const std::optional<bool> l = boolean(n, eval(*n.args[0]), w);
            // The left side decides alone when it is false under "and" or true under "or". In that
            // case the right side is never evaluated.
            if (l && *l != isAnd) return *l;
            const std::optional<bool> r = boolean(n, eval(*n.args[1]), w);
            if (r && *r != isAnd) return *r;
            // Reached with neither side deciding: null and true gives null, true and true gives
            // true, and false or null gives null.
            if (!l || !r) return QVariant();
            return isAnd;
        }
        const QVariant a = eval(*n.args[0]);
        const QVariant b = eval(*n.args[1]);
        // Join runs before the null test, so "'Total: ' & null" gives "Total: " and a number joins
        // in its default printing without the object's format.
        if (n.op == TExprOp::Join) return ReportValueText(a) + ReportValueText(b);
        const VK ka = kindOf(a), kb = kindOf(b);
        // Every remaining operator, comparisons included, turns a null operand into a null result,
        // so "null = null" is null and not true.
        if (ka == VK::Null || kb == VK::Null) return QVariant();
        switch (n.op) {
        case TExprOp::Mul: return finite(number(n, a, mul) * number(n, b, mul));
        case TExprOp::Div: {
            const double x = number(n, a, div), y = number(n, b, div);
            // Both 0/0 and 5/0 give null, which prints as an empty cell.
            if (y == 0) return QVariant();
            return finite(x / y);
        }
        case TExprOp::Add:
        case TExprOp::Sub: {
            const bool add = n.op == TExprOp::Add;
            const QString w = what.arg(add ? QStringLiteral("+") : QStringLiteral("-"));
            if (ka == VK::Number && kb == VK::Number)
                return finite(add ? a.toDouble() + b.toDouble() : a.toDouble() - b.toDouble());
            if (add && ka == VK::Text && kb == VK::Text) return a.toString() + b.toString();
            // The number is in days and may be fractional, so adding 1.5 moves the wall clock
            // forward by 36 hours. Number + date-time in that order is refused.
            if (ka == VK::DateTime && kb == VK::Number) {
                const double days = add ? b.toDouble() : -b.toDouble();
                return fromNaiveMs(double(naiveMs(a)) + days * kMsPerDay);
            }
            // The difference is in fractional days: two date-times 36 hours apart give 1.5.
            if (!add && ka == VK::DateTime && kb == VK::DateTime)
                return double(naiveMs(a) - naiveMs(b)) / kMsPerDay;
            evalFail(n, QStringLiteral("类型不符: %1 不能用于%2和%3").arg(w, kindName(ka), kindName(kb)));
        }
        // The remaining operators are the six comparisons; Ge is the last one and takes the inner
        // default.
        default: {
            const int c = compareValues(n, a, b);
            switch (n.op) {
            case TExprOp::Eq: return c == 0;
            case TExprOp::Ne: return c != 0;
            case TExprOp::Lt: return c < 0;
            case TExprOp::Gt: return c > 0;
            case TExprOp::Le: return c <= 0;
            default: return c >= 0;
            }
        }
        }
    }

    // Arguments are evaluated eagerly, left to right, except for IIF.
    QVariant call(const TExprNode& n) {
        const QString what = QStringLiteral("函数 %1").arg(n.name);
        if (n.func == TExprFunc::Iif) {
            const std::optional<bool> c = boolean(n, eval(*n.args[0]), what);
            // args[1] is the then-branch and args[2] the else-branch. A null condition picks
            // args[2], and the branch not taken is never evaluated.
            return eval(*n.args[c && *c ? 1 : 2]);
        }
        std::vector<QVariant> v;
        for (const TExprPtr& a : n.args) v.push_back(eval(*a));
        // Str is handled before the null test, so Str(null) gives empty text instead of null.
        if (n.func == TExprFunc::Str) return ReportValueText(v[0]);
        // For every other function a single null argument makes the whole call null, with no type
        // check on the rest.
        for (const QVariant& x : v)
            if (kindOf(x) == VK::Null) return QVariant();
        switch (n.func) {
        case TExprFunc::FormatFloat:
            return ReportFormatFloat(text(n, v[0], what), number(n, v[1], what));
        case TExprFunc::FormatDateTime: {
            const QString fmt = text(n, v[0], what);
            if (kindOf(v[1]) != VK::DateTime) typeFail(n, what, kindOf(v[1]));
            // The naiveMs/fromNaiveMs round trip turns a QDate or QTime into a QDateTime. A time
            // alone lands on day zero, 1899-12-30.
            return ReportFormatDateTime(fmt, fromNaiveMs(double(naiveMs(v[1]))).toDateTime());
        }
        case TExprFunc::DateToStr:
            if (kindOf(v[0]) != VK::DateTime) typeFail(n, what, kindOf(v[0]));
            return ReportFormatDateTime(QStringLiteral("yyyy-mm-dd"), fromNaiveMs(double(naiveMs(v[0]))).toDateTime());
        case TExprFunc::Copy: {
            const QString s = text(n, v[0], what);
            // Clamp before converting: a huge or NaN start must not overflow an int.
            const double start = std::clamp(number(n, v[1], what), 1.0, double(s.size()) + 1);
            // Both values are clamped to the string: Copy('abcdef', 0, 99) becomes start 1 and
            // count 6, and Copy('abc', 5, 2) becomes start 4, giving empty text.
            const double count = std::clamp(number(n, v[2], what), 0.0, double(s.size()));
            // std::clamp hands a NaN straight back, because no comparison with NaN is true, so NaN
            // is caught only after clamping.
            if (std::isnan(start) || std::isnan(count)) return QString();
            return s.mid(qsizetype(start) - 1, qsizetype(count));
        }
        // Length counts UTF-16 code units, because that is QString::size.
        case TExprFunc::Length: return double(text(n, v[0], what).size());
        case TExprFunc::Trim: return text(n, v[0], what).trimmed();
        case TExprFunc::UpperCase: return text(n, v[0], what).toUpper();
        case TExprFunc::LowerCase: return text(n, v[0], what).toLower();
        default: return QVariant();
        }
    }
};

// ---- number formats ---------------------------------------------------------------------------

QStringList splitSections(const QString& f) {
    // The list starts with one empty section, so an empty format or one with no ";" still yields
    // exactly one section.
    QStringList out(QString{});
    QChar quote;
    for (QChar c : f) {
        if (!quote.isNull()) {
            // A ";" inside quotes belongs to the text; the quote characters themselves stay in the
            // section for formatSection to read.
            if (c == quote) quote = QChar();
        } else if (c == u'\'' || c == u'"') {
            quote = c;
        } else if (c == u';') {
            // The separator is not copied into either section.
            out << QString();
            continue;
        }
        out.last() += c;
    }
    return out;
}

// Adds one unit in the last place of a digit string; returns true when it grew a digit.
bool incrementDigits(QString& digits) {
    // Carries from the right: "129" becomes "130", and "999" becomes "1000", which returns true.
    for (qsizetype i = digits.size() - 1; i >= 0; --i) {
        if (digits[i] == u'9') {
            digits[i] = u'0';
        } else {
            digits[i] = QChar(digits[i].unicode() + 1);
            return false;
        }
    }
    digits.prepend(u'1');
    return true;
}

// absValue is never negative. negative asks for a "-" in front unless the rounded result is zero.
QString formatSection(const QString& sec, double absValue, bool negative) {
    QString prefix, suffix;
    int minInt = 0, minDec = 0, maxDec = 0;
    bool grouping = false, seenDigit = false, afterPoint = false;
    QChar quote;
    // The first pass reads the section's shape: minInt counts "0"s before the point, maxDec counts
    // places after it, and minDec runs up to the last "0" after it. For "#,##0.0#" that gives 1, 2
    // and 1, with grouping on.
    for (QChar c : sec) {
        if (!quote.isNull()) {
            if (c == quote) quote = QChar();
            else (seenDigit ? suffix : prefix) += c;
            continue;
        }
        if (c == u'\'' || c == u'"') {
            quote = c;
        } else if (c == u'0' || c == u'#') {
            if (afterPoint) {
                ++maxDec;
                // A "0" after some "#" still makes every place up to it required.
                if (c == u'0') minDec = maxDec;
            } else if (c == u'0') {
                ++minInt;
            }
            seenDigit = true;
        } else if (c == u',' && !afterPoint) {
            grouping = true;
        } else if (c == u'.' && !afterPoint) {
            afterPoint = true;
            // A bare "." also counts as a digit placeholder, so text after ".00" becomes the
            // suffix.
            seenDigit = true;
        } else {
            (seenDigit ? suffix : prefix) += c;
        }
    }
    // A section with no placeholders is pure text and prints as it stands, for example a zero
    // section reading "零".
    if (!seenDigit) return prefix;

    // The shortest decimal form is what the user saw when the number was entered.
    const QString plain = QString::number(absValue, 'f', QLocale::FloatingPointShortest);
    const qsizetype dot = plain.indexOf(u'.');
    QString intPart = dot < 0 ? plain : plain.left(dot);
    QString frac = dot < 0 ? QString() : plain.mid(dot + 1);
    // Rounding works on the decimal digits, not on the binary value. The first dropped digit
    // decides, and because the value is positive this rounds half away from zero.
    if (frac.size() > maxDec) {
        const bool up = frac[maxDec].unicode() >= '5';
        frac.truncate(maxDec);
        if (up) {
            QString all = intPart + frac;
            incrementDigits(all);
            // The carry can add a digit on the left: 9.96 with "0.0" gives "99"+1 = "100", split
            // as "10" and "0". With maxDec 0 all of it stays in the integer part.
            intPart = all.left(all.size() - maxDec);
            frac = all.right(maxDec);
        }
    }
    while (frac.size() > minDec && frac.endsWith(u'0')) frac.chop(1);
    while (frac.size() < minDec) frac += u'0';
    while (intPart.size() > 1 && intPart.startsWith(u'0')) intPart.remove(0, 1);
    // A leading zero with no "0" placeholder before the point is dropped, so 0.5 with "#.##"
    // prints ".5".
    if (intPart == QLatin1String("0") && minInt == 0) intPart.clear();
    while (intPart.size() < minInt) intPart.prepend(u'0');
    // The zero test runs on the rounded digits, so -0.001 with "0.00" prints "0.00" and not
    // "-0.00".
    const bool zero = std::all_of(intPart.begin(), intPart.end(), [](QChar c) { return c == u'0'; }) &&
                      std::all_of(frac.begin(), frac.end(), [](QChar c) { return c == u'0'; });
    // Commas go in every three digits from the right: "1234567" becomes "1234,567" and then
    // "1,234,567".
    if (grouping)
        for (qsizetype i = intPart.size() - 3; i > 0; i -= 3) intPart.insert(i, u',');
    QString out = prefix + intPart;
    if (!frac.isEmpty()) out += u'.' + frac;
    out += suffix;
    if (negative && !zero) out.prepend(u'-');
    return out;
}

// ---- date formats -----------------------------------------------------------------------------

QString two(int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); }

// Indexed by QDate::dayOfWeek() - 1, since Qt numbers Monday as 1 and Sunday as 7.
const char16_t* const kWeekdays[] = {u"一", u"二", u"三", u"四", u"五", u"六", u"日"};

} // namespace

// The default printing used by RenderTemplate, the & operator and Str.
QString ReportValueText(const QVariant& v) {
    switch (kindOf(v)) {
    case VK::Null: return QString();
    case VK::Boolean: return v.toBool() ? QStringLiteral("是") : QStringLiteral("否");
    case VK::Number:
        // Integers straight from a data set print exactly, even beyond 2^53.
        if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int ||
            v.typeId() == QMetaType::ULongLong || v.typeId() == QMetaType::UInt)
            return v.toString();
        // Doubles and other numeric types go through numberText's 15-digit rounding.
        return numberText(v.toDouble());
    case VK::DateTime:
        if (v.typeId() == QMetaType::QTime) return v.toTime().toString(QStringLiteral("hh:mm:ss"));
        if (v.typeId() == QMetaType::QDate) return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
        {
            const QDateTime dt = v.toDateTime();
            // A date-time exactly at midnight prints its date alone; any other time, even one
            // millisecond past, prints in full.
            if (dt.time() == QTime(0, 0)) return dt.date().toString(QStringLiteral("yyyy-MM-dd"));
            return dt.date().toString(QStringLiteral("yyyy-MM-dd")) + u' ' +
                   dt.time().toString(QStringLiteral("hh:mm:ss"));
        }
    case VK::Text: break;
    }
    return v.toString();
}

// With an empty format or a NaN value the number prints in its default form.
QString ReportFormatFloat(const QString& format, double value) {
    if (format.isEmpty() || std::isnan(value)) return numberText(value);
    if (std::isinf(value)) return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    const QStringList secs = splitSections(format);
    // The negative section gets the magnitude and no automatic sign, because the section writes
    // its own: -3 with "0.00;(0.00)" gives "(3.00)".
    if (value < 0 && secs.size() > 1 && !secs[1].isEmpty()) return formatSection(secs[1], -value, false);
    // Only an exact zero uses the zero section: 0.001 with "0.00;;零" prints "0.00" from the first
    // section.
    if (value == 0 && secs.size() > 2 && !secs[2].isEmpty()) return formatSection(secs[2], 0, false);
    // When no separate negative section applies, the first section adds a "-" itself.
    return formatSection(secs[0], std::fabs(value), value < 0);
}

// Each pass reads one run of the same letter, ignoring case, and consumes as much of it as the
// letter allows. For example, "yyyy-mm-dd" reads as three date runs with "-" between them.
QString ReportFormatDateTime(const QString& format, const QDateTime& value) {
    if (!value.isValid()) return QString();
    const QDate d = value.date();
    const QTime t = value.time();
    QString out;
    bool lastWasHour = false;
    const qsizetype n = format.size();
    qsizetype i = 0;
    // lastWasHour links an "h" run to a following "m" run, even with separators between them.
    while (i < n) {
        const QChar c = format[i];
        const QChar lc = c.toLower();
        qsizetype run = 1;
        while (i + run < n && format[i + run].toLower() == lc) ++run;
        // Quoted text is copied without its quotes. An unclosed quote takes the rest of the
        // format.
        if (c == u'\'' || c == u'"') {
            const qsizetype end = format.indexOf(c, i + 1);
            out += format.mid(i + 1, (end < 0 ? n : end) - i - 1);
            i = end < 0 ? n : end + 1;
            continue;
        }
        bool hour = false;
        // Any run of three or more y's prints one zero-padded four-digit year; one or two print
        // the last two digits.
        if (lc == u'y') {
            out += run >= 3 ? QString::number(d.year()).rightJustified(4, u'0') : two(d.year() % 100);
        } else if (lc == u'm' && lastWasHour) {
            // At most two m's are taken as minutes, so in "hmmm" the third "m" is read again as a
            // month.
            out += run >= 2 ? two(t.minute()) : QString::number(t.minute());
            run = std::min<qsizetype>(run, 2);
        } else if (lc == u'm') {
            // Runs longer than four are cut to four, and the leftover letters start a new run.
            run = std::min<qsizetype>(run, 4);
            out += run >= 3 ? QStringLiteral("%1月").arg(d.month())
                 : run == 2 ? two(d.month()) : QString::number(d.month());
        } else if (lc == u'd') {
            // Five and six d's print through a fixed format, by recursion.
            run = std::min<qsizetype>(run, 6);
            if (run >= 5) out += ReportFormatDateTime(run == 5 ? QStringLiteral("yyyy-mm-dd") : QStringLiteral("yyyy-mm-dd hh:nn:ss"), value);
            else if (run == 4) out += QStringLiteral("星期") + QString::fromUtf16(kWeekdays[d.dayOfWeek() - 1]);
            else if (run == 3) out += QStringLiteral("周") + QString::fromUtf16(kWeekdays[d.dayOfWeek() - 1]);
            else out += run == 2 ? two(d.day()) : QString::number(d.day());
        } else if (lc == u'h') {
            run = std::min<qsizetype>(run, 2);
            out += run == 2 ? two(t.hour()) : QString::number(t.hour());
            hour = true;
        } else if (lc == u'n') {
            run = std::min<qsizetype>(run, 2);
            out += run == 2 ? two(t.minute()) : QString::number(t.minute());
        } else if (lc == u's') {
            run = std::min<qsizetype>(run, 2);
            out += run == 2 ? two(t.second()) : QString::number(t.second());
        } else if (lc == u'z') {
            run = run >= 3 ? 3 : 1;
            out += run == 3 ? QStringLiteral("%1").arg(t.msec(), 3, 10, QLatin1Char('0')) : QString::number(t.msec());
        } else if (lc == u'c') {
            // Each "c" prints on its own, as a short date or a date with time, by recursion with a
            // fixed format.
            run = 1;
            out += ReportFormatDateTime(t == QTime(0, 0) ? QStringLiteral("yyyy-mm-dd") : QStringLiteral("yyyy-mm-dd hh:nn:ss"), value);
        } else if (c == u'/') {
            run = 1;
            out += u'-';
        } else {
            // Separators between an hour and its minutes keep "hh:mm" meaning minutes.
            run = 1;
            // Characters with no meaning are copied one at a time, even inside a run.
            out += c;
            // Skipping the update of lastWasHour below lets "hh:mm" and "h m" still read their m's
            // as minutes.
            i += run;
            continue;
        }
        // Any recognised token other than an hour, a slash included, ends the hour link.
        lastWasHour = hour;
        i += run;
    }
    return out;
}

// Picks the formatter from the value's kind and the format's content. Otherwise the value prints
// by default, ignoring the format.
QString ReportFormatValue(const QVariant& v, const QString& format) {
    if (format.isEmpty()) return ReportValueText(v);
    const VK k = kindOf(v);
    // Only numbers with a "0" or "#" in the format use ReportFormatFloat, so a date format given
    // to a number has no effect.
    if (k == VK::Number && (format.contains(u'0') || format.contains(u'#')))
        return ReportFormatFloat(format, v.toDouble());
    // A date-time uses the format only when a date letter appears outside quotes.
    if (k == VK::DateTime) {
        bool dateFormat = false;
        QChar quote;
        for (QChar c : format) {
            if (!quote.isNull()) {
                if (c == quote) quote = QChar();
            } else if (c == u'\'' || c == u'"') {
                quote = c;
            } else if (QStringLiteral("ymdhnsc").contains(c.toLower())) {
                dateFormat = true;
            }
        }
        // The round trip through naiveMs turns a QDate or QTime into the QDateTime that
        // ReportFormatDateTime expects.
        if (dateFormat) return ReportFormatDateTime(format, fromNaiveMs(double(naiveMs(v))).toDateTime());
    }
    return ReportValueText(v);
}

// Each call uses a fresh Evaluator.
QVariant Evaluate(const TExprNode& node, const TEvalContext& ctx) {
    return Evaluator(ctx).eval(node);
}

// Literal pieces are copied as they stand; every expression piece gets the same object-wide
// format.
QString RenderTemplate(const TTextTemplate& t, const TEvalContext& ctx, const QString& format) {
    QString out;
    for (const TTemplatePart& p : t.parts) {
        if (!p.expr) {
            out += p.literal;
            continue;
        }
        try {
            out += ReportFormatValue(Evaluate(*p.expr, ctx), format);
        } catch (const AppError& e) {
            // The position from evalFail stays in the message, and the expression as written is
            // added after it.
            throw AppError(QStringLiteral("%1（表达式 [%2]）").arg(e.message(), p.source));
        }
    }
    return out;
}

namespace {
void check(const TExprNode& n, const TEvalContext& ctx) {
    // Walks the whole tree, both IIF branches included, unlike evaluation, so a field only in a
    // branch not taken is still refused.
    if (n.kind == TExprKind::Field && !ctx.hasField(n.dataset, n.name))
        evalFail(n, QStringLiteral("未知的字段 %1.\"%2\"").arg(n.dataset, n.name));
    if (n.kind == TExprKind::Name && n.type == TExprType::Any && !ctx.variable(n.name))
        evalFail(n, QStringLiteral("未知的变量 %1").arg(n.name));
    // Recursion depth is bounded by the node's depth, which the parser keeps in check.
    for (const TExprPtr& a : n.args) check(*a, ctx);
}
} // namespace

// Stops at the first unknown field or variable, in text order.
void CheckTemplate(const TTextTemplate& t, const TEvalContext& ctx) {
    for (const TTemplatePart& p : t.parts) {
        if (!p.expr) continue;
        try {
            check(*p.expr, ctx);
        } catch (const AppError& e) {
            throw AppError(QStringLiteral("%1（表达式 [%2]）").arg(e.message(), p.source));
        }
    }
}

// Restores the state the constructor leaves, so one accumulator can serve group after group.
void TAggregateAccumulator::reset() {
    sum_ = 0;
    comp_ = 0;
    count_ = 0;
    best_ = QVariant();
}

// Feeds one row's value in. Nulls return early and are not counted, which is what makes COUNT(x)
// count non-null values and AVG divide by them.
void TAggregateAccumulator::add(const QVariant& v) {
    const VK k = kindOf(v);
    if (k == VK::Null) return;
    switch (func_) {
    case TAggregateFunc::Count:
        break;
    case TAggregateFunc::Sum:
    case TAggregateFunc::Avg:
        if (k != VK::Number)
            throw AppError(QStringLiteral("类型不符: 函数 %1 不能用于%2")
                               .arg(func_ == TAggregateFunc::Sum ? QStringLiteral("SUM") : QStringLiteral("AVG"),
                                    kindName(k)));
    {
        // Neumaier's compensated sum: ten thousand prices of 0.1 add up to 1000, not to
        // 1000.0000000001588.
        const double x = v.toDouble(), t = sum_ + x;
        // comp_ gathers the low-order bits that each addition to sum_ rounds away. It takes them
        // from whichever operand is smaller in magnitude.
        comp_ += std::fabs(sum_) >= std::fabs(x) ? (sum_ - t) + x : (x - t) + sum_;
        sum_ = t;
        break;
    }
    case TAggregateFunc::Min:
    case TAggregateFunc::Max: {
        const QString name = func_ == TAggregateFunc::Min ? QStringLiteral("MIN") : QStringLiteral("MAX");
        // MIN and MAX of booleans are refused even though compareValues could order them.
        if (k == VK::Boolean)
            throw AppError(QStringLiteral("类型不符: 函数 %1 不能用于%2").arg(name, kindName(k)));
        // The first non-null value becomes the best value without a comparison.
        if (!best_.isValid()) {
            best_ = v;
            break;
        }
        // Every later value must be the same kind as the first, so numbers and text never mix
        // within one aggregate.
        const VK kb = kindOf(best_);
        if (kb != k)
            throw AppError(QStringLiteral("类型不符: 函数 %1 的值既有%2又有%3").arg(name, kindName(kb), kindName(k)));
        // The kinds already match, so compareValues cannot throw here; the empty node only
        // supplies an argument.
        TExprNode dummy;
        const int c = compareValues(dummy, v, best_);
        if (func_ == TAggregateFunc::Min ? c < 0 : c > 0) best_ = v;
        break;
    }
    }
    // Every accepted value is counted, whatever the function.
    ++count_;
}

// sum_ + comp_ gives the compensated total. A group with no values returns 0 for SUM and COUNT,
// and null for AVG, MIN and MAX.
QVariant TAggregateAccumulator::value() const {
    switch (func_) {
    case TAggregateFunc::Count: return double(count_);
    case TAggregateFunc::Sum: return sum_ + comp_;
    // Without the count_ test, an empty group would divide 0 by 0.
    case TAggregateFunc::Avg: return count_ ? QVariant((sum_ + comp_) / double(count_)) : QVariant();
    case TAggregateFunc::Min:
    case TAggregateFunc::Max: return best_;
    }
    return QVariant();
}
