#pragma once
// A colour layer roughened by per-pixel noise: a solid colour or the source
// image, every colour sample moved by the noise of its pixel. The streaky
// layers that effects smear along a flow or along ribbons start from it.
//
// T is unsigned char (samples 0..255) or unsigned short (0..32768). Header
// only; the layer's rows are painted in bands through the caller's parallel
// loop, each pixel written by one band.

#include "effects/framework/RowBands.h"
#include "effects/framework/core/AbortTester.h"
#include "image/core/Image.h"
#include "image/core/Numeric.h"
#include "image/core/Pixel.h"
#include "image/core/SampleTraits.h"

#include <algorithm>
#include <cstdint>

namespace didora {

/// The most samples per side PaintNoisyColorLayer averages.
constexpr int32_t kMaxNoiseSamplesPerSide = 8;

/// Paints `layer` over its bounds: every colour sample trunc(clamp(base /
/// max + noise.ValueAt(x, y), 0, 1) x max), the alpha the base's. With
/// `samplesPerSide` m above 1 (at most kMaxNoiseSamplesPerSide) a pixel stands for m x m pixels of a finer
/// grid: the sample is the mean of clamp(base / max + noise.ValueAt(m x +
/// i, m y + j), 0, 1) over i, j < m, times max, truncated; a layer drawn for
/// a scaled copy thus keeps the mean of the clipped noise of the full
/// picture (clipping the noise of a narrower range would brighten or darken
/// it) while its grain is as much finer as averaging makes it. The base is
/// `solid`, or, when `fromImage` and the source has pixels, the source pixel
/// at (x, y), beyond the source the nearest one inside it. With `premultiply`
/// a layer with alpha is premultiplied ((c a + 127) / 255, (c a + 16384) /
/// 32768) and marked so; otherwise it is marked straight. Polls `abort`
/// before every row (RenderAbortException).
template <typename T, typename Noise, typename ParallelFor>
void PaintNoisyColorLayer(const Noise& noise, const Pixel<T>& solid, const Image<T>* source, bool fromImage,
                          bool premultiply, AbortTester& abort, const ParallelFor& parallelFor, Image<T>& layer,
                          int32_t samplesPerSide = 1)
{
    const int32_t m = std::min(std::max(samplesPerSide, 1), kMaxNoiseSamplesPerSide);
    const double samples = static_cast<double>(m) * m;
    const Rect& R = layer.Bounds();
    const PixelFormat& f = layer.format;
    const double maximum = SampleTraits<T>::kMax;
    const int32_t first = f.FirstColorIndex();
    const int32_t alphaIndex = f.AlphaIndex();
    const bool image = fromImage && source && !source->Bounds().IsEmpty();
    const uint32_t half = sizeof(T) == 1 ? 127u : 16384u;
    ForRowBands(parallelFor, R.top, R.bottom, 32, [&](int32_t y0, int32_t y1) {
        for (int32_t y = y0; y < y1; ++y) {
            abort.ThrowIfAborted();
            T* out = layer.PixelAddress(R.left, y);
            for (int32_t x = R.left; x < R.right; ++x, out += layer.pixelStep) {
                const T* base = solid.data;
                if (image) {
                    const Rect& b = source->Bounds();
                    base = source->PixelAddress(std::min(std::max(x, b.left), b.right - 1),
                                                std::min(std::max(y, b.top), b.bottom - 1));
                }
                if (m == 1) {
                    const double n = noise.ValueAt(x, y);
                    for (int32_t c = first; c < first + f.colorChannels; ++c)
                        out[c] = static_cast<T>(Clamp01(base[c] / maximum + n) * maximum);
                } else {
                    double n[kMaxNoiseSamplesPerSide * kMaxNoiseSamplesPerSide];
                    for (int32_t j = 0; j < m; ++j)
                        for (int32_t i = 0; i < m; ++i)
                            n[j * m + i] = noise.ValueAt(x * m + i, y * m + j);
                    for (int32_t c = first; c < first + f.colorChannels; ++c) {
                        const double b = base[c] / maximum;
                        double sum = 0.0;
                        for (int32_t k = 0; k < m * m; ++k)
                            sum += Clamp01(b + n[k]);
                        out[c] = static_cast<T>(sum / samples * maximum);
                    }
                }
                if (f.hasAlpha) {
                    const uint32_t a = base[alphaIndex];
                    out[alphaIndex] = static_cast<T>(a);
                    if (premultiply)
                        for (int32_t c = first; c < first + f.colorChannels; ++c)
                            out[c] = static_cast<T>((out[c] * a + half) / static_cast<uint32_t>(maximum));
                }
            }
        }
    });
    layer.format.alphaStraight = (premultiply && f.hasAlpha) ? 0 : 1;
}

} // namespace didora
