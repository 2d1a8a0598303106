#pragma once
// Diamond Plate: a metal tread plate of raised, bevelled lozenges.

#include "effects/DiamondPlate/DiamondPlateRenderPipeline.h"
#include "effects/framework/EffectFilter.h"
#include "image/core/FourCC.h"

#include <QtGlobal>

namespace didora {

class DiamondPlateFilter : public EffectFilter<DiamondPlateRenderPipeline> {
public:
    static constexpr int32_t kEffectCode = FourCC("lmmE");
    /// The name in the effect list (translated in the context "QObject").
    static constexpr const char* kDisplayName = QT_TRANSLATE_NOOP("QObject", "Diamond Plate");

    /// 1 (a new layer of its own) for every setting.
    int32_t NewLayerMode(int32_t effectCode, const ParameterMap& parameters) const override;
    /// Registers the effect's own parameters, owner kEffectCode.
    void DeclareParameters() override;
    /// "DiamondPlate": the folder of the effect's presets.
    QString InternalName() const override;
};

} // namespace didora
