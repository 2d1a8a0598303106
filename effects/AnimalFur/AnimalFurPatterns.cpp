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

constexpr double kPatternBlurSigma = 1.6;

} // namespace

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
    pattern.Fill(0);
    if (context.layerTransparencyIsMask)
        source.CopyAlphaTo(pattern);
    else
        mask.CopyToAlpha(pattern);
}

template <typename T>
void AnimalFurRenderStageTask<T>::PaintPattern(const Context& context, const Settings& settings, const Image<T>& source,
                                               Image<T>& pattern, double from, double to)
{
    const int32_t type = settings.patternType;
    const double m = from + 0.9 * (to - from);
    switch (type) {
    case kFurPatternCheetah:
        RenderCheetahPattern(context, settings, source, pattern, from, m);
        break;
    case kFurPatternDalmatian:
        RenderDalmatianPattern(context, settings, source, pattern, from, m);
        break;
    case kFurPatternGiraffe:
        RenderGiraffePattern(context, settings, source, pattern, from, m);
        break;
    case kFurPatternLeopard:
        RenderLeopardPattern(context, settings, source, pattern, from, m);
        break;
    case kFurPatternTiger:
        RenderTigerPattern(context, settings, source, pattern, from, m);
        break;
    case kFurPatternZebra:
        RenderZebraPattern(context, settings, source, pattern, from, m);
        break;
    default:
        break; // not a pattern: zero colours, still softened below
    }

    KWResult result;
    GaussianBlurIIR(result, pattern, kPatternBlurSigma, &TaskAbortTester(context), true, &Sink(), m, to);
    ThrowOnRenderStatus(result);
}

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
    if (tileable && e > 0.0)
        e = FitCellSize(w, e, 1); // a whole number of spacings across the width
    const int32_t spotSize = settings.spotSize;
    const int32_t v = settings.patternVariation;
    const int32_t seed = AnimalFurSeed(settings, 0);
    const double angle = 6.0 + 0.09 * v;
    const double variation = 0.1 + 0.009 * v;
    const double halfWidth = (0.1 + 0.003 * spotSize) * e;

    pattern.FillRectColor(base, pattern.Bounds());
    if (!(e >= 1.0))
        return; // no stripes below a pixel's spacing (and none for an empty area)

    ZebraStripeGrower grower(tileable, area, e, seed, angle, variation, halfWidth);
    const double l = std::floor(0.5 + 0.5 * w / e);
    int32_t seeds = 2;
    if (!(l < 2.0))
        seeds = static_cast<int32_t>(std::min(l, std::floor(0.02 * v + 2.5)));
    for (int32_t i = 0; i < seeds; ++i)
        grower.StartStripe(false);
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
    const double growth = AnimalFurEdgeGrowth(s);
    size_t k = 0;
    for (const std::vector<StripeVertex>* outline : outlines) {
        abort.ThrowIfAborted();
        sink.SetProgress(from + (static_cast<double>(k) / static_cast<double>(n)) * (to - from));
        vertices.clear();
        vertices.reserve(outline->size());
        for (const StripeVertex& p : *outline)
            vertices.emplace_back(DoublePoint(p.x / s, p.y / s), p.radius / s + growth);
        drawer.DrawThickPolyline(bounds, vertices, kAnimalFurEdgeSoftness, tileable, context.scaledSelectionRect);
        ++k;
    }
}

template void AnimalFurRenderStageTask<unsigned char>::RenderPattern(const RenderContext<unsigned char>&,
                                                                     const Settings&, const Image<unsigned char>&,
                                                                     const SingleChannelImage<unsigned char>&,
                                                                     Image<unsigned char>&, double, double);
template void AnimalFurRenderStageTask<unsigned short>::RenderPattern(const RenderContext<unsigned short>&,
                                                                      const Settings&, const Image<unsigned short>&,
                                                                      const SingleChannelImage<unsigned short>&,
                                                                      Image<unsigned short>&, double, double);
template <typename T>
boost::shared_ptr<const Image<T>>
AnimalFurRenderStageTask<T>::CellPattern(const Context& context, const Settings& settings, const Image<T>& source,
                                         const SingleChannelImage<T>& mask, const Rect& patternRect)
{
    PixelFormat format = source.format;
    format.hasAlpha = true;
    format.UpdateSamplesPerPixel();
    format.alphaStraight = 0;
    boost::shared_ptr<Image<T>> pattern(new Image<T>(format, patternRect));
    StartPattern(context, source, mask, *pattern);
    using Cache = FurPatternCache<T>;
    Cache* cache = this->KeptCache() && context.scaledSelectionRect.Area() <= Cache::kMostPixels
                       ? &this->KeptCache()->patterns
                       : nullptr;
    if (!cache) {
        PaintPattern(context, settings, source, *pattern, 0.03, 0.2);
        return pattern;
    }

    auto entry = std::make_shared<typename Cache::Entry>();
    FurPatternKey<T>& key = entry->key;
    key.area = patternRect;
    key.place = FurRenderPlace::Of(context, format);
    key.layerTransparencyIsMask = context.layerTransparencyIsMask;
    key.patternType = settings.patternType;
    key.baseColor = settings.baseColor;
    key.spotColor = settings.spotColor;
    key.patternSpacing = settings.patternSpacing;
    key.spotSize = settings.spotSize;
    key.patternVariation = settings.patternVariation;
    key.seamless = settings.seamless;
    key.seed = settings.seed;
    {
        Pixel<T> base, spot;
        AnimalFurPatternColours(settings, source.format, base, spot);
        key.colours.assign(base.data, base.data + base.format.samplesPerPixel);
        key.colours.insert(key.colours.end(), spot.data, spot.data + spot.format.samplesPerPixel);
    }
    std::vector<T>& alpha = entry->alpha;
    alpha.reserve(static_cast<size_t>(patternRect.Area()));
    const int32_t alphaIndex = format.AlphaIndex();
    for (int32_t y = patternRect.top; y < patternRect.bottom; ++y) {
        const T* p = pattern->PixelAddress(patternRect.left, y) + alphaIndex;
        for (int32_t x = patternRect.left; x < patternRect.right; ++x, p += pattern->pixelStep)
            alpha.push_back(*p);
    }
    const std::shared_ptr<const typename Cache::Entry> kept = cache->Find(key);
    if (kept && kept->alpha == alpha) {
        Sink().SetProgress(0.2);
        return kept->pattern;
    }
    PaintPattern(context, settings, source, *pattern, 0.03, 0.2);
    entry->pattern = pattern;
    cache->Keep(std::move(entry));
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
template void AnimalFurRenderStageTask<unsigned char>::RenderZebraPattern(const RenderContext<unsigned char>&,
                                                                          const Settings&, const Image<unsigned char>&,
                                                                          Image<unsigned char>&, double, double);
template void AnimalFurRenderStageTask<unsigned short>::RenderZebraPattern(const RenderContext<unsigned short>&,
                                                                           const Settings&,
                                                                           const Image<unsigned short>&,
                                                                           Image<unsigned short>&, double, double);

} // namespace didora::animalfur
