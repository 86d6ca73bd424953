#include "platform/forms/buttons.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariant>

namespace {

constexpr int GlyphSize = 18;

QPainterPath GlyphShape(TBitBtnKind Kind)
{
    QPainterPath P;
    if (Kind == bkOK) {
        P.moveTo(3.5, 9.5);
        P.lineTo(7.5, 13.5);
        P.lineTo(14.5, 4.5);
    } else if (Kind == bkCancel) {
        P.moveTo(4.5, 4.5);
        P.lineTo(13.5, 13.5);
        P.moveTo(13.5, 4.5);
        P.lineTo(4.5, 13.5);
    }
    return P;
}

QPixmap DrawGlyph(const QPainterPath &Shape, const QColor &Colour, const QColor &Emboss)
{
    QPixmap Pm(GlyphSize, GlyphSize);
    Pm.fill(Qt::transparent);
    QPainter P(&Pm);
    P.setRenderHint(QPainter::Antialiasing);
    const auto Stroke = [&](const QColor &C, qreal Offset) {
        P.setPen(QPen(C, 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        P.drawPath(Shape.translated(Offset, Offset));
    };
    // The disabled form is grey, embossed with a white shadow below and to the right.
    if (Emboss.isValid())
        Stroke(Emboss, 1);
    Stroke(Colour, 0);
    return Pm;
}

TBitBtnKind KindFromVariant(const QVariant &V, bool &Ok)
{
    Ok = true;
    const QString S = V.toString();
    if (S.compare(QLatin1String("bkOK"), Qt::CaseInsensitive) == 0)
        return bkOK;
    if (S.compare(QLatin1String("bkCancel"), Qt::CaseInsensitive) == 0)
        return bkCancel;
    if (S.compare(QLatin1String("bkCustom"), Qt::CaseInsensitive) == 0)
        return bkCustom;
    const int N = V.toInt(&Ok);
    if (Ok && N >= bkCustom && N <= bkCancel)
        return TBitBtnKind(N);
    Ok = false;
    return bkCustom;
}

} // namespace

QIcon TBitBtn::KindGlyph(TBitBtnKind Kind)
{
    if (Kind == bkCustom)
        return QIcon();
    const QPainterPath Shape = GlyphShape(Kind);
    const QColor Colour = Kind == bkOK ? QColor(0x00, 0x80, 0x00) : QColor(0xd0, 0x10, 0x10);
    QIcon Icon;
    Icon.addPixmap(DrawGlyph(Shape, Colour, QColor()), QIcon::Normal);
    Icon.addPixmap(DrawGlyph(Shape, QColor(0x80, 0x80, 0x80), Qt::white), QIcon::Disabled);
    return Icon;
}

TBitBtn::TBitBtn(QWidget *Parent) : TButton(Parent)
{
    setIconSize(QSize(GlyphSize, GlyphSize));
}

void TBitBtn::SetKind(TBitBtnKind Value)
{
    FKind = Value;
    FDefault = Value == bkOK;
    FCancel = Value == bkCancel;
    FModalResult = Value == bkOK ? mrOk : Value == bkCancel ? mrCancel : mrNone;
    setIcon(KindGlyph(Value));
    ShowDefaultFrame(nullptr, QApplication::focusWidget());
    if (FDefault)
        connect(qApp, &QApplication::focusChanged, this, &TBitBtn::ShowDefaultFrame, Qt::UniqueConnection);
    // Seen by the form's key handling, which looks buttons up by these names.
    setProperty("Default", FDefault);
    setProperty("Cancel", FCancel);
    ApplyKindCaption();
}

// The default button wears the default frame unless another button of its window has the focus
// (that one wears it then). Qt would drop it for good the first time the button loses the focus.
void TBitBtn::ShowDefaultFrame(QWidget *, QWidget *Focused)
{
    auto *Button = qobject_cast<QPushButton *>(Focused);
    const bool OtherButton = Button && Button != this && Button->window() == window();
    setDefault(FDefault && !OtherButton);
}

void TBitBtn::ApplyKindCaption()
{
    if (!text().isEmpty())
        return;
    if (FKind == bkOK)
        setText(QStringLiteral("OK"));
    else if (FKind == bkCancel)
        setText(QStringLiteral("Cancel"));
}

void TBitBtn::ApplyLayout()
{
    const QVariant V = property("Kind");
    bool Ok = false;
    const TBitBtnKind K = KindFromVariant(V, Ok);
    if (V.isValid() && Ok)
        SetKind(K);
}

void TBitBtn::Click()
{
    if (FModalResult != mrNone)
        if (auto *Form = qobject_cast<TForm *>(window()))
            Form->SetModalResult(FModalResult);
    TButton::Click();
}

bool TBitBtn::event(QEvent *E)
{
    if (E->type() == QEvent::DynamicPropertyChange
        && static_cast<QDynamicPropertyChangeEvent *>(E)->propertyName() == "Kind")
        ApplyLayout();
    else if (E->type() == QEvent::Polish)
        // uic sets the captions after the properties: a kind whose layout stores no caption
        // gets the kind's own once the layout is complete.
        ApplyKindCaption();
    return TButton::event(E);
}
