#pragma once
// The nodes a compiled filter condition is made of: and/or/not, null tests and comparisons of a
// column with a constant. LIKE nodes live with the matching (LikeMatch_p.h).
#include "data/MemFilter_p.h"
#include "data/MemStorage_p.h"
#include "data/NaiveDate.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace memds {

enum class Op { Eq, Ne, Lt, Gt, Le, Ge };

inline Tri tri(bool b) {
    return b ? True : False;
}
inline Tri cmpTri(int c, Op op) {
    switch (op) {
    case Op::Eq:
        return tri(c == 0);
    case Op::Ne:
        return tri(c != 0);
    case Op::Lt:
        return tri(c < 0);
    case Op::Gt:
        return tri(c > 0);
    case Op::Le:
        return tri(c <= 0);
    case Op::Ge:
        return tri(c >= 0);
    }
    return False;
}
template <typename T> inline int cmp3(T a, T b) {
    return (a > b) - (a < b);
}

using NodePtr = std::unique_ptr<FilterNode>;

// And and or over any number of terms, evaluated left to right and stopping at the first term
// that decides.
class AndNode final : public FilterNode {
public:
    explicit AndNode(std::vector<NodePtr> terms) : terms_(std::move(terms)) {}
    Tri eval(std::uint32_t r) const override;

private:
    std::vector<NodePtr> terms_;
};

class OrNode final : public FilterNode {
public:
    explicit OrNode(std::vector<NodePtr> terms) : terms_(std::move(terms)) {}
    Tri eval(std::uint32_t r) const override;

private:
    std::vector<NodePtr> terms_;
};

class NotNode final : public FilterNode {
public:
    explicit NotNode(NodePtr a) : a_(std::move(a)) {}
    Tri eval(std::uint32_t r) const override;

private:
    NodePtr a_;
};

class IsNullNode final : public FilterNode {
public:
    IsNullNode(const Column* c, bool wantNull) : c_(c), want_(wantNull) {}
    Tri eval(std::uint32_t r) const override;

private:
    const Column* c_;
    bool want_;
};

// Integer and date cells against an integer constant.
class IntCmp final : public FilterNode {
public:
    IntCmp(const Column* c, Op op, std::int64_t k) : c_(c), op_(op), k_(k) {}
    Tri eval(std::uint32_t r) const override;

private:
    const Column* c_;
    Op op_;
    std::int64_t k_;
};

class IntVsFloatCmp final : public FilterNode {
public:
    IntVsFloatCmp(const Column* c, Op op, double k) : c_(c), op_(op), k_(k) {}
    Tri eval(std::uint32_t r) const override;

private:
    const Column* c_;
    Op op_;
    double k_;
};

class FloatCmp final : public FilterNode {
public:
    FloatCmp(const Column* c, Op op, double k) : c_(c), op_(op), k_(k) {}
    Tri eval(std::uint32_t r) const override;

private:
    const Column* c_;
    Op op_;
    double k_;
};

class BoolCmp final : public FilterNode {
public:
    BoolCmp(const Column* c, Op op, bool k) : c_(c), op_(op), k_(k) {}
    Tri eval(std::uint32_t r) const override;

private:
    const Column* c_;
    Op op_;
    bool k_;
};

class TextCmp final : public FilterNode {
public:
    TextCmp(const Column* c, Op op, std::string k) : c_(c), op_(op), k_(std::move(k)) {}
    Tri eval(std::uint32_t r) const override;

private:
    const Column* c_;
    Op op_;
    std::string k_;
};

// For constants with letters that byte folding cannot match (Latin accents, Greek, Cyrillic).
class DecodedTextCmp final : public FilterNode {
public:
    DecodedTextCmp(const Column* c, Op op, QString k) : c_(c), op_(op), k_(std::move(k)) {}
    Tri eval(std::uint32_t r) const override;

private:
    const Column* c_;
    Op op_;
    QString k_;
};

// Cells of undeclared expression columns: numbers numerically, dates as dates, else texts.
class VariantCmp final : public FilterNode {
public:
    VariantCmp(const Column* c, Op op, const QString& text, bool isNumber);
    Tri eval(std::uint32_t r) const override;

private:
    const Column* c_;
    Op op_;
    QString s_;
    double num_ = 0;
    bool numOk_ = false;
    bool dateOk_ = false;
    NaiveMsecs ms_ = 0;
};

} // namespace memds
