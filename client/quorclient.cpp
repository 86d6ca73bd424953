/*
 * Loads the shared settings from cli.ini, shows the main page and lets the user change the
 * settings or open the auxiliary windows. FormCreate fills the shared variables before the other
 * windows use them; Button1Click copies them into the dialog and, after mrOk, back out and to the
 * file through SvaeToINI. Nothing here reloads the main page after an edit, so a new address shows
 * there at the next start. The frame follows Full_screen after a save and at each paint.
 */
#include "client/quorclient.h"

#include "client/arrs_vars_cli.h"
#include "client/browser_defaults.h"
#include "client/settings.h"
#include "client/win1.h"
#include "client/win2.h"
#include "platform/rtl/inifiles.h"
#include "platform/rtl/sysutils.h"

#include <memory>

Tquorvenix_client_frm *quorvenix_client_frm = nullptr;

Tquorvenix_client_frm::Tquorvenix_client_frm()
{
    ui.setupUi(this);
    DcefBrowser1 = ui.DcefBrowser1;
    Button1 = ui.Button1;
    Button2 = ui.Button2;
    Button3 = ui.Button3;
    Button4 = ui.Button4;
    ApplyLayoutBrowserOptions(DcefBrowser1);

    OnCreate = [this](QObject *Sender) { FormCreate(Sender); };
    OnPaint = [this](QObject *Sender) { FormPaint(Sender); };
    Button1->OnClick = [this](QObject *Sender) { Button1Click(Sender); };
    Button2->OnClick = [this](QObject *Sender) { Button2Click(Sender); };
    Button3->OnClick = [this](QObject *Sender) { Button3Click(Sender); };
    Button4->OnClick = [this](QObject *Sender) { Button4Click(Sender); };
}

QString Tquorvenix_client_frm::MainPageAddress()
{
    // Address "H" and port 8080 give "H:8080"; no page part follows, unlike in the auxiliary
    // windows.
    return Addr_cli + QStringLiteral(":") + IntToStr(Port_cli);
}

void Tquorvenix_client_frm::FormCreate(QObject *)
{
    auto Ini = std::make_unique<TIniFile>(CliIniPath());
    const QString Main = QStringLiteral("main");
    Full_screen = Ini->ReadBool(Main, QStringLiteral("Full_screen"), false);
    Use_Window1 = Ini->ReadBool(Main, QStringLiteral("Use_Window1"), false);
    Use_Window2 = Ini->ReadBool(Main, QStringLiteral("Use_Window2"), false);
    pagewin1 = Ini->ReadString(Main, QStringLiteral("pagewin1"), QString());
    pagewin2 = Ini->ReadString(Main, QStringLiteral("pagewin2"), QString());
    // A stored "H/" becomes "H" below, so that MainPageAddress gives "H:80" and not "H/:80".
    Addr_cli = Ini->ReadString(Main, QStringLiteral("Addr_cli"), QStringLiteral("http://127.0.0.1"));
    // Exactly one trailing "/" goes, and only here: an address typed in the settings dialog is
    // used as typed until the next start.
    if (!Addr_cli.isEmpty() && Addr_cli.endsWith(QLatin1Char('/')))
        Addr_cli.chop(1);
    Port_cli = Ini->ReadInteger(Main, QStringLiteral("Port_cli"), 80);
    Ini.reset();

    // A windowed start sets no frame here; the first paint does it.
    if (Full_screen)
        ApplyFrameRule();

    DcefBrowser1->Load(MainPageAddress());
}

void Tquorvenix_client_frm::ApplyFrameRule()
{
    if (Full_screen) {
        SetBorderStyle(bsNone);
        SetWindowState(wsMaximized);
    } else {
        SetBorderStyle(bsSingle);
    }
}

void Tquorvenix_client_frm::FormPaint(QObject *)
{
    ApplyFrameRule();
}

void Tquorvenix_client_frm::Button1Click(QObject *)
{
    // The dialog object is reused, so its controls are refilled at every showing; otherwise edits
    // from a cancelled round would reappear.
    Frm_settings->CB_fullscreen->SetChecked(Full_screen);
    Frm_settings->CB_win1->SetChecked(Use_Window1);
    Frm_settings->CB_win2->SetChecked(Use_Window2);
    Frm_settings->Ed_addr->SetText(Addr_cli);
    Frm_settings->SE_port->SetValue(Port_cli);
    Frm_settings->Ed_win1->SetText(pagewin1);
    Frm_settings->Ed_win2->SetText(pagewin2);

    if (Frm_settings->ShowModal() != mrOk)
        return;

    // The shared values change before the file is written, so they hold for this run even if the
    // write fails.
    Full_screen = Frm_settings->CB_fullscreen->Checked();
    Use_Window1 = Frm_settings->CB_win1->Checked();
    Use_Window2 = Frm_settings->CB_win2->Checked();
    Addr_cli = Frm_settings->Ed_addr->Text();
    Port_cli = Frm_settings->SE_port->Value();
    pagewin1 = Frm_settings->Ed_win1->Text();
    pagewin2 = Frm_settings->Ed_win2->Text();

    // A failed write leaves here; the new frame then comes with the next paint.
    SvaeToINI();
    ApplyFrameRule();
}

void Tquorvenix_client_frm::Button2Click(QObject *)
{
    Close();
}

void Tquorvenix_client_frm::Button3Click(QObject *)
{
    Form1->OpenPage();
}

void Tquorvenix_client_frm::Button4Click(QObject *)
{
    Form2->OpenPage();
}

// The section and key names must match those read by FormCreate and by the auxiliary windows, or a
// saved value is ignored at the next start.
void Tquorvenix_client_frm::SvaeToINI()
{
    auto Ini = std::make_unique<TIniFile>(CliIniPath());
    const QString Main = QStringLiteral("main");
    Ini->WriteBool(Main, QStringLiteral("Full_screen"), Full_screen);
    Ini->WriteBool(Main, QStringLiteral("Use_Window1"), Use_Window1);
    Ini->WriteBool(Main, QStringLiteral("Use_Window2"), Use_Window2);
    Ini->WriteString(Main, QStringLiteral("Addr_cli"), Addr_cli);
    Ini->WriteInteger(Main, QStringLiteral("Port_cli"), Port_cli);
    Ini->WriteString(Main, QStringLiteral("pagewin1"), pagewin1);
    Ini->WriteString(Main, QStringLiteral("pagewin2"), pagewin2);
}
