// Report text templates: parsing, typing, evaluation against a fixed context, formats, error
// messages with positions, aggregates and the printer's fixed point.
#include "data/Errors.h"
#include "reports/ReportExpr.h"
#include "support/CommaLocale.h"

#include <QTest>

#include <map>

namespace {

// A context with one row of d0, one of d1 and a few aggregate values, as the layout engine
// would answer while printing page 3 of 12.
class FakeContext : public TEvalContext {
public:
    std::map<QString, QVariant> fields; // "d0.Name"
    // Maps a variable name to its text. A name that is missing here is unknown to variable(),
    // while a name mapped to an empty string is known and empty.
    std::map<QString, QString> vars;
    // Maps an aggregate id to its already-accumulated value. The "aggregate" row expects SUM to
    // take id 0 and COUNT to take id 1, in order of appearance.
    std::map<int, QVariant> aggregates;

    // The rows below keep cases apart that a renderer could easily merge. An untyped invalid
    // QVariant and a null QVariant of QString type are both expected to print empty. The integer
    // 2^53+1 cannot be held exactly in a double. Two date-times share a day and differ only in
    // time, so midnight can be told apart from a time of day.
    FakeContext() {
        fields[QStringLiteral("d0.Name")] = QStringLiteral("王伟");
        fields[QStringLiteral("d0.Qty")] = qlonglong(3);
        fields[QStringLiteral("d0.Price")] = 12.5;
        fields[QStringLiteral("d0.Null")] = QVariant();
        fields[QStringLiteral("d0.NullText")] = QVariant(QMetaType::fromType<QString>());
        fields[QStringLiteral("d0.Zero")] = 0;
        fields[QStringLiteral("d0.Big")] = qlonglong(9007199254740993LL);
        fields[QStringLiteral("d0.Buy")] = QDateTime(QDate(2012, 7, 21), QTime(10, 19));
        fields[QStringLiteral("d0.Day")] = QDateTime(QDate(2012, 7, 21), QTime(0, 0));
        fields[QStringLiteral("d0.Vip")] = true;
        fields[QStringLiteral("d0.Field Name")] = QStringLiteral("空 格");
        fields[QStringLiteral("d0.a\"b")] = QStringLiteral("quoted");
        fields[QStringLiteral("d1.Price")] = 100.25;
        vars[QStringLiteral("u_Company")] = QStringLiteral("冠达空调");
        vars[QStringLiteral("u_Empty")] = QString();
        aggregates[0] = 100.5;
        aggregates[1] = 4.0;
    }

    // An unknown field throws an AppError instead of returning null. A template that names a wrong
    // field therefore fails loudly instead of printing empty.
    QVariant fieldValue(const QString& ds, const QString& f) const override {
        const auto it = fields.find(ds + u'.' + f);
        if (it == fields.end()) throw AppError(QStringLiteral("no field ") + ds + u'.' + f);
        return it->second;
    }
    // Answers from the same keys as fieldValue, without throwing, so a caller can test whether a
    // name exists before reading it.
    bool hasField(const QString& ds, const QString& f) const override {
        return fields.count(ds + u'.' + f) != 0;
    }
    // Returns nullopt only for names absent from vars. u_Empty therefore yields a valid empty
    // string, which the "empty variable" row expects to print as nothing.
    std::optional<QVariant> variable(const QString& name) const override {
        const auto it = vars.find(name);
        if (it == vars.end()) return std::nullopt;
        return QVariant(it->second);
    }
    // An id with no stored value gives an invalid QVariant instead of throwing.
    QVariant aggregateValue(int id) const override {
        const auto it = aggregates.find(id);
        return it == aggregates.end() ? QVariant() : it->second;
    }
    int page() const override { return 3; }
    int totalPages() const override { return 12; }
    int line() const override { return 7; }
    // A fixed clock, so the rows for [Date], [Time] and the format tests give the same output on
    // every run.
    QDateTime now() const override { return QDateTime(QDate(2012, 7, 21), QTime(8, 5, 9)); }
};

// Builds a fresh FakeContext on each call, so a test that changes fields never affects another
// row.
QString render(const QString& text, const QString& format = QString()) {
    FakeContext ctx;
    return RenderTemplate(ParseTemplate(text), ctx, format);
}

// Returns the sentinel text when parsing succeeds. The startsWith check in parseErrors then fails
// and prints the sentinel instead of passing silently.
QString parseError(const QString& text) {
    try {
        ParseTemplate(text);
    } catch (const AppError& e) {
        return e.message();
    }
    return QStringLiteral("(no error)");
}

} // namespace

// Each *_data slot fills a QTest table that QFETCH reads in the slot of the same name without the
// suffix. Each table row runs as a separate test case.
class TestReportExpr : public QObject {
    Q_OBJECT
private slots:
    void renders_data();
    void renders();
    void formats_data();
    void formats();
    void commaDesktopChangesNothing();
    void parseErrors_data();
    void parseErrors();
    void evalErrors_data();
    void evalErrors();
    void checkRefusesUnknownNames();
    void aggregatesHaveStableIds();
    void accumulator();
    void engineStyleGroupTotal();
    void printerReachesFixedPoint_data();
    void printerReachesFixedPoint();
    void totalPagesDetected_data();
    void totalPagesDetected();
};

// Each row pairs a template with its expected output under FakeContext and no format. Booleans are
// expected to print as 是 and 否.
void TestReportExpr::renders_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    auto row = [](const char* name, const QString& text, const QString& expected) {
        QTest::newRow(name) << text << expected;
    };
    // literal text and brackets
    row("plain", QStringLiteral("客户清单"), QStringLiteral("客户清单"));
    row("page of", QStringLiteral("第[Page]页 共[TotalPages]页"), QStringLiteral("第3页 共12页"));
    // A doubled [ prints one literal [. The "escaped both" row shows that a doubled ] likewise
    // prints one ].
    row("escaped open", QStringLiteral("[[Page]"), QStringLiteral("[Page]"));
    row("escaped both", QStringLiteral("[[Page]]"), QStringLiteral("[Page]"));
    // Traced left to right: "[[" gives "[", "[Page]" gives "3", "]]" gives "]", so the output is
    // "[3]".
    row("bracketed value", QStringLiteral("[[[Page]]]"), QStringLiteral("[3]"));
    // A ] that closes nothing is kept as plain text.
    row("lone close", QStringLiteral("a]b"), QStringLiteral("a]b"));
    row("empty", QString(), QString());
    // fields, names, variables
    row("quoted field", QStringLiteral("[d0.\"Name\"]"), QStringLiteral("王伟"));
    row("plain field", QStringLiteral("[d0.Name]先生"), QStringLiteral("王伟先生"));
    row("field with space", QStringLiteral("[d0.\"Field Name\"]"), QStringLiteral("空 格"));
    // Inside a quoted field name a doubled quote stands for one quote, which matches the
    // FakeContext key a"b.
    row("field with quote", QStringLiteral("[d0.\"a\"\"b\"]"), QStringLiteral("quoted"));
    row("dataset any case", QStringLiteral("[D0.Name]"), QStringLiteral("王伟"));
    row("variable", QStringLiteral("[u_Company]"), QStringLiteral("冠达空调"));
    row("empty variable", QStringLiteral("<[u_Empty]>"), QStringLiteral("<>"));
    row("builtins ignore case", QStringLiteral("[page]/[TOTALPAGES] [line]"), QStringLiteral("3/12 7"));
    row("date", QStringLiteral("[Date]"), QStringLiteral("2012-07-21"));
    row("time", QStringLiteral("[Time]"), QStringLiteral("08:05:09"));
    row("datetime", QStringLiteral("[d0.Buy]"), QStringLiteral("2012-07-21 10:19:00"));
    // A date-time at exactly midnight is expected to print as a date only. Compare the "datetime"
    // row, where a time of day adds the time part.
    row("midnight is a date", QStringLiteral("[d0.Day]"), QStringLiteral("2012-07-21"));
    row("boolean", QStringLiteral("[d0.Vip]/[not d0.Vip]"), QStringLiteral("是/否"));
    row("aggregate", QStringLiteral("合计 [SUM(d1.\"Price\")] 共 [COUNT()] 条"),
        QStringLiteral("合计 100.5 共 4 条"));
    // numbers
    row("integer field", QStringLiteral("[d0.Qty]"), QStringLiteral("3"));
    // Exact only if the integer is never routed through a double, since 2^53+1 would round to
    // 2^53.
    row("big integer exact", QStringLiteral("[d0.Big]"), QStringLiteral("9007199254740993"));
    row("2^53 - 1", QStringLiteral("[9007199254740991 + 0]"), QStringLiteral("9007199254740991"));
    // Large doubles are expected in full positional digits, never in exponent form.
    row("no exponent", QStringLiteral("[1e21]"), QStringLiteral("1000000000000000000000"));
    // 0.1 + 0.2 is not exactly 0.3 in binary, yet it is expected to print as 0.3. 1/3 prints with
    // 15 significant digits, which hides the binary noise.
    row("binary noise hidden", QStringLiteral("[0.1 + 0.2] [1 / 3]"), QStringLiteral("0.3 0.333333333333333"));
    row("small fraction", QStringLiteral("[1 / 8000]"), QStringLiteral("0.000125"));
    row("price times qty", QStringLiteral("[d0.\"Price\" * d0.\"Qty\"]"), QStringLiteral("37.5"));
    row("negative zero", QStringLiteral("[-0]"), QStringLiteral("0"));
    // precedence
    row("mul before add", QStringLiteral("[1 + 2 * 3]"), QStringLiteral("7"));
    row("parentheses", QStringLiteral("[(1 + 2) * 3]"), QStringLiteral("9"));
    row("left assoc sub", QStringLiteral("[10 - 4 - 3]"), QStringLiteral("3"));
    row("left assoc div", QStringLiteral("[24 / 4 / 2]"), QStringLiteral("3"));
    // Traced: -2 * 3 = -6, and --1 = 1, so -6 + 1 = -5.
    row("unary minus", QStringLiteral("[-2 * 3 + --1]"), QStringLiteral("-5"));
    // The + binds tighter than the & join, so 1 + 2 becomes 3 before it is joined to 'A'.
    row("add before join", QStringLiteral("['A' & 1 + 2]"), QStringLiteral("A3"));
    row("join before compare", QStringLiteral("['a' & 'b' = 'ab']"), QStringLiteral("是"));
    row("compare before and", QStringLiteral("[1 + 2 = 3 and not 2 > 3]"), QStringLiteral("是"));
    // Parsed as true or (false and false). Had "or" bound first, the result would be false.
    row("and before or", QStringLiteral("[true or false and false]"), QStringLiteral("是"));
    row("not over comparison", QStringLiteral("[not 1 = 2]"), QStringLiteral("是"));
    // IIF
    row("iif then", QStringLiteral("[IIF(d0.\"Qty\" > 1, 'many', 'one')]"), QStringLiteral("many"));
    row("iif else", QStringLiteral("[IIF(d0.Qty > 5, 'many', 'one')]"), QStringLiteral("one"));
    // A null comparison result counts as not true, so the else branch is taken.
    row("iif null condition", QStringLiteral("[IIF(d0.Null > 1, 'many', 'one')]"), QStringLiteral("one"));
    // The unknown variable would throw if it were evaluated (see the "unknown variable" row in
    // evalErrors). This row therefore passes only if the untaken branch is never evaluated.
    row("iif is lazy", QStringLiteral("[IIF(true, 'ok', u_NoSuchVariable)]"), QStringLiteral("ok"));
    row("iif ignores case", QStringLiteral("[iif(TRUE, 'y', 'n')]"), QStringLiteral("y"));
    // join and text
    row("join", QStringLiteral("['A' & d0.\"Name\"]"), QStringLiteral("A王伟"));
    // In a join a null acts like an empty string. In arithmetic and comparison, by contrast, null
    // spreads and the whole result prints empty.
    row("join null", QStringLiteral("['x' & d0.Null & 'y']"), QStringLiteral("xy"));
    row("join number and date", QStringLiteral("[d0.Qty & '台 ' & d0.Day]"), QStringLiteral("3台 2012-07-21"));
    row("text plus text", QStringLiteral("['空' + '调']"), QStringLiteral("空调"));
    row("quote escape", QStringLiteral("['it''s']"), QStringLiteral("it's"));
    row("bracket inside text", QStringLiteral("['a]b']"), QStringLiteral("a]b"));
    // null
    row("null field", QStringLiteral("<[d0.Null]>"), QStringLiteral("<>"));
    row("typed null field", QStringLiteral("<[d0.NullText]>"), QStringLiteral("<>"));
    row("null arithmetic", QStringLiteral("<[d0.Null + 1]>"), QStringLiteral("<>"));
    row("null comparison", QStringLiteral("<[d0.Null = 1]>"), QStringLiteral("<>"));
    row("null literal", QStringLiteral("<[null]>"), QStringLiteral("<>"));
    // These two rows expect three-valued logic: false decides "and" and true decides "or", even
    // when the other side is null.
    row("false and null", QStringLiteral("[false and d0.Null = 1]"), QStringLiteral("否"));
    row("true or null", QStringLiteral("[true or d0.Null = 1]"), QStringLiteral("是"));
    row("null function", QStringLiteral("<[Trim(d0.Null)]>"), QStringLiteral("<>"));
    row("str of null", QStringLiteral("<[Str(d0.Null)]>"), QStringLiteral("<>"));
    // division by zero and overflow print empty
    row("divide by zero", QStringLiteral("<[1 / 0]>"), QStringLiteral("<>"));
    row("divide by zero field", QStringLiteral("<[d0.Qty / d0.Zero]>"), QStringLiteral("<>"));
    row("overflow", QStringLiteral("<[1e308 * 10]>"), QStringLiteral("<>"));
    // dates
    row("date plus days", QStringLiteral("[d0.Day + 1]"), QStringLiteral("2012-07-22"));
    // The inner d0.Day - 10 is still a date-time, ten days earlier. A date-time minus a date-time
    // gives the day count, 10.
    row("date minus date", QStringLiteral("[d0.Day - (d0.Day - 10)]"), QStringLiteral("10"));
    // A fraction is a part of a day: 0.5 adds twelve hours.
    row("half a day", QStringLiteral("[d0.Day + 0.5]"), QStringLiteral("2012-07-21 12:00:00"));
    row("date compare", QStringLiteral("[d0.Buy > d0.Day]"), QStringLiteral("是"));
    // functions
    row("FormatFloat", QStringLiteral("[FormatFloat('#,##0.00', 1234567.891)]"), QStringLiteral("1,234,567.89"));
    row("FormatDateTime", QStringLiteral("[FormatDateTime('yyyy年mm月dd日', d0.Buy)]"),
        QStringLiteral("2012年07月21日"));
    row("FormatDateTime minutes", QStringLiteral("[FormatDateTime('hh:mm', d0.Buy)]"), QStringLiteral("10:19"));
    row("DateToStr", QStringLiteral("[DateToStr(d0.Buy)]"), QStringLiteral("2012-07-21"));
    row("Str", QStringLiteral("[Str(d0.Qty) & '台']"), QStringLiteral("3台"));
    row("Copy", QStringLiteral("[Copy('空调维修', 2, 2)]"), QStringLiteral("调维"));
    // Copy counts from 1. A start past the end gives an empty string. A start of -5 is expected to
    // behave like 1 and return the first character.
    row("Copy beyond end", QStringLiteral("[Copy('空调', 2, 100)]|[Copy('空调', 9, 1)]|[Copy('空调', -5, 1)]"),
        QStringLiteral("调||空"));
    // Length counts characters: the two CJK characters of the name give 2.
    row("Length", QStringLiteral("[Length(d0.Name)]"), QStringLiteral("2"));
    row("Trim Upper Lower", QStringLiteral("[Trim('  a b ')]|[UpperCase('kfr')]|[LowerCase('KFR')]"),
        QStringLiteral("a b|KFR|kfr"));
}

void TestReportExpr::renders() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(render(text), expected);
}

// Each row renders with a format string that applies to every value in the template. A number
// format is ignored for text and dates, and a date format is ignored for numbers.
void TestReportExpr::formats_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("expected");
    auto row = [](const char* name, const char* text, const char* format, const char* expected) {
        QTest::newRow(name) << QString::fromUtf8(text) << QString::fromUtf8(format)
                            << QString::fromUtf8(expected);
    };
    row("two decimals", "[d0.Price]", "0.00", "12.50");
    row("grouping", "[1234567.891]", "#,##0.00", "1,234,567.89");
    // As a double, 2.675 lies just below 2.675. The expected 2.68 shows rounding half up on the
    // shortest decimal form instead of on the binary value.
    row("half up on decimal form", "[2.675]", "0.00", "2.68");
    // Rounding 999.995 to two places carries into the integer part, which becomes 1000.
    row("carry into integer", "[999.995]", "0.00", "1000.00");
    row("carry with grouping", "[999999.5]", "#,##0", "1,000,000");
    row("negative grouping", "[-1234.5]", "#,##0.0", "-1,234.5");
    // Rounding gives -0.00, which must print without the minus sign.
    row("no negative zero", "[-0.001]", "0.00", "0.00");
    // With "#.##" there is no forced integer digit and no dot when the fraction rounds to nothing:
    // 0.5 gives ".5", 2 gives "2", 2.125 gives "2.13".
    row("optional digits", "[0.5]|[2]|[2.125]", "#.##", ".5|2|2.13");
    row("min integer digits", "[d0.Qty]", "0000", "0003");
    row("prefix and suffix", "[1234]", "¥#,##0.00元", "¥1,234.00元");
    row("quoted literal", "[5]", "0 'pcs'", "5 pcs");
    // Sections are separated by ';' and apply to positive, negative and zero values in that order.
    // The negative section supplies its own sign, which here is the parentheses.
    row("sections positive", "[3]", "0;(0);'零'", "3");
    row("sections negative", "[-3]", "0;(0);'零'", "(3)");
    row("sections zero", "[0]", "0;(0);'零'", "零");
    row("huge value", "[1e20]", "#,##0", "100,000,000,000,000,000,000");
    row("applies to each expression", "[1] / [2.5]", "0.0", "1.0 / 2.5");
    row("text ignores number format", "[d0.Name]", "0.00", "王伟");
    row("date ignores number format", "[d0.Day]", "0.00", "2012-07-21");
    row("number ignores date format", "[d0.Price]", "yyyy-mm-dd", "12.5");
    row("iso date", "[d0.Buy]", "yyyy-mm-dd", "2012-07-21");
    row("chinese date", "[d0.Buy]", "yyyy年mm月dd日", "2012年07月21日");
    // Single letters give unpadded parts, n stands for minutes, and the expected output shows each
    // '/' printed as '-'.
    row("short parts", "[d0.Buy]", "yy/m/d h:n:s", "12-7-21 10:19:0");
    row("hour then minutes", "[d0.Buy]", "hh:mm", "10:19");
    // "mm" means minutes only directly after an hour part. Elsewhere it means the month, so the
    // same pattern yields both 07 and 19.
    row("minutes only after hour", "[d0.Buy]", "mm月 hh时mm分", "07月 10时19分");
    row("weekday", "[d0.Buy]", "dddd ddd", "星期六 周六");
    // Five d's give the short date, and six give the date with its time.
    row("short and long date", "[d0.Buy]", "ddddd|dddddd", "2012-07-21|2012-07-21 10:19:00");
    row("c midnight", "[d0.Day]", "c", "2012-07-21");
    // Letters inside either kind of quote are copied as they are instead of being read as date
    // parts.
    row("quoted letters kept", "[d0.Buy]", "yyyy'y'mm\"m\"", "2012y07m");
    row("format on Date", "[Date]", "yyyy年m月d日", "2012年7月21日");
    row("format on Time", "[Time]", "hh:nn:ss", "08:05:09");
}

void TestReportExpr::formats() {
    QFETCH(QString, text);
    QFETCH(QString, format);
    QFETCH(QString, expected);
    QCOMPARE(render(text, format), expected);
}

// Within this slot, a CommaLocale object is alive during every render, parse and print below.
void TestReportExpr::commaDesktopChangesNothing() {
    // Designs travel between machines: literals and printed numbers never follow the desktop.
    CommaLocale comma;
    QCOMPARE(render(QStringLiteral("[1.5 * 2.25] [1234567.891] [d0.Buy]")),
             QStringLiteral("3.375 1234567.891 2012-07-21 10:19:00"));
    QCOMPARE(render(QStringLiteral("[1234567.891]"), QStringLiteral("#,##0.00")), QStringLiteral("1,234,567.89"));
    const TTextTemplate t = ParseTemplate(QStringLiteral("[0.5 + 1e-7]"));
    // The printed form of a fraction and of an exponent literal must parse back to the same
    // template under this locale.
    QCOMPARE(ParseTemplate(TemplateToText(t)), t);
}

// Each message begins with a 1-based character position counted in code points, followed by the
// problem. parseErrors compares only the start of the message, so a trailing context such as the
// quoted expression may or may not follow.
void TestReportExpr::parseErrors_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message"); // the start of the message
    auto row = [](const char* name, const QString& text, const QString& message) {
        QTest::newRow(name) << text << message;
    };
    // Position 2 is the unclosed [ itself.
    row("unclosed", QStringLiteral("第[Page"), QStringLiteral("第 2 个字符: 缺少 ]（表达式 [Page）"));
    row("unclosed after chinese", QStringLiteral("第一页 共[TotalPages"),
        QStringLiteral("第 6 个字符: 缺少 ]"));
    // Each emoji takes two UTF-16 units, yet the [ is expected at position 3. Positions therefore
    // count code points, not QString indexes.
    row("unclosed after emoji", QStringLiteral("😀😀[1 +"), QStringLiteral("第 3 个字符: 缺少 ]"));
    row("empty", QStringLiteral("ab[]"), QStringLiteral("第 4 个字符: 表达式为空"));
    row("unknown function", QStringLiteral("[Foo(1)]"),
        QStringLiteral("第 2 个字符: 未知的函数 Foo（表达式 [Foo(1)]）"));
    row("too few args", QStringLiteral("[IIF(true, 1)]"),
        QStringLiteral("第 2 个字符: 函数 IIF 需要 3 个参数，实际 2 个"));
    row("too many args", QStringLiteral("[Length('a', 'b')]"),
        QStringLiteral("第 2 个字符: 函数 Length 需要 1 个参数，实际 2 个"));
    row("count args", QStringLiteral("[COUNT(1, 2)]"),
        QStringLiteral("第 2 个字符: 函数 COUNT 需要 0 或 1 个参数，实际 2 个"));
    // Type errors that can be decided from literals are raised by ParseTemplate itself. Position 6
    // is the operator '*'.
    row("text times number", QStringLiteral("['a' * 2]"),
        QStringLiteral("第 6 个字符: 类型不符: 运算符 * 需要数字，实际为文本"));
    row("text minus", QStringLiteral("[d0.Name - 'a']"),
        QStringLiteral("第 10 个字符: 类型不符: 运算符 - 不能用于文本"));
    row("number plus date", QStringLiteral("[1 + Date]"),
        QStringLiteral("第 4 个字符: 类型不符: 运算符 + 不能用于数字和日期时间"));
    row("compare mismatch", QStringLiteral("[1 = 'a']"),
        QStringLiteral("第 4 个字符: 类型不符: 不能比较数字和文本"));
    row("and on number", QStringLiteral("[1 and true]"),
        QStringLiteral("第 4 个字符: 类型不符: 运算符 and 需要逻辑值，实际为数字"));
    row("iif condition", QStringLiteral("[IIF(1, 'a', 'b')]"),
        QStringLiteral("第 6 个字符: 类型不符: 函数 IIF 的第 1 个参数 需要逻辑值，实际为数字"));
    row("sum of text", QStringLiteral("[SUM('a')]"),
        QStringLiteral("第 6 个字符: 类型不符: 函数 SUM 需要数字，实际为文本"));
    // Position 12 points at the opening quote of the unterminated string, not at the end of the
    // template.
    row("unterminated string", QStringLiteral("[d0.Name & 'abc]"),
        QStringLiteral("第 12 个字符: 文本缺少结尾的 '"));
    row("unterminated field", QStringLiteral("[d0.\"Name]"),
        QStringLiteral("第 5 个字符: 字段名缺少结尾的 \""));
    row("field without dataset", QStringLiteral("[\"Name\"]"),
        QStringLiteral("第 2 个字符: 字段名前缺少数据集名"));
    row("missing operand", QStringLiteral("[1 +]"),
        QStringLiteral("第 5 个字符: 此处应为值、字段或函数"));
    row("missing paren", QStringLiteral("[(1 + 2]"), QStringLiteral("第 8 个字符: 缺少 )"));
    row("extra token", QStringLiteral("[Page Page]"), QStringLiteral("第 7 个字符: 此处应为 ]"));
    row("bad character", QStringLiteral("[1 # 2]"), QStringLiteral("第 4 个字符: 无法识别的字符 #"));
    row("bracket inside", QStringLiteral("[a[b]]"), QStringLiteral("第 3 个字符: 表达式中不能有 ["));
    row("nested aggregate", QStringLiteral("[SUM(SUM(d0.Qty))]"),
        QStringLiteral("第 6 个字符: 聚合函数 SUM 不能嵌套在聚合函数中"));
    row("number overflow", QStringLiteral("[1e999]"), QStringLiteral("第 2 个字符: 数字超出范围"));
    row("number then letter", QStringLiteral("[12abc]"), QStringLiteral("第 4 个字符: 数字后面不能直接跟字母"));
    row("dot without field", QStringLiteral("[d0.]"), QStringLiteral("第 5 个字符: d0. 后面应为字段名"));
    // '[' is character 1, so character 404 is the 403rd '('. The error is expected at that
    // parenthesis, well before all 500 are read.
    row("deep parentheses", QStringLiteral("[") + QString(500, u'(') + u'1' + QString(500, u')') + u']',
        QStringLiteral("第 404 个字符: 表达式嵌套过深"));
    // Depth also grows along a left-associative chain. Here character 401 is the 200th '+', since
    // each "+1" takes two characters after "[1".
    QString chain = QStringLiteral("[1");
    for (int i = 0; i < 300; ++i) chain += QStringLiteral("+1");
    row("long chain", chain + u']', QStringLiteral("第 401 个字符: 表达式嵌套过深"));
}

void TestReportExpr::parseErrors() {
    QFETCH(QString, text);
    QFETCH(QString, message);
    const QString got = parseError(text);
    QVERIFY2(got.startsWith(message), qPrintable(got));
}

void TestReportExpr::evalErrors_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    auto row = [](const char* name, const char* text, const char* message) {
        QTest::newRow(name) << QString::fromUtf8(text) << QString::fromUtf8(message);
    };
    row("text field times", "[d0.Name * 2]", "第 10 个字符: 类型不符: 运算符 * 不能用于文本（表达式 [d0.Name * 2]）");
    row("unknown variable", "第[u_Nope]页", "第 3 个字符: 未知的变量 u_Nope（表达式 [u_Nope]）");
    row("iif on number", "[IIF(d0.Qty, 1, 2)]", "第 2 个字符: 类型不符: 函数 IIF 不能用于数字");
    row("compare mismatch", "[d0.Qty = d0.Name]", "第 9 个字符: 类型不符: 不能比较数字和文本");
    row("add mismatch", "[d0.Qty + d0.Name]", "第 9 个字符: 类型不符: 运算符 + 不能用于数字和文本");
    row("not on text", "[not d0.Name]", "第 2 个字符: 类型不符: 运算符 not 不能用于文本");
    row("length of number", "[Length(d0.Qty)]", "第 2 个字符: 类型不符: 函数 Length 不能用于数字");
}

// The expression parses because field types are not known at parse time. The type error appears
// only when RenderTemplate reads the values, so QFAIL runs only if no AppError is thrown.
void TestReportExpr::evalErrors() {
    QFETCH(QString, text);
    QFETCH(QString, message);
    const TTextTemplate t = ParseTemplate(text); // parses: the types are known only now
    FakeContext ctx;
    try {
        RenderTemplate(t, ctx, QString());
        QFAIL("no error");
    } catch (const AppError& e) {
        QVERIFY2(e.message().startsWith(message), qPrintable(e.message()));
    }
}

// The first call must return without throwing, since every name in it exists in FakeContext.
void TestReportExpr::checkRefusesUnknownNames() {
    FakeContext ctx;
    CheckTemplate(ParseTemplate(QStringLiteral("[d0.Name] [u_Company] [Page] [SUM(d1.Price)]")), ctx);
    try {
        // Position 5 is the start of the misspelled field, the d after "姓名 [". The message keeps
        // the field name quoted as it was written.
        CheckTemplate(ParseTemplate(QStringLiteral("姓名 [d0.\"Nmae\"]")), ctx);
        QFAIL("no error");
    } catch (const AppError& e) {
        QCOMPARE(e.message(), QStringLiteral("第 5 个字符: 未知的字段 d0.\"Nmae\"（表达式 [d0.\"Nmae\"]）"));
    }
    // Fields inside an IIF branch that rendering would skip are still checked.
    try {
        // Position 15 is u_Nope in the else branch. Rendering would never evaluate that branch,
        // but checking is expected to visit it anyway.
        CheckTemplate(ParseTemplate(QStringLiteral("[IIF(true, 1, u_Nope)]")), ctx);
        QFAIL("no error");
    } catch (const AppError& e) {
        QVERIFY2(e.message().startsWith(QStringLiteral("第 15 个字符: 未知的变量 u_Nope")), qPrintable(e.message()));
    }
}

// Ids are expected to follow the order of appearance, counting aggregates nested in a join and
// names in any case, such as min and D1.
void TestReportExpr::aggregatesHaveStableIds() {
    const TTextTemplate t = ParseTemplate(QStringLiteral(
        "小计 [SUM(d1.\"Price\" * d1.Qty)] 均价 [AVG(d0.Price)] 共 [COUNT()] 行，最晚 [MAX(d1.Date) & '/' & min(D1.X)]"));
    // COUNT() has no argument, so its entry has an empty dataset and a null argument pointer. The
    // others take their dataset from the field named in the argument, lowercased for D1.X.
    const auto refs = CollectAggregates(t);
    QCOMPARE(int(refs.size()), 5);
    QCOMPARE(t.aggregateCount, 5);
    const TAggregateFunc funcs[] = {TAggregateFunc::Sum, TAggregateFunc::Avg, TAggregateFunc::Count,
                                    TAggregateFunc::Max, TAggregateFunc::Min};
    const char* datasets[] = {"d1", "d0", "", "d1", "d1"};
    // ExprToText prints the canonical form: unquoted field names and parentheses around a compound
    // argument.
    const char* args[] = {"(d1.Price * d1.Qty)", "d0.Price", "", "d1.Date", "d1.X"};
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(refs[i].id, i);
        QCOMPARE(refs[i].func, funcs[i]);
        QCOMPARE(refs[i].dataset, QString::fromLatin1(datasets[i]));
        QCOMPARE(refs[i].argument ? ExprToText(*refs[i].argument) : QString(), QString::fromLatin1(args[i]));
    }
    // The same ids after the canonical text is parsed again (a design saved and reloaded).
    const auto again = CollectAggregates(ParseTemplate(TemplateToText(t)));
    QCOMPARE(int(again.size()), 5);
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(again[i].id, refs[i].id);
        QCOMPARE(again[i].func, refs[i].func);
        QVERIFY(bool(again[i].argument) == bool(refs[i].argument));
        if (refs[i].argument) QVERIFY(SameExpr(*again[i].argument, *refs[i].argument));
    }
}

// Both kinds of null, the invalid QVariant and the typed null double, are expected to be skipped.
// Traced: the sum is 3 + 4.5 - 1 = 6.5 over 3 values, the average is 6.5/3, the minimum is -1 and
// the maximum is 4.5.
void TestReportExpr::accumulator() {
    const QVariant values[] = {3, QVariant(), 4.5, QVariant(QMetaType::fromType<double>()), -1};
    TAggregateAccumulator sum(TAggregateFunc::Sum), count(TAggregateFunc::Count),
        avg(TAggregateFunc::Avg), mn(TAggregateFunc::Min), mx(TAggregateFunc::Max);
    // With no input, Sum and Count are expected to give 0, while Avg and Min give null.
    QCOMPARE(sum.value().toDouble(), 0.0);
    QCOMPARE(count.value().toDouble(), 0.0);
    QVERIFY(!avg.value().isValid());
    QVERIFY(!mn.value().isValid());
    for (TAggregateAccumulator* a : {&sum, &count, &avg, &mn, &mx})
        for (const QVariant& v : values) a->add(v);
    QCOMPARE(sum.value().toDouble(), 6.5);
    QCOMPARE(count.value().toDouble(), 3.0); // nulls are not counted
    QCOMPARE(avg.value().toDouble(), 6.5 / 3);
    QCOMPARE(mn.value().toDouble(), -1.0);
    QCOMPARE(mx.value().toDouble(), 4.5);
    sum.reset();
    QCOMPARE(sum.value().toDouble(), 0.0);
    // After reset, ten thousand binary 0.1 additions need not land exactly on 1000.
    // ReportValueText is expected to print "1000" all the same.
    for (int i = 0; i < 10000; ++i) sum.add(0.1);
    QCOMPARE(ReportValueText(sum.value()), QStringLiteral("1000")); // QCOMPARE of doubles is fuzzy

    // Max also orders text values. Once text has been added, a number is refused, and Sum refuses
    // text even when that text looks like a number.
    TAggregateAccumulator names(TAggregateFunc::Max);
    names.add(QStringLiteral("KFR-26GW"));
    names.add(QStringLiteral("KFR-35GW"));
    names.add(QStringLiteral("KFR-32GW"));
    QCOMPARE(names.value().toString(), QStringLiteral("KFR-35GW"));
    QVERIFY_THROWS_EXCEPTION(AppError, names.add(5));
    QVERIFY_THROWS_EXCEPTION(AppError, sum.add(QStringLiteral("5")));

    // A QDate and a QDateTime compare on one timeline, so the earlier day at 23:00 wins.
    TAggregateAccumulator days(TAggregateFunc::Min);
    days.add(QDate(2012, 7, 3));
    days.add(QDateTime(QDate(2012, 7, 2), QTime(23, 0)));
    QCOMPARE(days.value().toDateTime(), QDateTime(QDate(2012, 7, 2), QTime(23, 0)));
}

// The footer's aggregates are evaluated and accumulated row by row, then read back by id while the
// footer is rendered.
void TestReportExpr::engineStyleGroupTotal() {
    // What the layout engine does for a group footer: evaluate each aggregate's argument per
    // row of its data set, accumulate, then render the footer with the accumulated values.
    struct RowContext : FakeContext {
        // The pointer must be set before the first render. Each id indexes the vector directly,
        // which relies on ids being 0..n-1 in CollectAggregates order.
        std::vector<TAggregateAccumulator>* acc = nullptr;
        QVariant aggregateValue(int id) const override { return (*acc)[size_t(id)].value(); }
    } ctx;
    const TTextTemplate footer =
        ParseTemplate(QStringLiteral("小计: [SUM(d1.Price * d1.Qty)] 元, [COUNT()] 笔, 均 [AVG(d1.Price)]"));
    const auto refs = CollectAggregates(footer);
    std::vector<TAggregateAccumulator> acc;
    // Accumulators are created in refs order, so acc[i] belongs to refs[i] and to id i.
    for (const auto& r : refs) acc.emplace_back(r.func);
    ctx.acc = &acc;
    const double prices[] = {100, 250.5, 80};
    const QVariant qtys[] = {2, QVariant(), 1};
    // Traced: SUM(Price * Qty) gets 200, then null (skipped), then 80, so 280. COUNT() counts 3
    // rows through addRow. AVG(Price) is 430.5 / 3 = 143.5.
    for (int row = 0; row < 3; ++row) {
        ctx.fields[QStringLiteral("d1.Price")] = prices[row];
        ctx.fields[QStringLiteral("d1.Qty")] = qtys[row];
        for (size_t i = 0; i < refs.size(); ++i) {
            if (refs[i].argument) acc[i].add(Evaluate(*refs[i].argument, ctx));
            else acc[i].addRow();
        }
    }
    // The "0.00" format applies to every number, so the count prints as 3.00.
    QCOMPARE(RenderTemplate(footer, ctx, QStringLiteral("0.00")),
             QStringLiteral("小计: 280.00 元, 3.00 笔, 均 143.50"));
}

// Each text must reach a fixed point: parse, print, parse again and print again must give equal
// templates and identical text.
void TestReportExpr::printerReachesFixedPoint_data() {
    QTest::addColumn<QString>("text");
    const char* texts[] = {
        "第[Page]页 共[TotalPages]页",
        "[[literal]] and ] alone [[",
        "[d0.\"Field Name\"] [d0.\"a\"\"b\"] [d0.Name]",
        "['it''s' & 'x''y' = 'z']",
        "[-(1 + 2) * -3 / 4 - 5]",
        "[not (a and b or not c)]",
        "[IIF(d0.Qty > 1, 'many', IIF(d0.Qty = 1, 'one', null))]",
        "[SUM(d1.Price) / COUNT()] [MAX(d0.Day)] [Copy(Trim(u_Company), 1, 2)]",
        "[0.1 + 1e21 + 1.7976931348623157e308 + 5e-324]",
        "[true] [FALSE] [Date + 1] [page]",
        "[d0.名称 & u_公司]",
    };
    for (const char* t : texts) QTest::newRow(t) << QString::fromUtf8(t);
    // Near the depth limit: the printer's parentheses must not push it over.
    QTest::newRow("deep unary") << QStringLiteral("[") + QString(190, u'-') + QStringLiteral("1]");
    QTest::newRow("deep not") << QStringLiteral("[") + QStringLiteral("not ").repeated(190) + QStringLiteral("true]");
    // Brackets inside a string literal and inside a quoted field name must survive printing
    // without ending the expression.
    QTest::newRow("with quote bracket") << QStringLiteral("['a]b' & d0.\"x]y\"]");
}

void TestReportExpr::printerReachesFixedPoint() {
    QFETCH(QString, text);
    const TTextTemplate t = ParseTemplate(text);
    const QString printed = TemplateToText(t);
    const TTextTemplate again = ParseTemplate(printed);
    // Comparing the templates as well as the text catches a print that reparses to a different
    // tree, even when the second print matches.
    QVERIFY2(again == t, qPrintable(printed));
    QCOMPARE(TemplateToText(again), printed);
}

// Each row tells whether the template refers to the total page count, nested and case-insensitive
// uses included. Escaped text, a string literal and a variable with a similar name do not count.
void TestReportExpr::totalPagesDetected_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("uses");
    QTest::newRow("footer") << QStringLiteral("第[Page]页 共[TotalPages]页") << true;
    QTest::newRow("nested") << QStringLiteral("[IIF(Page = totalpages, '完', '')]") << true;
    QTest::newRow("page only") << QStringLiteral("第[Page]页") << false;
    QTest::newRow("escaped") << QStringLiteral("[[TotalPages]") << false;
    QTest::newRow("in text") << QStringLiteral("['TotalPages']") << false;
    QTest::newRow("variable of that name elsewhere") << QStringLiteral("[u_TotalPages]") << false;
}

void TestReportExpr::totalPagesDetected() {
    QFETCH(QString, text);
    QFETCH(bool, uses);
    QCOMPARE(TemplateUsesTotalPages(ParseTemplate(text)), uses);
}

QTEST_GUILESS_MAIN(TestReportExpr)
#include "tst_reportexpr.moc"
