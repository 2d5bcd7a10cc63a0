// The report store: group lists, new ids, rename and delete, and design documents kept byte
// for byte, on both engines.
#include "data/Database.h"
#include "data/Errors.h"
#include "data/RecordSet.h"
#include "reports/kxRep.h"
#include "support/FakeUi.h"
#include "support/OperatorScope.h"
#include "support/TestDb.h"

#include <QBuffer>
#include <QTest>

namespace {

// Opens a fresh test database for the current row's engine, failing the test if it cannot be made
// or connected; any text shown in the meantime goes to the FakeUi, whose texts become the failure
// message. The QFETCH and QVERIFY steps return from the caller, so the macro must stand at the top
// of a test function whose data has an "engine" column.
#define OPEN_STORE()                                                                               \
    QFETCH(TestDatabase::Engine, engine);                                                          \
    DbFixture fx(engine);                                                                       \
    QVERIFY2(fx.tdb.ok(), qPrintable(fx.tdb.error()));                                             \
    FakeUi ui;                                                                                     \
    QVERIFY2(fx.connect(), qPrintable(ui.texts().join('\n')));                                     \
    TDatabase& db = fx.db;                                                                         \
    Q_UNUSED(db)

// The group goes in as a QVariant so a row can be given a null group; Fr3File is not set, so the
// design starts null.
void insertReport(TDatabase& db, int id, const QVariant& group, const QString& title) {
    db.Execute("insert into report(Id, GrpId, Title) values (:Id, :GroupId, :Title)",
               {DBParam("Id", id), DBParam("GroupId", group), DBParam("Title", title)});
}

// One row of report as "Id|GrpId|Title|design bytes", nulls shown as "null".
QString reportRow(int id) {
    TRecordSet rs;
    rs.OpenSql("select Id, GrpId, Title, Fr3File from report where Id=:Id", {DBParam("Id", id)});
    MemDataSet* ds = rs.DataSet();
    // No matching row reads as "missing", so a comparison fails with a readable value.
    if (ds->isEmpty()) return "missing";
    QStringList parts;
    for (int c = 0; c < 4; ++c) {
        TField* f = ds->field(c);
        // The design column (index 3) is shown in hex so binary bytes compare as text: "v1"
        // becomes "7631".
        parts << (f->isNull() ? QStringLiteral("null")
                  : c == 3    ? QString::fromLatin1(f->asBytes().toHex())
                              : f->asString());
    }
    return parts.join('|');
}

QList<int> reportIds() {
    TRecordSet rs;
    // Ordered by Id, so comparisons against literal lists do not depend on engine order.
    rs.OpenSql("select Id from report order by Id");
    QList<int> ids;
    for (MemDataSet* ds = rs.DataSet(); !ds->eof(); ds->next())
        ids << int(ds->field(0)->asInteger());
    return ids;
}

} // namespace

class TstRepStore : public QObject {
    Q_OBJECT
private slots:
    void newReportIds_data();
    void newReportIds();
    void groupLists_data();
    void groupLists();
    void renameAndDelete_data() { addEngineRows(); }
    void renameAndDelete();

    void designRoundTrip_data();
    void designRoundTrip();
    void designSaveWithoutRowInsertsOne_data() { addEngineRows(); }
    void designSaveWithoutRowInsertsOne();
    void designOfMissingOrNewRowIsEmpty_data() { addEngineRows(); }
    void designOfMissingOrNewRowIsEmpty();

    void values();
    void dataSetNames();
    void projectValues_data() { addEngineRows(); }
    void projectValues();
    void loadDesignSetsTag_data() { addEngineRows(); }
    void loadDesignSetsTag();
};

void TstRepStore::newReportIds_data() {
    QTest::addColumn<TestDatabase::Engine>("engine");
    QTest::addColumn<QList<int>>("existing");
    QTest::addColumn<int>("expected");
    for (const auto& [name, engine] : engineList()) {
        const char* e = name.constData();
        // A new id is one past the largest existing id, never a gap filled: {3, 17, 9} gives 18,
        // an empty table gives 1.
        QTest::addRow("%s: empty table", e) << engine << QList<int>{} << 1;
        QTest::addRow("%s: summary designs", e) << engine << QList<int>{101, 102, 103} << 104;
        QTest::addRow("%s: gaps, any order", e) << engine << QList<int>{3, 17, 9} << 18;
    }
}

void TstRepStore::newReportIds() {
    OPEN_STORE();
    QFETCH(QList<int>, existing);
    QFETCH(int, expected);
    for (int id : existing)
        insertReport(db, id, 0, QString("r%1").arg(id));
    TRepStore store;
    // AddReport takes a title and a group and returns the new row's id.
    QCOMPARE(store.AddReport(QStringLiteral("安装单"), 0), expected);
    QCOMPARE(reportRow(expected), QString("%1|0|安装单|null").arg(expected)); // no design yet
    QCOMPARE(store.AddReport(QStringLiteral("维修单"), 2), expected + 1);
    QCOMPARE(reportRow(expected + 1), QString("%1|2|维修单|null").arg(expected + 1));
    // Exactly two rows were added to whatever already existed.
    QCOMPARE(reportIds().size(), existing.size() + 2);
}

void TstRepStore::groupLists_data() {
    QTest::addColumn<TestDatabase::Engine>("engine");
    QTest::addColumn<int>("group");
    QTest::addColumn<QStringList>("rows"); // "Id|Title" in list order
    for (const auto& [name, engine] : engineList()) {
        const char* e = name.constData();
        // Ordered by title, not by id.
        QTest::addRow("%s: group 0", e)
            << engine << 0 << QStringList{"4|Alpha", "2|Beta", "1|Gamma"};
        QTest::addRow("%s: group 1", e) << engine << 1 << QStringList{"3|Delta"};
        QTest::addRow("%s: empty group", e) << engine << 5 << QStringList{};
    }
}

void TstRepStore::groupLists() {
    OPEN_STORE();
    QFETCH(int, group);
    QFETCH(QStringList, rows);
    insertReport(db, 1, 0, "Gamma");
    insertReport(db, 2, 0, "Beta");
    insertReport(db, 3, 1, "Delta");
    insertReport(db, 4, 0, "Alpha");
    // A row created by WriteDesign alone has a null group, so it must show in no group's list, not
    // even group 0's.
    TRepStore().WriteDesign(101, QByteArray("design")); // a designer-saved row: no group
    TRepSet set;
    // OpenGroup returns the number of rows in the list.
    QCOMPARE(set.OpenGroup(group), rows.size());
    QVERIFY(set.DataSet()->active());
    QCOMPARE(set.DataSet()->fieldCount(), 2);
    QCOMPARE(set.IdField()->displayLabel(), QStringLiteral("Id"));
    // The title column is labelled "标题" while the id keeps its column name.
    QCOMPARE(set.TitleField()->displayLabel(), QStringLiteral("标题"));
    QVERIFY(set.IdField()->visible() && set.TitleField()->visible());
    QStringList got;
    for (MemDataSet* ds = set.DataSet(); !ds->eof(); ds->next())
        got << QString("%1|%2").arg(set.IdField()->asInteger()).arg(set.TitleField()->asString());
    QCOMPARE(got, rows);
}

void TstRepStore::renameAndDelete() {
    OPEN_STORE();
    insertReport(db, 1, 0, "one");
    insertReport(db, 2, 0, "two");
    TRepStore store;
    store.WriteDesign(2, QByteArray("\x01\x02", 2));

    // Quotes and Chinese characters in a title must be stored unchanged.
    store.RenameReport(2, QStringLiteral("二号 'quoted'"));
    QCOMPARE(reportRow(2), QStringLiteral("2|0|二号 'quoted'|0102")); // the design stays
    QCOMPARE(reportRow(1), QStringLiteral("1|0|one|null"));
    store.RenameReport(1, QString()); // an empty name is stored as an empty title
    QCOMPARE(reportRow(1), QStringLiteral("1|0||null"));
    // An unknown id and a repeated delete below are quiet no-ops.
    store.RenameReport(9, "nobody"); // no such row: nothing changes, no error
    QCOMPARE(reportIds(), QList<int>({1, 2}));

    store.DeleteReport(2);
    QCOMPARE(reportIds(), QList<int>({1}));
    store.DeleteReport(2); // already gone
    QCOMPARE(reportIds(), QList<int>({1}));
    // None of these calls showed a message to the user.
    QVERIFY(ui.shown.isEmpty());
}

void TstRepStore::designRoundTrip_data() {
    QTest::addColumn<TestDatabase::Engine>("engine");
    QTest::addColumn<QByteArray>("design");
    // All 256 byte values, so none is lost or translated on either engine.
    QByteArray everyByte;
    for (int i = 0; i < 256; ++i)
        everyByte.append(char(i));
    QByteArray large;
    for (int i = 0; i < 300000; ++i)
        large.append(char((i * 131) ^ (i >> 8)));
    for (const auto& [name, engine] : engineList()) {
        const char* e = name.constData();
        QTest::addRow("%s: every byte value", e) << engine << everyByte;
        QTest::addRow("%s: NULs and high bytes", e)
            << engine << QByteArray("\0\xff\0\x80\xfe\0", 6);
        QTest::addRow("%s: text with quotes", e)
            << engine << QByteArray("<report title='它'>\\x00 \"</report>\r\n");
        QTest::addRow("%s: large", e) << engine << large;
        QTest::addRow("%s: empty", e) << engine << QByteArray();
    }
}

void TstRepStore::designRoundTrip() {
    OPEN_STORE();
    QFETCH(QByteArray, design);
    TRepStore store;
    const int id = store.AddReport("r", 0);
    // A second report whose design must stay untouched by writes to the first.
    const int other = store.AddReport("other", 0);
    store.WriteDesign(other, QByteArray("other design"));

    // A first save replaces the empty row's value, a second save replaces the first.
    store.WriteDesign(id, QByteArray("first version"));
    // The second save goes through the stream form of WriteDesign, read from a buffer over the
    // expected bytes.
    QBuffer stream(&design);
    QVERIFY(stream.open(QIODevice::ReadOnly));
    store.WriteDesign(id, &stream);
    QCOMPARE(store.ReadDesign(id), design);
    // Id, group and title are kept; the design column is checked through ReadDesign above.
    QCOMPARE(reportRow(id).section('|', 0, 2), QString("%1|0|r").arg(id)); // row kept, not added
    QCOMPARE(reportIds(), QList<int>({id, other}));
    QCOMPARE(store.ReadDesign(other), QByteArray("other design"));
}

// The first plain save of a summary design: its row does not exist yet.
void TstRepStore::designSaveWithoutRowInsertsOne() {
    OPEN_STORE();
    TRepStore store;
    store.WriteDesign(101, QByteArray("v1"));
    // A save to an id with no row inserts one with a null group and null title; "7631" is "v1" in
    // hex.
    QCOMPARE(reportRow(101), QStringLiteral("101|null|null|7631"));
    store.WriteDesign(101, QByteArray("v2"));
    QCOMPARE(reportRow(101), QStringLiteral("101|null|null|7632"));
    QCOMPARE(reportIds(), QList<int>({101}));
    // It takes part in id allocation like any other row.
    QCOMPARE(store.AddReport("next", 0), 102);
    TRepSet set;
    // Only 102 is in group 0, because row 101 has a null group.
    QCOMPARE(set.OpenGroup(0), 1);
    QCOMPARE(set.IdField()->asInteger(), 102);
}

void TstRepStore::designOfMissingOrNewRowIsEmpty() {
    OPEN_STORE();
    TRepStore store;
    // A missing row reads as an empty design without an error.
    QCOMPARE(store.ReadDesign(42), QByteArray());
    const int id = store.AddReport("new", 0);
    QCOMPARE(store.ReadDesign(id), QByteArray());
    // A null stream stores an empty design.
    store.WriteDesign(id, nullptr); // nothing to read: an empty design
    QCOMPARE(store.ReadDesign(id), QByteArray());
    QVERIFY(ui.shown.isEmpty());
}

// Values: empty names ignored, empty texts a blank, the first of a repeated name counts; a
// field of "u" not in the list prints its own name.
void TstRepStore::values() {
    TRep rep;
    // An empty name is dropped, while an empty text becomes a single blank.
    rep.AddVariable("", "x");
    rep.AddVariable("u_A", "");
    rep.AddVariable("u_B", "b1");
    rep.AddVariable("u_B", "b2");
    // A repeated name is still listed twice, but lookups below take the first text, "b1".
    QCOMPARE(rep.VariableNames(), QStringList({"u_A", "u_B", "u_B"}));
    QCOMPARE(rep.VariableText("u_A").value(), QStringLiteral(" "));
    QCOMPARE(rep.VariableText("u_B").value(), QStringLiteral("b1"));
    // VariableText gives no value for an unknown name, while UserFieldText falls back to the name
    // itself.
    QVERIFY(!rep.VariableText("u_C").has_value());
    QCOMPARE(rep.UserFieldText("u_C"), QStringLiteral("u_C"));
    QCOMPARE(rep.UserFieldText("u_B"), QStringLiteral("b1"));
}

// Data sets arrive as d0, d1 in order; one destroyed meanwhile reads as null.
void TstRepStore::dataSetNames() {
    MemDataSet a, b;
    // Made on the heap so it can be destroyed after being added.
    auto* gone = new MemDataSet;
    TRep rep;
    rep.AddDataSets({&a, &b, gone});
    delete gone;
    const auto sets = rep.DataSets();
    QCOMPARE(sets.size(), 3);
    // Names follow list position, d0, d1 and so on.
    QCOMPARE(sets[0].first, QStringLiteral("d0"));
    QCOMPARE(sets[0].second, &a);
    QCOMPARE(sets[1].first, QStringLiteral("d1"));
    QCOMPARE(sets[1].second, &b);
    // The destroyed set keeps its place in the list but reads as null.
    QCOMPARE(sets[2].second, nullptr);
    rep.ClearDataSets();
    QVERIFY(rep.DataSets().isEmpty());
}

// The runner of the program takes the company's details and the operator's login name, in
// this order, as they are when it is made.
void TstRepStore::projectValues() {
    OPEN_STORE();
    // Only the row inserted below remains, so the values are known; Fax is left empty.
    db.Execute("delete from company");
    db.Execute("insert into company(Id, CompanyName, Tel, Fax, Address, Zip) values "
               "(1, '澄屿空调', '0592-1234567', '', '湖滨路1号', '361000')");
    // Sets the operator's login name to "clerk" while the scope lives.
    OperatorScope op({}, "clerk");
    // Made after the company row and the operator are set, since the values are taken when the
    // runner is constructed.
    TProjRep rep;
    QCOMPARE(rep.VariableNames(), QStringList({"u_Company", "u_Tel", "u_Fax", "u_Address", "u_Zip", "u_Operator"}));
    QCOMPARE(rep.UserFieldText("u_Company"), QStringLiteral("澄屿空调"));
    // An empty company field reads as a single blank, as in values().
    QCOMPARE(rep.UserFieldText("u_Fax"), QStringLiteral(" ")); // empty: a blank
    QCOMPARE(rep.UserFieldText("u_Operator"), QStringLiteral("clerk"));
}

// The design last loaded names the row a plain designer save writes, found or not.
void TstRepStore::loadDesignSetsTag() {
    OPEN_STORE();
    insertReport(db, 7, 0, "卡片");
    TRep rep;
    rep.WriteDesign(7, QByteArray("<report/>"));
    QCOMPARE(rep.LoadDesign(7), QByteArray("<report/>"));
    QCOMPARE(rep.Tag(), 7);
    QCOMPARE(rep.LoadDesign(55), QByteArray());
    // Loading a design with no row still sets the tag, and the design comes back empty.
    QCOMPARE(rep.Tag(), 55);
}

// No fonts or drawing are used here, so a GUI-less application is enough.
QTEST_GUILESS_MAIN(TstRepStore)
#include "tst_repstore.moc"
