// Showing a hidden window with two monitors side by side: it comes onto the active window's
// monitor.
#include "platform/forms/forms.h"

#include <QApplication>
#include <QScreen>
#include <QtTest>

#include <memory>

// The layout's font hook belongs to the controls; this suite needs none.
__attribute__((weak)) void RegisterLayoutFonts() {}

// One window, Active, is shown on the left monitor and stays there for all rows. Each row then
// places a fresh hidden form, shows it and reads where it came to lie.
class TestFormsMonitors : public QObject {
    Q_OBJECT
    std::unique_ptr<TForm> Active;

    static QPoint TopLeft(const TForm &F) { return QPoint(F.Left(), F.Top()); }

private slots:
    void initTestCase()
    {
        // The rows' numbers hold only for this layout: two monitors of 1280x1024, the right one
        // starting at x = 1280.
        const QList<QScreen *> Screens = QGuiApplication::screens();
        QCOMPARE(Screens.size(), 2);
        QCOMPARE(Screens.at(0)->geometry(), QRect(0, 0, 1280, 1024));
        QCOMPARE(Screens.at(1)->geometry(), QRect(1280, 0, 1280, 1024));
        Active = std::make_unique<TForm>();
        Active->setProperty("BorderStyle", "bsSingle");
        Active->Loaded();
        Active->SetLeft(50);
        Active->SetTop(60);
        Active->SetWidth(300);
        Active->SetHeight(200);
        Active->Show();
        QVERIFY(QTest::qWaitForWindowActive(Active.get()));
        QCOMPARE(Active->screen(), Screens.at(0));
    }
    void cleanupTestCase() { Active.reset(); }

    void showOnActiveMonitor_data()
    {
        QTest::addColumn<QRect>("placed");
        QTest::addColumn<QPoint>("shown");
        // The offset within the form's own monitor is carried over: 1480 - 1280 = 200.
        QTest::newRow("same offset") << QRect(1280 + 200, 150, 400, 300) << QPoint(200, 150);
        // 1100 + 400 = 1500 is past 1280, so the left edge becomes 880; the top stays.
        QTest::newRow("past the right edge") << QRect(1280 + 1100, 100, 400, 300) << QPoint(1280 - 400, 100);
        QTest::newRow("past the bottom edge") << QRect(1280 + 100, 900, 400, 300) << QPoint(100, 1024 - 300);
        QTest::newRow("past both") << QRect(1280 + 1000, 800, 400, 300) << QPoint(1280 - 400, 1024 - 300);
        QTest::newRow("same monitor, not moved") << QRect(700, 500, 400, 300) << QPoint(700, 500);
        // Mostly on the active window's monitor: counted as lying there.
        QTest::newRow("same monitor, not pulled inside") << QRect(1000, 900, 400, 300) << QPoint(1000, 900);
    }
    void showOnActiveMonitor()
    {
        QFETCH(QRect, placed);
        QFETCH(QPoint, shown);
        // The active window decides the target monitor, so a row means nothing without it.
        QVERIFY(Active->isActiveWindow());
        TForm Form;
        Form.setProperty("BorderStyle", "bsSingle");
        Form.Loaded();
        Form.SetLeft(placed.x());
        Form.SetTop(placed.y());
        Form.SetWidth(placed.width());
        Form.SetHeight(placed.height());
        // While hidden, the form reports the place exactly as set; the move belongs to Show.
        QCOMPARE(QRect(Form.Left(), Form.Top(), Form.Width(), Form.Height()), placed);
        Form.Show();
        QVERIFY(QTest::qWaitForWindowExposed(&Form));
        QTRY_COMPARE_WITH_TIMEOUT(TopLeft(Form), shown, 10000);
        QCOMPARE(QSize(Form.Width(), Form.Height()), placed.size());
        Form.Hide();
        // Activation returns through the window manager with a delay, and the next row starts by
        // requiring it.
        QTRY_VERIFY_WITH_TIMEOUT(Active->isActiveWindow(), 10000);
    }
};

int main(int argc, char **argv)
{
    QApplication App(argc, argv);
    TestFormsMonitors T;
    return QTest::qExec(&T, argc, argv);
}

#include "tst_forms_monitors.moc"
