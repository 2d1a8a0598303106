#pragma once
// Readers of settings saved by the previous major version, called from the
// effects' UpgradeParameters. Each reads the old keys of a parameter map with
// the variant conversions of ParameterMap.h (an absent key reads as 0, 0.0 or
// the empty text), bounds what it reads to the ranges the panels offer, and
// fills the new composite value. They never fail.

#include "effects/framework/parameters/DirectionDistanceValue.h"
#include "effects/framework/parameters/LayerFillValue.h"
#include "effects/framework/parameters/MotionTrailGeometry.h"
#include "effects/framework/parameters/ParameterMap.h"

namespace didora {

/// A two-colour value: mode from 'Fl  ' as an integer ('fiB0' unless one of
/// the three choices), colour 0 from the colour text of 'FlCl' (the default
/// colour when absent or unreadable), colour 1 the default colour.
void ReadLegacyLayerFill(const ParameterMap& parameters, LayerFillValue& out);

/// Angle from 'EXdr' clamped to 0..360; distance from the size-value text of
/// 'EXdk' ('FSad' 50 when absent or unreadable), clamped to 0..100 percent or
/// 0..5000 pixels.
void ReadExtrudeDirectionDistance(const ParameterMap& parameters, DirectionDistanceValue& out);

/// Direction from 'MTdr' clamped to 0..360; length from the size-value text of
/// 'MTds', clamped to 0..100 percent or 0..5000 pixels; middle along from
/// 'MTmo' clamped to -1..2 and middle across from 'MTmc' clamped to -2..2
/// (an absent key reads as 0).
void ReadMotionTrailParameters(const ParameterMap& parameters, MotionTrailGeometry& out);

/// `to` takes the value of the old key `from`, both read with map-index
/// semantics: an absent key is added with an empty (invalid) value first, so
/// a setting without the old key leaves both keys empty. Nothing is removed.
void CopyLegacyParameter(ParameterMap& parameters, int32_t from, int32_t to);

} // namespace didora
