#pragma once
// Ripples: the image seen through rippled water.

#include "effects/Ripples/RipplesRenderPipeline.h"
#include "effects/framework/EffectFilter.h"
#include "image/core/FourCC.h"

#include <QtGlobal>

namespace didora {

class RipplesFilter : public EffectFilter<RipplesRenderPipeline> {
public:
    static constexpr int32_t kEffectCode = FourCC("lmrI");
    /// The name in the effect list (translated in the context "QObject").
    static constexpr const char* kDisplayName = QT_TRANSLATE_NOOP("QObject", "Ripples");

    /// 4 (a duplicate of the layer) for every setting.
    int32_t NewLayerMode(int32_t effectCode, const ParameterMap& parameters) const override;
    /// Registers the effect's own parameters, owner kEffectCode.
    void DeclareParameters() override;
    /// "Ripples": the folder of the effect's presets.
    QString InternalName() const override;
};

} // namespace didora
