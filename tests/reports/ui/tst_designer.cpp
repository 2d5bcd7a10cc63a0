// The report designer with real widgets: dropping a field, moving with snapping, aligning, the
// keyboard, zoom leaving the document alone, undo and redo back to the exact bytes, saving into
// the report's row or a file on both engines, a damaged design, autosave and its restore offer,
// the close question, windows that stay on top, and an expression error in the preview.
#include "admin/Operator.h"
#include "data/MemDataSet.h"
#include "reports/DesignOps.h"
#include "reports/ui/DesignCanvas.h"
#include "reports/ui/Designer.h"
#include "reports/ui/Preview.h"
#include "reports/ui/PropEditor.h"
#include "reports/ui/Report.h"
#include "support/FakeUi.h"
#include "support/Modal.h"
#include "support/OperatorScope.h"
#include "support/TestDb.h"
#include "support/Widgets.h"

#include <QAction>
#include <QDoubleSpinBox>
#include <QFile>
#include <QMimeData>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUndoStack>

namespace {

// Coordinates are in 0.1 mm. Tests rely on Memo2 at (100,10) w200, Memo3 at (400,100) w300 and
// Memo4 at (900,200) w150 h60, all in a master band 300 high. Several tests compare saved
// documents with these bytes, so the text must match exactly what SaveReport writes.
const QByteArray kDesign =
    "<report format=\"corvane-report\" version=\"1\" units=\"0.1mm\">\n"
    "  <page>\n"
    "    <band kind=\"pageHeader\" name=\"PageHeader1\" height=\"200\">\n"
    "      <text name=\"Memo1\" w=\"1000\" h=\"80\">[u_Company]</text>\n"
    "    </band>\n"
    "    <band kind=\"masterData\" name=\"MasterData1\" dataset=\"d0\" height=\"300\">\n"
    "      <text name=\"Memo2\" x=\"100\" y=\"10\" w=\"200\" h=\"60\">[d0.\"Name\"]</text>\n"
    "      <text name=\"Memo3\" x=\"400\" y=\"100\" w=\"300\" h=\"60\">[d0.\"Tel\"]</text>\n"
    "      <text name=\"Memo4\" x=\"900\" y=\"200\" w=\"150\" h=\"60\">[d0.\"Id\"]</text>\n"
    "    </band>\n"
    "  </page>\n"
    "</report>\n";

// A single customer row. The captions matter: dropping Tel must produce a column header reading
// 电话.
std::unique_ptr<MemDataSet> customers() {
    auto ds = std::make_unique<MemDataSet>();
    ds->addField(FieldKind::Variant, QStringLiteral("Id"), QStringLiteral("用户编码"));
    ds->addField(FieldKind::Variant, QStringLiteral("Name"), QStringLiteral("用户名称"));
    ds->addField(FieldKind::Variant, QStringLiteral("Tel"), QStringLiteral("电话"));
    // Rows are loaded between beginLoad and endLoad. loadVariant's first argument is the field's
    // index in the order added above: 0 Id, 1 Name, 2 Tel.
    ds->beginLoad();
    ds->appendLoadRow();
    ds->loadVariant(0, 1);
    ds->loadVariant(1, QStringLiteral("张三"));
    ds->loadVariant(2, QStringLiteral("5551234"));
    ds->endLoad();
    return ds;
}

// Documents are compared through their saved bytes, so any difference that SaveReport writes out
// is caught.
QByteArray bytesOf(const TReportDoc& doc) { return SaveReport(doc); }

// Counts the report table's rows from the single column of the opened set.
int reportRows(TDatabase& db) {
    TRecordSet rs;
    rs.setDatabase(&db);
    rs.OpenSql(QStringLiteral("select count(*) from report"));
    return rs.DataSet()->field(0)->asInteger();
}

// A designer window over design 1 with d0 = three customers' fields; shown, not modal.
struct Designer {
    // Declared first so it is built first and destroyed last, after the window and the report that
    // hold its raw pointer.
    std::unique_ptr<MemDataSet> d0 = customers();
    TReport rep;
    std::unique_ptr<TReportDesignerFrm> frm;
    // Adds report 客户清单 in group 0 and writes the design as id 1 unless an empty design is passed.
    // It then registers d0 and opens the window.
    explicit Designer(const QByteArray& design = kDesign) {
        rep.AddReport(QStringLiteral("客户清单"), 0);
        if (!design.isEmpty()) rep.WriteDesign(1, design);
        rep.AddDataSets({d0.get()});
        open();
    }
    void open() {
        // The window is built from the bytes read back from the store, not from kDesign itself, so
        // every test starts from a round trip through the database.
        frm = std::make_unique<TReportDesignerFrm>(nullptr, &rep, LoadReport(rep.LoadDesign(1)), QStringLiteral("客户清单"));
        frm->show();
        QVERIFY(QTest::qWaitForWindowExposed(frm.get()));
        // Pending events run before SetZoom so the zoom set below is the one in force. Zoom
        // 254/dpi makes one logical pixel 0.1 mm; at 96 dpi that is 254/96 ≈ 2.65.
        QCoreApplication::processEvents(); // the first fit to the paper's width
        // One screen pixel is one 0.1 mm, so points below are exact.
        frm->View1->SetZoom(254.0 / frm->View1->logicalDpiX());
    }
    TDesignView* view() const { return frm->View1; }
    // The viewport point of a point in a band (0.1 mm from the band's top left).
    QPoint at(const QString& band, int x, int y) const {
        // The band's scene area starts at its top-left corner in 0.1 mm. The offset is added in
        // scene units and then mapped to viewport pixels.
        const TBandGeom* g = view()->Geometry().band(band);
        return view()->mapFromScene(g->area.topLeft() + QPointF(x, y));
    }
    // The centre of the object's scene rectangle, used as the point to grab or click the object.
    QPoint centreOf(const QString& object) const { return view()->mapFromScene(view()->SceneRectOf(object).center()); }
    // Dereferences without checking, so the name must exist in the current document.
    const TReportObject& object(const QString& name) const { return *FindObject(frm->Doc(), name); }
};

void sendMouse(QWidget* w, QEvent::Type type, const QPoint& at, Qt::MouseButtons buttons,
               Qt::KeyboardModifiers mods = Qt::NoModifier) {
    // Moves carry no triggering button; press and release use the left one. The buttons argument
    // is the set held at the time.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)), button, buttons, mods);
    QApplication::sendEvent(w, &e);
}

// A press, a drag in steps, and a release, as the user moves the mouse.
void drag(QWidget* w, const QPoint& from, const QPoint& to, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    // The press is followed by four moves at quarter points and a release at the exact end. For
    // (137,-61) the moves land at (34,-15), (68,-30), (102,-46) and (137,-61).
    sendMouse(w, QEvent::MouseButtonPress, from, Qt::LeftButton, mods);
    for (int i = 1; i <= 4; ++i) sendMouse(w, QEvent::MouseMove, from + (to - from) * i / 4, Qt::LeftButton, mods);
    sendMouse(w, QEvent::MouseButtonRelease, to, Qt::NoButton, mods);
}

// The payload is "set\nfield". An empty set part, as in "\nu_Tel", asks for a value object. Enter,
// move and drop are sent in the order a real drag delivers them, all sharing the one mime object
// on the stack.
void dropField(QWidget* viewport, const QPoint& at, const QByteArray& what) {
    QMimeData mime;
    mime.setData(QLatin1String(kDesignFieldMime), what);
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &drop);
}

// Finds a designer action by its object name.
QAction* act(QWidget* frm, const char* name) { return child<QAction>(frm, QLatin1String(name)); }

} // namespace

// Every parameterised test runs once per engine. Each starts with OPEN_DB, which provides the db
// used by reportRows, and a FakeUi that records message boxes and supplies queued answers.
class TstDesigner : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();

    void fieldDropLandsAtPoint_data() { addEngineRows(); }
    void fieldDropLandsAtPoint();
    void moveSnapsToGrid_data() { addEngineRows(); }
    void moveSnapsToGrid();
    void bandEdgeAndCells_data() { addEngineRows(); }
    void bandEdgeAndCells();
    void alignThree_data() { addEngineRows(); }
    void alignThree();
    void keyboard_data() { addEngineRows(); }
    void keyboard();
    void zoomLeavesDocument_data() { addEngineRows(); }
    void zoomLeavesDocument();
    void undoRedoExactBytes_data() { addEngineRows(); }
    void undoRedoExactBytes();
    void propertyEditIsUndoable_data() { addEngineRows(); }
    void propertyEditIsUndoable();
    void saveUpdatesOrInserts_data() { addEngineRows(); }
    void saveUpdatesOrInserts();
    void openFileKeepsId_data() { addEngineRows(); }
    void openFileKeepsId();
    void saveAsLeavesDatabase_data() { addEngineRows(); }
    void saveAsLeavesDatabase();
    void damagedDesignOpensNothing_data() { addEngineRows(); }
    void damagedDesignOpensNothing();
    void autosaveAndRestore_data() { addEngineRows(); }
    void autosaveAndRestore();
    void closeAsksToSave_data() { addEngineRows(); }
    void closeAsksToSave();
    void stayOnTopPausedWhileOpen_data() { addEngineRows(); }
    void stayOnTopPausedWhileOpen();
    void expressionErrorShownNotFatal_data() { addEngineRows(); }
    void expressionErrorShownNotFatal();

private:
    // Lives for the whole run, so every test's autosave lands in the same scratch folder.
    QTemporaryDir home_;
};

void TstDesigner::initTestCase() {
    // Autosaves go to the user's data folder: a scratch one here.
    QVERIFY(home_.isValid());
    // Set before any designer is made, so autosave paths resolve under the scratch folder.
    qputenv("XDG_DATA_HOME", home_.path().toUtf8());
}

void TstDesigner::fieldDropLandsAtPoint() {
    OPEN_DB();
    FakeUi ui;
    Designer d;
    // The drop at (1212,40) snaps to the 25-unit grid: 1212 / 25 = 48.48 becomes 48 × 25 = 1200,
    // and 40 / 25 = 1.6 becomes 2 × 25 = 50.
    dropField(d.view()->viewport(), d.at(QStringLiteral("MasterData1"), 1212, 40), "d0\nTel");
    const QStringList sel = d.frm->Selection();
    QCOMPARE(sel.size(), 1);
    const TReportObject& o = d.object(sel.first());
    QCOMPARE(BandOf(d.frm->Doc(), o.name), QStringLiteral("MasterData1"));
    QCOMPARE(std::get<TReportText>(o.data).text, QStringLiteral("[d0.\"Tel\"]"));
    QCOMPARE(QPoint(o.x, o.y), QPoint(1200, 50)); // the drop point on the 2.5 mm grid
    // Its caption in the column header made above the list.
    bool captioned = false;
    // The caption must sit in a column-header band at the same x as the field, 1200.
    for (const TReportBand& b : d.frm->Doc().pages[0].bands)
        if (b.kind == TBandKind::ColumnHeader)
            for (const TReportObject& c : b.objects)
                captioned = captioned || (std::get<TReportText>(c.data).text == QStringLiteral("电话") && c.x == 1200);
    QVERIFY(captioned);
    QVERIFY(d.frm->IsModified());
    // A value dropped on the page header: [u_Tel].
    dropField(d.view()->viewport(), d.at(QStringLiteral("PageHeader1"), 1100, 100), "\nu_Tel");
    QCOMPARE(std::get<TReportText>(d.object(d.frm->Selection().first()).data).text, QStringLiteral("[u_Tel]"));
    // Nowhere near a band: nothing.
    const QByteArray before = bytesOf(d.frm->Doc());
    // Scene point (-150,-150) is outside every band, so the saved bytes must not change.
    dropField(d.view()->viewport(), d.view()->mapFromScene(QPointF(-150, -150)), "d0\nName");
    QCOMPARE(bytesOf(d.frm->Doc()), before);
}

void TstDesigner::moveSnapsToGrid() {
    OPEN_DB();
    FakeUi ui;
    Designer d;
    // At this zoom the drag of (137,-61) pixels is 137 and -61 units. Memo4 moves from (900,200)
    // toward (1037,139). Each coordinate must land on a multiple of 25 within half a grid step, so
    // 1025 or 1050 and 125 or 150 are accepted.
    const QPoint from = d.centreOf(QStringLiteral("Memo4"));
    drag(d.view()->viewport(), from, from + QPoint(137, -61));
    const TReportObject o = d.object(QStringLiteral("Memo4"));
    QCOMPARE(o.x % 25, 0);
    QCOMPARE(o.y % 25, 0);
    QVERIFY(std::abs(o.x - 1037) <= 13);
    QVERIFY(std::abs(o.y - 139) <= 13);
    // With Alt the object goes exactly where the mouse put it.
    const QPoint again = d.centreOf(QStringLiteral("Memo4"));
    // Alt turns snapping off, so a 7-by-3 pixel drag moves exactly 7 and 3 units.
    drag(d.view()->viewport(), again, again + QPoint(7, 3), Qt::AltModifier);
    QCOMPARE(QPoint(d.object(QStringLiteral("Memo4")).x, d.object(QStringLiteral("Memo4")).y), QPoint(o.x + 7, o.y + 3));
    // Dragged onto the page header, the object goes there.
    const QPoint head = d.at(QStringLiteral("PageHeader1"), 1500, 100);
    drag(d.view()->viewport(), d.centreOf(QStringLiteral("Memo4")), head);
    QCOMPARE(BandOf(d.frm->Doc(), QStringLiteral("Memo4")), QStringLiteral("PageHeader1"));
    // One undo step per completed drag: the snapped move, the Alt move and the move into the
    // header.
    QCOMPARE(d.frm->UndoStack()->count(), 3);
    // Near another object's edge the guide shows while dragging, the object lines up, and the
    // guide goes with the release.
    QWidget* vp = d.view()->viewport();
    // Dragging Memo2 right by 297 takes its left edge from 100 to 397, three units from Memo3's
    // left edge at 400. The guide must appear during the drag and be gone after the release.
    const QPoint memo2 = d.centreOf(QStringLiteral("Memo2"));
    sendMouse(vp, QEvent::MouseButtonPress, memo2, Qt::LeftButton);
    sendMouse(vp, QEvent::MouseMove, memo2 + QPoint(150, 0), Qt::LeftButton);
    sendMouse(vp, QEvent::MouseMove, memo2 + QPoint(297, 0), Qt::LeftButton);
    QVERIFY(!d.view()->Guides().isEmpty());
    sendMouse(vp, QEvent::MouseButtonRelease, memo2 + QPoint(297, 0), Qt::NoButton);
    QVERIFY(d.view()->Guides().isEmpty());
    QCOMPARE(d.object(QStringLiteral("Memo2")).x, d.object(QStringLiteral("Memo3")).x);
}

void TstDesigner::bandEdgeAndCells() {
    OPEN_DB();
    FakeUi ui;
    Designer d;
    // A cell reaching the band's lower edge, as the cells of a ruled list do.
    d.frm->Edit(QStringLiteral("高"), [](TReportDoc& doc) {
        // Memo4's bottom becomes 200 + 100 = 300, the band's height, so the cell touches the lower
        // edge.
        LocateObject(doc, QStringLiteral("Memo4")).object->h = 100;
        return QStringList();
    });
    QWidget* vp = d.view()->viewport();
    // A press at y 299 inside Memo4, with x 950 between 900 and 1050, must grab the cell rather
    // than the band edge. The band keeps 300 and the cell rises 50, from 200 to 150.
    const QPoint inCell = d.at(QStringLiteral("MasterData1"), 950, 299);
    drag(vp, inCell, inCell + QPoint(0, -50));
    QCOMPARE(FindBand(d.frm->Doc(), QStringLiteral("MasterData1"))->height, 300);
    QCOMPARE(d.object(QStringLiteral("Memo4")).y, 150);
    // Just under the edge the band's height follows the mouse, on the grid.
    const QPoint edge = d.at(QStringLiteral("MasterData1"), 1500, 302);
    drag(vp, edge, edge + QPoint(0, 40));
    QCOMPARE(FindBand(d.frm->Doc(), QStringLiteral("MasterData1"))->height, 350);
    d.frm->UndoStack()->undo();
    QCOMPARE(FindBand(d.frm->Doc(), QStringLiteral("MasterData1"))->height, 300);
}

void TstDesigner::alignThree() {
    OPEN_DB();
    FakeUi ui;
    Designer d;
    // Ctrl+click adds to the selection; the first chosen is the anchor.
    QTest::mouseClick(d.view()->viewport(), Qt::LeftButton, Qt::NoModifier, d.centreOf(QStringLiteral("Memo3")));
    // Memo3 was clicked first, so it is the anchor; Memo2 and Memo4 align to its x 400 and y 100.
    QTest::mouseClick(d.view()->viewport(), Qt::LeftButton, Qt::ControlModifier, d.centreOf(QStringLiteral("Memo2")));
    QTest::mouseClick(d.view()->viewport(), Qt::LeftButton, Qt::ControlModifier, d.centreOf(QStringLiteral("Memo4")));
    QCOMPARE(d.frm->Selection(), (QStringList{QStringLiteral("Memo3"), QStringLiteral("Memo2"), QStringLiteral("Memo4")}));
    act(d.frm.get(), "actAlignLeft1")->trigger();
    for (const char* n : {"Memo2", "Memo3", "Memo4"}) QCOMPARE(d.object(QLatin1String(n)).x, 400);
    act(d.frm.get(), "actAlignTop1")->trigger();
    for (const char* n : {"Memo2", "Memo3", "Memo4"}) QCOMPARE(d.object(QLatin1String(n)).y, 100);
    // Each alignment is one undo step, so a single undo reverts only the top alignment and Memo2
    // returns to y 10.
    QCOMPARE(d.frm->UndoStack()->count(), 2);
    d.frm->UndoStack()->undo();
    QCOMPARE(d.object(QStringLiteral("Memo2")).y, 10);
}

void TstDesigner::keyboard() {
    OPEN_DB();
    FakeUi ui;
    Designer d;
    QWidget* v = d.view();
    v->setFocus();
    QTest::keyClick(v, Qt::Key_A, Qt::ControlModifier);
    // Ctrl+A selects across bands: Memo1 in the header and Memo2 to Memo4 in the master band.
    QCOMPARE(d.frm->Selection().size(), 4);
    QTest::mouseClick(d.view()->viewport(), Qt::LeftButton, Qt::NoModifier, d.centreOf(QStringLiteral("Memo3")));
    // Plain arrows move by one grid step, 400 to 425. Ctrl+arrow moves by one unit, 100 to 101.
    // Shift+arrow resizes by a grid step, width 300 to 325.
    QTest::keyClick(v, Qt::Key_Right);
    QCOMPARE(d.object(QStringLiteral("Memo3")).x, 425);
    QTest::keyClick(v, Qt::Key_Down, Qt::ControlModifier);
    QCOMPARE(d.object(QStringLiteral("Memo3")).y, 101);
    QTest::keyClick(v, Qt::Key_Right, Qt::ShiftModifier);
    QCOMPARE(d.object(QStringLiteral("Memo3")).w, 325);
    QTest::keyClick(v, Qt::Key_Delete);
    QVERIFY(!FindObject(d.frm->Doc(), QStringLiteral("Memo3")));
    QTest::keyClick(v, Qt::Key_Z, Qt::ControlModifier);
    QVERIFY(FindObject(d.frm->Doc(), QStringLiteral("Memo3")));
    QTest::keyClick(v, Qt::Key_Y, Qt::ControlModifier);
    QVERIFY(!FindObject(d.frm->Doc(), QStringLiteral("Memo3")));
    QTest::mouseClick(d.view()->viewport(), Qt::LeftButton, Qt::NoModifier, d.centreOf(QStringLiteral("Memo2")));
    QTest::keyClick(v, Qt::Key_Escape);
    QVERIFY(d.frm->Selection().isEmpty());
    QVERIFY(d.frm->isVisible()); // Esc deselects; it does not close the designer
    // Ctrl+S writes into row 1 and clears the modified flag; the stored bytes must equal the
    // current document.
    QTest::keyClick(v, Qt::Key_S, Qt::ControlModifier);
    QVERIFY(!d.frm->IsModified());
    QCOMPARE(d.rep.ReadDesign(1), bytesOf(d.frm->Doc()));
}

void TstDesigner::zoomLeavesDocument() {
    OPEN_DB();
    FakeUi ui;
    Designer d;
    const QByteArray before = bytesOf(d.frm->Doc());
    const QRectF memo = d.view()->SceneRectOf(QStringLiteral("Memo2"));
    for (double z : {0.5, 2.0, 3.7}) d.view()->SetZoom(z);
    // An angle delta of 240 is two standard wheel notches of 120. With Ctrl held it must zoom in
    // past the 3.7 set just before.
    QWheelEvent wheel(QPointF(50, 50), d.view()->viewport()->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, 240),
                      Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(d.view()->viewport(), &wheel);
    QVERIFY(d.view()->Zoom() > 3.7);
    QCOMPARE(bytesOf(d.frm->Doc()), before);
    // Scene coordinates are document units, so zooming must leave an object's scene rectangle
    // unchanged and add no undo step.
    QCOMPARE(d.view()->SceneRectOf(QStringLiteral("Memo2")), memo);
    QVERIFY(!d.frm->IsModified());
    QCOMPARE(d.frm->UndoStack()->count(), 0);
}

void TstDesigner::undoRedoExactBytes() {
    OPEN_DB();
    FakeUi ui;
    Designer d;
    // The fixed seed gives the same 40 edits on every run.
    QRandomGenerator rng(1213);
    const QByteArray original = bytesOf(d.frm->Doc());
    const int n = 40;
    for (int i = 0; i < n; ++i) {
        const QStringList objects = AllObjects(d.frm->Doc());
        const QString one = objects.isEmpty() ? QString() : objects[rng.bounded(int(objects.size()))];
        const int dx = rng.bounded(-200, 200), dy = rng.bounded(-100, 100);
        // When no objects remain, the step is forced to case 2, adding a rectangle, so every step
        // has something to act on.
        const int op = objects.isEmpty() ? 2 : rng.bounded(6);
        d.frm->Edit(QStringLiteral("步骤 %1").arg(i), [&](TReportDoc& doc) -> QStringList {
            switch (op) {
            case 0: MoveObjects(doc, {one}, dx + 1, dy); break;
            case 1: ResizeObjects(doc, {one}, dx + 1, dy); break;
            case 2: AddObject(doc, QStringLiteral("MasterData1"), TReportObject::Rect, QRect(10, 10, 100, 100)); break;
            case 3: SetBandHeight(doc, QStringLiteral("MasterData1"), FindBand(doc, QStringLiteral("MasterData1"))->height + 5); break;
            case 4: AddFieldObject(doc, QStringLiteral("MasterData1"), 10, 10, QStringLiteral("d0"), {QStringLiteral("Name"), QStringLiteral("用户名称"), 10}); break;
            case 5: DeleteObjects(doc, {one}); break;
            }
            return {};
        });
    }
    // Every Edit call pushed exactly one undo command.
    QCOMPARE(d.frm->UndoStack()->count(), n);
    const QByteArray edited = bytesOf(d.frm->Doc());
    QVERIFY(d.frm->isWindowModified());
    // Undoing all 40 steps must give the original bytes and clear both the designer's flag and the
    // window's title flag, so the clean state is the bottom of the stack.
    for (int i = 0; i < n; ++i) d.frm->UndoStack()->undo();
    QCOMPARE(bytesOf(d.frm->Doc()), original);
    QVERIFY(!d.frm->IsModified());
    QVERIFY(!d.frm->isWindowModified());
    for (int i = 0; i < n; ++i) d.frm->UndoStack()->redo();
    QCOMPARE(bytesOf(d.frm->Doc()), edited);
}

void TstDesigner::propertyEditIsUndoable() {
    OPEN_DB();
    FakeUi ui;
    Designer d;
    d.frm->SetSelection({QStringLiteral("Memo2")});
    auto* x = child<QDoubleSpinBox>(d.frm->Props1, QStringLiteral("prop_x"));
    QVERIFY(x);
    // The spin box works in millimetres: 33.5 mm is 335 units. editingFinished is emitted by hand
    // because setValue alone does not emit it.
    x->setValue(33.5);
    emit x->editingFinished();
    QCOMPARE(d.object(QStringLiteral("Memo2")).x, 335);
    d.frm->UndoStack()->undo();
    QCOMPARE(d.object(QStringLiteral("Memo2")).x, 100);
    // The undo must also refresh the editor, which reads 10.0 mm for x 100.
    QCOMPARE(child<QDoubleSpinBox>(d.frm->Props1, QStringLiteral("prop_x"))->value(), 10.0);
    // A name already in use is refused with a message; nothing changes.
    d.frm->SetSelection({QStringLiteral("Memo2")});
    const QByteArray before = bytesOf(d.frm->Doc());
    // Memo3 is taken, so the rename is refused with one message and the bytes stay the same. An
    // unused name is accepted and the selection follows the renamed object.
    emit d.frm->Props1->propertyEdited(QStringLiteral("name"), QStringLiteral("Memo3"));
    QCOMPARE(bytesOf(d.frm->Doc()), before);
    QCOMPARE(ui.shown.size(), 1);
    emit d.frm->Props1->propertyEdited(QStringLiteral("name"), QStringLiteral("Company"));
    QCOMPARE(d.frm->Selection(), QStringList(QStringLiteral("Company")));
}

void TstDesigner::saveUpdatesOrInserts() {
    OPEN_DB();
    FakeUi ui;
    Designer d;
    d.frm->Edit(QStringLiteral("移动"), [](TReportDoc& doc) { MoveObjects(doc, {QStringLiteral("Memo1")}, 300, 0); return QStringList(); });
    // Saving an existing row updates it in place; the table still has one row.
    QVERIFY(d.frm->Save());
    QCOMPARE(d.rep.ReadDesign(1), bytesOf(d.frm->Doc()));
    QCOMPARE(reportRows(db), 1);
    QVERIFY(!d.frm->IsModified());
    // The row was deleted meanwhile: saving inserts it again under the same id.
    d.rep.DeleteReport(1);
    d.frm->Edit(QStringLiteral("移动"), [](TReportDoc& doc) { MoveObjects(doc, {QStringLiteral("Memo1")}, 25, 0); return QStringList(); });
    QVERIFY(d.frm->Save());
    QCOMPARE(reportRows(db), 1);
    QCOMPARE(LoadReport(d.rep.ReadDesign(1)), d.frm->Doc());
    QVERIFY(ui.shown.isEmpty());
}

void TstDesigner::openFileKeepsId() {
    OPEN_DB();
    FakeUi ui;
    Designer d;
    QTemporaryDir dir;
    TReportDoc other;
    // A different document with a report-title band and a value object, saved under an upper-case
    // .Fr3 extension.
    AddValueObject(other, AddBand(other, TBandKind::ReportTitle), 0, 0, QStringLiteral("u_Fax"));
    QFile f(dir.filePath(QStringLiteral("其他.Fr3")));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(SaveReport(other));
    f.close();
    // The queued name answers the next file dialog.
    ui.fileAnswers << f.fileName();
    // Opening replaces the document and marks it modified. Save then writes into row 1, keeping
    // the id and the single row.
    d.frm->OpenFile();
    QCOMPARE(d.frm->Doc(), other);
    QVERIFY(d.frm->IsModified());
    QVERIFY(d.frm->Save());
    QCOMPARE(reportRows(db), 1);
    QCOMPARE(d.rep.ReadDesign(1), SaveReport(other));
    // A file of another kind: the message with its position, and the design stays.
    QFile bad(dir.filePath(QStringLiteral("bad.fr3")));
    QVERIFY(bad.open(QIODevice::WriteOnly));
    bad.write("<report format=\"corvane-report\" version=\"1\">\n  <pag>\n");
    bad.close();
    ui.fileAnswers << bad.fileName();
    d.frm->OpenFile();
    QCOMPARE(d.frm->Doc(), other);
    QCOMPARE(ui.shown.size(), 1);
    QVERIFY2(ui.shown[0].text.contains(QStringLiteral("第 2 行")), qPrintable(ui.shown[0].text));
    // Cancelling the dialog changes nothing.
    d.frm->OpenFile();
    QCOMPARE(d.frm->UndoStack()->count(), 1);
}

void TstDesigner::saveAsLeavesDatabase() {
    OPEN_DB();
    FakeUi ui;
    Designer d;
    QTemporaryDir dir;
    d.frm->Edit(QStringLiteral("删除"), [](TReportDoc& doc) { DeleteObjects(doc, {QStringLiteral("Memo4")}); return QStringList(); });
    // No extension is given, so SaveAs adds .fr3.
    ui.fileAnswers << dir.filePath(QStringLiteral("客户清单副本"));
    d.frm->SaveAs();
    QFile f(dir.filePath(QStringLiteral("客户清单副本.fr3"))); // the default extension added
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), bytesOf(d.frm->Doc()));
    // Save As only writes the file; row 1 keeps the original design, and the document stays
    // modified.
    QCOMPARE(d.rep.ReadDesign(1), kDesign);
    QVERIFY(d.frm->IsModified()); // the stored design is still the old one
    // A folder that does not exist makes the write fail with one message and leaves the database
    // as it was.
    ui.fileAnswers << dir.filePath(QStringLiteral("没有这个目录/x.fr3"));
    d.frm->SaveAs();
    QCOMPARE(ui.shown.size(), 1);
    QCOMPARE(d.rep.ReadDesign(1), kDesign);
}

void TstDesigner::damagedDesignOpensNothing() {
    OPEN_DB();
    FakeUi ui;
    OperatorScope op({RightDesignReport});
    TRep store;
    store.AddReport(QStringLiteral("坏的"), 0);
    // Only the master band's closing tag before </page> is damaged, leaving the stored design
    // unreadable.
    const QByteArray damaged = QByteArray(kDesign).replace("</band>\n  </page>", "</bnd>\n  </page>");
    store.WriteDesign(1, damaged);
    auto d0 = customers();
    // Watched for the length of this test only: a designer must not open at all.
    bool opened = false;
    QTimer watch;
    // Polls every 10 ms for any modal window and closes it, so a designer that did open is
    // recorded instead of hanging the run.
    connect(&watch, &QTimer::timeout, [&] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            opened = true;
            w->close();
        }
    });
    watch.start(10);
    TReport::DesignReport({d0.get()}, 1);
    QTest::qWait(60);
    watch.stop();
    QVERIFY(!opened);
    // One message naming the row and column of the error, and the stored bytes are left as they
    // were.
    QCOMPARE(ui.shown.size(), 1);
    QVERIFY2(ui.shown[0].text.contains(QStringLiteral("行")) && ui.shown[0].text.contains(QStringLiteral("列")),
             qPrintable(ui.shown[0].text));
    QCOMPARE(store.ReadDesign(1), damaged);
}

void TstDesigner::autosaveAndRestore() {
    OPEN_DB();
    FakeUi ui;
    Designer d;
    // Nothing is changed yet, so no autosave file is written.
    d.frm->AutoSave(); // nothing to keep yet
    QVERIFY(!QFile::exists(d.frm->AutosavePath()));
    d.frm->Edit(QStringLiteral("移动"), [](TReportDoc& doc) { MoveObjects(doc, {QStringLiteral("Memo2")}, 500, 0); return QStringList(); });
    d.frm->AutoSave();
    const QString path = d.frm->AutosavePath();
    QFile kept(path);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    const QByteArray autosaved = kept.readAll();
    kept.close();
    QCOMPARE(autosaved, bytesOf(d.frm->Doc()));

    // The program dies: the window goes without the close question. The next opening offers it.
    d.frm.reset();
    d.open();
    // Declining loads the stored design and deletes the autosave file.
    ui.answers << IMessageUi::No;
    d.frm->OfferRestore();
    QCOMPARE(ui.shown.size(), 1);
    QCOMPARE(bytesOf(d.frm->Doc()), kDesign); // declined: the stored design, and the copy gone
    QVERIFY(!QFile::exists(path));

    d.frm->Edit(QStringLiteral("移动"), [](TReportDoc& doc) { MoveObjects(doc, {QStringLiteral("Memo2")}, 500, 0); return QStringList(); });
    d.frm->AutoSave();
    d.frm.reset();
    d.open();
    // Accepting loads the autosaved bytes as unsaved changes. Only the Save after it writes the
    // row and deletes the file.
    ui.answers << IMessageUi::Yes;
    d.frm->OfferRestore();
    QCOMPARE(bytesOf(d.frm->Doc()), autosaved);
    QVERIFY(d.frm->IsModified());
    QCOMPARE(d.rep.ReadDesign(1), kDesign); // restoring is not saving
    QVERIFY(d.frm->Save());
    QVERIFY(!QFile::exists(path)); // saved: the copy is no longer needed
}

void TstDesigner::closeAsksToSave() {
    OPEN_DB();
    FakeUi ui;
    Designer d;
    auto edit = [&] {
        d.frm->Edit(QStringLiteral("删除"), [](TReportDoc& doc) { DeleteObjects(doc, {QStringLiteral("Memo2")}); return QStringList(); });
    };
    edit();
    // Cancel keeps the window open. No closes it without writing, so row 1 still holds kDesign.
    ui.answers << IMessageUi::Cancel;
    d.frm->close();
    QVERIFY(d.frm->isVisible());
    ui.answers << IMessageUi::No;
    d.frm->close();
    QVERIFY(!d.frm->isVisible());
    QCOMPARE(d.rep.ReadDesign(1), kDesign);

    d.open();
    edit();
    // Yes saves before closing, so the stored design no longer has Memo2.
    ui.answers << IMessageUi::Yes;
    d.frm->close();
    QVERIFY(!d.frm->isVisible());
    QVERIFY(!FindObject(LoadReport(d.rep.ReadDesign(1)), QStringLiteral("Memo2")));
    // Unchanged: no question.
    d.open();
    // Closing an unchanged designer adds no message box.
    const int asked = int(ui.shown.size());
    d.frm->close();
    QCOMPARE(int(ui.shown.size()), asked);
}

void TstDesigner::stayOnTopPausedWhileOpen() {
    OPEN_DB();
    FakeUi ui;
    OperatorScope op({RightDesignReport});
    TRep store;
    store.AddReport(QStringLiteral("客户清单"), 0);
    store.WriteDesign(1, kDesign);
    QWidget floating;
    // A window kept on top would cover the modal designer, so the flag must be off while the
    // designer is up and back on afterwards.
    floating.setWindowFlag(Qt::WindowStaysOnTopHint);
    floating.show();
    auto d0 = customers();
    bool onTopWhileOpen = true;
    QString title;
    // Runs once the designer shows modally: it records the floating window's flag and the
    // designer's title, then closes the designer so DesignReport returns.
    whenModal([&](QWidget* w) {
        onTopWhileOpen = floating.windowFlags() & Qt::WindowStaysOnTopHint;
        title = w->windowTitle();
        w->close();
    });
    TReport::DesignReport({d0.get()}, 1);
    QVERIFY(!onTopWhileOpen);
    QVERIFY2(title.contains(QStringLiteral("客户清单")), qPrintable(title));
    QVERIFY(floating.windowFlags() & Qt::WindowStaysOnTopHint);
    // Changing window flags hides a widget in Qt, so the window must also have been shown again.
    QVERIFY(floating.isVisible());
}

void TstDesigner::expressionErrorShownNotFatal() {
    OPEN_DB();
    FakeUi ui;
    Designer d;
    d.frm->SetSelection({QStringLiteral("Memo3")});
    // A field the data does not have is marked on the page.
    emit d.frm->Props1->propertyEdited(QStringLiteral("text"), QStringLiteral("电话 [d0.\"Phone\"]"));
    QCOMPARE(std::get<TReportText>(d.object(QStringLiteral("Memo3")).data).text, QStringLiteral("电话 [d0.\"Phone\"]"));
    QVERIFY(!d.view()->ProblemOf(QStringLiteral("Memo3")).isEmpty());
    QVERIFY(d.view()->ProblemOf(QStringLiteral("Memo2")).isEmpty());
    // An expression that cannot be read prints its error in the preview.
    emit d.frm->Props1->propertyEdited(QStringLiteral("text"), QStringLiteral("电话 [d0.\"Tel\" +]"));
    QVERIFY(!d.view()->ProblemOf(QStringLiteral("Memo3")).isEmpty());
    bool found = false;
    whenModal([&](QWidget* w) {
        // found is true only if the preview's search for Memo3 succeeds.
        if (auto* p = qobject_cast<TReportPreviewFrm*>(w)) found = p->FindNext(QStringLiteral("Memo3"));
        w->close();
    });
    d.frm->PreviewClick();
    QVERIFY(found); // the object prints its error; the run goes on
    // The error shows in the preview, not in a message box.
    QVERIFY(ui.shown.isEmpty());
}

QTEST_MAIN(TstDesigner)
#include "tst_designer.moc"
