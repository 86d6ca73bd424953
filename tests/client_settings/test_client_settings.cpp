// The settings dialog, "Настройки" and "Запомнить расположение окон".
#include "client/arrs_vars_cli.h"
#include "client/quorclient.h"
#include "client/settings.h"
#include "client/win1.h"
#include "client/win2.h"
#include "client_support/clienttest.h"
#include "support/pageserver.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QtTest>
#include <functional>

using namespace qxt;

// Drives the settings dialog in the test's own process and checks what it does to the shared
// variables, to cli.ini and to the main window's frame. Start writes a full "main" section,
// creates the forms and waits for the page; WithDialog then opens the dialog through the button's
// handler and runs the case's steps from a timer, because that handler does not return until the
// dialog closes. In the dialog, BitBtn1 confirms, BitBtn2 cancels and BitBtn3 stores the window
// positions while the dialog stays open. Checks on the outcome mostly follow after WithDialog has
// returned.
class TestClientSettings : public QObject {
    Q_OBJECT
    PageServer Server;

    // Extra follows the "main" keys, so the cases pass whole sections of their own in it. Window 1
    // is off and window 2 on, which gives the position cases one hidden and one visible window.
    void Start(const QByteArray &Extra = QByteArray())
    {
        WriteIni("[main]\nFull_screen=0\nUse_Window1=0\nUse_Window2=1\nAddr_cli=http://127.0.0.1/\nPort_cli="
                 + QByteArray::number(Server.port()) + "\npagewin1=w1.html\npagewin2=w2.html\n" + Extra);
        CreateForms();
        QVERIFY(ShowMainForm());
        QVERIFY(Server.waitFor("/painted?main", 60000));
    }
    // Presses "Настройки"; Inside runs once the dialog is shown modally.
    static void WithDialog(const std::function<void()> &Inside)
    {
        // Set before Inside runs, it stops a second run, and after the dialog it proves that the
        // steps ran at all; without that check, a dialog that never opened would pass unnoticed.
        bool Ran = false;
        auto *Poll = new QTimer;
        QObject::connect(Poll, &QTimer::timeout, [&, Poll] {
            // The wait is a single millisecond: if the dialog is not active yet, the tick gives up
            // and the next one, 50 ms later, tries again. Keys sent to an inactive dialog could
            // miss their target.
            if (Ran || !Frm_settings->isVisible() || !QTest::qWaitForWindowActive(Frm_settings, 1))
                return;
            Ran = true;
            // Inside runs nested event loops of its own, in which the timer would otherwise go on
            // firing.
            Poll->stop();
            Inside();
        });
        // Must start before the handler is called, as that call blocks; the tick is then delivered
        // by the dialog's own event loop.
        Poll->start(50);
        // As the button runs it: an error leaving the handler goes to the default error box.
        SafeCall(quorvenix_client_frm->Button1, [] { quorvenix_client_frm->Button1Click(quorvenix_client_frm->Button1); });
        delete Poll;
        QVERIFY(Ran);
        QVERIFY(!Frm_settings->isVisible());
    }
    // Returns null when no message box is visible, so callers can poll both for its arrival and
    // for its disappearance.
    static QMessageBox *ErrorBox()
    {
        for (QWidget *W : QApplication::topLevelWidgets())
            if (auto *B = qobject_cast<QMessageBox *>(W); B && B->isVisible())
                return B;
        return nullptr;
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
    }

    // The seven pairs both ways, OK writes "main" in full, the frame follows at once.
    void fillAndReadBack()
    {
        Start("[win1]\nLeft=5\n");
        // Taken from the variable, not from the text in cli.ini: reading has already dropped the
        // trailing slash, and the dialog must show the shortened form.
        const QString Addr = Addr_cli;
        WithDialog([&] {
            auto *D = Frm_settings;
            QCOMPARE(D->windowTitle(), QStringLiteral("Настройки"));
            QCOMPARE(D->CB_fullscreen->Checked(), false);
            QCOMPARE(D->CB_win1->Checked(), false);
            QCOMPARE(D->CB_win2->Checked(), true);
            QCOMPARE(D->Ed_addr->Text(), Addr);
            QCOMPARE(D->SE_port->Text(), QString::number(Server.port()));
            QCOMPARE(D->Ed_win1->Text(), QStringLiteral("w1.html"));
            QCOMPARE(D->Ed_win2->Text(), QStringLiteral("w2.html"));
            D->CB_fullscreen->SetChecked(true);
            D->CB_win1->SetChecked(true);
            D->CB_win2->SetChecked(false);
            // The blanks and the slash are expected back unchanged in Addr_cli: the dialog neither
            // trims the text nor drops the slash as reading the file does.
            D->Ed_addr->SetText(QStringLiteral(" http://127.0.0.1/ "));
            D->SE_port->SetText(QStringLiteral("-1"));
            D->Ed_win1->SetText(QString());
            D->Ed_win2->SetText(QStringLiteral("/x"));
            QTest::mouseClick(D->BitBtn1, Qt::LeftButton);
        });
        QVERIFY(Full_screen && Use_Window1 && !Use_Window2);
        QCOMPARE(Addr_cli, QStringLiteral(" http://127.0.0.1/ "));
        QCOMPARE(Port_cli, -1);
        QCOMPARE(pagewin1, QString());
        QCOMPARE(pagewin2, QStringLiteral("/x"));
        const QByteArray Ini = ReadIni();
        const QStringList Main = SectionLines(Ini, QStringLiteral("main"));
        QCOMPARE(Main.size(), 7);
        QCOMPARE(Main.mid(0, 3), QStringList({"Full_screen=1", "Use_Window1=1", "Use_Window2=0"}));
        // The order is that of the seven settings, so index 4 is the port. Index 3, the address
        // with its outer blanks, is left out of the comparison.
        QCOMPARE(Main.at(4), QStringLiteral("Port_cli=-1"));
        QCOMPARE(SectionLines(Ini, QStringLiteral("win1")), QStringList({"Left=5"}));
        // Full-screen switched on: borderless and maximised at once, the page not reloaded.
        QCOMPARE(quorvenix_client_frm->BorderStyle(), bsNone);
        QCOMPARE(quorvenix_client_frm->WindowState(), wsMaximized);
        // ... and off again.
        WithDialog([&] {
            Frm_settings->CB_fullscreen->SetChecked(false);
            // Return in an edit field works as OK.
            QTest::keyClick(Frm_settings->Ed_addr, Qt::Key_Return);
        });
        QCOMPARE(quorvenix_client_frm->BorderStyle(), bsSingle);
        // Switching full-screen off brings the frame back but leaves the window maximised.
        QCOMPARE(quorvenix_client_frm->WindowState(), wsMaximized);
        // Just the load at creation is counted, though two confirmations and two frame changes
        // have passed since.
        QCOMPARE(Server.requestsFor("/").size(), 1);
    }

    void portText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("port");
        QTest::newRow("8080") << "8080" << 8080;
        QTest::newRow("leading blank") << " 80" << 80;
        // Blanks are not treated alike: one in front is skipped, one behind makes the whole text
        // invalid, and invalid text counts as 0, not as the previous port.
        QTest::newRow("trailing blank") << "80 " << 0;
        QTest::newRow("empty") << "" << 0;
        QTest::newRow("-1") << "-1" << -1;
        // One above the highest TCP port, and still stored: the dialog does no range check.
        QTest::newRow("65536") << "65536" << 65536;
        // The dollar sign marks hexadecimal just as 0x does: 5 * 16 = 80.
        QTest::newRow("$50") << "$50" << 80;
        QTest::newRow("0x50") << "0x50" << 80;
        QTest::newRow("letters") << "abc" << 0;
    }
    void portText()
    {
        QFETCH(QString, text);
        QFETCH(int, port);
        Start();
        WithDialog([&] {
            Frm_settings->SE_port->SetText(text);
            QTest::mouseClick(Frm_settings->BitBtn1, Qt::LeftButton);
        });
        QCOMPARE(Port_cli, port);
        // The file gets the converted number and not the typed text, so "$50" is stored as
        // Port_cli=80.
        QVERIFY(SectionLines(ReadIni(), QStringLiteral("main")).contains(QStringLiteral("Port_cli=") + QString::number(port)));
    }

    // Every way but OK changes nothing, and the next showing shows the stored values.
    void notConfirmed_data()
    {
        QTest::addColumn<int>("way");
        QTest::newRow("cancel button") << 0;
        QTest::newRow("Esc") << 1;
        QTest::newRow("close button") << 2;
    }
    void notConfirmed()
    {
        QFETCH(int, way);
        Start();
        const QByteArray Before = ReadIni();
        WithDialog([&] {
            // One text and one check box are changed, so that a leak of either kind into the
            // variables, the file or the frame would show.
            Frm_settings->Ed_win1->SetText(QStringLiteral("edited"));
            Frm_settings->CB_fullscreen->SetChecked(true);
            if (way == 0)
                QTest::mouseClick(Frm_settings->BitBtn2, Qt::LeftButton);
            else if (way == 1)
                QTest::keyClick(Frm_settings->Ed_win1, Qt::Key_Escape);
            else
                Frm_settings->close();
        });
        // An equal file means that nothing was written, not even the same values in another
        // layout.
        QCOMPARE(ReadIni(), Before);
        QCOMPARE(pagewin1, QStringLiteral("w1.html"));
        QVERIFY(!Full_screen);
        QCOMPARE(quorvenix_client_frm->BorderStyle(), bsSingle);
        // The dialog object is reused, so its fields must be filled again from the shared
        // variables at each showing; otherwise "edited" would still stand here.
        WithDialog([&] {
            QCOMPARE(Frm_settings->Ed_win1->Text(), QStringLiteral("w1.html"));
            QCOMPARE(Frm_settings->CB_fullscreen->Checked(), false);
            QTest::keyClick(Frm_settings, Qt::Key_Escape);
        });
    }

    void enterAtFirstShowing()
    {
        Start();
        const int Port = Port_cli;
        // The key goes to whichever widget has the focus at opening, so Return must confirm from
        // there without a click first.
        WithDialog([] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); });
        // OK with nothing changed: "main" written again in full.
        QCOMPARE(SectionLines(ReadIni(), QStringLiteral("main")).size(), 7);
        // The port goes through the text field and back, and must come out the same.
        QCOMPARE(Port_cli, Port);
    }

    // Both windows' outer bounds, shown or not, negative positions with their "-"; cancel
    // keeps what was written; the round trip across a restart brings window 2 back there.
    void rememberPositions()
    {
        Start("[win2]\nLeft=-30\nTop=40\nWidth=350\nHeight=250\n");
        QVERIFY(Form2->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(Form2));
        Form2->SetLeft(333);
        Form2->SetTop(222);
        // The window manager carries out the move later, so the bounds are taken only once the new
        // position has been reported.
        QTRY_COMPARE_WITH_TIMEOUT(QPoint(Form2->Left(), Form2->Top()), QPoint(333, 222), 10000);
        // Form1 is hidden in this case; its bounds are to be stored all the same. QRect merely
        // carries the four numbers here.
        const QRect B1(Form1->Left(), Form1->Top(), Form1->Width(), Form1->Height());
        const QRect B2(Form2->Left(), Form2->Top(), Form2->Width(), Form2->Height());
        WithDialog([&] {
            QTest::mouseClick(Frm_settings->BitBtn3, Qt::LeftButton);
            // Storing the positions leaves the dialog open. The cancel that follows must not take
            // back what has been written.
            QVERIFY(Frm_settings->isVisible());
            QTest::mouseClick(Frm_settings->BitBtn2, Qt::LeftButton);
        });
        const QByteArray Ini = ReadIni();
        // The order of the keys within these sections is not part of the check, so both sides are
        // sorted.
        auto Sorted = [](QStringList L) {
            L.sort();
            return L;
        };
        // For a window at 333, 222 with outer size 350 by 250 this gives Height=250, Left=333,
        // Top=222, Width=350.
        auto Lines = [&](const QRect &R) {
            return Sorted({QStringLiteral("Width=%1").arg(R.width()), QStringLiteral("Height=%1").arg(R.height()),
                                QStringLiteral("Left=%1").arg(R.x()), QStringLiteral("Top=%1").arg(R.y())});
        };
        QCOMPARE(Sorted(SectionLines(Ini, QStringLiteral("win1"))), Lines(B1));
        QCOMPARE(Sorted(SectionLines(Ini, QStringLiteral("win2"))), Lines(B2));
        QCOMPARE(SectionLines(Ini, QStringLiteral("main")).size(), 7);

        DestroyForms();
        CreateForms();
        // These are outer bounds, frame included. If saving and loading disagreed about the frame,
        // the window would shift or change size with each restart.
        QCOMPARE(QRect(Form2->Left(), Form2->Top(), Form2->Width(), Form2->Height()), B2);
        QTRY_COMPARE_WITH_TIMEOUT(QRect(Form2->Left(), Form2->Top(), Form2->Width(), Form2->Height()), B2, 10000);
    }

    // A minimised window is remembered by the bounds it comes back to. The tool frame of the
    // page windows offers openbox no minimising: there only the program's state changes; with a
    // frame that may be minimised, openbox unmaps the window.
    void rememberMinimised_data()
    {
        QTest::addColumn<bool>("byWindowManager");
        QTest::newRow("program, tool frame") << false;
        QTest::newRow("window manager, sizeable frame") << true;
    }
    void rememberMinimised()
    {
        QFETCH(bool, byWindowManager);
        Start("[win2]\nLeft=120\nTop=90\nWidth=350\nHeight=250\n");
        QVERIFY(QTest::qWaitForWindowExposed(Form2));
        const WId Id = Form2->winId();
        // The four values are left, right, top and bottom. They must be there before E is indexed
        // below, and they come only once the window manager has framed the window.
        QTRY_VERIFY_WITH_TIMEOUT(FrameExtents(Id).size() == 4, 10000);
        if (byWindowManager) {
            Form2->SetBorderStyle(bsSizeable);
            // The new frame style takes effect through the window manager; a minimise request sent
            // before it lists this action could be ignored.
            QTRY_VERIFY_WITH_TIMEOUT(Run(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(Id), QStringLiteral("_NET_WM_ALLOWED_ACTIONS")})
                                         .contains(QStringLiteral("_NET_WM_ACTION_MINIMIZE")),
                                     10000);
        }
        // Read after a possible change of style, because the other frame has its own widths.
        const QList<int> E = FrameExtents(Id);
        // Width() is the outer size and width() the inner one. With side borders of 1 pixel each,
        // 348 inside makes 350 outside. Waiting for the two to agree keeps a stale frame size out
        // of B2.
        QTRY_COMPARE_WITH_TIMEOUT(Form2->Width(), Form2->width() + E[0] + E[1], 10000);
        const QRect B2(Form2->Left(), Form2->Top(), Form2->Width(), Form2->Height());
        if (byWindowManager) {
            QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("windowminimize"), QStringLiteral("--sync"), QString::number(Id)});
            QTRY_VERIFY_WITH_TIMEOUT(NetWmState(Id).contains(QStringLiteral("_NET_WM_STATE_HIDDEN")), 10000);
        } else {
            // Minimises from the program's side, without relying on the window manager to allow
            // it.
            Form2->showMinimized();
        }
        QTRY_VERIFY_WITH_TIMEOUT(Form2->isMinimized(), 10000);
        WithDialog([&] {
            QTest::mouseClick(Frm_settings->BitBtn3, Qt::LeftButton);
            QTest::mouseClick(Frm_settings->BitBtn2, Qt::LeftButton);
        });
        QStringList Win2 = SectionLines(ReadIni(), QStringLiteral("win2"));
        Win2.sort();
        // The expected lines are already in alphabetical order, to match the sorted list.
        QCOMPARE(Win2, QStringList({QStringLiteral("Height=%1").arg(B2.height()), QStringLiteral("Left=%1").arg(B2.x()),
                                    QStringLiteral("Top=%1").arg(B2.y()), QStringLiteral("Width=%1").arg(B2.width())}));
    }

    void rememberNegativeAndNoFile()
    {
        // Start is not used, since it would write cli.ini; the forms are created with no file and
        // stay on their defaults.
        RemoveIni();
        CreateForms();
        Form1->SetLeft(-40);
        Form1->SetTop(-20);
        // The handler is called directly, without showing the dialog, so storing must not depend
        // on the dialog being open.
        Frm_settings->BitBtn3Click(Frm_settings->BitBtn3);
        const QByteArray Ini = ReadIni();
        // The positions button creates the file with the two window sections alone; "main" is
        // written when the dialog is confirmed.
        QVERIFY(SectionLines(Ini, QStringLiteral("main")).isEmpty());
        QVERIFY(SectionLines(Ini, QStringLiteral("win1")).contains(QStringLiteral("Left=-40")));
        QVERIFY(SectionLines(Ini, QStringLiteral("win1")).contains(QStringLiteral("Top=-20")));
        QCOMPARE(SectionLines(Ini, QStringLiteral("win2")).size(), 4);
    }

    // Writes refused: the box with the message; the dialog stays open. After OK, the shared
    // settings hold the new values and the frame follows at the next paint.
    void refusedWrites()
    {
        Start();
        const QByteArray Before = ReadIni();
        if (!SetImmutable(IniPath(), true))
            QSKIP("chattr +i is not available here");
        QString BoxText;
        WithDialog([&] {
            // Queued before the click, because the click does not return while the error box is
            // open; the box's own event loop then runs this step, which keeps the text and closes
            // the box.
            QTimer::singleShot(0, [&] {
                QTRY_VERIFY_WITH_TIMEOUT(ErrorBox(), 10000);
                BoxText = ErrorBox()->text();
                ErrorBox()->accept();
            });
            QTest::mouseClick(Frm_settings->BitBtn3, Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(!BoxText.isEmpty() && !ErrorBox(), 20000);
            // A failed store of the positions ends in the message alone and does not close the
            // dialog.
            QVERIFY(Frm_settings->isVisible());
            Frm_settings->CB_fullscreen->SetChecked(true);
            Frm_settings->SE_port->SetText(QStringLiteral("81"));
            // Emptied so that the wait after the dialog can be met only by the second box, not by
            // the text of the first.
            BoxText.clear();
            QTimer::singleShot(0, [&] {
                QTRY_VERIFY_WITH_TIMEOUT(ErrorBox(), 10000);
                BoxText = ErrorBox()->text();
                ErrorBox()->accept();
            });
            QTest::mouseClick(Frm_settings->BitBtn1, Qt::LeftButton);
        });
        QTRY_VERIFY_WITH_TIMEOUT(!BoxText.isEmpty() && !ErrorBox(), 20000);
        // The box adds the full stop; the exception's own message ends with the path.
        QCOMPARE(BoxText, QStringLiteral("Unable to write to ") + IniPath() + QLatin1Char('.'));
        // The variables take the new values before the file is written, so the refused write does
        // not undo them.
        QVERIFY(Full_screen);
        QCOMPARE(Port_cli, 81);
        SetImmutable(IniPath(), false);
        QCOMPARE(ReadIni(), Before);
        // The error left the handler before the frame was changed, so the old frame is still there
        // although Full_screen is already on.
        QCOMPARE(quorvenix_client_frm->BorderStyle(), bsSingle);
        // Painting compares the frame with the setting again and catches up, hence the borderless
        // style afterwards.
        PaintForm(quorvenix_client_frm);
        QTRY_COMPARE_WITH_TIMEOUT(quorvenix_client_frm->BorderStyle(), bsNone, 10000);
    }
};

QX_CLIENT_TEST_MAIN(TestClientSettings)
#include "test_client_settings.moc"
