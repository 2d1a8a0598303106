#pragma once
// Texture Noise: each pixel's hue, saturation and brightness shifted and its
// opacity scaled by four noise fields of one pattern (smooth lumps, smooth or
// wrinkled fractal, dots, crinkles or diamonds), added to the image itself or
// to a solid colour that replaces it. The render area is the selection. One
// pass over every chunk, one task per cell. CMYK images are refused: the
// effect says so, and a render that runs anyway leaves them unchanged.

#include "effects/TextureNoise/TextureNoiseParameters.h"
#include "effects/TextureNoise/TextureNoiseRenderStageTask.h"
#include "effects/framework/CellRenderStage.h"
#include "effects/framework/EffectFilter.h"
#include "effects/framework/SingleStageRenderPipeline.h"
#include "image/core/FourCC.h"

#include <QtGlobal>

namespace didora::texturenoise {

inline constexpr EffectIdentity kIdentity{FourCC("lmtN"), "TextureNoise", QT_TRANSLATE_NOOP("QObject", "Texture Noise"),
                                          kDuplicateLayer, ShapeUse::Optional};

template <typename T>
using TextureNoiseRenderStage = CellRenderStage<T, TextureNoiseRenderStageTask, kCellsPerThreadForUnevenWork>;
/// Chunks sized for 50 MiB per 2000 x 2000 pixels.
template <typename T>
using TextureNoiseRenderPipeline = SingleStageRenderPipeline<T, TextureNoiseRenderStage, 50>;

class TextureNoiseFilter : public DeclaredEffect<kIdentity, Declarations, TextureNoiseRenderPipeline> {
public:
    /// False: the effect cannot render CMYK images.
    bool SupportsCMYK() const override { return false; }
    /// Seeds the previous version's keys so that the base reader fills them
    /// when the old setting has them ('TIle' false, 'MEdr' 0, 'Fl  ' 0 and
    /// 'FlCl' an empty text, overwriting what the map held), then reads as
    /// the base does.
    bool ReadSettingsXml(const QString& xml, const QString& internalName, ParameterMap& parameters,
                         QString& log) const override;
    /// Translates the previous version's keys in place: 'TNrs' takes 'RndS',
    /// 'TNst' takes 'TIle', 'TNdi' takes 'MEdr' (each read with map-index
    /// semantics: an absent key is added with an empty value first); 'TNcs'
    /// becomes the two-colour fill read from 'Fl  ' and 'FlCl' (only looked
    /// up); the texture index in 'TNpa' becomes its code
    /// (TextureFromLegacyIndex; an absent 'TNpa' reads 0). Nothing is removed.
    void UpgradeParameters(ParameterMap& parameters, const QString& internalName) const override;
};

} // namespace didora::texturenoise
