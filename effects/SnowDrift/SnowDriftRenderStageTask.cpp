/*
 * Draws the dust, the lit snow and its texture over one cell of the image, in place. A task gets
 * its plan preparation from its stage when it is built; rendering then fetches the plan, leaves
 * early when that calls for neither snow nor dust, fetches the chunk's images and composites them
 * pixel by pixel. The plan must come first, since the chunk's images are made from it. Both come
 * from shared preparations, so their inputs must not differ between the tasks that share them,
 * whereas the scratch pixels belong to the running task alone.
 */
#include "effects/SnowDrift/SnowDriftRenderStageTask.h"

#include "effects/framework/EffectTaskHelpers.h"
#include "image/core/Pixel.h"
#include "image/core/SampleTraits.h"
#include "surfaces/SurfaceShading.h"

#include <algorithm>

namespace didora::snowdrift {

namespace {

/// The colour of a white surface of height gradient g shaded toward the
/// shadow colour with `strength`, in `layer`'s colour samples; its alpha is
/// left to the caller.
template <typename T>
void ShadeWhite(Pixel<T>& layer, Pixel<double>& white, Pixel<double>& shadow, const Vector2<double>& g,
                const LightSource<double>& light, double strength)
{
    // Shading works on this pixel in place, so it still holds the previous call's colour and has
    // to be made white again first.
    white.Fill(1.0);
    ShadePixel(white, shadow, 1.0, g, g.x * g.x + g.y * g.y, light, strength);
    const double* w = white.ColorSamples();
    T* out = layer.ColorSamples();
    for (int32_t i = 0; i < layer.format.colorChannels; ++i)
        out[i] = UnitSample<T>(w[i]);
}

} // namespace

template <typename T>
SnowDriftRenderStageTask<T>::SnowDriftRenderStageTask(RenderStage<T>* stage, RenderContext<T>* context,
                                                      boost::shared_ptr<Image<T>> cellView,
                                                      std::shared_ptr<SharedPreparation<SnowDriftChunk>> preparation)
    : SnowDriftRenderStageTask::PreparedCellTask(stage, context, std::move(cellView), std::move(preparation))
{
    // A null stage also gives a null holder here, so a task without a stage gets a preparation of
    // its own.
    auto* holder = dynamic_cast<SnowDriftPlanHolder*>(stage);
    m_plan = holder ? holder->PlanFor(context) : std::make_shared<SharedPreparation<SnowDriftPlan>>();
}

template <typename T>
void SnowDriftRenderStageTask<T>::Render(const Settings& settings)
{
    const RenderContext<T>& context = this->Context();
    AbortTester& abort = this->Abort();
    ProgressUpdateSink& sink = this->Progress();
    abort.ThrowIfAborted();
    ProgressRange planning(&sink, 0.0, 0.1);
    const std::shared_ptr<const SnowDriftPlan> plan = m_plan->Get(
        [&](const auto&) { return PlanSnowDrift<T>(settings, context, this->Cell().format, abort, planning); });
    // No drift and no dust: the cell keeps the source exactly.
    if (!plan->snow && !plan->dust) {
        sink.SetProgress(1.0);
        return;
    }
    // The images cover the whole output rather than this cell, because the chunk's tasks share
    // them; without an output the cell's own bounds are used.
    const Rect chunk = context.output ? context.output->Bounds() : this->Cell().Bounds();
    const Rect frame(0, 0, context.scaledFilterRect.Width(), context.scaledFilterRect.Height());
    ProgressRange making(&sink, 0.1, 0.8);
    const std::shared_ptr<const SnowDriftChunk> images = this->Prepared().Get([&](const auto& parallelFor) {
        return MakeSnowDriftChunk<T>(*plan, context, chunk, frame, parallelFor, this->Prepared().Threads(), abort,
                                     making);
    });
    DrawSnowDriftCell<T>(*plan, *images, context, this->Cell(), abort, sink);
}

template <typename T>
void DrawSnowDriftCell(const SnowDriftPlan& plan, const SnowDriftChunk& chunk, const RenderContext<T>& context,
                       Image<T>& cell, AbortTester& abort, ProgressUpdateSink& progress)
{
    constexpr int32_t kMax = SampleTraits<T>::kMax;
    const Rect r = cell.Bounds();
    const LightSource<double>& light = *plan.light;
    // A copy, since shading takes the shadow colour by non-const reference while the plan is
    // shared read-only.
    Pixel<double> shadow(plan.shadowColor);
    Pixel<double> white(plan.layerFormat);
    Pixel<T> layer(plan.layerFormat);
    T* layerAlpha = layer.AlphaSample();
    Pixel<T> out(cell.format);

    // The dust shows within the selection mask's rectangle (the source's
    // without a mask), its opacity scaled by the mask.
    const SingleChannelImage<float>* D = chunk.dust.get();
    const SingleChannelImage<T>* mask = context.scaledMask;
    // Stays empty without a dust image, so the test at each pixel also guards the reads of D and
    // the mask.
    const Rect dustRect =
        D ? Rect::Intersection(D->Bounds(), mask ? mask->Bounds() : (context.source ? context.source->Bounds() : r))
          : Rect();
    const SingleChannelImage<float>* F = chunk.field.get();
    const SingleChannelImage<float>* S = chunk.texture.get();
    const double level = plan.level;
    const double facing = 0.2 + 0.008 * plan.settings.roughness;

    for (int32_t y = r.top; y < r.bottom; ++y) {
        abort.ThrowIfAborted();
        progress.SetProgress(0.8 + 0.2 * (y - r.top) / r.Height());
        for (int32_t x = r.left; x < r.right; ++x) {
            out.data = cell.PixelAddress(x, y);
            const IntPoint p(x, y);
            if (dustRect.ContainsPoint(x, y)) {
                // A 16-bit sample can exceed 32768, so the cap keeps m / kMax at 1 or below.
                const int32_t m = mask ? std::min<int32_t>(*mask->SampleAddress(x, y), kMax) : kMax;
                // A dust value of 0.3 under an 8-bit mask sample of 51 gives 0.6 x 51 / 255 =
                // 0.12.
                const double a = static_cast<double>(static_cast<float>(*D->SampleAddress(x, y) * 2.0f)) * m / kMax;
                const T alpha = UnitSample<T>(a);
                if (alpha != 0) {
                    ShadeWhite(layer, white, shadow, D->Gradient(p), light, plan.k);
                    *layerAlpha = alpha;
                    // The pixel is backdrop and target at once, so the snow composited further
                    // down lands on top of the dust.
                    out.CompositeOver(layer, out);
                }
            }
            if (!F)
                continue;
            const double f = *F->SampleAddress(x, y);
            if (!(f > 0.0))
                continue; // no snow: the alpha would be 0
            const Vector2<double> g = F->Gradient(p);
            // With a level of 0.4, f = 0.3 gives 0.75. Since f is above 0 here, a level of 0 takes
            // the first branch and never reaches the division.
            const T alpha = f > level ? static_cast<T>(kMax) : UnitSample<T>(f / level);
            if (alpha != 0) {
                ShadeWhite(layer, white, shadow, g, light, plan.k);
                *layerAlpha = alpha;
                out.CompositeOver(layer, out);
            }
            if (!S || !S->Bounds().ContainsPoint(x, y))
                continue;
            // The texture: lit as a surface of a tenth of its relief, stronger
            // where the snow faces the light.
            const Vector2<double> gs = S->Gradient(p);
            // The snow's gradient decides, not the texture's. At roughness 50 facing is 0.6, so a
            // texture value of 0.5 gives an opacity of 0.6 toward the light and 0.2 away from it.
            const double w = LightFacing(g, light) > 0.0 ? facing : 0.2;
            const T textureAlpha = UnitSample<T>(2.0 * *S->SampleAddress(x, y) * w);
            if (textureAlpha != 0) {
                ShadeWhite(layer, white, shadow, Vector2<double>(0.1 * gs.x, 0.1 * gs.y), light, 2.0 * plan.k);
                *layerAlpha = textureAlpha;
                out.CompositeOver(layer, out);
            }
        }
    }
    // The last row reports less than 1, and an empty cell reports nothing in the loop.
    progress.SetProgress(1.0);
}

template class SnowDriftRenderStageTask<unsigned char>;
template class SnowDriftRenderStageTask<unsigned short>;
template void DrawSnowDriftCell<unsigned char>(const SnowDriftPlan&, const SnowDriftChunk&,
                                               const RenderContext<unsigned char>&, Image<unsigned char>&, AbortTester&,
                                               ProgressUpdateSink&);
template void DrawSnowDriftCell<unsigned short>(const SnowDriftPlan&, const SnowDriftChunk&,
                                                const RenderContext<unsigned short>&, Image<unsigned short>&,
                                                AbortTester&, ProgressUpdateSink&);

} // namespace didora::snowdrift
