#pragma once
// Marble: a marble surface of two colours over the selection, in one of three
// styles (veins, layered bands or fractured cracks), with an optional grain
// of fine speckles. One pass over every chunk, one task per cell; what the
// render shares is made once (MarbleRenderStage).

#include "effects/Marble/MarbleParameters.h"
#include "effects/Marble/MarbleRenderStage.h"
#include "effects/framework/EffectFilter.h"
#include "effects/framework/SingleStageRenderPipeline.h"
#include "image/core/FourCC.h"

#include <QtGlobal>

namespace didora::marble {

inline constexpr EffectIdentity kIdentity{FourCC("lmmA"), "Marble", QT_TRANSLATE_NOOP("QObject", "Marble"),
                                          kOwnNewLayer, ShapeUse::Optional};

/// Chunks sized for 100 MiB per 2000 x 2000 pixels (upper speed fraction 0.3).
template <typename T>
using MarbleRenderPipeline = SingleStageRenderPipeline<T, MarbleRenderStage, 100>;

class MarbleFilter : public DeclaredEffect<kIdentity, Declarations, MarbleRenderPipeline> {
public:
    /// Stores false under the previous version's seamless-tile key 'TIle'
    /// (so that the base reader takes an old 'TIle' as a boolean), then reads
    /// as the base does.
    bool ReadSettingsXml(const QString& xml, const QString& internalName, ParameterMap& parameters,
                         QString& log) const override;
    /// 'MArs' takes 'RndS', then 'MAst' takes 'TIle'; each pair read with
    /// map-index semantics, the target first (an absent key is added with an
    /// empty value); nothing is removed.
    void UpgradeParameters(ParameterMap& parameters, const QString& internalName) const override;
};

} // namespace didora::marble
