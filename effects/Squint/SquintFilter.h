#pragma once
// Squint: the outline of the picture's soft structure. The image's colour
// channel 1 is blurred by the Ghost Radius and its gradient magnitude,
// normalised over the whole rendered source, is written into every colour
// channel with full alpha (SquintEdgeMap.h). The render area grows by the
// ghost radius and, when light streaks are drawn, by the streak length.

#include "effects/Squint/SquintParameters.h"
#include "effects/Squint/SquintRenderPipeline.h"
#include "effects/framework/EffectFilter.h"
#include "image/core/FourCC.h"

#include <QtGlobal>

namespace didora::squint {

inline constexpr EffectIdentity kIdentity{FourCC("lmsQ"), "Squint", QT_TRANSLATE_NOOP("QObject", "Squint"),
                                          kDuplicateLayer, ShapeUse::Optional};

class SquintFilter : public DeclaredEffect<kIdentity, Declarations, SquintRenderPipeline> {
public:
    /// SquintRenderArea: `outputRect` grown by the streaks' growth (measured
    /// against `referenceRect` at pixel scale `scale`) plus the ghost's
    /// (measured against `outputRect` itself). Saturates instead of
    /// overflowing.
    Rect ExpandRenderRect(const Rect& outputRect, const Rect& referenceRect, double scale,
                          const ParameterMap& parameters) const override;
    /// 'SQrs' takes 'SdnR', both read with map-index semantics (a setting
    /// without 'SdnR' leaves both present and empty). Nothing is removed.
    void UpgradeParameters(ParameterMap& parameters, const QString& internalName) const override;
};

} // namespace didora::squint
