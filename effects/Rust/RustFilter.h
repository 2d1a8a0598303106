#pragma once
// Rust: rust spots, a corroded surface and streaks.

#include "effects/Rust/RustRenderPipeline.h"
#include "effects/framework/EffectFilter.h"
#include "image/core/FourCC.h"

#include <QtGlobal>

namespace didora {

class RustFilter : public EffectFilter<RustRenderPipeline> {
public:
    static constexpr int32_t kEffectCode = FourCC("lmrU");
    /// The name in the effect list (translated in the context "QObject").
    static constexpr const char* kDisplayName = QT_TRANSLATE_NOOP("QObject", "Rust");

    /// 1 (a new layer of its own) for every setting.
    int32_t NewLayerMode(int32_t effectCode, const ParameterMap& parameters) const override;
    /// Registers the effect's own parameters, owner kEffectCode.
    void DeclareParameters() override;
    /// "Rust": the folder of the effect's presets.
    QString InternalName() const override;
};

} // namespace didora
