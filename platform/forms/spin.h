// Spin box: a text box with up and down arrows, read through StrToIntDef of its text.
#pragma once

#include "platform/forms/forms.h"

#include <QWidget>

class QLineEdit;
class QToolButton;

class TSpinEdit : public QWidget {
    Q_OBJECT
public:
    explicit TSpinEdit(QWidget *Parent = nullptr);
    // StrToIntDef(Text(), MinValue()); the text shown is left as it is.
    int Value() const;
    // Shown as signed decimal, after the range step (nothing clamped when MinValue == MaxValue).
    void SetValue(int NewValue);
    int MinValue() const { return FMinValue; }
    int MaxValue() const { return FMaxValue; }
    void SetMinValue(int V) { FMinValue = V; }
    void SetMaxValue(int V) { FMaxValue = V; }
    QString Text() const;
    void SetText(const QString &Value);
    QLineEdit *Editor() const { return FEdit; }
    // The arrows beside the box: each sets the value read plus or minus one.
    QToolButton *UpButton() const { return FUp; }
    QToolButton *DownButton() const { return FDown; }

    QSize sizeHint() const override;

protected:
    bool event(QEvent *E) override;
    bool eventFilter(QObject *Watched, QEvent *E) override;
    void resizeEvent(QResizeEvent *E) override;

private:
    int CheckValue(int NewValue) const;
    void Step(int Delta);
    QLineEdit *FEdit;
    QToolButton *FUp;
    QToolButton *FDown;
    int FMinValue = 0;
    int FMaxValue = 0;
};
