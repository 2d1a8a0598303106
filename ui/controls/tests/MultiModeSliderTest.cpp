// Size sliders: the size texts in percent and pixels, the switch of the
// scaling mode through the window's scaler, and the default carried into the
// mode the control is in.

#include "effects/framework/parameters/ModeBasedSliderScaler.h"
#include "effects/framework/parameters/ParameterRegistry.h"
#include "effects/framework/parameters/SliderScalerHost.h"
#include "image/core/FourCC.h"
#include "ui/controls/CustomSlider.h"
#include "ui/controls/MultiModeSliderControl.h"
#include "ui/controls/SliderEditBox.h"
#include "ui/controls/testing/ControlSignalLog.h"
#include "ui/controls/testing/TestWindowServices.h"

#include <QLabel>
#include <QValidator>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace didora {
namespace {

// Drives a size slider whose value is one text: a number and a scaling mode, joined by the space
// each suffix here starts with. The fixture installs a scaler host that reports an image, and Make
// builds a control around the mode-based scaler for one key. Values enter through SetValueWithKey
// or a window push, mode switches through OnScalingChanged, and what the control emits is read
// back from a ControlSignalLog. Where only the later step counts, the log is attached after the
// starting value is set. The host is shared by all tests, so each one has to leave an empty host
// behind.
const QString kPercent = QStringLiteral(" 1179869540");
const QString kPixels = QStringLiteral(" 1179870840");

// At 5 pixels per percent, 2..200 pixels equals 0.4..40 percent, while the percent range is 1..50.
// A converted number can therefore land outside the new mode's range at either end, which the
// clamping cases rely on. The arguments change only the pixel description.
std::map<int, SliderDescription> Modes(bool integerPixels = false, double pixelCurve = 0)
{
    return {
        {kScalingModeFixed,
         SliderDescription(QStringLiteral("Width (pixels)"), QString(), 2, 200, pixelCurve, 40, 1, integerPixels, 0)},
        {kScalingModeAdaptive, SliderDescription(QStringLiteral("Width (%)"), QString(), 1, 50, 0, 0, 0.5, false, 0)}};
}

/// The landed image scaler over a current image of 300 x 400 pixels: its
/// diagonal is 500, so 1 percent is 5 pixels (the test keys have no
/// adaptive factor of their own).
class SizeSliderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both callbacks are filled in because a conversion needs an image to measure. With an
        // empty host the scaler has no diagonal and the numbers pass through unconverted.
        SliderScalerHost host;
        host.currentImageId = [] { return 1; };
        host.imageBounds = [] { return Rect(0, 0, 300, 400); };
        SetSliderScalerHost(host);
    }
    // The host is installed through a free function and outlives the fixture object, so an empty
    // one is put back for the next test.
    void TearDown() override { SetSliderScalerHost(SliderScalerHost()); }

    std::unique_ptr<MultiModeSliderControl> Make(int key, const std::map<int, SliderDescription>& modes = Modes())
    {
        return std::make_unique<MultiModeSliderControl>(
            key, modes, boost::shared_ptr<SliderScaler>(new ModeBasedSliderScaler(key)));
    }
};

// The mode inside the pushed text selects the description, which then sets the label, the range
// and the slider position. Clamping affects only what is shown: 900 pixels appears as 200 while
// the window's setting stays at 900.
TEST_F(SizeSliderTest, PushedSizeTextsChooseTheModesDescriptionWithoutEmitting)
{
    struct Case {
        const char* name;
        QVariant pushed;
        int mode;
        double number;
        QString label;
        QString shown;
    };
    // Text or types that give no number count as 50 percent. NaN and infinity are different: their
    // mode is still read, and the number becomes the minimum, 2 pixels. A finite 1e300 goes to the
    // maximum, 200.
    const Case cases[] = {
        {"pixels", QString(QStringLiteral("12.5") + kPixels), kScalingModeFixed, 12.5, "Width (pixels)", "12.50"},
        {"percent", QString(QStringLiteral("20") + kPercent), kScalingModeAdaptive, 20, "Width (%)", "20.00"},
        {"unreadable text is 50 percent", QStringLiteral("abc"), kScalingModeAdaptive, 50, "Width (%)", "50.00"},
        {"an unknown mode is percent", QStringLiteral("7 12345"), kScalingModeAdaptive, 7, "Width (%)", "7.00"},
        {"above the mode's range", QString(QStringLiteral("900") + kPixels), kScalingModeFixed, 200, "Width (pixels)",
         "200.00"},
        {"below the mode's range", QString(QStringLiteral("-3") + kPercent), kScalingModeAdaptive, 1, "Width (%)",
         "1.00"},
        {"NaN", QString(QStringLiteral("nan") + kPixels), kScalingModeFixed, 2, "Width (pixels)", "2.00"},
        {"infinity", QString(QStringLiteral("inf") + kPixels), kScalingModeFixed, 2, "Width (pixels)", "2.00"},
        {"far out of range", QString(QStringLiteral("1e300") + kPixels), kScalingModeFixed, 200, "Width (pixels)",
         "200.00"},
        {"a wrong type", QPoint(3, 4), kScalingModeAdaptive, 50, "Width (%)", "50.00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestWindowServices window;
        const int key = FourCC("TsZ1");
        auto control = Make(key);
        window.RegisterParameterControl(control.get(), ControlBinding::Beside);
        ControlSignalLog log(control.get());
        window.Push(key, c.pushed);
        EXPECT_EQ(control->Value().mode, c.mode);
        EXPECT_EQ(control->Value().value, c.number);
        EXPECT_EQ(control->Label()->text(), c.label);
        EXPECT_EQ(control->EditBox()->text(), c.shown);
        // PositionOf uses the description now in force, so a control that changed its label but
        // kept the old mode's range on the slider fails here.
        EXPECT_EQ(control->Slider()->value(), control->PositionOf(c.number));
        EXPECT_TRUE(log.Entries().isEmpty());
        EXPECT_EQ(window.parameters.value(key), c.pushed) << "the setting keeps its value";
    }
}

// The switch converts the current number by the image diagonal, clamps it to the new range and
// emits the new text. Comparing the whole log also proves that there is no second emission and no
// undo entry.
TEST_F(SizeSliderTest, AScalingModeSwitchConvertsClampsAndEmitsOnceWithoutAnUndoStep)
{
    struct Case {
        const char* name;
        QString start; ///< empty: the control was given no value yet
        int newMode;
        QStringList emitted;
        QString label;
    };
    // With 1 percent equal to 5 pixels, 8 percent gives 40 pixels and 60 pixels give 12 percent.
    // 50 percent would be 250 pixels and stops at 200; 2 pixels would be 0.4 percent and rises to
    // 1.
    const Case cases[] = {
        {"percent to pixels",
         QStringLiteral("8") + kPercent,
         kScalingModeFixed,
         {QStringLiteral("QString 40") + kPixels},
         "Width (pixels)"},
        {"pixels to percent",
         QStringLiteral("60") + kPixels,
         kScalingModeAdaptive,
         {QStringLiteral("QString 12") + kPercent},
         "Width (%)"},
        {"clamped to the new mode's maximum",
         QStringLiteral("50") + kPercent,
         kScalingModeFixed,
         {QStringLiteral("QString 200") + kPixels},
         "Width (pixels)"},
        {"clamped to the new mode's minimum",
         QStringLiteral("2") + kPixels,
         kScalingModeAdaptive,
         {QStringLiteral("QString 1") + kPercent},
         "Width (%)"},
        {"the same mode emits nothing", QStringLiteral("30") + kPixels, kScalingModeFixed, {}, "Width (pixels)"},
        {"an unknown mode is percent",
         QStringLiteral("30") + kPixels,
         12345,
         {QStringLiteral("QString 6") + kPercent},
         "Width (%)"},
        // Built with the pixel description beside its adaptive value: the
        // window naming the adaptive mode, unchanged, still shows its
        // description.
        {"the mode named to a control given no value yet", QString(), kScalingModeAdaptive, {}, "Width (%)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto control = Make(FourCC("TsZ2"));
        if (!c.start.isEmpty())
            control->SetValueWithKey(FourCC("TsZ2"), c.start);
        // Attached after the starting value, so the log holds only what the switch itself emits.
        ControlSignalLog log(control.get());
        control->OnScalingChanged(c.newMode);
        EXPECT_EQ(log.Take(), c.emitted);
        EXPECT_EQ(control->Label()->text(), c.label);
    }
}

TEST_F(SizeSliderTest, WithoutAnImageTheNumberIsKeptAndOnlyTheModeSwitches)
{
    // Replaces the fixture's host with one that knows no image. With the image, 30 percent would
    // have become 150 pixels; here the 30 stays and only the mode in the text changes.
    SetSliderScalerHost(SliderScalerHost());
    auto control = Make(FourCC("TsZ3"));
    control->SetValueWithKey(FourCC("TsZ3"), QString(QStringLiteral("30") + kPercent));
    ControlSignalLog log(control.get());
    control->OnScalingChanged(kScalingModeFixed);
    EXPECT_EQ(log.Take(), QStringList{QStringLiteral("QString 30") + kPixels});
}

// An integer description rounds only the edit box. The emitted text and the stored value keep the
// fraction, so a drag to 39.6162 shows 40.
TEST_F(SizeSliderTest, ADragEmitsTheUnroundedNumberOfAnIntegerDescription)
{
    auto control = Make(FourCC("TsZ4"), Modes(true, 0.5));
    control->SetValueWithKey(FourCC("TsZ4"), QString(QStringLiteral("40") + kPixels));
    ASSERT_TRUE(control->IsInteger());
    ControlSignalLog log(control.get());
    // Travel 2..200 with the default 40 at the knee 101: position 100 lies
    // 98/99 of the way from 2 to 40.
    control->Slider()->setValue(100);
    // This is about 39.616. Value() is compared with it exactly further down, so regrouping the
    // arithmetic could change the last bit and break the comparison.
    const double expected = 2 + 38.0 * 98.0 / 99.0;
    EXPECT_EQ(log.Take(), QStringList{QStringLiteral("QString ") + QString::number(expected, 'g', 6) + kPixels});
    EXPECT_EQ(control->EditBox()->text(), QString::number(static_cast<int>(std::floor(expected + 0.5))));
    EXPECT_EQ(control->Value().value, expected);
}

// A double click takes the registry's default if the key is registered, otherwise the one from
// SetDefaultValue. It then converts that default into the mode the control is in and clamps it
// there.
TEST_F(SizeSliderTest, TheDefaultIsCarriedIntoTheCurrentModeAndEmittedExactly)
{
    const int registered = FourCC("TsZ5");
    RegisterParameter(registered, kTypeString, QString(QStringLiteral("20") + kPixels), QStringLiteral("Test size"),
                      FourCC("lmTT"), true);
    struct Case {
        const char* name;
        int key;
        QString current;
        MultiModeValue fallback;
        QString emitted;
    };
    MultiModeValue tenPercent;
    tenPercent.mode = kScalingModeAdaptive;
    tenPercent.value = 10;
    MultiModeValue twoThousandPixels;
    twoThousandPixels.mode = kScalingModeFixed;
    twoThousandPixels.value = 2000;
    // The registered 20 pixels become 4 percent, and the 10 percent fallback is ignored for that
    // key. For the other key 10 percent becomes 50 pixels, and 2000 pixels would be 400 percent,
    // so the result stops at 50.
    const Case cases[] = {
        {"the registry's pixels in percent", registered, QStringLiteral("9") + kPercent, tenPercent,
         QStringLiteral("QString 4") + kPercent},
        {"the registry's pixels in pixels", registered, QStringLiteral("9") + kPixels, tenPercent,
         QStringLiteral("QString 20") + kPixels},
        {"the fallback in pixels", FourCC("TsZ6"), QStringLiteral("9") + kPixels, tenPercent,
         QStringLiteral("QString 50") + kPixels},
        {"the fallback clamped to the mode", FourCC("TsZ6"), QStringLiteral("9") + kPercent, twoThousandPixels,
         QStringLiteral("QString 50") + kPercent},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto control = Make(c.key);
        control->SetDefaultValue(c.fallback);
        // The pushed text decides the mode the default is converted into. Its number, 9, differs
        // from every expected default, so the restored value is always a change.
        control->SetValueWithKey(c.key, c.current);
        ControlSignalLog log(control.get());
        // Emitting the signal directly leaves out the press and release of a real double click,
        // which could add entries of their own to the log.
        emit control->Slider()->doubleClicked();
        EXPECT_EQ(log.Take(), QStringList{c.emitted});
    }
}

// A mode missing from the map falls back to integers 0..100 without a label, so the pushed 250
// percent is clamped to 100 and shown without decimals.
TEST_F(SizeSliderTest, AModeWithoutADescriptionGetsZeroToAHundredIntegers)
{
    std::map<int, SliderDescription> pixelsOnly{
        {kScalingModeFixed, SliderDescription(QStringLiteral("Width (pixels)"), QString(), 2, 200, 0, 0, 1, false, 0)}};
    auto control = Make(FourCC("TsZ7"), pixelsOnly);
    control->SetValueWithKey(FourCC("TsZ7"), QString(QStringLiteral("250") + kPercent));
    EXPECT_TRUE(control->IsInteger());
    EXPECT_EQ(control->ValueRange(), std::make_pair(0.0, 100.0));
    EXPECT_EQ(control->EditBox()->text(), QStringLiteral("100"));
    EXPECT_EQ(control->Label()->text(), QString());
}

// Every pass switches between percent and pixels and so applies another description. A validator
// created each time as a child of the box, with the old one left in place, would pile up here.
TEST_F(SizeSliderTest, ValuesShownOverALongSessionLeaveOneValidator)
{
    auto control = Make(FourCC("TsZ8"));
    for (int i = 0; i < 50; ++i)
        control->SetValueWithKey(FourCC("TsZ8"), QString::number(i) + (i % 2 ? kPixels : kPercent));
    EXPECT_EQ(control->EditBox()->findChildren<QValidator*>().size(), 1);
    // The one validator left must also be the one in use, not a stale child beside a missing
    // validator.
    EXPECT_EQ(control->EditBox()->validator(), control->EditBox()->findChild<QValidator*>());
}

} // namespace
} // namespace didora
