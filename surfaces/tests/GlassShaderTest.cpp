// The glass kernel on hand-made fields: no glass leaves the output alone,
// refraction 0 looks straight through, refraction bends the view along the
// slope, and the drop shadow falls away from the light.

#include "surfaces/GlassShader.h"

#include "engines/LightingModel.h"
#include "surfaces/LightingModelFloat.h"
#include "surfaces/tests/SurfaceTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>

namespace didora {
namespace {

using namespace testing_support;

const Rect kArea(0, 0, 40, 40);
const Rect kGlass(10, 10, 30, 30);

/// Fields of a 20 x 20 square of glass in a 40 x 40 area: full cover inside
/// it, a pyramid of heights up to 6 over it, and a source of stripes.
struct GlassScene {
    explicit GlassScene(const PixelFormat& format = PixelFormat(ColorModelRGB, 3, false))
        : source(format, kArea), output(format, kArea),
          light(LightingModelFloat(LightingModel(QStringLiteral("90 50 0 50 RGB: 255 255 255"))), format)
    {
        for (int32_t y = 0; y < 40; ++y)
            for (int32_t x = 0; x < 40; ++x) {
                unsigned char* p = source.PixelAddress(x, y);
                p[0] = static_cast<unsigned char>((x * 37 + y * 11) % 256);
                p[1] = static_cast<unsigned char>((x * 5) % 256);
                p[2] = static_cast<unsigned char>((y * 23 + 7) % 256);
                if (format.hasAlpha)
                    p[3] = static_cast<unsigned char>(100 + x);
            }
        output.CopyRectFrom(source, kArea);
        edge = MakeMask<unsigned char>(kArea, [](int32_t x, int32_t y) {
            return kGlass.ContainsPoint(x, y) ? static_cast<unsigned char>(255) : static_cast<unsigned char>(0);
        });
        heights = std::make_unique<SingleChannelImage<float>>(kArea);
        heights->outsideValue = 0.0f;
        for (int32_t y = 0; y < 40; ++y)
            for (int32_t x = 0; x < 40; ++x) {
                const int32_t d = std::min(std::min(x - kGlass.left, kGlass.right - 1 - x),
                                           std::min(y - kGlass.top, kGlass.bottom - 1 - y));
                *heights->SampleAddress(x, y) = d < 0 ? 0.0f : std::min(6.0f, 0.75f * static_cast<float>(d));
            }
        shader.source = &source;
        shader.edgeMask = edge.get();
        shader.heights = heights.get();
        shader.light = &light;
        shader.output = &output;
        shader.reflectRect = kArea;
        shader.glassColor = KWColor(255, 255, 255);
        shader.maxHeight = 6.0f;
        shader.shadowBlur = 1.0f;
        shader.shadowOffset = 4.0f;
    }

    void Shade()
    {
        DummyAbortTester never;
        shader.ShadeTile(kArea, never, nullptr);
    }

    int32_t Differences(int64_t& largest) const
    {
        int32_t n = 0;
        largest = 0;
        for (int32_t y = 0; y < 40; ++y)
            for (int32_t x = 0; x < 40; ++x)
                for (int32_t c = 0; c < source.format.samplesPerPixel; ++c) {
                    const int64_t d = std::llabs(int64_t(source.PixelAddress(x, y)[c]) - output.PixelAddress(x, y)[c]);
                    largest = std::max(largest, d);
                    n += d != 0 ? 1 : 0;
                }
        return n;
    }

    Image<unsigned char> source;
    Image<unsigned char> output;
    std::unique_ptr<SingleChannelImage<unsigned char>> edge;
    std::unique_ptr<SingleChannelImage<float>> heights;
    LightSource<float> light;
    GlassShader<unsigned char> shader;
};

TEST(GlassShader, WithoutGlassTheOutputStaysExactly)
{
    GlassScene scene(PixelFormat(ColorModelRGB, 3, true));
    scene.edge->Fill(0);
    scene.shader.opacity = 1.0f;
    scene.shader.tinting = 1.0f;
    scene.shader.innerShadowOpacity = 1.0f;
    scene.shader.refraction = 1.0f;
    scene.Shade();
    int64_t largest = 0;
    EXPECT_EQ(scene.Differences(largest), 0);

    // The layer's transparency as the shape: nothing of it is left.
    scene.shader.shapeFromTransparency = true;
    scene.Shade();
    for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 40; ++x) {
            EXPECT_EQ(scene.output.PixelAddress(x, y)[3], 0);
            EXPECT_EQ(scene.output.PixelAddress(x, y)[0], scene.source.PixelAddress(x, y)[0]);
        }
}

TEST(GlassShader, RefractionBendsTheViewAlongTheSlope)
{
    // Clear white glass with no body, tint, shadows or highlight: without
    // refraction it shows exactly what lies below it.
    GlassScene straight;
    straight.Shade();
    int64_t largest = 0;
    EXPECT_EQ(straight.Differences(largest), 0);

    // With full refraction (a = 0.02) the slopes show displaced pixels; the
    // flat top and the area around the glass stay.
    GlassScene bent;
    bent.shader.refraction = 1.0f;
    bent.Shade();
    EXPECT_GT(bent.Differences(largest), 300);
    for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 40; ++x)
            if (!kGlass.ContainsPoint(x, y) || kGlass.Inflated(-10).ContainsPoint(x, y)) {
                for (int32_t c = 0; c < 3; ++c)
                    EXPECT_EQ(bent.output.PixelAddress(x, y)[c], bent.source.PixelAddress(x, y)[c]) << x << ", " << y;
            }
}

TEST(GlassShader, DropShadowFallsAwayFromTheLight)
{
    // The light comes from the top (direction 90): the shadow lies below the
    // glass, the area above it stays.
    GlassScene scene;
    scene.shader.dropShadowOpacity = 1.0f;
    scene.shader.opacity = 0.5f;
    scene.Shade();
    auto brightness = [&](const Image<unsigned char>& image, int32_t x, int32_t y) {
        const unsigned char* p = image.PixelAddress(x, y);
        return int(p[0]) + p[1] + p[2];
    };
    int32_t darkerBelow = 0;
    for (int32_t x = 12; x < 28; ++x) {
        darkerBelow += brightness(scene.output, x, 32) < brightness(scene.source, x, 32) ? 1 : 0;
        EXPECT_EQ(brightness(scene.output, x, 4), brightness(scene.source, x, 4)) << x;
    }
    EXPECT_EQ(darkerBelow, 16);

    // Shadow sources prepared ahead and kept over a part of the area give
    // the kernel's own picture there.
    GlassScene prepared;
    prepared.shader.dropShadowOpacity = 1.0f;
    prepared.shader.opacity = 0.5f;
    DummyAbortTester never;
    const Rect kept(5, 5, 38, 36);
    const std::unique_ptr<GlassShadowSources> sources = prepared.shader.MakeShadowSources(never, nullptr, kept);
    EXPECT_EQ(sources->drop.Bounds(), kept);
    prepared.shader.shadows = sources.get();
    DummyAbortTester go;
    prepared.shader.ShadeTile(kept, go, nullptr);
    for (int32_t y = kept.top; y < kept.bottom; ++y)
        for (int32_t x = kept.left; x < kept.right; ++x)
            for (int32_t c = 0; c < 3; ++c)
                ASSERT_EQ(prepared.output.PixelAddress(x, y)[c], scene.output.PixelAddress(x, y)[c]) << x << ", " << y;
}

} // namespace
} // namespace didora
