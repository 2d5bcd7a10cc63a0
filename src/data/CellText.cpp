/*
 * Turns stored cells and QVariants into display text. cellString dispatches on the field kind and
 * variantString on the variant's type. Both share formatFloat and the UTF-8 decoding of utf8Text,
 * so a number, date or text shows the same in a typed column as in a variant column.
 */
#include "data/CellText_p.h"

#include "data/NaiveDate.h"

#include <QDate>
#include <QStringDecoder>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

namespace memds {

QString utf8Text(const char* utf8, qsizetype len) {
    // Only a value that starts with the three byte-order-mark bytes takes the decoder path.
    // ConvertInitialBom keeps the mark as a U+FEFF character, and Stateless suits a value decoded
    // in a single call.
    if (len >= 3 && utf8[0] == '\xEF' && utf8[1] == '\xBB' && utf8[2] == '\xBF') {
        QStringDecoder dec(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                     QStringDecoder::Flag::ConvertInitialBom);
        return dec.decode(QByteArrayView(utf8, len));
    }
    return QString::fromUtf8(utf8, len);
}

QString formatFloat(double v) {
    // NaN and the infinities get fixed words, because the digit handling below needs a finite
    // scientific form.
    if (std::isnan(v)) return QStringLiteral("NAN");
    if (std::isinf(v)) return v > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    if (v == 0) return QStringLiteral("0");
    // to_chars, unlike printf, never uses the C locale's decimal separator.
    char buf[40];
    // Fourteen digits after the point give 15 significant digits, rounded by to_chars. One byte of
    // the buffer is kept back for the terminator that atoi relies on.
    const auto res = std::to_chars(buf, buf + sizeof buf - 1, v, std::chars_format::scientific,
                                   14); // [-]d.dddddddddddddde[+-]xx: 15 digits
    *res.ptr = '\0';
    const char* s = buf;
    std::string out;
    if (*s == '-') {
        out += '-';
        ++s;
    }
    std::string digits;
    // The mantissa digits are collected without the point, and s stops at 'e', so atoi reads the
    // signed exponent that follows it.
    for (; *s && *s != 'e'; ++s)
        if (*s != '.') digits += *s;
    const int exp = std::atoi(s + 1);
    // Trailing zeros are dropped, but one digit always remains.
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
    // For example, 123.45 gives digits "12345" with exp 2, which becomes "123" + "." + "45".
    // 1.5e-5 gives exp -5, which becomes "0." + "0000" + "15". 1e15 falls through to the exponent
    // form.
    if (exp >= -5 && exp < 15) {
        if (exp >= 0) {
            const std::size_t intLen = std::size_t(exp) + 1;
            if (digits.size() <= intLen) {
                out += digits;
                // For example, 1200 gives digits "12" with exp 3; intLen is 4, so two zeros are
                // padded to make "1200".
                out.append(intLen - digits.size(), '0');
            } else {
                out.append(digits, 0, intLen);
                out += '.';
                out.append(digits, intLen, std::string::npos);
            }
        } else {
            out += "0.";
            out.append(std::size_t(-exp - 1), '0');
            out += digits;
        }
    } else {
        // The exponent is written without a plus sign or padding: 2.5e-7 gives "2.5E-7" and 1e15
        // gives "1E15".
        out += digits[0];
        if (digits.size() > 1) {
            out += '.';
            out.append(digits, 1, std::string::npos);
        }
        out += 'E';
        out += std::to_string(exp);
    }
    return QString::fromLatin1(out.data(), qsizetype(out.size()));
}

QString variantString(const QVariant& v) {
    if (!v.isValid() || v.isNull()) return QString();
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return formatFloat(v.toDouble());
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::QDateTime:
        return formatNaiveMsecs(toNaiveMsecs(v.toDateTime()));
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QByteArray:
    {
        const QByteArray b = v.toByteArray();
        return utf8Text(b.constData(), b.size());
    }
    default:
        return v.toString();
    }
}

QString cellString(FieldKind kind, const CellRef& c) {
    if (c.null) return QString();
    switch (kind) {
    case FieldKind::Integer:
        return QString::number(asInt(c.word));
    case FieldKind::Float:
        return formatFloat(asDouble(c.word));
    case FieldKind::DateTime:
        return formatNaiveMsecs(asInt(c.word));
    case FieldKind::Boolean:
        return c.word ? QStringLiteral("True") : QStringLiteral("False");
    case FieldKind::Variant:
        return variantString(*c.var);
    default:
        // Text kinds, and every kind not listed above, are decoded from their bytes as UTF-8.
        return utf8Text(c.bytes.data(), qsizetype(c.bytes.size()));
    }
}

} // namespace memds
