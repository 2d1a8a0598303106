#pragma once
// A GoogleTest suite over the real effect set: every effect installed and the
// bridge made without a host (which registers the effects' parameters) once
// for the whole suite, and the bridge destroyed after its last test. For the
// tests of controls that read declaration rows or the bridge's current
// setting; a test program that uses it links didora_effects.

#include "effects/catalog/DidoraEffects.h"
#include "effects/framework/GeneralFilter.h"

#include <gtest/gtest.h>

namespace didora::testing {

class EffectsBridgeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        InstallDidoraEffects();
        bridge = CreateGeneralFilter(nullptr, 0);
    }
    static void TearDownTestSuite()
    {
        DestroyGeneralFilter(bridge);
        bridge = nullptr;
    }

    static inline IGeneralFilter* bridge = nullptr;
};

} // namespace didora::testing
