#pragma once
// Clouds: procedural clouds, optionally over a sky and seen in perspective.

#include "effects/Clouds/CloudsRenderPipeline.h"
#include "effects/framework/EffectFilter.h"
#include "image/core/FourCC.h"

#include <QtGlobal>

namespace didora {

class CloudsFilter : public EffectFilter<CloudsRenderPipeline> {
public:
    static constexpr int32_t kEffectCode = FourCC("lmcL");
    /// The name in the effect list (translated in the context "QObject").
    static constexpr const char* kDisplayName = QT_TRANSLATE_NOOP("QObject", "Clouds");

    /// 4 (a duplicate of the layer) for every setting.
    int32_t NewLayerMode(int32_t effectCode, const ParameterMap& parameters) const override;
    /// Registers the effect's own parameters, owner kEffectCode.
    void DeclareParameters() override;
    /// "Clouds": the folder of the effect's presets.
    QString InternalName() const override;
};

} // namespace didora
