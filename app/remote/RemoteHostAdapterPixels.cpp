// RemoteHostAdapter: the current image's pixels and mask, fetched from the
// plug-in once in tiles and served from the caches; output tiles to the plug-in.

#include "app/remote/RemoteHostAdapter.h"

#include "image/core/DebugSupport.h"
#include "image/core/ParallelFor.h"
#include "image/qt/ImageResize.h"

#include <QThread>
#include <QtConcurrent>

#include <algorithm>
#include <cstring>
#include <limits>

namespace didora {

namespace {

constexpr int32_t kTileEdge = 500;
constexpr int32_t kTentFilter = 1;
constexpr int kAcknowledgementWait = 10000;
// How long one wait for an acknowledgement lasts before the plug-in's host
// process is looked at again.
constexpr int kAcknowledgementSlice = 250;
// The largest part of an output tile that goes to the plug-in at once.
constexpr int64_t kOutputBandBytes = 8 << 20;

Rect SizeRect(const IntPoint& size)
{
    return Rect(0, 0, size.x, size.y);
}

/// Payload bytes of a transfer buffer for rows of `rowBytes`; 0 when they
/// do not fit one buffer.
int32_t TransferBytes(int64_t rowBytes)
{
    const int64_t bytes = static_cast<int64_t>(kTileEdge) * rowBytes;
    return (rowBytes <= 0 || bytes > std::numeric_limits<int32_t>::max() - 4) ? 0 : static_cast<int32_t>(bytes);
}

/// Copies the rows of `area` from a transfer payload laid out as tiles of
/// `tile` at `rowBytes` into `destination`; nothing outside the payload's
/// `payloadBytes` is read.
void CopyTileRows(KWImageBuffer& destination, const Rect& tile, uint8_t* payload, int64_t payloadBytes)
{
    if (static_cast<int64_t>(tile.Height()) * destination.rowBytes > payloadBytes)
        return;
    const KWImageBuffer view(payload, destination.rowBytes, destination.bytesPerSample, destination.channels, tile);
    destination.CopyRectFrom(Rect::Intersection(tile, destination.bounds), view);
}

void FillMask(KWImageBuffer& mask)
{
    for (int32_t y = mask.bounds.top; y < mask.bounds.bottom; ++y) {
        uint8_t* row = mask.RowAddress(y);
        for (int32_t x = 0; x < mask.Width(); ++x) {
            uint8_t* sample = row + static_cast<size_t>(x) * mask.pixelBytes;
            if (mask.bytesPerSample == 1) {
                *sample = 255;
            } else if (mask.bytesPerSample == 2) {
                const uint16_t full = 32768;
                std::memcpy(sample, &full, 2);
            } else if (mask.bytesPerSample == 4) {
                const float full = 1.0f;
                std::memcpy(sample, &full, 4);
            }
        }
    }
}

} // namespace

void RemoteHostAdapter::ScheduleCancel()
{
    QTimer::singleShot(0, this, &RemoteHostAdapter::requestCancel);
}

KWResult RemoteHostAdapter::RequestInputPixels(const msgReadScaledInputPixels& request,
                                               const std::atomic<bool>* abandon)
{
    return sendAndWait<msgReadScaledInputPixels, msgReadScaledInputPixelsResponse>(request, abandon)->value;
}

msgReadScaledMaskPixelsResponse RemoteHostAdapter::RequestMaskPixels(const msgReadScaledMaskPixels& request)
{
    return *sendAndWait<msgReadScaledMaskPixels, msgReadScaledMaskPixelsResponse>(request);
}

KWResult RemoteHostAdapter::ReadScaledInputPixels(KWImageBuffer& destination, int32_t samplingFactor)
{
    const KWResult result = FetchInputTiles(destination, samplingFactor);
    // However the read failed, the plug-in's waiting dialog is told, so the
    // host is not left blocked.
    if (result.Code() != KWResult::Done)
        ScheduleCancel();
    return result;
}

KWResult RemoteHostAdapter::FetchInputTiles(KWImageBuffer& destination, int32_t samplingFactor,
                                            const std::atomic<bool>* abandon)
{
    const int32_t payload = TransferBytes(destination.rowBytes);
    if (payload == 0 && !destination.bounds.IsEmpty())
        return KWResult::Failed;
    IPCMemoryBuffer transfer("In", channelName.toUtf8().toStdString(), payload, true);
    const std::vector<Rect> tiles = destination.bounds.SplitIntoTiles(kTileEdge);
    int32_t answer = 0;
    for (size_t i = 0; i < tiles.size(); ++i) {
        msgReadScaledInputPixels request;
        request.area = tiles[i];
        request.samplingFactor = samplingFactor;
        request.convert = 0;
        request.newBuffer = i == 0 ? 1 : 0;
        request.rowBytes = destination.rowBytes;
        request.bytesPerSample = destination.bytesPerSample;
        request.channels = destination.channels;
        request.targetColorModel = 0;
        request.targetHasAlpha = 0;
        request.bufferName = transfer.name();
        try {
            answer = RequestInputPixels(request, abandon);
        } catch (const std::runtime_error& e) {
            DebugLogString(std::string("Input read failed: ") + e.what() + "\n");
            answer = -1;
        }
        if (answer != 0)
            break;
        CopyTileRows(destination, tiles[i], transfer.data(), transfer.size());
    }
    if (answer == 0)
        return KWResult::Done;
    return answer == -128 ? KWResult::Cancelled : KWResult::Failed;
}

bool RemoteHostAdapter::StartInputLoad()
{
    if (!backgroundLoading || inputLoad || inputCache || !CurrentRecord() || HasSelectionMask())
        return false;
    const int32_t depth = ImageDepth();
    if (depth != 1 && depth != 2)
        return false;
    auto load = std::make_shared<InputLoad>();
    load->id = currentImageId;
    const PixelFormat format = PixelFormatOf(boost::shared_ptr<KWImageBuffer>());
    try {
        load->input.reset(new KWImageBuffer(RecordFilterBounds(), depth, format.samplesPerPixel));
    } catch (const std::bad_alloc&) {
        return false; // read on the spot, where a shortage is told
    }
    inputReadFailed = false;
    DestroyImagePyramid();
    inputLoad = load;
    inputLoadWatcher.setFuture(QtConcurrent::run(&inputLoadPool, [this, load, format] {
        load->result = FetchInputTiles(*load->input, 1, &load->abandon);
        if (load->result.Code() != KWResult::Done)
            return;
        try {
            load->input8 = load->input->bytesPerSample == 1 ? load->input : EightBitCopy(*load->input, format);
            const boost::shared_ptr<KWImageBuffer> pixels = load->input8;
            const ImagePyramid::ImagePtr view(new Image<unsigned char>(format, *pixels),
                                              [pixels](Image<unsigned char>* v) { delete v; });
            load->levels = ImagePyramid::MakeLevels(view);
        } catch (...) {
            // Made on the UI thread instead, where a shortage is told.
            load->input8.reset();
            load->levels.clear();
        }
    }));
    return true;
}

void RemoteHostAdapter::FinishInputLoad()
{
    if (!inputLoad)
        return;
    const std::shared_ptr<InputLoad> load = inputLoad;
    inputLoadWatcher.waitForFinished();
    inputLoad.reset();
    if (load->id != currentImageId)
        return;
    if (load->result.Code() != KWResult::Done) {
        // Tiles that never came are not pixels: nothing is cached, and the
        // plug-in's waiting dialog is told.
        inputReadFailed = true;
        ScheduleCancel();
        return;
    }
    inputCache = load->input;
    input8Cache = load->input8;
    if (input8Cache && !load->levels.empty()) {
        pyramid.Adopt(load->levels);
    } else {
        MakeInput8Bit();
        BuildImagePyramid();
    }
    // Told on the next turn of the event loop: a caller that waited for the
    // pixels is not re-entered by the window.
    const int id = load->id;
    QMetaObject::invokeMethod(
        this, [this, id] { emit imageLoaded(id); }, Qt::QueuedConnection);
}

Rect RemoteHostAdapter::RecordFilterBounds() const
{
    const ImageRecord* r = CurrentRecord();
    return r ? r->imageRect : Rect(0, 0, 0, 0);
}

KWResult RemoteHostAdapter::LoadInput()
{
    FinishInputLoad();
    if (inputCache)
        return KWResult::Done;
    inputReadFailed = false;
    const PixelFormat format = PixelFormatOf(boost::shared_ptr<KWImageBuffer>());
    boost::shared_ptr<KWImageBuffer> input(new KWImageBuffer(FilterBounds(), ImageDepth(), format.samplesPerPixel));
    const KWResult result = ReadScaledInputPixels(*input, 1);
    if (result.Code() != KWResult::Done) {
        // Tiles that never came are not pixels: nothing is cached.
        inputReadFailed = true;
        return result;
    }
    inputCache = input;
    return result;
}

boost::shared_ptr<KWImageBuffer> RemoteHostAdapter::EightBitCopy(const KWImageBuffer& pixels, const PixelFormat& format)
{
    boost::shared_ptr<KWImageBuffer> eight(new KWImageBuffer(pixels.bounds, 1, pixels.channels));
    const Image<unsigned short> source(format, pixels);
    Image<unsigned char> target(format, *eight);
    // Band by band on every core: the whole image is converted at once.
    const std::vector<Rect> bands = eight->bounds.SplitIntoRows(64);
    ParallelFor(static_cast<int>(bands.size()), AvailableThreads(), [&](int i) {
        const Image<unsigned short> from(source, bands[static_cast<size_t>(i)]);
        Image<unsigned char> to(target, bands[static_cast<size_t>(i)]);
        from.ConvertTo8Bit(to);
    });
    return eight;
}

void RemoteHostAdapter::MakeInput8Bit()
{
    if (input8Cache)
        return;
    LoadInput();
    if (!inputCache)
        return;
    if (inputCache->bytesPerSample == 1)
        input8Cache = inputCache;
    else if (inputCache->bytesPerSample == 2)
        input8Cache = EightBitCopy(*inputCache, PixelFormatOf(boost::shared_ptr<KWImageBuffer>()));
}

KWResult RemoteHostAdapter::FetchMask()
{
    FinishInputLoad();
    if (maskCache)
        return KWResult::Done;
    boost::shared_ptr<KWImageBuffer> mask(new KWImageBuffer(SelectionBounds(), ImageDepth(), 1));
    if (HostFlag31()) {
        // The plug-in found every sample of its mask full (an opaque layer,
        // a selection of whole pixels): nothing to ask for tile by tile.
        FillMask(*mask);
        maskCache = mask;
        return KWResult::Done;
    }
    const int32_t payload = TransferBytes(mask->rowBytes);
    if (payload == 0 && !mask->bounds.IsEmpty())
        return KWResult::Failed;
    IPCMemoryBuffer transfer("MaskBuffer", channelName.toUtf8().toStdString(), payload, true);
    const std::vector<Rect> tiles = mask->bounds.SplitIntoTiles(kTileEdge);
    for (size_t i = 0; i < tiles.size(); ++i) {
        msgReadScaledMaskPixels request;
        request.area = tiles[i];
        request.noMask = 0;
        request.newBuffer = i == 0 ? 1 : 0;
        request.rowBytes = mask->rowBytes;
        request.bytesPerSample = mask->bytesPerSample;
        request.channels = mask->channels;
        request.bufferName = transfer.name();
        msgReadScaledMaskPixelsResponse answer;
        try {
            answer = RequestMaskPixels(request);
        } catch (const std::runtime_error& e) {
            // A mask with tiles that never came is no mask: nothing is cached.
            DebugLogString(std::string("Mask read failed: ") + e.what() + "\n");
            return KWResult::Failed;
        }
        if (answer.maskDelivered == 0) {
            FillMask(*mask);
            break;
        }
        CopyTileRows(*mask, tiles[i], transfer.data(), transfer.size());
    }
    maskCache = mask;
    return KWResult::Done;
}

KWResult RemoteHostAdapter::ReadMaskPixels(const Rect& area, KWImageBuffer& mask)
{
    if (FetchMask().Code() != KWResult::Done || !maskCache)
        return KWResult::Failed;
    if (mask.pixelBytes == maskCache->pixelBytes) {
        mask.CopyRectFrom(Rect::Intersection(area, maskCache->bounds), *maskCache);
        return KWResult::Done;
    }
    if (ImageDepth() == 2 && mask.bytesPerSample == 1 && mask.channels == 1) {
        const Image<unsigned short> source(PixelFormat::SingleChannel(), *maskCache);
        Image<unsigned char> target(PixelFormat::SingleChannel(), mask);
        source.ConvertTo8Bit(target);
        return KWResult::Done;
    }
    return KWResult::Failed;
}

KWResult RemoteHostAdapter::ReadInputPixels(KWImageBuffer& destination)
{
    if (&destination == inputCache.get())
        return ReadScaledInputPixels(destination, 1);
    const KWResult loaded = LoadInput();
    if (loaded.Code() != KWResult::Done)
        return loaded;
    if (destination.bytesPerSample == inputCache->bytesPerSample) {
        destination.CopyRectFrom(Rect::Intersection(destination.bounds, inputCache->bounds), *inputCache);
        return KWResult::Done;
    }
    if (destination.bytesPerSample == 1) {
        MakeInput8Bit();
        if (!input8Cache)
            return KWResult::Failed;
        destination.CopyRectFrom(Rect::Intersection(destination.bounds, input8Cache->bounds), *input8Cache);
        return KWResult::Done;
    }
    return KWResult::Failed;
}

KWResult RemoteHostAdapter::ReadInputPixelsAtSize(KWImageBuffer& destination, const IntPoint& size)
{
    const Rect filter = FilterBounds();
    if (filter.Width() == size.x && filter.Height() == size.y)
        return ReadInputPixels(destination);
    const KWResult loaded = LoadInput();
    if (loaded.Code() != KWResult::Done)
        return loaded;
    const KWImageBuffer* source = nullptr;
    int32_t kind = 0;
    if (destination.bytesPerSample == inputCache->bytesPerSample) {
        source = inputCache.get();
        kind = ImageDepth();
    } else if (destination.bytesPerSample == 1) {
        MakeInput8Bit();
        source = input8Cache.get();
        kind = 1;
    }
    if (!source)
        return KWResult::Failed;
    return ResizeImage(destination, *source, kind, PixelFormatOf(boost::shared_ptr<KWImageBuffer>()), filter,
                       SizeRect(size), kTentFilter, QThread::idealThreadCount());
}

boost::shared_ptr<const KWImageBuffer> RemoteHostAdapter::HeldInputPixels(const IntPoint& size, int32_t bytesPerSample,
                                                                          int32_t channels)
{
    // ReadInputPixelsAtSize copies from the cache only at the filter's own
    // size and the cache's own layout.
    const Rect filter = FilterBounds();
    if (filter.Width() != size.x || filter.Height() != size.y)
        return {};
    if (LoadInput().Code() != KWResult::Done || !inputCache)
        return {};
    const KWImageBuffer& held = *inputCache;
    if (held.bytesPerSample != bytesPerSample || held.channels != channels ||
        held.pixelBytes != bytesPerSample * channels || !held.data)
        return {};
    return inputCache;
}

KWResult RemoteHostAdapter::ReadPyramidPixels(Image<unsigned char>& destination, const IntPoint& size,
                                              bool allowPyramid)
{
    if (destination.Bounds().IsEmpty())
        return KWResult::Done;
    KWResult result;
    if (allowPyramid && pyramid.ReadScaled(destination, size, PixelFormatOf(boost::shared_ptr<KWImageBuffer>()), result))
        return result;
    return ReadInputPixelsAtSize(destination.buffer, size);
}

bool RemoteHostAdapter::PyramidReadIsFinal(const IntPoint& size)
{
    return pyramid.ReadIsFinal(SizeRect(size));
}

KWResult RemoteHostAdapter::ReadThumbnailPixels(SingleChannelImage<unsigned char>& destination, const IntPoint& size)
{
    if (destination.Bounds().IsEmpty())
        return KWResult::Done;
    destination.FillRect(0, destination.Bounds());
    if (FetchMask().Code() != KWResult::Done || !maskCache)
        return KWResult::Failed;
    SingleChannelImage<unsigned char> work(destination.Bounds());
    std::unique_ptr<SingleChannelImage<unsigned char>> source;
    if (maskCache->bytesPerSample == 1) {
        source.reset(new SingleChannelImage<unsigned char>(*maskCache));
    } else if (maskCache->bytesPerSample == 2) {
        source.reset(new SingleChannelImage<unsigned char>(maskCache->bounds));
        const Image<unsigned short> wide(PixelFormat::SingleChannel(), *maskCache);
        wide.ConvertTo8Bit(*source);
    } else {
        return KWResult::Failed;
    }
    work.Resample(*source, FilterBounds(), SizeRect(size), kTentFilter);
    destination.buffer.CopyRectFrom(Rect::Intersection(work.Bounds(), destination.Bounds()), work.buffer);
    return KWResult::Done;
}

boost::shared_ptr<KWImageBuffer> RemoteHostAdapter::MaskBuffer()
{
    FetchMask();
    return maskCache;
}

KWResult RemoteHostAdapter::WriteOutputPixels(const KWImageBuffer& tile)
{
    if (cancelRequested)
        return KWResult::Done;
    const int64_t used = static_cast<int64_t>(tile.Width()) * tile.pixelBytes;
    if (tile.Height() > 0 && (!tile.data || tile.rowBytes < used))
        return KWResult::Failed;
    // A large tile (a render of one chunk hands over the whole layer) goes in
    // bands of rows through one buffer of bounded size: its pages are made
    // once and reused by every band on both sides, where one mapping of the
    // whole layer would be new memory to fault in on each side.
    const int64_t rowBytes = KWImageBuffer::RoundedRowBytes(tile.Width(), tile.bytesPerSample, tile.channels);
    const int32_t bandRows =
        rowBytes > 0 ? static_cast<int32_t>(std::max<int64_t>(1, kOutputBandBytes / rowBytes)) : tile.Height();
    if (tile.Height() <= bandRows)
        return WriteOutputPart(tile);
    for (int32_t top = tile.bounds.top; top < tile.bounds.bottom; top += bandRows) {
        // The host's cancel while it took the band before drops the rest.
        if (top > tile.bounds.top) {
            if (!AwaitOutputAcknowledgement())
                return KWResult::Failed;
            if (cancelRequested)
                return KWResult::Done;
        }
        const Rect band(tile.bounds.left, top, tile.bounds.right, std::min(tile.bounds.bottom, top + bandRows));
        const KWImageBuffer rows(tile.RowAddress(top), tile.rowBytes, tile.bytesPerSample, tile.channels, band);
        const KWResult result = WriteOutputPart(rows);
        if (result.Code() != KWResult::Done)
            return result;
    }
    return KWResult::Done;
}

bool RemoteHostAdapter::AwaitOutputAcknowledgement()
{
    // While it waits, the adapter serves the plug-in: the acknowledgement
    // arrives as a request. A request that fails here fails alone.
    auto serve = [this](int milliseconds) {
        try {
            processRequest(milliseconds);
        } catch (const std::exception& e) {
            DebugLogString(std::string(e.what()) + "\n");
        }
    };
    serve(0);
    QElapsedTimer waited;
    waited.start();
    while (outputBusy) {
        // A plug-in whose host has ended acknowledges nothing more.
        if (!isPeerAlive() || waited.elapsed() > kAcknowledgementWait)
            return false;
        serve(kAcknowledgementSlice);
    }
    return true;
}

KWResult RemoteHostAdapter::WriteOutputPart(const KWImageBuffer& tile)
{
    if (cancelRequested)
        return KWResult::Done;
    if (!AwaitOutputAcknowledgement())
        return KWResult::Failed;

    const int64_t rowBytes = KWImageBuffer::RoundedRowBytes(tile.Width(), tile.bytesPerSample, tile.channels);
    const int64_t needed = rowBytes * tile.Height();
    const int64_t used = static_cast<int64_t>(tile.Width()) * tile.pixelBytes;
    if (needed > std::numeric_limits<int32_t>::max() - 4 || (tile.Height() > 0 && (!tile.data || tile.rowBytes < used)))
        return KWResult::Failed;
    const bool grown = outDataBuffer.grow(static_cast<int32_t>(needed));
    if (outDataBuffer.size() < needed)
        return KWResult::Failed;

    const PixelFormat format = PixelFormatOf(boost::shared_ptr<KWImageBuffer>());
    msgWriteOutputPixels message;
    message.area = tile.bounds;
    message.rowBytes = static_cast<int32_t>(rowBytes);
    message.bytesPerSample = tile.bytesPerSample;
    message.channels = tile.channels;
    message.colorModel = format.colorModel;
    message.colorChannels = format.colorChannels;
    message.hasAlpha = format.hasAlpha ? 1 : 0;
    message.bufferName = outDataBuffer.name();
    message.nameChanged = grown ? 1 : 0;
    // Packed rows at the pitch the message names, whatever the tile's own pitch.
    for (int32_t y = 0; y < tile.Height(); ++y)
        std::memcpy(outDataBuffer.data() + y * rowBytes, tile.RowAddress(tile.bounds.top + y), static_cast<size_t>(used));
    outputBusy = true;
    try {
        sendMessage(message);
    } catch (const std::runtime_error&) {
        return KWResult::Failed;
    }
    return KWResult::Done;
}

} // namespace didora
