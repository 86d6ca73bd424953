// Standard controls.
#pragma once

#include "platform/forms/forms.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

// Push button whose clicked signal is wired in the constructor to Click(), so mouse and keyboard
// presses alike end up in OnClick.
class TButton : public QPushButton {
    Q_OBJECT
public:
    explicit TButton(QWidget *Parent = nullptr);
    // May stay empty: Click() tests it before calling it with the button as sender.
    TNotifyEvent OnClick;
    QString Caption() const { return text(); }
    void SetCaption(const QString &Value) { setText(Value); }
    QString Hint() const { return toolTip(); }
    void SetHint(const QString &Value) { setToolTip(Value); }
    bool ShowHint() const { return FShowHint; }
    void SetShowHint(bool Value);
    // Runs the click as the class library does (modal result of the button first, then OnClick).
    virtual void Click();

protected:
    // Swallows tool tip events while FShowHint is false, and passes a dynamic property named
    // ShowHint on to SetShowHint().
    bool event(QEvent *E) override;
    bool FShowHint = false;
};

class TCheckBox : public QCheckBox {
    Q_OBJECT
public:
    explicit TCheckBox(QWidget *Parent = nullptr);
    bool Checked() const { return isChecked(); }
    void SetChecked(bool Value) { setChecked(Value); }
};

class TEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TEdit(QWidget *Parent = nullptr);
    QString Text() const { return text(); }
    void SetText(const QString &Value) { setText(Value); }
};

// The constructor sets plain text format, so markup in a caption is shown literally.
class TLabel : public QLabel {
    Q_OBJECT
public:
    explicit TLabel(QWidget *Parent = nullptr);
    QString Caption() const { return text(); }
    void SetCaption(const QString &Value) { setText(Value); }
};
