#pragma once
// Glow: a soft glow along the edge of the selection, inward, outward or both
// ways, coloured and faded through a gradient, with softened corners and an
// optional distortion of its outline. Its render area grows by the glow's
// reach (GlowReach).

#include "effects/Glow/GlowParameters.h"
#include "effects/Glow/GlowRenderStageTask.h"
#include "effects/framework/EffectFilter.h"
#include "effects/framework/RenderInputFacts.h"
#include "effects/framework/SingleStageRenderPipeline.h"
#include "image/core/FourCC.h"

#include <QtGlobal>

namespace didora::glow {

inline constexpr EffectIdentity kIdentity{FourCC("lmgL"), "Glow", QT_TRANSLATE_NOOP("QObject", "Glow"), kOwnNewLayer,
                                          ShapeUse::Preferred};

/// One stage whose cells share the glow field prepared once per render;
/// chunks sized for 100 MiB per 2000 x 2000 pixels.
template <typename T>
using GlowRenderPipeline = SingleStageRenderPipeline<T, GlowRenderStage, 100>;

class GlowFilter : public DeclaredEffect<kIdentity, Declarations, GlowRenderPipeline> {
public:
    /// 2 (own layer below) when 'GLty' as an integer is 'GLoo', 1 (own layer)
    /// otherwise, also when it is absent or not an integer. The map is not
    /// changed.
    int32_t NewLayerMode(int32_t effectCode, const ParameterMap& parameters) const override;
    /// `outputRect` grown on every side by GlowReach at the pixel scale
    /// `scale`, measured against `referenceRect`. Saturates instead of
    /// overflowing.
    Rect ExpandRenderRect(const Rect& outputRect, const Rect& referenceRect, double scale,
                          const ParameterMap& parameters) const override;
    /// True when an outside glow is cut by the selection (not a final
    /// render onto a layer of its own) and that selection covers everything:
    /// no selection mask, a selection rectangle the size of the filter
    /// rectangle (which turns the glow inward), and not the layer's
    /// transparency as the shape.
    bool LeavesEveryPixel(const RenderInputFacts& facts) const override;
    /// Seeds the previous version's gradient keys ('GRcs' and 'GRos' empty
    /// texts, 'GRsm' the double 0) so that the base reader fills them when the
    /// old setting has them, then reads as the base does.
    bool ReadSettingsXml(const QString& xml, const QString& internalName, ParameterMap& parameters,
                         QString& log) const override;
    /// Translates the previous version's keys in place: 'GLrs' takes 'RndS'
    /// (read with map-index semantics: an absent 'RndS' is added with an
    /// empty value, and 'GLrs' becomes empty too), and 'GLge' becomes the
    /// text of the gradient read from 'GRcs', 'GRos' and 'GRsm'. Nothing is
    /// removed.
    void UpgradeParameters(ParameterMap& parameters, const QString& internalName) const override;
};

} // namespace didora::glow
