// The factory presets of Lightning: correct preset files in the factory
// layout, holding exactly the effect's saved parameters, the neutral one at
// the registered defaults, and every one renders.

#include "effects/Lightning/LightningFilter.h"
#include "effects/testing/EffectTestHelpers.h"

#include <gtest/gtest.h>

namespace didora::lightning {
namespace {

TEST(LightningPresetTest, FactoryPresetsReadBackAndRender)
{
    effecttest::ExpectFactoryPresets(effecttest::MakeDeclaredEffect<LightningFilter>(), kIdentity.code, Declarations(),
                                     QStringLiteral(DIDORA_PRESET_SOURCE_DIR), 3);
}

} // namespace
} // namespace didora::lightning
