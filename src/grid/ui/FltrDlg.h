#pragma once
// TFltrDlgFrm: the filter dialog of the grid (过滤). Step one picks a text field, step two takes
// a keyword; 确定 sets the data set's filter to "<field> like '%<keyword>%'" (an empty keyword
// removes the condition) and switches filtering on.
#include "data/MemDataSet.h"
#include "forms/a.h"

class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

class TFltrDlgFrm : public TaFrm {
    Q_OBJECT
public:
    explicit TFltrDlgFrm(QWidget* parent = nullptr);

    // Creates the dialog for ds, shows it modally and releases it.
    static void FilterDataSet(MemDataSet* ds, QWidget* parent = nullptr);

    // Offers the visible text fields of ds, in field order, by display label.
    void LoadFields(MemDataSet* ds);
    // The condition for a field and keyword; quotes in the keyword are doubled so that any
    // keyword gives a well-formed condition.
    static QString FilterText(const QString& fieldName, const QString& keyword);

    QFrame* Panel1;
    QLabel* Label1;
    QListWidget* ListBox1;
    QLabel* Label2;
    QPushButton* Button1; // 下一步
    QPushButton* Button2; // 取消
    QFrame* Panel2;
    QLabel* Label3;
    QLineEdit* Edit1;
    QPushButton* Button3; // 确定
    QPushButton* Button4; // 取消

private:
    void nextStep();
    void confirm();

    MemDataSet* ds_ = nullptr;
};
