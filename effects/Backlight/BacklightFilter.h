#pragma once
// Backlight: coloured light projected out of the shape of the selection. The
// shape (its outline band or its whole area) becomes a grey light image that
// is copied in slices growing in perspective about the centre of the
// selection and drifting along a direction, each slice coloured from a
// gradient, and the result is laid over the image.

#include "effects/Backlight/BacklightParameters.h"
#include "effects/Backlight/BacklightRenderPipeline.h"
#include "effects/framework/EffectFilter.h"
#include "image/core/FourCC.h"

#include <QtGlobal>

namespace didora {

class BacklightFilter : public DeclaredEffectFilter<BacklightRenderPipeline, kBacklightEffectCode, kOwnNewLayer,
                                                    BacklightParameterTable> {
public:
    /// The name in the effect list (translated in the context "QObject").
    static constexpr const char* kDisplayName = QT_TRANSLATE_NOOP("QObject", "Backlight");

    /// True: the effect needs a shape in a layer or a selection.
    bool RequiresShape() const override { return true; }
    /// The light image's rectangle united with the last slice's
    /// (BacklightGeometry A and C over `outputRect`): the output rectangle
    /// grown by ceil(8 f + 3), and the output rectangle grown by the expansion,
    /// moved by the drift and grown by ceil(8 f u + 3).
    Rect ExpandRenderRect(const Rect& outputRect, const Rect& referenceRect, double scale,
                          const ParameterMap& parameters) const override;
    /// "Backlight": the folder of the effect's presets.
    QString InternalName() const override;
    /// Seeds the previous version's keys 'EXdr' 0.0, 'EXdk' empty, 'GRcs'
    /// empty, 'GRos' empty and 'GRsm' 0.0 (replacing values already there),
    /// then reads as the base does and returns its result.
    bool ReadSettingsXml(const QString& xml, const QString& internalName, ParameterMap& parameters,
                         QString& log) const override;
    /// Translates the previous version's keys in place: 'BLip' from 'EXdr'
    /// and 'EXdk' (ReadExtrudeDirectionDistance), 'BLge' from 'GRcs', 'GRos'
    /// and 'GRsm' (over a cleared gradient), 'BLrs' = 'RndS' (an absent 'RndS'
    /// is added empty and copied as such). No key is removed.
    void UpgradeParameters(ParameterMap& parameters, const QString& internalName) const override;
};

} // namespace didora
