#pragma once
// Star: a filled star, polygon or gear placed in the image.

#include "effects/Star/StarRenderPipeline.h"
#include "effects/framework/EffectFilter.h"
#include "image/core/FourCC.h"

#include <QtGlobal>

namespace didora {

class StarFilter : public EffectFilter<StarRenderPipeline> {
public:
    static constexpr int32_t kEffectCode = FourCC("lmsT");
    /// The name in the effect list (translated in the context "QObject").
    static constexpr const char* kDisplayName = QT_TRANSLATE_NOOP("QObject", "Star");

    /// 1 (a new layer of its own) for every setting.
    int32_t NewLayerMode(int32_t effectCode, const ParameterMap& parameters) const override;
    /// Registers the effect's own parameters, owner kEffectCode.
    void DeclareParameters() override;
    /// "Super Star": the folder of the effect's presets.
    QString InternalName() const override;
};

} // namespace didora
