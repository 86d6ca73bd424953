// The browser runtime object and the browser control against the real runtime module, with
// real windows and pages from the loopback page server. This executable is also the runtime's
// sub-process executable, as the program is.
#include "platform/dcef/dcefb_app.h"
#include "platform/dcef/dcefb_browser.h"
#include "platform/rtl/sysutils.h"
#include "support/pageserver.h"

#include <QApplication>
#include <QVBoxLayout>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

// /proc/<pid>/stat: "pid (comm) state ppid ..."; comm may hold blanks and parentheses.
qint64 ParentOf(qint64 Pid)
{
    QFile F(QStringLiteral("/proc/%1/stat").arg(Pid));
    if (!F.open(QIODevice::ReadOnly)) return -1;
    const QByteArray S = F.readAll();
    const QList<QByteArray> Fields = S.mid(S.lastIndexOf(')') + 2).split(' ');
    return Fields.value(1).toLongLong();
}

QByteArray CmdLineOf(qint64 Pid)
{
    QFile F(QStringLiteral("/proc/%1/cmdline").arg(Pid));
    return F.open(QIODevice::ReadOnly) ? F.readAll().replace('\0', ' ') : QByteArray();
}

// Every live process below this one.
QList<qint64> Descendants()
{
    const qint64 Self = getpid();
    QList<qint64> Out;
    const QStringList Entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &E : Entries) {
        bool Ok = false;
        const qint64 Pid = E.toLongLong(&Ok);
        if (!Ok || Pid == Self) continue;
        for (qint64 P = ParentOf(Pid), Hops = 0; P > 1 && Hops < 16; P = ParentOf(P), ++Hops)
            if (P == Self) {
                Out << Pid;
                break;
            }
    }
    return Out;
}

// A renderer forked from the zygote keeps the zygote's command line.
QList<qint64> Renderers()
{
    QList<qint64> Out;
    for (qint64 Pid : Descendants()) {
        const QByteArray Cmd = CmdLineOf(Pid);
        if (Cmd.contains("--type=renderer") ||
            (Cmd.contains("--type=zygote") && CmdLineOf(ParentOf(Pid)).contains("--type=zygote")))
            Out << Pid;
    }
    return Out;
}

// A top-level window holding one browser control, shown on screen.
struct Host {
    QWidget Window;
    TDcefBrowser *Browser;
    explicit Host(bool Show = true) : Browser(new TDcefBrowser(&Window))
    {
        auto *L = new QVBoxLayout(&Window);
        L->setContentsMargins(0, 0, 0, 0);
        L->addWidget(Browser);
        Browser->DcefBOptions.DevToolsEnable = false;
        Browser->DcefBOptions.CloseWPagesClosed = false;
        Window.resize(640, 480);
        if (Show) {
            Window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&Window));
        }
    }
};

} // namespace

class TestDcef : public QObject {
    Q_OBJECT
private:
    PageServer Server;
    QByteArray Url(const QByteArray &Path) const { return Server.base() + Path; }

private slots:
    void initTestCase() { QVERIFY(Server.start()); }
    void init() { Server.clear(); }

    void initErrors_data();
    void initErrors();
    void firstLoadCreatesBrowserLaterLoadsNavigateIt();
    void subProcessesRunThisExecutable();
};

void TestDcef::initErrors_data()
{
    QTest::addColumn<QString>("library");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("message"); // a pattern
    const auto Exactly = [](const QString &S) { return QRegularExpression::anchoredPattern(QRegularExpression::escape(S)); };
    const QString Dir = QCoreApplication::applicationDirPath() + QLatin1Char('/');
    QTest::newRow("absent") << QStringLiteral("libqxweb-absent.so") << QStringLiteral("EOSError")
                            << Exactly(QStringLiteral("System Error.  Code: 2.\r\nlibqxweb-absent.so: cannot open shared "
                                                      "object file: No such file or directory"));
    QTest::newRow("not a library") << Dir + QStringLiteral("not-a-library.so") << QStringLiteral("EOSError")
                                   << QStringLiteral("^System Error\\.  Code: [1-9][0-9]*\\.\r\n.*not-a-library\\.so: .+$");
    QTest::newRow("lacking the first entry point")
        << Dir + QStringLiteral("libqxweb_lacking_qxweb_process_role.so") << QStringLiteral("ECefException")
        << Exactly(QStringLiteral("Invalid CEF Library version"));
    QTest::newRow("lacking the last entry point")
        << Dir + QStringLiteral("libqxweb_lacking_qxweb_browser_url.so") << QStringLiteral("ECefException")
        << Exactly(QStringLiteral("Invalid CEF Library version"));
}

// In a child process each: a successful Init cannot be undone.
void TestDcef::initErrors()
{
    QFETCH(QString, library);
    QFETCH(QString, className);
    QFETCH(QString, message);
    {
        QFile Junk(QCoreApplication::applicationDirPath() + QStringLiteral("/not-a-library.so"));
        QVERIFY(Junk.open(QIODevice::WriteOnly));
        Junk.write("not an ELF file\n");
    }
    QProcess P;
    P.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--probe-init"), library});
    QVERIFY(P.waitForFinished(60000));
    QCOMPARE(P.exitCode(), 1);
    const QString Out = QString::fromLocal8Bit(P.readAllStandardOutput());
    const int Nl = Out.indexOf(QLatin1Char('\n'));
    QCOMPARE(Out.left(Nl), className);
    const QString Msg = Out.mid(Nl + 1);
    QVERIFY2(QRegularExpression(message, QRegularExpression::DotMatchesEverythingOption).match(Msg).hasMatch(),
             qPrintable(Msg));
}

void TestDcef::firstLoadCreatesBrowserLaterLoadsNavigateIt()
{
    Server.route("/a", PageResponse{200, "text/html; charset=utf-8", PageServer::page("a")});
    Server.route("/b", PageResponse{200, "text/html; charset=utf-8", PageServer::page("b")});
    // Created while its window is still hidden, as the main window's is.
    Host H(false);
    QVERIFY(!H.Browser->HasBrowser());
    QCOMPARE(H.Browser->ActiveBrowserWidget(), nullptr);
    H.Browser->Load(QString::fromLatin1(Url("/a")));
    QVERIFY(H.Browser->HasBrowser());
    QWidget *W = H.Browser->ActiveBrowserWidget();
    QVERIFY(W);
    QCOMPARE(W->parentWidget(), H.Browser);
    H.Window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&H.Window));
    QVERIFY(Server.waitFor("/painted?a", 60000));
    QCOMPARE(W->geometry(), H.Browser->rect());

    H.Browser->Load(QString::fromLatin1(Url("/b")));
    QVERIFY(Server.waitFor("/painted?b", 60000));
    QCOMPARE(H.Browser->BrowserCount(), 1);
    QCOMPARE(H.Browser->ActiveBrowserWidget(), W);
    QCOMPARE(H.Browser->CurrentUrl(), QString::fromLatin1(Url("/b")));

    H.Window.resize(500, 300);
    QTRY_COMPARE_WITH_TIMEOUT(W->geometry(), H.Browser->rect(), 10000);
    QVERIFY(H.Browser->width() == 500);
}

void TestDcef::subProcessesRunThisExecutable()
{
    Server.route("/a", PageResponse{200, "text/html; charset=utf-8", PageServer::page("a")});
    Host H;
    H.Browser->Load(QString::fromLatin1(Url("/a")));
    QVERIFY(Server.waitFor("/painted?a", 60000));
    QVERIFY(!Renderers().isEmpty());
    const QString Self = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
    for (qint64 Pid : Descendants()) {
        if (!CmdLineOf(Pid).contains("--type=")) continue;
        const QString Exe = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(Pid));
        QCOMPARE(Exe, Self);
    }
}

static int ProbeInit(const char *Library)
{
    DcefBApp->LibraryName = QString::fromLocal8Bit(Library);
    try {
        DcefBApp->Init();
        std::printf("no error\n");
        return 0;
    } catch (const Exception &E) {
        std::printf("%s\n%s", E.ClassName().toLocal8Bit().constData(), E.Message().toLocal8Bit().constData());
        return 1;
    }
}

int main(int argc, char **argv)
{
    InitCommandLine(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "--probe-init") == 0) return ProbeInit(argv[2]);
    DcefBApp->CefSingleProcess = false;
    if (!DcefBApp->Init()) return 0;
    QApplication App(argc, argv);
    TestDcef T;
    return QTest::qExec(&T, argc, argv);
}

#include "tst_dcef.moc"
