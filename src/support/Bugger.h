#pragma once
// The error report: every error no command caught ends in an error box that offers to send a
// report, and TBuggerFrm (错误与缺陷报告) lets the user complete the prepared text and post it
// to the maker. When the post fails the text can be saved to a file and mailed instead.
#include "forms/aDlg.h"
#include "forms/Guard.h"

#include <QDateTime>
#include <QStringList>

class QLabel;
class QPlainTextEdit;

// What the report tells about one error besides the product and the company.
struct ErrorReportFacts {
    QString activeForm;    // component name of the active window; empty when none
    QString activeControl; // component name of the focused control; empty when none
    QString exceptionClass;
    QString message;
    QDateTime time;
};

// The 26 lines of the report text. The labels of lines 3 to 11 are padded with spaces to 19
// GBK bytes so that the values line up in a fixed-width font.
QStringList ErrorReportLines(const ErrorReportFacts& facts);

// The operating system in the form "<name> Version <major>.<minor> Build <build>.<rest>", or
// "Unknown" when uname fails.
QString OsDescription();
// The same from the contents of os-release and uname's sysname and release, for the tests.
QString OsDescription(const QString& osRelease, const QString& sysName, const QString& release);

// The text of the error box for an error's message.
QString ErrorBoxText(const QString& message);

class TBuggerFrm : public TADlgFrm {
    Q_OBJECT
public:
    explicit TBuggerFrm(QWidget* parent = nullptr);

    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QPlainTextEdit* Memo1;
    QLabel* Label4;
    QLabel* Label5;
    QPushButton* btnSave1;

    void SetReportLines(const QStringList& lines);
    // The memo's text as sent and saved: its lines joined with CR LF.
    QString ReportText() const;

public slots:
    // OK sends the report; the window closes only when the post succeeded.
    void accept() override;
    // Nothing closes the window while a post is waiting for its reply.
    void reject() override;
    // 保存到文件...: writes the report text as UTF-8 to a file the user picks.
    void btnSave1Click();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    bool sending_ = false;
};

// The unhandled-error handler: the error box, and on 是 the report window, modal.
void ShowErrorReport(const UnhandledError& error);
// Makes ShowErrorReport the handler of every error that reaches the guard.
void InstallErrorReporting();
