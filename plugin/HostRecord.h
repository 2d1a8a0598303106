#pragma once
// Every access of the plug-in to the host's filter record: rectangles and
// sizes in 16-bit or 32-bit form, the request-and-advance protocol for one
// plane rectangle, the mapping of host result codes, the image description
// and the capability questions of Start.
//
// All operations work on `filterRecord` of the current selector call and must
// only be called while one is set. Rectangles are `Rect` (left, top, right,
// bottom, right/bottom exclusive); conversion copies each side to its
// namesake. 32-bit mode holds when the record has `bigDocumentData` and its
// PluginUsing32BitCoordinates is set; then only the 32-bit fields are read
// and written.

#include "image/core/KWImageBuffer.h"
#include "image/core/PixelFormat.h"
#include "image/core/Rect.h"
#include "plugin/HostApi.h"

#include <cstdint>

namespace didora::plugin {

constexpr int32_t kDuotoneColorModel = 500; ///< HostPixelFormat's mark for duotone documents

// ---- Rectangles and sizes ----
bool Using32BitCoordinates();
IntPoint ImageSize();  ///< (width, height) of the layer
IntPoint WholeSize();  ///< (width, height) of the document
Rect ImageRect();      ///< (0, 0, image width, image height)
Rect WholeImageRect(); ///< (0, 0, whole width, whole height)
Rect FilterRect();
/// The bounds of the run's shape mask when there is one, else FilterRect.
Rect MaskOrFilterRect();
Rect InRect();
Rect OutRect();
void SetInRect(const Rect& r);
void SetOutRect(const Rect& r);
void SetMaskRect(const Rect& r);
/// Sets PluginUsing32BitCoordinates when the host offers big documents.
void UseBigDocumentCoordinates();

// ---- Requests and planes ----
/// Empty input and output requests, input and mask rates 1.0, and an empty
/// mask request at the 16-bit filter rectangle's top-left corner.
void ClearHostRequests();
/// ClearHostRequests, then one pixel of plane 0 as the input request.
void RequestMinimalInput();
/// The host's advanceState, its result unmapped (-1 when the host has none).
int16_t AdvanceHostState();

/// A plane rectangle delivered by the host: `view` does not own its pixels,
/// which stay valid until the next advance.
struct PlaneRead {
    int32_t result = 0;   ///< 0, 1, -1 or -108
    KWImageBuffer view;   ///< one channel over the requested rectangle
};
/// The last input plane (the transparency plane of a layer that has one) of
/// `rect`, in host depth. The requests are cleared again before returning.
PlaneRead ReadLastInputPlane(const Rect& rect);
/// The selection mask of `rect`, 8 bits per sample.
PlaneRead ReadSelectionMask(const Rect& rect);

/// 0, 1, -1 and -108 stay; -128 becomes 1, -12100 becomes -108; anything else -1.
int32_t MapHostResult(int32_t code);

// ---- Image description ----
int32_t InputPlaneCount();
int32_t OutputPlaneCount();
bool InputHasTransparency();
bool OutputHasTransparency();
/// depth / 8, a depth of 0 counting as 8.
int32_t HostBytesPerSample();
/// The document has 8- or 16-bit samples, the depths the module offers
/// itself for (a depth of 0 counting as 8).
bool HostDepthIsOffered();
/// The document's pixel format; duotone documents get colour model 500.
PixelFormat HostPixelFormat();
bool HasSelection();           ///< filter case 2, 5 or 7
bool IsLayerWithoutSelection(); ///< filter case 4 or 6
/// The high bytes of the record's foreground / background red, green, blue.
void ForegroundColor8(uint8_t rgb[3]);
void BackgroundColor8(uint8_t rgb[3]);
/// The window handle of the record's platform data; 0 without it.
intptr_t HostWindowHandle();

// ---- Capabilities, properties and handles ----
/// handleProcs, abortProc, progressProc, bufferProcs, displayPixels,
/// advanceState and colorServices are all present.
bool HostHasRequiredProcs();
/// No descriptor parameters, or their playInfo asks for the dialog.
bool ShouldShowDialog();
/// The host's integer property '8BIM' `key` is readable and not 0.
bool HostFlagProperty(uint32_t key);
/// Whether the result may go to a new layer (probed once per module).
bool CanOutputToNewLayer();
/// Host property 'wtch': 0 when `flag` is set, 1 otherwise; result ignored.
void SetWatchSuspension(bool flag);
HostHandle NewHostHandle(int32_t size);
void DisposeHostHandle(HostHandle handle);
int32_t HostHandleSize(HostHandle handle);

/// Forgets the new-layer capability probe (tests only).
void ResetHostCapabilityCacheForTesting();

} // namespace didora::plugin
