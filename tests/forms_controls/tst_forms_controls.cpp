// The layer's controls, bitmap buttons, spin box, style manager, icon and layout font, on a real
// display.
#include "forms_controls/modal_probe.h"

#include "platform/forms/buttons.h"
#include "platform/forms/spin.h"
#include "platform/forms/stdctrls.h"
#include "platform/forms/themes.h"
#include "platform/rtl/sysutils.h"
#include "ui_controls_layout.h"

#include <QClipboard>
#include <QFileInfo>
#include <QFontInfo>
#include <QLineEdit>
#include <QResource>
#include <QScreen>
#include <QStyle>
#include <QToolButton>
#include <QToolTip>
#include <QtTest>
#include <limits>

// Registers the enum with the metatype system, through which addColumn<TBitBtnKind> and QFETCH
// carry its values from the bitBtnKinds table to the test.
Q_DECLARE_METATYPE(TBitBtnKind)

namespace {

// Travels through the glyph column of bitBtnKinds as an int and is cast back for CountHue. NoGlyph
// matches neither hue test there, so counting it gives 0.
enum TGlyphColour { NoGlyph, Green, Red };

// Pixels whose colour is clearly of one hue (the glyphs are green or red; their disabled form,
// like the style's chrome, is grey).
int CountHue(const QImage &Image, TGlyphColour Hue)
{
    int N = 0;
    const QImage I = Image.convertToFormat(QImage::Format_ARGB32);
    for (int Y = 0; Y < I.height(); ++Y)
        for (int X = 0; X < I.width(); ++X) {
            const QColor C = I.pixelColor(X, Y);
            // Pixels more than half transparent hardly show on screen, so a tinted but faint edge
            // must not count as glyph: alpha 127 is skipped, 128 is counted.
            if (C.alpha() < 128)
                continue;
            // The channel must beat both others by more than 60. (40, 160, 60) counts as green,
            // since 160 is above 100 and above 120. A grey has equal channels and never counts,
            // and yellow (200, 200, 0) fails both hues.
            if (Hue == Green && C.green() > C.red() + 60 && C.green() > C.blue() + 60)
                ++N;
            if (Hue == Red && C.red() > C.green() + 60 && C.red() > C.blue() + 60)
                ++N;
        }
    return N;
}

// Types each character as a key press carrying that text, as the keyboard would.
void Type(QWidget *W, const QString &Text)
{
    // Characters go one by one, so a key filter judges each by itself. Qt::Key_unknown leaves the
    // text as the part of the event that says what was typed. An empty string sends nothing.
    for (const QChar C : Text)
        QTest::sendKeyEvent(QTest::Click, W, Qt::Key_unknown, QString(C), Qt::NoModifier);
}

// The member initialisers read the application's look at construction, so declaring one before an
// action and comparing it with a fresh TLookSnapshot() afterwards shows whether the action changed
// anything. It needs a running QApplication.
struct TLookSnapshot {
    QString Style = QApplication::style()->name();
    QColor Window = QApplication::palette().color(QPalette::Window);
    QString Active = TStyleManager::ActiveStyleName();
    bool operator==(const TLookSnapshot &O) const
    {
        return Style == O.Style && Window == O.Window && Active == O.Active;
    }
};

} // namespace

// QTest runs the private slots as tests in the order they are declared, pairing a slot with its
// _data slot by name. cleanup() does not undo a style, so a test that depends on Silver applies it
// itself.
class TControlsTest : public QObject {
    Q_OBJECT
private slots:
    // QTest calls this after each test function and each data row, failed ones included. Without
    // it the German locale of spinTypingFilter, or a tool tip left open by buttonShowHint, would
    // carry over into the following tests.
    void cleanup()
    {
        QLocale::setDefault(QLocale::system());
        QToolTip::hideText();
    }

    // --- TSpinEdit -------------------------------------------------------------------------

    void spinReadsText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("limit");
        QTest::addColumn<int>("value");
        QTest::newRow("8080") << "8080" << 0 << 8080;
        QTest::newRow("leading blank") << " 80" << 0 << 80;
        // Leading blanks are skipped but a trailing one makes the whole text unreadable, so the
        // value is the fallback 0 and not 80.
        QTest::newRow("trailing blank") << "80 " << 0 << 0;
        QTest::newRow("empty") << "" << 0 << 0;
        QTest::newRow("negative") << "-1" << 0 << -1;
        QTest::newRow("above 16 bits") << "65536" << 0 << 65536;
        QTest::newRow("dollar hex") << "$50" << 0 << 80;
        QTest::newRow("0x hex") << "0x50" << 0 << 80;
        QTest::newRow("letters") << "abc" << 0 << 0;
        QTest::newRow("letters read as MinValue") << "abc" << 7 << 7;
    }

    // The one limit goes into both MinValue and MaxValue. Equal limits mean no range, as
    // spinSetValue shows, so the limit sets the fallback for unreadable text without clamping:
    // "abc" with 7 and 7 reads as 7, while "8080" with 0 and 0 stays 8080.
    void spinReadsText()
    {
        QFETCH(QString, text);
        QFETCH(int, limit);
        QFETCH(int, value);
        TSpinEdit S;
        S.SetMinValue(limit);
        S.SetMaxValue(limit);
        S.SetText(text);
        QCOMPARE(S.Value(), value);
        // Compared after Value() has run, so it also proves that reading the number does not
        // rewrite the text: "$50" must not turn into "80".
        QCOMPARE(S.Text(), text);
        QCOMPARE(S.Editor()->text(), text);
    }

    void spinSetValue_data()
    {
        QTest::addColumn<int>("minValue");
        QTest::addColumn<int>("maxValue");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("no range, negative") << 0 << 0 << -1 << "-1";
        QTest::newRow("no range, large") << 0 << 0 << 65536 << "65536";
        // The lowest int has no positive counterpart, so a conversion that negates first would
        // overflow on it.
        QTest::newRow("no range, lowest int") << 0 << 0 << std::numeric_limits<int>::min() << "-2147483648";
        // Equal limits switch the range off even when they are not zero: 100 stays 100 with both
        // at 5. Limits that differ clamp, so with 10 and 20 a 5 becomes 10 and a 25 becomes 20.
        QTest::newRow("equal limits not zero") << 5 << 5 << 100 << "100";
        QTest::newRow("range, below") << 10 << 20 << 5 << "10";
        QTest::newRow("range, above") << 10 << 20 << 25 << "20";
        QTest::newRow("range, inside") << 10 << 20 << 15 << "15";
    }

    void spinSetValue()
    {
        QFETCH(int, minValue);
        QFETCH(int, maxValue);
        QFETCH(int, value);
        QFETCH(QString, text);
        TSpinEdit S;
        S.SetMinValue(minValue);
        S.SetMaxValue(maxValue);
        S.SetValue(value);
        QCOMPARE(S.Text(), text);
    }

    // The typed characters follow a "12" already in the box, so a refused character leaves "12"
    // and an accepted one is appended. The locales are given explicitly, which keeps the expected
    // decimal separator independent of the machine.
    void spinTypingFilter_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("text");
        const QLocale C = QLocale::c();
        const QLocale German(QLocale::German, QLocale::Germany);
        QTest::newRow("digits") << C << "305" << "12305";
        QTest::newRow("signs") << C << "+-" << "12+-";
        QTest::newRow("letter refused") << C << "a" << "12";
        QTest::newRow("letters between digits") << C << "x5Q7" << "1257";
        QTest::newRow("blank refused") << C << " " << "12";
        // The filter is stricter than the reader: "$50" put in by SetText reads as 80, yet the
        // dollar sign cannot be typed.
        QTest::newRow("hex mark refused") << C << "$" << "12";
        QTest::newRow("cyrillic refused") << C << QStringLiteral("Ж") << "12";
        QTest::newRow("C separator") << C << "." << "12.";
        QTest::newRow("comma not the C separator") << C << "," << "12";
        QTest::newRow("German separator") << German << "," << "12,";
        QTest::newRow("dot not the German separator") << German << "." << "12";
    }

    void spinTypingFilter()
    {
        QFETCH(QLocale, locale);
        QFETCH(QString, typed);
        QFETCH(QString, text);
        // Set before the box is constructed, so the locale is in force both while it is built and
        // while the keys arrive. cleanup() puts the system locale back.
        QLocale::setDefault(locale);
        TSpinEdit S;
        S.SetText(QStringLiteral("12"));
        // Puts the cursor behind both digits, so the expected texts do not depend on where SetText
        // leaves it.
        S.Editor()->setCursorPosition(2);
        Type(S.Editor(), typed);
        QCOMPARE(S.Text(), text);
    }

    // The steps build on one another in a single box: Backspace turns "123" into "12", then Home
    // and Delete leave "2" with the cursor in front of it. The paste results further down depend
    // on that cursor position.
    void spinControlKeysAndPaste()
    {
        TSpinEdit S;
        S.SetText(QStringLiteral("123"));
        S.Editor()->setCursorPosition(3);
        QTest::keyClick(S.Editor(), Qt::Key_Backspace);
        QCOMPARE(S.Text(), QStringLiteral("12"));
        QTest::keyClick(S.Editor(), Qt::Key_Home);
        QTest::keyClick(S.Editor(), Qt::Key_Delete);
        QCOMPARE(S.Text(), QStringLiteral("2"));
        // The event carries the text "a" with Alt held, and must insert nothing.
        QTest::sendKeyEvent(QTest::Click, S.Editor(), Qt::Key_A, QStringLiteral("a"), Qt::AltModifier);
        QCOMPARE(S.Text(), QStringLiteral("2"));

        // Pasted text is not filtered, whether by the shortcut or by the edit's own paste.
        QGuiApplication::clipboard()->setText(QStringLiteral("ab c"));
        // The clipboard belongs to the window system and may take the text with a delay, so the
        // test waits until it reads back before pasting.
        QTRY_COMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("ab c"));
        // The cursor stands before the "2", so the first paste gives "ab c2". It then stands
        // behind the pasted text, and the second paste goes in there: "ab c", "ab c", "2".
        QTest::keyClick(S.Editor(), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(S.Text(), QStringLiteral("ab c2"));
        S.Editor()->paste();
        QCOMPARE(S.Text(), QStringLiteral("ab cab c2"));
        QCOMPARE(S.Value(), 0);
    }

    // A step starts from the value the text reads as and writes the result in decimal. "$50" is 80
    // and steps down to "79"; "abc" reads as MinValue, so it steps up to "1" with no range and to
    // "11" with 10 to 20.
    void spinStepping_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("minValue");
        QTest::addColumn<int>("maxValue");
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("result");
        QTest::newRow("up key from letters") << "abc" << 0 << 0 << "up key" << "1";
        QTest::newRow("down key from letters") << "abc" << 0 << 0 << "down key" << "-1";
        QTest::newRow("up arrow from empty") << "" << 0 << 0 << "up arrow" << "1";
        QTest::newRow("down arrow from letters") << "abc" << 0 << 0 << "down arrow" << "-1";
        QTest::newRow("no upper limit") << "65535" << 0 << 0 << "up arrow" << "65536";
        QTest::newRow("no lower limit") << "0" << 0 << 0 << "down arrow" << "-1";
        QTest::newRow("blank-led text") << " 80" << 0 << 0 << "up key" << "81";
        QTest::newRow("hex text") << "$50" << 0 << 0 << "down key" << "79";
        // No range is set here, but the step still has to stop at the ends of int instead of
        // overflowing.
        QTest::newRow("top of int") << "2147483647" << 0 << 0 << "up key" << "2147483647";
        QTest::newRow("bottom of int") << "-2147483648" << 0 << 0 << "down arrow" << "-2147483648";
        QTest::newRow("range top") << "20" << 10 << 20 << "up arrow" << "20";
        QTest::newRow("range, letters read as MinValue") << "abc" << 10 << 20 << "up key" << "11";
    }

    // The box is shown at a real size because the arrow rows click its buttons with the mouse,
    // which needs them visible and laid out.
    void spinStepping()
    {
        QFETCH(QString, text);
        QFETCH(int, minValue);
        QFETCH(int, maxValue);
        QFETCH(QString, how);
        QFETCH(QString, result);
        TSpinEdit S;
        S.resize(161, 22);
        S.show();
        QVERIFY(QTest::qWaitForWindowExposed(&S));
        S.SetMinValue(minValue);
        S.SetMaxValue(maxValue);
        S.SetText(text);
        if (how == QLatin1String("up key"))
            QTest::keyClick(S.Editor(), Qt::Key_Up);
        else if (how == QLatin1String("down key"))
            QTest::keyClick(S.Editor(), Qt::Key_Down);
        else {
            // Any other value of the column means an arrow, and whatever is not "up arrow" takes
            // the down button, so new rows must spell these words exactly.
            QToolButton *B = how == QLatin1String("up arrow") ? S.UpButton() : S.DownButton();
            QVERIFY(B->isVisible());
            QVERIFY(S.rect().contains(B->geometry()));
            QTest::mouseClick(B, Qt::LeftButton);
        }
        QCOMPARE(S.Text(), result);
    }

    // --- buttons ---------------------------------------------------------------------------

    void bitBtnKinds_data()
    {
        // A QVariant column, because the property has to accept the kind both as the enumerator's
        // name in a string and as a plain number.
        QTest::addColumn<QVariant>("kindProperty");
        QTest::addColumn<QString>("layoutCaption");
        QTest::addColumn<TBitBtnKind>("kind");
        QTest::addColumn<bool>("isDefault");
        QTest::addColumn<bool>("isCancel");
        QTest::addColumn<int>("modalResult");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("glyph");
        QTest::newRow("OK, no caption stored")
            << QVariant(QStringLiteral("bkOK")) << "" << bkOK << true << false << mrOk << "OK" << int(Green);
        // The caption set after the kind must win over the kind's own "OK", while the default
        // flag, modal result and glyph still come from the kind.
        QTest::newRow("OK, caption stored")
            << QVariant(QStringLiteral("bkOK")) << QStringLiteral("Да") << bkOK << true << false << mrOk
            << QStringLiteral("Да") << int(Green);
        QTest::newRow("cancel, caption stored")
            << QVariant(QStringLiteral("bkCancel")) << QStringLiteral("Отмена") << bkCancel << false << true
            << mrCancel << QStringLiteral("Отмена") << int(Red);
        QTest::newRow("custom") << QVariant(QStringLiteral("bkCustom")) << QStringLiteral("Запомнить") << bkCustom
                                << false << false << mrNone << QStringLiteral("Запомнить") << int(NoGlyph);
        QTest::newRow("kind as number") << QVariant(int(bkOK)) << "" << bkOK << true << false << mrOk << "OK"
                                        << int(Green);
    }

    // Built the way uic builds it: construction, the layout's properties, then the caption.
    void bitBtnKinds()
    {
        QFETCH(QVariant, kindProperty);
        QFETCH(QString, layoutCaption);
        QFETCH(TBitBtnKind, kind);
        QFETCH(bool, isDefault);
        QFETCH(bool, isCancel);
        QFETCH(int, modalResult);
        QFETCH(QString, caption);
        QFETCH(int, glyph);
        QWidget Owner;
        auto *B = new TBitBtn(&Owner);
        B->setGeometry(120, 313, 105, 25);
        B->setProperty("Kind", kindProperty);
        if (!layoutCaption.isEmpty())
            B->setText(layoutCaption);
        // The button is never shown in this test, and showing is what normally triggers polishing,
        // so it is asked for here before the state is read.
        B->ensurePolished();

        QCOMPARE(B->Kind(), kind);
        QCOMPARE(B->Default(), isDefault);
        QCOMPARE(B->Cancel(), isCancel);
        // Reads the same flags by property name, the way Kind was written above, so the property
        // and the accessor cannot drift apart unnoticed.
        QCOMPARE(B->property("Default").toBool(), isDefault);
        QCOMPARE(B->property("Cancel").toBool(), isCancel);
        QCOMPARE(B->ModalResult(), modalResult);
        QCOMPARE(B->Caption(), caption);
        QCOMPARE(B->icon().isNull(), glyph == NoGlyph);
        if (glyph != NoGlyph) {
            const QImage Normal = B->icon().pixmap(QSize(18, 18), QIcon::Normal).toImage();
            const QImage Disabled = B->icon().pixmap(QSize(18, 18), QIcon::Disabled).toImage();
            QCOMPARE(Normal.size(), QSize(18, 18));
            // A lower bound instead of an exact count, so small changes in smoothing or scaling do
            // not break the row. The disabled picture must have no pixel of either hue and must
            // differ from the normal one.
            QVERIFY(CountHue(Normal, TGlyphColour(glyph)) > 10);
            QCOMPARE(CountHue(Disabled, Green) + CountHue(Disabled, Red), 0);
            QVERIFY(Disabled != Normal);
        }
    }

    // bitBtnKinds looks at the icon's pictures; this looks at what gets painted. Two buttons of
    // the same kind stand side by side, one disabled, and the green must show up in the first
    // alone.
    void bitBtnDrawsDisabledGlyph()
    {
        QWidget Owner;
        Owner.resize(240, 40);
        auto *Ok = new TBitBtn(&Owner);
        Ok->setGeometry(5, 5, 105, 25);
        Ok->SetKind(bkOK);
        auto *Off = new TBitBtn(&Owner);
        Off->setGeometry(120, 5, 105, 25);
        Off->SetKind(bkOK);
        Off->setEnabled(false);
        Owner.show();
        QVERIFY(QTest::qWaitForWindowExposed(&Owner));
        // Reads the window back from the display, so it has to be exposed first. The buttons are
        // direct children of Owner, so their geometry serves as the crop rectangle in the shot.
        const QImage Shot = Owner.screen()->grabWindow(Owner.winId()).toImage();
        // The picture is kept in the working directory for looking at; the checks use the image in
        // memory and do not depend on the save.
        Shot.save(QDir::currentPath() + QStringLiteral("/bitbtn-glyphs.png"));
        QVERIFY(CountHue(Shot.copy(Ok->geometry()), Green) > 10);
        QCOMPARE(CountHue(Shot.copy(Off->geometry()), Green), 0);
    }

    // The default frame follows the focus: on OK unless another button holds the focus.
    void defaultFrameFollowsFocus()
    {
        TForm Form;
        Ui::ControlsLayout Ui;
        Ui.setupUi(&Form);
        Form.show();
        QVERIFY(QTest::qWaitForWindowActive(&Form));
        // Focus may arrive later than the setFocus() call, so the helper waits for it and returns
        // false on a timeout. It needs the active window waited for above, since hasFocus() is
        // false in an inactive one.
        const auto FocusOn = [](QWidget *W) {
            W->setFocus();
            return QTest::qWaitFor([W] { return W->hasFocus(); });
        };
        QVERIFY(FocusOn(Ui.BitBtn1));
        QVERIFY(FocusOn(Ui.SE_port));
        QVERIFY(Ui.BitBtn1->isDefault());
        QVERIFY(FocusOn(Ui.BitBtn2));
        QVERIFY(!Ui.BitBtn1->isDefault());
        QVERIFY(Ui.BitBtn2->isDefault());
        QVERIFY(FocusOn(Ui.SE_port));
        QVERIFY(Ui.BitBtn1->isDefault());
        QVERIFY(!Ui.BitBtn2->isDefault());
        // Default() is the button's own setting and keeps its value, while isDefault() is Qt's
        // current state and moves with the focus.
        QVERIFY(Ui.BitBtn1->Default());
    }

    // Checks that the values in the layout arrive through the generated setupUi(). The form is
    // never shown, so it and then its children are polished by hand.
    void layoutBuiltByUic()
    {
        TForm Form;
        Ui::ControlsLayout Ui;
        Ui.setupUi(&Form);
        Form.ensurePolished();
        for (QWidget *W : Form.findChildren<QWidget *>())
            W->ensurePolished();
        QCOMPARE(Ui.BitBtn1->Kind(), bkOK);
        QCOMPARE(Ui.BitBtn1->Caption(), QStringLiteral("OK"));
        QVERIFY(Ui.BitBtn1->Default());
        QCOMPARE(Ui.BitBtn2->Kind(), bkCancel);
        QCOMPARE(Ui.BitBtn2->Caption(), QStringLiteral("Отмена"));
        QVERIFY(Ui.BitBtn2->Cancel());
        QCOMPARE(Ui.BitBtn3->Kind(), bkCustom);
        QCOMPARE(Ui.BitBtn3->ModalResult(), mrNone);
        QVERIFY(Ui.BitBtn3->icon().isNull());
        QCOMPARE(Ui.SE_port->MinValue(), 10);
        QCOMPARE(Ui.SE_port->MaxValue(), 20);
        QCOMPARE(Ui.SE_port->Text(), QStringLiteral("15"));
        QVERIFY(Ui.Button1->ShowHint());
        QCOMPARE(Ui.Button1->Hint(), QStringLiteral("Настройки"));
    }

    // The kind's modal result reaches the owning form before OnClick runs; a custom button
    // leaves the modal showing running.
    void bitBtnClickEndsModalShowing()
    {
        TForm Form;
        Ui::ControlsLayout Ui;
        Ui.setupUi(&Form);
        // Each entry pairs the clicked button's name with the form's modal result at the moment
        // OnClick ran. That second part is what proves the result was set before the handler was
        // called.
        QList<QPair<QString, TModalResult>> Clicks;
        for (TBitBtn *B : {Ui.BitBtn1, Ui.BitBtn2, Ui.BitBtn3})
            B->OnClick = [&Clicks, &Form](QObject *Sender) {
                Clicks.append({Sender->objectName(), Form.ModalResult()});
            };

        bool StillShownAfterCustom = false;
        // ShowModal() does not return until the form is closed, so the clicks are queued
        // beforehand and run inside its event loop.
        QTimer::singleShot(0, &Form, [&] {
            if (!QTest::qWaitForWindowExposed(&Form))
                return Form.SetModalResult(-1); // never exposed: fail, not hang
            QTest::mouseClick(Ui.BitBtn3, Qt::LeftButton);
            // Gives the events behind the click time to run, so a form wrongly closed by the
            // custom button is already hidden when its visibility is read.
            QTest::qWait(100);
            StillShownAfterCustom = Form.isVisible();
            QTest::mouseClick(Ui.BitBtn2, Qt::LeftButton);
        });
        QCOMPARE(Form.ShowModal(), mrCancel);
        QVERIFY(StillShownAfterCustom);
        QVERIFY(!Form.isVisible());
        const QList<QPair<QString, TModalResult>> Expected = {{"BitBtn3", mrNone}, {"BitBtn2", mrCancel}};
        QCOMPARE(Clicks, Expected);

        // Shows the same form a second time: the mrCancel of the first showing must not linger,
        // and the log must hold nothing but the OK click with mrOk.
        Clicks.clear();
        QTimer::singleShot(0, &Form, [&] {
            if (QTest::qWaitForWindowExposed(&Form))
                QTest::mouseClick(Ui.BitBtn1, Qt::LeftButton);
        });
        QCOMPARE(Form.ShowModal(), mrOk);
        QCOMPARE(Clicks, (QList<QPair<QString, TModalResult>>{{"BitBtn1", mrOk}}));
    }

    // Enter and Esc typed into the controls reach the form's key handling; on a focused button
    // Enter and Space press that button.
    void keysInControlsEndModalShowing_data()
    {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("result");
        // In the spin box Enter acts through the default button and Esc through the cancel button.
        // With the cancel button focused, Enter has to give that button's mrCancel and not the
        // default's mrOk.
        QTest::newRow("Enter in the spin box") << "SE_port" << int(Qt::Key_Return) << mrOk;
        QTest::newRow("Esc in the spin box") << "SE_port" << int(Qt::Key_Escape) << mrCancel;
        QTest::newRow("Enter on the cancel button") << "BitBtn2" << int(Qt::Key_Return) << mrCancel;
        QTest::newRow("Space on the OK button") << "BitBtn1" << int(Qt::Key_Space) << mrOk;
    }

    void keysInControlsEndModalShowing()
    {
        QFETCH(QString, focus);
        QFETCH(int, key);
        QFETCH(int, result);
        TForm Form;
        Ui::ControlsLayout Ui;
        Ui.setupUi(&Form);
        // Looked up by object name, so the focus column must use names from the layout.
        auto *Target = Form.findChild<QWidget *>(focus);
        QVERIFY(Target);
        // A key that reaches nobody must fail the row, not hang it.
        QTimer::singleShot(10000, &Form, [&Form] { Form.SetModalResult(-1); });
        // Focus can be given only once the modal form is active, so this runs inside ShowModal().
        // If a wait fails, the lambda just returns and the ten second timer ends the showing with
        // -1, which matches no row.
        QTimer::singleShot(0, &Form, [&] {
            if (!QTest::qWaitForWindowActive(&Form))
                return;
            Target->setFocus();
            if (!QTest::qWaitFor([&] { return Target->hasFocus(); }))
                return;
            // hasFocus() is also true for a widget whose focus proxy has the focus, so the key
            // goes to the widget that really holds it, which may be a child of Target.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
        });
        QCOMPARE(Form.ShowModal(), result);
    }

    // Two ways of pressing, click() and the Space key, must each run OnClick exactly once with the
    // button as Sender, hence the count of 2.
    void buttonClickRunsOnClick()
    {
        TButton B;
        int Count = 0;
        QObject *Seen = nullptr;
        B.OnClick = [&](QObject *Sender) {
            ++Count;
            Seen = Sender;
        };
        B.click();
        QTest::keyClick(&B, Qt::Key_Space);
        QCOMPARE(Count, 2);
        QCOMPARE(Seen, &B);
    }

    // Qt shows any tool tip by itself; a button shows its hint only with ShowHint.
    void buttonShowHint()
    {
        QWidget Window;
        // Quiet never sets ShowHint itself and must come out false under this parent, while Hinted
        // sets its own and must come out true in spite of it.
        Window.setProperty("ShowHint", false);
        Window.resize(200, 60);
        auto *Quiet = new TButton(&Window);
        Quiet->setGeometry(10, 10, 75, 25);
        Quiet->SetHint(QStringLiteral("Молчит"));
        auto *Hinted = new TButton(&Window);
        Hinted->setGeometry(110, 10, 75, 25);
        Hinted->SetHint(QStringLiteral("Закрыть программу"));
        Hinted->setProperty("ShowHint", true);
        QVERIFY(!Quiet->ShowHint());
        QVERIFY(Hinted->ShowHint());
        Window.show();
        QVERIFY(QTest::qWaitForWindowActive(&Window));

        QCursor::setPos(Quiet->mapToGlobal(Quiet->rect().center()));
        // Without the pointer really over the button, the missing tool tip below would prove
        // nothing.
        QTRY_VERIFY(Quiet->underMouse());
        // Longer than Qt's usual wake-up delay of 700 ms, so a tool tip that was going to appear
        // would be up by now.
        QTest::qWait(1500);
        QVERIFY(!QToolTip::isVisible());

        QCursor::setPos(Hinted->mapToGlobal(Hinted->rect().center()));
        QTRY_VERIFY_WITH_TIMEOUT(QToolTip::isVisible(), 10000);
        QCOMPARE(QToolTip::text(), QStringLiteral("Закрыть программу"));
    }

    // A QLineEdit cuts its text at 32767 characters by default. 100000 is well past that, and one
    // more typed character shows that keyboard input is not blocked either.
    void editHasNoLengthLimit()
    {
        TEdit E;
        const QString Long(100000, QLatin1Char('a'));
        E.SetText(Long);
        QCOMPARE(E.Text(), Long);
        // Moves the cursor to the end without selecting; typing over a selection would replace
        // text instead of adding to it.
        E.end(false);
        Type(&E, QStringLiteral("b"));
        QCOMPARE(E.Text().size(), Long.size() + 1);
    }

    // --- styles ----------------------------------------------------------------------------

    void unknownStyleShowsDialog()
    {
        const TLookSnapshot Before;
        ExpectStyleNotFound(QStringLiteral("Nonexistent"));
        // A failed QVERIFY inside the helper returns from the helper alone, so the test has to
        // stop itself here.
        if (QTest::currentTestFailed())
            return;
        QVERIFY(TLookSnapshot() == Before);
    }

    // A style that exists but cannot be loaded raises an exception, unlike an unknown name, which
    // brings up the dialog and returns false. The message gives the name in upper case however it
    // was asked for: "broken" is reported as 'BROKEN'.
    void brokenStyleRaises_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        QTest::newRow("garbage") << "broken" << "Unable to load style 'BROKEN'";
        QTest::newRow("bad colour") << "BadColour" << "Unable to load style 'BADCOLOUR'";
        QTest::newRow("unknown base style") << "NOBASE" << "Unable to load style 'NOBASE'";
    }

    // If nothing is thrown, Raised stays empty and the message comparison fails. The snapshots
    // must also be equal, so a load that fails halfway may not leave a changed style, window
    // colour or active name behind.
    void brokenStyleRaises()
    {
        QFETCH(QString, name);
        QFETCH(QString, message);
        const TLookSnapshot Before;
        QString Raised;
        try {
            TStyleManager::TrySetStyle(name, true);
        } catch (const ECustomStyleException &E) {
            Raised = E.Message();
        }
        QCOMPARE(Raised, message);
        QVERIFY(TLookSnapshot() == Before);
    }

    // rcc can also store a file uncompressed or with Zstandard, depending on its options and on
    // the gain, so the build has to keep choosing zlib for this one to pass.
    void styleResourceIsZlibCompressed()
    {
        const QResource R(QStringLiteral(":/VCLSTYLE/SILVER"));
        QVERIFY(R.isValid());
        QCOMPARE(R.compressionAlgorithm(), QResource::ZlibCompression);
    }

    void silverMatchesAnyCase_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("as the start-up asks") << "Silver";
        QTest::newRow("lower") << "silver";
        QTest::newRow("upper") << "SILVER";
        QTest::newRow("mixed") << "sIlVeR";
    }

    // However the name is written, ActiveStyleName() must give back "Silver". The rows run in one
    // process, so after the first one the style is being applied again over itself.
    void silverMatchesAnyCase()
    {
        QFETCH(QString, name);
        QVERIFY(TStyleManager::TrySetStyle(name, false));
        QCOMPARE(TStyleManager::ActiveStyleName(), QStringLiteral("Silver"));
        QVERIFY(qApp->styleSheet().contains(QLatin1String("QToolTip")));
        QCOMPARE(QApplication::palette().color(QPalette::Window), QColor(0xde, 0xdf, 0xe3));
        QCOMPARE(QApplication::palette().color(QPalette::Disabled, QPalette::ButtonText), QColor(0x8d, 0x90, 0x98));
    }

    void silverIsDrawn()
    {
        QVERIFY(TStyleManager::TrySetStyle(QStringLiteral("Silver"), false));
        QWidget Window;
        Window.resize(300, 120);
        auto *Edit = new TEdit(&Window);
        Edit->setGeometry(10, 10, 161, 21);
        Edit->SetText(QStringLiteral("http://127.0.0.1/"));
        auto *Spin = new TSpinEdit(&Window);
        Spin->setGeometry(10, 40, 161, 22);
        Spin->SetValue(80);
        auto *Ok = new TBitBtn(&Window);
        Ok->setGeometry(10, 80, 105, 25);
        Ok->SetKind(bkOK);
        auto *Cancel = new TBitBtn(&Window);
        Cancel->setGeometry(120, 80, 105, 25);
        Cancel->SetCaption(QStringLiteral("Отмена"));
        Cancel->SetKind(bkCancel);
        Window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&Window));
        QTest::qWait(100);
        const QImage Shot = Window.screen()->grabWindow(Window.winId()).toImage();
        Shot.save(QDir::currentPath() + QStringLiteral("/silver.png"));
        // A point of bare window: the edit and the spin box end at x 170, and the buttons start at
        // y 80.
        QCOMPARE(Shot.pixelColor(250, 50), QColor(0xde, 0xdf, 0xe3));
        // The edit's centre is at (90, 20), so this samples (150, 20), still inside its 161 pixels
        // but to the right of the middle, away from the text that starts at the left edge.
        QCOMPARE(Shot.pixelColor(Edit->geometry().center() + QPoint(60, 0)), QColor(Qt::white));
        QVERIFY(CountHue(Shot.copy(Ok->geometry()), Green) > 10);
        QVERIFY(CountHue(Shot.copy(Cancel->geometry()), Red) > 10);
    }

    // --- icon and font ---------------------------------------------------------------------

    void iconHasSixSizes()
    {
        const QIcon Icon = ApplicationIcon();
        QList<QSize> Sizes = Icon.availableSizes();
        // Sorted by width so that the comparison does not depend on the order in which the icon
        // lists its sizes.
        std::sort(Sizes.begin(), Sizes.end(), [](QSize A, QSize B) { return A.width() < B.width(); });
        const QList<QSize> Expected = {{16, 16}, {32, 32}, {48, 48}, {64, 64}, {128, 128}, {256, 256}};
        QCOMPARE(Sizes, Expected);
        for (const QSize &S : Expected) {
            // Loads the file directly, since QIcon could scale another size and hide a wrong one.
            // A missing file gives a null image, which fails the size check.
            const QImage I(QStringLiteral(":/icons/qxclient-%1.png").arg(S.width()));
            QCOMPARE(I.size(), S);
            QCOMPARE(I.depth(), 32);
            QCOMPARE(I.pixelColor(0, 0), QColor(0x1f, 0x5f, 0xbf));
            // For the 16 pixel icon more than 48 white pixels are needed. One outline of an 8 by 8
            // window takes 28, so a single one is not enough to pass.
            int White = 0;
            for (int Y = 0; Y < I.height(); ++Y)
                for (int X = 0; X < I.width(); ++X)
                    White += I.pixelColor(X, Y) == QColor(Qt::white);
            // Three outlines, each at least a pixel wide around a window of half the icon.
            QVERIFY2(White > S.width() * 3, qPrintable(QString::number(White)));
        }
    }

    void layoutFontIsTahoma()
    {
        if (!QFileInfo::exists(QStringLiteral("/usr/share/wine/fonts/tahoma.ttf")))
            QSKIP("no Tahoma on this machine (fonts-wine)");
        // In the order of the start-up: the font, then the style.
        RegisterLayoutFonts();
        QVERIFY(TStyleManager::TrySetStyle(QStringLiteral("Silver"), false));
        QCOMPARE(QApplication::font().family(), QStringLiteral("Tahoma"));
        QCOMPARE(QApplication::font().pointSize(), 8);
        TLabel Label;
        Label.SetCaption(QStringLiteral("Запомнить расположение окон"));
        // QFont returns the family that was asked for, while QFontInfo returns the one actually
        // matched, so a silent substitute is caught here and for the bold font below.
        const QFontInfo Info(Label.font());
        QCOMPARE(Info.family(), QStringLiteral("Tahoma"));
        // 8 points at 96 dots per inch are 8 * 96 / 72 = 10.67, rounded to 11 pixels. A display
        // with another logical resolution gives a different number.
        QCOMPARE(Info.pixelSize(), 11);
        QFont Bold = Label.font();
        Bold.setBold(true);
        QCOMPARE(QFontInfo(Bold).family(), QStringLiteral("Tahoma"));
        // The Russian captions fit the sizes the layouts give them.
        QVERIFY(Label.fontMetrics().horizontalAdvance(Label.Caption()) < 201 - 16);
        QVERIFY(Label.fontMetrics().horizontalAdvance(QStringLiteral("Настройки")) < 75 - 8);
    }
};

// Creates the QApplication before the test object and then runs its slots. The class is declared
// in a .cpp with Q_OBJECT, so its moc output has to be included below it.
QTEST_MAIN(TControlsTest)
#include "tst_forms_controls.moc"
