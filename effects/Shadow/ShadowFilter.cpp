/*
 * Answers what a shadow render needs from the picture around it and turns older settings into
 * current ones. The render area comes from the parsed settings, through the blur radius and the
 * geometry's bounds. Older settings take two steps: ReadSettingsXml seeds the old keys before the
 * base reads over them, then UpgradeParameters folds seventeen of them into one geometry text.
 */
#include "effects/Shadow/ShadowFilter.h"

#include "effects/framework/parameters/LegacyParameterReaders.h"
#include "engines/SaturatedRect.h"
#include "image/core/Numeric.h"

namespace didora::shadow {

int32_t ShadowFilter::NewLayerMode(int32_t effectCode, const ParameterMap& parameters) const
{
    (void)effectCode;
    return ParameterValueAsBool(parameters, kReflect) ? kDuplicateLayer : kOwnNewLayerBelow;
}

bool ShadowFilter::LeavesEveryPixel(const RenderInputFacts& facts) const
{
    if (facts.layerTransparencyIsMask)
        return facts.Opaque();
    return facts.WholePictureSelected() && facts.Opaque();
}

Rect ShadowFilter::ExpandRenderRect(const Rect& outputRect, const Rect& referenceRect, double scale,
                                    const ParameterMap& parameters) const
{
    (void)referenceRect;
    (void)scale;
    const Settings settings = Settings::Read(parameters);
    const int32_t n = CeilToInt(ShadowBlurRadius(settings, outputRect, 1.0));
    const Rect grown = InflatedSaturated(outputRect, n);
    // `grown` is only what adaptive offsets are measured against; the rectangle being moved is
    // `outputRect` itself.
    const Rect shadow = settings.geometry.ShadowBounds(outputRect, grown, outputRect, 1.0);
    // Widened to 64 bits before multiplying, as 3 n can pass the 32-bit range.
    return Rect::United(outputRect, InflatedSaturated(shadow, 3 * static_cast<int64_t>(n)));
}

bool ShadowFilter::ReadSettingsXml(const QString& xml, const QString& internalName, ParameterMap& parameters,
                                   QString& log) const
{
    // The seeds go in before the base reads; set afterwards, they would wipe the values just read.
    SetParameterValue(parameters, kLegacyColor, QString());
    for (int32_t i = 0; i < 8; ++i)
        SetParameterValue(parameters, kLegacyOffset0 + i, QString());
    for (int32_t i = 0; i < 8; ++i)
        SetParameterValue(parameters, kLegacyFactor0 + i, 0.0);
    SetParameterValue(parameters, kLegacyMode, 0);
    return Filter::ReadSettingsXml(xml, internalName, parameters, log);
}

void ShadowFilter::UpgradeParameters(ParameterMap& parameters, const QString& internalName) const
{
    (void)internalName;
    CopyLegacyParameter(parameters, kLegacyColor, kShadowColor);
    ShadowGeometry geometry;
    geometry.dropShadow = VariantToInt(parameters[kLegacyMode]) != 0;
    for (int32_t i = 0; i < 8; ++i)
        ParseMultiModeValue(geometry.dropOffsets[i], VariantToString(parameters[kLegacyOffset0 + i]));
    for (int32_t i = 0; i < 8; ++i) {
        const int32_t code = kLegacyFactor0 + i;
        (void)parameters[code]; // an absent key is added, empty
        geometry.perspectiveFactors[i] = ParameterValueAsDouble(parameters, code);
    }
    // The text has the layout FromString expects: kind, eight offsets, eight factors.
    parameters[kInPreview] = geometry.ToString();
}

} // namespace didora::shadow
