#include "effects/Bevel/BevelShading.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace didora::bevel {

namespace {

float Clamp01F(float v)
{
    return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
}

void CompositeWithOpacity(Pixel<float>& target, Pixel<float>& color, float opacity)
{
    *color.AlphaSample() = opacity;
    target.CompositeOver(color, target);
}

} // namespace

float RefinedReciprocalSqrt(float x)
{
    float n = 1.0f / std::sqrt(x);
    uint32_t bits;
    std::memcpy(&bits, &n, sizeof bits);
    bits &= 0xFFFFF800u; // keep 12 significant bits
    std::memcpy(&n, &bits, sizeof n);
    return n * (3.0f - x * (n * n)) / 2.0f;
}

void ShadeAndHighlightPixel(Pixel<float>& target, Pixel<float>& highlightColor, Pixel<float>& shadowColor,
                            float ambient, float gx, float gy, float q, const LightSource<float>& light, float strength)
{
    const LightVector<float>& L = light.lightVector;
    const float b = -gx * L.x - gy * L.y + L.z;
    if (!(b > 0.0f)) {
        CompositeWithOpacity(target, shadowColor, strength);
        return;
    }
    const float q1 = q + 1.0f;
    CompositeWithOpacity(target, shadowColor, (1.0f - ambient) * strength);
    CompositeWithOpacity(target, shadowColor, Clamp01F((1.0f - b * RefinedReciprocalSqrt(q1)) * strength));
    const float r = 2.0f * b / q1 - L.z;
    if (r > 0.0f)
        CompositeWithOpacity(target, highlightColor,
                             Clamp01F(light.brightnessFactor * strength * std::pow(r, light.specularExponent)));
}

} // namespace didora::bevel
