// The host's colour services for the render server: the colour picker, one
// colour, an 8-bit image in place, and preview pixels drawn with the host's
// display colour management.

#include "plugin/FilterGlobals.h"

#include "image/core/Image.h"
#include "image/core/KWResult.h"
#include "ipc/Messages.h"
#include "plugin/HostColor.h"
#include "plugin/HostRecord.h"
#include "plugin/PluginModule.h"
#include "plugin/SharedPayload.h"

#include <algorithm>
#include <cstring>

namespace didora::plugin {

namespace {

// The preview surface is at most this many pixels a side.
constexpr int32_t kMaxSurfaceSide = 16384;

// A model without a case of its own is drawn as RGB.
int32_t ImageModeOf(int32_t colorModel)
{
    switch (colorModel) {
    case ColorModelGray:
        return plugInModeGrayScale;
    case ColorModelCMYK:
        return plugInModeCMYKColor;
    case ColorModelLab:
        return plugInModeLabColor;
    default:
        return plugInModeRGBColor;
    }
}

// Rounds a non-negative byte count up to a multiple of 4: a row of 5 pixels at 3 bytes is 15 and
// becomes 16, while 16 stays 16.
int32_t Pad4(int64_t n)
{
    return static_cast<int32_t>((n + 3) / 4 * 4);
}

// Reduces a sample to 8 bits. Two-byte samples run from 0 to 32768, not 65535: 32768 gives 255 and
// 16384 gives 128. Larger values are clamped first, so the result cannot wrap round. The memcpy
// allows a sample at an odd address.
uint8_t To8(const uint8_t* sample, int32_t bytesPerSample)
{
    if (bytesPerSample != 2)
        return sample[0];
    uint16_t v;
    std::memcpy(&v, sample, 2);
    return static_cast<uint8_t>((std::min<uint32_t>(v, 32768) * 255u + 16384u) >> 15);
}

} // namespace

// Shows the host's colour picker and answers with the chosen colour. The result may come in
// whatever space the user picked in; HSB, Lab, HSL and XYZ are turned into RGB by a second call. A
// non-zero return from either call is answered as cancelled.
void FilterGlobals::OnColorServices(const MessageSlot& message)
{
    const msgColorServices q = msgColorServices::Decode(message.data());
    msgColorServices answer;
    ColorServicesInfo info;
    std::memset(&info, 0, sizeof info);
    info.infoSize = static_cast<int32_t>(sizeof info);
    info.selector = plugIncolorServicesChooseColor;
    info.sourceSpace = static_cast<int16_t>(HostColorSpaceFromModel(q.colorModel));
    info.resultSpace = plugIncolorServicesChosenSpace;
    for (int i = 0; i < 4; ++i)
        info.colorComponents[i] = static_cast<int16_t>(q.components[i]);
    if (CallColorServices(&info) != 0) {
        answer.cancelled = 1;
        sendResponse(answer);
        return;
    }
    const int16_t space = info.resultSpace;
    if (space == plugIncolorServicesHSBSpace || space == plugIncolorServicesLabSpace ||
        space == plugIncolorServicesHSLSpace || space == plugIncolorServicesXYZSpace) {
        // The same record is used again: the components the picker left in it are the input of the
        // conversion, and the space they are in has to move to sourceSpace before resultSpace is
        // overwritten.
        info.selector = plugIncolorServicesConvertColor;
        info.sourceSpace = space;
        info.resultSpace = plugIncolorServicesRGBSpace;
        if (CallColorServices(&info) != 0) {
            answer.cancelled = 1;
            sendResponse(answer);
            return;
        }
    }
    answer.colorModel = static_cast<int8_t>(ColorModelFromCode(info.resultSpace));
    // The host's record holds signed 16-bit components, the message unsigned ones. The cast
    // restores the bits, so -25536 is sent as 40000.
    for (int i = 0; i < 4; ++i)
        answer.components[i] = static_cast<uint16_t>(info.colorComponents[i]);
    answer.cancelled = 0;
    sendResponse(answer);
}

void FilterGlobals::OnConvertColor(const MessageSlot& message)
{
    const msgConvertColor q = msgConvertColor::Decode(message.data());
    const int32_t s = HostColorSpaceFromModel(q.sourceModel);
    const int32_t t = HostColorSpaceFromModel(q.targetModel);
    msgConvertColor answer;
    ConvertHostColor(s, q.components, t, answer.components);
    answer.result = 0;
    answer.targetModel = static_cast<int8_t>(t);
    sendResponse(answer);
}

// Converts an image inside the server's shared buffer. The result is written back from the start
// of that buffer with the row length of the converted image, not that of the request. When the
// conversion fails, nothing is copied back and its code is the answer.
void FilterGlobals::OnConvertByteImageColorSpace(const MessageSlot& message)
{
    const msgConvertByteImageColorSpace q = msgConvertByteImageColorSpace::Decode(message.data());
    auto answer = [this](int32_t r) { sendResponse(msgConverByteImageColorSpaceResponse(r)); };
    IPCMemoryBuffer view(true); // this request's buffer alone
    if (!FollowServerBuffer(view, q.bufferName, true, "imagecnvcolor", name(), false))
        return answer(KWResult::Failed);
    const PixelFormat source(q.sourceColorModel, q.sourceColorChannels, q.sourceHasAlpha != 0);
    const PixelFormat target(q.targetColorModel, q.targetColorChannels, q.targetHasAlpha != 0);
    const auto payload = PayloadView(view, q.area, q.rowBytes, q.bytesPerSample, q.channels);
    // Only 8-bit samples are accepted, and the stated format must agree with the channel count,
    // since the image below is built from both.
    if (!payload || q.bytesPerSample != 1 || source.samplesPerPixel != q.channels || q.area.IsEmpty())
        return answer(KWResult::Failed);

    auto image = std::make_unique<Image<unsigned char>>(source, *payload);
    const int32_t r = ConvertByteImageColorSpace(image, target);
    if (r == 0) {
        // The target may need more room than the source: 100 by 100 grey pixels take 10000 bytes,
        // the same in RGB at least 30000. The product is formed in 64 bits.
        const int64_t bytes = int64_t(image->buffer.rowBytes) * image->Height();
        if (bytes > view.size())
            return answer(KWResult::Failed); // the converted image does not fit the buffer
        std::memcpy(view.data(), image->buffer.data, size_t(bytes));
    }
    answer(r);
}

// Lets the host draw the source pixels, with its display colour management, onto a private BGR
// surface, then copies that surface either back over the source or into the output buffer as BGRA.
// The sizes come from the message, so they are checked against the mapped buffers before a pixel
// is touched.
void FilterGlobals::OnColorCorrect(const MessageSlot& message)
{
    const msgColorCorrect q = msgColorCorrect::Decode(message.data());
    auto answer = [this](int32_t r) { sendResponse(msgColorCorrectResponse(r)); };
    // The message's outBufferName is the source here, and its inBufferName receives the result.
    // Both views are members and stay mapped between calls; the second is not needed when working
    // in place.
    if (!FollowServerBuffer(colorSourceView, q.outBufferName, q.outNameChanged != 0, "CCOutBuffer", name(), true))
        return answer(KWResult::Failed);
    if (!q.inPlace &&
        !FollowServerBuffer(colorOutputView, q.inBufferName, q.inNameChanged != 0, "CCInBuffer", name(), true))
        return answer(KWResult::Failed);

    const int32_t w = q.area.Width(), h = q.area.Height();
    const int32_t bps = q.bytesPerSample;
    const PixelFormat format(q.colorModel, q.colorChannels, q.hasAlpha != 0);
    // pixelBytes may exceed what the samples need, but not fall short of it. The side limit keeps
    // the surface to at most 49152 bytes a row and 805306368 bytes in all.
    if (q.area.IsEmpty() || w > kMaxSurfaceSide || h > kMaxSurfaceSide || (bps != 1 && bps != 2) ||
        q.pixelBytes < int64_t(format.samplesPerPixel) * bps || q.channels != format.samplesPerPixel)
        return answer(KWResult::Failed);
    // The source rows: each holds w pixels of pixelBytes.
    if (int64_t(q.rowBytes) < int64_t(w) * q.pixelBytes || int64_t(h) * q.rowBytes > colorSourceView.size())
        return answer(KWResult::Failed);
    const int64_t inPlaceRowBytes = Pad4(int64_t(w) * q.channels);
    if (q.inPlace) {
        if (int64_t(h - 1) * inPlaceRowBytes + int64_t(w) * 3 * bps > colorSourceView.size())
            return answer(KWResult::Failed);
    } else if (int64_t(w) * 4 * h > colorOutputView.size()) {
        return answer(KWResult::Failed);
    }

    // The drawing surface: rebuilt only when the size changes.
    ColorCorrectionCache& cache = colorCache;
    if (!cache.made || cache.surface.width != w || cache.surface.height != h) {
        cache.surface.width = w;
        cache.surface.height = h;
        cache.surface.rowBytes = Pad4(int64_t(w) * 3);
        cache.bits.assign(size_t(cache.surface.rowBytes) * size_t(h), 0);
        // Set again after each assign, which may have moved the vector's storage.
        cache.surface.bits = cache.bits.data();
        cache.made = true;
    }

    HostPixelMap map{};
    map.version = 0;
    // The bounds keep the area's own coordinates, while drawing starts at 0, 0 of the surface, so
    // the area's top left pixel lands in the surface's corner.
    map.bounds = HostRect32{q.area.top, q.area.left, q.area.bottom, q.area.right};
    map.imageMode = ImageModeOf(q.colorModel);
    map.rowBytes = q.rowBytes;
    // Describes interleaved samples: the next pixel is pixelBytes further on, the next channel of
    // the same pixel one sample further on.
    map.colBytes = q.pixelBytes;
    map.planeBytes = bps;
    map.baseAddr = colorSourceView.data();
    if (filterRecord && filterRecord->displayPixels)
        filterRecord->displayPixels(&map, &map.bounds, 0, 0, &cache.surface);

    uint8_t* source = colorSourceView.data();
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* bgr = cache.surface.bits + int64_t(y) * cache.surface.rowBytes;
        for (int32_t x = 0; x < w; ++x, bgr += 3) {
            if (q.inPlace) {
                uint8_t* p = source + int64_t(y) * inPlaceRowBytes + int64_t(x) * 3 * bps;
                for (int c = 0; c < 3; ++c) {
                    // The surface is in BGR order and the in-place result in RGB, so channel 0 is
                    // read from byte 2.
                    const uint16_t v = bgr[2 - c];
                    if (bps == 2)
                        std::memcpy(p + 2 * c, &v, 2);
                    else
                        p[c] = static_cast<uint8_t>(v);
                }
            } else {
                const uint8_t* pixel = source + int64_t(y) * q.rowBytes + int64_t(x) * q.pixelBytes;
                // Output rows are packed without padding: with w = 10, the pixel at x = 3, y = 2
                // starts at byte (20 + 3) * 4 = 92.
                uint8_t* out = colorOutputView.data() + (int64_t(y) * w + x) * 4;
                out[0] = bgr[0];
                out[1] = bgr[1];
                out[2] = bgr[2];
                // The surface has no alpha, so it is taken from the source pixel; a format without
                // alpha gets 255, fully opaque.
                out[3] = format.hasAlpha ? To8(pixel + int64_t(format.AlphaIndex()) * bps, bps) : 255;
            }
        }
    }
    answer(0);
}

} // namespace didora::plugin
