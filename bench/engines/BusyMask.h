/*
 * Draws a fixed pseudo-random field of soft dots into an 8-bit mask and derives a 16-bit mask from
 * it by rescaling each sample. Both are built on the first call and then shared by reference for
 * the rest of the process, so callers get identical input and only read it.
 */
#pragma once
// The busy 4000 x 3000 mask of the mask-shape benchmarks: 40,000 anti-aliased
// dots of radius 1.5 to 7.5, many of them separate. Tools outside this
// program can rebuild it: a 32-bit LCG (state * 1664525 + 1013904223, seed
// 20240613) draws per dot cx = (s % 64000) / 16, cy = (s % 48000) / 16,
// r = 1.5 + (s % 600) / 100; each pixel within r + 1 takes
// max(old, floor(clamp(r - d + 0.5, 0, 1) * 255 + 0.5)).

#include "image/core/SingleChannelImage.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

namespace didora {
namespace bench {

constexpr int32_t kWidth = 4000;
constexpr int32_t kHeight = 3000;
constexpr int kDots = 40000;

inline const SingleChannelImage<unsigned char>& BusyMask()
{
    static const std::unique_ptr<SingleChannelImage<unsigned char>> mask = [] {
        std::unique_ptr<SingleChannelImage<unsigned char>> m(
            new SingleChannelImage<unsigned char>(Rect(0, 0, kWidth, kHeight)));
        m->Fill(0);
        uint32_t state = 20240613u;
        // Unsigned arithmetic wraps modulo 2^32, which the sequence relies on; each dot takes
        // exactly three draws in the order x, y, radius, so reordering them changes the whole
        // mask.
        auto next = [&state] {
            state = state * 1664525u + 1013904223u;
            return state;
        };
        for (int i = 0; i < kDots; ++i) {
            const double cx = (next() % 64000u) / 16.0;
            const double cy = (next() % 48000u) / 16.0;
            const double r = 1.5 + (next() % 600u) / 100.0;
            // Centres reach 3999.9375 across and 2999.9375 down, so dots can overhang the edges
            // and the box must be clipped before rows are indexed.
            const int x0 = std::max(0, static_cast<int>(std::floor(cx - r - 1.0)));
            const int x1 = std::min(kWidth - 1, static_cast<int>(std::ceil(cx + r + 1.0)));
            const int y0 = std::max(0, static_cast<int>(std::floor(cy - r - 1.0)));
            const int y1 = std::min(kHeight - 1, static_cast<int>(std::ceil(cy + r + 1.0)));
            for (int y = y0; y <= y1; ++y) {
                unsigned char* row = m->SampleAddress(0, y);
                for (int x = x0; x <= x1; ++x) {
                    const double d = std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy));
                    // Coverage falls from 1 to 0 over one pixel centred on the radius: at d = r it
                    // is 0.5, stored as 128.
                    const double c = std::min(1.0, std::max(0.0, r - d + 0.5));
                    const unsigned char v = static_cast<unsigned char>(std::floor(c * 255.0 + 0.5));
                    // Taking the maximum makes overlapping dots independent of drawing order.
                    row[x] = std::max(row[x], v);
                }
            }
        }
        return m;
    }();
    return *mask;
}

inline const SingleChannelImage<unsigned short>& BusyMask16()
{
    static const std::unique_ptr<SingleChannelImage<unsigned short>> mask = [] {
        const SingleChannelImage<unsigned char>& m8 = BusyMask();
        std::unique_ptr<SingleChannelImage<unsigned short>> m(new SingleChannelImage<unsigned short>(m8.Bounds()));
        // Maps 0..255 onto 0..32768 with rounding: 127 becomes 16320 and 128 becomes 16448, so a
        // threshold of 16384 splits the samples as 127.5 does at 8 bits.
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                *m->SampleAddress(x, y) = static_cast<unsigned short>((*m8.SampleAddress(x, y) * 32768 + 127) / 255);
        return m;
    }();
    return *mask;
}

} // namespace bench
} // namespace didora
