// The two stay-on-top page windows are twins: one layout, one creation handler, differing only
// in their section, keys and page setting.
#pragma once

#include "platform/dcef/dcefb_browser.h"
#include "platform/forms/forms.h"
#include "ui_auxwin.h"

class TAuxPageForm : public TForm {
    Q_OBJECT
public:
    TDcefBrowser *DcefBrowser1 = nullptr;

    void FormCreate(QObject *Sender);

    // Addr_cli + ":" + Port_cli + "/" + the window's page setting, as the settings hold them now.
    QString PageAddress() const;
    // Buttons "1" and "2": show the window (nothing happens to a visible one), then send its
    // browser to its page.
    void OpenPage();

protected:
    TAuxPageForm(const QString &Section, const QString &VisibleKey, const QString &PageKey, QString &PageSetting);

private:
    Ui::auxwin ui;
    QString FSection;
    QString FVisibleKey;
    QString FPageKey;
    QString &FPageSetting;
};
