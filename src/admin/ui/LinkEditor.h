#pragma once
// TToolEditorFrm: the editor of one Tools entry (工具属性), a web page or a document/program.
// OK checks the entries, then stores the link: a new one is inserted, a loaded one updated.
#include "admin/Links.h"
#include "forms/aDlg.h"

class QLineEdit;
class QPushButton;
class QRadioButton;

class TToolEditorFrm : public TADlgFrm {
    Q_OBJECT
public:
    // Opens on a new web link.
    explicit TToolEditorFrm(QWidget* parent = nullptr);

    // Shows the link of id, or a new web link for -1. False, the editor unchanged, when the row
    // of id is gone.
    bool OpenLink(int id);
    // The link as stored by the last OK.
    const TLink& Link() const { return link_; }

    // The problems of the entries, in the order the message lists them; none when OK may store.
    QStringList Problems() const;
    // The message that lists problems.
    static QString ProblemsMessage(const QStringList& problems);

    QLineEdit* edtTitle;
    QRadioButton* RadioButton1;
    QLineEdit* edtUrl;
    QRadioButton* RadioButton2;
    QLineEdit* edtFile;
    QPushButton* Button1;
    QLineEdit* edtNote;

public slots:
    // The close check: lists the problems and stays open, or stores the link and closes. A
    // failed store also keeps the editor open with everything typed.
    void accept() override;

private:
    // The one handler of both radio buttons.
    void RadioButtonClick();
    void Button1Click();
    bool webMode() const;

    TLink link_;
    // What the file edit held before web mode wrote IEXPLORE.EXE into it.
    QString documentFile_;
};
