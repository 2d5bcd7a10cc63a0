/*
 * Evaluates each node for one row in three-valued logic. Comparisons read the column's typed
 * storage (words, bytes, text, variants) and turn cmp3's -1, 0 or 1 into True or False through
 * cmpTri; a null cell makes any comparison Unknown.
 */
#include "data/FilterNodes_p.h"

#include "data/CellText_p.h"
#include "data/CellValue_p.h"
#include "data/Folding_p.h"

#include <QDate>

namespace memds {

Tri AndNode::eval(std::uint32_t r) const {
    // One False decides at once; otherwise any Unknown makes the result Unknown, e.g. True and
    // Unknown gives Unknown.
    Tri out = True;
    for (const NodePtr& t : terms_) {
        const Tri x = t->eval(r);
        if (x == False) return False;
        if (x == Unknown) out = Unknown;
    }
    return out;
}

Tri OrNode::eval(std::uint32_t r) const {
    Tri out = False;
    for (const NodePtr& t : terms_) {
        const Tri x = t->eval(r);
        if (x == True) return True;
        if (x == Unknown) out = Unknown;
    }
    return out;
}

Tri NotNode::eval(std::uint32_t r) const {
    const Tri x = a_->eval(r);
    // Unknown stays Unknown, so not (x = 1) matches no row where x is null.
    return x == Unknown ? Unknown : tri(x == False);
}

Tri IsNullNode::eval(std::uint32_t r) const {
    // The one comparison decided for null cells: it never returns Unknown.
    return tri(c_->isNull(r) == want_);
}

Tri IntCmp::eval(std::uint32_t r) const {
    if (c_->isNull(r)) return Unknown;
    return cmpTri(cmp3(asInt(c_->words[r]), k_), op_);
}

Tri IntVsFloatCmp::eval(std::uint32_t r) const {
    if (c_->isNull(r)) return Unknown;
    // The cell widens to double, so 3 against 2.5 compares as 3 > 2.5.
    return cmpTri(cmp3(double(asInt(c_->words[r])), k_), op_);
}

Tri FloatCmp::eval(std::uint32_t r) const {
    if (c_->isNull(r)) return Unknown;
    return cmpTri(cmp3(asDouble(c_->words[r]), k_), op_);
}

Tri BoolCmp::eval(std::uint32_t r) const {
    if (c_->isNull(r)) return Unknown;
    return cmpTri(cmp3(int(c_->bytes[r] != 0), int(k_)), op_);
}

Tri TextCmp::eval(std::uint32_t r) const {
    if (c_->isNull(r)) return Unknown;
    const std::string_view v = c_->textAt(r);
    // Equality uses the length-first equalFolded; ordering uses folded byte order.
    if (op_ == Op::Eq) return tri(equalFolded(v, k_));
    if (op_ == Op::Ne) return tri(!equalFolded(v, k_));
    return cmpTri(compareFolded(v, k_), op_);
}

Tri DecodedTextCmp::eval(std::uint32_t r) const {
    if (c_->isNull(r)) return Unknown;
    const std::string_view v = c_->textAt(r);
    const QString s = QString::fromUtf8(v.data(), qsizetype(v.size()));
    return cmpTri(s.compare(k_, Qt::CaseInsensitive), op_);
}

VariantCmp::VariantCmp(const Column* c, Op op, const QString& text, bool isNumber)
    : c_(c), op_(op), s_(text) {
    // The constant is parsed as a number and as a date once here, so eval only tests flags per
    // cell.
    num_ = text.trimmed().toDouble(&numOk_);
    numOk_ = numOk_ || isNumber;
    const QByteArray u = text.trimmed().toUtf8();
    dateOk_ = parseNaiveMsecs(u.constData(), std::size_t(u.size()), &ms_);
}

Tri VariantCmp::eval(std::uint32_t r) const {
    if (c_->isNull(r)) return Unknown;
    const QVariant& v = c_->vars[r];
    if (!v.isValid() || v.isNull()) return Unknown;
    const int t = v.typeId();
    if (numOk_ && isNumericType(t)) return cmpTri(cmp3(v.toDouble(), num_), op_);
    if (dateOk_ && t == QMetaType::QDateTime)
        return cmpTri(cmp3(toNaiveMsecs(v.toDateTime()), ms_), op_);
    if (dateOk_ && t == QMetaType::QDate)
        return cmpTri(cmp3(toNaiveMsecs(v.toDate().startOfDay()), ms_), op_);
    // Otherwise both sides compare as text, ignoring case.
    return cmpTri(variantString(v).compare(s_, Qt::CaseInsensitive), op_);
}

} // namespace memds
