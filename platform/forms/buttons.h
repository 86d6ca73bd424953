// Bitmap buttons with kinds.
#pragma once

#include "platform/forms/stdctrls.h"

#include <QIcon>

enum TBitBtnKind { bkCustom, bkOK, bkCancel };

class TBitBtn : public TButton {
    Q_OBJECT
public:
    explicit TBitBtn(QWidget *Parent = nullptr);
    // bkOK: check-mark glyph, default button, mrOk, caption "OK". bkCancel: cross glyph, cancel
    // button, mrCancel (the layout gives its caption). bkCustom: no glyph, no modal result.
    TBitBtnKind Kind() const { return FKind; }
    void SetKind(TBitBtnKind Value);
    TModalResult ModalResult() const { return FModalResult; }
    void SetModalResult(TModalResult Value) { FModalResult = Value; }
    bool Default() const { return FDefault; }
    bool Cancel() const { return FCancel; }
    void Click() override;
    // Applies the layout's dynamic property "Kind" ("bkOK", "bkCancel", "bkCustom"). Runs by
    // itself when the property is set; uic sets it after construction.
    void ApplyLayout();

    // The kinds' glyphs, 18 x 18, each with a grey disabled form.
    static QIcon KindGlyph(TBitBtnKind Kind);

protected:
    bool event(QEvent *E) override;

private:
    void ApplyKindCaption();
    void ShowDefaultFrame(QWidget *, QWidget *Focused);
    TBitBtnKind FKind = bkCustom;
    TModalResult FModalResult = mrNone;
    bool FDefault = false;
    bool FCancel = false;
};
