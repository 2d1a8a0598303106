#pragma once
// Backlight: coloured light projected out of the shape of the selection.

#include "effects/Backlight/BacklightRenderPipeline.h"
#include "effects/framework/EffectFilter.h"
#include "image/core/FourCC.h"

#include <QtGlobal>

namespace didora {

class BacklightFilter : public EffectFilter<BacklightRenderPipeline> {
public:
    static constexpr int32_t kEffectCode = FourCC("lmbL");
    /// The name in the effect list (translated in the context "QObject").
    static constexpr const char* kDisplayName = QT_TRANSLATE_NOOP("QObject", "Backlight");

    /// True: the effect needs a shape in a layer or a selection.
    bool RequiresShape() const override { return true; }
    /// 1 (a new layer of its own) for every setting.
    int32_t NewLayerMode(int32_t effectCode, const ParameterMap& parameters) const override;
    /// Registers the effect's own parameters, owner kEffectCode.
    void DeclareParameters() override;
    /// "Backlight": the folder of the effect's presets.
    QString InternalName() const override;
};

} // namespace didora
