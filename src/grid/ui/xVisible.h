#pragma once
// TxVisibleFrm: the column-choice dialog of the grid (列选择). It works on the caller's
// RColItems, not a copy: 确定 writes each row's mark into the item's Visible flag.
#include "grid/ui/kxDBGrids.h"

#include <QDialog>

class QPushButton;
class QTableWidget;

class TxVisibleFrm : public QDialog {
    Q_OBJECT
public:
    explicit TxVisibleFrm(QWidget* parent = nullptr);

    // One row per item in array order: caption, and "√" when visible. items must outlive the
    // dialog's use.
    void LoadItems(RColItems& items);

    QTableWidget* StringGrid1;
    QPushButton* Button3; // 确定(&Y)
    QPushButton* Button4; // 取消(&Q)

    static const QString Mark; // "√"

private:
    void toggle(int row);
    void confirm();

    RColItems* items_ = nullptr;
};
