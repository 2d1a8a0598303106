// The coat patterns that put spots on a scatter of points: Cheetah, Leopard
// and Giraffe.

#include "effects/AnimalFur/AnimalFurPatternFrame.h"
#include "effects/AnimalFur/AnimalFurRenderStageTask.h"
#include "effects/AnimalFur/ArcLengthIndex.h"

#include "image/core/Numeric.h"
#include "image/core/RandomGenerator.h"
#include "image/core/SampleTraits.h"

#include <cmath>
#include <vector>

namespace didora::animalfur {

// Draws three spotted coats into a pattern layer, each starting from a scatter of points that
// AnimalFurScatterFrame prepares. Begin covers the progress range up to frame.mid and the loop
// over the points covers the rest, checking for an abort at every point. Cheetah fills one
// perturbed disc per point, Giraffe one displaced cell, and Leopard a cell with a ring of small
// discs over it. Lengths come in two scales, full-resolution pixels and drawn pixels, with s
// full-resolution pixels to one drawn pixel, so a length has to be converted before the two are
// mixed.
template <typename T>
void AnimalFurRenderStageTask<T>::RenderCheetahPattern(const Context& context, const Settings& settings,
                                                       const Image<T>& source, Image<T>& pattern, double from,
                                                       double to)
{
    AbortTester& abort = TaskAbortTester(context);
    ProgressUpdateSink& sink = Sink();
    const double s = TaskPixelScale(context);
    const bool tileable = settings.seamless;
    AnimalFurScatterFrame<T> frame;
    // Begin must succeed before spacing, spot, mid or points are read. The source image supplies
    // only its pixel format here. Cheetah passes s because its points serve directly as disc
    // centres in the layer; the other two patterns pass 1.0 and hand s to BuildCell instead.
    if (!frame.Begin(context, settings, source.format, pattern, abort, sink, from, to, context.selectionRect, tileable,
                     false, s))
        return;

    // The spot radius follows the requested spacing D, also where a tiling
    // scatter had to place its points closer.
    const double d = frame.spacing;
    double dOut = AnimalFurPatternSpacing(settings, context.referenceRect, s);
    // The exact comparison works because an untouched d comes from the same formula at scale 1.0.
    // A raised d has to be carried over to the drawn scale by hand, or the discs would stay too
    // small for their points.
    if (d != AnimalFurPatternSpacing(settings, context.referenceRect, 1.0))
        dOut = d / s; // raised to the smallest spacing for the area
    const int32_t z = settings.spotSize;
    // With z = 50 the factor is 0.1 + 0.2 = 0.3, so dOut = 20 gives a radius of 6, and d = 40 at s
    // = 2 gives a fullRadius of 12.
    const double radius = dOut * (0.1 + 0.004 * z);
    const double fullRadius = d * (0.1 + 0.004 * z);

    Drawer drawer(&pattern, frame.spot, tileable);
    // The perturber gets the radii without the edge growth; only the disc that is filled is
    // enlarged.
    Perturber perturber(context, settings, d, radius, fullRadius);
    const double drawnRadius = radius + AnimalFurEdgeGrowth(s);
    const Rect bounds = pattern.Bounds();
    const std::vector<DoublePoint>& points = frame.points;
    for (size_t i = 0; i < points.size(); ++i) {
        abort.ThrowIfAborted();
        sink.SetProgress(AnimalFurPointProgress(frame.mid, to, i, points.size()));
        drawer.FillPerturbedDisc(bounds, points[i], drawnRadius, perturber, kAnimalFurEdgeSoftness, tileable,
                                 context.scaledSelectionRect);
    }
}

// Each rosette is a filled cell in a blended colour, with spots strung along a second, smaller
// outline of the same cell. One random generator runs through the whole loop, so the order of the
// points and the number of draws per point decide how every later rosette looks.
template <typename T>
void AnimalFurRenderStageTask<T>::RenderLeopardPattern(const Context& context, const Settings& settings,
                                                       const Image<T>& source, Image<T>& pattern, double from,
                                                       double to)
{
    constexpr double kMax = SampleTraits<T>::kMax;
    AbortTester& abort = TaskAbortTester(context);
    ProgressUpdateSink& sink = Sink();
    const double s = TaskPixelScale(context);
    const bool tileable = settings.seamless;
    AnimalFurScatterFrame<T> frame;
    if (!frame.Begin(context, settings, source.format, pattern, abort, sink, from, to, context.selectionRect, tileable,
                     false, 1.0))
        return;

    const double dp = frame.scatter->Spacing();
    const int32_t z = settings.spotSize;
    const int32_t v = settings.patternVariation;
    // A larger gap means a smaller cell: z = 0 gives 0.49 dp and z = 100 gives 0.1 dp. The ring is
    // inset by a further 0.075 dp, half a spot's radius. With dp = 100, z = 50 and s = 2, cellGap
    // is 29.5, ringGap 37 and spotRadius 7.5, the last already in drawn pixels.
    const double cellGap = (0.49 - 0.0039 * z) * dp;
    const double ringGap = cellGap + 0.075 * dp;
    const double spotRadius = 0.15 * dp / s;
    // The cells and spots as drawn: grown by the edge growth (a cell's gap
    // is in full-resolution pixels); the ring the spots sit on stays.
    const double growth = AnimalFurEdgeGrowth(s);
    const double drawnCellGap = cellGap - growth * s;
    const double drawnSpotRadius = spotRadius + growth;

    // Rosette centre: spot + 0.7 (base - spot), rounded half up.
    Pixel<T> centre(frame.spot);
    {
        const T* sp = frame.spot.ColorSamples();
        const T* bp = frame.base.ColorSamples();
        T* cp = centre.ColorSamples();
        // The 0.5 together with the truncating cast does the rounding: spot 40 and base 200 give
        // 40.5 + 112 = 152.5, stored as 152. Samples outside the colour channels keep the spot's
        // values.
        for (int32_t i = 0; i < centre.format.colorChannels; ++i)
            cp[i] = static_cast<T>(ClampDouble(sp[i] + 0.5 + 0.7 * (static_cast<double>(bp[i]) - sp[i]), 0.0, kMax));
    }

    Drawer spotDrawer(&pattern, frame.spot, tileable);
    Drawer centreDrawer(&pattern, centre, tileable);
    // Both perturbers are sized from dp and the ungrown gap, so the edge growth does not alter
    // their settings. At v = 0 the cell's last argument is 0, while the spots keep 0.2.
    LeopardPerturber cellPerturber(context, settings, 3.0 * (0.5 * dp - cellGap), 0.003 * v);
    LeopardPerturber spotPerturber(context, settings, 0.225 * dp, 0.2 + 0.004 * v);
    RandomGenerator random(AnimalFurSeed(settings, 0));

    const Rect bounds = pattern.Bounds();
    const Rect& wrapRect = context.scaledSelectionRect;
    PolygonEdgeList cell;
    PolygonEdgeList ring;
    ArcLengthIndex index;
    const std::vector<DoublePoint>& points = frame.points;
    for (size_t i = 0; i < points.size(); ++i) {
        abort.ThrowIfAborted();
        sink.SetProgress(AnimalFurPointProgress(frame.mid, to, i, points.size()));
        cell.clear();
        ring.clear();
        frame.scatter->BuildCell(points[i], drawnCellGap, cell, s);
        frame.scatter->BuildCell(points[i], ringGap, ring, s);
        // The centre is filled before its spots so that they lie on top of it.
        centreDrawer.FillPerturbedPolygon(bounds, cell, cellPerturber, kAnimalFurEdgeSoftness, tileable, wrapRect);

        index.Build(ring);
        const double length = index.Total();
        // Twice the number of spot diameters that fit the ring, so neighbours sit about one radius
        // apart and overlap. A length of 100 with radius 7.5 gives floor(6.67 + 0.5) = 7, hence 14
        // spots. A ring shorter than one radius gets none.
        double spots = 0.0;
        if (spotRadius > 0.0 && std::isfinite(length) && length > 0.0)
            spots = 2.0 * std::floor(length / (2.0 * spotRadius) + 0.5);
        // The generator draws these two values for every point, even without spots.
        const double steps = std::floor(spots * (1.0 + random.NextDoubleInRange(0.0, 0.005 * v)) + 0.5);
        // The ring is divided into at least as many steps as there are spots, and the surplus
        // leaves an opening. With 14 spots, v = 100 and a draw of 0.3, 18.2 rounds to 18 steps, so
        // the spots span 14/18 of the ring. Without spots u is infinite, but the loop below does
        // not run.
        const double u = 1.0 / steps;
        double y = random.NextDouble();
        // The cap bounds the loop and keeps the cast in range; u still follows the uncapped count.
        const int64_t m = static_cast<int64_t>(std::min(spots, 1e6));
        for (int64_t j = 0; j < m; ++j) {
            abort.ThrowIfAborted();
            // Each spot is jittered within its own step, which keeps the spots in order. As y
            // starts at a random fraction, t can exceed length and reaches PointAt unreduced.
            const double t = (y + random.NextDoubleInRange(0.0, u)) * length;
            const DoublePoint c = index.PointAt(t);
            spotDrawer.FillPerturbedDisc(bounds, c, drawnSpotRadius, spotPerturber, kAnimalFurEdgeSoftness, tileable,
                                         wrapRect);
            y += u;
        }
    }
}

// Fills one displaced cell per point in the spot colour, leaving the gaps between cells as the
// lines of the coat. It draws no random numbers of its own.
template <typename T>
void AnimalFurRenderStageTask<T>::RenderGiraffePattern(const Context& context, const Settings& settings,
                                                       const Image<T>& source, Image<T>& pattern, double from,
                                                       double to)
{
    AbortTester& abort = TaskAbortTester(context);
    ProgressUpdateSink& sink = Sink();
    const double s = TaskPixelScale(context);
    const bool tileable = settings.seamless;
    AnimalFurScatterFrame<T> frame;
    if (!frame.Begin(context, settings, source.format, pattern, abort, sink, from, to, context.selectionRect, tileable,
                     false, 1.0))
        return;

    const double dp = frame.scatter->Spacing();
    const int32_t z = settings.spotSize;
    const int32_t v = settings.patternVariation;
    // Unlike the leopard's cells, the first size here depends on the spacing alone and not on z.
    GiraffePerturber perturber(context, settings, 0.6 * dp, 0.004 * v);
    // The gap below runs from 0.4 dp at z = 0 to 0.01 dp at z = 100, where taking off the edge
    // growth can push it below zero. The growth is multiplied by s because BuildCell takes its gap
    // in full-resolution pixels.
    Drawer drawer(&pattern, frame.spot, tileable);
    // The gap in full-resolution pixels, less the edge growth.
    const double gap = (0.4 - 0.0039 * z) * dp - AnimalFurEdgeGrowth(s) * s;

    const Rect bounds = pattern.Bounds();
    PolygonEdgeList cell;
    const std::vector<DoublePoint>& points = frame.points;
    for (size_t i = 0; i < points.size(); ++i) {
        abort.ThrowIfAborted();
        sink.SetProgress(AnimalFurPointProgress(frame.mid, to, i, points.size()));
        cell.clear();
        frame.scatter->BuildCell(points[i], gap, cell, s);
        drawer.FillDisplacedPolygon(bounds, cell, perturber, kAnimalFurEdgeSoftness, tileable,
                                    context.scaledSelectionRect);
    }
}

// The bodies live in this source file, so a sample type links only if its three patterns are
// instantiated here.
template void AnimalFurRenderStageTask<unsigned char>::RenderCheetahPattern(const RenderContext<unsigned char>&,
                                                                            const Settings&,
                                                                            const Image<unsigned char>&,
                                                                            Image<unsigned char>&, double, double);
template void AnimalFurRenderStageTask<unsigned char>::RenderLeopardPattern(const RenderContext<unsigned char>&,
                                                                            const Settings&,
                                                                            const Image<unsigned char>&,
                                                                            Image<unsigned char>&, double, double);
template void AnimalFurRenderStageTask<unsigned char>::RenderGiraffePattern(const RenderContext<unsigned char>&,
                                                                            const Settings&,
                                                                            const Image<unsigned char>&,
                                                                            Image<unsigned char>&, double, double);
template void AnimalFurRenderStageTask<unsigned short>::RenderCheetahPattern(const RenderContext<unsigned short>&,
                                                                             const Settings&,
                                                                             const Image<unsigned short>&,
                                                                             Image<unsigned short>&, double, double);
template void AnimalFurRenderStageTask<unsigned short>::RenderLeopardPattern(const RenderContext<unsigned short>&,
                                                                             const Settings&,
                                                                             const Image<unsigned short>&,
                                                                             Image<unsigned short>&, double, double);
template void AnimalFurRenderStageTask<unsigned short>::RenderGiraffePattern(const RenderContext<unsigned short>&,
                                                                             const Settings&,
                                                                             const Image<unsigned short>&,
                                                                             Image<unsigned short>&, double, double);

} // namespace didora::animalfur
