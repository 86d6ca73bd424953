// The windowing layer on a real X server with a real window manager (openbox): frames changed
// in place, window states, outer geometry, showing and closing, stacking, modal showing, the
// default error box.
#include "platform/forms/forms.h"
#include "platform/rtl/sysutils.h"
#include "x11probe.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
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

const int Long = 10000;

// A form whose paint handler applies the main window's frame rule.
class RuleForm : public TForm {
public:
    bool Armed = false;
    bool FullScreen = false;
    int Paints = 0;
    QWidget *Child = nullptr;

    explicit RuleForm(const char *Border = "bsNone", const char *State = "wsMaximized")
    {
        setProperty("BorderStyle", Border);
        setProperty("WindowState", State);
        resize(400, 300);
        Child = new QLabel(QStringLiteral("child"), this);
        Child->setObjectName(QStringLiteral("child"));
        Child->setProperty("Align", "alClient");
        OnPaint = [this](QObject *) {
            ++Paints;
            if (!Armed)
                return;
            if (FullScreen) {
                SetBorderStyle(bsNone);
                SetWindowState(wsMaximized);
            } else {
                SetBorderStyle(bsSingle);
            }
        };
    }
};

bool Maximized(WId W)
{
    const QStringList S = X11Probe::NetWmState(W);
    return S.contains(QLatin1String("_NET_WM_STATE_MAXIMIZED_VERT")) && S.contains(QLatin1String("_NET_WM_STATE_MAXIMIZED_HORZ"));
}

bool Hidden(WId W)
{
    return X11Probe::NetWmState(W).contains(QLatin1String("_NET_WM_STATE_HIDDEN"));
}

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

int PaintsOver(RuleForm &F, int Ms = 1000)
{
    const int Before = F.Paints;
    QTest::qWait(Ms);
    return F.Paints - Before;
}

void WaitShown(TForm &F)
{
    QTRY_VERIFY_WITH_TIMEOUT(F.windowHandle() && F.windowHandle()->isExposed(), Long);
    QTRY_VERIFY_WITH_TIMEOUT(X11Probe::IsMapped(F.winId()) && X11Probe::FrameExtents(F.winId()).left() >= 0, Long);
}

void Xdotool(const QStringList &Args)
{
    QProcess P;
    P.start(QStringLiteral("xdotool"), Args);
    QVERIFY(P.waitForFinished(Long));
}

QRect OuterOf(const TForm &F)
{
    return QRect(F.Left(), F.Top(), F.Width(), F.Height());
}

} // namespace

class TestFormsWindow : public QObject {
    Q_OBJECT

private slots:
    void frameTable_data();
    void frameTable();
    void windowedStart();
    void fullScreenAgainstTheWindowManager();
};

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

void TestFormsWindow::frameTable()
{
    QFETCH(QString, border);
    QFETCH(bool, maximized);
    QFETCH(bool, fullScreen);
    QFETCH(bool, borderAfter);
    QFETCH(bool, maximizedAfter);

    RuleForm F(border.toLatin1().constData(), maximized ? "wsMaximized" : "wsNormal");
    F.Loaded();
    const WId Id = F.winId();
    QPointer<QWidget> Child = F.Child;
    F.SetVisible(true);
    WaitShown(F);
    QTRY_COMPARE_WITH_TIMEOUT(Maximized(Id), maximized, Long);
    QTRY_COMPARE_WITH_TIMEOUT(Bordered(Id), border == QLatin1String("bsSingle"), Long);
    Settle(300);
    const QRect OuterBefore = X11Probe::OuterRect(Id);

    F.FullScreen = fullScreen;
    F.Armed = true;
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
    QVERIFY2(PaintsOver(F) <= 2, "paints do not settle");
    QCOMPARE(F.BorderStyle(), borderAfter ? bsSingle : bsNone);
    QCOMPARE(Maximized(Id), maximizedAfter);
}

void TestFormsWindow::windowedStart()
{
    RuleForm F("bsNone", "wsMaximized");
    F.Armed = true;
    F.FullScreen = false;
    F.Loaded();
    const WId Id = F.winId();
    QCOMPARE(F.BorderStyle(), bsNone);
    QCOMPARE(F.WindowState(), wsMaximized);
    F.SetVisible(true);
    QTRY_VERIFY_WITH_TIMEOUT(F.Paints > 0, Long);
    QTRY_VERIFY_WITH_TIMEOUT(Bordered(Id), Long);
    QTRY_VERIFY_WITH_TIMEOUT(Maximized(Id), Long);
    const QStringList Types = X11Probe::WindowType(Id);
    QVERIFY2(Types.contains(QLatin1String("_NET_WM_WINDOW_TYPE_NORMAL")), qPrintable(Types.join(' ')));
    QCOMPARE(F.winId(), Id);
    QCOMPARE(F.WindowState(), wsMaximized);
    QVERIFY2(PaintsOver(F) <= 2, "paints do not settle");
    QVERIFY(Bordered(Id));
    QVERIFY(Maximized(Id));
}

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
    QTRY_VERIFY_WITH_TIMEOUT(F.Paints > 0 && !Maximized(Id) || F.WindowState() == wsNormal, Long);
    QTRY_VERIFY_WITH_TIMEOUT(Maximized(Id), Long);
    QCOMPARE(F.WindowState(), wsMaximized);
    QVERIFY(!Bordered(Id));

    // Minimised: stays so, no paint handler meanwhile.
    X11Probe::RequestIconic(Id);
    QTRY_VERIFY_WITH_TIMEOUT(Hidden(Id), Long);
    QTRY_COMPARE_WITH_TIMEOUT(F.WindowState(), wsMinimized, Long);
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

QTEST_MAIN(TestFormsWindow)
#include "tst_forms_window.moc"
