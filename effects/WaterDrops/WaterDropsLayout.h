#pragma once
// The water map of a Water Drops render: pools cut out of a noise field,
// drops placed at random where the selection and the pools leave room, and
// the drops stamped into the map. Everything here works at full resolution in
// image coordinates, so the layout does not depend on the preview scale or on
// how the render is cut into chunks and cells.
//
// The water map is a single-channel image of the render's sample type T
// (unsigned char, maximum 255, or unsigned short, maximum 32768): 0 is dry,
// the maximum is water.
//
// Threads: every function works on the images it is given; `threads` > 1
// splits the row passes (ParallelFor, or the engines' tiled distance
// transform) with the same results as one thread. Progress is reported on
// the calling thread only. Cancellation throws RenderAbortException, memory
// shortage std::bad_alloc.

#include "effects/framework/core/AbortTester.h"
#include "image/core/ProgressUpdateSink.h"
#include "image/core/RandomGenerator.h"
#include "image/core/Rect.h"
#include "image/core/SingleChannelImage.h"

#include <cstdint>
#include <vector>

namespace didora::waterdrops {

/// One placed drop: its centre in full-resolution pixels and its radius in
/// units of 1/65536 pixel.
struct WaterDrop {
    int32_t x = 0;
    int32_t y = 0;
    int32_t radius = 0;
};

/// Attempts at one radius before the radius shrinks by 10 %.
constexpr int32_t kPlacementAttempts = 500;
/// Placement stops below this radius (pixels) ...
constexpr float kSmallestDropRadius = 2.0f;
/// ... or once the drops cover this share of the target area.
constexpr double kTargetShare = 0.95;

/// The pools: a noise field (cell size `dropSize`, amplitude 1, seed `seed`,
/// quintic fade) read at every pixel (x, y) of `water`; where its value n
/// exceeds w = 1 - 0.0002 coverage clumping the pixel becomes
/// trunc(clamp((n - w) / ((1 - w) 0.1), 0, 1) x max), elsewhere it is left.
/// Coverage or clumping 0: no pools.
template <typename T>
void BuildClumpMap(SingleChannelImage<T>& water, int32_t coverage, int32_t clumping, int32_t seed, float dropSize,
                   AbortTester& abort, int threads);

/// The room left for drops: available = ((max - water) x m) / max per pixel
/// of `available` (integer division), m the full mask there (0 outside it).
/// Returns the selected area S, the sum of m / max over the rectangle, added
/// in row order. Without a mask (`fullMask` null) every pixel of `selected`
/// counts as fully selected (m = max) and no other: S is then its pixel count
/// within `available` (a sum of ones, exact in any order), with no mask image
/// to fill and read.
template <typename T>
double MakeAvailableArea(const SingleChannelImage<T>& water, const SingleChannelImage<T>* fullMask,
                         const Rect& selected, SingleChannelImage<T>& available, AbortTester& abort, int threads);

/// The area the drops are to cover: (coverage % - clumping % x coverage %) x S.
double DropTargetArea(int32_t coverage, int32_t clumping, double selectedArea);

/// Places drops over `available` with `generator` until they cover 95 % of
/// `targetArea` or the radius falls below 2 pixels (nothing when the target
/// is below 1). The radius starts at min(half the smaller side of
/// `effectRect`, half of `dropSize`) and shrinks by 10 % after 500 failed
/// attempts in a row. An attempt draws x, then y, within the available
/// area's rectangle; it fails where the edge distance (whole pixels from the
/// nearest unavailable place, measured once for the starting radius and held
/// in samples of T) is below 1 + r, or closer than 1 + r + q's radius to a
/// drop q placed before. Drops are appended in the order placed. The edge
/// distances are measured over the whole area at once, or only at the
/// pixels attempts ask about where that costs less (the same values).
/// Progress runs from `from` to halfway to `to` while the whole area is
/// measured, then with the area placed.
template <typename T>
void PlaceDrops(const SingleChannelImage<T>& available, const Rect& effectRect, float dropSize,
                RandomGenerator& generator, double targetArea, std::vector<WaterDrop>& drops, AbortTester& abort,
                ProgressUpdateSink* progress, double from, double to, int threads);

/// Draws each drop, in order, into `water`: with L its radius in pixels, the
/// box floor(x - L) .. ceil(x + L) (likewise y) centred at c = ((left + right
/// - 1) / 2, (top + bottom - 1) / 2); every pixel of the box within L of c
/// becomes trunc(clamp(L - distance, 0, 1) x max), overwriting the map (a
/// later drop over an earlier one). `threads` > 1 splits the map into bands
/// of rows, each drawing every drop in order over its rows: the same map.
/// Progress runs from `from` to `to` as the bands end.
template <typename T>
void StampDrops(SingleChannelImage<T>& water, const std::vector<WaterDrop>& drops, AbortTester& abort,
                ProgressUpdateSink* progress, double from, double to, int threads = 1);

extern template void BuildClumpMap<unsigned char>(SingleChannelImage<unsigned char>&, int32_t, int32_t, int32_t, float,
                                                  AbortTester&, int);
extern template void BuildClumpMap<unsigned short>(SingleChannelImage<unsigned short>&, int32_t, int32_t, int32_t,
                                                   float, AbortTester&, int);
extern template double MakeAvailableArea<unsigned char>(const SingleChannelImage<unsigned char>&,
                                                        const SingleChannelImage<unsigned char>*, const Rect&,
                                                        SingleChannelImage<unsigned char>&, AbortTester&, int);
extern template double MakeAvailableArea<unsigned short>(const SingleChannelImage<unsigned short>&,
                                                         const SingleChannelImage<unsigned short>*, const Rect&,
                                                         SingleChannelImage<unsigned short>&, AbortTester&, int);
extern template void PlaceDrops<unsigned char>(const SingleChannelImage<unsigned char>&, const Rect&, float,
                                               RandomGenerator&, double, std::vector<WaterDrop>&, AbortTester&,
                                               ProgressUpdateSink*, double, double, int);
extern template void PlaceDrops<unsigned short>(const SingleChannelImage<unsigned short>&, const Rect&, float,
                                                RandomGenerator&, double, std::vector<WaterDrop>&, AbortTester&,
                                                ProgressUpdateSink*, double, double, int);
extern template void StampDrops<unsigned char>(SingleChannelImage<unsigned char>&, const std::vector<WaterDrop>&,
                                               AbortTester&, ProgressUpdateSink*, double, double, int);
extern template void StampDrops<unsigned short>(SingleChannelImage<unsigned short>&, const std::vector<WaterDrop>&,
                                                AbortTester&, ProgressUpdateSink*, double, double, int);

} // namespace didora::waterdrops
