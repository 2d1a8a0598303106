#pragma once
// Corona: a ring of ragged light around the selection.

#include "effects/Corona/CoronaRenderPipeline.h"
#include "effects/framework/EffectFilter.h"
#include "image/core/FourCC.h"

#include <QtGlobal>

namespace didora {

class CoronaFilter : public EffectFilter<CoronaRenderPipeline> {
public:
    static constexpr int32_t kEffectCode = FourCC("lmcO");
    /// The name in the effect list (translated in the context "QObject").
    static constexpr const char* kDisplayName = QT_TRANSLATE_NOOP("QObject", "Corona");

    /// True: the effect works much better with a shape.
    bool PrefersShape() const override { return true; }
    /// 2 (own layer below) when 'COfo' is true, 1 (own layer) when it is
    /// false, absent or not a boolean.
    int32_t NewLayerMode(int32_t effectCode, const ParameterMap& parameters) const override;
    /// Registers the effect's own parameters, owner kEffectCode.
    void DeclareParameters() override;
    /// "Corona": the folder of the effect's presets.
    QString InternalName() const override;
};

} // namespace didora
