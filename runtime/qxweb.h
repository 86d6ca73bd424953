/* The browser runtime module libqxweb.so: a flat C interface over Qt WebEngine.
 *
 * The executable never links the module; platform/dcef loads it with dlopen and binds every
 * entry point below by name. Widgets cross the interface as plain pointers (QWidget *): the
 * module and the executable share one copy of Qt Widgets. Texts are UTF-8. */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

typedef struct qxweb_browser qxweb_browser;

typedef struct qxweb_settings {
    int single_process; /* renderer and the other sub-process work inside this process */
} qxweb_settings;

typedef struct qxweb_browser_options {
    int dev_tools;             /* developer tools reachable (context menu "Inspect") */
    int show_load_error;       /* the browser's own error page on a failed load */
    int auto_download;         /* save downloads into download_path without asking */
    const char *download_path; /* used only with auto_download */
} qxweb_browser_options;

/* Events of a browser, delivered on the user-interface thread. A browser that a page creates
 * (window.open, target=_blank) inherits the options and events of the one that opened it. */
typedef struct qxweb_browser_events {
    void *user;
    /* created is new and already belongs to the receiver, who shows it. */
    void (*new_browser)(void *user, qxweb_browser *opener, qxweb_browser *created);
    /* The page closed itself (window.close()); the receiver destroys the browser. */
    void (*close_request)(void *user, qxweb_browser *browser);
    void (*load_finished)(void *user, qxweb_browser *browser, int ok);
} qxweb_browser_events;

/* The entry points, in binding order: X(name, result type, parameter list). */
#define QXWEB_ENTRY_POINTS(X)                                                                                \
    X(qxweb_process_role, int, (int argc, char **argv))                                                      \
    X(qxweb_execute_process, int, (int argc, char **argv))                                                   \
    X(qxweb_initialize, int, (int argc, char **argv, const qxweb_settings *settings))                        \
    X(qxweb_shutdown, void, (void))                                                                          \
    X(qxweb_browser_create, qxweb_browser *,                                                                 \
      (void *parent_widget, const qxweb_browser_options *options, const qxweb_browser_events *events))       \
    X(qxweb_browser_destroy, void, (qxweb_browser * browser))                                                \
    X(qxweb_browser_widget, void *, (qxweb_browser * browser))                                               \
    X(qxweb_browser_load, void, (qxweb_browser * browser, const char *url))                                  \
    X(qxweb_browser_reload, void, (qxweb_browser * browser, int bypass_cache))                               \
    X(qxweb_browser_url, int, (qxweb_browser * browser, char *buffer, int size))

/* qxweb_process_role: 1 when this process was started by the runtime as one of its
 *   sub-processes (Chromium's --type= switch), 0 in the browser process.
 * qxweb_execute_process: runs the sub-process's work and returns its result.
 * qxweb_initialize: browser process only, before the QApplication exists; 0 on success.
 * qxweb_shutdown: releases the runtime; safe after the QApplication is gone.
 * qxweb_browser_create: a browser as a child of parent_widget, showing nothing yet.
 * qxweb_browser_url: writes the current address (NUL-terminated, cut to size) and returns its
 *   full length in bytes. */

#define QXWEB_DECLARE(name, result, params) __attribute__((visibility("default"))) result name params;
QXWEB_ENTRY_POINTS(QXWEB_DECLARE)
#undef QXWEB_DECLARE

#ifdef __cplusplus
}
#endif
