#pragma once
// Wood: the effect area filled with a procedural wood surface: growth rings
// cut from a log at an angle, ring variation, streaky grain, optional knots,
// optional boards with darkened seams and their own brightness, and a relief
// lighting that gives the rings height. The source contributes nothing but
// the shape (selection or layer transparency). One pass over every chunk,
// one task per cell.

#include "effects/Wood/WoodParameters.h"
#include "effects/Wood/WoodRenderStageTask.h"
#include "effects/framework/CellRenderStage.h"
#include "effects/framework/EffectFilter.h"
#include "effects/framework/SingleStageRenderPipeline.h"
#include "image/core/FourCC.h"

#include <QtGlobal>

namespace didora::wood {

inline constexpr EffectIdentity kIdentity{FourCC("lmwO"), "Wood", QT_TRANSLATE_NOOP("QObject", "Wood"), kOwnNewLayer,
                                          ShapeUse::Optional};

template <typename T>
using WoodRenderStage = CellRenderStage<T, WoodRenderStageTask, kCellsPerThreadForUnevenWork>;
/// Chunks sized for 200 MiB per 2000 x 2000 pixels.
template <typename T>
using WoodRenderPipeline = SingleStageRenderPipeline<T, WoodRenderStage, 200>;

class WoodFilter : public DeclaredEffect<kIdentity, Declarations, WoodRenderPipeline> {
public:
    /// Stores false under 'TIle' (replacing what is there), then reads as the
    /// base does: an old setting without the key is not seamless.
    bool ReadSettingsXml(const QString& xml, const QString& internalName, ParameterMap& parameters,
                         QString& log) const override;
    /// Translates the previous version's keys in place, in this order, each
    /// read and written with map-index semantics (an absent key is added with
    /// an empty value first; nothing is removed or converted): 'WOrs' takes
    /// 'RndS', 'WOst' takes 'TIle'.
    void UpgradeParameters(ParameterMap& parameters, const QString& internalName) const override;
};

} // namespace didora::wood
