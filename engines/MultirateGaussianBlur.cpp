#include "engines/MultirateGaussianBlur.h"

#include "image/core/ParallelFor.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <immintrin.h>
#include <thread>
#include <type_traits>
#include <vector>

namespace didora {

namespace {

// Keeps every kernel, table and radius a sane size (and every float-to-int
// conversion defined) whatever sigma a caller computes.
constexpr float kMaxSigma = 100000.0f;

// Columns handled together by the column passes: they walk rows of a block,
// so the inner loops run along contiguous samples.
constexpr int kColumnBlock = 64;

float SanitizeSigma(float sigma)
{
    if (!(sigma == sigma))
        return 0.0f;
    return std::max(-kMaxSigma, std::min(sigma, kMaxSigma));
}

struct AxisParameters {
    int n = 1;          ///< decimation factor
    float decimate = 0; ///< sigma_d, full-rate pixels
    float lowRate = 0;  ///< sigma_r, low-rate pixels
    float interpolate = 0; ///< sigma_i, low-rate pixels
};

AxisParameters ComputeAxis(float sigma)
{
    AxisParameters p;
    const int a = static_cast<int>(static_cast<double>(sigma) * 3.141592654 / 4.291932106018066);
    if (a >= 2) {
        int v = 2;
        while (v <= a)
            v *= 2;
        p.n = v / 2;
    }
    if (p.n == 1) {
        p.lowRate = sigma;
        return p;
    }
    const float n = static_cast<float>(p.n);
    p.decimate = n * 3.0348542f / 3.1415927f;
    float v = (sigma * sigma - 2.0f * p.decimate * p.decimate) / (2.0f * n * n);
    // v is at least 0 in exact arithmetic; rounding at the factor thresholds
    // must not turn it into a square root of a negative number.
    if (v < 0.0f)
        v = 0.0f;
    p.lowRate = std::sqrt(v);
    p.interpolate = std::sqrt(p.decimate * p.decimate / (n * n) + v);
    return p;
}

int KernelStop(float s)
{
    if (static_cast<double>(s) < 0.01)
        return 0;
    return static_cast<int>(std::ceil(3.0f * s));
}

int TableHalfWidth(float si)
{
    if (si < 0.01f)
        return 0;
    return static_cast<int>(std::ceil(3.5f * si)) + 1;
}

void BuildKernel(float s, int factor, MultirateKernel& kernel)
{
    kernel.sigma = s;
    kernel.factor = factor;
    const int stop = KernelStop(s);
    const float s2 = s * s;
    if (static_cast<double>(s2) >= 0.0001) {
        kernel.taps = 2 * stop + 1;
        kernel.weights.assign(static_cast<size_t>(kernel.taps), 0.0f);
        float sum = 0.0f;
        for (int i = -stop; i <= stop; ++i) {
            const float w = std::exp(-static_cast<float>(i * i) / (2.0f * s2));
            kernel.weights[static_cast<size_t>(i + stop)] = w;
            sum += w;
        }
        const float scale = 1.0f / sum;
        for (float& w : kernel.weights)
            w *= scale;
    } else {
        kernel.taps = 1;
        kernel.weights.assign(1, 1.0f);
    }
}

void BuildTable(float si, int n, PolyphaseTable& table)
{
    table.sigma = si;
    table.phases = n;
    const int f = TableHalfWidth(si);
    table.table.reset();
    table.table.reset(new SingleChannelImage<float>(Rect(0, 0, 2 * f, n)));
    if (f == 0)
        return;
    SingleChannelImage<float>& t = *table.table;
    for (int p = 0; p < n; ++p) {
        float* row = t.PixelAddress(0, p);
        float sum = 0.0f;
        for (int k = 0; k < 2 * f; ++k) {
            const float d = static_cast<float>(k - f + 1) - static_cast<float>(p) / static_cast<float>(n);
            const float w = std::exp(-(d * d) / (2.0f * si * si));
            row[k] = w;
            sum += w;
        }
        const float scale = 1.0f / sum;
        for (int k = 0; k < 2 * f; ++k)
            row[k] *= scale;
    }
}

typedef float Float8 __attribute__((vector_size(32), aligned(4)));

/// acc[i] += weight * src[i] for i < count, eight samples per step. Every
/// element gets exactly the scalar operation, so results do not depend on
/// the vector width.
inline void AccumulateScaled(float* acc, const float* src, float weight, int count)
{
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        Float8 a;
        Float8 b;
        std::memcpy(&a, acc + i, sizeof(a));
        std::memcpy(&b, src + i, sizeof(b));
        a += weight * b;
        std::memcpy(acc + i, &a, sizeof(a));
    }
    for (; i < count; ++i)
        acc[i] += weight * src[i];
}

typedef float Float4 __attribute__((vector_size(16), aligned(4)));

/// SumTaps in the eight lanes of AVX2 vectors: the same multiplications and
/// additions (no fused ones), so the same bits.
__attribute__((target("avx2"))) void SumTapsAvx2(float* out, const float* const* lines, const float* weights, int taps,
                                                 int count)
{
    int i = 0;
    for (; i + 32 <= count; i += 32) {
        __m256 a0 = _mm256_setzero_ps();
        __m256 a1 = _mm256_setzero_ps();
        __m256 a2 = _mm256_setzero_ps();
        __m256 a3 = _mm256_setzero_ps();
        for (int k = 0; k < taps; ++k) {
            const float* src = lines[k] + i;
            const __m256 weight = _mm256_set1_ps(weights[k]);
            a0 = _mm256_add_ps(a0, _mm256_mul_ps(weight, _mm256_loadu_ps(src)));
            a1 = _mm256_add_ps(a1, _mm256_mul_ps(weight, _mm256_loadu_ps(src + 8)));
            a2 = _mm256_add_ps(a2, _mm256_mul_ps(weight, _mm256_loadu_ps(src + 16)));
            a3 = _mm256_add_ps(a3, _mm256_mul_ps(weight, _mm256_loadu_ps(src + 24)));
        }
        _mm256_storeu_ps(out + i, a0);
        _mm256_storeu_ps(out + i + 8, a1);
        _mm256_storeu_ps(out + i + 16, a2);
        _mm256_storeu_ps(out + i + 24, a3);
    }
    for (; i + 8 <= count; i += 8) {
        __m256 a = _mm256_setzero_ps();
        for (int k = 0; k < taps; ++k)
            a = _mm256_add_ps(a, _mm256_mul_ps(_mm256_set1_ps(weights[k]), _mm256_loadu_ps(lines[k] + i)));
        _mm256_storeu_ps(out + i, a);
    }
    for (; i < count; ++i) {
        float a = 0.0f;
        for (int k = 0; k < taps; ++k)
            a += weights[k] * lines[k][i];
        out[i] = a;
    }
}

/// out[i] = the sum over k < taps, in tap order from zero, of weights[k] *
/// lines[k][i] for i < count: the operations of clearing `out` and calling
/// AccumulateScaled once per tap, with the sums of 16 (then 4) outputs held
/// in registers across all taps (through SumTapsAvx2 where the processor has
/// it).
void SumTaps(float* out, const float* const* lines, const float* weights, int taps, int count)
{
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2) {
        SumTapsAvx2(out, lines, weights, taps, count);
        return;
    }
    int i = 0;
    for (; i + 16 <= count; i += 16) {
        Float4 a0 = {};
        Float4 a1 = {};
        Float4 a2 = {};
        Float4 a3 = {};
        for (int k = 0; k < taps; ++k) {
            const float* src = lines[k] + i;
            const float weight = weights[k];
            Float4 b0;
            Float4 b1;
            Float4 b2;
            Float4 b3;
            std::memcpy(&b0, src, sizeof(b0));
            std::memcpy(&b1, src + 4, sizeof(b1));
            std::memcpy(&b2, src + 8, sizeof(b2));
            std::memcpy(&b3, src + 12, sizeof(b3));
            a0 += weight * b0;
            a1 += weight * b1;
            a2 += weight * b2;
            a3 += weight * b3;
        }
        std::memcpy(out + i, &a0, sizeof(a0));
        std::memcpy(out + i + 4, &a1, sizeof(a1));
        std::memcpy(out + i + 8, &a2, sizeof(a2));
        std::memcpy(out + i + 12, &a3, sizeof(a3));
    }
    for (; i + 4 <= count; i += 4) {
        Float4 a = {};
        for (int k = 0; k < taps; ++k) {
            Float4 b;
            std::memcpy(&b, lines[k] + i, sizeof(b));
            a += weights[k] * b;
        }
        std::memcpy(out + i, &a, sizeof(a));
    }
    for (; i < count; ++i) {
        float a = 0.0f;
        for (int k = 0; k < taps; ++k)
            a += weights[k] * lines[k][i];
        out[i] = a;
    }
}

inline int FloorDiv(int a, int n)
{
    const int q = a / n;
    return (a % n != 0 && a < 0) ? q - 1 : q;
}

inline int CeilDiv(int a, int n) { return -FloorDiv(-a, n); }

/// The end of the low-rate range for a full-rate end coordinate: q + 1 + (1
/// when r != 0), q and r the truncating quotient and remainder of (end - 1) / n.
inline int LowRateEnd(int end, int n)
{
    const int q = (end - 1) / n;
    const int r = (end - 1) % n;
    return q + 1 + (r != 0 ? 1 : 0);
}

template <typename S>
inline S StoreFloat(float v)
{
    if constexpr (std::is_same<S, unsigned short>::value) {
        const double r = static_cast<double>(v) + 0.5;
        return static_cast<S>(r > 0.0 ? (r < 32768.0 ? r : 32768.0) : 0.0);
    } else {
        return static_cast<S>(v);
    }
}

inline void Report(ProgressUpdateSink* sink, double value)
{
    if (sink)
        sink->SetProgress(value);
}

/// Calls body(begin, end, sink) over consecutive ranges covering [first,
/// last): on the calling thread alone with one thread, else split between up
/// to `threads` threads (ParallelFor). Only the calling thread's ranges get
/// the sink, so progress still comes from one thread, in rising order. With
/// a tester, the ranges hold at most `perCheck` lines each and the tester is
/// asked before each: a cancelled pass stops within a few lines. How the
/// lines are split changes no value.
template <typename Body>
void ForRanges(int first, int last, int threads, ProgressUpdateSink* sink, AbortTester* abort, int perCheck, Body body)
{
    const int64_t count = static_cast<int64_t>(last) - first;
    const int64_t step = std::max(1, perCheck);
    if (threads <= 1 || last - first < 2) {
        if (!abort || count <= 0) {
            body(first, last, sink);
            return;
        }
        for (int64_t begin = first; begin < last; begin += step) {
            abort->ThrowIfAborted();
            body(static_cast<int>(begin), static_cast<int>(std::min<int64_t>(last, begin + step)), sink);
        }
        return;
    }
    int64_t parts = std::min<int64_t>(count, static_cast<int64_t>(threads) * 4);
    if (abort)
        parts = std::max(parts, (count + step - 1) / step);
    const std::thread::id caller = std::this_thread::get_id();
    ParallelFor(static_cast<int>(parts), threads, [&](int part) {
        if (abort)
            abort->ThrowIfAborted();
        const int begin = static_cast<int>(first + count * part / parts);
        const int end = static_cast<int>(first + count * (part + 1) / parts);
        body(begin, end, std::this_thread::get_id() == caller ? sink : nullptr);
    });
}

/// Into how many bands of rows a column pass over `blocks` column blocks and
/// `rowCount` rows cuts each block. A strongly decimated image has few
/// column blocks: with several threads the blocks are also cut into bands
/// of rows, so that every thread gets pieces; a band keeps at least
/// `minRows` rows (each row of a column is summed alone, so the cut changes
/// no value).
int ColumnBands(int blocks, int64_t rowCount, int threads, int64_t minRows)
{
    const int64_t wanted = threads > 1 ? static_cast<int64_t>(threads) * 4 : 1;
    return static_cast<int>(std::max<int64_t>(
        1, std::min<int64_t>(std::min<int64_t>((wanted + blocks - 1) / std::max(blocks, 1), rowCount / minRows), 64)));
}

/// The threads for a pass of `work` multiply-adds: the calling thread alone
/// below about a tenth of a millisecond of work, where waking helpers and
/// waiting for them costs more than they save (the values are the same).
int ThreadsForPass(int64_t work, int threads)
{
    constexpr int64_t kSmallPass = int64_t(1) << 18;
    return work < kSmallPass ? 1 : threads;
}

/// Lines of a row pass, and column blocks of a column pass, between two
/// questions to the tester.
constexpr int kRowsPerCheck = 16;
constexpr int kBlocksPerCheck = 1;

/// Rows of an image addressed by coordinate, beyond its rows either the edge
/// row (edge mode 1) or none (zeros: the caller skips the row).
template <typename T>
struct RowSource {
    const Image<T>* image;
    int first; ///< first usable row
    int last;  ///< last usable row (last < first: no rows)
    bool replicate;

    const T* Row(int y) const
    {
        if (last < first)
            return nullptr;
        if (y < first) {
            if (!replicate)
                return nullptr;
            y = first;
        } else if (y > last) {
            if (!replicate)
                return nullptr;
            y = last;
        }
        return image->PixelAddress(image->Bounds().left, y);
    }
};

/// Interpolates one low-rate line (values at low-rate coordinates lineStart ..
/// lineStart + count - 1) into full-rate coordinates [j0, j1) of `out`
/// (out[0] is j0). Beyond its ends the line continues with its edge samples
/// (edge mode 1) or zeros. Each output is the sum, in tap order, of the
/// phase's taps times the line; phases are computed one at a time across all
/// their outputs so the inner loop runs over contiguous samples.
void InterpolateLine(const float* line, int lineStart, int count, int j0, int j1, const SingleChannelImage<float>& table,
                     int n, int f, bool replicate, std::vector<float>& ext, std::vector<float>& acc, float* out)
{
    if (j1 <= j0)
        return;
    if (f == 0 || count <= 0) {
        std::fill(out, out + (j1 - j0), 0.0f);
        return;
    }
    const int mFirst = FloorDiv(j0, n);
    const int mLast = FloorDiv(j1 - 1, n);
    const int extStart = mFirst + 1 - f;
    const int extEnd = mLast + f + 1;
    ext.resize(static_cast<size_t>(extEnd - extStart));
    const float firstValue = replicate ? line[0] : 0.0f;
    const float lastValue = replicate ? line[count - 1] : 0.0f;
    for (int c = extStart; c < extEnd; ++c) {
        const int i = c - lineStart;
        ext[static_cast<size_t>(c - extStart)] = i < 0 ? firstValue : (i >= count ? lastValue : line[i]);
    }
    acc.resize(static_cast<size_t>(mLast - mFirst + 1));
    for (int p = 0; p < n; ++p) {
        const int mLo = CeilDiv(j0 - p, n);
        const int mHi = FloorDiv(j1 - 1 - p, n);
        if (mLo > mHi)
            continue;
        const int cnt = mHi - mLo + 1;
        float* a = acc.data();
        std::fill(a, a + cnt, 0.0f);
        const float* taps = table.PixelAddress(0, p);
        for (int k = 0; k < 2 * f; ++k)
            AccumulateScaled(a, ext.data() + (mLo + 1 + k - f - extStart), taps[k], cnt);
        float* o = out + (static_cast<ptrdiff_t>(mLo) * n + p - j0);
        for (int i = 0; i < cnt; ++i)
            o[static_cast<ptrdiff_t>(i) * n] = a[i];
    }
}

/// Interpolates rows target.top..bottom - 1 of `source` along x into columns
/// target.left..right - 1 of `destination`, reporting (y - top) / height
/// before each row.
template <typename S>
void InterpolateRows(const SingleChannelImage<float>& source, SingleChannelImage<S>& destination, const Rect& target,
                     const PolyphaseTable& table, int edgeMode, ProgressUpdateSink* sink, int threads,
                     AbortTester* abort)
{
    const int n = std::max(1, table.phases);
    const int f = table.HalfWidth();
    const Rect sb = source.Bounds();
    const Rect db = destination.Bounds();
    const int x0 = std::max(target.left, db.left);
    const int x1 = std::min(target.right, db.right);
    const int height = target.Height();
    ForRanges(target.top, target.bottom, threads, sink, abort, kRowsPerCheck,
              [&](int begin, int end, ProgressUpdateSink* s) {
                  std::vector<float> ext;
                  std::vector<float> acc;
                  std::vector<float> out(static_cast<size_t>(std::max(0, x1 - x0)));
                  for (int y = begin; y < end; ++y) {
                      Report(s, static_cast<double>(y - target.top) / height);
                      if (y < sb.top || y >= sb.bottom || y < db.top || y >= db.bottom || x1 <= x0)
                          continue;
                      InterpolateLine(source.PixelAddress(sb.left, y), sb.left, sb.Width(), x0, x1, *table.table, n, f,
                                      edgeMode == 1, ext, acc, out.data());
                      S* d = destination.PixelAddress(x0, y);
                      for (int i = 0; i < x1 - x0; ++i)
                          d[i] = StoreFloat<S>(out[static_cast<size_t>(i)]);
                  }
              });
}

/// Blurs every row of `image` in place with `kernel` (low-rate pass).
void BlurRows(SingleChannelImage<float>& image, const MultirateKernel& kernel, int edgeMode, ProgressUpdateSink* sink,
              int threads, AbortTester* abort)
{
    const Rect b = image.Bounds();
    const int w = b.Width();
    if (b.IsEmpty())
        return;
    const int taps = kernel.taps;
    const int stop = taps / 2;
    const bool replicate = edgeMode == 1;
    ForRanges(b.top, b.bottom, threads, sink, abort, kRowsPerCheck, [&](int begin, int end, ProgressUpdateSink* s) {
        std::vector<float> ext(static_cast<size_t>(w + 2 * stop));
        std::vector<float> acc(static_cast<size_t>(w));
        std::vector<const float*> lines(static_cast<size_t>(taps));
        for (int k = 0; k < taps; ++k)
            lines[static_cast<size_t>(k)] = ext.data() + k;
        for (int y = begin; y < end; ++y) {
            Report(s, static_cast<double>(y - b.top) / b.Height());
            float* row = image.PixelAddress(b.left, y);
            const float first = replicate ? row[0] : 0.0f;
            const float last = replicate ? row[w - 1] : 0.0f;
            std::fill(ext.begin(), ext.begin() + stop, first);
            std::copy(row, row + w, ext.begin() + stop);
            std::fill(ext.begin() + stop + w, ext.end(), last);
            SumTaps(acc.data(), lines.data(), kernel.weights.data(), taps, w);
            std::copy(acc.begin(), acc.end(), row);
        }
    });
}

/// Blurs every column of `image` in place with `kernel` (low-rate pass),
/// reporting (x - left) / width before each column.
void BlurColumns(SingleChannelImage<float>& image, const MultirateKernel& kernel, int edgeMode,
                 ProgressUpdateSink* sink, int threads, AbortTester* abort)
{
    const Rect b = image.Bounds();
    if (b.IsEmpty())
        return;
    const int h = b.Height();
    const int taps = kernel.taps;
    const int stop = taps / 2;
    const bool replicate = edgeMode == 1;
    // A block of columns is copied out with its padding rows, then the sums are
    // written back row by row.
    const int blocks = (b.Width() + kColumnBlock - 1) / kColumnBlock;
    ForRanges(0, blocks, threads, sink, abort, kBlocksPerCheck, [&](int begin, int end, ProgressUpdateSink* s) {
        std::vector<float> block(static_cast<size_t>(h + 2 * stop) * kColumnBlock);
        std::vector<float> acc(kColumnBlock);
        std::vector<const float*> lines(static_cast<size_t>(taps));
        for (int x0 = b.left + begin * kColumnBlock; x0 < std::min(b.right, b.left + end * kColumnBlock);
             x0 += kColumnBlock) {
            const int bw = std::min(kColumnBlock, b.right - x0);
            for (int x = x0; x < x0 + bw; ++x)
                Report(s, static_cast<double>(x - b.left) / b.Width());
            for (int r = 0; r < h + 2 * stop; ++r) {
                float* dst = block.data() + static_cast<size_t>(r) * kColumnBlock;
                const int y = b.top + r - stop;
                if (y < b.top || y >= b.bottom) {
                    if (replicate) {
                        const float* src = image.PixelAddress(x0, y < b.top ? b.top : b.bottom - 1);
                        std::copy(src, src + bw, dst);
                    } else {
                        std::fill(dst, dst + bw, 0.0f);
                    }
                } else {
                    const float* src = image.PixelAddress(x0, y);
                    std::copy(src, src + bw, dst);
                }
            }
            for (int j = 0; j < h; ++j) {
                float* a = acc.data();
                for (int k = 0; k < taps; ++k)
                    lines[static_cast<size_t>(k)] = block.data() + static_cast<size_t>(j + k) * kColumnBlock;
                SumTaps(a, lines.data(), kernel.weights.data(), taps, bw);
                std::copy(a, a + bw, image.PixelAddress(x0, b.top + j));
            }
        }
    });
}

/// Both axes undecimated on samples other than float: the row pass, the
/// column pass and the store run together along bands of rows, without a
/// float copy of the whole image. Every output is still the column sum, in
/// tap order, of the row sums of its column (zero rows beyond the image, or
/// the edge row's sums with edge mode 1), each row sum in tap order over the
/// row's samples read as floats: the bits of the separate passes. A band
/// reads the rows of its neighbours that its taps reach; their sums are made
/// before any band writes.
template <typename S>
void BlurFullRate(SingleChannelImage<S>& image, const MultirateKernel& kx, const MultirateKernel& ky, int edgeMode,
                  ProgressUpdateSink* sink, int threads, AbortTester& abort)
{
    const Rect b = image.Bounds();
    if (b.IsEmpty())
        return;
    const int w = b.Width();
    const int h = b.Height();
    const int sx = kx.taps / 2;
    const int tapsY = ky.taps;
    const int sy = tapsY / 2;
    const bool replicate = edgeMode == 1;
    const int parts = threads <= 1 ? 1 : std::min(h, threads * 4);
    const auto partBegin = [&](int part) { return static_cast<int>(b.top + static_cast<int64_t>(h) * part / parts); };
    // The image row whose sums stand for row y (-1: a zero row).
    const auto sourceRow = [&](int y) {
        if (y >= b.top && y < b.bottom)
            return y;
        if (!replicate)
            return -1;
        return y < b.top ? b.top : b.bottom - 1;
    };
    const auto rowSums = [&](int y, std::vector<float>& ext, std::vector<const float*>& rowLines, float* out) {
        const S* src = image.PixelAddress(b.left, y);
        float* e = ext.data() + sx;
        for (int x = 0; x < w; ++x)
            e[x] = static_cast<float>(src[x]);
        const float first = replicate ? e[0] : 0.0f;
        const float last = replicate ? e[w - 1] : 0.0f;
        std::fill(ext.begin(), ext.begin() + sx, first);
        std::fill(ext.begin() + sx + w, ext.end(), last);
        for (int k = 0; k < kx.taps; ++k)
            rowLines[static_cast<size_t>(k)] = ext.data() + k;
        SumTaps(out, rowLines.data(), kx.weights.data(), kx.taps, w);
    };
    // Row j of a part's margin is row begin - sy + j (j < sy) or end + j - sy.
    const auto marginRow = [&](int part, int j) {
        return j < sy ? partBegin(part) - sy + j : partBegin(part + 1) + j - sy;
    };
    const auto foreign = [&](int part, int source) {
        return source >= 0 && (source < partBegin(part) || source >= partBegin(part + 1));
    };
    std::vector<std::vector<float>> margins(static_cast<size_t>(parts));
    abort.ThrowIfAborted();
    if (parts > 1) {
        ParallelFor(parts, threads, [&](int part) {
            abort.ThrowIfAborted();
            std::vector<float> ext(static_cast<size_t>(w + 2 * sx));
            std::vector<const float*> rowLines(static_cast<size_t>(kx.taps));
            std::vector<float>& margin = margins[static_cast<size_t>(part)];
            margin.resize(static_cast<size_t>(2 * sy) * w);
            for (int j = 0; j < 2 * sy; ++j) {
                const int source = sourceRow(marginRow(part, j));
                if (foreign(part, source))
                    rowSums(source, ext, rowLines, margin.data() + static_cast<size_t>(j) * w);
            }
        });
    }
    const std::vector<float> zeros(static_cast<size_t>(w), 0.0f);
    const std::thread::id caller = std::this_thread::get_id();
    ParallelFor(parts, threads, [&](int part) {
        abort.ThrowIfAborted();
        ProgressUpdateSink* s = std::this_thread::get_id() == caller ? sink : nullptr;
        const int begin = partBegin(part);
        const int end = partBegin(part + 1);
        std::vector<float> ext(static_cast<size_t>(w + 2 * sx));
        std::vector<float> ring(static_cast<size_t>(tapsY) * w);
        std::vector<const float*> rowLines(static_cast<size_t>(kx.taps));
        std::vector<const float*> slots(static_cast<size_t>(tapsY));
        std::vector<const float*> columnLines(static_cast<size_t>(tapsY));
        std::vector<float> acc(static_cast<size_t>(w));
        const std::vector<float>& margin = margins[static_cast<size_t>(part)];
        // Sums of row r go to slot (r - begin + sy) % tapsY; an own row is
        // summed before the row it stands for is written.
        for (int r = begin - sy; r < end + sy; ++r) {
            const int slot = (r - begin + sy) % tapsY;
            const int source = sourceRow(r);
            if (source < 0) {
                slots[static_cast<size_t>(slot)] = zeros.data();
            } else if (foreign(part, source)) {
                const int j = r < begin ? r - begin + sy : r - end + sy;
                slots[static_cast<size_t>(slot)] = margin.data() + static_cast<size_t>(j) * w;
            } else {
                float* sums = ring.data() + static_cast<size_t>(slot) * w;
                rowSums(source, ext, rowLines, sums);
                slots[static_cast<size_t>(slot)] = sums;
            }
            const int y = r - sy;
            if (y < begin)
                continue;
            if ((y - begin) % kRowsPerCheck == 0)
                abort.ThrowIfAborted();
            Report(s, static_cast<double>(y - b.top) / h);
            for (int k = 0; k < tapsY; ++k)
                columnLines[static_cast<size_t>(k)] = slots[static_cast<size_t>((y + k - begin) % tapsY)];
            SumTaps(acc.data(), columnLines.data(), ky.weights.data(), tapsY, w);
            S* d = image.PixelAddress(b.left, y);
            for (int x = 0; x < w; ++x)
                d[x] = StoreFloat<S>(acc[static_cast<size_t>(x)]);
        }
    });
}

} // namespace

MultirateGaussianBlur::MultirateGaussianBlur() = default;

MultirateGaussianBlur::~MultirateGaussianBlur() = default;

void MultirateGaussianBlur::Init(float sigmaX, float sigmaY, const Rect& targetRect, int mode)
{
    edgeMode = mode;
    target = targetRect;
    BuildAxis(sigmaX, decimateX, lowRateX, interpolateX);
    BuildAxis(sigmaY, decimateY, lowRateY, interpolateY);
}

void MultirateGaussianBlur::BuildAxis(float sigma, MultirateKernel& decimating, MultirateKernel& lowRate,
                                      PolyphaseTable& table)
{
    const AxisParameters p = ComputeAxis(SanitizeSigma(sigma));
    BuildKernel(p.decimate, p.n, decimating);
    BuildKernel(p.lowRate, 1, lowRate);
    BuildTable(p.interpolate, p.n, table);
}

template <typename S>
MultirateGaussianBlur::FloatImagePtr
MultirateGaussianBlur::DownsampleRows(const SingleChannelImage<S>& source, const Rect& rect,
                                      const MultirateKernel& kernel, int mode, ProgressUpdateSink* sink, int threads,
                                      AbortTester* abort)
{
    const int n = std::max(1, kernel.factor);
    const int taps = kernel.taps;
    const int stop = taps / 2;
    const Rect sb = source.Bounds();
    const int top = std::max(rect.top, sb.top);
    const int bottom = std::min(rect.bottom, sb.bottom);
    const int L = FloorDiv(rect.left, n);
    const int Rt = std::max(L, LowRateEnd(rect.right, n));
    FloatImagePtr result(new SingleChannelImage<float>(Rect(L, top, Rt, std::max(top, bottom))));
    if (rect.IsEmpty() || bottom <= top || Rt <= L)
        return result;

    const int bufStart = L * n - stop;
    const int bufEnd = Rt * n + stop;
    const int copyStart = std::max(sb.left, bufStart);
    const int copyEnd = std::min(sb.right, bufEnd);
    // Phase arrays: count + (taps - 1) / n + 1 samples each cover every tap.
    const int phaseLength = (Rt - L) + (taps - 1) / n + 1;
    const bool replicate = mode == 1;
    const float* w = kernel.weights.data();
    ForRanges(top, bottom, threads, sink, abort, kRowsPerCheck, [&](int begin, int end, ProgressUpdateSink* s) {
        std::vector<float> buffer(static_cast<size_t>(bufEnd - bufStart), 0.0f);
        std::vector<float> phases(static_cast<size_t>(phaseLength) * n);
        for (int y = begin; y < end; ++y) {
            Report(s, static_cast<double>(y - rect.top) / rect.Height());
            if (copyStart < copyEnd) {
                const S* src = source.PixelAddress(copyStart, y);
                float* dst = buffer.data() + (copyStart - bufStart);
                for (int i = 0; i < copyEnd - copyStart; ++i)
                    dst[i] = static_cast<float>(src[i]);
                const float first = replicate ? dst[0] : 0.0f;
                const float last = replicate ? dst[copyEnd - copyStart - 1] : 0.0f;
                std::fill(buffer.begin(), buffer.begin() + (copyStart - bufStart), first);
                std::fill(buffer.begin() + (copyEnd - bufStart), buffer.end(), last);
            }
            // Output k reads buffer[k n + j] for tap j. The buffer is split into
            // its n phases (phase q holds buffer[i n + q]) so each tap adds one
            // contiguous run of a phase to all outputs; every output still sums
            // its taps in order.
            const int count = Rt - L;
            for (int q = 0; q < n; ++q) {
                float* phase = phases.data() + static_cast<size_t>(q) * phaseLength;
                for (int i = 0; i < phaseLength; ++i) {
                    const ptrdiff_t at = static_cast<ptrdiff_t>(i) * n + q;
                    phase[i] = at < static_cast<ptrdiff_t>(buffer.size()) ? buffer[static_cast<size_t>(at)] : 0.0f;
                }
            }
            float* out = result->PixelAddress(L, y);
            std::fill(out, out + count, 0.0f);
            for (int j = 0; j < taps; ++j)
                AccumulateScaled(out, phases.data() + static_cast<size_t>(j % n) * phaseLength + j / n, w[j], count);
        }
    });
    return result;
}

template <typename S>
MultirateGaussianBlur::FloatImagePtr
MultirateGaussianBlur::DownsampleColumns(const SingleChannelImage<S>& source, const Rect& rect,
                                         const MultirateKernel& kernel, int mode, ProgressUpdateSink* sink, int threads,
                                         AbortTester* abort)
{
    const int n = std::max(1, kernel.factor);
    const int taps = kernel.taps;
    const int stop = taps / 2;
    const Rect sb = source.Bounds();
    const int T0 = FloorDiv(rect.top, n);
    const int Bt = std::max(T0, LowRateEnd(rect.bottom, n));
    FloatImagePtr result(new SingleChannelImage<float>(Rect(sb.left, T0, std::max(sb.left, sb.right), Bt)));
    if (rect.IsEmpty() || sb.IsEmpty() || Bt <= T0)
        return result;

    const int bufStart = T0 * n - stop;
    const int bufEnd = Bt * n + stop;
    const RowSource<S> rows{&source, std::max(sb.top, bufStart), std::min(sb.bottom, bufEnd) - 1, mode == 1};
    const float* w = kernel.weights.data();
    const int blocks = (sb.Width() + kColumnBlock - 1) / kColumnBlock;
    // Each low-rate row sums `taps` source rows: a band of a few of them is
    // already a sizeable piece.
    const int64_t rowCount = Bt - T0;
    const int bands = ColumnBands(blocks, rowCount, threads, std::max(1, 64 / n));
    ForRanges(0, blocks * bands, threads, sink, abort, kBlocksPerCheck, [&](int begin, int end, ProgressUpdateSink* s) {
        std::vector<float> acc(kColumnBlock);
        for (int piece = begin; piece < end; ++piece) {
            const int x0 = sb.left + (piece / bands) * kColumnBlock;
            const int band = piece % bands;
            const int bw = std::min(kColumnBlock, sb.right - x0);
            if (band == 0) {
                for (int x = x0; x < x0 + bw; ++x)
                    Report(s, static_cast<double>(x - sb.left) / sb.Width());
            }
            const ptrdiff_t offset = x0 - sb.left;
            const int k0 = static_cast<int>(T0 + rowCount * band / bands);
            const int k1 = static_cast<int>(T0 + rowCount * (band + 1) / bands);
            for (int k = k0; k < k1; ++k) {
                float* a = acc.data();
                std::fill(a, a + bw, 0.0f);
                for (int j = 0; j < taps; ++j) {
                    const S* row = rows.Row(k * n - stop + j);
                    if (!row)
                        continue; // a zero row adds nothing
                    if constexpr (std::is_same<S, float>::value) {
                        AccumulateScaled(a, row + offset, w[j], bw);
                    } else {
                        const float wj = w[j];
                        row += offset;
                        for (int i = 0; i < bw; ++i)
                            a[i] += wj * static_cast<float>(row[i]);
                    }
                }
                std::copy(a, a + bw, result->PixelAddress(x0, k));
            }
        }
    });
    return result;
}

template <typename S>
MultirateGaussianBlur::FloatImagePtr MultirateGaussianBlur::Downsample(const SingleChannelImage<S>& source,
                                                                       AbortTester& abortTester,
                                                                       ProgressUpdateSink* sink) const
{
    const int nx = std::max(1, decimateX.factor);
    const int ny = std::max(1, decimateY.factor);
    const int fx = interpolateX.HalfWidth();
    const int fy = interpolateY.HalfWidth();
    const Rect R = Rect::Intersection(
        target.InflatedXY((fx + lowRateX.taps / 2) * nx, (fy + lowRateY.taps / 2) * ny), source.Bounds());
    abortTester.ThrowIfAborted();

    FloatImagePtr low;
    if (nx >= 2) {
        const float m = static_cast<float>(source.Bounds().Area()) / static_cast<float>(nx);
        const float o = static_cast<float>(decimateX.taps) * m /
                        (static_cast<float>(decimateY.taps) * (m / static_cast<float>(ny)) +
                         static_cast<float>(decimateX.taps) * m);
        ProgressRange rowsRange(sink, 0.0, o);
        FloatImagePtr rows = DownsampleRows(source, R, decimateX, edgeMode, &rowsRange, threads, &abortTester);
        abortTester.ThrowIfAborted();
        if (ny >= 2) {
            ProgressRange columnsRange(sink, o, 1.0);
            low = DownsampleColumns(*rows, R, decimateY, edgeMode, &columnsRange, threads, &abortTester);
        } else {
            low = rows;
        }
    } else if (ny >= 2) {
        low = DownsampleColumns(source, R, decimateY, edgeMode, sink, threads, &abortTester);
    } else if constexpr (std::is_same<S, float>::value) {
        // Both factors 1: the low-rate passes run on the source's own samples.
        low.reset(new SingleChannelImage<float>(source.buffer));
    } else {
        const Rect sb = source.Bounds();
        low.reset(new SingleChannelImage<float>(sb));
        ForRanges(sb.top, sb.bottom, threads, sink, &abortTester, kRowsPerCheck,
                  [&](int begin, int end, ProgressUpdateSink* s) {
                      for (int y = begin; y < end; ++y) {
                          Report(s, static_cast<double>(y - sb.top) / sb.Height());
                          const S* src = source.PixelAddress(sb.left, y);
                          float* dst = low->PixelAddress(sb.left, y);
                          for (int x = 0; x < sb.Width(); ++x)
                              dst[x] = static_cast<float>(src[x]);
                      }
                  });
    }
    Report(sink, 1.0);
    abortTester.ThrowIfAborted();
    return low;
}

template <typename S>
void MultirateGaussianBlur::UpsampleColumns(const SingleChannelImage<float>& low, SingleChannelImage<S>& destination,
                                            const Rect& rect, const PolyphaseTable& table, int mode,
                                            ProgressUpdateSink* sink, int threads, AbortTester* abort)
{
    const int n = std::max(1, table.phases);
    const int f = table.HalfWidth();
    const Rect lb = low.Bounds();
    const Rect db = destination.Bounds();
    const int y0 = std::max(rect.top, db.top);
    const int y1 = std::min(rect.bottom, db.bottom);
    const RowSource<float> rows{&low, lb.top, lb.bottom - 1, mode == 1};
    const int blocks = (lb.Width() + kColumnBlock - 1) / kColumnBlock;
    const int64_t rowCount = std::max(0, y1 - y0);
    const int bands = ColumnBands(blocks, rowCount, threads, 64);
    ForRanges(0, blocks * bands, threads, sink, abort, kBlocksPerCheck, [&](int begin, int end, ProgressUpdateSink* s) {
        std::vector<float> acc(kColumnBlock);
        for (int piece = begin; piece < end; ++piece) {
            const int x0 = lb.left + (piece / bands) * kColumnBlock;
            const int band = piece % bands;
            const int bw = std::min(kColumnBlock, lb.right - x0);
            if (band == 0) {
                for (int x = x0; x < x0 + bw; ++x)
                    Report(s, static_cast<double>(x - lb.left) / lb.Width());
            }
            // Only the columns the destination has are written.
            const int c0 = std::max(x0, db.left);
            const int c1 = std::min(x0 + bw, db.right);
            if (c1 <= c0 || y1 <= y0)
                continue;
            const ptrdiff_t offset = c0 - lb.left;
            const int cw = c1 - c0;
            const int j0 = static_cast<int>(y0 + rowCount * band / bands);
            const int j1 = static_cast<int>(y0 + rowCount * (band + 1) / bands);
            for (int j = j0; j < j1; ++j) {
                float* a = acc.data();
                std::fill(a, a + cw, 0.0f);
                if (f > 0) {
                    const int m = FloorDiv(j, n);
                    const float* taps = table.table->PixelAddress(0, j - m * n);
                    for (int k = 0; k < 2 * f; ++k) {
                        const float* row = rows.Row(m + 1 + k - f);
                        if (!row)
                            continue; // a zero sample adds nothing
                        AccumulateScaled(a, row + offset, taps[k], cw);
                    }
                }
                S* d = destination.PixelAddress(c0, j);
                for (int i = 0; i < cw; ++i)
                    d[i] = StoreFloat<S>(a[i]);
            }
        }
    });
}

template <typename S>
void MultirateGaussianBlur::Upsample(const SingleChannelImage<float>& low, SingleChannelImage<S>& destination,
                                     AbortTester& abortTester, ProgressUpdateSink* sink) const
{
    const int nx = std::max(1, decimateX.factor);
    const int ny = std::max(1, decimateY.factor);
    abortTester.ThrowIfAborted();
    if (ny >= 2 && nx >= 2) {
        const Rect lb = low.Bounds();
        const Rect db = destination.Bounds();
        SingleChannelImage<float> temp(Rect(lb.left, db.top, lb.right, db.bottom));
        {
            ProgressRange columnsRange(sink, 0.0, 0.5);
            UpsampleColumns(low, temp, target, interpolateY, edgeMode, &columnsRange, threads, &abortTester);
        }
        abortTester.ThrowIfAborted();
        ProgressRange rowsRange(sink, 0.5, 1.0);
        InterpolateRows(temp, destination, target, interpolateX, edgeMode, &rowsRange, threads, &abortTester);
    } else if (ny >= 2) {
        UpsampleColumns(low, destination, target, interpolateY, edgeMode, sink, threads, &abortTester);
    } else if (nx >= 2) {
        InterpolateRows(low, destination, target, interpolateX, edgeMode, sink, threads, &abortTester);
    } else {
        const Rect r = Rect::Intersection(destination.Bounds(), low.Bounds());
        ForRanges(r.top, r.bottom, threads, nullptr, &abortTester, kRowsPerCheck,
                  [&](int begin, int end, ProgressUpdateSink*) {
                      for (int y = begin; y < end; ++y) {
                          const float* src = low.PixelAddress(r.left, y);
                          S* dst = destination.PixelAddress(r.left, y);
                          for (int x = 0; x < r.Width(); ++x)
                              dst[x] = StoreFloat<S>(src[x]);
                      }
                  });
    }
    Report(sink, 1.0);
    abortTester.ThrowIfAborted();
}

template <typename S>
void MultirateGaussianBlur::Apply(SingleChannelImage<S>& image, AbortTester& abortTester, ProgressUpdateSink* sink,
                                  double from, double to) const
{
    const int nx = std::max(1, decimateX.factor);
    const int ny = std::max(1, decimateY.factor);
    const int fx = interpolateX.HalfWidth();
    const int fy = interpolateY.HalfWidth();

    // Progress shares in proportion to the work of the passes.
    const float A = static_cast<float>(image.Bounds().Area());
    const float e = A / static_cast<float>(nx);
    const float W1 = static_cast<float>(decimateX.taps) * e + static_cast<float>(decimateY.taps) * (e / ny);
    const float W2 = static_cast<float>(lowRateX.taps + lowRateY.taps) * (e / ny);
    const float T = static_cast<float>(std::max(1, 2 * fx)) * A + W1 + W2 + static_cast<float>(std::max(1, 2 * fy)) * e;
    const double g = from + static_cast<double>(W1 / T) * (to - from);
    const double h = g + static_cast<double>(W2 / T) * (to - from);
    if (nx == 1 && ny == 1 && !std::is_same<S, float>::value) {
        ProgressRange all(sink, from, to);
        BlurFullRate(image, lowRateX, lowRateY, edgeMode, &all, threads, abortTester);
        Report(&all, 1.0);
        abortTester.ThrowIfAborted();
        return;
    }
    ProgressRange decimation(sink, from, g);
    ProgressRange lowRate(sink, g, h);
    ProgressRange interpolation(sink, h, to);

    FloatImagePtr low = Downsample(image, abortTester, &decimation);

    const double split = static_cast<double>(lowRateX.taps) / static_cast<double>(lowRateX.taps + lowRateY.taps);
    // A strongly decimated image is small: handing its passes to helpers
    // would cost more than the passes themselves.
    const int64_t lowArea = low->Bounds().Area();
    {
        ProgressRange xRange(&lowRate, 0.0, split);
        BlurRows(*low, lowRateX, edgeMode, &xRange, ThreadsForPass(lowArea * lowRateX.taps, threads), &abortTester);
    }
    abortTester.ThrowIfAborted();
    {
        ProgressRange yRange(&lowRate, split, 1.0);
        BlurColumns(*low, lowRateY, edgeMode, &yRange, ThreadsForPass(lowArea * lowRateY.taps, threads), &abortTester);
    }
    abortTester.ThrowIfAborted();

    Upsample(*low, image, abortTester, &interpolation);
    low.reset();
}

#define DIDORA_MULTIRATE_INSTANTIATE(S)                                                                                \
    template void MultirateGaussianBlur::Apply<S>(SingleChannelImage<S>&, AbortTester&, ProgressUpdateSink*, double,   \
                                                  double) const;                                                       \
    template MultirateGaussianBlur::FloatImagePtr MultirateGaussianBlur::Downsample<S>(                                \
        const SingleChannelImage<S>&, AbortTester&, ProgressUpdateSink*) const;                                        \
    template MultirateGaussianBlur::FloatImagePtr MultirateGaussianBlur::DownsampleRows<S>(                            \
        const SingleChannelImage<S>&, const Rect&, const MultirateKernel&, int, ProgressUpdateSink*, int,              \
        AbortTester*);                                                                                                 \
    template MultirateGaussianBlur::FloatImagePtr MultirateGaussianBlur::DownsampleColumns<S>(                         \
        const SingleChannelImage<S>&, const Rect&, const MultirateKernel&, int, ProgressUpdateSink*, int,              \
        AbortTester*);                                                                                                 \
    template void MultirateGaussianBlur::Upsample<S>(const SingleChannelImage<float>&, SingleChannelImage<S>&,         \
                                                     AbortTester&, ProgressUpdateSink*) const;                         \
    template void MultirateGaussianBlur::UpsampleColumns<S>(const SingleChannelImage<float>&, SingleChannelImage<S>&,  \
                                                            const Rect&, const PolyphaseTable&, int,                   \
                                                            ProgressUpdateSink*, int, AbortTester*);

DIDORA_MULTIRATE_INSTANTIATE(float)
DIDORA_MULTIRATE_INSTANTIATE(double)
DIDORA_MULTIRATE_INSTANTIATE(unsigned short)

#undef DIDORA_MULTIRATE_INSTANTIATE

int MultirateGaussianRadius(float sigma)
{
    const AxisParameters p = ComputeAxis(SanitizeSigma(sigma));
    const int stopD = KernelStop(p.decimate);
    const int stopR = KernelStop(p.lowRate);
    if (p.interpolate < 0.01f)
        return stopD + p.n * stopR;
    return stopD + p.n * (stopR + TableHalfWidth(p.interpolate));
}

int MultirateGaussianRadiusForDouble(double sigma)
{
    return MultirateGaussianRadius(static_cast<float>(sigma));
}

void MultirateGaussianBlurImage(SingleChannelImage<float>& image, const Rect& target, float sigmaX, float sigmaY,
                                int edgeMode, AbortTester& abortTester, ProgressUpdateSink* sink, double from,
                                double to)
{
    if (!(static_cast<double>(sigmaX) >= 0.01 || static_cast<double>(sigmaY) >= 0.01))
        return;
    MultirateGaussianBlur blur;
    blur.Init(sigmaX, sigmaY, target, edgeMode);
    blur.Apply(image, abortTester, sink, from, to);
}

} // namespace didora
