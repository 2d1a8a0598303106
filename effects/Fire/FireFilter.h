#pragma once
// Fire: flames that rise from the edges of the selection (of the whole area
// when the job has no selection mask) in a chosen direction, coloured from the
// built-in flame gradient or a gradient of the user's.

#include "effects/Fire/FireParameters.h"
#include "effects/Fire/FireRenderPipeline.h"
#include "effects/framework/EffectFilter.h"
#include "image/core/FourCC.h"

#include <QtGlobal>

namespace didora {

class FireFilter : public DeclaredEffectFilter<FireRenderPipeline, kFireEffectCode, kOwnNewLayer, FireParameterTable> {
public:
    /// The name in the effect list (translated in the context "QObject").
    static constexpr const char* kDisplayName = QT_TRANSLATE_NOOP("QObject", "Fire");

    /// True: the flames need a shape to start from.
    bool PrefersShape() const override { return true; }
    /// "Fire": the folder of the effect's presets.
    QString InternalName() const override;
    /// The area the flames can cover when they start from `outputRect`
    /// (FireFlameBounds of the setting, measured against `referenceRect` at
    /// the pixel scale `scale`).
    Rect ExpandRenderRect(const Rect& outputRect, const Rect& referenceRect, double scale,
                          const ParameterMap& parameters) const override;
    /// Seeds the previous version's gradient keys ('GRcs' and 'GRos' empty
    /// texts, 'GRsm' the double 0) so that the base reader fills them when the
    /// old setting has them, then reads as the base does.
    bool ReadSettingsXml(const QString& xml, const QString& internalName, ParameterMap& parameters,
                         QString& log) const override;
    /// Translates the previous version's keys in place, each read with
    /// map-index semantics (an absent key is added with an empty value first;
    /// nothing is removed): 'FIrs' takes 'RndS', and 'FIge' becomes the text
    /// of the gradient read from 'GRcs', 'GRos' and 'GRsm'.
    void UpgradeParameters(ParameterMap& parameters, const QString& internalName) const override;
};

} // namespace didora
