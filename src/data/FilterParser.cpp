// The filter condition text: a hand-written lexer and recursive-descent parser that build the
// filter nodes directly, checking names and constants against the columns as they go.
#include "data/MemFilter_p.h"

#include "data/Errors.h"
#include "data/FilterNodes_p.h"
#include "data/Folding_p.h"
#include "data/LikeMatch_p.h"
#include "data/NaiveDate.h"

#include <QByteArray>

#include <memory>
#include <string>
#include <vector>

namespace memds {

namespace {

// One lexed unit. For String and Quoted tokens, text holds the content without quotes, with
// doubled quotes already collapsed; other tokens keep their raw spelling.
struct Token {
    enum Type { End, Ident, Quoted, String, Number, LParen, RParen, Oper } type = End;
    QString text;
    // Counted in UTF-16 units of s_; for End it is one past the last non-space character.
    int pos = 0; // 1-based
};

// Keeps one token of lookahead: peek lexes on demand and caches the token, take consumes it. Names
// are resolved and constants typed as soon as each comparison is read, so the first bad field or
// value aborts the whole parse with an AppError.
class Parser {
public:
    // Holds references to text and fields, so both must outlive the parser; compileFilter uses it
    // only as a temporary inside one call.
    Parser(const QString& text, const std::vector<FilterField>& fields)
        : s_(text), fields_(fields) {}

    NodePtr parse() {
        // Blank or all-space text gives no node instead of an error.
        if (peek().type == Token::End) return nullptr;
        NodePtr n = parseOr();
        // Catches leftovers such as a stray ')' or 'a = 1 b = 2', because parseOr stops at the
        // first token that is not or.
        if (peek().type != Token::End) fail(QStringLiteral("unexpected %1").arg(describe(peek())));
        return n;
    }

private:
    [[noreturn]] void fail(const QString& why) const {
        // A condition pasted from elsewhere can be megabytes long; the message quotes its start.
        const QString shown = s_.size() > kShownChars
                                  ? s_.left(kShownChars) + QStringLiteral("...")
                                  : s_;
        throw AppError(QStringLiteral("Invalid filter condition \"%1\": %2.").arg(shown, why));
    }

    // Brackets and nots recurse; beyond this depth the parser would run out of stack long
    // before any sensible condition needs it.
    static constexpr int kMaxDepth = 100;
    static constexpr qsizetype kShownChars = 200;

    // Called with the token that opens a bracket or a not; each caller decrements depth_ after its
    // subtree returns. On failure depth_ is left raised, which does not matter because the thrown
    // AppError ends this parser.
    void enter(const Token& t) {
        if (++depth_ > kMaxDepth)
            fail(QStringLiteral("brackets and not are nested deeper than %1 levels at position %2")
                     .arg(kMaxDepth)
                     .arg(t.pos));
    }

    // Labels String tokens as text, so a quoted constant is not mistaken for a name in a message.
    QString describe(const Token& t) const {
        switch (t.type) {
        case Token::End:
            return QStringLiteral("end of the condition");
        case Token::String:
            return QStringLiteral("text '%1' at position %2").arg(t.text).arg(t.pos);
        default:
            return QStringLiteral("'%1' at position %2").arg(t.text).arg(t.pos);
        }
    }

    // Returns a reference to the cached token. A following take clears hasTok_ but leaves tok_
    // untouched, so the reference stays readable until the next peek lexes over it.
    const Token& peek() {
        if (!hasTok_) {
            tok_ = lex();
            hasTok_ = true;
        }
        return tok_;
    }
    Token take() {
        peek();
        hasTok_ = false;
        return tok_;
    }
    // Keywords are identifiers compared without case, so AND and And both match; a bracketed or
    // double-quoted name is never a keyword.
    bool isKeyword(const Token& t, const char* kw) const {
        return t.type == Token::Ident &&
               t.text.compare(QLatin1String(kw), Qt::CaseInsensitive) == 0;
    }
    // These words cannot start a comparison as bare names. True and false are not listed, so a
    // field named true can still be written without brackets.
    bool isReserved(const Token& t) const {
        for (const char* kw : {"and", "or", "not", "like", "is", "null", "escape"})
            if (isKeyword(t, kw)) return true;
        return false;
    }

    Token lex() {
        const qsizetype n = s_.size();
        while (i_ < n && s_[i_].isSpace())
            ++i_;
        Token t;
        t.pos = int(i_) + 1;
        if (i_ >= n) return t;
        const QChar c = s_[i_];
        auto digitAt = [&](qsizetype k) { return k < n && s_[k].isDigit(); };
        // In a text constant a doubled quote stands for one quote, so 'O''Brien' gives O'Brien;
        // there are no other escapes.
        if (c == u'\'') {
            ++i_;
            for (;;) {
                if (i_ >= n)
                    fail(QStringLiteral("the text constant at position %1 has no closing quote")
                             .arg(t.pos));
                if (s_[i_] == u'\'') {
                    if (i_ + 1 < n && s_[i_ + 1] == u'\'') {
                        t.text += u'\'';
                        i_ += 2;
                        continue;
                    }
                    ++i_;
                    break;
                }
                t.text += s_[i_++];
            }
            t.type = Token::String;
        } else if (c == u'[' || c == u'"') {
            const QChar close = c == u'[' ? u']' : u'"';
            const qsizetype end = s_.indexOf(close, i_ + 1);
            if (end < 0) fail(QStringLiteral("the name at position %1 is not closed").arg(t.pos));
            t.text = s_.mid(i_ + 1, end - i_ - 1);
            t.type = Token::Quoted;
            i_ = end + 1;
        } else if (c == u'(' || c == u')') {
            t.type = c == u'(' ? Token::LParen : Token::RParen;
            t.text = c;
            ++i_;
        } else if (c == u'=' || c == u'<' || c == u'>' || c == u'!') {
            const QChar d = i_ + 1 < n ? s_[i_ + 1] : QChar();
            if ((c == u'<' && (d == u'>' || d == u'=')) || (c == u'>' && d == u'=') ||
                (c == u'!' && d == u'=')) {
                t.text = s_.mid(i_, 2);
                i_ += 2;
            } else if (c == u'!') {
                fail(QStringLiteral("unexpected '!' at position %1").arg(t.pos));
            } else {
                t.text = c;
                ++i_;
            }
            t.type = Token::Oper;
        } else if (c.isDigit() || (c == u'.' && digitAt(i_ + 1)) ||
                   ((c == u'-' || c == u'+') &&
                    (digitAt(i_ + 1) || (i_ + 2 < n && s_[i_ + 1] == u'.' && digitAt(i_ + 2))))) {
            const qsizetype start = i_;
            if (c == u'-' || c == u'+') ++i_;
            while (digitAt(i_))
                ++i_;
            if (i_ < n && s_[i_] == u'.') {
                ++i_;
                while (digitAt(i_))
                    ++i_;
            }
            // The exponent is taken only if digits follow it, so in 1e the number ends before e,
            // which then lexes as a name.
            if (i_ < n && (s_[i_] == u'e' || s_[i_] == u'E')) {
                qsizetype k = i_ + 1;
                if (k < n && (s_[k] == u'-' || s_[k] == u'+')) ++k;
                if (digitAt(k)) {
                    i_ = k;
                    while (digitAt(i_))
                        ++i_;
                }
            }
            t.text = s_.mid(start, i_ - start);
            t.type = Token::Number;
        } else if (c.isLetter() || c == u'_' || c.isHighSurrogate()) {
            const qsizetype start = i_;
            while (i_ < n && (s_[i_].isLetterOrNumber() || s_[i_] == u'_' || s_[i_].isSurrogate()))
                ++i_;
            t.text = s_.mid(start, i_ - start);
            t.type = Token::Ident;
        } else {
            fail(QStringLiteral("unexpected '%1' at position %2").arg(c).arg(t.pos));
        }
        return t;
    }

    // A chain of or (and) becomes one node over all its terms, so a long chain costs neither
    // stack to evaluate nor to free.
    NodePtr parseOr() {
        std::vector<NodePtr> terms;
        terms.push_back(parseAnd());
        while (isKeyword(peek(), "or")) {
            take();
            terms.push_back(parseAnd());
        }
        // A single term is returned as it is, so a plain comparison gets no wrapper node.
        if (terms.size() == 1) return std::move(terms.front());
        return std::make_unique<OrNode>(std::move(terms));
    }
    NodePtr parseAnd() {
        std::vector<NodePtr> terms;
        terms.push_back(parseNot());
        while (isKeyword(peek(), "and")) {
            take();
            terms.push_back(parseNot());
        }
        if (terms.size() == 1) return std::move(terms.front());
        return std::make_unique<AndNode>(std::move(terms));
    }
    // Not binds tighter than and, which binds tighter than or: not a = 1 and b = 2 means (not a =
    // 1) and b = 2. Each not in a chain counts toward the depth limit.
    NodePtr parseNot() {
        if (isKeyword(peek(), "not")) {
            enter(take());
            NodePtr n = std::make_unique<NotNode>(parseNot());
            --depth_;
            return n;
        }
        return parsePrimary();
    }
    // Either a bracket or a comparison; a reserved word, a constant or an operator here fails as
    // not being a field name.
    NodePtr parsePrimary() {
        const Token& t = peek();
        if (t.type == Token::LParen) {
            enter(take());
            NodePtr n = parseOr();
            if (peek().type != Token::RParen)
                fail(QStringLiteral("expected ')' instead of %1").arg(describe(peek())));
            take();
            --depth_;
            return n;
        }
        if (t.type == Token::Quoted || (t.type == Token::Ident && !isReserved(t)))
            return parseComparison();
        fail(QStringLiteral("expected a field name instead of %1").arg(describe(t)));
    }

    // Names match without case; when two fields differ only in case, the first one in the list
    // wins.
    const FilterField& resolve(const Token& t) const {
        for (const FilterField& f : fields_)
            if (f.name.compare(t.text, Qt::CaseInsensitive) == 0) return f;
        fail(QStringLiteral("field '%1' not found").arg(t.text));
    }

    // Reads a name, then one of: is [not] null, [not] like 'pattern' [escape 'c'], or an operator
    // and a constant.
    NodePtr parseComparison() {
        const Token name = take();
        const FilterField& f = resolve(name);
        const Token t = take();
        if (isKeyword(t, "is")) {
            bool neg = false;
            if (isKeyword(peek(), "not")) {
                take();
                neg = true;
            }
            if (!isKeyword(peek(), "null"))
                fail(QStringLiteral("expected null instead of %1").arg(describe(peek())));
            take();
            return std::make_unique<IsNullNode>(f.column, !neg);
        }
        bool negLike = false;
        Token op = t;
        if (isKeyword(t, "not")) {
            if (!isKeyword(peek(), "like"))
                fail(QStringLiteral("expected like instead of %1").arg(describe(peek())));
            op = take();
            negLike = true;
        }
        if (isKeyword(op, "like")) {
            const Token k = take();
            if (k.type != Token::String)
                fail(QStringLiteral("expected a text constant after like instead of %1")
                         .arg(describe(k)));
            char32_t escape = 0;
            if (isKeyword(peek(), "escape")) {
                take();
                const Token e = take();
                // The escape must be exactly one code point, so a character beyond the BMP (two
                // UTF-16 units) is accepted, while '' or 'ab' fails.
                if (e.type != Token::String || e.text.toUcs4().size() != 1)
                    fail(QStringLiteral("expected one character in quotes after escape instead of %1")
                             .arg(describe(e)));
                escape = e.text.toUcs4().front();
            }
            NodePtr n = makeLike(f, k.text, escape);
            // x not like 'a%' becomes not (x like 'a%'), so when x is null the result stays
            // Unknown.
            if (negLike) n = std::make_unique<NotNode>(std::move(n));
            return n;
        }
        // Here the token after the name was neither is, like nor not like, so only an operator may
        // follow.
        if (op.type != Token::Oper)
            fail(QStringLiteral("expected an operator after '%1' instead of %2")
                     .arg(name.text, describe(op)));
        // The lexer only yields =, <, >, <>, <=, >= or != as operator text, so the final else is
        // >=.
        Op o = Op::Eq;
        if (op.text == QLatin1String("="))
            o = Op::Eq;
        else if (op.text == QLatin1String("<>") || op.text == QLatin1String("!="))
            o = Op::Ne;
        else if (op.text == QLatin1String("<"))
            o = Op::Lt;
        else if (op.text == QLatin1String(">"))
            o = Op::Gt;
        else if (op.text == QLatin1String("<="))
            o = Op::Le;
        else
            o = Op::Ge;
        const Token k = take();
        // = null and <> null are taken as is null and is not null, instead of SQL's always-unknown
        // comparison.
        if (isKeyword(k, "null")) {
            if (o != Op::Eq && o != Op::Ne)
                fail(QStringLiteral("null can only be compared with = or <>"));
            return std::make_unique<IsNullNode>(f.column, o == Op::Eq);
        }
        // True and false were lexed as identifiers; they act as constants only here, after an
        // operator.
        const bool boolConst = isKeyword(k, "true") || isKeyword(k, "false");
        if (k.type != Token::String && k.type != Token::Number && !boolConst)
            fail(QStringLiteral("expected a constant after '%1' instead of %2")
                     .arg(op.text, describe(k)));
        return makeCompare(f, o, k, boolConst);
    }

    [[noreturn]] void badConstant(const FilterField& f, const Token& k) const {
        fail(QStringLiteral("'%1' is not a valid value for field '%2'").arg(k.text, f.name));
    }

    // Picks the node by field kind and converts the constant once, so eval compares native values
    // per row.
    NodePtr makeCompare(const FilterField& f, Op o, const Token& k, bool boolConst) {
        const Column* c = f.column;
        const bool isTrue = boolConst && isKeyword(k, "true");
        switch (f.kind) {
        case FieldKind::Integer:
        case FieldKind::Float: {
            if (boolConst) {
                // With number fields true and false compare as 1 and 0.
                if (f.kind == FieldKind::Integer) return std::make_unique<IntCmp>(c, o, isTrue);
                return std::make_unique<FloatCmp>(c, o, isTrue ? 1.0 : 0.0);
            }
            const QString s = k.text.trimmed();
            bool ok = false;
            // Integer fields try an exact 64-bit integer first; 2.5, 1e3 or an out-of-range number
            // falls through to IntVsFloatCmp.
            if (f.kind == FieldKind::Integer) {
                const qlonglong i = s.toLongLong(&ok);
                if (ok) return std::make_unique<IntCmp>(c, o, i);
            }
            // A quoted number such as '12' is accepted like 12; text that is not a number fails.
            const double d = s.toDouble(&ok);
            if (!ok) badConstant(f, k);
            if (f.kind == FieldKind::Integer) return std::make_unique<IntVsFloatCmp>(c, o, d);
            return std::make_unique<FloatCmp>(c, o, d);
        }
        case FieldKind::DateTime: {
            const QByteArray u = k.text.trimmed().toUtf8();
            NaiveMsecs ms = 0;
            // Dates must be quoted, so a bare number is refused even if it would parse. The parsed
            // milliseconds then compare as integers with the cell words.
            if (k.type != Token::String ||
                !parseNaiveMsecs(u.constData(), std::size_t(u.size()), &ms))
                badConstant(f, k);
            return std::make_unique<IntCmp>(c, o, ms);
        }
        // Boolean fields take true or false, bare or quoted and in any case, or a number where
        // nonzero means true, so '2' gives true.
        case FieldKind::Boolean: {
            if (boolConst) return std::make_unique<BoolCmp>(c, o, isTrue);
            const QString s = k.text.trimmed();
            if (s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
                return std::make_unique<BoolCmp>(c, o, true);
            if (s.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
                return std::make_unique<BoolCmp>(c, o, false);
            bool ok = false;
            const double d = s.toDouble(&ok);
            if (!ok) badConstant(f, k);
            return std::make_unique<BoolCmp>(c, o, d != 0);
        }
        // Expression columns keep the raw text and decide per cell; the last argument marks a
        // constant written as a number or as true or false.
        case FieldKind::Variant:
            return std::make_unique<VariantCmp>(
                c, o,
                boolConst ? (isTrue ? QStringLiteral("True") : QStringLiteral("False")) : k.text,
                k.type == Token::Number || boolConst);
        // Text and any other kind compare as text, with true and false spelled True and False. A
        // constant with cased letters outside ASCII needs DecodedTextCmp, because TextCmp folds
        // only ASCII bytes.
        default: {
            const QString s =
                boolConst ? (isTrue ? QStringLiteral("True") : QStringLiteral("False")) : k.text;
            if (hasCasedNonAscii(s)) return std::make_unique<DecodedTextCmp>(c, o, s);
            const QByteArray u = s.toUtf8();
            return std::make_unique<TextCmp>(c, o,
                                             std::string(u.constData(), std::size_t(u.size())));
        }
        }
    }

    const QString& s_;
    const std::vector<FilterField>& fields_;
    qsizetype i_ = 0;
    Token tok_;
    bool hasTok_ = false;
    // Current nesting of brackets and nots, checked against kMaxDepth by enter.
    int depth_ = 0;
};

} // namespace

// Returns null for an empty condition, and throws AppError on any syntax, name or constant error.
std::unique_ptr<FilterNode> compileFilter(const QString& text,
                                          const std::vector<FilterField>& fields) {
    return Parser(text, fields).parse();
}

} // namespace memds
