// The factory presets of Animal Fur: correct preset files in the factory layout,
// holding exactly the effect's saved parameters, the neutral one at the
// registered defaults, and every one renders.

#include "effects/AnimalFur/AnimalFurFilter.h"
#include "effects/testing/EffectTestHelpers.h"

#include <gtest/gtest.h>

namespace didora::animalfur {
namespace {

TEST(AnimalFurPresetTest, FactoryPresetsReadBackAndRender)
{
    effecttest::ExpectFactoryPresets(effecttest::MakeDeclaredEffect<AnimalFurFilter>(), kIdentity.code,
                                     Declarations(), QStringLiteral(DIDORA_PRESET_SOURCE_DIR), 4);
}

} // namespace
} // namespace didora::animalfur
