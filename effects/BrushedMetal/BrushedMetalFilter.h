#pragma once
// Brushed Metal: a metal surface of one colour with brushed grain and an
// anisotropic highlight, in straight, circular or hand-brushed strokes. The
// result replaces the image inside the selection. One pass over every chunk,
// one task per cell; each task reads the source under its own cell only (for
// the merge and the alpha).

#include "effects/BrushedMetal/BrushedMetalParameters.h"
#include "effects/BrushedMetal/BrushedMetalRenderStageTask.h"
#include "effects/framework/CellRenderStage.h"
#include "effects/framework/EffectFilter.h"
#include "effects/framework/SingleStageRenderPipeline.h"
#include "image/core/FourCC.h"

#include <QtGlobal>

namespace didora::brushedmetal {

inline constexpr EffectIdentity kIdentity{FourCC("lmbM"), "BrushedMetal", QT_TRANSLATE_NOOP("QObject", "Brushed Metal"),
                                          kOwnNewLayer, ShapeUse::Optional};

template <typename T>
using BrushedMetalRenderStage = CellRenderStage<T, BrushedMetalRenderStageTask>;
/// Chunks sized for 100 MiB per 2000 x 2000 pixels.
template <typename T>
using BrushedMetalRenderPipeline = SingleStageRenderPipeline<T, BrushedMetalRenderStage, 100>;

class BrushedMetalFilter : public DeclaredEffect<kIdentity, Declarations, BrushedMetalRenderPipeline> {
public:
    /// Seeds 'FlCl' (the previous version's colour) with an empty text so
    /// that the base reader fills it when the old setting has one, then reads
    /// as the base does.
    bool ReadSettingsXml(const QString& xml, const QString& internalName, ParameterMap& parameters,
                         QString& log) const override;
    /// Translates the previous version's keys in place: when the map holds a
    /// non-empty 'FlCl' text, 'BMco' takes it (an old setting without a colour
    /// keeps 'BMco'); then 'BMrs' takes the value of 'RndS', an absent 'RndS'
    /// being added with an empty value first. Nothing is removed.
    void UpgradeParameters(ParameterMap& parameters, const QString& internalName) const override;
};

} // namespace didora::brushedmetal
