#pragma once
// Bevel: the selected shape raised into a lit relief. A band along the
// selection edge, inside or outside it, rises along a bevel profile to a
// plateau; a bump texture may be laid on it; one light shades it with a
// shadow colour and adds highlights in the light's colour.

#include "effects/Bevel/BevelParameters.h"
#include "effects/Bevel/BevelRenderStageTask.h"
#include "effects/framework/EffectFilter.h"
#include "effects/framework/PreparedCellRenderStage.h"
#include "effects/framework/SingleStageRenderPipeline.h"
#include "image/core/FourCC.h"

#include <QtGlobal>

namespace didora::bevel {

/// Works much better with a shape.
inline constexpr EffectIdentity kIdentity{FourCC("lmbV"), "Bevel", QT_TRANSLATE_NOOP("QObject", "Bevel"), kOwnNewLayer,
                                          ShapeUse::Preferred};

/// One pass over every chunk, one task per cell, reading the source over the
/// chunk itself; the measurement and the distance field are made once per
/// render.
template <typename T>
using BevelRenderStage = PreparedCellRenderStage<T, BevelRenderStageTask, PreparationScope::Render>;
/// Chunks sized for 150 MiB per 2000 x 2000 pixels; the pipeline keeps what a
/// render made from the selection alone for the next render
/// (BevelSelectionCache).
template <typename T>
using BevelRenderPipeline = CachingRenderPipeline<T, BevelRenderStage, BevelSelectionCache<T>, 150>;

class BevelFilter : public DeclaredEffect<kIdentity, Declarations, BevelRenderPipeline> {
public:
    /// Inside placement (any 'BEty' but 'beT1'), or an output rectangle the
    /// size of the reference rectangle at render scale: unchanged. Outside
    /// placement: grown on every side by int(ceil(w)) + int(ceil(0.35 w f 3))
    /// + 1, w the bevel width in render pixels (a percentage counts against
    /// the reference diagonal, factor 0.1) and f = ('Smth' - 20) / 80 within
    /// 0..1, so that the band outside the selection and its smoothing are
    /// rendered.
    Rect ExpandRenderRect(const Rect& outputRect, const Rect& referenceRect, double scale,
                          const ParameterMap& parameters) const override;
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

} // namespace didora::bevel
