/*
 * Builds the pixel buffers of a fake host document and writes the result out. Making a pattern or
 * loading a raw file replaces the image and pairs it with a zeroed output of the same shape. A
 * mask takes its sample depth from the image present at that moment, so the image has to come
 * first; replacing the image later leaves the old mask as it was.
 */
#include "FakeHost.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace didora::fakeplugin {

namespace {

std::unique_ptr<KWImageBuffer> Blank(const Rect& bounds, int bytesPerSample, int channels)
{
    std::unique_ptr<KWImageBuffer> b(new KWImageBuffer(bounds, bytesPerSample, channels));
    if (b->data)
        std::memset(b->data, 0, static_cast<size_t>(b->rowBytes) * static_cast<size_t>(bounds.Height()));
    return b;
}

} // namespace

void FakeHost::MakePattern(int width, int height, int bytesPerSample, int channels)
{
    image = Blank(Rect(0, 0, width, height), bytesPerSample, channels);
    for (int y = 0; y < height; ++y) {
        uint8_t* row = image->RowAddress(y);
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < channels; ++c) {
                const size_t at = static_cast<size_t>(x) * image->pixelBytes + static_cast<size_t>(c) * bytesPerSample;
                if (bytesPerSample == 1) {
                    row[at] = static_cast<uint8_t>((x * 7 + y * 13 + c * 50) & 255);
                } else {
                    // The modulus keeps samples in 0..32768, the top being what MakeMask writes
                    // for full. In row 0, channel 0, x = 250 gives 32750 and x = 251 wraps from
                    // 32881 to 112.
                    const uint16_t v = static_cast<uint16_t>((x * 131 + y * 71 + c * 5000) % 32769);
                    std::memcpy(row + at, &v, 2);
                }
            }
        }
    }
    output = Blank(image->bounds, bytesPerSample, channels);
    colorChannels = channels;
}

bool FakeHost::LoadRaw(const std::string& path, int width, int height, int bytesPerSample, int channels)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    image = Blank(Rect(0, 0, width, height), bytesPerSample, channels);
    const size_t rowLength = static_cast<size_t>(width) * bytesPerSample * channels;
    bool ok = true;
    // A short file ends the loop with false, but the new image stays, its unread rows still zero.
    for (int y = 0; y < height && ok; ++y)
        ok = std::fread(image->RowAddress(y), 1, rowLength, f) == rowLength;
    std::fclose(f);
    output = Blank(image->bounds, bytesPerSample, channels);
    colorChannels = channels;
    return ok;
}

void FakeHost::MakeMask(const Rect& bounds, bool full)
{
    const int depth = image ? image->bytesPerSample : 1;
    mask = Blank(bounds, depth, 1);
    const double cx = (bounds.left + bounds.right) / 2.0, cy = (bounds.top + bounds.bottom) / 2.0;
    const double rx = bounds.Width() / 2.0, ry = bounds.Height() / 2.0;
    for (int y = bounds.top; y < bounds.bottom; ++y) {
        uint8_t* row = mask->RowAddress(y);
        for (int x = bounds.left; x < bounds.right; ++x) {
            // Distances are measured from pixel centres: in a 4x4 mask, pixel (0,0) gives 0.5625 +
            // 0.5625 = 1.125, outside, and (1,0) gives 0.625, inside.
            const double dx = (x + 0.5 - cx) / rx, dy = (y + 0.5 - cy) / ry;
            const bool inside = full || dx * dx + dy * dy <= 1.0;
            const size_t at = static_cast<size_t>(x - bounds.left) * mask->pixelBytes;
            if (depth == 1) {
                row[at] = inside ? 255 : 0;
            } else {
                const uint16_t v = inside ? 32768 : 0;
                std::memcpy(row + at, &v, 2);
            }
        }
    }
}

bool FakeHost::DumpOutput(const std::string& path) const
{
    if (!output)
        return false;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const size_t rowLength = static_cast<size_t>(output->Width()) * output->pixelBytes;
    bool ok = true;
    for (int y = output->bounds.top; y < output->bounds.bottom && ok; ++y)
        ok = std::fwrite(output->RowAddress(y), 1, rowLength, f) == rowLength;
    // fclose comes first so that the file is closed even after a failed write, and a failed final
    // flush also counts.
    return std::fclose(f) == 0 && ok;
}

} // namespace didora::fakeplugin
