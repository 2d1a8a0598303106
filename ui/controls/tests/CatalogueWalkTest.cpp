// Every parameter of every effect in the catalogue, through the controls a
// panel builds for it: a number gets a slider whose range and default are its
// declaration row's, a size a size slider in both modes, a choice a list of
// its codes, a seed the seed control. A registered code without a row fails.

#include "effects/catalog/DidoraEffects.h"
#include "effects/framework/DidoraFilter.h"
#include "effects/framework/Filter.h"
#include "effects/framework/parameters/ModeBasedSliderScaler.h"
#include "effects/framework/parameters/ParameterRegistry.h"
#include "effects/framework/parameters/SliderScalerHost.h"
#include "image/core/FourCC.h"
#include "ui/controls/ListBoxControl.h"
#include "ui/controls/MultiModeSliderControl.h"
#include "ui/controls/SliderEditBox.h"
#include "ui/controls/testing/ControlSignalLog.h"

#include <QComboBox>

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <stdexcept>
#include <string>

namespace didora {
namespace {

std::string CodeText(int32_t code)
{
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8)
        text += static_cast<char>((code >> shift) & 0xff);
    return text;
}

/// The slider of a plain number. A number the panels do not show has no
/// slider, and no description can be made for it.
void CheckSlider(const EffectParameterDeclaration& row)
{
    const SliderSpec& spec = row.panel;
    if (!spec.present) {
        EXPECT_THROW(MakeSliderDescription(row, QString(), QString(), 0), std::invalid_argument);
        return;
    }
    SliderControl slider(row.code, MakeSliderDescription(row, QString::fromLatin1(row.displayName), QString(), 0));
    EXPECT_EQ(slider.IsInteger(), row.typeId == kTypeInt);
    EXPECT_EQ(slider.Minimum(), spec.range.low);
    EXPECT_EQ(slider.Maximum(), spec.range.high);
    EXPECT_EQ(slider.EditBox()->Bottom(), spec.range.low);
    EXPECT_EQ(slider.EditBox()->Top(), spec.range.high);
    if (spec.exponent > 0) {
        EXPECT_EQ(slider.Curve(), spec.exponent);
        EXPECT_EQ(slider.DefaultValue(), spec.initial) << "a curve's knee must lie at its starting value";
    }
    // The registry's default, restored by a double click, is what the row
    // declares (a real slider shows it at one of its 1001 positions).
    ControlSignalLog log(&slider);
    slider.setToDefault();
    ASSERT_EQ(log.Entries().size(), 1);
    const double restored = log.Entries().first().section(' ', 1).toDouble();
    const double declared = row.defaultValue.toDouble();
    const double tolerance = slider.IsInteger() ? 0.0 : (spec.range.high - spec.range.low) / 1000.0;
    EXPECT_NEAR(restored, declared, tolerance);
}

void CheckSizeSlider(const EffectParameterDeclaration& row)
{
    ASSERT_TRUE(row.panel.present && row.panelPixels.present) << "a size without a slider for each mode";
    std::map<int, SliderDescription> modes;
    for (int mode : {kScalingModeFixed, kScalingModeAdaptive})
        modes[mode] = MakeSliderDescription(row, QString::fromLatin1(row.displayName), QString(), 0, mode);
    MultiModeSliderControl size(row.code, modes, boost::shared_ptr<SliderScaler>(new ModeBasedSliderScaler(row.code)));
    const MultiModeValue declared = ParseMultiModeValue(row.defaultValue.toString());
    for (int mode : {kScalingModeFixed, kScalingModeAdaptive}) {
        SCOPED_TRACE(mode == kScalingModeFixed ? "pixels" : "percent");
        // Without an image the number stays as it is across the switch.
        size.OnScalingChanged(mode);
        const SliderSpec& spec = row.PanelFor(mode);
        EXPECT_EQ(size.ValueRange(), std::make_pair(spec.range.low, spec.range.high));
    }
    ControlSignalLog log(&size);
    size.SetValueWithKey(row.code, row.defaultValue);
    EXPECT_TRUE(log.Entries().isEmpty());
    EXPECT_EQ(size.Value(), declared) << "the declared default lies within its mode's slider";
}

void CheckList(const EffectParameterDeclaration& row)
{
    ASSERT_FALSE(row.choices.empty());
    ListBoxControl list(row.code, QString::fromLatin1(row.displayName), QString());
    for (int32_t choice : row.choices)
        list.AddItem(choice, QString::fromStdString(CodeText(choice)));
    list.SetValueWithKey(row.code, row.defaultValue);
    EXPECT_EQ(list.ComboBox()->currentData(), row.defaultValue);
}

TEST(CatalogueWalkTest, EveryParameterOfEveryEffectGetsItsRowsControl)
{
    SetSliderScalerHost(SliderScalerHost());
    InstallDidoraEffects();
    MakeDidoraFilter(0)->DeclareParameters();
    const std::set<int32_t> common{FourCC("FiMO"), FourCC("FSmo"), FourCC("SEmo"), FourCC("SEus")};
    int sliders = 0;
    for (const EffectCatalogEntry& entry : InstalledEffectCatalog()) {
        SCOPED_TRACE(entry.displayName);
        ASSERT_NE(entry.declarations, nullptr) << "an effect without a declaration table";
        const ParameterTable& table = entry.declarations();
        for (int32_t code : ParameterKeysOf(entry.code)) {
            if (common.count(code))
                continue; // the window's own controls: effect switch, scaling mode, setting flags
            SCOPED_TRACE(CodeText(code));
            const EffectParameterDeclaration* row = FindDeclaration(table, code);
            if (!row) {
                ADD_FAILURE() << "registered without a declaration row";
                continue;
            }
            SCOPED_TRACE(row->displayName);
            if (row->IsSize()) {
                CheckSizeSlider(*row);
                ++sliders;
            } else if (row->typeId == kTypeInt || row->typeId == kTypeDouble) {
                switch (row->unit) {
                case ParameterUnit::Choice:
                    CheckList(*row);
                    break;
                case ParameterUnit::Seed:
                    EXPECT_EQ(row->panel.range.low, 1);
                    EXPECT_EQ(row->panel.range.high, 9999) << "the seed control's range";
                    break;
                case ParameterUnit::Degrees:
                    break; // a dial, which has its own tests
                default:
                    CheckSlider(*row);
                    ++sliders;
                    break;
                }
            }
        }
    }
    EXPECT_GT(sliders, 0);
}

} // namespace
} // namespace didora
