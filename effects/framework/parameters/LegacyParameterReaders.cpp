/*
 * Builds composite values from the single keys of older settings. Each reader first assigns a
 * fresh default to its output, so nothing the caller had in it survives, then converts and bounds
 * the old values one key at a time. CopyLegacyParameter instead moves a raw value between two keys
 * of the same map, without conversion or bounds.
 */
#include "effects/framework/parameters/LegacyParameterReaders.h"

#include "image/core/FourCC.h"

#include <algorithm>

namespace didora {

namespace {

/// The size ranges the panels offer for a distance of either mode.
MultiModeValue ClampedSize(const MultiModeValue& v)
{
    // The upper limit follows the value's own mode: 6000 in kScalingModeFixed becomes 5000, while
    // 150 in another mode becomes 100.
    MultiModeValue out = v;
    const double hi = (v.mode == kScalingModeFixed) ? 5000.0 : 100.0;
    out.value = std::min(std::max(v.value, 0.0), hi);
    return out;
}

double Clamped(double v, double lo, double hi)
{
    return std::min(std::max(v, lo), hi);
}

} // namespace

void ReadLegacyLayerFill(const ParameterMap& parameters, LayerFillValue& out)
{
    out = LayerFillValue();
    // Must follow the assignment above, which sets the flag to false.
    out.twoColors = true;
    const int32_t mode = ParameterValueAsInt(parameters, FourCC("Fl  "));
    out.mode = IsLayerFillMode(mode) ? mode : kLayerFillMode0;
    out.color0.FromString(ParameterValueAsString(parameters, FourCC("FlCl")));
}

void ReadExtrudeDirectionDistance(const ParameterMap& parameters, DirectionDistanceValue& out)
{
    out = DirectionDistanceValue();
    out.angle = Clamped(ParameterValueAsDouble(parameters, FourCC("EXdr")), 0.0, 360.0);
    // The text is parsed before it is bounded, since the parsed mode picks the limit in
    // ClampedSize.
    out.distance = ClampedSize(ParseMultiModeValue(ParameterValueAsString(parameters, FourCC("EXdk"))));
}

void ReadMotionTrailParameters(const ParameterMap& parameters, MotionTrailGeometry& out)
{
    out = MotionTrailGeometry();
    out.direction = Clamped(ParameterValueAsDouble(parameters, FourCC("MTdr")), 0.0, 360.0);
    out.length = ClampedSize(ParseMultiModeValue(ParameterValueAsString(parameters, FourCC("MTds"))));
    out.middleAlong = Clamped(ParameterValueAsDouble(parameters, FourCC("MTmo")), -1.0, 2.0);
    out.middleAcross = Clamped(ParameterValueAsDouble(parameters, FourCC("MTmc")), -2.0, 2.0);
}

void CopyLegacyParameter(ParameterMap& parameters, int32_t from, int32_t to)
{
    parameters[to];
    // Held as a copy and written back afterwards, so the value also survives when both keys are
    // the same.
    const QVariant value = parameters[from];
    parameters[to] = value;
}

} // namespace didora
