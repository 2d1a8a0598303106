#include "effects/Lightning/LightningRenderStageTask.h"

#include "engines/BoltBuilder.h"
#include "engines/BoltParameters.h"
#include "engines/BoltRenderer.h"
#include "image/core/Image.h"
#include "image/core/SingleChannelImage.h"

#include <functional>

namespace didora::lightning {

template <typename T>
void LightningRenderStageTask<T>::Render(const Settings& settings)
{
    const RenderContext<T>& context = this->Context();
    if (!context.output)
        return;
    AbortTester& abort = this->Abort();
    ProgressUpdateSink& sink = this->Progress();
    // The renderer reads no mask when the mask switch is off; the selection
    // neither cuts nor dims the bolt.
    const SingleChannelImage<T> unusedMask(Rect(0, 0, 1, 1));

    // The preparation draws the whole chunk: the bolt crosses only a few of
    // the cells, so compositing in bands of the chunk's rows on every thread
    // keeps the threads busy where cells of their own would leave most idle.
    this->Prepared().Get([&](const auto& parallelFor) {
        BoltParameters bolt(context.imageRect, settings.branching, settings.branchSpread, settings.jaggedness, 4.0);
        sink.SetProgress(0.1);

        const Rect reference = LightningReferenceRect(context);
        const double thickness = ArcThickness(settings, reference);
        // The bolt's random draws come in one order, so one thread makes it;
        // the others meanwhile clear and map the work images.
        const auto makeBolt = [&] {
            DoublePoint start;
            DoublePoint end;
            ArcEnds(settings, reference, start, end);
            if (start.x == end.x && start.y == end.y) {
                end.x += 3.0;
                end.y += 3.0;
            }
            const double half = 0.5 * thickness;
            BoltBuilder::Build(bolt, BoltPoint(start.x, start.y, half, false),
                               BoltPoint(end.x, end.y, settings.taper ? 0.0 : half, false), settings.taper,
                               settings.seed);
        };

        Image<T>& output = *context.output;
        SingleChannelImage<T> coverage(output.Bounds());
        BoltWorkMemory work;
        BoltRenderer::RenderCoverage<T>(bolt, coverage, context.scaledFilterRect, this->PixelScale(),
                                        settings.glowOpacity * 0.01, settings.glowWidth * 0.1 * thickness,
                                        settings.flashSize * 0.009 + 0.1, settings.flashPerspective * 0.01, thickness,
                                        false, unusedMask, abort, sink, 0.1, 0.4, 0.8, parallelFor, makeBolt, &work);
        // The work images are freed as one piece of the compositing, beside
        // the bands, rather than by this thread alone before it.
        const BoltBandRunner compositeFreeingWork = [&](int count, const std::function<void(int)>& band) {
            parallelFor(count + 1, [&](int index) {
                if (index == 0)
                    work.reset();
                else
                    band(index - 1);
            });
        };
        BoltRenderer::CompositeCoverage<T>(coverage, output, settings.inner, settings.outer, false, unusedMask, abort,
                                           sink, 0.8, 1.0, compositeFreeingWork);
        return std::make_shared<const ChunkComposited>();
    });
    sink.SetProgress(1.0);
}

template class LightningRenderStageTask<unsigned char>;
template class LightningRenderStageTask<unsigned short>;

} // namespace didora::lightning
