/*
 * Works out which pixels drawing a chunk depends on, and fills the per-pixel noise that warps and
 * roughens the scales. DrawingReach gives the margin, DrawingInputRect applies it to one chunk,
 * and LayoutRect applies it to the whole render area, so the layout spans the margins of the
 * chunks inside that area, as far as the frame allows. MakeLayout then evaluates four noise fields
 * over its rectangle in parallel strips of rows, and hands the result out as const.
 */
#include "effects/ReptileSkin/ReptileSkinLayout.h"

#include "effects/framework/core/AbortTester.h"
#include "engines/FractalFields.h"
#include "engines/NoiseField.h"
#include "image/core/Numeric.h"
#include "image/core/ProgressUpdateSink.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <new>
#include <thread>

namespace didora::reptileskin {

namespace {

/// Rows per piece of the parallel fill.
constexpr int32_t kRowsPerPiece = 16;

/// ceil(v) as a whole number of pixels, saturated and at least 0.
int32_t WholePixels(double v)
{
    return std::max(0, SaturatingToInt(std::ceil(v)));
}

} // namespace

ReptileSkinLayout::ReptileSkinLayout(const Rect& area, const Settings& settings, const ReptileScaleGrid& grid)
    : m_bounds(area), m_stamp(settings, grid)
{
    // Widened before multiplying: 50000 x 50000 is 2.5e9, more than 32 bits hold.
    const int64_t count = static_cast<int64_t>(area.Width()) * area.Height();
    if (area.IsEmpty() || count <= 0)
        m_bounds = Rect();
    // An empty area still gets one sample, but its empty bounds make At answer with the zero
    // sample.
    m_samples = MakeLargeArray<LayoutSample>(static_cast<size_t>(std::max<int64_t>(count, 1)));
}

IntPoint DrawingReach(const Settings& settings, const Rect& referenceRect, double pixelScale)
{
    const double s = ScaleSpacingPixels(settings, referenceRect, 1.0);
    // With s = 20 and an aspect ratio of 1.5 this gives 121 across and 81 down. It is the least
    // reach, and stands alone when the grid is unusable.
    IntPoint reach(WholePixels(4.0 * s * settings.aspectRatio) + 1, WholePixels(4.0 * s) + 1);

    // A scale covers only offsets within its coverage reach of its lattice
    // point, warped by at most the warp's amplitude: two pixels covered by
    // one scale lie at most twice that (turned into image axes, plus the
    // rounding of the centre) apart.
    ReptileScaleGrid grid = ReptileScaleGrid::FromSettings(settings, referenceRect, pixelScale);
    grid.FitToRect(settings, pixelScale, false, Rect());
    if (!grid.IsUsable())
        return reach;
    const DoublePoint cover = grid.CoverageReach();
    // Has to match the warp amplitude in MakeLayout: distortion 70 with a cell size of 20 gives
    // 21, plus 1 for rounding. A larger amplitude there alone would let scales reach past the
    // margin.
    const double warp = settings.distortion / 100.0 * 1.5 * grid.cellSize + 1.0;
    const double theta = settings.orientation * 0.017453292;
    const double c = std::fabs(std::cos(theta));
    const double n = std::fabs(std::sin(theta));
    const double hx = cover.x + warp;
    const double hy = cover.y + warp;
    // Half extents of the box around the turned rectangle; at 90 degrees hx and hy trade places.
    // Absolute sine and cosine keep both terms adding up at any angle.
    const double ex = c * hx + n * hy + 1.0;
    const double ey = n * hx + c * hy + 1.0;
    reach.x = std::max(reach.x, WholePixels(2.0 * ex) + 1);
    reach.y = std::max(reach.y, WholePixels(2.0 * ey) + 1);
    return reach;
}

Rect DrawingInputRect(const Rect& chunk, const Rect& scaledSelectionRect, const Settings& settings,
                      const Rect& referenceRect, double pixelScale)
{
    // The chunk plays no part here, so every chunk of a seamless tile gets the same input.
    if (settings.seamless)
        return scaledSelectionRect;
    const IntPoint reach = DrawingReach(settings, referenceRect, pixelScale);
    return chunk.InflatedXY(reach.x, reach.y);
}

Rect LayoutRect(const Settings& settings, const Rect& scaledSelectionRect, const Rect& referenceRect, double pixelScale,
                const Rect& frame)
{
    Rect area = DrawingInputRect(ExpandForWholeScales(scaledSelectionRect, settings, referenceRect),
                                 scaledSelectionRect, settings, referenceRect, pixelScale);
    area = Rect::Intersection(area, frame);
    // The one-pixel border is added after clipping, so it may lie outside the frame. An empty area
    // stays empty instead of growing into a sliver.
    return area.IsEmpty() ? Rect() : area.Inflated(1);
}

std::shared_ptr<const ReptileSkinLayout>
MakeLayout(const Settings& settings, const ReptileScaleGrid& grid, const Rect& area, double pixelScale,
           const IntPoint& tileSize, AbortTester& abort, ProgressUpdateSink& progress,
           const std::function<void(int, const std::function<void(int)>&)>& parallelFor)
{
    auto layout = std::make_shared<ReptileSkinLayout>(area, settings, grid);
    const Rect& bounds = layout->Bounds();
    if (bounds.IsEmpty())
        return layout;

    const double H = settings.surfaceHeight;
    const double G = settings.roughness;
    const double D = settings.distortion;
    const double E = settings.edgeBumps;
    const double full = grid.fullCellSize;
    const double cell = grid.cellSize;
    const int32_t seed = settings.seed;
    const bool tiled = settings.seamless;
    // In all four fields the noise cell follows the full-resolution spacing and the amplitude
    // follows the render-scale spacing.
    const NoiseField<double> warp(DoublePoint(10.0 * full, 10.0 * full), D / 100.0 * 1.5 * cell, seed, pixelScale,
                                  tiled, tileSize, true);
    // Roughness 80 shrinks the noise cell to 0.6 of the full spacing, so rougher skin also has
    // finer grain.
    const double roughSize = (1.0 - 0.5 * G / 100.0) * full;
    const FBMField<double> rough(DoublePoint(roughSize, roughSize), H / 5.0 * (G / 100.0) * cell / 30.0, seed, 0.5,
                                 pixelScale, tiled, tileSize, false);
    const NoiseField<double> swell(DoublePoint(8.0 * full, 8.0 * full), H / 5.0 * (D / 100.0) * cell / 20.0, seed,
                                   pixelScale, tiled, tileSize, true);
    const NoiseField<double> bumps(DoublePoint(0.1 * full, 0.1 * full), H * cell * (E / 100.0 * 0.25) / 20.0, seed,
                                   pixelScale, tiled, tileSize, false);

    const int32_t rows = bounds.Height();
    // Rounds up: 33 rows make 3 pieces, the last holding a single row.
    const int pieces = (rows + kRowsPerPiece - 1) / kRowsPerPiece;
    const std::thread::id maker = std::this_thread::get_id();
    std::atomic<int> piecesDone(0);
    // The body captures locals by reference, so parallelFor must not return before the last piece
    // is done. Pieces write separate rows and need no lock.
    parallelFor(pieces, [&](int piece) {
        const int32_t top = bounds.top + piece * kRowsPerPiece;
        const int32_t bottom = std::min(bounds.bottom, top + kRowsPerPiece);
        for (int32_t y = top; y < bottom; ++y) {
            abort.ThrowIfAborted();
            LayoutSample* out = layout->Row(y);
            for (int32_t x = bounds.left; x < bounds.right; ++x, ++out) {
                const DoublePoint point(x, y);
                out->roughness = static_cast<float>(rough.ValueAtPoint(point) + swell.ValueAtPoint(point));
                const std::pair<double, double> offset = SampleFieldPairAtPixel(warp, IntPoint(x, y));
                out->warpX = static_cast<float>(offset.first);
                out->warpY = static_cast<float>(offset.second);
                out->edgeBump = static_cast<float>(bumps.ValueAtPoint(point));
            }
        }
        // Counts pieces from every thread, though only the calling thread reports, so its figure
        // includes the helpers' work.
        const int done = ++piecesDone;
        if (std::this_thread::get_id() == maker)
            progress.SetProgress(static_cast<double>(done) / pieces);
    });
    // A helper may finish the last piece, which reports nothing, so completion is set here.
    progress.SetProgress(1.0);
    return layout;
}

} // namespace didora::reptileskin
