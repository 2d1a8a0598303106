#pragma once
// The 33 effects of the product, as the composite builds them.
//
// The framework's DidoraFilter cannot name the effect classes (they live in
// targets above it); this library names every one of them and installs the
// set. The program calls InstallDidoraEffects once at start, before the first
// composite is made (UI thread).

#include "effects/framework/EffectCatalog.h"

#include <vector>

namespace didora {

/// One entry per effect in the order in which a composite constructs its
/// effects (the composite itself walks them in ascending code order).
std::vector<EffectCatalogEntry> DidoraEffectCatalog();

/// Installs DidoraEffectCatalog as the set every DidoraFilter builds.
void InstallDidoraEffects();

} // namespace didora
