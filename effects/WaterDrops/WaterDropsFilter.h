#pragma once
// Water Drops: drops and pools of refracting water.

#include "effects/WaterDrops/WaterDropsRenderPipeline.h"
#include "effects/framework/EffectFilter.h"
#include "image/core/FourCC.h"

#include <QtGlobal>

namespace didora {

class WaterDropsFilter : public EffectFilter<WaterDropsRenderPipeline> {
public:
    static constexpr int32_t kEffectCode = FourCC("lmwD");
    /// The name in the effect list (translated in the context "QObject").
    static constexpr const char* kDisplayName = QT_TRANSLATE_NOOP("QObject", "Water Drops");

    /// 4 (a duplicate of the layer) for every setting.
    int32_t NewLayerMode(int32_t effectCode, const ParameterMap& parameters) const override;
    /// Registers the effect's own parameters, owner kEffectCode.
    void DeclareParameters() override;
    /// "WaterDrops": the folder of the effect's presets.
    QString InternalName() const override;
};

} // namespace didora
