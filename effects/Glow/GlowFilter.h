#pragma once
// Glow: a soft glow along the edge of the selection.

#include "effects/Glow/GlowRenderPipeline.h"
#include "effects/framework/EffectFilter.h"
#include "image/core/FourCC.h"

#include <QtGlobal>

namespace didora {

class GlowFilter : public EffectFilter<GlowRenderPipeline> {
public:
    static constexpr int32_t kEffectCode = FourCC("lmgL");
    /// The name in the effect list (translated in the context "QObject").
    static constexpr const char* kDisplayName = QT_TRANSLATE_NOOP("QObject", "Glow");

    /// True: the effect works much better with a shape.
    bool PrefersShape() const override { return true; }
    /// 2 (own layer below) when 'GLty' as an integer is 'GLoo', 1 (own
    /// layer) otherwise, also when it is absent or not an integer.
    int32_t NewLayerMode(int32_t effectCode, const ParameterMap& parameters) const override;
    /// Registers the effect's own parameters, owner kEffectCode.
    void DeclareParameters() override;
    /// "Glow": the folder of the effect's presets.
    QString InternalName() const override;
};

} // namespace didora
