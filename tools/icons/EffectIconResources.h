#pragma once
// The pictures drawn from the render side at build time (see
// EffectIconNames.h for their names) as Qt resources.

#include "tools/icons/EffectIconNames.h"

namespace didora {

/// Registers the pictures with Qt; safe to call any number of times (only
/// the first call registers).
void InitEffectIconResources();

} // namespace didora
