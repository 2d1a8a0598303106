/*
 * Computes once per render what depends on the whole selection: the reflection map, bevel heights,
 * edge mask, light and shadow sources. The selection is measured first, its distance field is
 * turned into heights and an edge mask, and the shader record then gathers these with the scaled
 * settings. The shadow sources come last because the filled record makes them. The returned object
 * holds the buffers while the shader keeps plain pointers to them, so it must outlive every use of
 * the shader.
 */
#include "effects/Glass/GlassPreparation.h"

#include "effects/framework/EffectTaskHelpers.h"
#include "effects/framework/parameters/AdaptiveScaleFactor.h"
#include "effects/framework/parameters/SizeUnits.h"
#include "engines/LightingModel.h"
#include "surfaces/BevelSettings.h"
#include "surfaces/LightingModelFloat.h"

#include <boost/make_shared.hpp>

#include <algorithm>
#include <cmath>

namespace didora::glass {

namespace {

/// A percentage as the shader takes it: x 0.01 in double, stored as float.
float Fraction(int32_t percent)
{
    return static_cast<float>(static_cast<double>(percent) * 0.01);
}

} // namespace

template <typename T>
boost::shared_ptr<const GlassPreparation<T>> PrepareGlass(const Settings& settings, const RenderContext<T>& context,
                                                          ReflectionMapCache* maps, AbortTester& abortTester,
                                                          ProgressUpdateSink& progress, int threads)
{
    auto prepared = boost::make_shared<GlassPreparation<T>>();
    // Source and output may each be absent: the source's format falls back to the output's, and
    // the output's to the source's.
    const PixelFormat sourceFormat =
        context.source ? context.source->format : (context.output ? context.output->format : PixelFormat());
    const PixelFormat outputFormat = context.output ? context.output->format : sourceFormat;

    // 1. The map (the output's format, extended).
    ProgressRange mapProgress(&progress, 0.0, 0.1);
    prepared->map =
        ReflectionMapCache::AcquireFrom(maps, settings.reflectionMap, outputFormat, true, abortTester, &mapProgress);

    // 2. The bevel of the whole selection.
    const double scale = TaskPixelScale(context);
    const Rect& selection = context.scaledSelectionRect;
    const float widthFactor = AdaptiveScaleFactor(kWidth);
    SelectionBevel<T> measured =
        SelectionBevel<T>::Measure(context, settings.width, widthFactor, settings.placement, abortTester, threads);
    const int32_t placement = measured.placement;
    const bool outside = placement != BevelPlacementInside;
    // The requested width, at least 1.5 pixels, sets only how far an outside bevel reaches; the
    // bevel itself is built with the measured width.
    const float wd = std::max(
        MultiModeValueToPixels(context.referenceRect, static_cast<float>(scale), widthFactor, settings.width), 1.5f);
    const float w = measured.width;
    prepared->bevelWidth = w;
    const double offset = static_cast<double>(MultiModeValueToPixels(
        context.referenceRect, static_cast<float>(scale), AdaptiveScaleFactor(kShadowOffset), settings.shadowOffset));
    const float cornerLimit = BevelSettingsCommon::LimitToSelectionSize(selection, w);
    const int32_t reach = BevelSettingsCommon::OutsideReach(wd, settings.smoothness);
    // The two margins add up: an outside reach of 12 and a shadow reach of 53 grow the selection
    // by 65 pixels on each side.
    Rect work = selection;
    if (outside)
        work.Inflate(reach);
    if (settings.dropShadowOpacity > 0)
        work.Inflate(DropShadowReach(offset));

    BevelSettings<T> bevel;
    bevel.width = w;
    bevel.selectionMask = measured.mask.get();
    bevel.placement = placement;
    bevel.taskRect = work;
    // A percentage of the limited width: with a limit of 40 and a setting of 25 the radius is 0.01
    // x 40 x 25 = 10.
    bevel.cornerRadius = 0.01f * cornerLimit * static_cast<float>(settings.roundCorners);
    bevel.heightFraction = 0.5f;
    bevel.SetSmoothness(settings.smoothness);
    bevel.SetProfileText(settings.profile);
    bevel.abortTester = &abortTester;
    bevel.threads = threads;

    const Rect affected = bevel.AffectedRect();
    // An empty output rectangle stands for the whole affected area.
    const Rect kept = context.outputRect.IsEmpty() ? affected : context.outputRect;
    float maxHeight = 0.0f;
    {
        ProgressRange distanceProgress(&progress, 0.1, 0.5);
        bevel.progress = &distanceProgress;
        // Lives only in this block: the heights and the edge mask are both derived from it, after
        // which its memory is released.
        SingleChannelImage<float> distance(affected);
        distance.outsideValue = 0.0f;
        bevel.ComputeDistanceField(distance);
        // The distance field is all the rest reads of the selection: its
        // measured mask goes before the fields that follow are made.
        bevel.selectionMask = nullptr;
        measured.mask.reset();

        ProgressRange heightProgress(&progress, 0.5, 0.6);
        bevel.progress = &heightProgress;
        // The cells read heights at their pixels and up to two pixels around
        // them (slopes, the map's lookups), and the shadow sources at their
        // pixels: both are kept over the output alone.
        prepared->heights = std::make_unique<SingleChannelImage<float>>(Rect::Intersection(kept.Inflated(2), affected));
        prepared->heights->outsideValue = 0.0f;
        bevel.ApplyProfile(maxHeight, distance, *prepared->heights);

        prepared->edgeMask = GlassShader<T>::MakeEdgeMask(distance, abortTester, threads);
        // The progress ranges are locals of this block and bevel outlives them, so the pointer is
        // cleared before they go.
        bevel.progress = nullptr;
    }

    // 3. The light and the record.
    prepared->light.emplace(LightingModelFloat(LightingModel(settings.lighting)), sourceFormat);
    // Grows with an outside bevel but, unlike the work rectangle, not with the drop shadow, which
    // is no part of the glass.
    Rect reflectRect = selection;
    if (outside)
        reflectRect.Inflate(reach);

    GlassShader<T>& shader = prepared->shader;
    shader.edgeMask = prepared->edgeMask.get();
    shader.heights = prepared->heights.get();
    shader.light = &*prepared->light;
    shader.reflectRect = reflectRect;
    shader.shapeFromTransparency = context.layerTransparencyIsMask;
    shader.glassColor = settings.glassColor;
    shader.maxHeight = maxHeight;
    shader.refraction = Fraction(settings.refraction);
    shader.opacity = Fraction(settings.opacity);
    shader.tinting = Fraction(settings.tinting);
    shader.innerShadowOpacity = Fraction(settings.innerShadowOpacity);
    shader.highlightSharpness = 0.5f;
    shader.reflectionMap = prepared->map.get();
    // Strength 47 becomes 0.235 and 100 becomes 0.5.
    shader.reflectionStrength = static_cast<float>(settings.reflectionMap.strength / 200.0);
    shader.dropShadowOpacity = Fraction(settings.dropShadowOpacity);
    // Offset 30 gives a blur of 1 + 30 / 5 = 7, and the same value also goes in as the shader's
    // shadow offset.
    shader.shadowBlur = static_cast<float>(1.0 + offset / 5.0);
    shader.shadowOffset = shader.shadowBlur;
    shader.shadowGlow = Fraction(settings.shadowGlow);

    // 4. The shadow sources.
    ProgressRange shadowProgress(&progress, 0.6, 1.0);
    prepared->shadows = shader.MakeShadowSources(abortTester, &shadowProgress, kept, threads);
    return prepared;
}

// The template's body is in this source file, so the 8-bit and 16-bit versions are instantiated
// here for other files to link against.
template boost::shared_ptr<const GlassPreparation<unsigned char>>
PrepareGlass<unsigned char>(const Settings&, const RenderContext<unsigned char>&, ReflectionMapCache*, AbortTester&,
                            ProgressUpdateSink&, int);
template boost::shared_ptr<const GlassPreparation<unsigned short>>
PrepareGlass<unsigned short>(const Settings&, const RenderContext<unsigned short>&, ReflectionMapCache*, AbortTester&,
                             ProgressUpdateSink&, int);

} // namespace didora::glass
