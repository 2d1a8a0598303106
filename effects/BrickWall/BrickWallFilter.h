#pragma once
// Brick Wall: a procedural wall of bricks and mortar in one of six bonds,
// lit by a fixed light. The result replaces the image inside the selection.
// One pass over every chunk, one task per cell; each task reads the source
// under its own cell only (for the merge and the alpha).

#include "effects/BrickWall/BrickWallParameters.h"
#include "effects/BrickWall/BrickWallRenderStageTask.h"
#include "effects/framework/CellRenderStage.h"
#include "effects/framework/EffectFilter.h"
#include "effects/framework/SingleStageRenderPipeline.h"
#include "image/core/FourCC.h"

#include <QtGlobal>

namespace didora::brickwall {

inline constexpr EffectIdentity kIdentity{FourCC("lmbW"), "BrickWall", QT_TRANSLATE_NOOP("QObject", "Brick Wall"),
                                          kOwnNewLayer, ShapeUse::Optional};

template <typename T>
using BrickWallRenderStage = CellRenderStage<T, BrickWallRenderStageTask, kCellsPerThreadForUnevenWork>;
/// Chunks sized for 100 MiB per 2000 x 2000 pixels.
template <typename T>
using BrickWallRenderPipeline = SingleStageRenderPipeline<T, BrickWallRenderStage, 100>;

class BrickWallFilter : public DeclaredEffect<kIdentity, Declarations, BrickWallRenderPipeline> {
public:
    /// Seeds 'FlCl' (the previous version's colour) with an empty text and
    /// 'TIle' with false so that the base reader fills them when the old
    /// setting has them, then reads as the base does.
    bool ReadSettingsXml(const QString& xml, const QString& internalName, ParameterMap& parameters,
                         QString& log) const override;
    /// Translates the previous version's keys in place, each read with
    /// map-index semantics (an absent key is added with an empty value first;
    /// nothing is removed): the pattern index in 'BPmo' becomes its code
    /// (BrickPatternFromLegacyIndex); 'BKco' takes 'FlCl' when that is a
    /// non-empty text (an old setting without a colour keeps 'BKco'); 'BKst'
    /// is halved (truncated toward zero); 'BKST' takes 'TIle' and 'BKrs'
    /// takes 'RndS'.
    void UpgradeParameters(ParameterMap& parameters, const QString& internalName) const override;
};

} // namespace didora::brickwall
