#pragma once
// Backlight: coloured light projected out of the shape of the selection. The
// shape (its outline band or its whole area) becomes a grey light image that
// is copied in slices growing in perspective about the centre of the
// selection and drifting along a direction, each slice coloured from a
// gradient, and the result is laid over the image.

#include "effects/Backlight/BacklightParameters.h"
#include "effects/Backlight/BacklightRenderStageTask.h"
#include "effects/framework/EffectFilter.h"
#include "effects/framework/PreparedCellRenderStage.h"
#include "effects/framework/SingleStageRenderPipeline.h"
#include "image/core/FourCC.h"

#include <QtGlobal>

namespace didora::backlight {

/// Needs a shape in a layer or a selection.
inline constexpr EffectIdentity kIdentity{FourCC("lmbL"), "Backlight", QT_TRANSLATE_NOOP("QObject", "Backlight"),
                                          kOwnNewLayer, ShapeUse::Required};

/// One pass over every chunk, one task per cell, reading the source over the
/// chunk itself; the light is made once per render.
template <typename T>
using BacklightRenderStage = PreparedCellRenderStage<T, BacklightRenderStageTask, PreparationScope::Render>;
/// Chunks sized for 100 MiB per 2000 x 2000 pixels.
template <typename T>
using BacklightRenderPipeline = SingleStageRenderPipeline<T, BacklightRenderStage, 100>;

class BacklightFilter : public DeclaredEffect<kIdentity, Declarations, BacklightRenderPipeline> {
public:
    /// The light image's rectangle united with the last slice's
    /// (BacklightGeometry A and C over `outputRect`): the output rectangle
    /// grown by ceil(8 f + 3), and the output rectangle grown by the expansion,
    /// moved by the drift and grown by ceil(8 f u + 3).
    Rect ExpandRenderRect(const Rect& outputRect, const Rect& referenceRect, double scale,
                          const ParameterMap& parameters) const override;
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

} // namespace didora::backlight
