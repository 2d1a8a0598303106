#pragma once
// Brick Wall: a procedural wall of bricks and mortar.

#include "effects/BrickWall/BrickWallRenderPipeline.h"
#include "effects/framework/EffectFilter.h"
#include "image/core/FourCC.h"

#include <QtGlobal>

namespace didora {

class BrickWallFilter : public EffectFilter<BrickWallRenderPipeline> {
public:
    static constexpr int32_t kEffectCode = FourCC("lmbW");
    /// The name in the effect list (translated in the context "QObject").
    static constexpr const char* kDisplayName = QT_TRANSLATE_NOOP("QObject", "Brick Wall");

    /// 1 (a new layer of its own) for every setting.
    int32_t NewLayerMode(int32_t effectCode, const ParameterMap& parameters) const override;
    /// Registers the effect's own parameters, owner kEffectCode.
    void DeclareParameters() override;
    /// "BrickWall": the folder of the effect's presets.
    QString InternalName() const override;
};

} // namespace didora
