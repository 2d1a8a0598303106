#pragma once
// Fire: flames rising from the edges of the selection.

#include "effects/Fire/FireRenderPipeline.h"
#include "effects/framework/EffectFilter.h"
#include "image/core/FourCC.h"

#include <QtGlobal>

namespace didora {

class FireFilter : public EffectFilter<FireRenderPipeline> {
public:
    static constexpr int32_t kEffectCode = FourCC("lmfI");
    /// The name in the effect list (translated in the context "QObject").
    static constexpr const char* kDisplayName = QT_TRANSLATE_NOOP("QObject", "Fire");

    /// True: the effect works much better with a shape.
    bool PrefersShape() const override { return true; }
    /// 1 (a new layer of its own) for every setting.
    int32_t NewLayerMode(int32_t effectCode, const ParameterMap& parameters) const override;
    /// Registers the effect's own parameters, owner kEffectCode.
    void DeclareParameters() override;
    /// "Fire": the folder of the effect's presets.
    QString InternalName() const override;
};

} // namespace didora
