#pragma once
// Smoke: smoke that rises in one direction from the edges of the shape (the
// selection, or the layer's transparency) that face it, as thin wavering
// columns (wispy) or thick puffy ones (billowing), shaded by a coloured
// light. Its render area grows by the smoke's reach (SmokeRenderArea).

#include "effects/Smoke/SmokeParameters.h"
#include "effects/Smoke/SmokeRenderStage.h"
#include "effects/framework/EffectFilter.h"
#include "effects/framework/RenderInputFacts.h"
#include "effects/framework/SingleStageRenderPipeline.h"
#include "image/core/FourCC.h"

#include <QtGlobal>

namespace didora::smoke {

inline constexpr EffectIdentity kIdentity{FourCC("lmsM"), "Smoke", QT_TRANSLATE_NOOP("QObject", "Smoke"), kOwnNewLayer,
                                          ShapeUse::Preferred};

/// 100 MiB per 2000 x 2000 chunk, upper speed fraction 0.3.
template <typename T>
using SmokeRenderPipeline = SingleStageRenderPipeline<T, SmokeRenderStage, 100>;

class SmokeFilter : public DeclaredEffect<kIdentity, Declarations, SmokeRenderPipeline> {
public:
    /// The area the smoke of a shape inside `outputRect` can cover
    /// (SmokeRenderArea of the setting, measured against `referenceRect` at
    /// the pixel scale `scale`).
    Rect ExpandRenderRect(const Rect& outputRect, const Rect& referenceRect, double scale,
                          const ParameterMap& parameters) const override;
    /// True when 'Mask selection' cuts the smoke by a selection that covers
    /// everything: no selection mask, and not the layer's transparency as
    /// the shape.
    bool LeavesEveryPixel(const RenderInputFacts& facts) const override;
    /// Presets the previous version's keys ('SdnR' int 0, 'SMps' empty text,
    /// 'STbo' and 'FIdb' false) so that the base reader fills them when the
    /// old setting has them, then reads as the base does.
    bool ReadSettingsXml(const QString& xml, const QString& internalName, ParameterMap& parameters,
                         QString& log) const override;
    /// Copies the previous version's keys onto the current ones, each read
    /// with map-index semantics (an absent key is added with an empty value
    /// and the target takes it): 'SMrs' from 'SdnR', 'SMbo' from 'STbo',
    /// 'SMdb' from 'FIdb', 'SMpu' from 'SMps'. Nothing is removed.
    void UpgradeParameters(ParameterMap& parameters, const QString& internalName) const override;
};

} // namespace didora::smoke
