#pragma once
// TaboutFrm: the About box (关于...). Product name, version with build, product code, the
// program's folder (a click opens it in the file browser) and the database address; 用户信息
// shows the company information without a working OK button.
#include "forms/a.h"

class QLabel;
class QPushButton;

class TaboutFrm : public TaFrm {
    Q_OBJECT
public:
    explicit TaboutFrm(QWidget* parent = nullptr);

    QLabel* Image1;
    QLabel* ProductName1;
    QLabel* ProductVersion1;
    QLabel* ProductCode1;
    QLabel* InstallPath1; // underlined, with a hand cursor
    QLabel* DataSource1;
    QPushButton* UserInfoBtn1; // 用户信息
    QPushButton* OkBtn1;       // 确定

public slots:
    // Asks the desktop to open the program's folder.
    void InstallPath1Click();
    // The company information, view only.
    void UserInfoBtn1Click();

protected:
    QAbstractButton* escapeButton() const override;
    QAbstractButton* okButton() const override;
};

// The Help menu's 关于...: the About box over owner.
void ShowAbout(QWidget* owner);
