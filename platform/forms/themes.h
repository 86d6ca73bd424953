// Look-and-feel styles carried in the resources (":/VCLSTYLE/<NAME>").
#pragma once

#include <QIcon>
#include <QString>

class TStyleManager {
public:
    // Selects the style whose resource name matches Name regardless of letter case. None found:
    // with ShowErrorDialog, the modal dialog "Style '%s' not found" with one Close button; false
    // comes back. A resource that cannot be read raises ECustomStyleException
    // "Unable to load style '%s'".
    static bool TrySetStyle(const QString &Name, bool ShowErrorDialog = true);
    // The name the selected style gives itself ("Silver"); empty while the standard look is on.
    static QString ActiveStyleName();
};

// Makes the layouts' font "Tahoma" available (a metric-compatible face from the system's font
// folders, with the system sans font as fall-back) and sets it, 8 pt, as the application font.
// Called by TApplication::Initialize once the QApplication exists.
void RegisterLayoutFonts();

// The program's icon (":/icons/qxclient-<n>.png", n = 16 to 256) for QApplication::setWindowIcon.
// Empty when the icon resources are not linked in.
QIcon ApplicationIcon();
