// The typed edit: its key filter (typed and pasted), Enter moving the focus, focus colours and
// the conversions with their messages; AddMenuItem.
#include "data/Errors.h"
#include "forms/kxCtrls.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QVBoxLayout>
#include <QTest>

namespace {
// The error text a conversion raises, or an empty text when it raises none.
template <typename F> QString errorOf(F f) {
    // Only AppError is caught, so any other exception escapes to QTest and fails the test; a
    // conversion that returns normally gives the empty string the rows compare against.
    try {
        f();
    } catch (const AppError& e) {
        return e.message();
    }
    return {};
}

// The dialog is declared before the edits, so it already exists when each edit is created with it
// as parent; the edits are destroyed with it, and the layout gives the focus order first, second,
// third.
struct Form {
    QDialog window;
    TkxEdit* first = new TkxEdit(&window);
    TkxEdit* second = new TkxEdit(&window);
    TkxEdit* third = new TkxEdit(&window);
    Form() {
        auto* v = new QVBoxLayout(&window);
        for (auto* e : {first, second, third}) v->addWidget(e);
        // Focus only reaches widgets of an active window, and activation arrives later, so the
        // tests still wait with qWaitForWindowActive.
        window.show();
        window.activateWindow();
    }
};
} // namespace

class TstKxEdit : public QObject {
    Q_OBJECT
private slots:
    void typing_data();
    void typing();
    void pasteIsFiltered_data();
    void pasteIsFiltered();
    void enterMovesTheFocus();
    void focusColours();
    void conversions_data();
    void conversions();
    void conversionErrors_data();
    void conversionErrors();
    void writes();
    void addMenuItem();
};

// The type goes in as an int and is cast back to TEditType in typing; for example etNumber with
// "1.2.3" drops the second period and gives "1.23".
void TstKxEdit::typing_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("text");
    QTest::newRow("second period ignored") << int(etNumber) << "1.2.3" << "1.23";
    QTest::newRow("period into empty field") << int(etNumber) << "." << "";
    QTest::newRow("no second leading zero") << int(etNumber) << "00" << "0";
    QTest::newRow("zero point zero") << int(etNumber) << "0.0" << "0.0";
    QTest::newRow("ten") << int(etNumber) << "10" << "10";
    QTest::newRow("no minus, no letters") << int(etNumber) << "-a5b" << "5";
    QTest::newRow("integer drops letters and period") << int(etInteger) << "1a.2-3" << "123";
    QTest::newRow("free keeps everything") << int(etFree) << "a.-0" << "a.-0";
}

void TstKxEdit::typing() {
    QFETCH(int, type);
    QFETCH(QString, keys);
    QFETCH(QString, text);
    TkxEdit e;
    e.SetEditType(TEditType(type));
    QTest::keyClicks(&e, keys);
    QCOMPARE(e.text(), text);
    // Backspace always passes.
    if (!text.isEmpty()) {
        QTest::keyClick(&e, Qt::Key_Backspace);
        // chopped(1) removes the last character, so "1.23" must become "1.2".
        QCOMPARE(e.text(), text.chopped(1));
    }
}

// With etInteger, "4" plus a pasted "1,000.5" loses the comma and the period and appends "10005",
// giving "410005"; after "5." the pasted period is refused and the x dropped, giving "5.7".
void TstKxEdit::pasteIsFiltered_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QString>("after");
    QTest::newRow("number") << int(etNumber) << "" << "1.2.3x" << "1.23";
    QTest::newRow("number after a period") << int(etNumber) << "5." << "x.7" << "5.7";
    QTest::newRow("integer") << int(etInteger) << "4" << "1,000.5" << "410005";
    QTest::newRow("free, one line") << int(etFree) << "" << "a\r\nb" << "a b";
}

void TstKxEdit::pasteIsFiltered() {
    QFETCH(int, type);
    QFETCH(QString, before);
    QFETCH(QString, clipboard);
    QFETCH(QString, after);
    TkxEdit e;
    e.SetEditType(TEditType(type));
    e.setText(before);
    // This writes the system clipboard; setText leaves the cursor at the end, so Ctrl+V appends to
    // before.
    QApplication::clipboard()->setText(clipboard);
    QTest::keyClick(&e, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(e.text(), after);
}

// Return moves forward and Shift with Return or keypad Enter moves back; QTRY waits because the
// focus change may arrive through the event loop, and the unchanged "ab" shows the key was not
// inserted.
void TstKxEdit::enterMovesTheFocus() {
    Form f;
    QVERIFY(QTest::qWaitForWindowActive(&f.window));
    f.second->setFocus();
    f.second->setText("ab");
    QTest::keyClick(f.second, Qt::Key_Return);
    QTRY_VERIFY(f.third->hasFocus());
    QCOMPARE(f.second->text(), QString("ab"));
    QTest::keyClick(f.third, Qt::Key_Return, Qt::ShiftModifier);
    QTRY_VERIFY(f.second->hasFocus());
    QTest::keyClick(f.second, Qt::Key_Enter, Qt::ShiftModifier);
    QTRY_VERIFY(f.first->hasFocus());
    // Without TabOnEnter the key stays with the edit.
    f.first->TabOnEnter = false;
    QTest::keyClick(f.first, Qt::Key_Return);
    QVERIFY(f.first->hasFocus());
    // The text stays empty because a single-line edit inserts nothing for Return.
    QCOMPARE(f.first->text(), QString());
}

void TstKxEdit::focusColours() {
    Form f;
    QVERIFY(QTest::qWaitForWindowActive(&f.window));
    f.first->setFocus();
    // The normal colour is read from second while it is unfocused, before it becomes read-only.
    const QColor normal = f.second->palette().color(QPalette::Base);
    f.second->setReadOnly(true);
    f.second->setFocus();
    // A focused read-only edit turns yellow and a focused editable one cyan; each gets back the
    // saved colour when focus leaves.
    QTRY_COMPARE(f.second->palette().color(QPalette::Base), QColor(255, 255, 0));
    QCOMPARE(f.first->palette().color(QPalette::Base), normal);
    f.third->setFocus();
    QTRY_COMPARE(f.third->palette().color(QPalette::Base), QColor(0, 255, 255));
    QCOMPARE(f.second->palette().color(QPalette::Base), normal);
    // A second focus-in without a focus-out between (a window's activation) must not make the
    // focus colour the one that comes back.
    QFocusEvent again(QEvent::FocusIn, Qt::ActiveWindowFocusReason);
    // sendEvent delivers the second focus-in at once, while third already holds focus and shows
    // cyan.
    QCoreApplication::sendEvent(f.third, &again);
    f.first->setFocus();
    QTRY_COMPARE(f.third->palette().color(QPalette::Base), normal);
}

// NaN in asDouble and an invalid asDate with non-empty text mean that conversion is not checked
// for the row.
void TstKxEdit::conversions_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("asDouble");
    QTest::addColumn<QVariant>("asDate");
    QTest::newRow("empty") << "" << 0.0 << QVariant();
    QTest::newRow("decimal") << "12.5" << 12.5 << QVariant();
    QTest::newRow("date") << "2012-07-21" << qQNaN() << QVariant(QDate(2012, 7, 21));
    QTest::newRow("short date") << "2012-7-1" << qQNaN() << QVariant(QDate(2012, 7, 1));
}

void TstKxEdit::conversions() {
    QFETCH(QString, text);
    QFETCH(double, asDouble);
    QFETCH(QVariant, asDate);
    TkxEdit e;
    e.setText(text);
    // NaN never compares equal, so it can only serve as a skip marker here.
    if (!qIsNaN(asDouble)) QCOMPARE(e.AsDouble(), asDouble);
    if (asDate.isValid() || text.isEmpty()) {
        QCOMPARE(e.AsDate(), asDate);
        QCOMPARE(e.AsDateTime().isValid(), asDate.isValid());
    }
    if (text.isEmpty()) {
        QCOMPARE(e.AsInteger(), 0);
        QVERIFY(!e.AsVariant().isValid());
    }
}

void TstKxEdit::conversionErrors_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("message");
    QTest::newRow("number") << "abc" << "double" << "\"abc\" 不是有效的数字.";
    QTest::newRow("integer") << "1.5" << "integer" << "\"1.5\" 不是有效的整数.";
    QTest::newRow("date") << "2012-13-01" << "date" << "\"2012-13-01\" 不是有效的日期.";
    QTest::newRow("date and time") << "昨天" << "datetime" << "\"昨天\" 不是有效的日期.";
}

// Each row calls only the conversion named by what; the "昨天" row goes through AsDateTime yet
// expects the date message.
void TstKxEdit::conversionErrors() {
    QFETCH(QString, text);
    QFETCH(QString, what);
    QFETCH(QString, message);
    TkxEdit e;
    e.setText(text);
    const QString got = errorOf([&] {
        if (what == "double") e.AsDouble();
        if (what == "integer") e.AsInteger();
        if (what == "date") e.AsDate();
        if (what == "datetime") e.AsDateTime();
    });
    QCOMPARE(got, message);
    // A failed conversion leaves the text as it was.
    QCOMPARE(e.text(), text);
}

void TstKxEdit::writes() {
    TkxEdit e;
    e.setText("x");
    e.SetAsDouble(0);
    QCOMPARE(e.text(), QString());
    e.SetAsDouble(1234567.5);
    QCOMPARE(e.text(), QString("1234567.5"));
    // 0.1 + 0.2 is 0.30000000000000004, which at 15 significant digits prints as "0.3".
    e.SetAsDouble(0.1 + 0.2); // 15 significant digits hide the binary noise
    QCOMPARE(e.text(), QString("0.3"));
    e.SetAsInteger(0);
    QCOMPARE(e.text(), QString());
    e.SetAsInteger(42);
    QCOMPARE(e.text(), QString("42"));
    e.SetAsDate(QDate(2012, 7, 21));
    QCOMPARE(e.text(), QString("2012-07-21"));
    // An invalid QVariant clears the edit, as a zero does for numbers.
    e.SetAsDate(QVariant());
    QCOMPARE(e.text(), QString());
    e.SetAsDateTime(QDateTime(QDate(2012, 7, 21), QTime(10, 19, 5)));
    QCOMPARE(e.text(), QString("2012-07-21 10:19:05"));
    QCOMPARE(errorOf([&] { e.SetAsDate(QString("soon")); }), QString("\"soon\" 不是有效的日期."));

    // SetAsVariant follows the edit type: under etNumber 2.5 reads back as a double and "x" raises
    // the number message.
    e.SetEditType(etNumber);
    e.SetAsVariant(2.5);
    QCOMPARE(e.AsVariant(), QVariant(2.5));
    QCOMPARE(errorOf([&] { e.SetAsVariant(QString("x")); }), QString("\"x\" 不是有效的数字."));
    e.SetEditType(etInteger);
    e.SetAsVariant(7);
    QCOMPARE(e.AsVariant(), QVariant(7));
    e.SetAsVariant(QVariant());
    QCOMPARE(e.text(), QString());
}

void TstKxEdit::addMenuItem() {
    TkxPopupMenu menu;
    int clicked = 0;
    // A false third argument appends; A, added last with true, must still come first.
    QAction* b = AddMenuItem(&menu, "B", false, [&] { ++clicked; });
    AddMenuItem(&menu, "C", false, nullptr);
    QAction* a = AddMenuItem(&menu, "A", true, nullptr);
    // The action for C was not kept, so it is taken from position 2 and checked by its text.
    QCOMPARE(menu.actions(), (QList<QAction*>{a, b, menu.actions().at(2)}));
    QCOMPARE(menu.actions().at(2)->text(), QString("C"));
    QCOMPARE(b->parent(), &menu);
    // trigger runs the callback once; the item with nullptr still exists but has nothing to count.
    b->trigger();
    QCOMPARE(clicked, 1);
}

// Supplies main and the application object that the widgets and the clipboard need.
QTEST_MAIN(TstKxEdit)
#include "tst_kxedit.moc"
