// The main window's frame: borderless and maximised in full-screen mode, a single border
// otherwise, applied at every paint, in place.
#include "client/arrs_vars_cli.h"
#include "client/quorclient.h"
#include "client_support/clienttest.h"
#include "support/pageserver.h"

#include <QPaintEvent>
#include <QtTest>

using namespace qxt;

Q_DECLARE_METATYPE(TBorderStyle)
Q_DECLARE_METATYPE(TWindowState)

class TestClientFrame : public QObject {
    Q_OBJECT
    PageServer Server;
    int Paints = 0;

    void Start(bool FullScreen)
    {
        WriteIni("[main]\nFull_screen=" + QByteArray(FullScreen ? "1" : "0") + "\nAddr_cli=http://127.0.0.1\nPort_cli="
                 + QByteArray::number(Server.port()) + "\n");
        CreateForms();
        auto Handler = quorvenix_client_frm->OnPaint;
        quorvenix_client_frm->OnPaint = [this, Handler](QObject *Sender) {
            ++Paints;
            Handler(Sender);
        };
        QVERIFY(ShowMainForm());
        QVERIFY(Server.waitFor("/painted?main", 60000));
    }
    static bool HasFrame(TForm *F)
    {
        const QList<int> E = FrameExtents(F->winId());
        return E.size() == 4 && E.at(2) > 0;
    }
    // Paints have stopped changing anything: none for a second.
    bool Settled()
    {
        QTest::qWait(300);
        const int Before = Paints;
        QTest::qWait(1000);
        return Paints - Before <= 1;
    }

    // A real paint of the window: uncovered again by a window that lay over it.
    static void Expose(TForm *F)
    {
        QWidget Cover;
        Cover.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        Cover.setGeometry(QRect(F->geometry().center(), QSize(200, 150)));
        Cover.show();
        QVERIFY(QTest::qWaitForWindowExposed(&Cover));
        Cover.hide();
        PaintForm(F);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(Server.start());
        Server.route("/", PageResponse{200, "text/html; charset=utf-8", PageServer::page("main")});
    }
    void cleanup()
    {
        EndCase();
        Server.clear();
        Paints = 0;
    }

    void paintTable_data()
    {
        QTest::addColumn<bool>("fullScreen");
        QTest::addColumn<TBorderStyle>("border");
        QTest::addColumn<TWindowState>("state");
        QTest::addColumn<TBorderStyle>("borderAfter");
        QTest::addColumn<TWindowState>("stateAfter");
        QTest::newRow("none max, full") << true << bsNone << wsMaximized << bsNone << wsMaximized;
        QTest::newRow("none normal, full") << true << bsNone << wsNormal << bsNone << wsMaximized;
        QTest::newRow("single normal, full") << true << bsSingle << wsNormal << bsNone << wsMaximized;
        QTest::newRow("single max, full") << true << bsSingle << wsMaximized << bsNone << wsMaximized;
        QTest::newRow("none normal, windowed") << false << bsNone << wsNormal << bsSingle << wsNormal;
        QTest::newRow("single normal, windowed") << false << bsSingle << wsNormal << bsSingle << wsNormal;
    }
    void paintTable()
    {
        QFETCH(bool, fullScreen);
        QFETCH(TBorderStyle, border);
        QFETCH(TWindowState, state);
        QFETCH(TBorderStyle, borderAfter);
        QFETCH(TWindowState, stateAfter);
        Start(false);
        auto *F = quorvenix_client_frm;
        const WId Id = F->winId();
        // The "before" frame is set up with the rule switched to the row's mode, so the paints
        // that the changes bring apply the row's rule.
        Full_screen = fullScreen;
        F->SetBorderStyle(border);
        F->SetWindowState(state);
        Expose(F);
        QTRY_COMPARE_WITH_TIMEOUT(F->BorderStyle(), borderAfter, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(F->WindowState(), stateAfter, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(F->isMaximized(), stateAfter == wsMaximized, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(HasFrame(F), borderAfter == bsSingle, 10000);
        QVERIFY(Settled());
        QCOMPARE(F->BorderStyle(), borderAfter);
        QCOMPARE(F->WindowState(), stateAfter);
        QCOMPARE(F->winId(), Id);
        QCOMPARE(Server.requestsFor("/").size(), 1);
    }

    // Windowed start: borderless and maximised at creation, a single border at the first paint,
    // still maximised, the page and the native window kept.
    void windowedStart()
    {
        WriteIni("[main]\nFull_screen=0\nAddr_cli=http://127.0.0.1\nPort_cli=" + QByteArray::number(Server.port()) + "\n");
        CreateForms();
        auto *F = quorvenix_client_frm;
        QCOMPARE(F->BorderStyle(), bsNone);
        QCOMPARE(F->WindowState(), wsMaximized);
        const WId Id = F->winId();
        QWidget *Page = F->DcefBrowser1->ActiveBrowserWidget();
        QVERIFY(Page);
        QVERIFY(ShowMainForm());
        QVERIFY(Server.waitFor("/painted?main", 60000));
        QTRY_COMPARE_WITH_TIMEOUT(F->BorderStyle(), bsSingle, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(HasFrame(F), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(NetWmState(F->winId()).contains(QStringLiteral("_NET_WM_STATE_MAXIMIZED_VERT")), 10000);
        QCOMPARE(F->WindowState(), wsMaximized);
        QCOMPARE(F->winId(), Id);
        QCOMPARE(F->DcefBrowser1->ActiveBrowserWidget(), Page);
        QCOMPARE(Server.requestsFor("/").size(), 1);
        QCOMPARE(Server.requestsFor("/painted").size(), 1);
    }

    // Full-screen mode: minimised it stays so; back in the normal state it is maximised again.
    void fullScreenMinimised()
    {
        Start(true);
        auto *F = quorvenix_client_frm;
        QTRY_VERIFY_WITH_TIMEOUT(F->isMaximized(), 10000);
        F->showMinimized();
        QTRY_COMPARE_WITH_TIMEOUT(F->WindowState(), wsMinimized, 10000);
        QVERIFY(Settled());
        QCOMPARE(F->WindowState(), wsMinimized);
        F->showNormal();
        QTRY_COMPARE_WITH_TIMEOUT(F->WindowState(), wsMaximized, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(F->isMaximized(), 10000);
        QCOMPARE(F->BorderStyle(), bsNone);
        QVERIFY(Settled());
    }
};

QX_CLIENT_TEST_MAIN(TestClientFrame)
#include "test_client_frame.moc"
