// The strand renderer: centre line, shading, fades and wrap-around.

#include "effects/AnimalFur/tests/AnimalFurTestSupport.h"

#include "engines/LightingModel.h"
#include "image/core/SampleTraits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace didora::animalfur {
namespace {

template <typename T>
struct StrandFixture {
    explicit StrandFixture(const Rect& layerRect = Rect(0, 0, 80, 60))
        : format(ColorModelRGB, 3, true), layer(format, layerRect), colour(format)
    {
        InstallCopyingColorConversion();
        layer.Fill(0);
        LightingModel model;
        model.SetDefaults();
        const LightSource<double> light(model, format);
        // Stiffness 100: straight strands; the highlight switched off below.
        renderer.Setup(&layer, false, layerRect, light, 100.0, 0.0, 20.0, 32.0, 14.0, Vector2<double>(1.0, 0.0));
        renderer.brightnessFactor = 0.0;
        T* c = colour.data;
        c[0] = static_cast<T>(SampleTraits<T>::kMax / 2);
        c[1] = static_cast<T>(SampleTraits<T>::kMax / 4);
        c[2] = static_cast<T>(SampleTraits<T>::kMax / 8);
        c[3] = static_cast<T>(SampleTraits<T>::kMax);
    }

    T Alpha(int x, int y) const { return layer.PixelAddress(x, y)[3]; }

    PixelFormat format;
    Image<T> layer;
    Pixel<T> colour;
    typename AnimalFurRenderStageTask<T>::StrandRenderer renderer;
};

template <typename T>
class AnimalFurStrandTest : public ::testing::Test {
};
using SampleTypes = ::testing::Types<unsigned char, unsigned short>;
TYPED_TEST_SUITE(AnimalFurStrandTest, SampleTypes);

TYPED_TEST(AnimalFurStrandTest, CentreLineHasOnePointPerStepBeyondTheRoot)
{
    struct Case {
        double length;
        size_t points;
    };
    const Case cases[] = {{20.0, 21}, {10.5, 12}, {0.3, 2}, {1.0, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        StrandFixture<TypeParam> f;
        f.renderer.length = c.length;
        f.renderer.DrawStrand(f.colour, DoublePoint(10, 30), Vector2<double>(0.6, 0.8));
        ASSERT_EQ(f.renderer.points.size(), c.points);
        EXPECT_EQ(f.renderer.vertices.size(), c.points);
        // Stiffness 100: a straight line along the start direction, kept
        // relative to the root's pixel.
        const DoublePoint& last = f.renderer.points.back();
        const double steps = static_cast<double>(c.points - 1);
        EXPECT_NEAR(last.x, 0.6 * steps, 1e-9);
        EXPECT_NEAR(last.y, 0.8 * steps, 1e-9);
    }
}

TYPED_TEST(AnimalFurStrandTest, CentreLinesTracedSideBySideTakeEveryStepOfTheirOwn)
{
    // Up to four lines at once (the processor's vector lanes where it has
    // them), against each line stepped on its own: p += d step, then d =
    // Normalize(d + pull), to the bit; among them a direction that the pull
    // cancels (it becomes (1, 0)), one that is not a number, and lengths that
    // end on and between whole steps.
    using Renderer = typename AnimalFurRenderStageTask<TypeParam>::StrandRenderer;
    const auto reference = [](const Renderer& r, const DoublePoint& root, Vector2<double> d, IntPoint& origin) {
        origin = IntPoint(static_cast<int32_t>(std::floor(root.x)), static_cast<int32_t>(std::floor(root.y)));
        DoublePoint p(root.x - origin.x, root.y - origin.y);
        std::vector<DoublePoint> line{p};
        if (!(r.length > 0.0))
            return line;
        for (double s = 0.0;;) {
            p = DoublePoint(p.x + d.x * r.step, p.y + d.y * r.step);
            line.push_back(p);
            s += r.step;
            if (!(s < r.length))
                break;
            d = Vector2<double>(d.x + r.pullX, d.y + r.pullY);
            Normalize(d);
        }
        return line;
    };
    const DoublePoint roots[] = {{10.25, 30.5}, {-3.75, 7.0}, {41.0, -0.125}, {0.3, 59.9}};
    const Vector2<double> directions[] = {{0.6, 0.8}, {-0.28, 0.96}, {0.5, 0.0}, {std::nan(""), 0.0}};
    for (const double length : {20.0, 7.5, 0.3, 1.0, 0.0}) {
        for (int32_t count = 1; count <= Renderer::kTraceLanes; ++count) {
            SCOPED_TRACE(::testing::Message() << "length " << length << ", " << count << " lines");
            StrandFixture<TypeParam> f;
            f.renderer.length = length;
            f.renderer.pullX = -0.5; // cancels the third direction after its first step
            f.renderer.pullY = 0.0625;
            std::vector<DoublePoint> lines[Renderer::kTraceLanes];
            IntPoint origins[Renderer::kTraceLanes];
            f.renderer.TraceLines(count, roots, directions, lines, origins);
            for (int32_t j = 0; j < count; ++j) {
                IntPoint origin;
                const std::vector<DoublePoint> expected = reference(f.renderer, roots[j], directions[j], origin);
                EXPECT_EQ(origins[j], origin) << "line " << j;
                ASSERT_EQ(lines[j].size(), expected.size()) << "line " << j;
                EXPECT_EQ(std::memcmp(lines[j].data(), expected.data(), expected.size() * sizeof(DoublePoint)), 0)
                    << "line " << j;
            }
        }
    }
}

TYPED_TEST(AnimalFurStrandTest, LengthZeroOrLessDrawsNothing)
{
    for (double length : {0.0, -3.0, std::nan("")}) {
        StrandFixture<TypeParam> f;
        f.renderer.length = length;
        f.renderer.DrawStrand(f.colour, DoublePoint(10, 30), Vector2<double>(1.0, 0.0));
        EXPECT_EQ(f.renderer.points.size(), 1u);
        EXPECT_TRUE(f.renderer.vertices.empty());
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 80; ++x)
                ASSERT_EQ(f.Alpha(x, y), 0) << x << "," << y;
    }
}

TYPED_TEST(AnimalFurStrandTest, StiffnessSetsThePullTowardTheMainDirection)
{
    StrandFixture<TypeParam> f;
    LightingModel model;
    model.SetDefaults();
    const LightSource<double> light(model, f.format);
    // Stiffness 0: 5.5 / K per step; main direction straight up.
    f.renderer.Setup(&f.layer, false, f.layer.Bounds(), light, 0.0, 70.0, 11.0, 32.0, 14.0, Vector2<double>(0.0, -1.0));
    EXPECT_NEAR(f.renderer.pullX, 0.0, 1e-15);
    EXPECT_NEAR(f.renderer.pullY, -0.5, 1e-12);
    f.renderer.DrawStrand(f.colour, DoublePoint(10, 50), Vector2<double>(1.0, 0.0));
    // The strand bends upward: every step after the first rises.
    for (size_t i = 2; i < f.renderer.points.size(); ++i)
        EXPECT_LT(f.renderer.points[i].y, f.renderer.points[i - 1].y);
    // Fields the task sets.
    EXPECT_DOUBLE_EQ(f.renderer.width, 3.2);
    EXPECT_DOUBLE_EQ(f.renderer.softness, 1.4);
    EXPECT_DOUBLE_EQ(f.renderer.rootFade, 0.3 * 11.0);
    EXPECT_DOUBLE_EQ(f.renderer.shadeLength, 0.7 * 11.0);
    EXPECT_DOUBLE_EQ(f.renderer.tipFade, 0.2 * 11.0);
    EXPECT_DOUBLE_EQ(f.renderer.shadow, 0.7);
    EXPECT_NEAR(std::hypot(f.renderer.lightX, f.renderer.lightY), 1.0, 1e-12);
}

TYPED_TEST(AnimalFurStrandTest, AlphaFadesInAtTheRootAndOutAtTheTip)
{
    constexpr int kMax = SampleTraits<TypeParam>::kMax;
    StrandFixture<TypeParam> f;
    const TypeParam alpha = static_cast<TypeParam>(kMax * 200 / 255);
    f.colour.data[3] = alpha;
    f.renderer.DrawStrand(f.colour, DoublePoint(10, 30), Vector2<double>(1.0, 0.0));
    const auto& v = f.renderer.vertices;
    ASSERT_EQ(v.size(), 21u);
    const double k = 20.0;
    EXPECT_EQ(*v.front().color.AlphaSample(), static_cast<TypeParam>(std::floor(alpha * 0.5 / (0.3 * k) + 0.5)));
    for (size_t i = 0; i < v.size(); ++i) {
        const double c = i + 0.5;
        if (c >= 0.3 * k && c <= 0.8 * k) {
            EXPECT_EQ(*v[i].color.AlphaSample(), alpha) << i;
        }
    }
    EXPECT_EQ(*v.back().color.AlphaSample(), 0); // beyond the length
}

TYPED_TEST(AnimalFurStrandTest, ShadowDarkensTowardTheRoot)
{
    constexpr int kMax = SampleTraits<TypeParam>::kMax;
    {
        StrandFixture<TypeParam> f; // shadow 0
        f.renderer.DrawStrand(f.colour, DoublePoint(10, 30), Vector2<double>(1.0, 0.0));
        for (const auto& vertex : f.renderer.vertices)
            for (int i = 0; i < 3; ++i)
                ASSERT_EQ(vertex.color.data[i], f.colour.data[i]);
    }
    StrandFixture<TypeParam> f;
    f.renderer.shadow = 1.0;
    f.renderer.DrawStrand(f.colour, DoublePoint(10, 30), Vector2<double>(1.0, 0.0));
    const auto& v = f.renderer.vertices;
    // Root: brightness A = 0.5 / (0.7 K).
    const double a = 0.5 / (0.7 * 20.0);
    const int d = static_cast<int>(std::floor(kMax * a + 0.5));
    EXPECT_EQ(v.front().color.data[0], static_cast<TypeParam>(d * (kMax / 2) / kMax));
    EXPECT_LT(v.front().color.data[0], f.colour.data[0] / 20);
    // From 70 % of the length on, the colour is back in full.
    for (size_t i = 0; i < v.size(); ++i)
        if (i + 0.5 >= 14.0) {
            EXPECT_EQ(v[i].color.data[0], f.colour.data[0]) << i;
        }
}

TYPED_TEST(AnimalFurStrandTest, HighlightFollowsTheStrandAgainstTheLight)
{
    constexpr int kMax = SampleTraits<TypeParam>::kMax;
    StrandFixture<TypeParam> f;
    f.renderer.brightnessFactor = 1.0;
    f.renderer.specularExponent = 1.0;
    f.renderer.lightX = 1.0;
    f.renderer.lightY = 0.0;
    f.renderer.highlightPixel.data[0] = static_cast<TypeParam>(kMax);
    f.renderer.highlightPixel.data[1] = static_cast<TypeParam>(kMax);
    f.renderer.highlightPixel.data[2] = static_cast<TypeParam>(kMax);
    // Along the light: the normal is across it, no highlight.
    f.renderer.DrawStrand(f.colour, DoublePoint(10, 30), Vector2<double>(1.0, 0.0));
    for (const auto& vertex : f.renderer.vertices)
        ASSERT_EQ(vertex.color.data[0], f.colour.data[0]);
    // Across the light: at 70 % of the length and beyond the full highlight.
    f.renderer.DrawStrand(f.colour, DoublePoint(40, 10), Vector2<double>(0.0, 1.0));
    const auto& v = f.renderer.vertices;
    EXPECT_EQ(v[15].color.data[0], static_cast<TypeParam>(kMax));
    // Root: F = trunc(A max), s + F (max - s) / max.
    const double a = 0.5 / (0.7 * 20.0);
    const int64_t ff = static_cast<int64_t>(a * kMax);
    const int64_t s = f.colour.data[1];
    EXPECT_EQ(v.front().color.data[1], static_cast<TypeParam>(s + ff * (kMax - s) / kMax));
}

TYPED_TEST(AnimalFurStrandTest, HighlightTakesItsPowerAtEveryFacing)
{
    // Strands turned by 1.5 degrees at a time against the light, for
    // highlights from faint to full and from narrow to broad: each vertex
    // moves trunc(clamp(a bf |n . l|^e) max) of the way to the highlight
    // colour, a = min(1, (i + 0.5) / (0.7 K)) (shadow 0), also where that
    // share only just reaches or misses one step.
    constexpr int64_t kMax = SampleTraits<TypeParam>::kMax;
    struct Case {
        double brightness;
        double exponent;
    };
    const Case cases[] = {{0.27, 50.1}, {1.0, 3.0}, {0.05, 203.0}, {0.6, 12.5}, {0.004, 3.0}};
    for (const Case& c : cases) {
        for (int turn = 0; turn <= 60; ++turn) {
            SCOPED_TRACE(::testing::Message() << c.brightness << " " << c.exponent << " " << turn);
            StrandFixture<TypeParam> f;
            f.renderer.brightnessFactor = c.brightness;
            f.renderer.specularExponent = c.exponent;
            f.renderer.lightX = 1.0;
            f.renderer.lightY = 0.0;
            for (int i = 0; i < 3; ++i)
                f.renderer.highlightPixel.data[i] = static_cast<TypeParam>(kMax);
            const double angle = turn * 1.5 * 0.017453292519943295;
            f.renderer.DrawStrand(f.colour, DoublePoint(40, 30), Vector2<double>(std::cos(angle), std::sin(angle)));
            const auto& v = f.renderer.vertices;
            ASSERT_EQ(v.size(), 21u);
            for (size_t i = 0; i < v.size(); ++i) {
                const double a = std::min(1.0, (i + 0.5) / (0.7 * 20.0));
                const auto& n = f.renderer.normals[i];
                const double spec = std::pow(std::fabs(n.x), c.exponent);
                const int64_t share = static_cast<int64_t>(std::min(1.0, a * c.brightness * spec) * kMax);
                for (int k = 0; k < 3; ++k) {
                    const int64_t s = f.colour.data[k];
                    ASSERT_EQ(v[i].color.data[k], static_cast<TypeParam>(s + share * (kMax - s) / kMax))
                        << "vertex " << i << " channel " << k;
                }
            }
        }
    }
}

TYPED_TEST(AnimalFurStrandTest, StrandDrawnBlockByBlockEqualsItDrawnWhole)
{
    // Strands that turn back (no stiffness, pulled against where they start),
    // leave blocks and come back into them, start or end beyond them: drawn
    // into each block of the layer in turn they give the pixels they give
    // drawn into the whole layer.
    const Rect whole(0, 0, 80, 60);
    const LightSource<double> light = [&] {
        LightingModel model;
        model.SetDefaults();
        return LightSource<double>(model, PixelFormat(ColorModelRGB, 3, true));
    }();
    const auto draw = [&](StrandFixture<TypeParam>& f, Image<TypeParam>* layer) {
        f.renderer.Setup(layer, false, whole, light, 0.0, 60.0, 60.0, 45.0, 14.0, Vector2<double>(-1.0, 0.2));
        const DoublePoint roots[] = {DoublePoint(20.5, 30.25), DoublePoint(55.0, 8.0), DoublePoint(78.0, 50.0),
                                     DoublePoint(-6.0, 20.0)};
        for (const DoublePoint& root : roots)
            f.renderer.DrawStrand(f.colour, root, Vector2<double>(0.8, 0.6));
    };
    StrandFixture<TypeParam> once(whole);
    draw(once, &once.layer);
    StrandFixture<TypeParam> blocks(whole);
    for (int32_t y = 0; y < 60; y += 13) {
        for (int32_t x = 0; x < 80; x += 17) {
            Image<TypeParam> block(blocks.layer, Rect::Intersection(Rect(x, y, x + 17, y + 13), whole));
            draw(blocks, &block);
        }
    }
    int drawn = 0;
    for (int y = 0; y < 60; ++y) {
        for (int x = 0; x < 80; ++x) {
            for (int k = 0; k < 4; ++k)
                ASSERT_EQ(blocks.layer.PixelAddress(x, y)[k], once.layer.PixelAddress(x, y)[k]) << x << "," << y;
            drawn += once.Alpha(x, y) > 0;
        }
    }
    EXPECT_GT(drawn, 400);
}

TYPED_TEST(AnimalFurStrandTest, StrandIsDrawnAlongItsCentreLine)
{
    StrandFixture<TypeParam> f;
    f.renderer.DrawStrand(f.colour, DoublePoint(10, 30), Vector2<double>(1.0, 0.0));
    EXPECT_GT(f.Alpha(20, 30), 0); // middle of the strand
    EXPECT_EQ(f.Alpha(20, 36), 0); // beyond its width
    EXPECT_EQ(f.Alpha(5, 30), 0);  // behind the root
    EXPECT_EQ(f.Alpha(40, 30), 0); // beyond the tip
}

TYPED_TEST(AnimalFurStrandTest, WrappedStrandReappearsOnTheOppositeSide)
{
    StrandFixture<TypeParam> f;
    f.renderer.wrap = true;
    f.renderer.wrapRect = f.layer.Bounds();
    f.renderer.DrawStrand(f.colour, DoublePoint(72, 30), Vector2<double>(1.0, 0.0));
    EXPECT_GT(f.Alpha(76, 30), 0);
    EXPECT_GT(f.Alpha(5, 30), 0); // 72 + 13 wraps to 5
    StrandFixture<TypeParam> g;
    g.renderer.DrawStrand(g.colour, DoublePoint(72, 30), Vector2<double>(1.0, 0.0));
    EXPECT_EQ(g.Alpha(5, 30), 0);
}

} // namespace
} // namespace didora::animalfur
