// Browser control settings that every layout of the program gives its DcefBrowser1.
#pragma once

#include "platform/dcef/dcefb_browser.h"

inline void ApplyLayoutBrowserOptions(TDcefBrowser *Browser)
{
    Browser->DefaultURL = QStringLiteral("about:blank");
    Browser->DcefBOptions.DevToolsEnable = false;
    Browser->DcefBOptions.CloseWPagesClosed = false;
    // No effect while automatic downloads stay off.
    Browser->DcefBOptions.DownLoadPath = QStringLiteral("/var/tmp/quorvenix/downloads");
}
