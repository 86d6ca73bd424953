// The executable carries no style resources: the start-up's "Silver" is not found.
#include "forms_controls/modal_probe.h"

#include "platform/forms/themes.h"

#include <QStyle>
#include <QtTest>

// Compares the application's look with what it was before the lookup, so the checks hold whatever
// style the platform starts with.
class TNoStyleTest : public QObject {
    Q_OBJECT
private slots:
    void silverAbsentShowsDialogAndKeepsLook()
    {
        const QString StyleBefore = QApplication::style()->name();
        const QColor WindowBefore = QApplication::palette().color(QPalette::Window);

        ExpectStyleNotFound(QStringLiteral("Silver"));
        // A check failing inside the helper only leaves the helper; the test must stop here
        // itself.
        if (QTest::currentTestFailed())
            return;

        QCOMPARE(QApplication::style()->name(), StyleBefore);
        QCOMPARE(QApplication::palette().color(QPalette::Window), WindowBefore);
        QVERIFY(TStyleManager::ActiveStyleName().isEmpty());
    }

    void silverAbsentWithoutDialog()
    {
        // With false the failure is reported by the return value alone.
        QVERIFY(!TStyleManager::TrySetStyle(QStringLiteral("Silver"), false));
        QVERIFY(!QApplication::activeModalWidget());
    }
};

QTEST_MAIN(TNoStyleTest)
#include "tst_forms_nostyle.moc"
