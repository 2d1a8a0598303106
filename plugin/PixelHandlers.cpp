// The host's half of the server's pixel exchanges: input tiles into "In",
// shape-mask tiles into "MaskBuffer", rendered tiles from "OutData" into the
// host's output.
//
// A request whose buffer, geometry or sampling factor does not fit is
// answered with -1 and touches neither the shared payload nor the host's
// pixels; so is a request whose depth or planes the copy cannot serve (rather
// than a success with nothing written), and so are rows the host delivers
// narrower than its rectangle says.

#include "plugin/FilterGlobals.h"

#include "image/core/Image.h"
#include "image/core/KWResult.h"
#include "image/core/SingleChannelImage.h"
#include "ipc/Messages.h"
#include "plugin/HostRecord.h"
#include "plugin/PluginModule.h"
#include "plugin/SharedPayload.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace didora::plugin {

namespace {

constexpr int32_t kMaxSamplingFactor = 32767; // the 16.16 rate must not overflow

// With a sampling factor n the host delivers every n-th pixel of every n-th
// row: ceil(w / n) x ceil(h / n) pixels for an area of w x h. The payload
// holds the area's own w x h pixels, so a read is served only when the host
// delivers exactly those (factor 1, or a side of one pixel).
bool SampledReadFillsArea(const Rect& area, int32_t factor)
{
    if (factor < 1 || factor > kMaxSamplingFactor)
        return false;
    const int64_t w = int64_t(area.right) - area.left;
    const int64_t h = int64_t(area.bottom) - area.top;
    return (w + factor - 1) / factor == w && (h + factor - 1) / factor == h;
}

// The host's delivered planes as a view, when its rows can hold what its
// rectangle says: `rowBytes` at least width * planes * bytes per sample.
std::optional<KWImageBuffer> HostPlanes(void* data, int32_t rowBytes, int32_t bytesPerSample, int32_t planes,
                                        const Rect& rect)
{
    if (!data || rowBytes <= 0 || planes < 1 || rect.IsEmpty())
        return std::nullopt;
    const int64_t used = (int64_t(rect.right) - rect.left) * planes * bytesPerSample;
    if (int64_t(rowBytes) < used)
        return std::nullopt;
    return KWImageBuffer(data, rowBytes, bytesPerSample, planes, rect);
}

// 16-bit to 8-bit over the overlap of two views with the same samples per pixel.
void ConvertOverlapTo8Bit(const KWImageBuffer& source, KWImageBuffer& destination, const PixelFormat& sourceFormat,
                          const PixelFormat& destinationFormat)
{
    const Image<unsigned short> in(sourceFormat, source);
    Image<unsigned char> out(destinationFormat, destination);
    in.ConvertTo8Bit(out);
}

// The colour samples of each tile pixel into the host pixel of the same
// coordinates, over the overlap; the host's further plane keeps its values.
void CopyColorSamples(const KWImageBuffer& tile, KWImageBuffer& host, int32_t colorSamples)
{
    const Rect r = Rect::Intersection(tile.bounds, host.bounds);
    const size_t bytes = size_t(colorSamples) * size_t(tile.bytesPerSample);
    for (int32_t y = r.top; y < r.bottom; ++y)
        for (int32_t x = r.left; x < r.right; ++x)
            std::memcpy(host.SampleAddress(x, y), tile.SampleAddress(x, y), bytes);
}

} // namespace

void FilterGlobals::OnReadScaledInputPixels(const MessageSlot& message)
{
    const msgReadScaledInputPixels q = msgReadScaledInputPixels::Decode(message.data());
    auto answer = [this](int32_t r) { sendResponse(msgReadScaledInputPixelsResponse(r)); };
    // Once the host's user has cancelled, the host is not asked again: the
    // server's read ends as cancelled.
    if (CancelledInHost())
        return answer(hostUserCanceledErr);
    if (!FollowServerBuffer(inputView, q.bufferName, q.newBuffer != 0, "In", name(), true))
        return answer(KWResult::Failed);
    const auto payload = PayloadView(inputView, q.area, q.rowBytes, q.bytesPerSample, q.channels);
    // Refused before the host is asked: a sampled read would hand over fewer
    // rows and columns than the copy below reads.
    if (!payload || !SampledReadFillsArea(q.area, q.samplingFactor))
        return answer(KWResult::Failed);

    ClearHostRequests();
    filterRecord->inLoPlane = 0;
    filterRecord->inHiPlane = static_cast<int16_t>(InputPlaneCount() - 1);
    filterRecord->inputRate = q.samplingFactor << 16;
    SetInRect(q.area);
    int32_t r = AdvanceHostState();
    if (r != 0)
        return answer(r);

    KWImageBuffer destination = *payload;
    const int32_t hostBytes = HostBytesPerSample();
    const auto delivered =
        HostPlanes(filterRecord->inData, filterRecord->inRowBytes, hostBytes, InputPlaneCount(), InRect());
    if (delivered) {
        const KWImageBuffer& host = *delivered;
        if (q.convert && hostBytes == 2) {
            // Samples per pixel must agree on both sides for the conversion.
            const PixelFormat target(q.targetColorModel, q.targetColorChannels, q.targetHasAlpha != 0);
            const PixelFormat source = HostPixelFormat();
            if (q.bytesPerSample == 1 && target.samplesPerPixel == destination.channels &&
                source.samplesPerPixel == host.channels && host.channels == destination.channels)
                ConvertOverlapTo8Bit(host, destination, source, target);
            else
                r = KWResult::Failed;
        } else if (q.bytesPerSample == hostBytes) {
            destination.CopyRectFrom(q.area, host);
        } else {
            r = KWResult::Failed;
        }
    } else if (!q.area.IsEmpty()) {
        r = KWResult::Failed; // the host claimed success but delivered nothing
    }
    ClearHostRequests();
    const int32_t last = AdvanceHostState();
    answer(r != 0 ? r : last);
}

void FilterGlobals::OnReadScaledMaskPixels(const MessageSlot& message)
{
    const msgReadScaledMaskPixels q = msgReadScaledMaskPixels::Decode(message.data());
    msgReadScaledMaskPixelsResponse response;
    if (q.noMask || !shapeMask) {
        sendResponse(response);
        return;
    }
    auto fail = [&] {
        response.result = KWResult::Failed;
        sendResponse(response);
    };
    if (!FollowServerBuffer(maskView, q.bufferName, q.newBuffer != 0, "MaskBuffer", name(), true))
        return fail();
    const auto payload = PayloadView(maskView, q.area, q.rowBytes, q.bytesPerSample, q.channels);
    if (!payload || q.channels != 1)
        return fail();
    KWImageBuffer destination = *payload;
    const int32_t hostBytes = HostBytesPerSample();
    if (q.bytesPerSample == hostBytes && (hostBytes == 1 || hostBytes == 2)) {
        destination.CopyRectFrom(q.area, *shapeMask);
    } else if (q.bytesPerSample == 1 && hostBytes == 2) {
        ConvertOverlapTo8Bit(*shapeMask, destination, PixelFormat::SingleChannel(), PixelFormat::SingleChannel());
    } else {
        return fail(); // a depth the copy cannot serve
    }
    response.maskDelivered = 1;
    sendResponse(response);
}

void FilterGlobals::OnWriteOutputPixels(const MessageSlot& message)
{
    const msgWriteOutputPixels q = msgWriteOutputPixels::Decode(message.data());
    auto answer = [this](int32_t r) { Post(msgOutputWritten(r)); };
    if (!FollowServerBuffer(outputView, q.bufferName, q.nameChanged != 0, "OutData", name(), true))
        return answer(KWResult::Failed);
    const auto payload = PayloadView(outputView, q.area, q.rowBytes, q.bytesPerSample, q.channels);
    if (!payload)
        return answer(KWResult::Failed);

    const int32_t planes = OutputPlaneCount();
    ClearHostRequests();
    filterRecord->outLoPlane = 0;
    filterRecord->outHiPlane = static_cast<int16_t>(planes - 1);
    SetOutRect(q.area);
    int32_t r = AdvanceHostState();
    if (r == 0) {
        const int32_t hostBytes = HostBytesPerSample();
        const int32_t c = q.channels;
        bool written = false;
        auto delivered = HostPlanes(filterRecord->outData, filterRecord->outRowBytes, hostBytes, planes, OutRect());
        if (delivered && q.bytesPerSample == hostBytes && (hostBytes == 1 || hostBytes == 2)) {
            KWImageBuffer& host = *delivered;
            if (planes == c + 1) {
                // The layer has one plane more than the tile: its transparency.
                const int32_t colorSamples = std::min(HostPixelFormat().colorChannels, c);
                CopyColorSamples(*payload, host, colorSamples);
                written = true;
            } else if (planes == c) {
                host.CopyRectFrom(q.area, *payload);
                written = true;
            }
        }
        ClearHostRequests();
        r = AdvanceHostState();
        if (!written && r == 0)
            r = KWResult::Failed;
    }
    answer(r);
}

} // namespace didora::plugin
