#include "effects/Fire/FireParameters.h"

#include "effects/framework/AdaptiveScaleFactor.h"
#include "effects/framework/ParameterRegistry.h"
#include "effects/framework/SizeUnits.h"

#include <algorithm>
#include <cmath>

namespace didora {

ColorGradientData BuiltInFlameGradient()
{
    ColorGradientData data;
    data.Clear();
    data.ParseColorStops(QStringLiteral("ColorStops: 4 0 32768 0 253 252 252 0 0 18688 32768 0 254 240 38 0 0 42111 "
                                        "48600 0 239 116 8 0 0 65280 32768 0 1 1 1 0 0"));
    data.ParseOpacityStops(QStringLiteral("OpacityStops: 3 0 40329 65536 43427 39321 65536 55535 32768 31457"));
    data.smoothness = 19661;
    return data;
}

const std::vector<EffectParameterDeclaration>& FireParameterTable()
{
    static const std::vector<EffectParameterDeclaration> table = {
        {kFIDirection, kTypeInt, 94, "Fire Direction"},
        {kFIColumnLength, kTypeString, MultiModeValue(kScalingModeAdaptive, 30.0).ToString(), "Column Length"},
        {kFIFlameWidth, kTypeInt, 34, "Flame Width"},
        {kFIExpansion, kTypeInt, 30, "Expansion"},
        {kFIWaver, kTypeInt, 32, "Waver"},
        {kFITurbulence, kTypeInt, 53, "Turbulence"},
        {kFIIntensity, kTypeInt, 100, "Flame Intensity"},
        {kFISoftenEdges, kTypeInt, 25, "Soften Edges"},
        {kFIStartFromBottom, kTypeBool, false, "Start from bottom"},
        {kFIMaskSelection, kTypeBool, true, "Mask selection"},
        {kFIRandomSeed, kTypeInt, 1, "Random Seed"},
        {kFINaturalColors, kTypeBool, true, "Natural flame colors"},
        {kFIGradient, kTypeString, BuiltInFlameGradient().ToString(), "Gradient Editor"},
    };
    return table;
}

FireSettings ReadFireSettings(const ParameterMap& parameters)
{
    FireSettings s;
    s.direction = ParameterValueAsInt(parameters, kFIDirection);
    s.columnLength = SizeValueInPanelRange(parameters, kFIColumnLength, kFIColumnLengthRange);
    s.flameWidth = std::clamp(ParameterValueAsInt(parameters, kFIFlameWidth), 0, 100);
    s.expansion = std::clamp(ParameterValueAsInt(parameters, kFIExpansion), -10, 100);
    s.waver = std::clamp(ParameterValueAsInt(parameters, kFIWaver), 0, 100);
    s.turbulence = std::clamp(ParameterValueAsInt(parameters, kFITurbulence), 0, 100);
    s.intensity = std::clamp(ParameterValueAsInt(parameters, kFIIntensity), 0, 100);
    s.softenEdges = std::clamp(ParameterValueAsInt(parameters, kFISoftenEdges), 0, 50);
    s.startFromBottom = ParameterValueAsBool(parameters, kFIStartFromBottom);
    s.maskSelection = ParameterValueAsBool(parameters, kFIMaskSelection);
    s.seed = ParameterValueAsInt(parameters, kFIRandomSeed);
    s.naturalColors = ParameterValueAsBool(parameters, kFINaturalColors);
    s.gradient = ParameterValueAsString(parameters, kFIGradient);
    return s;
}

Transform2D FireFlameFrame(int32_t direction)
{
    Transform2D t;
    // In double: 90 - INT_MIN must not overflow.
    t.SetRotationDegrees(90.0 - static_cast<double>(direction));
    return t;
}

float FireColumnLength(const FireSettings& s, const Rect& reference, float scale)
{
    return MultiModeValueToPixels(reference, scale, AdaptiveScaleFactor(kFIColumnLength), s.columnLength);
}

double FireWaverReach(const FireSettings& s, double columnLength)
{
    return columnLength * 12.0 * (0.001 * s.flameWidth + 0.035) * (0.009 * s.waver + 0.1);
}

int32_t FireBottomReach(const FireSettings& s, double columnLength)
{
    const double e = s.softenEdges;
    return CeilToInt(0.5 * columnLength * (0.012 * e + 0.8) * (e + 5.0) / 100.0);
}

Rect FireFlameBounds(const Rect& area, const Rect& reference, double scale, const FireSettings& s)
{
    const double L = FireColumnLength(s, reference, static_cast<float>(scale));
    const Transform2D frame = FireFlameFrame(s.direction);
    Rect b = frame.ForwardMapBounds(area);
    const int32_t side = CeilToInt(std::max(0.0, 0.5 * L * s.expansion / 100.0 + FireWaverReach(s, L)));
    // In 64 bits: sizes are bounded, but the area may lie anywhere.
    auto grow = [](int32_t v, int64_t by) {
        return static_cast<int32_t>(std::clamp<int64_t>(static_cast<int64_t>(v) + by, INT32_MIN, INT32_MAX));
    };
    b.bottom = grow(b.bottom, FireBottomReach(s, L));
    b.top = grow(b.top, -static_cast<int64_t>(CeilToInt(L)));
    b.left = grow(b.left, -static_cast<int64_t>(side));
    b.right = grow(b.right, side);
    return frame.InverseMapBounds(b);
}

} // namespace didora
