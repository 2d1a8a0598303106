#pragma once
// Corona: a ring of ragged light around the selection, streaks or fiery
// wisps radiating from one centre point or outward from every point of the
// selection's edge, coloured through a gradient, softened by a blur and kept
// off the selection by default. Its render area grows by the corona's reach
// (CoronaReach).

#include "effects/Corona/CoronaParameters.h"
#include "effects/Corona/CoronaRenderStageTask.h"
#include "effects/framework/EffectFilter.h"
#include "effects/framework/RenderInputFacts.h"
#include "effects/framework/SingleStageRenderPipeline.h"
#include "image/core/FourCC.h"

#include <QtGlobal>

namespace didora::corona {

inline constexpr EffectIdentity kIdentity{FourCC("lmcO"), "Corona", QT_TRANSLATE_NOOP("QObject", "Corona"),
                                          kOwnNewLayer, ShapeUse::Preferred};

/// One stage whose cells share the light prepared once per render; chunks
/// sized for 200 MiB per 2000 x 2000 pixels.
template <typename T>
using CoronaRenderPipeline = SingleStageRenderPipeline<T, CoronaRenderStage, 200>;

class CoronaFilter : public DeclaredEffect<kIdentity, Declarations, CoronaRenderPipeline> {
public:
    /// 2 (own layer below) when 'COfo' converts to true, 1 (own layer) when
    /// it is false, absent or not a boolean.
    int32_t NewLayerMode(int32_t effectCode, const ParameterMap& parameters) const override;
    /// `outputRect` grown on every side by CoronaReach at the pixel scale
    /// `scale`, measured against `referenceRect`. Saturates instead of
    /// overflowing.
    Rect ExpandRenderRect(const Rect& outputRect, const Rect& referenceRect, double scale,
                          const ParameterMap& parameters) const override;
    /// True when the light is masked (MaskDecision) and cannot show: cut by
    /// a selection that covers the whole picture (no selection mask), or put
    /// behind a layer whose every pixel is opaque.
    bool LeavesEveryPixel(const RenderInputFacts& facts) const override;
    /// Seeds the previous version's gradient keys ('GRcs' and 'GRos' empty
    /// texts, 'GRsm' the double 0) so that the base reader fills them when the
    /// old setting has them, then reads as the base does.
    bool ReadSettingsXml(const QString& xml, const QString& internalName, ParameterMap& parameters,
                         QString& log) const override;
    /// Translates the previous version's keys in place: 'COrs' takes 'RndS'
    /// (read with map-index semantics: an absent 'RndS' is added with an
    /// empty value, and 'COrs' becomes empty too), and 'COge' becomes the
    /// text of the gradient read from 'GRcs', 'GRos' and 'GRsm' (no stops
    /// when they are empty or absent). Nothing is removed.
    void UpgradeParameters(ParameterMap& parameters, const QString& internalName) const override;
};

} // namespace didora::corona
