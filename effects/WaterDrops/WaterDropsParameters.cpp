#include "effects/WaterDrops/WaterDropsParameters.h"

#include "effects/framework/parameters/AdaptiveScaleFactor.h"
#include "effects/framework/parameters/SizeUnits.h"
#include "engines/LightingModel.h"

#include <cmath>
#include <limits>

namespace didora::waterdrops {

const ParameterTable& Declarations()
{
    static const ParameterTable table = {
        // Drops below a pixel are not drawn; the size's upper end bounds the
        // margins. The shading amounts render as stored (the shader keeps its
        // colours to the sample range).
        SizeParameter(kDropSize, "Drop Size", 30.0)
            .Percent(1, 100)
            .Pixels(5, 999, 0.8, 200)
            .ClampedSize(ValueRange(0, 100), ValueRange(0, 999)),
        IntParameter(kCoverage, "Coverage", 50).Slider(1, 100).Clamped(0, 100),
        // Below 0 the clumping asks for more drops than the selection holds,
        // and the placement would go on down to the smallest drops.
        IntParameter(kClumping, "Clumping", 60).Slider(0, 100).Clamped(0, std::numeric_limits<int32_t>::max()),
        IntParameter(kFocus, "Focus", 39).Slider(0, 100),
        IntParameter(kRefraction, "Refraction", 30).Slider(0, 100),
        IntParameter(kOpacity, "Opacity", 30).Slider(0, 100),
        IntParameter(kTinting, "Tinting", 50).Slider(0, 100),
        ColorParameter(kLiquidColor, "Liquid Color", KWColor(200, 225, 255)),
        TextParameter(kLighting, "Lighting", LightingModel::DefaultText(135.0, 35.0, 83.0, 33.0)),
        SeedParameter(kRandomSeed),
    };
    return table;
}

Settings Settings::Read(const ParameterMap& parameters)
{
    const ParameterReader in(parameters, Declarations());
    Settings s;
    s.dropSize = in.Size(kDropSize);
    s.coverage = in.Int(kCoverage);
    s.clumping = in.Int(kClumping);
    s.focus = in.Int(kFocus);
    s.refraction = in.Int(kRefraction);
    s.opacity = in.Int(kOpacity);
    s.tinting = in.Int(kTinting);
    s.liquidColor = in.Color(kLiquidColor);
    s.lighting = in.Text(kLighting);
    s.seed = in.Int(kRandomSeed);
    return s;
}

float DropSizePixels(const Settings& settings, const Rect& reference)
{
    const float d = MultiModeValueToPixels(reference, 1.0f, AdaptiveScaleFactor(kDropSize), settings.dropSize);
    return std::isfinite(d) ? d : 0.0f;
}

} // namespace didora::waterdrops
