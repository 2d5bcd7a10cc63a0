#pragma once
// Values on their way into and out of the columns: QVariants converted to a column's kind (the
// edit buffer, locate, loads of another type) and cells read back as QVariants.
#include "data/MemStorage_p.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace memds {

// Whether a QVariant of this type holds a number (booleans included).
bool isNumericType(int typeId);

// A value on its way into a column: the edit buffer and converted load values.
struct BufCell {
    bool null = true;
    std::uint64_t word = 0;
    QByteArray bytes;
    QVariant var;
    CellRef ref() const {
        CellRef r;
        r.null = null;
        r.word = word;
        r.bytes = std::string_view(bytes.constData(), std::size_t(bytes.size()));
        r.var = &var;
        return r;
    }
};

// v as a cell of the given kind; null, and a blank text for a non-text kind, give a null cell.
// Raises AppError naming the value and the field when v does not fit the kind.
BufCell toCell(FieldKind kind, const QVariant& v, const QString& field);
// A cell as TField::value gives it: QVariant() for null.
QVariant cellVariant(FieldKind kind, const CellRef& c);
void writeCell(Column& c, std::size_t row, const BufCell& b);
BufCell copyCell(const Column& c, std::size_t row);
// Whether two cells of a column of this kind hold the same value; texts compare exactly and two
// nulls are the same. Inline: locate and the master-detail lookup call it once per row.
inline bool sameValue(FieldKind kind, const CellRef& a, const CellRef& b) {
    if (a.null || b.null) return a.null && b.null;
    switch (kind) {
    case FieldKind::Float:
        return asDouble(a.word) == asDouble(b.word);
    case FieldKind::Boolean:
        return (a.word != 0) == (b.word != 0);
    case FieldKind::Variant:
        return *a.var == *b.var;
    default:
        return isTextKind(kind) ? a.bytes == b.bytes : a.word == b.word;
    }
}

} // namespace memds
