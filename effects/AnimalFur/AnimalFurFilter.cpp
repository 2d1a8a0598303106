#include "effects/AnimalFur/AnimalFurFilter.h"

#include "effects/framework/EffectValueHelpers.h"
#include "effects/framework/ParameterRegistry.h"
#include "engines/LightingModel.h"
#include "image/core/KWColor.h"

#include <algorithm>
#include <cmath>

namespace didora {

namespace {

QString SizeText(double percent)
{
    return MultiModeValue(kScalingModeAdaptive, percent).ToString();
}

} // namespace

int32_t AnimalFurFilter::NewLayerMode(int32_t effectCode, const ParameterMap& parameters) const
{
    (void)effectCode;
    (void)parameters;
    return kDuplicateLayer;
}

Rect AnimalFurFilter::ExpandRenderRect(const Rect& outputRect, const Rect& referenceRect, double scale,
                                       const ParameterMap& parameters) const
{
    Rect result = outputRect;
    if (AnimalFurSeamless(parameters))
        return result;
    const double length = AnimalFurHairLengthPixels(parameters, referenceRect, scale);
    // Bounded so that absurd scales cannot overflow the rectangle.
    const double grow = std::ceil(length) + 1.0;
    result.Inflate(grow > 1.0 ? static_cast<int32_t>(std::min(grow, 1048576.0)) : 1);
    return result;
}

QString AnimalFurFilter::DefaultLightingText()
{
    LightingModel model;
    model.SetDefaults();
    model.direction = 20.0;
    model.inclination = 45.0;
    model.SetHighlightBrightness(27.0);
    model.SetHighlightSize(3.0);
    Pixel<double> white(PixelFormat(ColorModelRGB, 3, false));
    white.Fill(255.0);
    model.SetHighlightColor(white);
    return model.ToString();
}

const std::vector<EffectParameterDeclaration>& AnimalFurFilter::ParameterTable()
{
    static const std::vector<EffectParameterDeclaration> table = {
        {kFurPatternType, kTypeInt, kFurPatternLeopard, "Pattern Type"},
        {kFurBaseColor, kTypeString, KWColor(252, 208, 88).ToString(), "Base Color"},
        {kFurSpotColor, kTypeString, KWColor(33, 1, 1).ToString(), "Spot Color"},
        {kFurSpeckle, kTypeInt, 25, "Speckle"},
        {kFurPatternSpacing, kTypeString, SizeText(28.0), "Pattern Spacing"},
        {kFurSpotSize, kTypeInt, 70, "Spot Size"},
        {kFurPatternVariation, kTypeInt, 50, "Pattern Variation"},
        {kFurDrawsOutside, kTypeBool, true, "Draws outside selection"},
        {kFurSeamlessTile, kTypeBool, false, "Seamless tile"},
        {kFurRandomSeed, kTypeInt, 1, "Random Seed"},
        {kFurMainDirection, kTypeInt, 283, "Main Hair Direction"},
        {kFurHairLength, kTypeString, SizeText(17.0), "Hair Length"},
        {kFurWaveStrength, kTypeInt, 50, "Wave Strength"},
        {kFurWaveSpacing, kTypeString, SizeText(47.0), "Wave Spacing"},
        {kFurStiffness, kTypeInt, 50, "Stiffness"},
        {kFurEdgeCover, kTypeInt, 85, "Edge Cover"},
        {kFurLighting, kTypeString, DefaultLightingText(), "Lighting"},
        {kFurShadowStrength, kTypeInt, 70, "Shadow Strength"},
    };
    return table;
}

void AnimalFurFilter::DeclareParameters()
{
    RegisterParameterTable(ParameterTable(), kEffectCode);
}

QString AnimalFurFilter::InternalName() const
{
    return QStringLiteral("Fur");
}

bool AnimalFurFilter::ReadSettingsXml(const QString& xml, const QString& internalName, ParameterMap& parameters,
                                      QString& log) const
{
    SetParameterValue(parameters, FourCC("Lngt"), QString());
    SetParameterValue(parameters, FourCC("TIle"), false);
    SetParameterValue(parameters, FourCC("Brgh"), 0.0);
    SetParameterValue(parameters, FourCC("Shrp"), 0.0);
    SetParameterValue(parameters, FourCC("Drct"), 0.0);
    SetParameterValue(parameters, FourCC("INcl"), 0.0);
    SetParameterValue(parameters, FourCC("Clr "), QString());
    return Filter::ReadSettingsXml(xml, internalName, parameters, log);
}

void AnimalFurFilter::UpgradeParameters(ParameterMap& parameters, const QString& internalName) const
{
    (void)internalName;
    LightingModel lighting;
    lighting.SetDefaults();
    lighting.FromLegacyParameters(parameters);
    parameters[kFurLighting] = lighting.ToString();

    // operator[] on the map adds an absent key with an empty value, which is
    // what a copy of a missing old key must do.
    const QVariant length = parameters[FourCC("Lngt")];
    parameters[kFurHairLength] = length;

    static const int32_t kPatterns[] = {kFurPatternOriginal, kFurPatternCheetah, kFurPatternDalmatian,
                                        kFurPatternGiraffe,  kFurPatternLeopard, kFurPatternTiger,
                                        kFurPatternZebra};
    const int32_t index = VariantToInt(parameters[kFurPatternType]);
    parameters[kFurPatternType] = (index >= 0 && index <= 6) ? kPatterns[index] : kFurPatternLeopard;

    const QVariant tile = parameters[FourCC("TIle")];
    parameters[kFurSeamlessTile] = tile;
    const QVariant seed = parameters[FourCC("RndS")];
    parameters[kFurRandomSeed] = seed;
}

} // namespace didora
