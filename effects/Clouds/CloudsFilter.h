#pragma once
// Clouds: procedural clouds of fractal noise, optionally over a painted sky
// and seen in perspective from the ground, restricted to the selection. One
// pass over every chunk, one task per cell.

#include "effects/Clouds/CloudsParameters.h"
#include "effects/Clouds/CloudsRenderStage.h"
#include "effects/framework/EffectFilter.h"
#include "effects/framework/SingleStageRenderPipeline.h"
#include "image/core/FourCC.h"

#include <QtGlobal>

namespace didora::clouds {

inline constexpr EffectIdentity kIdentity{FourCC("lmcL"), "Clouds", QT_TRANSLATE_NOOP("QObject", "Clouds"),
                                          kDuplicateLayer, ShapeUse::Optional};

/// Chunks sized for 100 MiB per 2000 x 2000 pixels.
template <typename T>
using CloudsRenderPipeline = SingleStageRenderPipeline<T, CloudsRenderStage, 100>;

/// Older settings use the current keys: every answer is the base's or the
/// identity's.
class CloudsFilter : public DeclaredEffect<kIdentity, Declarations, CloudsRenderPipeline> {
};

} // namespace didora::clouds
