// Main window: settings read at creation, the main page, the layout over the page, SvaeToINI.
#include "client/arrs_vars_cli.h"
#include "client/quorclient.h"
#include "client_support/clienttest.h"
#include "support/pageserver.h"

#include "platform/rtl/inifiles.h"

#include <QToolTip>
#include <QtTest>

using namespace qxt;

// Checks the main window inside the test's own process: how cli.ini becomes the shared settings,
// how these form the page address, how the button row sits over the page, and how SvaeToINI writes
// the settings back. A case writes cli.ini first and then calls CreateForms, because the settings
// are read at creation; a later WriteIni would not reach the variables. The cases share one
// loopback PageServer whose port is put into cli.ini where the page has to load. Results are read
// from the shared variables, from the form and its native window, and from the file.
class TestClientMain : public QObject {
    Q_OBJECT
    PageServer Server;

private slots:
    void initTestCase()
    {
        QVERIFY(Server.start());
        Server.route("/", PageResponse{200, "text/html; charset=utf-8", PageServer::page("main")});
    }
    // Server.clear() follows EndCase(), so requests recorded up to the end of a case cannot
    // satisfy a waitFor in the next one. The route is set once in initTestCase and has to outlast
    // the clearing.
    void cleanup()
    {
        EndCase();
        Server.clear();
    }

    void mainPageAddress_data()
    {
        QTest::addColumn<QByteArray>("ini"); // "-": no cli.ini
        QTest::addColumn<QString>("addr");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("url");
        const QByteArray P = "Port_cli=8123\n";
        QTest::newRow("one trailing slash") << "[main]\nAddr_cli=http://127.0.0.1/\n" + P << "http://127.0.0.1" << 8123
                                            << "http://127.0.0.1:8123";
        // One slash goes, not all of them, so the second stays in front of the colon.
        QTest::newRow("two trailing slashes") << "[main]\nAddr_cli=http://127.0.0.1//\n" + P << "http://127.0.0.1/" << 8123
                                              << "http://127.0.0.1/:8123";
        QTest::newRow("slash alone") << "[main]\nAddr_cli=/\n" + P << "" << 8123 << ":8123";
        QTest::newRow("empty address") << "[main]\nAddr_cli=\n" + P << "" << 8123 << ":8123";
        // Ports are not checked for range: 0 here and -1 in the next row go into the URL as they
        // are.
        QTest::newRow("port 0") << QByteArray("[main]\nAddr_cli=http://127.0.0.1\nPort_cli=0\n") << "http://127.0.0.1" << 0
                                << "http://127.0.0.1:0";
        QTest::newRow("negative port") << QByteArray("[main]\nAddr_cli=http://127.0.0.1\nPort_cli=-1\n") << "http://127.0.0.1"
                                       << -1 << "http://127.0.0.1:-1";
        QTest::newRow("hex port") << QByteArray("[main]\nPort_cli=0x50\n") << "http://127.0.0.1" << 80 << "http://127.0.0.1:80";
        // A port and path already in the address are not parsed; the default port 80 is appended
        // after them all the same.
        QTest::newRow("no Port_cli") << QByteArray("[main]\nAddr_cli=http://127.0.0.1:1/x\n") << "http://127.0.0.1:1/x" << 80
                                     << "http://127.0.0.1:1/x:80";
        QTest::newRow("no cli.ini") << QByteArray("-") << "http://127.0.0.1" << 80 << "http://127.0.0.1:80";
    }
    void mainPageAddress()
    {
        QFETCH(QByteArray, ini);
        QFETCH(QString, addr);
        QFETCH(int, port);
        QFETCH(QString, url);
        if (ini != "-")
            WriteIni(ini);
        CreateForms();
        QCOMPARE(Addr_cli, addr);
        QCOMPARE(Port_cli, port);
        QCOMPARE(Tquorvenix_client_frm::MainPageAddress(), url);
        // The load at creation made the browser, before the window is shown.
        QVERIFY(quorvenix_client_frm->DcefBrowser1->HasBrowser());
        QVERIFY(!quorvenix_client_frm->isVisible());
        // Reading creates no file.
        QCOMPARE(QFileInfo::exists(IniPath()), ini != "-");
    }

    // On/off settings are read as numbers: 2 counts as on, while the word "true" is no number and
    // leaves Use_Window2 off. For pagewin2 the check asks just for the letter, leaving open
    // whether the blanks around it survive.
    void sharedSettingsFromFile()
    {
        WriteIni("[main]\nFull_screen=2\nUse_Window1=1\nUse_Window2=true\nAddr_cli=http://127.0.0.1\nPort_cli=9\n"
                 "pagewin1=a.html\npagewin2= b \n");
        CreateForms();
        QCOMPARE(Full_screen, true);
        QCOMPARE(Use_Window1, true);
        QCOMPARE(Use_Window2, false);
        QCOMPARE(Port_cli, 9);
        QCOMPARE(pagewin1, QStringLiteral("a.html"));
        QVERIFY(pagewin2.contains(QLatin1Char('b')));
        // Nothing was written at start-up.
        QVERIFY(ReadIni().startsWith("[main]\nFull_screen=2\n"));
    }

    // Full-screen start against the loopback server: maximised, no frame, page painted, buttons
    // over the page's top-right corner with their hints.
    void startupShowsPage()
    {
        WriteIni("[main]\nFull_screen=1\nAddr_cli=http://127.0.0.1/\nPort_cli=" + QByteArray::number(Server.port()) + "\n");
        CreateForms();
        QVERIFY(ShowMainForm());
        // The page's own request to /painted?main is the signal to go on; the geometry checks
        // below wait for it.
        QVERIFY(Server.waitFor("/painted?main", 60000));
        auto *F = quorvenix_client_frm;
        QTRY_VERIFY_WITH_TIMEOUT(F->isMaximized(), 10000);
        QCOMPARE(F->WindowState(), wsMaximized);
        QCOMPARE(F->BorderStyle(), bsNone);
        QCOMPARE(F->windowTitle(), QStringLiteral("quorvenix клиент"));
        // The form's own state is not enough here: the window manager sets this property on the
        // native window in its own time, hence the polling.
        QTRY_VERIFY_WITH_TIMEOUT(NetWmState(F->winId()).contains(QStringLiteral("_NET_WM_STATE_MAXIMIZED_VERT")), 10000);
        const QList<int> Ext = FrameExtents(F->winId());
        // A frameless window may have no extents property at all or one with four zeros; both are
        // accepted.
        QVERIFY(Ext.isEmpty() || Ext == QList<int>({0, 0, 0, 0}));
        const QRect Avail = F->screen()->availableGeometry();
        QTRY_COMPARE_WITH_TIMEOUT(F->frameGeometry().size(), Avail.size(), 10000);
        QCOMPARE(F->DcefBrowser1->geometry(), F->rect());
    }

    void buttonsKeepRightEdge()
    {
        WriteIni("[main]\nFull_screen=0\nAddr_cli=http://127.0.0.1\nPort_cli=" + QByteArray::number(Server.port()) + "\n");
        CreateForms();
        QVERIFY(ShowMainForm());
        auto *F = quorvenix_client_frm;
        // Right is the gap between the button's right edge and the form's. At a width of 900,
        // Button2 starts at 900 - 1 - 22 = 877 and Button1 ends at 900 - 21 = 879, so neighbours
        // overlap by a pixel or two and their stacking order matters.
        struct B { TButton *Btn; int Right; int Width; const char *Caption; const char *Hint; };
        const QList<B> Buttons = {{F->Button1, 21, 75, "Настройки", "Настройки"},
                                  {F->Button2, 1, 22, "X", "Закрыть программу"},
                                  {F->Button3, 120, 26, "1", "Показать окно №1"},
                                  {F->Button4, 94, 27, "2", "Показать окно №2"}};
        // Returns a bool instead of using QCOMPARE, so that it can be polled while the layout is
        // still settling.
        auto CheckRow = [&] {
            for (const B &b : Buttons) {
                if (F->width() - (b.Btn->x() + b.Btn->width()) != b.Right || b.Btn->y() != 0 || b.Btn->height() != 25
                    || b.Btn->width() != b.Width)
                    return false;
            }
            return true;
        };
        QTRY_VERIFY_WITH_TIMEOUT(F->width() > 734 && CheckRow(), 10000);
        // Windowed mode: restored and resized by the window manager, the row moves with the edge.
        F->SetWindowState(wsNormal);
        // The call returns when xdotool ends, but the new size reaches the form through the event
        // loop, which the polling below keeps running.
        QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("windowsize"), QString::number(F->winId()),
                                                    QStringLiteral("900"), QStringLiteral("600")});
        QTRY_VERIFY_WITH_TIMEOUT(F->width() == 900 && CheckRow(), 10000);
        for (const B &b : Buttons) {
            QCOMPARE(b.Btn->Caption(), QString::fromUtf8(b.Caption));
            QCOMPARE(b.Btn->Hint(), QString::fromUtf8(b.Hint));
            QVERIFY(b.Btn->ShowHint());
        }
        // Each later button lies above the earlier ones and above the browser.
        const QObjectList Kids = F->children();
        QVERIFY(Kids.indexOf(F->DcefBrowser1) < Kids.indexOf(F->Button1));
        QVERIFY(Kids.indexOf(F->Button3) < Kids.indexOf(F->Button4));
        // The hint really shows when the pointer rests on the button.
        QTest::mouseMove(F->Button2, QPoint(10, 10));
        // The tooltip comes after a delay with the pointer at rest, so its text is polled.
        QTRY_COMPARE_WITH_TIMEOUT(QToolTip::text(), QStringLiteral("Закрыть программу"), 10000);
    }

    void svaeToIniWritesMain()
    {
        // "main" stands between two other sections and holds a single key, which shows that
        // missing keys are added to it and that its neighbours keep their lines.
        WriteIni("[win1]\nWidth=1\nHeight=2\nLeft=3\nTop=4\n[main]\nFull_screen=0\n[win2]\nWidth=5\nHeight=6\nLeft=-7\nTop=8\n");
        CreateForms();
        Full_screen = true;
        Use_Window1 = false;
        Use_Window2 = true;
        Addr_cli = QStringLiteral("http://127.0.0.1/");
        Port_cli = -3;
        // A null string still yields a line, "pagewin1=", so the section has its seven keys.
        pagewin1 = QString();
        pagewin2 = QStringLiteral("p2.html");
        quorvenix_client_frm->SvaeToINI();
        const QByteArray Ini = ReadIni();
        QCOMPARE(SectionLines(Ini, QStringLiteral("main")),
                 QStringList({"Full_screen=1", "Use_Window1=0", "Use_Window2=1", "Addr_cli=http://127.0.0.1/",
                              "Port_cli=-3", "pagewin1=", "pagewin2=p2.html"}));
        QCOMPARE(SectionLines(Ini, QStringLiteral("win1")), QStringList({"Width=1", "Height=2", "Left=3", "Top=4"}));
        QCOMPARE(SectionLines(Ini, QStringLiteral("win2")), QStringList({"Width=5", "Height=6", "Left=-7", "Top=8"}));
    }

    void svaeToIniFailedFirstWrite()
    {
        const QByteArray Before = "[main]\nFull_screen=0\nPort_cli=80\n";
        WriteIni(Before);
        CreateForms();
        Full_screen = true;
        Port_cli = 81;
        // With the immutable flag set, even root cannot write the file, which plain permissions
        // would not ensure.
        if (!SetImmutable(IniPath(), true))
            QSKIP("chattr +i is not available here");
        // Stays empty if nothing is thrown, so the comparison below fails in that case too.
        QString Message;
        try {
            quorvenix_client_frm->SvaeToINI();
        } catch (const EIniFileException &E) {
            Message = E.Message();
        }
        QCOMPARE(Message, QStringLiteral("Unable to write to ") + IniPath());
        SetImmutable(IniPath(), false);
        // The failed write must leave the old content whole, neither emptied nor partly updated.
        QCOMPARE(ReadIni(), Before);
    }
};

// The .moc include that follows is needed because a Q_OBJECT class defined in a .cpp file has its
// meta-object code generated there; without it the program would not link.
QX_CLIENT_TEST_MAIN(TestClientMain)
#include "test_client_main.moc"
