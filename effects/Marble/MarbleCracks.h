#pragma once
// The cracks of the Fractured style: thin, jagged bolts of the branching
// bolt engine laid over the selection, drawn into a float crack map, blurred
// into a soft halo and composited in the vein colour over the bedrock.
//
// A render lays out and draws its cracks once, over the scaled selection
// rectangle grown by kCrackMargin pixels, and turns map and halo into one
// opacity level per pixel (CrackOpacity); every cell then composites its
// part (CompositeCracks). The halo is a recursive Gaussian blur, whose values
// depend on the extent of the image it runs over: blurring each cell's own
// crack map would give cells that disagree where they meet.
//
// Coordinates: crack geometry in full-resolution pixels; maps in render
// pixels (divided by the pixel scale s).

#include "effects/Marble/MarbleParameters.h"
#include "effects/framework/core/AbortTester.h"
#include "image/core/Image.h"
#include "image/core/KWColor.h"
#include "image/core/ProgressUpdateSink.h"
#include "image/core/Rect.h"
#include "image/core/SingleChannelImage.h"

#include <cstdint>
#include <functional>

namespace didora::marble {

/// Pixels the crack map reaches beyond the area composited over.
constexpr int32_t kCrackMargin = 10;
/// The largest crack map (or halo) a render makes, in pixels; a larger one
/// is refused as out of memory (8 bytes a pixel while they are made).
constexpr int64_t kMaxCrackMapPixels = int64_t(1) << 28;

/// What the crack layout derives from a setting.
struct CrackLayout {
    double m = 0.1;         ///< size term of the count: max(15, E) / 300 within 0.1..1
    int32_t count = 0;      ///< n = floor(cov / 400 x 75 / m + 5.5); tiled max(2, n / 4)
    double halfWidth = 0.5; ///< T = th / 100 x 4.5 + 0.5: the widest crack's half width
    double jaggedness = 25; ///< r / 100 x 75 + 25
    double length = 60;     ///< L0 = max(60, 4 E): the shortest crack
    Rect boltRect;          ///< where cracks start and branches may run
};

/// The layout for `s` with feature size E over the full-resolution
/// selection rectangle: without the tile flag the bolt rectangle is that
/// rectangle grown by half its width left and right and half its height top
/// and bottom (rounded up). Coverage is at most 100, so at most 193 cracks.
CrackLayout MakeCrackLayout(const Settings& s, double E, const Rect& selectionRect);

/// Draws the layout's cracks into `map` (BoltRenderer::RenderVariant, pixel
/// scale `scale`; with `tiled` every crack pixel wrapped into `wrapRect`, the
/// selection at render scale). Crack i is two tapered bolts of seed + i that
/// meet at its middle, placed by draws of a generator seeded with `seed`.
/// Progress from `from` to `to` per crack. Throws RenderAbortException when
/// cancelled, std::bad_alloc when memory runs out.
void DrawCracks(const CrackLayout& layout, int32_t seed, bool tiled, const Rect& wrapRect, double scale,
                SingleChannelImage<float>& map, AbortTester& abort, ProgressUpdateSink& progress, double from,
                double to);

/// Runs body(i) for i in [0, count), possibly several at once.
using CrackParallelFor = std::function<void(int count, const std::function<void(int index)>& body)>;

/// The opacity of the vein colour over `map`'s rectangle, into `opacity`
/// (same rectangle): with k = (max(1, 3 / (0.5 T)) - 1) x 0.5 + 1 and h the
/// Gaussian blur (sigma 3 / scale) of k x the map, the level trunc(clamp(c +
/// (1 - c) h, 0, 1) x M) of every map sample c, in single precision (M = 255
/// or 32768). Beyond the map the blur reads zeros; with a non-empty `period`
/// (a seamless tile: the map holds the cracks wrapped into that rectangle,
/// which it covers) it reads the map repeated with that period, so the halo
/// wraps around the tile as its cracks do. `runParts` splits the per-pixel
/// passes into bands of rows. Progress from `from` to `to`. Throws
/// RenderAbortException when cancelled, std::bad_alloc when memory runs out.
template <typename T>
void CrackOpacity(const SingleChannelImage<float>& map, double halfWidth, double scale, const Rect& period,
                  SingleChannelImage<T>& opacity, AbortTester& abort, ProgressUpdateSink& progress, double from,
                  double to, const CrackParallelFor& runParts);

/// The rectangle the halo of CrackOpacity is blurred over: the map's, or
/// with a period that period grown by kCrackMargin and six sigmas of the
/// blur at `scale`.
Rect CrackHaloRect(const Rect& mapRect, double scale, const Rect& period);

/// Composites the vein colour (converted into the cell's colour model) with
/// the opacity levels over every pixel of `cell` inside the opacity image:
/// over the cell's alpha d, w = trunc(d (M - a) / M), alpha a + w and colour
/// trunc((w cell + vein a) / (a + w)) (8-bit weights from the process-wide
/// compositing table); without alpha cell + trunc((vein - cell) a / M).
/// Pixels of level 0 stay as they are. Rows report progress from `from` to
/// `to`; the abort tester is asked at every row.
template <typename T>
void CompositeCracks(Image<T>& cell, const SingleChannelImage<T>& opacity, const KWColor& vein, AbortTester& abort,
                     ProgressUpdateSink& progress, double from, double to);

extern template void CrackOpacity<unsigned char>(const SingleChannelImage<float>&, double, double, const Rect&,
                                                 SingleChannelImage<unsigned char>&, AbortTester&, ProgressUpdateSink&,
                                                 double, double, const CrackParallelFor&);
extern template void CrackOpacity<unsigned short>(const SingleChannelImage<float>&, double, double, const Rect&,
                                                  SingleChannelImage<unsigned short>&, AbortTester&,
                                                  ProgressUpdateSink&, double, double, const CrackParallelFor&);
extern template void CompositeCracks<unsigned char>(Image<unsigned char>&, const SingleChannelImage<unsigned char>&,
                                                    const KWColor&, AbortTester&, ProgressUpdateSink&, double, double);
extern template void CompositeCracks<unsigned short>(Image<unsigned short>&, const SingleChannelImage<unsigned short>&,
                                                     const KWColor&, AbortTester&, ProgressUpdateSink&, double, double);

} // namespace didora::marble
