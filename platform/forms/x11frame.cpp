/*
 * Reads and writes properties of native X11 windows and sends requests about them to the window
 * manager. The public functions borrow Qt's connection through Connection(); without one, or with
 * window id 0, those that take a window do nothing and return an empty or false result. Names
 * become atoms through the cached Atom(), reads go through ReadCardinals and requests through
 * SendToRoot. Writes end with a flush, because xcb otherwise keeps requests in its buffer.
 */
#include "platform/forms/x11frame.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QHash>
#include <QThread>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace X11Frame {

namespace {

// Null without a QGuiApplication or when Qt runs on a platform other than X11. The connection
// belongs to Qt and must not be closed here.
xcb_connection_t *Connection()
{
    auto *X11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return X11 ? X11->connection() : nullptr;
}

xcb_window_t Root(xcb_connection_t *C)
{
    const xcb_setup_t *Setup = xcb_get_setup(C);
    xcb_screen_iterator_t It = xcb_setup_roots_iterator(Setup);
    return It.rem ? It.data->root : XCB_NONE;
}

// The first lookup of a name costs a round trip to the server, which creates the atom if it does
// not exist yet; later lookups come from the cache.
xcb_atom_t Atom(xcb_connection_t *C, const char *Name)
{
    static QHash<QByteArray, xcb_atom_t> Cache;
    const QByteArray Key(Name);
    auto It = Cache.constFind(Key);
    if (It != Cache.constEnd())
        return *It;
    xcb_intern_atom_reply_t *R =
        xcb_intern_atom_reply(C, xcb_intern_atom(C, 0, uint16_t(Key.size()), Key.constData()), nullptr);
    const xcb_atom_t A = R ? R->atom : XCB_NONE;
    std::free(R);
    Cache.insert(Key, A);
    return A;
}

// A request to the window manager about one window (EWMH client message on the root).
void SendToRoot(xcb_connection_t *C, xcb_window_t W, const char *Type, quint32 D0 = 0, quint32 D1 = 0)
{
    xcb_client_message_event_t Ev;
    // Clears the data words that are not set below, so they go out as 0.
    std::memset(&Ev, 0, sizeof Ev);
    Ev.response_type = XCB_CLIENT_MESSAGE;
    Ev.format = 32;
    Ev.window = W;
    Ev.type = Atom(C, Type);
    Ev.data.data32[0] = D0;
    Ev.data.data32[1] = D1;
    // The window manager selects these masks on the root window, so the event is sent there, while
    // Ev.window names the window it is about.
    xcb_send_event(C, 0, Root(C), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&Ev));
    xcb_flush(C);
}

// Reads a 32-bit property; false when the window does not carry it.
bool ReadCardinals(xcb_connection_t *C, xcb_window_t W, xcb_atom_t Prop, xcb_atom_t Type,
                   QVector<quint32> &Out)
{
    // Reads at most 64 values. Out is left untouched when the result is false.
    xcb_get_property_reply_t *R =
        xcb_get_property_reply(C, xcb_get_property(C, 0, W, Prop, Type, 0, 64), nullptr);
    if (!R)
        return false;
    const bool Ok = R->type == Type && R->format == 32;
    if (Ok) {
        // The length is in bytes: 16 bytes are 4 values.
        const int N = xcb_get_property_value_length(R) / 4;
        const auto *V = static_cast<const quint32 *>(xcb_get_property_value(R));
        Out = QVector<quint32>(V, V + N);
    }
    std::free(R);
    return Ok;
}

} // namespace

bool Available()
{
    return Connection() != nullptr;
}

void SetMotifHints(WId Window, quint32 Functions, quint32 Decorations)
{
    xcb_connection_t *C = Connection();
    if (!C || !Window)
        return;
    const quint32 HintsFunctions = 1, HintsDecorations = 2;
    // The decorations flag is set even for Decorations 0, which therefore means no decorations.
    // FuncMove | FuncClose is 4 + 32, giving {3, 36, Decorations, 0, 0}; with Functions 0 the
    // first word is 2.
    const quint32 Hints[5] = {(Functions ? HintsFunctions : 0) | HintsDecorations, Functions, Decorations, 0, 0};
    const xcb_atom_t A = Atom(C, "_MOTIF_WM_HINTS");
    xcb_change_property(C, XCB_PROP_MODE_REPLACE, xcb_window_t(Window), A, A, 32, 5, Hints);
    xcb_flush(C);
}

QMargins FrameExtents(WId Window, bool Refresh)
{
    xcb_connection_t *C = Connection();
    if (!C || !Window)
        return {};
    const xcb_window_t W = xcb_window_t(Window);
    const xcb_atom_t Prop = Atom(C, "_NET_FRAME_EXTENTS");
    QVector<quint32> V;
    // The property holds left, right, top, bottom, but QMargins takes left, top, right, bottom:
    // {2, 3, 25, 4} becomes QMargins(2, 25, 3, 4).
    if (!Refresh && ReadCardinals(C, W, Prop, XCB_ATOM_CARDINAL, V) && V.size() == 4)
        return QMargins(int(V[0]), int(V[2]), int(V[1]), int(V[3]));

    // Asking again for an unmapped window: drop the old answer first so that a new one can be
    // told from it.
    xcb_delete_property(C, W, Prop);
    SendToRoot(C, W, "_NET_REQUEST_FRAME_EXTENTS");
    QElapsedTimer T;
    T.start();
    // Polls the property every 2 ms or so for up to a second, blocking the calling thread and
    // handling no Qt events meanwhile.
    while (T.elapsed() < 1000) {
        if (ReadCardinals(C, W, Prop, XCB_ATOM_CARDINAL, V) && V.size() == 4)
            return QMargins(int(V[0]), int(V[2]), int(V[1]), int(V[3]));
        QThread::msleep(2);
    }
    return {}; // no window manager that answers: no frame
}

void RequestActivate(WId Window)
{
    xcb_connection_t *C = Connection();
    if (!C || !Window)
        return;
    // The 2 marks the request as coming from a pager.
    SendToRoot(C, xcb_window_t(Window), "_NET_ACTIVE_WINDOW", 2, XCB_CURRENT_TIME);
}

void SetEmptyTitle(WId Window)
{
    xcb_connection_t *C = Connection();
    if (!C || !Window)
        return;
    const xcb_window_t W = xcb_window_t(Window);
    // A zero-length replace keeps the property present but empty, which differs from deleting it.
    // Both the UTF-8 and the older name are written, since a window manager may read either.
    xcb_change_property(C, XCB_PROP_MODE_REPLACE, W, Atom(C, "_NET_WM_NAME"), Atom(C, "UTF8_STRING"), 8, 0, "");
    xcb_change_property(C, XCB_PROP_MODE_REPLACE, W, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0, "");
    xcb_flush(C);
}

void PreferWindowType(WId Window, const char *TypeAtom)
{
    xcb_connection_t *C = Connection();
    if (!C || !Window)
        return;
    const xcb_window_t W = xcb_window_t(Window);
    const xcb_atom_t Prop = Atom(C, "_NET_WM_WINDOW_TYPE");
    const xcb_atom_t Type = Atom(C, TypeAtom);
    QVector<quint32> Types;
    // The result can be ignored: without the property Types stays empty, and the new type becomes
    // the only entry.
    ReadCardinals(C, W, Prop, XCB_ATOM_ATOM, Types);
    if (!Types.isEmpty() && Types.first() == Type)
        return;
    // Removing the type first keeps it from being listed twice when it already stood further back.
    Types.removeAll(Type);
    Types.prepend(Type);
    xcb_change_property(C, XCB_PROP_MODE_REPLACE, W, Prop, XCB_ATOM_ATOM, 32, uint32_t(Types.size()), Types.constData());
    xcb_flush(C);
}

bool HasNetWmState(WId Window, const char *StateAtom)
{
    xcb_connection_t *C = Connection();
    if (!C || !Window)
        return false;
    QVector<quint32> V;
    // A window without the property counts as not having the state.
    if (!ReadCardinals(C, xcb_window_t(Window), Atom(C, "_NET_WM_STATE"), XCB_ATOM_ATOM, V))
        return false;
    return V.contains(Atom(C, StateAtom));
}

} // namespace X11Frame
