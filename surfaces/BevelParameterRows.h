#pragma once
// The declaration rows of the bevel parameters that Bevel, Chrome and Glass
// share (same code, type, default, display name and panel ranges), so that
// each is written once. Each effect lists them in its own table, in its own
// order.

#include "effects/framework/parameters/ParameterDeclaration.h"

namespace didora {

/// 'Wdth' "Bevel Width": 50 %; the panel offers 1..100 % and 3..1000 px
/// (curve 0.8, starting at 80). Only the upper ends clamp: widths below the
/// lower ends are raised to 1.5 pixels where they are used.
EffectParameterDeclaration BevelWidthRow();
/// 'Smth' "Smoothness": 10.0, a real number on a 0..100 slider.
EffectParameterDeclaration BevelSmoothnessRow();
/// 'BErc' "Round Corners": 0, kept to 0..100 (the percent of a blur radius).
EffectParameterDeclaration BevelRoundCornersRow();
/// 'BEty' "Bevel Placement": 'beT0' (inside) or 'beT1' (outside).
EffectParameterDeclaration BevelPlacementRow();
/// 'BEbs' "Surface": 'suR0' none, 'suR1' pits, 'suR2' lumps, 'suR3' rough.
EffectParameterDeclaration BevelSurfaceRow();
/// 'Spcn' "Bump Spacing": 40 %, kept to the panel's 1..100 % and 3..1000 px.
EffectParameterDeclaration BevelBumpSpacingRow();
/// 'BEpr' "Bevel Profile": the default profile's text.
EffectParameterDeclaration BevelProfileRow();

} // namespace didora
