#pragma once
// Star: one filled star, polygon or gear placed in the image, with straight
// (Classic), bent (Curvy) or irregular sides, filled with one colour or a
// gradient that follows its edges or radiates from its centre, composited
// over the image within the selection. Its render area is the square around
// the star (StarRenderArea).

#include "effects/Star/StarParameters.h"
#include "effects/Star/StarRenderStageTask.h"
#include "effects/framework/EffectFilter.h"
#include "effects/framework/SingleStageRenderPipeline.h"
#include "image/core/FourCC.h"

#include <QtGlobal>

namespace didora::star {

inline constexpr EffectIdentity kIdentity{FourCC("lmsT"), "Super Star", QT_TRANSLATE_NOOP("QObject", "Star"),
                                          kOwnNewLayer, ShapeUse::Optional};

/// 50 MiB per 2000 x 2000 chunk.
template <typename T>
using StarRenderPipeline = SingleStageRenderPipeline<T, StarRenderStage, 50>;

class StarFilter : public DeclaredEffect<kIdentity, Declarations, StarRenderPipeline> {
public:
    /// StarRenderArea of the setting around `outputRect` (the selection in
    /// render pixels), sizes measured against `referenceRect` at `scale`.
    Rect ExpandRenderRect(const Rect& outputRect, const Rect& referenceRect, double scale,
                          const ParameterMap& parameters) const override;
    /// Presets the previous version's keys ('STdr' and 'STor' the double 0,
    /// 'STds' and 'STrk' empty texts, and the gradient keys) so that the base
    /// reader fills them when the old setting has them, then reads as the
    /// base does.
    bool ReadSettingsXml(const QString& xml, const QString& internalName, ParameterMap& parameters,
                         QString& log) const override;
    /// Translates the previous version's keys, each read with map-index
    /// semantics (an absent key is added with an empty value; nothing is
    /// removed): 'STrs' takes 'RndS'; 'STge' the gradient of 'GRcs', 'GRos'
    /// and 'GRsm'; 'STip' the geometry of 'STdr' (offset angle, 0..360),
    /// 'STds' (offset distance), 'STor' (rotation, 0..360) and 'STrk'
    /// (radius), clamped as StarGeometry::Clamp does.
    void UpgradeParameters(ParameterMap& parameters, const QString& internalName) const override;
};

} // namespace didora::star
