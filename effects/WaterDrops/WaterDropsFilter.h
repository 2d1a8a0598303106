#pragma once
// Water Drops: the selected part of the image covered with round drops and
// irregular pools of liquid, each seen as refracting, lens-shaded, tinted and
// lit water over the image.
//
// The drops are laid out over the whole effect area at full resolution, so
// every chunk, cell and preview scale sees the same drops: the layout, the
// height field and the edge distances are made once per render
// (WaterDropsRenderStageTask.h); every cell then shades its pixels from them.

#include "effects/WaterDrops/WaterDropsParameters.h"
#include "effects/WaterDrops/WaterDropsRenderStageTask.h"
#include "effects/framework/EffectFilter.h"
#include "effects/framework/PreparedCellRenderStage.h"
#include "effects/framework/SingleStageRenderPipeline.h"
#include "image/core/FourCC.h"

#include <QtGlobal>

namespace didora::waterdrops {

inline constexpr EffectIdentity kIdentity{FourCC("lmwD"), "WaterDrops", QT_TRANSLATE_NOOP("QObject", "Water Drops"),
                                          kDuplicateLayer, ShapeUse::Optional};

/// One pass over every chunk, one task per cell; the water's surface is
/// prepared once per render.
template <typename T>
using WaterDropsRenderStage = PreparedCellRenderStage<T, WaterDropsRenderStageTask, PreparationScope::Render>;
/// Chunks sized for 300 MiB per 2000 x 2000 pixels; the pipeline keeps the
/// last surface for the next render of the same drops (WaterDropsSurfaceCache).
template <typename T>
using WaterDropsRenderPipeline = CachingRenderPipeline<T, WaterDropsRenderStage, WaterDropsSurfaceCache<T>, 300>;

class WaterDropsFilter : public DeclaredEffect<kIdentity, Declarations, WaterDropsRenderPipeline> {
public:
    /// Stores the integer 0 under 'Fcs ' and 'Opct' and the previous
    /// version's lighting keys (LightingModel::SeedLegacyKeys), replacing what
    /// is there, then reads as the base does.
    bool ReadSettingsXml(const QString& xml, const QString& internalName, ParameterMap& parameters,
                         QString& log) const override;
    /// Translates the previous version's keys in place, in this order, each
    /// read with map-index semantics (an absent key is added with an empty
    /// value first; nothing is removed or rescaled): 'WDrs' takes 'RndS',
    /// 'WDfc' takes 'Fcs ', 'WDop' takes 'Opct', and 'WDli' becomes the text
    /// of the lighting defaults filled from the five old lighting keys.
    void UpgradeParameters(ParameterMap& parameters, const QString& internalName) const override;
};

} // namespace didora::waterdrops
