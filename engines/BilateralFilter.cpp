#include "engines/BilateralFilter.h"

#include "engines/SaturatedRect.h"
#include "image/core/SampleTraits.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <new>

#include <immintrin.h>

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

/// Pixels of one row filtered together by the vector kernel, one per lane of
/// two AVX2 vectors of four doubles.
constexpr int kLanes = 8;

/// Eight samples from `p` on, widened to 32 bits.
__attribute__((target("avx2"))) inline __m256i LoadWidened(const unsigned char* p)
{
    return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
}

__attribute__((target("avx2"))) inline __m256i LoadWidened(const unsigned short* p)
{
    return _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

/// WindowSums for the eight windows whose top left corners are `first` ..
/// `first` + 7, centre brightnesses `b0` and centre samples `mid` per lane.
/// Each lane makes the scalar kernel's operations in its order: the weight
/// as range entry times spatial entry, then the sum of the weights and each
/// plane's sum of weight times difference, every product and sum rounded as
/// there (no fused multiply-add); a difference of two integer samples is
/// exact in either form. So every lane's results are the scalar ones, bit
/// for bit.
template <int C, typename T>
__attribute__((target("avx2"))) void WindowSumsLanes(const double* range, const int32_t* bright, const T* const* planes,
                                                     const double* spatial, int N, int32_t pw, size_t first,
                                                     const int32_t* b0, const int32_t (*mid)[kLanes],
                                                     double (*sums)[kLanes], double* weights)
{
    const __m256i centre = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b0));
    const __m256d all = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
    __m256i middle[C];
    __m256d a[C][2];
    for (int c = 0; c < C; ++c) {
        middle[c] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(mid[c]));
        a[c][0] = _mm256_setzero_pd();
        a[c][1] = _mm256_setzero_pd();
    }
    __m256d sum0 = _mm256_setzero_pd();
    __m256d sum1 = _mm256_setzero_pd();
    for (int j = 0; j < N; ++j) {
        const size_t row = first + static_cast<size_t>(j) * pw;
        const double* srow = spatial + static_cast<size_t>(j) * N;
        for (int i = 0; i < N; ++i) {
            const size_t k = row + static_cast<size_t>(i);
            const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bright + k));
            const __m256i d = _mm256_abs_epi32(_mm256_sub_epi32(b, centre));
            const __m256d s = _mm256_broadcast_sd(srow + i);
            const __m256d w0 = _mm256_mul_pd(
                _mm256_mask_i32gather_pd(_mm256_setzero_pd(), range, _mm256_castsi256_si128(d), all, 8), s);
            const __m256d w1 = _mm256_mul_pd(
                _mm256_mask_i32gather_pd(_mm256_setzero_pd(), range, _mm256_extracti128_si256(d, 1), all, 8), s);
            sum0 = _mm256_add_pd(sum0, w0);
            sum1 = _mm256_add_pd(sum1, w1);
            for (int c = 0; c < C; ++c) {
                const __m256i diff = _mm256_sub_epi32(LoadWidened(planes[c] + k), middle[c]);
                a[c][0] = _mm256_add_pd(a[c][0], _mm256_mul_pd(w0, _mm256_cvtepi32_pd(_mm256_castsi256_si128(diff))));
                a[c][1] =
                    _mm256_add_pd(a[c][1], _mm256_mul_pd(w1, _mm256_cvtepi32_pd(_mm256_extracti128_si256(diff, 1))));
            }
        }
    }
    _mm256_storeu_pd(weights, sum0);
    _mm256_storeu_pd(weights + 4, sum1);
    for (int c = 0; c < C; ++c) {
        _mm256_storeu_pd(sums[c], a[c][0]);
        _mm256_storeu_pd(sums[c] + 4, a[c][1]);
    }
}

bool HasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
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
    const T* planes[5] = {};
    for (int32_t c = 0; c < colours && c < 5; ++c)
        planes[c] = samples.data() + static_cast<size_t>(c) * plane;
    const int32_t channels = std::min(colours, 5);
    const auto skipped = [&](int32_t x, int32_t y, size_t centre) {
        if (useAlpha && alpha[centre] == 0)
            return true;
        return only && only->Bounds().ContainsPoint(IntPoint(x, y)) && *only->SampleAddress(x, y) == 0;
    };
    // The weighted mean as the centre plus the mean difference from it, the
    // weights normalised once: where every neighbour equals the centre the
    // sum is exactly 0 and truncation keeps the value.
    const auto store = [&](int32_t x, int32_t y, size_t centre, const double* mid, const double* pixelSums,
                           double sum) {
        T* target = destination.PixelAddress(x, y);
        for (int32_t c = 0; c < channels; ++c) {
            const double v = mid[c] + pixelSums[c] / sum;
            target[first + c] = static_cast<T>(v <= 0.0 ? 0.0 : (v >= kMax ? kMax : v));
        }
        if (useAlpha && destination.format.hasAlpha)
            target[destination.format.AlphaIndex()] = alpha[centre];
    };
    const auto onePixel = [&](int32_t x, int32_t y) {
        const int32_t px = x - padded.left;
        const int32_t py = y - padded.top;
        const size_t centre = static_cast<size_t>(py) * pw + px;
        if (skipped(x, y, centre))
            return;
        const int32_t b0 = bright[centre];
        double mid[5];
        double sums[5];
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
        store(x, y, centre, mid, sums, sum);
    };
    // Eight pixels of a row at once, each with its own sums (see
    // WindowSumsLanes); pixels left over at the right go one at a time.
    const auto eightPixels = [&](int32_t x, int32_t y) {
        const int32_t px = x - padded.left;
        const int32_t py = y - padded.top;
        const size_t centre = static_cast<size_t>(py) * pw + px;
        bool any = false;
        bool skip[kLanes];
        int32_t b0[kLanes];
        int32_t mid[5][kLanes];
        for (int l = 0; l < kLanes; ++l) {
            skip[l] = skipped(x + l, y, centre + l);
            any |= !skip[l];
            b0[l] = bright[centre + l];
            for (int32_t c = 0; c < channels; ++c)
                mid[c][l] = planes[c][centre + l];
        }
        if (!any)
            return;
        const size_t corner = static_cast<size_t>(py - R) * pw + static_cast<size_t>(px - R);
        double sums[5][kLanes];
        double weights[kLanes];
        switch (channels) {
        case 1:
            WindowSumsLanes<1>(range.data(), bright.data(), planes, spatial.data(), N, pw, corner, b0, mid, sums,
                               weights);
            break;
        case 2:
            WindowSumsLanes<2>(range.data(), bright.data(), planes, spatial.data(), N, pw, corner, b0, mid, sums,
                               weights);
            break;
        case 3:
            WindowSumsLanes<3>(range.data(), bright.data(), planes, spatial.data(), N, pw, corner, b0, mid, sums,
                               weights);
            break;
        case 4:
            WindowSumsLanes<4>(range.data(), bright.data(), planes, spatial.data(), N, pw, corner, b0, mid, sums,
                               weights);
            break;
        default:
            WindowSumsLanes<5>(range.data(), bright.data(), planes, spatial.data(), N, pw, corner, b0, mid, sums,
                               weights);
            break;
        }
        for (int l = 0; l < kLanes; ++l) {
            if (skip[l])
                continue;
            double laneMid[5];
            double laneSums[5];
            for (int32_t c = 0; c < channels; ++c) {
                laneMid[c] = mid[c][l];
                laneSums[c] = sums[c][l];
            }
            store(x + l, y, centre + l, laneMid, laneSums, weights[l]);
        }
    };

    const bool lanes = vectorLanes && channels > 0 && HasAvx2();
    const int32_t step = lanes ? kLanes : 1;
    for (int32_t x = area.left; x < area.right; x += step) {
        abort.ThrowIfAborted();
        const int32_t group = std::min<int32_t>(step, area.right - x);
        for (int32_t y = area.top; y < area.bottom; ++y) {
            if (group == kLanes && lanes) {
                eightPixels(x, y);
            } else {
                for (int32_t g = 0; g < group; ++g)
                    onePixel(x + g, y);
            }
        }
        for (int32_t g = 0; g < group; ++g)
            progress.SetProgress(from + (to - from) * (x + g - area.left + 1) / columns);
    }
}

template void BilateralFilter::Apply<unsigned char>(Image<unsigned char>&, const Image<unsigned char>&, const Rect&,
                                                    AbortTester&, ProgressUpdateSink&, double, double, const Rect*,
                                                    const SingleChannelImage<unsigned char>*) const;
template void BilateralFilter::Apply<unsigned short>(Image<unsigned short>&, const Image<unsigned short>&, const Rect&,
                                                     AbortTester&, ProgressUpdateSink&, double, double, const Rect*,
                                                     const SingleChannelImage<unsigned char>*) const;

} // namespace didora
