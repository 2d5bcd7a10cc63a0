#pragma once
// Reaching a form's controls by object name, the way a dialog shown by exec() is driven from a
// test. A control that is not there fails the test with its name and the caller's line instead
// of a bare null dereference.
#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QObject>
#include <QString>
#include <QTest>
#include <QWidget>

#include <source_location>

namespace widgets_detail {

inline void fail(const QString& message, const std::source_location& at) {
    QTest::qFail(qPrintable(message), at.file_name(), int(at.line()));
}

inline QString nameOf(const QObject* o) {
    if (!o) return QStringLiteral("(null)");
    const QString cls = QString::fromLatin1(o->metaObject()->className());
    return o->objectName().isEmpty() ? cls : cls + u' ' + o->objectName();
}

} // namespace widgets_detail

// The descendant of `parent` of type T named `name`. When there is none the test fails with a
// message naming both, and null comes back, so a check of the result stops the test there.
template <typename T>
T* child(const QObject* parent, const QString& name,
         const std::source_location& at = std::source_location::current()) {
    T* found = parent ? parent->findChild<T*>(name) : nullptr;
    if (!found)
        widgets_detail::fail(QStringLiteral("no %1 named \"%2\" in %3")
                                 .arg(QLatin1String(T::staticMetaObject.className()), name,
                                      widgets_detail::nameOf(parent)),
                             at);
    return found;
}

// Sets the text of the line edit or combo box named `name` as the user leaves it after typing
// (without key events). A combo box that cannot be edited must offer the text as an item.
inline void fill(const QObject* parent, const QString& name, const QString& text,
                 const std::source_location& at = std::source_location::current()) {
    QWidget* w = child<QWidget>(parent, name, at);
    if (!w) return;
    if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        edit->setText(text);
    } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
        if (combo->isEditable()) {
            combo->setEditText(text);
        } else {
            const int i = combo->findText(text);
            if (i < 0)
                widgets_detail::fail(QStringLiteral("%1 offers no item \"%2\"")
                                         .arg(widgets_detail::nameOf(combo), text),
                                     at);
            else
                combo->setCurrentIndex(i);
        }
    } else {
        widgets_detail::fail(
            QStringLiteral("%1 takes no text: neither a line edit nor a combo box")
                .arg(widgets_detail::nameOf(w)),
            at);
    }
}

// Clicks the button (push button, check box, ...) named `name`.
inline void press(const QObject* parent, const QString& name,
                  const std::source_location& at = std::source_location::current()) {
    if (auto* b = child<QAbstractButton>(parent, name, at)) b->click();
}

// Selects item `index` of the combo box named `name`; an index it does not have fails the test.
inline void choose(const QObject* parent, const QString& name, int index,
                   const std::source_location& at = std::source_location::current()) {
    auto* combo = child<QComboBox>(parent, name, at);
    if (!combo) return;
    if (index < 0 || index >= combo->count()) {
        widgets_detail::fail(QStringLiteral("%1 has %2 items, no item %3")
                                 .arg(widgets_detail::nameOf(combo))
                                 .arg(combo->count())
                                 .arg(index),
                             at);
        return;
    }
    combo->setCurrentIndex(index);
}
