#pragma once
// Reptile Skin: a hexagonal lattice of lit, coloured bumps over the render
// area: separate hexagonal bumps with rough gaps between them ("Lizard") or
// dense overlapping scales ("Snake(Overlapping)"), in a solid colour or the
// colour of the picture beneath. The source shows between lizard bumps and
// wherever no scale covers it.
//
// One pass over every chunk, one task per cell; the layout the scales are
// warped and roughened by is made once per render
// (ReptileSkinRenderStageTask.h).

#include "effects/ReptileSkin/ReptileSkinParameters.h"
#include "effects/ReptileSkin/ReptileSkinRenderStageTask.h"
#include "effects/framework/EffectFilter.h"
#include "effects/framework/PreparedCellRenderStage.h"
#include "effects/framework/SingleStageRenderPipeline.h"
#include "image/core/FourCC.h"

#include <QtGlobal>

namespace didora::reptileskin {

inline constexpr EffectIdentity kIdentity{FourCC("lmrS"), "ReptileSkin", QT_TRANSLATE_NOOP("QObject", "Reptile Skin"),
                                          kDuplicateLayer, ShapeUse::Optional};

template <typename T>
using ReptileSkinRenderStage =
    PreparedCellRenderStage<T, ReptileSkinRenderStageTask, PreparationScope::Render, kCellsPerThreadForUnevenWork>;
/// Chunks sized for 450 MiB per 2000 x 2000 pixels, upper speed fraction 0.5.
template <typename T>
using ReptileSkinRenderPipeline = SingleStageRenderPipeline<T, ReptileSkinRenderStage, 450, 50>;

class ReptileSkinFilter : public DeclaredEffect<kIdentity, Declarations, ReptileSkinRenderPipeline> {
public:
    /// The selection rectangle itself, or grown by ExpandForWholeScales when
    /// whole scales are drawn outside the selection (not with a seamless
    /// tile). The scale is not used.
    Rect ExpandRenderRect(const Rect& scaledSelectionRect, const Rect& referenceRect, double scale,
                          const ParameterMap& parameters) const override;
    /// Stores the previous version's keys an old setting may lack ('TIle'
    /// false, 'Fl  ' 0, 'FlCl' empty and the lighting keys), then reads as
    /// the base does.
    bool ReadSettingsXml(const QString& xml, const QString& internalName, ParameterMap& parameters,
                         QString& log) const override;
    /// In place, in this order: 'RSrs' takes 'RndS', 'RSst' takes 'TIle'
    /// (an absent old key is added empty first); 'RSco' becomes the
    /// two-colour layer fill of 'Fl  ' and 'FlCl'; 'RSlt' the lighting of the
    /// old lighting keys. Nothing is removed.
    void UpgradeParameters(ParameterMap& parameters, const QString& internalName) const override;
};

} // namespace didora::reptileskin
