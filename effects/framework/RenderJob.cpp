/*
 * Moves pixels between a render and its surroundings, which are either a host adapter or the
 * images stored in the job. Most transfers ask the host first and touch the stored buffers only
 * without one. Source pixels are copied, converted or resampled by ReadJobSource, or lent uncopied
 * through the two view methods. Results are copied into the stored destination or handed over as
 * whole memory, and both ways add to m_written, from which DestinationFullyWritten later works out
 * whether any pixel was missed.
 */
#include "effects/framework/RenderJob.h"

#include "effects/framework/Filter.h"
#include "effects/framework/IHostAdapter.h"
#include "effects/framework/ParallelCopy.h"
#include "image/core/Image.h"
#include "image/qt/ImageResize.h"

#include <QThread>

#include <cstring>
#include <memory>
#include <stdexcept>

namespace didora {

namespace {

/// Resize filter 1: the tent, widened by the reduction.
constexpr int32_t kTentFilter = 1;

// Accepts only pixels without padding between them: 16-bit samples in 3 channels need pixelBytes
// 6, and 8-bit samples in 4 channels need 4. A 3-channel 8-bit image stored in 4 bytes per pixel
// is refused.
bool UsableSamples(const KWImageBuffer& b)
{
    return b.data && (b.bytesPerSample == 1 || b.bytesPerSample == 2) && b.channels > 0 &&
           b.pixelBytes == b.bytesPerSample * b.channels;
}

/// Zeroes (not selected) the part of `area` within `buffer` when the stored
/// mask over `stored` does not cover all of it: the drivers fill new,
/// uninitialised mask images, which must not keep stray bytes where a job's
/// mask is smaller than its selection.
void ClearBeyondMask(KWImageBuffer& buffer, const Rect& area, const Rect& stored)
{
    const Rect target = Rect::Intersection(area, buffer.bounds);
    // Nothing to clear when the stored mask covers the whole target, since the caller's copy then
    // overwrites every pixel of it.
    if (target.IsEmpty() || Rect::Intersection(target, stored) == target)
        return;
    const size_t bytes = static_cast<size_t>(target.Width()) * static_cast<size_t>(buffer.pixelBytes);
    for (int32_t y = target.top; y < target.bottom; ++y)
        std::memset(buffer.SampleAddress(target.left, y), 0, bytes);
}

} // namespace

RenderJob::RenderJob(IHostAdapter* hostAdapter, ProgressAbortDelegate* progressDelegate,
                     const boost::shared_ptr<Filter>& renderFilter, double renderScale, bool multithreadedRender,
                     const ParameterMap& setting, bool standalone, bool transparencyIsMask, bool apply,
                     const PixelFormat& format, const Rect& filterRectangle, const Rect& selectionRectangle,
                     const Rect& imageRectangle, int32_t state, int32_t renderPurpose,
                     const boost::shared_ptr<KWImageBuffer>& sourcePixels,
                     const boost::shared_ptr<KWImageBuffer>& destinationPixels,
                     const boost::shared_ptr<KWImageBuffer>& scaledMaskPixels,
                     const boost::shared_ptr<KWImageBuffer>& fullMaskPixels, const Rect& scaledFilterRectangle,
                     const Rect& scaledSelectionRectangle)
    : host(hostAdapter),
      delegate(progressDelegate),
      filter(renderFilter),
      scale(renderScale),
      multithreaded(multithreadedRender),
      isStandalone(standalone),
      layerTransparencyIsMask(transparencyIsMask),
      parameters(setting),
      pixelFormat(format),
      filterRect(filterRectangle),
      selectionRect(selectionRectangle),
      imageRect(imageRectangle),
      scaledFilterRect(scaledFilterRectangle),
      scaledSelectionRect(scaledSelectionRectangle),
      imageState(state),
      purpose(renderPurpose),
      applyFlag(apply),
      source(sourcePixels),
      destination(destinationPixels),
      scaledMask(scaledMaskPixels),
      fullMask(fullMaskPixels)
{
    pixelFormat.UpdateSamplesPerPixel();
}

// Drops only this job's references. A copied job shares the filter and buffers but has its own
// m_written, so writes made through one copy are not recorded in the other.
RenderJob::~RenderJob()
{
    fullMask.reset();
    scaledMask.reset();
    destination.reset();
    source.reset();
    parameters = ParameterMap();
    filter.reset();
}

Rect RenderJob::ScaledFilterRect() const
{
    // With scale 0.5, a right edge of 1001 becomes floor(500.5 + 0.5) = 501.
    return scaledFilterRect.IsEmpty() ? filterRect.Scaled(scale) : scaledFilterRect;
}

Rect RenderJob::ScaledSelectionRect() const
{
    return scaledSelectionRect.IsEmpty() ? selectionRect.Scaled(scale) : scaledSelectionRect;
}

bool RenderJob::HasMask() const
{
    // The host's answer wins even when a scaled mask is stored.
    if (host)
        return host->HasSelectionMask();
    return static_cast<bool>(scaledMask);
}

KWResult RenderJob::ReadJobSource(KWImageBuffer& buffer, const IntPoint& frameSize) const
{
    if (host)
        return host->ReadInputPixelsAtSize(buffer, frameSize);
    if (!source || !UsableSamples(*source) || !UsableSamples(buffer))
        return KWResult::Failed;
    if (buffer.channels != source->channels)
        return KWResult::Failed;
    // The checks above read only the layout; from here on samples are read, so a source still
    // being decoded must have arrived.
    if (!AwaitSource())
        return KWResult::Failed;

    // pixelFormat is a public field that may have been set after construction, so the sample count
    // is recomputed on a copy.
    PixelFormat format = pixelFormat;
    format.UpdateSamplesPerPixel();

    const Rect frame(0, 0, frameSize.x, frameSize.y);

    // The samples to read at the buffer's depth.
    const KWImageBuffer* from = source.get();
    // Declared outside the branch because `from` may point into it until the final copy or resize.
    std::unique_ptr<KWImageBuffer> converted;
    if (buffer.bytesPerSample == 1 && source->bytesPerSample == 2) {
        // An extra input an effect wants in 8 bits while the image has 16.
        if (source->bounds == frame) {
            // Only the overlap is copied, and conversion is per sample: convert
            // it straight into the buffer instead of the whole source first.
            Image<unsigned char> to(format, buffer);
            Image<unsigned short>(format, *source).ConvertTo8Bit(to);
            return KWResult::Done;
        }
        // The frame differs from the source, so the whole source is converted to 8 bits first and
        // the resize below then works at one depth.
        converted.reset(new KWImageBuffer(source->bounds, 1, source->channels));
        Image<unsigned char> to(format, *converted);
        Image<unsigned short>(format, *source).ConvertTo8Bit(to);
        from = converted.get();
    } else if (buffer.bytesPerSample != source->bytesPerSample) {
        return KWResult::Failed; // never read 8-bit samples as 16-bit ones
    }

    const int threads = multithreaded ? QThread::idealThreadCount() : 1;
    // Same position and size as the frame means no resampling; otherwise the whole source is
    // mapped onto the frame, and the buffer receives its part.
    if (from->bounds == frame) {
        CopyRectInBands(buffer, *from, buffer.bounds, threads);
        return KWResult::Done;
    }
    return ResizeImage(buffer, *from, buffer.bytesPerSample, format, from->bounds, frame, kTentFilter, threads);
}

// Does not wait for sourceArrival: a true return says only that the layout fits, so the caller
// needs AwaitSource before reading pixels through the view.
bool RenderJob::StoredSourceView(const Rect& area, const IntPoint& frameSize, int32_t bytesPerSample,
                                 int32_t channels, KWImageBuffer& view) const
{
    if (host || !source || !UsableSamples(*source) || area.IsEmpty())
        return false;
    if (source->bytesPerSample != bytesPerSample || source->channels != channels)
        return false;
    // The intersection equals `area` only when `area` lies wholly inside the source, so the view
    // cannot reach past the stored rows.
    if (source->bounds != Rect(0, 0, frameSize.x, frameSize.y) || Rect::Intersection(area, source->bounds) != area)
        return false;
    // The view starts at the area's top left sample but keeps the source's rowBytes, so stepping
    // down a row still lands in the right column.
    view = KWImageBuffer(source->SampleAddress(area.left, area.top), source->rowBytes, bytesPerSample, channels, area);
    return true;
}

boost::shared_ptr<const KWImageBuffer> RenderJob::HostSourceView(const Rect& area, const IntPoint& frameSize,
                                                                 int32_t bytesPerSample, int32_t channels,
                                                                 KWImageBuffer& view) const
{
    if (!host || area.IsEmpty())
        return {};
    boost::shared_ptr<const KWImageBuffer> held = host->HeldInputPixels(frameSize, bytesPerSample, channels);
    if (!held || Rect::Intersection(area, held->bounds) != area)
        return {};
    // The view does not hold `held`; the caller must keep the returned pointer for as long as it
    // reads the view.
    view = KWImageBuffer(held->SampleAddress(area.left, area.top), held->rowBytes, bytesPerSample, channels, area);
    return held;
}

KWResult RenderJob::WriteJobDestination(const KWImageBuffer& buffer) const
{
    if (host)
        return host->WriteOutputPixels(buffer);
    if (!destination || destination->pixelBytes != buffer.pixelBytes)
        return KWResult::Failed;
    CopyRectInBands(*destination, buffer, buffer.bounds, multithreaded ? QThread::idealThreadCount() : 1);
    // Only the overlap is recorded, matching what was copied; recording the full chunk would
    // overstate nothing inside the destination but break the rule that m_written stays clipped to
    // it.
    const Rect written = Rect::Intersection(buffer.bounds, destination->bounds);
    if (!written.IsEmpty())
        m_written.push_back(written);
    return KWResult::Done;
}

bool RenderJob::CanTakeDestinationMemory(const KWImageBuffer& buffer) const
{
    // m_written must be empty because the swap replaces all the destination's pixels, and earlier
    // chunks would be lost with the old memory.
    return !host && destination && destination->owns && m_written.empty() && buffer.data &&
           buffer.bounds == destination->bounds && buffer.rowBytes == destination->rowBytes &&
           buffer.pixelBytes == destination->pixelBytes && buffer.bytesPerSample == destination->bytesPerSample &&
           buffer.channels == destination->channels && buffer.pixelStep == destination->pixelStep;
}

// Replaces the contents of the shared buffer object rather than the pointer, so other holders of
// `destination` see the new pixels too. The bounds are recorded from the destination because
// `memory` has been moved from by then.
void RenderJob::TakeDestinationMemory(KWImageBuffer&& memory) const
{
    if (!memory.owns || !CanTakeDestinationMemory(memory))
        throw std::logic_error("render job: the destination cannot take this memory");
    *destination = std::move(memory);
    if (!destination->bounds.IsEmpty())
        m_written.push_back(destination->bounds);
}

void RenderJob::TakeSourceAsResult() const
{
    if (!sourceMayBeResult || host || !source)
        throw std::logic_error("render job: the source cannot be taken as the result");
    // Adds nothing to m_written, so DestinationFullyWritten does not turn true through this;
    // callers have to ask ResultIsSource as well.
    m_resultIsSource = true;
}

// Starts with the whole destination as missing and subtracts each written rectangle from every
// remaining piece. For a 100 x 100 destination, writing rows 0 to 50 leaves (0, 50, 100, 100), and
// writing rows 50 to 100 leaves nothing, giving true. Overlapping or repeated writes do no harm,
// and a destination with empty bounds counts as fully written.
bool RenderJob::DestinationFullyWritten() const
{
    if (!destination)
        return false;
    std::vector<Rect> missing;
    if (!destination->bounds.IsEmpty())
        missing.push_back(destination->bounds);
    for (const Rect& w : m_written) {
        std::vector<Rect> left;
        for (const Rect& m : missing) {
            const std::vector<Rect> parts = m.Subtract(w);
            left.insert(left.end(), parts.begin(), parts.end());
        }
        missing.swap(left);
        if (missing.empty())
            break;
    }
    return missing.empty();
}

KWResult RenderJob::FetchSelectionMask(const Rect& area, KWImageBuffer& buffer) const
{
    if (host)
        return host->ReadMaskPixels(area, buffer);
    if (!fullMask || fullMask->pixelBytes != buffer.pixelBytes)
        return KWResult::Failed;
    // Must come before the copy, as it zeroes the whole target and not just the uncovered part:
    // for an area 100 wide and a mask 80 wide, all 100 columns are cleared and the copy then
    // restores the first 80.
    ClearBeyondMask(buffer, area, fullMask->bounds);
    buffer.CopyRectFrom(area, *fullMask);
    return KWResult::Done;
}

// Unlike FetchSelectionMask this never asks the host, so a job with a host but no stored scaled
// mask gets Failed.
KWResult RenderJob::CopyScaledMask(const Rect& area, KWImageBuffer& mask) const
{
    if (!scaledMask || scaledMask->pixelBytes != mask.pixelBytes)
        return KWResult::Failed;
    ClearBeyondMask(mask, area, scaledMask->bounds);
    mask.CopyRectFrom(area, *scaledMask);
    return KWResult::Done;
}

} // namespace didora
