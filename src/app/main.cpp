/*
 * Builds and runs the main window, and supplies the maker's address and the desktop accessory
 * lists for the Help and Tools menus. The constructor creates the menu bar, tool bar, client panel
 * and a four-panel status bar. Windows and customer-list commands from other parts arrive later
 * through SetClientList, SetOpener and SetOperatorsOpener, and each of these calls updateEntries,
 * which enables each pluggable entry according to what is installed. Report and Tools entries are
 * read from the database after each menu is trimmed back to its fixed actions, so the fill methods
 * can run again at any time. Every way of closing the window ends in closeEvent, which runs the
 * exit steps once.
 */
#include "app/main.h"

#include "admin/Company.h"
#include "admin/Links.h"
#include "admin/Operator.h"
#include "admin/ui/Login.h"
#include "app/Pub.h"
#include "app/Startup.h"
#include "data/Database.h"
#include "data/IniFile.h"
#include "data/kxDesktop.h"
#include "data/kxPaths.h"
#include "data/Product.h"
#include "forms/Guard.h"
#include "forms/kxMenus.h"
#include "reports/kxRep.h"

#include <QCloseEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QGuiApplication>
#include <QScreen>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QUrlQuery>
#include <QVBoxLayout>

namespace {

// These are the starting widths of panels 1 to 4. layoutStatusPanels overwrites panel 1's width,
// so only panels 2 to 4 keep theirs, a fixed 300 pixels in all.
const int kPanelWidths[4] = {50, 50, 50, 200};

// The config file is read again on every call. A file that fails to load and an empty value both
// give def, so an empty entry cannot blank out the default.
QString publishSetting(const QString& key, const QString& def) {
    IniFile ini(ConfigFilePath());
    if (!ini.load()) return def;
    const QString v = ini.readString(QStringLiteral("publish"), key);
    return v.isEmpty() ? def : v;
}

// The company window belongs to its own part of the program; until it installs its factory
// the entry has nothing to open.
bool companyWindowAvailable() {
    // The setter's return value is taken as the installed factory. An empty one is put in to read
    // it, it is tested, and then it is put back unchanged.
    CompanyInfoDialogFactory f = SetCompanyInfoDialogFactory({});
    const bool available = bool(f);
    SetCompanyInfoDialogFactory(std::move(f));
    return available;
}

// The operator globals are created on first use when CurrentOperator is still unset, and the
// operator is then returned by reference.
TOperator& currentOperator() {
    if (!CurrentOperator) InitOperatorGlobals();
    return *CurrentOperator;
}

// The tool bar with a line along its top and its bottom edge.
class TLinedToolBar : public QToolBar {
public:
    using QToolBar::QToolBar;

protected:
    // The lines are drawn after the base paint so they lie on top. A Mid-coloured line goes at
    // rows 0 and height-2 and a Light one at rows 1 and height-1; for a height of 40 these are
    // rows 0, 38 and 1, 39.
    void paintEvent(QPaintEvent* event) override {
        QToolBar::paintEvent(event);
        QPainter p(this);
        p.setPen(palette().color(QPalette::Mid));
        p.drawLine(0, 0, width() - 1, 0);
        p.drawLine(0, height() - 2, width() - 1, height() - 2);
        p.setPen(palette().color(QPalette::Light));
        p.drawLine(0, 1, width() - 1, 1);
        p.drawLine(0, height() - 1, width() - 1, height() - 1);
    }
};

} // namespace

QString MakerWebSite() {
    return publishSetting(QStringLiteral("web"), QStringLiteral("https://corvane.example.com/"));
}

QString MakerMailAddress() {
    return publishSetting(QStringLiteral("mail"), QStringLiteral("support@corvane.example.com"));
}

// The subject goes in as a query item so that QUrlQuery encodes the Chinese text, giving
// mailto:address?subject=….
QUrl MakerMailUrl() {
    QUrl url(QStringLiteral("mailto:") + MakerMailAddress());
    QUrlQuery q;
    q.addQueryItem(QStringLiteral("subject"), QStringLiteral("建议与意见"));
    url.setQuery(q);
    return url;
}

QStringList NotepadPrograms() {
    return {QStringLiteral("gedit"),    QStringLiteral("gnome-text-editor"),
            QStringLiteral("mousepad"), QStringLiteral("kate"),
            QStringLiteral("kwrite"),   QStringLiteral("xed"),
            QStringLiteral("pluma"),    QStringLiteral("leafpad"),
            QStringLiteral("featherpad")};
}

QStringList CalculatorPrograms() {
    return {QStringLiteral("gnome-calculator"), QStringLiteral("kcalc"),
            QStringLiteral("galculator"), QStringLiteral("qalculate-gtk"),
            QStringLiteral("xcalc")};
}

// ---- creation -------------------------------------------------------------------------------

TmainFrm::TmainFrm(QWidget* parent) : TaFrm(parent) {
    // The window's own objectName and the component names set below are what the openers, the
    // status panels and updateEntries go by.
    setObjectName(QStringLiteral("mainFrm"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    setSizeGripEnabled(false);
    // The size to return to from maximised; also the whole screen where no window manager
    // carries out the maximised state.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        setGeometry(screen->availableGeometry());
    else
        resize(800, 600);
    setWindowState(Qt::WindowMaximized);
    setWindowTitle(ProductTitle);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    MainMenu1 = new QMenuBar(this);
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    // setMenuBar places the menu bar above all of the layout's items, outside the vertical order
    // that follows.
    layout->setMenuBar(MainMenu1);
    // This menu must exist before buildToolBar, which hangs it on the print button.
    PopupMenu2 = new QMenu(this);
    PopupMenu2->setObjectName(QStringLiteral("PopupMenu2"));
    buildMenus();

    // The tool bar must exist before updateEntries runs at the end of the constructor, because
    // updateEntries enables its buttons.
    ToolBar1 = new TLinedToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    buildToolBar();
    layout->addWidget(ToolBar1);

    ClientPanel1 = new QWidget(this);
    ClientPanel1->setObjectName(QStringLiteral("ClientPanel1"));
    clientLayout_ = new QVBoxLayout(ClientPanel1);
    clientLayout_->setContentsMargins(0, 0, 0, 0);
    clientLayout_->setSpacing(0);
    // Stretch factor 1 gives the client panel all the spare height while it is visible.
    layout->addWidget(ClientPanel1, 1);
    // Takes the room of a hidden client panel, so the status bar stays at the bottom.
    layout->addStretch(0);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    buildStatusBar();
    layout->addWidget(StatusBar1);

    // StatusPanel is 1-based, so this is the wide first panel, which takes whatever the other
    // three leave. Login writes the login name into panel 2.
    if (GlobalDatabase) StatusPanel(1)->setText(GlobalDatabase->GetDataSource());
    // Nothing is plugged in yet, so the pluggable entries start disabled until SetOpener,
    // SetClientList and the other setters enable them.
    updateEntries();
    FillToolsMenu();
    FillReportMenus();
}

TmainFrm::~TmainFrm() = default;

QAction* TmainFrm::entry(QMenu* menu, const char* name, const QString& caption) {
    QAction* a = menu->addAction(caption);
    // This objectName is the key that runOpener and updateEntries look up in openers_, so it must
    // match the name given to SetOpener.
    a->setObjectName(QString::fromLatin1(name));
    return a;
}

void TmainFrm::buildMenus() {
    auto menu = [this](const char* name, const QString& caption) {
        QMenu* m = MainMenu1->addMenu(caption);
        m->setObjectName(QString::fromLatin1(name));
        // The QMenu gets the bare name and its menu-bar action gets the name plus "Item", so the
        // two objects never share a name.
        m->menuAction()->setObjectName(QString::fromLatin1(name) + QStringLiteral("Item"));
        return m;
    };

    F1 = menu("F1", QStringLiteral("文件(&F)"));
    miCompany1 = entry(F1, "miCompany1", QStringLiteral("公司信息"));
    N38 = entry(F1, "N38", QStringLiteral("操作员及权限"));
    F1->addSeparator();
    N8 = entry(F1, "N8", QStringLiteral("选项..."));
    N3 = entry(F1, "N3", QStringLiteral("数据备份与恢复"));
    Excel1 = entry(F1, "Excel1", QStringLiteral("从 Excel 导入资料"));
    F1->addSeparator();
    N9 = entry(F1, "N9", QStringLiteral("更改密码"));
    N40 = entry(F1, "N40", QStringLiteral("重新登陆"));
    F1->addSeparator();
    N41 = entry(F1, "N41", QStringLiteral("退出系统"));
    connect(miCompany1, &QAction::triggered, this, Guarded([this] { miCompany1Click(); }));
    connect(N38, &QAction::triggered, this, Guarded([this] { N38Click(); }));
    connect(N8, &QAction::triggered, this, Guarded([this] { N8Click(); }));
    connect(N3, &QAction::triggered, this, Guarded([this] { N3Click(); }));
    connect(Excel1, &QAction::triggered, this, Guarded([this] { Excel1Click(); }));
    connect(N9, &QAction::triggered, this, Guarded([this] { N9Click(); }));
    connect(N40, &QAction::triggered, this, Guarded([this] { N40Click(); }));
    connect(N41, &QAction::triggered, this, Guarded([this] { N41Click(); }));
    // Enabled states are recomputed at every opening of the File menu. The company entry depends
    // on a factory that can change without any setter of this window being called.
    connect(F1, &QMenu::aboutToShow, this, &TmainFrm::updateEntries);

    M1 = menu("M1", QStringLiteral("编辑(&E)"));
    // M1Popup trims the Edit menu to this one item and then appends a copy of the list's context
    // menu, so the rest of the menu is rebuilt at each opening.
    N1 = M1->addSeparator();
    N1->setObjectName(QStringLiteral("N1"));
    connect(M1, &QMenu::aboutToShow, this, Guarded([this] { M1Popup(); }));

    V1 = menu("V1", QStringLiteral("视图(&V)"));
    N34 = entry(V1, "N34", QStringLiteral("工具栏"));
    N31 = entry(V1, "N31", QStringLiteral("主体数据栏"));
    N33 = entry(V1, "N33", QStringLiteral("状态栏"));
    for (QAction* a : {N34, N31, N33}) {
        a->setCheckable(true);
        // All three start ticked because the tool bar, client panel and status bar all start
        // visible.
        a->setChecked(true);
    }
    // The tick follows the part, so the handlers set it themselves.
    connect(N34, &QAction::triggered, this, Guarded([this] { N34Click(); }));
    connect(N31, &QAction::triggered, this, Guarded([this] { N31Click(); }));
    connect(N33, &QAction::triggered, this, Guarded([this] { N33Click(); }));

    O1 = menu("O1", QStringLiteral("输出(&O)"));
    N13 = entry(O1, "N13", QStringLiteral("导出"));
    N14 = entry(O1, "N14", QStringLiteral("报表设计..."));
    // N13, N14 and this separator are O1's three fixed actions. FillReportMenus trims O1 to 3, and
    // updateEntries drives only the actions from index 3 onward by PrintReport, so adding a fixed
    // entry here means changing both of those 3s.
    N15 = O1->addSeparator();
    N15->setObjectName(QStringLiteral("N15"));
    connect(N13, &QAction::triggered, this, Guarded([this] { N13Click(); }));
    connect(N14, &QAction::triggered, this, Guarded([this] { N14Click(); }));

    S1 = menu("S1", QStringLiteral("报表(&J)"));
    N5 = entry(S1, "N5", QStringLiteral("维修查询"));
    S1->addSeparator();
    N48 = entry(S1, "N48", QStringLiteral("安装汇总表"));
    N2 = entry(S1, "N2", QStringLiteral("维修汇总表"));

    T1 = menu("T1", QStringLiteral("工具(&T)"));
    N16 = entry(T1, "N16", QStringLiteral("记事本"));
    N17 = entry(T1, "N17", QStringLiteral("计算器"));
    N18 = T1->addSeparator();
    N18->setObjectName(QStringLiteral("N18"));
    N19 = entry(T1, "N19", QStringLiteral("配置..."));
    // N16 to N20 are T1's five fixed actions. FillToolsMenu trims back to 5 before appending the
    // user's entries, so this count must match it.
    N20 = T1->addSeparator();
    N20->setObjectName(QStringLiteral("N20"));
    connect(N16, &QAction::triggered, this, Guarded([this] { N16Click(); }));
    connect(N17, &QAction::triggered, this, Guarded([this] { N17Click(); }));
    connect(N19, &QAction::triggered, this, Guarded([this] { N19Click(); }));

    H1 = menu("H1", QStringLiteral("帮助(&H)"));
    N11 = entry(H1, "N11", QStringLiteral("帮助文件"));
    N11->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F1));
    miTip1 = entry(H1, "miTip1", QStringLiteral("每日一贴"));
    N22 = entry(H1, "N22", QStringLiteral("常见问题"));
    H1->addSeparator();
    N44 = entry(H1, "N44", QStringLiteral("自述文件"));
    N45 = entry(H1, "N45", QStringLiteral("最新功能"));
    H1->addSeparator();
    N24 = entry(H1, "N24", QStringLiteral("浏览作者的网站"));
    N25 = entry(H1, "N25", QStringLiteral("给作者发电子邮件"));
    N26 = entry(H1, "N26", QStringLiteral("在线反馈..."));
    H1->addSeparator();
    N30 = entry(H1, "N30", QStringLiteral("关于..."));
    connect(N11, &QAction::triggered, this, Guarded([this] { N11Click(); }));
    connect(N22, &QAction::triggered, this, Guarded([this] { N22Click(); }));
    connect(miTip1, &QAction::triggered, this, Guarded([this] { miTip1Click(); }));
    connect(N44, &QAction::triggered, this, Guarded([this] { N44Click(); }));
    connect(N45, &QAction::triggered, this, Guarded([this] { N45Click(); }));
    connect(N24, &QAction::triggered, this, Guarded([this] { N24Click(); }));
    connect(N25, &QAction::triggered, this, Guarded([this] { N25Click(); }));

    // Windows of other parts: each entry opens what is plugged in under its name.
    for (QAction* a : {N5, N48, N2, N26, N30})
        connect(a, &QAction::triggered, this, Guarded([this, a]() { runOpener(a->objectName()); }));
}

QToolButton* TmainFrm::toolButton(const char* name, const QString& caption, int picture) {
    auto* b = new QToolButton(ToolBar1);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(caption);
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setAutoRaise(true);
    b->setIconSize(QSize(32, 32));
    // picture indexes PubFrm's ImageList2. Without PubFrm, or with an index past the end of the
    // list, the button shows text only.
    if (PubFrm && picture < PubFrm->ImageList2.size()) b->setIcon(PubFrm->ImageList2[picture]);
    b->setMinimumSize(55, 51);
    ToolBar1->addWidget(b);
    return b;
}

void TmainFrm::buildToolBar() {
    ToolBar1->setMovable(false);
    ToolBar1->setFloatable(false);
    ToolBar1->setIconSize(QSize(32, 32));
    ToolBar1->setContentsMargins(8, 2, 0, 2); // indent 8
    QFont f = ToolBar1->font();
    // 12 pixels fits four characters under the picture in a 55-pixel button.
    f.setPixelSize(12); // four characters under a picture in a 55-pixel button
    ToolBar1->setFont(f);

    ToolButton1 = toolButton("ToolButton1", QStringLiteral("帮助"), TPubFrm::picHelp);
    ToolBar1->addSeparator();
    ToolButton3 = toolButton("ToolButton3", QStringLiteral("导出"), TPubFrm::picExport);
    ToolButton4 = toolButton("ToolButton4", QStringLiteral("打印"), TPubFrm::picPrint);
    ToolButton12 = toolButton("ToolButton12", QStringLiteral("查找"), TPubFrm::picFind);
    ToolBar1->addSeparator();
    ToolButton5 = toolButton("ToolButton5", QStringLiteral("新增"), TPubFrm::picAdd);
    ToolButton6 = toolButton("ToolButton6", QStringLiteral("修改"), TPubFrm::picModify);
    ToolButton7 = toolButton("ToolButton7", QStringLiteral("删除"), TPubFrm::picDelete);
    ToolBar1->addSeparator();
    ToolButton8 = toolButton("ToolButton8", QStringLiteral("退出系统"), TPubFrm::picExit);

    // Face and arrow alike open the list of reports.
    ToolButton4->setMenu(PopupMenu2);
    ToolButton4->setPopupMode(QToolButton::InstantPopup);

    // No command of its own; it opens the help as F1 does.
    connect(ToolButton1, &QToolButton::clicked, this, Guarded([this] { N11Click(); }));
    connect(ToolButton3, &QToolButton::clicked, this, Guarded([this] { N13Click(); }));
    // Each command may be empty. The test keeps a click from calling an empty std::function, which
    // would throw bad_function_call.
    connect(ToolButton12, &QToolButton::clicked, this, Guarded([this]() {
        if (commands_.FindClick) commands_.FindClick();
    }));
    connect(ToolButton5, &QToolButton::clicked, this, Guarded([this]() {
        if (commands_.AddClient) commands_.AddClient();
    }));
    connect(ToolButton6, &QToolButton::clicked, this, Guarded([this]() {
        if (commands_.ChangeClient) commands_.ChangeClient();
    }));
    connect(ToolButton7, &QToolButton::clicked, this, Guarded([this]() {
        if (commands_.DeleteClient) commands_.DeleteClient();
    }));
    // The exit button closes the window just as 退出系统 does, so the exit steps run through
    // closeEvent.
    connect(ToolButton8, &QToolButton::clicked, this, Guarded([this] { N41Click(); }));
}

void TmainFrm::buildStatusBar() {
    StatusBar1->setSizeGripEnabled(false);
    StatusBar1->setMinimumHeight(22);
    for (int i = 0; i < 4; ++i) {
        // The panels are children of the status bar but are never added with addWidget, so
        // QStatusBar does not lay them out. resize only sets the starting width that
        // layoutStatusPanels reads.
        auto* panel = new QLabel(StatusBar1);
        panel->setObjectName(QStringLiteral("StatusPanel%1").arg(i + 1));
        panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        panel->setIndent(2);
        panel->setTextFormat(Qt::PlainText);
        panel->resize(kPanelWidths[i], 20);
        panels_.append(panel);
    }
    // The panels are laid out by hand: panel 1 takes what the other three leave.
    StatusBar1->installEventFilter(this);
    layoutStatusPanels();
}

// For a 1024-pixel bar, the others take 300 pixels, so panel 1 is 724 wide at x 0 and panels 2 to
// 4 sit at x 724, 774 and 824. Below 300 pixels, panel 1 shrinks to 0. The y offset is 2, and the
// height is the bar's height minus 2.
void TmainFrm::layoutStatusPanels() {
    const int others = panels_[1]->width() + panels_[2]->width() + panels_[3]->width();
    const int h = StatusBar1->height() - 2;
    panels_[0]->setGeometry(0, 2, qMax(0, StatusBar1->width() - others), h);
    int x = panels_[0]->width();
    for (int i = 1; i < 4; ++i) {
        panels_[i]->setGeometry(x, 2, panels_[i]->width(), h);
        x += panels_[i]->width();
    }
}

// The layout is redone on every resize of the status bar. The event is still passed on to the base
// class, so nothing is consumed here.
bool TmainFrm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == StatusBar1 && event->type() == QEvent::Resize) layoutStatusPanels();
    return TaFrm::eventFilter(watched, event);
}

// ---- plugging in --------------------------------------------------------------------------

void TmainFrm::SetClientList(QWidget* frame, QMenu* popupMenu, const TClientCommands& commands) {
    // The commands go in last because SetClientCommands runs updateEntries over all that is
    // plugged in.
    SetClientWidget(frame);
    SetEditMenuSource(popupMenu);
    SetClientCommands(commands);
}

void TmainFrm::SetClientWidget(QWidget* frame) {
    // Giving the same frame again returns early; otherwise the frame about to be installed would
    // be deleted. clientWidget_ is a QPointer, so a widget already destroyed elsewhere reads as
    // null and the delete does nothing.
    if (clientWidget_ == frame) return;
    delete clientWidget_;
    clientWidget_ = frame;
    if (frame) clientLayout_->addWidget(frame);
}

// editSource_ is a QPointer, so a context menu destroyed later reads as null and M1Popup skips the
// copy.
void TmainFrm::SetEditMenuSource(QMenu* popupMenu) { editSource_ = popupMenu; }

void TmainFrm::SetClientCommands(const TClientCommands& commands) {
    commands_ = commands;
    updateEntries();
}

void TmainFrm::SetOpener(const QString& entryName, Opener open) {
    // An empty opener removes the entry, so HasOpener turns false and the entry is disabled again.
    // A second opener under the same name replaces the first.
    if (open)
        openers_.insert(entryName, std::move(open));
    else
        openers_.remove(entryName);
    updateEntries();
}

bool TmainFrm::HasOpener(const QString& entryName) const { return openers_.contains(entryName); }

void TmainFrm::SetOperatorsOpener(OperatorsOpener open) {
    operatorsOpener_ = std::move(open);
    updateEntries();
}

// Enabled states are recomputed from what is installed at the moment. This runs after every
// plug-in change, after FillReportMenus, and at each opening of the File menu.
void TmainFrm::updateEntries() {
    miCompany1->setEnabled(companyWindowAvailable());
    N38->setEnabled(bool(operatorsOpener_));
    // These entries are keyed by their own objectName, which is the same key that SetOpener
    // stores.
    for (QAction* a : {N8, N3, Excel1, N19, N5, N48, N2, miTip1, N26, N30})
        a->setEnabled(HasOpener(a->objectName()));
    N13->setEnabled(bool(commands_.ExportList));
    ToolButton3->setEnabled(N13->isEnabled());
    N14->setEnabled(bool(commands_.DesignReports));
    ToolButton12->setEnabled(bool(commands_.FindClick));
    ToolButton5->setEnabled(bool(commands_.AddClient));
    ToolButton6->setEnabled(bool(commands_.ChangeClient));
    ToolButton7->setEnabled(bool(commands_.DeleteClient));
    const bool canPrint = bool(commands_.PrintReport);
    const QList<QAction*> outputs = O1->actions();
    // Indexes 0 to 2 are N13, N14 and the separator. With five reports, actions 3 to 7 follow
    // PrintReport.
    for (int i = 3; i < outputs.size(); ++i) outputs[i]->setEnabled(canPrint);
    // PopupMenu2 holds report entries only, so every action in it follows PrintReport.
    for (QAction* a : PopupMenu2->actions()) a->setEnabled(canPrint);
}

void TmainFrm::runOpener(const QString& entryName) {
    const auto it = openers_.constFind(entryName);
    if (it == openers_.constEnd()) return;
    const Opener open = it.value(); // a copy: the opener may replace itself
    open(this);
}

// ---- showing and closing --------------------------------------------------------------------

void TmainFrm::showEvent(QShowEvent* event) {
    TaFrm::showEvent(event);
    // The constructor set the title alone; each show rewrites it as ProductTitle - ProductVersion.
    setWindowTitle(QStringLiteral("%1 - %2").arg(ProductTitle, ProductVersion));
}

void TmainFrm::closeEvent(QCloseEvent* event) {
    TaFrm::closeEvent(event);
    // The exit steps run only when the base class accepted the close, and only once. The flag
    // keeps a later accepted close from hiding, backing up and disconnecting a second time.
    if (!event->isAccepted() || exitStepsDone_) return;
    exitStepsDone_ = true;
    RunExitSteps(this);
}

// ---- login, menus from the database ---------------------------------------------------------

bool TmainFrm::Login() {
    TLoginFrm dlg(this);
    const bool ok = dlg.exec() == QDialog::Accepted;
    if (ok) StatusPanel(2)->setText(currentOperator().LoginId);
    return ok;
}

void TmainFrm::FillToolsMenu() {
    // The menu is trimmed back to its five fixed actions first, so a second call replaces the user
    // entries rather than duplicating them. With no connected database, only the fixed actions
    // remain.
    TrimMenu(T1, 5);
    if (!GlobalDatabase || !GlobalDatabase->Connected()) return;
    TLinkSet links;
    MemDataSet* ds = links.DataSet();
    for (ds->first(); !ds->eof(); ds->next()) {
        const int id = int(links.IdField->asInteger());
        QAction* a = T1->addAction(links.TitleField->asString());
        a->setData(id);
        a->setStatusTip(links.NoteField->asString());
        a->setToolTip(links.NoteField->asString());
        // Only the id is captured, not the row; RunToolEntry loads the link again by that id when
        // the entry is chosen.
        connect(a, &QAction::triggered, this, Guarded([this, id]() { RunToolEntry(id); }));
    }
}

void TmainFrm::FillReportMenus() {
    TrimMenu(PopupMenu2, 0);
    // PopupMenu2 is emptied completely, while O1 keeps its three fixed actions.
    TrimMenu(O1, 3);
    if (GlobalDatabase && GlobalDatabase->Connected()) {
        TRepSet reports;
        reports.OpenGroup(0);
        MemDataSet* ds = reports.DataSet();
        for (ds->first(); !ds->eof(); ds->next()) {
            const int id = int(reports.IdField()->asInteger());
            const QString title = reports.TitleField()->asString();
            // Each report gets two actions, one in each menu, and both carry the same id in
            // data().
            for (QMenu* m : {O1, PopupMenu2}) {
                QAction* a = m->addAction(title);
                a->setData(id);
                connect(a, &QAction::triggered, this, Guarded([this, id]() { PrintReportClick(id); }));
            }
        }
    }
    // This runs even when nothing was added. New actions are enabled by default, and this call
    // disables them when no PrintReport command is plugged in.
    updateEntries();
}

// ---- commands -------------------------------------------------------------------------------

void TmainFrm::miCompany1Click() {
    currentOperator().CheckRight(RightCompany, true);
    // The factory is tested again at click time because it may have been removed after the entry
    // was last enabled. Without a current company nothing opens.
    if (!companyWindowAvailable()) return;
    if (CurrentCompany) CurrentCompany->EditCompany(false);
}

void TmainFrm::N38Click() {
    currentOperator().CheckRight(RightOperators, true);
    if (operatorsOpener_) {
        // The opener is copied before it is called, as in runOpener, so replacing itself through
        // SetOperatorsOpener cannot destroy the function while it runs.
        const OperatorsOpener open = operatorsOpener_;
        open(this, RightsOfGroup(TRightGroup::Application));
    }
}

void TmainFrm::N8Click() {
    // The right is checked even when no opener is installed, in which case runOpener does nothing.
    currentOperator().CheckRight(RightOptions, true);
    runOpener(QStringLiteral("N8"));
}

void TmainFrm::N3Click() {
    currentOperator().CheckRight(RightBackup, true);
    runOpener(QStringLiteral("N3"));
}

void TmainFrm::Excel1Click() {
    currentOperator().CheckRight(RightAddClient, true);
    runOpener(QStringLiteral("Excel1"));
}

void TmainFrm::N9Click() { currentOperator().ChangePassword(); }

// The result is ignored. Unlike the start-up login, Cancel here leaves the current operator and
// the window open.
void TmainFrm::N40Click() { Login(); }

// close() goes through closeEvent, which runs the exit steps.
void TmainFrm::N41Click() { close(); }

void TmainFrm::M1Popup() {
    TrimMenu(M1, 1);
    if (editSource_) AppendMenuCopy(M1, editSource_);
}

void TmainFrm::N34Click() {
    // isHidden is read before setVisible, so the call toggles. The tick is then read back from the
    // real state rather than flipped, so it cannot drift away from it.
    ToolBar1->setVisible(ToolBar1->isHidden());
    N34->setChecked(!ToolBar1->isHidden());
}

void TmainFrm::N31Click() {
    ClientPanel1->setVisible(ClientPanel1->isHidden());
    N31->setChecked(!ClientPanel1->isHidden());
}

void TmainFrm::N33Click() {
    StatusBar1->setVisible(StatusBar1->isHidden());
    N33->setChecked(!StatusBar1->isHidden());
}

void TmainFrm::N13Click() {
    if (commands_.ExportList) commands_.ExportList();
}

void TmainFrm::N14Click() {
    if (commands_.DesignReports) commands_.DesignReports();
}

void TmainFrm::PrintReportClick(int reportId) {
    if (commands_.PrintReport) commands_.PrintReport(reportId);
}

void TmainFrm::N16Click() {
    // Whether anything starts is not reported, as with any accessory.
    const QString program = FindProgram(NotepadPrograms());
    // An empty path means none of the listed programs was found, and nothing is started.
    if (!program.isEmpty()) desktop().startDetached(program, {});
}

void TmainFrm::N17Click() {
    const QString program = FindProgram(CalculatorPrograms());
    if (!program.isEmpty()) desktop().startDetached(program, {});
}

void TmainFrm::N19Click() {
    if (!HasOpener(QStringLiteral("N19"))) return;
    runOpener(QStringLiteral("N19"));
    // The Tools menu is rebuilt as soon as runOpener returns.
    FillToolsMenu();
}

void TmainFrm::N11Click() { ShowHelp(QString()); }

void TmainFrm::miTip1Click() { runOpener(QStringLiteral("miTip1")); }

// The common questions lead to every other page of the help.
void TmainFrm::N22Click() { ShowHelp(HelpIndexTopic); }

void TmainFrm::N44Click() {
    OpenProgramFile(QStringLiteral("readme.txt"));
}

void TmainFrm::N45Click() {
    OpenProgramFile(QStringLiteral("whatsnew.txt"));
}

// The result of openUrl is not checked, so a failed hand-off shows the user nothing.
void TmainFrm::N24Click() { desktop().openUrl(QUrl(MakerWebSite())); }

void TmainFrm::N25Click() { desktop().openUrl(MakerMailUrl()); }

void TmainFrm::RunToolEntry(int linkId) {
    // Read again by id: a row deleted since the menu was made does nothing.
    TLink link;
    if (link.LoadLink(linkId)) link.RunLink();
}
