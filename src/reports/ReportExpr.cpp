// Parsing and printing of report text templates; evaluation is in ReportExprEval.cpp.
#include "reports/ReportExpr.h"

#include "data/Errors.h"

#include <QLocale>

#include <cmath>

namespace {

// Deep enough for any hand-written expression, shallow enough for the stack of every
// recursive walk (parse, evaluate, print, compare, destroy).
constexpr int kMaxDepth = 200;
// The parser's own recursion: the printer writes "(- x)", two levels for one node.
constexpr int kMaxNesting = 2 * kMaxDepth + 2;

// Type names shown in type-mismatch messages; Any falls through to the generic name.
QString typeName(TExprType t) {
    switch (t) {
    case TExprType::Number: return QStringLiteral("数字");
    case TExprType::Text: return QStringLiteral("文本");
    case TExprType::DateTime: return QStringLiteral("日期时间");
    case TExprType::Boolean: return QStringLiteral("逻辑值");
    case TExprType::Any: break;
    }
    return QStringLiteral("任意值");
}

// Operator spelling shared by error messages and ExprToText. Neg and Sub print the same "-", and
// None prints empty.
QString opText(TExprOp op) {
    switch (op) {
    case TExprOp::Neg: return QStringLiteral("-");
    case TExprOp::Not: return QStringLiteral("not");
    case TExprOp::Mul: return QStringLiteral("*");
    case TExprOp::Div: return QStringLiteral("/");
    case TExprOp::Add: return QStringLiteral("+");
    case TExprOp::Sub: return QStringLiteral("-");
    case TExprOp::Join: return QStringLiteral("&");
    case TExprOp::Eq: return QStringLiteral("=");
    case TExprOp::Ne: return QStringLiteral("<>");
    case TExprOp::Lt: return QStringLiteral("<");
    case TExprOp::Gt: return QStringLiteral(">");
    case TExprOp::Le: return QStringLiteral("<=");
    case TExprOp::Ge: return QStringLiteral(">=");
    case TExprOp::And: return QStringLiteral("and");
    case TExprOp::Or: return QStringLiteral("or");
    case TExprOp::None: break;
    }
    return QString();
}

// One entry per built-in function: the accepted argument count, the declared result type, and the
// expected type of each argument position.
struct FuncInfo {
    const char* name;
    TExprFunc func;
    int minArgs, maxArgs;
    TExprType result;
    // Positions past maxArgs are never read and are filled with Any.
    TExprType argTypes[3]; // Any: not checked
};

// IIF declares Any as its result; call narrows it when both branches share a type. Every entry has
// equal minArgs and maxArgs.
const FuncInfo kFuncs[] = {
    {"IIF", TExprFunc::Iif, 3, 3, TExprType::Any,
     {TExprType::Boolean, TExprType::Any, TExprType::Any}},
    {"FormatFloat", TExprFunc::FormatFloat, 2, 2, TExprType::Text,
     {TExprType::Text, TExprType::Number, TExprType::Any}},
    {"FormatDateTime", TExprFunc::FormatDateTime, 2, 2, TExprType::Text,
     {TExprType::Text, TExprType::DateTime, TExprType::Any}},
    {"DateToStr", TExprFunc::DateToStr, 1, 1, TExprType::Text,
     {TExprType::DateTime, TExprType::Any, TExprType::Any}},
    {"Str", TExprFunc::Str, 1, 1, TExprType::Text,
     {TExprType::Any, TExprType::Any, TExprType::Any}},
    {"Copy", TExprFunc::Copy, 3, 3, TExprType::Text,
     {TExprType::Text, TExprType::Number, TExprType::Number}},
    {"Length", TExprFunc::Length, 1, 1, TExprType::Number,
     {TExprType::Text, TExprType::Any, TExprType::Any}},
    {"Trim", TExprFunc::Trim, 1, 1, TExprType::Text,
     {TExprType::Text, TExprType::Any, TExprType::Any}},
    {"UpperCase", TExprFunc::UpperCase, 1, 1, TExprType::Text,
     {TExprType::Text, TExprType::Any, TExprType::Any}},
    {"LowerCase", TExprFunc::LowerCase, 1, 1, TExprType::Text,
     {TExprType::Text, TExprType::Any, TExprType::Any}},
};

struct AggInfo {
    const char* name;
    TAggregateFunc func;
};
// Aggregate names are looked up before kFuncs and compared without regard to case.
const AggInfo kAggs[] = {{"SUM", TAggregateFunc::Sum},
                         {"COUNT", TAggregateFunc::Count},
                         {"AVG", TAggregateFunc::Avg},
                         {"MIN", TAggregateFunc::Min},
                         {"MAX", TAggregateFunc::Max}};

// Unicode letters are accepted, so Han identifiers are valid; a digit can only follow the first
// character.
bool isIdentStart(QChar c) { return c.isLetter() || c == u'_'; }
bool isIdentChar(QChar c) { return c.isLetterOrNumber() || c == u'_'; }

// Splits a template into literal parts and bracketed expressions and builds each expression tree
// by recursive descent. Precedence from loosest to tightest is or, and, not, comparisons, &, + and
// -, * and /, unary minus, then primaries. Types are checked while nodes are built, so a template
// that parses has passed static type checks wherever both types are known. Errors throw AppError
// at once with a character position.
class Parser {
public:
    Parser(const QString& text, TTextTemplate& out) : s_(text), out_(out) {}

    // "[[" is a literal "[", "]]" or a lone "]" is a literal "]", and any other "[" starts an
    // expression. Example: "a[[b]] [Page]" yields the literal "a[b] " and then the expression
    // Page.
    void run() {
        QString lit;
        const qsizetype n = s_.size();
        qsizetype i = 0;
        while (i < n) {
            const QChar c = s_[i];
            if (c == u'[' && i + 1 < n && s_[i + 1] == u'[') {
                lit += u'[';
                i += 2;
            } else if (c == u']') {
                lit += u']';
                i += (i + 1 < n && s_[i + 1] == u']') ? 2 : 1;
            } else if (c == u'[') {
                // Pending literal text is stored before the expression part, so parts stay in text
                // order.
                flush(lit);
                // Resumes just after the expression's "]", so a "]" inside a quoted string stays
                // part of that string.
                i = expression(i);
            } else {
                lit += c;
                ++i;
            }
        }
        flush(lit);
    }

private:
    enum class Tok { End, Close, Number, String, Quoted, Ident, LParen, RParen, Comma, Dot, Op };

    const QString& s_;
    TTextTemplate& out_;
    // Used by fail both to quote the expression and as the error position when the closing bracket
    // is missing.
    qsizetype open_ = 0;  // the "[" of the current expression
    qsizetype p_ = 0;     // scan position
    // The current token: kind, start index and its decoded text or number.
    Tok tok_ = Tok::End;
    qsizetype tokPos_ = 0;
    QString tokText_;     // identifier, operator, decoded string
    double tokNum_ = 0;
    // Depth of Enter guards now open, limited by kMaxNesting.
    int nesting_ = 0;
    // Set while the arguments of an aggregate are parsed, so that a nested aggregate is rejected.
    bool inAggregate_ = false;

    // Appends to a preceding literal part when there is one, so two literal parts never sit side
    // by side. An empty literal adds nothing.
    void flush(QString& lit) {
        if (lit.isEmpty()) return;
        if (!out_.parts.empty() && !out_.parts.back().expr)
            out_.parts.back().literal += lit;
        else {
            TTemplatePart part;
            part.literal = lit;
            out_.parts.push_back(part);
        }
        lit.clear();
    }

    // Characters, not UTF-16 units: a user counts an emoji or a rare Han character as one.
    // Walks from the last answer, since positions asked for are close together; a scan from
    // the start each time would make a long memo quadratic.
    mutable qsizetype cacheAt_ = 0;
    mutable int cachePos_ = 1;
    // Returns a 1-based character position, counting each surrogate pair once. Example: in "a😀b"
    // index 3 is 'b'; walking from 0 counts 'a' and the high surrogate and skips the low one,
    // giving 3.
    int charPos(qsizetype at) const {
        at = std::clamp<qsizetype>(at, 0, s_.size());
        // The cache members are mutable because the const fail reports positions through this
        // function.
        while (cacheAt_ < at)
            if (!s_[cacheAt_++].isLowSurrogate()) ++cachePos_;
        while (cacheAt_ > at)
            if (!s_[--cacheAt_].isLowSurrogate()) --cachePos_;
        return cachePos_;
    }

    // The quoted source runs from the "[" to the first "]" at or after the error, or to the end of
    // the text. It is cut to 60 units and an ellipsis is added.
    [[noreturn]] void fail(qsizetype at, const QString& what) const {
        // The expression as far as it goes: to its "]" when there is one.
        qsizetype end = s_.indexOf(u']', std::max(at, open_ + 1));
        end = end < 0 ? s_.size() : end + 1;
        QString src = s_.mid(open_, end - open_);
        if (src.size() > 60) src = src.left(60) + QStringLiteral("…");
        throw AppError(QStringLiteral("第 %1 个字符: %2（表达式 %3）").arg(charPos(at)).arg(what, src));
    }

    qsizetype expression(qsizetype open) {
        open_ = open;
        p_ = open + 1;
        next();
        // "[]" or "[  ]" is an empty expression; reaching the end of the text means the closing
        // bracket is missing.
        if (tok_ == Tok::Close) fail(tokPos_, QStringLiteral("表达式为空"));
        if (tok_ == Tok::End) fail(open_, QStringLiteral("缺少 ]"));
        TExprPtr e = parseOr();
        if (tok_ == Tok::End) fail(open_, QStringLiteral("缺少 ]"));
        // Anything left before the "]" is an unexpected token, for example "[1 2]" fails at "2".
        if (tok_ != Tok::Close) fail(tokPos_, QStringLiteral("此处应为 ]"));
        TTemplatePart part;
        part.expr = e;
        // The raw text between the brackets, spacing kept, and the character position of the "[";
        // neither is compared by operator==.
        part.source = s_.mid(open + 1, tokPos_ - open - 1);
        part.pos = charPos(open);
        out_.parts.push_back(part);
        return tokPos_ + 1;
    }

    // ---- lexer -----------------------------------------------------------------------------

    void next() {
        // Whitespace between tokens is skipped. tokPos_ is the token's start index, used later for
        // error positions.
        const qsizetype n = s_.size();
        while (p_ < n && s_[p_].isSpace()) ++p_;
        tokPos_ = p_;
        tokText_.clear();
        if (p_ >= n) {
            tok_ = Tok::End;
            return;
        }
        const QChar c = s_[p_];
        if (c == u']') {
            tok_ = Tok::Close;
            ++p_;
        } else if (c.isDigit() && c.unicode() < 128) {
            lexNumber();
        } else if (c == u'\'' || c == u'"') {
            lexQuoted(c);
        } else if (isIdentStart(c)) {
            while (p_ < n && isIdentChar(s_[p_])) tokText_ += s_[p_++];
            tok_ = Tok::Ident;
        } else if (c == u'(') {
            tok_ = Tok::LParen;
            ++p_;
        } else if (c == u')') {
            tok_ = Tok::RParen;
            ++p_;
        } else if (c == u',') {
            tok_ = Tok::Comma;
            ++p_;
        } else if (c == u'.') {
            tok_ = Tok::Dot;
            ++p_;
        } else if (c == u'<' || c == u'>') {
            tok_ = Tok::Op;
            tokText_ = c;
            ++p_;
            // Forms "<=", ">=" and "<>"; a following "<" after ">" is not joined, so "><" is two
            // tokens.
            if (p_ < n && (s_[p_] == u'=' || (c == u'<' && s_[p_] == u'>'))) tokText_ += s_[p_++];
        } else if (QStringLiteral("+-*/&=").contains(c)) {
            tok_ = Tok::Op;
            tokText_ = c;
            ++p_;
        } else if (c == u'[') {
            fail(p_, QStringLiteral("表达式中不能有 ["));
        } else {
            // A surrogate pair is quoted whole, so the message shows the full character.
            fail(p_, QStringLiteral("无法识别的字符 %1").arg(c.isSurrogate() ? s_.mid(p_, 2) : QString(c)));
        }
    }

    void lexNumber() {
        const qsizetype n = s_.size();
        const qsizetype start = p_;
        auto digits = [&] {
            while (p_ < n && s_[p_].isDigit() && s_[p_].unicode() < 128) ++p_;
        };
        digits();
        // A dot is part of the number only when a digit follows: "1.5" is one number, while "1."
        // leaves the dot as a Dot token.
        if (p_ + 1 < n && s_[p_] == u'.' && s_[p_ + 1].isDigit() && s_[p_ + 1].unicode() < 128) {
            ++p_;
            digits();
        }
        // An exponent is taken only when digits follow the optional sign: "1.5e3" is 1500. For
        // "2e" the "e" is left behind and trips the letter check below.
        if (p_ < n && (s_[p_] == u'e' || s_[p_] == u'E')) {
            qsizetype q = p_ + 1;
            if (q < n && (s_[q] == u'+' || s_[q] == u'-')) ++q;
            if (q < n && s_[q].isDigit() && s_[q].unicode() < 128) {
                p_ = q;
                digits();
            }
        }
        // Rejects "2abc" or "3x", which would otherwise read as a number followed by a name.
        if (p_ < n && isIdentChar(s_[p_])) fail(p_, QStringLiteral("数字后面不能直接跟字母"));
        bool ok = false;
        tokNum_ = s_.mid(start, p_ - start).toDouble(&ok);
        // "1e999" overflows, and it is rejected here, so every Number literal is finite.
        if (!ok || !std::isfinite(tokNum_)) fail(start, QStringLiteral("数字超出范围"));
        tok_ = Tok::Number;
    }

    // Single quotes give a text literal and double quotes a field name. Inside either, a doubled
    // quote stands for one: 'it''s' decodes to it's. An unclosed quote is reported at its opening
    // character.
    void lexQuoted(QChar q) {
        const qsizetype n = s_.size();
        const qsizetype start = p_++;
        for (;;) {
            if (p_ >= n)
                fail(start, q == u'\'' ? QStringLiteral("文本缺少结尾的 '")
                                       : QStringLiteral("字段名缺少结尾的 \""));
            if (s_[p_] == q) {
                if (p_ + 1 < n && s_[p_ + 1] == q) {
                    tokText_ += q;
                    p_ += 2;
                    continue;
                }
                ++p_;
                break;
            }
            tokText_ += s_[p_++];
        }
        tok_ = q == u'\'' ? Tok::String : Tok::Quoted;
    }

    // Keywords are identifiers compared without regard to case, so "AND" and "And" work; operators
    // must match exactly.
    bool isKeyword(const char* kw) const {
        return tok_ == Tok::Ident && tokText_.compare(QLatin1String(kw), Qt::CaseInsensitive) == 0;
    }
    bool isOp(const char* op) const { return tok_ == Tok::Op && tokText_ == QLatin1String(op); }

    // ---- tree building ---------------------------------------------------------------------

    std::shared_ptr<TExprNode> make(TExprKind kind, qsizetype at) {
        // Node positions are stored as character positions, not UTF-16 indexes.
        auto node = std::make_shared<TExprNode>();
        node->kind = kind;
        node->pos = charPos(at);
        return node;
    }

    // A node's depth is one more than its deepest child. Long chains such as a+b+c+… grow depth
    // here even though the loop that builds them does not recurse.
    void addArg(TExprNode& node, TExprPtr arg, qsizetype at) {
        node.depth = std::max(node.depth, arg->depth + 1);
        if (node.depth > kMaxDepth) fail(at, QStringLiteral("表达式嵌套过深"));
        node.args.push_back(std::move(arg));
    }

    // Counts recursive descent through "not", unary minus, parentheses and calls. The destructor
    // also runs while an error unwinds, so the count stays balanced.
    struct Enter {
        Parser& p;
        Enter(Parser& parser, qsizetype at) : p(parser) {
            if (++p.nesting_ > kMaxNesting) p.fail(at, QStringLiteral("表达式嵌套过深"));
        }
        ~Enter() { --p.nesting_; }
    };

    // Passes whenever either side is Any, so names and fields of unknown type are not checked
    // here.
    void expectType(const TExprNode& arg, TExprType want, qsizetype at, const QString& what) {
        if (want == TExprType::Any || arg.type == TExprType::Any || arg.type == want) return;
        fail(at, QStringLiteral("类型不符: %1 需要%2，实际为%3").arg(what, typeName(want), typeName(arg.type)));
    }

    // Children's types are checked before they are attached. For operators not listed, the node's
    // type is not set here.
    TExprPtr binary(TExprOp op, TExprPtr l, TExprPtr r, qsizetype at) {
        auto node = make(TExprKind::Binary, at);
        node->op = op;
        const QString what = QStringLiteral("运算符 %1").arg(opText(op));
        const TExprType lt = l->type, rt = r->type;
        // Only when both sides have known types can exact type pairs be required.
        const bool known = lt != TExprType::Any && rt != TExprType::Any;
        switch (op) {
        case TExprOp::Mul:
        case TExprOp::Div:
            expectType(*l, TExprType::Number, at, what);
            expectType(*r, TExprType::Number, at, what);
            node->type = TExprType::Number;
            break;
        case TExprOp::Add:
        case TExprOp::Sub: {
            // number ± number, date-time ± number, date-time - date-time, text + text
            auto bad = [&](TExprType t) {
                fail(at, QStringLiteral("类型不符: %1 不能用于%2").arg(what, typeName(t)));
            };
            // Boolean and, for "-", text are refused even when the other side is of unknown type.
            if (lt == TExprType::Boolean) bad(lt);
            if (rt == TExprType::Boolean) bad(rt);
            if (op == TExprOp::Sub && (lt == TExprType::Text || rt == TExprType::Text))
                bad(TExprType::Text);
            // Example: Date + 1 is DateTime and Date - Date is Number, but 1 + Date fails, because
            // only DateTime on the left may be combined with a Number.
            if (known) {
                if (lt == TExprType::Number && rt == TExprType::Number) node->type = TExprType::Number;
                else if (lt == TExprType::Text && rt == TExprType::Text) node->type = TExprType::Text;
                else if (lt == TExprType::DateTime && rt == TExprType::Number) node->type = TExprType::DateTime;
                else if (op == TExprOp::Sub && lt == TExprType::DateTime && rt == TExprType::DateTime)
                    node->type = TExprType::Number;
                else
                    fail(at, QStringLiteral("类型不符: %1 不能用于%2和%3")
                                 .arg(what, typeName(lt), typeName(rt)));
            }
            break;
        }
        // & accepts operands of any type and always gives text.
        case TExprOp::Join:
            node->type = TExprType::Text;
            break;
        case TExprOp::Eq:
        case TExprOp::Ne:
        case TExprOp::Lt:
        case TExprOp::Gt:
        case TExprOp::Le:
        case TExprOp::Ge:
            // Two known, different types cannot be compared; a side of unknown type may be
            // compared with anything.
            if (known && lt != rt)
                fail(at, QStringLiteral("类型不符: 不能比较%1和%2").arg(typeName(lt), typeName(rt)));
            node->type = TExprType::Boolean;
            break;
        case TExprOp::And:
        case TExprOp::Or:
            expectType(*l, TExprType::Boolean, at, what);
            expectType(*r, TExprType::Boolean, at, what);
            node->type = TExprType::Boolean;
            break;
        default:
            break;
        }
        addArg(*node, std::move(l), at);
        addArg(*node, std::move(r), at);
        return node;
    }

    // ---- grammar ---------------------------------------------------------------------------

    TExprPtr parseOr() {
        // Left-associative: "a or b or c" builds ((a or b) or c), with no recursion per operator.
        TExprPtr l = parseAnd();
        while (isKeyword("or")) {
            const qsizetype at = tokPos_;
            next();
            l = binary(TExprOp::Or, l, parseAnd(), at);
        }
        return l;
    }

    TExprPtr parseAnd() {
        TExprPtr l = parseNot();
        while (isKeyword("and")) {
            const qsizetype at = tokPos_;
            next();
            l = binary(TExprOp::And, l, parseNot(), at);
        }
        return l;
    }

    // "not" binds looser than a comparison, so "not a = b" means not (a = b). "not not x" recurses
    // once per keyword, under the nesting guard.
    TExprPtr parseNot() {
        if (!isKeyword("not")) return parseCompare();
        const qsizetype at = tokPos_;
        Enter guard(*this, at);
        next();
        TExprPtr operand = parseNot();
        expectType(*operand, TExprType::Boolean, at, QStringLiteral("运算符 not"));
        auto node = make(TExprKind::Unary, at);
        node->op = TExprOp::Not;
        node->type = TExprType::Boolean;
        addArg(*node, std::move(operand), at);
        return node;
    }

    // Comparisons chain left to right. In "1 < 2 < 3" the left side of the second "<" is Boolean
    // and the right is Number, so it fails as a mismatch.
    TExprPtr parseCompare() {
        TExprPtr l = parseJoin();
        for (;;) {
            TExprOp op = TExprOp::None;
            if (isOp("=")) op = TExprOp::Eq;
            else if (isOp("<>")) op = TExprOp::Ne;
            else if (isOp("<")) op = TExprOp::Lt;
            else if (isOp(">")) op = TExprOp::Gt;
            else if (isOp("<=")) op = TExprOp::Le;
            else if (isOp(">=")) op = TExprOp::Ge;
            else return l;
            const qsizetype at = tokPos_;
            next();
            l = binary(op, l, parseJoin(), at);
        }
    }

    // & binds looser than + and -, so "'a' & 1 + 2" joins 'a' with (1 + 2).
    TExprPtr parseJoin() {
        TExprPtr l = parseAdd();
        while (isOp("&")) {
            const qsizetype at = tokPos_;
            next();
            l = binary(TExprOp::Join, l, parseAdd(), at);
        }
        return l;
    }

    // "-" here is subtraction; a leading "-" on an operand is taken by parseUnary.
    TExprPtr parseAdd() {
        TExprPtr l = parseMul();
        while (isOp("+") || isOp("-")) {
            const TExprOp op = isOp("+") ? TExprOp::Add : TExprOp::Sub;
            const qsizetype at = tokPos_;
            next();
            l = binary(op, l, parseMul(), at);
        }
        return l;
    }

    // * and / bind tighter than + and -, so "1 + 2 * 3" groups as 1 + (2 * 3).
    TExprPtr parseMul() {
        TExprPtr l = parseUnary();
        while (isOp("*") || isOp("/")) {
            const TExprOp op = isOp("*") ? TExprOp::Mul : TExprOp::Div;
            const qsizetype at = tokPos_;
            next();
            l = binary(op, l, parseUnary(), at);
        }
        return l;
    }

    // Unary minus binds tightest, so "-a * b" is (-a) * b; its operand must be a Number or of
    // unknown type.
    TExprPtr parseUnary() {
        if (!isOp("-")) return parsePrimary();
        const qsizetype at = tokPos_;
        Enter guard(*this, at);
        next();
        TExprPtr operand = parseUnary();
        expectType(*operand, TExprType::Number, at, QStringLiteral("负号"));
        auto node = make(TExprKind::Unary, at);
        node->op = TExprOp::Neg;
        node->type = TExprType::Number;
        addArg(*node, std::move(operand), at);
        return node;
    }

    // Parentheses return the inner node and add no node of their own, so they count toward nesting
    // but not toward depth.
    TExprPtr parsePrimary() {
        const qsizetype at = tokPos_;
        switch (tok_) {
        case Tok::Number: {
            auto node = make(TExprKind::Literal, at);
            node->value = tokNum_;
            node->type = TExprType::Number;
            next();
            return node;
        }
        case Tok::String: {
            auto node = make(TExprKind::Literal, at);
            node->value = tokText_;
            node->type = TExprType::Text;
            next();
            return node;
        }
        case Tok::LParen: {
            Enter guard(*this, at);
            next();
            TExprPtr e = parseOr();
            if (tok_ != Tok::RParen) fail(tok_ == Tok::End ? open_ : tokPos_, QStringLiteral("缺少 )"));
            next();
            return e;
        }
        case Tok::Ident:
            return identifier();
        // A bare quoted name is refused because fields need a dataset prefix, as in d0."name".
        case Tok::Quoted:
            fail(at, QStringLiteral("字段名前缺少数据集名，应写成 d0.\"%1\"").arg(tokText_));
        case Tok::End:
            fail(open_, QStringLiteral("缺少 ]"));
        // Any other token, such as ")", ",", "." or an operator, where a value belongs.
        default:
            fail(at, QStringLiteral("此处应为值、字段或函数"));
        }
    }

    // After the identifier, a dot makes a field, a "(" makes a call, and anything else makes a
    // bare name.
    TExprPtr identifier() {
        const qsizetype at = tokPos_;
        const QString id = tokText_;
        // true, false and null are matched without regard to case. null keeps an invalid value and
        // sets no type.
        if (isKeyword("true") || isKeyword("false") || isKeyword("null")) {
            auto node = make(TExprKind::Literal, at);
            if (!isKeyword("null")) {
                node->value = isKeyword("true");
                node->type = TExprType::Boolean;
            }
            next();
            return node;
        }
        // A keyword where a value is expected, as in "[and]", is refused.
        if (isKeyword("and") || isKeyword("or") || isKeyword("not"))
            fail(at, QStringLiteral("此处应为值、字段或函数"));
        next();
        if (tok_ == Tok::Dot) {
            next();
            if (tok_ != Tok::Quoted && tok_ != Tok::Ident)
                fail(tokPos_, QStringLiteral("%1. 后面应为字段名").arg(id));
            auto node = make(TExprKind::Field, at);
            // The dataset name is lowercased, so "D0.x" and "d0.x" are the same field; the field
            // name keeps its case.
            node->dataset = id.toLower();
            node->name = tokText_;
            next();
            return node;
        }
        if (tok_ == Tok::LParen) return call(id, at);
        auto node = make(TExprKind::Name, at);
        node->name = id;
        // Known names are stored in one spelling whatever case was typed, so usesTotalPages can
        // match "totalpages". Other names keep the typed spelling and get no type here.
        static const char* const kNumberNames[] = {"Page", "TotalPages", "Line"};
        for (const char* b : kNumberNames)
            if (id.compare(QLatin1String(b), Qt::CaseInsensitive) == 0) {
                node->name = QLatin1String(b);
                node->type = TExprType::Number;
            }
        for (const char* b : {"Date", "Time"})
            if (id.compare(QLatin1String(b), Qt::CaseInsensitive) == 0) {
                node->name = QLatin1String(b);
                node->type = TExprType::DateTime;
            }
        return node;
    }

    // Called with the current token on "("; each argument is paired with its start index for error
    // positions. "f()" gives an empty list. "f(a,)" fails in parsePrimary on the ")". An end of
    // text inside the list is reported at the "[".
    std::vector<std::pair<TExprPtr, qsizetype>> arguments() {
        std::vector<std::pair<TExprPtr, qsizetype>> args;
        next(); // (
        if (tok_ == Tok::RParen) {
            next();
            return args;
        }
        for (;;) {
            const qsizetype at = tokPos_;
            args.emplace_back(parseOr(), at);
            if (tok_ == Tok::Comma) {
                next();
                continue;
            }
            if (tok_ == Tok::RParen) {
                next();
                return args;
            }
            fail(tok_ == Tok::End ? open_ : tokPos_, QStringLiteral("缺少 )"));
        }
    }

    // Aggregates are tried before the functions. Both are matched without regard to case, and the
    // node stores the table's spelling.
    TExprPtr call(const QString& id, qsizetype at) {
        Enter guard(*this, at);
        for (const AggInfo& a : kAggs) {
            if (id.compare(QLatin1String(a.name), Qt::CaseInsensitive) != 0) continue;
            if (inAggregate_) fail(at, QStringLiteral("聚合函数 %1 不能嵌套在聚合函数中").arg(QLatin1String(a.name)));
            auto node = make(TExprKind::Aggregate, at);
            node->aggregate = a.func;
            node->name = QLatin1String(a.name);
            // Ids follow the text order of the opening names, so a reprinted template keeps them.
            node->aggregateId = out_.aggregateCount++;
            // Nested aggregates are refused, so ids are handed out in the text order of the
            // opening names.
            inAggregate_ = true;
            auto args = arguments();
            inAggregate_ = false;
            // COUNT takes zero or one argument; SUM, AVG, MIN and MAX take exactly one.
            const bool countOk = a.func == TAggregateFunc::Count && args.size() <= 1;
            if (!countOk && args.size() != 1)
                fail(at, a.func == TAggregateFunc::Count
                             ? QStringLiteral("函数 COUNT 需要 0 或 1 个参数，实际 %1 个").arg(args.size())
                             : QStringLiteral("函数 %1 需要 1 个参数，实际 %2 个")
                                   .arg(QLatin1String(a.name)).arg(args.size()));
            if (!args.empty()) {
                const TExprNode& arg = *args[0].first;
                // SUM and AVG need a number; MIN and MAX take any type except Boolean and give the
                // argument's type. SUM, AVG and COUNT give a number.
                if (a.func == TAggregateFunc::Sum || a.func == TAggregateFunc::Avg)
                    expectType(arg, TExprType::Number, args[0].second, QStringLiteral("函数 %1").arg(node->name));
                if ((a.func == TAggregateFunc::Min || a.func == TAggregateFunc::Max) &&
                    arg.type == TExprType::Boolean)
                    fail(args[0].second, QStringLiteral("类型不符: 函数 %1 不能用于逻辑值").arg(node->name));
                node->type = (a.func == TAggregateFunc::Min || a.func == TAggregateFunc::Max)
                                 ? arg.type : TExprType::Number;
                addArg(*node, args[0].first, at);
            } else {
                node->type = TExprType::Number;
            }
            // Taken from the first field met depth-first in the argument; COUNT() or an argument
            // without fields leaves it empty.
            node->dataset = firstDataset(*node);
            return node;
        }
        for (const FuncInfo& f : kFuncs) {
            if (id.compare(QLatin1String(f.name), Qt::CaseInsensitive) != 0) continue;
            auto args = arguments();
            const int n = int(args.size());
            // Because every table entry has minArgs equal to maxArgs, the message's single count
            // is exact.
            if (n < f.minArgs || n > f.maxArgs)
                fail(at, QStringLiteral("函数 %1 需要 %2 个参数，实际 %3 个")
                             .arg(QLatin1String(f.name)).arg(f.minArgs).arg(n));
            auto node = make(TExprKind::Call, at);
            node->func = f.func;
            node->name = QLatin1String(f.name);
            node->type = f.result;
            // Each argument is checked against its position's type; n is at most maxArgs, which is
            // at most 3, so argTypes stays in range.
            for (int k = 0; k < n; ++k) {
                expectType(*args[k].first, f.argTypes[k], args[k].second,
                           QStringLiteral("函数 %1 的第 %2 个参数").arg(node->name).arg(k + 1));
                addArg(*node, args[k].first, at);
            }
            // IIF gets the type of its branches when both agree, for example two numbers give
            // Number; otherwise it keeps Any.
            if (f.func == TExprFunc::Iif && node->args[1]->type == node->args[2]->type)
                node->type = node->args[1]->type;
            return node;
        }
        // Only reached when a "(" follows a name found in neither table.
        fail(at, QStringLiteral("未知的函数 %1").arg(id));
    }

    // Searches depth-first, left to right, returning the first field's dataset, or empty when
    // there is none.
    static QString firstDataset(const TExprNode& n) {
        if (n.kind == TExprKind::Field) return n.dataset;
        for (const TExprPtr& a : n.args) {
            const QString d = firstDataset(*a);
            if (!d.isEmpty()) return d;
        }
        return QString();
    }
};

// The inverse of lexQuoted: every quote character inside is doubled, so "it's" with ' becomes
// 'it''s'.
QString quote(const QString& s, QChar q) {
    QString out(q);
    for (QChar c : s) {
        if (c == q) out += q;
        out += c;
    }
    out += q;
    return out;
}

// Two null values are equal; values of different types never are, so a number and a text of the
// same spelling differ.
bool sameValue(const QVariant& a, const QVariant& b) {
    if (a.isValid() != b.isValid()) return false;
    if (!a.isValid()) return true;
    if (a.typeId() != b.typeId()) return false;
    if (a.typeId() == QMetaType::Double) return a.toDouble() == b.toDouble();
    return a == b;
}

// Pre-order walk: an aggregate is recorded before anything inside its arguments.
void collect(const TExprNode& n, std::vector<TAggregateRef>& out) {
    if (n.kind == TExprKind::Aggregate) {
        TAggregateRef r;
        r.id = n.aggregateId;
        r.func = n.aggregate;
        r.argument = n.args.empty() ? nullptr : n.args[0];
        r.dataset = n.dataset;
        out.push_back(r);
    }
    for (const TExprPtr& a : n.args) collect(*a, out);
}

// Matches the stored spelling, which identifier() makes the same whatever case was typed.
bool usesTotalPages(const TExprNode& n) {
    if (n.kind == TExprKind::Name && n.name == QLatin1String("TotalPages")) return true;
    for (const TExprPtr& a : n.args)
        if (usesTotalPages(*a)) return true;
    return false;
}

} // namespace

// Compares kind, type, operator, function, aggregate id, dataset, name, value and children, but
// not positions or depth. The same template written with different spacing therefore compares
// equal.
bool SameExpr(const TExprNode& a, const TExprNode& b) {
    if (a.kind != b.kind || a.type != b.type || a.op != b.op || a.func != b.func ||
        a.aggregate != b.aggregate || a.aggregateId != b.aggregateId || a.dataset != b.dataset ||
        a.name != b.name || !sameValue(a.value, b.value) || a.args.size() != b.args.size())
        return false;
    for (size_t i = 0; i < a.args.size(); ++i)
        if (!SameExpr(*a.args[i], *b.args[i])) return false;
    return true;
}

// Literals compare by text and expressions by SameExpr; the stored source and position of each
// part are ignored.
bool TTextTemplate::operator==(const TTextTemplate& other) const {
    if (parts.size() != other.parts.size() || aggregateCount != other.aggregateCount) return false;
    for (size_t i = 0; i < parts.size(); ++i) {
        const TTemplatePart &a = parts[i], &b = other.parts[i];
        if (bool(a.expr) != bool(b.expr)) return false;
        if (a.expr ? !SameExpr(*a.expr, *b.expr) : a.literal != b.literal) return false;
    }
    return true;
}

// Throws AppError on the first error; no partial template is returned.
TTextTemplate ParseTemplate(const QString& text) {
    TTextTemplate t;
    Parser(text, t).run();
    return t;
}

// Prints a canonical form that reparses to an equal tree. Every unary and binary node is wrapped
// in parentheses: "1+2*3" prints as "(1 + (2 * 3))".
QString ExprToText(const TExprNode& n) {
    switch (n.kind) {
    case TExprKind::Literal:
        if (!n.value.isValid()) return QStringLiteral("null");
        if (n.value.typeId() == QMetaType::Bool) return n.value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        // The shortest form that reads back as the same double; an exponent such as "1e+21" is
        // accepted again by lexNumber.
        if (n.value.typeId() == QMetaType::Double)
            return QString::number(n.value.toDouble(), 'g', QLocale::FloatingPointShortest);
        return quote(n.value.toString(), u'\'');
    case TExprKind::Field: {
        // A name that is a plain identifier prints bare; any other, such as one with a space, is
        // double-quoted, as in d0."unit price".
        const bool plain = !n.name.isEmpty() && isIdentStart(n.name[0]) &&
                           std::all_of(n.name.begin(), n.name.end(), isIdentChar);
        return n.dataset + u'.' + (plain ? n.name : quote(n.name, u'"'));
    }
    case TExprKind::Name:
        return n.name;
    case TExprKind::Unary:
        // Negation prints as "(- x)", which is why kMaxNesting allows two guard levels per node.
        return QStringLiteral("(%1 %2)").arg(opText(n.op), ExprToText(*n.args[0]));
    case TExprKind::Binary:
        return QStringLiteral("(%1 %2 %3)").arg(ExprToText(*n.args[0]), opText(n.op), ExprToText(*n.args[1]));
    case TExprKind::Call:
    case TExprKind::Aggregate: {
        QStringList args;
        for (const TExprPtr& a : n.args) args << ExprToText(*a);
        return n.name + u'(' + args.join(QStringLiteral(", ")) + u')';
    }
    }
    return QString();
}

// Reverses the parser: literal brackets are doubled and each expression is printed canonically,
// not from its stored source.
QString TemplateToText(const TTextTemplate& t) {
    QString out;
    for (const TTemplatePart& p : t.parts) {
        if (p.expr) {
            out += u'[' + ExprToText(*p.expr) + u']';
            continue;
        }
        // "a[b]" as a literal prints "a[[b]]", which parses back to the same literal.
        for (QChar c : p.literal) {
            if (c == u'[' || c == u']') out += c;
            out += c;
        }
    }
    return out;
}

// Checks only expression parts; literal text that contains the word is ignored.
bool TemplateUsesTotalPages(const TTextTemplate& t) {
    for (const TTemplatePart& p : t.parts)
        if (p.expr && usesTotalPages(*p.expr)) return true;
    return false;
}

std::vector<TAggregateRef> CollectAggregates(const TTextTemplate& t) {
    std::vector<TAggregateRef> out;
    for (const TTemplatePart& p : t.parts)
        if (p.expr) collect(*p.expr, out);
    // Sorted by id, which follows the text order of the aggregates across all parts.
    std::sort(out.begin(), out.end(), [](const TAggregateRef& a, const TAggregateRef& b) { return a.id < b.id; });
    return out;
}
