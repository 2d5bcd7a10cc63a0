#include "app/Wiring.h"

#include "admin/Operator.h"
#include "admin/ui/PasswordChanger.h"
#include "app/main.h"
#include "customers/ui/ClientList.h"
#include "customers/ui/Facade.h"
#include "data/kxUi.h"
#include "forms/DesktopUi.h"
#include "forms/Guard.h"
#include "forms/kxCtrls.h"
#include "forms/MessageUi.h"

namespace {
QtMessageUi g_messageUi;
QtDesktop g_desktop;
} // namespace

void InstallWiring() {
    setMessageUi(&g_messageUi);
    setDesktop(&g_desktop);
    // Until the error report window exists, unhandled errors go to the plain error box.
    SetUnhandledErrorHandler({});
    // 更改密码: the dialog is made without an owner window.
    SetPasswordChangerFactory([]() -> std::unique_ptr<IPasswordChanger> {
        return std::make_unique<TPasswordChangerFrm>();
    });
}

void RemoveWiring() {
    SetPasswordChangerFactory({});
    SetUnhandledErrorHandler({});
    setDesktop(nullptr);
    setMessageUi(nullptr);
}

void WireMainWindow(TmainFrm* main) {
    auto* frame = new TClientListFrame(main);
    main->SetClientList(frame, frame->Grid()->PopupMenuKx(), TClientCommands{});
}
