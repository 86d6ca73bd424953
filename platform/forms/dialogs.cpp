/*
 * Gives a message box a Ctrl+C that copies its caption, message and button texts to the clipboard,
 * by way of an event filter that is a child of the box and so is destroyed with it.
 */
#include "platform/forms/dialogs.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMessageBox>

namespace {
class TCopyBoxText : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *Watched, QEvent *E) override
    {
        auto *Box = qobject_cast<QMessageBox *>(Watched);
        if (Box && E->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(E)->matches(QKeySequence::Copy)) {
            const QString Line = QStringLiteral("---------------------------\n");
            QString Buttons;
            for (QAbstractButton *B : Box->buttons())
                Buttons += B->text().remove(QLatin1Char('&')) + QStringLiteral("   ");
            QGuiApplication::clipboard()->setText(Line + Box->windowTitle() + QLatin1Char('\n') + Line + Box->text()
                                                  + QLatin1Char('\n') + Line + Buttons + QLatin1Char('\n') + Line);
            // Consumed, so the box's own key handling does not run as well; every other event
            // passes through.
            return true;
        }
        return false;
    }
};
} // namespace

void AllowCopyText(QMessageBox *Box)
{
    Box->installEventFilter(new TCopyBoxText(Box));
}
