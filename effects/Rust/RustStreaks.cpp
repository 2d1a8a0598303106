/*
 * Smears a layer down its columns in place, using a float trail per column that picks up each
 * pixel and fades from row to row. Every row takes two passes: the first feeds the untouched
 * pixels into the trail, the second lays the trail of the row above over those pixels and stores
 * them. Columns are split into blocks with buffers of their own, so threads share only the image
 * and write to separate columns of it.
 */
#include "effects/Rust/RustStreaks.h"

#include "effects/framework/core/AbortTester.h"
#include "image/core/ParallelFor.h"
#include "image/core/SampleTraits.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace didora::rust {

namespace {

/// Columns per piece of the parallel smear.
constexpr int32_t kColumnsPerPiece = 32;

/// out = front over back with straight alpha in float, alpha at `a` (colour
/// samples elsewhere): b = (1 - aF) aB, A = aF + b; colours (B b + F aF) / A
/// when A > 0 (else the back's), alpha A. `out` may be `back`.
inline void FloatOver(const float* front, const float* back, float* out, int32_t samples, int32_t a)
{
    const float aF = front[a];
    // Both alphas are read before anything is written and out's alpha is stored last, so out may
    // alias back. With both alphas 0.5, k is 0.25 and A is 0.75; back 100 and front 200 then mix
    // to about 166.7.
    const float k = (1.0f - aF) * back[a];
    const float A = aF + k;
    for (int32_t i = 0; i < samples; ++i) {
        if (i == a)
            continue;
        out[i] = A > 0.0f ? (back[i] * k + front[i] * aF) / A : back[i];
    }
    out[a] = A;
}

} // namespace

template <typename T>
void SmearStreaks(Image<T>& image, double length, AbortTester& abort, int threads)
{
    const PixelFormat& format = image.format;
    const Rect bounds = image.Bounds();
    if (!format.hasAlpha || bounds.IsEmpty())
        return;
    const int32_t n = format.samplesPerPixel;
    const int32_t alpha = format.AlphaIndex();
    constexpr double kMax = SampleTraits<T>::kMax;
    // Truncated to 2 for 8-bit and 327 for 16-bit samples.
    const int32_t threshold = static_cast<int32_t>(kMax * 0.01);
    const double decay = length * length;
    const int32_t width = bounds.Width();
    // Rounded up so that a narrower last block is included: width 70 gives 3 pieces of 32, 32 and
    // 6 columns.
    const int pieces = (width + kColumnsPerPiece - 1) / kColumnsPerPiece;

    ParallelFor(pieces, threads, [&](int piece) {
        const int32_t x0 = bounds.left + piece * kColumnsPerPiece;
        const int32_t x1 = std::min(bounds.right, x0 + kColumnsPerPiece);
        const int32_t columns = x1 - x0;
        std::vector<float> previous(static_cast<size_t>(columns) * n, 0.0f);
        std::vector<float> current(static_cast<size_t>(columns) * n, 0.0f);
        std::vector<int32_t> last(static_cast<size_t>(columns), bounds.top);
        // Holds one pixel, so the layer may have at most eight samples per pixel.
        float s[8];
        for (int32_t y = bounds.top; y < bounds.bottom; ++y) {
            abort.ThrowIfAborted();
            for (int32_t i = 0; i < columns; ++i) {
                const T* p = image.PixelAddress(x0 + i, y);
                for (int32_t j = 0; j < n; ++j)
                    s[j] = static_cast<float>(p[j]);
                s[alpha] = static_cast<float>(p[alpha] / kMax);
                float* c = &current[static_cast<size_t>(i) * n];
                FloatOver(s, c, c, n, alpha);
                // Fainter pixels still colour the trail but do not restart its fading.
                if (p[alpha] > threshold)
                    last[static_cast<size_t>(i)] = y;
                // last never exceeds y, so the distance is at least 1 and even a solid row fades a
                // little. Length 10 gives exp(-1/100), about 0.99, there and exp(-5/100), about
                // 0.95, four rows below. With length 0 the factor is 0 and nothing trails.
                c[alpha] = static_cast<float>(
                    c[alpha] * std::exp(-static_cast<double>(y + 1 - last[static_cast<size_t>(i)]) / decay));
            }
            for (int32_t i = 0; i < columns; ++i) {
                T* p = image.PixelAddress(x0 + i, y);
                for (int32_t j = 0; j < n; ++j)
                    s[j] = static_cast<float>(p[j]);
                s[alpha] = static_cast<float>(p[alpha] / kMax);
                // Uses the trail of the row above, since current already contains this very pixel.
                FloatOver(&previous[static_cast<size_t>(i) * n], s, s, n, alpha);
                for (int32_t j = 0; j < n; ++j)
                    p[j] = static_cast<T>(static_cast<int32_t>(static_cast<double>(s[j]) + 0.5));
                const float a = s[alpha] < 0.0f ? 0.0f : (s[alpha] > 1.0f ? 1.0f : s[alpha]);
                // Replaces the value the loop above stored for alpha, which was rounded from a
                // 0..1 number; it has to come after that loop.
                p[alpha] = static_cast<T>(a * kMax);
            }
            // A copy, not a swap: the next row goes on building from current.
            std::copy(current.begin(), current.end(), previous.begin());
        }
    });
}

template void SmearStreaks<unsigned char>(Image<unsigned char>&, double, AbortTester&, int);
template void SmearStreaks<unsigned short>(Image<unsigned short>&, double, AbortTester&, int);

} // namespace didora::rust
