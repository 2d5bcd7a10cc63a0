#pragma once
// Filter conditions of MemDataSet, compiled once and evaluated row by row over the stored
// columns.
#include "data/MemDataSet.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace memds {

struct Column;

// Three-valued like SQL: a comparison with a null cell is unknown, and only rows whose condition
// is true pass. So "not Tel like '%13%'" keeps neither the rows containing 13 nor those without
// a telephone number.
enum Tri : std::uint8_t { False = 0, True = 1, Unknown = 2 };

class FilterNode {
public:
    virtual ~FilterNode() = default;
    virtual Tri eval(std::uint32_t row) const = 0;
};

struct FilterField {
    QString name;
    FieldKind kind;
    const Column* column;
};

// Parses a condition over the given columns. Returns nullptr for a blank text; raises AppError
// naming the problem for a malformed condition, an unknown column or an unusable constant.
std::unique_ptr<FilterNode> compileFilter(const QString& text,
                                          const std::vector<FilterField>& fields);

} // namespace memds
