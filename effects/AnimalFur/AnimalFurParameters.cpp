#include "effects/AnimalFur/AnimalFurParameters.h"

#include "effects/framework/AdaptiveScaleFactor.h"
#include "effects/framework/EffectValueHelpers.h"
#include "effects/framework/SizeUnits.h"
#include "image/core/Numeric.h"

#include <algorithm>
#include <cmath>

namespace didora {

namespace {

struct SizeRange {
    int32_t code;
    PanelSizeRange range;
};

// The slider ranges of the effect's panel.
constexpr SizeRange kSizeRanges[] = {
    {kFurHairLength, {1.0, 100.0, 6.0, 300.0}},
    {kFurPatternSpacing, {5.0, 100.0, 10.0, 999.0}},
    {kFurWaveSpacing, {5.0, 100.0, 30.0, 999.0}},
};

constexpr double kReferenceDiagonal = 707.1067811865476; // 500 x 500
constexpr double kMarginLimit = 1048576.0;                 // 2^20: no rectangle overflows

double ReferenceDiagonal(const Rect& r)
{
    const double w = r.Width();
    const double h = r.Height();
    return std::sqrt(w * w + h * h);
}

} // namespace

MultiModeValue AnimalFurSizeValue(const ParameterMap& parameters, int32_t code)
{
    for (const SizeRange& entry : kSizeRanges)
        if (entry.code == code)
            return SizeValueInPanelRange(parameters, code, entry.range);
    return ParseMultiModeValue(ParameterValueAsString(parameters, code));
}

int32_t AnimalFurPercent(const ParameterMap& parameters, int32_t code)
{
    return std::clamp(ParameterValueAsInt(parameters, code), 0, 100);
}

int32_t AnimalFurSeed(const ParameterMap& parameters, uint32_t offset)
{
    const uint32_t seed = static_cast<uint32_t>(ParameterValueAsInt(parameters, kFurRandomSeed)) + offset;
    return static_cast<int32_t>(seed);
}

bool AnimalFurSeamless(const ParameterMap& parameters)
{
    return ParameterValueAsBool(parameters, kFurSeamlessTile);
}

double AnimalFurHairLengthPixels(const ParameterMap& parameters, const Rect& referenceRect, double pixelScale)
{
    const MultiModeValue v = AnimalFurSizeValue(parameters, kFurHairLength);
    const double length = MultiModeValueToPixels(referenceRect, static_cast<float>(pixelScale),
                                                 AdaptiveScaleFactor(kFurHairLength), v);
    if (AnimalFurSeamless(parameters))
        return std::max(6.0, length);
    return length;
}

double AnimalFurStrandWidthTenths(const Rect& referenceRect, double pixelScale)
{
    return std::max(32.0, 32.0 * std::sqrt(ReferenceDiagonal(referenceRect) / kReferenceDiagonal) / pixelScale);
}

double AnimalFurStrandSoftnessTenths(const Rect& referenceRect, double pixelScale)
{
    return std::max(14.0, 14.0 * std::sqrt(ReferenceDiagonal(referenceRect) / kReferenceDiagonal) / pixelScale);
}

double AnimalFurRootDensity(const ParameterMap& parameters, const Rect& referenceRect, double pixelScale)
{
    const double k = AnimalFurHairLengthPixels(parameters, referenceRect, pixelScale);
    const double width = AnimalFurStrandWidthTenths(referenceRect, pixelScale);
    const double softness = AnimalFurStrandSoftnessTenths(referenceRect, pixelScale);
    return 2.0 / (k * 0.1 * (width - 1.5 * softness)) * 4.0;
}

double AnimalFurPatternSpacing(const ParameterMap& parameters, const Rect& referenceRect, double pixelScale)
{
    return MultiModeValueToPixels(referenceRect, static_cast<float>(pixelScale),
                                  AdaptiveScaleFactor(kFurPatternSpacing),
                                  AnimalFurSizeValue(parameters, kFurPatternSpacing));
}

double AnimalFurMinimumPatternSpacing(const Rect& area)
{
    constexpr double kMaxFeatures = 4194304.0; // 2^22
    return std::max(1.0, std::sqrt(static_cast<double>(area.Area()) / kMaxFeatures));
}

int32_t AnimalFurStrandReach(double hairLengthPixels, double strandWidthPixels)
{
    const double k = hairLengthPixels;
    if (!(k > 0.0))
        return 1;
    const double reach = std::ceil(k + 1.0 + 0.5 * std::max(0.0, strandWidthPixels)) + 1.0;
    return static_cast<int32_t>(std::min(reach, kMarginLimit));
}

int32_t AnimalFurWorkMargin(double hairLengthPixels, double strandWidthPixels)
{
    const double k = hairLengthPixels;
    if (!(k > 0.0))
        return 1;
    const double margin = std::max(std::ceil(k + 3.0 * k) + 1.0,
                                   static_cast<double>(AnimalFurStrandReach(k, strandWidthPixels)));
    return static_cast<int32_t>(std::min(margin, kMarginLimit));
}

} // namespace didora
