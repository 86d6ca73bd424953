// Message boxes of the windowing layer.
#pragma once

class QMessageBox;

// Ctrl+C in the box puts its whole text (caption, message, buttons) on the clipboard, as the
// system's own boxes do; Qt's box does so only on Windows. The filter lives as long as the box.
void AllowCopyText(QMessageBox *Box);
