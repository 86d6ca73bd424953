/*
 * Asks the X server about windows by id and sends requests to the window manager, through XCB
 * alone. All queries share one connection, opened on first use. Each read waits for the server's
 * reply, copies what it needs and frees the reply; a failed read gives an empty, false, zero or -1
 * result. The Request functions only send a message to the root window and return, so the effect
 * has to be looked for afterwards with the reading functions.
 */
#include "x11probe.h"

#include <QByteArray>
#include <QVector>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace X11Probe {

namespace {

// The static is initialised on the first call and kept for the rest of the process.
xcb_connection_t *C()
{
    static xcb_connection_t *Conn = xcb_connect(nullptr, nullptr);
    return Conn;
}

xcb_window_t Root()
{
    // Takes the root of the first screen; the iterator is not advanced to others.
    return xcb_setup_roots_iterator(xcb_get_setup(C())).data->root;
}

xcb_atom_t Atom(const char *Name)
{
    // The 0 (only_if_exists) lets the server create an unknown name, so XCB_NONE comes back only
    // when the request itself fails.
    auto *R = xcb_intern_atom_reply(C(), xcb_intern_atom(C(), 0, uint16_t(strlen(Name)), Name), nullptr);
    const xcb_atom_t A = R ? R->atom : XCB_NONE;
    free(R);
    return A;
}

QString AtomName(xcb_atom_t A)
{
    auto *R = xcb_get_atom_name_reply(C(), xcb_get_atom_name(C(), A), nullptr);
    if (!R)
        return {};
    const QString N = QString::fromLatin1(xcb_get_atom_name_name(R), xcb_get_atom_name_name_length(R));
    free(R);
    return N;
}

// Reads at most 1024 items, since the length is counted in 32-bit units; a longer property is cut
// there. Missing properties and those of another type give an empty vector.
QVector<quint32> Read32(xcb_window_t W, const char *Prop, xcb_atom_t Type)
{
    QVector<quint32> Out;
    auto *R = xcb_get_property_reply(C(), xcb_get_property(C(), 0, W, Atom(Prop), Type, 0, 1024), nullptr);
    if (R && R->format == 32) {
        const auto *V = static_cast<const quint32 *>(xcb_get_property_value(R));
        // The length is in bytes: four frame extents are 16 bytes, so 16 / 4 gives 4 items.
        Out = QVector<quint32>(V, V + xcb_get_property_value_length(R) / 4);
    }
    free(R);
    return Out;
}

QStringList AtomList(xcb_window_t W, const char *Prop)
{
    QStringList L;
    for (quint32 A : Read32(W, Prop, XCB_ATOM_ATOM))
        L << AtomName(A);
    return L;
}

void SendToRoot(xcb_window_t W, const char *Type, quint32 D0, quint32 D1 = 0, quint32 D2 = 0, quint32 D3 = 0)
{
    xcb_client_message_event_t Ev;
    // Clears the padding and data32[4] too, which no line below sets.
    memset(&Ev, 0, sizeof Ev);
    Ev.response_type = XCB_CLIENT_MESSAGE;
    Ev.format = 32;
    Ev.window = W;
    Ev.type = Atom(Type);
    Ev.data.data32[0] = D0;
    Ev.data.data32[1] = D1;
    Ev.data.data32[2] = D2;
    Ev.data.data32[3] = D3;
    // Window managers listen on the root with these masks; that is how the message reaches them.
    xcb_send_event(C(), 0, Root(), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&Ev));
    xcb_flush(C());
}

} // namespace

QMargins FrameExtents(unsigned long Window)
{
    const QVector<quint32> V = Read32(xcb_window_t(Window), "_NET_FRAME_EXTENTS", XCB_ATOM_CARDINAL);
    if (V.size() != 4)
        return QMargins(-1, -1, -1, -1);
    // The property holds left, right, top, bottom, while QMargins takes left, top, right, bottom:
    // 1, 1, 24, 2 becomes QMargins(1, 24, 1, 2).
    return QMargins(int(V[0]), int(V[2]), int(V[1]), int(V[3]));
}

QStringList NetWmState(unsigned long Window)
{
    return AtomList(xcb_window_t(Window), "_NET_WM_STATE");
}

QStringList WindowType(unsigned long Window)
{
    return AtomList(xcb_window_t(Window), "_NET_WM_WINDOW_TYPE");
}

QRect OuterRect(unsigned long Window)
{
    xcb_window_t W = xcb_window_t(Window);
    const xcb_window_t R = Root();
    // Climbs until W is a direct child of the root, which is the frame if the window was
    // reparented.
    for (;;) {
        auto *T = xcb_query_tree_reply(C(), xcb_query_tree(C(), W), nullptr);
        if (!T)
            return {};
        const xcb_window_t Parent = T->parent;
        free(T);
        if (Parent == R || Parent == XCB_NONE)
            break;
        W = Parent;
    }
    auto *G = xcb_get_geometry_reply(C(), xcb_get_geometry(C(), W), nullptr);
    if (!G)
        return {};
    // X leaves the border out of width and height: 100 wide with a border of 2 is 104 outside.
    const QRect Rect(G->x, G->y, G->width + 2 * G->border_width, G->height + 2 * G->border_width);
    free(G);
    return Rect;
}

QList<unsigned long> Stacking()
{
    QList<unsigned long> L;
    for (quint32 W : Read32(Root(), "_NET_CLIENT_LIST_STACKING", XCB_ATOM_WINDOW))
        L << W;
    return L;
}

unsigned long ActiveWindow()
{
    const QVector<quint32> V = Read32(Root(), "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW);
    return V.isEmpty() ? 0 : V[0];
}

bool IsMapped(unsigned long Window)
{
    auto *A = xcb_get_window_attributes_reply(C(), xcb_get_window_attributes(C(), xcb_window_t(Window)), nullptr);
    // Viewable also needs every ancestor mapped, so a mapped window inside an unmapped frame gives
    // false.
    const bool M = A && A->map_state == XCB_MAP_STATE_VIEWABLE;
    free(A);
    return M;
}

void RequestClose(unsigned long Window)
{
    // The 2 names a pager as the source of the request.
    SendToRoot(xcb_window_t(Window), "_NET_CLOSE_WINDOW", XCB_CURRENT_TIME, 2);
}

void RequestActivate(unsigned long Window)
{
    SendToRoot(xcb_window_t(Window), "_NET_ACTIVE_WINDOW", 2, XCB_CURRENT_TIME, 0);
}

void RequestMaximized(unsigned long Window, bool On)
{
    // 1 adds and 0 removes; both directions travel in one message.
    SendToRoot(xcb_window_t(Window), "_NET_WM_STATE", On ? 1 : 0, Atom("_NET_WM_STATE_MAXIMIZED_VERT"),
               Atom("_NET_WM_STATE_MAXIMIZED_HORZ"), 2);
}

void RequestIconic(unsigned long Window)
{
    // 3 is IconicState.
    SendToRoot(xcb_window_t(Window), "WM_CHANGE_STATE", 3);
}

QString TextProperty(unsigned long Window, const char *Prop)
{
    auto *R = xcb_get_property_reply(C(), xcb_get_property(C(), 0, xcb_window_t(Window), Atom(Prop), XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
                                     nullptr);
    QString Text;
    // A type of XCB_NONE means the property is not set, and Text stays null. One with 16-bit or
    // 32-bit items is reported as "<not text>", which keeps it apart from a missing one.
    if (R && R->type != XCB_NONE && R->format == 8)
        Text = QStringLiteral("") + QString::fromUtf8(static_cast<const char *>(xcb_get_property_value(R)), xcb_get_property_value_length(R));
    else if (R && R->type != XCB_NONE)
        Text = QStringLiteral("<not text>");
    free(R);
    return Text;
}

QStringList AllowedActions(unsigned long Window)
{
    QStringList L = AtomList(xcb_window_t(Window), "_NET_WM_ALLOWED_ACTIONS");
    for (QString &A : L)
        A.remove(QLatin1String("_NET_WM_ACTION_"));
    return L;
}

QList<quint32> MotifHints(unsigned long Window)
{
    // This property uses its own name as its type. V[0] holds the flags and is left out of the
    // result.
    const QVector<quint32> V = Read32(xcb_window_t(Window), "_MOTIF_WM_HINTS", Atom("_MOTIF_WM_HINTS"));
    if (V.size() < 3)
        return {};
    return {V[1], V[2]};
}

} // namespace X11Probe
