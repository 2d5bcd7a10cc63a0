#pragma once
// TFeedbackFrm: the feedback form (用户反馈表). The user writes suggestions, optionally with
// contact details taken from the company record, and 提交(&S) posts them to the maker's report
// endpoint. The check box decides whether the form comes again when the program exits; it is
// stored the moment it is clicked, whatever happens to the form afterwards.
#include "forms/aDlg.h"

class QCheckBox;
class QPlainTextEdit;
class TkxEdit;

// The contact details and the note as the form sends them.
struct FeedbackContents {
    QString Company;
    QString Address;
    QString Zip;
    QString Linkman;
    QString LinkTel;
    QString Email;
    QString Note; // the user's text; its line breaks may be LF or CR LF
};

// The text posted for contents: ten lines, each ending with CR LF. The six contact lines and
// "Note:" carry a 15-character label (name right-aligned, colon, space); the note sits between
// two rules of 45 hyphens, its own lines joined with CR LF.
QString FeedbackText(const FeedbackContents& contents);

class TFeedbackFrm : public TADlgFrm {
    Q_OBJECT
public:
    explicit TFeedbackFrm(QWidget* parent = nullptr);

    QPlainTextEdit* MmNote1;
    TkxEdit* edtCompany1;
    TkxEdit* edtAddress1;
    TkxEdit* edtZip1;
    TkxEdit* edtLinkman1;
    TkxEdit* edtLinkTel1;
    TkxEdit* edtEmail1;
    QCheckBox* CheckBox1;

    // What the controls hold now.
    FeedbackContents Contents() const;

public slots:
    // 提交(&S): posts the text, tells the user how it went and closes with OK either way.
    void accept() override;
    // Closes without sending; nothing closes the form while a post waits for its reply.
    void reject() override;
    // Stores the box's state as the exit prompt setting.
    void CheckBox1Click();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    bool sending_ = false;
};

// The form for the Help menu entry 在线反馈... and the exit step: shown modally over owner.
void ShowFeedbackForm(QWidget* owner);
