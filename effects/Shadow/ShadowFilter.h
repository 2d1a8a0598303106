#pragma once
// Shadow: a drop or perspective shadow of the shape.

#include "effects/Shadow/ShadowRenderPipeline.h"
#include "effects/framework/EffectFilter.h"
#include "image/core/FourCC.h"

#include <QtGlobal>

namespace didora {

class ShadowFilter : public EffectFilter<ShadowRenderPipeline> {
public:
    static constexpr int32_t kEffectCode = FourCC("lmsH");
    /// The name in the effect list (translated in the context "QObject").
    static constexpr const char* kDisplayName = QT_TRANSLATE_NOOP("QObject", "Shadow");

    /// True: the effect needs a shape in a layer or a selection.
    bool RequiresShape() const override { return true; }
    /// 4 (duplicate layer) when 'PSrs' is true, 2 (own layer below)
    /// when it is false, absent or not a boolean.
    int32_t NewLayerMode(int32_t effectCode, const ParameterMap& parameters) const override;
    /// Registers the effect's own parameters, owner kEffectCode.
    void DeclareParameters() override;
    /// "Shadow": the folder of the effect's presets.
    QString InternalName() const override;
};

} // namespace didora
