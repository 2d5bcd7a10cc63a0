#pragma once
// TOperatorEditorFrm: the 操作员属性 dialog of the operators window. It shows one operator's
// login name, password, details and rights, and gives them back; the operators window does the
// writing. Its own OK check asks for a login name and the same password twice.
//
// A stored password is a hash and is never shown: SetPasswd puts a fixed mask into both
// password edits, and Passwd gives the stored value back while both still hold that mask, so
// the record set keeps it as it is. Anything else in the edits is a new password, in plain
// text, for the record set to hash; both edits emptied by the user is a new, empty password.
#include "forms/aDlg.h"

#include <QString>

class QLineEdit;
class QListWidget;

class TOperatorEditorFrm : public TADlgFrm {
    Q_OBJECT
    Q_PROPERTY(QString UserId READ UserId WRITE SetUserId)
    Q_PROPERTY(QString Passwd READ Passwd WRITE SetPasswd)
    Q_PROPERTY(QString Rights READ Rights WRITE SetRights)
    Q_PROPERTY(QString EmpName READ EmpName WRITE SetEmpName)
    Q_PROPERTY(QString EmpTel READ EmpTel WRITE SetEmpTel)
    Q_PROPERTY(QString EmpNote READ EmpNote WRITE SetEmpNote)
public:
    explicit TOperatorEditorFrm(QWidget* parent = nullptr);

    // What the password edits show for a password that is already stored.
    static QString PasswordMask();
    // The right number an entry of the check list carries (item data under this role).
    static constexpr int RightNumberRole = Qt::UserRole + 1;

    QLineEdit* edtUserId1;
    QLineEdit* edtPassword1;
    QLineEdit* edtPassword2;
    QLineEdit* edtName1;
    QLineEdit* edtContact1;
    QLineEdit* edtNote1;
    QListWidget* CheckListBox1;

    // Appends an unticked entry for right number with its text.
    void AddRight(const QString& text, int number);
    // Empties the six edits and forgets the stored password, unticks every entry, and unlocks
    // the login name edit.
    void ClearEditor();

    QString UserId() const;
    // A non-empty login name also locks the edit: an operator's login name never changes.
    void SetUserId(const QString& v);
    // The stored value while both password edits hold the mask untouched, else the typed text.
    QString Passwd() const;
    // Remembers stored (the password column's value) and shows the mask in both edits.
    void SetPasswd(const QString& stored);
    // The rights text of the ticked entries, in list order, each once.
    QString Rights() const;
    // Ticks exactly the entries whose item the text holds.
    void SetRights(const QString& rights);
    QString EmpName() const;
    void SetEmpName(const QString& v);
    QString EmpTel() const;
    void SetEmpTel(const QString& v);
    QString EmpNote() const;
    void SetEmpNote(const QString& v);

public slots:
    // The close check on OK: a login name is required and the two passwords must agree.
    void accept() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void lockUserId(bool locked);

    QString storedPassword_;
    bool hasStoredPassword_ = false;
};
