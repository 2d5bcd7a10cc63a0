/*
 * Converts values between QVariant and column cells. toCell checks a value against a field kind
 * and packs it into a BufCell, raising AppError that names the value and the field. writeCell
 * stores a BufCell into a row through the column's store. copyCell reads a row back as a BufCell
 * that owns its data, and cellVariant reads it back as a QVariant. A write goes toCell then
 * writeCell, and isNumericType decides which non-text variants each kind accepts.
 */
#include "data/CellValue_p.h"

#include "data/CellText_p.h"
#include "data/Errors.h"
#include "data/NaiveDate.h"

#include <QDate>
#include <QDateTime>

#include <cmath>
#include <limits>

namespace memds {

// Bool counts as numeric, so true and false can fill number columns: toLongLong gives 1 or 0.
bool isNumericType(int t) {
    switch (t) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Bool:
        return true;
    default:
        return false;
    }
}

namespace {

[[noreturn]] void invalidValue(const QVariant& v, const QString& field) {
    // The value is shown through variantString, so the message shows it as the grids would.
    throw AppError(
        QStringLiteral("'%1' is not a valid value for field '%2'").arg(variantString(v), field));
}

} // namespace

BufCell toCell(FieldKind kind, const QVariant& v, const QString& field) {
    BufCell b;
    // An invalid or null variant gives a null cell for every kind, Variant included.
    if (!v.isValid() || v.isNull()) return b;
    const int t = v.typeId();
    const bool isText =
        t == QMetaType::QString || t == QMetaType::QByteArray || t == QMetaType::QChar;
    switch (kind) {
    case FieldKind::Integer: {
        qint64 x = 0;
        if (isText) {
            // Blank text gives a null cell. Other text must parse whole as an integer: " 42 " is
            // accepted, while "4.2" raises.
            const QString s = v.toString().trimmed();
            if (s.isEmpty()) return b;
            bool ok = false;
            x = s.toLongLong(&ok);
            if (!ok) invalidValue(v, field);
        } else if (t == QMetaType::Double || t == QMetaType::Float) {
            const double d = v.toDouble();
            // The bound, just below 2^63 (about 9.22e18), keeps llround in range. llround rounds
            // halves away from zero, so 2.5 becomes 3 and -2.5 becomes -3.
            if (!std::isfinite(d) || std::fabs(d) >= 9.2e18) invalidValue(v, field);
            x = std::llround(d);
        } else if (t == QMetaType::ULongLong) {
            // Values above the qint64 maximum are rejected rather than wrapped into negative
            // numbers.
            if (v.toULongLong() > qulonglong(std::numeric_limits<qint64>::max()))
                invalidValue(v, field);
            x = qint64(v.toULongLong());
        } else if (isNumericType(t)) {
            x = v.toLongLong();
        } else {
            invalidValue(v, field);
        }
        b.word = std::uint64_t(x);
        break;
    }
    case FieldKind::Float: {
        double d = 0;
        if (isText) {
            const QString s = v.toString().trimmed();
            if (s.isEmpty()) return b;
            bool ok = false;
            d = s.toDouble(&ok);
            if (!ok) invalidValue(v, field);
        } else if (isNumericType(t)) {
            d = v.toDouble();
        } else {
            invalidValue(v, field);
        }
        b.word = doubleBits(d);
        break;
    }
    case FieldKind::DateTime: {
        NaiveMsecs ms = 0;
        if (t == QMetaType::QDateTime) {
            const QDateTime dt = v.toDateTime();
            // An invalid QDateTime or QDate is treated as null rather than as an error.
            if (!dt.isValid()) return b;
            ms = toNaiveMsecs(dt);
        } else if (t == QMetaType::QDate) {
            const QDate d = v.toDate();
            if (!d.isValid()) return b;
            ms = naiveMsecsOfDate(d);
        } else if (isText) {
            const QByteArray u = v.toString().trimmed().toUtf8();
            if (u.isEmpty()) return b;
            // Blank text gives null; any other text must be accepted by parseNaiveMsecs.
            if (!parseNaiveMsecs(u.constData(), std::size_t(u.size()), &ms)) invalidValue(v, field);
        } else {
            invalidValue(v, field);
        }
        b.word = std::uint64_t(ms);
        break;
    }
    case FieldKind::Boolean: {
        bool x = false;
        if (isText) {
            const QString s = v.toString().trimmed();
            if (s.isEmpty()) return b;
            // Only "true" or "false" in any case, and "1" or "0", are accepted; "yes" raises.
            if (s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 ||
                s == QLatin1String("1"))
                x = true;
            else if (s.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0 ||
                     s == QLatin1String("0"))
                x = false;
            else
                invalidValue(v, field);
        } else if (isNumericType(t)) {
            // A number is true when nonzero, so 0.5 gives true.
            x = t == QMetaType::Bool ? v.toBool() : v.toDouble() != 0;
        } else {
            invalidValue(v, field);
        }
        b.word = x;
        break;
    }
    case FieldKind::Variant:
        b.var = v;
        break;
    default:
        // Text kinds and Blob land here. A QByteArray is kept byte for byte, and anything else
        // goes through variantString to UTF-8, so 1.5 is stored as "1.5". An empty string becomes
        // a non-null empty text.
        b.bytes = t == QMetaType::QByteArray ? v.toByteArray() : variantString(v).toUtf8();
        break;
    }
    // Reached only by values that did not return a null cell or raise above.
    b.null = false;
    return b;
}

QVariant cellVariant(FieldKind kind, const CellRef& c) {
    if (c.null) return QVariant();
    switch (kind) {
    case FieldKind::Integer:
        return QVariant(qlonglong(asInt(c.word)));
    case FieldKind::Float:
        return QVariant(asDouble(c.word));
    case FieldKind::DateTime:
        return QVariant(fromNaiveMsecs(asInt(c.word)));
    case FieldKind::Boolean:
        return QVariant(c.word != 0);
    // Blob gives back raw bytes, while the other text kinds are decoded as UTF-8 text.
    case FieldKind::Blob:
        return QVariant(QByteArray(c.bytes.data(), qsizetype(c.bytes.size())));
    case FieldKind::Variant:
        return *c.var;
    default:
        return QVariant(utf8Text(c.bytes.data(), qsizetype(c.bytes.size())));
    }
}

void writeCell(Column& c, std::size_t row, const BufCell& b) {
    // The presence flag is set for every store. A null cell still writes 0 or an empty QVariant,
    // so the slot keeps no earlier value.
    c.setPresent(row, !b.null);
    switch (c.store) {
    case Store::Words:
        // For text kinds the word holds what the column's text store returns for the bytes; other
        // kinds keep the raw word.
        if (isTextKind(c.kind))
            c.words[row] =
                b.null ? 0 : c.text.store(b.bytes.constData(), std::size_t(b.bytes.size()));
        else
            c.words[row] = b.null ? 0 : b.word;
        break;
    case Store::Bytes:
        // The byte store keeps only whether the word is nonzero.
        c.bytes[row] = b.null ? 0 : std::uint8_t(b.word != 0);
        break;
    case Store::Vars:
        c.vars[row] = b.null ? QVariant() : b.var;
        break;
    }
}

BufCell copyCell(const Column& c, std::size_t row) {
    BufCell b;
    const CellRef r = cellAt(c, row);
    if (r.null) return b;
    b.null = false;
    b.word = r.word;
    // The bytes are copied into a QByteArray, so the BufCell owns them instead of viewing the
    // column's storage.
    if (isTextKind(c.kind)) b.bytes = QByteArray(r.bytes.data(), qsizetype(r.bytes.size()));
    if (r.var) b.var = *r.var;
    return b;
}

} // namespace memds
