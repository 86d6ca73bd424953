/*
 * Keeps the runtime's browsers stacked in one widget and shows the newest. Load creates the first
 * one on demand and further ones arrive through the new_browser callback; both paths end in Adopt,
 * while close_request ends in Remove. Callbacks find their control through the user pointer, which
 * is the private object, so that object must outlive the browsers.
 */
#include "platform/dcef/dcefb_browser.h"

#include "platform/dcef/dcefb_app.h"
#include "platform/dcef/dcefb_runtime.h"
#include "platform/rtl/sysutils.h"

#include <QKeyEvent>
#include <QPointer>
#include <QStackedLayout>
#include <QTimer>

class TDcefBrowserPrivate {
public:
    explicit TDcefBrowserPrivate(TCustomDcefBrowser *Q) : q(Q), Layout(new QStackedLayout(Q))
    {
        Layout->setContentsMargins(0, 0, 0, 0);
    }

    // Null before Init succeeds and after Shutdown. WidgetOf does not test for that, so it needs a
    // running runtime.
    static const TDcefRuntimeApi *Api()
    {
        return DcefBApp && DcefBApp->Initialized() ? DcefBApp->Api() : nullptr;
    }
    static QWidget *WidgetOf(qxweb_browser *B)
    {
        return static_cast<QWidget *>(Api()->qxweb_browser_widget(B));
    }

    qxweb_browser *Shown() const { return Browsers.isEmpty() ? nullptr : Browsers.constLast(); }
    void Adopt(qxweb_browser *B);
    void Remove(qxweb_browser *B);

    TCustomDcefBrowser *q;
    QStackedLayout *Layout;
    // In creation order; the last is the one shown, the others stay hidden behind it.
    QList<qxweb_browser *> Browsers;
    // Passed to the runtime by address, so it sits here and not on the stack of Load.
    qxweb_browser_events Events{};
};

struct TDcefBrowserCallbacks {
    static void NewBrowser(void *User, qxweb_browser *, qxweb_browser *Created)
    {
        static_cast<TDcefBrowserPrivate *>(User)->Adopt(Created);
    }
    static void CloseRequest(void *User, qxweb_browser *B)
    {
        static_cast<TDcefBrowserPrivate *>(User)->Remove(B);
    }
    // Passes on the result of whichever page finished, shown or hidden.
    static void LoadFinished(void *User, qxweb_browser *, int Ok)
    {
        emit static_cast<TDcefBrowserPrivate *>(User)->q->LoadFinished(Ok != 0);
    }
};

void TDcefBrowserPrivate::Adopt(qxweb_browser *B)
{
    QWidget *W = WidgetOf(B);
    Layout->addWidget(W);
    Layout->setCurrentWidget(W);
    Browsers.append(B);
    emit q->BrowsersChanged();
}

void TDcefBrowserPrivate::Remove(qxweb_browser *B)
{
    // An unknown or already removed browser is ignored, so a repeated request does not destroy it
    // twice.
    if (!Browsers.removeOne(B)) return;
    // The widget is looked up through the browser, hence before the destroy call.
    Layout->removeWidget(WidgetOf(B));
    Api()->qxweb_browser_destroy(B);
    // With A, B and C open, closing C shows B; closing A leaves C in front.
    if (qxweb_browser *Next = Shown()) Layout->setCurrentWidget(WidgetOf(Next));
    emit q->BrowsersChanged();
    if (Browsers.isEmpty() && q->DcefBOptions.CloseWPagesClosed) {
        // Not from inside the page's own signal: closing may destroy this control.
        QTimer::singleShot(0, q->window(), [W = QPointer<QWidget>(q->window())] {
            if (W) W->close();
        });
    }
}

TCustomDcefBrowser::TCustomDcefBrowser(QWidget *Parent) : QWidget(Parent), D(new TDcefBrowserPrivate(this))
{
    D->Events.user = D;
    D->Events.new_browser = &TDcefBrowserCallbacks::NewBrowser;
    D->Events.close_request = &TDcefBrowserCallbacks::CloseRequest;
    D->Events.load_finished = &TDcefBrowserCallbacks::LoadFinished;
}

TCustomDcefBrowser::~TCustomDcefBrowser()
{
    // Without a runtime there are no entry points to call. Otherwise the browsers go before D,
    // which their callbacks use.
    if (const TDcefRuntimeApi *A = TDcefBrowserPrivate::Api())
        for (qxweb_browser *B : std::as_const(D->Browsers))
            A->qxweb_browser_destroy(B);
    delete D;
}

void TCustomDcefBrowser::Load(const QString &Url)
{
    const TDcefRuntimeApi *A = TDcefBrowserPrivate::Api();
    if (!A) throw ECefException(QStringLiteral("The browser runtime is not initialized"));
    // The options below are read only when a browser is created here; changing them later does not
    // affect one already open.
    if (D->Browsers.isEmpty()) {
        // Held in a local because Opts takes only a pointer to the bytes, which must last through
        // the create call.
        const QByteArray DownloadPath = DcefBOptions.DownLoadPath.toUtf8();
        qxweb_browser_options Opts{};
        Opts.dev_tools = DcefBOptions.DevToolsEnable;
        Opts.show_load_error = DcefBOptions.ShowLoadError;
        Opts.auto_download = DcefBOptions.AutoDown;
        Opts.download_path = DownloadPath.constData();
        qxweb_browser *B = A->qxweb_browser_create(this, &Opts, &D->Events);
        if (!B) throw ECefException(QStringLiteral("The browser cannot be created"));
        D->Adopt(B);
    }
    A->qxweb_browser_load(D->Shown(), Url.toUtf8().constData());
}

bool TCustomDcefBrowser::HasBrowser() const
{
    return !D->Browsers.isEmpty();
}

int TCustomDcefBrowser::BrowserCount() const
{
    return int(D->Browsers.size());
}

QString TCustomDcefBrowser::CurrentUrl() const
{
    qxweb_browser *B = D->Shown();
    if (!B) return QString();
    const TDcefRuntimeApi *A = TDcefBrowserPrivate::Api();
    // The first call, without a buffer, gives the length; the extra byte holds the terminator, so
    // "about:blank" takes 12.
    QByteArray Buf(A->qxweb_browser_url(B, nullptr, 0) + 1, '\0');
    A->qxweb_browser_url(B, Buf.data(), int(Buf.size()));
    return QString::fromUtf8(Buf.constData());
}

QWidget *TCustomDcefBrowser::ActiveBrowserWidget() const
{
    qxweb_browser *B = D->Shown();
    return B ? TDcefBrowserPrivate::WidgetOf(B) : nullptr;
}

void TCustomDcefBrowser::keyPressEvent(QKeyEvent *Event)
{
    // Keys the page left unhandled arrive here.
    if (Event->key() == Qt::Key_F5 && D->Shown()) {
        TDcefBrowserPrivate::Api()->qxweb_browser_reload(D->Shown(), 1);
        Event->accept();
        return;
    }
    // F5 also ends up here while the control has no browser.
    QWidget::keyPressEvent(Event);
}

TDcefBrowser::TDcefBrowser(QWidget *Parent) : TCustomDcefBrowser(Parent) {}
