// The browser runtime over Qt WebEngine. Qt WebEngine starts this same executable as its
// sub-processes; everything else here runs on the user-interface thread.
#include "runtime/qxweb.h"
#include "runtime/qxweb_dialogs.h"

#include <QAuthenticator>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QLoggingCategory>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QWebEngineDownloadRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <QtWebEngineCore/private/qtwebenginecoreglobal_p.h>

#include <climits>
#include <cstring>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

struct Options {
    bool DevTools = false;
    bool ShowLoadError = false;
    bool AutoDownload = false;
    QString DownloadPath;
};

QWebEngineProfile *GProfile = nullptr;
int GLivePages = 0;
bool GShutDown = false;

void ReleaseProfile()
{
    // A profile deleted under a live page takes the page's browser state with it; such a page
    // only exists when a control outlived the application object, and then it is left alone.
    if (GProfile && GLivePages == 0) delete GProfile;
    GProfile = nullptr;
}

class QxPage;

} // namespace

struct qxweb_browser {
    QPointer<QWebEngineView> View;
    QxPage *Page = nullptr;
    Options Opts;
    qxweb_browser_events Events{};
};

namespace {

// The window a browser's dialogs belong to.
QWidget *DialogParent(const qxweb_browser *B)
{
    return B && B->View ? B->View->window() : nullptr;
}

qxweb_browser *CreateBrowser(QWidget *Parent, const Options &Opts, const qxweb_browser_events &Events);

class QxPage : public QWebEnginePage {
public:
    QxPage(QWebEngineProfile *Profile, QObject *Parent) : QWebEnginePage(Profile, Parent) { ++GLivePages; }
    ~QxPage() override { --GLivePages; }

    qxweb_browser *Owner = nullptr;
    // Address of the failed load that an empty page stands for now; F5 tries it again.
    QUrl Failed;
    int Loads = 0;

    void triggerAction(WebAction Action, bool Checked = false) override
    {
        if (Action == InspectElement && !(Owner && Owner->Opts.DevTools)) return;
        QWebEnginePage::triggerAction(Action, Checked);
    }

protected:
    QWebEnginePage *createWindow(WebWindowType) override
    {
        if (!Owner || !Owner->View) return nullptr;
        qxweb_browser *Created = CreateBrowser(Owner->View->parentWidget(), Owner->Opts, Owner->Events);
        if (Owner->Events.new_browser) Owner->Events.new_browser(Owner->Events.user, Owner, Created);
        return Created->Page;
    }

    // Logging is off: page console messages go nowhere.
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString &, int,
                                  const QString &) override
    {
    }
};

class QxView : public QWebEngineView {
public:
    explicit QxView(QWidget *Parent) : QWebEngineView(Parent) {}
    bool DevTools = false;

protected:
    void contextMenuEvent(QContextMenuEvent *Event) override
    {
        QMenu *Menu = createStandardContextMenu();
        if (!DevTools) Menu->removeAction(page()->action(QWebEnginePage::InspectElement));
        Menu->setAttribute(Qt::WA_DeleteOnClose, true);
        Menu->popup(Event->globalPos());
    }
};

void OnDownload(QWebEngineDownloadRequest *Request)
{
    if (Request->state() != QWebEngineDownloadRequest::DownloadRequested) return;
    auto *Page = dynamic_cast<QxPage *>(Request->page());
    const qxweb_browser *Owner = Page ? Page->Owner : nullptr;
    if (Owner && Owner->Opts.AutoDownload) {
        if (!Owner->Opts.DownloadPath.isEmpty()) Request->setDownloadDirectory(Owner->Opts.DownloadPath);
        Request->accept();
        return;
    }
    QString Target;
    if (!QxAskSaveTarget(DialogParent(Owner), Request->downloadDirectory(), Request->downloadFileName(),
                         Target)) {
        Request->cancel();
        return;
    }
    const int Slash = Target.lastIndexOf(QLatin1Char('/'));
    Request->setDownloadDirectory(Target.left(Slash + 1));
    Request->setDownloadFileName(Target.mid(Slash + 1));
    Request->accept();
}

QWebEngineProfile *SharedProfile()
{
    if (!GProfile) {
        // No storage name: off the record, nothing of the session is written to disk.
        GProfile = new QWebEngineProfile();
        GProfile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
        GProfile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
        GProfile->setSpellCheckEnabled(false);
        QObject::connect(GProfile, &QWebEngineProfile::downloadRequested, GProfile, &OnDownload);
        // Registered after Qt WebEngine's own clean-up, so it runs before it.
        qAddPostRoutine(ReleaseProfile);
    }
    return GProfile;
}

qxweb_browser *CreateBrowser(QWidget *Parent, const Options &Opts, const qxweb_browser_events &Events)
{
    auto *B = new qxweb_browser;
    B->Opts = Opts;
    B->Events = Events;
    auto *View = new QxView(Parent);
    View->DevTools = Opts.DevTools;
    auto *Page = new QxPage(SharedProfile(), View);
    Page->Owner = B;
    Page->settings()->setAttribute(QWebEngineSettings::ErrorPageEnabled, Opts.ShowLoadError);
    QObject::connect(Page, &QWebEnginePage::loadFinished, Page, [Page](bool Ok) {
        if (qxweb_browser *O = Page->Owner)
            if (O->Events.load_finished) O->Events.load_finished(O->Events.user, O, Ok ? 1 : 0);
    });
    QObject::connect(Page, &QWebEnginePage::loadingChanged, Page, [Page](const QWebEngineLoadingInfo &Info) {
        if (Info.status() == QWebEngineLoadingInfo::LoadStartedStatus) ++Page->Loads;
        if (Info.status() != QWebEngineLoadingInfo::LoadFailedStatus || !Page->Owner ||
            Page->Owner->Opts.ShowLoadError)
            return;
        // An aborted load (another one started, or it became a download) and an HTTP error
        // (the server's own page is shown) are no failures to hide.
        if (Info.errorCode() == -3 || Info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain)
            return;
        // Without an error page the browser would leave the previous page standing.
        QTimer::singleShot(0, Page, [Page, Load = Page->Loads, Url = Info.url()] {
            if (Page->Loads != Load) return;
            Page->setHtml(QString(), Url);
            Page->Failed = Url;
        });
    });
    QObject::connect(Page, &QWebEnginePage::windowCloseRequested, Page, [Page] {
        if (qxweb_browser *O = Page->Owner)
            if (O->Events.close_request) O->Events.close_request(O->Events.user, O);
    });
    QObject::connect(
        Page, &QWebEnginePage::authenticationRequired, Page, [Page](const QUrl &Url, QAuthenticator *Auth) {
            QString User, Password;
            if (QxAskCredentials(DialogParent(Page->Owner), Url, Auth->realm(), User, Password)) {
                Auth->setUser(User);
                Auth->setPassword(Password);
            } else {
                // A null authenticator cancels: the server's own answer is shown.
                *Auth = QAuthenticator();
            }
        });
    View->setPage(Page);
    B->View = View;
    B->Page = Page;
    return B;
}

QString ExecutablePath()
{
    char Buf[PATH_MAX];
    const ssize_t N = readlink("/proc/self/exe", Buf, sizeof Buf - 1);
    return N > 0 ? QString::fromLocal8Bit(Buf, int(N)) : QString();
}

} // namespace

extern "C" {

int qxweb_process_role(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i)
        if (argv[i] && std::strncmp(argv[i], "--type=", 7) == 0) return 1;
    return 0;
}

int qxweb_execute_process(int argc, char **argv)
{
    // Chromium rewrites argv in place for the process title; Qt must keep its own copy.
    std::vector<std::unique_ptr<char[]>> Copies;
    std::vector<char *> Args;
    for (int i = 0; i < argc; ++i) {
        const size_t Len = std::strlen(argv[i]) + 1;
        Copies.emplace_back(new char[Len]);
        std::memcpy(Copies.back().get(), argv[i], Len);
        Args.push_back(Copies.back().get());
    }
    Args.push_back(nullptr);
    int QtArgc = argc;
    QCoreApplication App(QtArgc, Args.data());
    return QtWebEngineCore::processMain(argc, const_cast<const char **>(argv));
}

int qxweb_initialize(int argc, char **argv, const qxweb_settings *settings)
{
    const QString Exe = ExecutablePath();
    if (!Exe.isEmpty()) qputenv("QTWEBENGINEPROCESS_PATH", Exe.toLocal8Bit());
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // The runtime keeps no log; QT_LOGGING_RULES, read after these, still wins.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));

    // Qt WebEngine reads its switches from one place: when the variable below is set it
    // ignores the command line, so ours, the user's variable and the command line's switches
    // (which win, coming last) are joined into it.
    QByteArrayList Switches = {
        "--disable-background-networking",
        "--disable-component-update",
        "--disable-sync",
        "--disable-domain-reliability",
        "--no-pings",
        "--disable-breakpad",
        "--disable-logging",
        "--log-level=3",
    };
    // Chromium refuses to run sandboxed as root.
    if (geteuid() == 0) Switches << "--no-sandbox";
    if (settings && settings->single_process) Switches << "--single-process";
    const QByteArray UserFlags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").trimmed();
    if (!UserFlags.isEmpty()) Switches << UserFlags;
    for (int i = 1; i < argc; ++i)
        if (argv[i] && std::strncmp(argv[i], "--", 2) == 0) Switches << QByteArray(argv[i]);
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", Switches.join(' '));
    GShutDown = false;
    return 0;
}

void qxweb_shutdown(void)
{
    if (GShutDown) return;
    GShutDown = true;
    if (QCoreApplication::instance()) ReleaseProfile();
}

qxweb_browser *qxweb_browser_create(void *parent_widget, const qxweb_browser_options *options,
                                    const qxweb_browser_events *events)
{
    if (!QCoreApplication::instance() || GShutDown) return nullptr;
    Options Opts;
    if (options) {
        Opts.DevTools = options->dev_tools != 0;
        Opts.ShowLoadError = options->show_load_error != 0;
        Opts.AutoDownload = options->auto_download != 0;
        Opts.DownloadPath = QString::fromUtf8(options->download_path ? options->download_path : "");
    }
    qxweb_browser_events Events{};
    if (events) Events = *events;
    return CreateBrowser(static_cast<QWidget *>(parent_widget), Opts, Events);
}

void qxweb_browser_destroy(qxweb_browser *browser)
{
    if (!browser) return;
    if (browser->Page) browser->Page->Owner = nullptr;
    if (browser->View) {
        browser->View->hide();
        // It may be inside one of its own signals now.
        browser->View->deleteLater();
    }
    delete browser;
}

void *qxweb_browser_widget(qxweb_browser *browser)
{
    return browser ? static_cast<QWidget *>(browser->View.data()) : nullptr;
}

void qxweb_browser_load(qxweb_browser *browser, const char *url)
{
    if (!browser || !browser->Page) return;
    browser->Page->Failed.clear();
    browser->Page->load(QUrl(QString::fromUtf8(url ? url : "")));
}

void qxweb_browser_reload(qxweb_browser *browser, int bypass_cache)
{
    if (!browser || !browser->Page) return;
    if (browser->Page->Failed.isValid()) {
        const QUrl Again = browser->Page->Failed;
        browser->Page->Failed.clear();
        browser->Page->load(Again);
        return;
    }
    browser->Page->triggerAction(bypass_cache ? QWebEnginePage::ReloadAndBypassCache
                                              : QWebEnginePage::Reload);
}

int qxweb_browser_url(qxweb_browser *browser, char *buffer, int size)
{
    const QByteArray Url = browser && browser->Page ? browser->Page->url().toString().toUtf8() : QByteArray();
    if (buffer && size > 0) {
        const int N = qMin(int(Url.size()), size - 1);
        std::memcpy(buffer, Url.constData(), size_t(N));
        buffer[N] = '\0';
    }
    return int(Url.size());
}

} // extern "C"
