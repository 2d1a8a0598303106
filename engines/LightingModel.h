#pragma once
// The setting of one distant light with a specular highlight: the value of
// every "Lighting" parameter. Effects build one per render task from the
// parameter's text and turn it into a LightSource for the output's pixel
// format.
//
// Text form (ToString / FromString), numbers in fixed notation with six
// decimals and "." whatever the locale:
//   "<direction> <inclination> <brightness> <size> <KWColor text>"
// The defaults read "135.000000 45.000000 80.000000 50.000000 RGB: 255 255 255 ".
//
// Angles are in degrees: direction 0 is light from the right, 90 from the top
// of the image; inclination 90 is straight above. Neither is wrapped nor
// clamped. Brightness and size are percentages kept in 0..100.

#include "effects/framework/parameters/ParameterMap.h"
#include "image/core/KWColor.h"
#include "image/core/Pixel.h"

#include <QString>

#include <cstdint>

namespace didora {

class LightingModel {
public:
    /// All four numbers 0, highlight black (RGB, three samples, no alpha).
    LightingModel();
    /// SetDefaults, then FromString(text).
    explicit LightingModel(const QString& text);

    /// Brightness 80, size 50, direction 135, inclination 45, every highlight
    /// colour sample 255. The highlight's format stays; an alpha sample is
    /// left alone.
    void SetDefaults();

    /// The text form above: the four numbers (a value that is not finite is
    /// written as 0), then the KWColor text of a colour of the highlight's
    /// model whose components are the samples rounded as floor(s + 0.5)
    /// (fourth component 0 when the model has three).
    QString ToString() const;

    /// Reads the text form: four whitespace-separated numbers (direction,
    /// inclination, brightness, size; a missing or unreadable one reads as 0,
    /// not as its default), brightness and size clamped to 0..100; then the
    /// rest of the current line, trimmed, as a KWColor text over the KWColor
    /// default (RGB 192, 192, 192): an empty or unrecognised rest gives that
    /// grey. The colour is converted into the highlight's model through the
    /// colour-conversion hook, unscaled (0..255). Never fails.
    void FromString(const QString& text);

    /// Stores the value clamped to [0, 100] (NaN gives 0) and returns it.
    double SetHighlightBrightness(double value);
    double SetHighlightSize(double value);

    /// Copies the colour samples of `color` (unscaled) into the highlight's
    /// samples 0, 1, 2; a one-sample (grey) colour fills all three.
    void SetHighlightColor(const Pixel<double>& color);

    /// The highlight as a colour value: the highlight's colour model, its
    /// colour samples rounded as floor(s + 0.5) and saturated to 16 bits (NaN
    /// gives 0), components the model does not have 0.
    KWColor HighlightAsColor() const;

    /// floor(sample + 0.5) as a 16-bit colour component, saturated; NaN gives 0.
    static int16_t RoundHighlightSample(double sample);

    /// Fills every field from the keys of the previous version's presets:
    /// 'Drct' direction, 'INcl' inclination, 'Brgh' brightness and 'Shrp' size
    /// as numbers (0 when absent or not a number; brightness and size clamped
    /// to 0..100), and 'Clr ' as a KWColor text over RGB 192, 192, 192 whose
    /// first three components become the highlight samples unconverted (a
    /// grey text gives its level in all three).
    void FromLegacyParameters(const ParameterMap& map);

    /// The text of a lighting default: SetDefaults, then the given direction,
    /// inclination, highlight brightness and size (the highlight stays white).
    static QString DefaultText(double direction, double inclination, double brightness, double size);
    /// Stores the previous version's lighting keys into `map` before an old
    /// setting is read, so that the reader takes them when the setting has
    /// them: 'Brgh', 'Shrp', 'Drct' and 'INcl' as the double 0.0, 'Clr ' as
    /// an empty text (values already there are replaced).
    static void SeedLegacyKeys(ParameterMap& map);
    /// The text of the lighting an old setting describes: SetDefaults, then
    /// FromLegacyParameters(map).
    static QString LegacyText(const ParameterMap& map);

    double highlightBrightness = 0.0; ///< percent, 0..100
    double highlightSize = 0.0;       ///< percent, 0..100; larger is broader
    double direction = 0.0;           ///< degrees
    double inclination = 0.0;         ///< degrees
    /// RGB, three colour samples, no alpha; samples unscaled, 0..255.
    Pixel<double> highlightColor;
};

} // namespace didora
