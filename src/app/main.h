#pragma once
// TmainFrm: the main window. Menu bar, tool bar, the customer list in ClientPanel1 and a status
// bar of four panels. It runs the login for start-up and for re-login, fills the report entries
// and the user's Tools entries from the database, rebuilds the Edit menu from the list's context
// menu at every opening, and checks the operator's right before each administrative window.
//
// Windows that live in other parts of the program are plugged in: the customer list through
// SetClientList, the other windows through SetOpener. An entry with nothing plugged in stays
// disabled.
#include "forms/a.h"

#include <QHash>
#include <QList>
#include <QMenu>
#include <QPointer>
#include <QStringList>
#include <QUrl>

#include <functional>

class QAction;
class QLabel;
class QMenuBar;
class QStatusBar;
class QToolBar;
class QToolButton;
class QVBoxLayout;
struct TRightInfo;

// The customer list's commands, as the main window's tool buttons and Output menu call them.
struct TClientCommands {
    std::function<void()> FindClick;     // 查找
    std::function<void()> AddClient;     // 新增
    std::function<void()> ChangeClient;  // 修改
    std::function<void()> DeleteClient;  // 删除
    std::function<void()> ExportList;    // 导出
    std::function<void()> DesignReports; // 报表设计...
    std::function<void(int reportId)> PrintReport;
};

class TmainFrm : public TaFrm {
    Q_OBJECT
public:
    explicit TmainFrm(QWidget* parent = nullptr);
    ~TmainFrm() override;

    // The login dialog; on OK status panel 2 shows the operator's login name. Cancel changes
    // nothing. True for OK.
    bool Login();
    // Rebuild the user part of 工具(&T) from table link, and the report entries of 输出(&O)
    // and of the 打印 drop-down from report group 0.
    void FillToolsMenu();
    void FillReportMenus();

    // ---- plugging in the customer list --------------------------------------------------------
    // frame goes into ClientPanel1, filling it (the main window takes it over); popupMenu is the
    // list grid's context menu that the Edit menu copies; commands drive the tool buttons and the
    // Output menu. Any of them may be null or empty.
    void SetClientList(QWidget* frame, QMenu* popupMenu, const TClientCommands& commands);
    void SetClientWidget(QWidget* frame);
    QWidget* ClientWidget() const { return clientWidget_; }
    void SetEditMenuSource(QMenu* popupMenu);
    QMenu* EditMenuSource() const { return editSource_; }
    void SetClientCommands(const TClientCommands& commands);

    // ---- plugging in the other windows -------------------------------------------------------
    // The entries by component name: N8 (options), N3 (backup), Excel1 (import), N19 (tools
    // window; FillToolsMenu follows it), N5, N48, N2 (summaries), miTip1 (tips), N26
    // (feedback), N30 (About). Each opener shows its window with the main window as owner.
    using Opener = std::function<void(QWidget* owner)>;
    void SetOpener(const QString& entry, Opener open);
    bool HasOpener(const QString& entry) const;
    // 操作员及权限: the operators window also gets the application group of rights.
    using OperatorsOpener =
        std::function<void(QWidget* owner, const QList<TRightInfo>& applicationRights)>;
    void SetOperatorsOpener(OperatorsOpener open);

    // Status bar panel i (1 to 4).
    QLabel* StatusPanel(int i) const { return panels_.value(i - 1); }

    QMenuBar* MainMenu1;
    QToolBar* ToolBar1;
    QWidget* ClientPanel1;
    QStatusBar* StatusBar1;
    QMenu* PopupMenu2; // the 打印 drop-down

    QMenu *F1, *M1, *V1, *O1, *S1, *T1, *H1;
    // 文件
    QAction *miCompany1, *N38, *N8, *N3, *Excel1, *N9, *N40, *N41;
    // 编辑
    QAction* N1;
    // 视图
    QAction *N34, *N31, *N33;
    // 输出
    QAction *N13, *N14, *N15;
    // 报表
    QAction *N5, *N48, *N2;
    // 工具
    QAction *N16, *N17, *N18, *N19, *N20;
    // 帮助
    QAction *N11, *miTip1, *N22, *N44, *N45, *N24, *N25, *N26, *N30;

    QToolButton *ToolButton1, *ToolButton3, *ToolButton4, *ToolButton12, *ToolButton5,
        *ToolButton6, *ToolButton7, *ToolButton8;

public slots:
    void miCompany1Click();
    void N38Click();
    void N8Click();
    void N3Click();
    void Excel1Click();
    void N9Click();
    void N40Click();
    void N41Click();
    void M1Popup();
    void N34Click();
    void N31Click();
    void N33Click();
    void N13Click();
    void N14Click();
    void N16Click();
    void N17Click();
    void N19Click();
    void N11Click();
    void miTip1Click();
    void N22Click();
    void N44Click();
    void N45Click();
    void N24Click();
    void N25Click();
    // A user entry of the Tools menu; a row deleted since the menu was built does nothing.
    void RunToolEntry(int linkId);
    void PrintReportClick(int reportId);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildMenus();
    void buildToolBar();
    void buildStatusBar();
    void layoutStatusPanels();
    void updateEntries();
    void runOpener(const QString& entry);
    QAction* entry(QMenu* menu, const char* name, const QString& caption);
    QToolButton* toolButton(const char* name, const QString& caption, int picture);

    QVBoxLayout* clientLayout_ = nullptr;
    QPointer<QWidget> clientWidget_;
    QPointer<QMenu> editSource_;
    TClientCommands commands_;
    QHash<QString, Opener> openers_;
    OperatorsOpener operatorsOpener_;
    QList<QLabel*> panels_;
    bool exitStepsDone_ = false;
};

// The maker's web site and mail address for the Help menu; section publish of cfg.ini may
// override them (keys web and mail).
QString MakerWebSite();
QString MakerMailAddress();
// The mail hand-off of 给作者发电子邮件: mailto with the subject 建议与意见.
QUrl MakerMailUrl();
// The desktop accessories that stand in for Notepad and the calculator, in order of preference.
QStringList NotepadPrograms();
QStringList CalculatorPrograms();
