#pragma once
// TCompanyInfoFrm: the company information dialog (公司信息). It only shows and returns the
// texts; TCompany::EditCompany loads it, saves what comes back and shows it again after a failed
// save. Opened view only (from the About box) its OK button is disabled and OK never closes it.
#include "admin/Company.h"
#include "forms/aDlg.h"

class QPlainTextEdit;
class TkxEdit;

class TCompanyInfoFrm : public TADlgFrm, public ICompanyInfoDialog {
    Q_OBJECT
public:
    explicit TCompanyInfoFrm(QWidget* parent = nullptr);

    TkxEdit* EdtCompany1;
    TkxEdit* EdtLawMan1;
    TkxEdit* EdtTel1;
    TkxEdit* EdtFax1;
    TkxEdit* EdtAddress1;
    TkxEdit* edtZip1;
    QPlainTextEdit* MemIntrol1;

    QString CompanyName() const override;
    void SetCompanyName(const QString& v) override;
    QString Lawman() const override;
    void SetLawman(const QString& v) override;
    QString Tel() const override;
    void SetTel(const QString& v) override;
    QString Address() const override;
    void SetAddress(const QString& v) override;
    QString Zip() const override;
    void SetZip(const QString& v) override;
    QString Fax() const override;
    void SetFax(const QString& v) override;
    QString Profile() const override;
    void SetProfile(const QString& v) override;
    void SetOkEnabled(bool on) override;
    bool execute() override;

public slots:
    // Closes with OK only while OK is enabled: in view only mode no key reaches a save.
    void accept() override;
};

// Makes EditCompany (the File menu entry, the About box, the first-run prompt) use this window.
void InstallCompanyInfoWindow();
