/*
 * Implements the program's message-box and dialog interface on Qt, each dialog parented to the
 * active window so it opens over it. message builds a QMessageBox with one button per bit set in
 * buttons, taken in a fixed order, and maps the clicked button back to its bit. The file, folder
 * and text-input calls hand straight to the static QFileDialog and QInputDialog functions.
 */
#include "forms/MessageUi.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

int QtMessageUi::message(Kind kind, const QString& title, const QString& text, int buttons) {
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(title);
    box.setText(text);
    switch (kind) {
    case Kind::Information: box.setIcon(QMessageBox::Information); break;
    case Kind::Warning: box.setIcon(QMessageBox::Warning); break;
    case Kind::Error: box.setIcon(QMessageBox::Critical); break;
    case Kind::Confirmation: box.setIcon(QMessageBox::Question); break;
    case Kind::Plain: box.setIcon(QMessageBox::NoIcon); break;
    }
    struct Choice {
        int button;
        const char* caption;
        QMessageBox::ButtonRole role;
    };
    // The table's order sets both the order in which buttons are added and which becomes the
    // default, because the first bit found wins: buttons = Yes|No|Cancel makes Yes the default.
    // Each entry pairs a bit with its caption and the role Qt uses to place the button.
    static const Choice choices[] = {
        {Yes, "是(&Y)", QMessageBox::YesRole},     {No, "否(&N)", QMessageBox::NoRole},
        {Ok, "确定", QMessageBox::AcceptRole},      {Cancel, "取消", QMessageBox::RejectRole},
        {Help, "帮助(&H)", QMessageBox::HelpRole},
    };
    QList<QPair<QAbstractButton*, int>> made;
    for (const Choice& c : choices)
        if (buttons & c.button) made.append({box.addButton(QString::fromUtf8(c.caption), c.role), c.button});
    // A mask with none of the known bits still gets an Ok button, so the box can always be closed.
    if (made.isEmpty()) made.append({box.addButton(QStringLiteral("确定"), QMessageBox::AcceptRole), Ok});
    // addButton with a caption creates a QPushButton, so the cast holds, and the first button made
    // becomes the default.
    box.setDefaultButton(qobject_cast<QPushButton*>(made.first().first));
    box.exec();
    for (const auto& m : made)
        if (box.clickedButton() == m.first) return m.second;
    // Reached when no made button was clicked, as when the box is closed by Esc or the title bar:
    // the answer is Cancel if offered, else No, else Ok.
    return (buttons & Cancel) ? Cancel : (buttons & No) ? No : Ok;
}

QString QtMessageUi::openFileName(const QString& title, const QString& dir, const QString& filter) {
    return QFileDialog::getOpenFileName(QApplication::activeWindow(), title, dir, filter);
}

QString QtMessageUi::saveFileName(const QString& title, const QString& dir, const QString& filter) {
    return QFileDialog::getSaveFileName(QApplication::activeWindow(), title, dir, filter);
}

QString QtMessageUi::directory(const QString& title, const QString& dir) {
    return QFileDialog::getExistingDirectory(QApplication::activeWindow(), title, dir);
}

bool QtMessageUi::inputText(const QString& title, const QString& prompt, QString& text) {
    bool ok = false;
    const QString got = QInputDialog::getText(QApplication::activeWindow(), title, prompt,
                                              QLineEdit::Normal, text, &ok);
    // text is both input and output: it seeds the field and is overwritten only on confirmation,
    // so a cancelled dialog leaves the caller's value as it was.
    if (ok) text = got;
    return ok;
}
