#pragma once
// Icicles: icicles that hang from the lower edges of the selection and a
// band of ice along those edges (or over the whole selection), refracting the
// image behind the ice, lit, shaded and tinted with the ice colour.

#include "effects/Icicles/IciclesParameters.h"
#include "effects/Icicles/IciclesRenderPipeline.h"
#include "effects/framework/EffectFilter.h"
#include "image/core/FourCC.h"

#include <QtGlobal>

namespace didora::icicles {

inline constexpr EffectIdentity kIdentity{FourCC("lmiC"), "Icicles", QT_TRANSLATE_NOOP("QObject", "Icicles"),
                                          kDuplicateLayer, ShapeUse::Preferred};

class IciclesFilter : public DeclaredEffect<kIdentity, Declarations, IciclesRenderPipeline> {
public:
    /// IcicleReach of `outputRect` for the setting at `scale` against
    /// `referenceRect`: only the bottom grows.
    Rect ExpandRenderRect(const Rect& outputRect, const Rect& referenceRect, double scale,
                          const ParameterMap& parameters) const override;
    /// Seeds the previous version's lighting keys (LightingModel::
    /// SeedLegacyKeys), then reads as the base does.
    bool ReadSettingsXml(const QString& xml, const QString& internalName, ParameterMap& parameters,
                         QString& log) const override;
    /// Translates the previous version's keys in place, each read with
    /// map-index semantics (an absent key is added with an empty value first;
    /// nothing is removed): 'ICrs' takes 'RndS', 'ICss' takes 'ICdl', 'ICsc'
    /// takes 'ICdc', and 'ICli' becomes the text of the lighting defaults
    /// filled from the five old lighting keys.
    void UpgradeParameters(ParameterMap& parameters, const QString& internalName) const override;
};

} // namespace didora::icicles
