// The factory presets of Backlight: correct preset files in the factory layout,
// holding exactly the effect's saved parameters, the neutral one at the
// registered defaults, and every one renders.

#include "effects/Backlight/BacklightFilter.h"
#include "effects/testing/EffectTestHelpers.h"

#include <gtest/gtest.h>

namespace didora::backlight {
namespace {

TEST(BacklightPresetTest, FactoryPresetsReadBackAndRender)
{
    effecttest::ExpectFactoryPresets(effecttest::MakeDeclaredEffect<BacklightFilter>(), BacklightFilter::kEffectCode,
                                     Declarations(), QStringLiteral(DIDORA_PRESET_SOURCE_DIR), 4);
}

} // namespace
} // namespace didora::backlight
