// Filter conditions of the in-memory data set: LIKE matching, comparisons of every kind, the
// three-valued logic with nulls and the errors of malformed conditions.
#include "data/MemDataSet.h"
#include "MemFixtures.h"

#include <QSignalSpy>
#include <QTest>

#include <algorithm>

class TstMemFilter : public QObject {
    Q_OBJECT
private slots:
    void like_data();
    void like();
    void likeEscape_data();
    void likeEscape();
    void filter_data();
    void filter();
    void filterErrors_data();
    void filterErrors();
    void filterOnOff();
    void filterDepth_data();
    void filterDepth();
    void longChains_data();
    void longChains();
};

// ---- filter ---------------------------------------------------------------------------------

void TstMemFilter::like_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("match");
    // The row tag reads "value ~ pattern"; both texts are UTF-8 literals, so Chinese and accented
    // letters reach the data set as proper QStrings.
    auto row = [](const char* v, const char* p, bool m) {
        QTest::addRow("%s ~ %s", v, p) << QString::fromUtf8(v) << QString::fromUtf8(p) << m;
    };
    row("13812345678", "%13%", true);
    row("02188886666", "%13%", false);
    row("1", "%13%", false);
    row("Blue unit", "%BLUE%", true);
    row("a blue", "%lue%", true);
    row("ABC", "abc", true);
    row("ABCD", "abc", false);
    // An empty pattern matches only the empty value, while a lone % matches every non-null value,
    // the empty one included.
    row("", "", true);
    row("a", "", false);
    row("", "%", true);
    row("anything", "%", true);
    row("abc", "a%", true);
    row("xabc", "a%", false);
    row("abc", "%C", true);
    // An underscore stands for one character, not one byte: 王伟 has two characters and matches 王_,
    // while 王小明 needs 王__.
    row("王伟", "王_", true);
    row("王小明", "王_", false);
    row("王小明", "王__", true);
    row("王小明", "%明", true);
    row("王小明", "王%", true);
    row("丸中", "%中%", true);
    row("中", "%丸%", false); // same lead byte, different character
    row("abcde", "a%c%e", true);
    row("aXe", "a%c%e", false);
    // Backtracking case: if the % swallowed "aa", only "b" would be left for "aab"; the match
    // succeeds only when % takes the empty stretch.
    row("aaab", "a%aab", true);
    row("abc", "%a_c", true);
    row("ab", "%a_c", false);
    // "_%_" needs at least two characters, so "a" fails and "ab" passes.
    row("a", "_%_", false);
    row("ab", "_%_", true);
    row("x中y", "x_y", true);
    row("x中文y", "x_y", false);
    // Case is ignored beyond ASCII too: É against é, and Greek capitals against small letters.
    row("Émile", "émile", true);
    row("CAFÉ au lait", "%café%", true);
    row("ΑΒΓ", "%βγ", true);
    // The backslash is an ordinary character here, so the pattern asks for "13\" and then
    // anything, which "13%" lacks.
    row("13%", "13\\%", false); // no escape character
}

void TstMemFilter::like() {
    QFETCH(QString, value);
    QFETCH(QString, pattern);
    QFETCH(bool, match);
    // The set holds the tested value and a null row, so the like and not like counts below add up
    // to one, not two.
    auto ds = makeSet({{FieldKind::WideText, "V"}}, {{value}, {QVariant()}});
    // Single quotes in the pattern are doubled so that they stay inside the quoted literal of the
    // condition.
    QString quoted = pattern;
    quoted.replace(u'\'', QStringLiteral("''"));
    ds->setFilterText(QStringLiteral("V like '%1'").arg(quoted));
    ds->setFiltered(true);
    QCOMPARE(ds->recordCount(), match ? 1 : 0);
    // With filtering already on, a new filter text takes effect at once, without another
    // setFiltered call.
    ds->setFilterText(QStringLiteral("V not like '%1'").arg(quoted));
    QCOMPARE(ds->recordCount(), match ? 0 : 1); // the null row matches neither
}

// With an escape character the character after it stands for itself, on the byte path (plain
// text) and on the decoded path (cased non-ASCII letters) alike.
void TstMemFilter::likeEscape_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("match");
    auto row = [](const char* v, const char* p, bool m) {
        QTest::addRow("%s ~ %s", v, p) << QString::fromUtf8(v) << QString::fromUtf8(p) << m;
    };
    // "!%" is a literal percent sign, so the value must contain "10%"; in "100 元" the 10 is
    // followed by 0.
    row("打九折 10%", "%10!%%", true);
    row("100 元", "%10!%%", false);
    row("a_b", "%a!_b%", true);
    row("axb", "%a!_b%", false);
    // "!!" is a literal exclamation mark, so "xy" without it fails.
    row("x!y", "%x!!y%", true);
    row("xy", "%x!!y%", false);
    row("É_1", "%é!_1%", true);   // decoded path
    row("Éx1", "%é!_1%", false);
    // The pattern is not quoted here, so its doubled quote reaches the parser as one quote inside
    // the literal and matches "it's".
    row("it's 5%", "it''s 5!%", true);
    row("ab!", "ab!", true);       // a trailing escape character matches itself
}

void TstMemFilter::likeEscape() {
    QFETCH(QString, value);
    QFETCH(QString, pattern);
    QFETCH(bool, match);
    auto ds = makeSet({{FieldKind::WideText, "V"}}, {{value}});
    ds->setFilterText(QStringLiteral("V like '%1' escape '!'").arg(pattern));
    ds->setFiltered(true);
    QCOMPARE(ds->recordCount(), match ? 1 : 0);
    // The keyword is accepted in either case, and the escape clause can be followed by more terms;
    // the single row is never null, so "or V is null" adds nothing to the count.
    ds->setFilterText(QStringLiteral("V not like '%1' ESCAPE '!' or V is null").arg(pattern));
    QCOMPARE(ds->recordCount(), match ? 0 : 1);
}

void TstMemFilter::filter_data() {
    QTest::addColumn<QString>("condition");
    QTest::addColumn<QList<qint64>>("ids");
    auto row = [](const char* c, std::initializer_list<qint64> ids) {
        QTest::newRow(c) << QString::fromUtf8(c) << QList<qint64>(ids);
    };
    // An empty or blank condition keeps all six rows; expected ids are listed in view order.
    row("", {1, 2, 3, 4, 5, 6});
    row("  ", {1, 2, 3, 4, 5, 6});
    // Column names and keywords are matched without regard to case.
    row("Tel like '%13%'", {1, 3, 5, 6});
    row("tel LIKE '%13%'", {1, 3, 5, 6});
    row("Name like '王%'", {1, 4});
    row("Name like '王_'", {1});
    row("Name like 'ZHANG%'", {3});
    row("Name like 'a_ice'", {5});
    row("Name like 'émile'", {6});
    row("Note like '%blue%'", {1, 3, 5});
    row("Note like '%CAFÉ%'", {6});
    row("Note like '%周末%'", {4});
    // Both spellings of negation give the same rows; row 2, whose Note is null, matches neither
    // like nor not like.
    row("not Note like '%blue%'", {4, 6});
    row("Note not like '%blue%'", {4, 6});
    row("Qty = 1", {2, 5});
    row("Qty <> 1", {1, 4, 6});
    row("Qty != 1", {1, 4, 6});
    row("Qty >= 2", {1, 4, 6});
    row("Qty < 2.5", {1, 2, 5, 6});
    // A quoted number compared with a numeric column is read as a number; like on that column
    // (below) matches its text.
    row("Qty = '2'", {1, 6});
    row("Qty > -1", {1, 2, 4, 5, 6});
    row("Qty like '%3%'", {4});
    row("Price > 2000", {2, 5});
    row("Price <= 0.5", {4, 6});
    row("Price = 2999", {2, 5});
    row("Price < -10.5", {4});
    row("BuyDate = '2012-07-21'", {3});
    row("BuyDate >= '2012-07-21'", {1, 3, 6});
    row("BuyDate < '2011-01-01'", {5});
    row("BuyDate > '2012-07-21 10:00:00'", {1, 6});
    // The month and day need no leading zero.
    row("BuyDate >= '2012-7-22'", {6});
    row("BuyDate like '2012-07-21%'", {1, 3});
    row("Vip = true", {1, 4});
    row("Vip = False", {2, 5, 6});
    row("Vip = 1", {1, 4});
    row("Vip = 'false'", {2, 5, 6});
    row("Name = 'ALICE'", {5});
    row("Name <> 'alice'", {1, 2, 3, 4, 6});
    row("Name < 'b'", {5});
    row("Name = 'émile'", {6});
    row("[Name] = '李娜'", {2});
    // An unquoted number compared with a text column is compared as text.
    row("Tel = 139", {6});
    row("Note is null", {2});
    row("Note is not null", {1, 3, 4, 5, 6});
    row("Tel IS NULL", {4});
    row("Qty is null", {3});
    // "= null" and "<> null" behave like "is null" and "is not null", while "Qty > null" is
    // refused as an error.
    row("Note = null", {2});
    row("Qty <> null", {1, 2, 4, 5, 6});
    row("Qty = 1 and Price > 2000", {2, 5});
    row("Qty = 1 or Vip = true", {1, 2, 4, 5});
    // Row 3 matches neither Vip = true nor Vip = False and has no Qty, so the or stays unknown and
    // its not excludes row 3 as well.
    row("not (Qty = 1 or Vip = true)", {6});
    row("(Tel like '%13%' or Name like '王%') and not Vip = false", {1, 4});
    // No blanks are needed around operators or before a bracket.
    row("Qty=1 AND(Id<5)", {2});
    row("Id = 1 or Id = 2 and Qty = 2", {1}); // and binds tighter
    // The doubled quote is one quote in the text; no name matches it.
    row("Name like 'it''s'", {});
}

void TstMemFilter::filter() {
    QFETCH(QString, condition);
    QFETCH(QList<qint64>, ids);
    auto ds = customers();
    QSignalSpy reset(ds.get(), &MemDataSet::viewReset);
    // The cursor is moved first so the check below shows that applying the filter sends it to the
    // first visible row, or to 0 when none is left.
    ds->setRecNo(4);
    ds->setFilterText(condition);
    QCOMPARE(reset.count(), 0); // not applied until switched on
    ds->setFiltered(true);
    QCOMPARE(reset.count(), 1);
    QCOMPARE(column(*ds), ids);
    QCOMPARE(ds->recNo(), ids.isEmpty() ? 0 : 1);
    QCOMPARE(ds->field(0)->asInteger(), ids.isEmpty() ? 0 : ids.first());
    // Sorting works on the filtered rows.
    ds->setSort(QStringLiteral("Id DESC"));
    // The ids are listed in ascending Id order, so sorting by Id DESC must give the same list
    // reversed.
    QList<qint64> reversed = ids;
    std::reverse(reversed.begin(), reversed.end());
    QCOMPARE(column(*ds), reversed);
}

void TstMemFilter::filterErrors_data() {
    QTest::addColumn<QString>("condition");
    // Malformed texts: unclosed quotes and brackets, an unknown column, missing operands, values
    // of the wrong type, misplaced keywords and escape clauses that are missing, too long or
    // empty.
    for (const char* c : {"Tel like '%a'b%'",
                          "Foo = 1",
                          "Tel like",
                          "Tel like 13",
                          "Tel = ",
                          "(Tel like '%1%'",
                          "Tel like '%1%')",
                          "Tel like '%1%' and",
                          "Qty = 'abc'",
                          "BuyDate > '2012-13-01'",
                          "BuyDate > 5",
                          "Vip = 'maybe'",
                          "Tel 13",
                          "and Tel = '1'",
                          "Tel = '1' Qty = 2",
                          "Tel ! '1'",
                          "Tel = '1",
                          "Qty > null",
                          "Tel is 5",
                          "Tel not = '1'",
                          "[Tel = '1'",
                          "Tel = Qty",
                          "()",
                          "Qty = 1 or or Qty = 2",
                          "Tel like '%1%' escape",
                          "Tel like '%1%' escape 'ab'",
                          "Tel like '%1%' escape ''"})
        QTest::newRow(c) << QString::fromUtf8(c);
}

void TstMemFilter::filterErrors() {
    QFETCH(QString, condition);
    auto ds = customers();
    // A working filter and a cursor on the second row are set up first, so that the rejected text
    // can be shown to change none of them.
    ds->setFilterText(QStringLiteral("Qty = 1"));
    ds->setFiltered(true);
    ds->next();
    QSignalSpy reset(ds.get(), &MemDataSet::viewReset);
    // With filtering on, the text is checked when it is set, and the error message must quote the
    // condition.
    const QString m = message([&] { ds->setFilterText(condition); });
    QVERIFY2(m.startsWith(QLatin1String("Invalid filter condition")), qPrintable(m));
    QVERIFY2(m.contains(condition), qPrintable(m));
    QCOMPARE(ds->filterText(), QStringLiteral("Qty = 1"));
    QVERIFY(ds->filtered());
    QCOMPARE(column(*ds), idList({2, 5}));
    QCOMPARE(ds->recNo(), 2);
    QCOMPARE(reset.count(), 0);

    // Switched on later: the error comes then, and filtering stays off.
    ds->setFiltered(false);
    // While filtering is off the bad text is stored without complaint; the error comes only when
    // filtering is switched on, which then stays off with all six rows shown.
    ds->setFilterText(condition);
    QVERIFY(!message([&] { ds->setFiltered(true); }).isEmpty());
    QVERIFY(!ds->filtered());
    QCOMPARE(ds->recordCount(), 6);
}

void TstMemFilter::filterOnOff() {
    auto ds = customers();
    ds->setFilterText(QStringLiteral("Tel like '%13%'"));
    ds->setFiltered(true);
    QCOMPARE(ds->recordCount(), 4);
    // The filter stays in force through a reload.
    fill(*ds, {{1, "a", "13"}, {2, "b", "2"}, {3, "c", "713"}});
    QCOMPARE(column(*ds), idList({1, 3}));
    // A pattern without wildcards must match the whole text, so only the row whose Tel is "2"
    // remains.
    ds->setFilterText(QStringLiteral("Tel like '2'"));
    QCOMPARE(column(*ds), idList({2}));
    ds->setFiltered(false);
    QCOMPARE(column(*ds), idList({1, 2, 3}));
    // Edits do not re-filter; the next change of the filter does.
    ds->setFiltered(true);
    // Column 2 is Tel; after the edit the row no longer matches but stays in view, so the count is
    // still 1.
    ds->edit();
    ds->field(2)->setString(QStringLiteral("99"));
    ds->post();
    QCOMPARE(ds->recordCount(), 1);
    ds->setFilterText(QStringLiteral("Tel like '2'"));
    // Setting the same text again re-filters and drops the edited row.
    QCOMPARE(ds->recordCount(), 0);
}

// Pasted or generated conditions: deep nesting is refused with an error instead of running out
// of stack, however deep the text goes.
void TstMemFilter::filterDepth_data() {
    QTest::addColumn<QString>("condition");
    QTest::addColumn<bool>("accepted");
    // nested(n) wraps Qty = 1 in n pairs of brackets.
    auto nested = [](int n) {
        return QString(n, u'(') + QStringLiteral("Qty = 1") + QString(n, u')');
    };
    // The limit lies between 100 levels, which are accepted, and 101, which are refused.
    QTest::newRow("100 brackets") << nested(100) << true;
    QTest::newRow("100 nots") << QStringLiteral("not ").repeated(100) + "Qty = 1" << true;
    QTest::newRow("101 brackets") << nested(101) << false;
    QTest::newRow("4600 brackets") << nested(4600) << false;
    // Brackets that are never closed still stop at the depth limit, with the depth message that
    // the test expects.
    QTest::newRow("4600 open brackets") << QString(4600, u'(') << false;
    QTest::newRow("100000 nots") << QStringLiteral("not ").repeated(100000) + "Qty = 1" << false;
    // Each "not (" adds two levels, so nots and brackets count toward the same limit.
    QTest::newRow("brackets and nots") << QStringLiteral("not (").repeated(3000) + "Qty = 1"
                                       << false;
}

void TstMemFilter::filterDepth() {
    QFETCH(QString, condition);
    QFETCH(bool, accepted);
    auto ds = customers();
    // Filtering is on before the text is set, so each condition is parsed and applied in the
    // setFilterText call.
    ds->setFiltered(true);
    const QString m = message([&] { ds->setFilterText(condition); });
    if (accepted) {
        QCOMPARE(m, QString());
        // An even number of nots and any number of brackets leave Qty = 1.
        QCOMPARE(column(*ds), idList({2, 5}));
        return;
    }
    QVERIFY2(m.startsWith(QLatin1String("Invalid filter condition")), qPrintable(m.left(300)));
    QVERIFY2(m.contains(QLatin1String("nested deeper than 100 levels")), qPrintable(m.left(300)));
    QVERIFY2(m.size() < 600, "the message quotes only the start of a long condition");
    // No earlier filter was set, so a refused text leaves all six rows in view.
    QCOMPARE(ds->recordCount(), 6);
}

// A million-term chain of or / and is evaluated (and freed) without recursing per term.
void TstMemFilter::longChains_data() {
    QTest::addColumn<QString>("condition");
    QTest::addColumn<QList<qint64>>("ids");
    const int n = 1000000;
    // Qty = 7 matches no row, so only the last term, Id = 3, selects anything.
    QTest::newRow("or") << QStringLiteral("Qty = 7 or ").repeated(n) + "Id = 3" << idList({3});
    // Row 4 has no Tel, so every Tel term is unknown for it; unknown or false stays unknown, and
    // only the Qty = 1 rows 2 and 5 pass.
    QTest::newRow("or, nulls") << QStringLiteral("Tel = '1' or ").repeated(n) + "Qty = 1"
                               << idList({2, 5});
    QTest::newRow("and") << QStringLiteral("Qty >= 1 and ").repeated(n) + "Vip = true"
                         << idList({1, 4});
    // Each repeat holds two terms, so n / 2 repeats keep the chain at a million terms.
    QTest::newRow("or of ands")
        << QStringLiteral("Qty = 1 and Price > 2000 or ").repeated(n / 2) + "Id = 6"
        << idList({2, 5, 6});
    // Three-valued: a null term leaves the and unknown, so its not is unknown too (row 3 has no
    // Qty).
    QTest::newRow("not of and with null")
        << "not (" + QStringLiteral("Id > 0 and ").repeated(n) + "Qty > 1)" << idList({2, 5});
}

void TstMemFilter::longChains() {
    QFETCH(QString, condition);
    QFETCH(QList<qint64>, ids);
    auto ds = customers();
    ds->setFilterText(condition);
    ds->setFiltered(true);
    QCOMPARE(column(*ds), ids);
    // Clearing the text while filtering is on brings all six rows back.
    ds->setFilterText(QString());
    QCOMPARE(ds->recordCount(), 6);
}

// The tests run without a GUI application object.
QTEST_GUILESS_MAIN(TstMemFilter)
#include "tst_memfilter.moc"
