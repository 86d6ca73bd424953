/*
 * Prepares the dialog's controls and saves the auxiliary windows' bounds. The other values are not
 * handled here: the main window fills the controls before ShowModal and reads them after mrOk.
 */
#include "client/settings.h"

#include "client/arrs_vars_cli.h"
#include "client/win1.h"
#include "client/win2.h"
#include "platform/rtl/inifiles.h"

#include <memory>

TFrm_settings *Frm_settings = nullptr;

TFrm_settings::TFrm_settings()
{
    ui.setupUi(this);
    BitBtn1 = ui.BitBtn1;
    BitBtn2 = ui.BitBtn2;
    CB_fullscreen = ui.CB_fullscreen;
    Label1 = ui.Label1;
    Ed_addr = ui.Ed_addr;
    Label2 = ui.Label2;
    SE_port = ui.SE_port;
    CB_win1 = ui.CB_win1;
    CB_win2 = ui.CB_win2;
    BitBtn3 = ui.BitBtn3;
    Label3 = ui.Label3;
    Ed_win1 = ui.Ed_win1;
    Label4 = ui.Label4;
    Ed_win2 = ui.Ed_win2;
    SE_port->SetValue(80);

    BitBtn3->OnClick = [this](QObject *Sender) { BitBtn3Click(Sender); };
}

// Uses the four keys that TAuxPageForm::FormCreate reads back, so the names must stay the same in
// both.
static void WriteBounds(TIniFile &Ini, const QString &Section, const TForm *Form)
{
    // Each value is taken just before its key is written.
    Ini.WriteInteger(Section, QStringLiteral("Width"), Form->Width());
    Ini.WriteInteger(Section, QStringLiteral("Height"), Form->Height());
    Ini.WriteInteger(Section, QStringLiteral("Left"), Form->Left());
    Ini.WriteInteger(Section, QStringLiteral("Top"), Form->Top());
}

void TFrm_settings::BitBtn3Click(QObject *)
{
    // Written at once, so cancelling the dialog afterwards does not undo it. Both windows must
    // exist by now.
    auto Ini = std::make_unique<TIniFile>(CliIniPath());
    WriteBounds(*Ini, QStringLiteral("win1"), Form1);
    WriteBounds(*Ini, QStringLiteral("win2"), Form2);
}
