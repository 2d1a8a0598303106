#include "app/DisplayColorTransform.h"

#include "image/core/ParallelFor.h"

#include <lcms2.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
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

/// Transforms by profile pair, made once and kept: making one precalculates
/// a table, which costs far more than converting a preview. Without the
/// library's one-pixel cache a transform may run on several threads at once.
class TransformCache {
public:
    using Transform = std::shared_ptr<void>;

    /// The transform from `source` to `display` (ICC bytes, empty: sRGB), or
    /// null when none can be made (an unreadable or non-RGB profile). A
    /// transform evicted from the cache lives on while a caller holds it.
    Transform Find(const QByteArray& source, const QByteArray& display)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (Entry& e : m_entries) {
            if (e.source == source && e.display == display) {
                e.lastUse = ++m_clock;
                return e.transform;
            }
        }
        Profile from(source);
        Profile to(display);
        Transform transform;
        if (from.handle && to.handle) {
            if (cmsHTRANSFORM made = cmsCreateTransform(from.handle, TYPE_RGB_8, to.handle, TYPE_RGB_8,
                                                        INTENT_PERCEPTUAL, cmsFLAGS_HIGHRESPRECALC | cmsFLAGS_NOCACHE))
                transform = Transform(made, [](void* t) { cmsDeleteTransform(t); });
        }
        if (m_entries.size() >= kEntries)
            m_entries.erase(std::min_element(m_entries.begin(), m_entries.end(),
                                             [](const Entry& a, const Entry& b) { return a.lastUse < b.lastUse; }));
        m_entries.push_back(Entry{source, display, transform, ++m_clock});
        return transform;
    }

private:
    struct Entry {
        QByteArray source;
        QByteArray display;
        Transform transform;
        uint64_t lastUse;
    };
    static constexpr size_t kEntries = 8;
    std::mutex m_mutex;
    std::vector<Entry> m_entries;
    uint64_t m_clock = 0;
};

TransformCache& Transforms()
{
    static TransformCache cache;
    return cache;
}

/// The colours of row y of the image as tight triplets; grey images repeat
/// their one sample.
void PackRow(const Image<unsigned char>& image, int32_t y, unsigned char* rgb)
{
    const Rect& b = image.Bounds();
    const int32_t first = image.format.FirstColorIndex();
    const int32_t channels = image.format.colorChannels;
    const unsigned char* p = image.PixelAddress(b.left, y) + first;
    for (int32_t x = b.left; x < b.right; ++x, rgb += 3, p += image.pixelStep) {
        rgb[0] = p[0];
        rgb[1] = channels > 1 ? p[1] : p[0];
        rgb[2] = channels > 2 ? p[2] : p[0];
    }
}

/// Writes the triplets of row y to the destination (blue, green, red and
/// the image's alpha, or 255 without one) or back into the image.
void StoreRow(Image<unsigned char>& image, int32_t y, uint32_t* destination, const unsigned char* rgb)
{
    const Rect& b = image.Bounds();
    if (destination) {
        auto* out = reinterpret_cast<unsigned char*>(destination + static_cast<int64_t>(y - b.top) * b.Width());
        const bool alpha = image.format.hasAlpha;
        const unsigned char* a = image.PixelAddress(b.left, y) + image.format.AlphaIndex();
        for (int32_t x = b.left; x < b.right; ++x, rgb += 3, out += 4, a += image.pixelStep) {
            out[0] = rgb[2];
            out[1] = rgb[1];
            out[2] = rgb[0];
            out[3] = alpha ? *a : 255;
        }
        return;
    }
    unsigned char* p = image.PixelAddress(b.left, y) + image.format.FirstColorIndex();
    for (int32_t x = b.left; x < b.right; ++x, rgb += 3, p += image.pixelStep) {
        p[0] = rgb[0];
        p[1] = rgb[1];
        p[2] = rgb[2];
    }
}

/// Row y as StoreRow writes it when the colours stay as they are, read
/// straight from the image without a copy of the triplets: the display's
/// pixmap of an sRGB picture on an sRGB display costs one pass.
void StoreRowUnchanged(const Image<unsigned char>& image, int32_t y, uint32_t* destination)
{
    const Rect& b = image.Bounds();
    auto* out = reinterpret_cast<unsigned char*>(destination + static_cast<int64_t>(y - b.top) * b.Width());
    const unsigned char* p = image.PixelAddress(b.left, y) + image.format.FirstColorIndex();
    const int64_t step = image.pixelStep;
    const int32_t n = b.Width();
    if (image.format.hasAlpha) {
        const int64_t a = image.format.AlphaIndex() - image.format.FirstColorIndex();
        for (int32_t i = 0; i < n; ++i, p += step, out += 4) {
            out[0] = p[2];
            out[1] = p[1];
            out[2] = p[0];
            out[3] = p[a];
        }
        return;
    }
    for (int32_t i = 0; i < n; ++i, p += step, out += 4) {
        out[0] = p[2];
        out[1] = p[1];
        out[2] = p[0];
        out[3] = 255;
    }
}

} // namespace

bool DisplayColorTransform::Apply(Image<unsigned char>& image, uint32_t* destination, const QByteArray& sourceProfile,
                                  const QByteArray& displayProfile)
{
    const Rect b = image.Bounds();
    if (b.IsEmpty() || image.format.colorChannels < 1)
        return false;
    // sRGB to the sRGB display: the colours are the display's already.
    const bool identity = image.format.colorChannels == 3 && sourceProfile.isEmpty() && displayProfile.isEmpty();
    TransformCache::Transform transform;
    if (!identity && image.format.colorChannels == 3)
        transform = Transforms().Find(sourceProfile, displayProfile);
    const bool converted = identity || transform;
    if (!destination && !transform)
        return converted; // nothing changes in place
    if (identity) {
        ParallelForRows(b.top, b.bottom, AvailableThreads(),
                        [&](int32_t y) { StoreRowUnchanged(image, y, destination); });
        return true;
    }
    try {
        // Row by row on the helper threads: a transform without the
        // library's cache may run on several threads at once.
        ParallelForRows(b.top, b.bottom, AvailableThreads(), [&](int32_t y) {
            std::vector<unsigned char> rgb(static_cast<size_t>(b.Width()) * 3);
            PackRow(image, y, rgb.data());
            if (transform)
                cmsDoTransform(transform.get(), rgb.data(), rgb.data(), static_cast<cmsUInt32Number>(b.Width()));
            StoreRow(image, y, destination, rgb.data());
        });
    } catch (const std::bad_alloc&) {
        return false;
    }
    return converted;
}

} // namespace didora
