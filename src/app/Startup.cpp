#include "app/Startup.h"

#include "admin/Company.h"
#include "admin/Operator.h"
#include "app/DBConfig.h"
#include "app/Pub.h"
#include "app/Splash.h"
#include "app/Wiring.h"
#include "data/Database.h"
#include "data/Errors.h"
#include "data/KeyValue.h"
#include "data/kxPaths.h"
#include "data/Product.h"
#include "data/RecordSet.h"
#include "forms/Guard.h"

#include <QFontDatabase>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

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

void LoadQtTranslations(QApplication& app) {
    auto* qt = new QTranslator(&app);
    if (qt->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"),
                 QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qt);
    else
        delete qt; // English captions are the fallback, not an error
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

int RunMainWindow(QApplication& app, TmainFrm* main) {
    bool loggedIn = false;
    RunGuarded([&] { loggedIn = main->Login(); });
    if (!loggedIn) {
        // Closing runs the exit steps (feedback prompt, automatic backup, disconnect) here too.
        main->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return 0;
    }
    main->show();
    // The first-use prompts act as if their menu entries had been chosen; an error in them
    // ends the prompt, not the program.
    RunGuarded([main]() {
        if (CurrentOperator->HasRight(RightCompany) && !CurrentCompany->IsCompanyFilled())
            main->miCompany1Click();
    });
    RunGuarded([main]() {
        if (main->HasOpener(QStringLiteral("miTip1")) && KeyValues && KeyValues->DailyTipPrompt())
            main->miTip1Click();
    });
    const int rc = main->isVisible() ? app.exec() : 0; // a prompt may have closed it
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return rc;
}

int RunProgram(int argc, char** argv) {
    TApplication app(argc, argv);
    InstallWiring();
    SetProductIdentity();
    // No application display name: Qt would append it to every window title, which already
    // names the program where it should.
    QApplication::setApplicationName(ProductTitle);
    LoadQtTranslations(app);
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
        RunGuarded([&] { connected = ConnectAtStart(*GlobalDatabase); });
        if (connected) {
            splash->ShowHint(QStringLiteral("数据库连接成功,请稍候..."));
            TmainFrm* main = nullptr;
            // Without its company row or main window the program cannot run: say why, end.
            const bool made = RunGuarded([&] {
                CurrentCompany->LoadCompany();
                PubFrm = new TPubFrm;
                main = new TmainFrm;
                main->setAttribute(Qt::WA_DeleteOnClose);
                WireMainWindow(main);
            });
            if (!made) {
                delete main;
                main = nullptr;
                rc = 1;
            }
            delete splash;
            splash = nullptr;
            if (main) rc = RunMainWindow(app, main);
        }
        delete splash;
    }
    delete PubFrm;
    PubFrm = nullptr;
    FinalizeProjectLayer();
    FinalizeDataLayer();
    RemoveWiring();
    return rc;
}
