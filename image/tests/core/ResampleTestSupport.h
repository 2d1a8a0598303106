#pragma once
// Fixtures for the resampling tests: filled images, a pixel-by-pixel
// comparison that names the worst sample, and a direct (ring-free) resampler
// written from the filter's definition, used as the reference for the
// separable resamplers.

#include "image/core/Image.h"
#include "image/core/PixelFormat.h"
#include "image/core/Rect.h"
#include "image/core/ResizeKernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace didora {
namespace resample_testing {

inline PixelFormat Gray() { return PixelFormat(ColorModelGray, 1, false); }
inline PixelFormat Rgb() { return PixelFormat(ColorModelRGB, 3, false); }
inline PixelFormat Rgba() { return PixelFormat(ColorModelRGB, 3, true, 1, 1); }
inline PixelFormat Cmyka() { return PixelFormat(ColorModelCMYK, 4, true, 1, 1); }

/// Every sample drawn from a small linear congruential sequence, 0..max.
template <typename T>
void FillNoise(Image<T>& image, uint32_t seed, int max)
{
    uint32_t s = seed * 2654435761u + 1u;
    const Rect& b = image.Bounds();
    for (int32_t y = b.top; y < b.bottom; ++y) {
        T* p = image.PixelAddress(b.left, y);
        for (int32_t i = 0; i < b.Width() * image.pixelStep; ++i) {
            s = s * 1664525u + 1013904223u;
            p[i] = static_cast<T>((s >> 8) % static_cast<uint32_t>(max + 1));
        }
    }
}

/// Every sample of the image set to v.
template <typename T>
void FillAll(Image<T>& image, int v)
{
    const Rect& b = image.Bounds();
    for (int32_t y = b.top; y < b.bottom; ++y) {
        T* p = image.PixelAddress(b.left, y);
        for (int32_t i = 0; i < b.Width() * image.pixelStep; ++i)
            p[i] = static_cast<T>(v);
    }
}

/// Empty string when the two images have equal bounds and samples, else the
/// count of differing samples, the largest difference and where it is.
template <typename T>
std::string CompareImages(const Image<T>& expected, const Image<T>& actual)
{
    if (expected.Bounds() != actual.Bounds() || expected.pixelStep != actual.pixelStep)
        return "bounds or pixel step differ";
    const Rect& b = expected.Bounds();
    int64_t differing = 0;
    int worst = 0, wx = 0, wy = 0, wc = 0, we = 0, wa = 0;
    for (int32_t y = b.top; y < b.bottom; ++y)
        for (int32_t x = b.left; x < b.right; ++x)
            for (int32_t c = 0; c < expected.pixelStep; ++c) {
                const int e = expected.PixelAddress(x, y)[c];
                const int a = actual.PixelAddress(x, y)[c];
                if (e != a) {
                    ++differing;
                    if (std::abs(e - a) > worst) {
                        worst = std::abs(e - a);
                        wx = x, wy = y, wc = c, we = e, wa = a;
                    }
                }
            }
    if (differing == 0)
        return std::string();
    std::ostringstream s;
    s << differing << " samples differ, worst " << worst << " at (" << wx << "," << wy << ") sample " << wc
      << ": expected " << we << ", got " << wa;
    return s.str();
}

/// A deep copy with the same format and bounds.
template <typename T>
std::unique_ptr<Image<T>> CopyOf(const Image<T>& source)
{
    std::unique_ptr<Image<T>> copy(new Image<T>(source.format, source.Bounds()));
    copy->CopyRectFrom(source, source.Bounds());
    return copy;
}

/// The separable filter computed pixel by pixel from its definition: per
/// destination pixel, the taps' rows are filtered horizontally (single
/// precision, tap order), then combined vertically and rounded. Same
/// arithmetic as the resampler, none of its row reuse.
template <typename T>
void ReferenceSeparable(Image<T>& dst, const Image<T>& src, const Rect& srcRect, const Rect& dstRect, int filter)
{
    const int taps = (filter == 1 || filter == 2) ? 4 : 8;
    float w = 1.0f;
    if (filter == 1 || filter == 3)
        w = ResizeWideningFactor(srcRect, dstRect);
    std::vector<float> table(kResizeKernelTableSize, 0.0f);
    FillResizeKernelTable(table.data(), filter, w);
    const auto lookup = [&](float d) { return table[taps == 4 ? KernelIndexR2(d) : KernelIndexR4(d)]; };

    struct Axis {
        std::vector<int32_t> index;
        std::vector<float> weight;
    };
    const auto axis = [&](int32_t d, int32_t srcStart, int32_t sLen, int32_t dstStart, int32_t dLen, int32_t lo,
                          int32_t hi) {
        const float cd = static_cast<float>(dstStart) + static_cast<float>(dLen - 1) * 0.5f;
        const float cs = static_cast<float>(srcStart) + static_cast<float>(sLen - 1) * 0.5f;
        const float p = (static_cast<float>(d) - cd) * (static_cast<float>(sLen) / static_cast<float>(dLen)) + cs;
        const int32_t i = static_cast<int32_t>(p);
        const float f = p - static_cast<float>(i);
        const int before = taps / 2 - 1;
        Axis a;
        float sum = 0.0f;
        for (int j = 0; j < taps; ++j) {
            a.weight.push_back(lookup(f - static_cast<float>(j - before)));
            sum += a.weight.back();
        }
        for (int j = 0; j < taps; ++j) {
            a.weight[j] = a.weight[j] / sum;
            int32_t t = i + j - before;
            if (t < lo)
                t = 2 * lo - t;
            else if (t > hi)
                t = 2 * hi - t;
            a.index.push_back(t < lo ? lo : (t > hi ? hi : t));
        }
        return a;
    };
    const Rect& in = src.Bounds();
    const Rect& out = dst.Bounds();
    const int32_t spp = src.pixelStep;
    for (int32_t y = out.top; y < out.bottom; ++y) {
        const Axis rows = axis(y, srcRect.top, srcRect.Height(), dstRect.top, dstRect.Height(), in.top, in.bottom - 1);
        for (int32_t x = out.left; x < out.right; ++x) {
            const Axis cols =
                axis(x, srcRect.left, srcRect.Width(), dstRect.left, dstRect.Width(), in.left, in.right - 1);
            for (int32_t c = 0; c < spp; ++c) {
                float v = 0.0f;
                for (int j = 0; j < taps; ++j) {
                    float h = cols.weight[0] * static_cast<float>(src.PixelAddress(cols.index[0], rows.index[j])[c]);
                    for (int k = 1; k < taps; ++k)
                        h += cols.weight[k] * static_cast<float>(src.PixelAddress(cols.index[k], rows.index[j])[c]);
                    v = j == 0 ? rows.weight[0] * h : v + rows.weight[j] * h;
                }
                dst.PixelAddress(x, y)[c] = static_cast<T>(sizeof(T) == 1 ? RoundToByte(v) : RoundToWord(v));
            }
        }
    }
}

} // namespace resample_testing
} // namespace didora
