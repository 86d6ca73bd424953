/*
 * Implements forms and the application object on top of Qt widgets, with extra X11 hints for what
 * Qt's window flags cannot express. A form reads its settings from dynamic properties in Loaded,
 * which also creates the hidden native window; later changes go to that same window. Positions and
 * sizes are those of the outer frame, worked out from the client geometry plus the frame extents.
 * OnPaint runs from the event queue, and an error leaving a handler ends in the application's
 * message box. The application owns the forms added to it and deletes them, last to first, when
 * Run ends.
 */
#include "platform/forms/forms.h"

#include "platform/forms/dialogs.h"
#include "platform/forms/themes.h"
#include "platform/forms/x11frame.h"
#include "platform/rtl/sysutils.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QWindow>

#include <exception>

// Built during static initialisation, before this module has made a QApplication, so Initialize
// has to run before the first form is constructed.
TApplication *Application = new TApplication();

void SafeCall(QObject *Sender, const std::function<void()> &Handler)
{
    try {
        Handler();
    } catch (...) {
        // HandleException reads std::current_exception, so the call has to stay inside this catch
        // block. With no application object left the error is dropped.
        if (Application)
            Application->HandleException(Sender);
    }
}

// ---------------------------------------------------------------------------------------------
// Form

namespace {

// A control that Layout keeps in place. The margins are the designed distances to the parent's
// right and bottom edges; Width and Height serve controls that move instead of stretching. A
// control deleted later turns the QPointer null and is skipped.
struct TAnchored {
    QPointer<QWidget> Control;
    bool Client = false; // alClient
    bool Left = true, Top = true, Right = false, Bottom = false;
    int MarginRight = 0, MarginBottom = 0, Width = 0, Height = 0;
};

// Returns false and leaves Out untouched for a missing property or an unknown name, so the form's
// default value stays in force.
template <class E> bool ParseEnum(const QVariant &V, std::initializer_list<std::pair<const char *, E>> Names, E &Out)
{
    if (!V.isValid())
        return false;
    const QString S = V.toString().trimmed();
    for (const auto &N : Names)
        if (S.compare(QLatin1String(N.first), Qt::CaseInsensitive) == 0) {
            Out = N.second;
            return true;
        }
    return false;
}

Qt::WindowFlags QtFlagsFor(TBorderStyle Border, TFormStyle Style)
{
    Qt::WindowFlags F;
    // CustomizeWindowHint switches off Qt's default title bar set, so each style using it must
    // list its own buttons. bsSizeable passes plain Qt::Window and gets the defaults.
    const Qt::WindowFlags Custom = Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    switch (Border) {
    case bsNone:
        F = Qt::Window | Qt::FramelessWindowHint;
        break;
    case bsSingle:
        F = Qt::Window | Custom | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
            | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint;
        break;
    case bsSizeable:
        F = Qt::Window;
        break;
    case bsDialog:
        F = Qt::Dialog | Custom | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
        break;
    case bsToolWindow:
    case bsSizeToolWin:
        F = Qt::Tool | Custom | Qt::WindowCloseButtonHint;
        break;
    }
    if (Style == fsStayOnTop)
        F |= Qt::WindowStaysOnTopHint;
    return F;
}

// Qt's own hints always give a resize handle; the frames here differ in exactly that. A
// maximisable frame keeps the resize function: openbox refuses to keep a window maximised that
// it may not resize.
void MotifFor(TBorderStyle Border, quint32 &Functions, quint32 &Decorations)
{
    using namespace X11Frame;
    const quint32 AllFunctions = FuncMove | FuncResize | FuncMinimize | FuncMaximize | FuncClose;
    switch (Border) {
    case bsNone:
        // Functions left unsaid: openbox takes an undecorated window that lists them as one it
        // may neither move nor maximise.
        Functions = 0;
        Decorations = 0;
        break;
    case bsSingle:
        Functions = AllFunctions;
        Decorations = DecorBorder | DecorTitle | DecorMenu | DecorMinimize | DecorMaximize;
        break;
    case bsSizeable:
        Functions = AllFunctions;
        Decorations = DecorBorder | DecorResizeH | DecorTitle | DecorMenu | DecorMinimize | DecorMaximize;
        break;
    case bsDialog:
        Functions = FuncMove | FuncClose;
        Decorations = DecorBorder | DecorTitle | DecorMenu;
        break;
    case bsToolWindow:
        Functions = FuncMove | FuncClose;
        Decorations = DecorBorder | DecorTitle;
        break;
    case bsSizeToolWin:
        Functions = FuncMove | FuncResize | FuncClose;
        Decorations = DecorBorder | DecorResizeH | DecorTitle;
        break;
    }
}

// Picks the screen that shares the largest area with R; equal areas are settled by the squared
// distance between centres. A rectangle outside every screen overlaps each by 0, so the nearest
// centre wins. The start value -1 lets the first screen through even at area 0, so the result is
// null only when there are no screens.
QScreen *NearestScreen(const QRect &R)
{
    QScreen *Best = nullptr;
    qint64 BestArea = -1, BestDistance = -1;
    for (QScreen *S : QGuiApplication::screens()) {
        const QRect G = S->geometry();
        const QRect I = G.intersected(R);
        const qint64 Area = I.isEmpty() ? 0 : qint64(I.width()) * I.height();
        const QPoint D = G.center() - R.center();
        const qint64 Distance = qint64(D.x()) * D.x() + qint64(D.y()) * D.y();
        if (Area > BestArea || (Area == BestArea && Distance < BestDistance)) {
            Best = S;
            BestArea = Area;
            BestDistance = Distance;
        }
    }
    return Best;
}

} // namespace

// State and helpers of one form, created by its constructor and deleted by its destructor. It is a
// friend of TForm and works directly on the recorded border, state and style fields.
class TFormPrivate {
public:
    explicit TFormPrivate(TForm *Form) : Q(Form) {}

    TForm *Q;
    QList<TAnchored> Anchored;
    QPointer<QWidget> LastFocus;
    QEventLoop *ModalLoop = nullptr;
    bool EverShown = false;
    bool ModalShown = false;
    bool PaintQueued = false;
    bool ExtentsDirty = true;
    bool ActivatePending = false;
    QMargins Extents;

    bool Created() const { return Q->testAttribute(Qt::WA_WState_Created) && Q->windowHandle(); }
    // The native window as it stands, also while Qt is still creating it.
    WId NativeId() const { return Q->windowHandle() ? Q->internalWinId() : 0; }

    QMargins FrameExtents()
    {
        // Without a native window, a border or X11 the outer and the client rectangle are the
        // same.
        if (!Created() || Q->FBorderStyle == bsNone || !X11Frame::Available())
            return {};
        // A mapped window carries the manager's current answer; an unmapped one keeps the last
        // it had, and asks again after a change of border.
        if (Q->isVisible() && !Q->isMinimized()) {
            const QMargins E = X11Frame::FrameExtents(Q->winId(), false);
            // An empty answer while the extents are dirty is not stored: the flag stays set, so a
            // later call asks again instead of caching zeros.
            if (!E.isNull() || !ExtentsDirty) {
                Extents = E;
                ExtentsDirty = false;
            }
            return E;
        }
        if (ExtentsDirty) {
            Extents = X11Frame::FrameExtents(Q->winId(), true);
            ExtentsDirty = false;
        }
        return Extents;
    }

    // Qt's geometry() leaves the frame out, so the extents are added on each side. A client area
    // of 400 x 300 at (104, 130) with extents 4 left, 30 top, 4 right and 4 bottom gives 408 x 334
    // at (100, 100).
    QRect OuterRect()
    {
        return Q->geometry().marginsAdded(FrameExtents());
    }

    void SetOuterRect(const QRect &Outer)
    {
        // An unchanged rectangle sends no move or resize request to the window.
        if (Outer == OuterRect())
            return;
        const QMargins E = FrameExtents();
        Q->setGeometry(Outer.marginsRemoved(E));
    }

    void ApplyFrame()
    {
        const Qt::WindowFlags Flags = QtFlagsFor(Q->FBorderStyle, Q->FFormStyle);
        // With no native window yet there is nothing to re-create, and the flags take effect when
        // it is made.
        if (!Created()) {
            Q->setWindowFlags(Flags);
            return;
        }
        // QWidget::setWindowFlags would re-create the native window; the QWindow takes the new
        // flags in place, and the widget is only told what they are.
        Q->overrideWindowFlags(Flags);
        Q->windowHandle()->setFlags(Flags);
        WriteNativeHints();
        ExtentsDirty = true;
    }

    // What the layer writes on the native window over Qt's own values. Written again after
    // every write of Qt's (creation, new flags, new title) and before each mapping.
    void WriteNativeHints()
    {
        const WId Id = NativeId();
        if (!Id)
            return;
        // openbox takes no minimise or maximise box away for the motif hints, only for a
        // toolbar; the dialog or utility type Qt writes stays behind it for other window
        // managers, and WM_TRANSIENT_FOR and the modal state are kept. The type goes first: on
        // a mapped window openbox reads it again on a change of the motif hints, not on its own.
        if (Q->FBorderStyle == bsDialog || Q->FBorderStyle == bsToolWindow || Q->FBorderStyle == bsSizeToolWin)
            X11Frame::PreferWindowType(Id, "_NET_WM_WINDOW_TYPE_TOOLBAR");
        quint32 Functions = 0, Decorations = 0;
        MotifFor(Q->FBorderStyle, Functions, Decorations);
        X11Frame::SetMotifHints(Id, Functions, Decorations);
        WriteTitle();
    }

    void WriteTitle()
    {
        // Only an empty caption needs this write; any other title stays as Qt wrote it.
        if (NativeId() && Q->windowTitle().isEmpty())
            X11Frame::SetEmptyTitle(NativeId());
    }

    // Qt re-creates the native window of a shown form when it takes its first browser (another
    // kind of surface): the new one needs the watch on its events and the hints again.
    void AdoptNativeWindow()
    {
        if (!NativeId())
            return;
        // Installing the same filter twice on one window does not make it run twice, so this may
        // be called again for a window already adopted.
        Q->windowHandle()->installEventFilter(Q);
        WriteNativeHints();
        ExtentsDirty = true;
    }

    // Merges requests: however many come before the event loop runs, OnPaint is called once. The
    // form is the context object, so a call still queued when the form is destroyed is dropped.
    void RequestPaint()
    {
        if (PaintQueued)
            return;
        PaintQueued = true;
        QMetaObject::invokeMethod(
            Q,
            [this] {
                // Cleared before the handler runs, so a request made from within OnPaint queues
                // another round instead of being lost. Visibility is tested now, not at queuing
                // time, since the form may have been hidden in between.
                PaintQueued = false;
                if (!Q->isVisible() || Q->isMinimized() || Q->FWindowState == wsMinimized)
                    return;
                if (Q->OnPaint)
                    SafeCall(Q, [this] { Q->OnPaint(Q); });
            },
            Qt::QueuedConnection);
    }

    // Each of these calls also makes the window visible, so a caller that must leave a hidden form
    // hidden has to test that first, as SetWindowState does.
    void ShowInState()
    {
        switch (Q->FWindowState) {
        case wsMaximized:
            Q->showMaximized();
            break;
        case wsMinimized:
            Q->showMinimized();
            break;
        case wsNormal:
            Q->showNormal();
            break;
        }
    }

    // A hidden window lying on another monitor than the active window goes onto that one, at
    // the same offset, kept inside its right and bottom edges.
    void MoveToActiveMonitor()
    {
        QWidget *Active = QApplication::activeWindow();
        if (!Active || Active == Q)
            return;
        QScreen *Target = Active->screen();
        const QRect Outer = OuterRect();
        QScreen *Own = NearestScreen(Outer);
        if (!Target || !Own || Target == Own)
            return;
        const QRect T = Target->geometry();
        // For example, from a monitor at (0, 0) to one of 1920 x 1080 at (1920, 0), a window 400
        // wide at (1700, 200) would land at x = 3620. Its right edge, 4020, passes 3840, so x
        // becomes 3440.
        QPoint P = T.topLeft() + (Outer.topLeft() - Own->geometry().topLeft());
        if (P.x() + Outer.width() > T.x() + T.width())
            P.setX(T.x() + T.width() - Outer.width());
        if (P.y() + Outer.height() > T.y() + T.height())
            P.setY(T.y() + T.height() - Outer.height());
        SetOuterRect(QRect(P, Outer.size()));
    }

    // Recomputes the anchored direct children of Parent from the margins stored by Loaded.
    // Anchored to both opposite sides, a control stretches; to the far side only, it moves; to
    // neither, it stays. Say a control at x = 300, 80 wide, was designed in a parent 400 wide, so
    // MarginRight is 20. At parent width 500, right only gives x = 500 - 20 - 80 = 400, and left
    // plus right gives width 500 - 20 - 300 = 180.
    void Layout(QWidget *Parent)
    {
        for (const TAnchored &A : std::as_const(Anchored)) {
            QWidget *C = A.Control;
            if (!C || C->parentWidget() != Parent)
                continue;
            if (A.Client) {
                C->setGeometry(Parent->rect());
                continue;
            }
            QRect G = C->geometry();
            if (A.Right) {
                if (A.Left)
                    G.setWidth(Parent->width() - A.MarginRight - G.x());
                else
                    G.moveLeft(Parent->width() - A.MarginRight - A.Width);
            }
            if (A.Bottom) {
                if (A.Top)
                    G.setHeight(Parent->height() - A.MarginBottom - G.y());
                else
                    G.moveTop(Parent->height() - A.MarginBottom - A.Height);
            }
            C->setGeometry(G);
        }
    }

    QWidget *FirstInTabOrder() const
    {
        // The focus chain is a ring, so the walk ends on coming back to the form. isVisibleTo is
        // used because ShowModal asks while the form is still hidden, when isVisible would be
        // false for every control.
        for (QWidget *W = Q->nextInFocusChain(); W && W != Q; W = W->nextInFocusChain())
            if ((W->focusPolicy() & Qt::TabFocus) && W->isEnabled() && W->isVisibleTo(Q) && W->window() == Q)
                return W;
        return nullptr;
    }

    // The form's button marked by the layout as its default ("Default") or cancel ("Cancel").
    QAbstractButton *MarkedButton(const char *Mark) const
    {
        const QList<QAbstractButton *> Buttons = Q->findChildren<QAbstractButton *>();
        for (QAbstractButton *B : Buttons) {
            // Hidden or disabled buttons do not answer the keyboard, and buttons in other windows
            // owned by the form are not its own. Among several marked buttons the first found
            // wins.
            if (B->window() != Q || !B->isVisible() || !B->isEnabled())
                continue;
            const bool Marked = B->property(Mark).toBool();
            if (Marked)
                return B;
        }
        return nullptr;
    }
};

TForm::TForm(QWidget *Parent) : QWidget(Parent), D(new TFormPrivate(this))
{
    // A closed form stays alive, since the reference filled by CreateForm still points to it.
    setAttribute(Qt::WA_DeleteOnClose, false);
}

TForm::~TForm()
{
    // A form destroyed during its own ShowModal ends that loop here; ShowModal then sees its
    // QPointer empty and returns without touching the dead object.
    if (D->ModalLoop)
        D->ModalLoop->quit();
    if (Application)
        Application->RemoveForm(this);
    delete D;
}

// Meant to run once, after the layout has built the controls: a second run would record every
// anchored control again.
void TForm::Loaded()
{
    ParseEnum<TBorderStyle>(property("BorderStyle"),
                            {{"bsNone", bsNone},
                             {"bsSingle", bsSingle},
                             {"bsSizeable", bsSizeable},
                             {"bsDialog", bsDialog},
                             {"bsToolWindow", bsToolWindow},
                             {"bsSizeToolWin", bsSizeToolWin}},
                            FBorderStyle);
    ParseEnum<TWindowState>(property("WindowState"),
                            {{"wsNormal", wsNormal}, {"wsMinimized", wsMinimized}, {"wsMaximized", wsMaximized}},
                            FWindowState);
    ParseEnum<TFormStyle>(property("FormStyle"), {{"fsNormal", fsNormal}, {"fsStayOnTop", fsStayOnTop}}, FFormStyle);
    ParseEnum<TPosition>(property("Position"),
                         {{"poDesigned", poDesigned},
                          {"poDefault", poDefault},
                          {"poDefaultPosOnly", poDefaultPosOnly},
                          {"poDefaultSizeOnly", poDefaultSizeOnly},
                          {"poScreenCenter", poScreenCenter},
                          {"poDesktopCenter", poDesktopCenter}},
                         FPosition);

    const QList<QWidget *> Controls = findChildren<QWidget *>();
    QSet<QWidget *> Parents;
    for (QWidget *C : Controls) {
        const QVariant Align = C->property("Align");
        const QVariant Anchors = C->property("Anchors");
        if (!C->parentWidget() || (!Align.isValid() && !Anchors.isValid()))
            continue;
        TAnchored A;
        A.Control = C;
        A.Client = Align.toString().trimmed().compare(QLatin1String("alClient"), Qt::CaseInsensitive) == 0;
        if (!A.Client && Anchors.isValid()) {
            const QStringList Parts = Anchors.toString().split(QLatin1Char(','), Qt::SkipEmptyParts);
            auto Has = [&](const char *N) {
                for (const QString &P : Parts)
                    if (P.trimmed().compare(QLatin1String(N), Qt::CaseInsensitive) == 0)
                        return true;
                return false;
            };
            // A given Anchors list replaces the defaults completely: "akTop,akRight" clears Left,
            // so the control moves with the right edge instead of stretching.
            A.Left = Has("akLeft");
            A.Top = Has("akTop");
            A.Right = Has("akRight");
            A.Bottom = Has("akBottom");
        }
        // Keeping to the left and top is what a child widget does anyway, so such controls need no
        // entry.
        if (!A.Client && !A.Right && !A.Bottom)
            continue;
        QWidget *P = C->parentWidget();
        A.Width = C->width();
        A.Height = C->height();
        // The margins come from the designed sizes, so they have to be taken before anything
        // resizes the parent.
        A.MarginRight = P->width() - C->x() - C->width();
        A.MarginBottom = P->height() - C->y() - C->height();
        D->Anchored.append(A);
        Parents.insert(P);
    }
    for (QWidget *P : std::as_const(Parents)) {
        // The set makes sure that each parent is hooked and laid out once, however many anchored
        // controls it holds. Later Resize events reach Layout through eventFilter.
        P->installEventFilter(this);
        D->Layout(P);
    }

    // The flags are set before winId() forces the native window into being; the other way round,
    // setWindowFlags would re-create it.
    setWindowFlags(QtFlagsFor(FBorderStyle, FFormStyle));
    winId();
    D->AdoptNativeWindow();
}

void TForm::DoCreate()
{
    if (OnCreate)
        SafeCall(this, [this] { OnCreate(this); });
}

void TForm::SetBorderStyle(TBorderStyle Value)
{
    if (Value == FBorderStyle)
        return;
    FBorderStyle = Value;
    // ApplyFrame reads the recorded style, so the field has to be set before this call.
    D->ApplyFrame();
    update();
    D->RequestPaint();
}

void TForm::SetWindowState(TWindowState Value)
{
    if (Value == FWindowState)
        return;
    FWindowState = Value;
    // A hidden form only records the state; SetVisible applies it later through ShowInState.
    if (isVisible())
        D->ShowInState();
}

QString TForm::Caption() const
{
    return windowTitle();
}

void TForm::SetCaption(const QString &Value)
{
    setWindowTitle(Value);
}

int TForm::Width() const
{
    return D->OuterRect().width();
}

int TForm::Height() const
{
    return D->OuterRect().height();
}

int TForm::Left() const
{
    return D->OuterRect().x();
}

int TForm::Top() const
{
    return D->OuterRect().y();
}

void TForm::SetWidth(int Value)
{
    QRect R = D->OuterRect();
    R.setWidth(Value);
    D->SetOuterRect(R);
}

void TForm::SetHeight(int Value)
{
    QRect R = D->OuterRect();
    R.setHeight(Value);
    D->SetOuterRect(R);
}

void TForm::SetLeft(int Value)
{
    // moveLeft keeps the size. QRect::setLeft would hold the right edge still and change the width
    // instead; SetTop uses moveTop for the same reason.
    QRect R = D->OuterRect();
    R.moveLeft(Value);
    D->SetOuterRect(R);
}

void TForm::SetTop(int Value)
{
    QRect R = D->OuterRect();
    R.moveTop(Value);
    D->SetOuterRect(R);
}

int TForm::ClientWidth() const
{
    // Qt's width() excludes the window frame, so it is the client width already.
    return width();
}

int TForm::ClientHeight() const
{
    return height();
}

bool TForm::Visible() const
{
    return isVisible();
}

void TForm::SetVisible(bool Value)
{
    if (Value == isVisible())
        return;
    if (!Value) {
        hide();
        return;
    }
    // The code below needs windowHandle(), which exists only after the native window has been
    // created.
    if (!D->Created())
        winId();
    // Once shown, the window comes back where it was, not where the window manager would
    // place a new one.
    if (D->EverShown)
        windowHandle()->setPosition(windowHandle()->position());
    // Done before showing, while the previously active window can still be asked for its monitor.
    D->MoveToActiveMonitor();
    D->WriteNativeHints();
    D->ShowInState();
    D->EverShown = true;
    // The request below may come before the window is on screen; eventFilter completes the
    // activation at the first expose.
    D->ActivatePending = true;
    activateWindow();
}

void TForm::Close()
{
    // Tested first, so closing a form shown modally, even the main form, ends ShowModal with
    // mrCancel and not the application.
    if (D->ModalLoop) {
        SetModalResult(mrCancel);
        return;
    }
    if (Application && Application->MainForm() == this)
        Application->Terminate();
    else
        hide();
}

TModalResult TForm::ShowModal()
{
    // SetVisible(true) does nothing on a visible form, and Qt applies a new modality only when the
    // window is shown again.
    if (isVisible())
        hide();
    FModalResult = mrNone;
    // Centres over all monitors together, at the first modal showing only. Two screens of 1920 x
    // 1080 side by side make 3840 x 1080, so a 400 x 300 frame goes to (1720, 390). The qMax calls
    // keep the top left corner of an oversized form on the desktop.
    if (!D->ModalShown && FPosition == poDesktopCenter) {
        QRect Desktop;
        for (QScreen *S : QGuiApplication::screens())
            Desktop = Desktop.united(S->geometry());
        const QRect Outer = D->OuterRect();
        int L = Desktop.left() + Desktop.width() / 2 - Outer.width() / 2;
        int T = Desktop.top() + Desktop.height() / 2 - Outer.height() / 2;
        D->SetOuterRect(QRect(qMax(L, Desktop.left()), qMax(T, Desktop.top()), Outer.width(), Outer.height()));
    }
    // The first showing focuses the first control in tab order, later ones the control focused
    // when the form last closed. This must be read before ModalShown is set.
    QWidget *Focus = D->ModalShown ? D->LastFocus.data() : D->FirstInTabOrder();
    D->ModalShown = true;

    // Kept once set: changing it back on the hidden window leaves Qt unable to activate the
    // window at its next modal showing.
    if (windowModality() != Qt::ApplicationModal)
        setWindowModality(Qt::ApplicationModal);
    SetVisible(true);
    if (Focus && Focus->window() == this)
        Focus->setFocus(Qt::ActiveWindowFocusReason);

    QEventLoop Loop;
    D->ModalLoop = &Loop;
    QPointer<TForm> Self(this);
    // The loop may return without a result, so the condition decides whether to enter it again.
    // Without the Terminated test an ending application would never get out of here. A result set
    // before the loop starts skips it.
    while (Self && FModalResult == mrNone && !(Application && Application->Terminated()))
        Loop.exec(QEventLoop::DialogExec);
    // The form was deleted while the loop ran, so no member may be touched from here on.
    if (!Self)
        return mrCancel;
    // Loop lives on this stack frame; a pointer left behind would make a later Close or
    // SetModalResult use a dead object.
    D->ModalLoop = nullptr;
    if (FModalResult == mrNone)
        FModalResult = mrCancel;
    // Read before hiding, while the form still has its focus widget; ShowModal restores it next
    // time.
    D->LastFocus = focusWidget();
    hide();
    return FModalResult;
}

void TForm::SetModalResult(TModalResult Value)
{
    FModalResult = Value;
    // mrNone never ends the loop. Outside a modal showing the value is merely recorded, and
    // ShowModal resets it at its start.
    if (Value != mrNone && D->ModalLoop)
        D->ModalLoop->quit();
}

bool TForm::event(QEvent *E)
{
    switch (E->type()) {
    case QEvent::Resize:
        D->RequestPaint();
        break;
    case QEvent::WinIdChange:
        D->AdoptNativeWindow();
        break;
    case QEvent::WindowTitleChange:
        D->WriteTitle();
        break;
    default:
        break;
    }
    return QWidget::event(E);
}

void TForm::paintEvent(QPaintEvent *E)
{
    QWidget::paintEvent(E);
    // OnPaint runs from the queue after this paint event, not inside it.
    D->RequestPaint();
}

void TForm::changeEvent(QEvent *E)
{
    if (E->type() == QEvent::WindowStateChange) {
        const Qt::WindowStates S = windowState();
        // Takes over changes made by the user or the window manager. Minimised is tested first
        // because Qt can report a window as minimised and maximised at once.
        FWindowState = (S & Qt::WindowMinimized) ? wsMinimized : (S & Qt::WindowMaximized) ? wsMaximized : wsNormal;
        D->RequestPaint();
    }
    QWidget::changeEvent(E);
}

void TForm::closeEvent(QCloseEvent *E)
{
    // Ignored so that Qt does not hide the window itself; Close decides between ending the modal
    // loop, ending the application and hiding.
    E->ignore();
    Close();
}

void TForm::keyPressEvent(QKeyEvent *E)
{
    // The keypad flag is masked out, so Enter on the numeric keypad counts as a key without
    // modifiers.
    const Qt::KeyboardModifiers Mods = E->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    const int Key = E->key();
    if (Mods == Qt::NoModifier && (Key == Qt::Key_Return || Key == Qt::Key_Enter || Key == Qt::Key_Escape)) {
        QAbstractButton *Target = nullptr;
        if (Key == Qt::Key_Escape) {
            Target = D->MarkedButton("Cancel");
        } else {
            // A focused push button takes Enter ahead of the form's default button.
            Target = qobject_cast<QPushButton *>(focusWidget());
            if (!Target)
                Target = D->MarkedButton("Default");
        }
        if (Target) {
            Target->click();
            E->accept();
            return;
        }
    }
    QWidget::keyPressEvent(E);
}

// Serves two kinds of objects: the form's own native window, for exposure and activation, and the
// parents of anchored controls, for layout. Neither branch consumes the event.
bool TForm::eventFilter(QObject *Watched, QEvent *E)
{
    if (Watched == windowHandle()) {
        if (E->type() == QEvent::Expose && windowHandle()->isExposed()) {
            if (D->ActivatePending) {
                D->ActivatePending = false;
                // Qt still counts the window as focused from before it was hidden, so the
                // window manager's focus brings no change that would make it active again.
                if (QGuiApplication::focusWindow() == windowHandle() && QApplication::activeWindow() != this)
                    QApplication::setActiveWindow(this);
                else if (!isActiveWindow())
                    X11Frame::RequestActivate(winId());
            }
            D->RequestPaint();
        }
    } else if (E->type() == QEvent::Resize && Watched->isWidgetType()) {
        // The widget already has its new size when Resize is delivered, so Layout can read it from
        // the parent.
        D->Layout(static_cast<QWidget *>(Watched));
    }
    return QWidget::eventFilter(Watched, E);
}

// ---------------------------------------------------------------------------------------------
// Application

TApplication::TApplication() = default;

TApplication::~TApplication()
{
    // Widgets must not outlive the QApplication, so the forms go first. The global pointer is
    // cleared last because form destructors still call RemoveForm through it.
    DestroyForms();
    delete FQApp;
    if (Application == this)
        Application = nullptr;
}

void TApplication::Initialize()
{
    // An application object that already exists is used but not owned: FQApp stays null and the
    // destructor leaves that object alone.
    if (!QCoreApplication::instance()) {
        // Windows are placed by the program, which Wayland does not allow; a choice the user
        // made wins.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "xcb");
        // Qt chooses its platform plugin in this constructor, so the variable has to be set before
        // it.
        FQApp = new QApplication(CmdArgC(), CmdArgV());
    }
    // The forms' life ends with the main form, not with the last window.
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setWindowIcon(ApplicationIcon());
    RegisterLayoutFonts();
}

void TApplication::AddForm(TForm *Form)
{
    FForms.append(Form);
    // CreateForm adds the form before running OnCreate, so MainForm() is already valid in the
    // first form's handler.
    if (!FMainForm)
        FMainForm = Form;
}

void TApplication::RemoveForm(TForm *Form)
{
    FForms.removeAll(Form);
    // No other form moves up in its place; unless another is added, Run then shows nothing.
    if (FMainForm == Form)
        FMainForm = nullptr;
}

void TApplication::Run()
{
    if (FMainForm && !FTerminated) {
        FMainForm->SetVisible(true);
        // Tested again because showing the form may have called Terminate, and an exit request
        // made before exec starts does not stop the loop.
        if (!FTerminated)
            QApplication::exec();
    }
    DestroyForms();
}

void TApplication::Terminate()
{
    if (FTerminated)
        return;
    // Set before the loops are told to exit, since ShowModal tests it to decide whether to go on.
    // Nothing here resets it.
    FTerminated = true;
    // Ends Run's loop and every modal loop inside it.
    QCoreApplication::exit(0);
}

namespace {

// The message of the innermost nested error that has one.
QString InnermostMessage(const std::exception_ptr &E)
{
    try {
        std::rethrow_exception(E);
    } catch (const std::exception &X) {
        QString Msg;
        if (auto *Own = dynamic_cast<const Exception *>(&X))
            Msg = Own->Message();
        else
            Msg = QString::fromLocal8Bit(X.what());
        // The null test matters because rethrowing an empty exception_ptr is undefined. If "Load
        // failed" wraps "File not found", the second is returned; an empty inner message falls
        // back to the outer one.
        if (auto *Nested = dynamic_cast<const std::nested_exception *>(&X); Nested && Nested->nested_ptr()) {
            const QString Inner = InnermostMessage(Nested->nested_ptr());
            if (!Inner.isEmpty())
                return Inner;
        }
        return Msg;
    } catch (...) {
        // As this text is not empty, a nested error of a foreign type replaces the message of the
        // error around it.
        return QStringLiteral("Unknown exception");
    }
}

} // namespace

void TApplication::HandleException(QObject *Sender)
{
    Q_UNUSED(Sender);
    ShowException(std::current_exception());
}

void TApplication::ShowException(const std::exception_ptr &E)
{
    // Empty when HandleException is called with no exception being handled.
    if (!E)
        return;
    try {
        std::rethrow_exception(E);
    } catch (const EAbort &) {
        return;
    } catch (...) {
    }
    QMessageBox Box(QMessageBox::Critical, Title(), AddFullStop(InnermostMessage(E)), QMessageBox::Ok);
    AllowCopyText(&Box);
    Box.exec();
}

QString TApplication::Title() const
{
    return TitleOf(GetExeName());
}

QString TApplication::TitleOf(const QString &ExeName)
{
    QString Name = ExtractFileName(ExeName);
    // The cut is at the first dot, not the last: "MyTool.v2.bin" becomes "MyTool" and then
    // "Mytool". A name starting with a dot gives an empty title.
    const int Dot = Name.indexOf(QLatin1Char('.'));
    if (Dot >= 0)
        Name.truncate(Dot);
    if (Name.size() > 1)
        Name = Name.left(1) + Name.mid(1).toLower();
    return Name;
}

QString TApplication::GetExeName() const
{
    return ::GetExeName();
}

void TApplication::DestroyForms()
{
    // Each form leaves the list before it is deleted, so the RemoveForm call in its destructor
    // finds nothing to remove. The list is read afresh each round, which allows for a destructor
    // that deletes another form.
    while (!FForms.isEmpty())
        delete FForms.takeLast();
    FMainForm = nullptr;
}
