#pragma once
// Electrify: jagged, branching electric arcs that start on the edge of the
// selection and shoot outward, drawn in an inner colour inside a glow that
// fades toward an outer colour, over the image outside the shape. Its render
// area grows by the arcs' length and their glow.

#include "effects/Electrify/ElectrifyParameters.h"
#include "effects/Electrify/ElectrifyRenderStageTask.h"
#include "effects/framework/EffectFilter.h"
#include "effects/framework/PreparedCellRenderStage.h"
#include "effects/framework/RenderInputFacts.h"
#include "effects/framework/SingleStageRenderPipeline.h"
#include "image/core/FourCC.h"

#include <QtGlobal>

namespace didora::electrify {

inline constexpr EffectIdentity kIdentity{FourCC("lmeL"), "Electrify", QT_TRANSLATE_NOOP("QObject", "Electrify"),
                                          kDuplicateLayer, ShapeUse::Required};

template <typename T>
using ElectrifyRenderStage = PreparedCellRenderStage<T, ElectrifyRenderStageTask>;
/// 100 MiB per 2000 x 2000 chunk, with the upper speed fraction 0.5.
template <typename T>
using ElectrifyRenderPipeline = SingleStageRenderPipeline<T, ElectrifyRenderStage, 100, 50>;

class ElectrifyFilter : public DeclaredEffect<kIdentity, Declarations, ElectrifyRenderPipeline> {
public:
    /// `outputRect` grown on every side by ceil(L + 0.1 x T x 'ELgw'): the
    /// arcs reach the arc length L (at the render's pixel scale `scale`) and
    /// their glow's blur sigma beyond the selection; the thickness T is
    /// measured at full resolution whatever the scale. Saturates instead of
    /// overflowing.
    Rect ExpandRenderRect(const Rect& outputRect, const Rect& referenceRect, double scale,
                          const ParameterMap& parameters) const override;
    /// True without a selection mask: the fully selected drawing mask then
    /// hides every arc behind the layer.
    bool LeavesEveryPixel(const RenderInputFacts& facts) const override;
    /// 'ELrs' takes the previous version's generic seed 'RndS'. Both keys are
    /// read with map-index semantics (an absent key is added with an empty
    /// value, which later reads as seed 0); nothing is removed.
    void UpgradeParameters(ParameterMap& parameters, const QString& internalName) const override;
};

} // namespace didora::electrify
