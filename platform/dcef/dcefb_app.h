// The browser runtime object: loads the runtime module, decides this process's role and
// starts (and at the end stops) the runtime.
#pragma once

#include <QString>

struct TDcefRuntimeApi; // entry points bound from the module

class TDcefBApp {
public:
    TDcefBApp();
    ~TDcefBApp(); // Shutdown

    // true (the pack's default): one process. The program sets false: separate sub-processes
    // started from this same executable.
    bool CefSingleProcess = true;
    // Module loaded by plain name through the system's library search.
    QString LibraryName = QStringLiteral("libqxweb.so");

    // Loads the module (EOSError "System Error.  Code: %d.\r\n%s%s" when it cannot be loaded),
    // binds every entry point by name (ECefException "Invalid CEF Library version" when one is
    // missing), then lets the runtime decide the role: true in the browser process (runtime
    // initialised), false in a sub-process whose work is done.
    bool Init();
    // Runtime shut down (browser process only) and module unloaded; safe to call twice.
    void Shutdown();

    bool Initialized() const { return FInitialized; }
    const TDcefRuntimeApi *Api() const { return FApi; }

private:
    void *FHandle = nullptr;
    TDcefRuntimeApi *FApi = nullptr;
    bool FInitialized = false;
    bool FBrowserProcess = false;
};

// Created at module initialisation with the pack's defaults.
extern TDcefBApp *DcefBApp;
