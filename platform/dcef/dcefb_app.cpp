#include "platform/dcef/dcefb_app.h"

#include "platform/dcef/dcefb_runtime.h"
#include "platform/rtl/sysutils.h"

#include <cerrno>
#include <cstring>
#include <dlfcn.h>

namespace {

// Never unmapped: Qt WebEngine's threads and exit handlers outlive any point at which the
// module could be closed safely, so dlclose only drops the reference.
constexpr int LoadFlags = RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE;

// dlopen keeps no error number: the one whose text ends the loader's message is it.
int LoadErrorCode(const char *Text)
{
    const QByteArray Message(Text ? Text : "");
    for (int Code = 1; Code < 134; ++Code)
        if (Message.endsWith(QByteArray(": ") + std::strerror(Code))) return Code;
    return ELIBBAD;
}

[[noreturn]] void RaiseLoadError(int Code, const QString &Text)
{
    throw EOSError(
        Code, QStringLiteral("System Error.  Code: %1.\r\n%2%3").arg(QString::number(Code), Text, QString()));
}

} // namespace

static TDcefBApp GDcefBApp;
TDcefBApp *DcefBApp = &GDcefBApp;

TDcefBApp::TDcefBApp() = default;

TDcefBApp::~TDcefBApp()
{
    Shutdown();
}

bool TDcefBApp::Init()
{
    if (FInitialized) return FBrowserProcess;

    dlerror();
    void *Handle = dlopen(LibraryName.toLocal8Bit().constData(), LoadFlags);
    if (!Handle) {
        const char *Text = dlerror();
        RaiseLoadError(LoadErrorCode(Text), QString::fromLocal8Bit(Text ? Text : ""));
    }

    auto *Api = new TDcefRuntimeApi;
    bool Complete = true;
#define QX_BIND(name, result, params)                                                                        \
    Api->name = reinterpret_cast<result(*) params>(dlsym(Handle, #name));                                    \
    Complete = Complete && Api->name;
    QXWEB_ENTRY_POINTS(QX_BIND)
#undef QX_BIND
    if (!Complete) {
        delete Api;
        dlclose(Handle);
        throw ECefException(QStringLiteral("Invalid CEF Library version"));
    }

    FHandle = Handle;
    FApi = Api;
    FInitialized = true;
    if (Api->qxweb_process_role(CmdArgC(), CmdArgV())) {
        // A sub-process of the runtime: its result is not the program's.
        Api->qxweb_execute_process(CmdArgC(), CmdArgV());
        FBrowserProcess = false;
        return false;
    }
    qxweb_settings Settings{};
    Settings.single_process = CefSingleProcess ? 1 : 0;
    Api->qxweb_initialize(CmdArgC(), CmdArgV(), &Settings);
    FBrowserProcess = true;
    return true;
}

void TDcefBApp::Shutdown()
{
    if (!FHandle) return;
    if (FBrowserProcess) FApi->qxweb_shutdown();
    dlclose(FHandle);
    FHandle = nullptr;
    delete FApi;
    FApi = nullptr;
    FInitialized = false;
    FBrowserProcess = false;
}
