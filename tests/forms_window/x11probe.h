// What the window manager and the X server say about a window, read on a connection of the
// test's own, so that nothing of Qt's view of the window is taken on trust.
#pragma once

#include <QList>
#include <QMargins>
#include <QRect>
#include <QStringList>

namespace X11Probe {

QMargins FrameExtents(unsigned long Window);
QStringList NetWmState(unsigned long Window);
QStringList WindowType(unsigned long Window);
// The outer rectangle on the screen: the window manager's frame window, or the window itself.
QRect OuterRect(unsigned long Window);
// The managed client windows, bottom to top.
QList<unsigned long> Stacking();
unsigned long ActiveWindow();
bool IsMapped(unsigned long Window);
// Requests to the window manager, as a pager or the user would make them.
void RequestClose(unsigned long Window);
void RequestActivate(unsigned long Window);
void RequestMaximized(unsigned long Window, bool On);
void RequestIconic(unsigned long Window);
// A text property of the window (e.g. "_NET_WM_NAME", "WM_NAME", "_NET_WM_VISIBLE_NAME", the
// title the window manager shows); null when the window does not carry it.
QString TextProperty(unsigned long Window, const char *Prop);
// The actions the window manager allows on the window, "_NET_WM_ACTION_" left off.
QStringList AllowedActions(unsigned long Window);
// The motif hints (functions, decorations) on the window.
QList<quint32> MotifHints(unsigned long Window);

} // namespace X11Probe
