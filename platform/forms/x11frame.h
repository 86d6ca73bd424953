// The X11 side of a form's frame: the window manager's decoration hints, its frame extents and
// its state atoms, worked on the existing native window through Qt's own xcb connection.
#pragma once

#include <QMargins>
#include <QWindow>

namespace X11Frame {

// Decorations and functions of the window manager's frame (_MOTIF_WM_HINTS values).
enum : quint32 {
    FuncResize = 1u << 1,
    FuncMove = 1u << 2,
    FuncMinimize = 1u << 3,
    FuncMaximize = 1u << 4,
    FuncClose = 1u << 5,
    DecorBorder = 1u << 1,
    DecorResizeH = 1u << 2,
    DecorTitle = 1u << 3,
    DecorMenu = 1u << 4,
    DecorMinimize = 1u << 5,
    DecorMaximize = 1u << 6,
};

bool Available();
// Writes the hints on the window (Functions 0: all of them); the window manager re-reads them at once on a mapped window.
void SetMotifHints(WId Window, quint32 Functions, quint32 Decorations);
// The frame the window manager puts around the window. An unmapped window that has no extents
// yet (or Refresh) asks the manager for them and waits a little for the answer.
QMargins FrameExtents(WId Window, bool Refresh);
// Asks the window manager to activate the mapped window, as a pager does: a request of the
// application itself may be refused as focus stealing.
void RequestActivate(WId Window);
// Writes an empty _NET_WM_NAME and WM_NAME: for an empty title Qt writes the application's name.
void SetEmptyTitle(WId Window);
// Puts the named type (e.g. "_NET_WM_WINDOW_TYPE_TOOLBAR") first in the window's
// _NET_WM_WINDOW_TYPE, before the types Qt wrote; the window manager takes the first it knows.
void PreferWindowType(WId Window, const char *TypeAtom);
// Whether _NET_WM_STATE of the window holds the named atom (e.g. "_NET_WM_STATE_MAXIMIZED_VERT").
bool HasNetWmState(WId Window, const char *StateAtom);

} // namespace X11Frame
