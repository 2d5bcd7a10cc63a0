#include "Startup.h"

#include "Operator.h"
#include "Company.h"
#include "DBConfig.h"
#include "Database.h"
#include "Guard.h"
#include "KeyValue.h"
#include "MessageUi.h"
#include "Product.h"
#include "RecordSet.h"
#include "Splash.h"
#include "kxPaths.h"

#include <QCloseEvent>
#include <QFontDatabase>
#include <QLabel>
#include <QStatusBar>

bool ConnectAtStart(TDatabase& db) {
    TDBConfigFrm dlg; // created hidden; creating it loads cfg.ini
    for (;;) {
        db.Connect(dlg.GetConnectionString());
        if (db.Connected()) break;
        if (dlg.exec() != QDialog::Accepted) break;
        QCoreApplication::processEvents();
    }
    return db.Connected();
}

void InitProjectLayer() {
    InitCompanyGlobals();
    if (!KeyValues) KeyValues = new TKeyValue2;
    InitOperatorGlobals();
}

void FinalizeProjectLayer() {
    FinalizeOperatorGlobals();
    delete KeyValues;
    KeyValues = nullptr;
    FinalizeCompanyGlobals();
}

ExitHooks& exitHooks() {
    static ExitHooks hooks;
    return hooks;
}

void RunExitSteps(QWidget* mainWindow) {
    if (mainWindow) mainWindow->hide();
    if (KeyValues && GlobalDatabase && GlobalDatabase->Connected() && KeyValues->FeedbackPrompt() &&
        exitHooks().showFeedbackForm)
        exitHooks().showFeedbackForm();
    if (exitHooks().autoBackup) exitHooks().autoBackup();
    if (GlobalDatabase) GlobalDatabase->SetConnected(false);
}

TmainFrm::TmainFrm(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("mainFrm"));
    setWindowTitle(ProductTitle + QStringLiteral(" ") + ProductVersion);
    auto* label = new QLabel(ProductTitle, this);
    label->setAlignment(Qt::AlignCenter);
    QFont f = label->font();
    f.setPointSize(f.pointSize() * 2);
    label->setFont(f);
    setCentralWidget(label);
    if (GlobalDatabase) statusBar()->showMessage(GlobalDatabase->GetDataSource());
    resize(800, 600);
}

void TmainFrm::closeEvent(QCloseEvent* event) {
    QMainWindow::closeEvent(event);
    if (event->isAccepted()) RunExitSteps(this);
}

namespace {
void chooseFont(QApplication& app) {
    // A CJK font the machine has; fontconfig falls back per glyph when none of these is present.
    const QStringList families = QFontDatabase::families();
    for (const char* name : {"WenQuanYi Micro Hei", "Noto Sans CJK SC", "Source Han Sans SC",
                             "WenQuanYi Zen Hei", "AR PL UMing CN"}) {
        const QString n = QString::fromUtf8(name);
        if (families.contains(n)) {
            QFont f(n);
            f.setPointSize(10);
            app.setFont(f);
            return;
        }
    }
}
} // namespace

int RunProgram(int argc, char** argv) {
    TApplication app(argc, argv);
    QtMessageUi ui;
    setMessageUi(&ui);
    SetProductIdentity();
    QApplication::setApplicationName(ProductTitle);
    QApplication::setApplicationDisplayName(ProductTitle);
    chooseFont(app);
    QCoreApplication::processEvents();

    InitDataLayer();
    InitProjectLayer();
    int rc = 0;
    {
        auto* splash = new TSplashFrm;
        splash->show();
        splash->ShowHint(QStringLiteral("正在连接数据库,请稍候..."));
        QCoreApplication::processEvents();
        bool connected = false;
        try {
            connected = ConnectAtStart(*GlobalDatabase);
        } catch (const std::exception& e) {
            ReportUnhandledError(QString::fromUtf8(e.what()));
        }
        if (connected) {
            splash->ShowHint(QStringLiteral("数据库连接成功,请稍候..."));
            try {
                CurrentCompany->LoadCompany();
                auto* main = new TmainFrm;
                main->setAttribute(Qt::WA_DeleteOnClose);
                delete splash;
                splash = nullptr;
                main->show();
            } catch (const std::exception& e) {
                // Without its company row or main window the program cannot run: say why, end.
                ReportUnhandledError(QString::fromUtf8(e.what()));
                connected = false;
                rc = 1;
            }
            if (connected) rc = app.exec();
        }
        delete splash;
    }
    FinalizeProjectLayer();
    FinalizeDataLayer();
    setMessageUi(nullptr);
    return rc;
}
