#pragma once
// Motion Trail: behind the selected object (or the layer's opaque content
// when its transparency is the shape), a trail of blurred copies of it that
// follow a straight or bent path away from it and may shrink toward the far
// end, laid under or over the object. The render area grows by the trail's
// reach (MotionTrailPath::RenderArea).

#include "effects/MotionTrail/MotionTrailParameters.h"
#include "effects/MotionTrail/MotionTrailRenderStageTask.h"
#include "effects/framework/EffectFilter.h"
#include "effects/framework/PreparedCellRenderStage.h"
#include "effects/framework/SingleStageRenderPipeline.h"
#include "image/core/FourCC.h"

#include <QtGlobal>

namespace didora::motiontrail {

/// Needs a shape; the result goes to a duplicate of the layer.
inline constexpr EffectIdentity kIdentity{FourCC("lmmT"), "MotionTrail", QT_TRANSLATE_NOOP("QObject", "Motion Trail"),
                                          kDuplicateLayer, ShapeUse::Required};

/// One pass over every chunk, one task per part of the output (SplitOutput),
/// each chunk reading the whole selection; the path's samples and the trail
/// levels are made once per render.
template <typename T>
using MotionTrailRenderStage = PreparedCellRenderStage<T, MotionTrailRenderStageTask, PreparationScope::Render>;
/// Chunks sized for 200 MiB per 2000 x 2000 pixels.
template <typename T>
using MotionTrailRenderPipeline = SingleStageRenderPipeline<T, MotionTrailRenderStage, 200>;

class MotionTrailFilter : public DeclaredEffect<kIdentity, Declarations, MotionTrailRenderPipeline> {
public:
    /// The area the trail can reach from `outputRect` (the selection at render
    /// scale): MotionTrailPath::RenderArea of the setting's path, adaptive
    /// lengths measured on `referenceRect` at pixel scale `scale`.
    Rect ExpandRenderRect(const Rect& outputRect, const Rect& referenceRect, double scale,
                          const ParameterMap& parameters) const override;
    /// Stores the previous version's keys 'MTdr' 0.0, 'MTds' empty, 'MTmo' 0.0
    /// and 'MTmc' 0.0 (replacing values already there) so that the base reader
    /// takes them, then reads as the base does.
    bool ReadSettingsXml(const QString& xml, const QString& internalName, ParameterMap& parameters,
                         QString& log) const override;
    /// 'MTip' becomes the text of ReadMotionTrailParameters (the four old keys,
    /// clamped to their ranges). Nothing is removed.
    void UpgradeParameters(ParameterMap& parameters, const QString& internalName) const override;
};

} // namespace didora::motiontrail
