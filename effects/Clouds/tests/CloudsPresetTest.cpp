// The factory presets of Clouds: correct preset files in the factory layout,
// holding exactly the effect's saved parameters, the neutral one at the
// registered defaults, and every one renders.

#include "effects/Clouds/CloudsFilter.h"
#include "effects/testing/EffectTestHelpers.h"

#include <gtest/gtest.h>

namespace didora::clouds {
namespace {

TEST(CloudsPresetTest, FactoryPresetsReadBackAndRender)
{
    effecttest::ExpectFactoryPresets(effecttest::MakeDeclaredEffect<CloudsFilter>(), kIdentity.code,
                                     Declarations(), QStringLiteral(DIDORA_PRESET_SOURCE_DIR), 5);
}

} // namespace
} // namespace didora::clouds
