// The Motion Trail filter: parameter declaration, the geometry text, legacy
// reading and upgrade, identity, the path and the render area, the weights
// and the fixed-point sampler with their worked values.

#include "effects/MotionTrail/MotionTrailFilter.h"
#include "effects/MotionTrail/MotionTrailPath.h"
#include "effects/MotionTrail/MotionTrailRenderStageTask.h"
#include "effects/MotionTrail/MotionTrailRowKernel.h"
#include "effects/MotionTrail/MotionTrailSampler.h"
#include "effects/MotionTrail/MotionTrailTrail.h"
#include "effects/testing/EffectTestHelpers.h"
#include "effects/testing/RenderTestSupport.h"
#include "image/core/FourCC.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <new>
#include <random>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

namespace didora::motiontrail {
namespace {

const auto MakeFilter = &effecttest::MakeDeclaredEffect<MotionTrailFilter>;
const auto Defaults = &effecttest::EffectDefaults<MotionTrailFilter>;

TEST(MotionTrailFilterTest, DeclaresFiveSavedParametersWithTheirDefaults)
{
    const boost::shared_ptr<MotionTrailFilter> filter = MakeFilter();
    const std::vector<effecttest::DeclarationCase> cases = {
        {FourCC("MTip"), kTypeString, QStringLiteral("60|20 1179869540|0.5|0"), "Motion Trail In Preview"},
        {FourCC("MTta"), kTypeInt, 61, "Taper"},
        {FourCC("MTco"), kTypeInt, 50, "Compress Sides"},
        {FourCC("MTop"), kTypeInt, 35, "Opacity"},
        {FourCC("MTma"), kTypeInt, 50, "Mask Selection"},
    };
    effecttest::ExpectDeclarationTable(Declarations(), FourCC("lmmT"), cases);
    EXPECT_EQ(MotionTrailFilter::kEffectCode, FourCC("lmmT"));
    EXPECT_EQ(filter->InternalName(), QStringLiteral("MotionTrail"));
    EXPECT_TRUE(filter->RequiresShape());
    EXPECT_FALSE(filter->PrefersShape());
    EXPECT_EQ(filter->NewLayerMode(0, Defaults()), 4);
}

MultiModeValue Size(int32_t mode, double v)
{
    MultiModeValue m;
    m.mode = mode;
    m.value = v;
    return m;
}

TEST(MotionTrailFilterTest, GeometryTexts)
{
    struct Case {
        const char* text;
        double direction;
        MultiModeValue length;
        double along;
        double across;
    };
    const MultiModeValue fallback = Size(kScalingModeAdaptive, 50);
    const Case cases[] = {
        {"", 0, fallback, 0.5, 0},
        {"45|10 1179870840", 0, fallback, 0.5, 0},
        {"45|10 1179870840|0.3", 0, fallback, 0.5, 0},
        {"30||0.5|0", 30, fallback, 0.5, 0},                                    // an empty length is not two words
        {"400|20 1179869540|3|-9", 400, Size(kScalingModeAdaptive, 20), 3, -9}, // not clamped
        {"12.5|7 1179870840|0.25|0.75|junk", 12.5, Size(kScalingModeFixed, 7), 0.25, 0.75},
        {"x|20 1179869540|nan|inf", 0, Size(kScalingModeAdaptive, 20), 0, 0},
    };
    for (const Case& c : cases) {
        const MotionTrailGeometry g = MotionTrailGeometry::FromString(QString::fromLatin1(c.text));
        EXPECT_EQ(g.direction, c.direction) << c.text;
        EXPECT_EQ(g.length, c.length) << c.text;
        EXPECT_EQ(g.middleAlong, c.along) << c.text;
        EXPECT_EQ(g.middleAcross, c.across) << c.text;
    }
    MotionTrailGeometry g;
    g.direction = -45.9;
    g.length = Size(kScalingModeFixed, 12.5);
    g.middleAlong = 0.125;
    g.middleAcross = -1.0 / 3.0;
    EXPECT_EQ(g.ToString(), QStringLiteral("-45|12.5 1179870840|0.125|-0.333333"));
    EXPECT_EQ(DefaultGeometry().ToString(), QStringLiteral("60|20 1179869540|0.5|0"));
}

TEST(MotionTrailFilterTest, LegacyKeysAreReadAndUpgradedWithoutRemovingThem)
{
    const boost::shared_ptr<MotionTrailFilter> filter = MakeFilter();
    struct Case {
        std::vector<std::pair<int32_t, QVariant>> old;
        const char* expected;
    };
    const Case cases[] = {
        {{{kLegacyDirection, 725.5}}, "360|50 1179869540|0|0"},
        {{{kLegacyDirection, 45.9},
          {kLegacyLength, QStringLiteral("10 1179870840")},
          {kLegacyMiddleAlong, 0.25},
          {kLegacyMiddleAcross, -3.0}},
         "45|10 1179870840|0.25|-2"},
    };
    for (const Case& c : cases) {
        ParameterMap map = NewParameterMap();
        for (const auto& kv : c.old)
            map[kv.first] = kv.second;
        filter->UpgradeParameters(map, QString());
        EXPECT_EQ(map.value(kGeometry).toString(), QString::fromLatin1(c.expected));
        for (const auto& kv : c.old)
            EXPECT_TRUE(map.contains(kv.first));
    }
    // The reader presets the four keys so that an old setting's values are taken.
    ParameterMap map = NewParameterMap();
    QString log;
    const QString xml =
        QStringLiteral("<setting><parameters><param keyid=\"%1\">30.5</param><param keyid=\"%2\">12 1179870840</param>"
                       "</parameters></setting>")
            .arg(kLegacyDirection)
            .arg(kLegacyLength);
    EXPECT_TRUE(filter->ReadSettingsXml(xml, QString(), map, log));
    EXPECT_EQ(map.value(kLegacyDirection).toDouble(), 30.5);
    EXPECT_EQ(map.value(kLegacyLength).toString(), QStringLiteral("12 1179870840"));
    EXPECT_EQ(map.value(kLegacyMiddleAlong).toDouble(), 0.0);
    EXPECT_TRUE(map.contains(kLegacyMiddleAcross));
}

Settings SettingsWith(const QString& geometry, int32_t taper, int32_t compress)
{
    ParameterMap map = Defaults();
    map[kGeometry] = geometry;
    map[kTaper] = taper;
    map[kCompressSides] = compress;
    return Settings::Read(map);
}

TEST(MotionTrailFilterTest, PathSamplesAndRenderArea)
{
    const Rect reference(0, 0, 400, 300);
    const Rect selection(100, 100, 200, 160);
    // Length 0, taper 0: one sample at the centre, area = selection + 10 + 70.
    {
        const MotionTrailPath path(SettingsWith(QStringLiteral("0|0 1179870840|0.5|0"), 0, 50), reference, selection,
                                   1.0);
        ASSERT_EQ(path.parameters.size(), 1u);
        EXPECT_EQ(path.positions[0].x, 149.5f);
        EXPECT_EQ(path.positions[0].y, 129.5f);
        EXPECT_EQ(path.RenderArea(selection), selection.Inflated(80));
    }
    // A straight trail 55 pixels long: ten samples at m = 0, 0.1, ... 0.9.
    {
        const MotionTrailPath path(SettingsWith(QStringLiteral("0|55 1179870840|0.5|0"), 0, 50), reference, selection,
                                   1.0);
        ASSERT_EQ(path.parameters.size(), 10u);
        for (size_t i = 0; i < 10; ++i)
            EXPECT_NEAR(path.parameters[i], 0.1 * i, 1e-5) << i;
        EXPECT_NEAR(path.positions[9].x, 149.5 + 49.5, 1e-3);
        // The area reaches the last copy (selection + 10 moved by 49.5) and 70 beyond.
        const Rect area = path.RenderArea(selection);
        EXPECT_EQ(area.right, 200 + 10 + 49 + 70);
        EXPECT_EQ(area.left, 100 - 80);
    }
    // Length 0 with taper and compress 0: samples spaced by the shrinking only.
    {
        const MotionTrailPath path(SettingsWith(QStringLiteral("0|0 1179870840|0.5|0"), 50, 0), reference, selection,
                                   1.0);
        EXPECT_TRUE(path.compress.identity);
        const float h = 0.5f * std::sqrt(100.0f * 100.0f + 60.0f * 60.0f);
        ASSERT_GE(path.parameters.size(), 2u);
        EXPECT_NEAR(path.parameters[1], 5.5f / (h * 0.5f), 1e-4);
        EXPECT_FLOAT_EQ(path.ScaleAt(0.5f), 0.75f); // linear
    }
    // Compress 100: the curve through (0.2, 0.5).
    {
        const MotionTrailPath path(SettingsWith(QStringLiteral("0|50 1179869540|0.5|0"), 100, 100), reference,
                                   selection, 1.0);
        EXPECT_FALSE(path.compress.identity);
        EXPECT_NEAR(path.compress.Apply(0.2f), 0.5f, 1e-5);
        EXPECT_NEAR(path.ScaleAt(0.2f), 0.5f, 1e-5);
    }
}

TEST(MotionTrailFilterTest, StoredValuesAreKeptToTheirRanges)
{
    // A negative taper would grow the copies and the path would never reach
    // its end; a huge length would give samples without bound.
    const Settings s = SettingsWith(QStringLiteral("0|1e9 1179870840|50|-50"), -400, 900);
    EXPECT_EQ(s.taper, 0);
    EXPECT_EQ(s.compressSides, 900); // read as stored: see below
    EXPECT_EQ(s.geometry.length.value, 5000.0);
    EXPECT_EQ(s.geometry.middleAlong, 2.0);
    EXPECT_EQ(s.geometry.middleAcross, -2.0);
    const MotionTrailPath path(s, Rect(0, 0, 100, 100), Rect(0, 0, 100, 100), 1.0);
    EXPECT_FALSE(path.truncated);
    EXPECT_LT(path.parameters.size(), 20000u);
    ParameterMap map = Defaults();
    map[kGeometry] = QStringLiteral("0|1e9 1179869540|0.5|0");
    map[kOpacity] = -7;
    const Settings t = Settings::Read(map);
    EXPECT_EQ(t.geometry.length.value, 100.0);
    EXPECT_EQ(t.opacity, -7);
}

TEST(MotionTrailFilterTest, CompressionAndOpacityBeyondThePanelAreReadAsStored)
{
    // Both bend curves whose values stay within 0..1 whatever is stored (far
    // beyond the panel a bend becomes a step): the path keeps its bounded
    // samples, the copies' scales stay between the taper's end and 1, and
    // the opacity curve within 0..1.
    const int32_t kMin = std::numeric_limits<int32_t>::min();
    const int32_t kMax = std::numeric_limits<int32_t>::max();
    for (const int32_t stored : {130, 166, 167, 400, kMax, -40, -167, -400, kMin}) {
        SCOPED_TRACE(stored);
        const Settings s = SettingsWith(QStringLiteral("0|50 1179869540|0.5|0"), 100, stored);
        EXPECT_EQ(s.compressSides, stored);
        const MotionTrailPath path(s, Rect(0, 0, 400, 300), Rect(100, 100, 200, 160), 1.0);
        EXPECT_FALSE(path.truncated);
        EXPECT_LT(path.parameters.size(), 20000u);
        for (const float m : path.parameters) {
            const float scale = path.ScaleAt(m);
            ASSERT_TRUE(scale >= 0.0f && scale <= 1.0f) << m;
        }
        ParameterMap map = Defaults();
        map[kOpacity] = stored;
        const Settings t = Settings::Read(map);
        EXPECT_EQ(t.opacity, stored);
        const BiasCurveFloat curve = TrailOpacityCurve(t.opacity);
        for (int i = 0; i <= 100; ++i) {
            const float y = curve.Apply(i / 100.0f);
            ASSERT_TRUE(y >= 0.0f && y <= 1.0f) << i;
        }
        const int32_t weight = TrailOpacity(t.opacity);
        EXPECT_TRUE(weight >= 0 && weight <= 32768);
    }
    // Beyond the panel the bend is drawn as stored, not as the panel's end.
    const MotionTrailPath at100(SettingsWith(QStringLiteral("0|50 1179869540|0.5|0"), 100, 100), Rect(0, 0, 400, 300),
                                Rect(100, 100, 200, 160), 1.0);
    const MotionTrailPath at150(SettingsWith(QStringLiteral("0|50 1179869540|0.5|0"), 100, 150), Rect(0, 0, 400, 300),
                                Rect(100, 100, 200, 160), 1.0);
    EXPECT_LT(at150.ScaleAt(0.1f) + 0.05f, at100.ScaleAt(0.1f));
}

TEST(MotionTrailFilterTest, TrailWeights)
{
    EXPECT_EQ(TrailOpacity(35), 23920); // trunc(0.73 x 32768)
    EXPECT_EQ(TrailOpacity(50), 32768);
    EXPECT_EQ(TrailOpacity(51), 32768);
    EXPECT_EQ(TrailOpacity(1), static_cast<int32_t>((0.02 * 0.9 + 0.1) * 32768));
    EXPECT_TRUE(TrailOpacityCurve(50).identity);
    EXPECT_FALSE(TrailOpacityCurve(35).identity);
    // Length 0: every sample is drawn at full strength.
    const Rect selection(0, 0, 40, 30);
    const Settings s = SettingsWith(QStringLiteral("0|0 1179870840|0.5|0"), 60, 0);
    const MotionTrailPath path(s, selection, selection, 1.0);
    const std::vector<TrailSample> samples = TrailSamples(path, s, selection, 0.0f);
    ASSERT_GE(samples.size(), 3u);
    for (const TrailSample& t : samples)
        EXPECT_EQ(t.f, 32768);
    // A longer trail: the first sample full, the strength falling after it.
    const Settings l = SettingsWith(QStringLiteral("0|30 1179870840|0.5|0"), 0, 0);
    const MotionTrailPath longer(l, selection, selection, 1.0);
    const std::vector<TrailSample> weighted = TrailSamples(longer, l, selection, 30.0f);
    ASSERT_GT(weighted.size(), 2u);
    EXPECT_EQ(weighted[0].f, 32768);
    EXPECT_LT(weighted[1].f, 32768);
    EXPECT_EQ(weighted[0].e, 0);
    EXPECT_EQ(weighted[0].level, 0);
}

TEST(MotionTrailFilterTest, LevelsChangeOnceAtEveryHalvingOfTheScale)
{
    const Rect selection(0, 0, 200, 200);
    const Settings s = SettingsWith(QStringLiteral("0|10 1179870840|0.5|0"), 100, 0);
    const MotionTrailPath path(s, selection, selection, 1.0);
    const std::vector<TrailSample> samples = TrailSamples(path, s, selection, 10.0f);
    int32_t level = 0;
    float reference = 1.0f;
    for (const TrailSample& t : samples) {
        if (t.level != level) {
            EXPECT_EQ(t.level, level + 1);
            EXPECT_LT(t.scale / reference, 0.5f);
            reference = t.scale;
            level = t.level;
            EXPECT_EQ(t.e, 0); // N = s at the change
        } else {
            EXPECT_EQ(t.e, static_cast<int32_t>(std::min(std::max(reference / t.scale - 1.0f, 0.0f), 1.0f) * 32768.0f));
        }
    }
    EXPECT_GE(level, 3);
}

TEST(MotionTrailFilterTest, BandsSkipOnlyPixelsWhoseAlphaIsFull)
{
    // A band's samples through DrawBand against every sample drawn over its
    // whole rows. The opaque picture fills most pixels to the full alpha, so
    // that most samples skip most of the band; the picture with faint alpha
    // and the soft selection leave blocks open between full ones.
    struct Case {
        const char* name;
        QString geometry;
        int32_t taper;
        bool faintAlpha;
        bool softSelection;
    };
    const Case cases[] = {
        {"opaque picture, default trail", QStringLiteral("60|20 1179869540|0.5|0"), 61, false, false},
        {"opaque picture, bent shrinking trail", QStringLiteral("200|40 1179869540|0.5|0.6"), 100, false, false},
        {"faint alpha in columns", QStringLiteral("30|60 1179869540|0.5|0"), 61, true, false},
        {"soft selection", QStringLiteral("120|30 1179869540|-0.5|0.3"), 40, false, true},
    };
    const Rect area(0, 0, 157, 93);
    for (const Case& c : cases) {
        ParameterMap map = Defaults();
        map[kGeometry] = c.geometry;
        map[kTaper] = c.taper;
        effecttest::ContextFixture<unsigned char, MotionTrailRenderStageTask<unsigned char>> fixture(map, area);
        for (int32_t y = area.top; y < area.bottom; ++y)
            for (int32_t x = area.left; x < area.right; ++x) {
                unsigned char* p = fixture.source->PixelAddress(x, y);
                p[0] = static_cast<unsigned char>(3 * x + y);
                p[1] = static_cast<unsigned char>(x * y);
                p[2] = static_cast<unsigned char>(200 - x);
                p[3] = c.faintAlpha && x % 60 < 6 ? static_cast<unsigned char>(x % 60 * 9) : 255;
            }
        const auto mask = MakeEllipseMask(area, 1, 12.0);
        SingleChannelImage<unsigned char> selection(area);
        for (int32_t y = area.top; y < area.bottom; ++y)
            for (int32_t x = area.left; x < area.right; ++x)
                *selection.PixelAddress(x, y) = *mask->SampleAddress(x, y, 0);
        if (c.softSelection)
            fixture.context.scaledMask = &selection;
        DummyAbortTester abort;
        ResolutionIndependence::DummyProgressUpdateSink progress;
        const TrailParallelFor serial = [](int count, const std::function<void(int)>& body) {
            for (int i = 0; i < count; ++i)
                body(i);
        };
        const auto trail = MakePreparedTrail<unsigned char>(Settings::Read(fixture.parameters), fixture.context, 1.0,
                                                            abort, progress, 1, serial);
        ASSERT_GT(trail->samples.size(), 10u) << c.name;
        const int32_t C = trail->colorChannels + 1;
        int64_t full = 0;
        // Bands of odd widths and heights, starting off the 16-pixel grid.
        for (const Rect& band :
             {Rect(3, 0, 157, 16), Rect(0, 16, 150, 33), Rect(21, 33, 38, 34), Rect(5, 40, 157, 93)}) {
            const size_t row = static_cast<size_t>(band.Width()) * C;
            std::vector<uint16_t> skipped(row * band.Height(), 0);
            std::vector<uint16_t> every(skipped.size(), 0);
            DrawBand(*trail, band, skipped.data());
            for (const TrailSample& sample : trail->samples) {
                const Rect d = Rect::Intersection(sample.draw, band);
                for (int32_t y = d.top; y < d.bottom; ++y)
                    DrawSampleRow(*trail, sample, y, d.left, d.right,
                                  every.data() + (y - band.top) * row + static_cast<size_t>(d.left - band.left) * C);
            }
            for (size_t i = 0; i < every.size(); ++i) {
                ASSERT_EQ(skipped[i], every[i]) << c.name << ", band " << band.left << "," << band.top << ", pixel "
                                                << i / C << " sample " << i % C;
                full += i % C == static_cast<size_t>(C - 1) && every[i] == 32768 ? 1 : 0;
            }
        }
        if (!c.faintAlpha && !c.softSelection)
            EXPECT_GT(full, area.Area() / 2) << c.name << ": the fixture must fill most pixels";
        else
            EXPECT_GT(full, 0) << c.name;
    }
}

TEST(MotionTrailSamplerTest, WorkedValues)
{
    Image<unsigned short> image(PixelFormat(ColorModelGray, 1, true, 0, 1), Rect(10, 20, 13, 22));
    const unsigned short v[2][3][2] = {{{100, 32768}, {301, 32768}, {1000, 0}}, {{5000, 32768}, {7000, 16}, {9, 1}}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            for (int c = 0; c < 2; ++c)
                image.PixelAddress(10 + x, 20 + y)[c] = v[y][x][c];
    unsigned short out[2];
    const int64_t one = 65536;
    SampleBilinearFixed(image, 11 * one, 20 * one, out); // a pixel centre: exact
    EXPECT_EQ(out[0], 301);
    EXPECT_EQ(out[1], 32768);
    SampleBilinearFixed(image, 10 * one + 32768, 20 * one, out); // half way: floor of the mean
    EXPECT_EQ(out[0], 200);
    // Between centres of a uniform area the truncated weights may lose one.
    Image<unsigned short> uniform(PixelFormat(ColorModelGray, 1, true, 0, 1), Rect(0, 0, 2, 2));
    uniform.Fill(32768);
    SampleBilinearFixed(uniform, 19661, 45875, out);
    EXPECT_EQ(out[0], 32767);
    SampleBilinearFixed(image, 3 * one, -9 * one, out); // left of and above: the first column and row
    EXPECT_EQ(out[0], 100);
    // Beyond: the last column and row, clamped 50 / 65536 short of the far
    // edges, so the weights add up to 65534.
    SampleBilinearFixed(image, 99 * one, 99 * one, out);
    EXPECT_EQ(out[0], (9u * 65534) >> 16);
    EXPECT_EQ(out[1], (1u * 65534) >> 16);
    // The last row between two columns: interpolated by fx alone.
    SampleBilinearFixed(image, 10 * one + 16384, 21 * one + 40000, out);
    EXPECT_EQ(out[0], (49152u * 5000 + 16384u * 7000) >> 16);
}

TEST(MotionTrailSamplerTest, CoordinatesBeyondThirtyTwoThousandPixels)
{
    // Rectangles far from the origin: right x 65536 does not fit 32 bits.
    Image<unsigned short> image(PixelFormat(ColorModelGray, 1, true, 0, 1), Rect(40000, 70000, 40003, 70001));
    const unsigned short values[3] = {1000, 3000, 9000};
    for (int x = 0; x < 3; ++x) {
        image.PixelAddress(40000 + x, 70000)[0] = values[x];
        image.PixelAddress(40000 + x, 70000)[1] = 32768;
    }
    unsigned short out[2];
    SampleBilinearFixed(image, int64_t{40001} * 65536 + 32768, int64_t{70000} * 65536, out);
    EXPECT_EQ(out[0], 6000);
    SampleBilinearFixed(image, int64_t{50000} * 65536, int64_t{70000} * 65536, out);
    EXPECT_EQ(out[0], 9000);
    SampleBilinearFixed(image, 0, 0, out);
    EXPECT_EQ(out[0], 1000);
}

/// `count` words that end where an unreadable page begins, so that a read
/// past the last of them faults.
class WordsBeforeAGuardPage {
public:
    explicit WordsBeforeAGuardPage(size_t count)
    {
        const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        m_bytes = (count * sizeof(uint16_t) + page - 1) / page * page + page;
        void* mapping = mmap(nullptr, m_bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapping == MAP_FAILED)
            throw std::bad_alloc();
        m_mapping = static_cast<char*>(mapping);
        mprotect(m_mapping + m_bytes - page, page, PROT_NONE);
        m_words = reinterpret_cast<uint16_t*>(m_mapping + m_bytes - page) - count;
    }
    ~WordsBeforeAGuardPage() { munmap(m_mapping, m_bytes); }
    WordsBeforeAGuardPage(const WordsBeforeAGuardPage&) = delete;
    WordsBeforeAGuardPage& operator=(const WordsBeforeAGuardPage&) = delete;

    uint16_t* data() const { return m_words; }

private:
    char* m_mapping = nullptr;
    size_t m_bytes = 0;
    uint16_t* m_words = nullptr;
};

TEST(MotionTrailRowKernelTest, PixelGroupsDrawTheBitsOfOnePixelRuns)
{
    // The kernels that draw several pixels at a time against the one-pixel
    // 256-bit kernel: the 512-bit one (eight pixels in 16-bit lanes, or four
    // in 32-bit ones for steep steps) and the 256-bit one in 16-bit lanes
    // (four pixels). Premultiplied rows holding 0 and 32768; whole columns
    // (fx = 0), flat rows (fy = 0), both ends of the level mix and of the
    // strength, runs of every length up to 40 from starts of every fraction,
    // and reads that end at the last column of the last row, which ends
    // where memory stops being readable (as the accumulation row does).
    using DrawRun = void (*)(const LevelRun&, const LevelRun&, bool, int32_t, int32_t, int32_t, uint16_t*);
    struct Kernel {
        const char* name;
        bool available;
        DrawRun draw;
    };
    const Kernel kernels[] = {
        {"512-bit", RowKernelHasAvx512(), DrawRunRgbaAvx512},
        {"256-bit in 16-bit lanes", RowKernelHasAvx2(), DrawRunRgbaAvx2Words},
    };
    if (!RowKernelHasAvx2())
        GTEST_SKIP() << "the processor has no 256-bit kernel";
    struct Case {
        const char* name;
        uint32_t fyA, fyB;     ///< 65536: drawn at random
        int32_t u0;            ///< -1: each start of `starts` in turn
        int32_t duLow, duHigh; ///< the step, drawn at random between them
        bool withB;
        int32_t e, f; ///< -1: drawn at random
    };
    const Case cases[] = {
        {"flat rows, whole columns", 0, 0, 0, 65536, 65536, true, -1, -1},
        {"flat rows, half steps", 0, 0, -1, 32768, 32768, true, -1, -1},
        {"whole columns between rows", 65536, 65536, 3 * 65536, 65536, 65536, true, -1, -1},
        {"level A alone, full strength", 65536, 0, -1, 76543, 76543, false, 0, 32768},
        {"level A alone between rows", 65536, 65536, -1, 0, 131072, false, 0, -1},
        {"level B weighs fully", 65536, 65536, -1, 91234, 91234, true, 32768, -1},
        {"level B barely", 1, 65535, -1, 65537, 65537, true, 1, -1},
        {"level B weighs nothing", 65536, 0, -1, 40000, 40000, true, 0, -1},
        {"halfway, half strength", 0, 65536, -1, 65535, 65535, true, 16384, 16384},
        {"steps below a column", 65536, 65536, -1, 1, 65535, true, -1, -1},
        {"one column", 65536, 65536, -1, 65536, 65536, true, -1, -1},
        {"two columns", 65536, 0, -1, 131072, 131072, true, -1, -1},
        {"steeper: 512-bit in 32-bit lanes", 65536, 65536, -1, 131073, 4 * 65536, true, -1, -1},
        {"standing still", 40000, 20000, -1, 0, 0, true, -1, 32768},
        {"random", 65536, 65536, -1, 0, 131072, true, -1, -1},
    };
    // Columns and fractions of the first read: at the first column, further
    // in, at both ends of a column and between.
    const int32_t starts[] = {0, 1, 32767, 32768, 65535, 65536 + 12345, 2 * 65536 + 54321, 5 * 65536};
    std::mt19937 random(7);
    const auto draw = [&](uint32_t low, uint32_t high) {
        return std::uniform_int_distribution<uint32_t>(low, high)(random);
    };
    // A premultiplied pixel: colours up to alpha, both ends common.
    const auto pixel = [&](uint16_t* p) {
        const uint32_t kind = draw(0, 5);
        const uint32_t a = kind == 0 ? 0 : kind == 1 ? 32768 : draw(0, 32768);
        for (int c = 0; c < 3; ++c)
            p[c] = static_cast<uint16_t>(kind == 2 ? a : draw(0, a));
        p[3] = static_cast<uint16_t>(a);
    };
    for (const Kernel& kernel : kernels) {
        if (!kernel.available)
            continue;
        for (const Case& c : cases) {
            for (int32_t count = 1; count <= 40; ++count) {
                for (const int32_t start : starts) {
                    const int32_t du = static_cast<int32_t>(draw(c.duLow, c.duHigh));
                    const int32_t u0 = c.u0 >= 0 ? c.u0 : start;
                    // Rows just wide enough: the run's last read is the last column.
                    const int32_t width = static_cast<int32_t>((int64_t{u0} + int64_t{count - 1} * du) >> 16) + 2;
                    const size_t levelWords = static_cast<size_t>(width) * 8;
                    WordsBeforeAGuardPage levelA(levelWords), levelB(levelWords);
                    for (size_t i = 0; i < levelWords; i += 4) {
                        pixel(levelA.data() + i);
                        pixel(levelB.data() + i);
                    }
                    const auto run = [&](const WordsBeforeAGuardPage& level, uint32_t fy) {
                        return LevelRun{level.data(), level.data() + 4 * width, fy == 65536 ? draw(0, 65535) : fy, u0,
                                        du};
                    };
                    const LevelRun a = run(levelA, c.fyA);
                    const LevelRun b = run(levelB, c.fyB);
                    const int32_t e = c.e >= 0 ? c.e : static_cast<int32_t>(draw(0, 32768));
                    const int32_t f = c.f >= 0 ? c.f : static_cast<int32_t>(draw(66, 32768));
                    std::vector<uint16_t> one(static_cast<size_t>(count) * 4);
                    for (size_t i = 0; i < one.size(); i += 4)
                        pixel(&one[i]);
                    WordsBeforeAGuardPage grouped(one.size());
                    std::copy(one.begin(), one.end(), grouped.data());
                    DrawRunRgbaAvx2(a, b, c.withB, e, f, count, one.data());
                    kernel.draw(a, b, c.withB, e, f, count, grouped.data());
                    ASSERT_EQ(std::vector<uint16_t>(grouped.data(), grouped.data() + one.size()), one)
                        << kernel.name << ", " << c.name << ": count " << count << ", u0 " << u0 << ", du " << du
                        << ", fy " << a.fy << "/" << b.fy << ", e " << e << ", f " << f;
                }
            }
        }
    }
}

} // namespace
} // namespace didora::motiontrail
