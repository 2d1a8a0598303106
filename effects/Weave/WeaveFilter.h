#pragma once
// Weave: the selection covered with ribbons woven over and under each other
// (plain, basket, twill or satin), with soft edges, shading towards the
// crossings, small cast shadows, streaky thread texture, optional wobble and
// frayed edges, and gaps that show a colour, the image or transparency. One
// pass over every chunk, one task per cell; the pattern and the thread
// textures are prepared once per render.

#include "effects/Weave/WeaveParameters.h"
#include "effects/Weave/WeaveRenderStageTask.h"
#include "effects/framework/EffectFilter.h"
#include "effects/framework/PreparedCellRenderStage.h"
#include "effects/framework/SingleStageRenderPipeline.h"
#include "image/core/FourCC.h"

#include <QtGlobal>

namespace didora::weave {

/// The result goes to a duplicate of the layer.
inline constexpr EffectIdentity kIdentity{FourCC("lmwE"), "Weave", QT_TRANSLATE_NOOP("QObject", "Weave"),
                                          kDuplicateLayer, ShapeUse::Optional};

template <typename T>
using WeaveRenderStage =
    PreparedCellRenderStage<T, WeaveRenderStageTask, PreparationScope::Render, kCellsPerThreadForUnevenWork>;
/// Chunks sized for 300 MiB per 2000 x 2000 pixels.
template <typename T>
using WeaveRenderPipeline = SingleStageRenderPipeline<T, WeaveRenderStage, 300>;

class WeaveFilter : public DeclaredEffect<kIdentity, Declarations, WeaveRenderPipeline> {
public:
    /// Stores the previous version's keys 'TIle' false, 'MEdr' 0, 'WEko' 0,
    /// 'WEfb' and 'WEfc' empty, 'Fl  ' 0 and 'FlCl' empty (replacing values
    /// already there), then reads as the base does.
    bool ReadSettingsXml(const QString& xml, const QString& internalName, ParameterMap& parameters,
                         QString& log) const override;
    /// 'WErs' takes 'RndS', 'WEsl' 'TIle', 'WEor' 'MEdr' (map-index
    /// semantics: an absent key is added empty); 'WErc' becomes two colours,
    /// from the image when 'WEko' is 1, the first from 'WEfb', the second from
    /// 'WEfc' read over the first (so an unreadable 'WEfc' repeats it); 'WEgf'
    /// the three-part text of ReadLegacyLayerFill ('Fl  ' and 'FlCl'). Nothing
    /// is removed.
    void UpgradeParameters(ParameterMap& parameters, const QString& internalName) const override;
};

} // namespace didora::weave
