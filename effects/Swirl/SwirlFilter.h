#pragma once
// Swirl: a noisy colour layer smeared along whirlpool-shaped flow lines.

#include "effects/Swirl/SwirlRenderPipeline.h"
#include "effects/framework/EffectFilter.h"
#include "image/core/FourCC.h"

#include <QtGlobal>

namespace didora {

class SwirlFilter : public EffectFilter<SwirlRenderPipeline> {
public:
    static constexpr int32_t kEffectCode = FourCC("lmsL");
    /// The name in the effect list (translated in the context "QObject").
    static constexpr const char* kDisplayName = QT_TRANSLATE_NOOP("QObject", "Swirl");

    /// 4 (a duplicate of the layer) for every setting.
    int32_t NewLayerMode(int32_t effectCode, const ParameterMap& parameters) const override;
    /// Registers the effect's own parameters, owner kEffectCode.
    void DeclareParameters() override;
    /// "Swirl": the folder of the effect's presets.
    QString InternalName() const override;
};

} // namespace didora
