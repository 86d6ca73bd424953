#include "platform/forms/stdctrls.h"

#include <QEvent>
#include <QToolTip>
#include <QVariant>
#include <limits>

TButton::TButton(QWidget *Parent) : QPushButton(Parent)
{
    // Enter on a focused button presses it, as Space does; the form's default button only
    // answers Enter when the focus lies on a control that is not a button.
    setAutoDefault(true);
    connect(this, &QAbstractButton::clicked, this, [this] { Click(); });
}

void TButton::SetShowHint(bool Value)
{
    FShowHint = Value;
    if (!Value && QToolTip::isVisible() && underMouse())
        QToolTip::hideText();
}

void TButton::Click()
{
    SafeCall(this, [this] {
        if (OnClick)
            OnClick(this);
    });
}

bool TButton::event(QEvent *E)
{
    switch (E->type()) {
    case QEvent::ToolTip:
        // Qt shows a widget's tool tip unasked; here only a button with ShowHint does.
        if (!FShowHint) {
            E->accept();
            return true;
        }
        break;
    case QEvent::DynamicPropertyChange:
        if (static_cast<QDynamicPropertyChangeEvent *>(E)->propertyName() == "ShowHint")
            SetShowHint(property("ShowHint").toBool());
        break;
    default:
        break;
    }
    return QPushButton::event(E);
}

TCheckBox::TCheckBox(QWidget *Parent) : QCheckBox(Parent) {}

TEdit::TEdit(QWidget *Parent) : QLineEdit(Parent)
{
    // QLineEdit would cut text at 32767 characters; an edit box here has no limit.
    setMaxLength(std::numeric_limits<int>::max());
}

TLabel::TLabel(QWidget *Parent) : QLabel(Parent)
{
    setTextFormat(Qt::PlainText);
}
