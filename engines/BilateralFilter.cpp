#include "engines/BilateralFilter.h"

#include "engines/SaturatedRect.h"
#include "image/core/SampleTraits.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace didora {

namespace {

/// Beyond this the window is refused anyway; the cap keeps the arithmetic of
/// ceil(3 t) inside int.
constexpr double kWidestComputed = 1 << 20;

/// The fold of the padded source along one extent (see the header).
std::vector<int32_t> FoldTable(int32_t from, int32_t to, int32_t left, int32_t right)
{
    std::vector<int32_t> table(static_cast<size_t>(std::max(0, to - from)));
    const int64_t w = static_cast<int64_t>(right) - left;
    const int64_t period = 2 * w - 1;
    for (int32_t v = from; v < to; ++v) {
        int64_t d = (static_cast<int64_t>(v) - left) % period;
        if (d < 0)
            d += period;
        int64_t r = left + d;
        if (r >= right)
            r = 2 * static_cast<int64_t>(right) - r - 2;
        table[static_cast<size_t>(v - from)] = static_cast<int32_t>(r);
    }
    return table;
}

/// The weighted sums of one window for C colour planes: `sums[c]` collects
/// weight x (sample - centre sample), the return value the sum of the
/// weights. Weights are the range entry of the brightness difference times
/// the spatial entry, in row-major order; C is fixed at compile time so that
/// the sums stay in registers.
template <int C, typename T>
inline double WindowSums(const double* range, const int32_t* bright, const T* const* planes, const double* spatial,
                         int N, int32_t pw, size_t first, int32_t b0, const double* mid, double* sums)
{
    // One scalar per plane (the compiler keeps them in registers).
    double sum = 0.0;
    double a0 = 0.0;
    double a1 = 0.0;
    double a2 = 0.0;
    double a3 = 0.0;
    double a4 = 0.0;
    const T* p0 = planes[0];
    const T* p1 = C > 1 ? planes[1] : nullptr;
    const T* p2 = C > 2 ? planes[2] : nullptr;
    const T* p3 = C > 3 ? planes[3] : nullptr;
    const T* p4 = C > 4 ? planes[4] : nullptr;
    for (int j = 0; j < N; ++j) {
        const size_t row = first + static_cast<size_t>(j) * pw;
        const int32_t* brow = bright + row;
        const double* srow = spatial + static_cast<size_t>(j) * N;
        for (int i = 0; i < N; ++i) {
            const double w = range[std::abs(brow[i] - b0)] * srow[i];
            const size_t k = row + static_cast<size_t>(i);
            sum += w;
            a0 += w * (p0[k] - mid[0]);
            if constexpr (C > 1)
                a1 += w * (p1[k] - mid[1]);
            if constexpr (C > 2)
                a2 += w * (p2[k] - mid[2]);
            if constexpr (C > 3)
                a3 += w * (p3[k] - mid[3]);
            if constexpr (C > 4)
                a4 += w * (p4[k] - mid[4]);
        }
    }
    const double all[5] = {a0, a1, a2, a3, a4};
    for (int c = 0; c < C; ++c)
        sums[c] = all[c];
    return sum;
}

} // namespace

BilateralFilter::BilateralFilter(double spatialSigma, double rangeSigma) : sigmaS(spatialSigma), sigmaR(rangeSigma)
{
    const double w = std::ceil(3.0 * spatialSigma);
    const int W = w >= 1.0 ? static_cast<int>(std::min(w, kWidestComputed)) : 1;
    size = (W % 2 == 1) ? W : W - 1;
    if (size < 1)
        size = 1;
    radius = size / 2;
    count = size * size;
    // A sigma that is not positive: the tables keep their centre entries at 1
    // (and a one-pixel window for the spatial one) instead of reading 0 x inf.
    kR = rangeSigma > 0.0 ? 1.0 / (2.0 * rangeSigma * rangeSigma) : 0.0;
    kS = spatialSigma > 0.0 ? 1.0 / (2.0 * spatialSigma * spatialSigma) : 0.0;
}

void BilateralFilter::BuildRangeTable8()
{
    auto table = std::make_shared<std::vector<double>>(256);
    for (int d = 0; d <= 255; ++d)
        (*table)[static_cast<size_t>(d)] = std::exp(-kR * d * d);
    rangeTable = std::move(table);
}

void BilateralFilter::BuildRangeTable16()
{
    auto table = std::make_shared<std::vector<double>>(32769);
    for (int d = 0; d <= 32768; ++d)
        (*table)[static_cast<size_t>(d)] = std::exp(-kR * d * d);
    rangeTable = std::move(table);
}

template <typename T>
void BilateralFilter::Apply(Image<T>& destination, const Image<T>& source, const Rect& rect, AbortTester& abort,
                            ProgressUpdateSink& progress, double from, double to, const Rect* foldBounds,
                            const SingleChannelImage<unsigned char>* only) const
{
    constexpr int32_t kMax = SampleTraits<T>::kMax;
    const bool useAlpha = source.format.hasAlpha;
    const Rect area = Rect::Intersection(rect, destination.Bounds());
    const Rect& held = source.Bounds();
    const Rect& sb = foldBounds ? *foldBounds : held;
    if (area.IsEmpty() || sb.IsEmpty())
        return;
    if (size > kMaxWindow)
        throw std::bad_alloc();
    if (!rangeTable || rangeTable->size() < static_cast<size_t>(kMax) + 1)
        throw std::bad_alloc(); // no table for this depth: a programming error, refused like a missing table

    const int R = radius;
    const int N = size;
    const Rect padded = InflatedSaturated(area, R);
    const int32_t pw = padded.Width();
    const int32_t ph = padded.Height();
    const size_t plane = static_cast<size_t>(pw) * static_cast<size_t>(ph);

    // The padded source as planes of samples, one per colour channel, beside its
    // brightness and alpha. A transparent pixel gets a brightness whose
    // difference from any other lies beyond the range table, where the
    // extended table below holds 0: it weighs nothing, without a test.
    constexpr int32_t kTransparent = -(kMax + 1);
    const std::vector<int32_t> foldX = FoldTable(padded.left, padded.right, sb.left, sb.right);
    const std::vector<int32_t> foldY = FoldTable(padded.top, padded.bottom, sb.top, sb.bottom);
    const int32_t colours = source.format.colorChannels;
    const int32_t first = source.format.FirstColorIndex();
    const int32_t alphaIndex = source.format.AlphaIndex();
    std::vector<T> samples(plane * static_cast<size_t>(std::max(colours, 1)));
    std::vector<int32_t> bright(plane);
    std::vector<T> alpha(useAlpha ? plane : 0);
    T zero[6] = {0, 0, 0, 0, 0, 0};
    for (int32_t y = 0; y < ph; ++y) {
        for (int32_t x = 0; x < pw; ++x) {
            const size_t i = static_cast<size_t>(y) * pw + x;
            const IntPoint at(foldX[static_cast<size_t>(x)], foldY[static_cast<size_t>(y)]);
            const T* in = held.ContainsPoint(at) ? source.PixelAddress(at.x, at.y) : zero;
            for (int32_t c = 0; c < colours; ++c)
                samples[static_cast<size_t>(c) * plane + i] = in[first + c];
            int32_t b;
            if (source.format.colorModel == ColorModelGray) {
                b = in[first];
            } else {
                double sum = 0.0;
                for (int32_t c = 0; c < colours; ++c)
                    sum += in[first + c];
                const double m = colours > 0 ? sum / colours : 0.0;
                b = static_cast<int32_t>(std::min(1.0, std::max(0.0, m / kMax)) * kMax);
            }
            if (useAlpha) {
                alpha[i] = in[alphaIndex];
                if (in[alphaIndex] == 0)
                    b = kTransparent;
            }
            bright[i] = b;
        }
    }

    std::vector<double> spatial(static_cast<size_t>(count));
    for (int j = 0; j < N; ++j)
        for (int i = 0; i < N; ++i)
            spatial[static_cast<size_t>(j) * N + i] = std::exp(-kS * ((R - i) * (R - i) + (R - j) * (R - j)));
    // Differences 0 .. max weigh as the range table says, larger ones (only a
    // transparent pixel makes them) nothing.
    std::vector<double> range(static_cast<size_t>(2 * kMax + 2), 0.0);
    std::copy(rangeTable->begin(), rangeTable->begin() + kMax + 1, range.begin());

    const int32_t columns = area.Width();
    double sums[5];
    const T* planes[5] = {};
    for (int32_t c = 0; c < colours && c < 5; ++c)
        planes[c] = samples.data() + static_cast<size_t>(c) * plane;
    const int32_t channels = std::min(colours, 5);
    for (int32_t x = area.left; x < area.right; ++x) {
        abort.ThrowIfAborted();
        for (int32_t y = area.top; y < area.bottom; ++y) {
            const int32_t px = x - padded.left;
            const int32_t py = y - padded.top;
            const size_t centre = static_cast<size_t>(py) * pw + px;
            if (useAlpha && alpha[centre] == 0)
                continue;
            if (only && only->Bounds().ContainsPoint(IntPoint(x, y)) && *only->SampleAddress(x, y) == 0)
                continue;
            const int32_t b0 = bright[centre];
            double mid[5];
            for (int32_t c = 0; c < channels; ++c)
                mid[c] = planes[c][centre];
            const size_t corner = static_cast<size_t>(py - R) * pw + static_cast<size_t>(px - R);
            double sum = 1.0;
            switch (channels) {
            case 0:
                break;
            case 1:
                sum = WindowSums<1>(range.data(), bright.data(), planes, spatial.data(), N, pw, corner, b0, mid, sums);
                break;
            case 2:
                sum = WindowSums<2>(range.data(), bright.data(), planes, spatial.data(), N, pw, corner, b0, mid, sums);
                break;
            case 3:
                sum = WindowSums<3>(range.data(), bright.data(), planes, spatial.data(), N, pw, corner, b0, mid, sums);
                break;
            case 4:
                sum = WindowSums<4>(range.data(), bright.data(), planes, spatial.data(), N, pw, corner, b0, mid, sums);
                break;
            default:
                sum = WindowSums<5>(range.data(), bright.data(), planes, spatial.data(), N, pw, corner, b0, mid, sums);
                break;
            }
            // The weighted mean as the centre plus the mean difference from
            // it, the weights normalised once: where every neighbour equals
            // the centre the sum is exactly 0 and truncation keeps the value.
            T* target = destination.PixelAddress(x, y);
            for (int32_t c = 0; c < channels; ++c) {
                const double v = mid[c] + sums[c] / sum;
                target[first + c] = static_cast<T>(v <= 0.0 ? 0.0 : (v >= kMax ? kMax : v));
            }
            if (useAlpha && destination.format.hasAlpha)
                target[destination.format.AlphaIndex()] = alpha[centre];
        }
        progress.SetProgress(from + (to - from) * (x - area.left + 1) / columns);
    }
}

template void BilateralFilter::Apply<unsigned char>(Image<unsigned char>&, const Image<unsigned char>&, const Rect&,
                                                    AbortTester&, ProgressUpdateSink&, double, double, const Rect*,
                                                    const SingleChannelImage<unsigned char>*) const;
template void BilateralFilter::Apply<unsigned short>(Image<unsigned short>&, const Image<unsigned short>&, const Rect&,
                                                     AbortTester&, ProgressUpdateSink&, double, double, const Rect*,
                                                     const SingleChannelImage<unsigned char>*) const;

} // namespace didora
