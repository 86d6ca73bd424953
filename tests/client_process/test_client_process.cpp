// qxclient as the operator starts it: a copy in a folder of its own with its own cli.ini.
#include "client_support/clienttest.h"
#include "support/pageserver.h"

#include <QFileInfo>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

using namespace qxt;

// Runs the built client as a separate process and judges it from outside, through its windows,
// exit code, cli.ini and the requests it sends to a loopback server. A case makes a ClientCopy,
// writes cli.ini if it needs one, starts the copy, waits for a window or a painted page, then acts
// on it with synthetic clicks and keys. The free functions read /proc and call xdotool, since the
// test has no access to the client's widgets. The one PageServer is shared by the cases and
// cleared before each.
static QString ExeOf(qint64 Pid)
{
    return QFileInfo(QStringLiteral("/proc/%1/exe").arg(Pid)).symLinkTarget();
}

// xdotool prints one decimal window id per line; no output gives an empty list, which callers read
// as "shows no window".
static QList<WId> VisibleWindowsOf(qint64 Pid)
{
    QList<WId> L;
    const QString Out = Run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                      QStringLiteral("--pid"), QString::number(Pid)});
    for (const QString &S : Out.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        L << WId(S.toULongLong());
    return L;
}

// X and Y count from the window's top-left corner. The real pointer is moved and pressed, so the
// click lands on whatever lies on top at that spot.
static void ClickAt(WId Window, int X, int Y)
{
    QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("--window"), QString::number(Window),
                                                QString::number(X), QString::number(Y), QStringLiteral("click"), QStringLiteral("1")});
}

// With --shell the output is KEY=value lines; "WIDTH=1024" gives 1024 after the six characters of
// the key are cut. Without such a line the result is 0, which the width check in
// closeButtonEndsWithZero turns into a failure.
static int WindowWidth(WId Window)
{
    const QString Out = Run(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), QString::number(Window)});
    for (const QString &L : Out.split(QLatin1Char('\n')))
        if (L.startsWith(QLatin1String("WIDTH=")))
            return L.mid(6).toInt();
    return 0;
}

class TestClientProcess : public QObject {
    Q_OBJECT
    PageServer Server;

    // Extra comes straight after the "main" keys, so plain key lines in it belong to that section.
    // The port is known only once the server has started, hence a method and not a constant.
    QByteArray Ini(const QByteArray &Extra = QByteArray()) const
    {
        return "[main]\nFull_screen=1\nAddr_cli=http://127.0.0.1\nPort_cli=" + QByteArray::number(Server.port()) + "\n" + Extra;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(Server.start());
        Server.route("/", PageResponse{200, "text/html; charset=utf-8", PageServer::page("main")});
        Server.route("/w1.html", PageResponse{200, "text/html; charset=utf-8", PageServer::page("w1")});
    }
    // Without this, a /painted request left from the previous case would end a waitFor at once,
    // before the new client had drawn anything.
    void init() { Server.clear(); }

    // "X" ends the program and the auxiliary window with it: exit code 0, nothing written. The
    // runtime's sub-processes are this same executable and show no window.
    void closeButtonEndsWithZero()
    {
        ClientCopy C;
        QVERIFY(C.IsValid());
        const QByteArray Content = Ini("Use_Window1=1\npagewin1=w1.html\n");
        C.WriteIni(Content);
        C.Start();
        // Both pages must be painted before the close, so that the auxiliary window and the
        // sub-processes really exist when the program ends.
        QVERIFY(Server.waitFor("/painted?main", 60000));
        QVERIFY(Server.waitFor("/painted?w1", 60000));
        const WId Main = WaitWindowByTitle(QStringLiteral("quorvenix клиент"));
        QVERIFY(Main);

        const QList<qint64> Kids = Descendants(C.Process().processId());
        QVERIFY(!Kids.isEmpty());
        for (qint64 K : Kids) {
            // The link target is empty once the process is gone, and such a child is passed over.
            const QString Exe = ExeOf(K);
            if (!Exe.isEmpty()) // a child may have ended meanwhile
                QCOMPARE(Exe, C.ExePath());
            QVERIFY(VisibleWindowsOf(K).isEmpty());
        }

        const int W = WindowWidth(Main);
        QVERIFY(W > 734);
        // With a width of 1024 the 22-pixel button covers 1001 to 1022, and the click goes to
        // 1012, clear of the two pixels it shares with its left neighbour.
        ClickAt(Main, W - 12, 12); // "X", 1 pixel inside the right edge
        QCOMPARE(C.WaitExit(), 0);
        // Compared byte for byte: closing must not save settings or even reformat the file.
        QCOMPARE(C.ReadIni(), Content);
    }

    void startupErrors_data()
    {
        QTest::addColumn<QString>("module"); // "": none beside the executable
        QTest::addColumn<QString>("className");
        QTest::addColumn<QString>("messageLine");
        // The number after "Code: " is left out of the expected text.
        QTest::newRow("module absent") << QString() << "EOSError" << "System Error.  Code: ";
        QTest::newRow("entry point missing") << QStringLiteral(QX_FAKE_MODULE) << "ECefException"
                                             << "Invalid CEF Library version.";
    }
    void startupErrors()
    {
        QFETCH(QString, module);
        QFETCH(QString, className);
        QFETCH(QString, messageLine);
        ClientCopy C(QString(), module);
        QVERIFY(C.IsValid());
        C.Start();
        const WId Box = WaitWindowByTitle(QStringLiteral("Application Error"));
        QVERIFY(Box);
        const QString Text = MessageBoxText(Box);
        // The address differs from run to run, so the pattern asks for at least eight upper-case
        // hexadecimal digits followed by a literal full stop.
        QRegularExpression Head(QStringLiteral("Exception %1 in module qxclient at [0-9A-F]{8,}\\.").arg(className));
        QVERIFY2(Head.match(Text).hasMatch(), qPrintable(Text));
        QVERIFY2(Text.contains(messageLine), qPrintable(Text));
        // The message line carries one full stop, not two.
        QVERIFY2(!Text.contains(QStringLiteral("..")), qPrintable(Text));
        SendKey(Box, QStringLiteral("Return"));
        QCOMPARE(C.WaitExit(), 1);
        // No window but the box, cli.ini never touched.
        QVERIFY(!C.HasIni());
        // No request at all shows that the start stopped before the main page was loaded.
        QVERIFY(Server.requests().isEmpty());
    }

    // Without the style the program says so and runs on in the standard look.
    void styleAbsent()
    {
        ClientCopy C(QStringLiteral(QX_NOSTYLE_EXE));
        QVERIFY(C.IsValid());
        C.WriteIni(Ini());
        C.Start();
        QTRY_VERIFY_WITH_TIMEOUT(!(VisibleWindowsOf(C.Process().processId()).isEmpty()), 60000);
        // At this moment the dialog is the one window expected, so the first id is taken; the next
        // check confirms that the main window is not there yet.
        const WId Dialog = VisibleWindowsOf(C.Process().processId()).first();
        // The main window comes only after the dialog.
        QVERIFY(WaitWindowByTitle(QStringLiteral("quorvenix клиент"), 2000) == 0);
        const QString Text = MessageBoxText(Dialog, 3000);
        QVERIFY2(Text.contains(QStringLiteral("Style 'Silver' not found")), qPrintable(Text));
        QVERIFY2(Text.contains(QStringLiteral("Close")), qPrintable(Text));
        // Return presses the dialog's button, and the main window appears after that.
        SendKey(Dialog, QStringLiteral("Return"));
        const WId Main = WaitWindowByTitle(QStringLiteral("quorvenix клиент"));
        QVERIFY(Main);
        QVERIFY(Server.waitFor("/painted?main", 60000));
        ClickAt(Main, WindowWidth(Main) - 12, 12);
        QCOMPARE(C.WaitExit(), 0);
    }

    // Run as a plain user, the runtime keeps Chromium's sandbox: no sub-process is told to go
    // without it, and the renderer runs under a seccomp filter. (As root it cannot be on.)
    void sandboxForPlainUser()
    {
        ClientCopy C;
        QVERIFY(C.IsValid());
        C.WriteIni(Ini());
        QTemporaryDir Home;
        QVERIFY(Home.isValid());
        // Root has to hand the client over to another user for this check; a plain user runs it
        // directly.
        if (geteuid() == 0) {
            if (QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
                QSKIP("setpriv is needed to run the client as a plain user");
            // Temporary folders are open to their owner alone, so "nobody" could not even reach
            // the executable. These flags make 0755; the home folder also gets write access for
            // others, 0757, because the client runs with it as HOME.
            const auto Open = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                              | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
            QVERIFY(QFile::setPermissions(C.Dir(), Open));
            QVERIFY(QFile::setPermissions(Home.path(), Open | QFile::WriteOther));
            C.Process().setProgram(QStringLiteral("setpriv"));
            // setpriv replaces itself with the client, so processId() still names the client, and
            // Descendants() and terminate() below work on the right process.
            C.Process().setArguments({QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                                      QStringLiteral("--clear-groups"), C.ExePath()});
        }
        QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
        Env.insert(QStringLiteral("HOME"), Home.path());
        // This folder belongs to the user who runs the test and is normally closed to others.
        Env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        C.Process().setProcessEnvironment(Env);
        C.Start();
        QVERIFY(Server.waitFor("/painted?main", 60000));

        bool Filtered = false;
        for (qint64 K : Descendants(C.Process().processId())) {
            QFile Cmd(QStringLiteral("/proc/%1/cmdline").arg(K));
            // The arguments are separated by zero bytes, which a QByteArray search passes over. If
            // the process has ended, the file does not open and the check is skipped.
            if (Cmd.open(QIODevice::ReadOnly))
                QVERIFY2(!Cmd.readAll().contains("--no-sandbox"), "a sub-process runs without the sandbox");
            QFile Status(QStringLiteral("/proc/%1/status").arg(K));
            // Mode 2 in this kernel field means filter mode. One filtered sub-process is enough,
            // as they do not all have to run under a filter.
            if (Status.open(QIODevice::ReadOnly) && Status.readAll().contains("Seccomp:\t2"))
                Filtered = true;
        }
        QVERIFY2(Filtered, "no sub-process runs under a seccomp filter");
        // terminate() sends SIGTERM; the exit code is not checked, since this case is about the
        // running processes.
        C.Process().terminate();
        C.WaitExit();
    }
};

// The test has no windows of its own and reaches the client's through xdotool, so it needs no GUI
// application object.
QTEST_GUILESS_MAIN(TestClientProcess)
#include "test_client_process.moc"
