/*
 * Keeps the settings of a light and converts them to and from text and from an older parameter
 * map. ToString and FromString use the same order of fields, so a text reads back to the same
 * light apart from rounding. The static helpers fill a temporary model and return its text; for
 * old settings, SeedLegacyKeys prepares the map and LegacyText later turns the filled map into the
 * current form. The setters and both readers clamp the percentages, but the fields are public and
 * a direct write is not clamped.
 */
#include "engines/LightingModel.h"

#include "engines/LenientTextReader.h"
#include "image/core/FourCC.h"
#include "image/core/KWColor.h"

#include <cmath>
#include <limits>

namespace didora {

namespace {

double ClampPercent(double v)
{
    if (!(v > 0.0)) // also NaN
        return 0.0;
    return v < 100.0 ? v : 100.0;
}

double FiniteOrZero(double v)
{
    return std::isfinite(v) ? v : 0.0;
}

QString FixedText(double v)
{
    // QString::number always uses the C locale.
    return QString::number(FiniteOrZero(v), 'f', 6);
}

} // namespace

LightingModel::LightingModel() : highlightColor(PixelFormat(ColorModelRGB, 3, false)) {}

// FromString assigns all four numbers, so an empty text gives zeros here and not the defaults.
LightingModel::LightingModel(const QString& text) : LightingModel()
{
    SetDefaults();
    FromString(text);
}

void LightingModel::SetDefaults()
{
    highlightBrightness = 80.0;
    highlightSize = 50.0;
    direction = 135.0;
    inclination = 45.0;
    double* samples = highlightColor.ColorSamples();
    for (int32_t i = 0; i < highlightColor.format.colorChannels && i < Pixel<double>::kMaxSamples; ++i)
        samples[i] = 255.0;
}

// Halves round upward: 2.5 gives 3 and -2.5 gives -2. The range is tested before the cast because
// converting an out-of-range double to an integer is undefined.
int16_t LightingModel::RoundHighlightSample(double sample)
{
    const double r = std::floor(sample + 0.5);
    if (!(r == r))
        return 0;
    if (r <= double(std::numeric_limits<int16_t>::min()))
        return std::numeric_limits<int16_t>::min();
    if (r >= double(std::numeric_limits<int16_t>::max()))
        return std::numeric_limits<int16_t>::max();
    return static_cast<int16_t>(r);
}

KWColor LightingModel::HighlightAsColor() const
{
    KWColor color = KWColor::FromComponents(highlightColor.format.colorModel, 0, 0, 0, 0);
    const double* samples = highlightColor.ColorSamples();
    // A KWColor is filled with four components at most; those beyond the model's channels keep the
    // 0 set above.
    const int32_t n = highlightColor.format.colorChannels < 4 ? highlightColor.format.colorChannels : 4;
    for (int32_t i = 0; i < n; ++i)
        color.components[i] = RoundHighlightSample(samples[i]);
    return color;
}

// The colour is written in whole numbers, so a sample of 127.6 comes back as 128.
QString LightingModel::ToString() const
{
    QString text;
    text += FixedText(direction);
    text += QLatin1Char(' ');
    text += FixedText(inclination);
    text += QLatin1Char(' ');
    text += FixedText(highlightBrightness);
    text += QLatin1Char(' ');
    text += FixedText(highlightSize);
    text += QLatin1Char(' ');
    text += HighlightAsColor().ToString();
    return text;
}

// The order of the reads is the format. An unreadable number stops the reader at that spot: "90 x
// 80 50" gives direction 90, then 0 for the other three, and "x 80 50" is left as the colour text.
void LightingModel::FromString(const QString& text)
{
    LenientTextReader reader(text);
    direction = reader.ReadDouble();
    inclination = reader.ReadDouble();
    highlightBrightness = ClampPercent(reader.ReadDouble());
    highlightSize = ClampPercent(reader.ReadDouble());

    KWColor color;
    color.FromString(reader.ReadRestOfLine().trimmed());
    color.ToPixelDouble255(highlightColor);
}

double LightingModel::SetHighlightBrightness(double value)
{
    highlightBrightness = ClampPercent(value);
    return highlightBrightness;
}

double LightingModel::SetHighlightSize(double value)
{
    highlightSize = ClampPercent(value);
    return highlightSize;
}

// A source with fewer than three channels spreads its first sample over the highlight, and one
// without channels gives black.
void LightingModel::SetHighlightColor(const Pixel<double>& color)
{
    double* dst = highlightColor.ColorSamples();
    const double* src = color.ColorSamples();
    const int32_t n = highlightColor.format.colorChannels < 3 ? highlightColor.format.colorChannels : 3;
    for (int32_t i = 0; i < n; ++i)
        dst[i] = color.format.colorChannels >= 3 ? src[i] : (color.format.colorChannels >= 1 ? src[0] : 0.0);
}

void LightingModel::FromLegacyParameters(const ParameterMap& map)
{
    direction = FiniteOrZero(ParameterValueAsDouble(map, FourCC("Drct")));
    inclination = FiniteOrZero(ParameterValueAsDouble(map, FourCC("INcl")));
    highlightBrightness = ClampPercent(ParameterValueAsDouble(map, FourCC("Brgh")));
    highlightSize = ClampPercent(ParameterValueAsDouble(map, FourCC("Shrp")));

    KWColor color;
    color.FromString(ParameterValueAsString(map, FourCC("Clr ")));
    double* dst = highlightColor.ColorSamples();
    const int32_t n = highlightColor.format.colorChannels < 3 ? highlightColor.format.colorChannels : 3;
    for (int32_t i = 0; i < n; ++i)
        dst[i] = color.model == ColorModelGray ? color.components[0] : color.components[i];
}

// The two angles are stored as given; one that is not finite turns into 0 when ToString writes it.
QString LightingModel::DefaultText(double direction, double inclination, double brightness, double size)
{
    LightingModel model;
    model.SetDefaults();
    model.direction = direction;
    model.inclination = inclination;
    model.SetHighlightBrightness(brightness);
    model.SetHighlightSize(size);
    return model.ToString();
}

// Must run before the old setting is read into the map, since it would replace the values read.
void LightingModel::SeedLegacyKeys(ParameterMap& map)
{
    SetParameterValue(map, FourCC("Brgh"), 0.0);
    SetParameterValue(map, FourCC("Shrp"), 0.0);
    SetParameterValue(map, FourCC("Drct"), 0.0);
    SetParameterValue(map, FourCC("INcl"), 0.0);
    SetParameterValue(map, FourCC("Clr "), QString());
}

QString LightingModel::LegacyText(const ParameterMap& map)
{
    LightingModel model;
    model.SetDefaults();
    model.FromLegacyParameters(map);
    return model.ToString();
}

} // namespace didora
