/*
 * Declares the effect's settings in one table and turns a raw parameter map into a typed Settings
 * value, from which the blur sizes in pixels are derived. Settings::Read goes through a reader
 * built on that table, so it relies on the defaults and limits declared there. ShadowBlurRadius
 * builds on BlurPixels and counts just the blurs that apply to the shadow's kind.
 */
#include "effects/Shadow/ShadowParameters.h"

#include "effects/framework/parameters/AdaptiveScaleFactor.h"
#include "effects/framework/parameters/SizeUnits.h"

namespace didora::shadow {

const ParameterTable& Declarations()
{
    // Built on the first call and shared afterwards; the language makes that first initialisation
    // safe when threads race for it.
    static const ParameterTable table = {
        TextParameter(kInPreview, "Shadow In-Preview", ShadowGeometry().ToString()),
        // The hard ranges are the panels': an opacity above 100 would overflow
        // the shadow's alpha, a negative blur has no meaning, and the blurs'
        // upper ends bound the working area.
        IntParameter(kOpacity, "Overall Opacity", 90).Slider(0, 100).Clamped().InUnit(ParameterUnit::Percent),
        SizeParameter(kOverallBlur, "Overall Blur", 0.0).Percent(0, 100).Pixels(0, 750, 0.8, 100).Clamped(),
        SizeParameter(kPerspectiveBlur, "Perspective Blur", 33.8).Percent(0, 100).Pixels(0, 750, 0.8, 100).Clamped(),
        IntParameter(kFadeOut, "Fade Out", 40).Slider(0, 100).InUnit(ParameterUnit::Percent),
        ColorParameter(kShadowColor, "Shadow Color", KWColor(0, 0, 0)),
        BoolParameter(kReflect, "Reflect selection color", false),
    };
    return table;
}

Settings Settings::Read(const ParameterMap& parameters)
{
    const ParameterReader in(parameters, Declarations());
    Settings s;
    s.geometry.FromString(in.Text(kInPreview));
    s.opacity = in.Int(kOpacity);
    s.overallBlur = in.Size(kOverallBlur);
    s.perspectiveBlur = in.Size(kPerspectiveBlur);
    s.fadeOut = in.Int(kFadeOut);
    s.color = in.Color(kShadowColor);
    s.reflect = in.Bool(kReflect);
    return s;
}

float BlurPixels(int32_t code, const MultiModeValue& value, const Rect& reference, double scale)
{
    return MultiModeValueToPixels(reference, static_cast<float>(scale), AdaptiveScaleFactor(code), value);
}

double ShadowBlurRadius(const Settings& settings, const Rect& reference, double scale)
{
    const float overall = BlurPixels(kOverallBlur, settings.overallBlur, reference, scale);
    // With an overall blur of 10 pixels and a perspective blur of 25, a drop shadow reaches 10 and
    // a perspective shadow 35.
    if (settings.geometry.dropShadow)
        return overall;
    const float perspective = BlurPixels(kPerspectiveBlur, settings.perspectiveBlur, reference, scale);
    return static_cast<double>(overall) + static_cast<double>(perspective);
}

} // namespace didora::shadow
