#include "app/DisplayColorTransform.h"

#include <lcms2.h>

#include <algorithm>
#include <new>
#include <vector>

namespace didora {

namespace {

/// Owns an lcms2 profile handle.
struct Profile {
    cmsHPROFILE handle = nullptr;
    explicit Profile(const QByteArray& icc)
    {
        if (icc.isEmpty())
            handle = cmsCreate_sRGBProfile();
        else
            handle = cmsOpenProfileFromMem(icc.constData(), static_cast<cmsUInt32Number>(icc.size()));
        if (handle && cmsGetColorSpace(handle) != cmsSigRgbData) {
            cmsCloseProfile(handle);
            handle = nullptr;
        }
    }
    ~Profile()
    {
        if (handle)
            cmsCloseProfile(handle);
    }
    Profile(const Profile&) = delete;
    Profile& operator=(const Profile&) = delete;
};

struct Transform {
    cmsHTRANSFORM handle = nullptr;
    ~Transform()
    {
        if (handle)
            cmsDeleteTransform(handle);
    }
};

/// Writes the colours of `rgb` (tight triplets) to the destination or back
/// into the image.
void Store(Image<unsigned char>& image, uint32_t* destination, const unsigned char* rgb)
{
    const Rect b = image.Bounds();
    const int32_t first = image.format.FirstColorIndex();
    if (destination) {
        auto* out = reinterpret_cast<unsigned char*>(destination);
        const int64_t count = static_cast<int64_t>(b.Width()) * b.Height();
        for (int64_t i = 0; i < count; ++i, rgb += 3, out += 4) {
            out[0] = rgb[2];
            out[1] = rgb[1];
            out[2] = rgb[0];
            out[3] = 255;
        }
        return;
    }
    for (int32_t y = b.top; y < b.bottom; ++y) {
        for (int32_t x = b.left; x < b.right; ++x, rgb += 3) {
            unsigned char* p = image.PixelAddress(x, y) + first;
            p[0] = rgb[0];
            p[1] = rgb[1];
            p[2] = rgb[2];
        }
    }
}

/// The image's colours as tight triplets; grey images repeat their one sample.
void Pack(const Image<unsigned char>& image, unsigned char* rgb)
{
    const Rect b = image.Bounds();
    const int32_t first = image.format.FirstColorIndex();
    const int32_t channels = image.format.colorChannels;
    for (int32_t y = b.top; y < b.bottom; ++y) {
        for (int32_t x = b.left; x < b.right; ++x, rgb += 3) {
            const unsigned char* p = image.PixelAddress(x, y) + first;
            rgb[0] = p[0];
            rgb[1] = channels > 1 ? p[1] : p[0];
            rgb[2] = channels > 2 ? p[2] : p[0];
        }
    }
}

} // namespace

bool DisplayColorTransform::Apply(Image<unsigned char>& image, uint32_t* destination, const QByteArray& sourceProfile,
                                  const QByteArray& displayProfile)
{
    const Rect b = image.Bounds();
    if (b.IsEmpty() || image.format.colorChannels < 1)
        return false;
    const int64_t pixels = static_cast<int64_t>(b.Width()) * b.Height();
    std::vector<unsigned char> packed;
    try {
        packed.resize(static_cast<size_t>(pixels) * 3);
    } catch (const std::bad_alloc&) {
        return false;
    }
    Pack(image, packed.data());

    bool converted = false;
    if (image.format.colorChannels == 3) {
        Profile source(sourceProfile);
        Profile display(displayProfile);
        Transform transform;
        if (source.handle && display.handle)
            transform.handle = cmsCreateTransform(source.handle, TYPE_RGB_8, display.handle, TYPE_RGB_8,
                                                  INTENT_PERCEPTUAL, cmsFLAGS_HIGHRESPRECALC);
        if (transform.handle) {
            // In place (input and output have the same layout), in runs whose
            // pixel count fits the library's 32-bit count.
            constexpr int64_t kRun = int64_t(1) << 24;
            for (int64_t done = 0; done < pixels; done += kRun) {
                unsigned char* run = packed.data() + done * 3;
                cmsDoTransform(transform.handle, run, run,
                               static_cast<cmsUInt32Number>(std::min(kRun, pixels - done)));
            }
            converted = true;
        }
    }
    if (converted || destination)
        Store(image, destination, packed.data());
    return converted;
}

} // namespace didora
