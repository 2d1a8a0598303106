#pragma once
// Animal Fur: lit, semi-transparent hair strands grown over the selection,
// coloured by the image or by a generated coat pattern.

#include "effects/AnimalFur/AnimalFurParameters.h"
#include "effects/AnimalFur/AnimalFurRenderPipeline.h"
#include "effects/framework/EffectFilter.h"
#include "effects/framework/EffectValueHelpers.h"
#include "image/core/FourCC.h"

#include <QtGlobal>

#include <vector>

namespace didora {

class AnimalFurFilter : public EffectFilter<AnimalFurRenderPipeline> {
public:
    static constexpr int32_t kEffectCode = kAnimalFurEffectCode;
    /// The name in the effect list (translated in the context "QObject").
    static constexpr const char* kDisplayName = QT_TRANSLATE_NOOP("QObject", "Animal Fur");

    /// 4 (a duplicate of the layer) for every setting.
    int32_t NewLayerMode(int32_t effectCode, const ParameterMap& parameters) const override;
    /// The output rectangle grown on every side by ceil(hair length) + 1
    /// pixels (AnimalFurHairLengthPixels with `referenceRect` and `scale`), so
    /// that hair may reach beyond the selection; unchanged with "Seamless tile".
    Rect ExpandRenderRect(const Rect& outputRect, const Rect& referenceRect, double scale,
                          const ParameterMap& parameters) const override;
    /// Registers the rows of ParameterTable, owner 'lmfU', all saved.
    void DeclareParameters() override;
    /// "Fur": the folder of the effect's presets.
    QString InternalName() const override;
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

    /// The effect's eighteen parameters in the order of their declaration:
    /// code, value type, default and display name (built once, then read-only).
    static const std::vector<EffectParameterDeclaration>& ParameterTable();

    /// The default of "Lighting": the lighting defaults with direction 20,
    /// inclination 45, highlight brightness 27, size 3 and a white highlight.
    static QString DefaultLightingText();
};

} // namespace didora
