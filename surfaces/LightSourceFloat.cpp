#include "surfaces/LightSourceFloat.h"

#include "image/core/KWColor.h"
#include "image/core/Numeric.h"

#include <cmath>

namespace didora {

namespace {

float FiniteOrZero(float v)
{
    return std::isfinite(v) ? v : 0.0f;
}

} // namespace

LightSource<float>::LightSource(const LightingModelFloat& model, const PixelFormat& format) : highlightColor(format)
{
    const float* samples = model.highlightColor.ColorSamples();
    const KWColor color = KWColor::FromComponents(
        model.highlightColor.format.colorModel, LightingModel::RoundHighlightSample(samples[0]),
        LightingModel::RoundHighlightSample(samples[1]), LightingModel::RoundHighlightSample(samples[2]), 0);
    color.ToPixelFloat(highlightColor);

    brightnessFactor = model.highlightBrightness * 0.01f;

    // The degree factor is this constant exactly, not pi / 180.
    const float d = FiniteOrZero(model.direction) * 0.017453292f;
    const float i = FiniteOrZero(model.inclination) * 0.017453292f;
    lightVector.x = std::cos(d) * std::cos(i);
    lightVector.y = -std::sin(d) * std::cos(i);
    lightVector.z = std::sin(i);

    // The single-precision constants are 0.14062504 and 0.12500004 as written.
    // Clamp01 returns the float value itself or 0 or 1, so the double
    // round trip changes nothing.
    const float e = static_cast<float>(Clamp01(1.0f - 0.01f * model.highlightSize));
    const float s = static_cast<float>(Clamp01(0.14062504f / (1.125f - e) - 0.12500004f));
    specularExponent = 200.0f * s + 3.0f;
}

} // namespace didora
