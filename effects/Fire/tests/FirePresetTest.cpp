// The factory presets of Fire: correct preset files in the factory layout,
// holding exactly the effect's saved parameters, the neutral one at the
// registered defaults, and every one renders.

#include "effects/Fire/FireFilter.h"
#include "effects/testing/EffectTestHelpers.h"

#include <gtest/gtest.h>

namespace didora::fire {
namespace {

TEST(FirePresetTest, FactoryPresetsReadBackAndRender)
{
    effecttest::ExpectFactoryPresets(effecttest::MakeDeclaredEffect<FireFilter>(), kIdentity.code,
                                     Declarations(), QStringLiteral(DIDORA_PRESET_SOURCE_DIR), 4);
}

} // namespace
} // namespace didora::fire
