/*
 * Draws electric arcs that start on the selection's edge and blends them, with their glow, into
 * one cell of the output. Render first obtains a chunk layer from Prepared(): its builder seeds
 * arcs into a bolt, then turns the bolt into coverage. It then composites that coverage into its
 * own cell, using the drawing mask kept in the same layer. InputRect separately reports how far a
 * chunk must grow for the glow's blur.
 */
#include "effects/Electrify/ElectrifyRenderStageTask.h"

#include "effects/framework/parameters/AdaptiveScaleFactor.h"
#include "effects/framework/parameters/EffectValueHelpers.h"
#include "effects/framework/parameters/SizeUnits.h"
#include "engines/BoltBuilder.h"
#include "engines/BoltRenderer.h"
#include "engines/MultirateGaussianBlur.h"
#include "engines/SaturatedRect.h"
#include "engines/SelectionMaskForRect.h"
#include "image/core/RandomGenerator.h"
#include "image/core/Vector2.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace didora::electrify {

namespace {

/// A mask sample of 128 or more is inside, at both depths (on the 16-bit
/// scale a very faint coverage already counts).
constexpr int32_t kInsideThreshold = 128;

/// The largest cell edge: beyond it a cell covers any mask the image core
/// accepts, and grid coordinates stay far from overflowing.
constexpr int64_t kMaxCellEdge = int64_t(1) << 30;

template <typename T>
bool IsInside(const SingleChannelImage<T>& mask, int32_t x, int32_t y)
{
    return mask.GetValue(IntPoint(x, y)) >= kInsideThreshold;
}

/// Appends the edge pixels of `cell` (inside the mask's reach) in scan order.
template <typename T>
void GatherEdgePixels(const SingleChannelImage<T>& mask, const Rect& cell, std::vector<IntPoint>& edges)
{
    // A pixel counts as an edge when its inside state differs from its left or upper neighbour. In
    // a row inside from x = 10 to 12, with equal rows above, this records 10 and 13, so a right
    // edge lies one pixel outside the shape. Scan order matters because the caller picks an entry
    // by random index.
    for (int32_t y = cell.top; y < cell.bottom; ++y) {
        // Starts from the pixel before the cell, so an edge falling exactly on a cell border is
        // still found.
        bool left = IsInside(mask, cell.left - 1, y);
        for (int32_t x = cell.left; x < cell.right; ++x) {
            const bool here = IsInside(mask, x, y);
            if (here != left || here != IsInside(mask, x, y - 1))
                edges.push_back(IntPoint(x, y));
            left = here;
        }
    }
}

// Adds in unsigned arithmetic because signed overflow is undefined; 2147483647 + 1 becomes
// -2147483648.
int32_t WrappingSum(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

int32_t WrappingProduct(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

} // namespace

// Lays a grid of square cells over the mask and starts at most one arc per cell, from a randomly
// chosen edge pixel. The generator is shared by all cells, so the order of cells and draws is part
// of the result: an added, dropped or moved draw changes the arcs that follow.
template <typename T>
void ElectrifyRenderStageTask<T>::SeedArcs(bool radiate, double spacing, double halfThickness, double arcLength,
                                           int32_t seed, const SingleChannelImage<T>& mask, BoltParameters& bolt,
                                           AbortTester& abort, ProgressUpdateSink& progress, double from, double to)
{
    RandomGenerator random(seed);

    const double edge = std::ceil(spacing);
    // Rounded up to whole pixels, so 7.2 gives 8. NaN fails the first comparison and ends as 1,
    // which keeps the divisions below valid.
    const int64_t c =
        edge >= 1.0 ? (edge < static_cast<double>(kMaxCellEdge) ? static_cast<int64_t>(edge) : kMaxCellEdge) : 1;
    const Rect& m = mask.Bounds();
    // Integer division truncates toward zero, also for negative coordinates.
    const int64_t gridLeft = m.left / c;
    const int64_t gridTop = m.top / c;
    // The extra cell makes the bound exclusive and covers edges just past the mask: with right =
    // 100 and c = 25 the last cell is 4, clipped to the single column x = 100.
    const int64_t gridRight = m.right / c + 1;
    const int64_t gridBottom = m.bottom / c + 1;

    // Edge pixels lie inside the mask's rectangle or one pixel to its right or
    // below it; everywhere else a pixel and its two neighbours read the
    // outside value alike.
    const int64_t reachLeft = m.left;
    const int64_t reachTop = m.top;
    const int64_t reachRight = static_cast<int64_t>(m.right) + 1;
    const int64_t reachBottom = static_cast<int64_t>(m.bottom) + 1;

    // The centre in pixel indices: left 0 and right 101 give 50. Widening to double before
    // subtracting avoids integer overflow.
    const double cx = m.left + (static_cast<double>(m.right) - m.left - 1) * 0.5;
    const double cy = m.top + (static_cast<double>(m.bottom) - m.top - 1) * 0.5;
    const int32_t maskWidth = m.Width();

    std::vector<IntPoint> edges;
    for (int64_t i = gridTop; i < gridBottom; ++i) {
        abort.ThrowIfAborted();
        progress.SetProgress(from + (to - from) * static_cast<double>(i - gridTop) /
                                        static_cast<double>(gridBottom - gridTop));
        for (int64_t j = gridLeft; j < gridRight; ++j) {
            const int64_t left = std::max(j * c, reachLeft);
            const int64_t top = std::max(i * c, reachTop);
            const int64_t right = std::min((j + 1) * c, reachRight);
            const int64_t bottom = std::min((i + 1) * c, reachBottom);
            if (left >= right || top >= bottom)
                continue;
            // At most one entry per pixel of the clipped cell; the list grows
            // only as far as the edge pixels found.
            const int64_t capacity = (right - left) * (bottom - top);
            edges.clear();
            edges.reserve(static_cast<size_t>(std::min<int64_t>(capacity, 4096)));
            GatherEdgePixels(mask,
                             Rect(static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right),
                                  static_cast<int32_t>(bottom)),
                             edges);
            if (edges.empty())
                continue;

            const size_t k = std::min<size_t>(edges.size(), std::numeric_limits<int32_t>::max());
            const IntPoint p = edges[static_cast<size_t>(random.NextInt(static_cast<int32_t>(k)))];
            const int32_t v = p.x;
            const int32_t w = p.y;

            // Central differences point toward rising mask values, that is, into the selection, so
            // the negated gradient points outward. On a left edge with 0 before and 255 after, gx
            // is 255 and the normal is (-1, 0).
            const double gx =
                static_cast<double>(mask.GetValue(IntPoint(v + 1, w))) - mask.GetValue(IntPoint(v - 1, w));
            const double gy =
                static_cast<double>(mask.GetValue(IntPoint(v, w + 1))) - mask.GetValue(IntPoint(v, w - 1));
            const double g = std::sqrt(gx * gx + gy * gy);
            // Equal neighbours on both axes, as around an isolated pixel, give no gradient; the
            // fixed leftward normal avoids dividing by zero.
            const Vector2<double> normal = g < 1e-10 ? Vector2<double>(-1.0, 0.0) : Vector2<double>(-gx / g, -gy / g);

            Vector2<double> direction = normal;
            if (radiate) {
                Vector2<double> d(v - cx, w - cy);
                Normalize(d);
                // A ray from the centre is used only if it leaves the shape here, less than 90
                // degrees from the normal; edges facing the centre, such as the far side of a
                // hole, start no arc. The negated test also rejects NaN. A rejected seed has used
                // one random draw, not two.
                if (!(normal.x * d.x + normal.y * d.y > 0.0))
                    continue;
                direction = d;
            }

            // One factor scales both thickness and length, so longer arcs are also thicker: at
            // 1.3, a length of 100 becomes 130 and a half thickness of 2 becomes 2.6.
            const double f = random.NextDoubleInRange(0.7, 1.3);
            // Gives each start pixel its own seed by row-major position: seed 7, v = 3, w = 2 and
            // width 100 give 210.
            const int32_t arcSeed = WrappingSum(WrappingSum(seed, v), WrappingProduct(w, maskWidth));
            BoltBuilder::Subdivide(bolt, BoltPoint(v - 0.5, w - 0.5, halfThickness * f, false),
                                   DoublePoint(direction.x, direction.y), arcLength * f, arcSeed, 0);
        }
    }
}

template <typename T>
Rect ElectrifyRenderStageTask<T>::InputRect(const Rect& chunk, const Rect& scaledSelectionRect,
                                            const RenderContext<T>* context)
{
    (void)scaledSelectionRect;
    // Without parameters no blur width can be computed, so the chunk is returned ungrown.
    if (!context || !context->parameters)
        return chunk;
    const Settings s = Settings::Read(*context->parameters);
    return InflatedSaturated(chunk, MultirateGaussianRadiusForDouble(GlowSigma(s, context->referenceRect)));
}

template <typename T>
void ElectrifyRenderStageTask<T>::Render(const Settings& settings)
{
    const RenderContext<T>& context = this->Context();
    // Without a selection every pixel of the layer is hidden by the fully
    // selected drawing mask: the cell keeps the source the driver copied.
    if (!context.fullMask || !context.scaledMask || !context.output)
        return;
    AbortTester& abort = this->Abort();
    ProgressUpdateSink& sink = this->Progress();
    const double s = this->PixelScale();

    const std::shared_ptr<const ChunkLayer<T>> layer = this->Prepared().Get([&](const auto& parallelFor) {
        auto prepared = std::make_shared<ChunkLayer<T>>(context.output->Bounds());
        const Rect sourceBounds = context.source ? context.source->Bounds() : context.output->Bounds();
        prepared->drawingMask = SelectionMaskForDepth(context.scaledMask, sourceBounds);
        // Seeding works on the full mask with lengths taken at scale 1; the pixel scale enters
        // only in RenderCoverage, so it does not alter which arcs are seeded.
        const auto seedingMask = SelectionMaskForDepth(context.fullMask, context.referenceRect);

        BoltParameters bolt(context.filterRect, settings.branching, settings.branchSpread, settings.jaggedness, 3.0);
        sink.SetProgress(0.05);

        const Rect& reference = context.referenceRect;
        const double spacing =
            MultiModeValueToPixels(reference, 1.0f, AdaptiveScaleFactor(kArcSpacing), settings.spacing);
        const double length = ArcLength(settings, reference, 1.0f);
        const double thickness = ArcThickness(settings, reference);
        SeedArcs(settings.radiate, std::max(1.0, spacing), 0.5 * thickness, length, settings.seed, *seedingMask, bolt,
                 abort, sink, 0.05, 0.4);

        BoltRenderer::RenderCoverage<T>(bolt, prepared->coverage, context.scaledFilterRect, s,
                                        settings.glowOpacity * 0.01, GlowSigma(settings, reference), 1.0, 1.0,
                                        thickness, true, *prepared->drawingMask, abort, sink, 0.4, 0.6, 0.8,
                                        parallelFor);
        return std::shared_ptr<const ChunkLayer<T>>(std::move(prepared));
    });

    BoltRenderer::CompositeCoverage<T>(layer->coverage, this->Cell(), settings.inner, settings.outer, true,
                                       *layer->drawingMask, abort, sink, 0.8, 1.0);
}

// The template bodies live in this source file, so another sample type needs its own instantiation
// here to link.
template class ElectrifyRenderStageTask<unsigned char>;
template class ElectrifyRenderStageTask<unsigned short>;

} // namespace didora::electrify
