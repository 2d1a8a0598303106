/*
 * Declares the parameters of Glass with their defaults and turns a stored map into the typed
 * values one render uses. Settings::Read goes through a reader tied to the same table, so a row's
 * type and the accessor used for its key must agree. DropShadowReach turns the shadow offset into
 * a margin that the filter's render area and the preparation's work area share, so both grow
 * alike.
 */
#include "effects/Glass/GlassParameters.h"

#include "engines/LightingModel.h"
#include "surfaces/BevelParameterRows.h"
#include "surfaces/BevelSettings.h"

#include <algorithm>
#include <cmath>

namespace didora::glass {

namespace {

QString DefaultReflectionMapText()
{
    return ReflectionMapSpec::Of(0, true, 47.0, 0.0, QStringLiteral("Abstract - Penny.jpg")).ToString();
}

} // namespace

const ParameterTable& Declarations()
{
    // Built once, on the first call, and shared from then on; callers get a reference to this one
    // table.
    static const ParameterTable table = {
        BevelWidthRow(),
        BevelSmoothnessRow(),
        BevelRoundCornersRow(),
        BevelPlacementRow(),
        ColorParameter(kGlassColor, "Glass Color", KWColor(94, 240, 242)),
        IntParameter(kOpacity, "Opacity", 10).Slider(0, 100),
        IntParameter(kTinting, "Tinting", 30).Slider(0, 100),
        IntParameter(kRefraction, "Refraction", 100).Slider(0, 100),
        IntParameter(kInnerShadowOpacity, "Inner Shadow Opacity", 75).Slider(0, 100),
        IntParameter(kDropShadowOpacity, "Drop Shadow Opacity", 75).Slider(0, 100),
        // The shadow offset is also the shadows' blur radius: it grows the
        // render area (below 0 it would shrink it): the panel's ends.
        SizeParameter(kShadowOffset, "Shadow Offset", 30.0).Percent(0, 100).Pixels(0, 100).Clamped(),
        IntParameter(kShadowGlow, "Shadow Glow", 0).Slider(0, 100),
        TextParameter(kLighting, "Lighting", LightingModel::DefaultText(90.0, 50.0, 75.0, 75.0)),
        TextParameter(kReflectionMap, "Reflection Map", DefaultReflectionMapText()),
        BevelProfileRow(),
    };
    return table;
}

int32_t DropShadowReach(double offset)
{
    // Offset 30 gives 2 + 30 + (6 + 1) x 3 = 53. The last term is three times the shadow blur that
    // the preparation sets.
    const double reach = std::ceil(2.0 + offset + (offset / 5.0 + 1.0) * 3.0);
    // The limits are applied before the cast, since converting a double beyond the int32_t range
    // is undefined.
    return static_cast<int32_t>(std::min(std::max(reach, 0.0), 1073741823.0));
}

Settings Settings::Read(const ParameterMap& parameters)
{
    const ParameterReader in(parameters, Declarations());
    Settings s;
    s.width = in.Size(kWidth);
    s.smoothness = in.Double(kSmoothness);
    s.roundCorners = in.Int(kRoundCorners);
    s.placement = in.Int(kPlacement);
    // The fallback goes in first, because text that does not parse leaves it in place.
    s.glassColor = kFallbackGlassColor;
    s.glassColor.FromString(in.Text(kGlassColor));
    s.opacity = in.Int(kOpacity);
    s.tinting = in.Int(kTinting);
    s.refraction = in.Int(kRefraction);
    s.innerShadowOpacity = in.Int(kInnerShadowOpacity);
    s.dropShadowOpacity = in.Int(kDropShadowOpacity);
    s.shadowOffset = in.Size(kShadowOffset);
    s.shadowGlow = in.Int(kShadowGlow);
    s.lighting = in.Text(kLighting);
    s.reflectionMap = ReflectionMapSpec(in.Text(kReflectionMap));
    s.profile = in.Text(kProfile);
    return s;
}

} // namespace didora::glass
