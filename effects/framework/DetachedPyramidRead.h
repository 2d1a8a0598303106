#pragma once
// A host whose scaled reads of the current image, and its display colour
// correction, can be handed to another thread. The preview asks for the
// read on the UI thread and runs it on a worker, so that scaling a large
// picture down never holds up the window. Hosts that read through their
// application (a plug-in host) do not offer it; their reads stay on the UI
// thread.

#include "image/core/Image.h"
#include "image/core/KWResult.h"
#include "image/core/Rect.h"

#include <cstdint>
#include <functional>

namespace didora {

class DetachedPyramidReads {
public:
    /// Writes the whole image scaled to the size it was made for into (0, 0,
    /// width, height) of its argument.
    using Read = std::function<KWResult(Image<unsigned char>& destination)>;

    virtual ~DetachedPyramidReads() = default;

    /// The read that ReadPyramidPixels(destination, size, true) would do
    /// now, the same bytes, as a call any thread may make later: it holds
    /// what it reads, whatever becomes of the current image meanwhile. Empty
    /// when the read cannot be handed over (read on the spot then).
    virtual Read DetachPyramidRead(const IntPoint& size) = 0;

    /// The read that ReadInputPixelsAtSize(destination.buffer, size) would
    /// do now (the whole image, not a pyramid level), handed over the same
    /// way. Empty when it cannot be handed over.
    virtual Read DetachInputRead(const IntPoint& size)
    {
        (void)size;
        return {};
    }

    /// ColorCorrectForDisplay as it would be done now for the current image.
    using DisplayCorrection =
        std::function<void(Image<unsigned char>& image, const IntPoint& position, uint32_t* destination)>;

    /// The display correction of the current image as a call any thread may
    /// make, whatever image is current by then. Empty when it cannot be
    /// handed over.
    virtual DisplayCorrection DetachDisplayCorrection() { return {}; }
};

} // namespace didora
