#pragma once
// Clouds: procedural clouds of fractal noise, optionally over a painted sky
// and seen in perspective from the ground, restricted to the selection.

#include "effects/Clouds/CloudsParameters.h"
#include "effects/Clouds/CloudsRenderPipeline.h"
#include "effects/framework/EffectFilter.h"
#include "image/core/FourCC.h"

#include <QtGlobal>

namespace didora {

class CloudsFilter
    : public DeclaredEffectFilter<CloudsRenderPipeline, kCloudsEffectCode, kDuplicateLayer, CloudsParameterTable> {
public:
    /// The name in the effect list (translated in the context "QObject").
    static constexpr const char* kDisplayName = QT_TRANSLATE_NOOP("QObject", "Clouds");

    /// "Clouds": the folder of the effect's presets.
    QString InternalName() const override;
};

} // namespace didora
