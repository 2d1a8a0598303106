// The wire layout of every record: sizes per selector, the bytes each
// encoder writes (everything not listed is zero), and decoding back.

#include "ipc/Messages.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace didora {
namespace {

// One run of expected bytes at a fixed offset. The size test lays these runs over a zero-filled
// record, so bytes in a gap between two runs are checked to be zero as well.
struct Field {
    size_t offset;
    std::vector<uint8_t> bytes;
};

/// Little-endian bytes of a 32-bit value.
std::vector<uint8_t> LE(int32_t v)
{
    // The value goes through unsigned so that negative numbers split predictably: -108 becomes
    // 0xffffff94 and gives 94 ff ff ff.
    const uint32_t u = static_cast<uint32_t>(v);
    return {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8), static_cast<uint8_t>(u >> 16),
            static_cast<uint8_t>(u >> 24)};
}

// Takes ints so that numbers and character literals can be mixed. Each entry yields one byte, its
// low eight bits, so a wider value has to be spelled out low byte first: 0x1234 is written as
// 0x34, 0x12.
std::vector<uint8_t> Bytes(std::initializer_list<int> list)
{
    std::vector<uint8_t> v;
    for (int b : list)
        v.push_back(static_cast<uint8_t>(b));
    return v;
}

// The characters alone, without a terminator; the zeros after a short text are checked through the
// zero-filled expectation.
std::vector<uint8_t> Text(const std::string& s)
{
    return std::vector<uint8_t>(s.begin(), s.end());
}

/// A wire rectangle from left 10, top 20, right 110, bottom 220.
std::vector<uint8_t> WireRect()
{
    std::vector<uint8_t> v;
    // Wire order is left, right, top, bottom, while the Rect constructor used for kRect takes
    // left, top, right, bottom. The four values differ, so a swapped pair of edges shows up.
    for (int32_t x : {10, 110, 20, 220}) {
        const auto b = LE(x);
        v.insert(v.end(), b.begin(), b.end());
    }
    return v;
}

const Rect kRect(10, 20, 110, 220);

// One row of the layout table. Selector, size and offsets are written as literal numbers, not
// taken from the message types, so a changed constant in a type makes the row fail instead of
// moving along with it.
struct Case {
    const char* name;
    int32_t selector;
    size_t size;
    std::function<size_t(uint8_t*)> encode; ///< encodes, returns kSize
    std::vector<Field> fields;
};

// Hides the message type behind one signature so that all rows fit in one vector. The message
// starts from its defaults and `fill` changes only what the row names. T has to be given
// explicitly, since it cannot be deduced from a lambda passed as a std::function.
template <typename T>
std::function<size_t(uint8_t*)> Encoder(std::function<void(T&)> fill)
{
    // `fill` is captured by copy because the returned function is called long after this one has
    // returned.
    return [fill](uint8_t* out) {
        T m;
        fill(m);
        m.Encode(out);
        return T::kSize;
    };
}

// Builds the table anew on each call. The rows cover selectors 0 to 36 except 26; a new record
// needs a row here, and a selector above 36 also needs the bound in the size test raised.
std::vector<Case> Cases()
{
    std::vector<Case> c;
    // For records that consist of the four selector bytes and nothing else.
    auto selectorOnly = [&](const char* name, int32_t selector, std::function<size_t(uint8_t*)> e) {
        c.push_back({name, selector, 4, e, {{0, LE(selector)}}});
    };
    selectorOnly("msgPing", 0, Encoder<msgPing>([](msgPing&) {}));
    // The 36 bytes are the selector and 32 bytes for the token; the 25 bytes after this
    // seven-character token must be zero.
    c.push_back({"msgPingResponse",
                 1,
                 36,
                 Encoder<msgPingResponse>([](auto& m) { m.channelToken = "Ab3dE9k"; }),
                 {{0, LE(1)}, {4, Text("Ab3dE9k")}}});
    selectorOnly("msgOK", 5, Encoder<msgOK>([](msgOK&) {}));
    selectorOnly("msgCancel", 6, Encoder<msgCancel>([](msgCancel&) {}));
    selectorOnly("msgShowUI", 7, Encoder<msgShowUI>([](msgShowUI&) {}));
    selectorOnly("msgHideUI", 8, Encoder<msgHideUI>([](msgHideUI&) {}));
    selectorOnly("msgActivateWindow", 9, Encoder<msgActivateWindow>([](msgActivateWindow&) {}));
    selectorOnly("msgGetParametersSize", 14, Encoder<msgGetParametersSize>([](msgGetParametersSize&) {}));
    selectorOnly("msgRender", 23, Encoder<msgRender>([](msgRender&) {}));
    selectorOnly("msgExit", 25, Encoder<msgExit>([](msgExit&) {}));
    selectorOnly("msgGetNewLayerParameters", 28, Encoder<msgGetNewLayerParameters>([](msgGetNewLayerParameters&) {}));

    // For records of a selector and one 32-bit value. -12100 is 0xffffd0bc, sent as bc d0 ff ff,
    // so a lost sign or a value cut to 16 bits fails.
    auto value = [&](const char* name, int32_t selector, std::function<size_t(uint8_t*)> e) {
        c.push_back({name, selector, 8, e, {{0, LE(selector)}, {4, LE(-12100)}}});
    };
    value("msgSetParametersResponse", 11, Encoder<msgSetParametersResponse>([](auto& m) { m.value = -12100; }));
    value("msgGetParametersResponse", 13, Encoder<msgGetParametersResponse>([](auto& m) { m.value = -12100; }));
    value("msgGetParametersSizeResponse", 15, Encoder<msgGetParametersSizeResponse>([](auto& m) { m.value = -12100; }));
    value("msgReadScaledInputPixelsResponse", 17,
          Encoder<msgReadScaledInputPixelsResponse>([](auto& m) { m.value = -12100; }));
    value("msgOutputWritten", 21, Encoder<msgOutputWritten>([](auto& m) { m.value = -12100; }));
    value("msgRelease", 27, Encoder<msgRelease>([](auto& m) { m.value = -12100; }));
    value("msgConverByteImageColorSpaceResponse", 33,
          Encoder<msgConverByteImageColorSpaceResponse>([](auto& m) { m.value = -12100; }));
    value("msgColorCorrectResponse", 35, Encoder<msgColorCorrectResponse>([](auto& m) { m.value = -12100; }));

    c.push_back({"msgApplyFlag", 22, 8, Encoder<msgApplyFlag>([](auto& m) { m.flag = 1; }), {{0, LE(22)}, {4, Bytes({1})}}});
    // Fourteen flag bytes at 4 to 17, then two colours of four 16-bit components at 18 and 26,
    // then two zero bytes. Only three flags are set here but seven ones are expected, so the other
    // four come from the message itself: changing its defaults changes this row.
    c.push_back({"msgSessionInfo", 2, 36, Encoder<msgSessionInfo>([](msgSessionInfo& m) {
                     m.Flag(msgSessionInfo::kNewLayerCapable) = 1;
                     m.Flag(msgSessionInfo::kMaskCoversAll) = 1;
                     m.Flag(msgSessionInfo::kPlayedBack) = 1;
                     const uint16_t bg[4] = {1, 2, 3, 255}, fg[4] = {0x102, 5, 6, 255};
                     std::copy(bg, bg + 4, m.background);
                     std::copy(fg, fg + 4, m.foreground);
                 }),
                 {{0, LE(2)},
                  {4, Bytes({0, 1, 1, 0, 1, 0, 0, 1, 0, 1, 0, 0, 1, 1})},
                  {18, Bytes({1, 0, 2, 0, 3, 0, 255, 0, 2, 1, 5, 0, 6, 0, 255, 0})}}});
    // Generic because two record types share these fields and differ only in their selector.
    const auto addImage = [](auto& m) {
        m.imageId = 1;
        m.bytesPerSample = 2;
        m.hasMask = 1;
        m.hasSelection = 1;
        m.documentName = u"Ab";
        m.imageRect = kRect;
        m.documentRect = kRect;
        m.maskRect = kRect;
        m.colorModel = 244;
        m.colorChannels = 3;
        m.hasTransparency = 1;
    };
    for (int32_t sel : {3, 4}) {
        // The name starts at the odd offset 11, right after three single bytes, as UTF-16 with the
        // low byte first. The image, document and mask rectangles follow at 524, 540 and 556. All
        // three are equal here, so this row cannot tell them apart; the decoding test gives the
        // mask a rectangle of its own.
        std::vector<Field> f = {{0, LE(sel)}, {4, LE(1)}, {8, Bytes({2, 1, 1, 'A', 0, 'b', 0})},
                                {524, WireRect()}, {540, WireRect()}, {556, WireRect()}, {572, Bytes({244, 3, 1})}};
        c.push_back({sel == 3 ? "msgAddImage" : "msgAddImageWithPixels", sel, 576,
                     sel == 3 ? Encoder<msgAddImage>(addImage) : Encoder<msgAddImageWithPixels>(addImage), f});
    }
    c.push_back({"msgSetParameters", 10, 36, Encoder<msgSetParameters>([](auto& m) { m.bufferName = "SetParams990"; }),
                 {{0, LE(10)}, {4, Text("SetParams990")}}});
    c.push_back({"msgGetParameters", 12, 36, Encoder<msgGetParameters>([](auto& m) { m.bufferName = "GetParams990"; }),
                 {{0, LE(12)}, {4, Text("GetParams990")}}});
    // Byte 24 stays zero and the new-buffer flag sits at 25. The name begins at the unaligned
    // offset 43, so its 32 bytes end at 74 and one zero byte closes the record.
    c.push_back({"msgReadScaledInputPixels", 16, 76, Encoder<msgReadScaledInputPixels>([](auto& m) {
                     m.area = kRect;
                     m.samplingFactor = 1;
                     m.newBuffer = 1;
                     m.rowBytes = 3000;
                     m.bytesPerSample = 2;
                     m.channels = 3;
                     m.bufferName = "In12340";
                 }),
                 {{0, LE(16)}, {4, WireRect()}, {20, LE(1)}, {24, Bytes({0, 1})}, {28, LE(3000)}, {32, LE(2)},
                  {36, LE(3)}, {43, Text("In12340")}}});
    // Close to the record above but not the same layout: there is no sampling factor, the flag is
    // at 22, the numbers start at 24, and the name at 44 runs exactly to the end of the record.
    c.push_back({"msgReadScaledMaskPixels", 18, 76, Encoder<msgReadScaledMaskPixels>([](auto& m) {
                     m.area = kRect;
                     m.newBuffer = 1;
                     m.rowBytes = 104;
                     m.bytesPerSample = 1;
                     m.channels = 1;
                     m.bufferName = "MaskBuffer12340";
                 }),
                 {{0, LE(18)}, {4, WireRect()}, {22, Bytes({1})}, {24, LE(104)}, {28, LE(1)}, {32, LE(1)},
                  {44, Text("MaskBuffer12340")}}});
    c.push_back({"msgReadScaledMaskPixelsResponse", 19, 12,
                 Encoder<msgReadScaledMaskPixelsResponse>([](auto& m) { m.maskDelivered = 1; }),
                 {{0, LE(19)}, {8, Bytes({1})}}});
    // The name field covers 41 to 72, so the name-changed flag follows it directly at 73.
    c.push_back({"msgWriteOutputPixels", 20, 76, Encoder<msgWriteOutputPixels>([](auto& m) {
                     m.area = kRect;
                     m.rowBytes = 300;
                     m.bytesPerSample = 1;
                     m.channels = 3;
                     m.colorModel = 2;
                     m.colorChannels = 4;
                     m.hasAlpha = 1;
                     m.bufferName = "OutData12341";
                     m.nameChanged = 1;
                 }),
                 {{0, LE(20)}, {4, WireRect()}, {20, LE(300)}, {24, LE(1)}, {28, LE(3)}, {32, LE(2)}, {36, LE(4)},
                  {40, Bytes({1})}, {41, Text("OutData12341")}, {73, Bytes({1})}}});
    c.push_back({"msgRenderFinished", 24, 12, Encoder<msgRenderFinished>([](auto& m) {
                     m.imageId = 1;
                     m.result = -108;
                 }),
                 {{0, LE(24)}, {4, LE(1)}, {8, LE(-108)}}});
    // Two 32-byte texts at 4 and 36, then three single bytes at 68 to 70, of which the middle one
    // is expected to be zero, then the UTF-16 title at 71.
    c.push_back({"msgGetNewLayerParametersResponse", 29, 204, Encoder<msgGetNewLayerParametersResponse>([](auto& m) {
                     m.displayName = "Didora";
                     m.identifier = "Id";
                     m.notMode2 = 1;
                     m.mode4 = 1;
                     m.windowTitle = u"T";
                 }),
                 {{0, LE(29)}, {4, Text("Didora")}, {36, Text("Id")}, {68, Bytes({1, 0, 1, 'T', 0})}}});
    c.push_back({"msgColorServices", 30, 20, Encoder<msgColorServices>([](auto& m) {
                     m.colorModel = 2;
                     m.components[0] = 0x1234;
                     m.cancelled = 1;
                 }),
                 {{0, LE(30)}, {4, Bytes({2, 0, 0x34, 0x12})}, {16, LE(1)}}});
    // The source model takes one byte, so -1 is a single 255 followed by a zero byte. The
    // components start at 6, which puts component 3 at 12 as 00 80.
    c.push_back({"msgConvertColor", 31, 24, Encoder<msgConvertColor>([](auto& m) {
                     m.sourceModel = -1;
                     m.components[0] = 255;
                     m.components[3] = 0x8000;
                     m.targetModel = 2;
                 }),
                 {{0, LE(31)}, {4, Bytes({255, 0, 255, 0, 0, 0, 0, 0, 0, 0x80})}, {20, Bytes({2})}}});
    // Six single bytes at 36 hold model, channels and alpha of the source, then of the target. The
    // target's alpha is not set here and is expected as 0.
    c.push_back({"msgConvertByteImageColorSpace", 32, 76, Encoder<msgConvertByteImageColorSpace>([](auto& m) {
                     m.area = kRect;
                     m.rowBytes = 400;
                     m.bytesPerSample = 1;
                     m.channels = 4;
                     m.sourceColorModel = 0;
                     m.sourceColorChannels = 3;
                     m.sourceHasAlpha = 1;
                     m.targetColorModel = 2;
                     m.targetColorChannels = 4;
                     m.bufferName = "imagecnvcolor1234";
                 }),
                 {{0, LE(32)}, {4, WireRect()}, {20, LE(400)}, {24, LE(1)}, {28, LE(4)}, {36, Bytes({0, 3, 1, 2, 4, 0})},
                  {42, Text("imagecnvcolor1234")}}});
    // Both names are present because `inPlace` is 0; the decoding test covers the other case.
    c.push_back({"msgColorCorrect", 34, 108, Encoder<msgColorCorrect>([](auto& m) {
                     m.area = kRect;
                     m.rowBytes = 300;
                     m.bytesPerSample = 1;
                     m.channels = 3;
                     m.pixelBytes = 3;
                     m.colorModel = 0;
                     m.colorChannels = 3;
                     m.outBufferName = "CCOutBuffer12340";
                     m.outNameChanged = 1;
                     m.inNameChanged = 1;
                     m.inPlace = 0;
                     m.inBufferName = "CCInBuffer12341";
                 }),
                 {{0, LE(34)}, {4, WireRect()}, {20, LE(300)}, {24, LE(1)}, {28, LE(3)}, {32, LE(3)},
                  {36, Bytes({0, 3, 0})}, {39, Text("CCOutBuffer12340")}, {71, Bytes({1, 1, 0})},
                  {74, Text("CCInBuffer12341")}}});
    // The 1000 at offset 8 is not set by the row: the record supplies it, so `done` is sent next
    // to a fixed 1000.
    c.push_back({"msgProgress", 36, 16, Encoder<msgProgress>([](auto& m) { m.done = 456; }),
                 {{0, LE(36)}, {4, LE(456)}, {8, LE(1000)}}});
    return c;
}

TEST(MessageLayout, EveryRecordHasItsSizeAndBytes)
{
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        // Filled with 0xee, not zero, so that a byte the encoder skips inside the record differs
        // from the expected zero. The largest record has 576 bytes, so the byte just past any
        // record is still inside the buffer.
        std::vector<uint8_t> out(768, 0xee);
        const size_t size = c.encode(out.data());
        EXPECT_EQ(size, c.size);
        // Stops the test before the selector is used as an index into the size table.
        ASSERT_LT(c.selector, 37);
        EXPECT_EQ(kMessageSizes[c.selector], size) << "size table of selector " << c.selector;
        std::vector<uint8_t> expected(size, 0);
        for (const Field& f : c.fields) {
            // Checked before the copy, since a mistyped row would otherwise write past the end of
            // `expected`.
            ASSERT_LE(f.offset + f.bytes.size(), size);
            std::copy(f.bytes.begin(), f.bytes.end(), expected.begin() + static_cast<long>(f.offset));
        }
        EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + static_cast<long>(size)), expected);
        // Nothing past the record's size is written.
        EXPECT_EQ(out[size], 0xee);
        EXPECT_EQ(SelectorOf(out.data()), c.selector);
    }
}

TEST(MessageLayout, DecodersReadBackWhatEncodersWrote)
{
    msgAddImage image;
    image.imageId = 7;
    image.bytesPerSample = 2;
    image.documentName = u"\u00c4rger.psd";
    image.imageRect = kRect;
    image.maskRect = Rect(1, 2, 3, 4);
    image.colorModel = 2;
    image.colorChannels = 4;
    // One slot serves all three records in turn, so each decode must come before the next encode.
    uint8_t slot[768] = {};
    image.Encode(slot);
    const msgAddImage back = msgAddImage::Decode(slot);
    EXPECT_EQ(back.imageId, 7);
    EXPECT_EQ(back.documentName, image.documentName);
    EXPECT_EQ(back.imageRect, kRect);
    EXPECT_EQ(back.maskRect, Rect(1, 2, 3, 4));
    EXPECT_EQ(back.colorChannels, 4);

    msgWriteOutputPixels write;
    write.area = kRect;
    write.bufferName = std::string(40, 'x'); // cut to the 32-byte field, no terminator
    write.nameChanged = 1;
    write.Encode(slot);
    EXPECT_EQ(slot[73], 1) << "a full name field does not run into the next field";
    EXPECT_EQ(msgWriteOutputPixels::Decode(slot).bufferName, std::string(32, 'x'));

    // With `inPlace` set the input name is not carried over: "ignored" goes in and an empty name
    // comes back.
    msgColorCorrect inPlace;
    inPlace.inPlace = 1;
    inPlace.inBufferName = "ignored";
    inPlace.Encode(slot);
    EXPECT_EQ(msgColorCorrect::Decode(slot).inBufferName, "");
}

TEST(MessageLayout, OverlongTextsAreCutOrLeftOut)
{
    // Left uninitialised, so the zeros expected below can only come from the encoder.
    uint8_t slot[768];
    msgAddImage image;
    image.documentName = std::u16string(256, u'n'); // 512 bytes: not sent
    image.Encode(slot);
    // These 512 bytes are the name's room. An overlong name is dropped whole, not shortened, so
    // each of them must be zero.
    for (size_t i = 11; i < 523; ++i)
        ASSERT_EQ(slot[i], 0) << i;
    // The longest name that is sent: 255 units are 510 bytes, which leaves two for the terminator.
    image.documentName = std::u16string(255, u'n');
    image.Encode(slot);
    EXPECT_EQ(msgAddImage::Decode(slot).documentName.size(), 255u);

    msgGetNewLayerParametersResponse layer;
    layer.displayName = std::string(32, 'D');
    // Unlike the document name, an overlong title is shortened: 80 units become 64, which fill 71
    // to 198, and the two zero bytes at 199 and 200 end it.
    layer.windowTitle = std::u16string(80, u't');
    layer.Encode(slot);
    EXPECT_EQ(slot[4 + 31], 'D');
    EXPECT_EQ(slot[36], 0) << "a 32-byte display name has no terminator";
    EXPECT_EQ(msgGetNewLayerParametersResponse::Decode(slot).windowTitle.size(), 64u);
    EXPECT_EQ(slot[71 + 128], 0);
    EXPECT_EQ(slot[71 + 129], 0);
}

} // namespace
} // namespace didora
