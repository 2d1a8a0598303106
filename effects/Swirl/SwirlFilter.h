#pragma once
// Swirl: a noisy colour layer (a solid colour or the image itself) smeared
// along whirlpool-shaped flow lines that come from random lattice noise or
// from the image's brightness gradients.

#include "effects/Swirl/SwirlParameters.h"
#include "effects/Swirl/SwirlRenderStageTask.h"
#include "effects/framework/EffectFilter.h"
#include "effects/framework/PreparedCellRenderStage.h"
#include "effects/framework/SingleStageRenderPipeline.h"
#include "image/core/FourCC.h"

#include <QtGlobal>

namespace didora::swirl {

/// The result goes to a duplicate of the layer.
inline constexpr EffectIdentity kIdentity{FourCC("lmsL"), "Swirl", QT_TRANSLATE_NOOP("QObject", "Swirl"),
                                          kDuplicateLayer, ShapeUse::Optional};

/// One pass over every chunk, one task per cell; the flow field and the
/// colour layer are made once per render.
template <typename T>
using SwirlRenderStage = PreparedCellRenderStage<T, SwirlRenderStageTask, PreparationScope::Render>;
/// Chunks sized for 200 MiB per 2000 x 2000 pixels.
template <typename T>
using SwirlRenderPipeline = SingleStageRenderPipeline<T, SwirlRenderStage, 200>;

class SwirlFilter : public DeclaredEffect<kIdentity, Declarations, SwirlRenderPipeline> {
public:
    /// Stores the previous version's keys 'TIle' false, 'Fl  ' 0 and 'FlCl'
    /// empty (replacing values already there), then reads as the base does.
    bool ReadSettingsXml(const QString& xml, const QString& internalName, ParameterMap& parameters,
                         QString& log) const override;
    /// 'SWrs' takes 'RndS', 'SWst' takes 'TIle' (map-index semantics: an
    /// absent key is added empty), and 'SWcs' becomes the three-part text of
    /// ReadLegacyLayerFill ('Fl  ' and 'FlCl'). Nothing is removed.
    void UpgradeParameters(ParameterMap& parameters, const QString& internalName) const override;
};

} // namespace didora::swirl
