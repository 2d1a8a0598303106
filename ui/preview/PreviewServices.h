#pragma once
// What the preview reads of the process-wide filter bridge. UI thread only.

#include "image/core/Rect.h"

namespace didora {

class IHostAdapter;

/// The size (x width, y height) the preview shows: the bridge's output size
/// for the host's filter bounds, or the filter bounds' own size without a
/// bridge; never negative.
IntPoint PreviewOutputSize(IHostAdapter* host);

/// The host has a current image to preview.
bool PreviewHasImage(IHostAdapter* host);
/// The host has a current image whose pixels are still being read (it has a
/// name but no bounds yet).
bool PreviewImageLoading(IHostAdapter* host);

} // namespace didora
