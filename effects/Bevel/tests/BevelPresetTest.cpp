// The factory presets of Bevel: correct preset files in the factory layout,
// holding exactly the effect's saved parameters, the neutral one at the
// registered defaults, and every one renders.

#include "effects/Bevel/BevelFilter.h"
#include "effects/testing/EffectTestHelpers.h"

#include <gtest/gtest.h>

namespace didora::bevel {
namespace {

TEST(BevelPresetTest, FactoryPresetsReadBackAndRender)
{
    effecttest::ExpectFactoryPresets(effecttest::MakeDeclaredEffect<BevelFilter>(), BevelFilter::kEffectCode,
                                     Declarations(), QStringLiteral(DIDORA_PRESET_SOURCE_DIR), 4);
}

} // namespace
} // namespace didora::bevel
