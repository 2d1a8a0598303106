#pragma once
// What to render and where the pixels come from and go to: the effect, the
// setting, the host adapter or the stored images, the rectangles at full
// resolution and at render scale, the masks and the flags the effects see
// through the RenderContext. Built per render by the final-render loops and
// the thumbnail renderers and handed to RunRenderJob.
//
// Rectangles are right/bottom exclusive; "full resolution" ones are in host
// pixels, "scaled" ones in render pixels (full resolution x scale).
//
// Ownership: the job holds its own references to the filter, the map and the
// four buffers; it never owns `host` or `delegate`, which must outlive the
// render. Without a host, `source` and `destination` must be set, and
// `fullMask` whenever `scaledMask` is; otherwise the operation that needs the
// missing buffer fails with -1.
//
// Threads: made and used on the thread that runs the render (the UI thread).

#include "effects/framework/core/SourceArrival.h"
#include "effects/framework/parameters/ParameterMap.h"
#include "image/core/KWImageBuffer.h"
#include "image/core/KWResult.h"
#include "image/core/PixelFormat.h"
#include "image/core/Rect.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <memory>
#include <vector>

namespace didora {

class Filter;
class IHostAdapter;
class ProgressAbortDelegate;

class RenderJob {
public:
    RenderJob() = default;
    /// Every field copied from its argument; the format's samplesPerPixel is
    /// recomputed from colorChannels and hasAlpha.
    RenderJob(IHostAdapter* host, ProgressAbortDelegate* delegate, const boost::shared_ptr<Filter>& filter,
              double scale, bool multithreaded, const ParameterMap& parameters, bool isStandalone,
              bool layerTransparencyIsMask, bool applyFlag, const PixelFormat& pixelFormat, const Rect& filterRect,
              const Rect& selectionRect, const Rect& imageRect, int32_t imageState, int32_t purpose,
              const boost::shared_ptr<KWImageBuffer>& source, const boost::shared_ptr<KWImageBuffer>& destination,
              const boost::shared_ptr<KWImageBuffer>& scaledMask, const boost::shared_ptr<KWImageBuffer>& fullMask,
              const Rect& scaledFilterRect = Rect(), const Rect& scaledSelectionRect = Rect());
    RenderJob(const RenderJob&) = default;
    RenderJob& operator=(const RenderJob&) = default;
    /// Releases the masks, destination, source, then the map, then the filter.
    ~RenderJob();

    /// The stored scaled filter rectangle when not empty; otherwise
    /// filterRect with every coordinate v as floor(v x scale + 0.5).
    Rect ScaledFilterRect() const;
    /// The same for the selection rectangle.
    Rect ScaledSelectionRect() const;
    const Rect& FilterRect() const { return filterRect; }
    /// The stored destination (null when none).
    boost::shared_ptr<KWImageBuffer> Destination() const { return destination; }
    /// With a host, whether the host has a selection mask; without one,
    /// whether a scaled mask is stored.
    bool HasMask() const;

    /// Fills `buffer` (over its bounds) with the whole source scaled to
    /// `frameSize` (x width, y height); the buffer's bytesPerSample (1 or 2)
    /// says which depth is wanted. With a host, the host reads. Without one:
    /// a stored source at (0, 0, frame size) is copied over the overlap;
    /// any other is resampled with the tent filter onto the frame. A 16-bit
    /// source read into an 8-bit buffer is converted ((v x 255 + 16384) /
    /// 32768); an 8-bit source is never read as 16-bit. -1 without a source,
    /// for other sample sizes or for a buffer whose channel count differs
    /// from the source's; nothing is written then. Resampling failures give
    /// the resize's code. Out of memory leaves as std::bad_alloc.
    KWResult ReadJobSource(KWImageBuffer& buffer, const IntPoint& frameSize) const;
    /// Waits until the stored source's pixels are all there (at once without
    /// a sourceArrival); false when they never will be. `abort` as
    /// SourceArrival::Wait has it. ReadJobSource waits so itself.
    bool AwaitSource(AbortTester* abort = nullptr) const { return !sourceArrival || sourceArrival->Wait(abort); }
    /// When ReadJobSource would copy the stored source's samples unchanged
    /// into a buffer over `area` with `bytesPerSample` and `channels` (no
    /// host; a stored source over exactly (0, 0, frame size) holding `area`,
    /// with that sample size and channel count), sets `view` to a view of
    /// the stored source over `area` and returns true; otherwise returns
    /// false and leaves `view` alone. The view's pixels are the caller's
    /// source: read only, valid while the job's source is.
    bool StoredSourceView(const Rect& area, const IntPoint& frameSize, int32_t bytesPerSample, int32_t channels,
                          KWImageBuffer& view) const;
    /// With a host that holds the source whole (IHostAdapter::HeldInputPixels)
    /// and `area` inside it: sets `view` to those pixels over `area`, as
    /// ReadJobSource would copy them, and returns what keeps them alive;
    /// otherwise an empty pointer, and `view` is left alone. Read only.
    boost::shared_ptr<const KWImageBuffer> HostSourceView(const Rect& area, const IntPoint& frameSize,
                                                          int32_t bytesPerSample, int32_t channels,
                                                          KWImageBuffer& view) const;
    /// Hands a finished chunk to the host, or copies its overlap with the
    /// stored destination (a chunk wholly outside changes nothing and gives
    /// 0). -1 without host and destination, or when the pixel sizes differ.
    KWResult WriteJobDestination(const KWImageBuffer& buffer) const;
    /// Whether the stored destination may take over the memory of `buffer`
    /// instead of a copy of its pixels (TakeDestinationMemory): no host, the
    /// stored destination owns its memory, nothing has been written to it
    /// yet, and `buffer` has its bounds and layout (its own memory aside).
    bool CanTakeDestinationMemory(const KWImageBuffer& buffer) const;
    /// Makes `memory` (an owning buffer CanTakeDestinationMemory allows) the
    /// stored destination's pixels, all of them written; what the destination
    /// held before is freed. Views of the old memory become invalid. Throws
    /// std::logic_error for memory that is not owned or not allowed.
    void TakeDestinationMemory(KWImageBuffer&& memory) const;
    /// True when the render left every pixel as the source holds it and, as
    /// sourceMayBeResult allows, wrote nothing: the stored source is the
    /// result (the stored destination holds no pixel of it).
    bool ResultIsSource() const { return m_resultIsSource; }
    /// Marks the stored source as the result (see ResultIsSource). Throws
    /// std::logic_error unless sourceMayBeResult is set, there is no host,
    /// and a source is stored.
    void TakeSourceAsResult() const;
    /// True when the writes into the stored destination since the job was
    /// made cover every pixel of it; false without a stored destination. A
    /// destination with pixels no render wrote must never be saved or handed
    /// back (its memory holds whatever the allocator left there).
    bool DestinationFullyWritten() const;
    /// Fills `buffer` with the full-resolution selection mask over `area`
    /// (clipped to the buffer); without a host, the part of `area` the
    /// stored mask does not cover reads 0. -1 without host and stored full
    /// mask, or when the sample sizes differ.
    KWResult FetchSelectionMask(const Rect& area, KWImageBuffer& buffer) const;
    /// Copies the stored scaled mask into `mask` over `area`, clipped to
    /// `mask`; the part the stored mask does not cover reads 0. -1 without a
    /// stored scaled mask or when the sample sizes differ.
    KWResult CopyScaledMask(const Rect& area, KWImageBuffer& mask) const;

    IHostAdapter* host = nullptr;
    ProgressAbortDelegate* delegate = nullptr;
    boost::shared_ptr<Filter> filter;
    double scale = 1.0;
    /// Every stage's tasks for the ideal thread count; false: for one thread.
    bool multithreaded = true;
    /// Carried for callers; the drivers do not read it.
    bool isStandalone = false;
    bool layerTransparencyIsMask = false;
    ParameterMap parameters;
    PixelFormat pixelFormat;
    Rect filterRect;
    Rect selectionRect;
    Rect imageRect;
    Rect scaledFilterRect;    ///< empty: derived from filterRect
    Rect scaledSelectionRect; ///< empty: derived from selectionRect
    int32_t imageState = 0;
    /// 0 final render; the thumbnail renderers use other values.
    int32_t purpose = 0;
    bool applyFlag = false;
    /// Without a host: pixels of the stored destination outside the render
    /// area get the source, as a host keeps its own pixels there, so a file
    /// render of an effect that draws on part of the image (a star) writes
    /// the destination whole. Off, they are left as they were (the thumbnail
    /// renderers and the render tests see what the effect alone wrote).
    bool keepSourceOutside = false;
    /// Without a host: the caller takes the stored source as the result when
    /// the effect leaves every pixel as it is (ResultIsSource), so the driver
    /// writes nothing to the stored destination then. Off, such a render
    /// writes the source's pixels where the effect would have written.
    bool sourceMayBeResult = false;
    boost::shared_ptr<KWImageBuffer> source;
    /// Without a host: set while the stored source's pixels are still being
    /// written (a file still being decoded as the render begins). Its rows
    /// are then read only after AwaitSource; the driver waits before every
    /// stage whose tasks do not wait themselves (RenderStage::TasksAwaitSource).
    std::shared_ptr<const SourceArrival> sourceArrival;
    boost::shared_ptr<KWImageBuffer> destination;
    boost::shared_ptr<KWImageBuffer> scaledMask; ///< without host: its presence means the render has a mask
    boost::shared_ptr<KWImageBuffer> fullMask;

private:
    /// The rectangles copied into the stored destination, clipped to it.
    mutable std::vector<Rect> m_written;
    mutable bool m_resultIsSource = false;
};

} // namespace didora
