#pragma once
// Glass: the shape turned into refracting, lit glass.

#include "effects/Glass/GlassRenderPipeline.h"
#include "effects/framework/EffectFilter.h"
#include "image/core/FourCC.h"

#include <QtGlobal>

namespace didora {

class GlassFilter : public EffectFilter<GlassRenderPipeline> {
public:
    static constexpr int32_t kEffectCode = FourCC("lmgS");
    /// The name in the effect list (translated in the context "QObject").
    static constexpr const char* kDisplayName = QT_TRANSLATE_NOOP("QObject", "Glass");

    /// True: the effect works much better with a shape.
    bool PrefersShape() const override { return true; }
    /// 4 (a duplicate of the layer) for every setting.
    int32_t NewLayerMode(int32_t effectCode, const ParameterMap& parameters) const override;
    /// Registers the effect's own parameters, owner kEffectCode.
    void DeclareParameters() override;
    /// "Glass": the folder of the effect's presets.
    QString InternalName() const override;
};

} // namespace didora
