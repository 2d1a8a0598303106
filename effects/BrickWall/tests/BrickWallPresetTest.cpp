// The factory presets of Brick Wall: correct preset files in the factory layout,
// holding exactly the effect's saved parameters, the neutral one at the
// registered defaults, and every one renders.

#include "effects/BrickWall/BrickWallFilter.h"
#include "effects/testing/EffectTestHelpers.h"

#include <gtest/gtest.h>

namespace didora::brickwall {
namespace {

TEST(BrickWallPresetTest, FactoryPresetsReadBackAndRender)
{
    effecttest::ExpectFactoryPresets(effecttest::MakeDeclaredEffect<BrickWallFilter>(), kIdentity.code,
                                     Declarations(), QStringLiteral(DIDORA_PRESET_SOURCE_DIR), 3);
}

} // namespace
} // namespace didora::brickwall
