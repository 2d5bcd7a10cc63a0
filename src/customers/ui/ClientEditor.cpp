/*
 * Builds and reads the dialog for one customer row. The constructor makes one control per column
 * through the CustomerDlg helpers, lays them out as label and control pairs on a grid, adds two
 * buttons before the OK button and loads the four pick lists from the options. The getters and
 * setters pass texts through unchanged. Qty, Price and UseArea convert text with parseInteger and
 * parseDecimal, and the matching setters write text that those parsers read back. Each helper
 * returns a widget parented to the given widget, so the dialog's widget tree owns it.
 */
#include "customers/ui/ClientEditor.h"

#include "admin/Options.h"
#include "data/Errors.h"
#include "forms/kxCtrls.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <cmath>

namespace CustomerDlg {

bool parseDecimal(const QString& text, double* value) {
    // QString's own conversion is the C locale's whatever the desktop says, so a decimal comma
    // or a group separator never passes.
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (!ok || !std::isfinite(v)) return false;
    *value = v;
    return true;
}

// Fifteen significant digits hide binary noise, so 0.1 + 0.2, held as 0.30000000000000004, shows
// as "0.3", and 12.5 shows as "12.5" with no trailing zeros.
QString formatDecimal(double value) { return QString::number(value, 'g', 15); }

bool parseInteger(const QString& text, int* value) {
    bool ok = false;
    // A text outside int's range, such as "99999999999", also fails, since toInt then clears ok
    // and returns 0.
    const int v = text.toInt(&ok);
    if (!ok) return false;
    *value = v;
    return true;
}

// The time is set to 00:00 while the date is kept, so 15:42 on a given day becomes 00:00 on that
// day.
QDateTime dateOnly(const QDateTime& v) { return QDateTime(v.date(), QTime(0, 0)); }

QDateTimeEdit* makeDatePicker(QWidget* parent, const char* name, const QDateTime& start) {
    // TDatePicker is the subclass that lets Tab leave the picker, so every date field behaves the
    // same in the focus chain.
    auto* p = new TDatePicker(parent);
    p->setObjectName(QString::fromLatin1(name));
    // Only the date shows; the time of day stays in the value and comes back when read.
    p->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    p->setCalendarPopup(true);
    p->setDateTime(start);
    // The same 121 pixels as kEditWidth, so pickers line up with the short edits in the editor's
    // columns.
    p->setFixedWidth(121);
    return p;
}

TkxEdit* makeEdit(QWidget* parent, const char* name, int maxLength, int width) {
    auto* e = new TkxEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    // Zero or less leaves Qt's default limit, which the numeric fields use.
    if (maxLength > 0) e->setMaxLength(maxLength);
    // Zero leaves the width to the layout, so the control stretches with its grid cell.
    if (width > 0) e->setFixedWidth(width);
    return e;
}

QComboBox* makeCombo(QWidget* parent, const char* name, int maxLength, int width) {
    auto* c = new QComboBox(parent);
    c->setObjectName(QString::fromLatin1(name));
    // lineEdit() returns a line edit only after the combo is made editable, so this call must come
    // before the length limit below.
    c->setEditable(true);
    // Enter must not add the typed text to the pick list of this one dialog.
    c->setInsertPolicy(QComboBox::NoInsert);
    if (maxLength > 0) c->lineEdit()->setMaxLength(maxLength);
    if (width > 0) c->setFixedWidth(width);
    return c;
}

QLabel* makeLabel(QWidget* parent, const QString& caption, QWidget* buddy) {
    auto* l = new QLabel(caption, parent);
    if (buddy) l->setBuddy(buddy);
    return l;
}

void fillPickList(QComboBox* combo, const QString& listText) {
    combo->clear();
    combo->addItems(PickListItems(listText));
    // Adding items selects the first one; a new row starts with an empty field instead.
    combo->setCurrentIndex(-1);
    combo->clearEditText();
}

void setComboText(QComboBox* combo, const QString& text) {
    // findText gives -1 when no item matches, and the exact, case-sensitive match keeps "abc" from
    // selecting an item "ABC".
    const int i = combo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    // Changing the index rewrites the edit text from the item, so the text is set again
    // afterwards; with -1 the selection is cleared and the typed text still shows.
    combo->setCurrentIndex(i);
    combo->setEditText(text);
}

void chainTabOrder(const QList<QWidget*>& widgets) {
    // Each widget is linked to the one before it; a list of fewer than two widgets changes
    // nothing.
    for (int i = 1; i < widgets.size(); ++i) QWidget::setTabOrder(widgets[i - 1], widgets[i]);
}

} // namespace CustomerDlg

using namespace CustomerDlg;

namespace {
// Column widths of table client.
constexpr int kName = 50, kLookId = 20, kTel = 50, kAddr = 50, kZip = 6, kMachineNo = 50,
              kInnerNo = 50, kOuterNo = 50, kBrand = 20, kFixman = 50, kShop = 50,
              kInvoiceNo = 50;
// Pixel width shared by every short field of the editor, pickers included.
constexpr int kEditWidth = 121;

// The first button of the dialog's bottom band, so more buttons can go at its left.
QHBoxLayout* buttonRow(QPushButton* okButton) {
    // Every horizontal layout under the OK button's parent is searched, so the band is found
    // however deeply the base dialog nests it; when none holds the button the result is nullptr.
    for (QHBoxLayout* h : okButton->parentWidget()->findChildren<QHBoxLayout*>())
        if (h->indexOf(okButton) >= 0) return h;
    return nullptr;
}
} // namespace

TClientEditorFrm::TClientEditorFrm(QWidget* parent) : TADlgFrm(parent) {
    setObjectName(QStringLiteral("ClientEditorFrm"));
    setWindowTitle(QStringLiteral("用户信息"));
    QWidget* b = Body();

    edtName1 = makeEdit(b, "edtName1", kName);
    edtLookId1 = makeEdit(b, "edtLookId1", kLookId, kEditWidth);
    // The user cannot type a code here, and the "(自动)" label beside it says the same.
    edtLookId1->setReadOnly(true);
    edtTel1 = makeEdit(b, "edtTel1", kTel);
    edtAddr1 = makeEdit(b, "edtAddr1", kAddr);
    edtZip1 = makeEdit(b, "edtZip1", kZip, kEditWidth);
    edtMachineNo1 = makeCombo(b, "edtMachineNo1", kMachineNo, kEditWidth);
    edtInnerNo1 = makeEdit(b, "edtInnerNo1", kInnerNo, kEditWidth);
    edtOuterNo1 = makeEdit(b, "edtOuterNo1", kOuterNo, kEditWidth);
    edtBrand1 = makeCombo(b, "edtBrand1", kBrand, kEditWidth);
    edtQty1 = makeEdit(b, "edtQty1", 0, kEditWidth);
    edtPrice1 = makeEdit(b, "edtPrice1", 0, kEditWidth);
    dtpBuyDate1 = makeDatePicker(b, "dtpBuyDate1", designedDate());
    edtInvoiceNo1 = makeEdit(b, "edtInvoiceNo1", kInvoiceNo, kEditWidth);
    cmbShop1 = makeCombo(b, "cmbShop1", kShop, kEditWidth);
    dtpFixDate1 = makeDatePicker(b, "dtpFixDate1", designedDate());
    edtFixman1 = makeCombo(b, "edtFixman1", kFixman, kEditWidth);
    edtUseArea1 = makeEdit(b, "edtUseArea1", 0, kEditWidth);
    edtUseArea1->SetEditType(etNumber);
    edtNote1 = new QPlainTextEdit(b);
    edtNote1->setObjectName(QStringLiteral("edtNote1"));
    edtNote1->setLineWrapMode(QPlainTextEdit::NoWrap);
    edtNote1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    edtNote1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab moves to the next field instead of typing a tab character into the memo.
    edtNote1->setTabChangesFocus(true);

    auto* g = new QGridLayout(b);
    g->setContentsMargins(14, 14, 14, 10);
    g->setHorizontalSpacing(8);
    g->setVerticalSpacing(8);
    // Columns: label, control, label, control, label, control, remark.
    auto pair = [&](int row, int col, const QString& caption, QWidget* control, int span = 1) {
        g->addWidget(makeLabel(b, caption, control), row, col * 2);
        g->addWidget(control, row, col * 2 + 1, 1, span);
    };
    pair(0, 0, QStringLiteral("用户名称"), edtName1, 3);
    pair(0, 2, QStringLiteral("编码"), edtLookId1);
    auto* autoLabel = makeLabel(b, QStringLiteral("(自动)"));
    autoLabel->setObjectName(QStringLiteral("lblAuto1"));
    // Column 6 holds this remark and is the one column that stretches, so extra width goes there
    // rather than into the fields.
    g->addWidget(autoLabel, 0, 6);
    pair(1, 0, QStringLiteral("电话"), edtTel1, 3);
    pair(2, 0, QStringLiteral("地址"), edtAddr1, 3);
    pair(2, 2, QStringLiteral("邮编"), edtZip1);
    pair(3, 0, QStringLiteral("机型"), edtMachineNo1);
    pair(3, 1, QStringLiteral("内编"), edtInnerNo1);
    pair(3, 2, QStringLiteral("外编"), edtOuterNo1);
    pair(4, 0, QStringLiteral("品牌"), edtBrand1);
    pair(4, 1, QStringLiteral("数量"), edtQty1);
    pair(4, 2, QStringLiteral("单价"), edtPrice1);
    pair(5, 0, QStringLiteral("购买日期"), dtpBuyDate1);
    pair(5, 1, QStringLiteral("发票号码"), edtInvoiceNo1);
    pair(5, 2, QStringLiteral("购买商店"), cmbShop1);
    pair(6, 0, QStringLiteral("安装日期"), dtpFixDate1);
    pair(6, 1, QStringLiteral("安装人员"), edtFixman1);
    pair(6, 2, QStringLiteral("使用面积"), edtUseArea1);
    auto* noteLabel = makeLabel(b, QStringLiteral("备注"), edtNote1);
    // The label is aligned to the top so it stays beside the memo's first line as row 7 grows.
    g->addWidget(noteLabel, 7, 0, Qt::AlignTop);
    g->addWidget(edtNote1, 7, 1, 1, 6);
    // Row 7 is the one stretching row, so extra height goes to the memo.
    g->setRowStretch(7, 1);
    g->setColumnStretch(6, 1);

    btnVisit1 = new QPushButton(QStringLiteral("回访记录"));
    btnVisit1->setObjectName(QStringLiteral("btnVisit1"));
    btnServicing1 = new QPushButton(QStringLiteral("维修记录"));
    btnServicing1->setObjectName(QStringLiteral("btnServicing1"));
    // If the band is not found the two buttons are not placed in any layout.
    if (QHBoxLayout* row = buttonRow(OkBtn1)) {
        for (QPushButton* extra : {btnVisit1, btnServicing1}) {
            extra->setParent(OkBtn1->parentWidget());
            // They copy the OK button's size as it is at this point, so the band shows three
            // buttons of the same size.
            extra->setFixedSize(OkBtn1->size());
            // With autoDefault off, focus on either button does not make it the one Enter presses
            // in a dialog.
            extra->setAutoDefault(false);
        }
        // The items are inserted at the front in this order: a 14-pixel gap, the visit button, a
        // 5-pixel gap, then the servicing button, which pushes the existing contents of the band
        // to the right.
        row->insertSpacing(0, 14);
        row->insertWidget(1, btnVisit1);
        row->insertSpacing(2, 5);
        row->insertWidget(3, btnServicing1);
    }

    chainTabOrder({edtName1, edtLookId1, edtTel1, edtAddr1, edtZip1, edtMachineNo1, edtInnerNo1,
                   edtOuterNo1, edtBrand1, edtQty1, dtpBuyDate1, edtInvoiceNo1, cmbShop1,
                   dtpFixDate1, edtFixman1, edtNote1, OkBtn1, btnVisit1, btnServicing1,
                   CancelBtn1, HelpBtn1, edtPrice1, edtUseArea1});
    edtName1->setFocus();
    SetClientSize(704, 487);

    // Each pick list is filled from its own options list, and the text is left empty afterwards.
    Facade::TOptions options;
    fillPickList(edtMachineNo1, options.GetList(Facade::TOptions::MachineNoList));
    fillPickList(edtFixman1, options.GetList(Facade::TOptions::FixmanList));
    fillPickList(cmbShop1, options.GetList(Facade::TOptions::ShopList));
    fillPickList(edtBrand1, options.GetList(Facade::TOptions::BrandList));
}

QString TClientEditorFrm::ClientName() const { return edtName1->text(); }
void TClientEditorFrm::SetClientName(const QString& v) { edtName1->setText(v); }
QString TClientEditorFrm::LookId() const { return edtLookId1->text(); }
void TClientEditorFrm::SetLookId(const QString& v) { edtLookId1->setText(v); }
QString TClientEditorFrm::Tel() const { return edtTel1->text(); }
void TClientEditorFrm::SetTel(const QString& v) { edtTel1->setText(v); }
QString TClientEditorFrm::Addr() const { return edtAddr1->text(); }
void TClientEditorFrm::SetAddr(const QString& v) { edtAddr1->setText(v); }
QString TClientEditorFrm::Zip() const { return edtZip1->text(); }
void TClientEditorFrm::SetZip(const QString& v) { edtZip1->setText(v); }
QString TClientEditorFrm::MachineNo() const { return edtMachineNo1->currentText(); }
// The machine number may be one not offered by the list, and it is still shown as typed.
void TClientEditorFrm::SetMachineNo(const QString& v) { setComboText(edtMachineNo1, v); }
QString TClientEditorFrm::InvoiceNo() const { return edtInvoiceNo1->text(); }
void TClientEditorFrm::SetInvoiceNo(const QString& v) { edtInvoiceNo1->setText(v); }
QString TClientEditorFrm::InnerNo() const { return edtInnerNo1->text(); }
void TClientEditorFrm::SetInnerNo(const QString& v) { edtInnerNo1->setText(v); }
QString TClientEditorFrm::OuterNo() const { return edtOuterNo1->text(); }
void TClientEditorFrm::SetOuterNo(const QString& v) { edtOuterNo1->setText(v); }
QDateTime TClientEditorFrm::FixDate() const { return dtpFixDate1->dateTime(); }
void TClientEditorFrm::SetFixDate(const QDateTime& v) { dtpFixDate1->setDateTime(v); }
QString TClientEditorFrm::Fixman() const { return edtFixman1->currentText(); }
void TClientEditorFrm::SetFixman(const QString& v) { setComboText(edtFixman1, v); }
QString TClientEditorFrm::Brand() const { return edtBrand1->currentText(); }
void TClientEditorFrm::SetBrand(const QString& v) { setComboText(edtBrand1, v); }

int TClientEditorFrm::Qty() const {
    int v = 0;
    // The error is raised while the value is read, so the caller must read it inside its own error
    // handling, for example before saving the row.
    if (!parseInteger(edtQty1->text(), &v)) throw AppError(QStringLiteral("数量必须为整数."));
    return v;
}
void TClientEditorFrm::SetQty(int v) { edtQty1->setText(QString::number(v)); }

double TClientEditorFrm::Price() const {
    double v = 0;
    // "12.50" reads as 12.5; "12,5" fails, because only a period is taken as the decimal
    // separator.
    if (!parseDecimal(edtPrice1->text(), &v)) throw AppError(QStringLiteral("单价必须为数字."));
    return v;
}
// Written with formatDecimal so that Price() reads the same value back.
void TClientEditorFrm::SetPrice(double v) { edtPrice1->setText(formatDecimal(v)); }

double TClientEditorFrm::UseArea() const {
    double v = 0;
    if (!parseDecimal(edtUseArea1->text(), &v))
        throw AppError(QStringLiteral("使用面积必须为数字."));
    return v;
}
void TClientEditorFrm::SetUseArea(double v) { edtUseArea1->setText(formatDecimal(v)); }

QDateTime TClientEditorFrm::BuyDate() const { return dtpBuyDate1->dateTime(); }
void TClientEditorFrm::SetBuyDate(const QDateTime& v) { dtpBuyDate1->setDateTime(v); }
QString TClientEditorFrm::Shop() const { return cmbShop1->currentText(); }
void TClientEditorFrm::SetShop(const QString& v) { setComboText(cmbShop1, v); }
QString TClientEditorFrm::Note() const { return edtNote1->toPlainText(); }
void TClientEditorFrm::SetNote(const QString& v) { edtNote1->setPlainText(v); }
