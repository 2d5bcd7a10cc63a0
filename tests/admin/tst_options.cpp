// Pick-list options: positions, in-memory edits, writing the lists back, splitting list texts.
#include "OptionsFixtures.h"
#include "admin/Options.h"
#include "data/Errors.h"
#include "data/RecordSet.h"
#include "support/TestDb.h"

#include <QTest>

// Test slots run once per row built by the matching _data function; the engine column is only
// declared and filled here, and no test body fetches it.
class TstOptions : public QObject {
    Q_OBJECT
private slots:
    void starterPositions_data();
    void starterPositions();
    void propertiesUseTheirPositions_data() { addEngineRows(); }
    void propertiesUseTheirPositions();
    void editsStayInMemory_data() { addEngineRows(); }
    void editsStayInMemory();
    void saveListsWritesEveryRow_data() { addEngineRows(); }
    void saveListsWritesEveryRow();
    void keysNotFromZero_data() { addEngineRows(); }
    void keysNotFromZero();
    void missingPosition_data() { addEngineRows(); }
    void missingPosition();

    void pickListItems_data();
    void pickListItems();
    void fieldsAndNames();
};

// Builds one row per engine for each starter position 0 to 4, with the expected first entry and
// number of entries for the list at that position.
void TstOptions::starterPositions_data() {
    QTest::addColumn<TestDatabase::Engine>("engine");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("firstItem");
    QTest::addColumn<int>("items");
    for (const auto& [name, engine] : engineList()) {
        // e points into name's buffer, which is only valid while this loop element lives; addRow
        // formats it at once, so the row name keeps its own copy.
        const char* e = name.constData();
        QTest::addRow("%s: machine models", e) << engine << 0 << "KFR-26GW" << 6;
        QTest::addRow("%s: staff", e) << engine << 1 << QStringLiteral("王建国") << 4;
        QTest::addRow("%s: brands", e) << engine << 2 << QStringLiteral("澄屿") << 4;
        QTest::addRow("%s: dealers", e) << engine << 3 << QStringLiteral("澄屿专卖店") << 3;
        QTest::addRow("%s: solutions", e) << engine << 4 << QStringLiteral("更换电容") << 5;
    }
}

// The starter lists come with CR LF between entries and read back as the table holds them.
void TstOptions::starterPositions() {
    QFETCH(int, position);
    QFETCH(QString, firstItem);
    QFETCH(int, items);
    OPEN_DB();
    Facade::TOptions options;
    // The starter keys run 0 to 4, so the list at a position is compared with the table row of the
    // same key.
    const QString list = options.GetList(position);
    QCOMPARE(list, tableLists().value(position));
    QVERIFY(list.contains("\r\n"));
    // The split must give the row's count, e.g. six entries for position 0. This shows the stored
    // CR LF breaks act as separators and are not part of the entries.
    const QStringList entries = PickListItems(list);
    QCOMPARE(entries.size(), items);
    QCOMPARE(entries.first(), firstItem);
}

void TstOptions::propertiesUseTheirPositions() {
    OPEN_DB();
    // Keys 5 to 9 are added with empty lists so that positions 5 to 9 exist. Without them the
    // later setters would hit a missing position, which throws AppError, as missingPosition shows.
    for (int key = 5; key <= 9; ++key)
        db.Execute("insert into options([Key], List) values (:K, '')", {DBParam("K", key)});
    Facade::TOptions o;
    using F = Facade::TOptions;
    // Getter and setter member pointers in position order: index p in this list is position p, so
    // p = 0 is MachineNo and p = 9 is Properties.
    const QList<std::pair<QString (F::*)(), void (F::*)(const QString&)>> props = {
        {&F::MachineNo, &F::SetMachineNo},
        {&F::Fixman, &F::SetFixman},
        {&F::Brand, &F::SetBrand},
        {&F::Shop, &F::SetShop},
        {&F::Solution, &F::SetSolution},
        {&F::ActivityWay, &F::SetActivityWay},
        {&F::Dept, &F::SetDept},
        {&F::Duty, &F::SetDuty},
        {&F::BargainSubject, &F::SetBargainSubject},
        {&F::Properties, &F::SetProperties},
    };
    // All setters run before any read, so a setter that wrote to the wrong position would be
    // caught when that other position is read back.
    for (int p = 0; p < props.size(); ++p)
        (o.*props[p].second)(QStringLiteral("list %1").arg(p));
    for (int p = 0; p < props.size(); ++p) {
        // The position read and the named getter must agree, e.g. for p = 7 both GetList(7) and
        // Duty() give "list 7".
        QCOMPARE(o.GetList(p), QStringLiteral("list %1").arg(p));
        QCOMPARE((o.*props[p].first)(), QStringLiteral("list %1").arg(p));
    }
}

void TstOptions::editsStayInMemory() {
    OPEN_DB();
    const QMap<int, QString> before = tableLists();
    Facade::TOptions o;
    // The text keeps an empty middle line and a trailing CR LF, and it is compared verbatim, so
    // the setter must store the text unchanged.
    const QString edited = QStringLiteral("KFR-26GW\r\n\r\n新机型\r\n");
    o.SetMachineNo(edited);
    // Reading another position between the set and the get checks that the edit is kept for
    // position 0, not only while that position is current.
    o.GetList(2); // move away and back
    QCOMPARE(o.MachineNo(), edited);
    // The table is unchanged, so setters alone write nothing to the database.
    QCOMPARE(tableLists(), before);
    // A set opened afterwards still reads the table.
    Facade::TOptions other;
    QCOMPARE(other.MachineNo(), before.value(0));
}

// Every row is written, also rows nobody edited and rows past position 4: a row changed in
// the table behind the set's back gets the set's text again.
void TstOptions::saveListsWritesEveryRow() {
    OPEN_DB();
    // Rows 5 and 6 are added beyond the five starter rows, so the table holds 7 rows.
    db.Execute("insert into options([Key], List) values (5, 'five'), (6, 'six')");
    Facade::TOptions o;
    const QString edited = QStringLiteral("张三\r\n李四");
    o.SetFixman(edited);
    // The table is changed after the set has loaded it. Rows 0 and 6 now read 'stale' in the
    // table, while the set still holds their original texts.
    db.Execute("update options set List='stale' where [Key] in (0, 6)");
    const QString machines = o.MachineNo();
    o.SaveLists();
    const QMap<int, QString> lists = tableLists();
    // After SaveLists all 7 rows hold the set's texts: rows 0 and 6 get their loaded texts back,
    // even though neither was edited.
    QCOMPARE(lists.size(), 7);
    QCOMPARE(lists.value(0), machines);
    QCOMPARE(lists.value(1), edited);
    QCOMPARE(lists.value(6), QStringLiteral("six"));
    QCOMPARE(lists.value(5), QStringLiteral("five"));
}

// With a gap in the keys each list still goes back to the row it came from.
void TstOptions::keysNotFromZero() {
    OPEN_DB();
    // With keys 1, 2 and 4, positions follow row order: position 0 is key 1, position 1 is key 2,
    // and position 2 is key 4. So MachineNo gives "a", Brand gives "d", and SetFixman writes key
    // 2.
    db.Execute("delete from options");
    db.Execute("insert into options([Key], List) values (1, 'a'), (2, 'b'), (4, 'd')");
    Facade::TOptions o;
    QCOMPARE(o.MachineNo(), QStringLiteral("a"));
    QCOMPARE(o.Brand(), QStringLiteral("d"));
    o.SetFixman("b2");
    o.SaveLists();
    const QMap<int, QString> expected{{1, "a"}, {2, "b2"}, {4, "d"}};
    QCOMPARE(tableLists(), expected);
}

void TstOptions::missingPosition() {
    OPEN_DB();
    Facade::TOptions o;
    // Duty is position 7 and the starter table has only positions 0 to 4. The getter gives an
    // empty string, an out-of-range GetList(-1) does the same, the setter throws, and position 4
    // is still read correctly.
    QCOMPARE(o.Duty(), QString()); // not the last row's list
    QCOMPARE(o.GetList(-1), QString());
    QVERIFY_THROWS_EXCEPTION(AppError, o.SetDuty("x"));
    QCOMPARE(o.Solution(), tableLists().value(4));
}

void TstOptions::pickListItems_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("items");
    // Only one final break is dropped. An empty line inside or at the end stays an item, so
    // "a\r\n\r\n" gives "a" and "". CR LF, a bare LF and a bare CR each count as one break, and
    // spaces are not trimmed.
    QTest::newRow("empty") << QString() << QStringList();
    QTest::newRow("one line") << "a" << QStringList{"a"};
    QTest::newRow("CR LF") << "a\r\nb" << QStringList{"a", "b"};
    QTest::newRow("trailing CR LF") << "a\r\nb\r\n" << QStringList{"a", "b"};
    QTest::newRow("empty line inside") << "a\r\n\r\nb" << QStringList{"a", "", "b"};
    QTest::newRow("empty last line") << "a\r\n\r\n" << QStringList{"a", ""};
    QTest::newRow("only a break") << "\r\n" << QStringList{""};
    QTest::newRow("bare LF and CR") << "a\nb\rc" << QStringList{"a", "b", "c"};
    QTest::newRow("spaces kept") << " a \r\nb" << QStringList{" a ", "b"};
}

void TstOptions::pickListItems() {
    QFETCH(QString, text);
    QFETCH(QStringList, items);
    QCOMPARE(PickListItems(text), items);
}

void TstOptions::fieldsAndNames() {
    // There are five names, the same count as the starter positions 0 to 4.
    QCOMPARE(EditablePickListNames(),
             QStringList({QStringLiteral("机型"), QStringLiteral("职员"), QStringLiteral("品牌"),
                          QStringLiteral("经销商"), QStringLiteral("处理办法")}));
    // Count is 0 and LabelField already exists on a set that was never opened, so both work before
    // any query runs.
    kxProj::TPickListSet set; // never opened: it must not need a table
    QCOMPARE(set.Count(), 0);
    QCOMPARE(set.LabelField->fieldName(), QStringLiteral("Label"));
}

// Runs the tests without a widget application, since this file creates no windows.
QTEST_GUILESS_MAIN(TstOptions)
#include "tst_options.moc"
