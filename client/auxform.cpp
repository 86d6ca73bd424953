/*
 * Restores a page window from cli.ini and sends its browser to an address built afresh for each
 * load. FormCreate needs Addr_cli and Port_cli already filled by the main window. OpenPage later
 * loads again with whatever the settings hold then.
 */
#include "client/auxform.h"

#include "client/arrs_vars_cli.h"
#include "client/browser_defaults.h"
#include "platform/rtl/inifiles.h"
#include "platform/rtl/sysutils.h"

#include <memory>

TAuxPageForm::TAuxPageForm(const QString &Section, const QString &VisibleKey, const QString &PageKey,
                           QString &PageSetting)
    : FSection(Section), FVisibleKey(VisibleKey), FPageKey(PageKey), FPageSetting(PageSetting)
{
    ui.setupUi(this);
    DcefBrowser1 = ui.DcefBrowser1;
    ApplyLayoutBrowserOptions(DcefBrowser1);
    OnCreate = [this](QObject *Sender) { FormCreate(Sender); };
}

void TAuxPageForm::FormCreate(QObject *)
{
    auto Ini = std::make_unique<TIniFile>(CliIniPath());
    // Each value goes to the window before the next key is read: a missing key defaults to what
    // the window holds by then.
    SetWidth(Ini->ReadInteger(FSection, QStringLiteral("Width"), Width()));
    SetHeight(Ini->ReadInteger(FSection, QStringLiteral("Height"), Height()));
    SetLeft(Ini->ReadInteger(FSection, QStringLiteral("Left"), Left()));
    SetTop(Ini->ReadInteger(FSection, QStringLiteral("Top"), Top()));
    SetVisible(Ini->ReadBool(QStringLiteral("main"), FVisibleKey, false));
    // FPageSetting refers to the shared text itself, so a later edit in the settings dialog
    // reaches OpenPage.
    FPageSetting = Ini->ReadString(QStringLiteral("main"), FPageKey, QString());
    Ini.reset();
    // A window that stays hidden loads nothing, so it has no browser until OpenPage.
    if (Visible())
        DcefBrowser1->Load(PageAddress());
}

QString TAuxPageForm::PageAddress() const
{
    // Address "H", port 80 and page "a.html" give "H:80/a.html".
    return Addr_cli + QStringLiteral(":") + IntToStr(Port_cli) + QStringLiteral("/") + FPageSetting;
}

void TAuxPageForm::OpenPage()
{
    SetVisible(true);
    DcefBrowser1->Load(PageAddress());
}
