/*
 * Ties the extrusion to the filter framework: when a render can be skipped, which rectangle it
 * needs, and how settings under legacy keys become current ones. The last two methods meet only in
 * the parameter map: ReadSettingsXml seeds the legacy keys before the base reads, and
 * UpgradeParameters converts what they hold. The class code here keeps no state between calls.
 */
#include "effects/Extrude/ExtrudeFilter.h"

#include "effects/framework/parameters/EffectValueHelpers.h"
#include "effects/framework/parameters/LegacyParameterReaders.h"

namespace didora::extrude {

bool ExtrudeFilter::LeavesEveryPixel(const RenderInputFacts& facts) const
{
    // A selection mask rules this out even over an opaque source, since side faces may then cover
    // unselected pixels.
    return !facts.selectionMask && facts.Opaque();
}

Rect ExtrudeFilter::ExpandRenderRect(const Rect& outputRect, const Rect& referenceRect, double scale,
                                     const ParameterMap& parameters) const
{
    return ExtrudeReach(Settings::Read(parameters), outputRect, referenceRect, scale);
}

bool ExtrudeFilter::ReadSettingsXml(const QString& xml, const QString& internalName, ParameterMap& parameters,
                                    QString& log) const
{
    // Seeding has to precede the base call; done afterwards, it would overwrite the values just
    // read.
    SetParameterValue(parameters, kLegacyLightDirection, 0.0);
    SetParameterValue(parameters, kLegacyHighlightColor, QString());
    SetParameterValue(parameters, kLegacyBrightness, 0.0);
    SetParameterValue(parameters, kLegacyFillMode, 0);
    SetParameterValue(parameters, kLegacyFillColor, QString());
    SetParameterValue(parameters, kLegacyDirection, 0.0);
    SetParameterValue(parameters, kLegacyDistance, QString());
    return Filter::ReadSettingsXml(xml, internalName, parameters, log);
}

void ExtrudeFilter::UpgradeParameters(ParameterMap& parameters, const QString& internalName) const
{
    (void)internalName;
    CopyLegacyParameter(parameters, kLegacyLightDirection, kLightDirection);
    CopyLegacyParameter(parameters, kLegacyBrightness, kHighlightBrightness);
    CopyLegacyParameter(parameters, kLegacyHighlightColor, kHighlightColor);
    LayerFillValue fill;
    ReadLegacyLayerFill(parameters, fill);
    // Two legacy entries, fill mode and colour, merge into this one, replacing any side colour
    // already set.
    parameters[kSideColor] = fill.ToString();
    DirectionDistanceValue read;
    ReadExtrudeDirectionDistance(parameters, read);
    OffsetValue offset;
    offset.direction = read.angle;
    offset.distance = read.distance;
    // Despite its name, this key holds the extrusion offset, direction and distance together.
    parameters[kInPreview] = offset.ToString();
}

} // namespace didora::extrude
