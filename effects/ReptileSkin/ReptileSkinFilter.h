#pragma once
// Reptile Skin: a lattice of lit, coloured reptile scales.

#include "effects/ReptileSkin/ReptileSkinRenderPipeline.h"
#include "effects/framework/EffectFilter.h"
#include "image/core/FourCC.h"

#include <QtGlobal>

namespace didora {

class ReptileSkinFilter : public EffectFilter<ReptileSkinRenderPipeline> {
public:
    static constexpr int32_t kEffectCode = FourCC("lmrS");
    /// The name in the effect list (translated in the context "QObject").
    static constexpr const char* kDisplayName = QT_TRANSLATE_NOOP("QObject", "Reptile Skin");

    /// 4 (a duplicate of the layer) for every setting.
    int32_t NewLayerMode(int32_t effectCode, const ParameterMap& parameters) const override;
    /// Registers the effect's own parameters, owner kEffectCode.
    void DeclareParameters() override;
    /// "ReptileSkin": the folder of the effect's presets.
    QString InternalName() const override;
};

} // namespace didora
