/*
 * Builds the password change dialog: four labelled edits in one column, the first showing the
 * login name and disabled. As the IPasswordChanger, the caller sets the user with SetUserId, calls
 * execute, and after true reads PrePasswd and NewPasswd; here only the two new passwords are
 * compared with each other.
 */
#include "admin/ui/PasswordChanger.h"

#include "data/kxUi.h"
#include "data/Product.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

TPasswordChangerFrm::TPasswordChangerFrm(QWidget* parent) : TADlgFrm(parent) {
    setObjectName(QStringLiteral("PasswordChangerFrm"));
    setWindowTitle(QStringLiteral("更改密码"));

    auto* v = new QVBoxLayout(Body());
    v->setContentsMargins(24, 12, 24, 8);
    v->setSpacing(3);
    // Each call adds a label, its edit and a 5-pixel gap, with the label as the edit's buddy.
    auto row = [&](const char* labelName, const QString& caption, const char* editName) {
        auto* label = new QLabel(caption, Body());
        label->setObjectName(QString::fromLatin1(labelName));
        auto* edit = new QLineEdit(Body());
        edit->setObjectName(QString::fromLatin1(editName));
        label->setBuddy(edit);
        v->addWidget(label);
        v->addWidget(edit);
        v->addSpacing(5);
        return edit;
    };
    edtUserId1 = row("Label1", QStringLiteral("当前用户"), "edtUserId1");
    edtPassword1 = row("Label2", QStringLiteral("当前密码"), "edtPassword1");
    edtNewPassword1 = row("Label3", QStringLiteral("新密码"), "edtNewPassword1");
    edtNewPassword2 = row("Label4", QStringLiteral("新密码验证"), "edtNewPassword2");
    v->addStretch(1);
    // The user is shown, not edited: disabled and drawn in the dialog's colour.
    edtUserId1->setEnabled(false);
    QPalette pal = edtUserId1->palette();
    pal.setColor(QPalette::Disabled, QPalette::Base, palette().color(QPalette::Window));
    edtUserId1->setPalette(pal);
    for (QLineEdit* e : {edtPassword1, edtNewPassword1, edtNewPassword2})
        e->setEchoMode(QLineEdit::Password);
    SetClientSize(330, 270);
    // Focus given to the dialog goes on to the current password edit.
    setFocusProxy(edtPassword1);
}

QString TPasswordChangerFrm::UserId() const { return edtUserId1->text(); }
void TPasswordChangerFrm::SetUserId(const QString& loginId) { edtUserId1->setText(loginId); }
QString TPasswordChangerFrm::PrePasswd() const { return edtPassword1->text(); }
QString TPasswordChangerFrm::NewPasswd() const { return edtNewPassword1->text(); }

bool TPasswordChangerFrm::execute() {
    // Set before each run so it starts in the current password edit, wherever an earlier run left
    // the focus.
    edtPassword1->setFocus();
    return exec() == QDialog::Accepted;
}

void TPasswordChangerFrm::accept() {
    if (edtNewPassword1->text() != edtNewPassword2->text()) {
        messageUi().message(IMessageUi::Kind::Plain, ProductTitle,
                            QStringLiteral("两次输入的新密码不一样,请确认并重新输入."),
                            IMessageUi::Ok);
        // The current password is kept; only the two new ones are cleared for retyping.
        edtNewPassword1->clear();
        edtNewPassword2->clear();
        edtNewPassword1->setFocus();
        return;
    }
    TADlgFrm::accept();
}
