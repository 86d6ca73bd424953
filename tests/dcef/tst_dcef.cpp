// The browser runtime object and the browser control against the real runtime module, with
// real windows and pages from the loopback page server. This executable is also the runtime's
// sub-process executable, as the program is.
#include "platform/dcef/dcefb_app.h"
#include "platform/dcef/dcefb_browser.h"
#include "platform/rtl/sysutils.h"
#include "support/pageserver.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

#include <functional>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

// /proc/<pid>/stat: "pid (comm) state ppid ..."; comm may hold blanks and parentheses.
qint64 ParentOf(qint64 Pid)
{
    QFile F(QStringLiteral("/proc/%1/stat").arg(Pid));
    // A process that has ended gives -1, which stops the climb in Descendants just as 0 and 1 do.
    if (!F.open(QIODevice::ReadOnly)) return -1;
    const QByteArray S = F.readAll();
    // "12 (a b) S 7 ..." is cut to "S 7 ...", so field 1 is the parent, 7. A text with too few
    // fields gives 0.
    const QList<QByteArray> Fields = S.mid(S.lastIndexOf(')') + 2).split(' ');
    return Fields.value(1).toLongLong();
}

QByteArray CmdLineOf(qint64 Pid)
{
    QFile F(QStringLiteral("/proc/%1/cmdline").arg(Pid));
    // The kernel separates the arguments with NUL bytes; blanks make the line readable and
    // searchable. A process that is gone and one that is dead but not yet reaped both give an
    // empty text, which killedRendererLeavesProgramRunning uses.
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
        // Climbs from each process through its ancestors, so grandchildren count too: if 30 was
        // started by 20 and 20 by this process, P is 20 and then Self, and 30 is listed. The limit
        // of 16 steps bounds the climb when processes end and their ids are used again meanwhile.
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
    // A zygote that the program started itself has a parent without that switch, so it is not
    // taken for a renderer.
    for (qint64 Pid : Descendants()) {
        const QByteArray Cmd = CmdLineOf(Pid);
        if (Cmd.contains("--type=renderer") ||
            (Cmd.contains("--type=zygote") && CmdLineOf(ParentOf(Pid)).contains("--type=zygote")))
            Out << Pid;
    }
    return Out;
}

PageResponse Html(const QByteArray &Body)
{
    return PageResponse{200, "text/html; charset=utf-8", Body};
}

// Answers every modal dialog that opens, from inside the event loop the dialog runs.
class ModalWatch : public QObject {
public:
    explicit ModalWatch(std::function<void(QWidget *)> Answer) : FAnswer(std::move(Answer))
    {
        // A modal dialog blocks its caller in a nested event loop, but timers still fire there, so
        // polling reaches the dialog without any help from the code that opened it.
        connect(&FTimer, &QTimer::timeout, this, [this] {
            QWidget *W = QApplication::activeModalWidget();
            // A dialog that is not yet visible is left for a later tick; one already answered is
            // skipped while it closes.
            if (!W || W == FLast || !W->isVisible()) return;
            // Noted before the answer runs: an answer that processes events could let the timer
            // fire again for the same dialog.
            FLast = W;
            // Raised before FAnswer is called, so the first dialog's answer reads 1.
            // httpAuthentication and leavePageQuestion choose their answers by this.
            ++Seen;
            Titles << W->windowTitle();
            FAnswer(W);
            // A failed check inside the answer must not leave the dialog's loop running.
            if (QTest::currentTestFailed())
                if (auto *D = qobject_cast<QDialog *>(W)) D->reject();
        });
        FTimer.start(50);
    }
    int Seen = 0;
    QStringList Titles;

private:
    std::function<void(QWidget *)> FAnswer;
    QTimer FTimer;
    // Becomes null when the dialog is deleted, so a later dialog created at the same address still
    // counts as a new one.
    QPointer<QWidget> FLast;
};

void ClickBox(QWidget *W, QMessageBox::StandardButton B)
{
    auto *Box = qobject_cast<QMessageBox *>(W);
    // A failed check returns from this function only. The failure is recorded, and ModalWatch then
    // rejects the dialog so that its loop ends.
    QVERIFY(Box);
    QVERIFY(Box->button(B));
    Box->button(B)->click();
}

// Fills the authentication dialog, or cancels it when User is null.
void AnswerCredentials(QWidget *W, const QString &User, const QString &Password)
{
    auto *Dlg = qobject_cast<QDialog *>(W);
    QVERIFY(Dlg);
    // The fields are found by object name, so the dialog must keep the names "User" and
    // "Password".
    auto *UserEdit = Dlg->findChild<QLineEdit *>(QStringLiteral("User"));
    auto *PasswordEdit = Dlg->findChild<QLineEdit *>(QStringLiteral("Password"));
    QVERIFY(UserEdit && PasswordEdit);
    QCOMPARE(PasswordEdit->echoMode(), QLineEdit::Password);
    // isNull, not isEmpty: QString() asks for a cancel, while an empty but non-null name would be
    // typed in and accepted.
    if (User.isNull()) {
        Dlg->reject();
        return;
    }
    UserEdit->setText(User);
    PasswordEdit->setText(Password);
    Dlg->accept();
}

const QString AuthUser = QStringLiteral("operator");
// The Cyrillic letters make the encoding matter, since RouteSecure compares the UTF-8 bytes. The
// unusual text also keeps passwordLeavesNoTrace from finding it by chance.
const QString AuthPassword = QStringLiteral("Zq7-пароль-93x");

// A page behind HTTP Basic authentication; its 401 answer is a page of its own.
void RouteSecure(PageServer &S, const QString &Realm)
{
    // The handler runs after this function has returned, so it holds its own copy of Realm.
    S.route("/secure", [Realm](const PageRequest &R) {
        const QByteArray Want = "Basic " + (AuthUser + QLatin1Char(':') + AuthPassword).toUtf8().toBase64();
        // The header must match to the byte. A missing header, a wrong password and a password in
        // another encoding all get the 401 answer.
        if (R.header("Authorization") == Want) return Html(PageServer::page("secure"));
        PageResponse Denied = Html(PageServer::page("denied"));
        Denied.status = 401;
        Denied.headers.append(
            qMakePair(QByteArray("WWW-Authenticate"), "Basic realm=\"" + Realm.toUtf8() + "\""));
        return Denied;
    });
}

// True when the picture has one light colour throughout. The first pixel sets the colour and must
// have a grey value of at least 240; then each second pixel of each second row must equal it. A
// null or tiny picture gives false, so a failed grab does not pass for an empty page.
bool IsBlank(const QImage &Img)
{
    if (Img.isNull() || Img.width() < 8 || Img.height() < 8) return false;
    const QRgb First = Img.pixel(0, 0);
    if (qGray(First) < 240) return false;
    for (int Y = 0; Y < Img.height(); Y += 2)
        for (int X = 0; X < Img.width(); X += 2)
            if (Img.pixel(X, Y) != First) return false;
    return true;
}

// QTest sends events to exactly the widget it is given. Where the browser's widget hands its input
// to a focus proxy, keys and clicks must go to that proxy to reach the page.
QWidget *FocusTarget(TCustomDcefBrowser *B)
{
    QWidget *W = B->ActiveBrowserWidget();
    return W && W->focusProxy() ? W->focusProxy() : W;
}

QMenu *VisibleMenu()
{
    // A closed menu can live on as a hidden top-level widget, so being visible is what counts.
    for (QWidget *W : QApplication::topLevelWidgets())
        if (auto *M = qobject_cast<QMenu *>(W); M && M->isVisible()) return M;
    return nullptr;
}

// A top-level window holding one browser control, shown on screen.
struct Host {
    // Declared before Browser because the constructor passes its address on as the parent. The
    // window owns the control and deletes it, so Browser needs no delete of its own.
    QWidget Window;
    TDcefBrowser *Browser;
    explicit Host(bool Show = true) : Browser(new TDcefBrowser(&Window))
    {
        auto *L = new QVBoxLayout(&Window);
        L->setContentsMargins(0, 0, 0, 0);
        L->addWidget(Browser);
        // Fixed here so that the cases do not depend on the control's defaults. A case that needs
        // another value sets it after construction and before its first Load.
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

// The cases share one runtime, which main has started, and one page server; each makes its own
// Host. What a page did is learned from the requests it sends: a page from PageServer::page("a")
// asks for /painted?a once it is on screen, and the cases wait for that.
class TestDcef : public QObject {
    Q_OBJECT
private:
    PageServer Server;
    QByteArray Url(const QByteArray &Path) const { return Server.base() + Path; }

private slots:
    void initTestCase() { QVERIFY(Server.start()); }
    // Drops the recorded requests, so a /painted?a from an earlier case cannot satisfy a later
    // wait. Routes outlast it: leavePageQuestion calls clear() and then still loads /next.
    void init() { Server.clear(); }

    void initErrors_data();
    void initErrors();
    void firstLoadCreatesBrowserLaterLoadsNavigateIt();
    void subProcessesRunThisExecutable();
    void newWindowsReplaceThePage_data();
    void newWindowsReplaceThePage();
    void pagesThatCloseThemselves_data();
    void pagesThatCloseThemselves();
    void failedLoadShowsEmptyPage_data();
    void failedLoadShowsEmptyPage();
    void httpAuthentication_data();
    void httpAuthentication();
    void passwordLeavesNoTrace();
    void scriptDialogs_data();
    void scriptDialogs();
    void leavePageQuestion();
    void downloadAsksForTarget();
    void f5ReloadsBypassingCache();
    void developerToolsCannotBeOpened();
    void killedRendererLeavesProgramRunning();
};

void TestDcef::initErrors_data()
{
    QTest::addColumn<QString>("library");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("message"); // a pattern
    // escape() takes the dots literally, and the anchors demand the whole message, so text before
    // or after it fails too. Rows that give a pattern directly carry their own ^ and $.
    const auto Exactly = [](const QString &S) {
        return QRegularExpression::anchoredPattern(QRegularExpression::escape(S));
    };
    const QString Dir = QCoreApplication::applicationDirPath() + QLatin1Char('/');
    QTest::newRow("absent") << QStringLiteral("libqxweb-absent.so") << QStringLiteral("EOSError")
                            << Exactly(QStringLiteral(
                                   "System Error.  Code: 2.\r\nlibqxweb-absent.so: cannot open shared "
                                   "object file: No such file or directory"));
    // The system chooses the code and wording for such a file, so only the form is checked: a code
    // other than 0 and a text that names the file.
    QTest::newRow("not a library")
        << Dir + QStringLiteral("not-a-library.so") << QStringLiteral("EOSError")
        << QStringLiteral("^System Error\\.  Code: [1-9][0-9]*\\.\r\n.*not-a-library\\.so: .+$");
    // Together with the next row this covers both ends of the entry point list: a check that
    // stopped early would miss the last one.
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
        // The inner block closes the file before the child starts, so the content is on disk when
        // the child tries to load it.
        QFile Junk(QCoreApplication::applicationDirPath() + QStringLiteral("/not-a-library.so"));
        QVERIFY(Junk.open(QIODevice::WriteOnly));
        Junk.write("not an ELF file\n");
    }
    QProcess P;
    P.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--probe-init"), library});
    QVERIFY(P.waitForFinished(60000));
    QCOMPARE(P.exitCode(), 1);
    const QString Out = QString::fromLocal8Bit(P.readAllStandardOutput());
    // ProbeInit prints the class name, a line feed and the message. Only the first line feed
    // separates them, because the message may hold line breaks of its own.
    const int Nl = Out.indexOf(QLatin1Char('\n'));
    QCOMPARE(Out.left(Nl), className);
    const QString Msg = Out.mid(Nl + 1);
    QVERIFY2(
        QRegularExpression(message, QRegularExpression::DotMatchesEverythingOption).match(Msg).hasMatch(),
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
    // No event has been processed since Load, so this shows that the browser is created within the
    // call, even in a hidden window.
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
    // One browser and the same widget as before: the second load navigated the existing page
    // instead of creating another.
    QCOMPARE(H.Browser->BrowserCount(), 1);
    QCOMPARE(H.Browser->ActiveBrowserWidget(), W);
    QCOMPARE(H.Browser->CurrentUrl(), QString::fromLatin1(Url("/b")));

    H.Window.resize(500, 300);
    // The new size reaches the browser's widget through later events, hence the wait. The layout
    // has no margins, so the control is as wide as the window.
    QTRY_COMPARE_WITH_TIMEOUT(W->geometry(), H.Browser->rect(), 10000);
    QVERIFY(H.Browser->width() == 500);
}

void TestDcef::subProcessesRunThisExecutable()
{
    Server.route("/a", PageResponse{200, "text/html; charset=utf-8", PageServer::page("a")});
    Host H;
    H.Browser->Load(QString::fromLatin1(Url("/a")));
    QVERIFY(Server.waitFor("/painted?a", 60000));
    // Without a renderer running, the loop below could find nothing to compare and still pass.
    QVERIFY(!Renderers().isEmpty());
    // The link in /proc names the resolved file, so symbolic links in this executable's own path
    // must be resolved before the two are compared.
    const QString Self = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
    for (qint64 Pid : Descendants()) {
        if (!CmdLineOf(Pid).contains("--type=")) continue;
        const QString Exe = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(Pid));
        QCOMPARE(Exe, Self);
    }
}

void TestDcef::newWindowsReplaceThePage_data()
{
    QTest::addColumn<QByteArray>("opener");
    QTest::newRow("window.open") << QByteArray("<script>window.open('/popup')</script>");
    QTest::newRow("target=_blank") << QByteArray(
        "<a id=l target=_blank href='/popup'>new</a><script>document.getElementById('l').click()</script>");
}

void TestDcef::newWindowsReplaceThePage()
{
    QFETCH(QByteArray, opener);
    Server.route("/opener", Html(PageServer::page("opener", opener)));
    Server.route("/popup", Html(PageServer::page("popup")));
    Server.route("/next", Html(PageServer::page("next")));
    Host H;
    H.Browser->Load(QString::fromLatin1(Url("/opener")));
    // Taken before any event runs, so this is still the opener's widget and not the one that
    // replaces it.
    QWidget *Old = H.Browser->ActiveBrowserWidget();
    // The opened page gets a browser of its own inside the same control while the opener's is
    // kept, which makes two.
    QTRY_COMPARE_WITH_TIMEOUT(H.Browser->BrowserCount(), 2, 60000);
    QVERIFY(Server.waitFor("/painted?popup", 60000));
    QWidget *New = H.Browser->ActiveBrowserWidget();
    QVERIFY(New != Old);
    QCOMPARE(New->parentWidget(), H.Browser);
    QVERIFY(New->isVisible());
    QVERIFY(!Old->isVisible());
    QCOMPARE(New->geometry(), H.Browser->rect());
    QCOMPARE(H.Browser->CurrentUrl(), QString::fromLatin1(Url("/popup")));

    // Loads now go to the page that replaced the old one; the old one stays, hidden.
    H.Browser->Load(QString::fromLatin1(Url("/next")));
    QVERIFY(Server.waitFor("/painted?next", 60000));
    QCOMPARE(H.Browser->ActiveBrowserWidget(), New);
    QCOMPARE(H.Browser->BrowserCount(), 2);
    QVERIFY(!Old->isVisible());
}

void TestDcef::pagesThatCloseThemselves_data()
{
    QTest::addColumn<bool>("closeWindow");
    QTest::newRow("CloseWPagesClosed false") << false;
    QTest::newRow("CloseWPagesClosed true") << true;
}

void TestDcef::pagesThatCloseThemselves()
{
    QFETCH(bool, closeWindow);
    Server.route("/opener", Html(PageServer::page("opener", "<script>window.open('/closer')</script>")));
    // The page closes only after /closing was answered, so the request is on record before the
    // page disappears.
    Server.route("/closer", Html("<script>fetch('/closing').then(function(){window.close()})</script>"));
    Host H;
    H.Browser->DcefBOptions.CloseWPagesClosed = closeWindow;

    // The last page closes itself (a page may close itself while it is the first of its
    // browser, or when a page opened it): the control is empty.
    H.Browser->Load(QString::fromLatin1(Url("/closer")));
    QVERIFY(H.Browser->HasBrowser());
    // The address was loaded directly, not opened by another page; closing it leaves no page to
    // come back.
    QTRY_COMPARE_WITH_TIMEOUT(H.Browser->BrowserCount(), 0, 60000);
    QVERIFY(!H.Browser->HasBrowser());
    QCOMPARE(H.Browser->ActiveBrowserWidget(), nullptr);
    if (closeWindow) {
        QTRY_VERIFY_WITH_TIMEOUT(!H.Window.isVisible(), 10000);
        return;
    }
    QVERIFY(H.Window.isVisible());

    // The next load creates a browser; a page that it opens closes itself, and the one it
    // replaced comes back.
    H.Browser->Load(QString::fromLatin1(Url("/opener")));
    QWidget *First = H.Browser->ActiveBrowserWidget();
    QVERIFY(First);
    QVERIFY(Server.waitFor("/painted?opener", 60000));
    // The first /closing came from the direct load above, the second from the page that /opener
    // opened. This wait must precede the next: BrowserCount() is 1 before the new page opens as
    // well, so the count alone would pass too early.
    QTRY_VERIFY_WITH_TIMEOUT(Server.requestsFor("/closing").size() == 2, 60000);
    QTRY_COMPARE_WITH_TIMEOUT(H.Browser->BrowserCount(), 1, 30000);
    QCOMPARE(H.Browser->ActiveBrowserWidget(), First);
    QVERIFY(First->isVisible());
    QVERIFY(H.Window.isVisible());
    QCOMPARE(H.Browser->CurrentUrl(), QString::fromLatin1(Url("/opener")));
}

void TestDcef::failedLoadShowsEmptyPage_data()
{
    QTest::addColumn<QByteArray>("path"); // empty: a closed port
    QTest::addColumn<bool>("showLoadError");
    // The browser's own error page, to show that the picture tells the two apart.
    QTest::newRow("closed port, ShowLoadError") << QByteArray() << true;
    QTest::newRow("closed port") << QByteArray() << false;
    QTest::newRow("connection dropped") << QByteArray("/drop") << false;
}

void TestDcef::failedLoadShowsEmptyPage()
{
    QFETCH(QByteArray, path);
    QFETCH(bool, showLoadError);
    PageResponse Drop;
    Drop.drop = true;
    Server.route("/drop", Drop);
    Server.route("/a", Html(PageServer::page("a")));
    QByteArray Target;
    if (path.isEmpty()) {
        // Port 0 lets the system pick a free port. Its number is read while Probe listens; at the
        // end of this block Probe closes, and connections to that port are refused.
        QTcpServer Probe;
        QVERIFY(Probe.listen(QHostAddress::LocalHost, 0));
        Target = "http://127.0.0.1:" + QByteArray::number(Probe.serverPort()) + "/";
    } else {
        Target = Url(path);
    }
    Host H;
    H.Browser->DcefBOptions.ShowLoadError = showLoadError;
    // A page on screen first: the failed load must not leave it standing either.
    H.Browser->Load(QString::fromLatin1(Url("/a")));
    QVERIFY(Server.waitFor("/painted?a", 60000));
    QWidget *W = H.Browser->ActiveBrowserWidget();
    // Set up after page a was painted, so that the first signal it records is the failed load's.
    QSignalSpy Finished(H.Browser, &TCustomDcefBrowser::LoadFinished);
    H.Browser->Load(QString::fromLatin1(Target));
    QTRY_VERIFY_WITH_TIMEOUT(!Finished.isEmpty(), 60000);
    QCOMPARE(Finished.first().at(0).toBool(), false);
    if (showLoadError) {
        QTRY_VERIFY_WITH_TIMEOUT(!IsBlank(W->grab().toImage()), 30000);
        return;
    }
    QTRY_VERIFY_WITH_TIMEOUT(IsBlank(W->grab().toImage()), 30000);
    // And it stays empty: no error text arrives later.
    for (int I = 0; I < 10; ++I) {
        QTest::qWait(200);
        QVERIFY(IsBlank(W->grab().toImage()));
    }
    // Nothing would answer on the closed port, so only the path on the running server can be given
    // a page for the reload.
    if (path.isEmpty()) return;
    // F5 on the empty page tries the failed address again, not the empty page.
    Server.route(path, Html(PageServer::page("back")));
    QTest::keyClick(FocusTarget(H.Browser), Qt::Key_F5);
    QVERIFY(Server.waitFor("/painted?back", 60000));
    QCOMPARE(H.Browser->CurrentUrl(), QString::fromLatin1(Target));
}

void TestDcef::httpAuthentication_data()
{
    QTest::addColumn<QStringList>("answers"); // "right", "wrong" or "cancel", one per dialog
    QTest::addColumn<QByteArray>("shown");
    QTest::newRow("right") << QStringList{"right"} << QByteArray("secure");
    QTest::newRow("wrong, then right") << QStringList{"wrong", "right"} << QByteArray("secure");
    QTest::newRow("cancel") << QStringList{"cancel"} << QByteArray("denied");
    QTest::newRow("wrong, then cancel") << QStringList{"wrong", "cancel"} << QByteArray("denied");
}

void TestDcef::httpAuthentication()
{
    QFETCH(QStringList, answers);
    QFETCH(QByteArray, shown);
    // A server of its own: credentials the browser remembers stay with their origin.
    PageServer S;
    QVERIFY(S.start());
    RouteSecure(S, QStringLiteral("SCADA"));
    Host H;
    ModalWatch Watch([&](QWidget *W) {
        QCOMPARE(W->windowTitle(), QStringLiteral("Требуется авторизация"));
        QStringList Labels;
        for (auto *L : W->findChildren<QLabel *>())
            Labels << L->text();
        QVERIFY(Labels.contains(QStringLiteral("Имя пользователя:")));
        QVERIFY(Labels.contains(QStringLiteral("Пароль:")));
        // Seen counts from 1, so the first dialog takes answers[0]. A dialog beyond the list gets
        // a null string and is cancelled; the test then ends in the count check instead of
        // hanging.
        const QString A = answers.value(Watch.Seen - 1);
        if (A == QLatin1String("right"))
            AnswerCredentials(W, AuthUser, AuthPassword);
        else if (A == QLatin1String("wrong"))
            AnswerCredentials(W, AuthUser, QStringLiteral("nope"));
        else
            AnswerCredentials(W, QString(), QString());
    });
    H.Browser->Load(QString::fromLatin1(S.base() + "/secure"));
    // The page shown tells the outcomes apart: accepted credentials paint "secure", while a cancel
    // leaves the body of the 401 answer, "denied".
    QVERIFY(S.waitFor("/painted?" + shown, 60000));
    QCOMPARE(Watch.Seen, int(answers.size()));
}

// The password must not reach the program's output or any file under its home folder.
void TestDcef::passwordLeavesNoTrace()
{
    PageServer S;
    QVERIFY(S.start());
    RouteSecure(S, QStringLiteral("trace"));
    QTemporaryDir Home;
    QVERIFY(Home.isValid());
    QProcess P;
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    // The child's files go to an empty folder that can be searched completely. The XDG variables
    // take precedence over HOME and could lead them elsewhere, so they are removed below.
    Env.insert(QStringLiteral("HOME"), Home.path());
    for (const char *V : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"})
        Env.remove(QString::fromLatin1(V));
    P.setProcessEnvironment(Env);
    P.setProcessChannelMode(QProcess::MergedChannels);
    P.start(QCoreApplication::applicationFilePath(),
            {QStringLiteral("--auth-child"), QString::fromLatin1(S.base() + "/secure")});
    QVERIFY(P.waitForStarted());
    QVERIFY(S.waitFor("/painted?secure", 90000));
    // Input makes AuthChild leave its event loop, so the child ends in the regular way and has
    // written its files before they are searched.
    P.write("quit\n");
    QVERIFY(P.waitForFinished(60000));
    QCOMPARE(P.exitCode(), 0);
    const QByteArray Output = P.readAll();
    // The plain password, its Base64 form, and the Base64 of "user:password" as it stands in the
    // Authorization header. The last has to be searched for separately, since encoding the joined
    // text shifts the password's bytes.
    for (const QByteArray &Form : {AuthPassword.toUtf8(), AuthPassword.toUtf8().toBase64(),
                                   (AuthUser + QLatin1Char(':') + AuthPassword).toUtf8().toBase64()})
        QVERIFY2(!Output.contains(Form), Output.constData());
    int Files = 0;
    // Without QDir::Hidden, files and folders whose names begin with a dot would be left out.
    QDirIterator It(Home.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (It.hasNext()) {
        QFile F(It.next());
        ++Files;
        if (!F.open(QIODevice::ReadOnly)) continue;
        const QByteArray Content = F.readAll();
        QVERIFY2(!Content.contains(AuthPassword.toUtf8()), qPrintable(F.fileName()));
        // Text may also be stored as UTF-16. size() counts 16-bit units, so twice that is the
        // length in bytes.
        const QByteArray Utf16(reinterpret_cast<const char *>(AuthPassword.utf16()), AuthPassword.size() * 2);
        QVERIFY2(!Content.contains(Utf16), qPrintable(F.fileName()));
    }
    qInfo("%d files under the home folder", Files);
}

void TestDcef::scriptDialogs_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<int>("answer"); // the box's button, or 0 for a prompt typed into
    QTest::addColumn<QByteArray>("report");
    QTest::newRow("alert") << QByteArray("alert('hello'); r = 'done';") << int(QMessageBox::Ok)
                           << QByteArray("/r?done");
    QTest::newRow("confirm, OK") << QByteArray("r = confirm('sure?');") << int(QMessageBox::Ok)
                                 << QByteArray("/r?true");
    QTest::newRow("confirm, Cancel") << QByteArray("r = confirm('sure?');") << int(QMessageBox::Cancel)
                                     << QByteArray("/r?false");
    // The answer typed in is "Иван 1". encodeURIComponent writes each Cyrillic letter as two UTF-8
    // bytes, "И" as %D0%98, and the "%201" at the end is a blank (%20) followed by 1.
    QTest::newRow("prompt") << QByteArray("r = prompt('name?', 'x');") << 0
                            << QByteArray("/r?%D0%98%D0%B2%D0%B0%D0%BD%201");
}

void TestDcef::scriptDialogs()
{
    QFETCH(QByteArray, script);
    QFETCH(int, answer);
    QFETCH(QByteArray, report);
    // The fetch stands behind the dialog call in the same script, so /r can be requested only once
    // that call has returned.
    Server.route("/dialog", Html("<script>var r; " + script +
                                 " fetch('/r?' + encodeURIComponent(String(r)));</script>"));
    Host H;
    bool AnsweredBeforeReport = false;
    ModalWatch Watch([&](QWidget *W) {
        // Read while the box is still open: a request already on record would mean that the script
        // ran on without waiting.
        AnsweredBeforeReport = Server.requestsFor("/r").isEmpty();
        if (answer) {
            ClickBox(W, QMessageBox::StandardButton(answer));
            return;
        }
        auto *In = qobject_cast<QInputDialog *>(W);
        QVERIFY(In);
        QCOMPARE(In->textValue(), QStringLiteral("x"));
        In->setTextValue(QStringLiteral("Иван 1"));
        In->accept();
    });
    H.Browser->Load(QString::fromLatin1(Url("/dialog")));
    QVERIFY(Server.waitFor(report, 60000));
    QCOMPARE(Watch.Seen, 1);
    // The script waited for the answer.
    QVERIFY(AnsweredBeforeReport);
}

void TestDcef::leavePageQuestion()
{
    Server.route("/stay",
                 Html(PageServer::page("stay", "<script>onbeforeunload = function(e) { e.preventDefault(); "
                                               "e.returnValue = ''; }; onclick = function() { "
                                               "fetch('/clicked'); };</script>")));
    Server.route("/next", Html(PageServer::page("next")));
    Host H;
    H.Browser->Load(QString::fromLatin1(Url("/stay")));
    QVERIFY(Server.waitFor("/painted?stay", 60000));
    // The question is asked only of a page the user has touched.
    QTest::mouseClick(FocusTarget(H.Browser), Qt::LeftButton, {}, QPoint(100, 100));
    QVERIFY(Server.waitFor("/clicked", 30000));
    // The first question is answered with Cancel, the second with OK. The lambda may refer to
    // Watch although it is passed to its constructor, because it runs only from the timer, after
    // construction.
    ModalWatch Watch(
        [&](QWidget *W) { ClickBox(W, Watch.Seen == 1 ? QMessageBox::Cancel : QMessageBox::Ok); });
    H.Browser->Load(QString::fromLatin1(Url("/next")));
    QTRY_COMPARE_WITH_TIMEOUT(Watch.Seen, 1, 30000);
    // The box must be gone before the next click, since a modal dialog keeps input from the page.
    QTRY_VERIFY_WITH_TIMEOUT(!QApplication::activeModalWidget(), 10000);
    // Staying kept the page: the next load asks again (the browser wants a fresh touch after
    // a question was answered), and leaving then goes on.
    Server.clear();
    QTest::mouseClick(FocusTarget(H.Browser), Qt::LeftButton, {}, QPoint(100, 100));
    QVERIFY(Server.waitFor("/clicked", 30000));
    H.Browser->Load(QString::fromLatin1(Url("/next")));
    QVERIFY(Server.waitFor("/painted?next", 60000));
    QCOMPARE(Watch.Seen, 2);
    // Counted since the clear() above: just the second load went out, and the one that was refused
    // did not follow later.
    QCOMPARE(Server.requestsFor("/next").size(), 1);
}

void TestDcef::downloadAsksForTarget()
{
    QByteArray Body(300000, Qt::Uninitialized);
    // Fills the body with varied bytes, so lost, moved or converted data shows. The product wraps
    // at 32 bits and its top byte is kept: I = 1 gives 0x9E3779B1, so 0x9E, and I = 2 wraps to
    // 0x3C6EF362, so 0x3C.
    for (quint32 I = 0; I < quint32(Body.size()); ++I)
        Body[I] = char((I * 2654435761u) >> 24);
    PageResponse File{200, "application/octet-stream", Body};
    File.headers.append(
        qMakePair(QByteArray("Content-Disposition"), QByteArray("attachment; filename=\"data.bin\"")));
    Server.route("/data.bin", File);
    // Two folders tell the ways apart: the file must arrive in the one chosen in the dialog, and
    // the download folder from the options must stay empty.
    QTemporaryDir Chosen, Automatic;
    QVERIFY(Chosen.isValid() && Automatic.isValid());
    const QString Target = Chosen.filePath(QStringLiteral("выбранный.bin"));
    Host H;
    H.Browser->DcefBOptions.DownLoadPath = Automatic.path();
    QString Proposed;
    ModalWatch Watch([&](QWidget *W) {
        auto *Dlg = qobject_cast<QFileDialog *>(W);
        QVERIFY(Dlg);
        QCOMPARE(Dlg->acceptMode(), QFileDialog::AcceptSave);
        Proposed = Dlg->selectedFiles().value(0);
        // As the operator does it: another folder, then a name typed in.
        Dlg->setDirectory(Chosen.path());
        // This is the object name Qt gives the name field of its own file dialog; a native dialog
        // would have no such child.
        auto *Name = Dlg->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY(Name);
        Name->setText(QFileInfo(Target).fileName());
        // accept() is protected in QFileDialog, so it is called by name through the meta-object.
        QMetaObject::invokeMethod(Dlg, "accept");
    });
    H.Browser->Load(QString::fromLatin1(Url("/data.bin")));
    QTRY_COMPARE_WITH_TIMEOUT(Watch.Seen, 1, 60000);
    QVERIFY2(Proposed.endsWith(QLatin1String("/data.bin")), qPrintable(Proposed));
    // Waits for the full size, not just for the file, which can exist while data is still
    // arriving. On a timeout the message lists what the folder holds.
    QTRY_VERIFY2_WITH_TIMEOUT(
        QFileInfo(Target).size() == Body.size(),
        qPrintable(QDir(Chosen.path()).entryList(QDir::Files | QDir::Hidden).join(QLatin1Char('|'))), 60000);
    QFile F(Target);
    QVERIFY2(F.open(QIODevice::ReadOnly), qPrintable(QDir(Chosen.path()).entryList().join("|")));
    QVERIFY(F.readAll() == Body);
    QVERIFY(QDir(Automatic.path()).isEmpty());
}

void TestDcef::f5ReloadsBypassingCache()
{
    PageResponse Page = Html(PageServer::page("f5"));
    // The page may be served from the cache for an hour, so a second request at the server shows
    // that the reload went past the cache.
    Page.headers.append(qMakePair(QByteArray("Cache-Control"), QByteArray("max-age=3600")));
    Server.route("/f5", Page);
    Host H;
    H.Browser->Load(QString::fromLatin1(Url("/f5")));
    QVERIFY(Server.waitFor("/painted?f5", 60000));
    QCOMPARE(Server.requestsFor("/f5").size(), 1);
    H.Window.activateWindow();
    QTest::keyClick(FocusTarget(H.Browser), Qt::Key_F5);
    QTRY_COMPARE_WITH_TIMEOUT(Server.requestsFor("/f5").size(), 2, 30000);
    const PageRequest Again = Server.requestsFor("/f5").at(1);
    // These headers ask caches on the way to check with the server too, which sets this reload
    // apart from an ordinary one.
    QCOMPARE(Again.header("Cache-Control"), QByteArray("no-cache"));
    QCOMPARE(Again.header("Pragma"), QByteArray("no-cache"));
}

void TestDcef::developerToolsCannotBeOpened()
{
    Server.route("/keys",
                 Html(PageServer::page("keys", "<p style='font-size:40px'>text to point at</p><script>"
                                               "onkeydown = function(e) { fetch('/key?' + e.key); };"
                                               "</script>")));
    Host H;
    H.Browser->Load(QString::fromLatin1(Url("/keys")));
    QVERIFY(Server.waitFor("/painted?keys", 60000));
    const int Windows = QApplication::topLevelWidgets().size();

    QTest::mouseClick(FocusTarget(H.Browser), Qt::RightButton, {}, QPoint(200, 200));
    QTRY_VERIFY_WITH_TIMEOUT(VisibleMenu(), 30000);
    QStringList Entries;
    for (QAction *A : VisibleMenu()->actions())
        Entries << A->text();
    // An empty menu would also lack the entry, so the list must first be shown to hold something.
    QVERIFY2(!Entries.isEmpty() && !Entries.join(QLatin1Char('|')).contains(QLatin1String("Inspect")),
             qPrintable(Entries.join(QLatin1Char('|'))));
    VisibleMenu()->close();
    QTRY_VERIFY_WITH_TIMEOUT(!VisibleMenu(), 10000);

    QTest::keyClick(FocusTarget(H.Browser), Qt::Key_F12);
    QTest::keyClick(FocusTarget(H.Browser), Qt::Key_I, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(FocusTarget(H.Browser), Qt::Key_J, Qt::ControlModifier | Qt::ShiftModifier);
    // The page reports each key it receives. Waiting for all three makes sure they were delivered
    // before the windows are counted; without it the counts could be taken too early.
    QVERIFY(Server.waitFor("/key?F12", 30000));
    QVERIFY(Server.waitFor("/key?I", 30000));
    QVERIFY(Server.waitFor("/key?J", 30000));
    QCOMPARE(H.Browser->BrowserCount(), 1);
    int Visible = 0;
    for (QWidget *W : QApplication::topLevelWidgets())
        Visible += W->isVisible() && W != &H.Window;
    QCOMPARE(Visible, 0);
    // One more top-level widget is allowed, as the closed context menu may still exist, hidden.
    QVERIFY(QApplication::topLevelWidgets().size() <= Windows + 1);
}

void TestDcef::killedRendererLeavesProgramRunning()
{
    Server.route("/a", Html(PageServer::page("a")));
    Host H;
    H.Browser->Load(QString::fromLatin1(Url("/a")));
    QVERIFY(Server.waitFor("/painted?a", 60000));
    // Collected before the kill, because a renderer started later must not be among the processes
    // whose end is awaited.
    const QList<qint64> Victims = Renderers();
    QVERIFY(!Victims.isEmpty());
    for (qint64 Pid : Victims)
        QCOMPARE(::kill(pid_t(Pid), SIGKILL), 0);
    // A killed process keeps its entry in /proc until its parent reaps it, with an empty command
    // line. Both a missing entry and an empty line therefore count as ended.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            for (qint64 Pid : Victims)
                if (QFileInfo::exists(QStringLiteral("/proc/%1/cmdline").arg(Pid)) &&
                    !CmdLineOf(Pid).isEmpty())
                    return false;
            return true;
        }(),
        30000);
    QVERIFY(H.Browser->HasBrowser());
    // Without this, the /painted?a of the first load would satisfy the wait below at once.
    Server.clear();
    H.Browser->Load(QString::fromLatin1(Url("/a")));
    QVERIFY(Server.waitFor("/painted?a", 60000));
    // The request shows that the page's script ran; the picture shows that the widget displays the
    // new page too.
    QTRY_VERIFY_WITH_TIMEOUT(!IsBlank(H.Browser->ActiveBrowserWidget()->grab().toImage()), 30000);
}

static int ProbeInit(const char *Library)
{
    DcefBApp->LibraryName = QString::fromLocal8Bit(Library);
    try {
        DcefBApp->Init();
        // Exit code 0 here fails the comparison with 1 in initErrors, so a library that loads
        // unexpectedly is noticed.
        std::printf("no error\n");
        return 0;
    } catch (const Exception &E) {
        // No line feed follows the message, because initErrors compares the rest of the output to
        // its end.
        std::printf("%s\n%s", E.ClassName().toLocal8Bit().constData(), E.Message().toLocal8Bit().constData());
        return 1;
    }
}

// A program of its own: loads Url, answers the authentication dialog right, and ends when
// told to on its standard input.
static int AuthChild(const char *Url)
{
    Host H;
    ModalWatch Watch([](QWidget *W) { AnswerCredentials(W, AuthUser, AuthPassword); });
    H.Browser->Load(QString::fromLocal8Bit(Url));
    // Descriptor 0 is standard input. It also becomes readable at its end, so the child quits as
    // well when the parent closes the pipe or dies.
    QSocketNotifier In(0, QSocketNotifier::Read);
    QObject::connect(&In, &QSocketNotifier::activated, qApp, &QCoreApplication::quit);
    return QApplication::exec();
}

int main(int argc, char **argv)
{
    InitCommandLine(argc, argv);
    // Comes before the common start-up, since ProbeInit has to set the library name and call Init
    // itself.
    if (argc == 3 && std::strcmp(argv[1], "--probe-init") == 0) return ProbeInit(argv[2]);
    const bool Auth = argc == 3 && std::strcmp(argv[1], "--auth-child") == 0;
    // The runtime's processes must not write into the real home folder.
    QTemporaryDir Home;
    // Set before Init, so that the runtime and the processes it starts see the temporary folder.
    // The authentication child keeps the HOME it was given, which is the folder
    // passwordLeavesNoTrace searches.
    if (!Auth && Home.isValid()) qputenv("HOME", Home.path().toLocal8Bit());
    DcefBApp->CefSingleProcess = false;
    // The runtime starts this executable again for its sub-processes. There Init does their work
    // and returns false, and they must end here; going on would run the whole suite in each of
    // them.
    if (!DcefBApp->Init()) return 0;
    // Declared after Home, so the application is destroyed before the temporary home folder is
    // removed.
    QApplication App(argc, argv);
    if (Auth) return AuthChild(argv[2]);
    TestDcef T;
    return QTest::qExec(&T, argc, argv);
}

#include "tst_dcef.moc"
