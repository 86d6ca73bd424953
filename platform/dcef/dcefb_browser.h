// The browser control: a widget that holds the browsers (pages) the runtime creates in it.
#pragma once

#include <QString>
#include <QWidget>

struct TDcefBOptions {
    bool DevToolsEnable = true;
    // true: when the control's last page has closed, the program ends.
    bool CloseWPagesClosed = true;
    QString DownLoadPath;
    bool ShowLoadError = false;
    bool AutoDown = false;
    bool PopupNewWin = false;
};

class TCustomDcefBrowser : public QWidget {
    Q_OBJECT
public:
    explicit TCustomDcefBrowser(QWidget *Parent = nullptr);
    ~TCustomDcefBrowser() override;

    QString DefaultURL = QStringLiteral("about:blank");
    TDcefBOptions DcefBOptions;

    // No browser in the control (first load, or every page closed itself): a browser is created
    // at once as a child filling the control, then navigated. Otherwise the browser the control
    // shows is navigated. Returns without waiting for the page; raises nothing for a bad address.
    void Load(const QString &Url);

    // For the program's tests and diagnostics.
    bool HasBrowser() const;
    int BrowserCount() const;
    QString CurrentUrl() const;
    // The widget of the browser shown now, or nullptr.
    QWidget *ActiveBrowserWidget() const;

signals:
    void LoadFinished(bool Ok);
    void BrowsersChanged();

protected:
    void keyPressEvent(QKeyEvent *Event) override;

private:
    friend struct TDcefBrowserCallbacks;
    class TDcefBrowserPrivate *D;
};

class TDcefBrowser : public TCustomDcefBrowser {
    Q_OBJECT
public:
    explicit TDcefBrowser(QWidget *Parent = nullptr);
};
