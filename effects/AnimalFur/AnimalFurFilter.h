#pragma once
// Animal Fur: lit, semi-transparent hair strands grown over the selection,
// coloured by the image or by a generated coat pattern. One pass over every
// chunk, one task per cell; a cell reads the source around it as far as its
// strands and its softened pattern reach (AnimalFurRenderStageTask::InputRect).

#include "effects/AnimalFur/AnimalFurParameters.h"
#include "effects/AnimalFur/AnimalFurRenderStageTask.h"
#include "effects/framework/EffectFilter.h"
#include "effects/framework/PreparedCellRenderStage.h"
#include "effects/framework/SingleStageRenderPipeline.h"
#include "image/core/FourCC.h"

#include <QtGlobal>

namespace didora::animalfur {

/// Its presets lie in the folder "Fur"; the result goes to a duplicate of the layer.
inline constexpr EffectIdentity kIdentity{FourCC("lmfU"), "Fur", QT_TRANSLATE_NOOP("QObject", "Animal Fur"),
                                          kDuplicateLayer, ShapeUse::Optional};

template <typename T>
using AnimalFurRenderStage = PreparedCellRenderStage<T, AnimalFurRenderStageTask, PreparationScope::Render>;
/// Chunks sized for 100 MiB per 2000 x 2000 pixels; the pipeline keeps the
/// cells' coat patterns and the selection's roots for the next render that
/// reads the same (FurCaches).
template <typename T>
using AnimalFurRenderPipeline = CachingRenderPipeline<T, AnimalFurRenderStage, FurCaches<T>, 100>;

class AnimalFurFilter : public DeclaredEffect<kIdentity, Declarations, AnimalFurRenderPipeline> {
public:
    /// The output rectangle grown on every side by ceil(hair length) + 1
    /// pixels (AnimalFurHairLengthPixels with `referenceRect` and `scale`), so
    /// that hair may reach beyond the selection; unchanged with "Seamless tile".
    Rect ExpandRenderRect(const Rect& outputRect, const Rect& referenceRect, double scale,
                          const ParameterMap& parameters) const override;
    /// Seeds the keys the previous version's presets carry ('Lngt', 'TIle',
    /// 'Brgh', 'Shrp', 'Drct', 'INcl', 'Clr ') so that the base reader fills
    /// them, then reads as the base does.
    bool ReadSettingsXml(const QString& xml, const QString& internalName, ParameterMap& parameters,
                         QString& log) const override;
    /// Translates the previous version's keys in place: lighting from the
    /// five old lighting keys, 'FUhl' from 'Lngt', the pattern index 0..6 into
    /// its code ('FUpl' for anything else), 'FUST' from 'TIle' and 'FUrs' from
    /// 'RndS'. Old keys stay; a key read for a copy that is absent is added
    /// with an empty value first.
    void UpgradeParameters(ParameterMap& parameters, const QString& internalName) const override;
};

} // namespace didora::animalfur
