// Display colour management and host colours of the standalone host.

#include "app/DisplayColorTransform.h"
#include "app/StandaloneHostAdapter.h"

#include <QByteArray>

#include <gtest/gtest.h>
#include <lcms2.h>

#include <cstdlib>
#include <vector>

namespace didora {
namespace {

/// The profile's bytes as a file would embed them; the handle is closed.
QByteArray ProfileBytes(cmsHPROFILE profile)
{
    // With a null buffer the first call only reports the size needed; the second one fills the
    // buffer allocated from it.
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    QByteArray bytes(static_cast<int>(size), '\0');
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

/// An RGB profile with wide primaries and gamma 2.2, as an embedded profile.
QByteArray WideGamutProfile()
{
    const cmsCIExyY white = {0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
    // One curve serves all three channels, so it is freed once. That can happen before the profile
    // is saved, because the profile keeps its own copy.
    cmsToneCurve* curves[3] = {gamma, gamma, gamma};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(gamma);
    return ProfileBytes(profile);
}

// A well-formed profile with a single grey channel. It can be opened but does not describe RGB
// pixels, so it takes a different way to refusal than bytes that are no profile at all.
QByteArray GreyProfile()
{
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
    cmsHPROFILE profile = cmsCreateGrayProfile(cmsD50_xyY(), gamma);
    cmsFreeToneCurve(gamma);
    return ProfileBytes(profile);
}

/// A 5 x 3 RGB image (rows padded to 16 bytes) with distinct colours.
Image<unsigned char> Picture(bool alpha = false)
{
    Image<unsigned char> image(PixelFormat(ColorModelRGB, 3, alpha, 1, 1), Rect(0, 0, 5, 3));
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x) {
            unsigned char* p = image.PixelAddress(x, y);
            // Red rises with x from 10 to 170, green rises with y from 20 to 160 and blue falls
            // with x from 200 to 80, so swapped channels or shifted rows show up and nothing
            // overflows a byte.
            p[0] = static_cast<unsigned char>(40 * x + 10);
            p[1] = static_cast<unsigned char>(70 * y + 20);
            p[2] = static_cast<unsigned char>(200 - 30 * x);
            if (alpha)
                p[3] = static_cast<unsigned char>(x * 50);
        }
    }
    return image;
}

TEST(DisplayColorTest, SrgbToTheSrgbDisplayKeepsTheColoursInTheDestinationLayout)
{
    Image<unsigned char> image = Picture();
    // The pixels of a row fill 15 bytes, so code that ignored the padding would slip by one byte
    // with every row.
    ASSERT_EQ(image.buffer.rowBytes, 16);
    std::vector<uint32_t> out(5 * 3, 0u);
    EXPECT_TRUE(DisplayColorTransform::Apply(image, out.data(), QByteArray()));
    const auto* bytes = reinterpret_cast<const unsigned char*>(out.data());
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x) {
            // Destination rows have no padding: pixel (2, 1) starts at byte (1 * 5 + 2) * 4 = 28.
            // The order there is blue, green, red, alpha, which is why d[2] is compared with p[0].
            const unsigned char* d = bytes + (y * 5 + x) * 4; // rows of 20 bytes
            const unsigned char* p = image.PixelAddress(x, y);
            EXPECT_NEAR(d[2], p[0], 1) << x << "," << y;
            EXPECT_NEAR(d[1], p[1], 1);
            EXPECT_NEAR(d[0], p[2], 1);
            // The source has no alpha channel, so each pixel must come out opaque.
            EXPECT_EQ(d[3], 255);
        }
    }
}

TEST(DisplayColorTest, TheDestinationCarriesTheImagesAlpha)
{
    // Converted (sRGB) and passed on unchanged (an unusable profile) alike.
    for (const QByteArray& profile : {QByteArray(), QByteArray("not a profile at all")}) {
        Image<unsigned char> image = Picture(true);
        std::vector<uint32_t> out(5 * 3, 0u);
        // The result is not checked here, because it differs between the two profiles: true for
        // the empty one, false for the unusable one.
        DisplayColorTransform::Apply(image, out.data(), profile);
        const auto* bytes = reinterpret_cast<const unsigned char*>(out.data());
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 5; ++x) {
                const unsigned char* d = bytes + (y * 5 + x) * 4;
                // Alpha must match exactly, while colours may be off by one from rounding. In
                // column x = 0 alpha is 0 and the colours must still be there, so they are not
                // multiplied by alpha.
                EXPECT_EQ(d[3], x * 50) << x << "," << y;
                EXPECT_NEAR(d[2], image.PixelAddress(x, y)[0], 1);
                EXPECT_NEAR(d[0], image.PixelAddress(x, y)[2], 1);
            }
        }
    }
}

TEST(DisplayColorTest, EmbeddedWideGamutColoursAreConvertedInPlaceWithoutTouchingAlpha)
{
    Image<unsigned char> image = Picture(true);
    // A second copy is needed for comparison, since a null destination makes Apply overwrite the
    // image itself.
    const Image<unsigned char> before = Picture(true);
    EXPECT_TRUE(DisplayColorTransform::Apply(image, nullptr, WideGamutProfile()));
    int changed = 0;
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x) {
            for (int c = 0; c < 3; ++c)
                changed += image.PixelAddress(x, y)[c] != before.PixelAddress(x, y)[c];
            EXPECT_EQ(image.PixelAddress(x, y)[3], before.PixelAddress(x, y)[3]);
        }
    }
    // Of the 5 * 3 * 3 = 45 colour values more than 10 must differ. The loose bound proves that a
    // conversion took place without tying the test to exact results of the colour library.
    EXPECT_GT(changed, 10);
}

TEST(DisplayColorTest, UnusableProfilesPassTheColoursOnUnchanged)
{
    for (const QByteArray& profile : {QByteArray("not a profile at all"), GreyProfile()}) {
        Image<unsigned char> image = Picture();
        std::vector<uint32_t> out(15, 0u);
        // False means that nothing was converted, not that nothing was written: the destination
        // must still hold the picture, as the next checks show.
        EXPECT_FALSE(DisplayColorTransform::Apply(image, out.data(), profile));
        const auto* bytes = reinterpret_cast<const unsigned char*>(out.data());
        EXPECT_EQ(bytes[2], image.PixelAddress(0, 0)[0]);
        // Index 14 is the last pixel, (4, 2), as 2 * 5 + 4 = 14. Its first byte is blue, 200 - 30
        // * 4 = 80.
        EXPECT_EQ(bytes[4 * 14 + 0], image.PixelAddress(4, 2)[2]);
        EXPECT_EQ(bytes[4 * 14 + 3], 255);
        Image<unsigned char> inPlace = Picture();
        EXPECT_FALSE(DisplayColorTransform::Apply(inPlace, nullptr, profile));
        // Green at (3, 1) is 70 * 1 + 20 = 90 and must survive the refused conversion in place.
        EXPECT_EQ(inPlace.PixelAddress(3, 1)[1], Picture().PixelAddress(3, 1)[1]);
    }
}

TEST(StandaloneHostColorsTest, DisplayCorrectionWithoutACurrentImageStartsFromSrgb)
{
    StandaloneHostAdapter adapter;
    Image<unsigned char> image = Picture();
    std::vector<uint32_t> out(15, 0u);
    adapter.ColorCorrectForDisplay(image, IntPoint(0, 0), out.data());
    const auto* bytes = reinterpret_cast<const unsigned char*>(out.data());
    // The first and the last pixel stand for the whole picture; a wrong row length would already
    // misplace the last one.
    EXPECT_NEAR(bytes[2], image.PixelAddress(0, 0)[0], 1);
    EXPECT_NEAR(bytes[4 * 14], image.PixelAddress(4, 2)[2], 1);
    EXPECT_EQ(bytes[4 * 14 + 3], 255);
}

} // namespace
} // namespace didora
