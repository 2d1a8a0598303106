#pragma once
// The protocol's records between the render server (the main program) and
// the filter plug-in. Each record is one fixed layout in one 768-byte queue
// slot; its first 32-bit field is the selector that names its type.
//
// Every record type T offers:
//   T::kSelector               the selector
//   T::kSize                   bytes the sender copies into the slot
//   void Encode(uint8_t* out)  writes exactly kSize bytes, unset bytes zero
//   static T Decode(const uint8_t* in)
//                              reads only bytes the layout defines, inside
//                              kSize; `in` holds at least kSize bytes
// ProxyBase::sendMessage, sendAndWait and sendResponse take such types.

#include "ipc/WireFormat.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace didora {

/// Selector of the record in a received slot.
inline int32_t SelectorOf(const uint8_t* slot)
{
    return wire::GetInt32(slot);
}

/// A record that is its selector alone.
template <int32_t Selector>
struct SelectorOnlyMessage {
    static constexpr int32_t kSelector = Selector;
    static constexpr size_t kSize = 4;
    int32_t selector = kSelector;

    void Encode(uint8_t* out) const { wire::PutInt32(out, selector); }
    static SelectorOnlyMessage Decode(const uint8_t* in)
    {
        SelectorOnlyMessage m;
        m.selector = wire::GetInt32(in);
        return m;
    }
};

/// A record of a selector and one signed 32-bit value at offset 4.
template <int32_t Selector>
struct ValueMessage {
    static constexpr int32_t kSelector = Selector;
    static constexpr size_t kSize = 8;
    int32_t selector = kSelector;
    int32_t value = 0;

    ValueMessage() = default;
    explicit ValueMessage(int32_t v) : value(v) {}
    void Encode(uint8_t* out) const
    {
        wire::PutInt32(out, selector);
        wire::PutInt32(out + 4, value);
    }
    static ValueMessage Decode(const uint8_t* in)
    {
        ValueMessage m;
        m.selector = wire::GetInt32(in);
        m.value = wire::GetInt32(in + 4);
        return m;
    }
};

using msgPing = SelectorOnlyMessage<0>;

/// The answer to a ping: selector 1, then (a 32-byte name field at offset 4)
/// the token that ends the names of the answering side's own channel. It
/// travels on the channel the pinging side made, so only that side learns it.
struct msgPingResponse {
    static constexpr int32_t kSelector = 1;
    static constexpr size_t kSize = 36;
    int32_t selector = kSelector;
    std::string channelToken;

    void Encode(uint8_t* out) const
    {
        wire::PutInt32(out, selector);
        wire::PutName(out + 4, channelToken);
    }
    static msgPingResponse Decode(const uint8_t* in)
    {
        msgPingResponse m;
        m.selector = wire::GetInt32(in);
        m.channelToken = wire::GetName(in + 4);
        return m;
    }
};
using msgOK = SelectorOnlyMessage<5>;
using msgCancel = SelectorOnlyMessage<6>;
using msgShowUI = SelectorOnlyMessage<7>;
using msgHideUI = SelectorOnlyMessage<8>;
using msgActivateWindow = SelectorOnlyMessage<9>;
using msgGetParametersSize = SelectorOnlyMessage<14>;
using msgRender = SelectorOnlyMessage<23>;
using msgExit = SelectorOnlyMessage<25>;
using msgGetNewLayerParameters = SelectorOnlyMessage<28>;

/// value: the result, always 0 (the plug-in does not read it).
using msgSetParametersResponse = ValueMessage<11>;
/// value: 0 when the buffer holds the blob; anything else means "use an empty map".
using msgGetParametersResponse = ValueMessage<13>;
/// value: the byte length of the blob msgGetParameters will write.
using msgGetParametersSizeResponse = ValueMessage<15>;
/// value: the host's result of reading the pixels (0 = success).
using msgReadScaledInputPixelsResponse = ValueMessage<17>;
/// value: the host's result of writing the tile; not 0 cancels the render.
using msgOutputWritten = ValueMessage<21>;
/// value: seconds the server stays alive without a plug-in (0 or less: no deadline).
using msgRelease = ValueMessage<27>;
/// value: the result of the host's conversion (0 = success).
using msgConverByteImageColorSpaceResponse = ValueMessage<33>;
/// value: always 0.
using msgColorCorrectResponse = ValueMessage<35>;

/// 22: the apply flag of the host's action descriptor, one byte at offset 4.
struct msgApplyFlag {
    static constexpr int32_t kSelector = 22;
    static constexpr size_t kSize = 8;
    int32_t selector = kSelector;
    uint8_t flag = 0;

    void Encode(uint8_t* out) const
    {
        std::memset(out, 0, kSize);
        wire::PutInt32(out, selector);
        out[4] = flag;
    }
    static msgApplyFlag Decode(const uint8_t* in)
    {
        msgApplyFlag m;
        m.selector = wire::GetInt32(in);
        m.flag = in[4];
        return m;
    }
};

/// 2: what the plug-in reports about the host (36 bytes).
struct msgSessionInfo {
    static constexpr int32_t kSelector = 2;
    static constexpr size_t kSize = 36;
    int32_t selector = kSelector;
    /// Bytes 4..16 as sent: 4 standalone, 5-7 reserved (1, 1, 0), 8 new-layer
    /// capable, 9 reserved (0), 10 removal allowed, 11 reserved (1), 12
    /// transparency is the mask, 13 mask covers all, 14 stored values, 15
    /// smart layer, 16 played back in an action.
    uint8_t flags[13] = {0, 1, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0};
    /// Red, green, blue (0..255) and 255.
    uint16_t background[4] = {0, 0, 0, 255};
    uint16_t foreground[4] = {0, 0, 0, 255};

    enum Offset { kStandalone = 4, kNewLayerCapable = 8, kRemovalAllowed = 10, kTransparencyIsMask = 12,
                  kMaskCoversAll = 13, kStoredValues = 14, kSmartLayer = 15, kPlayedBack = 16 };
    uint8_t& Flag(Offset o) { return flags[o - 4]; }
    uint8_t Flag(Offset o) const { return flags[o - 4]; }

    void Encode(uint8_t* out) const
    {
        std::memset(out, 0, kSize);
        wire::PutInt32(out, selector);
        std::memcpy(out + 4, flags, sizeof flags);
        out[17] = 1;
        for (int i = 0; i < 4; ++i) {
            wire::PutUInt16(out + 18 + 2 * i, background[i]);
            wire::PutUInt16(out + 26 + 2 * i, foreground[i]);
        }
    }
    static msgSessionInfo Decode(const uint8_t* in)
    {
        msgSessionInfo m;
        m.selector = wire::GetInt32(in);
        std::memcpy(m.flags, in + 4, sizeof m.flags);
        for (int i = 0; i < 4; ++i) {
            m.background[i] = wire::GetUInt16(in + 18 + 2 * i);
            m.foreground[i] = wire::GetUInt16(in + 26 + 2 * i);
        }
        return m;
    }
};

/// 3 and 4: one image of the host (576 bytes, one layout).
template <int32_t Selector>
struct ImageMessage {
    static constexpr int32_t kSelector = Selector;
    static constexpr size_t kSize = 576;
    /// UTF-16 code units of the name field (512 bytes).
    static constexpr size_t kNameUnits = 256;
    int32_t selector = kSelector;
    int32_t imageId = 1;
    uint8_t bytesPerSample = 1;
    uint8_t hasMask = 0;
    uint8_t hasSelection = 0;
    /// The document name: at most 255 units are sent (a longer name leaves
    /// the field all zero); decoding ends at the first zero unit.
    std::u16string documentName;
    Rect imageRect;
    Rect documentRect;
    Rect maskRect;
    uint8_t colorModel = 0;
    uint8_t colorChannels = 3;
    uint8_t hasTransparency = 0;

    void Encode(uint8_t* out) const
    {
        std::memset(out, 0, kSize);
        wire::PutInt32(out, selector);
        wire::PutInt32(out + 4, imageId);
        out[8] = bytesPerSample;
        out[9] = hasMask;
        out[10] = hasSelection;
        if (documentName.size() * 2 < kNameUnits * 2) {
            for (size_t i = 0; i < documentName.size(); ++i)
                wire::PutUInt16(out + 11 + 2 * i, static_cast<uint16_t>(documentName[i]));
        }
        wire::PutRect(out + 524, imageRect);
        wire::PutRect(out + 540, documentRect);
        wire::PutRect(out + 556, maskRect);
        out[572] = colorModel;
        out[573] = colorChannels;
        out[574] = hasTransparency;
    }
    static ImageMessage Decode(const uint8_t* in)
    {
        ImageMessage m;
        m.selector = wire::GetInt32(in);
        m.imageId = wire::GetInt32(in + 4);
        m.bytesPerSample = in[8];
        m.hasMask = in[9];
        m.hasSelection = in[10];
        for (size_t i = 0; i < kNameUnits; ++i) {
            const uint16_t unit = wire::GetUInt16(in + 11 + 2 * i);
            if (unit == 0)
                break;
            m.documentName.push_back(static_cast<char16_t>(unit));
        }
        m.imageRect = wire::GetRect(in + 524);
        m.documentRect = wire::GetRect(in + 540);
        m.maskRect = wire::GetRect(in + 556);
        m.colorModel = in[572];
        m.colorChannels = in[573];
        m.hasTransparency = in[574];
        return m;
    }
};

using msgAddImage = ImageMessage<3>;
using msgAddImageWithPixels = ImageMessage<4>;

/// 10 and 12: the name of the plug-in's "SetParams" / "GetParams" buffer (36 bytes).
template <int32_t Selector>
struct ParameterBufferMessage {
    static constexpr int32_t kSelector = Selector;
    static constexpr size_t kSize = 36;
    int32_t selector = kSelector;
    std::string bufferName;

    void Encode(uint8_t* out) const
    {
        wire::PutInt32(out, selector);
        wire::PutName(out + 4, bufferName);
    }
    static ParameterBufferMessage Decode(const uint8_t* in)
    {
        ParameterBufferMessage m;
        m.selector = wire::GetInt32(in);
        m.bufferName = wire::GetName(in + 4);
        return m;
    }
};

using msgSetParameters = ParameterBufferMessage<10>;
using msgGetParameters = ParameterBufferMessage<12>;

/// 16: the server asks for host pixels of an area (76 bytes).
struct msgReadScaledInputPixels {
    static constexpr int32_t kSelector = 16;
    static constexpr size_t kSize = 76;
    int32_t selector = kSelector;
    Rect area;
    int32_t samplingFactor = 1;
    uint8_t convert = 0;
    uint8_t newBuffer = 0;
    int32_t rowBytes = 0;
    int32_t bytesPerSample = 0;
    int32_t channels = 0;
    uint8_t targetColorModel = 0;
    uint8_t targetColorChannels = 0;
    uint8_t targetHasAlpha = 0;
    std::string bufferName;

    void Encode(uint8_t* out) const
    {
        std::memset(out, 0, kSize);
        wire::PutInt32(out, selector);
        wire::PutRect(out + 4, area);
        wire::PutInt32(out + 20, samplingFactor);
        out[24] = convert;
        out[25] = newBuffer;
        wire::PutInt32(out + 28, rowBytes);
        wire::PutInt32(out + 32, bytesPerSample);
        wire::PutInt32(out + 36, channels);
        out[40] = targetColorModel;
        out[41] = targetColorChannels;
        out[42] = targetHasAlpha;
        wire::PutName(out + 43, bufferName);
    }
    static msgReadScaledInputPixels Decode(const uint8_t* in)
    {
        msgReadScaledInputPixels m;
        m.selector = wire::GetInt32(in);
        m.area = wire::GetRect(in + 4);
        m.samplingFactor = wire::GetInt32(in + 20);
        m.convert = in[24];
        m.newBuffer = in[25];
        m.rowBytes = wire::GetInt32(in + 28);
        m.bytesPerSample = wire::GetInt32(in + 32);
        m.channels = wire::GetInt32(in + 36);
        m.targetColorModel = in[40];
        m.targetColorChannels = in[41];
        m.targetHasAlpha = in[42];
        m.bufferName = wire::GetName(in + 43);
        return m;
    }
};

/// 18: the server asks for selection-mask rows of an area (76 bytes).
struct msgReadScaledMaskPixels {
    static constexpr int32_t kSelector = 18;
    static constexpr size_t kSize = 76;
    int32_t selector = kSelector;
    Rect area;
    uint8_t noMask = 0;
    uint8_t newBuffer = 0;
    int32_t rowBytes = 0;
    int32_t bytesPerSample = 0;
    int32_t channels = 1;
    std::string bufferName;

    void Encode(uint8_t* out) const
    {
        std::memset(out, 0, kSize);
        wire::PutInt32(out, selector);
        wire::PutRect(out + 4, area);
        out[20] = noMask;
        out[21] = 0;
        out[22] = newBuffer;
        wire::PutInt32(out + 24, rowBytes);
        wire::PutInt32(out + 28, bytesPerSample);
        wire::PutInt32(out + 32, channels);
        wire::PutName(out + 44, bufferName);
    }
    static msgReadScaledMaskPixels Decode(const uint8_t* in)
    {
        msgReadScaledMaskPixels m;
        m.selector = wire::GetInt32(in);
        m.area = wire::GetRect(in + 4);
        m.noMask = in[20];
        m.newBuffer = in[22];
        m.rowBytes = wire::GetInt32(in + 24);
        m.bytesPerSample = wire::GetInt32(in + 28);
        m.channels = wire::GetInt32(in + 32);
        m.bufferName = wire::GetName(in + 44);
        return m;
    }
};

/// 19: 0 and whether mask rows were written (12 bytes).
struct msgReadScaledMaskPixelsResponse {
    static constexpr int32_t kSelector = 19;
    static constexpr size_t kSize = 12;
    int32_t selector = kSelector;
    int32_t result = 0;
    uint8_t maskDelivered = 0;

    void Encode(uint8_t* out) const
    {
        std::memset(out, 0, kSize);
        wire::PutInt32(out, selector);
        wire::PutInt32(out + 4, result);
        out[8] = maskDelivered;
    }
    static msgReadScaledMaskPixelsResponse Decode(const uint8_t* in)
    {
        msgReadScaledMaskPixelsResponse m;
        m.selector = wire::GetInt32(in);
        m.result = wire::GetInt32(in + 4);
        m.maskDelivered = in[8];
        return m;
    }
};

/// 20: rendered rows for the host in the "OutData" buffer (76 bytes).
struct msgWriteOutputPixels {
    static constexpr int32_t kSelector = 20;
    static constexpr size_t kSize = 76;
    int32_t selector = kSelector;
    Rect area;
    int32_t rowBytes = 0;
    int32_t bytesPerSample = 0;
    int32_t channels = 0;
    int32_t colorModel = 0;
    int32_t colorChannels = 0;
    uint8_t hasAlpha = 0;
    std::string bufferName;
    uint8_t nameChanged = 0;

    void Encode(uint8_t* out) const
    {
        std::memset(out, 0, kSize);
        wire::PutInt32(out, selector);
        wire::PutRect(out + 4, area);
        wire::PutInt32(out + 20, rowBytes);
        wire::PutInt32(out + 24, bytesPerSample);
        wire::PutInt32(out + 28, channels);
        wire::PutInt32(out + 32, colorModel);
        wire::PutInt32(out + 36, colorChannels);
        out[40] = hasAlpha;
        wire::PutName(out + 41, bufferName);
        out[73] = nameChanged;
    }
    static msgWriteOutputPixels Decode(const uint8_t* in)
    {
        msgWriteOutputPixels m;
        m.selector = wire::GetInt32(in);
        m.area = wire::GetRect(in + 4);
        m.rowBytes = wire::GetInt32(in + 20);
        m.bytesPerSample = wire::GetInt32(in + 24);
        m.channels = wire::GetInt32(in + 28);
        m.colorModel = wire::GetInt32(in + 32);
        m.colorChannels = wire::GetInt32(in + 36);
        m.hasAlpha = in[40];
        m.bufferName = wire::GetName(in + 41);
        m.nameChanged = in[73];
        return m;
    }
};

/// 24: the image id and the render's result (12 bytes).
struct msgRenderFinished {
    static constexpr int32_t kSelector = 24;
    static constexpr size_t kSize = 12;
    int32_t selector = kSelector;
    int32_t imageId = 0;
    int32_t result = 0;

    void Encode(uint8_t* out) const
    {
        wire::PutInt32(out, selector);
        wire::PutInt32(out + 4, imageId);
        wire::PutInt32(out + 8, result);
    }
    static msgRenderFinished Decode(const uint8_t* in)
    {
        msgRenderFinished m;
        m.selector = wire::GetInt32(in);
        m.imageId = wire::GetInt32(in + 4);
        m.result = wire::GetInt32(in + 8);
        return m;
    }
};

/// 29: names, new-layer flags and window title for the host's layer (204 bytes).
struct msgGetNewLayerParametersResponse {
    static constexpr int32_t kSelector = 29;
    static constexpr size_t kSize = 204;
    static constexpr size_t kTitleUnits = 64;
    int32_t selector = kSelector;
    /// UTF-8, at most 32 bytes each (a 32-byte text has no terminator).
    std::string displayName;
    std::string identifier;
    uint8_t notMode2 = 0;
    uint8_t mode3 = 0;
    uint8_t mode4 = 0;
    /// UTF-16, at most 64 units.
    std::u16string windowTitle;

    void Encode(uint8_t* out) const
    {
        std::memset(out, 0, kSize);
        wire::PutInt32(out, selector);
        wire::PutName(out + 4, displayName);
        wire::PutName(out + 36, identifier);
        out[68] = notMode2;
        out[69] = mode3;
        out[70] = mode4;
        const size_t n = windowTitle.size() < kTitleUnits ? windowTitle.size() : kTitleUnits;
        for (size_t i = 0; i < n; ++i)
            wire::PutUInt16(out + 71 + 2 * i, static_cast<uint16_t>(windowTitle[i]));
    }
    static msgGetNewLayerParametersResponse Decode(const uint8_t* in)
    {
        msgGetNewLayerParametersResponse m;
        m.selector = wire::GetInt32(in);
        m.displayName = wire::GetName(in + 4);
        m.identifier = wire::GetName(in + 36);
        m.notMode2 = in[68];
        m.mode3 = in[69];
        m.mode4 = in[70];
        for (size_t i = 0; i < kTitleUnits; ++i) {
            const uint16_t unit = wire::GetUInt16(in + 71 + 2 * i);
            if (unit == 0)
                break;
            m.windowTitle.push_back(static_cast<char16_t>(unit));
        }
        return m;
    }
};

/// 30: the host's colour picker, asked from the program and answered by the
/// plug-in with the same layout (20 bytes).
struct msgColorServices {
    static constexpr int32_t kSelector = 30;
    static constexpr size_t kSize = 20;
    int32_t selector = kSelector;
    int8_t colorModel = 0;
    uint16_t components[4] = {0, 0, 0, 0};
    /// Answer only: 1 when the picker was cancelled or failed.
    int32_t cancelled = 0;

    void Encode(uint8_t* out) const
    {
        std::memset(out, 0, kSize);
        wire::PutInt32(out, selector);
        out[4] = static_cast<uint8_t>(colorModel);
        for (int i = 0; i < 4; ++i)
            wire::PutUInt16(out + 6 + 2 * i, components[i]);
        wire::PutInt32(out + 16, cancelled);
    }
    static msgColorServices Decode(const uint8_t* in)
    {
        msgColorServices m;
        m.selector = wire::GetInt32(in);
        m.colorModel = static_cast<int8_t>(in[4]);
        for (int i = 0; i < 4; ++i)
            m.components[i] = wire::GetUInt16(in + 6 + 2 * i);
        m.cancelled = wire::GetInt32(in + 16);
        return m;
    }
};

/// 31: one colour between models, asked and answered with the same layout
/// (24 bytes). The answer carries the converted components, 0 at offset 16
/// and the host's code of the target at offset 20.
struct msgConvertColor {
    static constexpr int32_t kSelector = 31;
    static constexpr size_t kSize = 24;
    int32_t selector = kSelector;
    int8_t sourceModel = 0;
    uint16_t components[4] = {0, 0, 0, 0};
    int32_t result = 0;
    int8_t targetModel = 0;

    void Encode(uint8_t* out) const
    {
        std::memset(out, 0, kSize);
        wire::PutInt32(out, selector);
        out[4] = static_cast<uint8_t>(sourceModel);
        for (int i = 0; i < 4; ++i)
            wire::PutUInt16(out + 6 + 2 * i, components[i]);
        wire::PutInt32(out + 16, result);
        out[20] = static_cast<uint8_t>(targetModel);
    }
    static msgConvertColor Decode(const uint8_t* in)
    {
        msgConvertColor m;
        m.selector = wire::GetInt32(in);
        m.sourceModel = static_cast<int8_t>(in[4]);
        for (int i = 0; i < 4; ++i)
            m.components[i] = wire::GetUInt16(in + 6 + 2 * i);
        m.result = wire::GetInt32(in + 16);
        m.targetModel = static_cast<int8_t>(in[20]);
        return m;
    }
};

/// 32: an 8-bit image to convert in place in the "imagecnvcolor" buffer (76 bytes).
struct msgConvertByteImageColorSpace {
    static constexpr int32_t kSelector = 32;
    static constexpr size_t kSize = 76;
    int32_t selector = kSelector;
    Rect area;
    int32_t rowBytes = 0;
    int32_t bytesPerSample = 0;
    int32_t channels = 0;
    uint8_t sourceColorModel = 0;
    uint8_t sourceColorChannels = 0;
    uint8_t sourceHasAlpha = 0;
    uint8_t targetColorModel = 0;
    uint8_t targetColorChannels = 0;
    uint8_t targetHasAlpha = 0;
    std::string bufferName;

    void Encode(uint8_t* out) const
    {
        std::memset(out, 0, kSize);
        wire::PutInt32(out, selector);
        wire::PutRect(out + 4, area);
        wire::PutInt32(out + 20, rowBytes);
        wire::PutInt32(out + 24, bytesPerSample);
        wire::PutInt32(out + 28, channels);
        out[36] = sourceColorModel;
        out[37] = sourceColorChannels;
        out[38] = sourceHasAlpha;
        out[39] = targetColorModel;
        out[40] = targetColorChannels;
        out[41] = targetHasAlpha;
        wire::PutName(out + 42, bufferName);
    }
    static msgConvertByteImageColorSpace Decode(const uint8_t* in)
    {
        msgConvertByteImageColorSpace m;
        m.selector = wire::GetInt32(in);
        m.area = wire::GetRect(in + 4);
        m.rowBytes = wire::GetInt32(in + 20);
        m.bytesPerSample = wire::GetInt32(in + 24);
        m.channels = wire::GetInt32(in + 28);
        m.sourceColorModel = in[36];
        m.sourceColorChannels = in[37];
        m.sourceHasAlpha = in[38];
        m.targetColorModel = in[39];
        m.targetColorChannels = in[40];
        m.targetHasAlpha = in[41];
        m.bufferName = wire::GetName(in + 42);
        return m;
    }
};

/// 34: preview pixels to correct for the screen (108 bytes).
struct msgColorCorrect {
    static constexpr int32_t kSelector = 34;
    static constexpr size_t kSize = 108;
    int32_t selector = kSelector;
    Rect area;
    int32_t rowBytes = 0;
    int32_t bytesPerSample = 0;
    int32_t channels = 0;
    int32_t pixelBytes = 0;
    uint8_t colorModel = 0;
    uint8_t colorChannels = 0;
    uint8_t hasAlpha = 0;
    std::string outBufferName;
    uint8_t outNameChanged = 0;
    uint8_t inNameChanged = 0;
    uint8_t inPlace = 0;
    std::string inBufferName;

    void Encode(uint8_t* out) const
    {
        std::memset(out, 0, kSize);
        wire::PutInt32(out, selector);
        wire::PutRect(out + 4, area);
        wire::PutInt32(out + 20, rowBytes);
        wire::PutInt32(out + 24, bytesPerSample);
        wire::PutInt32(out + 28, channels);
        wire::PutInt32(out + 32, pixelBytes);
        out[36] = colorModel;
        out[37] = colorChannels;
        out[38] = hasAlpha;
        wire::PutName(out + 39, outBufferName);
        out[71] = outNameChanged;
        out[72] = inNameChanged;
        out[73] = inPlace;
        if (!inPlace)
            wire::PutName(out + 74, inBufferName);
    }
    static msgColorCorrect Decode(const uint8_t* in)
    {
        msgColorCorrect m;
        m.selector = wire::GetInt32(in);
        m.area = wire::GetRect(in + 4);
        m.rowBytes = wire::GetInt32(in + 20);
        m.bytesPerSample = wire::GetInt32(in + 24);
        m.channels = wire::GetInt32(in + 28);
        m.pixelBytes = wire::GetInt32(in + 32);
        m.colorModel = in[36];
        m.colorChannels = in[37];
        m.hasAlpha = in[38];
        m.outBufferName = wire::GetName(in + 39);
        m.outNameChanged = in[71];
        m.inNameChanged = in[72];
        m.inPlace = in[73];
        if (!m.inPlace)
            m.inBufferName = wire::GetName(in + 74);
        return m;
    }
};

/// 36: from the server, progress (done 0..1000 of total 1000) or an abort
/// poll (done -1); from the plug-in, the host's user cancelled (only the
/// selector is read).
struct msgProgress {
    static constexpr int32_t kSelector = 36;
    static constexpr size_t kSize = 16;
    int32_t selector = kSelector;
    int32_t done = 0;
    int32_t total = 1000;

    void Encode(uint8_t* out) const
    {
        wire::PutInt32(out, selector);
        wire::PutInt32(out + 4, done);
        wire::PutInt32(out + 8, total);
        wire::PutInt32(out + 12, 0);
    }
    static msgProgress Decode(const uint8_t* in)
    {
        msgProgress m;
        m.selector = wire::GetInt32(in);
        m.done = wire::GetInt32(in + 4);
        m.total = wire::GetInt32(in + 8);
        return m;
    }
};

/// Bytes a sender copies for each selector (0..36); 0 for selector 26,
/// which is not used.
constexpr size_t kMessageSizes[37] = {4,  36, 36, 576, 576, 4,  4, 4, 4, 4, 36,  8,  36, 8,  4, 8,   76, 8, 76,
                                      12, 76, 8,  8,   4,   12, 4, 0, 8, 4, 204, 20, 24, 76, 8, 108, 8,  16};

} // namespace didora
