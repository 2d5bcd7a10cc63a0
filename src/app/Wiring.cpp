#include "app/Wiring.h"

#include "admin/Backup.h"
#include "admin/Company.h"
#include "admin/Operator.h"
#include "admin/ui/BackupFrm.h"
#include "admin/ui/CompanyInfo.h"
#include "admin/ui/LinksFrm.h"
#include "admin/ui/OperatorList.h"
#include "admin/ui/OptionEditor.h"
#include "admin/ui/PasswordChanger.h"
#include "app/Startup.h"
#include "app/main.h"
#include "customers/ui/ClientImporter.h"
#include "customers/ui/Facade.h"
#include "customers/ui/MyClientF.h"
#include "data/kxUi.h"
#include "forms/DesktopUi.h"
#include "forms/Guard.h"
#include "forms/kxCtrls.h"
#include "forms/MessageUi.h"
#include "reports/ui/Report.h"
#include "reports/ui/SumFrm.h"
#include "support/About.h"
#include "support/Bugger.h"
#include "support/Feedback.h"
#include "support/Tips.h"

#include <QPointer>

namespace {
QtMessageUi g_messageUi;
QtDesktop g_desktop;
} // namespace

void InstallWiring() {
    setMessageUi(&g_messageUi);
    setDesktop(&g_desktop);
    // Unhandled errors go to the error box, which offers the report window.
    InstallErrorReporting();
    // 更改密码: the dialog is made without an owner window.
    SetPasswordChangerFactory([]() -> std::unique_ptr<IPasswordChanger> {
        return std::make_unique<TPasswordChangerFrm>();
    });
    // 公司信息, the About box's 用户信息 and the first-run company prompt.
    InstallCompanyInfoWindow();
    // The summary windows print through the report runner.
    SetSummaryPrinting({[](const QList<MemDataSet*>& sets, int id) { TReport::PreviewReport(sets, id); },
                        [](const QList<MemDataSet*>& sets, int id) { TReport::DesignReport(sets, id); }});
}

void RemoveWiring() {
    SetAfterRestore({});
    exitHooks().autoBackup = {};
    exitHooks().showFeedbackForm = {};
    SetSummaryPrinting({});
    SetCompanyInfoDialogFactory({});
    SetPasswordChangerFactory({});
    SetUnhandledErrorHandler({});
    setDesktop(nullptr);
    setMessageUi(nullptr);
}

void WireMainWindow(TmainFrm* main) {
    auto* frame = new TMyClientFrame(main);
    TClientMgr* mgr = frame->ClientMgr();
    TClientCommands commands;
    commands.FindClick = [frame] { frame->FindClick(); };
    commands.AddClient = [mgr] { mgr->AddClient(); };
    commands.ChangeClient = [mgr] { mgr->ChangeClient(); };
    commands.DeleteClient = [mgr] { mgr->DeleteClient(); };
    commands.ExportList = [mgr, main] { ExportList(mgr->DataSet(), main); };
    commands.PrintReport = [mgr](int reportId) { PrintReport(mgr->DataSet(), reportId); };
    commands.DesignReports = [mgr] { DesignReports(mgr->DataSet()); };
    main->SetClientList(frame, frame->PopupMenuKx(), commands);

    main->SetOpener(QStringLiteral("Excel1"), [](QWidget* owner) { TClientImporterFrm::Execute(owner); });
    // 数据备份与恢复; the plan's backup runs among the exit steps.
    main->SetOpener(QStringLiteral("N3"), [](QWidget* owner) { ShowBackupSettings(owner); });
    exitHooks().autoBackup = [] { AutoBackup(); };
    // A restore brings another database's rows: what the main window shows is read again.
    QPointer<TmainFrm> guard(main);
    SetAfterRestore([guard, frame, mgr] {
        if (!guard) return;
        mgr->OpenAll();
        frame->UpdateCount();
        guard->FillToolsMenu();
        guard->FillReportMenus();
    });
    // Help menu: 每日一贴, 在线反馈..., 关于...; the feedback form also among the exit steps, when
    // the main window is already hidden.
    main->SetOpener(QStringLiteral("miTip1"), [](QWidget* owner) { ShowTips(owner); });
    main->SetOpener(QStringLiteral("N26"), [](QWidget* owner) { ShowFeedbackForm(owner); });
    main->SetOpener(QStringLiteral("N30"), [](QWidget* owner) { ShowAbout(owner); });
    exitHooks().showFeedbackForm = [] { ShowFeedbackForm(nullptr); };
    // 操作员及权限: the main window has checked right 2 and hands over the application rights.
    main->SetOperatorsOpener([](QWidget* owner, const QList<TRightInfo>& rights) { ShowOperators(owner, rights); });
    // 配置...: the main window rebuilds the Tools menu when the window closes.
    main->SetOpener(QStringLiteral("N19"), [](QWidget* owner) { ShowToolsWindow(owner); });
    main->SetOpener(QStringLiteral("N8"), [](QWidget* owner) {
        TOptionEditorFrm dlg(owner);
        dlg.exec();
    });
    // The summaries: a new window per choice, several may be open; each frees itself on close.
    main->SetOpener(QStringLiteral("N5"), [](QWidget* owner) { (new TFrmRepairRecord(owner))->show(); });
    main->SetOpener(QStringLiteral("N48"), [](QWidget* owner) { (new TFrmFixSum(owner))->show(); });
    main->SetOpener(QStringLiteral("N2"), [](QWidget* owner) { (new TFrmRepairSum(owner))->show(); });
}
