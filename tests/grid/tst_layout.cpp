// Layout text of syscols.F06 and the title-marker sort order, as plain text work.
#include "grid/kxGridLayout.h"

#include <QTest>

namespace {

// Gives each column the next number from 0 as its last member, so ids follow the list order and a
// list built in another order gets other ids.
QList<LayoutColumn> cols(std::initializer_list<std::tuple<const char*, bool, int>> list) {
    QList<LayoutColumn> out;
    int id = 0;
    for (const auto& [name, visible, width] : list) out.append({name, visible, width, id++});
    return out;
}

// "Name:True120 Tel:False80" style, for comparing whole outcomes in one line.
QString describe(const QList<LayoutColumn>& c) {
    // Leaves the id out, so lists that match in name, visibility, width and order compare equal
    // even when their ids differ, as in roundTrip.
    QStringList parts;
    for (const LayoutColumn& l : c)
        parts << QStringLiteral("%1:%2%3").arg(l.fieldName, l.visible ? "True" : "False").arg(l.width);
    return parts.join(' ');
}

} // namespace

class TstLayout : public QObject {
    Q_OBJECT
private slots:
    void buildText_data();
    void buildText();
    void roundTrip();
    void apply_data();
    void apply();
    void titleSortString_data();
    void titleSortString();
};

void TstLayout::buildText_data() {
    QTest::addColumn<QList<LayoutColumn>>("columns");
    QTest::addColumn<QString>("text");
    // Each column gives one line of name, '=', True or False, then the width, in list order.
    QTest::newRow("one visible column") << cols({{"Name", true, 120}}) << "Name=True120\r\n";
    QTest::newRow("order, hidden, every line ends CR LF")
        << cols({{"Tel", false, 80}, {"Name", true, 120}, {"Addr", true, 0}})
        << "Tel=False80\r\nName=True120\r\nAddr=True0\r\n";
    // The third column matches the first although its name differs in case: the line stays at the
    // first column's place with the first spelling, but takes the later visibility and width.
    QTest::newRow("same field twice: first position, later values")
        << cols({{"Name", true, 120}, {"Tel", true, 90}, {"name", false, 60}})
        << "Name=False60\r\nTel=True90\r\n";
    QTest::newRow("no columns") << QList<LayoutColumn>() << "";
}

void TstLayout::buildText() {
    QFETCH(QList<LayoutColumn>, columns);
    QFETCH(QString, text);
    QCOMPARE(BuildLayoutText(columns), text);
}

// Applying saved text to columns in another order must restore order, visibility and width,
// including Price's zero width, and building again must give the same text.
void TstLayout::roundTrip() {
    const QList<LayoutColumn> saved =
        cols({{"Addr", false, 75}, {"Tel", true, 130}, {"Name", true, 64}, {"Price", false, 0}});
    // Columns as rebuilt from the fields: another order, default sizes.
    QList<LayoutColumn> rebuilt =
        cols({{"Name", true, 100}, {"Addr", true, 100}, {"Tel", true, 100}, {"Price", true, 100}});
    QVERIFY(ApplyLayoutText(rebuilt, BuildLayoutText(saved)));
    QCOMPARE(describe(rebuilt), describe(saved));
    QCOMPARE(BuildLayoutText(rebuilt), BuildLayoutText(saved));
}

// Each row starts from the same three columns and checks both the describe() result and whether
// ApplyLayoutText reported the whole text as read.
void TstLayout::apply_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("complete");
    QTest::addColumn<QString>("outcome");
    // The columns are always Name, Addr, Tel with width 100 and visible.
    QTest::newRow("empty text changes nothing") << "" << true << "Name:True100 Addr:True100 Tel:True100";
    QTest::newRow("False80 hides and sizes") << "Addr=False80\r\n" << true
                                             << "Addr:False80 Name:True100 Tel:True100";
    // The expected order matches moving columns to their line numbers from the last line back:
    // Name to 1 gives Addr, Name, Tel, then Tel to 0 gives Tel, Addr, Name.
    QTest::newRow("LF only and no final break") << "Tel=True50\nName=True60" << true
                                                << "Tel:True50 Addr:True100 Name:True60";
    // The lowercase tel line still hides Tel and sets 40 but does not move it; only Name moves, to
    // 1.
    QTest::newRow("value lookup ignores case, reorder does not")
        << "tel=False40\r\nName=True60\r\n" << true << "Addr:True100 Name:True60 Tel:False40";
    // Only an exact True makes a column visible, so true70 hides Name, while the words are
    // stripped ignoring case, so TRUEFALSE9 leaves width 9.
    QTest::newRow("True is case-sensitive, both words removed in any case")
        << "Name=true70\r\nAddr=TRUEFALSE9\r\n" << true << "Name:False70 Addr:False9 Tel:True100";
    // Addr=True has no width, so reading stops and returns false: Name keeps what its line set,
    // and Tel's later line is never applied.
    QTest::newRow("True alone stops the rest, earlier columns keep their values")
        << "Name=True70\r\nAddr=True\r\nTel=False20\r\n" << false
        << "Name:True70 Addr:True100 Tel:True100";
    QTest::newRow("width not a number stops") << "Name=Truewide\r\n" << false
                                              << "Name:True100 Addr:True100 Tel:True100";
    QTest::newRow("negative width is unreadable") << "Name=True-5\r\n" << false
                                                  << "Name:True100 Addr:True100 Tel:True100";
    // A line for a field that has no column any more takes no position: the rest load as
    // they would without it.
    QTest::newRow("line for a missing field is ignored")
        << "Gone=True10\r\nTel=True30\r\nName=True40\r\n" << true
        << "Tel:True30 Addr:True100 Name:True40";
    QTest::newRow("saved order kept past a missing field's line")
        << "Gone=True10\r\nName=True1\r\nAddr=True2\r\nTel=True3\r\n" << true
        << "Name:True1 Addr:True2 Tel:True3";
    QTest::newRow("missing field's line in the middle")
        << "Tel=True3\r\nGone=True10\r\nAddr=True2\r\nName=True1\r\n" << true
        << "Tel:True3 Addr:True2 Name:True1";
    QTest::newRow("field without a line ends up where the moves leave it")
        << "Tel=True30\r\nName=True40\r\n" << true << "Tel:True30 Addr:True100 Name:True40";
    QTest::newRow("several missing fields' lines are ignored")
        << "Tel=True6\r\nA=True1\r\nB=True1\r\nC=True1\r\nName=True5\r\n" << true
        << "Tel:True6 Addr:True100 Name:True5";
    // The junk line still counts as position 0, so Name's line moves it to position 1.
    QTest::newRow("line without '=' keeps its place") << "junk\r\nName=True9\r\n" << true
                                                      << "Addr:True100 Name:True9 Tel:True100";
    QTest::newRow("blanks before the width are allowed") << "Name=True 42\r\n" << true
                                                         << "Name:True42 Addr:True100 Tel:True100";
}

void TstLayout::apply() {
    QFETCH(QString, text);
    QFETCH(bool, complete);
    QFETCH(QString, outcome);
    QList<LayoutColumn> c = cols({{"Name", true, 100}, {"Addr", true, 100}, {"Tel", true, 100}});
    QCOMPARE(ApplyLayoutText(c, text), complete);
    QCOMPARE(describe(c), outcome);
}

// Marks join with a comma and blank; a descending mark appends ' DESC ' with its own trailing
// blank, which stays before the comma and at the end.
void TstLayout::titleSortString_data() {
    QTest::addColumn<QList<SortMark>>("marks");
    QTest::addColumn<QString>("sort");
    QTest::newRow("none") << QList<SortMark>() << "";
    QTest::newRow("one ascending") << QList<SortMark>{{"Name", false}} << "Name";
    QTest::newRow("descending last keeps one blank")
        << QList<SortMark>{{"Name", false}, {"Tel", true}} << "Name, Tel DESC ";
    QTest::newRow("descending first") << QList<SortMark>{{"Tel", true}, {"Name", false}}
                                      << "Tel DESC , Name";
    // A field string holding several names separated by ';' passes through unchanged.
    QTest::newRow("lookup key fields") << QList<SortMark>{{"BrandId;ShopId", false}}
                                       << "BrandId;ShopId";
}

void TstLayout::titleSortString() {
    QFETCH(QList<SortMark>, marks);
    QFETCH(QString, sort);
    QCOMPARE(BuildTitleSortString(marks), sort);
}

QTEST_APPLESS_MAIN(TstLayout)
#include "tst_layout.moc"
