/*
 * Narrows a LightingModel to single precision at construction, passing every number through
 * ToFloat, and brightness and size also through ClampPercent, so LightSource<float> gets only
 * finite values.
 */
#include "surfaces/LightingModelFloat.h"

#include <cfloat>

namespace didora {

namespace {

/// A double as a float without undefined conversions: NaN gives 0, values
/// beyond the float range saturate.
float ToFloat(double v)
{
    // Tested first, since NaN fails both range comparisons below and would reach the cast.
    if (!(v == v))
        return 0.0f;
    if (v > double(FLT_MAX))
        return FLT_MAX;
    if (v < -double(FLT_MAX))
        return -FLT_MAX;
    return static_cast<float>(v);
}

float ClampPercent(float v)
{
    // The negated test also sends NaN to 0; -5 gives 0, 250 gives 100.
    if (!(v > 0.0f))
        return 0.0f;
    return v < 100.0f ? v : 100.0f;
}

} // namespace

LightingModelFloat::LightingModelFloat(const LightingModel& model)
    : highlightBrightness(ClampPercent(ToFloat(model.highlightBrightness))),
      highlightSize(ClampPercent(ToFloat(model.highlightSize))),
      direction(ToFloat(model.direction)),
      inclination(ToFloat(model.inclination)),
      highlightColor(PixelFormat(ColorModelRGB, 3, false))
{
    const double* src = model.highlightColor.ColorSamples();
    const int32_t n = model.highlightColor.format.colorChannels;
    // Channels the source lacks become 0 without reading src; those past the third are dropped.
    for (int32_t i = 0; i < 3; ++i)
        highlightColor.data[i] = i < n ? ToFloat(src[i]) : 0.0f;
}

} // namespace didora
