#pragma once
// Lightning: branching lightning bolts between two points.

#include "effects/Lightning/LightningRenderPipeline.h"
#include "effects/framework/EffectFilter.h"
#include "image/core/FourCC.h"

#include <QtGlobal>

namespace didora {

class LightningFilter : public EffectFilter<LightningRenderPipeline> {
public:
    static constexpr int32_t kEffectCode = FourCC("lmLi");
    /// The name in the effect list (translated in the context "QObject").
    static constexpr const char* kDisplayName = QT_TRANSLATE_NOOP("QObject", "Lightning");

    /// True: the key A selects the in-preview tool.
    bool PrefersInPreviewTool() const override { return true; }
    /// 1 (a new layer of its own) for every setting.
    int32_t NewLayerMode(int32_t effectCode, const ParameterMap& parameters) const override;
    /// Registers the effect's own parameters, owner kEffectCode.
    void DeclareParameters() override;
    /// "Lightning": the folder of the effect's presets.
    QString InternalName() const override;
};

} // namespace didora
