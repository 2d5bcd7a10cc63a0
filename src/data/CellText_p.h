#pragma once
// Texts of cells and values, as TField::asString, the grids and the exports show them.
#include "data/MemStorage_p.h"

#include <QString>
#include <QVariant>

namespace memds {

// UTF-8 of a stored text to QString. Qt's fromUtf8 drops a leading byte order mark, which is a
// character of the value here like any other.
QString utf8Text(const char* utf8, qsizetype len);

// Delphi's FloatToStr: up to 15 significant digits, fixed notation from 1E-5 up to 1E15.
QString formatFloat(double v);
// A cell as TField::asString gives it.
QString cellString(FieldKind kind, const CellRef& c);
// Texts of variant cells, with the same number and date formats as typed cells.
QString variantString(const QVariant& v);

} // namespace memds
