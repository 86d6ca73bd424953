// The windowing layer on a real X server with a real window manager (openbox): frames changed
// in place, window states, outer geometry, showing and closing, stacking, modal showing, the
// default error box.
#include "platform/forms/forms.h"
#include "platform/rtl/sysutils.h"
#include "x11probe.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QOpenGLWidget>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <QtTest>

#include <stdexcept>

// The layout's font hook belongs to the controls; this suite needs none.
__attribute__((weak)) void RegisterLayoutFonts() {}

namespace {

// Milliseconds. The QTRY macros return as soon as their condition holds, so the full time is spent
// only on a failure.
const int Long = 10000;

// A form whose paint handler applies the main window's frame rule.
class RuleForm : public TForm {
public:
    // Keeps the rule out of the paints until a test sets it, so that the starting frame can be
    // checked first.
    bool Armed = false;
    bool FullScreen = false;
    int Paints = 0;
    // Counts the state changes that left the form normal. The paint handler may maximise it again
    // at once, so a test that polled the state could miss the moment.
    int SeenNormal = 0;
    QWidget *Child = nullptr;

    // The child fills the client area through its Align property, so its geometry shows whether
    // the layout has followed a change of frame.
    explicit RuleForm(const char *Border = "bsNone", const char *State = "wsMaximized")
    {
        setProperty("BorderStyle", Border);
        setProperty("WindowState", State);
        resize(400, 300);
        Child = new QLabel(QStringLiteral("child"), this);
        Child->setObjectName(QStringLiteral("child"));
        Child->setProperty("Align", "alClient");
        // The setters run during painting and again at each armed paint. Setting a value that
        // already holds must therefore not lead to another paint, or the form would repaint
        // without end; PaintsOver checks this.
        OnPaint = [this](QObject *) {
            ++Paints;
            if (!Armed)
                return;
            // Full screen means borderless and maximised. The other branch sets the border only,
            // so a maximised form stays maximised and a normal one normal.
            if (FullScreen) {
                SetBorderStyle(bsNone);
                SetWindowState(wsMaximized);
            } else {
                SetBorderStyle(bsSingle);
            }
        };
    }

protected:
    void changeEvent(QEvent *E) override
    {
        TForm::changeEvent(E);
        // The base class handles the event first; the state it leaves is the one counted.
        if (E->type() == QEvent::WindowStateChange && WindowState() == wsNormal)
            ++SeenNormal;
    }
};

// Both directions are needed: a window maximised only in height or only in width does not count.
bool Maximized(WId W)
{
    const QStringList S = X11Probe::NetWmState(W);
    return S.contains(QLatin1String("_NET_WM_STATE_MAXIMIZED_VERT")) && S.contains(QLatin1String("_NET_WM_STATE_MAXIMIZED_HORZ"));
}

bool Hidden(WId W)
{
    return X11Probe::NetWmState(W).contains(QLatin1String("_NET_WM_STATE_HIDDEN"));
}

// Tells a title bar from a plain edge: the top must be wider than the bottom. Extents of 20 above
// and 4 below give true, equal ones such as 0 and 0 give false.
bool Bordered(WId W)
{
    const QMargins E = X11Probe::FrameExtents(W);
    return E.top() > E.bottom() && E.top() > 0;
}

// Runs the event loop for a while, so that anything still to come has come.
void Settle(int Ms = 1000)
{
    QTest::qWait(Ms);
}

// Counts the paints that come while the event loop runs for Ms milliseconds. The wait always takes
// its full time, since the end of painting has no event of its own.
int PaintsOver(RuleForm &F, int Ms = 1000)
{
    const int Before = F.Paints;
    QTest::qWait(Ms);
    return F.Paints - Before;
}

// Qt's exposure and the window manager's frame come separately, so both are awaited. Outer
// geometry can be compared with the X server only once the frame extents are there.
void WaitShown(TForm &F)
{
    QTRY_VERIFY_WITH_TIMEOUT(F.windowHandle() && F.windowHandle()->isExposed(), Long);
    QTRY_VERIFY_WITH_TIMEOUT(X11Probe::IsMapped(F.winId()) && X11Probe::FrameExtents(F.winId()).left() >= 0, Long);
}

// Sends input through the X server, so the window manager and the modal blocking take part as for
// a real user. QTest::keyClick hands its events to a widget inside the process instead. A program
// that cannot be started fails the check too, as waitForFinished then returns false.
void Xdotool(const QStringList &Args)
{
    QProcess P;
    P.start(QStringLiteral("xdotool"), Args);
    QVERIFY(P.waitForFinished(Long));
}

// The form's own account of its outer rectangle, to be held against X11Probe::OuterRect, which
// asks the X server.
QRect OuterOf(const TForm &F)
{
    return QRect(F.Left(), F.Top(), F.Width(), F.Height());
}

// The window's own names and, with Framed, the title openbox shows in its frame. openbox reads
// an empty name as none and calls such a window "Unnamed Window" unless it is transient, as the
// tool windows are. WM_NAME is compared when empty only: Qt writes other titles as compound text.
void TitleShown(WId W, const QString &Caption, bool Framed = true)
{
    QList<const char *> Props{"_NET_WM_NAME"};
    if (Caption.isEmpty())
        Props << "WM_NAME";
    if (Framed)
        Props << "_NET_WM_VISIBLE_NAME";
    for (const char *Prop : std::as_const(Props)) {
        QTRY_COMPARE_WITH_TIMEOUT(X11Probe::TextProperty(W, Prop), Caption, Long);
        // A null QString compares equal to an empty one, so the comparison above would also pass
        // for a property that is not there. This check demands that it exists, even when empty.
        QVERIFY2(!X11Probe::TextProperty(W, Prop).isNull(), Prop);
    }
}

// A tool frame: sizeable, movable and closable, with a title, neither minimisable nor maximisable.
void ToolFrameHeld(WId W)
{
    // Both values are compared whole, 38 and 14, so an extra bit fails just as a missing one does.
    const QList<quint32> Motif = X11Probe::MotifHints(W);
    QCOMPARE(Motif.value(0), quint32((1u << 1) | (1u << 2) | (1u << 5)));
    QCOMPARE(Motif.value(1), quint32((1u << 1) | (1u << 2) | (1u << 3)));
    QVERIFY(X11Probe::FrameExtents(W).top() > 0);
    // The window manager publishes the allowed actions some time after the hints. Once RESIZE is
    // there the list is read a single time, and the checks below all judge the same answer.
    QTRY_VERIFY_WITH_TIMEOUT(X11Probe::AllowedActions(W).contains(QLatin1String("RESIZE")), Long);
    const QStringList Actions = X11Probe::AllowedActions(W);
    for (const char *Want : {"MOVE", "CLOSE"})
        QVERIFY2(Actions.contains(QLatin1String(Want)), Want);
    for (const char *Not : {"MINIMIZE", "MAXIMIZE_HORZ", "MAXIMIZE_VERT"})
        QVERIFY2(!Actions.contains(QLatin1String(Not)), Not);
}

} // namespace

class TestFormsWindow : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs these slots in the order declared here, and a slot ending in _data supplies the
    // rows for the slot it is named after. A new test belongs before the last one.
    void frameTable_data();
    void frameTable();
    void windowedStart();
    void fullScreenAgainstTheWindowManager();
    void layoutAnchors();
    void outerGeometry_data();
    void outerGeometry();
    void visibleSemantics();
    void stayOnTopToolWindow();
    void caption_data();
    void caption();
    void firstShowingWithNewSurface();
    void showModal_data();
    void showModal();
    void dialogFrame_data();
    void dialogFrame();
    void desktopCentreAndFocus_data();
    void desktopCentreAndFocus();
    void handleException_data();
    void handleException();
    void title_data();
    void title();
    void mainFormClosedByWindowManager();
    // Last: it ends the application.
    void createFormAndApplicationEnd();
};

// The first three columns are the start and the mode, the last two the expected end. In full
// screen each row ends borderless and maximised; windowed, each ends with a border and the state
// it began with.
void TestFormsWindow::frameTable_data()
{
    QTest::addColumn<QString>("border");
    QTest::addColumn<bool>("maximized");
    QTest::addColumn<bool>("fullScreen");
    QTest::addColumn<bool>("borderAfter");
    QTest::addColumn<bool>("maximizedAfter");
    QTest::newRow("none maximized, full screen: unchanged") << "bsNone" << true << true << false << true;
    QTest::newRow("none normal, full screen: maximized") << "bsNone" << false << true << false << true;
    QTest::newRow("single normal, full screen: none, maximized") << "bsSingle" << false << true << false << true;
    QTest::newRow("single maximized, full screen: none in place") << "bsSingle" << true << true << false << true;
    QTest::newRow("none normal, windowed: single, state kept") << "bsNone" << false << false << true << false;
    QTest::newRow("none maximized, windowed: single, state kept") << "bsNone" << true << false << true << true;
    QTest::newRow("single normal, windowed: unchanged") << "bsSingle" << false << false << true << false;
}

// Shows the form with the rule switched off, confirms the starting frame at the X server, then
// switches the rule on and lets one requested paint carry out the change.
void TestFormsWindow::frameTable()
{
    QFETCH(QString, border);
    QFETCH(bool, maximized);
    QFETCH(bool, fullScreen);
    QFETCH(bool, borderAfter);
    QFETCH(bool, maximizedAfter);

    RuleForm F(border.toLatin1().constData(), maximized ? "wsMaximized" : "wsNormal");
    F.Loaded();
    // Asking for the id creates the native window before the first showing. The same id at the end
    // proves that the frame was changed in place and the window not made anew.
    const WId Id = F.winId();
    // A QPointer turns null when its widget is destroyed, so the later check notices a child that
    // was lost or rebuilt.
    QPointer<QWidget> Child = F.Child;
    F.SetVisible(true);
    WaitShown(F);
    QTRY_COMPARE_WITH_TIMEOUT(Maximized(Id), maximized, Long);
    QTRY_COMPARE_WITH_TIMEOUT(Bordered(Id), border == QLatin1String("bsSingle"), Long);
    // Frame changes still under way must be over before the outer rectangle is taken as the
    // reference.
    Settle(300);
    const QRect OuterBefore = X11Probe::OuterRect(Id);

    F.FullScreen = fullScreen;
    F.Armed = true;
    // Setting the flags changes nothing by itself; the rule is applied by the paint this asks for.
    F.update();

    QTRY_COMPARE_WITH_TIMEOUT(F.BorderStyle(), borderAfter ? bsSingle : bsNone, Long);
    QTRY_COMPARE_WITH_TIMEOUT(Bordered(Id), borderAfter, Long);
    QTRY_COMPARE_WITH_TIMEOUT(Maximized(Id), maximizedAfter, Long);
    QTRY_COMPARE_WITH_TIMEOUT(F.WindowState(), maximizedAfter ? wsMaximized : wsNormal, Long);
    QCOMPARE(F.winId(), Id);
    QVERIFY(Child);
    QCOMPARE(Child->parentWidget(), &F);
    QTRY_COMPARE_WITH_TIMEOUT(Child->geometry(), F.rect(), Long);
    if (maximized && maximizedAfter) // a maximised frame keeps its place and size
        QTRY_COMPARE_WITH_TIMEOUT(X11Probe::OuterRect(Id), OuterBefore, Long);
    // A few late paints are allowed. A rule that asked for a change at every paint would give far
    // more than two in a second.
    QVERIFY2(PaintsOver(F) <= 2, "paints do not settle");
    // Checked again after the quiet second, in case a late answer of the window manager has undone
    // the result.
    QCOMPARE(F.BorderStyle(), borderAfter ? bsSingle : bsNone);
    QCOMPARE(Maximized(Id), maximizedAfter);
}

// The rule is armed before the first showing, so the very first paint changes a borderless
// maximised form into one with a border. The state and the native window must survive that.
void TestFormsWindow::windowedStart()
{
    RuleForm F("bsNone", "wsMaximized");
    F.Armed = true;
    F.FullScreen = false;
    F.Loaded();
    const WId Id = F.winId();
    // No paint has run yet, so the form still has the frame it was built with.
    QCOMPARE(F.BorderStyle(), bsNone);
    QCOMPARE(F.WindowState(), wsMaximized);
    F.SetVisible(true);
    QTRY_VERIFY_WITH_TIMEOUT(F.Paints > 0, Long);
    QTRY_VERIFY_WITH_TIMEOUT(Bordered(Id), Long);
    QTRY_VERIFY_WITH_TIMEOUT(Maximized(Id), Long);
    // The window began without a border, yet the window manager must now be told that it is a
    // normal one.
    const QStringList Types = X11Probe::WindowType(Id);
    QVERIFY2(Types.contains(QLatin1String("_NET_WM_WINDOW_TYPE_NORMAL")), qPrintable(Types.join(' ')));
    QCOMPARE(F.winId(), Id);
    QCOMPARE(F.WindowState(), wsMaximized);
    Settle(500);
    QVERIFY2(PaintsOver(F) <= 2, "paints do not settle");
    QVERIFY(Bordered(Id));
    QVERIFY(Maximized(Id));
}

// The window manager changes the state from outside while the full-screen rule is armed. Restoring
// is undone by the rule, minimising is left alone, and activating brings the maximised window
// back.
void TestFormsWindow::fullScreenAgainstTheWindowManager()
{
    RuleForm F("bsNone", "wsMaximized");
    F.Armed = true;
    F.FullScreen = true;
    F.Loaded();
    const WId Id = F.winId();
    F.SetVisible(true);
    WaitShown(F);
    QTRY_VERIFY_WITH_TIMEOUT(Maximized(Id), Long);

    // Restored by the window manager: maximised again at the next paint, borderless throughout.
    X11Probe::RequestMaximized(Id, false);
    // Awaited before the maximised state: that one still holds until the request takes effect, so
    // checking it alone would pass too early.
    QTRY_VERIFY_WITH_TIMEOUT(F.SeenNormal > 0, Long);
    QTRY_VERIFY_WITH_TIMEOUT(Maximized(Id), Long);
    QCOMPARE(F.WindowState(), wsMaximized);
    QVERIFY(!Bordered(Id));

    // Minimised: stays so, no paint handler meanwhile.
    X11Probe::RequestIconic(Id);
    QTRY_VERIFY_WITH_TIMEOUT(Hidden(Id), Long);
    QTRY_COMPARE_WITH_TIMEOUT(F.WindowState(), wsMinimized, Long);
    // No paint at all is allowed here, unlike the two elsewhere: each armed paint calls
    // SetWindowState(wsMaximized), which would act against the minimising.
    QCOMPARE(PaintsOver(F), 0);
    QVERIFY(Hidden(Id));
    QCOMPARE(F.WindowState(), wsMinimized);

    // Back in its state before minimising (maximised): nothing more changes.
    X11Probe::RequestActivate(Id);
    QTRY_VERIFY_WITH_TIMEOUT(!Hidden(Id), Long);
    QTRY_COMPARE_WITH_TIMEOUT(F.WindowState(), wsMaximized, Long);
    QVERIFY(Maximized(Id));
    QVERIFY2(PaintsOver(F) <= 2, "paints do not settle");
    QCOMPARE(F.winId(), Id);
}


// Three children with different anchors follow the form as it grows and shrinks after being shown.
// The distances to the anchored edges come from the 400x300 design size.
void TestFormsWindow::layoutAnchors()
{
    TForm F;
    F.resize(400, 300);
    auto *Right = new QPushButton(QStringLiteral("1"), &F);
    // The distance to the right edge is 400 - 300 - 80 = 20. At width 600 the left edge becomes
    // 600 - 20 - 80 = 500, at width 200 it becomes 100.
    Right->setGeometry(300, 10, 80, 20);
    Right->setProperty("Anchors", "akTop,akRight");
    auto *Stretch = new QWidget(&F);
    // Anchored on all sides with 10 left free at the right and the bottom, so at 600x500 it
    // measures 600 - 10 - 10 = 580 by 500 - 40 - 10 = 450.
    Stretch->setGeometry(10, 40, 380, 250);
    Stretch->setProperty("Anchors", "akLeft,akTop,akRight,akBottom");
    auto *Fixed = new QWidget(&F);
    Fixed->setGeometry(5, 5, 20, 20);
    Fixed->setProperty("Anchors", "akLeft,akTop");
    F.Loaded();
    F.SetVisible(true);
    WaitShown(F);
    F.resize(600, 500);
    QTRY_COMPARE_WITH_TIMEOUT(Right->geometry(), QRect(500, 10, 80, 20), Long);
    QCOMPARE(Stretch->geometry(), QRect(10, 40, 580, 450));
    QCOMPARE(Fixed->geometry(), QRect(5, 5, 20, 20));
    // Narrower than the design: the button moves left and keeps its width, as it is not anchored
    // at the left.
    F.resize(200, 100);
    QTRY_COMPARE_WITH_TIMEOUT(Right->geometry(), QRect(100, 10, 80, 20), Long);
}

void TestFormsWindow::outerGeometry_data()
{
    QTest::addColumn<QString>("border");
    QTest::addColumn<QRect>("outer");
    QTest::newRow("single border") << "bsSingle" << QRect(100, 80, 500, 400);
    QTest::newRow("sizeable tool window") << "bsSizeToolWin" << QRect(300, 200, 430, 320);
    QTest::newRow("dialog") << "bsDialog" << QRect(50, 60, 480, 390);
    QTest::newRow("no border") << "bsNone" << QRect(10, 20, 300, 200);
    // Reaches to x = 1530 and y = 1220. The place has to stay as set, not be pulled onto the
    // screen.
    QTest::newRow("partly off screen") << "bsSizeToolWin" << QRect(1100, 900, 430, 320);
}

// Follows one rectangle through the form's life: set while hidden, shown, closed, shown again. The
// form's own numbers and those of the X server must agree with it, frame included.
void TestFormsWindow::outerGeometry()
{
    QFETCH(QString, border);
    QFETCH(QRect, outer);
    TForm F;
    F.setProperty("BorderStyle", border);
    // This size is the client area, whereas the Width and Height set further down include the
    // frame.
    F.resize(418, 286);
    F.Loaded();
    // Client area as designed, the frame around it.
    QCOMPARE(F.ClientWidth(), 418);
    if (border != QLatin1String("bsNone"))
        QVERIFY(F.Height() > F.ClientHeight());

    F.SetWidth(outer.width());
    F.SetHeight(outer.height());
    F.SetLeft(outer.x());
    F.SetTop(outer.y());
    // Read back before the window is shown, so the form must know its frame's share without the
    // window manager's help.
    QCOMPARE(OuterOf(F), outer);

    F.SetVisible(true);
    WaitShown(F);
    QTRY_COMPARE_WITH_TIMEOUT(X11Probe::OuterRect(F.winId()), outer, Long);
    QTRY_COMPARE_WITH_TIMEOUT(OuterOf(F), outer, Long);

    // Closing only hides; the window keeps its place and comes back there.
    F.Close();
    QTRY_VERIFY_WITH_TIMEOUT(!X11Probe::IsMapped(F.winId()), Long);
    QCOMPARE(OuterOf(F), outer);
    // The place is not set again; the form has to bring it back by itself.
    F.SetVisible(true);
    WaitShown(F);
    QTRY_COMPARE_WITH_TIMEOUT(X11Probe::OuterRect(F.winId()), outer, Long);
    QCOMPARE(OuterOf(F), outer);
}

// A is shown after B and lies over it, so B is visible, covered and inactive. SetVisible(true)
// must do nothing to B in that state, but must raise and activate it once it has been hidden.
void TestFormsWindow::visibleSemantics()
{
    TForm B;
    B.setProperty("BorderStyle", "bsSingle");
    B.resize(300, 200);
    B.Loaded();
    B.SetLeft(200);
    B.SetTop(150);
    TForm A;
    A.resize(500, 400);
    A.Loaded();
    A.SetLeft(100);
    A.SetTop(100);
    B.SetVisible(true);
    WaitShown(B);
    QTRY_VERIFY_WITH_TIMEOUT(X11Probe::ActiveWindow() == B.winId(), Long);
    A.SetVisible(true);
    WaitShown(A);
    QTRY_VERIFY_WITH_TIMEOUT(X11Probe::ActiveWindow() == A.winId() && QApplication::activeWindow() == &A, Long);
    Settle(300);
    // The list runs from the bottom to the top, so a larger index lies higher.
    const QList<unsigned long> Stack = X11Probe::Stacking();
    QVERIFY(Stack.indexOf(A.winId()) > Stack.indexOf(B.winId()));
    const QRect Outer = OuterOf(B);

    // Visible already: not moved, raised or activated.
    B.SetVisible(true);
    // Nothing is supposed to happen, so there is no condition to wait for; only time can show that
    // no late change comes.
    Settle(500);
    QCOMPARE(X11Probe::ActiveWindow(), A.winId());
    QCOMPARE(QApplication::activeWindow(), &A);
    QCOMPARE(X11Probe::Stacking(), Stack);
    QCOMPARE(OuterOf(B), Outer);

    // Closed by the window manager: hidden only, then shown and activated where it was.
    X11Probe::RequestClose(B.winId());
    // The request goes through the window manager, as from the close button. The form object lives
    // on, which the next call relies on.
    QTRY_VERIFY_WITH_TIMEOUT(!B.Visible() && !X11Probe::IsMapped(B.winId()), Long);
    B.SetVisible(true);
    WaitShown(B);
    QTRY_VERIFY_WITH_TIMEOUT(X11Probe::ActiveWindow() == B.winId() && QApplication::activeWindow() == &B, Long);
    QTRY_COMPARE_WITH_TIMEOUT(X11Probe::OuterRect(B.winId()), Outer, Long);
    QCOMPARE(OuterOf(B), Outer);
    QTRY_VERIFY_WITH_TIMEOUT(X11Probe::Stacking().indexOf(B.winId()) > X11Probe::Stacking().indexOf(A.winId()), Long);

    B.SetVisible(false);
    QTRY_VERIFY_WITH_TIMEOUT(!X11Probe::IsMapped(B.winId()), Long);
}

// The ordinary window N is shown later and activated, which would normally put it on top. The tool
// window T must stay above it without being the active one.
void TestFormsWindow::stayOnTopToolWindow()
{
    TForm T;
    T.setProperty("BorderStyle", "bsSizeToolWin");
    T.setProperty("FormStyle", "fsStayOnTop");
    T.resize(418, 286);
    T.Loaded();
    TForm N;
    N.resize(600, 500);
    N.Loaded();
    T.SetVisible(true);
    WaitShown(T);
    N.SetVisible(true);
    WaitShown(N);
    X11Probe::RequestActivate(N.winId());
    QTRY_COMPARE_WITH_TIMEOUT(X11Probe::ActiveWindow(), N.winId(), Long);
    Settle(300);
    const QList<unsigned long> Stack = X11Probe::Stacking();
    QVERIFY(Stack.indexOf(T.winId()) > Stack.indexOf(N.winId()));
    QVERIFY(X11Probe::NetWmState(T.winId()).contains(QLatin1String("_NET_WM_STATE_ABOVE")));
    QVERIFY(X11Probe::WindowType(T.winId()).contains(QLatin1String("_NET_WM_WINDOW_TYPE_UTILITY")));
    // Thin title with a close box only, sizeable: in the hints, and in what openbox makes of them.
    ToolFrameHeld(T.winId());
}

// A null text means that SetCaption is not called, an empty one that it is called with an empty
// text. The two cases must end in the same empty title.
void TestFormsWindow::caption_data()
{
    QTest::addColumn<QString>("border");
    QTest::addColumn<QString>("first"); // caption before the window is shown
    QTest::addColumn<QString>("later"); // caption set while it is shown
    QTest::newRow("tool, never set") << "bsSizeToolWin" << QString() << QString();
    QTest::newRow("tool, cleared while shown") << "bsSizeToolWin" << "Fenster 1" << "";
    QTest::newRow("sizeable, never set") << "bsSizeable" << QString() << QString();
    QTest::newRow("tool, set while shown") << "bsSizeToolWin" << "" << "Окно 2";
}

// An empty caption is an empty title bar, not the application's name.
void TestFormsWindow::caption()
{
    QFETCH(QString, border);
    QFETCH(QString, first);
    QFETCH(QString, later);
    TForm F;
    F.setProperty("BorderStyle", border);
    F.resize(300, 200);
    F.Loaded();
    if (!first.isNull())
        F.SetCaption(first);
    F.SetVisible(true);
    WaitShown(F);
    if (!later.isNull())
        F.SetCaption(later);
    // Without a later caption the first one counts; if that was never set either, the caption is
    // empty.
    QCOMPARE(F.Caption(), later.isNull() ? first : later);
    // Only the tool windows are checked for the title in the frame, because openbox puts its own
    // wording there for another window with an empty name.
    const bool Framed = border == QLatin1String("bsSizeToolWin");
    TitleShown(F.winId(), F.Caption(), Framed);
    // Hiding and showing maps the window once more, and the title must come through that
    // unchanged.
    F.SetVisible(false);
    QTRY_VERIFY_WITH_TIMEOUT(!X11Probe::IsMapped(F.winId()), Long);
    F.SetVisible(true);
    WaitShown(F);
    TitleShown(F.winId(), F.Caption(), Framed);
}

// The client's page windows: the browser, made at the first showing, is another kind of surface,
// for which Qt replaces the form's native window. The new one is still activated and keeps the
// frame and the empty title.
void TestFormsWindow::firstShowingWithNewSurface()
{
    TForm A;
    A.resize(500, 400);
    A.Loaded();
    A.SetVisible(true);
    WaitShown(A);
    // A has to be active first; otherwise T being active at the end would not show that it was
    // activated.
    QTRY_VERIFY_WITH_TIMEOUT(X11Probe::ActiveWindow() == A.winId() && QApplication::activeWindow() == &A, Long);

    TForm T;
    T.setProperty("BorderStyle", "bsSizeToolWin");
    T.setProperty("FormStyle", "fsStayOnTop");
    T.resize(418, 286);
    T.Loaded();
    // The id of the native window made before the OpenGL child exists. It is stale once Qt
    // replaces the window, so the code below asks T for its id anew each time.
    const WId Before = T.winId();
    T.SetVisible(true);
    // Added after the form was made visible: an OpenGL child needs a top-level window of another
    // surface type, and this makes Qt create it again.
    auto *Surface = new QOpenGLWidget(&T);
    Surface->setGeometry(T.rect());
    Surface->show();
    // The handle is fetched on every try, as the window behind it changes during the wait.
    QTRY_VERIFY_WITH_TIMEOUT(T.windowHandle() && T.windowHandle()->isExposed(), Long);
    QVERIFY2(T.winId() != Before, "the fixture no longer makes Qt replace the native window");
    WaitShown(T);
    QTRY_VERIFY_WITH_TIMEOUT(X11Probe::ActiveWindow() == T.winId() && QApplication::activeWindow() == &T, Long);
    ToolFrameHeld(T.winId());
    TitleShown(T.winId(), QString());
    // No place was set for T, so only the size is compared, frame included.
    QCOMPARE(OuterOf(T).size(), X11Probe::OuterRect(T.winId()).size());
}

namespace {

// A dialog laid out as the settings dialog is: OK (default), Cancel (cancel), a plain button, an
// edit and a check box; plain Qt buttons marked the way the layout marks them.
struct TestDialog : TForm {
    QPushButton *Ok, *Cancel, *Custom;
    QLineEdit *Edit;
    QCheckBox *Check;
    int CustomClicks = 0;
    TestDialog()
    {
        setProperty("BorderStyle", "bsDialog");
        setProperty("Position", "poDesktopCenter");
        resize(471, 365);
        Ok = new QPushButton(QStringLiteral("OK"), this);
        Ok->setGeometry(120, 313, 105, 25);
        // Property names are case-sensitive: this is a dynamic property for the form to read and
        // leaves QPushButton's own default flag alone. Cancel is marked the same way below.
        Ok->setProperty("Default", true);
        Cancel = new QPushButton(QStringLiteral("Cancel"), this);
        Cancel->setGeometry(231, 313, 105, 25);
        Cancel->setProperty("Cancel", true);
        Check = new QCheckBox(QStringLiteral("check"), this);
        Check->setGeometry(24, 16, 161, 17);
        Edit = new QLineEdit(this);
        Edit->setGeometry(24, 59, 161, 21);
        Custom = new QPushButton(QStringLiteral("custom"), this);
        Custom->setGeometry(24, 272, 201, 25);
        // OK comes first in the tab order, which is where the focus is expected when the dialog is
        // first shown.
        QWidget::setTabOrder(Ok, Cancel);
        QWidget::setTabOrder(Cancel, Check);
        QWidget::setTabOrder(Check, Edit);
        QWidget::setTabOrder(Edit, Custom);
        // Setting a modal result is what ends ShowModal. The plain button sets none, so a click on
        // it is counted and the dialog stays open.
        connect(Ok, &QPushButton::clicked, this, [this] { SetModalResult(mrOk); });
        connect(Cancel, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
        connect(Custom, &QPushButton::clicked, this, [this] { ++CustomClicks; });
    }
};

// Shows the dialog modally and, once it is the active window, runs Action inside the modal loop.
// A dialog still open a while after the action is ended with 99 ("stayed open").
TModalResult RunModal(TForm &Dialog, const std::function<void()> &Action)
{
    bool Done = false;
    // The timers and the flag are locals that the handlers refer to. They outlive the modal loop
    // because ShowModal returns only after it.
    QTimer Poll, StayedOpen;
    StayedOpen.setSingleShot(true);
    QObject::connect(&StayedOpen, &QTimer::timeout, &Dialog, [&Dialog] {
        // The action may have closed the dialog already; its result must not be overwritten then.
        if (Dialog.isVisible())
            Dialog.SetModalResult(99);
    });
    QObject::connect(&Poll, &QTimer::timeout, &Dialog, [&] {
        // Qt and the X server must both see the dialog as active, since a key sent earlier could
        // go to another window. Done keeps the action from starting twice when it runs the event
        // loop itself.
        if (Done || !Dialog.isActiveWindow() || !X11Probe::IsMapped(Dialog.winId())
            || X11Probe::ActiveWindow() != Dialog.winId())
            return;
        Done = true;
        Poll.stop();
        Action();
        // Started after the action, however that ended. A failed check inside the action only
        // leaves the action, so this timer is also what keeps the test from hanging in the modal
        // loop.
        StayedOpen.start(1500);
    });
    Poll.start(20);
    return Dialog.ShowModal();
}

} // namespace

// A result of 99 comes from RunModal's timer and means that the action did not end the dialog.
void TestFormsWindow::showModal_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("result");
    QTest::newRow("OK clicked") << "click ok" << mrOk;
    QTest::newRow("Enter at once: focus on OK") << "enter" << mrOk;
    QTest::newRow("Enter in the edit box") << "enter in edit" << mrOk;
    QTest::newRow("Enter on the check box") << "enter in check" << mrOk;
    // The focused button goes before the default one: Enter gives Cancel here, though in the edit
    // and on the check box it gives OK.
    QTest::newRow("Enter on Cancel") << "enter on cancel" << mrCancel;
    QTest::newRow("Space on Cancel") << "space on cancel" << mrCancel;
    QTest::newRow("Esc in the edit box") << "esc in edit" << mrCancel;
    QTest::newRow("Shift+Esc: nothing") << "shift esc" << 99;
    QTest::newRow("Ctrl+Enter: nothing") << "ctrl enter in edit" << 99;
    QTest::newRow("plain button: stays open") << "click custom" << 99;
    QTest::newRow("close button") << "wm close" << mrCancel;
    QTest::newRow("Alt+F4") << "alt f4" << mrCancel;
    QTest::newRow("other window takes no input") << "click other" << 99;
}

// A second window with a button stands behind the dialog, and a timer ticks meanwhile. Each row
// does one thing inside the modal loop, then the result, the hidden dialog and the untouched
// window are checked.
void TestFormsWindow::showModal()
{
    QFETCH(QString, action);
    QFETCH(int, result);
    TForm Other;
    Other.resize(500, 400);
    auto *OtherButton = new QPushButton(QStringLiteral("other"), &Other);
    OtherButton->setGeometry(10, 10, 200, 100);
    int OtherClicks = 0;
    connect(OtherButton, &QPushButton::clicked, this, [&] { ++OtherClicks; });
    Other.Loaded();
    // In the corner the button stays clear of the centred dialog, so that the click aimed at it
    // can reach the window below.
    Other.SetLeft(0);
    Other.SetTop(0);
    Other.SetVisible(true);
    WaitShown(Other);

    TestDialog Dlg;
    Dlg.Loaded();
    int Ticks = 0;
    QTimer Page; // stands for the pages that keep running meanwhile
    connect(&Page, &QTimer::timeout, this, [&] { ++Ticks; });
    // No event loop runs between this line and the modal one, so ticks seen in the action were
    // delivered while the dialog was up.
    Page.start(10);
    int TicksWhileShown = 0;

    const TModalResult R = RunModal(Dlg, [&] {
        QVERIFY(QApplication::activeModalWidget() == &Dlg);
        TicksWhileShown = Ticks;
        auto Key = [](QWidget *W, int K, Qt::KeyboardModifiers M = Qt::NoModifier) {
            // The focus goes to the widget first, so that the form's handling of Enter and Esc
            // sees the same focus as with a user typing there.
            W->setFocus();
            QTest::keyClick(W, Qt::Key(K), M);
        };
        // The click lands near the middle of the 105x25 button, in screen coordinates as xdotool
        // needs them.
        if (action == "click ok")
            Xdotool({"mousemove", "--sync", QString::number(Dlg.Ok->mapToGlobal(QPoint(50, 12)).x()),
                     QString::number(Dlg.Ok->mapToGlobal(QPoint(50, 12)).y()), "click", "1"});
        else if (action == "enter")
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        else if (action == "enter in edit")
            Key(Dlg.Edit, Qt::Key_Return);
        else if (action == "enter in check")
            Key(Dlg.Check, Qt::Key_Enter, Qt::KeypadModifier);
        else if (action == "enter on cancel")
            Key(Dlg.Cancel, Qt::Key_Return);
        else if (action == "space on cancel")
            Key(Dlg.Cancel, Qt::Key_Space);
        else if (action == "esc in edit")
            Key(Dlg.Edit, Qt::Key_Escape);
        else if (action == "shift esc")
            Key(Dlg.Edit, Qt::Key_Escape, Qt::ShiftModifier);
        else if (action == "ctrl enter in edit")
            Key(Dlg.Edit, Qt::Key_Return, Qt::ControlModifier);
        else if (action == "click custom")
            Key(Dlg.Custom, Qt::Key_Space);
        else if (action == "wm close")
            X11Probe::RequestClose(Dlg.winId());
        else if (action == "alt f4")
            Xdotool({"key", "alt+F4"});
        else if (action == "click other") {
            const QPoint P = OtherButton->mapToGlobal(QPoint(5, 5));
            // Only where the dialog does not cover it.
            QVERIFY(!QRect(Dlg.Left(), Dlg.Top(), Dlg.Width(), Dlg.Height()).contains(P));
            Xdotool({"mousemove", "--sync", QString::number(P.x()), QString::number(P.y()), "click", "1"});
        }
    });
    QCOMPARE(R, TModalResult(result));
    // The result must still be readable on the form after ShowModal has returned it.
    QCOMPARE(Dlg.ModalResult(), TModalResult(result));
    // Hidden, not destroyed; the other window takes input again.
    QVERIFY(!Dlg.isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!X11Probe::IsMapped(Dlg.winId()), Long);
    QVERIFY(TicksWhileShown > 0);
    // The click on the other window must not arrive late either; it is counted after the dialog
    // has gone.
    QCOMPARE(OtherClicks, 0);
    QCOMPARE(Dlg.CustomClicks, action == "click custom" ? 1 : 0);
    QVERIFY(Other.isVisible());
}

void TestFormsWindow::dialogFrame_data()
{
    QTest::addColumn<QString>("border");
    QTest::addColumn<QStringList>("allowed");
    QTest::addColumn<QStringList>("refused");
    // RESIZE is listed with the boxes: the fixed dialog must refuse it together with them, while
    // bsSingle is expected to allow all four.
    const QStringList Boxes{"MINIMIZE", "MAXIMIZE_HORZ", "MAXIMIZE_VERT", "RESIZE"};
    QTest::newRow("dialog: close box only, fixed size") << "bsDialog" << QStringList{"MOVE", "CLOSE"} << Boxes;
    QTest::newRow("single: all boxes") << "bsSingle" << (QStringList{"MOVE", "CLOSE"} + Boxes) << QStringList();
}

// What openbox makes of a modal form's frame: the actions it allows, the modal state kept, and a
// request to maximise (as from the title bar or a pager) honoured only for a resizable frame.
void TestFormsWindow::dialogFrame()
{
    QFETCH(QString, border);
    QFETCH(QStringList, allowed);
    QFETCH(QStringList, refused);
    TestDialog Dlg;
    Dlg.setProperty("BorderStyle", border);
    Dlg.Loaded();
    // Taken from the row's own list, so a new row chooses its branch of the maximise check by
    // itself.
    const bool Resizable = allowed.contains(QLatin1String("RESIZE"));
    // A check that fails in the lambda leaves only the lambda. The flag is set at its end and
    // shows that all of it has run.
    bool Checked = false;
    RunModal(Dlg, [&] {
        const WId W = Dlg.winId();
        QTRY_VERIFY_WITH_TIMEOUT(X11Probe::AllowedActions(W).contains(QLatin1String("CLOSE")), Long);
        Settle(300); // openbox answers the hints written after mapping a little later
        const QStringList Actions = X11Probe::AllowedActions(W);
        for (const QString &Want : std::as_const(allowed))
            QVERIFY2(Actions.contains(Want), qPrintable(Want));
        for (const QString &Not : std::as_const(refused))
            QVERIFY2(!Actions.contains(Not), qPrintable(Not));
        QVERIFY(X11Probe::NetWmState(W).contains(QLatin1String("_NET_WM_STATE_MODAL")));
        if (border == QLatin1String("bsDialog")) // other window managers still see a dialog
            QVERIFY(X11Probe::WindowType(W).contains(QLatin1String("_NET_WM_WINDOW_TYPE_DIALOG")));
        const QRect Outer = X11Probe::OuterRect(W);
        X11Probe::RequestMaximized(W, true);
        if (Resizable) {
            QTRY_VERIFY_WITH_TIMEOUT(Maximized(W), Long);
        } else {
            // A refused request sends no answer, so the test waits a fixed time and then looks for
            // the unchanged state and place.
            Settle(500);
            QVERIFY(!Maximized(W));
            QCOMPARE(X11Probe::OuterRect(W), Outer);
        }
        Checked = true;
        Dlg.SetModalResult(mrOk);
    });
    QVERIFY(Checked);
}

void TestFormsWindow::desktopCentreAndFocus_data()
{
    QTest::addColumn<QSize>("client");
    QTest::newRow("settings dialog") << QSize(471, 365);
    // Odd sizes show the rounding: the desktop and the window are halved separately, so a width of
    // 301 counts as 150, not 150.5.
    QTest::newRow("odd sizes") << QSize(301, 199);
    QTest::newRow("wider than the desktop: kept on it") << QSize(1500, 300);
}

// Shows one dialog twice. The first time it must be centred with the focus on OK; the second time
// it must come back where it was moved to, with the focus where it was left.
void TestFormsWindow::desktopCentreAndFocus()
{
    QFETCH(QSize, client);
    TestDialog Dlg;
    Dlg.resize(client);
    Dlg.Loaded();
    QRect Desktop;
    // The desktop is the rectangle around all screens, not the primary screen alone.
    for (QScreen *S : QGuiApplication::screens())
        Desktop = Desktop.united(S->geometry());
    const int W = Dlg.Width(), H = Dlg.Height();
    // The centre is held at the desktop's left and top edges. With a desktop 1280 wide from x = 0
    // and W = 1500, 640 - 750 = -110 becomes 0.
    const QPoint Centre(qMax(Desktop.left(), Desktop.left() + Desktop.width() / 2 - W / 2),
                        qMax(Desktop.top(), Desktop.top() + Desktop.height() / 2 - H / 2));

    // openbox keeps a window wider than the screen at its left edge.
    const int MoveX = W > Desktop.width() ? 0 : 30;
    QWidget *FirstFocus = nullptr;
    QRect FirstOuter;
    RunModal(Dlg, [&] {
        FirstFocus = QApplication::focusWidget();
        FirstOuter = X11Probe::OuterRect(Dlg.winId());
        // The operator moves it and works in the edit box, then cancels.
        Dlg.SetLeft(MoveX);
        Dlg.SetTop(40);
        Dlg.Edit->setFocus();
        // The delay gives the window manager time to carry out the move before the dialog closes.
        // It must stay below the 1500 ms after which RunModal ends the dialog with 99.
        QTimer::singleShot(500, &Dlg, [&] { QTest::keyClick(Dlg.Edit, Qt::Key_Escape); });
    });
    QCOMPARE(FirstOuter, QRect(Centre, QSize(W, H)));
    QCOMPARE(FirstFocus, Dlg.Ok);

    QWidget *SecondFocus = nullptr;
    QRect SecondOuter;
    RunModal(Dlg, [&] {
        SecondFocus = QApplication::focusWidget();
        SecondOuter = X11Probe::OuterRect(Dlg.winId());
        Dlg.SetModalResult(mrOk);
    });
    // Neither the centring nor the first focus is applied again at the second showing.
    QCOMPARE(SecondFocus, Dlg.Edit);
    QCOMPARE(SecondOuter, QRect(MoveX, 40, W, H));
}

namespace {

enum ThrowKind { Own, Std, Nested, NestedEmptyInner, Unknown, Abort };

// Throws for each kind, so it never returns. The nested kinds throw inside a try block and wrap
// what they catch, which gives an outer exception carrying an inner one.
[[noreturn]] void Raise(int Kind, const QString &Msg)
{
    switch (Kind) {
    case Own:
        throw Exception(Msg);
    case Std:
        throw std::runtime_error(Msg.toStdString());
    case Nested:
        try {
            throw EConvertError(Msg);
        } catch (...) {
            std::throw_with_nested(Exception(QStringLiteral("outer")));
        }
    // The inner exception has no text, so the row expects the box to fall back on the outer
    // message.
    case NestedEmptyInner:
        try {
            throw Exception(QString());
        } catch (...) {
            std::throw_with_nested(Exception(Msg));
        }
    case Abort:
        throw EAbort(Msg);
    // An int has no common base with the other exceptions and carries no message; only a catch-all
    // handler can stop it.
    default:
        throw 42;
    }
}

} // namespace

void TestFormsWindow::handleException_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown"); // empty with no box expected: see "box"
    QTest::addColumn<bool>("box");
    QTest::newRow("full stop added") << int(Own) << "Unable to write to /x/cli.ini" << "Unable to write to /x/cli.ini." << true;
    QTest::newRow("ends with full stop") << int(Own) << "Done." << "Done." << true;
    // A full stop is added when the last character lies above it in the character order. The
    // question mark (0x3F) is above the full stop (0x2E) and gets one; the comma (0x2C) is below
    // and does not.
    QTest::newRow("question mark lies above") << int(Own) << "Why?" << "Why?." << true;
    QTest::newRow("comma lies below") << int(Own) << "a," << "a," << true;
    QTest::newRow("Cyrillic") << int(Own) << "Ошибка" << "Ошибка." << true;
    QTest::newRow("empty message") << int(Own) << "" << "" << true;
    QTest::newRow("standard exception") << int(Std) << "std failure" << "std failure." << true;
    QTest::newRow("nested: innermost") << int(Nested) << "inner" << "inner." << true;
    QTest::newRow("nested: innermost without message") << int(NestedEmptyInner) << "outer" << "outer." << true;
    QTest::newRow("unknown") << int(Unknown) << "" << "Unknown exception." << true;
    // No box at all, unlike the empty message above, which still brings up a box without text.
    QTest::newRow("EAbort: nothing") << int(Abort) << "silent" << "" << false;
}

// SafeCall does not return while the error box is open. The box is therefore read and closed by a
// timer that runs in the box's own event loop.
void TestFormsWindow::handleException()
{
    QFETCH(int, kind);
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QFETCH(bool, box);
    QString Text, BoxTitle, Copied;
    int Buttons = -1;
    QMessageBox::Icon Icon = QMessageBox::NoIcon;
    int Boxes = 0;
    QTimer Poll;
    connect(&Poll, &QTimer::timeout, this, [&] {
        auto *B = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!B || !B->isVisible())
            return;
        // Counted at each pass that finds a box, so a second box for one exception would fail the
        // test.
        ++Boxes;
        Text = B->text();
        BoxTitle = B->windowTitle();
        Icon = B->icon();
        Buttons = B->buttons().size();
        // Emptied first, so that whatever is found afterwards was put there by the box's Ctrl+C.
        QGuiApplication::clipboard()->clear();
        QTest::keyClick(B, Qt::Key_C, Qt::ControlModifier);
        Copied = QGuiApplication::clipboard()->text();
        // Closing the box lets SafeCall return; without it the test would wait for a user.
        B->button(QMessageBox::Ok)->click();
    });
    Poll.start(20);
    bool After = false;
    // Getting past this call is a check in itself: an exception that was let through would leave
    // the test here.
    SafeCall(nullptr, [&] { Raise(kind, message); });
    After = true;
    QVERIFY(After);
    QCOMPARE(Boxes, box ? 1 : 0);
    if (box) {
        QCOMPARE(Text, shown);
        QCOMPARE(BoxTitle, Application->Title());
        QCOMPARE(Icon, QMessageBox::Critical);
        QCOMPARE(Buttons, 1);
        // Ctrl+C copies the box's text, as the other boxes of the program do.
        QVERIFY2(Copied.contains(BoxTitle + QLatin1Char('\n')) && Copied.contains(shown), qPrintable(Copied));
    }
}

// The title is the file name up to its first dot, with the first character kept and the rest
// lowered. QXClient gives Qxclient.
void TestFormsWindow::title_data()
{
    QTest::addColumn<QString>("exe");
    QTest::addColumn<QString>("title");
    QTest::newRow("plain") << "/opt/qx/qxclient" << "qxclient";
    QTest::newRow("first kept, rest lowered") << "/opt/qx/QXClient" << "Qxclient";
    QTest::newRow("cut at first dot") << "/opt/qx/My.App.exe" << "My";
    // The folder has to go before the cut; cutting the whole path at its first dot would lose the
    // file name.
    QTest::newRow("dot in the folder only") << "/opt/q.x/Client" << "Client";
    // The first dot is the first character, so nothing remains in front of it.
    QTest::newRow("leading dot") << "/opt/.hidden" << "";
    QTest::newRow("one letter") << "/opt/Z" << "Z";
    QTest::newRow("Cyrillic") << "/opt/КЛИЕНТ.bin" << "Клиент";
}

void TestFormsWindow::title()
{
    QFETCH(QString, exe);
    QFETCH(QString, title);
    QCOMPARE(TApplication::TitleOf(exe), title);
    QCOMPARE(Application->Title(), QStringLiteral("forms_window"));
}

namespace {

// The child process's part: a main form closed by the window manager ends Run.
int ChildMain(int argc, char **argv)
{
    InitCommandLine(argc, argv);
    Application->Initialize();
    QTextStream Out(stdout);
    // The parent reads this line to make sure that the child really ran on X.
    Out << "platform " << QGuiApplication::platformName() << Qt::endl;
    TForm *Main = nullptr;
    Application->CreateForm(Main);
    QTimer Poll;
    QObject::connect(&Poll, &QTimer::timeout, [&] {
        // The request is sent only when the window is on the screen, since the window manager can
        // close only a window it manages.
        if (Main && Main->windowHandle()->isExposed() && X11Probe::IsMapped(Main->winId())) {
            Poll.stop();
            X11Probe::RequestClose(Main->winId());
        }
    });
    Poll.start(50);
    Application->Run();
    // Reached only if Run returns. The number of forms left is printed for the parent, which
    // expects 0.
    Out << "run returned " << Application->Forms().size() << Qt::endl;
    return 0;
}

} // namespace

// Ending Run ends the application, so this is tried in a process of its own: the test starts its
// own executable again and judges it by exit code and output.
void TestFormsWindow::mainFormClosedByWindowManager()
{
    QProcess P;
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    // main looks for this variable and then runs ChildMain in place of the tests.
    Env.insert(QStringLiteral("QX_FORMS_CHILD"), QStringLiteral("1"));
    // The child must choose its platform itself, and the output is checked for xcb; a platform set
    // for the test run would decide it instead.
    Env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    P.setProcessEnvironment(Env);
    P.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(P.waitForFinished(60000));
    const QString Out = QString::fromUtf8(P.readAllStandardOutput());
    QCOMPARE(P.exitCode(), 0);
    QVERIFY2(Out.contains(QLatin1String("platform xcb")), qPrintable(Out));
    QVERIFY2(Out.contains(QLatin1String("run returned 0")), qPrintable(Out));
}

namespace {

// Writes its creation and destruction to a log shared by all forms of this kind, so that their
// order can be compared as one list.
struct CreatedForm : TForm {
    static QStringList Log;
    QString Name;
    bool Throws = false;
    explicit CreatedForm(const QString &N = QString()) : Name(N)
    {
        resize(300, 200);
        // The handler records that the native window exists but is not yet shown. The bool values
        // appear as 1 and 0, which is what the expected log lines contain.
        OnCreate = [this](QObject *Sender) {
            Log << QStringLiteral("%1 created=%2 visible=%3 sender=%4")
                       .arg(Name)
                       .arg(testAttribute(Qt::WA_WState_Created))
                       .arg(isVisible())
                       .arg(Sender == this);
            // Thrown between the two log entries, so a failing form has its first line but no
            // "handler ended".
            if (Throws)
                throw Exception(QStringLiteral("Creation of %1 failed").arg(Name));
            Log << Name + QStringLiteral(" handler ended");
        };
    }
    ~CreatedForm() override { Log << Name + QStringLiteral(" destroyed"); }
};
QStringList CreatedForm::Log;

struct MainF : CreatedForm {
    MainF() : CreatedForm(QStringLiteral("main")) {}
};
struct DialogF : CreatedForm {
    DialogF() : CreatedForm(QStringLiteral("dialog")) {}
};
struct FailingF : CreatedForm {
    // Set after the base constructor has installed the handler, which is in time because the
    // handler reads the flag only when it is called.
    FailingF() : CreatedForm(QStringLiteral("failing")) { Throws = true; }
};

} // namespace

// Creates three forms, one of which fails in its handler, then runs the application and ends it
// while a dialog is open. The log shows the order on both sides.
void TestFormsWindow::createFormAndApplicationEnd()
{
    QStringList Boxes;
    QTimer BoxPoll;
    connect(&BoxPoll, &QTimer::timeout, this, [&] {
        if (auto *B = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()); B && B->isVisible()) {
            Boxes << B->text();
            B->button(QMessageBox::Ok)->click();
        }
    });
    // Must be running before the forms are created: the failing one brings up an error box that
    // blocks CreateForm until it is closed.
    BoxPoll.start(20);

    MainF *Main = nullptr;
    DialogF *Dialog = nullptr;
    FailingF *Failing = nullptr;
    Application->CreateForm(Main);
    Application->CreateForm(Dialog);
    Application->CreateForm(Failing);
    QCOMPARE(Application->MainForm(), Main);
    // A form whose handler threw is kept: the pointer is set and the form is counted with the
    // others.
    QVERIFY(Failing);
    QCOMPARE(Application->Forms().size(), 3);
    QCOMPARE(Boxes, QStringList{QStringLiteral("Creation of failing failed.")});
    QCOMPARE(CreatedForm::Log, (QStringList{"main created=1 visible=0 sender=1", "main handler ended",
                                            "dialog created=1 visible=0 sender=1", "dialog handler ended",
                                            "failing created=1 visible=0 sender=1"}));
    // Emptied so that the last comparison sees only what happens from here on.
    CreatedForm::Log.clear();

    // Run shows the main form; the application ends while the dialog is shown modally.
    TModalResult R = mrNone;
    QTimer Start;
    connect(&Start, &QTimer::timeout, this, [&] {
        if (!Main->windowHandle()->isExposed())
            return;
        Start.stop();
        // ShowModal blocks, so it is called from an event of its own and not from within the
        // handler of the Start timer.
        QTimer::singleShot(0, this, [&] { R = Dialog->ShowModal(); });
    });
    Start.start(50);
    QTimer End;
    connect(&End, &QTimer::timeout, this, [&] {
        // This timer fires inside the dialog's modal loop, which is itself nested in Run, so
        // Terminate has to end both.
        if (!Dialog->isVisible() || !X11Probe::IsMapped(Dialog->winId()))
            return;
        End.stop();
        Application->Terminate();
    });
    End.start(50);
    Application->Run();
    // The dialog had no result of its own; ending the application closes it as cancelled.
    QTRY_COMPARE_WITH_TIMEOUT(R, TModalResult(mrCancel), Long);
    QVERIFY(Application->Terminated());
    // Destroyed in the reverse order of creation, the main form last. Main, Dialog and Failing
    // point to destroyed forms from here on.
    QCOMPARE(CreatedForm::Log, (QStringList{"failing destroyed", "dialog destroyed", "main destroyed"}));
    QVERIFY(Application->Forms().isEmpty());
    QVERIFY(!Application->MainForm());
}

int main(int argc, char **argv)
{
    // Decided before the QApplication of the tests is made, as the child sets up its own
    // application. Only the variable's presence counts, not its value.
    if (qEnvironmentVariableIsSet("QX_FORMS_CHILD"))
        return ChildMain(argc, argv);
    QApplication App(argc, argv);
    TestFormsWindow T;
    return QTest::qExec(&T, argc, argv);
}

#include "tst_forms_window.moc"
