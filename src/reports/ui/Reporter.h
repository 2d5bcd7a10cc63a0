#pragma once
// The report list: the stored designs of one group to preview, and their upkeep (new, delete,
// rename, design). Opened only by the runner's ShowReportList, which hands it the runner.
#include "forms/a.h"

class QLabel;
class QListWidget;
class QPushButton;
class QToolBar;
class QAction;
class TRep;

// Where the window goes: around the pointer, or centred when it would leave the screen, and
// kept 10 pixels inside it.
QPoint ReporterPlacement(const QPoint& cursor, const QSize& size, const QSize& screen);

class TReporterFrm : public TaFrm {
    Q_OBJECT
public:
    explicit TReporterFrm(QWidget* parent = nullptr);

    int GroupId() const { return groupId_; }
    // Stores the group and refills the list at once.
    void SetGroupId(int id);
    TRep* Reper() const { return reper_; }
    void SetReper(TRep* rep) { reper_ = rep; }
    // Enables or disables 新建, 删除, 重命名 and 设计 together.
    void SetCanDesign(bool on);

    void PreviewClick();
    void DesignClick();
    void NewClick();
    void RenameClick();
    void DeleteClick();

    QLabel* Label1;
    QToolBar* ToolBar1;
    QAction* tbNew1;
    QAction* tbDelete1;
    QAction* tbRename1;
    QAction* tbDesign1;
    QListWidget* ListBox1;
    QPushButton* btnPreview1;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refill();
    // The selected design's id, or a message and false.
    bool selected(int* id, QString* title = nullptr);

    int groupId_ = 0;
    TRep* reper_ = nullptr;
};
