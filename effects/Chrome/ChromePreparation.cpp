/*
 * Builds in two steps what the shading of a Chrome cell reads. PrepareChromeRender gathers the
 * values that hold for the whole render, such as the map, the measured bevel and the light.
 * PrepareChromeFields takes that result and computes, for one area, distances from the selection
 * mask, then heights from the distances, then an optional bump texture on the heights. The fields
 * share ownership of the render values, so these live at least as long as the fields.
 */
#include "effects/Chrome/ChromePreparation.h"

#include "effects/framework/EffectTaskHelpers.h"
#include "effects/framework/parameters/AdaptiveScaleFactor.h"
#include "effects/framework/parameters/SizeUnits.h"
#include "engines/LightingModel.h"
#include "engines/MultirateGaussianBlur.h"
#include "surfaces/BevelSettings.h"
#include "surfaces/LightingModelFloat.h"

#include <boost/make_shared.hpp>

#include <algorithm>

namespace didora::chrome {

template <typename T>
boost::shared_ptr<const ChromeRender<T>> PrepareChromeRender(const Settings& settings, const RenderContext<T>& context,
                                                             ReflectionMapCache* maps, AbortTester& abortTester,
                                                             ProgressUpdateSink& progress, int threads)
{
    auto render = boost::make_shared<ChromeRender<T>>();
    // The source decides the working format; with no source the output does, and with neither a
    // default PixelFormat stands in. The output format likewise falls back to the input's.
    const PixelFormat input =
        context.source ? context.source->format : (context.output ? context.output->format : PixelFormat());
    const PixelFormat output = context.output ? context.output->format : input;

    ProgressRange mapProgress(&progress, 0.0, 0.5);
    render->map =
        ReflectionMapCache::AcquireFrom(maps, settings.reflectionMap, output, true, abortTester, &mapProgress);

    // Measuring can change the placement asked for, so the code below uses bevel.placement and
    // bevel.width, not the settings' values.
    const SelectionBevel<T> bevel = SelectionBevel<T>::Measure(context, settings.width, AdaptiveScaleFactor(kWidth),
                                                               settings.placement, abortTester, threads);
    render->mask = bevel.mask;
    render->placement = bevel.placement;
    render->width = bevel.width;
    progress.SetProgress(1.0);

    render->format = input;
    // Set before the light, highlight and tint are built, as all three take their format from
    // here.
    render->format.alphaStraight = 1;
    render->light.emplace(LightingModelFloat(LightingModel(settings.lighting)), render->format);
    // Alpha is switched on even if the input has none, because the highlight's alpha sample is
    // written below.
    const PixelFormat withAlpha(render->format.colorModel, render->format.colorChannels, true,
                                render->format.alphaStraight, render->format.alphaLast);
    render->highlight = Pixel<float>(withAlpha);
    render->highlight.SetColor(render->light->highlightColor);
    *render->highlight.AlphaSample() = 1.0f;
    render->tint = Pixel<float>(PixelFormat(render->format.colorModel, render->format.colorChannels, false));
    settings.tintColor.ToPixelFloat(render->tint);
    // A tint amount of 30 keeps 1 - 0.3 = 0.7. The clamp is needed since the amount has no hard
    // range: 150 would give -0.5 and becomes 0, -20 would give 1.2 and becomes 1.
    render->tintKeep = std::min(1.0, std::max(0.0, 1.0 - static_cast<double>(settings.tintAmount) * 0.01));

    render->reflectionArea = context.scaledSelectionRect;
    if (bevel.placement != BevelPlacementInside)
        render->reflectionArea.Inflate(BevelSettingsCommon::OutsideReach(render->width, settings.smoothness));
    return render;
}

template <typename T>
boost::shared_ptr<const ChromeFields<T>> PrepareChromeFields(boost::shared_ptr<const ChromeRender<T>> render,
                                                             const Settings& settings, const RenderContext<T>& context,
                                                             const Rect& area, AbortTester& abortTester,
                                                             ProgressUpdateSink& progress, int threads)
{
    const float w = render->width;
    const float heightFraction = static_cast<float>(settings.height) * 0.01f;

    BevelSettings<T> bevel;
    bevel.width = w;
    bevel.selectionMask = render->mask.get();
    bevel.placement = render->placement;
    bevel.taskRect = area;
    // The percent applies to the width after LimitToSelectionSize: a limited width of 40 pixels
    // with 25 percent gives a radius of 40 x 0.01 x 25 = 10.
    bevel.cornerRadius = BevelSettingsCommon::LimitToSelectionSize(context.scaledSelectionRect, w) * 0.01f *
                         static_cast<float>(settings.roundCorners);
    bevel.heightFraction = heightFraction;
    bevel.SetProfileText(settings.profile);
    bevel.SetSmoothness(settings.smoothness);
    bevel.abortTester = &abortTester;
    bevel.threads = threads;

    const Rect affected = bevel.AffectedRect();
    auto fields = boost::make_shared<ChromeFields<T>>(area, area.Inflated(2));
    // The bevel's raw mask pointer stays valid after this move, since the fields now own a share
    // of the render. The parameter itself is null from here on, so the width and the mask had to
    // be taken before.
    fields->render = std::move(render);
    fields->flatness = heightFraction;
    fields->heights.outsideValue = 0.0f;
    {
        // The transform covers the bevel's whole reach around the area, as
        // the area's own field would; the image holds what the heights (the
        // area and 2 pixels around it) read after the smoothing, which reads
        // the field its radius further.
        SingleChannelImage<float> distance(area.Inflated(MultirateGaussianRadius(bevel.distanceSmoothing) + 2));
        distance.outsideValue = 0.0f;
        ProgressRange distanceProgress(&progress, 0.0, 0.7);
        // The bevel holds a bare pointer to a range local to this block, so it is redirected for
        // each phase and cleared before the ranges go out of scope.
        bevel.progress = &distanceProgress;
        bevel.ComputeDistanceField(distance, affected);

        ProgressRange heightProgress(&progress, 0.7, 0.8);
        bevel.progress = &heightProgress;
        // Needs the finished distances and supplies the heightScale that the texture step takes,
        // so the order is distance, profile, texture.
        bevel.ApplyProfile(fields->heightScale, distance, fields->heights);
        bevel.progress = nullptr;

        if (settings.surface != BevelSurfaceNone) {
            const float spacing = MultiModeValueToPixels(context.referenceRect, 1.0f, AdaptiveScaleFactor(kBumpSpacing),
                                                         settings.bumpSpacing);
            ProgressRange textureProgress(&progress, 0.8, 1.0);
            BevelSettingsCommon::ApplySurfaceTexture(context, fields->heights, distance, settings.surface, w,
                                                     heightFraction, spacing, static_cast<float>(settings.bumpDepth),
                                                     settings.seed, fields->heightScale, TaskPixelScale(context),
                                                     &textureProgress);
        }
        // Kept as made (it covers the area and its margin): the shading reads
        // it over the area only.
        fields->distance = std::move(distance);
    }
    progress.SetProgress(1.0);
    return fields;
}

// The template bodies stand in this source file and the header declares these instantiations
// extern, so a further sample type needs its own instantiation here and declaration there.
template boost::shared_ptr<const ChromeRender<unsigned char>>
PrepareChromeRender<unsigned char>(const Settings&, const RenderContext<unsigned char>&, ReflectionMapCache*,
                                   AbortTester&, ProgressUpdateSink&, int);
template boost::shared_ptr<const ChromeRender<unsigned short>>
PrepareChromeRender<unsigned short>(const Settings&, const RenderContext<unsigned short>&, ReflectionMapCache*,
                                    AbortTester&, ProgressUpdateSink&, int);
template boost::shared_ptr<const ChromeFields<unsigned char>>
PrepareChromeFields<unsigned char>(boost::shared_ptr<const ChromeRender<unsigned char>>, const Settings&,
                                   const RenderContext<unsigned char>&, const Rect&, AbortTester&, ProgressUpdateSink&,
                                   int);
template boost::shared_ptr<const ChromeFields<unsigned short>>
PrepareChromeFields<unsigned short>(boost::shared_ptr<const ChromeRender<unsigned short>>, const Settings&,
                                    const RenderContext<unsigned short>&, const Rect&, AbortTester&,
                                    ProgressUpdateSink&, int);

} // namespace didora::chrome
