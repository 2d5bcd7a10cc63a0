#pragma once
// TLoginFrm: the login dialog. It lists the operators (never "sa", which can still be typed),
// starts with the last login name of cfg.ini, and closes with OK only when the name and the
// password match a row of table operator; CurrentOperator is then that operator and the name
// is remembered for the next start. Cancel changes nothing.
#include "admin/Operator.h"
#include "forms/aDlg.h"

class QComboBox;
class QLabel;
class QLineEdit;

class TLoginFrm : public TADlgFrm {
    Q_OBJECT
public:
    explicit TLoginFrm(QWidget* parent = nullptr);

    QLabel* Label5;
    QLabel* Label1;
    QComboBox* edtLoginId1;
    QLabel* Label2;
    QLineEdit* edtPassword1;

public slots:
    // The close check on OK: a wrong name or password keeps the dialog open with the password
    // selected, and shows no message.
    void accept() override;

private:
    TOperator operator_; // the dialog's own, separate from CurrentOperator
};
