#include "effects/Bevel/BevelRenderStageTask.h"

#include "effects/Bevel/BevelFilter.h"
#include "effects/Bevel/BevelShading.h"
#include "effects/framework/EffectTaskHelpers.h"
#include "effects/framework/KeptMask.h"
#include "effects/framework/core/AbortTester.h"
#include "effects/framework/parameters/AdaptiveScaleFactor.h"
#include "effects/framework/parameters/SizeUnits.h"
#include "engines/LightingModel.h"
#include "engines/MultirateGaussianBlur.h"
#include "engines/SelectionMaskForRect.h"
#include "image/core/KWColor.h"
#include "image/core/Numeric.h"
#include "image/core/ParallelFor.h"
#include "image/core/Pixel.h"
#include "image/core/SampleTraits.h"
#include "surfaces/BevelProfile.h"
#include "surfaces/BevelSettings.h"
#include "surfaces/LightSourceFloat.h"
#include "surfaces/LightingModelFloat.h"
#include "surfaces/MeasureSelection.h"

#include <boost/make_shared.hpp>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <memory>
#include <thread>

namespace didora::bevel {

namespace {

/// Distance over which the bevel's edge fades in and its plateau begins, in
/// render pixels: strength and alpha ramp over it at the selection edge (D)
/// and before the bevel's width (w - D).
constexpr float kEdgeRamp = 1.5f;
/// Narrowest bevel, render pixels: widths that compute below it are raised to it.
constexpr float kMinimumWidth = 1.5f;

float Clamp01F(float v)
{
    return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
}

/// The double kept within the float range, so that converting it is defined.
float ToFloat(double v)
{
    return static_cast<float>(ClampDouble(v, -FLT_MAX, FLT_MAX));
}

/// Frees the profile's points and runs on every way out of the task.
struct ProfileRelease {
    BevelSettingsCommon& settings;
    ~ProfileRelease() { settings.DestroyProfileCurve(); }
};

/// What the lighting pass of one cell reads.
struct LightingPass {
    const LightSource<float>& light;
    Pixel<float>& highlight;
    Pixel<float>& shadow;
    const SingleChannelImage<float>& distance; ///< covers the cell
    const SingleChannelImage<float>& height;   ///< covers the cell and one pixel around it
    float width;
    float heightScale;
    float interior; ///< 1 when the plateau is shaded, else 0
    float darken;   ///< 'Drkn', percent
    ProgressUpdateSink* sink;
    double progressFrom;
};

/// Lights every pixel of the cell from the same pixel of `from` (the cell
/// itself, or a source of the cell's format that covers it). With `Transparency` (the layer's
/// transparency is the shape and the cell has alpha) the alpha follows the
/// bevel's edge; `Inside` (inside placement, with Transparency) keeps the
/// alpha through the shading. Pixels go four at a time through the lanes of
/// ShadeAndHighlightLanes (formats of more than four colour samples one by
/// one through ShadeAndHighlightSamples): the same values either way.
template <typename T, bool Transparency, bool Inside>
void LightCell(LightingPass& pass, const Image<T>& from, Image<T>& cell, AbortTester& abort)
{
    constexpr float kMax = static_cast<float>(SampleTraits<T>::kMax);
    constexpr bool kKeepAlpha = Transparency && Inside;
    constexpr int kLanes = 4;
    const Rect r = cell.Bounds();
    const float w = pass.width;
    const float plateauStart = std::max(w - kEdgeRamp, 0.0f);
    const int32_t samples = std::min(cell.format.samplesPerPixel, Pixel<float>::kMaxSamples);
    const int32_t colours = cell.format.colorChannels;
    const int32_t first = cell.format.FirstColorIndex();
    const int32_t alphaIndex = cell.format.hasAlpha ? cell.format.AlphaIndex() : -1;
    const bool inLanes = colours <= kLanes;
    const float* highlight = pass.highlight.ColorSamples();
    const float* shadow = pass.shadow.ColorSamples();

    // Sample s of lane j at lane[s][j].
    alignas(16) float lane[Pixel<float>::kMaxSamples][kLanes] = {};
    alignas(16) float gxs[kLanes], gys[kLanes], qs[kLanes], ambients[kLanes], strengths[kLanes];
    alignas(16) int32_t active[kLanes];
    float kept[kLanes];
    const double total = static_cast<double>(r.Area());
    for (int32_t y = r.top; y < r.bottom; ++y) {
        abort.ThrowIfAborted();
        T* row = cell.PixelAddress(r.left, y);
        const T* in = from.PixelAddress(r.left, y);
        const float* h = pass.height.SampleAddress(r.left, y);
        const float* hUp = pass.height.SampleAddress(r.left, y - 1);
        const float* hDown = pass.height.SampleAddress(r.left, y + 1);
        const float* d = pass.distance.SampleAddress(r.left, y);
        for (int32_t i0 = 0; i0 < r.Width(); i0 += kLanes) {
            const int count = std::min<int32_t>(kLanes, r.Width() - i0);
            bool any = false;
            for (int j = 0; j < kLanes; ++j) {
                if (j >= count) {
                    gxs[j] = gys[j] = qs[j] = ambients[j] = strengths[j] = 0.0f;
                    active[j] = 0;
                    continue;
                }
                const int32_t i = i0 + j;
                const T* out = in + static_cast<int64_t>(i) * from.pixelStep;
                const float gx = (h[i + 1] - h[i - 1]) * 0.5f;
                const float gy = (hDown[i] - hUp[i]) * 0.5f;
                const float g = gx * gx + gy * gy;
                for (int32_t c = 0; c < samples; ++c)
                    lane[c][j] = static_cast<float>(out[c]) / kMax;
                float* alpha = alphaIndex >= 0 ? &lane[alphaIndex][j] : nullptr;

                const float D = d[i];
                const float O = Clamp01F((w - D) / kEdgeRamp);
                if (Transparency) {
                    if (Inside) {
                        if (D >= 0.0f && D <= kEdgeRamp)
                            *alpha = std::min(*alpha, D / kEdgeRamp);
                    } else {
                        *alpha = std::min(*alpha, 1.0f - O);
                    }
                }
                float strength = 1.0f;
                if (D < kEdgeRamp && !kKeepAlpha)
                    strength = D / kEdgeRamp;
                if (D > plateauStart)
                    strength = O * (1.0f - pass.interior) + pass.interior;
                strength = Clamp01F(strength);
                const float level = Clamp01F(h[i] / pass.heightScale);
                const float ambient = (level - 1.0f) * (0.01f * pass.darken) + 1.0f;

                // At strength 0 every composite has opacity 0 and changes
                // nothing; skipping them keeps such pixels exactly as they were
                // (a float composite of opacity 0 can still move a sample by
                // one level).
                gxs[j] = gx;
                gys[j] = gy;
                qs[j] = g;
                ambients[j] = ambient;
                strengths[j] = strength;
                active[j] = strength > 0.0f ? -1 : 0;
                kept[j] = kKeepAlpha ? *alpha : 0.0f;
                any = any || strength > 0.0f;
                if (!inLanes && strength > 0.0f) {
                    float one[Pixel<float>::kMaxSamples];
                    for (int32_t c = 0; c < samples; ++c)
                        one[c] = lane[c][j];
                    ShadeAndHighlightSamples(one + first, alphaIndex >= 0 ? one + alphaIndex : nullptr, colours,
                                             highlight, shadow, ambient, gx, gy, g, pass.light, strength);
                    for (int32_t c = 0; c < samples; ++c)
                        lane[c][j] = one[c];
                }
            }
            if (inLanes && any) {
                ShadingLanes p;
                for (int32_t c = 0; c < colours; ++c)
                    p.colour[c] = _mm_load_ps(lane[first + c]);
                __m128 alphas = _mm_setzero_ps();
                if (alphaIndex >= 0) {
                    alphas = _mm_load_ps(lane[alphaIndex]);
                    p.alpha = &alphas;
                }
                p.SetInputs(gxs, gys, qs, ambients, strengths, active);
                ShadeAndHighlightLanes(p, colours, highlight, shadow, pass.light);
                for (int32_t c = 0; c < colours; ++c)
                    _mm_store_ps(lane[first + c], p.colour[c]);
                if (alphaIndex >= 0)
                    _mm_store_ps(lane[alphaIndex], alphas);
            }
            for (int j = 0; j < count; ++j) {
                if (kKeepAlpha && active[j])
                    lane[alphaIndex][j] = kept[j];
                T* out = row + static_cast<int64_t>(i0 + j) * cell.pixelStep;
                for (int32_t c = 0; c < samples; ++c)
                    out[c] = static_cast<T>(Clamp01F(lane[c][j]) * kMax);
            }
        }
        if (pass.sink)
            pass.sink->SetProgress(pass.progressFrom +
                                   static_cast<double>(y - r.top + 1) * r.Width() / total * (1.0 - pass.progressFrom));
    }
}

} // namespace

std::atomic<bool> g_cellFieldsOnly{false};

float WidthPixels(const MultiModeValue& width, double pixelScale, float measuredHalfWidth)
{
    float w;
    if (width.mode == kScalingModeAdaptive)
        w = static_cast<float>(width.value) * 0.01f * measuredHalfWidth;
    else
        w = static_cast<float>(width.value) / static_cast<float>(pixelScale);
    return w >= kMinimumWidth ? w : kMinimumWidth;
}

BevelEdges EdgesFor(const Settings& setting, float width, const Rect& outputBounds)
{
    const float smoothness = ToFloat(setting.smoothness);
    BevelEdges edges;
    edges.cornerRadius = BevelSettingsCommon::LimitToSelectionSize(outputBounds, width) * 0.01f *
                         static_cast<float>(setting.roundCorners);
    edges.edgeSoftness = Clamp01F(smoothness / 20.0f);
    edges.distanceSmoothing = 0.35f * width * Clamp01F((smoothness - 20.0f) / 80.0f);
    return edges;
}

/// The bevel of `setting` for the cell `taskRect` (profile, corners,
/// softness and smoothing set; the width and placement given).
template <typename T>
void FillBevel(BevelSettings<T>& settings, const Settings& setting, const SingleChannelImage<T>* mask, float w,
               int32_t placement, const Rect& taskRect, const Rect& outputBounds, AbortTester& abort)
{
    const BevelEdges edges = EdgesFor(setting, w, outputBounds);
    settings.width = w;
    settings.selectionMask = mask;
    settings.placement = placement;
    settings.taskRect = taskRect;
    settings.cornerRadius = edges.cornerRadius;
    settings.heightFraction = static_cast<float>(setting.height) * 0.01f;
    {
        BevelProfile profile;
        profile.FromString(setting.profile);
        settings.profile.SetProfile(profile);
    }
    settings.edgeSoftness = edges.edgeSoftness;
    settings.distanceSmoothing = edges.distanceSmoothing;
    settings.abortTester = &abort;
}

/// The measurement and the distance field of one render, on up to `threads`
/// threads; what depends on the selection alone comes from `cache` (may be
/// null) when it holds it for the same mask, and is left there for the
/// next render.
template <typename T>
std::shared_ptr<const PreparedBevel> PrepareBevel(const Settings& setting, const RenderContext<T>& context,
                                                  double pixelScale, AbortTester& abort, ProgressUpdateSink* sink,
                                                  int threads, BevelSelectionCache<T>* cache)
{
    using Entry = typename BevelSelectionCache<T>::Entry;
    const Rect& outputBounds = context.scaledSelectionRect;

    // Mask and placement (without a selection the bevel lies inside).
    auto mask = SelectionMaskForDepth(context.scaledMask, context.scaledFilterRect, &abort);
    int32_t placement = setting.placement;
    if (outputBounds.SameSize(context.scaledFilterRect))
        placement = BevelPlacementInside;
    const bool inside = placement == BevelPlacementInside;
    std::shared_ptr<const Entry> held = cache ? cache->Held() : nullptr;
    if (held && !SameSamples(*held->mask, *mask))
        held.reset();
    auto made = std::make_shared<Entry>();
    if (held)
        *made = *held; // its mask is an owned copy of the same samples
    const auto keptFieldMask = [&held](float cornerRadius, float edgeSoftness) {
        return held && held->fieldMask && held->cornerRadius == cornerRadius && held->edgeSoftness == edgeSoftness;
    };

    ProgressRange progress(sink, 0.0, 0.35);

    // The first steps of the distance field (the mask's 16-bit copy and its
    // blurs) depend on the width only through the corner rounding. Without
    // it they run beside the measurement of the width; a width that turns
    // out to change them has them made again below.
    const BevelEdges provisional = EdgesFor(setting, kMinimumWidth, outputBounds);
    BevelSettings<T> maskStep;
    maskStep.selectionMask = mask.get();
    maskStep.cornerRadius = provisional.cornerRadius;
    maskStep.edgeSoftness = provisional.edgeSoftness;
    maskStep.threads = threads;
    maskStep.abortTester = &abort;
    std::unique_ptr<SingleChannelImage<uint16_t>> fieldMask;
    bool fieldMaskMade = false;

    // Width in render pixels; percentages refer to the measured half-width.
    float halfWidth = 1.0f;
    if (setting.width.mode == kScalingModeAdaptive) {
        const float r =
            AdaptiveToPixels(context.referenceRect, static_cast<float>(pixelScale), AdaptiveScaleFactor(kWidth), 100.0);
        if (!held || !held->measured || held->area != outputBounds || held->reach != r) {
            float insideHalfWidth = 1.0f;
            float outsideHalfWidth = 1.0f;
            auto measure = [&]() {
                ResolutionIndependence::MeasureSelection(*mask, outputBounds, r, r, insideHalfWidth, outsideHalfWidth,
                                                         abort, threads);
            };
            if (provisional.cornerRadius == 0.0f && threads > 2 &&
                !keptFieldMask(provisional.cornerRadius, provisional.edgeSoftness)) {
                // Both on the helpers lent to this thread; progress only from it.
                HelperPool& helpers = CurrentHelperPool();
                const std::thread::id caller = std::this_thread::get_id();
                ParallelFor(2, 2, [&](int part) {
                    const HelperPoolScope lent(&helpers);
                    if (part == 0) {
                        measure();
                    } else {
                        if (std::this_thread::get_id() == caller)
                            maskStep.progress = &progress;
                        fieldMask = maskStep.FieldMask();
                    }
                });
                fieldMaskMade = true;
            } else {
                measure();
            }
            made->measured = true;
            made->area = outputBounds;
            made->reach = r;
            made->insideHalfWidth = insideHalfWidth;
            made->outsideHalfWidth = outsideHalfWidth;
        }
        halfWidth = inside ? made->insideHalfWidth : made->outsideHalfWidth;
    }
    const float w = WidthPixels(setting.width, pixelScale, halfWidth);

    // The distance field over the whole render area and the margin its cells
    // read.
    const Rect area = Rect::Intersection(
        RenderArea(setting, context.scaledSelectionRect, context.imageRect, context.inverseScale), context.outputRect);
    BevelSettings<T> settings;
    ProfileRelease release{settings};
    FillBevel(settings, setting, mask.get(), w, placement, area, outputBounds, abort);
    settings.threads = threads;
    settings.progress = &progress;
    const Rect transform = settings.AffectedRect();
    if (held && held->prepared && held->prepared->width == w && held->prepared->placement == placement &&
        held->cornerRadius == settings.cornerRadius && held->edgeSoftness == settings.edgeSoftness &&
        held->distanceSmoothing == settings.distanceSmoothing && held->transform == transform &&
        held->fieldArea == area)
        return held->prepared;
    made->prepared.reset();
    if (fieldMaskMade && settings.cornerRadius == maskStep.cornerRadius &&
        settings.edgeSoftness == maskStep.edgeSoftness) {
        made->fieldMask = std::move(fieldMask);
    } else if (!keptFieldMask(settings.cornerRadius, settings.edgeSoftness)) {
        made->fieldMask = settings.FieldMask();
    }
    made->cornerRadius = settings.cornerRadius;
    made->edgeSoftness = settings.edgeSoftness;
    std::shared_ptr<const SingleChannelImage<uint16_t>> work = made->fieldMask;
    // Kept before the transform, so that a render cancelled during it still
    // leaves them to the next.
    const bool keep = cache && mask->Bounds().Area() <= BevelSelectionCache<T>::kMostPixels;
    if (keep) {
        if (!made->mask)
            made->mask = OwnedCopy(*mask);
        cache->Hold(made);
    } else
        made.reset(); // the transform lets go of the work image as soon as it is done with it
    // Nothing reads the mask from here on: it goes before the transform's
    // work arrays come.
    settings.selectionMask = nullptr;
    maskStep.selectionMask = nullptr;
    mask.reset();
    // The cells read the field (after its smoothing) at their pixels and one
    // around; the smoothing reads it r further; the transform covers the
    // cells' whole margin as a cell's own field would.
    const Rect field = area.Inflated(MultirateGaussianRadius(settings.distanceSmoothing) + 1);
    auto prepared = std::make_shared<PreparedBevel>(field);
    prepared->width = w;
    prepared->placement = placement;
    settings.DistanceFieldFrom(std::move(work), prepared->distance, transform);
    if (keep) {
        auto withField = std::make_shared<Entry>(*made);
        withField->prepared = prepared;
        withField->distanceSmoothing = settings.distanceSmoothing;
        withField->transform = transform;
        withField->fieldArea = area;
        cache->Hold(std::move(withField));
    }
    return prepared;
}

template <typename T>
void BevelRenderStageTask<T>::Render(const Settings& setting)
{
    const RenderContext<T>* context = &this->Context();
    Image<T>& cell = this->Cell();
    const Rect cellRect = cell.Bounds();
    if (cellRect.IsEmpty())
        return;
    AbortTester& abort = this->Abort();
    ProgressUpdateSink* sink = this->progressSink.get();
    const double pixelScale = this->PixelScale();
    const Rect& outputBounds = context->scaledSelectionRect;

    const std::shared_ptr<const PreparedBevel> prepared =
        this->Prepared().Get([&](const typename BevelRenderStageTask::Preparation::ParallelFor&) {
            return PrepareBevel<T>(setting, *context, pixelScale, abort, sink, this->Prepared().Threads(),
                                   this->KeptCache());
        });
    const float w = prepared->width;
    const int32_t placement = prepared->placement;
    const bool inside = placement == BevelPlacementInside;

    // The bevel of this cell (the mask only when it builds its own field).
    BevelSettings<T> settings;
    ProfileRelease release{settings};
    FillBevel(settings, setting, static_cast<const SingleChannelImage<T>*>(nullptr), w, placement, cellRect,
              outputBounds, abort);
    const float heightFraction = settings.heightFraction;

    // Distance and height fields over the cell and the margin they need: the
    // prepared field's part, or (a cell beyond the prepared area) its own.
    ProgressRange progress(sink, 0.0, 0.35);
    settings.progress = &progress;
    const Rect affected = settings.AffectedRect();
    const Rect read = cellRect.Inflated(MultirateGaussianRadius(settings.distanceSmoothing) + 1);
    std::unique_ptr<SingleChannelImage<float>> own;
    const SingleChannelImage<float>* distance = &prepared->distance;
    if (!read.IsInside(prepared->distance.Bounds()) || g_cellFieldsOnly.load()) {
        own.reset(new SingleChannelImage<float>(affected));
        const auto mask = SelectionMaskForDepth(context->scaledMask, context->scaledFilterRect, &abort);
        settings.selectionMask = mask.get();
        settings.ComputeDistanceField(*own);
        settings.selectionMask = nullptr;
        distance = own.get();
    }
    // The lighting pass reads heights at the cell and its neighbours only, and
    // the profile and the texture are functions of the pixel alone, so the
    // height image need not cover the whole margin of the distance field.
    progress.Set(sink, 0.35, 0.4);
    SingleChannelImage<float> height(Rect::Intersection(cellRect.Inflated(1), affected));
    float heightScale = 0.0f;
    settings.ApplyProfile(heightScale, *distance, height);

    // Surface texture.
    double s0 = 0.4;
    const int32_t surface = setting.surface;
    if (surface != BevelSurfaceNone) {
        const float spacing = MultiModeValueToPixels(context->referenceRect, 1.0f, AdaptiveScaleFactor(kBumpSpacing),
                                                     setting.bumpSpacing);
        ProgressRange textureProgress(sink, 0.4, 0.5);
        BevelSettingsCommon::ApplySurfaceTexture(*context, height, *distance, surface, w, heightFraction, spacing,
                                                 static_cast<float>(setting.bumpDepth), setting.seed, heightScale,
                                                 pixelScale, &textureProgress);
        s0 = 0.5;
    }

    // Light and colours in the image's colour model, each with alpha.
    const LightingModel lighting(setting.lighting);
    const LightSource<float> light(LightingModelFloat(lighting), cell.format);
    const PixelFormat colourFormat(cell.format.colorModel, cell.format.colorChannels, true);
    Pixel<float> highlight(colourFormat);
    highlight.SetColor(light.highlightColor);
    *highlight.AlphaSample() = 1.0f;
    Pixel<float> shadow(colourFormat);
    setting.shadowColor.ToPixelFloat(shadow);
    *shadow.AlphaSample() = 1.0f;

    // Every output pixel starts as the source pixel: the lighting reads it
    // from the source where the source covers the cell in the cell's own
    // layout (every sample of a pixel is then written once), else from a
    // copy in the cell.
    const Image<T>* from = &cell;
    if (context->source) {
        const Image<T>& source = *context->source;
        if (cellRect.IsInside(source.Bounds()) && source.format == cell.format &&
            source.format.alphaLast == cell.format.alphaLast &&
            source.format.samplesPerPixel == cell.format.samplesPerPixel &&
            cell.format.samplesPerPixel <= Pixel<float>::kMaxSamples)
            from = &source;
        else
            cell.CopyRectFrom(source, source.Bounds());
    }

    // The lighting pass, its kernel chosen by the transparency rule.
    LightingPass pass{light,
                      highlight,
                      shadow,
                      *distance,
                      height,
                      w,
                      heightScale,
                      setting.shadeInterior ? 1.0f : 0.0f,
                      static_cast<float>(setting.darkenDeep),
                      sink,
                      s0};
    const bool transparency = context->layerTransparencyIsMask && cell.format.hasAlpha;
    if (!transparency)
        LightCell<T, false, false>(pass, *from, cell, abort);
    else if (inside)
        LightCell<T, true, true>(pass, *from, cell, abort);
    else
        LightCell<T, true, false>(pass, *from, cell, abort);
}

void UseCellFieldsForTests(bool on)
{
    g_cellFieldsOnly.store(on);
}

template class BevelRenderStageTask<unsigned char>;
template class BevelRenderStageTask<unsigned short>;

} // namespace didora::bevel
