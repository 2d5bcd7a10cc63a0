#pragma once
// TDirPickerFrm: the 选择目录 dialog. A root selector (the file system's root, the home folder
// and the mounted volumes) above a tree of the directories under the chosen root, and the
// selected directory written out below it.
#include "forms/aDlg.h"

class QComboBox;
class QFileSystemModel;
class QLabel;
class QModelIndex;
class QTimer;
class QTreeView;

class TDirPickerFrm : public TADlgFrm {
    Q_OBJECT
public:
    explicit TDirPickerFrm(QWidget* parent = nullptr);

    QLabel* Label1;
    QComboBox* DriveComboBox1;
    QTreeView* DirectoryListBox1;
    QLabel* Label2; // the selected directory

    // Chooses the root that holds dir and selects dir; false (nothing changed) when dir is not
    // an existing directory.
    bool SetDirectory(const QString& dir);
    // The selected directory, without a trailing "/" (the root itself is "/").
    QString Directory() const;

    // The roots the selector offers: "/", the home folder, then the mounted volumes.
    static QStringList Roots();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showRoot(const QString& root);
    void select(const QString& dir);
    void reveal(const QModelIndex& idx);

    QFileSystemModel* model_;
    QString selected_;
    QTimer* revealTimer_;
    bool revealing_ = false; // keep the selected folder in view while the model reads
};

// The directory picker started at initial; the chosen directory on OK, initial on Cancel.
QString PickDirectory(const QString& initial, QWidget* owner = nullptr);
