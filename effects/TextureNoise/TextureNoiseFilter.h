#pragma once
// Texture Noise: hue, saturation, brightness and opacity shifted by noise fields.

#include "effects/TextureNoise/TextureNoiseRenderPipeline.h"
#include "effects/framework/EffectFilter.h"
#include "image/core/FourCC.h"

#include <QtGlobal>

namespace didora {

class TextureNoiseFilter : public EffectFilter<TextureNoiseRenderPipeline> {
public:
    static constexpr int32_t kEffectCode = FourCC("lmtN");
    /// The name in the effect list (translated in the context "QObject").
    static constexpr const char* kDisplayName = QT_TRANSLATE_NOOP("QObject", "Texture Noise");

    /// False: the effect cannot render CMYK images.
    bool SupportsCMYK() const override { return false; }
    /// 4 (a duplicate of the layer) for every setting.
    int32_t NewLayerMode(int32_t effectCode, const ParameterMap& parameters) const override;
    /// Registers the effect's own parameters, owner kEffectCode.
    void DeclareParameters() override;
    /// "TextureNoise": the folder of the effect's presets.
    QString InternalName() const override;
};

} // namespace didora
