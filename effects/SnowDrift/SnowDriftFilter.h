#pragma once
// Snow Drift ("Snow" in the effect list): lit snow piled on the upward-facing
// edges of the shape (or hanging from its bottom edges), drooping over them,
// roughened and shaded by one light, with fine dust sprinkled over the whole
// selection and over its bright features. Its render area grows by the piles
// above and below the edges (SnowDriftRenderArea).

#include "effects/SnowDrift/SnowDriftParameters.h"
#include "effects/SnowDrift/SnowDriftRenderStageTask.h"
#include "effects/framework/EffectFilter.h"
#include "effects/framework/SingleStageRenderPipeline.h"
#include "image/core/FourCC.h"

#include <QtGlobal>

namespace didora::snowdrift {

inline constexpr EffectIdentity kIdentity{FourCC("lmsD"), "SnowDrift", QT_TRANSLATE_NOOP("QObject", "Snow"),
                                          kDuplicateLayer, ShapeUse::Preferred};

/// 100 MiB per 2000 x 2000 chunk: the chunk's snow field, texture and dust
/// layer in float beside the chunk's pixels.
template <typename T>
using SnowDriftRenderPipeline = SingleStageRenderPipeline<T, SnowDriftRenderStage, 100>;

class SnowDriftFilter : public DeclaredEffect<kIdentity, Declarations, SnowDriftRenderPipeline> {
public:
    /// SnowDriftRenderArea of the setting around `outputRect`, sizes measured
    /// against `referenceRect` at the pixel scale `scale`.
    Rect ExpandRenderRect(const Rect& outputRect, const Rect& referenceRect, double scale,
                          const ParameterMap& parameters) const override;
    /// Presets the previous version's keys ('SdnR' and 'ICdl' the integer 0,
    /// 'ICdc' an empty text, 'STbo' false) so that the base reader fills them
    /// when the old setting has them, then reads as the base does.
    bool ReadSettingsXml(const QString& xml, const QString& internalName, ParameterMap& parameters,
                         QString& log) const override;
    /// Copies the previous version's keys onto the current ones, each read
    /// with map-index semantics (an absent key is added with an empty value
    /// and the target takes it): 'SDrs' from 'SdnR', 'SDbo' from 'STbo',
    /// 'SDss' from 'ICdl', 'SDco' from 'ICdc'. Nothing is removed.
    void UpgradeParameters(ParameterMap& parameters, const QString& internalName) const override;
};

} // namespace didora::snowdrift
