/*
 * Translates between the plug-in's own rectangles, pixel formats and result codes and the fields
 * of the host's filter record. The in, out and mask rectangles go through one pair of helpers that
 * picks the 16-bit or 32-bit fields, so the coordinate mode must be settled before a request is
 * filled in. A plane read clears the requests, sets one, advances the host, wraps the delivered
 * memory without copying it and clears the requests again. The answers about new-layer output are
 * cached across calls, while the image description is read from the record each time.
 */
#include "plugin/HostRecord.h"

#include "image/core/FourCC.h"
#include "image/core/KWResult.h"
#include "plugin/FilterGlobals.h"
#include "plugin/PluginModule.h"

#include <algorithm>
#include <limits>

namespace didora::plugin {

namespace {

// 1.0 in 16.16 fixed point: the integer part sits in the upper 16 bits.
constexpr HostFixed kRateOne = 0x10000;
constexpr uint32_t kPhotoSignature = static_cast<uint32_t>(FourCC("8BIM"));

// New-layer capability, probed once per loaded module.
bool probed = false;
// Becomes true at the very end of the probe, so a probe that stops early leaves a lasting "no".
bool suitesUsable = false;
bool refuse16Bit = false;

Rect FromRect16(const HostRect16& r)
{
    return Rect(r.left, r.top, r.right, r.bottom);
}

Rect FromRect32(const HostRect32& r)
{
    return Rect(r.left, r.top, r.right, r.bottom);
}

// Saturates instead of wrapping: 40000 becomes 32767, where a plain cast would give -25536 and
// turn the rectangle inside out.
int16_t To16(int32_t v)
{
    return static_cast<int16_t>(std::clamp<int32_t>(v, std::numeric_limits<int16_t>::min(),
                                                    std::numeric_limits<int16_t>::max()));
}

// The host's records list top before left and bottom before right, unlike Rect, so the sides are
// reordered here. Sides beyond the 16-bit range are clamped.
HostRect16 ToRect16(const Rect& r)
{
    return HostRect16{To16(r.top), To16(r.left), To16(r.bottom), To16(r.right)};
}

HostRect32 ToRect32(const Rect& r)
{
    return HostRect32{r.top, r.left, r.bottom, r.right};
}

Rect ReadRect(const HostRect16& small, const HostRect32& big)
{
    return Using32BitCoordinates() ? FromRect32(big) : FromRect16(small);
}

// Writes one form and leaves the other as it was, so the fields of the inactive form may hold old
// values and must not be read.
void WriteRect(HostRect16& small, HostRect32& big, const Rect& r)
{
    if (Using32BitCoordinates())
        big = ToRect32(r);
    else
        small = ToRect16(r);
}

// Fetches one plane of `rect` in a single advance. Starting from cleared requests keeps an earlier
// input, output or mask request from being served along with this one. The returned view points
// into host memory, so the caller must finish with it before advancing again.
PlaneRead ReadPlane(const Rect& rect, bool selection)
{
    PlaneRead read;
    ClearHostRequests();
    if (selection) {
        SetMaskRect(rect);
    } else {
        SetInRect(rect);
        // Planes count from 0, so the last is the count less one: an RGB layer with transparency
        // has 3 + 1 planes, and plane 3 is requested. Equal low and high limits ask for one plane,
        // which matches the single channel of the view.
        filterRecord->inLoPlane = filterRecord->inHiPlane = To16(InputPlaneCount() - 1);
    }
    const int16_t r = AdvanceHostState();
    if (r == 0) {
        // The pointer and row size are read after the advance, because that is when the host fills
        // them in.
        void* data = selection ? filterRecord->maskData : filterRecord->inData;
        const int32_t rowBytes = selection ? filterRecord->maskRowBytes : filterRecord->inRowBytes;
        const int32_t bytes = selection ? 1 : HostBytesPerSample();
        // Missing data for an empty rectangle is not an error: the result stays 0 and the view
        // stays default.
        if (data && rowBytes > 0)
            read.view = KWImageBuffer(data, rowBytes, bytes, 1, rect);
        else if (!rect.IsEmpty())
            read.result = KWResult::Failed; // the host claims success but delivers nothing
    } else {
        read.result = MapHostResult(r);
    }
    // This resets the record but does not advance the host, so the pixels behind the view remain
    // valid on return.
    ClearHostRequests();
    return read;
}

} // namespace

bool Using32BitCoordinates()
{
    return filterRecord->bigDocumentData && filterRecord->bigDocumentData->PluginUsing32BitCoordinates != 0;
}

IntPoint ImageSize()
{
    if (Using32BitCoordinates())
        return IntPoint(filterRecord->bigDocumentData->imageSize32.h, filterRecord->bigDocumentData->imageSize32.v);
    return IntPoint(filterRecord->imageSize.h, filterRecord->imageSize.v);
}

IntPoint WholeSize()
{
    if (Using32BitCoordinates())
        return IntPoint(filterRecord->bigDocumentData->wholeSize32.h, filterRecord->bigDocumentData->wholeSize32.v);
    return IntPoint(filterRecord->wholeSize.h, filterRecord->wholeSize.v);
}

Rect ImageRect()
{
    const IntPoint s = ImageSize();
    return Rect(0, 0, s.x, s.y);
}

Rect WholeImageRect()
{
    const IntPoint s = WholeSize();
    return Rect(0, 0, s.x, s.y);
}

Rect FilterRect()
{
    BigDocumentStruct* big = filterRecord->bigDocumentData;
    return big && big->PluginUsing32BitCoordinates ? FromRect32(big->filterRect32) : FromRect16(filterRecord->filterRect);
}

Rect MaskOrFilterRect()
{
    // The run's globals may not exist yet, hence the null test before the mask is looked up.
    if (filterGlobals && filterGlobals->shapeMask)
        return filterGlobals->shapeMask->bounds;
    return FilterRect();
}

Rect InRect()
{
    // Gives ReadRect something to bind to when the record has no big-document data. It is never
    // the returned value, since 32-bit mode requires that data.
    static HostRect32 none{};
    BigDocumentStruct* big = filterRecord->bigDocumentData;
    return ReadRect(filterRecord->inRect, big ? big->inRect32 : none);
}

Rect OutRect()
{
    static HostRect32 none{};
    BigDocumentStruct* big = filterRecord->bigDocumentData;
    return ReadRect(filterRecord->outRect, big ? big->outRect32 : none);
}

void SetInRect(const Rect& r)
{
    // Receives nothing: without big-document data WriteRect takes the 16-bit branch. It exists so
    // that a reference can be passed.
    HostRect32 unused{};
    BigDocumentStruct* big = filterRecord->bigDocumentData;
    WriteRect(filterRecord->inRect, big ? big->inRect32 : unused, r);
}

void SetOutRect(const Rect& r)
{
    HostRect32 unused{};
    BigDocumentStruct* big = filterRecord->bigDocumentData;
    WriteRect(filterRecord->outRect, big ? big->outRect32 : unused, r);
}

void SetMaskRect(const Rect& r)
{
    HostRect32 unused{};
    BigDocumentStruct* big = filterRecord->bigDocumentData;
    WriteRect(filterRecord->maskRect, big ? big->maskRect32 : unused, r);
}

// Call this before setting rectangles. Ones already written stay in the 16-bit fields, which are
// ignored once the flag is set.
void UseBigDocumentCoordinates()
{
    if (filterRecord->bigDocumentData)
        filterRecord->bigDocumentData->PluginUsing32BitCoordinates = 1;
}

// Edits the record only; the host acts on it at the next advance. The plane limits are not reset,
// so a new request must set its own.
void ClearHostRequests()
{
    SetInRect(Rect());
    filterRecord->inputRate = kRateOne;
    SetOutRect(Rect());
    const HostRect16& f = filterRecord->filterRect;
    SetMaskRect(Rect(f.left, f.top, f.left, f.top));
    filterRecord->maskRate = kRateOne;
}

void RequestMinimalInput()
{
    ClearHostRequests();
    // An earlier ReadPlane may have left the limits on the last plane, so both are set back. The
    // caller still has to advance the host.
    filterRecord->inLoPlane = 0;
    filterRecord->inHiPlane = 0;
    SetInRect(Rect(0, 0, 1, 1));
}

int16_t AdvanceHostState()
{
    if (!filterRecord->advanceState)
        return static_cast<int16_t>(KWResult::Failed);
    return filterRecord->advanceState();
}

PlaneRead ReadLastInputPlane(const Rect& rect)
{
    return ReadPlane(rect, false);
}

PlaneRead ReadSelectionMask(const Rect& rect)
{
    return ReadPlane(rect, true);
}

int32_t MapHostResult(int32_t code)
{
    return KWResult::FromCode(code).Code();
}

// Adds the layer, transparency and other planes. When all three are 0, the record's total `planes`
// is used instead.
int32_t InputPlaneCount()
{
    const int32_t sum = filterRecord->inLayerPlanes + filterRecord->inTransparencyMask + filterRecord->inNonLayerPlanes;
    return sum != 0 ? sum : filterRecord->planes;
}

int32_t OutputPlaneCount()
{
    const int32_t sum =
        filterRecord->outLayerPlanes + filterRecord->outTransparencyMask + filterRecord->outNonLayerPlanes;
    return sum != 0 ? sum : filterRecord->planes;
}

bool InputHasTransparency()
{
    return filterRecord->inTransparencyMask == 1;
}

bool OutputHasTransparency()
{
    return filterRecord->outTransparencyMask == 1;
}

// A depth of 16 gives 2 and 32 gives 4; a depth of 1 gives 0 by integer division, which
// HostDepthIsOffered turns down.
int32_t HostBytesPerSample()
{
    return filterRecord->depth == 0 ? 1 : filterRecord->depth / 8;
}

bool HostDepthIsOffered()
{
    const int32_t bytes = HostBytesPerSample();
    return bytes == 1 || bytes == 2;
}

PixelFormat HostPixelFormat()
{
    int32_t model = ColorModelRGB;
    switch (filterRecord->imageMode) {
    case plugInModeGrayScale:
    case plugInModeGray16:
    case plugInModeGray32:
        model = ColorModelGray;
        break;
    case plugInModeCMYKColor:
    case plugInModeCMYK64:
        model = ColorModelCMYK;
        break;
    case plugInModeDuotone:
    case plugInModeDuotone16:
        model = kDuotoneColorModel;
        break;
    case plugInModeLabColor:
    case plugInModeLab48:
        model = ColorModelLab;
        break;
    default:
        break;
    }
    // Transparency is left out of the channel count because the format carries it as a separate
    // flag: an RGB layer with transparency gives 3 channels plus alpha.
    int32_t channels = filterRecord->inLayerPlanes + filterRecord->inNonLayerPlanes;
    // With no plane counts in the record, the channel count is derived from the image mode.
    if (channels == 0) {
        switch (filterRecord->imageMode) {
        case plugInModeGrayScale:
        case plugInModeDuotone:
            channels = 1;
            break;
        case plugInModeCMYKColor:
            channels = 4;
            break;
        case plugInModeMultichannel:
            channels = filterRecord->planes;
            break;
        default:
            channels = 3;
            break;
        }
    }
    return PixelFormat(model, channels, OutputHasTransparency(), 1, 1);
}

bool HasSelection()
{
    const int16_t c = filterRecord->filterCase;
    return c == filterCaseFlatImageWithSelection || c == filterCaseEditableTransparencyWithSelection ||
           c == filterCaseProtectedTransparencyWithSelection;
}

bool IsLayerWithoutSelection()
{
    const int16_t c = filterRecord->filterCase;
    return c == filterCaseEditableTransparencyNoSelection || c == filterCaseProtectedTransparencyNoSelection;
}

void ForegroundColor8(uint8_t rgb[3])
{
    // Keeps the high byte, so 0xFFFF becomes 255 and 0x80FF becomes 128, without rounding.
    rgb[0] = static_cast<uint8_t>(filterRecord->foreground.red >> 8);
    rgb[1] = static_cast<uint8_t>(filterRecord->foreground.green >> 8);
    rgb[2] = static_cast<uint8_t>(filterRecord->foreground.blue >> 8);
}

void BackgroundColor8(uint8_t rgb[3])
{
    rgb[0] = static_cast<uint8_t>(filterRecord->background.red >> 8);
    rgb[1] = static_cast<uint8_t>(filterRecord->background.green >> 8);
    rgb[2] = static_cast<uint8_t>(filterRecord->background.blue >> 8);
}

intptr_t HostWindowHandle()
{
    const auto* platform = static_cast<const HostPlatformData*>(filterRecord->platformData);
    return platform ? platform->hwnd : 0;
}

bool HostHasRequiredProcs()
{
    const FilterRecord* f = filterRecord;
    return f->handleProcs && f->abortProc && f->progressProc && f->bufferProcs && f->displayPixels &&
           f->advanceState && f->colorServices;
}

bool ShouldShowDialog()
{
    const HostDescriptorParameters* d = filterRecord->descriptorParameters;
    return !d || d->playInfo == plugInDialogDisplay;
}

bool HostFlagProperty(uint32_t key)
{
    const PropertyProcs* p = filterRecord->propertyProcs;
    if (!p || !p->getPropertyProc)
        return false;
    // Starts at 0 so that a host reporting success without storing a value counts as "not set".
    intptr_t value = 0;
    return p->getPropertyProc(kPhotoSignature, key, 0, &value, nullptr) == 0 && value != 0;
}

// The two host properties are asked on every call and can veto the output at any time; the suite
// lookups run once and their outcome is reused.
bool CanOutputToNewLayer()
{
    if (HostFlagProperty(static_cast<uint32_t>(FourCC("plip"))) ||
        HostFlagProperty(static_cast<uint32_t>(FourCC("liss"))))
        return false;
    if (!probed) {
        // Set before the checks below, so a failed probe is remembered too and is not repeated,
        // even if the suites turn up later.
        probed = true;
        if (!actionControlSuite || !actionDescriptorSuite || !actionControlSuite->StringIDToTypeID)
            return false;
        uint32_t id = 0;
        if (actionControlSuite->StringIDToTypeID("13EA872F-9089-Didora 7-4cda-B2A0-C3E62A4EF52B", &id) != 0 ||
            id == 0)
            return false;
        // Cleared so that the identifier from the first lookup cannot be mistaken for a result of
        // the second.
        id = 0;
        if (actionControlSuite->StringIDToTypeID("1111a5ef-2c42-4cd0-80fa-c15fbb04551b", &id) == 0 && id != 0)
            refuse16Bit = true;
        suitesUsable = true;
    }
    if (!suitesUsable)
        return false;
    // The depth is checked outside the cached part because it belongs to the current document: the
    // same module can accept an 8-bit document and then refuse a 16-bit one.
    return !(refuse16Bit && filterRecord->depth == 16);
}

void SetWatchSuspension(bool flag)
{
    const PropertyProcs* p = filterRecord->propertyProcs;
    if (p && p->setPropertyProc)
        p->setPropertyProc(kPhotoSignature, static_cast<uint32_t>(FourCC("wtch")), 0, flag ? 0 : 1, nullptr);
}

// Gives null when the host offers no allocation, so callers must test the result. Release the
// handle with DisposeHostHandle, which accepts null.
HostHandle NewHostHandle(int32_t size)
{
    const HandleProcs* h = filterRecord->handleProcs;
    return h && h->newProc ? h->newProc(size) : nullptr;
}

void DisposeHostHandle(HostHandle handle)
{
    const HandleProcs* h = filterRecord->handleProcs;
    if (handle && h && h->disposeProc)
        h->disposeProc(handle);
}

// A result of 0 can mean a null handle or a missing host procedure as well as an empty block.
int32_t HostHandleSize(HostHandle handle)
{
    const HandleProcs* h = filterRecord->handleProcs;
    return handle && h && h->getSizeProc ? h->getSizeProc(handle) : 0;
}

void ResetHostCapabilityCacheForTesting()
{
    probed = false;
    suitesUsable = false;
    refuse16Bit = false;
}

} // namespace didora::plugin
