// Helpers of the client suites.
#pragma once

#include "client/qxclient.h"
#include "platform/rtl/sysutils.h"

#include <QByteArray>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

namespace qxt {

// Folder of the running suite (where the program looks for cli.ini), with its trailing "/".
QString SuiteDir();
QString IniPath();
void WriteIni(const QByteArray &Content);
void RemoveIni();
QByteArray ReadIni();
// The keys of one section, in file order, as "key=value".
QStringList SectionLines(const QByteArray &Ini, const QString &Section);

// Shared settings back to their state at program start.
void ResetSharedSettings();
// The four windows created as at start-up, and destroyed again (last created first).
void CreateForms();
void DestroyForms();
// A paint of the window's own, as the window system sends it when the window is uncovered
// (the page covers the whole client area, so an uncovering may reach only the browser).
void PaintForm(QWidget *Form);
// The end of every in-process case: writes allowed again where the case refused them, the
// windows destroyed, no cli.ini left for the next case.
void EndCase();
// Shows the main window as TApplication::Run does and waits until it is mapped.
bool ShowMainForm(int TimeoutMs = 20000);

// Output of a command, trimmed ("" when it fails).
QString Run(const QString &Program, const QStringList &Args, int TimeoutMs = 20000);
// Frame extents left, right, top, bottom that the window manager reports for a window.
QList<int> FrameExtents(WId Id);
// _NET_WM_STATE atoms of a window, e.g. "_NET_WM_STATE_MAXIMIZED_VERT".
QStringList NetWmState(WId Id);
// The frame window of a client window (the window manager's parent of it), or Id itself.
WId FrameWindow(WId Id);
// Top-level windows in stacking order (bottom first), from _NET_CLIENT_LIST_STACKING.
QList<WId> StackingOrder();
WId ActiveWindow();

// Immutable flag, so that even root cannot write the file or folder.
bool SetImmutable(const QString &Path, bool On);

// A copy of qxclient (hard links where possible) in a folder of its own, with its own cli.ini.
class ClientCopy {
public:
    // Exe: the executable to copy (default: build/bin/qxclient); Module: the runtime module
    // to place beside it (default: build/bin/libqxweb.so; empty: none).
    explicit ClientCopy(const QString &Exe = QString(), const QString &Module = QStringLiteral("<default>"));
    ~ClientCopy();
    bool IsValid() const { return FValid; }
    QString Dir() const { return FDir.path() + QLatin1Char('/'); }
    QString ExePath() const { return FExe; }
    void WriteIni(const QByteArray &Content);
    QByteArray ReadIni() const;
    bool HasIni() const;
    QProcess &Process() { return FProc; }
    void Start();
    // Waits for the end; -1 when it did not end in time (then it is killed).
    int WaitExit(int TimeoutMs = 60000);

private:
    QTemporaryDir FDir;
    QString FExe;
    QProcess FProc;
    bool FValid = false;
};

// Waits for a top-level window whose title is exactly Title (of any process); 0 on timeout.
WId WaitWindowByTitle(const QString &Title, int TimeoutMs = 30000);
// Text of a message box: Ctrl+C on the box, then the clipboard.
QString MessageBoxText(WId Box, int TimeoutMs = 20000);
// A click through the X server at the middle of a widget, as the operator's.
void RealClick(QWidget *W);
// Presses a key (xdotool name) in a window.
void SendKey(WId Window, const QString &Key);
// Children, grandchildren, ... of a process.
QList<qint64> Descendants(qint64 Pid);

} // namespace qxt

// The suite's entry does what qxclient's does before the tests: the runtime first (the suite's
// executable also serves as its sub-process and ends there), then the application object and
// the style.
#define QX_CLIENT_TEST_MAIN(TestObject)                                                                      \
    int main(int argc, char **argv)                                                                          \
    {                                                                                                        \
        InitCommandLine(argc, argv);                                                                         \
        try {                                                                                                \
            if (!StartRuntimeAndApplication()) {                                                             \
                ShutdownClient();                                                                            \
                return 0;                                                                                    \
            }                                                                                                \
        } catch (...) {                                                                                      \
            qCritical("%s", qPrintable(ApplicationErrorText(std::current_exception())));                     \
            return 1;                                                                                        \
        }                                                                                                    \
        int Rc;                                                                                              \
        {                                                                                                    \
            TestObject Tc;                                                                                   \
            Rc = QTest::qExec(&Tc, argc, argv);                                                              \
        }                                                                                                    \
        ShutdownClient();                                                                                    \
        return Rc;                                                                                           \
    }
