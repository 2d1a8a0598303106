/*
 * Converts single colours and whole 8-bit images between colour spaces with the host's help. A
 * single colour goes to the host's colorServices when a probe, remembered in file-level state,
 * found that pair of spaces served; otherwise plain arithmetic stands in. An image goes row by row
 * through Convert8 of colorSpaceSuite and has no arithmetic substitute. Both paths use the current
 * run's host pointers, so calls belong inside a host call.
 */
#include "plugin/HostColor.h"

#include "image/core/KWResult.h"
#include "plugin/HostRecord.h"
#include "plugin/PluginModule.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace didora::plugin {

namespace {

constexpr int32_t kRGB = plugIncolorServicesRGBSpace;
constexpr int32_t kGray = plugIncolorServicesGraySpace;
constexpr int32_t kCMYK = plugIncolorServicesCMYKSpace;

// The host's Convert8 counts colours in 16 bits.
constexpr int32_t kMaxConvert8Count = 32767;

bool colourProbeDone = false;
bool probeTable[3][3] = {}; // [result][source] over RGB, gray, CMYK

// Maps a host space number to its row or column in probeTable; -1 marks a space that is not
// probed, such as Lab.
int ProbeIndex(int32_t space)
{
    switch (space) {
    case kRGB:
        return 0;
    case kGray:
        return 1;
    case kCMYK:
        return 2;
    default:
        return -1;
    }
}

ColorServicesInfo MakeConvertInfo(int32_t source, int32_t target, const uint16_t color[4])
{
    ColorServicesInfo info;
    // Zeroing first leaves the reserved pointers, the picker prompt and the gamut flags null for
    // the host.
    std::memset(&info, 0, sizeof info);
    info.infoSize = static_cast<int32_t>(sizeof info);
    info.selector = plugIncolorServicesConvertColor;
    info.sourceSpace = static_cast<int16_t>(source);
    info.resultSpace = static_cast<int16_t>(target);
    for (int i = 0; i < 4; ++i)
        info.colorComponents[i] = static_cast<int16_t>(color[i]);
    return info;
}

// Writes only the components the target space has: for gray out[1] to out[3] keep their old
// contents, for RGB out[3] does.
void Fallback(int32_t source, const uint16_t c[4], int32_t target, uint16_t out[4])
{
    if (source == kCMYK && target == kRGB) {
        const double k = c[3];
        // K scales each component, since 255 means no ink: C 200 with K 128 gives 100.39, rounded
        // to 100.
        for (int i = 0; i < 3; ++i)
            out[i] = static_cast<uint16_t>(std::floor(k / 255.0 * c[i] + 0.5));
    } else if (source == kGray && target == kRGB) {
        out[0] = out[1] = out[2] = c[0];
    } else if (source == kRGB && target == kGray) {
        // Adding 1 before dividing by 3 rounds the mean to nearest: a sum of 299 gives 100, a sum
        // of 298 gives 99.
        out[0] = static_cast<uint16_t>((c[0] + c[1] + c[2] + 1) / 3);
    } else if (source == kCMYK && target == kGray) {
        out[0] = c[3];
    } else if (source == kRGB && target == kCMYK) {
        // The largest component becomes K and the others keep their distance from it below 255:
        // RGB 50, 100, 150 gives 155, 205, 255 with K 150.
        const int m = std::max({int(c[0]), int(c[1]), int(c[2])});
        out[0] = static_cast<uint16_t>(c[0] - m + 255);
        out[1] = static_cast<uint16_t>(c[1] - m + 255);
        out[2] = static_cast<uint16_t>(c[2] - m + 255);
        out[3] = static_cast<uint16_t>(m);
    } else if (source == kGray && target == kCMYK) {
        out[0] = out[1] = out[2] = 0;
        out[3] = c[0];
    } else {
        // Pairs with no formula, for instance any with Lab, pass through unconverted.
        std::copy(c, c + 4, out);
    }
}

// Colour samples of a pixel format that Convert8 can carry: 3 for the
// three-channel models, 4 for CMYK, 1 for gray; 0 when the format does not
// say one of these consistently.
int32_t Convert8Channels(const PixelFormat& f)
{
    const int32_t expected = f.colorModel == kDuotoneColorModel ? 1 : ColorModelChannels(f.colorModel);
    return expected > 0 && f.colorChannels == expected ? expected : 0;
}

} // namespace

bool ProbeColorServices(int32_t source, int32_t target)
{
    if (!colourProbeDone) {
        // Set before the host is asked, so the answers stick: without a filter record or
        // colorServices at this moment, all pairs stay false until the probe is reset.
        colourProbeDone = true;
        const int32_t spaces[3] = {kRGB, kGray, kCMYK};
        const uint16_t test[4] = {50, 100, 150, 200};
        for (int r = 0; r < 3; ++r) {
            for (int s = 0; s < 3; ++s) {
                if (!filterRecord || !filterRecord->colorServices) {
                    probeTable[r][s] = false;
                    continue;
                }
                ColorServicesInfo info = MakeConvertInfo(spaces[s], spaces[r], test);
                probeTable[r][s] = filterRecord->colorServices(&info) == 0;
            }
        }
    }
    const int s = ProbeIndex(source);
    const int r = ProbeIndex(target);
    return s >= 0 && r >= 0 && probeTable[r][s];
}

void ConvertHostColor(int32_t source, const uint16_t color[4], int32_t target, uint16_t out[4])
{
    if (source == target) {
        std::copy(color, color + 4, out);
        return;
    }
    if (ProbeColorServices(source, target)) {
        ColorServicesInfo info = MakeConvertInfo(source, target, color);
        if (CallColorServices(&info) == 0) {
            for (int i = 0; i < 4; ++i)
                out[i] = static_cast<uint16_t>(info.colorComponents[i]);
        } else {
            // A host that passed the probe but fails on this colour yields the input unchanged;
            // Fallback is not tried.
            std::copy(color, color + 4, out);
        }
        return;
    }
    Fallback(source, color, target, out);
}

// The caller's image is replaced only at the end, so it survives each failure return. The result
// carries no alpha, whatever targetFormat says.
int32_t ConvertByteImageColorSpace(std::unique_ptr<Image<unsigned char>>& image, const PixelFormat& targetFormat)
{
    if (!image)
        return KWResult::Failed;
    const PixelFormat& sourceFormat = image->format;
    const int32_t sourceChannels = Convert8Channels(sourceFormat);
    const int32_t targetChannels = Convert8Channels(targetFormat);
    // The row loop trusts the format for sample positions, so a format claiming more samples than
    // the buffer holds per pixel would make it read beyond the pixel.
    if (sourceChannels == 0 || targetChannels == 0 || sourceFormat.samplesPerPixel > image->buffer.channels)
        return KWResult::Failed;
    // Without the suite nothing can be converted; an unfilled image must not
    // be handed back as a success.
    if (!colorSpaceSuite || !colorSpaceSuite->Convert8)
        return KWResult::Failed;

    std::unique_ptr<Image<unsigned char>> converted;
    std::vector<HostColor8> row;
    try {
        PixelFormat format = targetFormat;
        format.hasAlpha = false;
        format.UpdateSamplesPerPixel();
        converted = std::make_unique<Image<unsigned char>>(format, image->Bounds());
        // A negative width cast to size_t would become a huge allocation.
        row.resize(static_cast<size_t>(std::max(image->Width(), 0)));
    } catch (const std::bad_alloc&) {
        return KWResult::OutOfMemory;
    }

    const Rect b = image->Bounds();
    const int32_t width = b.Width();
    const int32_t first = sourceFormat.FirstColorIndex();
    const int32_t sourceSpace = HostColorSpaceFromModel(sourceFormat.colorModel);
    const int32_t targetSpace = HostColorSpaceFromModel(targetFormat.colorModel);
    for (int32_t y = b.top; y < b.bottom && width > 0; ++y) {
        const unsigned char* in = image->PixelAddress(b.left, y);
        for (int32_t x = 0; x < width; ++x, in += image->pixelStep) {
            HostColor8& c = row[static_cast<size_t>(x)];
            const unsigned char* s = in + first;
            // Colours sit at the end of the four bytes: RGB 10, 20, 30 becomes 0, 10, 20, 30 and
            // gray 90 becomes 0, 0, 0, 90. The write loop below undoes this.
            if (sourceChannels == 4)
                c = HostColor8{{s[0], s[1], s[2], s[3]}};
            else if (sourceChannels == 3)
                c = HostColor8{{0, s[0], s[1], s[2]}};
            else
                c = HostColor8{{0, 0, 0, s[0]}};
        }
        // A row 70000 pixels wide goes out as 32767, 32767 and 4466 colours, each count fitting
        // int16_t.
        for (int32_t start = 0; start < width; start += kMaxConvert8Count) {
            const int32_t n = std::min(kMaxConvert8Count, width - start);
            colorSpaceSuite->Convert8(sourceSpace, targetSpace, row.data() + start, static_cast<int16_t>(n));
        }
        unsigned char* out = converted->PixelAddress(b.left, y);
        for (int32_t x = 0; x < width; ++x, out += converted->pixelStep) {
            const HostColor8& c = row[static_cast<size_t>(x)];
            if (targetChannels == 4)
                std::memcpy(out, c.c, 4);
            else if (targetChannels == 3)
                std::memcpy(out, c.c + 1, 3);
            else
                out[0] = c.c[3];
        }
    }
    // Frees the old image, and sourceFormat refers into it, so it must not be used from here on.
    image = std::move(converted);
    return KWResult::Done;
}

int32_t CallColorServices(ColorServicesInfo* info)
{
    if (!filterRecord || !filterRecord->colorServices)
        return KWResult::Failed;
    return filterRecord->colorServices(info);
}

int32_t ColorModelFromCode(int32_t code)
{
    return code >= 0 && code <= 4 ? code : ColorModelUnspecified;
}

// Models 1 to 4 share the host's space numbers; duotone is handled as gray, and anything else, 0
// included, as RGB.
int32_t HostColorSpaceFromModel(int32_t model)
{
    switch (model) {
    case 1:
    case 2:
    case 3:
    case 4:
        return model;
    case kDuotoneColorModel:
        return plugIncolorServicesGraySpace;
    default:
        return plugIncolorServicesRGBSpace;
    }
}

void ResetColorProbeForTesting()
{
    colourProbeDone = false;
    for (auto& r : probeTable)
        for (bool& p : r)
            p = false;
}

} // namespace didora::plugin
