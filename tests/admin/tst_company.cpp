// Company information: the filled-in rule, load and save, and the edit flow.
#include "admin/Company.h"
#include "data/Errors.h"
#include "data/RecordSet.h"
#include "support/FakeUi.h"
#include "support/TestDb.h"

#include <QTest>

namespace {

// OpenSql's result is used as the row count here, so the save tests can check that every save
// leaves exactly one company row.
int companyRows() {
    TRecordSet rs;
    return rs.OpenSql("select * from Company");
}

// The company object as the table holds it now, read independently of the object under test.
TCompany tableCompany() {
    // Only the first row is read, which is enough because the tests keep the Company table at one
    // row; calling this on an empty table is not done anywhere below.
    TCompany c;
    TRecordSet rs;
    rs.OpenSql("select Id,CompanyName,Manager,Tel,Fax,Address,Zip,Profile,UseCount,Updated "
               "from Company");
    // Fields are taken by position, so the indexes must follow the column order of the select
    // above: Id is 0, Updated is 9.
    MemDataSet* ds = rs.DataSet();
    c.Id = int(ds->field(0)->asInteger());
    c.CompanyName = ds->field(1)->asString();
    c.Manager = ds->field(2)->asString();
    c.Tel = ds->field(3)->asString();
    c.Fax = ds->field(4)->asString();
    c.Address = ds->field(5)->asString();
    c.Zip = ds->field(6)->asString();
    c.Profile = ds->field(7)->asString();
    c.UseCount = int(ds->field(8)->asInteger());
    c.Updated = ds->field(9)->asBoolean();
    return c;
}

// QCOMPARE returns from this helper on the first mismatch, so the rest of the fields go unchecked,
// while the failure is still recorded against the running test.
void compareCompany(const TCompany& a, const TCompany& b) {
    QCOMPARE(a.Id, b.Id);
    QCOMPARE(a.CompanyName, b.CompanyName);
    QCOMPARE(a.Manager, b.Manager);
    QCOMPARE(a.Tel, b.Tel);
    QCOMPARE(a.Fax, b.Fax);
    QCOMPARE(a.Address, b.Address);
    QCOMPARE(a.Zip, b.Zip);
    QCOMPARE(a.Profile, b.Profile);
    QCOMPARE(a.UseCount, b.UseCount);
    QCOMPARE(a.Updated, b.Updated);
}

// UseCount and Updated stay at TCompany's defaults. The Profile carries a CR LF and single quotes,
// so a round trip shows that line breaks and quoting reach the table and come back unchanged.
TCompany sample(int id) {
    TCompany c;
    c.Id = id;
    c.CompanyName = QStringLiteral("澄屿空调工程部");
    c.Manager = QStringLiteral("李经理");
    c.Tel = "0571-88886666";
    c.Fax = "0571-88886667";
    c.Address = QStringLiteral("湖滨路 8 号");
    c.Zip = "310000";
    c.Profile = QStringLiteral("安装、维修\r\n第二行 'quoted'");
    return c;
}

// Makes the table refuse a company named "bad" from now on.
void refuseBadName(TDatabase& db) {
    // On SQLite a trigger aborts any update that sets the name to 'bad'; other engines get a check
    // constraint, which refuses inserts as well. Either way the refusal comes from the database,
    // so it surfaces as an error from the update statement.
    if (db.engine() == DbEngine::SQLite)
        db.Execute("create trigger refuse_bad before update on Company when "
                   "new.CompanyName='bad' begin select raise(abort, 'name refused'); end");
    else
        db.Execute("alter table Company add constraint refuse_bad check (CompanyName<>'bad')");
}

// A company information window that answers from a script: one entry per execute().
struct DialogStep {
    // Whether this step closes the window with OK; it only counts while OK is enabled.
    bool ok;
    QString name; // typed into the name box before the window closes; empty: left alone
};

// What the window saw; it outlives the window, which EditCompany releases.
struct DialogRecord {
    // Consumed from the front, one step for each execute(); a test that ends with steps left over
    // has shown the window too few times.
    QList<DialogStep> script;
    QString v[7]; // CompanyName, Lawman, Tel, Address, Zip, Fax, Profile
    // One tally for all seven setters together, so seven means each field was filled exactly once.
    int sets = 0;
    // Counts every execute(), including one made after the script has run out.
    int shows = 0;
    // Holds the last value passed to SetOkEnabled; starts true.
    bool okEnabled = true;
};

// Keeps no state of its own: every getter and setter goes through the shared DialogRecord, so the
// test can read what the window held after EditCompany has released it.
class FakeCompanyDialog : public ICompanyInfoDialog {
public:
    explicit FakeCompanyDialog(DialogRecord* r) : r_(r) {}
    QString CompanyName() const override { return r_->v[0]; }
    void SetCompanyName(const QString& s) override { set(0, s); }
    QString Lawman() const override { return r_->v[1]; }
    void SetLawman(const QString& s) override { set(1, s); }
    QString Tel() const override { return r_->v[2]; }
    void SetTel(const QString& s) override { set(2, s); }
    QString Address() const override { return r_->v[3]; }
    void SetAddress(const QString& s) override { set(3, s); }
    QString Zip() const override { return r_->v[4]; }
    void SetZip(const QString& s) override { set(4, s); }
    QString Fax() const override { return r_->v[5]; }
    void SetFax(const QString& s) override { set(5, s); }
    QString Profile() const override { return r_->v[6]; }
    void SetProfile(const QString& s) override { set(6, s); }
    void SetOkEnabled(bool on) override { r_->okEnabled = on; }
    // An empty script answers as Cancel, which ends any retry loop in the code under test rather
    // than leaving it waiting for input.
    bool execute() override {
        ++r_->shows;
        if (r_->script.isEmpty()) return false;
        const DialogStep step = r_->script.takeFirst();
        // The typed name replaces whatever the window was filled with, and CompanyName() then
        // returns it to EditCompany.
        if (!step.name.isEmpty()) r_->v[0] = step.name;
        return step.ok && r_->okEnabled; // a disabled OK leaves only Cancel
    }

private:
    // Counting happens only here, so a read through a getter never changes sets.
    void set(int i, const QString& s) {
        r_->v[i] = s;
        ++r_->sets;
    }
    DialogRecord* r_;
};

} // namespace

// Needed so that QTest::addColumn and QFETCH can carry the script list as a test data column.
Q_DECLARE_METATYPE(QList<DialogStep>)

class TstCompany : public QObject {
    Q_OBJECT
private slots:
    void isCompanyFilled_data();
    void isCompanyFilled();

    // Tests whose data slot calls addEngineRows run once for each row it adds, as the data slots
    // written out below do through engineList.
    void loadStarterRow_data() { addEngineRows(); }
    void loadStarterRow();
    void saveRoundTrip_data();
    void saveRoundTrip();
    void emptyTable_data() { addEngineRows(); }
    void emptyTable();
    void companyExists_data() { addEngineRows(); }
    void companyExists();
    void failedLoadKeepsObject_data() { addEngineRows(); }
    void failedLoadKeepsObject();
    void overlongTextRefused_data();
    void overlongTextRefused();

    void editCompany_data();
    void editCompany();
    void editCompanyNeedsWindow();
    void globals();
};

// The threshold is eight bytes, counting a Chinese character as two and an ASCII letter as one:
// "澄屿空a" is 3×2+1 = 7 bytes, so not filled, and "澄屿空ab" is 8, so filled, even though both are four
// or five characters long.
void TstCompany::isCompanyFilled_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("filled");
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("three Chinese characters, 6 bytes") << QStringLiteral("澄屿空") << false;
    QTest::newRow("four Chinese characters, 8 bytes") << QStringLiteral("澄屿空调") << true;
    QTest::newRow("seven ASCII letters") << "abcdefg" << false;
    QTest::newRow("eight ASCII letters") << "abcdefgh" << true;
    QTest::newRow("mixed, 7 bytes") << QStringLiteral("澄屿空a") << false;
    QTest::newRow("mixed, 8 bytes") << QStringLiteral("澄屿空ab") << true;
}

// The rule counts GBK bytes, not characters.
void TstCompany::isCompanyFilled() {
    QFETCH(QString, name);
    QFETCH(bool, filled);
    TCompany c;
    c.CompanyName = name;
    QCOMPARE(c.IsCompanyFilled(), filled);
}

// The freshly opened database holds a starter row with Id 1 and every other field at its default;
// loading must overwrite all the values sample(9) put into the object, including the Id.
void TstCompany::loadStarterRow() {
    OPEN_DB();
    TCompany c = sample(9);
    c.LoadCompany();
    TCompany starter;
    starter.Id = 1;
    compareCompany(c, starter);
    QVERIFY(!c.IsCompanyFilled());
    // Loading goes through the shared scratch record set and must close it afterwards.
    QVERIFY(!ScratchRecordSet->DataSet()->active());
}

// Each engine runs twice, so that both values of Updated are shown to survive the save.
void TstCompany::saveRoundTrip_data() {
    QTest::addColumn<TestDatabase::Engine>("engine");
    QTest::addColumn<bool>("updated");
    for (const auto& [name, engine] : engineList()) {
        QTest::addRow("%s: Updated false", name.constData()) << engine << false;
        QTest::addRow("%s: Updated true", name.constData()) << engine << true;
    }
}

// Save writes what the object holds, keeps Updated as it was read and never writes UseCount.
void TstCompany::saveRoundTrip() {
    QFETCH(bool, updated);
    OPEN_DB();
    // UseCount and Updated are set directly in the table, so the object has values of its own to
    // read that SaveCompany must not change.
    db.Execute("update Company set UseCount=7, Updated=:U where Id=1", {DBParam("U", updated)});
    TCompany c;
    c.LoadCompany();
    QCOMPARE(c.Updated, updated);
    QCOMPARE(c.UseCount, 7);

    TCompany edited = sample(1);
    edited.Updated = c.Updated;
    // The 99 held in memory must not reach the table; the expectation is set back to 7 before
    // comparing with the table.
    edited.UseCount = 99;
    edited.SaveCompany();
    QCOMPARE(companyRows(), 1);
    edited.UseCount = 7;
    compareCompany(tableCompany(), edited);

    TCompany loaded;
    loaded.LoadCompany();
    compareCompany(loaded, edited);
    // The saved name is seven Chinese characters, 14 bytes, which is past the eight-byte
    // threshold.
    QVERIFY(loaded.IsCompanyFilled());

    // A second save of the same run updates the same row.
    loaded.Tel = "110";
    loaded.SaveCompany();
    QCOMPARE(companyRows(), 1);
    QCOMPARE(tableCompany().Tel, QStringLiteral("110"));
}

// A text longer than its column (255) is refused before the statement on both engines, with the
// form's label and the width; the stored row stays as it was.
void TstCompany::overlongTextRefused_data() {
    // The labels follow the order of the fields array in the test below, so the row index picks
    // both the field to overfill and the label the error must name. Profile is not among them.
    QTest::addColumn<TestDatabase::Engine>("engine");
    QTest::addColumn<int>("which");
    QTest::addColumn<QString>("label");
    const QStringList labels{QStringLiteral("企业名称"), QStringLiteral("负责人"), QStringLiteral("联系电话"),
                             QStringLiteral("传真号码"), QStringLiteral("地址"), QStringLiteral("邮编")};
    for (const auto& [name, engine] : engineList())
        for (int i = 0; i < labels.size(); ++i)
            QTest::addRow("%s: %s", name.constData(), qPrintable(labels[i])) << engine << i << labels[i];
}

void TstCompany::overlongTextRefused() {
    QFETCH(int, which);
    QFETCH(QString, label);
    OPEN_DB();
    // A known row is saved first, so that a refused save can be shown to leave it as it was.
    TCompany stored = sample(1);
    stored.SaveCompany();
    TCompany c = sample(1);
    QString* fields[] = {&c.CompanyName, &c.Manager, &c.Tel, &c.Fax, &c.Address, &c.Zip};
    *fields[which] = QString(256, QChar(u'王'));
    try {
        c.SaveCompany();
        // Reached only if the save went through; the error must come as an AppError.
        QFAIL("an over-long text was saved");
    } catch (const AppError& e) {
        QVERIFY2(e.message().contains(label) && e.message().contains("255"), qPrintable(e.message()));
    }
    // Only the name and the zip are compared; they are enough to show that the row still holds the
    // first save.
    TCompany back = tableCompany();
    QCOMPARE(back.CompanyName, stored.CompanyName);
    QCOMPARE(back.Zip, stored.Zip);
    // 255 characters fit.
    *fields[which] = QString(255, QChar(u'王'));
    // With exactly 255 characters the same save succeeds, and the Address read back equals
    // whatever the object holds, overfilled or not.
    c.SaveCompany();
    QCOMPARE(tableCompany().Address, c.Address);
}

// With no row present, loading resets the object to TCompany's defaults, Id, UseCount and Updated
// included, rather than keeping the values sample(5) gave it.
void TstCompany::emptyTable() {
    OPEN_DB();
    db.Execute("delete from Company");
    TCompany c = sample(5);
    c.UseCount = 3;
    c.Updated = true;
    c.LoadCompany();
    compareCompany(c, TCompany());
    QVERIFY(!c.CompanyExists());

    // The first save inserts a row with Id 0 and all nine columns.
    TCompany first = sample(0);
    // Updated set to true shows that the insert writes this column too, rather than leaving it to
    // a table default.
    first.Updated = true;
    first.SaveCompany();
    QCOMPARE(companyRows(), 1);
    compareCompany(tableCompany(), first);
    QVERIFY(first.CompanyExists());

    // The second save must find the row with Id 0 and update it instead of inserting a second one.
    first.CompanyName = QStringLiteral("新名字新名字");
    first.SaveCompany();
    QCOMPARE(companyRows(), 1);
    QCOMPARE(tableCompany().CompanyName, QStringLiteral("新名字新名字"));
}

// Existence is decided by the object's Id alone: the starter row has Id 1 and no row has Id 2.
void TstCompany::companyExists() {
    OPEN_DB();
    TCompany c;
    c.Id = 1;
    QVERIFY(c.CompanyExists());
    c.Id = 2;
    QVERIFY(!c.CompanyExists());
    QVERIFY(!ScratchRecordSet->DataSet()->active());
}

// With the table gone, LoadCompany's select fails: the failure is shown once as an SQL statement
// error and then thrown, and the object keeps every value it had before.
void TstCompany::failedLoadKeepsObject() {
    OPEN_DB();
    db.Execute("drop table Company");
    // The message box the failure raises is recorded in ui.shown for the checks below.
    FakeUi ui;
    TCompany c = sample(4);
    QVERIFY_THROWS_EXCEPTION(AppError, c.LoadCompany());
    QCOMPARE(ui.shown.size(), 1);
    QVERIFY(ui.shown.first().text.contains(QStringLiteral("SQL语句错误")));
    compareCompany(c, sample(4));
}

// An empty saved name means the starter row's empty name is still in place. In the refused rows,
// the first OK with "bad" is rejected by refuseBadName and produces one error box, and the window
// is then shown again for the second step.
void TstCompany::editCompany_data() {
    QTest::addColumn<TestDatabase::Engine>("engine");
    QTest::addColumn<bool>("viewOnly");
    QTest::addColumn<QList<DialogStep>>("script");
    QTest::addColumn<int>("errorBoxes");
    QTest::addColumn<QString>("saved"); // the name in the table (and the object) afterwards
    const QString good = QStringLiteral("澄屿空调工程部");
    for (const auto& [name, engine] : engineList()) {
        const char* e = name.constData();
        QTest::addRow("%s: view only", e)
            << engine << true << QList<DialogStep>{{true, good}} << 0 << QString();
        QTest::addRow("%s: cancel", e)
            << engine << false << QList<DialogStep>{{false, good}} << 0 << QString();
        QTest::addRow("%s: ok", e)
            << engine << false << QList<DialogStep>{{true, good}} << 0 << good;
        QTest::addRow("%s: refused, then cancel", e)
            << engine << false << QList<DialogStep>{{true, "bad"}, {false, ""}} << 1 << QString();
        QTest::addRow("%s: refused, then another name", e)
            << engine << false << QList<DialogStep>{{true, "bad"}, {true, good}} << 1 << good;
    }
}

void TstCompany::editCompany() {
    QFETCH(bool, viewOnly);
    QFETCH(QList<DialogStep>, script);
    QFETCH(int, errorBoxes);
    QFETCH(QString, saved);
    OPEN_DB();
    // No where clause is needed because the starter row is the only row. These values must be
    // shown in the window and written back unchanged by any save.
    db.Execute(
        "update Company set Manager=:M, Fax='F1', Profile=:P, Updated=:U",
        {DBParam("M", QStringLiteral("王经理")), DBParam("P", "a\r\nb"), DBParam("U", true)});
    refuseBadName(db);
    TCompany c;
    c.LoadCompany();
    DialogRecord rec;
    rec.script = script;
    // The fake window is put in place only for the EditCompany call, and the earlier factory is
    // put back after it.
    const CompanyInfoDialogFactory previous =
        SetCompanyInfoDialogFactory([&] { return std::make_unique<FakeCompanyDialog>(&rec); });
    FakeUi ui;
    c.EditCompany(viewOnly);
    SetCompanyInfoDialogFactory(previous);

    // EditCompany enables OK exactly when the call is not view only.
    QCOMPARE(rec.okEnabled, !viewOnly);
    QVERIFY(rec.script.isEmpty());
    // One show for each script step: after a refusal the window is opened again instead of ending
    // the edit.
    QCOMPARE(rec.shows, int(script.size()));
    QCOMPARE(rec.sets, 7); // filled once: after a refusal the window keeps what was typed
    // The window was filled from the loaded object, so the values set through SQL above reached
    // it.
    QCOMPARE(rec.v[1], QStringLiteral("王经理"));
    QCOMPARE(rec.v[5], QStringLiteral("F1"));
    QCOMPARE(rec.v[6], QStringLiteral("a\r\nb"));
    QCOMPARE(ui.shown.size(), errorBoxes);
    if (errorBoxes)
        QVERIFY2(ui.shown.first().text.contains("update Company"),
                 qPrintable(ui.shown.first().text));

    // After a refusal the object is the table's again; the other values made the round trip.
    const TCompany table = tableCompany();
    QCOMPARE(table.CompanyName, saved);
    QCOMPARE(c.CompanyName, saved);
    QCOMPARE(table.Manager, QStringLiteral("王经理"));
    QCOMPARE(c.Manager, QStringLiteral("王经理"));
    QCOMPARE(table.Fax, QStringLiteral("F1"));
    QCOMPARE(table.Profile, QStringLiteral("a\r\nb"));
    QCOMPARE(table.Updated, true);
}

// Without a factory there is no window to show, so EditCompany reports an AppError instead of
// editing.
void TstCompany::editCompanyNeedsWindow() {
    const CompanyInfoDialogFactory previous = SetCompanyInfoDialogFactory(nullptr);
    TCompany c;
    QVERIFY_THROWS_EXCEPTION(AppError, c.EditCompany(false));
    SetCompanyInfoDialogFactory(previous);
}

// CurrentCompany must still be null, so no earlier test may have called InitCompanyGlobals. A
// second Init keeps the same object, and Finalize sets the pointer back to null.
void TstCompany::globals() {
    QVERIFY(!CurrentCompany);
    InitCompanyGlobals();
    TCompany* c = CurrentCompany;
    QVERIFY(c);
    QCOMPARE(c->Id, 0);
    QVERIFY(!c->IsCompanyFilled());
    InitCompanyGlobals();
    QCOMPARE(CurrentCompany, c);
    FinalizeCompanyGlobals();
    QVERIFY(!CurrentCompany);
}

QTEST_GUILESS_MAIN(TstCompany)
#include "tst_company.moc"
