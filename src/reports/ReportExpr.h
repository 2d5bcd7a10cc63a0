#pragma once
// The expression language of report text objects. A text such as "第[Page]页 共[TotalPages]页"
// is parsed once into a template (literal pieces and typed expression trees) and rendered for
// every row, page or group by the layout engine, which supplies the values through
// TEvalContext.
//
// Text syntax:
//   [expr]   an expression; its value is printed with the object's format
//   [[       a literal "["
//   ]]       a literal "]"; a lone "]" outside an expression is literal too, but the printer
//            always writes "]]" so that a later edit that adds a "[" cannot change its meaning
//
// Expression grammar, loosest binding first (keywords and function names ignore case):
//   or                   a or b
//   and                  a and b
//   not                  not a          (below comparison, so "not a = b" is "not (a = b)")
//   comparison           = <> < > <= >=
//   &                    text join: each side printed as by Str, null as empty text
//   + -                  numbers; date-time ± days; date-time - date-time gives days;
//                        text + text joins
//   * /                  numbers
//   unary -              -a
//   primary              123  1.5  2e3  'text' ('' for a quote)  true  false  null
//                        dN."Field Name" ("" for a quote)  dN.Field
//                        Page TotalPages Line Date Time, other names are report variables
//                        (u_Company ...), (expr), Function(args)
// Functions: IIF(cond, a, b) (only the chosen branch is evaluated), FormatFloat(fmt, x),
//   FormatDateTime(fmt, x), DateToStr(x), Str(x), Copy(s, start, count) (1-based), Length(s),
//   Trim(s), UpperCase(s), LowerCase(s); aggregates SUM(x), AVG(x), MIN(x), MAX(x), COUNT(),
//   COUNT(x) (non-null values), never nested.
//
// Types: number (double, so integers are exact up to 2^53), text, date-time, boolean, null.
// A type mismatch that is visible from literals and function results is refused by the parser;
// fields and variables are typed only at evaluation, where the same mismatch raises AppError.
// Null: null in arithmetic, comparison or a text function gives null; null prints as empty
// text; IIF takes the else branch for a null condition; and/or are three-valued.
// Division by zero gives null (prints empty) rather than an error: one odd row must not stop
// a whole print run, and an empty cell is visible where a made-up number would not be.
#include <QDateTime>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>
#include <vector>

enum class TExprType { Any, Number, Text, DateTime, Boolean };
enum class TExprKind { Literal, Field, Name, Unary, Binary, Call, Aggregate };
enum class TExprOp { None, Neg, Not, Mul, Div, Add, Sub, Join, Eq, Ne, Lt, Gt, Le, Ge, And, Or };
enum class TExprFunc {
    None, Iif, FormatFloat, FormatDateTime, DateToStr, Str, Copy, Length, Trim, UpperCase,
    LowerCase
};
enum class TAggregateFunc { Sum, Count, Avg, Min, Max };

struct TExprNode;
using TExprPtr = std::shared_ptr<const TExprNode>;

struct TExprNode {
    TExprKind kind = TExprKind::Literal;
    TExprType type = TExprType::Any; // the static type; Any when only evaluation can tell
    TExprOp op = TExprOp::None;      // Unary, Binary
    TExprFunc func = TExprFunc::None; // Call
    TAggregateFunc aggregate = TAggregateFunc::Sum; // Aggregate
    int aggregateId = -1;  // Aggregate: its index among the template's aggregates, in text order
    QVariant value;        // Literal (an invalid QVariant is null)
    QString dataset;       // Field: lower-case data set name; Aggregate: see TAggregateRef
    QString name;          // Field: field name; Name: as written; Call/Aggregate: canonical name
    std::vector<TExprPtr> args;
    int pos = 0;           // 1-based character offset in the template text
    int depth = 1;         // height of the tree, bounded so evaluation cannot exhaust the stack
};

// Equal trees, ignoring positions.
bool SameExpr(const TExprNode& a, const TExprNode& b);

struct TTemplatePart {
    QString literal; // when expr is null
    TExprPtr expr;
    QString source;  // the expression as written, without brackets (for messages)
    int pos = 0;     // 1-based character offset of the opening "["
};

struct TTextTemplate {
    std::vector<TTemplatePart> parts; // adjacent literals are merged
    int aggregateCount = 0;
    bool operator==(const TTextTemplate& other) const; // ignores positions and sources
};

// Throws AppError "第 N 个字符: <problem>（表达式 [...]）"; the caller adds the object's name.
TTextTemplate ParseTemplate(const QString& text);
// Canonical text of a template: ParseTemplate(TemplateToText(t)) == t.
QString TemplateToText(const TTextTemplate& t);
QString ExprToText(const TExprNode& node);

// What the layout engine answers while rendering one object.
class TEvalContext {
public:
    virtual ~TEvalContext() = default;
    // An invalid or null QVariant is null.
    virtual QVariant fieldValue(const QString& dataset, const QString& field) const = 0;
    virtual bool hasField(const QString& dataset, const QString& field) const = 0;
    // Report variables (the "u" values). nullopt means "no such variable" and raises AppError;
    // the report runner's policy (an unknown name prints itself, an empty text prints a blank)
    // belongs in the runner's implementation of this hook.
    virtual std::optional<QVariant> variable(const QString& name) const = 0;
    // The current value of the aggregate with that id (see CollectAggregates).
    virtual QVariant aggregateValue(int id) const = 0;
    virtual int page() const = 0;
    virtual int totalPages() const = 0;
    virtual int line() const = 0; // the row number within the band, from 1
    virtual QDateTime now() const = 0; // Date and Time
};

QVariant Evaluate(const TExprNode& node, const TEvalContext& ctx);

// Renders every piece; an evaluation error is rethrown with the expression named.
// The format applies to each expression's value: a format with "0" or "#" is a FormatFloat
// format for numbers, one with y m d h n s a FormatDateTime format for date-times; other values
// and other formats print by default (numbers in C locale without exponent, to 15 significant
// digits, integers from a data set exactly; date-times as
// yyyy-MM-dd plus " hh:mm:ss" when the time of day is not midnight, booleans as 是/否).
QString RenderTemplate(const TTextTemplate& t, const TEvalContext& ctx, const QString& format);

// Refuses fields the context does not know and variables it does not answer, with the position.
void CheckTemplate(const TTextTemplate& t, const TEvalContext& ctx);

bool TemplateUsesTotalPages(const TTextTemplate& t);

// One aggregate of a template. The engine evaluates `argument` for each row of `dataset`
// (lower-case; the data set of the first field the argument names, empty when it names none,
// e.g. COUNT()), feeds TAggregateAccumulator and answers aggregateValue(id) with its value.
struct TAggregateRef {
    int id = -1;
    TAggregateFunc func = TAggregateFunc::Sum;
    TExprPtr argument; // null for COUNT()
    QString dataset;
};
std::vector<TAggregateRef> CollectAggregates(const TTextTemplate& t);

// Running value of one aggregate; nulls are skipped. SUM and COUNT of no values are 0, AVG, MIN
// and MAX of no values are null. SUM and AVG take numbers; MIN and MAX numbers, texts or
// date-times, one kind per aggregate.
class TAggregateAccumulator {
public:
    explicit TAggregateAccumulator(TAggregateFunc func) : func_(func) {}
    void reset();
    void add(const QVariant& v); // throws AppError on a value of the wrong type
    void addRow() { ++count_; }  // COUNT() without argument
    QVariant value() const;

private:
    TAggregateFunc func_;
    double sum_ = 0;
    double comp_ = 0; // the low-order part the running sum lost
    qint64 count_ = 0;
    QVariant best_;
};

// Value formatting, also used by the engine for cells of typed exports.
// Number formats: sections "positive;negative;zero"; "0" a required digit, "#" an optional one,
// "," anywhere before the point groups thousands, "." the decimal point; text in quotes and
// other characters before and after the digits are kept. Rounds half away from zero on the
// shortest decimal form of the value (2.675 with "0.00" gives 2.68).
QString ReportFormatFloat(const QString& format, double value);
// Date formats: yyyy yy, m mm (mmm mmmm give "7月"), d dd, ddd (周六) dddd (星期六), ddddd (the
// short date yyyy-mm-dd), dddddd (the long date yyyy-mm-dd hh:nn:ss), h hh, n nn, m mm right
// after an hour mean minutes, s ss, z zzz, c (short date plus time unless midnight), "/" the
// date separator "-", quoted text kept; letters ignore case; anything else is copied.
QString ReportFormatDateTime(const QString& format, const QDateTime& value);
QString ReportValueText(const QVariant& v);
QString ReportFormatValue(const QVariant& v, const QString& format);
