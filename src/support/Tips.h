#pragma once
// TTipsFrm: the tip of the day (每日一贴). It shows one of its tips at a time, chosen at random,
// and its check box decides whether start-up opens it; the box is stored the moment it is
// clicked.
#include "forms/a.h"

#include <QStringList>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

class TTipsFrm : public TaFrm {
    Q_OBJECT
public:
    explicit TTipsFrm(QWidget* parent = nullptr);

    // Appends a tip to the list that the random choice draws from.
    void AddTip(const QString& text);
    QStringList Tips() const { return tips_; }

    QLabel* Image1;
    QPlainTextEdit* Memo1;
    QPushButton* Button1; // 前一贴
    QPushButton* Button2; // 后一贴
    QCheckBox* CheckBox1;
    QPushButton* CloseBtn1;
    QPushButton* HelpBtn1;

public slots:
    // Both show a tip chosen at random, every tip equally likely; the same may come twice.
    void Button1Click();
    void Button2Click() { Button1Click(); }
    // Stores the box's state as the start-up setting.
    void CheckBox1Click();

protected:
    QAbstractButton* escapeButton() const override;

private:
    QStringList tips_;
};

// The program's tips, in the order the window is given them.
QStringList DailyTips();

// The Help menu's 每日一贴 (also run at start-up when the setting is on): the window over owner
// with the program's tips, one of them already showing.
void ShowTips(QWidget* owner);
