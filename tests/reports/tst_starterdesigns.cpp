// The report designs every new database starts with: stored byte for byte on both engines,
// canonical, on the paper, and naming only fields of the data sets they are printed over.
#include "data/Errors.h"
#include "db/Schema.h"
#include "reports/ReportDoc.h"
#include "reports/ReportExpr.h"
#include "reports/SumSets.h"
#include "reports/kxRep.h"
#include "support/FakeUi.h"
#include "support/TestDb.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

namespace {

// One expected row of the report table. A null group means GrpId must be SQL null, and a 0 group
// means it must be the number 0. The file path is relative to the db folder next to the tests.
struct Expected {
    int id;
    QVariant group; // null: no group
    QString title;
    QString file;
};

// The list is in ascending id order, and storedRows relies on that because it steps through a
// query ordered by Id alongside this list. Entry 0 is the customer card that
// customerCardShowsEverything loads.
const QList<Expected>& expectedDesigns() {
    static const QList<Expected> designs = {
        {1, 0, QStringLiteral("客户资料卡"), QStringLiteral("reports/1-customer-card.fr3")},
        {2, 0, QStringLiteral("客户清单"), QStringLiteral("reports/2-customer-list.fr3")},
        {101, QVariant(), QStringLiteral("安装汇总表"),
         QStringLiteral("reports/101-install-summary.fr3")},
        {102, QVariant(), QStringLiteral("维修汇总表"),
         QStringLiteral("reports/102-repair-summary.fr3")},
        {103, QVariant(), QStringLiteral("维修查询"),
         QStringLiteral("reports/103-repair-records.fr3")},
    };
    return designs;
}

// The fields of the customer list (TClientSet) and of a customer's repairs (TServicing), the
// d0 and d1 of the customer reports.
const QStringList& clientFields() {
    // Order is irrelevant to every user here. namesOnlyKnownFields only asks whether a name is in
    // the list, and customerCardShowsEverything sorts a copy before comparing.
    static const QStringList f = {"Id",      "LookId",    "Name",      "Addr",    "Tel",
                                  "Zip",     "MachineNo", "InnerNo",   "OuterNo", "Brand",
                                  "Qty",     "Price",     "FixDate",   "Fixman",  "UseArea",
                                  "BuyDate", "Shop",      "InvoiceNo", "Note"};
    return f;
}
const QStringList& servicingFields() {
    static const QStringList f = {"Id",     "ClientId", "RepDate",  "GoDate",  "FixedDate",
                                  "Fixman", "Reason",   "Solution", "Details", "Costs"};
    return f;
}

// Reads the column names a summary set declares on its in-memory data set, in declared order. The
// set is never opened, so no database is needed; a new set already carries its columns.
QStringList fieldsOf(const TRecordSet& set) {
    QStringList names;
    for (int i = 0; i < set.DataSet()->fieldCount(); ++i)
        names << set.DataSet()->field(i)->fieldName();
    return names;
}

// The data sets the runner hands a design, by name.
QMap<QString, QStringList> dataSetsOf(int id) {
    // Ids 101, 102 and 103 each print over one data set, d0, with the columns of their summary
    // set. For example, 102 gives {"d0": fields of TRepairSumSet}. Every other id, here 1 and 2,
    // gets the customer columns as d0 and the repair columns as d1.
    switch (id) {
    case 101:
        return {{"d0", fieldsOf(TFixSumSet())}};
    case 102:
        return {{"d0", fieldsOf(TRepairSumSet())}};
    case 103:
        return {{"d0", fieldsOf(TRepairRecordSet())}};
    default:
        return {{"d0", clientFields()}, {"d1", servicingFields()}};
    }
}

// Returns an empty array when QFINDTESTDATA cannot locate the file or it cannot be opened.
// storedRows checks for that and fails on the file name.
QByteArray committedFile(const QString& file) {
    const QString path = QFINDTESTDATA(QStringLiteral("../../db/") + file);
    QFile f(path);
    if (path.isEmpty() || !f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

// Any engine other than SQLite is mapped to PostgreSQL.
SchemaEngine schemaEngine(TestDatabase::Engine e) {
    return e == TestDatabase::SQLite ? SchemaEngine::SQLite : SchemaEngine::PostgreSQL;
}

// One data row per starter design, named by id and title, such as "101 安装汇总表", carrying the id and
// the committed file path.
void addDesignRows() {
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("file");
    for (const Expected& d : expectedDesigns())
        QTest::addRow("%d %s", d.id, qPrintable(d.title)) << d.id << d.file;
}

// Fields ("d0.Name") and other names (Page, u_Company) an expression tree refers to.
void collect(const TExprNode& n, QStringList& fields, QStringList& names) {
    // A Field node is recorded as "set.field", for example "d0.Name", and a Name node as the bare
    // name. Every node is checked for both kinds before recursing, so a field nested inside a
    // function call is still found. Null children are skipped.
    if (n.kind == TExprKind::Field) fields << n.dataset + u'.' + n.name;
    if (n.kind == TExprKind::Name) names << n.name;
    for (const TExprPtr& a : n.args)
        if (a) collect(*a, fields, names);
}

// Fields and names may repeat, once per occurrence. Problems holds one "owner: message" line for
// each text that failed to parse.
struct Refs {
    QStringList fields, names, problems;
};

Refs referencesOf(const TReportDoc& doc) {
    Refs r;
    // A parse failure is recorded rather than rethrown, so one broken template does not hide the
    // references or errors of the others.
    auto parse = [&r](const QString& owner, const QString& text) {
        try {
            const TTextTemplate t = ParseTemplate(text);
            for (const TTemplatePart& p : t.parts)
                if (p.expr) collect(*p.expr, r.fields, r.names);
        } catch (const AppError& e) {
            r.problems << owner + QStringLiteral(": ") + e.message();
        }
    };
    // Band conditions and the text of text objects are the only sources read. Objects of other
    // kinds give a null get_if and are skipped.
    for (const TReportPage& page : doc.pages)
        for (const TReportBand& band : page.bands) {
            if (!band.condition.isEmpty()) parse(band.name, band.condition);
            for (const TReportObject& o : band.objects)
                if (const auto* t = std::get_if<TReportText>(&o.data)) parse(o.name, t->text);
        }
    return r;
}

// A database of the engine made as the tool makes it, starter designs included.
struct DesignDb {
    // Created with no tables; load() must be called before the database holds anything.
    TestDatabase tdb;
    explicit DesignDb(TestDatabase::Engine e) : tdb(e, TestDatabase::Empty) {}
    // Returns the first error text met, or an empty string on success. The steps run in order:
    // test database ready, connection open, schema loaded with the starter designs.
    QString load() {
        if (!tdb.ok()) return tdb.error();
        SqlConnection c(tdb);
        if (!c.ok()) return c.error();
        try {
            loadSchema(c.db(), schemaEngine(tdb.engine()), StarterDesigns::With);
        } catch (const AppError& e) {
            return e.message();
        }
        return {};
    }
};

} // namespace

// Each parameterised slot takes one of two row sets. Engine rows give one row per database engine;
// design rows give one row per starter design, with its id and file. customerCardShowsEverything
// has no data rows and checks design 1 only.
class TstStarterDesigns : public QObject {
    Q_OBJECT

private slots:
    void storedRows_data() { addEngineRows(); }
    void storedRows();
    void readThroughStore_data() { addEngineRows(); }
    void readThroughStore();
    void canonical_data() { addDesignRows(); }
    void canonical();
    void namesOnlyKnownFields_data() { addDesignRows(); }
    void namesOnlyKnownFields();
    void fitsThePaper_data() { addDesignRows(); }
    void fitsThePaper();
    void customerCardShowsEverything();
};

// Loads the schema on the engine, then walks the report table in Id order in step with
// expectedDesigns. The final check that no row remains rejects any extra stored design.
void TstStarterDesigns::storedRows() {
    QFETCH(TestDatabase::Engine, engine);
    DesignDb d(engine);
    const QString error = d.load();
    QVERIFY2(error.isEmpty(), qPrintable(error));
    SqlConnection c(d.tdb);
    QVERIFY2(c.ok(), qPrintable(c.error()));
    QSqlQuery q(c.db());
    QVERIFY2(q.exec("select Id, GrpId, Title, Fr3File from report order by Id"),
             qPrintable(q.lastError().text()));
    for (const Expected& e : expectedDesigns()) {
        QVERIFY2(q.next(), qPrintable(e.title));
        QCOMPARE(q.value(0).toInt(), e.id);
        // Null-ness is compared first because toInt() on a null value gives 0, which would make a
        // null group pass as group 0.
        QCOMPARE(q.value(1).isNull(), e.group.isNull());
        if (!e.group.isNull()) QCOMPARE(q.value(1).toInt(), e.group.toInt());
        QCOMPARE(q.value(2).toString(), e.title);
        const QByteArray file = committedFile(e.file);
        QVERIFY2(!file.isEmpty(), qPrintable(e.file));
        // Compared as raw bytes, so any change the engine makes to the stored design, such as
        // re-encoding or trimming, fails here.
        QCOMPARE(q.value(3).toByteArray(), file);
    }
    QVERIFY(!q.next());
}

// The program reads a design through the report store; the bytes it gets are the file's.
void TstStarterDesigns::readThroughStore() {
    QFETCH(TestDatabase::Engine, engine);
    DesignDb d(engine);
    const QString error = d.load();
    QVERIFY2(error.isEmpty(), qPrintable(error));
    FakeUi ui;
    TDatabase db;
    TRecordSet scratch;
    // The store and record sets read through these process-wide pointers. The scope guard
    // disconnects and restores the previous pointers on every exit, including an early return from
    // a failed QVERIFY, so no later test sees pointers to these locals.
    TDatabase* const previousDb = GlobalDatabase;
    TRecordSet* const previousScratch = ScratchRecordSet;
    GlobalDatabase = &db;
    ScratchRecordSet = &scratch;
    auto restore = qScopeGuard([&] {
        db.SetConnected(false);
        GlobalDatabase = previousDb;
        ScratchRecordSet = previousScratch;
    });
    // On failure the message is whatever the fake UI collected, because the connect error is
    // reported through the UI.
    QVERIFY2(db.Connect(d.tdb.connectionString()), qPrintable(ui.texts().join('\n')));

    TRepStore store;
    for (const Expected& e : expectedDesigns())
        QCOMPARE(store.ReadDesign(e.id), committedFile(e.file));
    TRepSet list;
    // Group 0 holds designs 1 and 2; the three designs with a null group are not counted. The
    // first row is design 2, so the set is not ordered by id.
    QCOMPARE(list.OpenGroup(0), 2);
    QCOMPARE(list.TitleField()->asString(), QStringLiteral("客户清单")); // by title
}

// The bytes the schema loader embeds must equal the committed file. Loading and saving them must
// then reproduce every line. Lines are compared before the counts so the first differing line is
// reported with its saved text.
void TstStarterDesigns::canonical() {
    QFETCH(QString, file);
    const QByteArray bytes = schemaFileBytes(file);
    QCOMPARE(bytes, committedFile(file));
    TReportDoc doc;
    try {
        doc = LoadReport(bytes);
        const QList<QByteArray> saved = SaveReport(doc).split('\n');
        const QList<QByteArray> lines = bytes.split('\n');
        // Stops at the shorter of the two; a difference in length is caught by the size comparison
        // after the loop.
        for (qsizetype i = 0; i < qMin(saved.size(), lines.size()); ++i)
            QVERIFY2(saved[i] == lines[i], qPrintable(QStringLiteral("line %1 saved as: %2")
                                                          .arg(i + 1)
                                                          .arg(QString::fromUtf8(saved[i]))));
        QCOMPARE(saved.size(), lines.size());
    } catch (const AppError& e) {
        QFAIL(qPrintable(e.message()));
    }
    QVERIFY(!doc.readOnly);
}

// Three checks run against the data sets the runner gives this design. Every band with a data set
// must name one of them, and every field reference must be a column of its set. Every other name
// must be one of the known built-ins, compared without regard to case.
void TstStarterDesigns::namesOnlyKnownFields() {
    QFETCH(int, id);
    QFETCH(QString, file);
    const TReportDoc doc = LoadReport(schemaFileBytes(file));
    const QMap<QString, QStringList> sets = dataSetsOf(id);

    // Only page 0 is checked; fitsThePaper requires exactly one page.
    for (const TReportBand& band : doc.pages.at(0).bands) {
        if (band.dataset.isEmpty()) continue;
        QVERIFY2(sets.contains(band.dataset), qPrintable(band.name + ": " + band.dataset));
    }

    const Refs refs = referencesOf(doc);
    QVERIFY2(refs.problems.isEmpty(), qPrintable(refs.problems.join('\n')));
    // Guards against a vacuous pass if the walk found no field at all.
    QVERIFY(!refs.fields.isEmpty());
    for (const QString& f : refs.fields) {
        // Splits at the first dot, so "d0.Name" gives set "d0" and field "Name". An unknown set
        // gives an empty list from value(), which then fails the contains check.
        const QString set = f.section(u'.', 0, 0);
        const QString field = f.section(u'.', 1);
        QVERIFY2(sets.value(set).contains(field), qPrintable(f));
    }
    static const QStringList known = {"Page", "TotalPages", "Date", "Line", "u_Company"};
    for (const QString& n : refs.names)
        QVERIFY2(known.contains(n, Qt::CaseInsensitive), qPrintable(n));
    // Every design numbers its pages as the shop's prints do.
    QVERIFY(refs.names.contains("TotalPages", Qt::CaseInsensitive));
}

void TstStarterDesigns::fitsThePaper() {
    QFETCH(QString, file);
    const TReportDoc doc = LoadReport(schemaFileBytes(file));
    QCOMPARE(doc.pages.size(), size_t(1));
    const TReportPage& page = doc.pages[0];
    QCOMPARE(page.paper, TPaper::A4);
    // The printable area in the document's units, for example paper width minus the left and right
    // margins.
    const int width = page.width - page.margins.left - page.margins.right;
    const int height = page.height - page.margins.top - page.margins.bottom;

    // A page must hold its header and footer and at least one of each data band.
    int fixed = 0;
    // Sums the bands that must all fit on one page at least once: page header, page footer, column
    // header, one master row and one detail row. Other band kinds are not counted.
    for (const TReportBand& band : page.bands) {
        if (band.kind == TBandKind::PageHeader || band.kind == TBandKind::PageFooter ||
            band.kind == TBandKind::ColumnHeader || band.kind == TBandKind::MasterData ||
            band.kind == TBandKind::DetailData)
            fixed += band.height;
        for (const TReportObject& o : band.objects) {
            const QString where = band.name + '/' + o.name;
            // Every object must lie inside the printable width and inside its band's height. Width
            // must be positive, but a height of 0 is allowed.
            QVERIFY2(o.x >= 0 && o.w > 0 && o.x + o.w <= width, qPrintable(where));
            QVERIFY2(o.y >= 0 && o.h >= 0 && o.y + o.h <= band.height, qPrintable(where));
        }
    }
    QVERIFY2(fixed <= height, qPrintable(QString::number(fixed)));

    // Ruled: the cells of every data row are framed and meet without a gap or an overlap.
    for (const TReportBand& band : page.bands) {
        if (band.kind != TBandKind::MasterData && band.kind != TBandKind::DetailData) continue;
        int rowY = -1, right = 0;
        for (const TReportObject& o : band.objects) {
            const auto* t = std::get_if<TReportText>(&o.data);
            // Only text objects whose bottom meets the band's bottom count as the row's cells;
            // labels higher in the band are ignored.
            if (!t || o.y + o.h != band.height) continue; // the band's last row of cells
            QVERIFY2(t->frameLeft && t->frameTop && t->frameRight && t->frameBottom,
                     qPrintable(o.name));
            // The first cell fixes the row's top. Each following cell must start exactly where the
            // previous one ended. With cells at x 0 w 300 and x 300 w 500, right becomes 800, and
            // the last cell's right must equal the printable width. Cells must therefore be stored
            // left to right.
            if (rowY < 0) rowY = o.y;
            QCOMPARE(o.y, rowY);
            QCOMPARE(o.x, right);
            right = o.x + o.w;
        }
        // A data band with no bottom cells leaves right at 0 and fails here.
        QCOMPARE(right, width);
    }
}

// The card lists every customer field and, under it, the six repair columns.
void TstStarterDesigns::customerCardShowsEverything() {
    // Entry 0 of expectedDesigns is design 1, the customer card.
    const TReportDoc doc = LoadReport(schemaFileBytes(expectedDesigns()[0].file));
    QStringList d0, d1;
    for (const QString& f : referencesOf(doc).fields)
        (f.startsWith("d0.") ? d0 : d1) << f.mid(3);
    // d0 is de-duplicated and sorted so it compares with the customer columns as a set. d1 is left
    // as found, so each repair column must appear exactly once, in the order the pages, bands and
    // objects are walked.
    d0.removeDuplicates();
    d0.sort();
    QStringList all = clientFields();
    all.sort();
    QCOMPARE(d0, all);
    QCOMPARE(d1, QStringList({"RepDate", "GoDate", "FixedDate", "Fixman", "Reason", "Solution"}));

    const auto& bands = doc.pages[0].bands;
    // Takes the first detail band in band order.
    auto detail = std::find_if(bands.begin(), bands.end(), [](const TReportBand& b) {
        return b.kind == TBandKind::DetailData;
    });
    QVERIFY(detail != bands.end());
    QCOMPARE(detail->dataset, QStringLiteral("d1"));
    QCOMPARE(detail->master, QStringLiteral("MasterData1"));

    // One customer a page: a band is never split, so a card taller than half the page body
    // never shares a page with the card before it (unless a long repair list spills over).
    const TReportPage& page = doc.pages[0];
    // The page body left after the vertical margins and the page header and footer.
    int body = page.height - page.margins.top - page.margins.bottom;
    const TReportBand* master = nullptr;
    for (const TReportBand& b : bands) {
        if (b.kind == TBandKind::PageHeader || b.kind == TBandKind::PageFooter) body -= b.height;
        if (b.kind == TBandKind::MasterData) master = &b;
    }
    QVERIFY(master);
    // For example, with a body of 2500 and a card of 1300, 2 × 1300 = 2600 > 2500, so two cards
    // cannot share a page.
    QVERIFY2(2 * master->height > body, qPrintable(QString::number(master->height)));
}

QTEST_GUILESS_MAIN(TstStarterDesigns)
#include "tst_starterdesigns.moc"
