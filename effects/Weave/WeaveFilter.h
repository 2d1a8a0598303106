#pragma once
// Weave: a woven pattern of coloured strands.

#include "effects/Weave/WeaveRenderPipeline.h"
#include "effects/framework/EffectFilter.h"
#include "image/core/FourCC.h"

#include <QtGlobal>

namespace didora {

class WeaveFilter : public EffectFilter<WeaveRenderPipeline> {
public:
    static constexpr int32_t kEffectCode = FourCC("lmwE");
    /// The name in the effect list (translated in the context "QObject").
    static constexpr const char* kDisplayName = QT_TRANSLATE_NOOP("QObject", "Weave");

    /// 4 (a duplicate of the layer) for every setting.
    int32_t NewLayerMode(int32_t effectCode, const ParameterMap& parameters) const override;
    /// Registers the effect's own parameters, owner kEffectCode.
    void DeclareParameters() override;
    /// "Weave": the folder of the effect's presets.
    QString InternalName() const override;
};

} // namespace didora
