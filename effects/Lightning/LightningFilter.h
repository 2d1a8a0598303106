#pragma once
// Lightning: one branching electric arc with a soft glow and bright flashes,
// struck from a start point to an end point over the image. Every render
// covers the whole image.

#include "effects/Lightning/LightningParameters.h"
#include "effects/Lightning/LightningRenderStageTask.h"
#include "effects/framework/EffectFilter.h"
#include "effects/framework/PreparedCellRenderStage.h"
#include "effects/framework/SingleStageRenderPipeline.h"
#include "image/core/FourCC.h"

#include <QtGlobal>

namespace didora::lightning {

inline constexpr EffectIdentity kIdentity{FourCC("lmLi"), "Lightning", QT_TRANSLATE_NOOP("QObject", "Lightning"),
                                          kOwnNewLayer, ShapeUse::Optional};

/// The chunk is drawn by its preparation, in bands of rows on every thread;
/// the cells only wait for it, so one per thread is enough.
template <typename T>
using LightningRenderStage = PreparedCellRenderStage<T, LightningRenderStageTask, PreparationScope::Chunk>;
/// 100 MiB per 2000 x 2000 chunk, with the upper speed fraction 0.5.
template <typename T>
using LightningRenderPipeline = SingleStageRenderPipeline<T, LightningRenderStage, 100, 50>;

class LightningFilter : public DeclaredEffect<kIdentity, Declarations, LightningRenderPipeline> {
public:
    /// True: the key A selects the in-preview tool (the two end points).
    bool PrefersInPreviewTool() const override { return true; }
    /// `referenceRect` (the image rectangle) grown by 1,000,000 pixels on
    /// every side, whatever the other arguments: the driver clips it to the
    /// image, so every render covers the whole image, whatever the selection.
    Rect ExpandRenderRect(const Rect& outputRect, const Rect& referenceRect, double scale,
                          const ParameterMap& parameters) const override;
    /// 'LIrs' takes the previous version's generic seed 'RndS'. Both keys are
    /// read with map-index semantics, 'LIrs' first (an absent key is added
    /// with an empty value, which later reads as seed 0); nothing is removed.
    void UpgradeParameters(ParameterMap& parameters, const QString& internalName) const override;
};

} // namespace didora::lightning
