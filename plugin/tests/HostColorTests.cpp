// Colour conversion through the host: probe, fallback formulas, the host's
// conversions and whole-image conversion through Convert8.

#include "plugin/tests/PluginTestSupport.h"

#include "plugin/HostColor.h"

#include <gtest/gtest.h>

#include <array>

using namespace didora;
using namespace didora::plugin;
using namespace didora::plugin::testing;
using namespace didora::testhost;

namespace {

constexpr int32_t RGB = plugIncolorServicesRGBSpace;
constexpr int32_t GRAY = plugIncolorServicesGraySpace;
constexpr int32_t CMYK = plugIncolorServicesCMYKSpace;
constexpr int32_t LAB = plugIncolorServicesLabSpace;

using Color = std::array<uint16_t, 4>;

// `out` is passed by value and starts as four 7s, so a component the conversion does not write
// still shows 7 in the returned array.
Color Convert(int32_t source, Color in, int32_t target, Color out = {7, 7, 7, 7})
{
    ConvertHostColor(source, in.data(), target, out.data());
    return out;
}

HostDocument Doc()
{
    return MakeSyntheticDocument(8, 8, DocumentColor::RGB, 8, false);
}

} // namespace

TEST(HostColor, FallbacksWithoutColourServices)
{
    HostOptions options;
    options.colorServices = false;
    RecordScope scope(Doc(), options);
    // All nine pairs are probed, equal ones included; without the services even RGB to RGB must
    // report false.
    for (int32_t s : {RGB, GRAY, CMYK})
        for (int32_t t : {RGB, GRAY, CMYK})
            EXPECT_FALSE(ProbeColorServices(s, t)) << s << " " << t;

    // Components a formula does not name keep what `out` held (7).
    EXPECT_EQ(Convert(RGB, {10, 20, 30, 0}, GRAY), (Color{20, 7, 7, 7}));
    // Each of the first three components is scaled by the fourth over 255: 100 * 128 / 255 = 50,
    // 150 gives 75 and 200 gives 100.
    EXPECT_EQ(Convert(CMYK, {100, 150, 200, 128}, RGB), (Color{50, 75, 100, 7}));
    // The fourth component is the largest input, 200. The others are 255 minus their distance from
    // it: 255 - 0 = 255, 255 - 100 = 155, 255 - 150 = 105.
    EXPECT_EQ(Convert(RGB, {200, 100, 50, 0}, CMYK), (Color{255, 155, 105, 200}));
    // This formula writes all four components: the gray goes to the fourth and the first three
    // become 0 instead of keeping 7.
    EXPECT_EQ(Convert(GRAY, {77, 0, 0, 0}, CMYK), (Color{0, 0, 0, 77}));
    EXPECT_EQ(Convert(GRAY, {77, 1, 2, 3}, RGB), (Color{77, 77, 77, 7}));
    // Only the fourth input component counts here; 1, 2 and 3 leave no trace in the gray.
    EXPECT_EQ(Convert(CMYK, {1, 2, 3, 99}, GRAY), (Color{99, 7, 7, 7}));
    // Equal spaces and unsupported pairs copy all four.
    EXPECT_EQ(Convert(RGB, {1, 2, 3, 4}, RGB), (Color{1, 2, 3, 4}));
    EXPECT_EQ(Convert(LAB, {1, 2, 3, 4}, RGB), (Color{1, 2, 3, 4}));
}

TEST(HostColor, TheHostConvertsWhereTheProbeFoundIt)
{
    RecordScope scope(Doc());
    EXPECT_TRUE(ProbeColorServices(RGB, GRAY));
    EXPECT_TRUE(ProbeColorServices(CMYK, RGB));
    EXPECT_FALSE(ProbeColorServices(LAB, RGB)); // outside the probed spaces
    // White and black survive any sane colour management; the fallback for
    // CMYK "no ink" would give black (K = 255 scales by 1), the host white.
    EXPECT_EQ(Convert(RGB, {255, 255, 255, 0}, GRAY)[0], 255);
    EXPECT_EQ(Convert(RGB, {0, 0, 0, 0}, GRAY)[0], 0);
    const Color white = Convert(CMYK, {255, 255, 255, 255}, RGB);
    EXPECT_EQ(white[0], 255);
    EXPECT_EQ(white[1], 255);
    EXPECT_EQ(white[2], 255);
}

TEST(HostColor, ModelAndSpaceMaps)
{
    // Codes 0 to 4 are their own models; the values just outside, 5 and -1, give 666.
    for (int32_t c = 0; c <= 4; ++c)
        EXPECT_EQ(ColorModelFromCode(c), c);
    EXPECT_EQ(ColorModelFromCode(5), 666);
    EXPECT_EQ(ColorModelFromCode(-1), 666);
    // Model 500, which HostPixelFormat reports for duotone images, shares space 4 with model 4.
    // Both 666 and the unlisted 7 fall back to space 0.
    const std::pair<int32_t, int32_t> spaces[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {500, 4}, {666, 0}, {7, 0}};
    for (const auto& [model, space] : spaces)
        EXPECT_EQ(HostColorSpaceFromModel(model), space) << model;
}

namespace {
// Red varies with x and green with y, so a swapped axis or a skipped pixel changes the result. The
// products fit a byte for the 3 x 2 images used here: at most 160 and 100.
std::unique_ptr<Image<unsigned char>> RgbaImage(int32_t w, int32_t h)
{
    auto image = std::make_unique<Image<unsigned char>>(PixelFormat(ColorModelRGB, 3, true), Rect(0, 0, w, h));
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            unsigned char* p = image->PixelAddress(x, y);
            p[0] = static_cast<unsigned char>(x * 80);
            p[1] = static_cast<unsigned char>(y * 100);
            p[2] = 40;
            p[3] = 7; // alpha: stepped over
        }
    return image;
}
} // namespace

TEST(HostColor, ImageConversionThroughConvert8)
{
    RecordScope scope(Doc());
    auto image = RgbaImage(3, 2);
    // On success the caller's pointer leads to the converted image, so all checks below go through
    // `image` again.
    ASSERT_EQ(ConvertByteImageColorSpace(image, PixelFormat(ColorModelGray, 1, false)), 0);
    EXPECT_EQ(image->format.colorModel, ColorModelGray);
    EXPECT_EQ(image->format.samplesPerPixel, 1);
    EXPECT_FALSE(image->format.hasAlpha);
    EXPECT_EQ(image->Bounds(), Rect(0, 0, 3, 2));
    // Three one-byte pixels need 3 bytes; the row is padded to 4.
    EXPECT_EQ(image->buffer.rowBytes, 4);
    // Each pixel is the host's conversion of its colour (alpha ignored).
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 3; ++x) {
            // A host colour starts with an unused byte: RGB fills bytes 1 to 3, while a single
            // gray value sits in byte 3. Convert8 overwrites the colour in place.
            HostColor8 c{{0, uint8_t(x * 80), uint8_t(y * 100), 40}};
            scope.host().Convert8(RGB, GRAY, &c, 1);
            EXPECT_EQ(*image->PixelAddress(x, y), c.c[3]) << x << "," << y;
        }
}

TEST(HostColor, RowsWiderThanOneConvert8CallAreConvertedWhole)
{
    RecordScope scope(Doc());
    auto image = std::make_unique<Image<unsigned char>>(PixelFormat(ColorModelGray, 1, false), Rect(0, 0, 40000, 1));
    image->Fill(200);
    ASSERT_EQ(ConvertByteImageColorSpace(image, PixelFormat(ColorModelRGB, 3, false)), 0);
    HostColor8 c{{0, 0, 0, 200}};
    scope.host().Convert8(GRAY, RGB, &c, 1);
    // Pixels 32766 and 32767 lie on either side of a 32767-pixel boundary and 39999 is the last
    // one, so a conversion that stops after its first call fails. Sample 1 of the image matches
    // byte 2 of the host colour because of the leading byte.
    for (int32_t x : {0, 32766, 32767, 39999})
        EXPECT_EQ(image->PixelAddress(x, 0)[1], c.c[2]) << x;
}

TEST(HostColor, WithoutTheColorSpaceSuiteTheImageIsKeptAndTheResultIsAnError)
{
    HostOptions options;
    options.missingSuites = {kHostColorSpaceSuite};
    RecordScope scope(Doc(), options);
    auto image = RgbaImage(3, 2);
    // The raw address is kept to prove that a failed conversion leaves the same object in place,
    // not an equal copy.
    const Image<unsigned char>* before = image.get();
    EXPECT_EQ(ConvertByteImageColorSpace(image, PixelFormat(ColorModelGray, 1, false)), -1);
    EXPECT_EQ(image.get(), before);
    EXPECT_EQ(image->format.colorModel, ColorModelRGB);
}

TEST(HostColor, FormatsConvert8CannotCarryAreRefused)
{
    RecordScope scope(Doc());
    auto image = RgbaImage(3, 2);
    // Seven channels exceed the four bytes of a host colour, and CMYK with three channels
    // contradicts its model. Both are refused before the image changes, so one image serves both
    // calls.
    EXPECT_EQ(ConvertByteImageColorSpace(image, PixelFormat(ColorModelRGB, 7, false)), -1);
    EXPECT_EQ(ConvertByteImageColorSpace(image, PixelFormat(ColorModelCMYK, 3, false)), -1);
    EXPECT_EQ(image->format.colorChannels, 3);
}
