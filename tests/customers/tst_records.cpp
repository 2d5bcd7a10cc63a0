// The customer, repair and visit record sets, on both engines.
#include "CustomerFixtures.h"
#include "customers/Bizobjs.h"
#include "data/Errors.h"
#include "data/FieldCheck.h"
#include "support/CommaLocale.h"

#include <QTest>

namespace {

// Maps a field kind to the word layout() prints. Any kind without a case prints "other", so an
// unexpected kind fails the comparison.
QString kindName(FieldKind k) {
    switch (k) {
    case FieldKind::Integer:
        return "Integer";
    case FieldKind::Float:
        return "Float";
    case FieldKind::DateTime:
        return "DateTime";
    case FieldKind::WideText:
        return "WideText";
    case FieldKind::LongText:
        return "LongText";
    default:
        return "other";
    }
}

// "Name kind size shown label" for every field, in order.
QStringList layout(const TRecordSet& rs) {
    // Size is 0 for non-text kinds in the expected lists; display label comes last.
    QStringList out;
    const MemDataSet* ds = rs.DataSet();
    for (int i = 0; i < ds->fieldCount(); ++i) {
        const TField* f = ds->field(i);
        out << QStringLiteral("%1 %2 %3 %4 %5")
                   .arg(f->fieldName(), kindName(f->kind()))
                   .arg(f->size())
                   .arg(f->visible() ? "shown" : "hidden", f->displayLabel());
    }
    return out;
}

QStringList names(const QList<TField*>& fields) {
    // Field names in the order given, used to check that each accessor returns its own column.
    QStringList out;
    for (const TField* f : fields)
        out << f->fieldName();
    return out;
}

// A distinct, non-null value for every column but Id, derived from seed.
void fillRow(MemDataSet* ds, int seed) {
    // Id is skipped so that Save allocates it. With seed 1: an Integer at index 2 gets 12; a Float
    // at index 3 gets 4.25; a DateTime at index 4 gets 2010-01-01 plus 35 days at 09:04:30. Each
    // value changes with seed, so an update with seed 2 differs in every column.
    for (int i = 0; i < ds->fieldCount(); ++i) {
        TField* f = ds->field(i);
        if (f->fieldName() == QLatin1String("Id")) continue;
        switch (f->kind()) {
        case FieldKind::Integer:
            f->setInteger(seed * 10 + i);
            break;
        case FieldKind::Float:
            f->setFloat(seed + i + 0.25);
            break;
        case FieldKind::DateTime:
            f->setDateTime(QDateTime(QDate(2010, 1, 1).addDays(seed * 31 + i), QTime(9, i, 30)));
            break;
        case FieldKind::LongText:
            // The line break and single quotes check that the text reaches the database unchanged
            // through the statement.
            f->setString(QStringLiteral("第%1行\r\n'引号' %2").arg(seed).arg(f->fieldName()));
            break;
        default:
            // Distinct per column and short enough for the narrowest (Zip, 6).
            f->setString(QStringLiteral("%1%2").arg(QChar(u'甲' + i)).arg(seed % 1000));
        }
    }
}

// Values of the current row, Id and optionally LookId left out.
QVariantList rowValues(const MemDataSet* ds, bool withLookId = true) {
    // Compared by position, so a value saved into the wrong column shows as a mismatch.
    QVariantList out;
    for (int i = 0; i < ds->fieldCount(); ++i) {
        const TField* f = ds->field(i);
        if (f->fieldName() == QLatin1String("Id")) continue;
        if (!withLookId && f->fieldName() == QLatin1String("LookId")) continue;
        out << f->value();
    }
    return out;
}

// What a re-read of the stored row gives, through a fresh set of the same kind.
template <typename Set>
QVariantList storedValues(const QString& table, qint64 id, bool withLookId = true) {
    // Anything but exactly one matching row gives an empty list, which can never equal a filled
    // row.
    Set rs;
    rs.OpenSql(QStringLiteral("select * from %1 where Id=%2").arg(table).arg(id));
    // A missing row therefore fails the comparison instead of reading past the end.
    if (rs.DataSet()->recordCount() != 1) return {};
    return rowValues(rs.DataSet(), withLookId);
}

QList<qint64> detailClients(const TRecordSet& rs) {
    // Reads cells by row index, so the set's current row does not move.
    QList<qint64> out;
    MemDataSet* ds = rs.DataSet();
    for (int r = 0; r < ds->recordCount(); ++r)
        out << ds->cellValue(r, ds->fieldByName("ClientId")->index()).toLongLong();
    return out;
}

} // namespace

// The _data functions that call addEngineRows run each test once per engine. OPEN_DB in each test
// then opens a UiDbFixture for that row's engine.
class TstRecords : public QObject {
    Q_OBJECT
private slots:
    void fieldLayout_data();
    void fieldLayout();

    void firstIds_data() { addEngineRows(); }
    void firstIds();
    void lookIdPadding_data();
    void lookIdPadding();
    void lookIdKept_data() { addEngineRows(); }
    void lookIdKept();
    void updateKeepsIdWithoutMax_data() { addEngineRows(); }
    void updateKeepsIdWithoutMax();
    void emptyNameRefused_data();
    void emptyNameRefused();
    void nameOfSpacesAccepted_data() { addEngineRows(); }
    void nameOfSpacesAccepted();
    void emptyValuesStoredAsNull_data() { addEngineRows(); }
    void emptyValuesStoredAsNull();
    void valuesRoundTrip_data() { addEngineRows(); }
    void valuesRoundTrip();
    void numbersUnderCommaLocale_data() { addEngineRows(); }
    void numbersUnderCommaLocale();
    void byteOrderMarkRoundTrip_data() { addEngineRows(); }
    void byteOrderMarkRoundTrip();
    void nullDatesSortSmallest_data() { addEngineRows(); }
    void nullDatesSortSmallest();
    void overlongTextRefused_data();
    void overlongTextRefused();
    void staleRowRefused_data();
    void staleRowRefused();
    void failedStatementPostsNothing_data() { addEngineRows(); }
    void failedStatementPostsNothing();
    void copyOfCustomer_data() { addEngineRows(); }
    void copyOfCustomer();

    void deleteCascade_data() { addEngineRows(); }
    void deleteCascade();
    void deleteCascadeStopsAtFailure_data() { addEngineRows(); }
    void deleteCascadeStopsAtFailure();
    void deleteWithoutCurrentRow_data() { addEngineRows(); }
    void deleteWithoutCurrentRow();
    void deleteByClient_data() { addEngineRows(); }
    void deleteByClient();
    void deleteDetailRow_data() { addEngineRows(); }
    void deleteDetailRow();

    void openById_data() { addEngineRows(); }
    void openById();
    void openDetails_data() { addEngineRows(); }
    void openDetails();
};

void TstRecords::fieldLayout_data() {
    QTest::addColumn<QString>("set");
    QTest::addColumn<QStringList>("expected");
    // Expected strings follow layout()'s format: name, kind, size (0 for non-text kinds), shown or
    // hidden, label.
    QTest::newRow("client")
        << "client"
        << QStringList{"Id Integer 0 hidden 用户编码",      "LookId WideText 20 shown 编号",
                       "Name WideText 50 shown 用户名称",   "Addr WideText 50 shown 地址",
                       "Tel WideText 50 shown 电话",        "Zip WideText 6 shown 邮编",
                       "MachineNo WideText 50 shown 机型",  "InnerNo WideText 50 shown 内编",
                       "OuterNo WideText 50 shown 外编",    "Brand WideText 20 shown 品牌",
                       "Qty Integer 0 shown 数量",          "Price Float 0 shown 单价",
                       "FixDate DateTime 0 shown 安装日期", "Fixman WideText 50 shown 安装人员",
                       "UseArea Float 0 shown 使用面积",    "BuyDate DateTime 0 shown 购买日期",
                       "Shop WideText 50 shown 购买商店",   "InvoiceNo WideText 50 shown 发票号码",
                       "Note LongText 0 hidden 备注"};
    QTest::newRow("servicing") << "servicing"
                               << QStringList{"Id Integer 0 hidden Id",
                                              "ClientId Integer 0 hidden 客户编号",
                                              "RepDate DateTime 0 shown 报修日期",
                                              "GoDate DateTime 0 shown 上门日期",
                                              "FixedDate DateTime 0 shown 修复日期",
                                              "Fixman WideText 50 shown 维修工",
                                              "Reason WideText 50 shown 故障原因",
                                              "Solution WideText 50 shown 处理办法",
                                              "Details LongText 0 hidden 详细描述",
                                              "Costs Float 0 shown 费用"};
    QTest::newRow("visit") << "visit"
                           << QStringList{"Id Integer 0 hidden Id",
                                          "ClientId Integer 0 hidden 客户编号",
                                          "VizDate DateTime 0 shown 回访日期",
                                          "Vizman WideText 50 shown 回访人员",
                                          "VizStuff WideText 250 shown 回访内容",
                                          "VizSolution WideText 250 shown 回访事项处理"};
}

// Columns, kinds, sizes, shown flags and labels in order; every property returns its own field.
void TstRecords::fieldLayout() {
    QFETCH(QString, set);
    QFETCH(QStringList, expected);
    if (set == "client") {
        TClientSet c;
        QCOMPARE(layout(c), expected);
        QCOMPARE(names({c.IdFld(), c.NameFld(), c.LookIdFld(), c.TelFld(), c.AddrFld(), c.ZipFld(),
                        c.MachineNoFld(), c.InvoiceNoFld(), c.InnerNoFld(), c.OuterNoFld(),
                        c.FixDateFld(), c.FixmanFld(), c.UseAreaFld(), c.BrandFld(), c.QtyFld(),
                        c.PriceFld(), c.BuyDateFld(), c.ShopFld(), c.NoteFld()}),
                 QStringList({"Id", "Name", "LookId", "Tel", "Addr", "Zip", "MachineNo",
                              "InvoiceNo", "InnerNo", "OuterNo", "FixDate", "Fixman", "UseArea",
                              "Brand", "Qty", "Price", "BuyDate", "Shop", "Note"}));
        // Constructing a set declares its fields but runs no query, so the data set is still
        // inactive.
        QVERIFY(!c.DataSet()->active());
    } else if (set == "servicing") {
        TServicing s;
        QCOMPARE(layout(s), expected);
        QCOMPARE(
            names({s.IdFld(), s.ClientIdFld(), s.RepDateFld(), s.GoDateFld(), s.FixedDateFld(),
                   s.FixmanFld(), s.ReasonFld(), s.SolutionFld(), s.DetailsFld(), s.CostsFld()}),
            QStringList({"Id", "ClientId", "RepDate", "GoDate", "FixedDate", "Fixman", "Reason",
                         "Solution", "Details", "Costs"}));
        QVERIFY(!s.DataSet()->active());
    } else {
        TVisit v;
        QCOMPARE(layout(v), expected);
        QCOMPARE(names({v.IdFld(), v.ClientIdFld(), v.VizDateFld(), v.VizmanFld(), v.VizStuffFld(),
                        v.VizSolutionFld()}),
                 QStringList({"Id", "ClientId", "VizDate", "Vizman", "VizStuff", "VizSolution"}));
        QVERIFY(!v.DataSet()->active());
    }
}

// Each table counts its own keys from 1.
void TstRecords::firstIds() {
    OPEN_DB();
    TClientSet c;
    // -1 matches no row, giving an open, empty set ready for append.
    c.OpenById(-1);
    c.DataSet()->append();
    c.NameFld()->setString(QStringLiteral("王小明"));
    c.Save();
    QCOMPARE(c.IdFld()->asInteger(), 1);
    // The LookId is the new Id zero-padded to ten digits.
    QCOMPARE(c.LookIdFld()->asString(), QStringLiteral("0000000001"));
    QCOMPARE(c.DataSet()->state(), MemDataSet::State::Browse);
    QCOMPARE(c.DataSet()->recordCount(), 1);
    QCOMPARE(scalar("select LookId from client where Id=1").toString(),
             QStringLiteral("0000000001"));

    // Clients 5 and 6 and visit 7 are inserted directly, so each table's maximum differs.
    addClient(db, 5);
    addClient(db, 6);
    addVisit(db, 7, 5);
    TServicing s;
    s.OpenByClient(5);
    // Repairs get 1 and 2 from servicing's own maximum of 0, not from the client maximum of 6.
    for (int expectedId : {1, 2}) {
        s.DataSet()->append();
        s.ClientIdFld()->setInteger(5);
        s.Save();
        QCOMPARE(s.IdFld()->asInteger(), expectedId);
    }
    QCOMPARE(ids("select Id from servicing order by Id"), QList<qint64>({1, 2}));
    QCOMPARE(s.DataSet()->recordCount(), 2);

    TVisit v;
    v.OpenByClient(5);
    v.DataSet()->append();
    v.ClientIdFld()->setInteger(5);
    v.Save();
    // 8 is visit's maximum of 7 plus one.
    QCOMPARE(v.IdFld()->asInteger(), 8);
}

// The new Id is the table maximum plus one, padded to ten digits. 999999999 becomes 1000000000,
// which already has ten digits. 2147483646 gives 2147483647, the largest int.
void TstRecords::lookIdPadding_data() {
    QTest::addColumn<TestDatabase::Engine>("engine");
    QTest::addColumn<int>("maxId");
    QTest::addColumn<QString>("lookId");
    for (const auto& [name, e] : engineList()) {
        const char* en = name.constData();
        QTest::addRow("%s 16", en) << e << 16 << "0000000017";
        QTest::addRow("%s 9", en) << e << 9 << "0000000010";
        QTest::addRow("%s 999999999", en) << e << 999999999 << "1000000000";
        QTest::addRow("%s 2147483646", en) << e << 2147483646 << "2147483647";
    }
}

void TstRecords::lookIdPadding() {
    QFETCH(int, maxId);
    QFETCH(QString, lookId);
    OPEN_DB();
    addClient(db, maxId);
    // Inserted after the larger Id, so the maximum decides the new Id, not the last insert.
    addClient(db, 3);
    TClientSet c;
    c.OpenAll();
    c.DataSet()->append();
    c.NameFld()->setString("n");
    c.Save();
    QCOMPARE(c.IdFld()->asInteger(), qint64(maxId) + 1);
    QCOMPARE(c.LookIdFld()->asString(), lookId);
    QCOMPARE(scalar(QStringLiteral("select LookId from client where Id=%1").arg(qint64(maxId) + 1))
                 .toString(),
             lookId);
}

// A LookId entered before Save is stored as typed. The Id is still allocated: 41 plus one is 42.
void TstRecords::lookIdKept() {
    OPEN_DB();
    addClient(db, 41);
    TClientSet c;
    c.OpenAll();
    c.DataSet()->append();
    c.NameFld()->setString("n");
    c.LookIdFld()->setString(QStringLiteral("A-17"));
    c.Save();
    QCOMPARE(c.IdFld()->asInteger(), 42);
    QCOMPARE(scalar("select LookId from client where Id=42").toString(), QStringLiteral("A-17"));
    QCOMPARE(c.LookIdFld()->asString(), QStringLiteral("A-17"));
}

// An existing row is updated under its own Id; the key allocation is never consulted.
void TstRecords::updateKeepsIdWithoutMax() {
    OPEN_DB();
    addClient(db, 3, QStringLiteral("旧名"));
    addClient(db, 50);
    TClientSet c;
    QVERIFY(c.OpenById(3));
    fx.scratch.OpenSql(QStringLiteral("select 7 as marker"));
    c.DataSet()->edit();
    c.NameFld()->setString(QStringLiteral("新名"));
    c.LookIdFld()->clear(); // an existing row keeps what it has, even an empty code
    c.Save();
    QCOMPARE(c.IdFld()->asInteger(), 3);
    QCOMPARE(c.DataSet()->state(), MemDataSet::State::Browse);
    QCOMPARE(fx.scratch.SqlText(), QStringLiteral("select 7 as marker"));
    QCOMPARE(scalar("select Name from client where Id=3").toString(), QStringLiteral("新名"));
    QCOMPARE(scalar("select LookId from client where Id=3").toString(), QString());
    // Still two rows: the edit became an update, not an insert.
    QCOMPARE(count("select count(*) from client"), 2);
}

// The name check applies both when adding and when changing a row.
void TstRecords::emptyNameRefused_data() {
    QTest::addColumn<TestDatabase::Engine>("engine");
    QTest::addColumn<bool>("newRow");
    for (const auto& [name, e] : engineList()) {
        const char* en = name.constData();
        QTest::addRow("%s insert", en) << e << true;
        QTest::addRow("%s edit", en) << e << false;
    }
}

void TstRecords::emptyNameRefused() {
    QFETCH(bool, newRow);
    OPEN_DB();
    addClient(db, 1, QStringLiteral("原名"));
    TClientSet c;
    c.OpenAll();
    // Same scratch marker: the check must fail before any key allocation.
    fx.scratch.OpenSql(QStringLiteral("select 7 as marker"));
    if (newRow)
        c.DataSet()->append();
    else
        c.DataSet()->edit();
    c.NameFld()->setString(QString());
    c.TelFld()->setString("138");
    try {
        c.Save();
        QFAIL("empty name accepted");
    } catch (const AppError& e) {
        QCOMPARE(e.message(), QStringLiteral("用户名称不能为空."));
    }
    // The state is unchanged, so the editor can correct the name and save again.
    QCOMPARE(c.DataSet()->state(), newRow ? MemDataSet::State::Insert : MemDataSet::State::Edit);
    // A refused new row gets no LookId, since validation runs before allocation. The edited row
    // keeps L1 from addClient.
    QCOMPARE(c.LookIdFld()->asString(), newRow ? QString() : QStringLiteral("L1"));
    QCOMPARE(fx.scratch.SqlText(), QStringLiteral("select 7 as marker"));
    QCOMPARE(count("select count(*) from client"), 1);
    QCOMPARE(scalar("select Name from client where Id=1").toString(), QStringLiteral("原名"));
    QVERIFY(scalar("select Tel from client where Id=1").isNull());
    // Cancel restores the stored name in memory.
    c.DataSet()->cancel();
    QCOMPARE(c.DataSet()->recordCount(), 1);
    QCOMPARE(c.NameFld()->asString(), QStringLiteral("原名"));
}

// Only an empty name is refused. A name of spaces is neither trimmed nor rejected.
void TstRecords::nameOfSpacesAccepted() {
    OPEN_DB();
    TClientSet c;
    c.OpenById(-1);
    c.DataSet()->append();
    c.NameFld()->setString("   ");
    c.Save();
    QCOMPARE(scalar("select Name from client where Id=1").toString(), QStringLiteral("   "));
}

// Empty numbers and dates reach the database as nulls; texts as entered.
void TstRecords::emptyValuesStoredAsNull() {
    OPEN_DB();
    TClientSet c;
    c.OpenById(-1);
    c.DataSet()->append();
    c.NameFld()->setString("n");
    c.TelFld()->setString(QString(""));
    c.Save();
    QCOMPARE(count("select count(*) from client where Qty is null and Price is null and UseArea is "
                   "null and FixDate is null and BuyDate is null and Note is null"),
             1);
    QCOMPARE(count("select count(*) from client where Tel=''"), 1);
    QVERIFY(c.QtyFld()->isNull());
    QVERIFY(c.BuyDateFld()->isNull());

    // Neither detail set requires any column.
    TServicing s;
    s.OpenByClient(1);
    s.DataSet()->append();
    // Nothing was set and no ClientId was given, yet the row is stored with nulls and Id 1.
    s.Save();
    QCOMPARE(
        count("select count(*) from servicing where Id=1 and ClientId is null and Fixman is null "
              "and Reason is null and Solution is null and Costs is null and RepDate is null"),
        1);
    TVisit v;
    v.OpenByClient(1);
    v.DataSet()->append();
    v.ClientIdFld()->setInteger(1);
    v.Save();
    QCOMPARE(count("select count(*) from visit where Id=1 and ClientId=1 and VizDate is null and "
                   "Vizman is null"),
             1);
}

// Every column reaches its own column on insert and on update, for all three sets.
void TstRecords::valuesRoundTrip() {
    OPEN_DB();
    // A generic lambda, so the same steps run on all three concrete set types.
    auto check = [](auto& rs, const QString& table) {
        using Set = std::remove_reference_t<decltype(rs)>;
        MemDataSet* ds = rs.DataSet();
        // Id=-1 matches nothing, which gives an empty open set with every field.
        rs.OpenSql(QStringLiteral("select * from %1 where Id=-1").arg(table));
        ds->append();
        fillRow(ds, 1);
        rs.Save();
        const qint64 id = rs.IdFld()->asInteger();
        // Each table starts at 1 because each test has its own fresh database.
        QCOMPARE(id, 1);
        QCOMPARE(storedValues<Set>(table, id), rowValues(ds));
        ds->edit();
        fillRow(ds, 2);
        rs.Save();
        QCOMPARE(rs.IdFld()->asInteger(), id);
        QCOMPARE(storedValues<Set>(table, id), rowValues(ds));
        // One row after both saves, so the second save updated and did not insert.
        QCOMPARE(count(QStringLiteral("select count(*) from %1").arg(table)), 1);
    };
    TClientSet c;
    check(c, "client");
    TServicing s;
    check(s, "servicing");
    TVisit v;
    check(v, "visit");
}

// A desktop with a decimal comma changes no stored number and no text of one.
void TstRecords::numbersUnderCommaLocale() {
    OPEN_DB();
    // Switches the process to a decimal-comma locale for this scope. cLocale() is false when the C
    // library has none; then only Qt's side is exercised.
    CommaLocale comma;
    if (!comma.cLocale()) qWarning("no comma locale for the C library: only Qt's side is checked");
    TClientSet c;
    c.OpenById(-1);
    MemDataSet* ds = c.DataSet();
    ds->append();
    c.NameFld()->setString(QStringLiteral("张三"));
    c.PriceFld()->setFloat(1234.75);
    // A Float field set from text; it reads back as "3200", with no decimal part and no grouping.
    c.UseAreaFld()->setString(QStringLiteral("3200"));
    c.QtyFld()->setInteger(2);
    c.Save();
    const qint64 id = c.IdFld()->asInteger();

    TClientSet back;
    QVERIFY(back.OpenById(int(id)));
    QCOMPARE(back.PriceFld()->asFloat(), 1234.75);
    // Text of a number always uses a dot and no group separator.
    QCOMPARE(back.PriceFld()->asString(), QStringLiteral("1234.75"));
    QCOMPARE(back.UseAreaFld()->asString(), QStringLiteral("3200"));
    QCOMPARE(back.DataSet()->cellText(0, back.PriceFld()->index()), QStringLiteral("1234.75"));
    QCOMPARE(back.QtyFld()->asString(), QStringLiteral("2"));
    // Through an undeclared set as well (values of the engine's own types).
    QCOMPARE(scalar(QStringLiteral("select Price from client where Id=%1").arg(id)).toDouble(), 1234.75);
    // A plain TRecordSet without declared fields, so the values keep the engine's own types.
    TRecordSet any;
    any.OpenSql(QStringLiteral("select Price, UseArea from client where Id=%1").arg(id));
    QCOMPARE(any.DataSet()->field(0)->asString(), QStringLiteral("1234.75"));
    QCOMPARE(any.DataSet()->field(1)->asString(), QStringLiteral("3200"));
}

// A leading byte order mark is an ordinary character of a value.
void TstRecords::byteOrderMarkRoundTrip() {
    OPEN_DB();
    const QString text = QStringLiteral("\uFEFFabc");
    TClientSet c;
    c.OpenById(-1);
    c.DataSet()->append();
    c.NameFld()->setString(text);
    c.NoteFld()->setString(text);
    c.Save();
    TClientSet back;
    QVERIFY(back.OpenById(int(c.IdFld()->asInteger())));
    QCOMPARE(back.NameFld()->asString(), text);
    QCOMPARE(back.NoteFld()->asString(), text);
    // Raw SQL as well, so the mark reached the table itself and not just the set's memory.
    QCOMPARE(scalar(QStringLiteral("select Name from client")).toString(), text);
}

// A customer without a purchase date sorts as the oldest on both engines.
void TstRecords::nullDatesSortSmallest() {
    OPEN_DB();
    addClient(db, 1);
    addClient(db, 2);
    addClient(db, 3);
    db.Execute(QStringLiteral("update client set BuyDate=:D where Id=1"), {DBParam("D", at(2012, 7, 21))});
    db.Execute(QStringLiteral("update client set BuyDate=:D where Id=3"), {DBParam("D", at(2013, 1, 5))});
    TClientSet c;
    // OpenAll returns the row count.
    QCOMPARE(c.OpenAll(), 3);
    QList<qint64> order;
    for (MemDataSet* ds = c.DataSet(); !ds->eof(); ds->next()) order << c.IdFld()->asInteger();
    // 2013 before 2012, and the null date last, so OpenAll sorts by BuyDate descending with null
    // as smallest.
    QCOMPARE(order, (QList<qint64>{3, 1, 2}));
    // Ascending, the null date comes first on both engines.
    QCOMPARE(ids(QStringLiteral("select Id from client order by BuyDate, Id desc")),
             (QList<qint64>{2, 1, 3}));
    // Bracket-quoted column names are accepted on both engines.
    QCOMPARE(ids(QStringLiteral("select Id from client order by [BuyDate] asc")),
             (QList<qint64>{2, 1, 3}));
}

// A text longer than its column is refused before any statement, with the field and its width.
void TstRecords::overlongTextRefused_data() {
    QTest::addColumn<TestDatabase::Engine>("engine");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("update"); // change a stored row instead of adding one
    for (const EngineRow& e : engineList()) {
        // Adds one row named for engine, table, field and insert or update.
        auto row = [&](const char* table, const char* field, int width, bool update) {
            QTest::addRow("%s %s.%s %s", e.name.constData(), table, field, update ? "update" : "insert")
                << e.engine << QString(table) << QString(field) << width << update;
        };
        row("client", "Name", 50, false);
        row("client", "Name", 50, true);
        row("client", "Zip", 6, false);
        row("client", "Brand", 20, true);
        row("client", "LookId", 20, false);
        row("servicing", "Reason", 50, false);
        row("servicing", "Fixman", 50, true);
        row("visit", "VizStuff", 250, false);
        row("visit", "Vizman", 50, true);
    }
}

namespace {

std::unique_ptr<TRecordSet> setOf(const QString& table) {
    // Any other table name gives a TVisit.
    if (table == QLatin1String("client")) return std::make_unique<TClientSet>();
    if (table == QLatin1String("servicing")) return std::make_unique<TServicing>();
    return std::make_unique<TVisit>();
}

void saveSet(TRecordSet& rs) {
    // Save is called on the concrete type. The final cast is a reference cast, so a set of another
    // type throws std::bad_cast.
    if (auto* c = dynamic_cast<TClientSet*>(&rs)) return c->Save();
    if (auto* s = dynamic_cast<TServicing*>(&rs)) return s->Save();
    dynamic_cast<TVisit&>(rs).Save();
}

} // namespace

void TstRecords::overlongTextRefused() {
    QFETCH(QString, table);
    QFETCH(QString, field);
    QFETCH(int, width);
    QFETCH(bool, update);
    OPEN_DB();
    auto rs = setOf(table);
    rs->OpenSql(QStringLiteral("select * from %1 where Id=-1").arg(table));
    MemDataSet* ds = rs->DataSet();
    ds->append();
    fillRow(ds, 1);
    // The update case first stores the row, then edits it, so the refusal must leave a stored row
    // untouched.
    if (update) {
        saveSet(*rs);
        ds->edit();
    }
    TField* f = ds->fieldByName(field);
    // The value already in the field, compared with the table after the refusal.
    const QString stored = f->asString();
    // One character more than the width (Chinese: counted in characters, not bytes).
    const QString tooLong = QString(width + 1, QChar(u'王'));
    f->setString(tooLong);
    try {
        saveSet(*rs);
        QFAIL("an over-long text was saved");
    } catch (const AppError& e) {
        // The message names the field by its display label and gives the width.
        QVERIFY2(e.message().contains(f->displayLabel()), qPrintable(e.message()));
        QVERIFY2(e.message().contains(QString::number(width)), qPrintable(e.message()));
    }
    QCOMPARE(ds->state(), update ? MemDataSet::State::Edit : MemDataSet::State::Insert);
    // Nothing inserted; for an update, the single stored row is still there with its old value
    // (next line).
    QCOMPARE(count(QStringLiteral("select count(*) from %1").arg(table)), update ? 1 : 0);
    if (update) QCOMPARE(scalar(QStringLiteral("select %1 from %2").arg(field, table)).toString(), stored);
    // Cut to the width it is saved.
    f->setString(tooLong.left(width));
    saveSet(*rs);
    QCOMPARE(scalar(QStringLiteral("select %1 from %2").arg(field, table)).toString(), tooLong.left(width));
}

// Another desk deleted the row: changing or deleting it here is an error, and the row in memory
// stays as it was.
void TstRecords::staleRowRefused_data() {
    QTest::addColumn<TestDatabase::Engine>("engine");
    QTest::addColumn<QString>("table");
    QTest::addColumn<bool>("deleting");
    // Three tables, updated and deleted, for each engine.
    for (const EngineRow& e : engineList())
        for (const char* table : {"client", "servicing", "visit"})
            for (bool deleting : {false, true})
                QTest::addRow("%s %s %s", e.name.constData(), table, deleting ? "delete" : "update")
                    << e.engine << QString(table) << deleting;
}

void TstRecords::staleRowRefused() {
    QFETCH(QString, table);
    QFETCH(bool, deleting);
    OPEN_DB();
    auto rs = setOf(table);
    rs->OpenSql(QStringLiteral("select * from %1 where Id=-1").arg(table));
    MemDataSet* ds = rs->DataSet();
    ds->append();
    fillRow(ds, 1);
    saveSet(*rs);
    const QVariantList saved = rowValues(ds);
    // Removes the saved row behind the set's back.
    db.Execute(QStringLiteral("delete from %1").arg(table)); // the other desk

    if (deleting) {
        try {
            rs->Delete();
            QFAIL("deleting a vanished row reported success");
        } catch (const AppError& e) {
            QCOMPARE(e.message(), StaleRowMessage());
        }
        // A refused delete keeps the row in memory with its values.
        QCOMPARE(ds->recordCount(), 1);
        QCOMPARE(rowValues(ds), saved);
        return;
    }
    ds->edit();
    fillRow(ds, 2);
    try {
        saveSet(*rs);
        QFAIL("changing a vanished row reported success");
    } catch (const AppError& e) {
        QCOMPARE(e.message(), StaleRowMessage());
    }
    QCOMPARE(ds->state(), MemDataSet::State::Edit); // the editor keeps what was typed
    ds->cancel();
    QCOMPARE(rowValues(ds), saved);
    // The failed update does not re-insert the vanished row.
    QCOMPARE(count(QStringLiteral("select count(*) from %1").arg(table)), 0); // no row re-created
}

// A statement the database rejects leaves the row unposted for the caller to cancel.
void TstRecords::failedStatementPostsNothing() {
    OPEN_DB();
    TVisit v;
    v.OpenByClient(1);
    // visit is rebuilt without Vizman, so the insert statement fails in the database.
    db.Execute("drop table visit");
    db.Execute("create table visit (Id integer, ClientId integer)");
    v.DataSet()->append();
    v.ClientIdFld()->setInteger(1);
    v.VizmanFld()->setString("y");
    QVERIFY_THROWS_EXCEPTION(AppError, v.Save());
    QCOMPARE(v.DataSet()->state(), MemDataSet::State::Insert);
    v.DataSet()->cancel();
    QCOMPARE(v.DataSet()->recordCount(), 0);
    // Nothing was written, and cancel removed the unposted row.
    QCOMPARE(count("select count(*) from visit"), 0);
}

// A copy is a new row with every value of the source but its own Id and LookId; the source
// stays as it was.
void TstRecords::copyOfCustomer() {
    OPEN_DB();
    TClientSet c;
    c.OpenById(-1);
    MemDataSet* ds = c.DataSet();
    ds->append();
    fillRow(ds, 3);
    c.LookIdFld()->setString(QStringLiteral("SRC-1"));
    c.Save();
    const QVariantList source = rowValues(ds);
    // copied leaves out LookId, because the copy gets its own.
    const QVariantList copied = rowValues(ds, false);

    // What the editor carries over: everything but Id and LookId.
    QList<QPair<QString, QVariant>> values;
    // Collected before append, which moves the current row to the new, empty one.
    for (int i = 0; i < ds->fieldCount(); ++i) {
        const TField* f = ds->field(i);
        if (f->fieldName() != "Id" && f->fieldName() != "LookId")
            values << qMakePair(f->fieldName(), f->value());
    }
    ds->append();
    for (const auto& [name, value] : values)
        ds->fieldByName(name)->setValue(value);
    c.Save();

    // No LookId was set, so one is allocated from the new Id.
    QCOMPARE(c.IdFld()->asInteger(), 2);
    QCOMPARE(c.LookIdFld()->asString(), QStringLiteral("0000000002"));
    QCOMPARE(storedValues<TClientSet>("client", 2, false), copied);
    QCOMPARE(storedValues<TClientSet>("client", 1), source);
    QCOMPARE(ds->recordCount(), 2);
    // The source row is still in memory with its values.
    QVERIFY(ds->locate("Id", 1));
    QCOMPARE(rowValues(ds), source);
}

void TstRecords::deleteCascade() {
    OPEN_DB();
    addClient(db, 1);
    addClient(db, 2);
    addServicing(db, 1, 1);
    addServicing(db, 2, 2);
    addServicing(db, 3, 1);
    addVisit(db, 1, 1);
    addVisit(db, 2, 2);
    TClientSet c;
    QCOMPARE(c.OpenAll(), 2);
    QVERIFY(c.DataSet()->locate("Id", 1));
    // Deletes client 1, its repairs 1 and 3, and its visit 1, leaving client 2's rows.
    c.Delete();
    QCOMPARE(ids("select Id from client"), QList<qint64>({2}));
    QCOMPARE(ids("select Id from servicing"), QList<qint64>({2}));
    QCOMPARE(ids("select Id from visit"), QList<qint64>({2}));
    // The deleted row also leaves memory, and the current row moves to client 2.
    QCOMPARE(c.DataSet()->recordCount(), 1);
    QCOMPARE(c.IdFld()->asInteger(), 2);
}

// The statements run in order without a transaction: a failure keeps what ran before it and
// leaves the list row in place.
void TstRecords::deleteCascadeStopsAtFailure() {
    OPEN_DB();
    addClient(db, 1);
    addServicing(db, 1, 1);
    TClientSet c;
    c.OpenAll();
    // visit is dropped, so the visit statement fails. The repair statement ran before it; the
    // client statement, after it, never runs.
    db.Execute("drop table visit");
    QVERIFY_THROWS_EXCEPTION(AppError, c.Delete());
    QCOMPARE(count("select count(*) from servicing"), 0);
    QCOMPARE(count("select count(*) from client"), 1);
    QCOMPARE(c.DataSet()->recordCount(), 1);
}

// Without a stored current row nothing in the database is touched, not even repairs and
// visits saved without a customer (ClientId 0).
void TstRecords::deleteWithoutCurrentRow() {
    OPEN_DB();
    // ClientId 0 rows would match if Delete used 0 for a missing Id.
    addServicing(db, 1, 0);
    addVisit(db, 1, 0);
    TClientSet c;
    c.OpenById(-1);
    // An empty set: there is no current row.
    c.Delete();
    c.DataSet()->append();
    c.NameFld()->setString("unsaved");
    // A row appended but never saved has no stored Id.
    c.Delete();
    c.DataSet()->cancel();
    TServicing s;
    s.OpenByClient(99);
    s.Delete();
    TVisit v;
    v.OpenByClient(99);
    v.Delete();
    QCOMPARE(count("select count(*) from servicing"), 1);
    QCOMPARE(count("select count(*) from visit"), 1);
}

void TstRecords::deleteByClient() {
    OPEN_DB();
    addClient(db, 1);
    addClient(db, 2);
    addServicing(db, 1, 1);
    addServicing(db, 2, 1);
    addServicing(db, 3, 2);
    TServicing s;
    // OpenByClient returns the number of rows loaded.
    QCOMPARE(s.OpenByClient(1), 2);
    // No matching rows: nothing is deleted and no error is raised.
    s.DeleteByClient(3); // a customer without repairs
    QCOMPARE(count("select count(*) from servicing"), 3);
    s.DeleteByClient(1);
    QCOMPARE(ids("select Id from servicing"), QList<qint64>({3}));
    // DeleteByClient works only in the database; the two rows loaded for client 1 stay in memory.
    QCOMPARE(s.DataSet()->recordCount(), 2); // memory is left alone
}

void TstRecords::deleteDetailRow() {
    OPEN_DB();
    addServicing(db, 1, 1);
    addServicing(db, 2, 1);
    addVisit(db, 1, 1);
    addVisit(db, 2, 1);
    addVisit(db, 3, 2);
    TServicing s;
    s.OpenByClient(1);
    QVERIFY(s.DataSet()->locate("Id", 2));
    // Only the current row is deleted, in the database and in memory.
    s.Delete();
    QCOMPARE(ids("select Id from servicing"), QList<qint64>({1}));
    QCOMPARE(detailClients(s), QList<qint64>({1}));
    TVisit v;
    QCOMPARE(v.OpenByClient(1), 2);
    QVERIFY(v.DataSet()->locate("Id", 1));
    v.Delete();
    QCOMPARE(ids("select Id from visit order by Id"), QList<qint64>({2, 3}));
    QCOMPARE(v.DataSet()->recordCount(), 1);
    // Visit 3 belongs to client 2 and is untouched. The current row moves to the remaining visit
    // 2.
    QCOMPARE(v.IdFld()->asInteger(), 2);
}

void TstRecords::openById() {
    OPEN_DB();
    addClient(db, 4, QStringLiteral("张三"));
    TClientSet c;
    QVERIFY(c.OpenById(4));
    QCOMPARE(c.NameFld()->asString(), QStringLiteral("张三"));
    // false when no row matches, but the set stays open.
    QVERIFY(!c.OpenById(5));
    QVERIFY(c.DataSet()->active());
    // -1: an open, empty set with every field, ready for appended rows (the import).
    QVERIFY(!c.OpenById(-1));
    QVERIFY(c.DataSet()->active());
    QVERIFY(c.DataSet()->isEmpty());
    // All 19 client fields, as in fieldLayout.
    QCOMPARE(c.DataSet()->fieldCount(), 19);
    for (const char* name : {"甲", "乙"}) {
        c.DataSet()->append();
        c.NameFld()->setString(QString::fromUtf8(name));
        c.Save();
    }
    QCOMPARE(c.DataSet()->recordCount(), 2);
    // New rows take 5 and 6 after the existing 4.
    QCOMPARE(ids("select Id from client order by Id"), QList<qint64>({4, 5, 6}));
    // The statement keeps its :Id parameter rather than the last value bound to it.
    QCOMPARE(c.SqlText(), QStringLiteral("select * from client where Id=:Id"));
}

void TstRecords::openDetails() {
    OPEN_DB();
    addServicing(db, 1, 2);
    addServicing(db, 2, 1);
    addServicing(db, 3, 2);
    addVisit(db, 1, 2);
    TServicing s;
    // Client 0 has no rows, but the set is still open for appending.
    QCOMPARE(s.OpenByClient(0), 0);
    QVERIFY(s.DataSet()->active());
    QCOMPARE(s.OpenByClient(2), 2);
    QCOMPARE(s.OpenAll(), 3);
    // OpenAll orders by ClientId. Id order would give 2, 1, 2.
    QCOMPARE(detailClients(s), QList<qint64>({1, 2, 2}));
    TVisit v;
    QCOMPARE(v.OpenByClient(0), 0);
    QVERIFY(v.DataSet()->active());
    QCOMPARE(v.OpenByClient(2), 1);
}

// No GUI application is needed: these tests only touch record sets and the database.
QTEST_GUILESS_MAIN(TstRecords)
#include "tst_records.moc"
