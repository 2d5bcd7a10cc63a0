#pragma once
// TOptionEditorFrm: the options window of 文件 > 选项... A tree at the left selects the page
// shown in the panel at the right; the one page is the pick-list page. OK saves, Cancel drops.
#include "forms/aDlg.h"

class QTreeWidget;
class QTreeWidgetItem;
class TPickListFra;

class TOptionEditorFrm : public TADlgFrm {
    Q_OBJECT
public:
    explicit TOptionEditorFrm(QWidget* parent = nullptr);

    QTreeWidget* TreeView1;
    QWidget* Panel1;
    TPickListFra* PickListFra1;

public slots:
    // Saves the page; a failure rises to the caller's guard, which reports it, and the window
    // stays open with every edit in it, so OK can simply be pressed again.
    void accept() override;

private:
    // Hides the page of every node, then shows the page of the selected one.
    void TreeView1Change(QTreeWidgetItem* current);
};
