#pragma once
// TClientEditorFrm: the dialog in which one customer row is entered or changed. It holds one
// control per column of table client and converts the values; the client manager fills it,
// shows it, reads it back after OK and saves the row. Only Qty, Price and UseArea can fail to
// read; they raise AppError with their own message when read, not when OK is pressed.
#include "forms/aDlg.h"

#include <QDateTime>
#include <QDateTimeEdit>
#include <QString>

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class TkxEdit;

class TClientEditorFrm : public TADlgFrm {
    Q_OBJECT
public:
    explicit TClientEditorFrm(QWidget* parent = nullptr);

    TkxEdit* edtName1;
    TkxEdit* edtLookId1; // read-only: the code is made when the row is saved
    TkxEdit* edtTel1;
    TkxEdit* edtAddr1;
    TkxEdit* edtZip1;
    QComboBox* edtMachineNo1;
    TkxEdit* edtInvoiceNo1;
    TkxEdit* edtInnerNo1;
    TkxEdit* edtOuterNo1;
    QDateTimeEdit* dtpFixDate1;
    QComboBox* edtFixman1;
    QComboBox* edtBrand1;
    TkxEdit* edtQty1;
    TkxEdit* edtPrice1;
    TkxEdit* edtUseArea1;
    QDateTimeEdit* dtpBuyDate1;
    QComboBox* cmbShop1;
    QPlainTextEdit* edtNote1;
    // Without handlers of their own: the manager connects or disables them for each mode.
    QPushButton* btnVisit1;
    QPushButton* btnServicing1;

    // Texts are read and written unchanged, without trimming.
    QString ClientName() const;
    void SetClientName(const QString& v);
    QString LookId() const;
    void SetLookId(const QString& v);
    QString Tel() const;
    void SetTel(const QString& v);
    QString Addr() const;
    void SetAddr(const QString& v);
    QString Zip() const;
    void SetZip(const QString& v);
    QString MachineNo() const;
    void SetMachineNo(const QString& v);
    QString InvoiceNo() const;
    void SetInvoiceNo(const QString& v);
    QString InnerNo() const;
    void SetInnerNo(const QString& v);
    QString OuterNo() const;
    void SetOuterNo(const QString& v);
    // The pickers' full values, time of day included.
    QDateTime FixDate() const;
    void SetFixDate(const QDateTime& v);
    QString Fixman() const;
    void SetFixman(const QString& v);
    QString Brand() const;
    void SetBrand(const QString& v);
    // "数量必须为整数." for an empty or non-integer text.
    int Qty() const;
    void SetQty(int v);
    // "单价必须为数字." for an empty or non-numeric text.
    double Price() const;
    void SetPrice(double v);
    // "使用面积必须为数字." for an empty or non-numeric text.
    double UseArea() const;
    void SetUseArea(double v);
    QDateTime BuyDate() const;
    void SetBuyDate(const QDateTime& v);
    QString Shop() const;
    void SetShop(const QString& v);
    // The memo's whole text, lines separated by "\n".
    QString Note() const;
    void SetNote(const QString& v);
};

// Parts shared by the customer dialogs.
namespace CustomerDlg {

// The pickers' starting value as stored with the editors' layouts.
inline QDateTime designedDate() { return QDateTime(QDate(2005, 5, 18), QTime(10, 19, 41)); }

// A decimal number read and written without the desktop's locale: a period as the decimal
// separator, no group separators, up to 15 significant digits. Infinity and NaN are not
// numbers a row can hold, so they fail like any other text.
bool parseDecimal(const QString& text, double* value);
QString formatDecimal(double value);
// A whole number, optionally signed, surrounding blanks ignored.
bool parseInteger(const QString& text, int* value);

// The date of v at midnight.
QDateTime dateOnly(const QDateTime& v);

// The date pickers of the customer dialogs: Tab leaves the picker, as in every other field,
// instead of walking through its year, month and day first (the arrow keys still do that).
class TDatePicker : public QDateTimeEdit {
public:
    using QDateTimeEdit::QDateTimeEdit;

protected:
    bool focusNextPrevChild(bool next) override { return QWidget::focusNextPrevChild(next); }
};

// A date picker named name, showing the date only while keeping the full value.
QDateTimeEdit* makeDatePicker(QWidget* parent, const char* name, const QDateTime& start);
// A typed edit named name taking at most maxLength characters (0: no limit).
TkxEdit* makeEdit(QWidget* parent, const char* name, int maxLength, int width = 0);
// A combo box named name that accepts free typing of at most maxLength characters and never
// adds what is typed to its list.
QComboBox* makeCombo(QWidget* parent, const char* name, int maxLength, int width = 0);
QLabel* makeLabel(QWidget* parent, const QString& caption, QWidget* buddy = nullptr);
// Replaces the combo's items by the lines of a pick list and leaves its text empty.
void fillPickList(QComboBox* combo, const QString& listText);
// Sets the combo's text, whether or not the list offers it.
void setComboText(QComboBox* combo, const QString& text);
// Chains the focus order through widgets in the order given.
void chainTabOrder(const QList<QWidget*>& widgets);

} // namespace CustomerDlg
