#pragma once
// Glass: a bevelled body of glass laid over the shape of the selection (or of
// the layer's transparency). The pixels under it are seen refracted along the
// bevel's slope, tinted by the glass colour and shaded by an inner shadow and
// a light with a highlight; the glass may mirror a reflection map, and a drop
// shadow falls beside the shape. Its render area grows by an outside bevel
// and by the drop shadow.

#include "effects/Glass/GlassParameters.h"
#include "effects/Glass/GlassRenderPipeline.h"
#include "effects/framework/EffectFilter.h"
#include "image/core/FourCC.h"

#include <QtGlobal>

namespace didora::glass {

/// Works much better with a shape; its result goes on a duplicate of the layer.
inline constexpr EffectIdentity kIdentity{FourCC("lmgS"), "Glass", QT_TRANSLATE_NOOP("QObject", "Glass"),
                                          kDuplicateLayer, ShapeUse::Preferred};

class GlassFilter : public DeclaredEffect<kIdentity, Declarations, GlassRenderPipeline> {
public:
    /// The output rectangle (render pixels), grown on every side
    ///   - for 'BEty' = 'beT1' when the rectangle is not the size of the
    ///     reference rectangle at render scale: by BevelSettingsCommon::
    ///     OutsideReach of the bevel width m (render pixels against the
    ///     reference diagonal, factor 0.1, no lower bound) and 'Smth';
    ///   - when 'GSso' is 1 or more: by int(ceil(2 + o + (1 + o / 5) 3)), o
    ///     the shadow offset in render pixels (factor 0.1).
    Rect ExpandRenderRect(const Rect& outputRect, const Rect& referenceRect, double scale,
                          const ParameterMap& parameters) const override;
    /// Seeds the thirteen keys the previous version's presets carry ('Brgh',
    /// 'Shrp', 'Drct', 'INcl' 0.0; 'Clr ', 'BEcc', 'BErf' empty; 'BEct',
    /// 'BEbt', 'BEra', 'CHrb' 0; 'BErs', 'GLfm' false), replacing values
    /// already there, then reads as the base does.
    bool ReadSettingsXml(const QString& xml, const QString& internalName, ParameterMap& parameters,
                         QString& log) const override;
    /// Rewrites three keys in place from the previous version's keys: 'GLli'
    /// (the old lighting keys over the lighting defaults), 'BEpr' (the old
    /// curve keys over a cleared profile) and 'GLrm' (source from 'BErs',
    /// name 'BErf', strength 'BEra', blur 'CHrb', factory 'GLfm'). The
    /// legacy keys stay.
    void UpgradeParameters(ParameterMap& parameters, const QString& internalName) const override;
};

} // namespace didora::glass
