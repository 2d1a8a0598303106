#pragma once
// Shadow: a drop or perspective shadow of the shape (the selection, or the
// layer's transparency), blurred and faded, in a colour or in the selected
// pixels' own colours. Its render area grows by where the shadow lands and
// by its blur.

#include "effects/Shadow/ShadowParameters.h"
#include "effects/Shadow/ShadowRenderPipeline.h"
#include "effects/framework/EffectFilter.h"
#include "effects/framework/RenderInputFacts.h"
#include "image/core/FourCC.h"

#include <QtGlobal>

namespace didora::shadow {

inline constexpr EffectIdentity kIdentity{FourCC("lmsH"), "Shadow", QT_TRANSLATE_NOOP("QObject", "Shadow"),
                                          kOwnNewLayerBelow, ShapeUse::Required};

class ShadowFilter : public DeclaredEffect<kIdentity, Declarations, ShadowRenderPipeline> {
public:
    /// 4 (duplicate layer) when 'PSrs' is true, 2 (own layer below) when it
    /// is false, absent or not a boolean.
    int32_t NewLayerMode(int32_t effectCode, const ParameterMap& parameters) const override;
    /// With r the blur reach (ShadowBlurRadius) against `outputRect` at scale
    /// 1 and n = ceil(r): the union of `outputRect` and the shadow's bounds
    /// (ShadowBounds of `outputRect` onto itself, adaptive offsets measured
    /// against `outputRect` grown by n) grown by 3 n. `referenceRect` and
    /// `scale` are not used. Saturates instead of overflowing.
    Rect ExpandRenderRect(const Rect& outputRect, const Rect& referenceRect, double scale,
                          const ParameterMap& parameters) const override;
    /// True when every pixel keeps its colour: with the layer's
    /// transparency as the shape the shadow lies behind the layer, which
    /// every opaque pixel hides; otherwise the shadow is cut away wherever the
    /// selection covers an opaque pixel, which, without a selection mask and
    /// with a selection rectangle holding the whole output, is everywhere.
    /// Either way every pixel must be opaque.
    bool LeavesEveryPixel(const RenderInputFacts& facts) const override;
    /// Seeds the previous version's keys with values of the types they are
    /// read as ('sdwC' and 'SHpa'..'SHph' empty texts, 'Sppa'..'Spph' 0.0,
    /// 'PSmo' 0), then reads as the base does.
    bool ReadSettingsXml(const QString& xml, const QString& internalName, ParameterMap& parameters,
                         QString& log) const override;
    /// 'PSsc' takes 'sdwC'; 'SHip' becomes the text of the geometry read from
    /// 'PSmo' (non-zero: drop), 'SHpa'..'SHph' (size-value texts) and
    /// 'Sppa'..'Spph' (numbers). Keys are read with map-index semantics (an
    /// absent key is added with an empty value); nothing is removed.
    void UpgradeParameters(ParameterMap& parameters, const QString& internalName) const override;
};

} // namespace didora::shadow
