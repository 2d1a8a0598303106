// Extrude rendered end to end through the real tile drivers, and its face
// shading and sweep called directly: independence of threads, chunks and
// preview scale; the object in front stays as it was; pixels beyond the
// working rectangle are exact copies; the side-face colour of either fill
// mode; the copies of the sweep; the lit face's values; smoothing switched
// off by a zero smoothness in either mode; the taper kept to 100 %.

#include "effects/Extrude/ExtrudeFaces.h"
#include "effects/Extrude/ExtrudeFilter.h"
#include "effects/testing/EffectTestHelpers.h"
#include "engines/LightSource.h"
#include "engines/LightingModel.h"
#include "engines/RecursiveGaussianLine.h"
#include "image/core/Numeric.h"
#include "image/core/SampleTraits.h"
#include "surfaces/SurfaceShading.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace didora::extrude {
namespace {

using effecttest::BufferSample;
using effecttest::Setting;
using effecttest::SizeValueText;

const auto MakeExtrudeFilter = &effecttest::MakeDeclaredEffect<ExtrudeFilter>;
const auto DefaultExtrudeParameters = &effecttest::EffectDefaults<ExtrudeFilter>;
const auto With = &effecttest::WithSetting<ExtrudeFilter>;

const PixelFormat kRgba(ColorModelRGB, 3, true);
const PixelFormat kRgb(ColorModelRGB, 3, false);

const QString kSolidRed = QStringLiteral("1718174256|RGB: 220 0 0 |RGB: 192 192 192 ");

/// Settings that take every path of the kernel on small pictures.
const std::vector<Setting>& Variants()
{
    static const std::vector<Setting> variants = {
        {"defaults", {}},
        {"solid colour, no smoothing",
         {{kSideColor, kSolidRed}, {kSmoothness, SizeValueText(kScalingModeAdaptive, 0)}}},
        {"long, strongly tapered, smoothed",
         {{kInPreview, QStringLiteral("300|30 1179870840")},
          {kTaper, 70},
          {kSmoothness, SizeValueText(kScalingModeFixed, 1.6)}}},
        {"toward a point", {{kInPreview, QStringLiteral("0|0 1179870840")}, {kTaper, 100}}},
        {"no shadowing, bright highlight", {{kShadowing, 0}, {kHighlightBrightness, 100}, {kLightDirection, 200}}},
    };
    return variants;
}

class ExtrudeRenderTest : public effecttest::RenderTestSuite {};

TEST_F(ExtrudeRenderTest, OutputDoesNotDependOnThreadsOrChunks)
{
    for (const Rect& selection : {Rect(40, 30, 95, 70), Rect()}) {
        SCOPED_TRACE(selection.IsEmpty() ? "whole picture selected" : "inner selection");
        effecttest::ExpectSettingsRenderInvariant<ExtrudeFilter>(Variants(), selection);
    }
}

TEST_F(ExtrudeRenderTest, PreviewScaleRendersAlikeInOneOrManyChunks)
{
    for (const Setting& s : Variants()) {
        SCOPED_TRACE(s.name);
        effecttest::ExpectScaledRenderInvariance(MakeExtrudeFilter(), With(s), 0.5, 24);
    }
}

/// A render of `map` on a 120 x 90 opaque picture through a disc (hard edge)
/// over (40, 30, 80, 70), with forced 16-pixel chunks.
RenderTestResult RenderDisc(const ParameterMap& map, int32_t bytes, const PixelFormat& format,
                            boost::shared_ptr<KWImageBuffer>& source, boost::shared_ptr<KWImageBuffer>& mask)
{
    source = MakeTestImage(120, 90, bytes, format, 9);
    if (format.hasAlpha) {
        const int64_t maximum = bytes == 1 ? 255 : 32768;
        for (int32_t y = 0; y < 90; ++y)
            for (int32_t x = 0; x < 120; ++x) {
                uint8_t* p = source->SampleAddress(x, y, 3);
                if (bytes == 1)
                    *p = static_cast<uint8_t>(maximum);
                else
                    *reinterpret_cast<uint16_t*>(p) = static_cast<uint16_t>(maximum);
            }
    }
    RenderTestOptions o;
    o.threads = 3;
    o.chunkEdge = 16;
    o.selection = Rect(40, 30, 80, 70);
    mask = MakeEllipseMask(o.selection, bytes, 0.5);
    o.mask = mask;
    return RenderForTest(MakeExtrudeFilter(), source, format, map, o);
}

int64_t MaskAt(const KWImageBuffer& mask, int32_t x, int32_t y)
{
    return mask.bounds.ContainsPoint(IntPoint(x, y)) ? BufferSample(mask, x, y, 0) : 0;
}

TEST_F(ExtrudeRenderTest, AnOpaqueDiscExtrudedAt45DegreesChangesOnlyPixelsOutsideIt)
{
    ParameterMap map = DefaultExtrudeParameters();
    map[kInPreview] = QStringLiteral("45|14 1179870840");
    for (int32_t bytes = 1; bytes <= 2; ++bytes) {
        for (const PixelFormat& format : {kRgba, kRgb}) {
            SCOPED_TRACE(std::to_string(bytes * 8) + (format.hasAlpha ? ", alpha" : ""));
            const int64_t maximum = bytes == 1 ? 255 : 32768;
            boost::shared_ptr<KWImageBuffer> source;
            boost::shared_ptr<KWImageBuffer> mask;
            const RenderTestResult r = RenderDisc(map, bytes, format, source, mask);
            ASSERT_EQ(r.result.Code(), 0);
            const Rect area =
                MakeExtrudeFilter()->ExpandRenderRect(Rect(40, 30, 80, 70), Rect(0, 0, 120, 90), 1.0, map);
            int64_t changed = 0;
            for (int32_t y = area.top; y < area.bottom; ++y) {
                for (int32_t x = area.left; x < area.right; ++x) {
                    bool differs = false;
                    for (int32_t c = 0; c < format.samplesPerPixel; ++c)
                        differs |= BufferSample(*r.output, x, y, c) != BufferSample(*source, x, y, c);
                    const int64_t m = MaskAt(*mask, x, y);
                    // Behind the disc (against the extrusion's direction) no
                    // copy of it reaches an unselected pixel beyond the
                    // reach of its soft rim's bilinear samples.
                    const double dx = x + 0.5 - 60.0;
                    const double dy = y + 0.5 - 50.0;
                    const bool behind = dx - dy < 0.0 && dx * dx + dy * dy > 22.0 * 22.0;
                    if (m == maximum || (m == 0 && behind)) {
                        ASSERT_FALSE(differs) << "at " << x << ", " << y;
                    }
                    changed += differs && m == 0;
                }
            }
            EXPECT_GT(changed, 300); // the solid beyond the disc, up and to the right
        }
    }
}

TEST_F(ExtrudeRenderTest, PixelsBeyondTheWorkingRectangleAreExactCopies)
{
    // The render area reaches 15 pixels past the front rectangle (smoothing
    // 5 px), the working rectangle only as far as the selection and the
    // front: cells between the two are the source, byte for byte.
    ParameterMap map = DefaultExtrudeParameters();
    map[kInPreview] = QStringLiteral("0|20 1179870840");
    map[kSmoothness] = SizeValueText(kScalingModeFixed, 5);
    map[kTaper] = 0;
    for (int32_t bytes = 1; bytes <= 2; ++bytes) {
        boost::shared_ptr<KWImageBuffer> source;
        boost::shared_ptr<KWImageBuffer> mask;
        const RenderTestResult r = RenderDisc(map, bytes, kRgba, source, mask);
        ASSERT_EQ(r.result.Code(), 0);
        const Rect area = MakeExtrudeFilter()->ExpandRenderRect(Rect(40, 30, 80, 70), Rect(0, 0, 120, 90), 1.0, map);
        EXPECT_EQ(area, Rect(40, 15, 115, 85));
        const Rect work(40, 30, 100, 70); // the selection and the front rectangle
        for (int32_t y = area.top; y < area.bottom; ++y) {
            for (int32_t x = area.left; x < area.right; ++x) {
                if (work.ContainsPoint(IntPoint(x, y)))
                    continue;
                for (int32_t c = 0; c < 4; ++c)
                    ASSERT_EQ(BufferSample(*r.output, x, y, c), BufferSample(*source, x, y, c)) << x << ", " << y;
            }
        }
        EXPECT_GT(effecttest::CountChangedPixels(*source, *r.output, work), 200);
    }
}

TEST_F(ExtrudeRenderTest, SideFacesTakeTheSolidColourOrThePicturesColours)
{
    ParameterMap map = DefaultExtrudeParameters();
    map[kInPreview] = QStringLiteral("0|20 1179870840");
    map[kShadowing] = 0;
    map[kHighlightBrightness] = 0;
    map[kSmoothness] = SizeValueText(kScalingModeAdaptive, 0);
    map[kSideColor] = kSolidRed;
    map[kTaper] = 0;
    boost::shared_ptr<KWImageBuffer> source;
    boost::shared_ptr<KWImageBuffer> mask;
    const RenderTestResult red = RenderDisc(map, 1, kRgb, source, mask);
    ASSERT_EQ(red.result.Code(), 0);
    // Right of the disc's middle row: side faces, red lit by the flat face's
    // light (a little darker), no green or blue.
    for (int32_t x = 82; x < 95; ++x) {
        EXPECT_GT(BufferSample(*red.output, x, 50, 0), 150) << x;
        EXPECT_EQ(BufferSample(*red.output, x, 50, 1), 0) << x;
        EXPECT_EQ(BufferSample(*red.output, x, 50, 2), 0) << x;
    }
    map[kSideColor] = DefaultExtrudeParameters().value(kSideColor);
    const RenderTestResult own = RenderDisc(map, 1, kRgb, source, mask);
    ASSERT_EQ(own.result.Code(), 0);
    int64_t nonRed = 0;
    for (int32_t x = 82; x < 95; ++x)
        nonRed += BufferSample(*own.output, x, 50, 1) > 20 || BufferSample(*own.output, x, 50, 2) > 20;
    EXPECT_GT(nonRed, 8);
}

TEST_F(ExtrudeRenderTest, AHighlightBeyondTheSliderShadesAsItsEnds)
{
    // The highlight is read as stored; the shading keeps it to 0..100.
    boost::shared_ptr<KWImageBuffer> source;
    boost::shared_ptr<KWImageBuffer> mask;
    auto render = [&](int32_t highlight) {
        ParameterMap map = DefaultExtrudeParameters();
        map[kHighlightBrightness] = highlight;
        const RenderTestResult r = RenderDisc(map, 1, kRgb, source, mask);
        EXPECT_EQ(r.result.Code(), 0);
        return r.output;
    };
    const auto full = render(100);
    const auto none = render(0);
    ASSERT_TRUE(full && none);
    EXPECT_FALSE(CompareImages(*full, *none).Identical());
    for (const int32_t beyond : {300, std::numeric_limits<int32_t>::max()}) {
        const auto r = render(beyond);
        ASSERT_TRUE(r);
        EXPECT_TRUE(CompareImages(*r, *full).Identical()) << beyond;
    }
    const auto below = render(-50);
    ASSERT_TRUE(below);
    EXPECT_TRUE(CompareImages(*below, *none).Identical());
}

TEST_F(ExtrudeRenderTest, ZeroSmoothnessSwitchesSmoothingOffInEitherModeAndTaperStopsAt100)
{
    for (int32_t bytes = 1; bytes <= 2; ++bytes) {
        SCOPED_TRACE(bytes * 8);
        boost::shared_ptr<KWImageBuffer> source;
        boost::shared_ptr<KWImageBuffer> mask;
        ParameterMap map = DefaultExtrudeParameters();
        map[kSmoothness] = SizeValueText(kScalingModeAdaptive, 0);
        const RenderTestResult adaptive = RenderDisc(map, bytes, kRgba, source, mask);
        map[kSmoothness] = SizeValueText(kScalingModeFixed, 0);
        const RenderTestResult fixed = RenderDisc(map, bytes, kRgba, source, mask);
        map[kSmoothness] = SizeValueText(kScalingModeFixed, 3);
        const RenderTestResult smoothed = RenderDisc(map, bytes, kRgba, source, mask);
        ASSERT_EQ(adaptive.result.Code(), 0);
        ASSERT_EQ(fixed.result.Code(), 0);
        ASSERT_EQ(smoothed.result.Code(), 0);
        EXPECT_TRUE(CompareImages(*adaptive.output, *fixed.output).Identical());
        EXPECT_GT(effecttest::CountChangedPixels(*fixed.output, *smoothed.output, Rect(40, 30, 90, 70)), 50);

        map[kTaper] = 100;
        const RenderTestResult full = RenderDisc(map, bytes, kRgba, source, mask);
        map[kTaper] = 250;
        const RenderTestResult beyond = RenderDisc(map, bytes, kRgba, source, mask);
        ASSERT_EQ(full.result.Code(), 0);
        ASSERT_EQ(beyond.result.Code(), 0);
        const ImageComparison c = CompareImages(*full.output, *beyond.output);
        EXPECT_TRUE(c.Identical()) << c.Describe();
    }
}

// ---- the kernel called directly ------------------------------------------------------

TEST(ExtrudeKernelTest, CopiesOfTheSweep)
{
    const Rect s(10, 20, 50, 40); // 40 x 20
    // Untapered: every copy has the object's size.
    SideFaceCopies straight = SideFaceCopies::For(s, 0, Vector2<double>(12.0, -5.0));
    ASSERT_EQ(straight.inverseScale.size(), 18u); // span 1.5 x 12
    EXPECT_EQ(straight.centre, DoublePoint(29.5, 29.5));
    for (size_t i = 0; i < straight.inverseScale.size(); ++i) {
        EXPECT_EQ(straight.inverseScale[i], 1.0);
        EXPECT_DOUBLE_EQ(straight.centres[i].x, 29.5 + 12.0 * (i / 18.0));
    }
    // Full taper without a distance: all copies about the centre, shrinking
    // toward a point (k = 1/40 - 1).
    SideFaceCopies point = SideFaceCopies::For(s, 100, Vector2<double>(0.0, 0.0));
    ASSERT_EQ(point.inverseScale.size(), 30u); // span 1.5 x 20
    for (size_t i = 0; i < point.inverseScale.size(); ++i) {
        EXPECT_EQ(point.centres[i], point.centre);
        EXPECT_DOUBLE_EQ(point.inverseScale[i], 1.0 / (1.0 + (1.0 / 40.0 - 1.0) * (i / 30.0)));
    }
    // A front that moves by one pixel: two copies, neither drawn.
    EXPECT_EQ(SideFaceCopies::For(s, 0, Vector2<double>(1.0, 0.0)).inverseScale.size(), 2u);
    EXPECT_TRUE(SideFaceCopies::For(Rect(), 50, Vector2<double>(9.0, 9.0)).inverseScale.empty());
}

TEST(ExtrudeKernelTest, ASweepOfTwoCopiesOrFewerDrawsNothing)
{
    Image<unsigned char> face(PixelFormat(ColorModelRGB, 3, true, 0), Rect(0, 0, 30, 30));
    face.Fill(255);
    SingleChannelImage<unsigned char> mask(Rect(0, 0, 30, 30));
    mask.Fill(255);
    Image<unsigned char> sides(face.format, Rect(0, 0, 30, 30));
    sides.Fill(99);
    DummyAbortTester never;
    ResolutionIndependence::DummyProgressUpdateSink sink;
    RenderSideFaces(face, mask, SideFaceCopies::For(Rect(5, 5, 25, 25), 0, Vector2<double>(1.0, 1.0)), sides, never,
                    sink);
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 30; ++x)
            for (int32_t c = 0; c < 4; ++c)
                ASSERT_EQ(sides.PixelAddress(x, y)[c], 0);
}

TEST(ExtrudeKernelTest, DeepInsideTheFaceIsLitByTheInclinationAlone)
{
    // Opaque grey 200 over a 40 x 40 face, selected wholly: 11 pixels or more inside
    // the edge the height is flat, so d = sin 62 degrees, the colour is
    // darkened to c x d and the highlight (exponent 23 for size 50) adds
    // brightness x d^23 of white.
    for (double shadowing : {0.0, -20.0, 100.0}) {
        SCOPED_TRACE(shadowing);
        Image<unsigned char> face(PixelFormat(ColorModelRGB, 3, true), Rect(0, 0, 40, 40));
        face.Fill(200);
        for (int32_t y = 0; y < 40; ++y)
            for (int32_t x = 0; x < 40; ++x)
                face.PixelAddress(x, y)[3] = 255;
        SingleChannelImage<unsigned char> mask(Rect(0, 0, 40, 40));
        mask.Fill(255);
        DummyAbortTester never;
        ResolutionIndependence::DummyProgressUpdateSink sink;
        ShadeFace(face, mask, shadowing, 45, 50, KWColor(255, 255, 255), 2, never, sink);
        const double colour =
            shadowing > 0 ? static_cast<int>(200.0 / 255.0 * (1.0 - shadowing / 200.0) * 255.0) : 200.0;
        const double d = std::sin(62.0 * 0.017453292);
        const double h = 0.5 * std::pow(d, 23.0);
        const double lit = (colour / 255.0 * d) * (1.0 - h) + h;
        EXPECT_EQ(face.PixelAddress(20, 20)[0], static_cast<int>(lit * 255.0));
        EXPECT_EQ(face.PixelAddress(20, 20)[3], 255); // the alpha is kept
        // Near the edge the rise tilts the surface: the light side differs.
        EXPECT_NE(face.PixelAddress(2, 20)[0], face.PixelAddress(37, 20)[0]);
    }
}

// Deep inside the face, where it is flat, every colour sample with every
// alpha at 8 bits is lit as the lighting lights that one pixel (a coloured
// highlight, so the colour channels differ; a light from the side).
TEST(ExtrudeKernelTest, EverySampleAndAlphaOfAFlatFaceIsLitAsOnePixelAlone)
{
    constexpr int32_t kBorder = 20;
    const PixelFormat format(ColorModelRGB, 3, true);
    const Rect area(0, 0, 256 + 2 * kBorder, 256 + 2 * kBorder);
    Image<unsigned char> face(format, area);
    for (int32_t y = area.top; y < area.bottom; ++y)
        for (int32_t x = area.left; x < area.right; ++x) {
            const int32_t v = std::clamp(x - kBorder, 0, 255);
            unsigned char* p = face.PixelAddress(x, y);
            p[0] = static_cast<unsigned char>(v);
            p[1] = static_cast<unsigned char>(255 - v);
            p[2] = static_cast<unsigned char>(v * 37 % 256);
            p[3] = static_cast<unsigned char>(std::clamp(y - kBorder, 1, 255));
        }
    std::vector<unsigned char> original;
    for (int32_t y = area.top; y < area.bottom; ++y)
        for (int32_t x = area.left; x < area.right; ++x)
            original.insert(original.end(), face.PixelAddress(x, y), face.PixelAddress(x, y) + 4);
    SingleChannelImage<unsigned char> mask(area);
    mask.Fill(255);
    DummyAbortTester never;
    ResolutionIndependence::DummyProgressUpdateSink sink;
    const KWColor highlight(250, 200, 40);
    ShadeFace(face, mask, 0.0, 120, 70, highlight, 3, never, sink);

    LightingModel model;
    model.SetHighlightBrightness(70);
    model.SetHighlightSize(kFaceHighlightSize);
    model.direction = 120;
    model.inclination = kFaceLightInclination;
    const LightSource<double> light(model, format);
    Pixel<double> hl(format);
    highlight.ToPixelDouble(hl);
    *hl.AlphaSample() = 1.0;
    Pixel<double> shade(format);
    shade.Fill(0.0);
    Pixel<double> p(format);
    for (int32_t y = kBorder; y < kBorder + 256; ++y)
        for (int32_t x = kBorder; x < kBorder + 256; ++x) {
            const unsigned char* in = original.data() + (static_cast<size_t>(y) * area.Width() + x) * 4;
            for (int32_t c = 0; c < 4; ++c)
                p.data[c] = in[c] / 255.0;
            ShadeAndHighlightPixel(p, hl, shade, 1.0, Vector2<double>(0.0, 0.0), 0.0, light, 1.0);
            for (int32_t c = 0; c < 3; ++c)
                ASSERT_EQ(face.PixelAddress(x, y)[c], static_cast<int>(Clamp01(p.data[c]) * 255.0))
                    << "sample " << static_cast<int>(in[c]) << ", alpha " << static_cast<int>(in[3]) << ", channel "
                    << c;
            ASSERT_EQ(face.PixelAddress(x, y)[3], in[3]);
        }
}

/// Sweeps a face of random colours and alphas (some transparent, about
/// `opaquePercent` % opaque) through a mask whose edge is soft and whose
/// middle has a hole, at `width`, as the widest vectors allowed and one
/// sample at a time, and returns where the two differ first ("" when they
/// agree). The side image's rows are not a whole number of eight-pixel
/// groups.
template <typename T>
std::string SweepAgainstPlainSweep(int32_t taper, const Vector2<double>& vector, recursive_gaussian::VectorWidth width,
                                   bool alphaLast, int32_t opaquePercent)
{
    constexpr int32_t kMax = SampleTraits<T>::kMax;
    const Rect area(0, 0, 48, 40);
    Image<T> face(PixelFormat(ColorModelRGB, 3, true, 0, alphaLast ? 1 : 0), area);
    const int32_t first = face.format.FirstColorIndex();
    const int32_t alphaIndex = face.format.AlphaIndex();
    uint32_t seed = 5 + taper;
    for (int32_t y = area.top; y < area.bottom; ++y)
        for (int32_t x = area.left; x < area.right; ++x) {
            T* p = face.PixelAddress(x, y);
            seed = seed * 1664525u + 1013904223u;
            const int32_t alpha = (seed >> 8) % 5 == 0 ? 0
                                  : static_cast<int32_t>((seed >> 16) % 100) < opaquePercent
                                      ? kMax
                                      : static_cast<int32_t>((seed >> 12) % (kMax + 1));
            for (int32_t c = 0; c < 3; ++c) {
                seed = seed * 1664525u + 1013904223u;
                p[first + c] = static_cast<T>(alpha == 0 ? 0 : (seed >> 9) % (alpha + 1));
            }
            p[alphaIndex] = static_cast<T>(alpha);
        }
    SingleChannelImage<T> mask(Rect(2, 3, 46, 37));
    for (int32_t y = mask.Bounds().top; y < mask.Bounds().bottom; ++y)
        for (int32_t x = mask.Bounds().left; x < mask.Bounds().right; ++x) {
            const double d = std::hypot(x - 24.0, y - 20.0);
            const double v = d < 4.0 ? 0.0 : std::min(1.0, std::max(0.0, (19.0 - d) / 5.0));
            *mask.SampleAddress(x, y) = static_cast<T>(v * kMax);
        }
    const SideFaceCopies copies = SideFaceCopies::For(Rect(8, 8, 40, 32), taper, vector);
    DummyAbortTester never;
    ResolutionIndependence::DummyProgressUpdateSink sink;
    Image<T> plain(face.format, Rect(-3, -2, 51, 43));
    Image<T> lanes(face.format, plain.Bounds());
    recursive_gaussian::LimitVectorWidth(recursive_gaussian::VectorWidth::Baseline);
    RenderSideFaces(face, mask, copies, plain, never, sink);
    recursive_gaussian::LimitVectorWidth(width);
    RenderSideFaces(face, mask, copies, lanes, never, sink);
    recursive_gaussian::LimitVectorWidth(recursive_gaussian::VectorWidth::Avx512);
    for (int32_t y = plain.Bounds().top; y < plain.Bounds().bottom; ++y)
        for (int32_t x = plain.Bounds().left; x < plain.Bounds().right; ++x)
            for (int32_t c = 0; c < 4; ++c)
                if (plain.PixelAddress(x, y)[c] != lanes.PixelAddress(x, y)[c])
                    return "(" + std::to_string(x) + ", " + std::to_string(y) + ") sample " + std::to_string(c) + ": " +
                           std::to_string(plain.PixelAddress(x, y)[c]) + " one sample at a time, " +
                           std::to_string(lanes.PixelAddress(x, y)[c]) + " in lanes";
    return "";
}

// The sweep takes the four samples of a pixel in vector lanes where the
// processor allows, and at 8 bits with the widest vectors eight pixels at a
// time; the bits must be those of one sample at a time for either depth,
// shrinking and growing copies (strong shrinking spreads a group's samples
// wider than one load), moves along and across the axes, through soft mask
// edges and transparent face pixels, with the alpha after or before the
// colours, and with opaque face pixels that finish some pixels of a group
// after a few copies and others not (a half of a group left alone once
// none of its pixels is open, from early or late copies; where a copy's
// loads start is taken from all the pixels it reaches, opaque ones too, and
// a spread too wide for one load then falls to one pixel at a time with
// some of the group's pixels done).
TEST(ExtrudeKernelTest, TheSweepInVectorLanesKeepsThePlainSweepsBits)
{
    struct Case {
        int32_t taper;
        Vector2<double> vector;
        int32_t opaquePercent;
    } cases[] = {
        {0, Vector2<double>(9.0, -6.0), 0},     {10, Vector2<double>(12.5, 7.25), 0},
        {60, Vector2<double>(-4.0, 0.0), 0},    {100, Vector2<double>(0.0, 0.0), 0},
        {35, Vector2<double>(0.3, -14.6), 0},   {10, Vector2<double>(-11.0, 9.5), 40},
        {0, Vector2<double>(6.0, 13.0), 90},    {80, Vector2<double>(7.5, -3.0), 60},
        {20, Vector2<double>(-7.5, -10.0), 97}, {100, Vector2<double>(5.0, 12.0), 70},
        {100, Vector2<double>(-9.0, 2.5), 97},
    };
    for (const Case& c : cases)
        for (const auto width : {recursive_gaussian::VectorWidth::Avx2, recursive_gaussian::VectorWidth::Avx512})
            for (const bool alphaLast : {true, false}) {
                EXPECT_EQ(SweepAgainstPlainSweep<unsigned char>(c.taper, c.vector, width, alphaLast, c.opaquePercent),
                          "")
                    << "8 bits, taper " << c.taper << ", move " << c.vector.x << ", " << c.vector.y << ", alpha "
                    << (alphaLast ? "last" : "first") << ", opaque " << c.opaquePercent << " %";
                EXPECT_EQ(SweepAgainstPlainSweep<unsigned short>(c.taper, c.vector, width, alphaLast, c.opaquePercent),
                          "")
                    << "16 bits, taper " << c.taper << ", move " << c.vector.x << ", " << c.vector.y << ", alpha "
                    << (alphaLast ? "last" : "first") << ", opaque " << c.opaquePercent << " %";
            }
}

} // namespace
} // namespace didora::extrude
