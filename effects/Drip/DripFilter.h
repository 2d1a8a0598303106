#pragma once
// Drip: the selected part of an image turned liquid. The selected content can
// sag and stretch downward (melt), and shaded drips with bulbous ends hang
// from the downward-facing edges of the (melted) selection.

#include "effects/Drip/DripParameters.h"
#include "effects/Drip/DripRenderPipeline.h"
#include "effects/framework/EffectFilter.h"
#include "image/core/FourCC.h"

#include <QtGlobal>

namespace didora::drip {

inline constexpr EffectIdentity kIdentity{FourCC("lmdR"), "Drip", QT_TRANSLATE_NOOP("QObject", "Drip"),
                                          kDuplicateLayer, ShapeUse::Preferred};

class DripFilter : public DeclaredEffect<kIdentity, Declarations, DripRenderPipeline> {
public:
    /// The drip reach (DripReach) of `outputRect` with the lengths of the
    /// setting at `scale` (full-resolution pixels per render pixel) against
    /// `referenceRect`: only the bottom grows.
    Rect ExpandRenderRect(const Rect& outputRect, const Rect& referenceRect, double scale,
                          const ParameterMap& parameters) const override;
    /// Seeds the previous version's lighting keys (LightingModel::
    /// SeedLegacyKeys) so that the base reader fills them when the old
    /// setting has them; then reads as the base does.
    bool ReadSettingsXml(const QString& xml, const QString& internalName, ParameterMap& parameters,
                         QString& log) const override;
    /// Translates the previous version's keys in place, each read with
    /// map-index semantics (an absent key is added with an empty value first;
    /// nothing is removed): 'DRrs' takes 'RndS'; 'DRli' becomes the text of
    /// the lighting defaults filled from the five old lighting keys.
    void UpgradeParameters(ParameterMap& parameters, const QString& internalName) const override;
};

} // namespace didora::drip
