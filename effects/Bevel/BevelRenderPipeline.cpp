/*
 * Sets up a Bevel render as a single stage, cuts the area into chunks and makes the tasks that
 * light each chunk's cells.
 */
#include "effects/Bevel/BevelRenderPipeline.h"

#include "effects/framework/RenderTileSize.h"

namespace didora {

template <typename T>
void BevelRenderPipeline<T>::BuildStages(const ParameterMap& parameters)
{
    (void)parameters;
    // Dropping earlier stages first keeps a repeated call from running the bevel twice.
    this->stages.clear();
    this->stages.push_back(boost::shared_ptr<RenderStage<T>>(new BevelRenderStage<T>(this)));
}

template <typename T>
std::vector<Rect> BevelRenderPipeline<T>::SplitIntoChunks(const Rect& area, const ParameterMap& parameters)
{
    (void)parameters;
    const int edge = RenderTileSizeForMemory(FavorSpeedFraction(), 2000, 150, 0.1f, 0.3f);
    return area.SplitIntoTiles(edge);
}

template <typename T>
void BevelRenderStage<T>::CreateTasks(std::vector<boost::shared_ptr<RenderStageTask<T>>>& tasks, int threadCount,
                                      RenderContext<T>* context)
{
    // The lambda captures by reference, so it must not be called after this method returns.
    CreateCellTasks(tasks, threadCount, context, [&](const boost::shared_ptr<Image<T>>& view) {
        return boost::shared_ptr<RenderStageTask<T>>(new BevelRenderStageTask<T>(this, context, view));
    });
}

template <typename T>
void BevelRenderStage<T>::InputRectFor(const Rect& chunk, const Rect& scaledSelectionRect, RenderContext<T>* context,
                                       const IntPoint& frameSize, Rect& result)
{
    (void)scaledSelectionRect;
    (void)context;
    (void)frameSize;
    // No margin is needed: lighting reads the source only at the pixel it writes, and neighbouring
    // values come from the height field.
    result = chunk;
}

// The template bodies live here, so another sample type needs its own instantiations to link.
template class BevelRenderPipeline<unsigned char>;
template class BevelRenderPipeline<unsigned short>;
template class BevelRenderStage<unsigned char>;
template class BevelRenderStage<unsigned short>;

} // namespace didora
