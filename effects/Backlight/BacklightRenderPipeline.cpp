/*
 * Sets up the rendering of Backlight as a single stage: the pipeline creates the stage and cuts
 * the area into chunks, and the stage creates the tasks and names the input each chunk needs.
 */
#include "effects/Backlight/BacklightRenderPipeline.h"

#include "effects/framework/RenderTileSize.h"

namespace didora {

template <typename T>
void BacklightRenderPipeline<T>::BuildStages(const ParameterMap& parameters)
{
    (void)parameters;
    // Clearing first keeps a repeated call from adding a second stage.
    this->stages.clear();
    this->stages.push_back(boost::shared_ptr<RenderStage<T>>(new BacklightRenderStage<T>(this)));
}

template <typename T>
std::vector<Rect> BacklightRenderPipeline<T>::SplitIntoChunks(const Rect& area, const ParameterMap& parameters)
{
    (void)parameters;
    const int edge = RenderTileSizeForMemory(FavorSpeedFraction(), 2000, 100, 0.1f, 0.3f);
    return area.SplitIntoTiles(edge);
}

template <typename T>
void BacklightRenderStage<T>::CreateTasks(std::vector<boost::shared_ptr<RenderStageTask<T>>>& tasks,
                                          int threadCount, RenderContext<T>* context)
{
    // The lambda captures the context by reference, so it must not be kept beyond this call.
    CreateCellTasks(tasks, threadCount, context, [&](const boost::shared_ptr<Image<T>>& view) {
        return boost::shared_ptr<RenderStageTask<T>>(new BacklightRenderStageTask<T>(this, context, view));
    });
}

template <typename T>
void BacklightRenderStage<T>::InputRectFor(const Rect& chunk, const Rect& scaledSelectionRect,
                                           RenderContext<T>* context, const IntPoint& frameSize, Rect& result)
{
    (void)scaledSelectionRect;
    (void)context;
    (void)frameSize;
    // The source is read without a margin around the chunk.
    result = chunk;
}

// The member templates are defined in this source file, so another sample type needs its own
// instantiation here.
template class BacklightRenderPipeline<unsigned char>;
template class BacklightRenderPipeline<unsigned short>;
template class BacklightRenderStage<unsigned char>;
template class BacklightRenderStage<unsigned short>;

} // namespace didora
