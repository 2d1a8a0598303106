#pragma once
// Diamond Plate: the selection covered with a metal tread plate: rows of
// raised, bevelled, tapered lozenges lying alternately across each other, on
// metal roughened by noise, lit by one light with a specular highlight and
// mirroring a reflection map. One pass over every chunk, one task per cell;
// the map and the height field are prepared once per render.

#include "effects/DiamondPlate/DiamondPlateParameters.h"
#include "effects/DiamondPlate/DiamondPlateRenderStageTask.h"
#include "effects/framework/EffectFilter.h"
#include "effects/framework/PreparedCellRenderStage.h"
#include "effects/framework/SingleStageRenderPipeline.h"
#include "image/core/FourCC.h"
#include "surfaces/ReflectionMapCache.h"

#include <QtGlobal>

namespace didora::diamondplate {

inline constexpr EffectIdentity kIdentity{FourCC("lmmE"), "DiamondPlate", QT_TRANSLATE_NOOP("QObject", "Diamond Plate"),
                                          kOwnNewLayer, ShapeUse::Optional};

template <typename T>
using DiamondPlateRenderStage =
    PreparedCellRenderStage<T, DiamondPlateRenderStageTask, PreparationScope::Render, kCellsPerThreadForUnevenWork>;

/// One stage; chunks sized for 100 MiB per 2000 x 2000 pixels. The pipeline
/// keeps the reflection map between renders (ReflectionMapCache: a snapshot
/// each render holds while it reads it).
template <typename T>
class DiamondPlateRenderPipeline : public SingleStageRenderPipeline<T, DiamondPlateRenderStage, 100> {
public:
    explicit DiamondPlateRenderPipeline(Filter* owner)
        : SingleStageRenderPipeline<T, DiamondPlateRenderStage, 100>(owner)
    {
    }

    ReflectionMapCache maps;
};

class DiamondPlateFilter : public DeclaredEffect<kIdentity, Declarations, DiamondPlateRenderPipeline> {
public:
    /// Stores the previous version's keys before the base reader runs, so that
    /// it takes them from an old setting: 'FlCl' empty; 'TIle' false; 'MEdr'
    /// 0; the map keys 'MErs' true, 'MErf' empty, 'MEta' 0, 'MErb' 0, 'MEfr'
    /// true; the lighting keys 'Brgh', 'Shrp', 'Drct', 'INcl' 0.0 and 'Clr '
    /// empty (values already there are replaced). Then reads as the base does.
    bool ReadSettingsXml(const QString& xml, const QString& internalName, ParameterMap& parameters,
                         QString& log) const override;
    /// Translates the previous version's keys in place, in this order:
    /// 'MEra' takes 'RndS', 'MEst' 'TIle', 'MEco' 'FlCl', 'MEtd' 'MEdr' (each
    /// pair with map-index semantics: an absent key is added with an empty
    /// value and copied as such); 'MErm' from 'MErs', 'MErf', 'MEta', 'MErb'
    /// and 'MEfr'; 'MEli' from the old lighting keys over the lighting
    /// defaults. No key is removed.
    void UpgradeParameters(ParameterMap& parameters, const QString& internalName) const override;
};

} // namespace didora::diamondplate
