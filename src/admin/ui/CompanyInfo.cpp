/*
 * Builds the company information dialog as a two-column grid of captions and entries. Each
 * ICompanyInfoDialog accessor reads or writes exactly one edit. The factory installed at the end
 * lets the company code create this window without knowing its type. The caller sets the texts,
 * may disable OK, runs execute, and reads the texts back when it returns true.
 */
#include "admin/ui/CompanyInfo.h"

#include "forms/kxCtrls.h"

#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

TCompanyInfoFrm::TCompanyInfoFrm(QWidget* parent) : TADlgFrm(parent) {
    setObjectName(QStringLiteral("CompanyInfoFrm"));
    setWindowTitle(QStringLiteral("公司信息"));
    QWidget* b = Body();

    auto* grid = new QGridLayout(b);
    grid->setContentsMargins(24, 16, 24, 8);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(8);
    int row = 0;
    // Puts the caption in column 0 and the widget in column 1 of the current row, then moves to
    // the next row. The seventh call lands on row 6, the profile memo, so its caption sits at the
    // top of a cell taller than one line instead of being centred.
    auto labelled = [&](const QString& caption, QWidget* w) {
        auto* l = new QLabel(caption, b);
        l->setBuddy(w);
        grid->addWidget(l, row, 0, Qt::AlignRight | (row == 6 ? Qt::AlignTop : Qt::AlignVCenter));
        grid->addWidget(w, row, 1);
        ++row;
    };
    auto edit = [b](const char* name) {
        auto* e = new TkxEdit(b);
        e->setObjectName(QString::fromLatin1(name));
        return e;
    };
    EdtCompany1 = edit("EdtCompany1");
    EdtLawMan1 = edit("EdtLawMan1");
    EdtTel1 = edit("EdtTel1");
    EdtFax1 = edit("EdtFax1");
    EdtAddress1 = edit("EdtAddress1");
    edtZip1 = edit("edtZip1");
    MemIntrol1 = new QPlainTextEdit(b);
    MemIntrol1->setObjectName(QStringLiteral("MemIntrol1"));
    MemIntrol1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab moves on to the buttons rather than typing a tab into the profile.
    MemIntrol1->setTabChangesFocus(true);

    labelled(QStringLiteral("企业名称"), EdtCompany1);
    labelled(QStringLiteral("负责人"), EdtLawMan1);
    labelled(QStringLiteral("联系电话"), EdtTel1);
    labelled(QStringLiteral("传真号码"), EdtFax1);
    labelled(QStringLiteral("地址"), EdtAddress1);
    labelled(QStringLiteral("邮编"), edtZip1);
    labelled(QStringLiteral("公司简介"), MemIntrol1);
    // Row 6 takes all spare height, so when the window grows the profile memo grows while the
    // one-line edits above keep their height.
    grid->setRowStretch(6, 1);

    SetClientSize(602, 432);
}

QString TCompanyInfoFrm::CompanyName() const { return EdtCompany1->text(); }
void TCompanyInfoFrm::SetCompanyName(const QString& v) { EdtCompany1->setText(v); }
QString TCompanyInfoFrm::Lawman() const { return EdtLawMan1->text(); }
void TCompanyInfoFrm::SetLawman(const QString& v) { EdtLawMan1->setText(v); }
QString TCompanyInfoFrm::Tel() const { return EdtTel1->text(); }
void TCompanyInfoFrm::SetTel(const QString& v) { EdtTel1->setText(v); }
QString TCompanyInfoFrm::Address() const { return EdtAddress1->text(); }
void TCompanyInfoFrm::SetAddress(const QString& v) { EdtAddress1->setText(v); }
QString TCompanyInfoFrm::Zip() const { return edtZip1->text(); }
void TCompanyInfoFrm::SetZip(const QString& v) { edtZip1->setText(v); }
QString TCompanyInfoFrm::Fax() const { return EdtFax1->text(); }
void TCompanyInfoFrm::SetFax(const QString& v) { EdtFax1->setText(v); }
QString TCompanyInfoFrm::Profile() const { return MemIntrol1->toPlainText(); }
void TCompanyInfoFrm::SetProfile(const QString& v) { MemIntrol1->setPlainText(v); }

void TCompanyInfoFrm::SetOkEnabled(bool on) { OkBtn1->setEnabled(on); }

// True only when the dialog ended through accept; Cancel, Escape or closing the window all give
// false.
bool TCompanyInfoFrm::execute() { return exec() == QDialog::Accepted; }

void TCompanyInfoFrm::accept() {
    // This check covers every route to accept, not only a click, so the dialog stays open and the
    // caller's save is never reached.
    if (!OkBtn1->isEnabled()) return;
    TADlgFrm::accept();
}

void InstallCompanyInfoWindow() {
    // Each call of the factory makes a new parentless window, owned by the caller through the
    // unique_ptr.
    SetCompanyInfoDialogFactory(
        []() -> std::unique_ptr<ICompanyInfoDialog> { return std::make_unique<TCompanyInfoFrm>(); });
}
