#pragma once
// Stone Wall: a procedural wall of stones.

#include "effects/StoneWall/StoneWallRenderPipeline.h"
#include "effects/framework/EffectFilter.h"
#include "image/core/FourCC.h"

#include <QtGlobal>

namespace didora {

class StoneWallFilter : public EffectFilter<StoneWallRenderPipeline> {
public:
    static constexpr int32_t kEffectCode = FourCC("lmsW");
    /// The name in the effect list (translated in the context "QObject").
    static constexpr const char* kDisplayName = QT_TRANSLATE_NOOP("QObject", "Stone Wall");

    /// 1 (a new layer of its own) for every setting.
    int32_t NewLayerMode(int32_t effectCode, const ParameterMap& parameters) const override;
    /// Registers the effect's own parameters, owner kEffectCode.
    void DeclareParameters() override;
    /// "StoneWall": the folder of the effect's presets.
    QString InternalName() const override;
};

} // namespace didora
