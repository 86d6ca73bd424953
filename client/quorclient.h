// The main window: the kiosk surface, a browser filling the client area with four buttons over
// its top-right corner.
#pragma once

#include "platform/dcef/dcefb_browser.h"
#include "platform/forms/forms.h"
#include "platform/forms/stdctrls.h"
#include "ui_quorclient.h"

class Tquorvenix_client_frm : public TForm {
    Q_OBJECT
public:
    Tquorvenix_client_frm();

    TDcefBrowser *DcefBrowser1 = nullptr;
    TButton *Button1 = nullptr;
    TButton *Button2 = nullptr;
    TButton *Button3 = nullptr;
    TButton *Button4 = nullptr;

    void FormCreate(QObject *Sender);
    void FormPaint(QObject *Sender);
    void Button1Click(QObject *Sender);
    void Button2Click(QObject *Sender);
    void Button3Click(QObject *Sender);
    void Button4Click(QObject *Sender);

    // Writes the seven shared settings to section "main" of cli.ini.
    void SvaeToINI();

    // Addr_cli + ":" + Port_cli.
    static QString MainPageAddress();

private:
    // Full_screen: borderless, then maximised. Otherwise a single border, state left alone.
    void ApplyFrameRule();
    Ui::quorvenix_client_frm ui;
};

extern Tquorvenix_client_frm *quorvenix_client_frm;
