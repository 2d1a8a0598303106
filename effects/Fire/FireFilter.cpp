/*
 * Answers what must be known about the Fire effect besides its drawing: whether a job would leave
 * the picture unchanged, how far its render area reaches, and how settings saved under old keys
 * become the present ones. UpgradeParameters builds on the old keys, three of which
 * ReadSettingsXml seeds.
 */
#include "effects/Fire/FireFilter.h"

namespace didora::fire {

bool FireFilter::LeavesEveryPixel(const RenderInputFacts& facts) const
{
    if (!Settings::Read(*facts.parameters).maskSelection)
        return false;
    if (facts.layerTransparencyIsMask)
        return facts.Opaque();
    return facts.WholePictureSelected();
}

Rect FireFilter::ExpandRenderRect(const Rect& outputRect, const Rect& referenceRect, double scale,
                                  const ParameterMap& parameters) const
{
    return FlameBounds(outputRect, referenceRect, scale, Settings::Read(parameters));
}

bool FireFilter::ReadSettingsXml(const QString& xml, const QString& internalName, ParameterMap& parameters,
                                 QString& log) const
{
    SetParameterValue(parameters, kLegacyColorStops, QString());
    SetParameterValue(parameters, kLegacyOpacityStops, QString());
    SetParameterValue(parameters, kLegacySmoothness, 0.0);
    return Filter::ReadSettingsXml(xml, internalName, parameters, log);
}

void FireFilter::UpgradeParameters(ParameterMap& parameters, const QString& internalName) const
{
    (void)internalName;
    // operator[] adds an absent key with an empty value, as a read of a
    // missing old key must.
    const QVariant seed = parameters[kLegacySeed];
    // The seed is held by value, so adding this second key cannot disturb it.
    parameters[kRandomSeed] = seed;

    ColorGradientData gradient;
    // Cleared first, so nothing a fresh gradient may hold survives when the old texts are empty.
    gradient.Clear();
    ReadGradientParameters(parameters, gradient);
    parameters[kGradient] = gradient.ToString();
}

} // namespace didora::fire
