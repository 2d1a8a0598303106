#include "effects/Chrome/ChromeRenderStageTask.h"

#include "image/core/ParallelFor.h"

#include <memory>

namespace didora::chrome {

template <typename T>
void ChromeRenderStageTask<T>::Render(const Settings& settings)
{
    const RenderContext<T>& context = this->Context();
    Image<T>& cell = this->Cell();
    if (cell.Bounds().IsEmpty())
        return;
    ProgressUpdateSink& progress = this->Progress();

    // The render's values first: every task of the chunk that reaches them
    // while they are made helps to make them (the measurement and the mask
    // run in bands on all of the chunk's tasks); later chunks find them made.
    const auto render = this->RenderPrepared().Get([&](const auto& renderParallelFor) {
        (void)renderParallelFor; // the waiting tasks help through the helper pool
        ProgressRange preparing(&progress, 0.0, 0.15);
        return std::make_shared<const ChromeRenderPtr<T>>(PrepareChromeRender<T>(
            settings, context, this->KeptCache(), this->Abort(), preparing, this->RenderPrepared().Threads()));
    });
    // The fields cover the whole chunk (the output), made once for all its
    // cells.
    const Rect area = context.output ? context.output->Bounds() : cell.Bounds();
    const auto fields = this->Prepared().Get([&](const auto& parallelFor) {
        (void)parallelFor; // the waiting tasks help through the helper pool
        ProgressRange fieldsProgress(&progress, 0.15, 0.5);
        return SharedFromBoost(PrepareChromeFields<T>(*render, settings, context, area, this->Abort(), fieldsProgress,
                                                      this->Prepared().Threads()));
    });

    // Every pixel of the cell starts as the source pixel.
    if (context.source)
        cell.CopyRectFrom(*context.source, context.source->Bounds());
    ProgressRange shading(&progress, 0.5, 1.0);
    ShadeChromeCell<T>(*fields, context, cell, this->Abort(), shading);
}

template class ChromeRenderStageTask<unsigned char>;
template class ChromeRenderStageTask<unsigned short>;

} // namespace didora::chrome
