// The band layout: lists with groups and totals, master and detail, page numbers, and the
// page-break cases (exact fit, orphaned group header, a band taller than a page, no rows).
#include "data/Errors.h"
#include "data/MemDataSet.h"
#include "reports/ReportDoc.h"
#include "reports/ReportLayout.h"

#include <QRegularExpression>
#include <QTest>

namespace {

// A customer list: Id, Name, Brand, Qty; rows as given.
std::unique_ptr<MemDataSet> customers(const QList<std::tuple<int, QString, QString, int>>& rows, bool open = true) {
    auto ds = std::make_unique<MemDataSet>();
    ds->addField(FieldKind::Integer, "Id");
    ds->addField(FieldKind::WideText, "Name");
    ds->addField(FieldKind::WideText, "Brand");
    ds->addField(FieldKind::Integer, "Qty");
    if (!open) return ds;
    ds->beginLoad();
    for (const auto& [id, name, brand, qty] : rows) {
        ds->appendLoadRow();
        ds->loadInteger(0, id);
        const QByteArray n = name.toUtf8(), b = brand.toUtf8();
        ds->loadText(1, n.constData(), std::size_t(n.size()));
        ds->loadText(2, b.constData(), std::size_t(b.size()));
        ds->loadInteger(3, qty);
    }
    ds->endLoad();
    return ds;
}

std::unique_ptr<MemDataSet> repairs(const QList<std::pair<int, QString>>& rows) {
    auto ds = std::make_unique<MemDataSet>();
    ds->addField(FieldKind::Integer, "ClientId");
    ds->addField(FieldKind::WideText, "Reason");
    ds->beginLoad();
    for (const auto& [client, reason] : rows) {
        ds->appendLoadRow();
        ds->loadInteger(0, client);
        const QByteArray r = reason.toUtf8();
        ds->loadText(1, r.constData(), std::size_t(r.size()));
    }
    ds->endLoad();
    return ds;
}

QString text(const char* name, int x, int y, int w, int h, const QString& body, const QString& extra = {}) {
    return QStringLiteral("      <text name=\"%1\" x=\"%2\" y=\"%3\" w=\"%4\" h=\"%5\"%6>%7</text>\n")
        .arg(QLatin1String(name)).arg(x).arg(y).arg(w).arg(h).arg(extra, body.toHtmlEscaped());
}

TReportDoc design(const QString& bands) {
    const QString xml = QStringLiteral("<report format=\"corvane-report\" version=\"1\" units=\"0.1mm\">\n"
                                       "  <page>\n") + bands + QStringLiteral("  </page>\n</report>\n");
    return LoadReport(xml.toUtf8());
}

QString band(const char* kind, const char* name, int height, const QString& objects, const QString& attrs = {}) {
    return QStringLiteral("    <band kind=\"%1\" name=\"%2\"%3 height=\"%4\">\n%5    </band>\n")
        .arg(QLatin1String(kind), QLatin1String(name), attrs).arg(height).arg(objects);
}

// The texts of a page, top to bottom (then left to right).
QStringList texts(const TLaidOutPage& page) {
    std::vector<const TPageItem*> items;
    for (const TPageItem& it : page.items)
        if (it.kind == TPageItem::Kind::Text) items.push_back(&it);
    std::stable_sort(items.begin(), items.end(), [](auto a, auto b) {
        return a->rect.top() != b->rect.top() ? a->rect.top() < b->rect.top() : a->rect.left() < b->rect.left();
    });
    QStringList out;
    for (auto* it : items) out << it->text();
    return out;
}

TReportDataSet plain(const char* name, const MemDataSet* ds) {
    TReportDataSet d;
    d.name = QLatin1String(name);
    d.ds = ds;
    return d;
}

TReportData dataOf(const QList<TReportDataSet>& sets) {
    TReportData d;
    d.dataSets = sets;
    d.variable = [](const QString& name) -> std::optional<QString> {
        if (name == "u_Company") return QStringLiteral("澄屿空调");
        return std::nullopt;
    };
    return d;
}

} // namespace

class TstReportLayout : public QObject {
    Q_OBJECT
private slots:
    void listWithGroupsAndTotals();
    void masterDetail();
    void noRows_data();
    void noRows();
    void emptyDesign();
    void exactFitNeedsNoNewPage();
    void tallBandIsCutAndLayoutEnds();
    void keepTogether();
    void summaryAtPageEnd();
    void memoTallerThanAPage();
    void growingMemo();
    void badFieldNamesTheObject();
    void errorsAsTextInDesignerPreview();
    void userValues();
};

// 3 brands of 20 customers over several pages: page numbers of the final count on every page,
// the rows in order, no group header left alone at a page foot, subtotals and the total equal
// to sums counted here.
void TstReportLayout::listWithGroupsAndTotals() {
    QList<std::tuple<int, QString, QString, int>> rows;
    const QStringList brands = {QStringLiteral("格力"), QStringLiteral("美的"), QStringLiteral("海尔")};
    for (int i = 0; i < 60; ++i) rows.append({i + 1, QStringLiteral("客户%1").arg(i + 1), brands[i / 20], i % 3 + 1});
    auto d0 = customers(rows);
    const TReportDoc doc = design(
        band("pageHeader", "PH", 100, text("T", 0, 0, 1900, 80, QStringLiteral("[u_Company] 客户清单"))) +
        band("columnHeader", "CH", 60, text("H1", 0, 0, 900, 60, QStringLiteral("用户名称")) + text("H2", 900, 0, 400, 60, QStringLiteral("数量"))) +
        band("groupHeader", "GH", 70, text("G", 0, 0, 1900, 70, QStringLiteral("品牌: [d0.\"Brand\"]")), QStringLiteral(" condition=\"d0.&quot;Brand&quot;\"")) +
        band("masterData", "MD", 60, text("N", 0, 0, 900, 60, QStringLiteral("[d0.\"Name\"]")) + text("Q", 900, 0, 400, 60, QStringLiteral("[d0.\"Qty\"]")), QStringLiteral(" dataset=\"d0\"")) +
        band("groupFooter", "GF", 60, text("S", 0, 0, 1900, 60, QStringLiteral("[d0.\"Brand\"] 小计 [SUM(d0.\"Qty\")]"))) +
        band("summary", "SU", 60, text("TT", 0, 0, 1900, 60, QStringLiteral("合计 [SUM(d0.\"Qty\")] 共 [COUNT()] 户"))) +
        band("pageFooter", "PF", 60, text("P", 0, 0, 1900, 60, QStringLiteral("第[Page]页 共[TotalPages]页"))));
    int handed = 0;
    const QList<TLaidOutPage> pages = LayoutReport(doc, dataOf({plain("d0", d0.get())}), [&](const TLaidOutPage&) {
        ++handed;
        return true;
    });
    QVERIFY(pages.size() > 1);
    QCOMPARE(handed, int(pages.size()));
    QStringList all;
    for (int p = 0; p < pages.size(); ++p) {
        const QStringList t = texts(pages[p]);
        QCOMPARE(t.first(), QStringLiteral("澄屿空调 客户清单"));
        QCOMPARE(t.last(), QStringLiteral("第%1页 共%2页").arg(p + 1).arg(pages.size()));
        // The last body line of a page is never a group header.
        QVERIFY2(!t.at(t.size() - 2).startsWith(QStringLiteral("品牌")), qPrintable(t.join('|')));
        all += t;
    }
    QStringList names;
    for (const QString& s : all)
        if (s.startsWith(QStringLiteral("客户")) && !s.contains(u' ')) names << s;
    QCOMPARE(names.size(), 60);
    for (int i = 0; i < 60; ++i) QCOMPARE(names[i], QStringLiteral("客户%1").arg(i + 1));
    QStringList subtotals;
    for (const QString& s : all)
        if (s.contains(QStringLiteral("小计"))) subtotals << s;
    int expect[3] = {0, 0, 0}, total = 0;
    for (int i = 0; i < 60; ++i) {
        expect[i / 20] += i % 3 + 1;
        total += i % 3 + 1;
    }
    // Each footer reads its own group's rows, not the next group's first.
    QCOMPARE(subtotals, QStringList({QStringLiteral("格力 小计 %1").arg(expect[0]), QStringLiteral("美的 小计 %1").arg(expect[1]),
                                     QStringLiteral("海尔 小计 %1").arg(expect[2])}));
    QVERIFY(all.contains(QStringLiteral("合计 %1 共 60 户").arg(total)));
    QCOMPARE(all.count(QStringLiteral("品牌: 格力")), 1); // headers are not repeated unless asked
}

// Each customer with its own repairs (through the link), a customer without repairs alone.
void TstReportLayout::masterDetail() {
    auto d0 = customers({{1, QStringLiteral("张三"), "", 1}, {2, QStringLiteral("李四"), "", 1}, {3, QStringLiteral("王五"), "", 1}});
    auto d1 = repairs({{3, QStringLiteral("不制冷")}, {1, QStringLiteral("漏水")}, {3, QStringLiteral("噪音")}, {9, QStringLiteral("别人的")}});
    const TReportDoc doc = design(
        band("masterData", "MD", 60, text("N", 0, 0, 900, 60, QStringLiteral("客户 [d0.\"Name\"]")), QStringLiteral(" dataset=\"d0\"")) +
        band("detailData", "DD", 50, text("R", 100, 0, 900, 50, QStringLiteral("[Line]. [d1.\"Reason\"]")), QStringLiteral(" dataset=\"d1\" master=\"MD\"")) +
        band("detailFooter", "DF", 50, text("C", 100, 0, 900, 50, QStringLiteral("共 [COUNT()] 次"))));
    TReportDataSet detail{"d1", d1.get(), "d0", "Id", "ClientId"};
    const QList<TLaidOutPage> pages = LayoutReport(doc, dataOf({plain("d0", d0.get()), detail}));
    QCOMPARE(pages.size(), 1);
    QCOMPARE(texts(pages[0]), QStringList({QStringLiteral("客户 张三"), QStringLiteral("1. 漏水"), QStringLiteral("共 1 次"),
                                           QStringLiteral("客户 李四"),
                                           QStringLiteral("客户 王五"), QStringLiteral("1. 不制冷"), QStringLiteral("2. 噪音"),
                                           QStringLiteral("共 2 次")}));
    QCOMPARE(d0->recNo(), 1); // the cursor the user sees did not move
}

void TstReportLayout::noRows_data() {
    QTest::addColumn<bool>("open");
    QTest::newRow("empty data set") << true;
    QTest::newRow("unopened data set") << false;
}

void TstReportLayout::noRows() {
    QFETCH(bool, open);
    auto d0 = customers({}, open);
    const TReportDoc doc = design(
        band("masterData", "MD", 60, text("N", 0, 0, 900, 60, QStringLiteral("[d0.\"Name\"]")), QStringLiteral(" dataset=\"d0\"")) +
        band("summary", "SU", 60, text("TT", 0, 0, 1900, 60, QStringLiteral("共 [COUNT()] 户 [SUM(d0.\"Qty\")]"))));
    const QList<TLaidOutPage> pages = LayoutReport(doc, dataOf({plain("d0", d0.get())}));
    QCOMPARE(pages.size(), 1);
    QCOMPARE(texts(pages[0]), QStringList(QStringLiteral("共 0 户 0")));
}

void TstReportLayout::emptyDesign() {
    const QList<TLaidOutPage> pages = LayoutReport(LoadReport(QByteArray()), TReportData());
    QCOMPARE(pages.size(), 1);
    QCOMPARE(pages[0].width, 2100);
    QVERIFY(pages[0].items.empty());
}

// Rows that end exactly at the page footer fill the page; the next row starts page 2.
void TstReportLayout::exactFitNeedsNoNewPage() {
    // Printable height 2970 - 200 = 2770; footer 70 leaves 2700 = 27 rows of 100.
    QList<std::tuple<int, QString, QString, int>> rows;
    for (int i = 0; i < 28; ++i) rows.append({i, QStringLiteral("r%1").arg(i), "", 1});
    auto d0 = customers(rows);
    const TReportDoc doc = design(
        band("masterData", "MD", 100, text("N", 0, 0, 900, 100, QStringLiteral("[d0.\"Name\"]")), QStringLiteral(" dataset=\"d0\"")) +
        band("pageFooter", "PF", 70, text("P", 0, 0, 900, 70, QStringLiteral("[Page]"))));
    const QList<TLaidOutPage> pages = LayoutReport(doc, dataOf({plain("d0", d0.get())}));
    QCOMPARE(pages.size(), 2);
    QCOMPARE(texts(pages[0]).size(), 28); // 27 rows and the footer
    QCOMPARE(texts(pages[1]), QStringList({QStringLiteral("r27"), QStringLiteral("2")}));
}

// A band taller than the page is cut at the page foot; the layout still ends.
void TstReportLayout::tallBandIsCutAndLayoutEnds() {
    auto d0 = customers({{1, "a", "", 1}, {2, "b", "", 1}});
    const TReportDoc doc = design(
        band("masterData", "MD", 4000, text("N", 0, 0, 900, 4000, QStringLiteral("[d0.\"Name\"]")), QStringLiteral(" dataset=\"d0\"")));
    const QList<TLaidOutPage> pages = LayoutReport(doc, dataOf({plain("d0", d0.get())}));
    QCOMPARE(pages.size(), 2);
    for (const TLaidOutPage& p : pages) {
        for (const TPageItem& it : p.items) QVERIFY(it.rect.bottom() <= 2970 - 100);
        QVERIFY(texts(p).contains(QStringLiteral("（此栏高于一页，以下内容未能打印）"))); // the cut is marked
    }
}

// A master kept together with its details moves to the next page instead of breaking there;
// one that would not fit any page breaks as usual.
void TstReportLayout::keepTogether() {
    // 2700 of body: row 1 with 20 details of 100 (2160) leaves 540; row 2 with 10 details
    // (1160) does not fit there and moves whole to page 2.
    auto d0 = customers({{1, "a", "", 1}, {2, "b", "", 1}});
    QList<std::pair<int, QString>> reps;
    for (int i = 0; i < 20; ++i) reps.append({1, QStringLiteral("a%1").arg(i)});
    for (int i = 0; i < 10; ++i) reps.append({2, QStringLiteral("b%1").arg(i)});
    auto d1 = repairs(reps);
    const QString bands = band("detailData", "DD", 100, text("R", 0, 0, 900, 100, QStringLiteral("[d1.\"Reason\"]")),
                               QStringLiteral(" dataset=\"d1\" master=\"MD\""));
    TReportDataSet detail{"d1", d1.get(), "d0", "Id", "ClientId"};
    for (const bool keep : {true, false}) {
        const TReportDoc doc = design(
            band("masterData", "MD", 160, text("N", 0, 0, 900, 160, QStringLiteral("[d0.\"Name\"]")),
                 QStringLiteral(" dataset=\"d0\"") + (keep ? QStringLiteral(" keepTogether=\"1\"") : QString())) +
            bands);
        const QList<TLaidOutPage> pages = LayoutReport(doc, dataOf({plain("d0", d0.get()), detail}));
        QCOMPARE(pages.size(), 2);
        QCOMPARE(texts(pages[1]).first(), keep ? QStringLiteral("b") : QStringLiteral("b4"));
    }
}

// A growing text takes the lines it needs; what lies below it moves down, and the cells of
// its ruled row grow with it.
void TstReportLayout::growingMemo() {
    auto d0 = customers({{1, QString(200, QChar(0x7A7A)), "", 1}}); // 200 × 空
    const TReportDoc doc = design(band(
        "masterData", "MD", 120,
        text("N", 0, 0, 500, 60, QStringLiteral("[d0.\"Name\"]"), QStringLiteral(" grow=\"1\" frame=\"l t r b\"")) +
            text("Q", 500, 0, 300, 60, QStringLiteral("[d0.\"Qty\"]"), QStringLiteral(" frame=\"l t r b\"")) +
            text("B", 0, 60, 800, 60, QStringLiteral("下一行")),
        QStringLiteral(" dataset=\"d0\"")));
    const QList<TLaidOutPage> pages = LayoutReport(doc, dataOf({plain("d0", d0.get())}));
    QCOMPARE(pages.size(), 1);
    const auto& items = pages[0].items;
    const TPageItem& memo = items[0];
    QVERIFY(memo.lines.size() > 5);
    QVERIFY(memo.rect.height() > 60);
    QCOMPARE(items[1].rect.height(), memo.rect.height()); // the row's other cell
    QCOMPARE(items[2].rect.top(), memo.rect.bottom() + 1); // pushed below
    for (const QString& l : memo.lines) QVERIFY(!l.startsWith(u'，'));
}

void TstReportLayout::badFieldNamesTheObject() {
    auto d0 = customers({{1, "a", "", 1}});
    const TReportDoc doc = design(band("masterData", "MD", 60, text("Memo7", 0, 0, 900, 60, QStringLiteral("[1 + 'x']")),
                                       QStringLiteral(" dataset=\"d0\"")));
    try {
        LayoutReport(doc, dataOf({plain("d0", d0.get())}));
        QFAIL("no error");
    } catch (const AppError& e) {
        QVERIFY2(e.message().contains("Memo7"), qPrintable(e.message()));
    }
}

// The designer's preview: every failing object prints its error and the rest still prints.
void TstReportLayout::errorsAsTextInDesignerPreview() {
    auto d0 = customers({{1, "a", "", 1}, {2, "b", "", 2}});
    const TReportDoc doc = design(
        band("masterData", "MD", 60,
             text("Bad1", 0, 0, 900, 60, QStringLiteral("[1 + 'x']")) + text("Bad2", 900, 0, 500, 60, QStringLiteral("[d0.\"Name\" +]")) +
                 text("Good", 1400, 0, 400, 60, QStringLiteral("[d0.\"Name\"]")),
             QStringLiteral(" dataset=\"d0\"")));
    TReportData data = dataOf({plain("d0", d0.get())});
    QVERIFY_THROWS_EXCEPTION(AppError, LayoutReport(doc, data));
    data.errorsAsText = true;
    const QList<TLaidOutPage> pages = LayoutReport(doc, data);
    QCOMPARE(pages.size(), 1);
    const QString all = texts(pages[0]).join(u'|');
    QVERIFY2(all.contains(QStringLiteral("报表对象 Bad1")), qPrintable(all));
    QVERIFY2(all.contains(QStringLiteral("报表对象 Bad2")), qPrintable(all));
    QVERIFY2(all.contains(QStringLiteral("|a|")) && all.endsWith(QStringLiteral("|b")), qPrintable(all));
}

// Values of the runner: known names print their text, unknown names of "u" print themselves.
void TstReportLayout::userValues() {
    const TReportDoc doc = design(band("reportTitle", "RT", 60,
                                       text("A", 0, 0, 900, 60, QStringLiteral("[u_Company]|[u.\"u_Company\"]|[u.\"u_Nobody\"]|[u_Nobody]"))));
    const QList<TLaidOutPage> pages = LayoutReport(doc, dataOf({}));
    QCOMPARE(texts(pages[0]), QStringList(QStringLiteral("澄屿空调|澄屿空调|u_Nobody|u_Nobody")));
}

// A summary that no longer fits under the last row goes whole to a new page.
void TstReportLayout::summaryAtPageEnd() {
    QList<std::tuple<int, QString, QString, int>> rows;
    for (int i = 0; i < 27; ++i) rows.append({i, QStringLiteral("r%1").arg(i), "", 1});
    auto d0 = customers(rows);
    const TReportDoc doc = design(
        band("masterData", "MD", 100, text("N", 0, 0, 900, 100, QStringLiteral("[d0.\"Name\"]")), QStringLiteral(" dataset=\"d0\"")) +
        band("summary", "SU", 80, text("T", 0, 0, 900, 80, QStringLiteral("合计 [SUM(d0.\"Qty\")]"))));
    const QList<TLaidOutPage> pages = LayoutReport(doc, dataOf({plain("d0", d0.get())}));
    QCOMPARE(pages.size(), 2);
    QCOMPARE(texts(pages[0]).size(), 27);
    QCOMPARE(texts(pages[1]), QStringList(QStringLiteral("合计 27")));
}

// A growing memo of 200 lines is taller than any page: it is cut and marked, and the rows after
// it still print.
void TstReportLayout::memoTallerThanAPage() {
    QStringList memo;
    for (int i = 1; i <= 200; ++i) memo << QStringLiteral("第%1行：室外机噪音大，已紧固支架。").arg(i);
    auto d0 = customers({{1, memo.join(u'\n'), "", 1}, {2, QStringLiteral("下一位"), "", 1}});
    const TReportDoc doc = design(band("masterData", "MD", 60,
                                       text("N", 0, 0, 1900, 60, QStringLiteral("[d0.\"Name\"]"), QStringLiteral(" grow=\"1\"")),
                                       QStringLiteral(" dataset=\"d0\"")));
    const QList<TLaidOutPage> pages = LayoutReport(doc, dataOf({plain("d0", d0.get())}));
    QCOMPARE(pages.size(), 2);
    QVERIFY(texts(pages[0]).contains(QStringLiteral("（此栏高于一页，以下内容未能打印）")));
    QCOMPARE(texts(pages[1]), QStringList(QStringLiteral("下一位")));
}

QTEST_MAIN(TstReportLayout)
#include "tst_reportlayout.moc"
