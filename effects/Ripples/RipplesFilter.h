#pragma once
// Ripples: the picture seen through the surface of water. Concentric ripples
// spread from raindrops or from the edge of the selection, random waves
// roughen the whole surface, and the picture is refracted through it, with a
// reflection map mirrored on it and a specular highlight from one light.
//
// One pass over every chunk, one task per cell (RipplesRenderPipeline.h); the
// render's reflection map, its ripple mask and the edge ripples are prepared
// once per render (RipplesRenderStageTask.h).

#include "effects/Ripples/RipplesParameters.h"
#include "effects/Ripples/RipplesRenderPipeline.h"
#include "effects/framework/EffectFilter.h"
#include "image/core/FourCC.h"

#include <QtGlobal>

namespace didora::ripples {

inline constexpr EffectIdentity kIdentity{FourCC("lmrI"), "Ripples", QT_TRANSLATE_NOOP("QObject", "Ripples"),
                                          kDuplicateLayer, ShapeUse::Optional};

class RipplesFilter : public DeclaredEffect<kIdentity, Declarations, RipplesRenderPipeline> {
public:
    /// The rectangle itself, or, when the water lies everywhere ('RIdo' true,
    /// or ripples from the selection edge), grown by 1000000 pixels on every
    /// side: the whole picture.
    Rect ExpandRenderRect(const Rect& outputRect, const Rect& referenceRect, double scale,
                          const ParameterMap& parameters) const override;
    /// Seeds the previous version's keys, replacing values already there:
    /// the lighting keys (LightingModel::SeedLegacyKeys), 'RIru' and 'RIfr'
    /// true, 'RIrf' empty, 'RIrs' and 'RIrb' the integer 0; then reads as the
    /// base does.
    bool ReadSettingsXml(const QString& xml, const QString& internalName, ParameterMap& parameters,
                         QString& log) const override;
    /// Translates the previous version's keys in place, erasing none:
    /// 'RIra' takes 'RndS' (map-index semantics: an absent key is added with
    /// an empty value first); 'RIli' becomes the text of the lighting
    /// defaults filled from the five old lighting keys; 'RIrm' becomes the
    /// map value read from 'RIru', 'RIrf', 'RIrs', 'RIrb' and 'RIfr' with its
    /// strength halved.
    void UpgradeParameters(ParameterMap& parameters, const QString& internalName) const override;
};

} // namespace didora::ripples
