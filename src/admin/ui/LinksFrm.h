#pragma once
// TToolsFrm: the tools window (工具菜单设置) of 工具 > 配置...: the user's Tools entries in Id
// order, with buttons to add, change and delete them through the entry editor.
#include "forms/aInfoDlg.h"

class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;

class TToolsFrm : public TAInfoDlgFrm {
    Q_OBJECT
public:
    explicit TToolsFrm(QWidget* parent = nullptr);

    // One entry per link: the Title, the Id attached (Qt::UserRole).
    void FillList();
    // The selected entry; with none, the plain box asking for one and then SilentAbort.
    QListWidgetItem* SelectedItem();
    // The Id attached to the selected entry (same rule).
    int SelectedLink();

    QListWidget* ListBox1;
    QPushButton* Button1;
    QPushButton* Button2;
    QPushButton* Button3;
    QLabel* Label1;
    QLabel* Label2;

private:
    void Button1Click();
    void Button2Click();
    void Button3Click();
    // Another desk changed the table under the list: show it as it is now, then say so.
    [[noreturn]] void staleRow();
};

// The tools window, modal over owner. The caller refills the Tools menu afterwards.
void ShowToolsWindow(QWidget* owner);
