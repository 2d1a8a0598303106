#pragma once
// Smoke: smoke rising from the edges of the shape.

#include "effects/Smoke/SmokeRenderPipeline.h"
#include "effects/framework/EffectFilter.h"
#include "image/core/FourCC.h"

#include <QtGlobal>

namespace didora {

class SmokeFilter : public EffectFilter<SmokeRenderPipeline> {
public:
    static constexpr int32_t kEffectCode = FourCC("lmsM");
    /// The name in the effect list (translated in the context "QObject").
    static constexpr const char* kDisplayName = QT_TRANSLATE_NOOP("QObject", "Smoke");

    /// True: the effect works much better with a shape.
    bool PrefersShape() const override { return true; }
    /// 1 (a new layer of its own) for every setting.
    int32_t NewLayerMode(int32_t effectCode, const ParameterMap& parameters) const override;
    /// Registers the effect's own parameters, owner kEffectCode.
    void DeclareParameters() override;
    /// "Smoke": the folder of the effect's presets.
    QString InternalName() const override;
};

} // namespace didora
