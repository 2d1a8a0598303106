#pragma once
// Bevel: the selected shape raised into a lit relief. A band along the
// selection edge, inside or outside it, rises along a bevel profile to a
// plateau; a bump texture may be laid on it; one light shades it with a
// shadow colour and adds highlights in the light's colour.

#include "effects/Bevel/BevelParameters.h"
#include "effects/Bevel/BevelRenderPipeline.h"
#include "effects/framework/EffectFilter.h"
#include "image/core/FourCC.h"

#include <QtGlobal>

namespace didora {

class BevelFilter : public DeclaredEffectFilter<BevelRenderPipeline, kBevelEffectCode, kOwnNewLayer,
                                                BevelParameterTable> {
public:
    /// The name in the effect list (translated in the context "QObject").
    static constexpr const char* kDisplayName = QT_TRANSLATE_NOOP("QObject", "Bevel");

    /// True: the effect works much better with a shape.
    bool PrefersShape() const override { return true; }
    /// Inside placement (any 'BEty' but 'beT1'), or an output rectangle the
    /// size of the reference rectangle at render scale: unchanged. Outside
    /// placement: grown on every side by int(ceil(w)) + int(ceil(0.35 w f 3))
    /// + 1, w the bevel width in render pixels (a percentage counts against
    /// the reference diagonal, factor 0.1) and f = ('Smth' - 20) / 80 within
    /// 0..1, so that the band outside the selection and its smoothing are
    /// rendered.
    Rect ExpandRenderRect(const Rect& outputRect, const Rect& referenceRect, double scale,
                          const ParameterMap& parameters) const override;
    /// "Bevel": the folder of the effect's presets.
    QString InternalName() const override;
    /// Seeds the nine keys the previous version's presets carry ('Brgh',
    /// 'Shrp', 'Drct', 'INcl' 0.0; 'Clr ' empty; 'Fl  ' true; 'BEcc' empty;
    /// 'BEct', 'BEbt' 0), replacing values already there, then reads as the
    /// base does.
    bool ReadSettingsXml(const QString& xml, const QString& internalName, ParameterMap& parameters,
                         QString& log) const override;
    /// Translates the previous version's keys in place: 'BEli' from the five
    /// old lighting keys (over the lighting defaults), 'BEpr' from 'BEcc',
    /// 'BEct' and 'BEbt' (over a cleared profile), then 'BErS' = 'RndS' and
    /// 'BEfi' = 'Fl  '. A copy's absent source is added with an empty value
    /// and copied as such; no key is removed.
    void UpgradeParameters(ParameterMap& parameters, const QString& internalName) const override;
};

} // namespace didora
