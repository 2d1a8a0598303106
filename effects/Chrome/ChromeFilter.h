#pragma once
// Chrome: the shape of the selection (or of the layer's transparency) turned
// into bevelled, polished metal. A bevel height field is built inside or
// outside the shape's edge, a reflection map is mirrored in it, one light
// adds a sharp highlight, an optional bump texture roughens it and a tint
// colours it. Its render area grows by an outside bevel.

#include "effects/Chrome/ChromeParameters.h"
#include "effects/Chrome/ChromeRenderPipeline.h"
#include "effects/framework/EffectFilter.h"
#include "image/core/FourCC.h"

#include <QtGlobal>

namespace didora::chrome {

/// Works much better with a shape; its result goes on a new layer of its own.
inline constexpr EffectIdentity kIdentity{FourCC("lmcR"), "Chrome", QT_TRANSLATE_NOOP("QObject", "Chrome"),
                                          kOwnNewLayer, ShapeUse::Preferred};

class ChromeFilter : public DeclaredEffect<kIdentity, Declarations, ChromeRenderPipeline> {
public:
    /// Inside placement (any 'BEty' but 'beT1'), or an output rectangle the
    /// size of the reference rectangle at render scale: unchanged. Outside
    /// placement: grown on every side by BevelSettingsCommon::OutsideReach of
    /// the bevel width w (render pixels against the reference diagonal,
    /// factor 0.1) and 'Smth', so that the band outside the selection and its
    /// smoothing are rendered.
    Rect ExpandRenderRect(const Rect& outputRect, const Rect& referenceRect, double scale,
                          const ParameterMap& parameters) const override;
    /// Seeds the fourteen keys the previous version's presets carry ('Brgh',
    /// 'Shrp', 'Drct', 'INcl', 'EXfg' 0.0; 'Clr ', 'BEcc', 'CHrf' empty;
    /// 'BEct', 'BEbt', 'BEra', 'CHrb' 0; 'BErs', 'CHfm' true), replacing
    /// values already there, then reads as the base does.
    bool ReadSettingsXml(const QString& xml, const QString& internalName, ParameterMap& parameters,
                         QString& log) const override;
    /// Translates the previous version's keys in place: 'BEli' from the old
    /// lighting keys (over the lighting defaults), 'BEpr' from the old curve
    /// keys (over a cleared profile), 'CHrm' from 'BErs', 'CHrf', 'BEra',
    /// 'CHrb' and 'CHfm', then 'CHrs' = 'RndS' and 'Smth' = 'EXfg' (an
    /// absent source is added with an empty value and copied as such). No
    /// key is removed.
    void UpgradeParameters(ParameterMap& parameters, const QString& internalName) const override;
};

} // namespace didora::chrome
