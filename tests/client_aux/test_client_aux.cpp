// Auxiliary windows 1 and 2: geometry, visibility and page from cli.ini; buttons "1" and "2".
#include "client/arrs_vars_cli.h"
#include "client/quorclient.h"
#include "client/win1.h"
#include "client/win2.h"
#include "client_support/clienttest.h"
#include "support/pageserver.h"

#include <QtTest>

using namespace qxt;

// Every case writes its cli.ini first and then calls CreateForms(), which reads it; the forms and
// the request log are reset in cleanup(). Pages are observed from the server's side: a page built
// with PageServer::page("w1") requests /painted?w1 once it has painted.
class TestClientAux : public QObject {
    Q_OBJECT
    PageServer Server;
    // Measured once in initTestCase() and used by geometry() wherever a row expects the built-in
    // value.
    QRect Designed; // Left, Top, Width, Height of window 1 with no stored bounds

    // The [main] section is left open at the end, so Extra may begin with further [main] keys and
    // then start sections of its own, as in "Use_Window1=1\n[win1]\nLeft=100\n".
    QByteArray Main(const QByteArray &Extra) const
    {
        return "[main]\nAddr_cli=http://127.0.0.1\nPort_cli=" + QByteArray::number(Server.port()) + "\n" + Extra;
    }
    static QRect Bounds(TForm *F) { return QRect(F->Left(), F->Top(), F->Width(), F->Height()); }

private slots:
    // Routes are registered once for all cases; the cases rely on them still being there after
    // Server.clear().
    void initTestCase()
    {
        QVERIFY(Server.start());
        Server.route("/", PageResponse{200, "text/html; charset=utf-8", PageServer::page("root")});
        for (const char *P : {"w1", "w2", "elsewhere"})
            Server.route("/" + QByteArray(P) + ".html", PageResponse{200, "text/html; charset=utf-8", PageServer::page(P)});
        Server.route("/opener.html", PageResponse{200, "text/html; charset=utf-8",
                                                 PageServer::page("opener", "<script>window.open('/elsewhere.html')</script>")});
        // The 300 ms delay gives the page time to report its painting, which
        // buttonAfterPopupAndClose() waits for before it expects the browser to go.
        Server.route("/closer.html", PageResponse{200, "text/html; charset=utf-8",
                                                 PageServer::page("closer", "<script>setTimeout(function(){window.close()},300)</script>")});
        CreateForms();
        // Has to be read before any case writes a cli.ini, otherwise stored bounds would pass for
        // the designed ones.
        Designed = Bounds(Form1);
        QCOMPARE(Form1->ClientWidth(), 418);
        QCOMPARE(Form1->ClientHeight(), 286);
        // The width may equal the client width, since a frame can have no side borders, but the
        // height must be strictly larger because of the title bar.
        QVERIFY(Form1->Width() >= 418 && Form1->Height() > 286); // the frame is included
        DestroyForms();
    }
    // Qt Test calls this after each data row, also after a failed one, so no row inherits windows
    // or recorded requests.
    void cleanup()
    {
        EndCase();
        Server.clear();
    }

    // Each part falls back on its own: with only Left=100 and Top=50 stored, the window is
    // expected at (100, 50) with the designed width and height. As -1 is the marker, a stored
    // position of exactly -1 cannot be expressed here.
    void geometry_data()
    {
        QTest::addColumn<QByteArray>("ini"); // "-": no cli.ini
        QTest::addColumn<QRect>("expected"); // a -1 part: the designed value
        QTest::newRow("no cli.ini") << QByteArray("-") << QRect(-1, -1, -1, -1);
        QTest::newRow("no section") << QByteArray("[main]\nPort_cli=1\n") << QRect(-1, -1, -1, -1);
        QTest::newRow("only Left and Top") << QByteArray("[win1]\nLeft=100\nTop=50\n") << QRect(100, 50, -1, -1);
        QTest::newRow("only Width") << QByteArray("[win1]\nWidth=500\n") << QRect(-1, -1, 500, -1);
        QTest::newRow("Width abc") << QByteArray("[win1]\nWidth=abc\n") << QRect(-1, -1, -1, -1);
        QTest::newRow("Width empty") << QByteArray("[win1]\nWidth=\n") << QRect(-1, -1, -1, -1);
        QTest::newRow("all four") << QByteArray("[win1]\nWidth=300\nHeight=200\nLeft=10\nTop=20\n") << QRect(10, 20, 300, 200);
        QTest::newRow("negative position") << QByteArray("[win1]\nLeft=-50\nTop=-60\n") << QRect(-50, -60, -1, -1);
        QTest::newRow("zero position") << QByteArray("[win1]\nLeft=0\nTop=0\n") << QRect(0, 0, -1, -1);
        // Stored values are taken as they are, neither moved onto the screen nor cut to its size.
        QTest::newRow("off screen, huge") << QByteArray("[win1]\nWidth=3000\nHeight=2500\nLeft=5000\nTop=4000\n")
                                          << QRect(5000, 4000, 3000, 2500);
    }
    // Read back hidden and again shown: the same four outer values, so that what the settings
    // dialog stores brings the window back exactly there.
    void geometry()
    {
        QFETCH(QByteArray, ini);
        QFETCH(QRect, expected);
        if (ini != "-")
            WriteIni(ini);
        CreateForms();
        const QRect Want(expected.x() == -1 ? Designed.x() : expected.x(), expected.y() == -1 ? Designed.y() : expected.y(),
                         expected.width() == -1 ? Designed.width() : expected.width(),
                         expected.height() == -1 ? Designed.height() : expected.height());
        QCOMPARE(Bounds(Form1), Want);
        QVERIFY(!Form1->Visible());
        QVERIFY(!Form1->DcefBrowser1->HasBrowser());
        QCOMPARE(Form1->isMaximized() || Form1->isMinimized(), false);
        // Only rows with a stored Left from 0 to 999 are shown, which are "only Left and Top",
        // "all four" and "zero position". Designed, negative and off-screen positions are compared
        // while hidden.
        if (expected.x() >= 0 && expected.x() < 1000) {
            Form1->SetVisible(true);
            QVERIFY(QTest::qWaitForWindowExposed(Form1));
            QTRY_COMPARE_WITH_TIMEOUT(Bounds(Form1), Want, 10000);
        }
    }

    // The numbers 1 and 2 both show the window, while the words true and yes and an empty value
    // leave it hidden. The page name is read in either case.
    void visibilityAndPage_data()
    {
        QTest::addColumn<QByteArray>("keys");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QByteArray>("request"); // path the server sees; "" for none
        QTest::newRow("page missing") << QByteArray("Use_Window1=1\n") << true << "" << QByteArray("/painted?root");
        QTest::newRow("page empty") << QByteArray("Use_Window1=1\npagewin1=\n") << true << "" << QByteArray("/painted?root");
        // The address already ends in a slash before the page name is added, so "/w1.html" is
        // requested as "//w1.html". The row waits for that raw path instead of a painted report.
        QTest::newRow("page with slash") << QByteArray("Use_Window1=1\npagewin1=/w1.html\n") << true << "/w1.html"
                                         << QByteArray("//w1.html");
        QTest::newRow("page") << QByteArray("Use_Window1=2\npagewin1=w1.html\n") << true << "w1.html" << QByteArray("/painted?w1");
        QTest::newRow("true") << QByteArray("Use_Window1=true\npagewin1=w1.html\n") << false << "w1.html" << QByteArray();
        QTest::newRow("yes") << QByteArray("Use_Window1=yes\npagewin1=w1.html\n") << false << "w1.html" << QByteArray();
        QTest::newRow("empty") << QByteArray("Use_Window1=\npagewin1=w1.html\n") << false << "w1.html" << QByteArray();
    }
    void visibilityAndPage()
    {
        QFETCH(QByteArray, keys);
        QFETCH(bool, visible);
        QFETCH(QString, page);
        QFETCH(QByteArray, request);
        WriteIni(Main(keys));
        CreateForms();
        QCOMPARE(Form1->Visible(), visible);
        QCOMPARE(pagewin1, page);
        // The browser comes into being with the showing: a window that stays hidden has none, so
        // it loads nothing.
        QCOMPARE(Form1->DcefBrowser1->HasBrowser(), visible);
        QVERIFY(!quorvenix_client_frm->isVisible());
        QVERIFY(!Form2->Visible());
        if (!request.isEmpty())
            QVERIFY(Server.waitFor(request, 60000));
    }

    void bothShownAtStart()
    {
        WriteIni(Main("Use_Window1=1\nUse_Window2=1\npagewin1=w1.html\npagewin2=w2.html\n[win1]\nLeft=100\nTop=100\n"
                      "[win2]\nLeft=200\nTop=150\n"));
        CreateForms();
        QVERIFY(Form1->isVisible() && Form2->isVisible());
        QVERIFY(!quorvenix_client_frm->isVisible());
        QVERIFY(ShowMainForm());
        QVERIFY(Server.waitFor("/painted?w1", 60000));
        QVERIFY(Server.waitFor("/painted?w2", 60000));
        // indexOf() gives -1 for a window not yet listed, which would satisfy the "below"
        // comparison by itself; the main window must therefore be in the list first.
        QTRY_VERIFY_WITH_TIMEOUT(StackingOrder().indexOf(quorvenix_client_frm->winId()) >= 0, 10000);
        QTest::qWait(500);
        const QList<WId> S = StackingOrder();
        // The list runs from bottom to top: main window, then window 1, then window 2.
        QVERIFY(S.indexOf(quorvenix_client_frm->winId()) < S.indexOf(Form1->winId()));
        QVERIFY(S.indexOf(Form1->winId()) < S.indexOf(Form2->winId()));
    }

    void addressForms_data()
    {
        QTest::addColumn<QString>("addr");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("url");
        QTest::newRow("empty page") << "http://h" << 80 << "" << "http://h:80/";
        QTest::newRow("address with slash") << "http://h/" << 80 << "p" << "http://h/:80/p";
        QTest::newRow("empty address") << "" << 80 << "p" << ":80/p";
        QTest::newRow("port 0") << "http://h" << 0 << "p" << "http://h:0/p";
        QTest::newRow("negative port") << "http://h" << -8 << "p" << "http://h:-8/p";
    }
    void addressForms()
    {
        QFETCH(QString, addr);
        QFETCH(int, port);
        QFETCH(QString, page);
        QFETCH(QString, url);
        CreateForms();
        // Set after CreateForms(), which loads the settings; PageAddress() uses the values current
        // at the call.
        Addr_cli = addr;
        Port_cli = port;
        pagewin2 = page;
        QCOMPARE(Form2->PageAddress(), url);
    }

    // Button "1": first showing, a press while visible, a press after the close box.
    void buttonOne()
    {
        // The two windows lie only 50 pixels apart and overlap, so raising one above the other
        // would matter.
        WriteIni(Main("pagewin1=w1.html\npagewin2=w2.html\n[win1]\nLeft=100\nTop=100\n[win2]\nLeft=150\nTop=150\n"));
        CreateForms();
        QVERIFY(ShowMainForm());
        auto *M = quorvenix_client_frm;
        RealClick(M->Button3);
        QTRY_VERIFY_WITH_TIMEOUT(Form1->isVisible(), 10000);
        // Activation is checked last, so that a failure there does not hide the rest.
        for (int I = 0; I < 100 && !Form1->isActiveWindow(); ++I)
            QTest::qWait(100);
        const bool ActiveAtFirstShowing = Form1->isActiveWindow();
        QVERIFY(Server.waitFor("/painted?w1", 60000));
        // Showing the window by button leaves the start-up setting untouched.
        QVERIFY(!Use_Window1);
        RealClick(M->Button4);
        QVERIFY(Server.waitFor("/painted?w2", 60000));

        // Visible: not moved, activated or raised above window 2, but sent to its page again,
        // also after browsing elsewhere.
        const QRect B = Bounds(Form1);
        Form1->DcefBrowser1->Load(QString::fromLatin1(Server.base() + "/elsewhere.html"));
        QVERIFY(Server.waitFor("/painted?elsewhere", 60000));
        // Forgets the first /painted?w1, so that the wait after the next press can be met only by
        // a new load.
        Server.clear();
        M->activateWindow();
        QTRY_VERIFY_WITH_TIMEOUT(M->isActiveWindow(), 10000);
        RealClick(M->Button3);
        QVERIFY(Server.waitFor("/painted?w1", 60000));
        QCOMPARE(Bounds(Form1), B);
        QVERIFY(M->isActiveWindow());
        const QList<WId> S = StackingOrder();
        QVERIFY(S.indexOf(Form1->winId()) < S.indexOf(Form2->winId()));

        // Closed by its close box: hidden only; the press brings it back there, same browser.
        QWidget *Page = Form1->DcefBrowser1->ActiveBrowserWidget();
        Form1->close();
        QTRY_VERIFY_WITH_TIMEOUT(!Form1->isVisible(), 10000);
        Server.clear();
        RealClick(M->Button3);
        QVERIFY(Server.waitFor("/painted?w1", 60000));
        QTRY_COMPARE_WITH_TIMEOUT(Bounds(Form1), B, 10000);
        // The same widget pointer shows that closing the window hid the browser and did not
        // recreate it.
        QCOMPARE(Form1->DcefBrowser1->ActiveBrowserWidget(), Page);
        QTRY_VERIFY_WITH_TIMEOUT(Form1->isActiveWindow(), 10000);
        QVERIFY2(ActiveAtFirstShowing, "window 1 not activated at its first showing");
    }

    // A page that opens a new window, and one that closes itself.
    void buttonAfterPopupAndClose()
    {
        WriteIni(Main("pagewin1=opener.html\n"));
        CreateForms();
        QVERIFY(ShowMainForm());
        auto *M = quorvenix_client_frm;
        RealClick(M->Button3);
        // The opener may be replaced by its new window before it ever paints (a hidden page
        // draws no frames), so only its request is waited for.
        QVERIFY(Server.waitFor("/opener.html", 60000));
        // The popup joins the opener in the same browser control and becomes the active one; the
        // opener stays, hence two.
        QTRY_COMPARE_WITH_TIMEOUT(Form1->DcefBrowser1->BrowserCount(), 2, 20000);
        QWidget *Popup = Form1->DcefBrowser1->ActiveBrowserWidget();
        QVERIFY(Server.waitFor("/painted?elsewhere", 60000));
        Server.clear();
        // Changing the variable is enough: the next press builds the address from it without
        // reading cli.ini again.
        pagewin1 = QStringLiteral("w1.html");
        RealClick(M->Button3);
        QVERIFY(Server.waitFor("/painted?w1", 60000));
        // The press loads into the active browser, here the popup, and neither returns to the
        // opener nor adds a third.
        QCOMPARE(Form1->DcefBrowser1->ActiveBrowserWidget(), Popup);
        QCOMPARE(Form1->DcefBrowser1->BrowserCount(), 2);

        pagewin2 = QStringLiteral("closer.html");
        RealClick(M->Button4);
        QVERIFY(Server.waitFor("/painted?closer", 60000));
        // window.close() removes the browser but leaves its form visible and empty; the next press
        // of Button4 has to create a new browser.
        QTRY_VERIFY_WITH_TIMEOUT(!Form2->DcefBrowser1->HasBrowser(), 20000);
        QVERIFY(Form2->isVisible());
        pagewin2 = QStringLiteral("w2.html");
        RealClick(M->Button4);
        QTRY_VERIFY_WITH_TIMEOUT(Form2->DcefBrowser1->HasBrowser(), 10000);
        QVERIFY(Server.waitFor("/painted?w2", 60000));
    }
};

QX_CLIENT_TEST_MAIN(TestClientAux)
#include "test_client_aux.moc"
