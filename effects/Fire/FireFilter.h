#pragma once
// Fire: flames that rise from the edges of the selection (of the whole area
// when the job has no selection mask) in a chosen direction, coloured from the
// built-in flame gradient or a gradient of the user's. Its render area grows
// by the flames' reach (FlameBounds).

#include "effects/Fire/FireParameters.h"
#include "effects/Fire/FireRenderPipeline.h"
#include "effects/framework/EffectFilter.h"
#include "effects/framework/RenderInputFacts.h"
#include "image/core/FourCC.h"

#include <QtGlobal>

namespace didora::fire {

inline constexpr EffectIdentity kIdentity{FourCC("lmfI"), "Fire", QT_TRANSLATE_NOOP("QObject", "Fire"), kOwnNewLayer,
                                          ShapeUse::Preferred};

class FireFilter : public DeclaredEffect<kIdentity, Declarations, FireRenderPipeline> {
public:
    /// The area the flames can cover when they start from `outputRect`
    /// (FlameBounds of the setting, measured against `referenceRect` at the
    /// pixel scale `scale`).
    Rect ExpandRenderRect(const Rect& outputRect, const Rect& referenceRect, double scale,
                          const ParameterMap& parameters) const override;
    /// True when 'Mask selection' keeps every flame off the picture: cut
    /// away wherever the selection covers a pixel, which without a selection
    /// mask and with a selection rectangle holding the whole output is
    /// everywhere; or, with the layer's transparency as the shape, put behind
    /// the layer, which every opaque pixel hides.
    bool LeavesEveryPixel(const RenderInputFacts& facts) const override;
    /// Seeds the previous version's gradient keys ('GRcs' and 'GRos' empty
    /// texts, 'GRsm' the double 0) so that the base reader fills them when the
    /// old setting has them, then reads as the base does.
    bool ReadSettingsXml(const QString& xml, const QString& internalName, ParameterMap& parameters,
                         QString& log) const override;
    /// Translates the previous version's keys in place: 'FIrs' takes 'RndS'
    /// (read with map-index semantics: an absent 'RndS' is added with an
    /// empty value, and 'FIrs' becomes empty too), and 'FIge' becomes the
    /// text of the gradient read from 'GRcs', 'GRos' and 'GRsm' (no stops
    /// when they are empty or absent). Nothing is removed.
    void UpgradeParameters(ParameterMap& parameters, const QString& internalName) const override;
};

} // namespace didora::fire
