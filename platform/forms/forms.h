// Application object and form base class: the windowing layer the program's windows are
// built on. Layout data comes from Designer .ui files; the names follow the program's own.
#pragma once

#include <QList>
#include <QString>
#include <QWidget>
#include <functional>

class QObject;

using TNotifyEvent = std::function<void(QObject *Sender)>;

enum TBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
enum TWindowState { wsNormal, wsMinimized, wsMaximized };
enum TFormStyle { fsNormal, fsStayOnTop };
enum TPosition { poDesigned, poDefault, poDefaultPosOnly, poDefaultSizeOnly, poScreenCenter, poDesktopCenter };

using TModalResult = int;
constexpr TModalResult mrNone = 0;
constexpr TModalResult mrOk = 1;
constexpr TModalResult mrCancel = 2;

// Runs an event handler the way the class library does: an error escaping it goes to
// Application->HandleException and never crosses the event loop.
void SafeCall(QObject *Sender, const std::function<void()> &Handler);

class TForm : public QWidget {
    Q_OBJECT
public:
    explicit TForm(QWidget *Parent = nullptr);
    ~TForm() override;

    TNotifyEvent OnCreate;
    TNotifyEvent OnPaint;

    // Recorded values; setting the recorded value again does nothing at all. A new value is
    // recorded first, then applied to the existing native window (never re-created).
    TBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TBorderStyle Value);
    TWindowState WindowState() const { return FWindowState; }
    void SetWindowState(TWindowState Value);
    TFormStyle FormStyle() const { return FFormStyle; }
    TPosition Position() const { return FPosition; }

    QString Caption() const;
    void SetCaption(const QString &Value);

    // Outer frame (decorations included), in screen pixels; readable and settable at once while
    // the window is hidden, no range test.
    int Width() const;
    int Height() const;
    int Left() const;
    int Top() const;
    void SetWidth(int Value);
    void SetHeight(int Value);
    void SetLeft(int Value);
    void SetTop(int Value);
    int ClientWidth() const;
    int ClientHeight() const;

    // true on a visible window does nothing (not moved, raised, activated or focused); on a
    // hidden one: moved onto the active window's monitor when it lies on another, then shown
    // normal and activated. false hides it.
    bool Visible() const;
    void SetVisible(bool Value);
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }
    // Main form: ends the application's message loop. Any other form: only hidden.
    void Close();

    // Modal showing: the other windows take no input until ModalResult is set; then the form is
    // hidden (not destroyed) and the result returned. mrCancel when the application ends.
    TModalResult ShowModal();
    TModalResult ModalResult() const { return FModalResult; }
    void SetModalResult(TModalResult Value);

    // Applies the layout's data (the dynamic properties "BorderStyle", "WindowState", "FormStyle",
    // "Position" on the form, "Align", "Anchors", "ShowHint" on its controls) and creates the
    // native window, hidden. Called by TApplication::CreateForm before OnCreate.
    void Loaded();
    // Runs OnCreate inside SafeCall.
    void DoCreate();

protected:
    bool event(QEvent *E) override;
    void paintEvent(QPaintEvent *E) override;
    void changeEvent(QEvent *E) override;
    void closeEvent(QCloseEvent *E) override;
    void keyPressEvent(QKeyEvent *E) override;
    bool eventFilter(QObject *Watched, QEvent *E) override;

private:
    friend class TFormPrivate;
    class TFormPrivate *D;
    TBorderStyle FBorderStyle = bsSizeable;
    TWindowState FWindowState = wsNormal;
    TFormStyle FFormStyle = fsNormal;
    TPosition FPosition = poDefaultPosOnly;
    TModalResult FModalResult = mrNone;
};

class TApplication : public QObject {
    Q_OBJECT
public:
    TApplication();
    ~TApplication() override;

    // Constructs the QApplication from the command line handed to InitCommandLine.
    void Initialize();
    bool MainFormOnTaskBar() const { return FMainFormOnTaskBar; }
    void SetMainFormOnTaskBar(bool Value) { FMainFormOnTaskBar = Value; }

    // Builds the form from its layout, stores it in Reference, creates its native window
    // (hidden), runs its creation handler; the first form created becomes the main form.
    template <class T> void CreateForm(T *&Reference)
    {
        T *Form = new T();
        Reference = Form;
        AddForm(Form);
        Form->Loaded();
        Form->DoCreate();
    }

    // Shows the main form and runs the message loop until the main form has closed.
    void Run();
    // Queues the request that ends Run.
    void Terminate();
    bool Terminated() const { return FTerminated; }

    // Call from inside a catch block: EAbort shows nothing, anything else the message box with a
    // stop icon and one OK button, captioned with Title(), the message with AddFullStop.
    void HandleException(QObject *Sender);
    void ShowException(const std::exception_ptr &E);

    // The executable's file name without its folder, cut at its first ".", every character
    // after the first in lower case.
    QString Title() const;
    static QString TitleOf(const QString &ExeName);
    QString GetExeName() const;
    TForm *MainForm() const { return FMainForm; }
    const QList<TForm *> &Forms() const { return FForms; }
    // Destroys the owned forms, the last created first.
    void DestroyForms();

private:
    friend class TForm;
    void AddForm(TForm *Form);
    void RemoveForm(TForm *Form);
    QList<TForm *> FForms;
    TForm *FMainForm = nullptr;
    bool FMainFormOnTaskBar = false;
    bool FTerminated = false;
    class QApplication *FQApp = nullptr;
};

// The application object; exists from module initialisation on.
extern TApplication *Application;
