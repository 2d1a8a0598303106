#pragma once
// The inner loop of drawing one trail sample into one accumulation row, for
// pixels of four samples (three colour channels and alpha, 16-bit, alpha
// last): the vector form of the loop in MotionTrailTrail.cpp, with the same
// integer operations, so the same bits.
//
// Every pixel i of the run reads its level at the 16.16 column u0 + i x du
// (relative to the level's first column) on the row pair (row0, row1) with
// the row fraction fy; the caller guarantees 0 <= u and (u >> 16) + 1 <
// width for every pixel of the run, and u < 2^31 (no clamping is needed, and
// the right neighbour is the next pixel).

#include <cstdint>

namespace didora::motiontrail {

/// One level's reads along a run of pixels.
struct LevelRun {
    const uint16_t* row0; ///< first pixel of the upper row
    const uint16_t* row1; ///< first pixel of the lower row
    uint32_t fy;          ///< the row fraction, 0..65535
    int32_t u0;           ///< the column of the run's first pixel
    int32_t du;           ///< the step per pixel, >= 0
};

/// True when the processor runs DrawRunRgbaAvx2 and DrawRunRgbaAvx2Words (and
/// tests did not limit the vector width to the baseline).
bool RowKernelHasAvx2();

/// Draws `count` pixels of four samples into `acc` (four samples a pixel):
/// a = level A's bilinear read, b = level B's when `withB`, p = (f (a +
/// trunc((b - a) e / 32768))) >> 15 (or (f a) >> 15), and when p's alpha is
/// above 65 each sample acc += p - (alpha before x p) >> 15.
void DrawRunRgbaAvx2(const LevelRun& a, const LevelRun& b, bool withB, int32_t e, int32_t f, int32_t count,
                     uint16_t* acc);

/// DrawRunRgbaAvx2 with four pixels at a time in the 16-bit lanes of 256-bit
/// vectors, the same bits and the same reads (no pixel reads past its own
/// right neighbour, whatever the step).
void DrawRunRgbaAvx2Words(const LevelRun& a, const LevelRun& b, bool withB, int32_t e, int32_t f, int32_t count,
                          uint16_t* acc);

/// True when the processor runs DrawRunRgbaAvx512 (and tests did not limit
/// the vector width below 512 bits).
bool RowKernelHasAvx512();

/// DrawRunRgbaAvx2 in 512-bit vectors, the same bits: eight pixels at a time
/// in 16-bit lanes where no step is above two columns (eight pixels then read
/// one 16-column window of each row), else four at a time in 32-bit lanes
/// (the pixels left over by DrawRunRgbaAvx2).
void DrawRunRgbaAvx512(const LevelRun& a, const LevelRun& b, bool withB, int32_t e, int32_t f, int32_t count,
                       uint16_t* acc);

/// Calls Kernel::Draw<WithB, FlatA, FlatB>(a, b, e, f, count, acc) with the
/// run's flags as template arguments: level B mixed in (withB), level A's
/// rows flat (a.fy = 0) and level B's (withB and b.fy = 0). For the kernels
/// in 16-bit lanes, where gy = 65536 does not fit a lane.
template <class Kernel>
void DrawWithRowFlags(const LevelRun& a, const LevelRun& b, bool withB, int32_t e, int32_t f, int32_t count,
                      uint16_t* acc)
{
    if (!withB) {
        if (a.fy == 0)
            Kernel::template Draw<false, true, false>(a, b, e, f, count, acc);
        else
            Kernel::template Draw<false, false, false>(a, b, e, f, count, acc);
    } else if (a.fy == 0) {
        if (b.fy == 0)
            Kernel::template Draw<true, true, true>(a, b, e, f, count, acc);
        else
            Kernel::template Draw<true, true, false>(a, b, e, f, count, acc);
    } else {
        if (b.fy == 0)
            Kernel::template Draw<true, false, true>(a, b, e, f, count, acc);
        else
            Kernel::template Draw<true, false, false>(a, b, e, f, count, acc);
    }
}

} // namespace didora::motiontrail
