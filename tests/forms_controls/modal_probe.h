// Answers the next modal message box from inside the test: records what it shows, then presses
// the button with the given caption (or closes it when there is none). Also the style manager's
// "not found" check that both suites make.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QStringList>
#include <QTest>
#include <QTimer>

#include "platform/forms/themes.h"

struct TModalSeen {
    bool Seen = false;
    QString Title;
    QString Text;
    QStringList Buttons;
};

inline void AnswerNextModal(TModalSeen &Seen, const QString &Press)
{
    auto *Poll = new QTimer;
    Poll->setInterval(20);
    QObject::connect(Poll, &QTimer::timeout, [Poll, &Seen, Press] {
        QWidget *Modal = QApplication::activeModalWidget();
        if (!Modal || !Modal->isVisible())
            return;
        Poll->stop();
        Poll->deleteLater();
        auto *Box = qobject_cast<QMessageBox *>(Modal);
        if (!Box) {
            Modal->close();
            return;
        }
        Seen.Seen = true;
        Seen.Title = Box->windowTitle();
        Seen.Text = Box->text();
        for (QAbstractButton *B : Box->buttons())
            Seen.Buttons << B->text();
        for (QAbstractButton *B : Box->buttons())
            if (B->text() == Press) {
                QTest::mouseClick(B, Qt::LeftButton);
                return;
            }
        Box->reject();
    });
    Poll->start();
}

// TrySetStyle with a name no style resource has: false, after the dialog naming it with its one
// Close button. The caller checks QTest::currentTestFailed() afterwards.
inline void ExpectStyleNotFound(const QString &Name)
{
    TModalSeen Seen;
    AnswerNextModal(Seen, QStringLiteral("Close"));
    QVERIFY(!TStyleManager::TrySetStyle(Name, true));
    QVERIFY(Seen.Seen);
    QCOMPARE(Seen.Text, QStringLiteral("Style '%1' not found").arg(Name));
    QCOMPARE(Seen.Buttons, QStringList{QStringLiteral("Close")});
}
