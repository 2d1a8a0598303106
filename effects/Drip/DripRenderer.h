#pragma once
// The drip pass of Drip: the glow around the melted selection, the
// downward-facing edge regions, the seeded placement of the drips along them
// and the drawing of each drip into the work image (RenderDrip).
//
// T is unsigned char (samples 0..255) or unsigned short (0..32768).
// Coordinates are render pixels. Parts of the work run on the engines'
// helper threads (ParallelFor), with the same pixels on any number of them;
// cancellation throws RenderAbortException (the abort tester is asked before
// every wave of drips and inside the engines), lack of memory std::bad_alloc.

#include "effects/Drip/DripRenderState.h"
#include "effects/framework/core/AbortTester.h"
#include "engines/LightSource.h"
#include "engines/MaskRegions.h"
#include "engines/NoiseField.h"
#include "image/core/Image.h"
#include "image/core/Pixel.h"
#include "image/core/ProgressUpdateSink.h"
#include "image/core/SingleChannelImage.h"

#include <vector>

namespace didora::drip {

/// The light of the drips, read once per render from the setting: the light
/// source for the work image's format, the highlight (the light's colour,
/// alpha 1) and the shadow colour (alpha 1), samples 0..1.
struct DripShading {
    DripShading(const Settings& settings, const PixelFormat& workFormat);

    LightSource<double> light;
    Pixel<double> highlight;
    Pixel<double> shadow;
    double strength = 0.0;  ///< shadow strength x 0.01
};

/// Runs the drip pass over `d` (after the melt, or straight after the set-up
/// when not melting) unless the drip length is 0 or the setting draws no
/// drips: the glow image, the drip noise, the edge regions of the working
/// mask (lowest first), the seeded drip layout and RenderDrip for every drip
/// whose start lies on an opaque part of the work image. Without an edge
/// region sets d.draws = false (the cells keep the source). Progress 0..1.
template <typename T>
void DripPass(DripPrepared<T>& d, AbortTester& abort, ProgressUpdateSink& sink);

/// One drip of the seeded layout.
struct DripPlacement {
    int32_t region = 0;  ///< the edge region it hangs from
    int32_t first = 0;   ///< its slice of the region: columns first..last
    int32_t last = 0;
    double radius = 0.0; ///< half its width
    double length = 0.0;
    IntPoint start;      ///< axis column and start row, half a width above the edge
};

/// The root rows of a drip of radius `a` on region `region` starting at
/// `start`: per column start.x - ceil(a) + c (c < 2 ceil(a)) of its span,
/// H[c] is the row just above the lowest row at or above the region's edge
/// where the working mask reaches 0.8 x maximum (or just above
/// start.y - a where the selection is fainter). Returns the top of the drip's
/// rectangle: the highest root row less ceil(a).
template <typename T>
int32_t DripRootRows(const SingleChannelImage<T>& workingMask, const MaskRegions& regions, int region, double a,
                     const IntPoint& start, std::vector<int32_t>& H);

/// RenderDrip's rectangle for `drip` grown by 1: every pixel it reads of the
/// glow.
template <typename T>
Rect DripReadRect(const SingleChannelImage<T>& workingMask, const MaskRegions& regions, const DripPlacement& drip);

/// Every pixel of the work image RenderDrip may read or write for `drip`,
/// its start included, grown by 1: the drip's rectangle, the rows down to one
/// below its lowest root row (its bilinear reads) and the column to its right.
template <typename T>
Rect DripWorkRect(const SingleChannelImage<T>& workingMask, const MaskRegions& regions, const DripPlacement& drip);

/// The drips (indices into `drips`) in waves: every drip lies in a later wave
/// than each earlier drip whose work rectangle (within `bounds`) meets its
/// own, so drips of one wave share no pixel and drawing the waves in turn,
/// each wave's drips at once, gives the picture of drawing them one by one.
template <typename T>
std::vector<std::vector<int32_t>> DripWaves(const SingleChannelImage<T>& workingMask, const MaskRegions& regions,
                                            const std::vector<DripPlacement>& drips, const Rect& bounds);

/// Whether a setting hangs a single drip from the widest region only:
/// density 0, or ceil(density / 60 x total / min(widest, G)) == 1, with the
/// regions' total and widest widths and G the widest drip (twice the drip
/// width).
bool OneDripMode(int32_t density, double totalWidth, double widestWidth, double G);

/// The seeded layout of the drips along `regions` (in their order): in
/// one-drip mode one drip of width at most min(widest, G) on the widest
/// region; otherwise a region narrower than G gets one drip (at most its
/// width) with probability density x 0.009 + 0.1 (at most 1) and a wider one
/// ceil(width / G x 1.6 x that probability) drips at most G wide, each in its
/// own jittered slice. Drips narrower than 0.15 G are left out. The random
/// draws follow the region order and do not depend on the picture, so every
/// part of a render lays out the same drips. `length` is the longest drip.
std::vector<DripPlacement> LayOutDrips(const MaskRegions& regions, int32_t density, int32_t seed, double G,
                                       double length);

/// The drip's left and right edge in one row of heights h[0..n), h[i]
/// belonging to column left + i: scanning from the left with 0 before the
/// row, xl is the linear zero crossing into the first positive height and xr
/// the crossing out of it into the next height <= 0. A row that is still
/// positive at its end gets xr = left + n (the column after the row, as a
/// row positive at its start gets xl = left - 1); a row never positive keeps
/// (0, 0).
void DripRowCrossings(const double* h, int32_t n, int32_t left, double& xl, double& xr);

/// Draws one drip of radius `a` and length `length` hanging from region
/// `region` of `regions`, its axis on column start.x, its start row start.y
/// (half a drip width above the edge), composited into `work` over what is
/// there (the work image has alpha). The outline, the relief and the band fade follow the drip's whole
/// rectangle; only drawing is clipped to the work image. Returns -1 when the
/// drip's rectangle misses the work image (nothing drawn), else 0. The
/// profile's rows and the drip's columns are made in bands on up to
/// `threads` threads (0: AvailableThreads()), with the same pixels on any
/// number of them.
template <typename T>
int RenderDrip(Image<T>& work, const SingleChannelImage<T>& workingMask, const SingleChannelImage<float>& glow,
               const NoiseField<double>& noise, const Settings& settings, const DripShading& shading, double a,
               double length, const IntPoint& start, int region, const MaskRegions& regions, int threads = 0);

} // namespace didora::drip
