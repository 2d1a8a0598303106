/*
 * Derives the look of a stone from its id and remembers it for later pixels. MakeStoneAppearance
 * seeds a generator with the id, draws offset, angle and three numbers, and turns the last three
 * into a shift that ShiftColor applies to the colour already in the look. Because that colour is
 * changed in place, both cache paths copy the base colour in first; a second derivation on the
 * same look would shift it twice.
 */
#include "effects/StoneWall/StoneWallAppearance.h"

#include "image/core/ColorFormulas.h"
#include "image/core/Numeric.h"
#include "image/core/RandomGenerator.h"
#include "image/core/SampleTraits.h"

#include <cmath>

namespace didora::stonewall {

namespace {

/// The value, hue and saturation shifts of a look.
struct ColorShift {
    double dv = 0.0;
    double dh = 0.0;
    double ds = 0.0;
};

/// r, g, b in 0..1 shifted in HSV, in place (not yet clamped).
void ShiftRgb(const ColorShift& shift, double& r, double& g, double& b)
{
    double h, s, v;
    RgbToHsv(r, g, b, h, s, v);
    v = Clamp01(v + shift.dv);
    s = Clamp01(s + shift.ds);
    h = h + shift.dh;
    // One correction is enough: at a variation of 100 the hue moves by at most 0.02 of a turn, so
    // -0.01 becomes 0.99.
    if (h < 0.0)
        h += 1.0;
    if (h > 1.0)
        h -= 1.0;
    HsvToRgb(h, s, v, r, g, b);
}

template <typename T>
void ShiftColor(const ColorShift& shift, Pixel<T>& color)
{
    constexpr double kMax = SampleTraits<T>::kMax;
    T* c = color.ColorSamples();
    const int32_t model = color.format.colorModel;
    const int32_t channels = color.format.colorChannels;
    if (model == ColorModelRGB && channels >= 3) {
        double r = c[0] / kMax, g = c[1] / kMax, b = c[2] / kMax;
        ShiftRgb(shift, r, g, b);
        c[0] = static_cast<T>(Clamp01(r) * kMax);
        c[1] = static_cast<T>(Clamp01(g) * kMax);
        c[2] = static_cast<T>(Clamp01(b) * kMax);
    } else if (model == ColorModelCMYK && channels >= 4) {
        // Through 8-bit RGB by way of the host's conversion, as integers.
        Pixel<double> cmyk(PixelFormat(ColorModelCMYK, 4, false));
        // The cast drops the fraction, so the conversion gets whole 8-bit steps: half ink is 127.5
        // and goes in as 127.
        for (int32_t i = 0; i < 4; ++i)
            cmyk.data[i] = static_cast<int32_t>(Clamp01(c[i] / kMax) * 255.0);
        Pixel<double> rgb(PixelFormat(ColorModelRGB, 3, false));
        cmyk.ConvertTo(rgb);
        double v[3];
        // Adding 0.5 before the cast rounds to the nearest step (99.6 gives 100), while the
        // shifted values below are truncated.
        for (int32_t i = 0; i < 3; ++i)
            v[i] = static_cast<int32_t>(ClampDouble(rgb.data[i] + 0.5, 0.0, 255.0)) / 255.0;
        ShiftRgb(shift, v[0], v[1], v[2]);
        for (int32_t i = 0; i < 3; ++i)
            rgb.data[i] = static_cast<int32_t>(Clamp01(v[i]) * 255.0);
        rgb.ConvertTo(cmyk);
        for (int32_t i = 0; i < 4; ++i) {
            const int32_t ink = static_cast<int32_t>(cmyk.data[i] + 0.5);
            c[i] = static_cast<T>(Clamp01(ink / 255.0) * kMax);
        }
    } else {
        // Also taken by RGB with fewer than three channels and CMYK with fewer than four. An 8-bit
        // sample of 100 with dv 0.1 becomes 125.5 and is stored as 125.
        for (int32_t i = 0; i < channels; ++i)
            c[i] = static_cast<T>(Clamp01(c[i] / kMax + shift.dv) * kMax);
    }
}

} // namespace

template <typename T>
void MakeStoneAppearance(int32_t id, double colorVariation, const DoublePoint& range, StoneAppearance<T>& look)
{
    // The order of the draws is part of the result: adding, dropping or swapping one changes the
    // look of the stones for the same id.
    RandomGenerator random(id);
    look.textureOffset = random.NextPoint(range);
    const double theta = random.NextDoubleInRange(0.0, 6.283185308);
    look.rotationSin = std::sin(theta);
    look.rotationCos = std::cos(theta);
    const double c1 = random.NextDoubleInRange(-0.5, 0.5);
    const double c2 = random.NextDoubleInRange(-0.5, 0.5);
    const double c3 = random.NextDoubleInRange(-0.5, 0.5);
    ColorShift shift;
    // With a variation of 50 and c1 = 0.25 the value shift is 0.4 * 0.5 * 0.25 = 0.05.
    shift.dv = 0.4 * colorVariation / 100.0 * c1;
    shift.dh = 0.04 * colorVariation / 100.0 * c2;
    shift.ds = 0.3 * colorVariation / 100.0 * c3;
    ShiftColor(shift, look.color);
}

// The table gets its full size here and is not resized later, which keeps references into it
// valid.
template <typename T>
StoneAppearanceCache<T>::StoneAppearanceCache(const Pixel<T>& baseColor, double colorVariation,
                                              const DoublePoint& range)
    : m_base(baseColor), m_variation(colorVariation), m_range(range), m_table(kTableSize)
{
}

template <typename T>
void StoneAppearanceCache<T>::Make(int32_t id, Entry& entry)
{
    entry.look.color = m_base;
    MakeStoneAppearance(id, m_variation, m_range, entry.look);
    // Set last, so an entry whose derivation throws stays unmade and starts again from the base
    // colour.
    entry.made = true;
}

template <typename T>
const StoneAppearance<T>& StoneAppearanceCache<T>::Other(int32_t id)
{
    const auto found = m_others.find(id);
    if (found != m_others.end())
        return found->second;
    StoneAppearance<T> look;
    look.color = m_base;
    MakeStoneAppearance(id, m_variation, m_range, look);
    // The reference is to the look stored in the map, not to the local one; map nodes do not move
    // when others are added.
    return m_others.emplace(id, look).first->second;
}

template void MakeStoneAppearance<unsigned char>(int32_t, double, const DoublePoint&, StoneAppearance<unsigned char>&);
template void MakeStoneAppearance<unsigned short>(int32_t, double, const DoublePoint&,
                                                  StoneAppearance<unsigned short>&);
template class StoneAppearanceCache<unsigned char>;
template class StoneAppearanceCache<unsigned short>;

} // namespace didora::stonewall
