/*
 * Brings the program up, runs it and takes it down again, turning an escaped exception into a
 * message box and exit code 1. RunClient stores the command line first, because the runtime start
 * and the error box both read it. A sub-process of the runtime gets false from the start step and
 * skips the windows, yet still passes through ShutdownClient.
 */
#include "client/qxclient.h"

#include "client/arrs_vars_cli.h"
#include "client/quorclient.h"
#include "client/settings.h"
#include "client/win1.h"
#include "client/win2.h"
#include "platform/dcef/dcefb_app.h"
#include "platform/forms/dialogs.h"
#include "platform/forms/forms.h"
#include "platform/forms/themes.h"
#include "platform/rtl/sysutils.h"

#include <QApplication>
#include <QMessageBox>

#include <cxxabi.h>
#include <dlfcn.h>
#include <memory>
#include <typeinfo>

bool StartRuntimeAndApplication()
{
    // Must precede Init, which copies the flag into the runtime's settings.
    DcefBApp->CefSingleProcess = false;
    if (!DcefBApp->Init())
        return false;
    Application->Initialize();
    Application->SetMainFormOnTaskBar(true);
    TStyleManager::TrySetStyle(QStringLiteral("Silver"), true);
    return true;
}

void CreateClientForms()
{
    // The main window first: it becomes the main form, and its creation fills the shared
    // settings that the auxiliary windows' creation takes the address and port from.
    Application->CreateForm(quorvenix_client_frm);
    Application->CreateForm(Frm_settings);
    Application->CreateForm(Form1);
    Application->CreateForm(Form2);
}

void DestroyClientForms()
{
    Application->DestroyForms();
    Form2 = nullptr;
    Form1 = nullptr;
    Frm_settings = nullptr;
    quorvenix_client_frm = nullptr;
}

void ShutdownClient()
{
    // Each browser control destroys its browsers through the runtime's entry points, which are
    // gone after Shutdown, so the windows go first.
    DestroyClientForms();
    FinalizeArrsVarsCli();
    DcefBApp->Shutdown();
}

static QString ModuleAndOffset(const void *Addr, quintptr &Offset)
{
    Dl_info Info{};
    if (Addr && dladdr(Addr, &Info) && Info.dli_fname && *Info.dli_fname) {
        // Counted from the module's load base, the offset does not depend on where the module was
        // loaded: 0x7f0000001234 with base 0x7f0000000000 gives 0x1234.
        Offset = reinterpret_cast<quintptr>(Addr) - reinterpret_cast<quintptr>(Info.dli_fbase);
        QString Name = ExtractFileName(QString::fromLocal8Bit(Info.dli_fname));
        // The loader names the main program by its argv[0], which may be empty.
        if (Name.isEmpty())
            Name = ExtractFileName(GetExeName());
        return Name;
    }
    Offset = 0;
    return ExtractFileName(GetExeName());
}

static QString Demangled(const char *Name)
{
    int Status = 0;
    // The demangler allocates with malloc, hence free. "St13runtime_error" becomes
    // "std::runtime_error"; a name it rejects is used as it is.
    std::unique_ptr<char, void (*)(void *)> Out(abi::__cxa_demangle(Name, nullptr, nullptr, &Status), std::free);
    return QString::fromLatin1(Status == 0 && Out ? Out.get() : Name);
}

QString ApplicationErrorText(const std::exception_ptr &E)
{
    QString ClassName;
    QString Message;
    const void *Addr = nullptr;
    try {
        // Rethrowing lets the handlers sort the error by type. Only Exception supplies an address;
        // the other two branches report the executable with offset 0.
        std::rethrow_exception(E);
    } catch (const Exception &Ex) {
        ClassName = Ex.ClassName();
        Message = Ex.Message();
        Addr = Ex.ExceptAddr();
    } catch (const std::exception &Ex) {
        ClassName = Demangled(typeid(Ex).name());
        Message = QString::fromLocal8Bit(Ex.what());
    } catch (...) {
        ClassName = QStringLiteral("Exception");
    }
    quintptr Offset = 0;
    const QString Module = ModuleAndOffset(Addr, Offset);
    // Two digits per pointer byte: with 8-byte pointers, 0x1234 prints as 0000000000001234.
    const QString AddrText = QStringLiteral("%1").arg(Offset, int(sizeof(void *) * 2), 16, QLatin1Char('0')).toUpper();
    QString Stop;
    if (!Message.isEmpty() && !Message.endsWith(QLatin1Char('.')))
        Stop = QStringLiteral(".");
    // A single arg call with all five texts replaces them in one pass, so a "%1" inside the
    // message stays as it is.
    return QStringLiteral("Exception %1 in module %2 at %3.\r\n%4%5\r\n")
        .arg(ClassName, Module, AddrText, Message, Stop);
}


void ShowApplicationError(const std::exception_ptr &E)
{
    const QString Text = ApplicationErrorText(E);
    // A message box needs a QApplication, and the runtime can fail before one exists. Declared
    // before Box, it is destroyed after it.
    std::unique_ptr<QApplication> Own;
    if (!qApp)
        Own = std::make_unique<QApplication>(CmdArgC(), CmdArgV());
    QMessageBox Box(QMessageBox::Critical, QStringLiteral("Application Error"), Text, QMessageBox::Ok);
    AllowCopyText(&Box);
    Box.exec();
}

int RunClient(int argc, char **argv)
{
    InitCommandLine(argc, argv);
    int ExitCode = 0;
    try {
        if (StartRuntimeAndApplication()) {
            CreateClientForms();
            Application->Run();
        }
    } catch (...) {
        ShowApplicationError(std::current_exception());
        ExitCode = 1;
    }
    ShutdownClient();
    return ExitCode;
}
