// The modal settings dialog.
#pragma once

#include "platform/forms/buttons.h"
#include "platform/forms/forms.h"
#include "platform/forms/spin.h"
#include "platform/forms/stdctrls.h"
#include "ui_settings.h"

// Values entered here change nothing until the main window copies them out after mrOk; the bounds
// button is the exception and writes to cli.ini directly.
class TFrm_settings : public TForm {
    Q_OBJECT
public:
    TFrm_settings();

    // These point at widgets that setupUi creates under the form; Qt deletes them with it, so they
    // are not owned here.
    TBitBtn *BitBtn1 = nullptr;
    TBitBtn *BitBtn2 = nullptr;
    TCheckBox *CB_fullscreen = nullptr;
    TLabel *Label1 = nullptr;
    TEdit *Ed_addr = nullptr;
    TLabel *Label2 = nullptr;
    TSpinEdit *SE_port = nullptr;
    TCheckBox *CB_win1 = nullptr;
    TCheckBox *CB_win2 = nullptr;
    TBitBtn *BitBtn3 = nullptr;
    TLabel *Label3 = nullptr;
    TEdit *Ed_win1 = nullptr;
    TLabel *Label4 = nullptr;
    TEdit *Ed_win2 = nullptr;

    // "Запомнить расположение окон": both auxiliary windows' outer bounds to "win1" and "win2".
    void BitBtn3Click(QObject *Sender);

private:
    Ui::Frm_settings ui;
};

extern TFrm_settings *Frm_settings;
