/*
 * Implements TkxEdit's key filter, paste filtering, focus colouring and conversions between its
 * text and numbers, dates or variants, plus AddMenuItem for the grid menus. The parsing helpers
 * throw AppError quoting the text on failure. Accepts is reused by FilterPasted, so typing and
 * pasting obey the same rule. Empty text reads as 0 or a null QVariant, and setting 0 or a null
 * value clears the text.
 */
#include "forms/kxCtrls.h"

#include "data/Errors.h"
#include "forms/Guard.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDate>
#include <QDateTime>
#include <QKeyEvent>

namespace {
const QString kDateFormat = QStringLiteral("yyyy-MM-dd");
const QString kDateTimeFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");

// The message is the untrimmed text in double quotes followed by the suffix, for example "12a"
// then the integer suffix.
[[noreturn]] void fail(const QString& text, const char* what) {
    throw AppError(QLatin1Char('"') + text + QLatin1Char('"') + QString::fromUtf8(what));
}
const char* const kNumberError = " 不是有效的数字.";
const char* const kIntegerError = " 不是有效的整数.";
const char* const kDateError = " 不是有效的日期.";

double parseNumber(const QString& text) {
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok) fail(text, kNumberError);
    return v;
}

int parseInteger(const QString& text) {
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (!ok) fail(text, kIntegerError);
    return v;
}

// Up to 15 significant digits, as the program shows numbers everywhere.
QString formatNumber(double v) { return QString::number(v, 'g', 15); }

QDate parseDate(const QString& text) {
    const QString t = text.trimmed();
    // Accepts dash or slash separators, with months and days of one or two digits.
    for (const char* f : {"yyyy-M-d", "yyyy/M/d"}) {
        const QDate d = QDate::fromString(t, QString::fromLatin1(f));
        if (d.isValid()) return d;
    }
    // fail never returns, so no value follows it.
    fail(text, kDateError);
}

QDateTime parseDateTime(const QString& text) {
    const QString t = text.trimmed();
    // Seconds and a slash form are optional; a text holding only a date falls through to parseDate
    // at midnight, which raises the date error if that fails too.
    for (const char* f : {"yyyy-M-d H:m:s", "yyyy-M-d H:m", "yyyy/M/d H:m:s", "yyyy/M/d H:m"}) {
        const QDateTime d = QDateTime::fromString(t, QString::fromLatin1(f));
        if (d.isValid()) return d;
    }
    return QDateTime(parseDate(text), QTime(0, 0));
}

bool isNull(const QVariant& v) { return !v.isValid() || v.isNull(); }

// A date value from a QDate, a QDateTime or a text; the date error otherwise.
QDateTime toDateTime(const QVariant& v) {
    // A QDate gains midnight; any other type, a number included, raises the date error quoting its
    // string form.
    switch (v.typeId()) {
    case QMetaType::QDate: return QDateTime(v.toDate(), QTime(0, 0));
    case QMetaType::QDateTime: return v.toDateTime();
    case QMetaType::QString: return parseDateTime(v.toString());
    default: fail(v.toString(), kDateError);
    }
}
} // namespace

TkxEdit::TkxEdit(QWidget* parent) : QLineEdit(parent) {}

// For etNumber there is no sign: '.' is allowed once and never first, and '0' is refused only when
// the text starts with 0 and has no point. Text "0" refuses another '0' but takes '.'.
bool TkxEdit::Accepts(TEditType type, const QString& text, QChar ch) {
    switch (type) {
    case etFree: return true;
    case etInteger: return ch >= QLatin1Char('0') && ch <= QLatin1Char('9');
    case etNumber:
        if (ch == QLatin1Char('.')) return !text.isEmpty() && !text.contains(QLatin1Char('.'));
        if (ch == QLatin1Char('0'))
            return text.contains(QLatin1Char('.')) || !text.startsWith(QLatin1Char('0'));
        return ch >= QLatin1Char('1') && ch <= QLatin1Char('9');
    }
    return true;
}

// text is a copy that grows with each kept character, so later characters are judged against the
// text as it would then be: pasting "1.2.3" into an empty number edit keeps "1.23".
QString TkxEdit::FilterPasted(TEditType type, QString text, int pos, const QString& pasted) {
    QString kept;
    for (const QChar ch : pasted) {
        if (!Accepts(type, text, ch)) continue;
        text.insert(pos++, ch);
        kept += ch;
    }
    return kept;
}

void TkxEdit::insertFiltered(const QString& pasted) {
    if (isReadOnly()) return;
    // A single line: line breaks in the clipboard never reach the text.
    QString clean = pasted;
    // '\r' goes first, so a CRLF break becomes a single space.
    clean.remove(QLatin1Char('\r')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    if (editType_ == etFree) {
        insert(clean);
        return;
    }
    QString rest = text();
    int pos = cursorPosition();
    // insert replaces the selection, so it is cut from the copy first and the filter judges the
    // text that will remain.
    if (hasSelectedText()) {
        pos = selectionStart();
        rest.remove(pos, selectedText().size());
    }
    insert(FilterPasted(editType_, rest, pos, clean));
}

void TkxEdit::PasteFiltered() { insertFiltered(QApplication::clipboard()->text(QClipboard::Clipboard)); }

void TkxEdit::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Checked before the Tab-on-Enter step, so Ctrl+Enter never moves the focus.
    if (enter && (event->modifiers() & Qt::ControlModifier)) {
        event->ignore(); // the window's Ctrl+Enter
        return;
    }
    // Without a parent there is no focus chain to move along.
    if (enter && TabOnEnter && parentWidget()) {
        focusNextPrevChild(!(event->modifiers() & Qt::ShiftModifier));
        event->accept();
        return;
    }
    if (event->matches(QKeySequence::Paste)) {
        PasteFiltered();
        event->accept();
        return;
    }
    const QString typed = event->text();
    // Only printable text typed without Ctrl or Alt is filtered, so Backspace, arrows and
    // shortcuts like Ctrl+A reach QLineEdit. Each character is tested against the current text,
    // and one refused character drops the whole key.
    if (editType_ != etFree && !typed.isEmpty() && typed.at(0).isPrint() &&
        !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        for (const QChar ch : typed)
            if (!Accepts(editType_, text(), ch)) {
                event->accept();
                return;
            }
    }
    QLineEdit::keyPressEvent(event);
}

void TkxEdit::focusInEvent(QFocusEvent* event) {
    // A window's activation can bring a second focus-in without a focus-out between: keep the
    // colours from before the first one.
    if (!coloured_) savedPalette_ = palette();
    coloured_ = true;
    // Always starting from the saved palette keeps the focus colour from ever becoming the one
    // restored.
    QPalette p = savedPalette_;
    p.setColor(QPalette::Base, isReadOnly() ? ColorOnReadOnly : ColorOnEnter);
    setPalette(p);
    QLineEdit::focusInEvent(event);
}

void TkxEdit::focusOutEvent(QFocusEvent* event) {
    if (coloured_) setPalette(savedPalette_);
    coloured_ = false;
    QLineEdit::focusOutEvent(event);
}

void TkxEdit::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = createStandardContextMenu();
    if (QAction* paste = menu->findChild<QAction*>(QStringLiteral("edit-paste"))) {
        // Cuts the standard paste action's connections and routes it through the filter; the
        // action is found by its object name.
        disconnect(paste, &QAction::triggered, nullptr, nullptr);
        connect(paste, &QAction::triggered, this, &TkxEdit::PasteFiltered);
    }
    // popup returns at once, so the menu frees itself when closed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void TkxEdit::mouseReleaseEvent(QMouseEvent* event) {
    // X11's middle-button paste goes through the filter as well.
    if (event->button() == Qt::MiddleButton && QApplication::clipboard()->supportsSelection()) {
        insertFiltered(QApplication::clipboard()->text(QClipboard::Selection));
        event->accept();
        return;
    }
    QLineEdit::mouseReleaseEvent(event);
}

// Empty text reads as 0 and SetAsDouble(0) writes empty text, so zero and blank cannot be told
// apart.
double TkxEdit::AsDouble() const { return text().isEmpty() ? 0.0 : parseNumber(text()); }

// Fifteen significant digits hide binary noise: 0.1 + 0.2 shows as 0.3.
void TkxEdit::SetAsDouble(double v) { setText(v == 0 ? QString() : formatNumber(v)); }

int TkxEdit::AsInteger() const { return text().isEmpty() ? 0 : parseInteger(text()); }

void TkxEdit::SetAsInteger(int v) { setText(v == 0 ? QString() : QString::number(v)); }

QVariant TkxEdit::AsDate() const { return text().isEmpty() ? QVariant() : QVariant(parseDate(text())); }

void TkxEdit::SetAsDate(const QVariant& v) {
    // A string value is parsed first, so a malformed one raises the date error rather than writing
    // anything.
    setText(isNull(v) ? QString() : toDateTime(v).date().toString(kDateFormat));
}

QVariant TkxEdit::AsDateTime() const {
    return text().isEmpty() ? QVariant() : QVariant(parseDateTime(text()));
}

void TkxEdit::SetAsDateTime(const QVariant& v) {
    setText(isNull(v) ? QString() : toDateTime(v).toString(kDateTimeFormat));
}

QVariant TkxEdit::AsVariant() const {
    if (text().isEmpty()) return {};
    // etFree returns the text as a string; the typed cases parse and may raise.
    switch (editType_) {
    case etNumber: return parseNumber(text());
    case etInteger: return parseInteger(text());
    case etFree: break;
    }
    return text();
}

void TkxEdit::SetAsVariant(const QVariant& v) {
    if (isNull(v)) {
        clear();
        return;
    }
    switch (editType_) {
    case etNumber: {
        bool ok = false;
        // A value that does not convert, such as the string "abc", raises the number error quoting
        // its string form.
        const double d = v.toDouble(&ok);
        if (!ok) fail(v.toString(), kNumberError);
        setText(formatNumber(d));
        return;
    }
    case etInteger: {
        bool ok = false;
        const int i = v.toInt(&ok);
        if (!ok) fail(v.toString(), kIntegerError);
        setText(QString::number(i));
        return;
    }
    case etFree: setText(v.toString()); return;
    }
}

QAction* AddMenuItem(TkxPopupMenu* menu, const QString& caption, bool atTop,
                     std::function<void()> onClick) {
    // "-" makes a separator; it keeps no text, which some styles would print as a heading.
    const bool separator = caption == QLatin1String("-");
    auto* item = new QAction(separator ? QString() : caption, menu);
    item->setSeparator(separator);
    // Without a handler the entry does nothing; the menu is the connection's context, so the
    // connection ends with the menu.
    if (onClick) QObject::connect(item, &QAction::triggered, menu, Guarded(std::move(onClick)));
    const QList<QAction*> items = menu->actions();
    // atTop inserts before the current first entry; on an empty menu the entry is simply appended.
    if (atTop && !items.isEmpty())
        menu->insertAction(items.first(), item);
    else
        menu->addAction(item);
    return item;
}
