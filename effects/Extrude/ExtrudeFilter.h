#pragma once
// Extrude: the selected object swept into a shaded solid.

#include "effects/Extrude/ExtrudeRenderPipeline.h"
#include "effects/framework/EffectFilter.h"
#include "image/core/FourCC.h"

#include <QtGlobal>

namespace didora {

class ExtrudeFilter : public EffectFilter<ExtrudeRenderPipeline> {
public:
    static constexpr int32_t kEffectCode = FourCC("lmeX");
    /// The name in the effect list (translated in the context "QObject").
    static constexpr const char* kDisplayName = QT_TRANSLATE_NOOP("QObject", "Extrude");

    /// True: the effect needs a shape in a layer or a selection.
    bool RequiresShape() const override { return true; }
    /// 4 (a duplicate of the layer) for every setting.
    int32_t NewLayerMode(int32_t effectCode, const ParameterMap& parameters) const override;
    /// Registers the effect's own parameters, owner kEffectCode.
    void DeclareParameters() override;
    /// "Extrude": the folder of the effect's presets.
    QString InternalName() const override;
};

} // namespace didora
