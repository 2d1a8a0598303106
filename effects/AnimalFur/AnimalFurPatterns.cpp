// The pattern dispatch of the Animal Fur task and the Zebra coat.

#include "effects/AnimalFur/AnimalFurPatternFrame.h"
#include "effects/AnimalFur/AnimalFurRenderStageTask.h"
#include "effects/AnimalFur/ZebraStripeGrower.h"

#include "effects/framework/core/AbortTester.h"
#include "effects/framework/core/RenderStatus.h"
#include "engines/GaussianBlurIIR.h"
#include "image/core/KWResult.h"
#include "image/core/Numeric.h"

#include <cmath>
#include <list>
#include <vector>

namespace didora::animalfur {

namespace {

// Sigma of the softening blur, in pixels of the pattern image. PaintPattern and WholePattern both
// use it, so a pattern made for one cell and one made over the whole source are softened alike.
// Render widens a cell's pattern rectangle by kAnimalFurPatternBlurMargin to allow for this blur's
// reach, so a larger sigma needs that margin checked too.
constexpr double kPatternBlurSigma = 1.6;

} // namespace

// Runs the two steps in their required order: StartPattern clears the image and sets its alpha,
// then PaintPattern draws and softens the shapes. CellPattern calls the steps separately because
// it reads the alpha between them.
template <typename T>
void AnimalFurRenderStageTask<T>::RenderPattern(const Context& context, const Settings& settings,
                                                const Image<T>& source, const SingleChannelImage<T>& mask,
                                                Image<T>& pattern, double from, double to)
{
    StartPattern(context, source, mask, pattern);
    PaintPattern(context, settings, source, pattern, from, to);
}

template <typename T>
void AnimalFurRenderStageTask<T>::StartPattern(const Context& context, const Image<T>& source,
                                               const SingleChannelImage<T>& mask, Image<T>& pattern)
{
    // The fill clears every sample, alpha included, so it has to come before the alpha copy below.
    pattern.Fill(0);
    if (context.layerTransparencyIsMask)
        source.CopyAlphaTo(pattern);
    else
        mask.CopyToAlpha(pattern);
}

// Draws the shapes, then blurs them in place. The shapes take the first 90 percent of the progress
// range and the blur the rest: from 0.03 to 0.2, the blur starts at 0.183.
template <typename T>
void AnimalFurRenderStageTask<T>::PaintPattern(const Context& context, const Settings& settings, const Image<T>& source,
                                               Image<T>& pattern, double from, double to)
{
    const double m = from + 0.9 * (to - from);
    DrawPatternShapes(context, settings, source, pattern, from, m);
    KWResult result;
    GaussianBlurIIR(result, pattern, kPatternBlurSigma, &TaskAbortTester(context), true, &Sink(), m, to);
    ThrowOnRenderStatus(result);
}

// Draws one coat without the softening blur. It is separate from PaintPattern so that WholePattern
// can draw band by band and blur once at the end.
template <typename T>
void AnimalFurRenderStageTask<T>::DrawPatternShapes(const Context& context, const Settings& settings,
                                                    const Image<T>& source, Image<T>& pattern, double from, double to)
{
    switch (settings.patternType) {
    case kFurPatternCheetah:
        RenderCheetahPattern(context, settings, source, pattern, from, to);
        break;
    case kFurPatternDalmatian:
        RenderDalmatianPattern(context, settings, source, pattern, from, to);
        break;
    case kFurPatternGiraffe:
        RenderGiraffePattern(context, settings, source, pattern, from, to);
        break;
    case kFurPatternLeopard:
        RenderLeopardPattern(context, settings, source, pattern, from, to);
        break;
    case kFurPatternTiger:
        RenderTigerPattern(context, settings, source, pattern, from, to);
        break;
    case kFurPatternZebra:
        RenderZebraPattern(context, settings, source, pattern, from, to);
        break;
    default:
        break; // not a pattern: zero colours, still softened after
    }
}

// Grows the stripes in full-resolution coordinates, then scales their outlines to output pixels
// and draws them. Growth depends on the settings and the context, not on the bounds of `pattern`,
// so calls for different bands of one render grow the same stripes and differ only in the rows
// they draw.
template <typename T>
void AnimalFurRenderStageTask<T>::RenderZebraPattern(const Context& context, const Settings& settings,
                                                     const Image<T>& source, Image<T>& pattern, double from, double to)
{
    AbortTester& abort = TaskAbortTester(context);
    ProgressUpdateSink& sink = Sink();
    const double s = TaskPixelScale(context);
    const bool tileable = settings.seamless;
    const Rect& area = context.selectionRect;

    Pixel<T> base, stripe;
    AnimalFurPatternColours(settings, source.format, base, stripe);

    const double w = area.Width();
    double e = AnimalFurFeatureSpacing(settings, context.referenceRect, area);
    // The spacing can be 0 here, meaning no stripes; fitting is skipped then so that the 0 reaches
    // the test below.
    if (tileable && e > 0.0)
        e = FitCellSize(w, e, 1); // a whole number of spacings across the width
    const int32_t spotSize = settings.spotSize;
    const int32_t v = settings.patternVariation;
    const int32_t seed = AnimalFurSeed(settings, 0);
    // The variation setting raises both the angle and the variation handed to the grower: at 50
    // they are 10.5 and 0.55, at 0 they are 6 and 0.1.
    const double angle = 6.0 + 0.09 * v;
    const double variation = 0.1 + 0.009 * v;
    // The half width is a share of the spacing, so stripes keep their proportions when the spacing
    // changes: a spot size of 50 gives 0.25 e.
    const double halfWidth = (0.1 + 0.003 * spotSize) * e;

    pattern.FillRectColor(base, pattern.Bounds());
    // Written as a negation so that a NaN spacing returns here as well. The base is already
    // painted, and the divisions by `e` below rely on this test.
    if (!(e >= 1.0))
        return; // no stripes below a pixel's spacing (and none for an empty area)

    ZebraStripeGrower grower(tileable, area, e, seed, angle, variation, halfWidth);
    // Half the width counted in spacings, rounded to the nearest whole number; it caps the number
    // of starting stripes on narrow areas.
    const double l = std::floor(0.5 + 0.5 * w / e);
    int32_t seeds = 2;
    // Areas with room for fewer than two keep the default of 2. Otherwise the variation sets the
    // count up to the cap: width 1000, spacing 100 and variation 50 give l = 5 and min(5, 3) = 3
    // stripes.
    if (!(l < 2.0))
        seeds = static_cast<int32_t>(std::min(l, std::floor(0.02 * v + 2.5)));
    for (int32_t i = 0; i < seeds; ++i)
        grower.StartStripe(false);
    // The outlines are collected only after no strand is growing any more. The abort test in each
    // round lets a long growth be cancelled.
    while (grower.HasGrowingStrands()) {
        abort.ThrowIfAborted();
        grower.Step();
    }

    Drawer drawer(&pattern, stripe, tileable);
    std::list<const std::vector<StripeVertex>*> outlines;
    grower.Outlines(outlines);
    const size_t n = outlines.size();
    const Rect bounds = pattern.Bounds();
    std::vector<DidoraRasterize::PolylineVertex> vertices;
    // Depends on the scale alone, so it is worked out once for all stripes. At s = 2 it is 0.375
    // output pixels.
    const double growth = AnimalFurEdgeGrowth(s);
    size_t k = 0;
    for (const std::vector<StripeVertex>* outline : outlines) {
        abort.ThrowIfAborted();
        // `n` is above 0 whenever this runs, since the loop has no rounds for an empty list.
        sink.SetProgress(from + (static_cast<double>(k) / static_cast<double>(n)) * (to - from));
        vertices.clear();
        vertices.reserve(outline->size());
        // Positions and radii are divided by the scale, but the growth is added afterwards because
        // it is already in output pixels: at s = 2 a radius of 20 becomes 10.375.
        for (const StripeVertex& p : *outline)
            vertices.emplace_back(DoublePoint(p.x / s, p.y / s), p.radius / s + growth);
        drawer.DrawThickPolyline(bounds, vertices, kAnimalFurEdgeSoftness, tileable, context.scaledSelectionRect);
        ++k;
    }
}

// The member templates are defined in this source file, so the class instantiation in
// AnimalFurRenderStageTask.cpp cannot generate them. Each one called from another source file
// needs an instantiation here for both sample types.
template void AnimalFurRenderStageTask<unsigned char>::RenderPattern(const RenderContext<unsigned char>&,
                                                                     const Settings&, const Image<unsigned char>&,
                                                                     const SingleChannelImage<unsigned char>&,
                                                                     Image<unsigned char>&, double, double);
template void AnimalFurRenderStageTask<unsigned short>::RenderPattern(const RenderContext<unsigned short>&,
                                                                      const Settings&, const Image<unsigned short>&,
                                                                      const SingleChannelImage<unsigned short>&,
                                                                      Image<unsigned short>&, double, double);
namespace {

/// The format of a pattern image over `source`: its colours with alpha,
/// premultiplied.
PixelFormat PatternFormat(PixelFormat format)
{
    format.hasAlpha = true;
    format.UpdateSamplesPerPixel();
    format.alphaStraight = 0;
    return format;
}

/// The alpha samples of `pattern` over `rows` (within its bounds), row by
/// row, into `alpha` from `offset` on.
template <typename T>
void ReadAlpha(const Image<T>& pattern, const Rect& rows, std::vector<T>& alpha, size_t offset)
{
    // The caller must have sized `alpha` to hold `offset` plus the area of `rows`, as nothing is
    // resized here. The address is taken anew for each row, so rows need not follow each other
    // directly in memory.
    const int32_t alphaIndex = pattern.format.AlphaIndex();
    T* to = alpha.data() + offset;
    for (int32_t y = rows.top; y < rows.bottom; ++y) {
        const T* p = pattern.PixelAddress(rows.left, y) + alphaIndex;
        for (int32_t x = rows.left; x < rows.right; ++x, p += pattern.pixelStep)
            *to++ = *p;
    }
}

} // namespace

// Gathers what a kept pattern depends on apart from its starting alpha, which the callers compare
// sample by sample. A new setting that changes how a coat is drawn has to be added here, or a
// pattern made with the old value could be reused.
template <typename T>
FurPatternKey<T> AnimalFurRenderStageTask<T>::PatternKey(const Context& context, const Settings& settings,
                                                         const PixelFormat& sourceFormat, const Rect& area)
{
    FurPatternKey<T> key;
    key.area = area;
    key.place = FurRenderPlace::Of(context, PatternFormat(sourceFormat));
    key.layerTransparencyIsMask = context.layerTransparencyIsMask;
    key.patternType = settings.patternType;
    key.baseColor = settings.baseColor;
    key.spotColor = settings.spotColor;
    key.patternSpacing = settings.patternSpacing;
    key.spotSize = settings.spotSize;
    key.patternVariation = settings.patternVariation;
    key.seamless = settings.seamless;
    key.seed = settings.seed;
    Pixel<T> base, spot;
    AnimalFurPatternColours(settings, sourceFormat, base, spot);
    // The converted samples are kept beside the colour texts, so the same text converted to
    // different samples does not match. Base samples come first, then spot samples.
    key.colours.assign(base.data, base.data + base.format.samplesPerPixel);
    key.colours.insert(key.colours.end(), spot.data, spot.data + spot.format.samplesPerPixel);
    return key;
}

template <typename T>
boost::shared_ptr<const Image<T>>
AnimalFurRenderStageTask<T>::CellPattern(const Context& context, const Settings& settings, const Image<T>& source,
                                         const SingleChannelImage<T>& mask, const Rect& patternRect)
{
    boost::shared_ptr<Image<T>> pattern(new Image<T>(PatternFormat(source.format), patternRect));
    StartPattern(context, source, mask, *pattern);
    using Cache = FurPatternCache<T>;
    // The limit applies to the area of the whole output, not to this cell's rectangle, so all
    // cells of a render decide alike.
    Cache* cache = this->KeptCache() && context.scaledSelectionRect.Area() <= Cache::kMostPixels
                       ? &this->KeptCache()->patterns
                       : nullptr;
    if (!cache) {
        PaintPattern(context, settings, source, *pattern, 0.03, 0.2);
        return pattern;
    }

    auto entry = std::make_shared<typename Cache::Entry>();
    entry->key = PatternKey(context, settings, source.format, patternRect);
    std::vector<T>& alpha = entry->alpha;
    alpha.resize(static_cast<size_t>(patternRect.Area()));
    // Read before painting, because PaintPattern works in the same image and a later lookup
    // compares starting alphas.
    ReadAlpha(*pattern, patternRect, alpha, 0);
    const std::shared_ptr<const typename Cache::Entry> kept = cache->Find(entry->key);
    // An equal key is not enough: the mask or the layer's transparency may have changed under the
    // same settings.
    if (kept && kept->alpha == alpha) {
        // Progress jumps to where painting would have ended.
        Sink().SetProgress(0.2);
        return kept->pattern;
    }
    PaintPattern(context, settings, source, *pattern, 0.03, 0.2);
    // The cache entry and the caller share this one image, so it must not be written to from here
    // on.
    entry->pattern = pattern;
    cache->Keep(std::move(entry));
    return pattern;
}

template <typename T>
boost::shared_ptr<const Image<T>> AnimalFurRenderStageTask<T>::WholePattern(
    const Context& context, const Settings& settings, const Image<T>& source, const SingleChannelImage<T>& mask,
    const typename SharedPreparation<FurSelection<T>>::ParallelFor& parallelFor, int threads)
{
    using Cache = FurPatternCache<T>;
    // There must be a kept cache, as the pointer is not tested here; Render calls this only when
    // there is one.
    Cache& cache = this->KeptCache()->patterns;
    const Rect whole = source.Bounds();
    boost::shared_ptr<Image<T>> pattern(new Image<T>(PatternFormat(source.format), whole));
    auto entry = std::make_shared<typename Cache::Entry>();
    entry->key = PatternKey(context, settings, source.format, whole);

    // The starting alpha, in bands of rows.
    std::vector<T>& alpha = entry->alpha;
    alpha.resize(static_cast<size_t>(whole.Area()));
    // At least one band, and no more bands than rows: 8 threads over 5 rows give 5 bands.
    const int bands = std::max(1, std::min(threads, whole.Height()));
    const auto bandRows = [&](int i) {
        // The 64-bit height keeps the products below from overflowing. Each band ends where the
        // next begins: 10 rows in 3 bands give rows 0 to 3, 3 to 6 and 6 to 10, ends excluded.
        const int64_t h = whole.Height();
        return Rect(whole.left, static_cast<int32_t>(whole.top + h * i / bands), whole.right,
                    static_cast<int32_t>(whole.top + h * (i + 1) / bands));
    };
    // Bands run in parallel without a lock because each writes only its own rows of the pattern
    // and its own stretch of `alpha`, which already has its full size.
    parallelFor(bands, [&](int i) {
        const Rect rows = bandRows(i);
        Image<T> band(*pattern, rows);
        StartPattern(context, source, mask, band);
        ReadAlpha(band, rows, alpha, static_cast<size_t>(rows.top - whole.top) * static_cast<size_t>(whole.Width()));
    });
    const std::shared_ptr<const typename Cache::Entry> kept = cache.Find(entry->key);
    if (kept && kept->alpha == alpha)
        return kept->pattern;

    if (settings.seamless) {
        // A seamless pattern's shapes wrap around the source: a band would
        // scan every shape whole for its own rows, so they are drawn at once.
        DrawPatternShapes(context, settings, source, *pattern, 0.03, 0.03);
    } else {
        // The shapes are drawn in the bands of rows above, each band into its
        // own rows of the pattern on a thread of its own (a shape gives a pixel
        // the same value wherever it is cut off).
        parallelFor(bands, [&](int i) {
            Image<T> band(*pattern, bandRows(i));
            // Equal start and end values hold the reported progress at 0.03, so bands running side
            // by side do not move it back and forth.
            DrawPatternShapes(context, settings, source, band, 0.03, 0.03);
        });
    }
    // Then the whole pattern is softened at once, on all threads: the pattern
    // of a render over the whole area, without the margins that patterns
    // made in parts need.
    KWResult result;
    // Runs only after all bands are drawn, since the blur mixes rows across band edges.
    GaussianBlurIIR(result, *pattern, kPatternBlurSigma, &TaskAbortTester(context), true, nullptr, 0.0, 0.0, threads);
    // Checked before the entry is filled and kept, so a throw here leaves no unfinished pattern in
    // the cache.
    ThrowOnRenderStatus(result);
    entry->pattern = pattern;
    cache.Keep(std::move(entry));
    return pattern;
}

template boost::shared_ptr<const Image<unsigned char>>
AnimalFurRenderStageTask<unsigned char>::CellPattern(const RenderContext<unsigned char>&, const Settings&,
                                                     const Image<unsigned char>&,
                                                     const SingleChannelImage<unsigned char>&, const Rect&);
template boost::shared_ptr<const Image<unsigned short>>
AnimalFurRenderStageTask<unsigned short>::CellPattern(const RenderContext<unsigned short>&, const Settings&,
                                                      const Image<unsigned short>&,
                                                      const SingleChannelImage<unsigned short>&, const Rect&);
template boost::shared_ptr<const Image<unsigned char>> AnimalFurRenderStageTask<unsigned char>::WholePattern(
    const RenderContext<unsigned char>&, const Settings&, const Image<unsigned char>&,
    const SingleChannelImage<unsigned char>&, const SharedPreparation<FurSelection<unsigned char>>::ParallelFor&, int);
template boost::shared_ptr<const Image<unsigned short>> AnimalFurRenderStageTask<unsigned short>::WholePattern(
    const RenderContext<unsigned short>&, const Settings&, const Image<unsigned short>&,
    const SingleChannelImage<unsigned short>&, const SharedPreparation<FurSelection<unsigned short>>::ParallelFor&,
    int);
template void AnimalFurRenderStageTask<unsigned char>::RenderZebraPattern(const RenderContext<unsigned char>&,
                                                                          const Settings&, const Image<unsigned char>&,
                                                                          Image<unsigned char>&, double, double);
template void AnimalFurRenderStageTask<unsigned short>::RenderZebraPattern(const RenderContext<unsigned short>&,
                                                                           const Settings&,
                                                                           const Image<unsigned short>&,
                                                                           Image<unsigned short>&, double, double);

} // namespace didora::animalfur
