/*
 * Converts the plain gradient arrays to parameter text and back. ToString writes three parts that
 * FromString splits again, handing the stop parts to the two parse methods. Those methods also
 * serve the older three-key settings, which UpgradeLegacyGradient reads and stores again as one
 * text. Both parsers check the count before touching an array and set the stored count last, so a
 * rejected part ends up with no stops.
 */
#include "engines/ColorGradientData.h"

#include "effects/framework/parameters/ValueText.h"
#include "engines/LenientTextReader.h"
#include "image/core/FourCC.h"

#include <QStringList>

#include <cmath>

namespace didora {

namespace {

constexpr int32_t kFixedOne = 65536;

int32_t ClampFixed(int32_t v)
{
    return v < 0 ? 0 : (v > kFixedOne ? kFixedOne : v);
}

// Each number brings its own trailing space, so the parts need no separator logic. The 64-bit
// parameter takes the unsigned counts and the signed fields without changing their value.
void AppendInt(QString& text, qint64 value)
{
    text += QString::number(value);
    text += QLatin1Char(' ');
}

/// Reads the keyword and the count; the count when the part may be read, -1
/// when it must stay empty.
int64_t ReadHeader(LenientTextReader& reader, const QLatin1String& keyword)
{
    if (reader.ReadWord() != keyword)
        return -1;
    const int64_t n = reader.ReadInteger();
    // The count becomes the loop bound over a fixed array, so it is refused here rather than
    // clamped: 26 yields no stops at all, not the first 25.
    if (n < 0 || n > int64_t(ColorGradientData::kCapacity))
        return -1;
    return n;
}

/// 16.16 smoothness of a value that should lie in 0..1; NaN gives 0.
float ClampUnitFloat(float f)
{
    // Written as a negated comparison because NaN fails every ordering test and so lands in this
    // branch.
    if (!(f > 0.0f))
        return 0.0f;
    return f < 1.0f ? f : 1.0f;
}

double ClampUnitDouble(double v)
{
    if (!(v > 0.0))
        return 0.0;
    return v < 1.0 ? v : 1.0;
}

} // namespace

ColorGradientData::ColorGradientData()
{
    Clear();
    // Clear does not touch the smoothness, so the constructor has to set it.
    smoothness = 0;
}

void ColorGradientData::Clear()
{
    for (ColorStopEntry& e : colorStops) {
        e.location = 0;
        e.color = KWColor::FromComponents(ColorModelRGB, 0, 0, 0, 0);
        e.midpoint = 0;
    }
    for (OpacityStopEntry& e : opacityStops) {
        e.location = 0;
        e.opacity = 0;
        e.midpoint = 0;
    }
    colorStopCount = 0;
    opacityStopCount = 0;
}

QString ColorGradientData::ToString() const
{
    QString colorPart = QStringLiteral("ColorStops: ");
    const uint32_t colorCount = ClampedColorStopCount();
    AppendInt(colorPart, colorCount);
    for (uint32_t i = 0; i < colorCount; ++i) {
        const ColorStopEntry& e = colorStops[i];
        AppendInt(colorPart, e.location);
        AppendInt(colorPart, e.midpoint);
        AppendInt(colorPart, e.color.model);
        for (int c = 0; c < 4; ++c)
            AppendInt(colorPart, e.color.components[c]);
        // Placeholder that ParseColorStops reads and discards; both sides must keep it, or the
        // following stops shift by one number.
        AppendInt(colorPart, 0);
    }

    QString opacityPart = QStringLiteral("OpacityStops: ");
    const uint32_t opacityCount = ClampedOpacityStopCount();
    AppendInt(opacityPart, opacityCount);
    for (uint32_t i = 0; i < opacityCount; ++i) {
        const OpacityStopEntry& e = opacityStops[i];
        AppendInt(opacityPart, e.location);
        AppendInt(opacityPart, e.midpoint);
        AppendInt(opacityPart, e.opacity);
    }

    // Six significant digits are enough to get the integer back: 21845 is written as 0.333328, and
    // 65536 times that plus 0.5 floors to 21845 again.
    const float smooth = static_cast<float>(smoothness) / 65536.0f;
    return colorPart + QLatin1Char('|') + opacityPart + QLatin1Char('|') + GeneralNumberText(smooth);
}

void ColorGradientData::FromString(const QString& text)
{
    Clear();
    // Empty parts are kept so that the position identifies the part: with an empty opacity part
    // the smoothness is still at index 2.
    const QStringList parts = text.split(QLatin1Char('|'), Qt::KeepEmptyParts);
    if (parts.size() < 3)
        return;
    ParseColorStops(parts.at(0));
    ParseOpacityStops(parts.at(1));
    double value = 0.0;
    if (!ParseFiniteNumber(parts.at(2), value))
        value = 0.0;
    // Limiting to 0..1 before scaling keeps the conversion to an integer in range. A value of 0.5
    // gives 32768.5 before the floor and 32768 after it.
    const float f = ClampUnitFloat(static_cast<float>(value));
    smoothness = static_cast<int32_t>(std::floor(65536.0f * f + 0.5f));
}

void ColorGradientData::ParseColorStops(const QString& text)
{
    // Reset before the header is read, so that the early return leaves no stops from an earlier
    // parse.
    colorStopCount = 0;
    LenientTextReader reader(text);
    const int64_t n = ReadHeader(reader, QLatin1String("ColorStops:"));
    if (n < 0)
        return;
    // Each stop takes eight numbers: location, midpoint, model, four components and the closing 0.
    // The order has to match ToString.
    for (int64_t i = 0; i < n; ++i) {
        ColorStopEntry& e = colorStops[i];
        e.location = ClampFixed(reader.ReadInt32());
        e.midpoint = ClampFixed(reader.ReadInt32());
        e.color.model = static_cast<int16_t>(reader.ReadUInt16());
        // The cast reinterprets the 16 bits as signed, so 65535 becomes -1.
        for (int c = 0; c < 4; ++c)
            e.color.components[c] = static_cast<int16_t>(reader.ReadUInt16());
        reader.ReadUInt16(); // the closing 0 of each stop carries nothing
        // An unknown model becomes the default grey; components outside the
        // model's ranges are limited to them.
        e.color.Clamp();
    }
    // Entries from n onwards are not reset here and may hold older values, so readers must stop at
    // the count.
    colorStopCount = static_cast<uint32_t>(n);
}

void ColorGradientData::ParseOpacityStops(const QString& text)
{
    opacityStopCount = 0;
    LenientTextReader reader(text);
    const int64_t n = ReadHeader(reader, QLatin1String("OpacityStops:"));
    if (n < 0)
        return;
    // Three numbers per stop, midpoint before opacity as in ToString, although the struct declares
    // opacity first.
    for (int64_t i = 0; i < n; ++i) {
        OpacityStopEntry& e = opacityStops[i];
        e.location = ClampFixed(reader.ReadInt32());
        e.midpoint = ClampFixed(reader.ReadInt32());
        e.opacity = ClampFixed(reader.ReadInt32());
    }
    opacityStopCount = static_cast<uint32_t>(n);
}

void ReadGradientParameters(const ParameterMap& map, ColorGradientData& data)
{
    data.ParseColorStops(ParameterValueAsString(map, FourCC("GRcs")));
    data.ParseOpacityStops(ParameterValueAsString(map, FourCC("GRos")));
    // The limit comes before scaling, as in FromString, but in double precision: 0.25 gives 16384.
    const double v = ClampUnitDouble(ParameterValueAsDouble(map, FourCC("GRsm")));
    data.smoothness = static_cast<int32_t>(std::floor(65536.0 * v + 0.5));
}

void PresetLegacyGradientKeys(ParameterMap& map)
{
    SetParameterValue(map, FourCC("GRcs"), QString());
    SetParameterValue(map, FourCC("GRos"), QString());
    SetParameterValue(map, FourCC("GRsm"), 0.0);
}

void UpgradeLegacyGradient(ParameterMap& map, int32_t gradientKey)
{
    ColorGradientData data;
    data.Clear();
    ReadGradientParameters(map, data);
    // The legacy values were clamped while being read, so the stored text already holds limited
    // numbers. An existing value under gradientKey is overwritten.
    map[gradientKey] = data.ToString();
}

} // namespace didora
