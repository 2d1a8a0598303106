#include "effects/Ripples/RipplesParameters.h"

#include "effects/framework/parameters/AdaptiveScaleFactor.h"
#include "effects/framework/parameters/SizeUnits.h"
#include "engines/LightingModel.h"
#include "surfaces/ReflectionMapSpec.h"

#include <algorithm>
#include <cmath>

namespace didora::ripples {

namespace {

QString DefaultReflectionMap()
{
    ReflectionMapSpec spec;
    spec.source = 1;
    spec.factory = true;
    spec.strength = 25.0;
    spec.blur = 0.0;
    spec.SetName(QStringLiteral("Nature - Beach.jpg"));
    return spec.ToString();
}

float FiniteOrZero(float v)
{
    return std::isfinite(v) && v > 0.0f ? v : 0.0f;
}

} // namespace

const ParameterTable& Declarations()
{
    static const ParameterTable table = {
        ChoiceParameter(kGenerator, "Ripple Generator", kRaindrop, {kRaindrop, kSelectionEdge, kNoGenerator}),
        // Every raindrop is summed at every pixel: the count keeps the
        // panel's cap.
        IntParameter(kRaindrops, "Number of Raindrops", 3).Slider(0, 10).Clamped(),
        // The wavelength and the random waves' amplitude and wavelength grow
        // the refraction's reach (the render area; below 0 the waves would
        // shrink it); the random waves' wavelength is also their noise cell,
        // which the field keeps above 0, so it starts at 0. The refraction
        // drives an offset whose divisor 1 + a s comes near 0 beyond the
        // panel, throwing the sample point far outside the frame: the
        // panel's ends.
        SizeParameter(kWavelength, "Ripple Wavelength", 34.0).Percent(1, 100).Pixels(1, 600, 0.8, 100).Clamped(),
        DoubleParameter(kTime, "Time", 1.0).Slider(1, 100),
        IntParameter(kWaveAmplitude, "Random Wave Amplitude", 6).Slider(0, 100).Clamped(),
        DoubleParameter(kWaveWavelength, "Random Wave Wavelength", 1.5).Slider(0.1, 5).Clamped(0, 5),
        IntParameter(kRefraction, "Refraction", 100).Slider(0, 100).Clamped(),
        BoolParameter(kDrawOutside, "Draw outside selection", true),
        SeedParameter(kRandomSeed),
        TextParameter(kLighting, "Lighting", LightingModel::DefaultText(60.0, 60.0, 50.0, 30.0)).MinimumInclination(30),
        TextParameter(kReflectionMap, "Reflection Map", DefaultReflectionMap()),
    };
    return table;
}

Settings Settings::Read(const ParameterMap& parameters)
{
    const ParameterReader in(parameters, Declarations());
    Settings s;
    s.generator = in.Int(kGenerator);
    s.raindrops = in.Int(kRaindrops);
    s.wavelength = in.Size(kWavelength);
    s.time = in.Double(kTime);
    s.waveAmplitude = in.Int(kWaveAmplitude);
    s.waveWavelength = in.Double(kWaveWavelength);
    s.refraction = in.Int(kRefraction);
    s.drawOutside = in.Bool(kDrawOutside);
    s.seed = in.Int(kRandomSeed);
    s.lighting = in.Text(kLighting);
    s.reflectionMap = in.Text(kReflectionMap);
    return s;
}

RippleSizes SizesOf(const Settings& settings, const Rect& reference, double pixelScale)
{
    const float factor = AdaptiveScaleFactor(kWavelength);
    RippleSizes z;
    z.w = FiniteOrZero(MultiModeValueToPixels(reference, static_cast<float>(pixelScale), factor, settings.wavelength));
    z.lambda = FiniteOrZero(MultiModeValueToPixels(reference, 1.0f, factor, settings.wavelength));
    z.B = 0.6 * static_cast<double>(z.w);
    z.C = settings.waveWavelength * z.B * settings.waveAmplitude / 100.0;
    z.H = z.B + z.C;
    // Zoomed in beyond 2:1 the rounded scale would be 0 and put every pixel
    // at the same point of the waves.
    const double q = std::floor(pixelScale + 0.5);
    z.Q = static_cast<int32_t>(std::max(1.0, std::min(q, 1048576.0)));
    return z;
}

int32_t RefractionReach(const RippleSizes& sizes)
{
    const double reach = 3.5 * (1.02 * sizes.B + 1.5 * sizes.C);
    if (!(reach > 0.0))
        return 3;
    return static_cast<int32_t>(std::min(std::ceil(reach), 268435456.0)) + 3;
}

} // namespace didora::ripples
