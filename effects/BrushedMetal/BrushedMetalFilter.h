#pragma once
// Brushed Metal: a metal surface with brushed grain and a highlight.

#include "effects/BrushedMetal/BrushedMetalRenderPipeline.h"
#include "effects/framework/EffectFilter.h"
#include "image/core/FourCC.h"

#include <QtGlobal>

namespace didora {

class BrushedMetalFilter : public EffectFilter<BrushedMetalRenderPipeline> {
public:
    static constexpr int32_t kEffectCode = FourCC("lmbM");
    /// The name in the effect list (translated in the context "QObject").
    static constexpr const char* kDisplayName = QT_TRANSLATE_NOOP("QObject", "Brushed Metal");

    /// 1 (a new layer of its own) for every setting.
    int32_t NewLayerMode(int32_t effectCode, const ParameterMap& parameters) const override;
    /// Registers the effect's own parameters, owner kEffectCode.
    void DeclareParameters() override;
    /// "BrushedMetal": the folder of the effect's presets.
    QString InternalName() const override;
};

} // namespace didora
