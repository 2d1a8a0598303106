/*
 * Builds the one-channel mask that limits an effect to part of the image. BuildShapeMask picks the
 * sample type from the host's depth and hands over to BuildForDepth, which tries three sources in
 * a fixed order: layer transparency, selection mask, filter rectangle. Each source has its own
 * ShapeMaskFrom... function, and these share NonZeroBounds for trimming and AllFull for the
 * maskCoversAll flag. The results travel through reference parameters, so a null mask returned
 * with Done means the whole image, while a null mask with another code means failure.
 */
#include "plugin/ShapeMask.h"

#include "image/core/KWResult.h"
#include "plugin/HostRecord.h"
#include "plugin/PluginModule.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <type_traits>

namespace didora::plugin {

namespace {

// Copies the bytes out with memcpy, so a T is read without a pointer cast and without relying on
// the address being aligned for T.
template <typename T>
T Sample(const KWImageBuffer& b, int32_t x, int32_t y)
{
    T v;
    std::memcpy(&v, b.SampleAddress(x, y), sizeof v);
    return v;
}

template <typename T>
bool IsNonZero(T v)
{
    return v != 0;
}
// Float samples can be negative or NaN; the comparison with zero counts both as empty, where the
// general test would count them as covered.
template <>
bool IsNonZero<float>(float v)
{
    return v > 0.0f;
}

// Tells whether each sample equals the full value exactly, within the mask's own bounds and not
// the image's. A float of 1.01 or a NaN counts as not full, and a mask with empty bounds gives
// true because the loops never run.
template <typename T>
bool AllFull(const KWImageBuffer& mask)
{
    const Rect& b = mask.bounds;
    for (int32_t y = b.top; y < b.bottom; ++y)
        for (int32_t x = b.left; x < b.right; ++x)
            if (!(Sample<T>(mask, x, y) == FullMaskValue<T>()))
                return false;
    return true;
}

template <typename T>
std::unique_ptr<KWImageBuffer> NewMask(const Rect& bounds)
{
    return std::make_unique<KWImageBuffer>(bounds, static_cast<int32_t>(sizeof(T)), 1);
}

template <typename T>
int32_t BuildForDepth(std::unique_ptr<KWImageBuffer>& mask, bool allowTransparency, bool& transparencyIsMask,
                      bool& maskCoversAll)
{
    const Rect imageRect = ImageRect();
    const Rect filterRect = FilterRect();
    // Transparency is tried before the selection. The flag goes up before the plane is examined
    // and is passed on by reference, because ShapeMaskFromTransparency takes it back when the
    // layer turns out to be empty.
    if (allowTransparency && IsLayerWithoutSelection()) {
        transparencyIsMask = true;
        PlaneRead plane = ReadLastInputPlane(imageRect);
        if (plane.result != 0)
            return plane.result;
        mask = ShapeMaskFromTransparency<T>(plane.view, filterRect, imageRect, maskCoversAll, transparencyIsMask);
        return KWResult::Done;
    }
    if (filterRecord->haveMask) {
        PlaneRead selection = ReadSelectionMask(filterRect);
        if (selection.result != 0)
            return selection.result;
        mask = ShapeMaskFromSelection<T>(selection.view, imageRect, maskCoversAll);
        return KWResult::Done;
    }
    maskCoversAll = true;
    mask = ShapeMaskFromFilterRect<T>(filterRect, imageRect);
    return KWResult::Done;
}

} // namespace

template <typename T>
Rect NonZeroBounds(const KWImageBuffer& image)
{
    const Rect& b = image.bounds;
    // Starts inside out, with left at the far right and right at the far left, so the first row
    // that has content replaces both through min and max.
    Rect r(b.right, b.bottom, b.left, b.top);
    bool any = false;
    // A row's extent is its first non-zero sample from the left and its last
    // one from the right: an opaque row is settled by one sample at each end.
    for (int32_t y = b.top; y < b.bottom; ++y) {
        int32_t first = b.left;
        while (first < b.right && !IsNonZero(Sample<T>(image, first, y)))
            ++first;
        if (first == b.right)
            continue;
        int32_t last = b.right - 1;
        // Needs no lower limit: the scan from the left has already found a non-zero sample in this
        // row, so this one stops there at the latest.
        while (!IsNonZero(Sample<T>(image, last, y)))
            --last;
        // Rows are visited downwards, so the first one with content fixes the top and each later
        // one pushes the bottom. Right and bottom are exclusive: content in columns 3 to 7 gives
        // left 3 and right 8.
        if (!any)
            r.top = y;
        any = true;
        r.left = std::min(r.left, first);
        r.right = std::max(r.right, last + 1);
        r.bottom = y + 1;
    }
    return any ? r : Rect();
}

// Reads the source as one byte per sample whatever T is. Destination samples outside the overlap
// are not written here, so a caller with a larger destination has to fill the rest itself.
template <typename T>
void CopyMaskSamples(const KWImageBuffer& source, KWImageBuffer& destination)
{
    const Rect r = Rect::Intersection(source.bounds, destination.bounds);
    for (int32_t y = r.top; y < r.bottom; ++y) {
        for (int32_t x = r.left; x < r.right; ++x) {
            const unsigned v = *source.SampleAddress(x, y);
            T out;
            // Adding 128, about half of 255, rounds the 16-bit case to nearest: 255 gives 8355968
            // / 255 = 32768, exactly the full value, and 128 gives 16448. AllFull depends on 255
            // landing on the full value in each depth.
            if constexpr (std::is_same_v<T, unsigned char>)
                out = static_cast<unsigned char>(v);
            else if constexpr (std::is_same_v<T, unsigned short>)
                out = static_cast<unsigned short>((v * 32768u + 128u) / 255u);
            else
                out = static_cast<float>(v) / 255.0f;
            std::memcpy(destination.SampleAddress(x, y), &out, sizeof out);
        }
    }
}

template <typename T>
std::unique_ptr<KWImageBuffer> ShapeMaskFromFilterRect(const Rect& filterRect, const Rect& imageRect)
{
    if (filterRect == imageRect)
        return nullptr;
    auto mask = NewMask<T>(filterRect);
    // An empty rectangle has no top row to fill, so the mask is returned before RowAddress is
    // asked for one.
    if (filterRect.IsEmpty())
        return mask;
    const T full = FullMaskValue<T>();
    // Only the top row is filled sample by sample. The others are copies of it over rowBytes,
    // which takes the row padding along.
    uint8_t* first = mask->RowAddress(filterRect.top);
    for (int32_t x = 0; x < filterRect.Width(); ++x)
        std::memcpy(first + static_cast<size_t>(x) * sizeof(T), &full, sizeof full);
    for (int32_t y = filterRect.top + 1; y < filterRect.bottom; ++y)
        std::memcpy(mask->RowAddress(y), first, static_cast<size_t>(mask->rowBytes));
    return mask;
}

template <typename T>
std::unique_ptr<KWImageBuffer> ShapeMaskFromTransparency(const KWImageBuffer& plane, const Rect& filterRect,
                                                         const Rect& imageRect, bool& maskCoversAll,
                                                         bool& transparencyIsMask)
{
    // The plane is read as T, so it has to be in the same depth as the mask; the samples are then
    // copied without conversion.
    const Rect b = NonZeroBounds<T>(plane);
    if (b.IsEmpty()) {
        // A fully transparent layer: nothing to shape by.
        transparencyIsMask = false;
        maskCoversAll = true;
        return ShapeMaskFromFilterRect<T>(filterRect, imageRect);
    }
    auto mask = NewMask<T>(b);
    mask->CopyRectFrom(b, plane);
    maskCoversAll = AllFull<T>(*mask);
    return mask;
}

template <typename T>
std::unique_ptr<KWImageBuffer> ShapeMaskFromSelection(const KWImageBuffer& selection, const Rect& imageRect,
                                                      bool& maskCoversAll)
{
    Rect r = selection.bounds;
    // Only a selection plane as large as the image is trimmed to its content; a smaller one keeps
    // its bounds, zero borders included. A full-size selection without a non-zero sample ends as a
    // mask with empty bounds, not as null, and AllFull then reports true for it.
    if (r == imageRect)
        r = NonZeroBounds<unsigned char>(selection);
    auto mask = NewMask<T>(r);
    CopyMaskSamples<T>(selection, *mask);
    maskCoversAll = AllFull<T>(*mask);
    return mask;
}

// Callers should read maskCoversAll only after Done: an unsupported depth or a failed plane read
// returns without writing it. The mask is reset first, so a buffer from an earlier run can't
// survive a failure.
int32_t BuildShapeMask(std::unique_ptr<KWImageBuffer>& mask, bool allowTransparency, bool& transparencyIsMask,
                       bool& maskCoversAll)
{
    ClearHostRequests();
    transparencyIsMask = false;
    mask.reset();
    try {
        switch (HostBytesPerSample()) {
        case 1:
            return BuildForDepth<unsigned char>(mask, allowTransparency, transparencyIsMask, maskCoversAll);
        case 2:
            return BuildForDepth<unsigned short>(mask, allowTransparency, transparencyIsMask, maskCoversAll);
        case 4:
            return BuildForDepth<float>(mask, allowTransparency, transparencyIsMask, maskCoversAll);
        default:
            return KWResult::Failed;
        }
    } catch (const std::bad_alloc&) {
        mask.reset();
        return KWResult::OutOfMemory;
    }
}

// The template bodies live in this source file, so other files can link only against the types
// instantiated here. A new sample depth needs a line here, a use of the macro below, a
// FullMaskValue and a case in BuildShapeMask.
template Rect NonZeroBounds<unsigned char>(const KWImageBuffer&);
template Rect NonZeroBounds<unsigned short>(const KWImageBuffer&);
template Rect NonZeroBounds<float>(const KWImageBuffer&);
template void CopyMaskSamples<unsigned char>(const KWImageBuffer&, KWImageBuffer&);
template void CopyMaskSamples<unsigned short>(const KWImageBuffer&, KWImageBuffer&);
template void CopyMaskSamples<float>(const KWImageBuffer&, KWImageBuffer&);

#define DIDORA_SHAPE_MASK_FAMILY(T)                                                                             \
    template std::unique_ptr<KWImageBuffer> ShapeMaskFromFilterRect<T>(const Rect&, const Rect&);               \
    template std::unique_ptr<KWImageBuffer> ShapeMaskFromTransparency<T>(const KWImageBuffer&, const Rect&,     \
                                                                         const Rect&, bool&, bool&);            \
    template std::unique_ptr<KWImageBuffer> ShapeMaskFromSelection<T>(const KWImageBuffer&, const Rect&, bool&);
DIDORA_SHAPE_MASK_FAMILY(unsigned char)
DIDORA_SHAPE_MASK_FAMILY(unsigned short)
DIDORA_SHAPE_MASK_FAMILY(float)
#undef DIDORA_SHAPE_MASK_FAMILY

} // namespace didora::plugin
