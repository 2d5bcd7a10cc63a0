// The customer, repair and visit editors and the list window of a customer's rows: what the
// client manager writes comes back unchanged (or converted as each property promises), the
// numeric properties fail with their own messages, whatever the desktop's locale, and the
// pick lists, length limits and tab orders are those of the dialogs.
#include "../../grid/ui/GridFixtures.h"
#include "customers/ui/ClientEditor.h"
#include "customers/ui/ClientServicingFrm.h"
#include "customers/ui/ServicingEditorFrm.h"
#include "customers/ui/VisitEditorFrm.h"
#include "data/Errors.h"
#include "forms/kxCtrls.h"
#include "grid/ui/kxDBGrids.h"
#include "support/TestDb.h"
#include "support/Widgets.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QHeaderView>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>

#include <functional>
#include <memory>

namespace {

using Dialog = std::unique_ptr<TADlgFrm>;

// Builds one of the three editors from the prefix of a row's property key. Any other kind stops
// the whole run through qFatal, so every data row must use "client", "servicing" or "visit".
Dialog makeDialog(const QString& kind) {
    if (kind == "client") return std::make_unique<TClientEditorFrm>();
    if (kind == "servicing") return std::make_unique<TFrmServicingEditor>();
    if (kind == "visit") return std::make_unique<TFrmVisitEditor>();
    qFatal("unknown dialog %s", qPrintable(kind));
}

// The text a line edit, combo box or memo shows.
QString shownText(QWidget* w) {
    // Tries a line edit first, then a combo box, then a plain-text memo. Any other widget gets a
    // marker text that no expected value equals, so a wrong control name fails as a readable
    // comparison instead of a crash.
    if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
    if (auto* c = qobject_cast<QComboBox*>(w)) return c->currentText();
    if (auto* m = qobject_cast<QPlainTextEdit*>(w)) return m->toPlainText();
    return QStringLiteral("<not a text control>");
}

// Text properties by "dialog.Property": how the manager reads and writes them.
struct TextProperty {
    // The getter and setter call the dialog's own accessor pair, so a round trip goes through the
    // same property the client manager uses, not through the control directly.
    std::function<QString(QWidget*)> get;
    std::function<void(QWidget*, const QString&)> set;
};
// Expands to one map entry. For example, TEXT_PROPERTY("client", TClientEditorFrm, Tel) gives the
// key "client.Tel", whose getter calls Tel() and whose setter calls SetTel(). The static_cast
// relies on the widget having been built by makeDialog for the same kind.
#define TEXT_PROPERTY(Kind, Class, P)                                                              \
    {QStringLiteral(Kind "." #P),                                                                  \
     {[](QWidget* w) { return static_cast<Class*>(w)->P(); },                                     \
      [](QWidget* w, const QString& v) { static_cast<Class*>(w)->Set##P(v); }}}
// Built once on first use as a function-local static. A row's key must match one of these entries
// exactly, or the lookup in textRoundTrip yields empty functions.
const QMap<QString, TextProperty>& textProperties() {
    static const QMap<QString, TextProperty> map = {
        TEXT_PROPERTY("client", TClientEditorFrm, ClientName),
        TEXT_PROPERTY("client", TClientEditorFrm, LookId),
        TEXT_PROPERTY("client", TClientEditorFrm, Tel),
        TEXT_PROPERTY("client", TClientEditorFrm, Addr),
        TEXT_PROPERTY("client", TClientEditorFrm, Zip),
        TEXT_PROPERTY("client", TClientEditorFrm, MachineNo),
        TEXT_PROPERTY("client", TClientEditorFrm, InvoiceNo),
        TEXT_PROPERTY("client", TClientEditorFrm, InnerNo),
        TEXT_PROPERTY("client", TClientEditorFrm, OuterNo),
        TEXT_PROPERTY("client", TClientEditorFrm, Fixman),
        TEXT_PROPERTY("client", TClientEditorFrm, Brand),
        TEXT_PROPERTY("client", TClientEditorFrm, Shop),
        TEXT_PROPERTY("client", TClientEditorFrm, Note),
        TEXT_PROPERTY("servicing", TFrmServicingEditor, Fixman),
        TEXT_PROPERTY("servicing", TFrmServicingEditor, Reason),
        TEXT_PROPERTY("servicing", TFrmServicingEditor, Solution),
        TEXT_PROPERTY("servicing", TFrmServicingEditor, Details),
        TEXT_PROPERTY("visit", TFrmVisitEditor, Vizman),
        TEXT_PROPERTY("visit", TFrmVisitEditor, VizStuff),
        TEXT_PROPERTY("visit", TFrmVisitEditor, VizSolution),
    };
    return map;
}
#undef TEXT_PROPERTY

// Numeric properties by "dialog.Property", as doubles.
struct NumberProperty {
    // Every number is carried as a double. Qty widens its value through double(), and its setter
    // narrows back through int(v), so 12.0 is written as 12.
    std::function<double(QWidget*)> get;
    std::function<void(QWidget*, double)> set;
    // The object name of the line edit that holds the number. numberReads types raw text into it,
    // bypassing the setter, so the getter alone decides what parses.
    const char* control;
};
// Same lookup scheme as textProperties, keyed "kind.Property". Only these four properties have a
// numeric getter and setter here.
const QMap<QString, NumberProperty>& numberProperties() {
    static const QMap<QString, NumberProperty> map = {
        {"client.Qty",
         {[](QWidget* w) { return double(static_cast<TClientEditorFrm*>(w)->Qty()); },
          [](QWidget* w, double v) { static_cast<TClientEditorFrm*>(w)->SetQty(int(v)); },
          "edtQty1"}},
        {"client.Price",
         {[](QWidget* w) { return static_cast<TClientEditorFrm*>(w)->Price(); },
          [](QWidget* w, double v) { static_cast<TClientEditorFrm*>(w)->SetPrice(v); },
          "edtPrice1"}},
        {"client.UseArea",
         {[](QWidget* w) { return static_cast<TClientEditorFrm*>(w)->UseArea(); },
          [](QWidget* w, double v) { static_cast<TClientEditorFrm*>(w)->SetUseArea(v); },
          "edtUseArea1"}},
        {"servicing.Costs",
         {[](QWidget* w) { return static_cast<TFrmServicingEditor*>(w)->Costs(); },
          [](QWidget* w, double v) { static_cast<TFrmServicingEditor*>(w)->SetCosts(v); },
          "edtCosts1"}},
    };
    return map;
}

// Takes the text before the first period, so "servicing.Costs" gives "servicing", the argument
// makeDialog expects.
QString kindOf(const QString& key) { return key.section(u'.', 0, 0); }

// The German desktop writes 1234,75; nothing in the dialogs may follow it.
struct GermanLocale {
    // Default-constructed before the constructor body runs, so it captures the default locale as
    // it was before German is set. The destructor can then restore it at scope end, even when a
    // check fails early.
    QLocale previous;
    GermanLocale() { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }
    ~GermanLocale() { QLocale::setDefault(previous); }
};

// The name of the control holding the focus (a picker or combo for their inner line edit).
QString focusName() {
    // Climbs from the focused widget past unnamed widgets and Qt's internal ones whose names start
    // with "qt_". A date picker's or combo's inner line edit therefore reports the outer control's
    // name. Returns "(none)" when no named ancestor exists.
    QWidget* w = QApplication::focusWidget();
    while (w && (w->objectName().isEmpty() || w->objectName().startsWith("qt_")))
        w = w->parentWidget();
    return w ? w->objectName() : QStringLiteral("(none)");
}

// Carries a nonzero time of day down to the second. A property that keeps the time returns
// 14:30:15, one that drops it returns 00:00, and the tests can tell the two apart.
const QDateTime kAfternoon(QDate(2024, 3, 5), QTime(14, 30, 15));

} // namespace

class TstEditors : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void textRoundTrip_data();
    void textRoundTrip();
    void numberReads_data();
    void numberReads();
    void numberWrites_data();
    void numberWrites();
    void dates_data();
    void dates();
    void pickedDateKeepsTimeOfDay();
    void lookIdCannotBeTyped();
    void pickLists_data();
    void pickLists();
    void resetForAdding();
    void lengthLimits_data();
    void lengthLimits();
    void tabOrder_data();
    void tabOrder();
    void listDoubleClickIsChange();

    void screenshots();

private:
    // The dialogs read their pick lists when built; most tests need only some database.
    std::unique_ptr<DbFixture> db_;
};

void TstEditors::initTestCase() {
    // A failing connection reports the fixture's own error text. Since this is initTestCase, Qt
    // then runs none of the test functions.
    db_ = std::make_unique<DbFixture>(TestDatabase::SQLite);
    QVERIFY2(db_->connect(), qPrintable(db_->tdb.error()));
}

// Drops the shared database after the last test function has run.
void TstEditors::cleanupTestCase() { db_.reset(); }

void TstEditors::textRoundTrip_data() {
    QTest::addColumn<QString>("property");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("read");
    const QString spaced = QStringLiteral("  张 三  ");
    // Leading, trailing and inner blanks must survive both the write and the read, so the expected
    // text equals the written one.
    QTest::newRow("ClientName untrimmed") << "client.ClientName" << "edtName1" << spaced << spaced;
    QTest::newRow("LookId") << "client.LookId" << "edtLookId1" << "C00017" << "C00017";
    QTest::newRow("Tel") << "client.Tel" << "edtTel1" << "0571-8888 6666" << "0571-8888 6666";
    QTest::newRow("Addr") << "client.Addr" << "edtAddr1" << "中山路1号" << "中山路1号";
    QTest::newRow("Zip") << "client.Zip" << "edtZip1" << "310000" << "310000";
    // A value that is not among the combo's items is still accepted and read back unchanged.
    QTest::newRow("MachineNo off the list")
        << "client.MachineNo" << "edtMachineNo1" << "KFR-99X" << "KFR-99X";
    QTest::newRow("InvoiceNo") << "client.InvoiceNo" << "edtInvoiceNo1" << "F-1" << "F-1";
    QTest::newRow("InnerNo") << "client.InnerNo" << "edtInnerNo1" << "IN-7" << "IN-7";
    QTest::newRow("OuterNo") << "client.OuterNo" << "edtOuterNo1" << "OUT-8" << "OUT-8";
    QTest::newRow("Fixman") << "client.Fixman" << "edtFixman1" << "钱七" << "钱七";
    QTest::newRow("Brand") << "client.Brand" << "edtBrand1" << "格风" << "格风";
    QTest::newRow("Shop") << "client.Shop" << "cmbShop1" << "五金店" << "五金店";
    // A blank line and the spaces around the third line must come back exactly. Only line-break
    // conversion may change a note.
    QTest::newRow("Note lines") << "client.Note" << "edtNote1" << "第一行\n\n 第三行 "
                                << "第一行\n\n 第三行 ";
    // Rows written by the original program hold CR LF; they must not gain blank lines.
    QTest::newRow("Note CR LF") << "client.Note" << "edtNote1" << "a\r\nb\r\n" << "a\nb\n";
    QTest::newRow("repair Fixman") << "servicing.Fixman" << "edtFixman1" << " 李明" << " 李明";
    QTest::newRow("repair Reason") << "servicing.Reason" << "edtReason1" << "不制冷" << "不制冷";
    QTest::newRow("repair Solution off the list")
        << "servicing.Solution" << "edtSolution1" << "换四通阀" << "换四通阀";
    QTest::newRow("repair Details") << "servicing.Details" << "memDetails1" << "a\nb" << "a\nb";
    QTest::newRow("Vizman") << "visit.Vizman" << "edtVizman1" << "周八" << "周八";
    QTest::newRow("VizStuff") << "visit.VizStuff" << "edtVizStuff1" << "满意 " << "满意 ";
    QTest::newRow("VizSolution") << "visit.VizSolution" << "edtVizSolution1" << "无" << "无";
}

// Each property writes its own control and reads it back without trimming.
void TstEditors::textRoundTrip() {
    QFETCH(QString, property);
    QFETCH(QString, control);
    QFETCH(QString, written);
    QFETCH(QString, read);
    // The dialog kind comes from the key's prefix, so the property and the dialog always match.
    Dialog dlg = makeDialog(kindOf(property));
    const TextProperty& p = textProperties()[property];
    p.set(dlg.get(), written);
    // The control is looked up by name independently of the property. This proves the setter wrote
    // into this particular control, not some other field.
    QWidget* w = child<QWidget>(dlg.get(), control);
    QVERIFY(w);
    // The control must already show the read form. For the CR LF row, written "a\r\nb\r\n", the
    // memo shows "a\nb\n".
    QCOMPARE(shownText(w), read);
    QCOMPARE(p.get(dlg.get()), read);
}

void TstEditors::numberReads_data() {
    QTest::addColumn<QString>("property");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value");
    // An empty error means the text must parse to value; otherwise the read must throw AppError
    // carrying exactly that message.
    QTest::addColumn<QString>("error"); // empty: reads as value
    const QString qty = QStringLiteral("数量必须为整数.");
    const QString price = QStringLiteral("单价必须为数字.");
    const QString area = QStringLiteral("使用面积必须为数字.");
    const QString costs = QStringLiteral("费用必须为数字.");
    QTest::newRow("Qty") << "client.Qty" << "3" << 3.0 << "";
    QTest::newRow("Qty 0") << "client.Qty" << "0" << 0.0 << "";
    QTest::newRow("Qty empty") << "client.Qty" << "" << 0.0 << qty;
    QTest::newRow("Qty decimal") << "client.Qty" << "2.5" << 0.0 << qty;
    QTest::newRow("Qty letters") << "client.Qty" << "abc" << 0.0 << qty;
    // Eleven digits. This row is expected to fail with the quantity message, like letters or a
    // decimal.
    QTest::newRow("Qty too big") << "client.Qty" << "99999999999" << 0.0 << qty;
    QTest::newRow("Price") << "client.Price" << "1234.75" << 1234.75 << "";
    // Blanks around the number are accepted: " 12.5 " reads as 12.5.
    QTest::newRow("Price blanks") << "client.Price" << " 12.5 " << 12.5 << "";
    QTest::newRow("Price empty") << "client.Price" << "" << 0.0 << price;
    QTest::newRow("Price group separator") << "client.Price" << "1,000" << 0.0 << price;
    // A comma is rejected even though the German locale set in numberReads would read "1234,75" as
    // 1234.75.
    QTest::newRow("Price decimal comma") << "client.Price" << "1234,75" << 0.0 << price;
    // Spelled-out infinity and NaN must be refused with the price message, so no non-finite value
    // reaches the price.
    QTest::newRow("Price infinity") << "client.Price" << "inf" << 0.0 << price;
    QTest::newRow("Price NaN") << "client.Price" << "nan" << 0.0 << price;
    QTest::newRow("UseArea") << "client.UseArea" << "35.5" << 35.5 << "";
    QTest::newRow("UseArea empty") << "client.UseArea" << "" << 0.0 << area;
    QTest::newRow("UseArea decimal comma") << "client.UseArea" << "35,5" << 0.0 << area;
    QTest::newRow("Costs") << "servicing.Costs" << "85.5" << 85.5 << "";
    QTest::newRow("Costs 0") << "servicing.Costs" << "0" << 0.0 << "";
    QTest::newRow("Costs empty") << "servicing.Costs" << "" << 0.0 << costs;
    QTest::newRow("Costs letters") << "servicing.Costs" << "abc" << 0.0 << costs;
    QTest::newRow("Costs decimal comma") << "servicing.Costs" << "85,5" << 0.0 << costs;
}

// Read under a German desktop locale: only the period is a decimal separator, and each
// property fails with its own message.
void TstEditors::numberReads() {
    QFETCH(QString, property);
    QFETCH(QString, text);
    QFETCH(double, value);
    QFETCH(QString, error);
    // Set before the dialog is built, so both construction and the later read see the German
    // default locale.
    GermanLocale german;
    Dialog dlg = makeDialog(kindOf(property));
    const NumberProperty& p = numberProperties()[property];
    auto* edit = child<QLineEdit>(dlg.get(), p.control);
    QVERIFY(edit);
    edit->setText(text);
    // Both directions are covered here. A row expecting an error that reads a value fails the
    // QVERIFY2, which prints the value read. A row expecting success that throws fails when its
    // message is compared with the empty error.
    try {
        const double got = p.get(dlg.get());
        QVERIFY2(error.isEmpty(), qPrintable("read " + QString::number(got) + ", expected " + error));
        QCOMPARE(got, value);
    } catch (const AppError& e) {
        QCOMPARE(e.message(), error);
    }
    // Checked after either branch, so a failed read never rewrites, clears or reformats the typed
    // text.
    QCOMPARE(edit->text(), text); // a failed read leaves the field as typed
}

void TstEditors::numberWrites_data() {
    QTest::addColumn<QString>("property");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("shown");
    QTest::newRow("Qty 0 shows") << "client.Qty" << 0.0 << "0";
    QTest::newRow("Qty") << "client.Qty" << 12.0 << "12";
    QTest::newRow("Price 0 shows") << "client.Price" << 0.0 << "0";
    QTest::newRow("Price") << "client.Price" << 1234.75 << "1234.75";
    // The sum is 0.30000000000000004 as a double. Showing "0.3" means the value is written with
    // about fifteen significant digits, not the seventeen an exact round trip would need.
    QTest::newRow("Price 15 digits") << "client.Price" << 0.1 + 0.2 << "0.3";
    // Thirteen significant digits, shown in full without an exponent.
    QTest::newRow("Price large") << "client.Price" << 123456789012.5 << "123456789012.5";
    QTest::newRow("UseArea") << "client.UseArea" << 35.25 << "35.25";
    QTest::newRow("Costs 0 shows") << "servicing.Costs" << 0.0 << "0";
    QTest::newRow("Costs") << "servicing.Costs" << 1500.5 << "1500.5";
}

// Written in general format with a period under a German locale, and read back as written.
void TstEditors::numberWrites() {
    QFETCH(QString, property);
    QFETCH(double, value);
    QFETCH(QString, shown);
    GermanLocale german;
    Dialog dlg = makeDialog(kindOf(property));
    const NumberProperty& p = numberProperties()[property];
    // Written while the German default is active, so the expected period proves the setter does
    // not follow the locale.
    p.set(dlg.get(), value);
    auto* edit = child<QLineEdit>(dlg.get(), p.control);
    QVERIFY(edit);
    QCOMPARE(edit->text(), shown);
    QCOMPARE(p.get(dlg.get()), QString(shown).toDouble());
}

void TstEditors::dates_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("picker");
    // True only for the customer's two dates, which come back with their time of day.
    QTest::addColumn<bool>("keepsTime");
    QTest::newRow("FixDate") << "client" << "dtpFixDate1" << true;
    QTest::newRow("BuyDate") << "client" << "dtpBuyDate1" << true;
    QTest::newRow("RepDate") << "servicing" << "dtpRepDate1" << false;
    QTest::newRow("GoDate") << "servicing" << "dtpGoDate1" << false;
    QTest::newRow("FixedDate") << "servicing" << "dtpFixedDate1" << false;
    QTest::newRow("VizDate") << "visit" << "dtpVizDate1" << false;
}

// The pickers start at the designed time and show the date only; the customer's dates come
// back with their time of day, the repair and visit dates at midnight.
void TstEditors::dates() {
    QFETCH(QString, kind);
    QFETCH(QString, picker);
    QFETCH(bool, keepsTime);
    Dialog dlg = makeDialog(kind);
    auto* p = child<QDateTimeEdit>(dlg.get(), picker);
    QVERIFY(p);
    // Every picker opens a calendar popup rather than relying on spin arrows alone.
    QVERIFY(p->calendarPopup());
    // Only the customer pickers are checked for their designed start, 2005-05-18 10:19:41.
    if (kind == "client")
        QCOMPARE(p->dateTime(), QDateTime(QDate(2005, 5, 18), QTime(10, 19, 41)));

    std::function<QDateTime()> get;
    std::function<void(const QDateTime&)> set;
    // The dialog's type picks the accessor set, and the picker name picks the property within it,
    // so one table row drives the matching pair.
    if (auto* c = qobject_cast<TClientEditorFrm*>(dlg.get())) {
        const bool fix = picker == "dtpFixDate1";
        get = [c, fix] { return fix ? c->FixDate() : c->BuyDate(); };
        set = [c, fix](const QDateTime& v) { fix ? c->SetFixDate(v) : c->SetBuyDate(v); };
    } else if (auto* s = qobject_cast<TFrmServicingEditor*>(dlg.get())) {
        // Any name other than the repair and go-out pickers is treated as the fixed date. The rows
        // for this dialog use exactly those three names.
        get = [s, picker] {
            return picker == "dtpRepDate1" ? s->RepDate()
                   : picker == "dtpGoDate1" ? s->GoDate()
                                            : s->FixedDate();
        };
        set = [s, picker](const QDateTime& v) {
            picker == "dtpRepDate1" ? s->SetRepDate(v)
            : picker == "dtpGoDate1" ? s->SetGoDate(v)
                                     : s->SetFixedDate(v);
        };
    } else {
        // The rows leave only the visit kind for this branch.
        auto* v = qobject_cast<TFrmVisitEditor*>(dlg.get());
        get = [v] { return v->VizDate(); };
        set = [v](const QDateTime& d) { v->SetVizDate(d); };
    }
    set(kAfternoon);
    // The picker shows only the date, in year-month-day form with hyphens.
    QCOMPARE(p->text(), QStringLiteral("2024-03-05"));
    QCOMPARE(p->dateTime(), kAfternoon); // the picker holds the time either way
    // For example, FixDate returns 2024-03-05 14:30:15, while RepDate returns 2024-03-05 00:00.
    QCOMPARE(get(), keepsTime ? kAfternoon : QDateTime(kAfternoon.date(), QTime(0, 0)));
}

// A day chosen in the calendar keeps the time of day the picker held.
void TstEditors::pickedDateKeepsTimeOfDay() {
    TClientEditorFrm dlg;
    dlg.SetFixDate(kAfternoon);
    // The picker's calendar, whose clicked signal the test emits to simulate choosing a day.
    QCalendarWidget* calendar = dlg.dtpFixDate1->calendarWidget();
    QVERIFY(calendar);
    emit calendar->clicked(QDate(2024, 7, 9));
    // Only the day changes: July 9 keeps the 14:30:15 the picker held.
    QCOMPARE(dlg.FixDate(), QDateTime(QDate(2024, 7, 9), kAfternoon.time()));
    // Choosing a day in one picker leaves the other at its designed start.
    QCOMPARE(dlg.BuyDate(), QDateTime(QDate(2005, 5, 18), QTime(10, 19, 41)));
}

void TstEditors::lookIdCannotBeTyped() {
    TClientEditorFrm dlg;
    dlg.SetLookId(QStringLiteral("C00017"));
    // Key clicks reach only a shown widget with focus, hence the wait for exposure.
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    dlg.edtLookId1->setFocus();
    // Moves the cursor to the end without selecting, so Backspace would delete the final
    // character. Typing, select-all and Delete then try every other way to change the text.
    dlg.edtLookId1->end(false);
    QTest::keyClick(dlg.edtLookId1, Qt::Key_Backspace);
    QTest::keyClicks(dlg.edtLookId1, "99");
    dlg.edtLookId1->selectAll();
    QTest::keyClick(dlg.edtLookId1, Qt::Key_Delete);
    QCOMPARE(dlg.LookId(), QStringLiteral("C00017"));
}

void TstEditors::pickLists_data() { addEngineRows(); }

// Each combo offers the lines of its own list (a final CR LF adds no empty entry), starts
// empty and takes text that is not in the list; Enter does not add it to the list.
void TstEditors::pickLists() {
    OPEN_DB();
    // The index is the options row's Key: 0 machine numbers, 1 repairers, 2 brands, 3 shops, 4
    // repair solutions, the same order as expected below. The first, third and fifth lists end in
    // CR LF, and the second and fourth do not.
    const QStringList lists = {"KFR-26GW\r\nKFR-35GW\r\n", "王建国\r\n李明", "澄屿\r\n北辰\r\n",
                               "专卖店\r\n电器城", "加氟\r\n清洗过滤网\r\n"};
    for (int key = 0; key < lists.size(); ++key)
        db.Execute(QStringLiteral("update options set List=:L where [Key]=:K"),
                   {DBParam("L", lists[key]), DBParam("K", key)});

    // Built after the update because the dialogs read their pick lists when constructed.
    TClientEditorFrm client;
    TFrmServicingEditor repair;
    const QList<std::pair<QComboBox*, QStringList>> expected = {
        {client.edtMachineNo1, {"KFR-26GW", "KFR-35GW"}},
        {client.edtFixman1, {"王建国", "李明"}},
        {client.edtBrand1, {"澄屿", "北辰"}},
        {client.cmbShop1, {"专卖店", "电器城"}},
        {repair.edtSolution1, {"加氟", "清洗过滤网"}},
    };
    for (const auto& [combo, items] : expected) {
        QStringList offered;
        for (int i = 0; i < combo->count(); ++i) offered << combo->itemText(i);
        QCOMPARE(offered, items);
        QVERIFY(combo->isEditable());
        // The combos hold items but no current text, so a new row starts blank rather than taking
        // the first entry.
        QCOMPARE(combo->currentText(), QString()); // a new row starts empty
    }
    QCOMPARE(client.MachineNo(), QString());
    QCOMPARE(repair.Solution(), QString());

    client.show();
    QVERIFY(QTest::qWaitForWindowExposed(&client));
    client.edtMachineNo1->setFocus();
    // Typed into the combo's inner line edit, where the key events actually go.
    QTest::keyClicks(client.edtMachineNo1->lineEdit(), "XK-1");
    QTest::keyClick(client.edtMachineNo1->lineEdit(), Qt::Key_Return);
    QCOMPARE(client.MachineNo(), QStringLiteral("XK-1"));
    // Still two items after Return. The default insert policy of an editable QComboBox would have
    // appended "XK-1".
    QCOMPARE(client.edtMachineNo1->count(), 2);
    // Choosing a list entry replaces the typed text.
    client.edtMachineNo1->setCurrentIndex(1);
    QCOMPARE(client.MachineNo(), QStringLiteral("KFR-35GW"));
}

// A new repair row: every date today, the texts empty, the cost 0; the visit likewise.
void TstEditors::resetForAdding() {
    TFrmServicingEditor repair;
    repair.SetRepDate(kAfternoon);
    repair.SetGoDate(kAfternoon);
    repair.SetFixedDate(kAfternoon);
    repair.SetFixman("a");
    repair.SetReason("b");
    repair.SetSolution("c");
    repair.SetDetails("d");
    repair.SetCosts(99);
    // The dates before and after Reset bracket the call, so a run that crosses midnight accepts
    // either day.
    const QDate before = QDate::currentDate();
    repair.Reset();
    const QDate after = QDate::currentDate();
    for (const QDateTime& d : {repair.RepDate(), repair.GoDate(), repair.FixedDate()}) {
        QVERIFY2(d.date() == before || d.date() == after, qPrintable(d.toString()));
        QCOMPARE(d.time(), QTime(0, 0));
    }
    QCOMPARE(repair.Fixman(), QString());
    QCOMPARE(repair.Reason(), QString());
    QCOMPARE(repair.Solution(), QString());
    QCOMPARE(repair.Details(), QString());
    // The cost field shows "0" after Reset, not an empty text, which would fail as a number.
    QCOMPARE(repair.edtCosts1->text(), QStringLiteral("0"));
    QCOMPARE(repair.Costs(), 0.0);

    TFrmVisitEditor visit;
    visit.SetVizDate(kAfternoon);
    visit.SetVizman("a");
    visit.SetVizStuff("b");
    visit.SetVizSolution("c");
    visit.Reset();
    // Only the day is checked for the visit date.
    QVERIFY(visit.VizDate().date() == before || visit.VizDate().date() == after);
    QCOMPARE(visit.Vizman(), QString());
    QCOMPARE(visit.VizStuff(), QString());
    QCOMPARE(visit.VizSolution(), QString());
}

void TstEditors::lengthLimits_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("limit");
    // Each control's limit; for example, edtZip1 takes 6 characters and edtBrand1 takes 20.
    const QList<std::pair<const char*, int>> client = {
        {"edtName1", 50},     {"edtTel1", 50},      {"edtAddr1", 50},     {"edtZip1", 6},
        {"edtMachineNo1", 50}, {"edtInvoiceNo1", 50}, {"edtInnerNo1", 50}, {"edtOuterNo1", 50},
        {"edtFixman1", 50},   {"edtBrand1", 20},    {"cmbShop1", 50}};
    for (const auto& [name, limit] : client)
        QTest::addRow("client %s", name) << "client" << name << limit;
    // The repair editor's three limited fields.
    for (const auto& [name, limit] : QList<std::pair<const char*, int>>{
             {"edtFixman1", 50}, {"edtReason1", 50}, {"edtSolution1", 50}})
        QTest::addRow("repair %s", name) << "servicing" << name << limit;
    // The visit editor's fields; the visit content and solution fields take 250 characters.
    for (const auto& [name, limit] : QList<std::pair<const char*, int>>{
             {"edtVizman1", 50}, {"edtVizStuff1", 250}, {"edtVizSolution1", 250}})
        QTest::addRow("visit %s", name) << "visit" << name << limit;
}

// No field takes more than its column holds, so saving never fails on a long value.
void TstEditors::lengthLimits() {
    QFETCH(QString, kind);
    QFETCH(QString, control);
    QFETCH(int, limit);
    Dialog dlg = makeDialog(kind);
    QWidget* w = child<QWidget>(dlg.get(), control);
    QVERIFY(w);
    QLineEdit* edit = qobject_cast<QLineEdit*>(w);
    // A combo's limit is enforced on its inner line edit, so the keys are sent there.
    if (auto* combo = qobject_cast<QComboBox*>(w)) edit = combo->lineEdit();
    QVERIFY(edit);
    // Shown so that focus and key events reach the field.
    dlg->show();
    QVERIFY(QTest::qWaitForWindowExposed(dlg.get()));
    w->setFocus();
    // Types five characters past the limit. For edtZip1, eleven x's are typed and exactly six
    // remain.
    QTest::keyClicks(edit, QString(limit + 5, u'x'));
    QCOMPARE(shownText(w), QString(limit, u'x'));
}

void TstEditors::tabOrder_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("order");
    // Ends with the first control again, proving the Tab chain wraps around. The price and area
    // fields come after the Help button.
    QTest::newRow("client") << "client"
                            << QStringList{"edtName1",      "edtLookId1",    "edtTel1",
                                           "edtAddr1",      "edtZip1",       "edtMachineNo1",
                                           "edtInnerNo1",   "edtOuterNo1",   "edtBrand1",
                                           "edtQty1",       "dtpBuyDate1",   "edtInvoiceNo1",
                                           "cmbShop1",      "dtpFixDate1",   "edtFixman1",
                                           "edtNote1",      "OkBtn1",        "btnVisit1",
                                           "btnServicing1", "CancelBtn1",    "HelpBtn1",
                                           "edtPrice1",     "edtUseArea1",   "edtName1"};
    QTest::newRow("repair") << "servicing"
                            << QStringList{"dtpRepDate1", "dtpGoDate1",   "dtpFixedDate1",
                                           "edtFixman1",  "edtReason1",   "edtSolution1",
                                           "OkBtn1",      "CancelBtn1",   "HelpBtn1",
                                           "memDetails1", "edtCosts1",    "dtpRepDate1"};
    QTest::newRow("visit") << "visit"
                           << QStringList{"dtpVizDate1", "edtVizman1", "edtVizStuff1",
                                          "edtVizSolution1", "OkBtn1", "CancelBtn1", "HelpBtn1",
                                          "dtpVizDate1"};
}

// Tab from the first field visits every control once, in the dialog's order, pickers and
// memos included.
void TstEditors::tabOrder() {
    QFETCH(QString, kind);
    QFETCH(QStringList, order);
    Dialog dlg = makeDialog(kind);
    dlg->show();
    // Activation gives the window keyboard focus. Without it, Tab would not move the focus between
    // controls.
    dlg->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(dlg.get()));
    QCOMPARE(focusName(), order.first()); // the first field has the focus when the dialog opens
    QStringList visited{focusName()};
    // Presses Tab one time fewer than there are names, since the first name is the focus at
    // opening.
    for (int i = 1; i < order.size(); ++i) {
        // Sent to the widget that holds the focus, which may be a picker's inner line edit.
        // focusName maps it back to the control.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited << focusName();
    }
    QCOMPARE(visited, order);
}

// Double-clicking a row does what 修改 does, and nothing while 修改 is disabled or beside
// the rows; the grid cannot be edited.
void TstEditors::listDoubleClickIsChange() {
    TFrmClientServicing list;
    // The sample rows from the grid fixtures; the data set outlives the grid's use of it in this
    // function.
    auto ds = makeDataSet(sampleRows());
    list.DBGrid1->SetDataSet(ds.get());
    list.DBGrid1->RebuildColumns();
    int changes = 0;
    // Counts presses of 修改, the button a double-click must stand in for.
    QObject::connect(list.Button2, &QPushButton::clicked, [&] { ++changes; });
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    QWidget* viewport = list.DBGrid1->viewport();
    // Row index 1, column 1, which is the second record.
    const QRect cell = list.DBGrid1->visualRect(list.DBGrid1->model()->index(1, 1));
    QVERIFY(cell.isValid());

    // A widget gets only the double-click event from QTest; the press before it is the view's.
    auto doubleClick = [viewport](QPoint at) {
        QTest::mouseClick(viewport, Qt::LeftButton, {}, at);
        QTest::mouseDClick(viewport, Qt::LeftButton, {}, at);
    };
    doubleClick(cell.center());
    QCOMPARE(changes, 1);
    // The grid moved to the clicked record; recNo counts from 1, so row index 1 gives 2.
    QCOMPARE(ds->recNo(), 2);

    // A point three pixels above the viewport's bottom edge, in the same column but past the
    // sample rows, so no record is hit.
    doubleClick(QPoint(cell.center().x(), viewport->height() - 3));
    QCOMPARE(changes, 1);

    // With 修改 disabled, a double-click on a real row must not press it.
    list.Button2->setEnabled(false);
    doubleClick(cell.center());
    QCOMPARE(changes, 1);
    // Double-clicks therefore never start in-place editing.
    QCOMPARE(list.DBGrid1->editTriggers(), QAbstractItemView::NoEditTriggers);
}

// Pictures of the dialogs for the documentation; only when CORVANE_SCREENSHOTS names a folder.
void TstEditors::screenshots() {
    const QString dir = qEnvironmentVariable("CORVANE_SCREENSHOTS");
    // QSKIP ends this test as skipped. The font is changed only after this line, so a skip leaves
    // it untouched.
    if (dir.isEmpty()) QSKIP("CORVANE_SCREENSHOTS not set");
    // The program's font (Startup.cpp), which is larger than the offscreen default.
    const QFont previousFont = QApplication::font();
    QFont font(QStringLiteral("WenQuanYi Micro Hei"));
    font.setPointSize(10);
    QApplication::setFont(font);
    // Restores the previous application font whenever the function returns, even after a failed
    // check.
    auto restoreFont = qScopeGuard([&] { QApplication::setFont(previousFont); });
    auto shoot = [&](QWidget* w, const QString& file) {
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        // A short pause so pending paint events finish before the widget is grabbed.
        QTest::qWait(50);
        // grab renders the widget into a pixmap. save picks the image format from the file's
        // ".png" suffix.
        QVERIFY(w->grab().save(dir + "/" + file));
    };
    TClientEditorFrm client;
    client.SetClientName(QStringLiteral("张三"));
    client.SetLookId(QStringLiteral("ZS0001"));
    client.SetTel(QStringLiteral("13800000001"));
    client.SetAddr(QStringLiteral("中山路1号"));
    client.SetZip(QStringLiteral("310000"));
    client.SetMachineNo(QStringLiteral("KFR-35GW"));
    client.SetBrand(QStringLiteral("澄屿"));
    client.SetQty(1);
    client.SetPrice(3200);
    client.SetUseArea(25.5);
    client.SetShop(QStringLiteral("澄屿专卖店"));
    client.SetFixman(QStringLiteral("李明"));
    client.SetNote(QStringLiteral("客厅挂机"));
    shoot(&client, "clienteditor.png");

    TFrmServicingEditor repair;
    // Reset first, so the dates start at today before the texts and the cost are filled in.
    repair.Reset();
    repair.SetFixman(QStringLiteral("李明"));
    repair.SetReason(QStringLiteral("不制冷"));
    repair.SetSolution(QStringLiteral("加氟"));
    repair.SetCosts(150);
    repair.SetDetails(QStringLiteral("压力偏低,补充制冷剂。"));
    shoot(&repair, "servicingeditor.png");

    TFrmVisitEditor visit;
    visit.Reset();
    visit.SetVizman(QStringLiteral("王建国"));
    visit.SetVizStuff(QStringLiteral("安装满意度"));
    visit.SetVizSolution(QStringLiteral("无"));
    shoot(&visit, "visiteditor.png");

    TFrmClientServicing list;
    list.setWindowTitle(QStringLiteral("维修记录"));
    // Builds by hand a data set with the columns and Chinese headers a repair list shows.
    MemDataSet repairs;
    repairs.addField(FieldKind::DateTime, "RepDate", QStringLiteral("报修日期"));
    repairs.addField(FieldKind::WideText, "Fixman", QStringLiteral("维修工"));
    repairs.addField(FieldKind::WideText, "Reason", QStringLiteral("故障原因"));
    repairs.addField(FieldKind::WideText, "Solution", QStringLiteral("处理办法"));
    repairs.addField(FieldKind::Float, "Costs", QStringLiteral("维修费用"));
    // Each row lists its values in the order the fields were added. QTime() leaves the time null,
    // so the grid shows dates only.
    const QList<QVariantList> rows = {
        {QDateTime(QDate(2024, 6, 3), QTime()), "李明", "不制冷", "加氟", 150.0},
        {QDateTime(QDate(2024, 8, 19), QTime()), "王建国", "噪音大", "清洗过滤网", 60.0}};
    // Loading takes the row count first. Each appendLoadRow starts a row, whose cells loadVariant
    // fills by column index, and endLoad closes the load.
    repairs.beginLoad(std::size_t(rows.size()));
    for (const QVariantList& r : rows) {
        repairs.appendLoadRow();
        for (int c = 0; c < r.size(); ++c) repairs.loadVariant(c, r[c]);
    }
    repairs.endLoad();
    list.DBGrid1->SetDataSet(&repairs);
    list.DBGrid1->RebuildColumns();
    shoot(&list, "clientservicing.png");
}

// Creates the application object and runs the private slots in their declared order, each _data
// slot feeding its test.
QTEST_MAIN(TstEditors)
#include "tst_editors.moc"
