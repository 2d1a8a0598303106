/*
 * Declares Chrome's parameters as one table and turns a parameter map into the typed Settings a
 * render works from. Settings::Read goes through that table, so the ranges set in a row also bound
 * what the filter and the render tasks receive. Lighting and profile stay text here and are parsed
 * during preparation, while the reflection map is parsed at once.
 */
#include "effects/Chrome/ChromeParameters.h"

#include "engines/LightingModel.h"
#include "surfaces/BevelParameterRows.h"
#include "surfaces/BevelSettings.h"

#include <limits>

namespace didora::chrome {

namespace {

QString DefaultReflectionMapText()
{
    return ReflectionMapSpec::Of(1, true, 50.0, 50.0, QStringLiteral("Indoor - Office Space.jpg")).ToString();
}

} // namespace

const ParameterTable& Declarations()
{
    static const ParameterTable table = {
        BevelWidthRow(),
        // The height scale (0.1 + height / 100) x width divides the heights:
        // it must stay above 0.
        IntParameter(kHeight, "Bevel Height", 50).Slider(1, 100).Clamped(-9, std::numeric_limits<int32_t>::max()),
        // Chrome's smoothness edit box steps by hundredths (the shared row's step is 1).
        BevelSmoothnessRow().Slider(0, 100, 0, 0, 0.01),
        BevelRoundCornersRow(),
        BevelPlacementRow(),
        BevelSurfaceRow(),
        IntParameter(kBumpDepth, "Bump Depth", 25).Slider(1, 100).Clamped(0, 100),
        BevelBumpSpacingRow(),
        TextParameter(kLighting, "Lighting", LightingModel::DefaultText(135.0, 45.0, 80.0, 50.0)),
        IntParameter(kTintAmount, "Tint Amount", 0).Slider(0, 100),
        ColorParameter(kTintColor, "Tint Color", KWColor(255, 251, 126)),
        TextParameter(kReflectionMap, "Reflection Map", DefaultReflectionMapText()),
        BevelProfileRow(),
        SeedParameter(kRandomSeed),
    };
    return table;
}

Settings Settings::Read(const ParameterMap& parameters)
{
    const ParameterReader in(parameters, Declarations());
    Settings s;
    s.width = in.Size(kWidth);
    // The lower bound of -9 keeps the height factor positive: 0.1 - 0.09 = 0.01, whereas -10 would
    // give 0 and a division by it.
    s.height = in.Int(kHeight);
    s.smoothness = in.Double(kSmoothness);
    s.roundCorners = in.Int(kRoundCorners);
    s.placement = in.Int(kPlacement);
    s.surface = in.Int(kSurface);
    s.bumpDepth = in.Int(kBumpDepth);
    s.bumpSpacing = in.Size(kBumpSpacing);
    s.lighting = in.Text(kLighting);
    // The row has a slider but no clamp, so a value such as 150 can arrive here;
    // PrepareChromeRender limits the factor it derives from it.
    s.tintAmount = in.Int(kTintAmount);
    s.tintColor = in.Color(kTintColor);
    s.reflectionMap = ReflectionMapSpec(in.Text(kReflectionMap));
    s.profile = in.Text(kProfile);
    s.seed = in.Int(kRandomSeed);
    return s;
}

} // namespace didora::chrome
