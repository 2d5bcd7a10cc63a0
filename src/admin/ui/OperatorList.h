#pragma once
// TOperatorsFrm: the 操作员及权限 window. It lists every operator but the super-user and adds,
// changes and deletes them through its operator editor. The opener hands in the application
// group of rights; the window adds the general group itself when it is shown modally, so the
// editor's check list is built anew for every opening.
#include "admin/Operator.h"
#include "admin/ui/OperatorEditor.h"
#include "forms/aInfoDlg.h"

#include <QList>

#include <memory>

class QLabel;
class QListWidget;
class QPushButton;

class TOperatorsFrm : public TAInfoDlgFrm {
    Q_OBJECT
    Q_PROPERTY(TOperatorEditorFrm* EditorFrm READ EditorFrm)
public:
    explicit TOperatorsFrm(QWidget* parent = nullptr);
    ~TOperatorsFrm() override;

    QLabel* Image1;
    QLabel* Label1;
    QPushButton* Button2;    // 添加
    QPushButton* btnProp1;   // 属性
    QPushButton* btnDelete1; // 删除
    QListWidget* ListView1;

    TOperatorEditorFrm* EditorFrm() const { return editor_; }

    // Appends rights to the editor's check list, in their order.
    void AddRights(const QList<TRightInfo>& rights);

public slots:
    // Adds the general group of rights (once per window), then runs the modal loop.
    int exec() override;

    void Button2Click();
    void btnProp1Click();
    void btnDelete1Click();

private:
    // The row of the selected operator made current; false when nothing is selected or no row
    // has that login name.
    bool locateSelected();
    void updateButtons();

    TOperatorEditorFrm* editor_;
    std::unique_ptr<TOperatorSet> operators_;
    bool generalRightsAdded_ = false;
};

// The operators window for the main window's 操作员及权限, with the application group of rights
// the main window supplies. Checks no right: the caller has done that.
void ShowOperators(QWidget* owner, const QList<TRightInfo>& applicationRights);
