// The designer's edits as document operations: arranging objects, bands in their printing
// order, fields dropped with their captions, snapping, the clipboard, and that no sequence of
// edits leaves a document the writer refuses.
#include "data/Errors.h"
#include "reports/DesignOps.h"
#include "reports/ReportExpr.h"

#include <QRandomGenerator>
#include <QTest>

namespace {

// Builds a text object with default text data at the given rectangle. Position and size are stored
// as given, with no clamping.
TReportObject text(const QString& name, int x, int y, int w, int h) {
    TReportObject o;
    o.name = name;
    o.x = x;
    o.y = y;
    o.w = w;
    o.h = h;
    o.data = TReportText{};
    return o;
}

// A page header and a master data band holding three texts of different sizes.
TReportDoc listDoc() {
    TReportDoc doc;
    TReportBand header;
    header.kind = TBandKind::PageHeader;
    header.name = QStringLiteral("PageHeader1");
    header.height = 100;
    header.objects.push_back(text(QStringLiteral("Memo1"), 0, 0, 800, 80));
    TReportBand data;
    data.kind = TBandKind::MasterData;
    data.name = QStringLiteral("MasterData1");
    data.dataset = QStringLiteral("d0");
    data.height = 300;
    // The three data texts span x 100 to 1000 and are 600 wide in total, which the distribute case
    // relies on.
    data.objects.push_back(text(QStringLiteral("Memo2"), 100, 10, 200, 60));
    data.objects.push_back(text(QStringLiteral("Memo3"), 400, 50, 300, 40));
    data.objects.push_back(text(QStringLiteral("Memo4"), 900, 120, 100, 90));
    doc.pages[0].bands = {header, data};
    return doc;
}

// Dereferences the found object without a check, so callers must name only objects that exist.
QRect rectOf(const TReportDoc& doc, const QString& name) { return ObjectRect(*FindObject(doc, name)); }

// Reads only the first page, which is the only page these documents use.
QStringList bandNames(const TReportDoc& doc) {
    QStringList out;
    for (const TReportBand& b : doc.pages[0].bands) out << b.name;
    return out;
}

} // namespace

class TestDesignOps : public QObject {
    Q_OBJECT
private slots:
    void align_data();
    void align();
    void sameSizeAndDistribute();
    void zOrder();
    void moveStaysInsideBand();
    void bandsGoWhereTheyPrint();
    void deleteBandDropsMasterLinks();
    void fieldDropOnList();
    void fieldDropElsewhere();
    void fieldNameNeedsQuoting();
    void snap_data();
    void snap();
    void clipboard();
    void pasteRefusesOtherBytes();
    void randomEditsStaySavable();
};

void TestDesignOps::align_data() {
    QTest::addColumn<int>("how");
    // Memo2 is the anchor at (100, 10, 200, 60) and never moves. Right aligns to its right edge at
    // 300, so Memo3 (width 300) goes to x 0 and Memo4 (width 100) to x 200. Bottom aligns to y 70,
    // so Memo3 (height 40) goes to 30 and Memo4 (height 90) to -20. Alignment does not clamp to
    // the band.
    QTest::addColumn<QList<QRect>>("expected"); // Memo2, Memo3, Memo4 afterwards
    QTest::newRow("left") << int(TAlign::Left)
                          << QList<QRect>{{100, 10, 200, 60}, {100, 50, 300, 40}, {100, 120, 100, 90}};
    QTest::newRow("right") << int(TAlign::Right)
                           << QList<QRect>{{100, 10, 200, 60}, {0, 50, 300, 40}, {200, 120, 100, 90}};
    QTest::newRow("top") << int(TAlign::Top)
                         << QList<QRect>{{100, 10, 200, 60}, {400, 10, 300, 40}, {900, 10, 100, 90}};
    QTest::newRow("bottom") << int(TAlign::Bottom)
                            << QList<QRect>{{100, 10, 200, 60}, {400, 30, 300, 40}, {900, -20, 100, 90}};
    QTest::newRow("centre") << int(TAlign::HCenter)
                            << QList<QRect>{{100, 10, 200, 60}, {50, 50, 300, 40}, {150, 120, 100, 90}};
    QTest::newRow("middle") << int(TAlign::VCenter)
                            << QList<QRect>{{100, 10, 200, 60}, {400, 20, 300, 40}, {900, -5, 100, 90}};
}

void TestDesignOps::align() {
    QFETCH(int, how);
    QFETCH(QList<QRect>, expected);
    TReportDoc doc = listDoc();
    // The first named is the anchor, whatever the order on the page.
    AlignObjects(doc, {QStringLiteral("Memo2"), QStringLiteral("Memo3"), QStringLiteral("Memo4")}, TAlign(how));
    QCOMPARE(rectOf(doc, QStringLiteral("Memo2")), expected[0]);
    QCOMPARE(rectOf(doc, QStringLiteral("Memo3")), expected[1]);
    QCOMPARE(rectOf(doc, QStringLiteral("Memo4")), expected[2]);
}

void TestDesignOps::sameSizeAndDistribute() {
    TReportDoc doc = listDoc();
    const QStringList all{QStringLiteral("Memo3"), QStringLiteral("Memo2"), QStringLiteral("Memo4")};
    // Memo3 is named first, and every object ends up 300 x 40, so the first name sets the size
    // whatever the objects' order on the page.
    SameWidth(doc, all);
    SameHeight(doc, all);
    for (const QString& n : all) QCOMPARE(rectOf(doc, n).size(), QSize(300, 40));

    doc = listDoc();
    // Outermost stay; 100..1000 holds 600 of objects, so the two gaps are 150 each.
    Distribute(doc, all, Qt::Horizontal);
    // Memo3 is named first but lands in the middle, so the objects are spaced in page order, not
    // list order. The trace is 100 + 200 + 150 = 450 for Memo3 and 450 + 300 + 150 = 900 for
    // Memo4.
    QCOMPARE(rectOf(doc, QStringLiteral("Memo2")).x(), 100);
    QCOMPARE(rectOf(doc, QStringLiteral("Memo3")).x(), 450);
    QCOMPARE(rectOf(doc, QStringLiteral("Memo4")).x(), 900);
    // An odd remainder goes to the first gaps, never moving the last object.
    doc = listDoc();
    LocateObject(doc, QStringLiteral("Memo4")).object->x = 901;
    // With Memo4 at 901 the span is 901 and the free space 301, so the gaps are 151 and 150. Memo3
    // lands at 100 + 200 + 151 = 451.
    Distribute(doc, all, Qt::Horizontal);
    QCOMPARE(rectOf(doc, QStringLiteral("Memo3")).x(), 451);
    QCOMPARE(rectOf(doc, QStringLiteral("Memo4")).x(), 901);
    // Two objects have nothing to distribute.
    doc = listDoc();
    Distribute(doc, all.mid(0, 2), Qt::Vertical);
    // The whole document must compare equal to a fresh one, so even the untouched objects are
    // checked.
    QCOMPARE(doc, listDoc());
}

void TestDesignOps::zOrder() {
    TReportDoc doc = listDoc();
    // The band's object list is the stacking order, and a later entry is drawn over an earlier
    // one.
    auto order = [&doc] {
        QStringList out;
        for (const TReportObject& o : FindBand(doc, QStringLiteral("MasterData1"))->objects) out << o.name;
        return out.join(u',');
    };
    BringToFront(doc, {QStringLiteral("Memo3"), QStringLiteral("Memo2")});
    // Memo2 ends before Memo3 although Memo3 was named first, so moved objects keep their existing
    // relative order.
    QCOMPARE(order(), QStringLiteral("Memo4,Memo2,Memo3"));
    SendToBack(doc, {QStringLiteral("Memo3")});
    QCOMPARE(order(), QStringLiteral("Memo3,Memo4,Memo2"));
}

void TestDesignOps::moveStaysInsideBand() {
    TReportDoc doc = listDoc();
    MoveObjects(doc, {QStringLiteral("Memo2")}, -500, -500);
    // Memo2 started at (100, 10), and a move of -500 is clamped so its top-left stays at the
    // band's origin.
    QCOMPARE(rectOf(doc, QStringLiteral("Memo2")).topLeft(), QPoint(0, 0));
    // A line drawn up and to the left keeps its far end inside too.
    TReportObject line;
    line.name = QStringLiteral("Line1");
    line.x = 300;
    line.y = 200;
    line.w = -250;
    // The line runs from (300, 200) up and left to (50, 50). A move of -100 would put that far end
    // at (-50, -50), so the move is clamped to -50 instead.
    line.h = -150;
    line.data = TReportLine{};
    FindBand(doc, QStringLiteral("MasterData1"))->objects.push_back(line);
    MoveObjects(doc, {QStringLiteral("Line1")}, -100, -100);
    QCOMPARE(rectOf(doc, QStringLiteral("Line1")), QRect(0, 0, 250, 150));
    // The stored width stays negative, so clamping keeps the line's direction while its bounding
    // rectangle is normalised.
    QCOMPARE(FindObject(doc, QStringLiteral("Line1"))->w, -250);
    ResizeObjects(doc, {QStringLiteral("Memo3")}, -1000, 5);
    // The width is clamped at 0 rather than going negative, while the height change of +5 applies
    // in full: 40 + 5 = 45.
    QCOMPARE(rectOf(doc, QStringLiteral("Memo3")).size(), QSize(0, 45));
}

void TestDesignOps::bandsGoWhereTheyPrint() {
    TReportDoc doc = listDoc();
    const QString footer = AddBand(doc, TBandKind::PageFooter);
    const QString title = AddBand(doc, TBandKind::ReportTitle);
    const QString detail = AddBand(doc, TBandKind::DetailData, QStringLiteral("d1"));
    const QString columns = AddBand(doc, TBandKind::ColumnHeader);
    // The bands are added in a scattered order but end up in printing order around the existing
    // two.
    QCOMPARE(bandNames(doc), (QStringList{title, QStringLiteral("PageHeader1"), columns, QStringLiteral("MasterData1"), detail, footer}));
    // Added bands are named after their kind, followed by a number.
    QCOMPARE(title, QStringLiteral("ReportTitle1"));
    // A new detail band gets the existing master data band as its master without being told.
    QCOMPARE(FindBand(doc, detail)->master, QStringLiteral("MasterData1"));
    QCOMPARE(FindBand(doc, detail)->dataset, QStringLiteral("d1"));
    // The saved bytes must read back equal to the document.
    QCOMPARE(LoadReport(SaveReport(doc)), doc);
}

void TestDesignOps::deleteBandDropsMasterLinks() {
    TReportDoc doc = listDoc();
    const QString detail = AddBand(doc, TBandKind::DetailData, QStringLiteral("d1"));
    DeleteBand(doc, QStringLiteral("MasterData1"));
    QVERIFY(!FindBand(doc, QStringLiteral("MasterData1")));
    QVERIFY(!FindObject(doc, QStringLiteral("Memo2")));
    // Deleting a band removes its objects and clears every master link that pointed at it.
    QVERIFY(FindBand(doc, detail)->master.isEmpty());
    QCOMPARE(LoadReport(SaveReport(doc)), doc); // the writer would refuse a dangling master
}

void TestDesignOps::fieldDropOnList() {
    TReportDoc doc = listDoc();
    // The call returns the field's name first and then its caption's name.
    const QStringList made = AddFieldObject(doc, QStringLiteral("MasterData1"), 1200, 25, QStringLiteral("d0"),
                                            {QStringLiteral("Tel"), QStringLiteral("电话"), 15});
    QCOMPARE(made.size(), 2);
    const TObjectPlace field = LocateObject(doc, made[0]);
    QCOMPARE(field.band->name, QStringLiteral("MasterData1"));
    QCOMPARE(QPoint(field.object->x, field.object->y), QPoint(1200, 25));
    // The field becomes a bracketed expression, with the data set and the quoted field name.
    QCOMPARE(std::get<TReportText>(field.object->data).text, QStringLiteral("[d0.\"Tel\"]"));
    // Styled like the band's last text: its height.
    QCOMPARE(field.object->h, 90);
    // The caption went into a column header made for it, above the data, at the same x and width.
    const TObjectPlace caption = LocateObject(doc, made[1]);
    QCOMPARE(caption.band->kind, TBandKind::ColumnHeader);
    // Index 1 places the new header after PageHeader1 and before MasterData1.
    QCOMPARE(bandNames(doc).indexOf(caption.band->name), 1);
    QCOMPARE(std::get<TReportText>(caption.object->data).text, QStringLiteral("电话"));
    QCOMPARE(caption.object->x, field.object->x);
    QCOMPARE(caption.object->w, field.object->w);
    QVERIFY(caption.object->y + caption.object->h <= caption.band->height);
    // Dropped into a gap of the row, it ends where the next cell starts.
    const QStringList between = AddFieldObject(doc, QStringLiteral("MasterData1"), 720, 130, QStringLiteral("d0"),
                                               {QStringLiteral("Zip"), QStringLiteral("邮编"), 50});
    // The drop at y 130 is within Memo4's rows 120 to 210, and Memo4 starts at x 900, so the new
    // width is 180.
    QCOMPARE(FindObject(doc, between[0])->w, 900 - 720);
    // A second field uses the same header.
    AddFieldObject(doc, QStringLiteral("MasterData1"), 0, 0, QStringLiteral("d0"), {QStringLiteral("Name"), QStringLiteral("[名称]"), 0});
    int headers = 0;
    for (const TReportBand& b : doc.pages[0].bands) headers += b.kind == TBandKind::ColumnHeader;
    QCOMPARE(headers, 1);
    QCOMPARE(LoadReport(SaveReport(doc)), doc);
    // A caption with brackets prints as written.
    const TReportBand* header = FindBand(doc, caption.band->name);
    const TTextTemplate t = ParseTemplate(std::get<TReportText>(header->objects.back().data).text);
    QCOMPARE(int(t.parts.size()), 1);
    // The stored caption is parsed as a template, so the brackets must survive as one literal part
    // rather than turning into an expression.
    QCOMPARE(t.parts[0].literal, QStringLiteral("[名称]"));
}

void TestDesignOps::fieldDropElsewhere() {
    TReportDoc doc = listDoc();
    const QStringList made = AddFieldObject(doc, QStringLiteral("PageHeader1"), 10, 20, QStringLiteral("d0"),
                                            {QStringLiteral("Name"), QStringLiteral("用户名称"), 20});
    // The drop lands in a band without a data set.
    QCOMPARE(made.size(), 1); // no list, no caption
    QCOMPARE(FindBand(doc, QStringLiteral("PageHeader1"))->height, 100);
    // Dropped low, the band grows to hold it.
    AddFieldObject(doc, QStringLiteral("PageHeader1"), 10, 90, QStringLiteral("d0"), {QStringLiteral("Tel"), QStringLiteral("电话"), 20});
    // Memo1, the header's last text, is 80 high, so the new object fills y 90 to 170, and the band
    // grows from 100 to that bottom edge.
    QCOMPARE(FindBand(doc, QStringLiteral("PageHeader1"))->height, 90 + 80);
    const QString value = AddValueObject(doc, QStringLiteral("PageHeader1"), 0, 0, QStringLiteral("u_Tel"));
    // A value object holds the bare variable name in brackets, with no data set before it.
    QCOMPARE(std::get<TReportText>(FindObject(doc, value)->data).text, QStringLiteral("[u_Tel]"));
    // Naming a band that does not exist raises AppError.
    QVERIFY_THROWS_EXCEPTION(AppError, AddFieldObject(doc, QStringLiteral("Nope"), 0, 0, QStringLiteral("d0"), {}));
}

void TestDesignOps::fieldNameNeedsQuoting() {
    // The name holds both a quote and a closing bracket. FieldExpression must escape them so the
    // parser returns one field expression with the exact name and data set.
    const QString expr = FieldExpression(QStringLiteral("d1"), QStringLiteral("a\"b]c"));
    const TTextTemplate t = ParseTemplate(expr);
    QCOMPARE(int(t.parts.size()), 1);
    QVERIFY(t.parts[0].expr);
    QCOMPARE(t.parts[0].expr->kind, TExprKind::Field);
    QCOMPARE(t.parts[0].expr->name, QStringLiteral("a\"b]c"));
    QCOMPARE(t.parts[0].expr->dataset, QStringLiteral("d1"));
}

void TestDesignOps::snap_data() {
    QTest::addColumn<QRect>("moving");
    QTest::addColumn<QPoint>("shift");
    QTest::addColumn<int>("guides");
    // Another object at (500, 100, 200, 60); the band is 2000 x 400; grid 25, tolerance 8.
    QTest::newRow("grid") << QRect(213, 237, 100, 50) << QPoint(12, -12) << 0;
    // Here the left edge 495 meets the other object's left edge at 500, while y still snaps to the
    // grid: 236 goes to 225.
    QTest::newRow("left edge") << QRect(495, 236, 100, 50) << QPoint(5, -11) << 1;
    QTest::newRow("right to left") << QRect(303, 236, 200, 50) << QPoint(-3, -11) << 1;
    QTest::newRow("tops") << QRect(1203, 103, 100, 60) << QPoint(-3, -3) << 1;
    // The moving rectangle's centre is 547 + 55 = 602, which meets the other object's centre at
    // 600.
    QTest::newRow("centres") << QRect(547, 300, 110, 40) << QPoint(-2, 0) << 1;
    // The right edge 1998 meets the band's edge at 2000, and the bottom 405 meets 400, so one
    // shift draws guides on two sides.
    QTest::newRow("band edge") << QRect(1898, 355, 100, 50) << QPoint(2, -5) << 2;
}

void TestDesignOps::snap() {
    QFETCH(QRect, moving);
    QFETCH(QPoint, shift);
    QFETCH(int, guides);
    const TSnapResult r = SnapRect(moving, {QRect(500, 100, 200, 60)}, QRect(0, 0, 2000, 400), 25, 8);
    QCOMPARE(QPoint(r.dx, r.dy), shift);
    // Only a minimum number of guides is checked, so extra guides from coinciding snaps still
    // pass.
    QVERIFY(r.guides.size() >= guides);
    const TSnapResult off = SnapRect(moving, {}, QRect(0, 0, 2000, 400), 0, 0);
    // With no grid, no tolerance and no other objects, nothing may move.
    QCOMPARE(QPoint(off.dx, off.dy), QPoint(0, 0));
}

void TestDesignOps::clipboard() {
    TReportDoc doc = listDoc();
    const QByteArray clip = CopyObjects(doc, {QStringLiteral("Memo2"), QStringLiteral("Memo4")});
    // Into the same design: new names, offset.
    const QStringList same = PasteObjects(doc, QStringLiteral("PageHeader1"), clip, 50, 50);
    // Memo5 and Memo6 are the next free numbers after Memo4 in the same design.
    QCOMPARE(same, (QStringList{QStringLiteral("Memo5"), QStringLiteral("Memo6")}));
    // Memo2 at (100, 10) is pasted with an offset of 50, which gives (150, 60). Its size is
    // unchanged.
    QCOMPARE(rectOf(doc, QStringLiteral("Memo5")), QRect(150, 60, 200, 60));
    QCOMPARE(LoadReport(SaveReport(doc)), doc);
    // Into another design: the names are free there and kept.
    TReportDoc other;
    // In an empty design the first summary band gets the name Summary1.
    AddBand(other, TBandKind::Summary);
    const QStringList there = PasteObjects(other, QStringLiteral("Summary1"), clip, 0, 0);
    QCOMPARE(there, (QStringList{QStringLiteral("Memo2"), QStringLiteral("Memo4")}));
    // Pasting at offset 0 into a design where the names are free gives an object equal in every
    // field to the copied one.
    QCOMPARE(*FindObject(other, QStringLiteral("Memo4")), *FindObject(listDoc(), QStringLiteral("Memo4")));
}

void TestDesignOps::pasteRefusesOtherBytes() {
    TReportDoc doc = listDoc();
    // Bytes that CopyObjects did not make raise AppError, and the document must stay equal to a
    // fresh one.
    QVERIFY_THROWS_EXCEPTION(AppError, PasteObjects(doc, QStringLiteral("MasterData1"), QByteArray("<html/>"), 0, 0));
    QCOMPARE(doc, listDoc());
}

void TestDesignOps::randomEditsStaySavable() {
    // Whatever order the designer's edits come in, the writer takes the result and the reader
    // gives it back equal: no duplicate names, no dangling masters, no sizes out of range.
    QRandomGenerator rng(20261213);
    TReportDoc doc = listDoc();
    const QList<TBandKind> kinds = AllBandKinds();
    for (int step = 0; step < 250; ++step) {
        const QStringList objects = AllObjects(doc);
        QStringList some;
        // Each object is picked with one chance in three, so a step may act on none of them.
        for (const QString& n : objects)
            if (rng.bounded(3) == 0) some << n;
        QStringList bands;
        for (const TReportBand& b : doc.pages[0].bands) bands << b.name;
        const QString band = bands.isEmpty() ? QString() : bands[rng.bounded(int(bands.size()))];
        // bounded(12) draws 0 to 11, one value for each case below.
        const int op = rng.bounded(12);
        switch (op) {
        case 0: MoveObjects(doc, some, rng.bounded(-300, 300), rng.bounded(-300, 300)); break;
        case 1: ResizeObjects(doc, some, rng.bounded(-300, 300), rng.bounded(-300, 300)); break;
        case 2: AlignObjects(doc, some, TAlign(rng.bounded(6))); break;
        case 3: Distribute(doc, some, rng.bounded(2) ? Qt::Horizontal : Qt::Vertical); break;
        case 4: rng.bounded(2) ? BringToFront(doc, some) : SendToBack(doc, some); break;
        case 5: DeleteObjects(doc, some.mid(0, 1)); break;
        case 6: AddBand(doc, kinds[rng.bounded(int(kinds.size()))], QStringLiteral("d0")); break;
        // This case deletes the chosen band only on one draw in three.
        case 7: if (!band.isEmpty() && rng.bounded(3) == 0) DeleteBand(doc, band); break;
        case 8: if (!band.isEmpty()) AddObject(doc, band, TReportObject::Kind(rng.bounded(5)), QRect(rng.bounded(2000), rng.bounded(300), rng.bounded(500), rng.bounded(200))); break;
        case 9: if (!band.isEmpty()) AddFieldObject(doc, band, rng.bounded(2000), rng.bounded(300), QStringLiteral("d0"), {QStringLiteral("Name"), QStringLiteral("用户名称"), 20}); break;
        // Copying and pasting within the same design exercises the renaming of pasted objects on
        // every such step.
        case 10: if (!band.isEmpty()) PasteObjects(doc, band, CopyObjects(doc, some), 50, 50); break;
        case 11: if (!band.isEmpty()) MoveToBand(doc, some, band); break;
        }
        QByteArray bytes;
        try {
            bytes = SaveReport(doc);
        } catch (const AppError& e) {
            // An AppError from the writer becomes a failure that names the step, the operation and
            // the message.
            QFAIL(qPrintable(QStringLiteral("step %1 (op %2): %3").arg(step).arg(op).arg(e.message())));
        }
        // Comparing after every step ties any difference to the edit that caused it.
        QCOMPARE(LoadReport(bytes), doc);
    }
}

QTEST_MAIN(TestDesignOps)
#include "tst_designops.moc"
