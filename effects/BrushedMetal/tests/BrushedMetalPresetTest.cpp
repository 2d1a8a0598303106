// The factory presets of Brushed Metal: correct preset files in the factory layout,
// holding exactly the effect's saved parameters, the neutral one at the
// registered defaults, and every one renders.

#include "effects/BrushedMetal/BrushedMetalFilter.h"
#include "effects/testing/EffectTestHelpers.h"

#include <gtest/gtest.h>

namespace didora::brushedmetal {
namespace {

TEST(BrushedMetalPresetTest, FactoryPresetsReadBackAndRender)
{
    effecttest::ExpectFactoryPresets(effecttest::MakeDeclaredEffect<BrushedMetalFilter>(), kIdentity.code,
                                     Declarations(), QStringLiteral(DIDORA_PRESET_SOURCE_DIR), 3);
}

} // namespace
} // namespace didora::brushedmetal
