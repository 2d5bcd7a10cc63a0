#pragma once
// TFrmBackup: the 备份设置与恢复 window. It edits the backup plan and directory (OK saves them
// through ShowBackupSettings) and runs a backup or a restore on the spot with a file chosen by
// the user; those two never save the plan or the directory.
#include "forms/aDlg.h"

class QButtonGroup;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TFrmBackup : public TADlgFrm {
    Q_OBJECT
public:
    explicit TFrmBackup(QWidget* parent = nullptr);

    QLabel* Image1;
    QGroupBox* RadioGroup1; // 备份计划: one radio button per plan, in plan order
    QGroupBox* GroupBox1;   // 备份目录
    QLineEdit* edtBackDir1;
    QPushButton* Button2; // ... (directory picker)
    QLabel* Label1;       // where the directory is
    QPushButton* Button1; // 恢复
    QPushButton* Button3; // 备份

    // The checked plan, -1 when none is.
    int ItemIndex() const;
    // Checks plan index; a value outside the plans checks none.
    void SetItemIndex(int index);

    // The file filter of the backup and restore file dialogs.
    static QString FileFilter();

public slots:
    void Button1Click(); // restore from a file
    void Button2Click(); // pick the directory
    void Button3Click(); // back up to a file

private:
    QButtonGroup* plans_;
};

// The backup window from the main window's 数据备份与恢复 (after the rights check): shows the saved
// plan and directory; OK saves them, and a refused save shows its error and the window again.
void ShowBackupSettings(QWidget* owner);
