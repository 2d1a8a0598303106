#pragma once
// Icicles: icicles and ice hanging from the lower edges of the selection.

#include "effects/Icicles/IciclesRenderPipeline.h"
#include "effects/framework/EffectFilter.h"
#include "image/core/FourCC.h"

#include <QtGlobal>

namespace didora {

class IciclesFilter : public EffectFilter<IciclesRenderPipeline> {
public:
    static constexpr int32_t kEffectCode = FourCC("lmiC");
    /// The name in the effect list (translated in the context "QObject").
    static constexpr const char* kDisplayName = QT_TRANSLATE_NOOP("QObject", "Icicles");

    /// True: the effect works much better with a shape.
    bool PrefersShape() const override { return true; }
    /// 4 (a duplicate of the layer) for every setting.
    int32_t NewLayerMode(int32_t effectCode, const ParameterMap& parameters) const override;
    /// Registers the effect's own parameters, owner kEffectCode.
    void DeclareParameters() override;
    /// "Icicles": the folder of the effect's presets.
    QString InternalName() const override;
};

} // namespace didora
