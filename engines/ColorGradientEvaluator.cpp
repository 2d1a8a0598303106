#include "engines/ColorGradientEvaluator.h"

#include "image/core/ColorConversion.h"

#include <cmath>
#include <iterator>

namespace didora {

namespace {

constexpr int32_t kOne = 65536;

int32_t ClampFixed(int32_t v)
{
    return v < 0 ? 0 : (v > kOne ? kOne : v);
}

/// Locations are limited to 0..65536 as well, so that every difference and
/// product below stays far inside 64 bits.
int32_t ClampLocation(int32_t v)
{
    return ClampFixed(v);
}

} // namespace

ColorGradientEvaluator::ColorGradientEvaluator(const PixelFormat& format) : m_format(format)
{
    m_format.UpdateSamplesPerPixel();
}

ColorGradientEvaluator::~ColorGradientEvaluator() = default;

void ColorGradientEvaluator::SetColorStops(const ColorGradient& gradient)
{
    m_colorStops.clear();
    const ColorGradient::ColorStopMap fallback{{0, ColorGradient::DefaultColorStop()}};
    const ColorGradient::ColorStopMap& stops = gradient.colorStops.empty() ? fallback : gradient.colorStops;
    for (const auto& entry : stops) {
        ColorStop stop = entry.second;
        int16_t converted[4];
        ConvertColorThroughHook(stop.color.model, stop.color.components, m_format.colorModel, converted);
        stop.color = KWColor::FromComponents(m_format.colorModel, converted[0], converted[1], converted[2], converted[3]);
        stop.midpoint = ClampFixed(stop.midpoint);
        // A later stop whose location clamps onto an earlier one replaces it,
        // as a later entry at an equal location does everywhere else.
        m_colorStops[ClampLocation(entry.first)] = stop;
    }
    m_smoothness = ClampFixed(gradient.smoothness);
}

void ColorGradientEvaluator::SetGradient(const ColorGradient& gradient)
{
    SetColorStops(gradient);
    m_opacityStops.clear();
    if (gradient.opacityStops.empty())
        m_opacityStops[0] = ColorGradient::DefaultOpacityStop();
    for (const auto& entry : gradient.opacityStops) {
        OpacityStop stop;
        stop.opacity = ClampFixed(entry.second.opacity);
        stop.midpoint = ClampFixed(entry.second.midpoint);
        m_opacityStops[ClampLocation(entry.first)] = stop;
    }
}

void ColorGradientEvaluator::SetGradientFadingOut(const ColorGradient& gradient)
{
    SetColorStops(gradient);
    m_opacityStops.clear();
    const ColorGradient::OpacityStopMap fallback{{0, ColorGradient::DefaultOpacityStop()}};
    const ColorGradient::OpacityStopMap& stops = gradient.opacityStops.empty() ? fallback : gradient.opacityStops;
    for (const auto& entry : stops) {
        // 64225 = 0.98 * 65536 rounded to the nearest integer.
        const int64_t scaled = (int64_t(ClampLocation(entry.first)) * 64225) >> 16;
        OpacityStop stop;
        stop.opacity = ClampFixed(entry.second.opacity);
        stop.midpoint = ClampFixed(entry.second.midpoint);
        m_opacityStops[static_cast<int32_t>(scaled)] = stop;
    }
    OpacityStop end;
    end.opacity = 0;
    end.midpoint = ColorGradient::kHalf;
    m_opacityStops[kOne] = end;
}

int32_t ColorGradientEvaluator::Weight(int32_t x, int32_t lx, int32_t rx, int32_t m) const
{
    const int64_t gap = int64_t(rx) - lx;
    const int64_t dx = int64_t(x) - lx;
    // 1. Linear position.
    const int32_t t = static_cast<int32_t>((dx * 65536) / gap);
    // 2. Midpoint location.
    const int64_t p = lx + ((gap * m) >> 16);
    // 3. Piecewise-linear weight: the midpoint maps to one half. With
    // lx < x < rx and 0 <= m <= 65536 neither divisor below can be 0.
    int32_t h;
    if (x < p) {
        const int32_t q = static_cast<int32_t>((dx * 65536) / (p - lx));
        h = static_cast<int32_t>((int64_t(32768) * q) >> 16);
    } else {
        const int32_t q = static_cast<int32_t>(((int64_t(x) - p) * 65536) / (int64_t(rx) - p));
        h = 32768 + static_cast<int32_t>((int64_t(q) * 32768) >> 16);
    }
    // 4. Eased weight: a curve through (0, 0), (mf, 0.5) and (1, 1), then
    // smoothstep.
    const double mf = m / 65536.0;
    const double tf = t / 65536.0;
    double b;
    if (std::fabs(0.5 - mf) < 1e-5) {
        b = tf;
    } else {
        const double a = ((1.0 - mf) * 0.5) / (0.5 - mf);
        b = a + ((a - 1.0) * a) / ((1.0 - tf) - a);
    }
    if (!(b >= 0.0)) // also catches NaN
        b = 0.0;
    if (b > 1.0)
        b = 1.0;
    const double o = b * b * (3.0 - b - b);
    const int32_t s = static_cast<int32_t>(std::floor(0.5 + o * 65536.0));
    // 5. Blend by the smoothness (arithmetic shift for negative differences).
    return h + static_cast<int32_t>((int64_t(m_smoothness) * (int64_t(s) - h)) >> 16);
}

KWColor ColorGradientEvaluator::ColorAt(int32_t location) const
{
    if (m_colorStops.empty()) {
        // Only before any gradient was set.
        return ColorGradient::DefaultColorStop().color;
    }
    auto right = m_colorStops.upper_bound(location);
    if (right == m_colorStops.begin())
        return right->second.color; // before the first stop
    auto left = std::prev(right);
    const KWColor& lc = left->second.color;
    if (left->first == location || right == m_colorStops.end())
        return lc;
    const KWColor& rc = right->second.color;
    const int64_t w = Weight(location, left->first, right->first, left->second.midpoint);
    KWColor result = lc;
    for (int i = 0; i < 4; ++i) {
        // Lc + floor((Rc - Lc) * w / 65536) in 16.16: the sum cut to 32 bits
        // and shifted unsigned, which floors for signed components too.
        const int64_t l16 = int64_t(lc.components[i]) * 65536;
        const int64_t r16 = int64_t(rc.components[i]) * 65536;
        const uint32_t mixed = static_cast<uint32_t>(l16 + (((r16 - l16) * w) >> 16));
        result.components[i] = static_cast<int16_t>(static_cast<uint16_t>(mixed >> 16));
    }
    return result;
}

int32_t ColorGradientEvaluator::OpacityAt(int32_t location) const
{
    if (m_opacityStops.empty())
        return ColorGradient::DefaultOpacityStop().opacity;
    auto right = m_opacityStops.upper_bound(location);
    if (right == m_opacityStops.begin())
        return right->second.opacity; // before the first stop
    auto left = std::prev(right);
    const int32_t lx = left->first;
    const int32_t lo = left->second.opacity;
    if (lx == location)
        return lo;
    int32_t rx;
    int32_t ro;
    if (right == m_opacityStops.end()) {
        // Past the last stop the opacity falls toward an implied stop of
        // opacity 0 at the end of the range.
        if (lx >= kOne)
            return lo;
        if (location >= kOne)
            return 0;
        rx = kOne;
        ro = 0;
    } else {
        rx = right->first;
        ro = right->second.opacity;
    }
    const int64_t w = Weight(location, lx, rx, left->second.midpoint);
    return static_cast<int32_t>(lo + (((int64_t(ro) - lo) * w) >> 16));
}

void ColorGradientEvaluator::EvaluateToPixel8(int32_t location, Pixel<unsigned char>& pixel) const
{
    const KWColor color = ColorAt(location);
    const uint32_t opacity = static_cast<uint32_t>(OpacityAt(location));
    color.ToPixel8(pixel);
    if (pixel.format.hasAlpha)
        *pixel.AlphaSample() = static_cast<unsigned char>((opacity * 255u + 32768u) >> 16);
}

void ColorGradientEvaluator::EvaluateToPixel16(int32_t location, Pixel<unsigned short>& pixel) const
{
    const KWColor color = ColorAt(location);
    const uint32_t opacity = static_cast<uint32_t>(OpacityAt(location));
    color.ToPixel16(pixel);
    if (pixel.format.hasAlpha)
        *pixel.AlphaSample() = static_cast<unsigned short>(opacity >> 1);
}

} // namespace didora
