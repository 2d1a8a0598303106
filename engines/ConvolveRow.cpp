#include "engines/ConvolveRow.h"

#include <algorithm>
#include <cstring>

namespace didora {

namespace {

// Four output samples in one value; on the baseline processor the compiler
// splits it into two vector registers. aligned(8) lets it load from any
// double of the row.
typedef double Double4 __attribute__((vector_size(32), aligned(8)));

/// One output sample with every tap checked against the row's ends: the
/// terms in the order of the inner loop, a missing neighbour adding 0.
inline double EdgeSample(int x, int count, int taps, const double* kernel, const double* in)
{
    double acc = kernel[0] * in[x];
    for (int m = 1; m < taps; ++m) {
        const bool right = x + m < count;
        const bool left = x - m >= 0;
        if (!right && !left)
            break; // every further tap lies outside the row on both sides
        const double pair = (right ? in[x + m] : 0.0) + (left ? in[x - m] : 0.0);
        acc += kernel[m] * pair;
    }
    return acc;
}

} // namespace

int ConvolveRow(int count, int taps, const double* kernel, const double* in, double* out)
{
    if (count <= 0)
        return 0;
    if (taps < 1 || !kernel || !in) {
        if (out)
            std::fill(out, out + count, 0.0);
        return -1;
    }
    if (!out)
        return -1;

    // Inner positions: every tap of both sides lies inside the row.
    const int innerBegin = taps - 1;
    const int innerEnd = count - taps + 1; // exclusive
    if (innerEnd <= innerBegin) {
        for (int x = 0; x < count; ++x)
            out[x] = EdgeSample(x, count, taps, kernel, in);
        return 0;
    }

    for (int x = 0; x < innerBegin; ++x)
        out[x] = EdgeSample(x, count, taps, kernel, in);

    int x = innerBegin;
    for (; x + 4 <= innerEnd; x += 4) {
        const Double4 k0 = {kernel[0], kernel[0], kernel[0], kernel[0]};
        Double4 acc;
        std::memcpy(&acc, in + x, sizeof acc);
        acc *= k0;
        for (int m = 1; m < taps; ++m) {
            const double w = kernel[m];
            const Double4 km = {w, w, w, w};
            Double4 right;
            Double4 left;
            std::memcpy(&right, in + x + m, sizeof right);
            std::memcpy(&left, in + x - m, sizeof left);
            acc += km * (right + left);
        }
        std::memcpy(out + x, &acc, sizeof acc);
    }
    for (; x < innerEnd; ++x) {
        double acc = kernel[0] * in[x];
        for (int m = 1; m < taps; ++m)
            acc += kernel[m] * (in[x + m] + in[x - m]);
        out[x] = acc;
    }

    for (int y = std::max(innerEnd, innerBegin); y < count; ++y)
        out[y] = EdgeSample(y, count, taps, kernel, in);
    return 0;
}

} // namespace didora
