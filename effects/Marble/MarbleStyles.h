#pragma once
// The passes of one Marble cell: the three style passes (each replaces the
// pixels of the walk rectangle, the scaled selection within the cell) and
// the grain pass that follows any of them.
//
// Coordinates: render pixels of the output frame; every field is evaluated
// at absolute positions, so cells join without seams.
//
// T is unsigned char (samples 0..255) or unsigned short (0..32768). Each
// pass reads only the render's prepared data and writes only `cell`; a
// format without alpha gets its colour samples, one with alpha (first or
// last) gets alpha at the maximum in every pixel a style pass writes.
// Cancellation throws RenderAbortException (asked at every row).

#include "effects/Marble/MarbleParameters.h"
#include "effects/Marble/MarbleRenderState.h"
#include "effects/framework/core/AbortTester.h"
#include "image/core/Image.h"
#include "image/core/Numeric.h"
#include "image/core/Pixel.h"
#include "image/core/ProgressUpdateSink.h"
#include "image/core/Rect.h"
#include "image/core/SampleTraits.h"

namespace didora::marble {

/// The progress range of a pass.
struct PassProgress {
    ProgressUpdateSink& sink;
    double from;
    double to;
};

/// Veins where the fractal noise V crosses zero, in patches of the coarse
/// noise C: per pixel d = max(0, c + 0.7 - 0.01 cov) + |v|, w = (1 - clamp(d,
/// 0, 1))^(10 - 0.09 th) and the pixel LerpPixels(1 - w, vein, bedrock).
template <typename T>
void RenderVeiny(const MarblePrepared<T>& prepared, const Settings& s, Image<T>& cell, const Rect& walk,
                 AbortTester& abort, const PassProgress& progress);

/// Bands of the layer profile along the rotated axis, displaced by the noise
/// N: per pixel the mean of two windows of the profile (rows 0.3 above and
/// below) picks LerpPixels(t, bedrock, vein).
template <typename T>
void RenderLayered(const MarblePrepared<T>& prepared, const Settings& s, Image<T>& cell, const Rect& walk,
                   AbortTester& abort, const PassProgress& progress);

/// The bedrock colour over the walk rectangle, then the vein colour
/// composited with the render's crack opacity over the cell.
template <typename T>
void RenderFractured(const MarblePrepared<T>& prepared, const Settings& s, Image<T>& cell, const Rect& walk,
                     AbortTester& abort, const PassProgress& progress);

/// Fine speckles of the grain field that lighten the walk rectangle in place
/// (nothing with grain 0): with G and H the field at (x, y) and (x + 30000,
/// y + 30000), lo = 0.4 - 0.004 g, hi = lo + 0.4, k = g / 800 and sG, sH
/// their smoothsteps between lo and hi: in RGB the HSV value rises by sH k
/// and the hue turns by sG k (every colour sample goes through RgbToHsv and
/// HsvToRgb and is truncated back, so an untouched sample may come back one
/// level lower); in Lab only the lightness rises by sH k; in every other
/// model each colour sample rises by sH k (toward white in Gray, toward no
/// ink in CMYK, whose maximum is no ink). Alpha is left as it is.
template <typename T>
void AddGrain(const MarblePrepared<T>& prepared, const Settings& s, Image<T>& cell, const Rect& walk,
              AbortTester& abort, const PassProgress& progress);

/// LerpPixels(t, a, b, out) written straight into the pixel at `out` of an
/// image of `format`, for a and b that are opaque in that format: each colour
/// sample a + trunc((b - a) w) with w = t clamped to [0, 1] (with alpha
/// t x M / M clamped, as LerpPixels computes it), alpha M.
template <typename T>
class OpaqueLerp {
public:
    OpaqueLerp(const Pixel<T>& a, const Pixel<T>& b, const PixelFormat& format)
        : m_colors(format.colorChannels), m_first(format.FirstColorIndex()),
          m_alphaIndex(format.hasAlpha ? format.AlphaIndex() : 0)
    {
        for (int32_t i = 0; i < m_colors && i < Pixel<T>::kMaxSamples; ++i) {
            m_a[i] = a.ColorSamples()[i];
            m_b[i] = b.ColorSamples()[i];
        }
    }

    template <bool HasAlpha>
    void Write(T* out, double t) const
    {
        constexpr int32_t kMax = SampleTraits<T>::kMax;
        t = Clamp01(t);
        if (HasAlpha) {
            const T alpha = static_cast<T>(kMax);
            t = Clamp01(t * kMax / alpha);
            out[m_alphaIndex] = alpha;
        }
        T* colour = out + m_first;
        for (int32_t i = 0; i < m_colors; ++i)
            colour[i] = static_cast<T>(m_a[i] + static_cast<int32_t>((static_cast<double>(m_b[i]) - m_a[i]) * t));
    }

private:
    int32_t m_colors = 0;
    int32_t m_first = 0;
    int32_t m_alphaIndex = 0;
    int32_t m_a[Pixel<T>::kMaxSamples] = {};
    int32_t m_b[Pixel<T>::kMaxSamples] = {};
};

} // namespace didora::marble
