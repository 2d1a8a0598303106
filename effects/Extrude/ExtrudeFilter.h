#pragma once
// Extrude: the selected object (the pixels of the selection and of the
// layer's own transparency) swept into a solid along one direction over a
// distance, optionally shrinking toward a vanishing point; its side faces are
// shaded by a light, optionally smoothed, and the object's own pixels stay in
// front.

#include "effects/Extrude/ExtrudeParameters.h"
#include "effects/Extrude/ExtrudeRenderPipeline.h"
#include "effects/framework/EffectFilter.h"
#include "effects/framework/RenderInputFacts.h"
#include "image/core/FourCC.h"

#include <QtGlobal>

namespace didora::extrude {

inline constexpr EffectIdentity kIdentity{FourCC("lmeX"), "Extrude", QT_TRANSLATE_NOOP("QObject", "Extrude"),
                                          kDuplicateLayer, ShapeUse::Required};

class ExtrudeFilter : public DeclaredEffect<kIdentity, Declarations, ExtrudeRenderPipeline> {
public:
    /// ExtrudeReach of `outputRect` at `scale` against `referenceRect`: the
    /// selection and its front rectangle (grown by its taper margins and by
    /// ceil(3 x smoothing length), moved by the extrusion offset).
    Rect ExpandRenderRect(const Rect& outputRect, const Rect& referenceRect, double scale,
                          const ParameterMap& parameters) const override;
    /// True without a selection mask when every pixel is opaque: the
    /// object then covers every pixel the extrusion could reach, fully
    /// selected, and stays in front of its side faces with its own colours.
    bool LeavesEveryPixel(const RenderInputFacts& facts) const override;
    /// Seeds the previous version's keys with values of the types they are
    /// read as ('Drct', 'Brgh' and 'EXdr' 0.0, 'hglC', 'FlCl' and 'EXdk' empty
    /// texts, 'Fl  ' 0), then reads as the base does.
    bool ReadSettingsXml(const QString& xml, const QString& internalName, ParameterMap& parameters,
                         QString& log) const override;
    /// 'EXld' takes 'Drct', 'EXhb' 'Brgh', 'EXhc' 'hglC' (map-index copies:
    /// an absent old key is added empty and copied); 'EXlf' becomes the
    /// layer fill of 'Fl  ' and 'FlCl' (ReadLegacyLayerFill); 'EXip' the
    /// direction of 'EXdr' (0..360) and distance of 'EXdk'
    /// (ReadExtrudeDirectionDistance). Nothing is removed.
    void UpgradeParameters(ParameterMap& parameters, const QString& internalName) const override;
};

} // namespace didora::extrude
