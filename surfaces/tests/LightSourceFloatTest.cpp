// The single-precision lighting model copy and light source, checked against
// their double-precision twins.

#include "surfaces/LightSourceFloat.h"
#include "surfaces/LightingModelFloat.h"

#include "engines/LightSource.h"
#include "engines/LightingModel.h"
#include "image/core/ColorConversion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace didora {
namespace {

/// Equal models copy; RGB to Gray averages; other pairs give zeros.
void TestConversion(int32_t sourceModel, const int16_t* source, int32_t targetModel, int16_t* target)
{
    // Only the pairs handled here write to target; for the rest it keeps what the caller put
    // there, so zeros depend on a zeroed buffer. The equal-model branch always copies four
    // samples, so both arrays need room for four even when the model uses fewer.
    if (sourceModel == targetModel) {
        for (int i = 0; i < 4; ++i)
            target[i] = source[i];
    } else if (sourceModel == ColorModelRGB && targetModel == ColorModelGray) {
        // Integer division drops the remainder: a sum of 181 gives 60.
        target[0] = static_cast<int16_t>((source[0] + source[1] + source[2]) / 3);
    }
}

// Swaps the shared conversion hook for TestConversion around each test and puts the earlier one
// back, so highlight colours convert predictably here and other tests in the process keep their
// own hook.
class LightSourceFloatTest : public ::testing::Test {
protected:
    void SetUp() override { m_previous = ColorConversionHook.exchange(&TestConversion); }
    void TearDown() override { ColorConversionHook.store(m_previous); }

private:
    ColorConversionFunction m_previous = nullptr;
};

TEST_F(LightSourceFloatTest, FloatCopyClampsBrightnessAndSizeOnly)
{
    LightingModel model;
    model.SetDefaults();
    // Assigned straight to the fields, not through the setters, so that out-of-range values reach
    // the float copy. The angles are expected to come through unchanged, even beyond a full turn
    // or below zero.
    model.highlightBrightness = 150;
    model.highlightSize = -5;
    model.direction = 400;
    model.inclination = -30;
    model.highlightColor.data[0] = 1;
    model.highlightColor.data[1] = 2.5;
    model.highlightColor.data[2] = 3;
    const LightingModelFloat f(model);
    EXPECT_EQ(f.highlightBrightness, 100.0f);
    EXPECT_EQ(f.highlightSize, 0.0f);
    EXPECT_EQ(f.direction, 400.0f);
    EXPECT_EQ(f.inclination, -30.0f);
    EXPECT_EQ(f.highlightColor.format.colorModel, ColorModelRGB);
    EXPECT_EQ(f.highlightColor.format.colorChannels, 3);
    EXPECT_FALSE(f.highlightColor.format.hasAlpha);
    EXPECT_EQ(f.highlightColor.data[0], 1.0f);
    EXPECT_EQ(f.highlightColor.data[1], 2.5f);
    EXPECT_EQ(f.highlightColor.data[2], 3.0f);

    // 1e300 lies far beyond the float range, where a plain cast would be undefined; the copy must
    // saturate at the largest float. NaN must become 0 for angles and clamped fields alike.
    model.direction = 1e300;
    model.inclination = std::numeric_limits<double>::quiet_NaN();
    model.highlightBrightness = std::numeric_limits<double>::quiet_NaN();
    const LightingModelFloat g(model);
    EXPECT_EQ(g.direction, std::numeric_limits<float>::max());
    EXPECT_EQ(g.inclination, 0.0f);
    EXPECT_EQ(g.highlightBrightness, 0.0f);
}

TEST_F(LightSourceFloatTest, MatchesTheDoubleLightSource)
{
    struct Case {
        double direction, inclination, brightness, size;
    };
    // Covers both ends of brightness and size, a light in the plane and one straight above,
    // fractional angles and a negative direction.
    const Case cases[] = {
        {135, 45, 80, 50}, {0, 0, 100, 100}, {90, 90, 0, 0}, {33.3, 12.5, 42, 25}, {-200, 70, 5, 75},
    };
    const PixelFormat rgba(ColorModelRGB, 3, true);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.direction << " " << c.inclination << " " << c.size);
        LightingModel model;
        model.SetDefaults();
        model.direction = c.direction;
        model.inclination = c.inclination;
        model.SetHighlightBrightness(c.brightness);
        model.SetHighlightSize(c.size);
        const LightSource<double> ld(model, rgba);
        const LightSource<float> lf(LightingModelFloat(model), rgba);
        EXPECT_NEAR(lf.lightVector.x, ld.lightVector.x, 1e-5);
        EXPECT_NEAR(lf.lightVector.y, ld.lightVector.y, 1e-5);
        EXPECT_NEAR(lf.lightVector.z, ld.lightVector.z, 1e-5);
        // Looser than the vector's tolerance because the exponent can reach about 203, where
        // single-precision steps are coarser.
        EXPECT_NEAR(lf.specularExponent, ld.specularExponent, 1e-3);
        EXPECT_NEAR(lf.brightnessFactor, ld.brightnessFactor, 1e-6);
        EXPECT_EQ(lf.highlightColor.format.samplesPerPixel, 4);
        for (int i = 0; i < 3; ++i)
            EXPECT_FLOAT_EQ(lf.highlightColor.data[i], 1.0f);
        // The output format has alpha but the highlight colour has none, so the fourth sample is
        // expected to stay 0.
        EXPECT_EQ(lf.highlightColor.data[3], 0.0f);
    }
}

TEST_F(LightSourceFloatTest, ExponentEndsAndVector)
{
    LightingModel model;
    model.SetDefaults();
    model.SetHighlightSize(100);
    // The exponent runs against the size: 100 gives the lowest, 3, and 0 gives the highest, 203.
    EXPECT_EQ(LightSource<float>(LightingModelFloat(model), PixelFormat()).specularExponent, 3.0f);
    model.SetHighlightSize(0);
    EXPECT_NEAR(LightSource<float>(LightingModelFloat(model), PixelFormat()).specularExponent, 203.0f, 1e-3);
    model.direction = 0;
    model.inclination = 0;
    // Braces are needed: with parentheses this line would parse as a function declaration.
    const LightSource<float> light{LightingModelFloat(model), PixelFormat()};
    EXPECT_EQ(light.lightVector.x, 1.0f);
    EXPECT_EQ(light.lightVector.y, 0.0f);
    EXPECT_EQ(light.lightVector.z, 0.0f);
}

TEST_F(LightSourceFloatTest, HighlightIsConvertedIntoTheOutputModel)
{
    LightingModel model;
    model.SetDefaults();
    // The hook takes 16-bit integers, so fractions are rounded away before averaging: 30 + 61 + 90
    // = 181, and 181 / 3 gives 60, which is then scaled by 1/255.
    model.highlightColor.data[0] = 30.4;
    model.highlightColor.data[1] = 60.5;
    model.highlightColor.data[2] = 90;
    const LightSource<float> light(LightingModelFloat(model), PixelFormat(ColorModelGray, 1, true));
    EXPECT_EQ(light.highlightColor.format.samplesPerPixel, 2);
    EXPECT_FLOAT_EQ(light.highlightColor.data[0], 60.0f / 255.0f); // average of 30, 61, 90
}

} // namespace
} // namespace didora
