#pragma once
// Small fixtures for the image-core tests: formats, pixel access by
// coordinates, a stand-in colour-conversion host.

#include "image/core/ColorConversion.h"
#include "image/core/Image.h"
#include "image/core/Pixel.h"
#include "image/core/PixelFormat.h"
#include "image/core/SingleChannelImage.h"

#include <cstdint>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

namespace didora {
namespace testing_support {

inline PixelFormat Rgb() { return PixelFormat(ColorModelRGB, 3, false); }
inline PixelFormat Rgba() { return PixelFormat(ColorModelRGB, 3, true, 1, 1); }
inline PixelFormat ArgbFirst() { return PixelFormat(ColorModelRGB, 3, true, 1, 0); }
inline PixelFormat Gray() { return PixelFormat(ColorModelGray, 1, false); }
inline PixelFormat GrayAlpha() { return PixelFormat(ColorModelGray, 1, true); }
inline PixelFormat Cmyk() { return PixelFormat(ColorModelCMYK, 4, false); }
inline PixelFormat Lab() { return PixelFormat(ColorModelLab, 3, false); }

template <typename T>
Pixel<T> MakePixel(const PixelFormat& format, std::initializer_list<int> samples)
{
    Pixel<T> p(format);
    int i = 0;
    for (int v : samples)
        p.data[i++] = static_cast<T>(v);
    return p;
}

template <typename T>
std::vector<int> Samples(const Pixel<T>& p)
{
    return std::vector<int>(p.data, p.data + p.format.samplesPerPixel);
}

template <typename T>
void SetPixel(Image<T>& image, int x, int y, std::initializer_list<int> samples)
{
    T* p = image.PixelAddress(x, y);
    int i = 0;
    for (int v : samples)
        p[i++] = static_cast<T>(v);
}

template <typename T>
std::vector<int> GetPixel(const Image<T>& image, int x, int y)
{
    const T* p = image.PixelAddress(x, y);
    return std::vector<int>(p, p + image.format.samplesPerPixel);
}

/// Every sample of the image set from its position (deterministic pattern
/// below `modulo`).
template <typename T>
void FillPattern(Image<T>& image, int seed, int modulo)
{
    const Rect& b = image.Bounds();
    for (int y = b.top; y < b.bottom; ++y)
        for (int x = b.left; x < b.right; ++x)
            for (int c = 0; c < image.format.samplesPerPixel; ++c)
                image.PixelAddress(x, y)[c] =
                    static_cast<T>(((x - b.left) * 131 + (y - b.top) * 71 + c * 29 + seed * 17) % modulo);
}

inline std::string Describe(const std::vector<int>& v)
{
    std::ostringstream s;
    for (size_t i = 0; i < v.size(); ++i)
        s << (i ? "," : "") << v[i];
    return s.str();
}

/// A host that converts like the standalone one does for a few pairs and
/// leaves the output untouched for every other pair: equal models copy;
/// RGB to CMYK gives (r + 10, g + 20, b + 30, 40); RGB to Gray gives
/// (r + g + b + 1) / 3 in all four components.
inline void TestHostConvert(int32_t sourceModel, const int16_t* in, int32_t targetModel, int16_t* out)
{
    if (sourceModel == targetModel) {
        for (int i = 0; i < 4; ++i)
            out[i] = in[i];
    } else if (sourceModel == ColorModelRGB && targetModel == ColorModelCMYK) {
        out[0] = static_cast<int16_t>(in[0] + 10);
        out[1] = static_cast<int16_t>(in[1] + 20);
        out[2] = static_cast<int16_t>(in[2] + 30);
        out[3] = 40;
    } else if (sourceModel == ColorModelRGB && targetModel == ColorModelGray) {
        const int16_t g = static_cast<int16_t>((in[0] + in[1] + in[2] + 1) / 3);
        for (int i = 0; i < 4; ++i)
            out[i] = g;
    }
}

/// Installs a hook for the scope of a test and restores the previous one.
class ScopedColorHook {
public:
    explicit ScopedColorHook(ColorConversionFunction hook) : m_previous(ColorConversionHook.exchange(hook)) {}
    ~ScopedColorHook() { ColorConversionHook = m_previous; }
    ScopedColorHook(const ScopedColorHook&) = delete;
    ScopedColorHook& operator=(const ScopedColorHook&) = delete;

private:
    ColorConversionFunction m_previous;
};

} // namespace testing_support
} // namespace didora
