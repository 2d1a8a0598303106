/*
 * Converts colours between a compact model-plus-four-integers value, a tagged text form and pixels
 * of several sample types. The integers are stored as given, so values outside a model's range
 * survive until Clamp is called. Text passes through one shared table of tags, written by
 * ToStdString and matched by FromStdString. Each output to RGB bytes or to a typed pixel first
 * runs Convert into a four-element scratch array, then narrows or scales the results; the stored
 * colour is not changed by this.
 */
#include "image/core/KWColor.h"

#include "image/core/ColorConversion.h"

#include <cctype>
#include <limits>

namespace didora {

namespace {

// Indexed by model number, so the order must follow the model constants from ColorModelRGB to
// ColorModelGray. Writing and parsing both use it, so a changed spelling makes text saved earlier
// unreadable.
const char* const kTags[] = {"RGB:", "HSB:", "CMYK:", "Lab:", "Gray:"};

int16_t ClampComponent(int16_t v, int16_t low, int16_t high)
{
    return v < low ? low : (v > high ? high : v);
}

bool IsSpace(char c)
{
    // The cast matters because std::isspace is undefined for negative values, which a plain char
    // holding a non-ASCII byte can have.
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

/// Splits off the next whitespace-separated word; false at the end of the text.
bool NextWord(const std::string& text, size_t& pos, std::string& word)
{
    while (pos < text.size() && IsSpace(text[pos]))
        ++pos;
    if (pos >= text.size())
        return false;
    const size_t start = pos;
    while (pos < text.size() && !IsSpace(text[pos]))
        ++pos;
    word.assign(text, start, pos - start);
    return true;
}

/// A signed decimal integer filling the whole word, in the 16-bit range;
/// anything else reads as 0.
int16_t ParseComponent(const std::string& word)
{
    size_t i = 0;
    bool negative = false;
    if (i < word.size() && (word[i] == '+' || word[i] == '-')) {
        negative = word[i] == '-';
        ++i;
    }
    // An empty word or a lone sign has no digits and reads as 0.
    if (i >= word.size())
        return 0;
    int32_t value = 0;
    for (; i < word.size(); ++i) {
        if (word[i] < '0' || word[i] > '9')
            return 0;
        value = value * 10 + (word[i] - '0');
        // Testing after every digit keeps value at or below 327689, so a long digit string cannot
        // overflow int32_t. The bound is 32768 rather than 32767 so that "-32768" gets through;
        // the positive "32768" is turned into 0 after the sign has been applied.
        if (value > 32768)
            return 0;
    }
    if (negative)
        value = -value;
    if (value > std::numeric_limits<int16_t>::max())
        return 0;
    return static_cast<int16_t>(value);
}

uint8_t LowByte(int16_t v)
{
    // Wraps instead of clamping: 256 becomes 0 and -1 becomes 255.
    return static_cast<uint8_t>(static_cast<uint16_t>(v) & 0xffu);
}

/// Number of colour samples a conversion writes into a pixel of this format.
int32_t WritableColorSamples(const PixelFormat& format)
{
    const int32_t n = format.colorChannels;
    // Capped at 4 because callers index their four-element conversion output with it; a negative
    // channel count writes nothing.
    return n < 0 ? 0 : (n > 4 ? 4 : n);
}

} // namespace

KWColor::KWColor() = default;

KWColor::KWColor(unsigned char red, unsigned char green, unsigned char blue)
    : model(ColorModelRGB), components{static_cast<int16_t>(red), static_cast<int16_t>(green),
                                       static_cast<int16_t>(blue), 0}
{
}

KWColor KWColor::FromComponents(int32_t colorModel, int16_t c0, int16_t c1, int16_t c2, int16_t c3)
{
    KWColor color;
    color.model = colorModel;
    color.components[0] = c0;
    color.components[1] = c1;
    color.components[2] = c2;
    color.components[3] = c3;
    return color;
}

int32_t KWColor::ComponentCount() const
{
    if (model == ColorModelCMYK)
        return 4;
    if (model == ColorModelGray)
        return 1;
    return 3;
}

void KWColor::Clamp()
{
    switch (model) {
    case ColorModelRGB:
    case ColorModelLab:
        for (int i = 0; i < 3; ++i)
            components[i] = ClampComponent(components[i], 0, 255);
        components[3] = 0;
        break;
    case ColorModelHSB:
        components[0] = ClampComponent(components[0], 0, 359);
        components[1] = ClampComponent(components[1], 0, 255);
        components[2] = ClampComponent(components[2], 0, 255);
        components[3] = 0;
        break;
    case ColorModelCMYK:
        for (int i = 0; i < 4; ++i)
            components[i] = ClampComponent(components[i], 0, 255);
        break;
    case ColorModelGray:
        components[0] = ClampComponent(components[0], 0, 255);
        components[1] = components[2] = components[3] = 0;
        break;
    default:
        *this = KWColor();
        break;
    }
}

std::string KWColor::ToStdString() const
{
    std::string text;
    // Guards the table lookup, since model is a public field and can hold any number.
    if (model >= ColorModelRGB && model <= ColorModelGray) {
        text = kTags[model];
        text += ' ';
    }
    const int32_t n = ComponentCount();
    for (int32_t i = 0; i < n; ++i) {
        text += std::to_string(components[i]);
        text += ' ';
    }
    return text;
}

void KWColor::FromStdString(const std::string& text)
{
    size_t pos = 0;
    std::string word;
    if (!NextWord(text, pos, word))
        return;
    // The match goes into a local first, so an unknown tag returns with the colour untouched.
    int32_t newModel = -1;
    for (int32_t m = ColorModelRGB; m <= ColorModelGray; ++m) {
        if (word == kTags[m]) {
            newModel = m;
            break;
        }
    }
    if (newModel < 0)
        return;
    // Must be set before ComponentCount, which reads it to decide how many numbers to parse.
    model = newModel;
    const int32_t n = ComponentCount();
    // Once the text runs out NextWord keeps failing, so the remaining used components become 0.
    // For example, "CMYK: 10 x 300" gives 10, 0, 300, 0.
    for (int32_t i = 0; i < n; ++i)
        components[i] = NextWord(text, pos, word) ? ParseComponent(word) : 0;
}

Pixel<double> KWColor::AsPixel() const
{
    Pixel<double> pixel(PixelFormat(model, ComponentCount(), false));
    for (int32_t i = 0; i < ComponentCount(); ++i)
        pixel.data[i] = components[i];
    return pixel;
}

void KWColor::Convert(int32_t targetModel, int16_t out[4]) const
{
    ConvertColorThroughHook(model, components, targetModel, out);
}

void KWColor::ToRgb8(unsigned char rgb[3]) const
{
    int16_t out[4];
    Convert(ColorModelRGB, out);
    for (int i = 0; i < 3; ++i)
        rgb[i] = LowByte(out[i]);
}

void KWColor::ToRgb8Parts(unsigned char& red, unsigned char& green, unsigned char& blue) const
{
    unsigned char rgb[3];
    ToRgb8(rgb);
    red = rgb[0];
    green = rgb[1];
    blue = rgb[2];
}

void KWColor::ToPixel8(Pixel<unsigned char>& pixel) const
{
    int16_t out[4];
    Convert(pixel.format.colorModel, out);
    unsigned char* dst = pixel.ColorSamples();
    const int32_t n = WritableColorSamples(pixel.format);
    for (int32_t i = 0; i < n; ++i)
        dst[i] = LowByte(out[i]);
}

void KWColor::ToPixel16(Pixel<unsigned short>& pixel) const
{
    int16_t out[4];
    Convert(pixel.format.colorModel, out);
    unsigned short* dst = pixel.ColorSamples();
    const int32_t n = WritableColorSamples(pixel.format);
    // Maps 0..255 onto 0..32768 with rounding to nearest: 1 gives 32896 / 255 = 129, 128 gives
    // 16448 and 255 gives exactly 32768. The product needs the 32-bit type, as it reaches 8355840.
    for (int32_t i = 0; i < n; ++i)
        dst[i] = static_cast<unsigned short>((static_cast<int32_t>(LowByte(out[i])) * 32768 + 128) / 255);
}

void KWColor::ToPixelDouble255(Pixel<double>& pixel) const
{
    int16_t out[4];
    Convert(pixel.format.colorModel, out);
    double* dst = pixel.ColorSamples();
    const int32_t n = WritableColorSamples(pixel.format);
    // No low-byte step here, so negative and large outputs survive: -5 stays -5.0, while
    // ToPixelDouble would turn it into 251 / 255.0.
    for (int32_t i = 0; i < n; ++i)
        dst[i] = out[i];
}

void KWColor::ToPixelDouble(Pixel<double>& pixel) const
{
    int16_t out[4];
    Convert(pixel.format.colorModel, out);
    double* dst = pixel.ColorSamples();
    const int32_t n = WritableColorSamples(pixel.format);
    for (int32_t i = 0; i < n; ++i)
        dst[i] = LowByte(out[i]) / 255.0;
}

void KWColor::ToPixelFloat(Pixel<float>& pixel) const
{
    int16_t out[4];
    Convert(pixel.format.colorModel, out);
    float* dst = pixel.ColorSamples();
    const int32_t n = WritableColorSamples(pixel.format);
    for (int32_t i = 0; i < n; ++i)
        dst[i] = static_cast<float>(LowByte(out[i])) / 255.0f;
}

} // namespace didora
