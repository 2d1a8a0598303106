#pragma once
// Stone Wall: the effect area covered with a wall of irregular stones set in
// mortar, each stone with its own colour and surface texture, lit by one
// light. The source contributes nothing but the shape (selection or layer
// transparency). One pass over every chunk, one task per cell; each task
// reads the source under its own cell only (for the merge and the alpha).

#include "effects/StoneWall/StoneWallParameters.h"
#include "effects/StoneWall/StoneWallRenderStageTask.h"
#include "effects/framework/CellRenderStage.h"
#include "effects/framework/EffectFilter.h"
#include "effects/framework/PreparedCellRenderStage.h"
#include "effects/framework/SingleStageRenderPipeline.h"
#include "image/core/FourCC.h"

#include <QtGlobal>

namespace didora::stonewall {

inline constexpr EffectIdentity kIdentity{FourCC("lmsW"), "StoneWall", QT_TRANSLATE_NOOP("QObject", "Stone Wall"),
                                          kOwnNewLayer, ShapeUse::Optional};

/// One task per cell, each reaching the pipeline's cache of first passes.
template <typename T>
class StoneWallRenderStage : public CellRenderStage<T, StoneWallRenderStageTask> {
public:
    /// Cells per render thread when there are several: a thread slowed down
    /// by other work on the machine, or on stones that cost more, leaves its
    /// later cells to the others, so a pass is not as long as its slowest
    /// thread. The output does not depend on the cells.
    static constexpr int kCellsPerThread = kCellsPerThreadForUnevenWork;

    /// `cache`: the pipeline's (not owned; may be null).
    explicit StoneWallRenderStage(RenderPipeline<T>* owner, StoneWallSurfaceCache<T>* cache = nullptr)
        : StoneWallRenderStage::CellRenderStage(owner), m_cache(cache)
    {
    }

    void CreateTasks(std::vector<boost::shared_ptr<RenderStageTask<T>>>& tasks, int threadCount,
                     RenderContext<T>* context) override
    {
        const int cells = threadCount > 1 ? threadCount * kCellsPerThread : 1;
        CreateCellTasks(tasks, cells, context, [&](const boost::shared_ptr<Image<T>>& view) {
            return boost::shared_ptr<RenderStageTask<T>>(new StoneWallRenderStageTask<T>(this, context, view, m_cache));
        });
    }

private:
    StoneWallSurfaceCache<T>* m_cache;
};
/// Chunks sized for 50 MiB per 2000 x 2000 pixels; the pipeline keeps the
/// first passes of the last setting for the next render that only lights
/// them otherwise (StoneWallSurfaceCache).
template <typename T>
using StoneWallRenderPipeline = CachingRenderPipeline<T, StoneWallRenderStage, StoneWallSurfaceCache<T>, 50>;

class StoneWallFilter : public DeclaredEffect<kIdentity, Declarations, StoneWallRenderPipeline> {
public:
    /// Stores false under 'MOfl' and 'TIle' (replacing what is there), then
    /// reads as the base does: an old setting without those keys has mortar
    /// that is not flat and no tiling.
    bool ReadSettingsXml(const QString& xml, const QString& internalName, ParameterMap& parameters,
                         QString& log) const override;
    /// Translates the previous version's keys in place, in this order, each
    /// read and written with map-index semantics (an absent key is added with
    /// an empty value first; nothing is removed or converted): 'SWrd' takes
    /// 'RndS', 'SWse' takes 'TIle', 'SWmf' takes 'MOfl'.
    void UpgradeParameters(ParameterMap& parameters, const QString& internalName) const override;
};

} // namespace didora::stonewall
