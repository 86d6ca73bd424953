#include "platform/forms/spin.h"

#include "platform/rtl/sysutils.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QToolButton>
#include <QVariant>
#include <limits>

namespace {

constexpr int ArrowWidth = 15;

// Digits, the signs and the locale's decimal separator; control characters (Backspace, the
// clipboard shortcuts) and keys that type nothing are left to the box.
bool AcceptsTyped(const QString &Typed)
{
    const QString Separator = QLocale().decimalPoint();
    for (const QChar C : Typed) {
        if (C.unicode() < 0x20 || C.unicode() == 0x7f)
            continue;
        if ((C >= QLatin1Char('0') && C <= QLatin1Char('9')) || C == QLatin1Char('+') || C == QLatin1Char('-')
            || Separator.contains(C))
            continue;
        return false;
    }
    return true;
}

QToolButton *MakeArrow(QWidget *Parent, Qt::ArrowType Arrow)
{
    auto *B = new QToolButton(Parent);
    B->setArrowType(Arrow);
    B->setAutoRepeat(true);
    B->setFocusPolicy(Qt::NoFocus);
    B->setIconSize(QSize(7, 4));
    return B;
}

} // namespace

TSpinEdit::TSpinEdit(QWidget *Parent)
    : QWidget(Parent), FEdit(new QLineEdit(this)), FUp(MakeArrow(this, Qt::UpArrow)),
      FDown(MakeArrow(this, Qt::DownArrow))
{
    // Typing is filtered key by key, not with a validator: pasted text must pass unchanged.
    FEdit->installEventFilter(this);
    FEdit->setTextMargins(0, 0, ArrowWidth, 0);
    FEdit->setText(QStringLiteral("0"));
    setFocusProxy(FEdit);
    setFocusPolicy(FEdit->focusPolicy());
    connect(FUp, &QToolButton::clicked, this, [this] { Step(1); });
    connect(FDown, &QToolButton::clicked, this, [this] { Step(-1); });
}

int TSpinEdit::Value() const
{
    return StrToIntDef(FEdit->text(), FMinValue);
}

void TSpinEdit::SetValue(int NewValue)
{
    FEdit->setText(IntToStr(CheckValue(NewValue)));
}

int TSpinEdit::CheckValue(int NewValue) const
{
    if (FMaxValue != FMinValue) {
        if (NewValue < FMinValue)
            return FMinValue;
        if (NewValue > FMaxValue)
            return FMaxValue;
    }
    return NewValue;
}

void TSpinEdit::Step(int Delta)
{
    const int V = Value();
    // Stops at the ends of the integer range instead of wrapping round to the other end.
    if ((Delta > 0 && V == std::numeric_limits<int>::max()) || (Delta < 0 && V == std::numeric_limits<int>::min()))
        SetValue(V);
    else
        SetValue(V + Delta);
}

QString TSpinEdit::Text() const
{
    return FEdit->text();
}

void TSpinEdit::SetText(const QString &Value)
{
    FEdit->setText(Value);
}

QSize TSpinEdit::sizeHint() const
{
    return FEdit->sizeHint();
}

bool TSpinEdit::event(QEvent *E)
{
    if (E->type() == QEvent::DynamicPropertyChange) {
        const QByteArray Name = static_cast<QDynamicPropertyChangeEvent *>(E)->propertyName();
        if (Name == "MinValue")
            SetMinValue(property(Name).toInt());
        else if (Name == "MaxValue")
            SetMaxValue(property(Name).toInt());
        else if (Name == "Value")
            SetValue(property(Name).toInt());
    }
    return QWidget::event(E);
}

bool TSpinEdit::eventFilter(QObject *Watched, QEvent *E)
{
    if (Watched == FEdit && E->type() == QEvent::KeyPress) {
        auto *K = static_cast<QKeyEvent *>(E);
        if (K->key() == Qt::Key_Up || K->key() == Qt::Key_Down) {
            Step(K->key() == Qt::Key_Up ? 1 : -1);
            return true;
        }
        // With Ctrl alone the box types nothing: those keys are its shortcuts (Ctrl+V pastes).
        const bool Shortcut = (K->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) == Qt::ControlModifier;
        if (!Shortcut && !AcceptsTyped(K->text())) {
            QApplication::beep();
            return true;
        }
    }
    return QWidget::eventFilter(Watched, E);
}

void TSpinEdit::resizeEvent(QResizeEvent *E)
{
    QWidget::resizeEvent(E);
    FEdit->setGeometry(rect());
    // The arrows sit inside the box's frame, stacked at its right edge.
    const int Inset = 2;
    const int Inner = height() - 2 * Inset;
    const int UpHeight = Inner / 2;
    const int X = width() - Inset - ArrowWidth;
    FUp->setGeometry(X, Inset, ArrowWidth, UpHeight);
    FDown->setGeometry(X, Inset + UpHeight, ArrowWidth, Inner - UpHeight);
}
