#pragma once
// What the colour controls ask of the image host: its foreground and
// background colours, RGB <-> CMYK conversion, and whether the host is the
// standalone program. Everything goes to the host adapter held by the
// effect framework's bridge; without a bridge or an adapter the answers are
// "nothing written" and "standalone". UI thread only.

#include "image/core/KWColor.h"

#include <cstdint>

namespace didora {

class IHostAdapter;

/// The bridge's host adapter, or null.
IHostAdapter* CurrentHostAdapter();

/// The host's foreground (or background) colour as a colour of its model,
/// taken to its model's ranges; a model the host does not write leaves the
/// KWColor default, as does an unknown model.
KWColor HostForegroundColor();
KWColor HostBackgroundColor();

/// The host converts one colour: `target` holds what the caller put there
/// unless the host writes it. Returns false without a host.
bool HostConvertColor(int32_t sourceModel, const int16_t source[4], int32_t targetModel, int16_t target[4]);

} // namespace didora
