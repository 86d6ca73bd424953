// A bare Qt WebEngine view: the baseline that the client's start-up and memory are measured
// against. Usage: bench_bareview URL
#include <QApplication>
#include <QByteArrayList>
#include <QUrl>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <unistd.h>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s URL\n", argv[0]);
        return 2;
    }
    // The switches the client's runtime passes, so both start the same Chromium.
    QByteArrayList Switches = {
        "--disable-background-networking", "--disable-component-update", "--disable-sync",
        "--disable-domain-reliability",    "--no-pings",                 "--disable-breakpad",
        "--disable-logging",               "--log-level=3",
    };
    if (geteuid() == 0) Switches << "--no-sandbox";
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", Switches.join(' '));
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication App(argc, argv);

    QWebEngineView View;
    // The default profile of Qt 6 is off the record already; this says so if that ever changes.
    if (!QWebEngineProfile::defaultProfile()->isOffTheRecord())
        std::fprintf(stderr, "bench_bareview: the default profile is not off the record\n");
    View.load(QUrl(QString::fromLocal8Bit(argv[1])));
    View.showMaximized();
    return App.exec();
}
