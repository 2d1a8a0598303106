#pragma once
// Rust: patches of rust, placed by a turbulence pattern and steered by the
// selection, painted in a rust colour with a grained, crusted and lit
// surface, with water streaks that may run down from them. One pass over
// every chunk, one task per cell; the rust and its streaks are made once per
// render (RustRenderStageTask.h).

#include "effects/Rust/RustParameters.h"
#include "effects/Rust/RustRenderStageTask.h"
#include "effects/framework/EffectFilter.h"
#include "effects/framework/PreparedCellRenderStage.h"
#include "effects/framework/SingleStageRenderPipeline.h"
#include "image/core/FourCC.h"

#include <QtGlobal>

namespace didora::rust {

inline constexpr EffectIdentity kIdentity{FourCC("lmrU"), "Rust", QT_TRANSLATE_NOOP("QObject", "Rust"), kOwnNewLayer,
                                          ShapeUse::Optional};

template <typename T>
using RustRenderStage = PreparedCellRenderStage<T, RustRenderStageTask, PreparationScope::Render>;
/// Chunks sized for 100 MiB per 2000 x 2000 pixels (upper speed fraction 0.3).
template <typename T>
using RustRenderPipeline = SingleStageRenderPipeline<T, RustRenderStage, 100>;

class RustFilter : public DeclaredEffect<kIdentity, Declarations, RustRenderPipeline> {
public:
    /// RustRenderArea of the selection rectangle against the image
    /// rectangle; the scale is not used.
    Rect ExpandRenderRect(const Rect& scaledSelectionRect, const Rect& imageRect, double scale,
                          const ParameterMap& parameters) const override;
    /// Stores 'RndS' = 0 and 'TIle' = false (replacing what is there), then
    /// reads as the base does.
    bool ReadSettingsXml(const QString& xml, const QString& internalName, ParameterMap& parameters,
                         QString& log) const override;
    /// 'RUrs' takes 'RndS', then 'RUsi' takes 'TIle', each pair read with
    /// map-index semantics, the target first (an absent key is added with an
    /// empty value); nothing is removed.
    void UpgradeParameters(ParameterMap& parameters, const QString& internalName) const override;
};

} // namespace didora::rust
