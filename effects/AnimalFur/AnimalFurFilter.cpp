#include "effects/AnimalFur/AnimalFurFilter.h"

#include "effects/framework/ParameterRegistry.h"
#include "engines/LightingModel.h"
#include "image/core/KWColor.h"
#include "image/core/Numeric.h"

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

void AnimalFurFilter::DeclareParameters()
{
    const int32_t owner = kEffectCode;
    RegisterParameter(kFurPatternType, kTypeInt, kFurPatternLeopard, QStringLiteral("Pattern Type"), owner, true);
    RegisterParameter(kFurBaseColor, kTypeString, KWColor(252, 208, 88).ToString(), QStringLiteral("Base Color"),
                      owner, true);
    RegisterParameter(kFurSpotColor, kTypeString, KWColor(33, 1, 1).ToString(), QStringLiteral("Spot Color"), owner,
                      true);
    RegisterParameter(kFurSpeckle, kTypeInt, 25, QStringLiteral("Speckle"), owner, true);
    RegisterParameter(kFurPatternSpacing, kTypeString, SizeText(28.0), QStringLiteral("Pattern Spacing"), owner,
                      true);
    RegisterParameter(kFurSpotSize, kTypeInt, 70, QStringLiteral("Spot Size"), owner, true);
    RegisterParameter(kFurPatternVariation, kTypeInt, 50, QStringLiteral("Pattern Variation"), owner, true);
    RegisterParameter(kFurDrawsOutside, kTypeBool, true, QStringLiteral("Draws outside selection"), owner, true);
    RegisterParameter(kFurSeamlessTile, kTypeBool, false, QStringLiteral("Seamless tile"), owner, true);
    RegisterParameter(kFurRandomSeed, kTypeInt, 1, QStringLiteral("Random Seed"), owner, true);
    RegisterParameter(kFurMainDirection, kTypeInt, 283, QStringLiteral("Main Hair Direction"), owner, true);
    RegisterParameter(kFurHairLength, kTypeString, SizeText(17.0), QStringLiteral("Hair Length"), owner, true);
    RegisterParameter(kFurWaveStrength, kTypeInt, 50, QStringLiteral("Wave Strength"), owner, true);
    RegisterParameter(kFurWaveSpacing, kTypeString, SizeText(47.0), QStringLiteral("Wave Spacing"), owner, true);
    RegisterParameter(kFurStiffness, kTypeInt, 50, QStringLiteral("Stiffness"), owner, true);
    RegisterParameter(kFurEdgeCover, kTypeInt, 85, QStringLiteral("Edge Cover"), owner, true);
    RegisterParameter(kFurLighting, kTypeString, DefaultLightingText(), QStringLiteral("Lighting"), owner, true);
    RegisterParameter(kFurShadowStrength, kTypeInt, 70, QStringLiteral("Shadow Strength"), owner, true);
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
