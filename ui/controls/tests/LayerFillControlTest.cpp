// The layer-fill control: which choice a pushed value shows (and whether the
// image allows transparency), which colour controls are enabled, and the
// value text each edit writes.

#include "ui/controls/LayerFillControl.h"
#include "image/core/FourCC.h"
#include "ui/controls/ColorControl.h"
#include "ui/controls/testing/ControlSignalLog.h"
#include "ui/controls/tests/ColorTestSupport.h"

#include <QMenu>
#include <QRadioButton>

#include <memory>

namespace didora {
namespace {

// Drives a real LayerFillControl through SetValueWithKey and through its child widgets, then
// compares two texts: Shown() for what the widgets display and the signal log for what was
// emitted. A value has the form "mode|first colour|second colour", with the mode as a decimal
// number. Tests that push a value first make an image current through the fixture, because the
// image decides whether transparency may be chosen. A log attached before the push proves that
// pushing is silent, and one attached after it holds just the signals of the edit.
const int kRibbon = FourCC("WErc");
// The mode codes are kept as decimal text because that is how they stand in the value, so a case
// can be built by joining strings with "|".
const QString kColor = QString::number(FourCC("fiB0"));
const QString kTransparent = QString::number(FourCC("fiB1"));
const QString kNone = QString::number(FourCC("fiB2"));
const QString kRed = RgbText(255, 0, 0);
const QString kBlue = RgbText(0, 0, 255);
// What a colour control shows when the value gave it no colour, as the one-colour and no-separator
// cases expect.
const QString kGrey = RgbText(192, 192, 192);

/// Every choice, two colours.
std::unique_ptr<LayerFillControl> FullControl()
{
    return std::make_unique<LayerFillControl>(
        kRibbon, "Ribbon Color", "Fill with Solid Color", "Choose the solid fill color", "Fill Color", "Second Color",
        "Keep Original Image", "Leaves the original image under the effect", "Make Transparent",
        "Makes the selected pixels transparent before drawing the effect");
}

/// "colour|none|transparent" checked as 1/0 ("-" without the radio), then
/// "t" when transparency may be chosen, then each colour control as its
/// colour and "on"/"off".
QString Shown(const LayerFillControl& c)
{
    const auto radio = [](const QRadioButton* r) { return r ? QString(r->isChecked() ? "1" : "0") : QString("-"); };
    QString text = radio(c.ColorRadio()) + radio(c.NoneRadio()) + radio(c.TransparentRadio());
    // Without the transparent radio this part is missing altogether: "00- | ..." has no radio,
    // while "010 - | ..." has one that is disabled.
    if (c.TransparentRadio())
        text += c.TransparentRadio()->isEnabled() ? " t" : " -";
    // A colour control that was left out adds nothing, not even the bar, so a control with one
    // colour gives a single " | " part.
    for (const ColorControl* color : {c.FirstColorControl(), c.SecondColorControl()}) {
        // The colour text ends in a space of its own, so "on" or "off" follows directly: an
        // enabled CMYK 0 0 0 255 reads "CMYK: 0 0 0 255 on".
        if (color)
            text += " | " + Text(color->CurrentColor()) + (color->isEnabled() ? "on" : "off");
    }
    return text;
}

class LayerFillControlTest : public ColorHostTest {
protected:
    /// Makes an image with transparency current, or one without.
    void CurrentImage(bool transparent)
    {
        // The 4 or 3 given to the buffer and the transparency flag of the format come from the
        // same argument, so both descriptions of the image agree.
        const int id = rgbHost->AddImage(FakeHostAdapter::MakeBuffer(4, 4, 1, transparent ? 4 : 3, 0),
                                         PixelFormat(ColorModelRGB, 3, transparent));
        // ASSERT_TRUE leaves the function it stands in with a plain return, which is why this
        // helper has to return void.
        ASSERT_TRUE(rgbHost->SetCurrentImage(id, false));
    }
};

TEST_F(LayerFillControlTest, EmptyTextsLeaveTheirChoiceOrColourOut)
{
    // The second colour's text and the transparent choice's texts are empty, and both of those
    // widgets must then be null. The empty hint of "Keep Original Image" does not remove its
    // radio.
    LayerFillControl gapFill(FourCC("WEgf"), "Gap Fill", "Fill with Solid Color", "Choose the solid fill color",
                             "Fill Color", "", "Keep Original Image", "", "", "");
    EXPECT_NE(gapFill.ColorRadio(), nullptr);
    EXPECT_NE(gapFill.NoneRadio(), nullptr);
    EXPECT_EQ(gapFill.TransparentRadio(), nullptr);
    EXPECT_NE(gapFill.FirstColorControl(), nullptr);
    EXPECT_EQ(gapFill.SecondColorControl(), nullptr);
    EXPECT_EQ(Shown(gapFill), "00- | " + kGrey + "on") << "nothing checked, colours enabled until a value comes";
}

TEST_F(LayerFillControlTest, PushedValuesShowTheirChoiceAndColoursWithoutEmitting)
{
    struct Case {
        const char* name;
        QVariant value;
        bool transparencyAllowed;
        QString shown;
    };
    // The colours stay in their controls even when another choice disables them, so the "off"
    // parts still carry red and blue. A part missing from the value leaves its control grey: with
    // only red given, the second control shows 192 192 192 and is still enabled. Samples are
    // clamped one by one, so "300 -2 7" becomes 255 0 7, and the CMYK text keeps its colour model
    // while 999 becomes 255.
    const Case cases[] = {
        {"transparent where the image has none: none", kTransparent + "|" + kRed + "|" + kBlue, false,
         "010 - | " + kRed + "off | " + kBlue + "off"},
        {"transparent where the image has it", kTransparent + "|" + kRed + "|" + kBlue, true,
         "001 t | " + kRed + "off | " + kBlue + "off"},
        {"colour, one colour given", kColor + "|" + kRed, true, "100 t | " + kRed + "on | " + kGrey + "on"},
        {"none", kNone + "|" + kRed + "|" + kBlue, false, "010 - | " + kRed + "off | " + kBlue + "off"},
        {"an unknown mode is the colour choice", "42|" + kRed + "|" + kBlue, false,
         "100 - | " + kRed + "on | " + kBlue + "on"},
        {"no separator at all", QString("1718174258"), false, "100 - | " + kGrey + "on | " + kGrey + "on"},
        {"colours out of range at the nearest end", kColor + "|RGB: 300 -2 7 |CMYK: 0 0 0 999 ", false,
         "100 - | " + RgbText(255, 0, 7) + "on | CMYK: 0 0 0 255 on"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The image is made current before the control is built and the value pushed, so the
        // control finds the right image at whichever of the two moments it looks.
        if (c.transparencyAllowed)
            CurrentImage(true);
        else
            CurrentImage(false);
        auto control = FullControl();
        // The log has to be attached before the push, or a signal sent by SetValueWithKey would go
        // unseen.
        ControlSignalLog log(control.get());
        control->SetValueWithKey(kRibbon, c.value);
        EXPECT_EQ(Shown(*control), c.shown);
        EXPECT_TRUE(log.Entries().isEmpty());
    }
}

TEST_F(LayerFillControlTest, ValuesThatAreNotTextsAndOtherKeysAreIgnored)
{
    CurrentImage(true);
    auto control = FullControl();
    // Starts from the "none" choice with both colours set, so that a wrongly accepted value below
    // would move the check to the colour radio or change a colour.
    control->SetValueWithKey(kRibbon, kNone + "|" + kRed + "|" + kBlue);
    const QString before = Shown(*control);
    // The number is a valid mode, but it is held as an integer and not as text. Taken as text it
    // would switch the choice from none to colour.
    control->SetValueWithKey(kRibbon, QVariant(FourCC("fiB0")));
    control->SetValueWithKey(kRibbon, QVariant(QStringList{kColor, kRed}));
    // The text is a complete mode and colour, so the key alone is the reason for ignoring it.
    control->SetValueWithKey(kRibbon + 1, kColor + "|" + kBlue);
    EXPECT_EQ(Shown(*control), before);
}

TEST_F(LayerFillControlTest, EditsWriteTheWholeValueAndEnableTheColoursWithTheColourChoice)
{
    struct Case {
        const char* name;
        std::function<void(LayerFillControl&)> edit;
        QStringList emitted;
        QString shown;
    };
    // Picks the colour by the action's text. If no action is called "Black" nothing is triggered,
    // and the case fails because its expected value and "undo" are not emitted.
    const auto chooseBlack = [](ColorControl* color) {
        for (QAction* a : color->Menu()->actions())
            if (a->text() == "Black")
                a->trigger();
    };
    // An edit replaces one part and writes the other two back unchanged, followed by one "undo".
    // Choosing black for the second colour turns "mode|red|blue" into "mode|red|black". Clicking
    // the radio that is already checked changes nothing, so its list is empty.
    const Case cases[] = {
        {"keep the original image",
         [](LayerFillControl& c) { c.NoneRadio()->click(); },
         {"QString " + kNone + "|" + kRed + "|" + kBlue, "undo"},
         "010 t | " + kRed + "off | " + kBlue + "off"},
        {"make transparent",
         [](LayerFillControl& c) { c.TransparentRadio()->click(); },
         {"QString " + kTransparent + "|" + kRed + "|" + kBlue, "undo"},
         "001 t | " + kRed + "off | " + kBlue + "off"},
        {"the checked colour choice again",
         [](LayerFillControl& c) { c.ColorRadio()->click(); },
         {},
         "100 t | " + kRed + "on | " + kBlue + "on"},
        {"the second colour: the third part",
         [&](LayerFillControl& c) { chooseBlack(c.SecondColorControl()); },
         {"QString " + kColor + "|" + kRed + "|" + RgbText(0, 0, 0), "undo"},
         "100 t | " + kRed + "on | " + RgbText(0, 0, 0) + "on"},
        {"the first colour: the second part",
         [&](LayerFillControl& c) { chooseBlack(c.FirstColorControl()); },
         {"QString " + kColor + "|" + RgbText(0, 0, 0) + "|" + kBlue, "undo"},
         "100 t | " + RgbText(0, 0, 0) + "on | " + kBlue + "on"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CurrentImage(true);
        // A new control for each case starts from the same pushed value, so no edit builds on the
        // one before.
        auto control = FullControl();
        control->SetValueWithKey(kRibbon, kColor + "|" + kRed + "|" + kBlue);
        ControlSignalLog log(control.get());
        c.edit(*control);
        EXPECT_EQ(log.Take(), c.emitted);
        EXPECT_EQ(Shown(*control), c.shown);
    }
    // Back to the colour choice: the colours come on again and the value says so.
    auto control = FullControl();
    // The transparent image of the last pass is still current here, hence the "t" in the final
    // text. The push of "none" disables both colour controls, which gives the click something to
    // turn back on.
    control->SetValueWithKey(kRibbon, kNone + "|" + kRed + "|" + kBlue);
    ControlSignalLog log(control.get());
    control->ColorRadio()->click();
    EXPECT_EQ(log.Take(), (QStringList{"QString " + kColor + "|" + kRed + "|" + kBlue, "undo"}));
    EXPECT_EQ(Shown(*control), "100 t | " + kRed + "on | " + kBlue + "on");
}

} // namespace
} // namespace didora
