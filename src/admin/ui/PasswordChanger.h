#pragma once
// TPasswordChangerFrm: the password change dialog of 更改密码. Its own OK check asks for the
// same new password twice; TOperator::ChangePassword does the rest (current password, saving).
#include "admin/Operator.h"
#include "forms/aDlg.h"

class QLineEdit;

class TPasswordChangerFrm : public TADlgFrm, public IPasswordChanger {
    Q_OBJECT
public:
    explicit TPasswordChangerFrm(QWidget* parent = nullptr);

    QLineEdit* edtUserId1;
    QLineEdit* edtPassword1;
    QLineEdit* edtNewPassword1;
    QLineEdit* edtNewPassword2;

    QString UserId() const;
    void SetUserId(const QString& loginId) override;
    QString PrePasswd() const override;
    QString NewPasswd() const override;
    bool execute() override;

public slots:
    // Differing new passwords: a message, both new-password edits emptied, focus on the first,
    // the dialog stays open.
    void accept() override;
};
