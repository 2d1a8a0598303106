#pragma once
// Brushed Metal: a metal surface of one colour with brushed grain and an
// anisotropic highlight, in straight, circular or hand-brushed strokes. The
// result replaces the image inside the selection.

#include "effects/BrushedMetal/BrushedMetalParameters.h"
#include "effects/BrushedMetal/BrushedMetalRenderPipeline.h"
#include "effects/framework/EffectFilter.h"
#include "image/core/FourCC.h"

#include <QtGlobal>

namespace didora {

class BrushedMetalFilter
    : public DeclaredEffectFilter<BrushedMetalRenderPipeline, kBrushedMetalEffectCode, kOwnNewLayer,
                                  BrushedMetalParameterTable> {
public:
    /// The name in the effect list (translated in the context "QObject").
    static constexpr const char* kDisplayName = QT_TRANSLATE_NOOP("QObject", "Brushed Metal");

    /// "BrushedMetal": the folder of the effect's presets.
    QString InternalName() const override;
    /// Seeds 'FlCl' (the previous version's colour) with an empty text so
    /// that the base reader fills it when the old setting has one, then reads
    /// as the base does.
    bool ReadSettingsXml(const QString& xml, const QString& internalName, ParameterMap& parameters,
                         QString& log) const override;
    /// Translates the previous version's keys in place: when the map holds a
    /// non-empty 'FlCl' text, 'BMco' takes it (an old setting without a colour
    /// keeps 'BMco'); then 'BMrs' takes the value of 'RndS', an absent 'RndS'
    /// being added with an empty value first. Nothing is removed.
    void UpgradeParameters(ParameterMap& parameters, const QString& internalName) const override;
};

} // namespace didora
