#include "engines/SmearAlongFlow.h"

#include "image/core/Numeric.h"
#include "image/core/SampleTraits.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

namespace didora {

namespace {

/// The sampling threshold of the mask: a walk point counts from here on.
inline bool CountsAt(unsigned char m)
{
    return m >= 128;
}
inline bool CountsAt(unsigned short m)
{
    return m > 16384;
}

/// trunc toward zero of a float known to be finite and within int range;
/// false for anything else (NaN included).
inline bool TruncatedInRange(float v, int32_t& out)
{
    // 2147483520 is the largest float below 2^31.
    if (!(v > -2147483648.0f && v < 2147483520.0f))
        return false;
    out = static_cast<int32_t>(v);
    return true;
}

/// What one walk reads, fixed for a call.
template <typename T>
struct Walk {
    const Image<T>& color;
    const SingleChannelImage<T>* mask;              ///< null: everything selected
    const SingleChannelImage<Vector2<float>>* flow; ///< null: the constant vector
    Vector2<float> constant;
    Rect bounds;
    Rect wrapRect;
    Rect colorBounds;
    Rect maskBounds;
    int32_t steps;
};

/// The mask at an integer position: its sample inside its rectangle, its
/// outside value beyond.
template <typename T>
inline T MaskAt(const Walk<T>& w, int32_t x, int32_t y)
{
    if (!w.mask)
        return static_cast<T>(SampleTraits<T>::kMax);
    if (x < w.maskBounds.left || x >= w.maskBounds.right || y < w.maskBounds.top || y >= w.maskBounds.bottom)
        return w.mask->outsideValue;
    return *w.mask->PixelAddress(x, y);
}

/// The four neighbours of a point and its fractions.
template <typename T>
struct Bilinear {
    const T* p00;
    const T* p01;
    const T* p10;
    const T* p11;
    float fx, fy;
};

template <typename T>
inline void SetWeights(Bilinear<T>& b, float fx, float fy)
{
    b.fx = fx;
    b.fy = fy;
}

template <typename T>
inline Bilinear<T> ClampedNeighbours(const Image<T>& image, const Rect& r, float x, float y)
{
    const float right = static_cast<float>(r.right) - 0.01f;
    const float bottom = static_cast<float>(r.bottom) - 0.01f;
    x = std::min(std::max(x, static_cast<float>(r.left)), right);
    y = std::min(std::max(y, static_cast<float>(r.top)), bottom);
    const float fx0 = std::floor(x);
    const float fy0 = std::floor(y);
    const int32_t x0 = static_cast<int32_t>(fx0);
    const int32_t y0 = static_cast<int32_t>(fy0);
    const int32_t x1 = x0 + 1 < r.right ? x0 + 1 : x0;
    const int32_t y1 = y0 + 1 < r.bottom ? y0 + 1 : y0;
    Bilinear<T> b;
    b.p00 = image.PixelAddress(x0, y0);
    b.p01 = image.PixelAddress(x0, y1);
    b.p10 = image.PixelAddress(x1, y0);
    b.p11 = image.PixelAddress(x1, y1);
    SetWeights(b, x - fx0, y - fy0);
    return b;
}

template <typename T>
inline Bilinear<T> WrappedNeighbours(const Image<T>& image, const Rect& wrapRect, const Rect& r, float x, float y)
{
    const float fx0 = std::floor(x);
    const float fy0 = std::floor(y);
    int32_t x0 = static_cast<int32_t>(fx0);
    int32_t y0 = static_cast<int32_t>(fy0);
    int32_t x1 = wrapRect.left + PositiveModulo(x0 + 1 - wrapRect.left, wrapRect.Width());
    int32_t y1 = wrapRect.top + PositiveModulo(y0 + 1 - wrapRect.top, wrapRect.Height());
    // The colour image covers the wrap rectangle; these only guard a caller
    // that breaks that contract.
    x0 = std::min(std::max(x0, r.left), r.right - 1);
    y0 = std::min(std::max(y0, r.top), r.bottom - 1);
    x1 = std::min(std::max(x1, r.left), r.right - 1);
    y1 = std::min(std::max(y1, r.top), r.bottom - 1);
    Bilinear<T> b;
    b.p00 = image.PixelAddress(x0, y0);
    b.p01 = image.PixelAddress(x0, y1);
    b.p10 = image.PixelAddress(x1, y0);
    b.p11 = image.PixelAddress(x1, y1);
    SetWeights(b, x - fx0, y - fy0);
    return b;
}

/// Adds the samples of one bilinear point to the sums. The weighted sum is
/// formed as two interpolations along x and one along y, which is the same
/// value and keeps a uniform neighbourhood exactly at its value (four float
/// weights need not add up to exactly 1, and the sum is truncated).
template <typename T, int N>
inline void AddSamples(const Bilinear<T>& b, int32_t samples, int32_t* sums)
{
    const int32_t n = N > 0 ? N : samples;
    for (int32_t c = 0; c < n; ++c) {
        const float p00 = static_cast<float>(b.p00[c]);
        const float p01 = static_cast<float>(b.p01[c]);
        const float top = p00 + (static_cast<float>(b.p10[c]) - p00) * b.fx;
        const float bottom = p01 + (static_cast<float>(b.p11[c]) - p01) * b.fx;
        sums[c] += static_cast<int32_t>(top + (bottom - top) * b.fy);
    }
}

template <typename T, bool Wrap>
inline Bilinear<T> Neighbours(const Walk<T>& w, float x, float y)
{
    if (Wrap)
        return WrappedNeighbours(w.color, w.wrapRect, w.colorBounds, x, y);
    return ClampedNeighbours(w.color, w.colorBounds, x, y);
}

/// One step of a walk, the flow source fixed at compile time.
template <bool Constant, bool Wrap, typename T>
inline bool Step(const Walk<T>& w, float& px, float& py, int32_t& ix, int32_t& iy, float sign)
{
    Vector2<float> v = w.constant;
    if (!Constant)
        v = *w.flow->PixelAddress(ix, iy);
    px += sign * v.x;
    py += sign * v.y;
    if (Wrap) {
        px = WrapIntoRange(px, w.wrapRect.left, w.wrapRect.Width());
        py = WrapIntoRange(py, w.wrapRect.top, w.wrapRect.Height());
    }
    if (!TruncatedInRange(px, ix) || !TruncatedInRange(py, iy))
        return false;
    return ix >= w.bounds.left && ix < w.bounds.right && iy >= w.bounds.top && iy < w.bounds.bottom;
}

/// One walk in one direction from (x, y): adds its counted points.
template <bool Constant, bool Wrap, int N, typename T>
inline void WalkOneWay(const Walk<T>& w, int32_t x, int32_t y, float sign, int32_t samples, int32_t* sums,
                       int32_t& count)
{
    float px = static_cast<float>(x);
    float py = static_cast<float>(y);
    int32_t ix = x;
    int32_t iy = y;
    if (!Step<Constant, Wrap>(w, px, py, ix, iy, sign))
        return;
    for (int32_t k = 0;;) {
        if (CountsAt(MaskAt(w, ix, iy))) {
            AddSamples<T, N>(Neighbours<T, Wrap>(w, px, py), samples, sums);
            ++count;
        }
        if (++k >= w.steps)
            return;
        if (!Step<Constant, Wrap>(w, px, py, ix, iy, sign))
            return;
    }
}

template <typename T>
inline T RoundedSample(double v)
{
    const double m = SampleTraits<T>::kMax;
    const double r = v + 0.5;
    return static_cast<T>(r < 0.0 ? 0.0 : (r > m ? m : r));
}

/// The rows of `rect`, every pixel smeared.
template <bool Constant, bool Wrap, int N, typename T>
KWResult SmearRows(const Walk<T>& w, Image<T>& output, const Rect& rect, AbortTester* abortTester,
                   ProgressUpdateSink* progress, double from, double to)
{
    const PixelFormat& format = output.format;
    const int32_t samples = format.samplesPerPixel;
    const bool alpha = format.hasAlpha;
    const int32_t alphaIndex = format.AlphaIndex();
    const double maximum = SampleTraits<T>::kMax;
    const int32_t rows = rect.Height();
    int32_t sums[16];
    for (int32_t y = rect.top; y < rect.bottom; ++y) {
        if (abortTester && abortTester->IsAborted())
            return KWResult(KWResult::Cancelled);
        for (int32_t x = rect.left; x < rect.right; ++x) {
            if (MaskAt(w, x, y) == 0)
                continue;
            const T* centre = w.color.PixelAddress(x, y);
            for (int32_t c = 0; c < samples; ++c)
                sums[c] = centre[c];
            int32_t count = 1;
            // The first step reads the flow at the pixel itself: a pixel
            // outside the flow field has no walk.
            const bool walks =
                Constant || (x >= w.bounds.left && x < w.bounds.right && y >= w.bounds.top && y < w.bounds.bottom);
            if (walks) {
                WalkOneWay<Constant, Wrap, N>(w, x, y, 1.0f, samples, sums, count);
                WalkOneWay<Constant, Wrap, N>(w, x, y, -1.0f, samples, sums, count);
            }
            T* out = output.PixelAddress(x, y);
            if (!alpha) {
                for (int32_t c = 0; c < samples; ++c)
                    out[c] = RoundedSample<T>(static_cast<double>(sums[c]) / count);
                continue;
            }
            out[alphaIndex] = centre[alphaIndex];
            const int32_t alphaSum = sums[alphaIndex];
            if (alphaSum <= 0)
                continue;
            for (int32_t c = 0; c < samples; ++c) {
                if (c != alphaIndex)
                    out[c] = RoundedSample<T>(static_cast<double>(sums[c]) * maximum / alphaSum);
            }
        }
        if (progress)
            progress->SetProgress(from + (to - from) * (y - rect.top + 1) / rows);
    }
    return KWResult(KWResult::Done);
}

template <bool Constant, bool Wrap, typename T>
KWResult SmearBySamples(const Walk<T>& w, Image<T>& output, const Rect& rect, AbortTester* abortTester,
                        ProgressUpdateSink* progress, double from, double to)
{
    switch (output.format.samplesPerPixel) {
    case 1:
        return SmearRows<Constant, Wrap, 1>(w, output, rect, abortTester, progress, from, to);
    case 2:
        return SmearRows<Constant, Wrap, 2>(w, output, rect, abortTester, progress, from, to);
    case 3:
        return SmearRows<Constant, Wrap, 3>(w, output, rect, abortTester, progress, from, to);
    case 4:
        return SmearRows<Constant, Wrap, 4>(w, output, rect, abortTester, progress, from, to);
    default:
        return SmearRows<Constant, Wrap, 0>(w, output, rect, abortTester, progress, from, to);
    }
}

template <typename T>
KWResult Smear(const SingleChannelImage<Vector2<float>>* flow, const Vector2<float>& constant, const Rect& walkBounds,
               const Image<T>& color, const SingleChannelImage<T>* mask, Image<T>& output, const Rect& rect,
               int32_t length, bool wrap, const Rect& wrapRect, AbortTester* abortTester, ProgressUpdateSink* progress,
               double from, double to)
{
    const PixelFormat& cf = color.format;
    const PixelFormat& of = output.format;
    if (cf.samplesPerPixel != of.samplesPerPixel || cf.hasAlpha != of.hasAlpha ||
        (of.hasAlpha && cf.AlphaIndex() != of.AlphaIndex()) || of.samplesPerPixel < 1 || of.samplesPerPixel > 16)
        return KWResult(KWResult::Failed);
    const Rect area = Rect::Intersection(Rect::Intersection(rect, output.Bounds()), color.Bounds());
    if (area.IsEmpty())
        return KWResult(KWResult::Done);
    const bool wraps = wrap && !wrapRect.IsEmpty();
    const int32_t kept = std::min(std::max(length, 0), kSmearMaxLength);
    const Walk<T> w{color,
                    mask,
                    flow,
                    constant,
                    walkBounds,
                    wrapRect,
                    color.Bounds(),
                    mask ? mask->Bounds() : Rect(),
                    std::max(1, kept / 2)};
    try {
        const bool constantSource = flow == nullptr;
        if (constantSource)
            return wraps ? SmearBySamples<true, true>(w, output, area, abortTester, progress, from, to)
                         : SmearBySamples<true, false>(w, output, area, abortTester, progress, from, to);
        return wraps ? SmearBySamples<false, true>(w, output, area, abortTester, progress, from, to)
                     : SmearBySamples<false, false>(w, output, area, abortTester, progress, from, to);
    } catch (const std::bad_alloc&) {
        return KWResult(KWResult::OutOfMemory);
    }
}

} // namespace

float WrapIntoRange(float x, int32_t low, int32_t period)
{
    if (period <= 0)
        return x;
    const double wrapped = static_cast<double>(low) + WrapCoordinate(static_cast<double>(x) - low, period);
    const float high = static_cast<float>(static_cast<double>(low) + period);
    const float f = static_cast<float>(wrapped);
    if (f >= high)
        return std::nextafter(high, -std::numeric_limits<float>::infinity());
    return f;
}

bool StepAlongFlow(const FlowVectorSource& source, float& px, float& py, int32_t& ix, int32_t& iy, int direction,
                   const SingleChannelImage<Vector2<float>>* flow, const Rect& walkBounds, bool wrap,
                   const Rect& wrapRect)
{
    Vector2<float> v = source.constant;
    if (!source.useConstant) {
        if (!flow || !flow->Bounds().ContainsPoint(IntPoint(ix, iy)))
            return false;
        v = *flow->PixelAddress(ix, iy);
    }
    if (direction > 0) {
        px += v.x;
        py += v.y;
    } else {
        px -= v.x;
        py -= v.y;
    }
    if (wrap && !wrapRect.IsEmpty()) {
        px = WrapIntoRange(px, wrapRect.left, wrapRect.Width());
        py = WrapIntoRange(py, wrapRect.top, wrapRect.Height());
    }
    if (!TruncatedInRange(px, ix) || !TruncatedInRange(py, iy))
        return false;
    return walkBounds.ContainsPoint(IntPoint(ix, iy));
}

template <typename T>
void SampleBilinearClamped(const Image<T>& image, float x, float y, int32_t* out)
{
    const int32_t samples = image.format.samplesPerPixel;
    for (int32_t c = 0; c < samples; ++c)
        out[c] = 0;
    if (image.Bounds().IsEmpty())
        return;
    AddSamples<T, 0>(ClampedNeighbours(image, image.Bounds(), x, y), samples, out);
}

template <typename T>
void SampleBilinearWrapped(const Rect& wrapRect, const Image<T>& image, float x, float y, int32_t* out)
{
    const int32_t samples = image.format.samplesPerPixel;
    for (int32_t c = 0; c < samples; ++c)
        out[c] = 0;
    if (image.Bounds().IsEmpty() || wrapRect.IsEmpty())
        return;
    AddSamples<T, 0>(WrappedNeighbours(image, wrapRect, image.Bounds(), x, y), samples, out);
}

template <typename T>
KWResult SmearAlongFlow(const FlowVectorSource& source, const Image<T>& color, const SingleChannelImage<T>* mask,
                        const SingleChannelImage<Vector2<float>>& flow, Image<T>& output, const Rect& rect,
                        int32_t length, bool wrap, const Rect& wrapRect, AbortTester* abortTester,
                        ProgressUpdateSink* progress, double from, double to)
{
    return Smear<T>(source.useConstant ? nullptr : &flow, source.constant, flow.Bounds(), color, mask, output, rect,
                    length, wrap, wrapRect, abortTester, progress, from, to);
}

template <typename T>
KWResult SmearAlongConstant(const Vector2<float>& direction, const Image<T>& color, const SingleChannelImage<T>* mask,
                            const Rect& walkBounds, Image<T>& output, const Rect& rect, int32_t length, bool wrap,
                            const Rect& wrapRect, AbortTester* abortTester, ProgressUpdateSink* progress, double from,
                            double to)
{
    return Smear<T>(nullptr, direction, walkBounds, color, mask, output, rect, length, wrap, wrapRect, abortTester,
                    progress, from, to);
}

template void SampleBilinearClamped<unsigned char>(const Image<unsigned char>&, float, float, int32_t*);
template void SampleBilinearClamped<unsigned short>(const Image<unsigned short>&, float, float, int32_t*);
template void SampleBilinearWrapped<unsigned char>(const Rect&, const Image<unsigned char>&, float, float, int32_t*);
template void SampleBilinearWrapped<unsigned short>(const Rect&, const Image<unsigned short>&, float, float, int32_t*);
template KWResult SmearAlongFlow<unsigned char>(const FlowVectorSource&, const Image<unsigned char>&,
                                                const SingleChannelImage<unsigned char>*,
                                                const SingleChannelImage<Vector2<float>>&, Image<unsigned char>&,
                                                const Rect&, int32_t, bool, const Rect&, AbortTester*,
                                                ProgressUpdateSink*, double, double);
template KWResult SmearAlongFlow<unsigned short>(const FlowVectorSource&, const Image<unsigned short>&,
                                                 const SingleChannelImage<unsigned short>*,
                                                 const SingleChannelImage<Vector2<float>>&, Image<unsigned short>&,
                                                 const Rect&, int32_t, bool, const Rect&, AbortTester*,
                                                 ProgressUpdateSink*, double, double);
template KWResult SmearAlongConstant<unsigned char>(const Vector2<float>&, const Image<unsigned char>&,
                                                    const SingleChannelImage<unsigned char>*, const Rect&,
                                                    Image<unsigned char>&, const Rect&, int32_t, bool, const Rect&,
                                                    AbortTester*, ProgressUpdateSink*, double, double);
template KWResult SmearAlongConstant<unsigned short>(const Vector2<float>&, const Image<unsigned short>&,
                                                     const SingleChannelImage<unsigned short>*, const Rect&,
                                                     Image<unsigned short>&, const Rect&, int32_t, bool, const Rect&,
                                                     AbortTester*, ProgressUpdateSink*, double, double);

} // namespace didora
