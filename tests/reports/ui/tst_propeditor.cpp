// The designer's property editor, expression editor and page setup as the user drives them:
// one row and the right editor per property, one report per committed change, inserting
// fields and functions where the cursor is, the running expression check, and the page setup
// refusing what the designer would refuse while staying open.
#include "data/Errors.h"
#include "reports/DesignProps.h"
#include "reports/ui/ExprEditor.h"
#include "reports/ui/PageSetup.h"
#include "reports/ui/PropEditor.h"
#include "support/FakeUi.h"
#include "support/Modal.h"
#include "support/TestFiles.h"
#include "support/Widgets.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFontDialog>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>

namespace {

// Geometry is in tenths of a millimetre, so x 100 is 10 mm and the box is 30 mm by 5 mm at y 2 mm.
// The colour is ARGB with full alpha.
TReportObject textObject(const QString& name, const QString& text, QRgb color, int x) {
    TReportObject o;
    o.name = name;
    o.x = x;
    o.y = 20;
    o.w = 300;
    o.h = 50;
    TReportText t;
    t.text = text;
    t.color = color;
    o.data = t;
    return o;
}

// MasterData1 (d0): Memo1 "姓名" (black, x 10 mm), Memo2 [d0."Name"] (blue, x 40 mm),
// Memo3 with two lines, Picture1.
TReportDoc fixture() {
    TReportDoc doc;
    TReportBand b;
    b.kind = TBandKind::MasterData;
    b.name = QStringLiteral("MasterData1");
    b.dataset = QStringLiteral("d0");
    b.height = 100;
    b.objects.push_back(textObject("Memo1", QStringLiteral("姓名"), 0xff000000, 100));
    b.objects.push_back(textObject("Memo2", QStringLiteral("[d0.\"Name\"]"), 0xff0000ff, 400));
    b.objects.push_back(textObject("Memo3", QStringLiteral("第一行\n第二行"), 0xff000000, 700));
    TReportObject pic;
    pic.name = QStringLiteral("Picture1");
    // The picture keeps default geometry; only its kind of data matters to the tests that select
    // it.
    pic.data = TReportPicture{};
    b.objects.push_back(pic);
    doc.pages[0].bands.push_back(b);
    return doc;
}

// One data set d0 with two fields, each given as name, caption and a number, plus one variable.
// The expression tests look fields up by "set/caption (name)" in the tree.
TDesignCatalog catalog() {
    TDesignCatalog c;
    c.dataSets = {{QStringLiteral("d0"), {{QStringLiteral("Name"), QStringLiteral("姓名"), 10},
                                          {QStringLiteral("Tel"), QStringLiteral("电话"), 12}}}};
    c.variables = {QStringLiteral("u_Company")};
    return c;
}

// Encodes a 5 by 4 green image as PNG in memory, so the bytes the editor reports after loading the
// file can be compared exactly with what was written.
QByteArray pngBytes() {
    QImage img(5, 4, QImage::Format_RGB32);
    img.fill(Qt::green);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return bytes;
}

// The tree item whose path is "top/child".
QTreeWidgetItem* treeItem(QTreeWidget* tree, const QString& path) {
    // The path needs exactly one '/': parts[0] picks the top-level item, parts[1] one of its
    // children; deeper items are not searched.
    const QStringList parts = path.split(u'/');
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* top = tree->topLevelItem(i);
        if (top->text(0) != parts[0]) continue;
        for (int j = 0; j < top->childCount(); ++j)
            if (top->child(j)->text(0) == parts[1]) return top->child(j);
    }
    // nullptr when no top-level item and child match, which the caller reports with the path.
    return nullptr;
}

} // namespace

class TstPropEditor : public QObject {
    Q_OBJECT
private slots:
    void rowsOfTextObject();
    void disagreeingSelection();
    void editingXReportsOnce();
    void designerRoundTrip();
    void editorsCommit_data();
    void editorsCommit();
    void fontAndColourDialogs();
    void loadPicture();
    void exprInsert_data();
    void exprInsert();
    void exprCheck();
    void exprOkRefusesOnlyUnstorable();
    void pageSetupLandscapeA5();
    void pageSetupRefuses();
    void pageSetupCustomTurns();
};

void TstPropEditor::rowsOfTextObject() {
    const TReportDoc doc = fixture();
    TDesignPropsEditor ed;
    ed.SetCatalog(catalog());
    ed.SetSelection(doc, {"Memo2"});
    const QList<TDesignProp> props = DesignProps(doc, {"Memo2"}, catalog());
    // The table must hold one row per property, in the order DesignProps gives them, with each
    // row's editor named "prop_" plus the key.
    QCOMPARE(ed.tblProps1->rowCount(), props.size());
    QCOMPARE(ed.tblProps1->horizontalHeaderItem(0)->text(), QStringLiteral("属性"));
    QCOMPARE(ed.tblProps1->horizontalHeaderItem(1)->text(), QStringLiteral("值"));
    for (int i = 0; i < props.size(); ++i) {
        QCOMPARE(ed.tblProps1->item(i, 0)->text(), props[i].caption);
        QVERIFY2(ed.findChild<QWidget*>("prop_" + props[i].key), qPrintable(props[i].key));
    }
    QCOMPARE(child<QLineEdit>(&ed, "prop_name")->text(), QStringLiteral("Memo2"));
    // The document's x of 400 tenths shows as 40.0 mm, with one decimal, the document's resolution
    // of 0.1 mm.
    QCOMPARE(child<QDoubleSpinBox>(&ed, "prop_x")->value(), 40.0);
    QCOMPARE(child<QDoubleSpinBox>(&ed, "prop_x")->decimals(), 1);
    QCOMPARE(child<QLineEdit>(&ed, "prop_text")->text(), QStringLiteral("[d0.\"Name\"]"));
    QVERIFY(child<QWidget>(&ed, "prop_text_more"));
    // The colour button shows the RGB part of 0xff0000ff as hex; alpha is not shown.
    QCOMPARE(child<QPushButton>(&ed, "prop_color")->text(), QStringLiteral("#0000FF"));
    QCOMPARE(child<QPushButton>(&ed, "prop_fill")->text(), QStringLiteral("无"));
    QVERIFY(child<QPushButton>(&ed, "prop_font")->text().startsWith(QStringLiteral("WenQuanYi Micro Hei 10.5")));
    QCOMPARE(child<QCheckBox>(&ed, "prop_wordWrap")->checkState(), Qt::Checked);
    QCOMPARE(child<QComboBox>(&ed, "prop_hAlign")->currentText(), QStringLiteral("左"));

    // A line edit would join the lines of a two-line text: it is edited in the expression editor.
    ed.SetSelection(doc, {"Memo3"});
    QVERIFY(child<QLineEdit>(&ed, "prop_text")->isReadOnly());
    ed.SetSelection(doc, {"Memo1"});
    QVERIFY(!child<QLineEdit>(&ed, "prop_text")->isReadOnly());

    // The page: a named paper's size is shown, not editable.
    ed.SetSelection(doc, {});
    QVERIFY(!child<QDoubleSpinBox>(&ed, "prop_pageWidth")->isEnabled());
    QCOMPARE(child<QDoubleSpinBox>(&ed, "prop_pageWidth")->value(), 210.0);
    QCOMPARE(child<QComboBox>(&ed, "prop_paper")->currentText(), QStringLiteral("A4"));
}

// Values the selected objects disagree on show empty, values they share show.
void TstPropEditor::disagreeingSelection() {
    TDesignPropsEditor ed;
    ed.SetSelection(fixture(), {"Memo1", "Memo2"});
    // The name row is absent for a multi-object selection, since one name cannot apply to two
    // objects.
    QVERIFY(!ed.findChild<QWidget*>("prop_name"));
    // x differs (10 mm and 40 mm) and shows empty; y is 2 mm for both and shows.
    QVERIFY(child<QDoubleSpinBox>(&ed, "prop_x")->text().isEmpty());
    QVERIFY(!child<QDoubleSpinBox>(&ed, "prop_y")->text().isEmpty());
    QVERIFY(child<QPushButton>(&ed, "prop_color")->text().isEmpty());
    QVERIFY(child<QLineEdit>(&ed, "prop_text")->text().isEmpty());
    QCOMPARE(child<QComboBox>(&ed, "prop_hAlign")->currentText(), QStringLiteral("左"));

    // Leaving an empty field untouched is no edit.
    QSignalSpy spy(&ed, &TDesignPropsEditor::propertyEdited);
    // Finishing an empty field, with no text typed, must not report a change.
    emit child<QDoubleSpinBox>(&ed, "prop_x")->editingFinished();
    emit child<QLineEdit>(&ed, "prop_text")->editingFinished();
    QCOMPARE(spy.count(), 0);
}

void TstPropEditor::editingXReportsOnce() {
    TDesignPropsEditor ed;
    ed.SetSelection(fixture(), {"Memo1"});
    ed.show();
    // The window must be active, or setFocus does nothing and the focus-out path after Return
    // would not run.
    QApplication::setActiveWindow(&ed);
    QVERIFY(QTest::qWaitForWindowActive(&ed));
    QSignalSpy spy(&ed, &TDesignPropsEditor::propertyEdited);
    auto* x = child<QDoubleSpinBox>(&ed, "prop_x");
    x->setFocus();
    x->selectAll();
    QTest::keyClicks(x, "12.5");
    QCOMPARE(spy.count(), 0); // not per keystroke
    QTest::keyClick(x, Qt::Key_Return);
    // Leaving the box after Return finishes the same edit again: no second report.
    child<QDoubleSpinBox>(&ed, "prop_y")->setFocus();
    QVERIFY(!x->hasFocus());
    QCOMPARE(spy.count(), 1);
    // The report is the pair (key, value), with the value in millimetres as typed, not in the
    // document's tenths.
    QCOMPARE(spy[0][0].toString(), QStringLiteral("x"));
    QCOMPARE(spy[0][1], QVariant(12.5));
}

// The designer's loop: apply the edit, show the selection again; a refusal shows the message
// and brings back what the document holds.
void TstPropEditor::designerRoundTrip() {
    FakeUi ui;
    TReportDoc doc = fixture();
    TDesignPropsEditor ed;
    ed.SetSelection(doc, {"Memo1"});
    QStringList names = {"Memo1"};
    // Like the designer: apply, then show the selection again, so the rows show the document after
    // the edit or, after a refusal, as it was.
    connect(&ed, &TDesignPropsEditor::propertyEdited, &ed, [&](const QString& key, const QVariant& v) {
        try {
            SetDesignProp(doc, names, key, v);
            // The list of selected names follows a rename; otherwise the next SetSelection would
            // look for the old name.
            if (key == u"name") names = {v.toString()};
        } catch (const AppError& e) {
            ShowInfo(e.message());
        }
        ed.SetSelection(doc, names);
    });
    auto* name = child<QLineEdit>(&ed, "prop_name");
    name->setText("Memo2");
    emit name->editingFinished();
    // Renaming to a name already used is refused by SetDesignProp with an AppError, whose message
    // is shown once.
    QCOMPARE(ui.shown.size(), 1);
    QVERIFY(ui.shown[0].text.contains(QStringLiteral("已被使用")));
    QCOMPARE(child<QLineEdit>(&ed, "prop_name")->text(), QStringLiteral("Memo1"));

    name->setText("标题");
    emit name->editingFinished();
    QCOMPARE(ui.shown.size(), 1);
    // No new message, and the first object now has the new name, which is what names holds for the
    // edits below.
    QCOMPARE(doc.pages[0].bands[0].objects[0].name, QStringLiteral("标题"));

    // Switching to another kind of selection from inside the report replaces the rows.
    connect(&ed, &TDesignPropsEditor::propertyEdited, &ed, [&] { ed.SetSelection(doc, {"Picture1"}); });
    auto* w = child<QDoubleSpinBox>(&ed, "prop_w");
    w->setValue(20);
    emit w->editingFinished();
    // Flushes deferred deletions, so widgets of the old rows that were scheduled for deletion
    // during the signal no longer turn up in findChild.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(child<QWidget>(&ed, "prop_image"));
    QVERIFY(!ed.findChild<QWidget*>("prop_text"));
    // The 20 mm width was still applied before the switch, as 200 tenths.
    QCOMPARE(doc.pages[0].bands[0].objects[0].w, 200);
}

void TstPropEditor::editorsCommit_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QVariant>("expected");
    QTest::newRow("expression") << "text" << "[Page]" << QVariant("[Page]");
    QTest::newRow("text") << "format" << "0.00" << QVariant("0.00");
    QTest::newRow("mm") << "frameWidth" << "0.5" << QVariant(0.5);
    QTest::newRow("choice") << "vAlign" << "底端" << QVariant("底端");
    // The check box row needs no input: pressing it clears wordWrap, which starts checked.
    QTest::newRow("check box") << "wordWrap" << "" << QVariant(false);
}

// Each kind of editor reports its value in the form SetDesignProp takes, once.
void TstPropEditor::editorsCommit() {
    QFETCH(QString, key);
    QFETCH(QString, input);
    QFETCH(QVariant, expected);
    TReportDoc doc = fixture();
    TDesignPropsEditor ed;
    ed.SetSelection(doc, {"Memo1"});
    QSignalSpy spy(&ed, &TDesignPropsEditor::propertyEdited);
    QWidget* w = child<QWidget>(&ed, "prop_" + key);
    // The editor's widget type picks how it is driven: spin boxes and line edits get their value
    // set and then editingFinished, combo boxes are filled, anything else is pressed.
    if (auto* spin = qobject_cast<QDoubleSpinBox*>(w)) {
        spin->setValue(input.toDouble());
        emit spin->editingFinished();
        // A second editingFinished with the value unchanged must not add a report.
        emit spin->editingFinished();
    } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        edit->setText(input);
        emit edit->editingFinished();
        emit edit->editingFinished();
    } else if (qobject_cast<QComboBox*>(w)) {
        fill(&ed, "prop_" + key, input);
    } else {
        press(&ed, "prop_" + key);
    }
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy[0][0].toString(), key);
    QCOMPARE(spy[0][1], expected);
    // Feeding the reported value back through SetDesignProp and reading it with GetDesignProp
    // shows the report is in the form the document takes.
    SetDesignProp(doc, {"Memo1"}, key, spy[0][1]);
    QCOMPARE(GetDesignProp(doc, {"Memo1"}, key), std::optional<QVariant>(expected));
}

void TstPropEditor::fontAndColourDialogs() {
    TDesignPropsEditor ed;
    ed.SetSelection(fixture(), {"Memo1"});
    QSignalSpy spy(&ed, &TDesignPropsEditor::propertyEdited);

    // The handler receives the dialog that the next press opens and answers it; QVERIFY fails the
    // test if it is not a font dialog.
    whenModal([](QWidget* w) {
        auto* dlg = qobject_cast<QFontDialog*>(w);
        QVERIFY(dlg);
        // A family with a bold face: the dialog offers only the styles a family has.
        QFont f(QStringLiteral("DejaVu Sans"), 14);
        f.setBold(true);
        dlg->setCurrentFont(f);
        dlg->accept();
    });
    press(&ed, "prop_font");
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy[0][0].toString(), QStringLiteral("font"));
    // The font is reported as family, size and style letters joined by '|'.
    QCOMPARE(spy[0][1].toString(), QStringLiteral("DejaVu Sans|14|b"));

    // OK without touching anything keeps 10.5 pt, which the dialog can only show as 11.
    whenModal([](QWidget* w) { qobject_cast<QDialog*>(w)->accept(); });
    press(&ed, "prop_font");
    // Still one report: accepting the unchanged dialog added none.
    QCOMPARE(spy.count(), 1);
    spy.clear();
    // The selection is shown again so the colour checks start from fresh editors.
    ed.SetSelection(fixture(), {"Memo1"});

    whenModal([](QWidget* w) {
        auto* dlg = qobject_cast<QColorDialog*>(w);
        QVERIFY(dlg);
        dlg->setCurrentColor(QColor(0x12, 0x34, 0x56));
        dlg->accept();
    });
    press(&ed, "prop_color");
    QCOMPARE(spy.count(), 1);
    // The colour is reported as a QColor, not as the hex text on the button.
    QCOMPARE(spy[0][1], QVariant(QColor(0x12, 0x34, 0x56)));

    // A fill of none is already shown: choosing none again is no edit; a colour is.
    child<QAction>(&ed, "prop_fill_none")->trigger();
    QCOMPARE(spy.count(), 1);
    whenModal([](QWidget* w) {
        qobject_cast<QColorDialog*>(w)->setCurrentColor(Qt::yellow);
        qobject_cast<QDialog*>(w)->accept();
    });
    child<QAction>(&ed, "prop_fill_pick")->trigger();
    QCOMPARE(spy.count(), 2);
    QCOMPARE(spy[1][0].toString(), QStringLiteral("fill"));
    QCOMPARE(spy[1][1], QVariant(QColor(Qt::yellow)));
}

void TstPropEditor::loadPicture() {
    QTemporaryDir dir;
    const QByteArray png = pngBytes();
    writeAll(dir.filePath("logo.png"), png);
    FakeUi ui;
    TDesignPropsEditor ed;
    ed.SetSelection(fixture(), {"Picture1"});
    QSignalSpy spy(&ed, &TDesignPropsEditor::propertyEdited);
    QCOMPARE(child<QPushButton>(&ed, "prop_image")->text(), QStringLiteral("载入..."));
    // No file answer is queued, so the file dialog counts as cancelled and nothing is reported.
    press(&ed, "prop_image"); // cancelled
    QCOMPARE(spy.count(), 0);
    ui.fileAnswers << dir.filePath("logo.png");
    press(&ed, "prop_image");
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy[0][0].toString(), QStringLiteral("image"));
    // The reported value is the file's bytes unchanged.
    QCOMPARE(spy[0][1].toByteArray(), png);
    // A file that cannot be read is an error message, not an empty picture.
    ui.fileAnswers << dir.filePath("missing.png");
    press(&ed, "prop_image");
    // An unreadable file shows one message and reports nothing.
    QCOMPARE(spy.count(), 1);
    QCOMPARE(ui.shown.size(), 1);
    press(&ed, "prop_image_clear");
    QCOMPARE(spy.count(), 2);
    // Clearing reports an empty byte array.
    QCOMPARE(spy[1][1], QVariant(QByteArray()));
}

// "|" marks the cursor, before and after the double-click.
void TstPropEditor::exprInsert_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("item"); // tree path, or "()Name" for a function
    QTest::addColumn<QString>("expected");
    const QString name = QStringLiteral("d0/姓名 (Name)");
    // Outside any expression a field is wrapped in brackets; inside one it goes in bare.
    QTest::newRow("field outside") << "合计: |" << name << "合计: [d0.\"Name\"]|";
    QTest::newRow("field inside") << "[IIF(|, 1, 2)]" << name << "[IIF(d0.\"Name\"|, 1, 2)]";
    QTest::newRow("after an expression") << "[Page]|" << name << "[Page][d0.\"Name\"]|";
    // "[[" is a literal bracket, so the cursor after it is outside any expression and the field
    // gets brackets of its own.
    QTest::newRow("after a literal [[") << "[[|" << name << "[[[d0.\"Name\"]|";
    // A ']' inside a quoted name or a string does not end the expression, so the insert is bare.
    QTest::newRow("bracket in a quoted name") << "[d0.\"a]b\" & |]" << name << "[d0.\"a]b\" & d0.\"Name\"|]";
    QTest::newRow("bracket in a text") << "['x]' & |]" << name << "['x]' & d0.\"Name\"|]";
    QTest::newRow("variable outside") << "|" << "u/u_Company" << "[u_Company]|";
    QTest::newRow("variable inside") << "[|]" << "u/u_Company" << "[u_Company|]";
    QTest::newRow("system value") << "第|页" << "系统/Page" << "第[Page]|页";
    // A function goes in as Name() with the cursor between the parentheses, wrapped in brackets
    // when outside an expression.
    QTest::newRow("function inside") << "[|]" << "()Copy" << "[Copy(|)]";
    QTest::newRow("function outside") << "x|" << "()Copy" << "x[Copy(|)]";
}

void TstPropEditor::exprInsert() {
    QFETCH(QString, text);
    QFETCH(QString, item);
    QFETCH(QString, expected);
    // The editor starts on the text without the marker, and the cursor is put where the marker
    // was.
    TExprEditorFrm frm(nullptr, catalog(), QString(text).remove(u'|'));
    QCOMPARE(frm.windowTitle(), QStringLiteral("表达式编辑器"));
    QTextCursor cur = frm.memText1->textCursor();
    cur.setPosition(int(text.indexOf(u'|')));
    frm.memText1->setTextCursor(cur);
    if (item.startsWith(QStringLiteral("()"))) {
        // Functions are listed by name with "(", and exactly one item may start with the name;
        // each needs a tooltip.
        const QList<QListWidgetItem*> found = frm.lstFuncs1->findItems(item.mid(2) + u'(', Qt::MatchStartsWith);
        QCOMPARE(found.size(), 1);
        QVERIFY(!found[0]->toolTip().isEmpty());
        emit frm.lstFuncs1->itemDoubleClicked(found[0]);
    } else {
        QTreeWidgetItem* it = treeItem(frm.tvFields1, item);
        QVERIFY2(it, qPrintable(item));
        emit frm.tvFields1->itemDoubleClicked(it, 0);
    }
    QString got = frm.Text();
    // The marker is put back at the cursor, so one comparison checks both the text and where the
    // cursor ended.
    got.insert(frm.memText1->textCursor().position(), u'|');
    QCOMPARE(got, expected);
    QCOMPARE(frm.Text(), QString(expected).remove(u'|'));
}

void TstPropEditor::exprCheck() {
    TExprEditorFrm frm(nullptr, catalog(), QStringLiteral("[d0.\"Name\"]"));
    QCOMPARE(frm.lblCheck1->text(), QStringLiteral("表达式正确"));
    frm.memText1->setPlainText(QStringLiteral("电话 [d0.\"Fax\"]"));
    // The check reruns on each change of text; for an unknown field it names the character
    // position, the field and the bracketed expression it is in.
    QCOMPARE(frm.lblCheck1->text(), QStringLiteral("第 5 个字符: 未知的字段 d0.\"Fax\"（表达式 [d0.\"Fax\"]）"));
    frm.memText1->setPlainText(QStringLiteral("[u_Company"));
    QVERIFY2(frm.lblCheck1->text().contains(QStringLiteral("缺少 ]")), qPrintable(frm.lblCheck1->text()));
}

void TstPropEditor::exprOkRefusesOnlyUnstorable() {
    FakeUi ui;
    TExprEditorFrm frm(nullptr, catalog(), QStringLiteral("[d0.\"Fax\"]"));
    frm.show();
    // A control character cannot be stored: OK shows one message and the dialog stays open.
    frm.memText1->setPlainText(QStringLiteral("a\x01"));
    press(&frm, "OkBtn1");
    QVERIFY(frm.isVisible());
    QCOMPARE(ui.shown.size(), 1);
    // The check flags this field as unknown, yet OK accepts it and closes the dialog.
    frm.memText1->setPlainText(QStringLiteral("[d0.\"Fax\"]")); // an unknown field may be kept
    press(&frm, "OkBtn1");
    QVERIFY(!frm.isVisible());
    QCOMPARE(frm.result(), int(QDialog::Accepted));
    QCOMPARE(frm.Text(), QStringLiteral("[d0.\"Fax\"]"));
}

void TstPropEditor::pageSetupLandscapeA5() {
    TReportPage page = fixture().pages[0];
    TPageSetupFrm frm(nullptr, page);
    QCOMPARE(frm.windowTitle(), QStringLiteral("页面设置"));
    QCOMPARE(child<QDoubleSpinBox>(&frm, "edtWidth1")->value(), 210.0);
    QVERIFY(!child<QDoubleSpinBox>(&frm, "edtWidth1")->isEnabled());
    // A5 portrait is 148 by 210 mm; landscape turns it to 210 wide and 148 high.
    fill(&frm, "cmbPaper1", QStringLiteral("A5"));
    press(&frm, "rbLandscape1");
    QCOMPARE(child<QDoubleSpinBox>(&frm, "edtWidth1")->value(), 210.0);
    QCOMPARE(child<QDoubleSpinBox>(&frm, "edtHeight1")->value(), 148.0);
    child<QDoubleSpinBox>(&frm, "edtLeft1")->setValue(15.5);
    child<QDoubleSpinBox>(&frm, "edtBottom1")->setValue(20);

    TReportPage expected = page;
    expected.setPaper(TPaper::A5, TOrientation::Landscape);
    // In tenths of a millimetre with left first and bottom last: 15.5 mm is 155, 20 mm is 200, and
    // the two untouched margins come back as 100.
    expected.margins = {155, 100, 100, 200};
    QCOMPARE(frm.Page(), expected);
    // Page setup changes size and margins only; the bands come back as they were.
    QCOMPARE(frm.Page().bands, page.bands);
}

void TstPropEditor::pageSetupRefuses() {
    FakeUi ui;
    TPageSetupFrm frm(nullptr, fixture().pages[0]);
    frm.show();
    child<QDoubleSpinBox>(&frm, "edtLeft1")->setValue(150);
    // 150 + 50.1 = 200.1 mm of the 210 mm A4 width leaves 9.9 mm, below the 10 mm minimum, so OK
    // is refused.
    child<QDoubleSpinBox>(&frm, "edtRight1")->setValue(50.1); // 9.9 mm of 210 left
    press(&frm, "OkBtn1");
    QVERIFY(frm.isVisible());
    QCOMPARE(ui.texts(), QStringList(QStringLiteral("左右页边距太大: 可打印的宽度不足 10 毫米")));

    // 150 + 50 leaves exactly 10 mm, which passes; the refusal below is then only the custom
    // height above 3000 mm.
    child<QDoubleSpinBox>(&frm, "edtRight1")->setValue(50);
    fill(&frm, "cmbPaper1", QStringLiteral("自定义"));
    child<QDoubleSpinBox>(&frm, "edtHeight1")->setValue(3000.1);
    press(&frm, "OkBtn1");
    QVERIFY(frm.isVisible());
    QCOMPARE(ui.shown.size(), 2);
    QCOMPARE(ui.shown[1].text, QStringLiteral("纸张的宽和高应在 10 至 3000 毫米之间"));

    child<QDoubleSpinBox>(&frm, "edtHeight1")->setValue(3000);
    press(&frm, "OkBtn1");
    QVERIFY(!frm.isVisible());
    QCOMPARE(frm.result(), int(QDialog::Accepted));
    // 3000 mm is accepted as the upper bound itself and stored as 30000 tenths; the margins sum to
    // 200 mm, 2000 tenths.
    QCOMPARE(frm.Page().height, 30000);
    QCOMPARE(frm.Page().margins.left + frm.Page().margins.right, 2000);
}

void TstPropEditor::pageSetupCustomTurns() {
    TPageSetupFrm frm(nullptr, fixture().pages[0]);
    fill(&frm, "cmbPaper1", QStringLiteral("自定义"));
    // The size on show becomes the custom size.
    QVERIFY(child<QDoubleSpinBox>(&frm, "edtWidth1")->isEnabled());
    // Switching to custom keeps the A4 width on show, 210 mm or 2100 tenths.
    QCOMPARE(frm.Page().width, 2100);
    child<QDoubleSpinBox>(&frm, "edtWidth1")->setValue(100);
    child<QDoubleSpinBox>(&frm, "edtHeight1")->setValue(200);
    press(&frm, "rbLandscape1");
    const TReportPage p = frm.Page();
    QCOMPARE(p.paper, TPaper::Custom);
    QCOMPARE(p.orientation, TOrientation::Landscape);
    // 100 mm wide by 200 mm high, turned to landscape, swaps to 200 by 100 mm, that is 2000 by
    // 1000 tenths.
    QCOMPARE(std::pair(p.width, p.height), std::pair(2000, 1000));
}

QTEST_MAIN(TstPropEditor)
#include "tst_propeditor.moc"
