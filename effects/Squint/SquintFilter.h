#pragma once
// Squint: a ghosted, glowing view of the image with optional light streaks.

#include "effects/Squint/SquintRenderPipeline.h"
#include "effects/framework/EffectFilter.h"
#include "image/core/FourCC.h"

#include <QtGlobal>

namespace didora {

class SquintFilter : public EffectFilter<SquintRenderPipeline> {
public:
    static constexpr int32_t kEffectCode = FourCC("lmsQ");
    /// The name in the effect list (translated in the context "QObject").
    static constexpr const char* kDisplayName = QT_TRANSLATE_NOOP("QObject", "Squint");

    /// 4 (a duplicate of the layer) for every setting.
    int32_t NewLayerMode(int32_t effectCode, const ParameterMap& parameters) const override;
    /// Registers the effect's own parameters, owner kEffectCode.
    void DeclareParameters() override;
    /// "Squint": the folder of the effect's presets.
    QString InternalName() const override;
};

} // namespace didora
