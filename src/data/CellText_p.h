#pragma once
// Texts of cells and values, as TField::asString, the grids and the exports show them.
#include "data/MemStorage_p.h"

#include <QString>
#include <QVariant>

namespace memds {

// Delphi's FloatToStr: up to 15 significant digits, fixed notation from 1E-5 up to 1E15.
QString formatFloat(double v);
// A cell as TField::asString gives it.
QString cellString(FieldKind kind, const CellRef& c);
// Texts of variant cells, with the same number and date formats as typed cells.
QString variantString(const QVariant& v);

} // namespace memds
