// The ground every control stands on: signal blocking, the binding of
// controls to the window through WindowServices, and the one way from a
// declaration row to a slider description.

#include "effects/framework/parameters/ParameterDeclaration.h"
#include "effects/framework/parameters/ParameterRegistry.h"
#include "image/core/FourCC.h"
#include "ui/controls/CheckboxControl.h"
#include "ui/controls/CustomSlider.h"
#include "ui/controls/IntSliderControl.h"
#include "ui/controls/MultiModeSliderControl.h"
#include "ui/controls/SignalBlockScope.h"
#include "ui/controls/SliderDescription.h"
#include "ui/controls/TabWidget.h"
#include "ui/controls/testing/ControlSignalLog.h"
#include "ui/controls/testing/TestWindowServices.h"

#include <QCheckBox>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace didora {
namespace {

// Checks how a control, the signals it sends and the window that binds it work together. The
// binding tests share fake window services and one tab page: a control is registered under its
// parameter code, the test pushes a value or calls an edit slot, and the outcome is read from the
// window's parameters, its undo counter and a log of the control's signals. A push has to stay
// silent, while an edit reports its value and then an undo step. The remaining tests need no
// window and cover nested signal blocking and the slider descriptions made from declaration rows.
TEST(SignalBlockScopeTest, RestoresThePreviousStateAlsoWhenAnExceptionLeaves)
{
    QObject object;
    // Starting from both states tells restoring apart from plain unblocking: a scope that simply
    // unblocked at its end would pass with false and fail with true.
    for (bool before : {false, true}) {
        object.blockSignals(before);
        try {
            SignalBlockScope outer(&object);
            EXPECT_TRUE(object.signalsBlocked());
            {
                SignalBlockScope inner(&object);
                EXPECT_TRUE(object.signalsBlocked());
            }
            EXPECT_TRUE(object.signalsBlocked()) << "the inner scope restores the outer one's block";
            // Stack unwinding destroys the outer scope before the handler is entered, so the check
            // after the try block sees what its destructor left behind.
            throw std::runtime_error("leaves the scope");
        } catch (const std::runtime_error&) {
        }
        EXPECT_EQ(object.signalsBlocked(), before);
    }
}

/// A control without its own undo signal: the window cannot bind it.
class ControlWithoutUndo : public ParameterControl {
public:
    QVector<int> ParameterKeys() const override { return {1}; }
    void SetValueWithKey(int, QVariant) override {}
};

class WindowBindingTest : public ::testing::Test {
protected:
    // Members are destroyed in reverse order, so the page goes first and takes its controls with
    // it while the window that recorded them still exists.
    TestWindowServices window;
    TabWidget page;
};

TEST_F(WindowBindingTest, ARegisteredControlShowsPushedValuesAndReportsEditsAndUndoSteps)
{
    const int key = FourCC("TbA1");
    auto* slider = new IntSliderControl(key, QStringLiteral("Amount"), QString(), 0, 100, 0);
    window.AddControlToTab(slider, &page, ControlBinding::Beside);
    ControlSignalLog log(slider);

    window.Push(key, 40);
    window.Push(FourCC("TbXX"), 90);
    EXPECT_EQ(slider->Slider()->value(), 40) << "the control's own code reaches it, another does not";
    EXPECT_TRUE(log.Entries().isEmpty());

    // The slot is called directly in place of typing. One edit has to arrive as the new value 55
    // in the window's parameters and as one undo step, with the value logged before the undo
    // signal.
    slider->onSpinBoxChanged(55);
    EXPECT_EQ(window.parameters.value(key), QVariant(55));
    EXPECT_EQ(window.undoSteps, 1);
    EXPECT_EQ(log.Take(), (QStringList{"int 55", "undo"}));
}

TEST_F(WindowBindingTest, AddControlToTabSizesTheControlAndAppendsItToThePageColumn)
{
    window.controlWidth = 230;
    window.controlPaneWidth = 310;
    window.scrollBarAllowance = 18;
    auto* first = new IntSliderControl(FourCC("TbA1"), QStringLiteral("One"), QString(), 0, 10, 0);
    auto* second = new CheckboxControl(FourCC("TbA2"), QStringLiteral("Two"), QString());
    window.AddControlToTab(first, &page, ControlBinding::Beside);
    window.AddControlToTab(second, &page, ControlBinding::Beside);
    // The maximum is the pane less the scroll bar's share, 310 - 18 = 292, so a control at full
    // width still leaves the bar room.
    EXPECT_EQ(first->minimumWidth(), 230);
    EXPECT_EQ(first->maximumWidth(), 310 - 18);
    ASSERT_EQ(page.ControlColumn()->count(), 2);
    EXPECT_EQ(page.ControlColumn()->itemAt(0)->widget(), first);
    EXPECT_EQ(page.ControlColumn()->itemAt(1)->widget(), second);
    EXPECT_EQ(first->parentWidget(), page.widget()) << "the page owns its controls";
}

TEST_F(WindowBindingTest, ReplaceTakesTheNewestEntryOverAndADestroyedControlLeavesTheRecord)
{
    const int key = FourCC("TbA3");
    auto* a = new IntSliderControl(key, QString(), QString(), 0, 10, 0);
    auto* b = new IntSliderControl(key, QString(), QString(), 0, 10, 0);
    auto* c = new IntSliderControl(key, QString(), QString(), 0, 10, 0);
    window.RegisterParameterControl(a, ControlBinding::Beside);
    window.RegisterParameterControl(b, ControlBinding::Beside);
    EXPECT_EQ(window.ControlsFor(key), (QList<ParameterControl*>{b, a})) << "newest first";
    // Before this call the record reads b, a. Replace puts c in the place of b and leaves a alone.
    // The control b itself lives on without an entry, and as none of the three has a parent, the
    // test deletes it by hand.
    window.RegisterParameterControl(c, ControlBinding::Replace);
    EXPECT_EQ(window.ControlsFor(key), (QList<ParameterControl*>{c, a})) << "only the newest entry is replaced";
    delete c;
    EXPECT_EQ(window.ControlsFor(key), (QList<ParameterControl*>{a}));
    delete a;
    delete b;
    EXPECT_TRUE(window.ControlsFor(key).isEmpty());
}

TEST_F(WindowBindingTest, AControlWithoutAnUndoSignalIsRefused)
{
    ControlWithoutUndo control;
    EXPECT_THROW(window.RegisterParameterControl(&control, ControlBinding::Beside), std::logic_error);
}

/// Scales by a fixed factor between the modes, whatever the image.
class FactorScaler : public SliderScaler {
public:
    FactorScaler(int32_t key, double pixelsPerPercent) : SliderScaler(key), factor(pixelsPerPercent) {}
    double ConvertValue(double value, int fromMode, int toMode) override
    {
        if (fromMode == toMode)
            return value;
        // Percent to pixels multiplies and the way back divides: with a factor of 4.0, 25 becomes
        // 100 and 100 becomes 25 again. A target other than fixed counts as percent.
        return toMode == kScalingModeFixed ? value * factor : value / factor;
    }
    double factor;
};

TEST_F(WindowBindingTest, ScalingControlsFollowTheWindowsScalingMode)
{
    const int key = FourCC("TbA4");
    std::map<int, SliderDescription> modes{
        {kScalingModeFixed, SliderDescription(QStringLiteral("Size (pixels)"), QString(), 0, 500, 0, 0, 1, true, 0)},
        {kScalingModeAdaptive, SliderDescription(QStringLiteral("Size (%)"), QString(), 0, 100, 0, 0, 1, true, 0)}};
    auto* size = new MultiModeSliderControl(key, modes, boost::shared_ptr<SliderScaler>(new FactorScaler(key, 4.0)));
    window.AddScalingControlToTab(size, &page, ControlBinding::Beside);
    // The text holds the value and a number for its mode. Switching the window to fixed turns 25
    // into 25 * 4.0 = 100, and the mode number has to change with it, since the value alone does
    // not tell its scale.
    window.Push(key, QStringLiteral("25 1179869540"));
    emit window.ScalingModeChanged(kScalingModeFixed);
    EXPECT_EQ(window.parameters.value(key), QVariant(QStringLiteral("100 1179870840")));
    EXPECT_EQ(window.undoSteps, 0) << "the scaling-mode group records the step";
}

TEST(SliderDescriptionTest, ComesFromTheDeclarationRowAlone)
{
    const EffectParameterDeclaration intRow = IntParameter(FourCC("TdI1"), "Count", 20).Slider(1, 100, 0.5, 20, 2);
    // The row's own default, 2.75, differs from the slider default of 0 in the fourth place, and
    // the table expects 0: the description takes the slider's figure.
    const EffectParameterDeclaration realRow = DoubleParameter(FourCC("TdD1"), "Ratio", 2.75).Slider(1, 8, 0, 0, 0.01);
    // The two forms differ in range, curve and default, so a mix-up of percent and pixels shows.
    // Percent names no curve or default, and both are expected as 0 although the parameter itself
    // starts at 50.0.
    const EffectParameterDeclaration sizeRow =
        SizeParameter(FourCC("TdS1"), "Height", 50.0).Percent(3, 100).Pixels(4, 600, 0.8, 100);
    struct Case {
        const EffectParameterDeclaration* row;
        int32_t mode;
        double minimum, maximum, curve, defaultValue, step;
        bool isInteger;
    };
    const Case cases[] = {
        {&intRow, kScalingModeAdaptive, 1, 100, 0.5, 20, 2, true},
        {&intRow, kScalingModeFixed, 1, 100, 0.5, 20, 2, true}, // no pixel form: the one slider
        {&realRow, kScalingModeAdaptive, 1, 8, 0, 0, 0.01, false},
        {&sizeRow, kScalingModeAdaptive, 3, 100, 0, 0, 1, false},
        {&sizeRow, kScalingModeFixed, 4, 600, 0.8, 100, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.row->displayName) + (c.mode == kScalingModeFixed ? " pixels" : " percent"));
        const SliderDescription d =
            MakeSliderDescription(*c.row, QStringLiteral("Label"), QStringLiteral("Tip"), 90, c.mode);
        EXPECT_EQ(d.label, QStringLiteral("Label"));
        EXPECT_EQ(d.tooltip, QStringLiteral("Tip"));
        EXPECT_EQ(d.labelWidth, 90);
        EXPECT_EQ(d.minimum, c.minimum);
        EXPECT_EQ(d.maximum, c.maximum);
        EXPECT_EQ(d.curve, c.curve);
        EXPECT_EQ(d.defaultValue, c.defaultValue);
        EXPECT_EQ(d.step, c.step);
        EXPECT_EQ(d.isInteger, c.isInteger);
    }
    // A yes-or-no parameter has no range to slide over, so asking for its description throws
    // instead of yielding an empty slider.
    EXPECT_THROW(MakeSliderDescription(BoolParameter(FourCC("TdB1"), "Flag", false), QString(), QString(), 0),
                 std::invalid_argument);
}

} // namespace
} // namespace didora
