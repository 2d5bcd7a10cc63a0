// Grid layouts in table syscols on both engines: load, save, update, fallbacks and the save
// command's key.
#include "data/Errors.h"
#include "data/RecordSet.h"
#include "grid/ui/kxDBGrids.h"
#include "GridFixtures.h"
#include "support/FakeUi.h"
#include "support/TestDb.h"

#include <QTest>

namespace {

// key -> F06 of every row (null as "<null>").
QMap<int, QString> storedLayouts() {
    // Each call opens a new record set, so a map taken before a save stays a snapshot that later
    // saves do not change. QMap keeps its keys sorted, which matches the order by F02.
    TRecordSet rs;
    rs.OpenSql("select F02, F06 from syscols order by F02");
    QMap<int, QString> out;
    for (MemDataSet* ds = rs.DataSet(); !ds->eof(); ds->next())
        out.insert(int(ds->field(0)->asInteger()),
                   ds->field(1)->isNull() ? QString("<null>") : ds->field(1)->asString());
    return out;
}

// Lists the columns in display order and tags hidden ones with "(hidden)", so a single comparison
// checks both order and visibility.
QStringList order(const TkxDBGrid& g) {
    QStringList out;
    for (int i = 0; i < g.ColumnCount(); ++i)
        out << g.Column(i)->fieldName + (g.Column(i)->visible ? "" : "(hidden)");
    return out;
}

} // namespace

class TstLayoutDb : public QObject {
    Q_OBJECT
private slots:
    void saveAndLoad_data() { addEngineRows(); }
    void saveAndLoad();
    void saveTwiceUpdatesOneRow_data() { addEngineRows(); }
    void saveTwiceUpdatesOneRow();
    void nothingStoredKeepsFieldColumns_data();
    void nothingStoredKeepsFieldColumns();
    void layoutIdLoadsAtOnce_data() { addEngineRows(); }
    void layoutIdLoadsAtOnce();
    void saveCommandKey_data();
    void saveCommandKey();
};

// Saving yields the text checked below. Each line names a field, then True or False for
// visibility, then any width with no separator, as in Name=True133. Lines are joined by CRLF.
void TstLayoutDb::saveAndLoad() {
    OPEN_DB();
    auto ds = makeDataSet(sampleRows());
    TkxDBGrid g;
    g.SetDataSet(ds.get());
    g.SetTag(3);
    g.LoadLayout(3);
    // The sample fields start as Name, Addr, Tel, Price, Note, so this move gives Tel, Name, Addr,
    // Price, Note.
    g.MoveColumn(g.ColumnOfField("Tel"), 0);
    g.SetColumnVisible(g.ColumnOfField("Addr"), false);
    g.SetColumnWidth(g.ColumnOfField("Name"), 133);
    QVERIFY(g.SaveLayout(3));
    const QString text = g.GetLayoutText();
    QVERIFY(text.startsWith("Tel=True"));
    QVERIFY(text.contains("Name=True133\r\nAddr=False"));
    // The row stored under key 3 must hold exactly the text the grid reports.
    QCOMPARE(storedLayouts().value(3), text);

    TkxDBGrid other; // a new window over a closed set: layouts load before opening
    auto closed = makeDataSet({}, false);
    other.SetDataSet(closed.get());
    other.LoadLayout(3);
    // Order, hidden state and width here can come only from the stored text, because the set has
    // no open fields to lay out from.
    QCOMPARE(order(other), QStringList({"Tel", "Name", "Addr(hidden)", "Price", "Note"}));
    QCOMPARE(other.Column(1)->width, 133);
    // Both the column record and the view must reflect the loaded layout, hidden state and width
    // alike.
    QCOMPARE(other.isColumnHidden(2), true);
    QCOMPARE(other.columnWidth(1), 133);
    QCOMPARE(other.GetLayoutText(), text);
}

void TstLayoutDb::saveTwiceUpdatesOneRow() {
    OPEN_DB();
    auto ds = makeDataSet(sampleRows());
    TkxDBGrid g;
    g.SetDataSet(ds.get());
    g.LoadLayout(101);
    QVERIFY(g.SaveLayout(101));
    // Column 0 is Name in the field order, so the updated text must begin with Name=False.
    g.SetColumnVisible(0, false);
    QVERIFY(g.SaveLayout(101));
    const auto rows = storedLayouts();
    // Saving the same key twice must leave a single row, holding the newer text.
    QCOMPARE(rows.keys().count(101), 1);
    QVERIFY(rows.value(101).startsWith("Name=False"));
    // An update keeps other keys alone.
    QVERIFY(g.SaveLayout(102));
    // The snapshot was taken before this save, so the new key adds exactly one row.
    QCOMPARE(storedLayouts().size(), rows.size() + 1);
}

void TstLayoutDb::nothingStoredKeepsFieldColumns_data() {
    QTest::addColumn<TestDatabase::Engine>("engine");
    QTest::addColumn<QString>("stored"); // "<none>": no row; "<null>": null F06
    for (const auto& [name, engine] : engineList()) {
        QTest::addRow("%s: no row", name.constData()) << engine << "<none>";
        QTest::addRow("%s: null", name.constData()) << engine << "<null>";
        QTest::addRow("%s: empty", name.constData()) << engine << "";
        // The test treats this text as one the grid cannot apply, and expects the same fallback as
        // a missing row.
        QTest::addRow("%s: unreadable", name.constData()) << engine << "Name=True\r\nTel=False1\r\n";
    }
}

void TstLayoutDb::nothingStoredKeepsFieldColumns() {
    OPEN_DB();
    QFETCH(QString, stored);
    // The key is cleared first, so each data row starts from its own stored state whatever an
    // earlier row left behind.
    db.Execute("delete from syscols where F02=77");
    // A null F06 needs a literal null in the SQL. Every other text, the empty one included, is
    // bound through :S.
    if (stored == "<null>")
        db.Execute("insert into syscols (F02,F06) values (77, null)");
    else if (stored != "<none>")
        db.Execute("insert into syscols (F02,F06) values (77, :S)", {DBParam("S", stored)});
    auto ds = makeDataSet(sampleRows());
    TkxDBGrid g;
    g.SetDataSet(ds.get());
    g.MoveColumn(0, 3); // anything from before is replaced by the fields' columns
    g.LoadLayout(77);
    QCOMPARE(order(g), QStringList({"Name", "Addr", "Tel", "Price", "Note"}));
}

void TstLayoutDb::layoutIdLoadsAtOnce() {
    OPEN_DB();
    db.Execute("insert into syscols (F02,F06) values (5, :S)",
               {DBParam("S", QString("Price=True70\r\nName=False50\r\n"))});
    auto ds = makeDataSet(sampleRows());
    TkxDBGrid g;
    g.SetDataSet(ds.get());
    // No LoadLayout call follows, so setting the id must load the row itself.
    g.SetLayoutId(5);
    QCOMPARE(g.LayoutId(), 5);
    // Price=True70 puts Price first at width 70, and Name=False hides Name. The list records where
    // Addr, Tel and Note, which the text leaves out, end up.
    QCOMPARE(order(g), QStringList({"Price", "Addr", "Name(hidden)", "Tel", "Note"}));
    QCOMPARE(g.columnWidth(0), 70);
}

void TstLayoutDb::saveCommandKey_data() {
    QTest::addColumn<TestDatabase::Engine>("engine");
    QTest::addColumn<int>("layoutId");
    QTest::addColumn<int>("storedUnder");
    for (const auto& [name, engine] : engineList()) {
        // With LayoutId 0 the save command takes its key from the Tag, 4 here. A set LayoutId of 9
        // is used as it stands.
        QTest::addRow("%s: LayoutId 0 uses Tag", name.constData()) << engine << 0 << 4;
        QTest::addRow("%s: LayoutId set", name.constData()) << engine << 9 << 9;
    }
}

void TstLayoutDb::saveCommandKey() {
    OPEN_DB();
    QFETCH(int, layoutId);
    QFETCH(int, storedUnder);
    FakeUi ui;
    OperatorScope op({10006});
    auto ds = makeDataSet(sampleRows());
    TkxDBGrid g;
    g.SetDataSet(ds.get());
    g.SetTag(4);
    // A set LayoutId loads at once. Otherwise the layout under the Tag is loaded explicitly before
    // saving.
    if (layoutId) g.SetLayoutId(layoutId);
    else g.LoadLayout(4);
    const auto before = storedLayouts();
    // The command saves and then shows a single success message, which FakeUi collects for the
    // comparison below.
    g.SaveLayoutClick();
    QCOMPARE(ui.texts(), QStringList("\r\n列样式保存成功.\t"));
    const auto after = storedLayouts();
    QCOMPARE(after.value(storedUnder), g.GetLayoutText());
    // A save adds a row only when its key was new. Saving under an existing key replaces that row.
    QCOMPARE(after.size(), before.size() + (before.contains(storedUnder) ? 0 : 1));
}

QTEST_MAIN(TstLayoutDb)
#include "tst_layoutdb.moc"
