// The factory presets of Electrify: correct preset files in the factory
// layout, holding exactly the effect's saved parameters, the neutral one at
// the registered defaults, and every one renders.

#include "effects/Electrify/ElectrifyFilter.h"
#include "effects/testing/EffectTestHelpers.h"

#include <gtest/gtest.h>

namespace didora::electrify {
namespace {

TEST(ElectrifyPresetTest, FactoryPresetsReadBackAndRender)
{
    effecttest::ExpectFactoryPresets(effecttest::MakeDeclaredEffect<ElectrifyFilter>(), kIdentity.code, Declarations(),
                                     QStringLiteral(DIDORA_PRESET_SOURCE_DIR), 3);
}

} // namespace
} // namespace didora::electrify
