#pragma once
// The ordered passes of one effect at one channel depth (T = unsigned char,
// samples 0..255, or unsigned short, samples 0..32768), and how a render area
// is cut into chunks. A pipeline lives as long as its effect; its stages are
// rebuilt at the start of every render that uses it.

#include "effects/framework/RenderStage.h"
#include "effects/framework/parameters/ParameterMap.h"
#include "image/core/Rect.h"

#include <boost/shared_ptr.hpp>

#include <vector>

namespace didora {

class Filter;

template <typename T>
class RenderPipeline {
public:
    using StageList = std::vector<boost::shared_ptr<RenderStage<T>>>;

    explicit RenderPipeline(Filter* owner) : filter(owner) {}
    RenderPipeline(const RenderPipeline&) = delete;
    RenderPipeline& operator=(const RenderPipeline&) = delete;

    virtual ~RenderPipeline() = default;

    /// (Re)builds `stages` for a setting; the base builds none.
    virtual void BuildStages(const ParameterMap& parameters) { (void)parameters; }

    /// Called with 1 before BuildStages at the start of every render.
    virtual void Begin(int value) { (void)value; }

    /// The chunks the area is processed in, in processing order. The base cuts
    /// square tiles of edge 1000, rows from the bottom edge upward, each row
    /// left to right; effects choose the edge from the machine's memory
    /// (RenderTileSizeForMemory).
    virtual std::vector<Rect> SplitIntoChunks(const Rect& area, const ParameterMap& parameters)
    {
        (void)parameters;
        return area.SplitIntoTiles(1000);
    }

    /// Whether a render of the setting just rendered, run again, would keep
    /// work that later renders take (an effect that only notes a setting
    /// the first time it renders it, and keeps its work the second time): a
    /// preview standing idle may run it. The base keeps nothing.
    virtual bool KeepsMoreOnRepeat() const { return false; }

    /// A copy of the stage list (the stages themselves are shared).
    StageList Stages() const { return stages; }

    StageList stages;
    Filter* filter = nullptr; ///< the effect that owns this pipeline; not owned
};

} // namespace didora
