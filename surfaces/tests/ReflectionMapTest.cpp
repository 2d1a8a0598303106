// Reflection maps: finding a map by name (and refusing names that leave the
// maps folders), decoding, colour handling, mirroring, projection, blur,
// pyramid and the renderer that looks reflections up.

#include "surfaces/PreparedReflectionMap.h"
#include "surfaces/ReflectionMapCache.h"
#include "surfaces/ReflectionMapFiles.h"
#include "surfaces/ReflectionMapImageFile.h"
#include "surfaces/ReflectionMapJpeg.h"
#include "surfaces/ReflectionMapRenderer.h"

#include "effects/framework/core/RenderException.h"
#include "surfaces/tests/SurfaceTestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <tiffio.h>

#include <array>
#include <cmath>
#include <utility>
#include <vector>

namespace didora {
namespace {

using namespace testing_support;

// The third argument asks for alpha. A map prepared for this format still has none when its
// picture has none, as the fallback shows.
const PixelFormat kRgba(ColorModelRGB, 3, true);

/// A 640 x 480-style test picture: a colour ramp with a bright centre.
std::vector<uint8_t> RampRgb(int32_t w, int32_t h)
{
    std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            uint8_t* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
            // Integer arithmetic keeps red and green between 40 and 239: the last of 640 columns
            // gets 40 + 200 * 639 / 640 = 239. No sample is 0, so a loaded ramp cannot be taken
            // for the black fallback.
            p[0] = static_cast<uint8_t>(40 + 200 * x / w);
            p[1] = static_cast<uint8_t>(40 + 200 * y / h);
            p[2] = 120;
        }
    return rgb;
}

// Succeeds only if the file opens and takes every byte. An empty vector is valid and leaves an
// empty file.
bool WriteBytes(const QString& path, const std::vector<uint8_t>& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) &&
           f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size())) ==
               static_cast<qint64>(bytes.size());
}

// JPEG coding is lossy, so tests that use these files compare sizes, formats and relations between
// levels, not exact ramp colours.
bool WriteJpeg(const QString& path, int32_t w, int32_t h)
{
    const std::vector<uint8_t> rgb = RampRgb(w, h);
    return WriteBytes(path, ReflectionMapJpeg::EncodeRgb(rgb.data(), w, h, 90));
}

// Adds up all samples, alpha included. They are unsigned, so a sum of 0 proves that each one is 0,
// which is how the tests recognise the black fallback. The loops start at the image's own bounds
// because extended maps begin at negative coordinates.
int64_t SumOfSamples(const Image<unsigned char>& image)
{
    int64_t sum = 0;
    const Rect b = image.Bounds();
    for (int32_t y = b.top; y < b.bottom; ++y)
        for (int32_t x = b.left; x < b.right; ++x)
            for (int32_t i = 0; i < image.format.samplesPerPixel; ++i)
                sum += image.PixelAddress(x, y)[i];
    return sum;
}

// Source 1 asks for a map; tests that want none set it back to 0. The name goes in through SetName
// so that the base name is filled too, which matters where whole values are compared.
ReflectionMapSpec Spec(const QString& name, bool factory = true, double strength = 50.0, double blur = 0.0)
{
    ReflectionMapSpec s;
    s.source = 1;
    s.factory = factory;
    s.strength = strength;
    s.blur = blur;
    s.SetName(name);
    return s;
}

/// A private factory and user data tree: XDG_DATA_DIRS and XDG_DATA_HOME point
/// into a temporary folder for the duration of a test.
class ReflectionMapFolders : public ::testing::Test {
protected:
    // Saves the two variables, redirects them and creates the folders the lookups will search. A
    // fatal failure in here keeps the test body from running.
    void SetUp() override
    {
        ASSERT_TRUE(m_temp.isValid());
        // Both values must be read before the qputenv calls below, since TearDown can put back
        // only what is kept here.
        m_savedDirs = qgetenv("XDG_DATA_DIRS");
        m_savedHome = qgetenv("XDG_DATA_HOME");
        const QString root = m_temp.path();
        qputenv("XDG_DATA_DIRS", QFile::encodeName(root + QStringLiteral("/share")));
        qputenv("XDG_DATA_HOME", QFile::encodeName(root + QStringLiteral("/home")));
        factoryMaps = root + QStringLiteral("/share/Dodedida/Didora 7/ReflectionMaps");
        userMaps = root + QStringLiteral("/home/Dodedida/Didora 7/ReflectionMaps");
        outside = root + QStringLiteral("/elsewhere");
        ASSERT_TRUE(QDir().mkpath(factoryMaps));
        ASSERT_TRUE(QDir().mkpath(userMaps));
        ASSERT_TRUE(QDir().mkpath(outside));
    }
    // A variable that was unset before comes back as an empty one, which the XDG base directory
    // rules treat the same way.
    void TearDown() override
    {
        qputenv("XDG_DATA_DIRS", m_savedDirs);
        qputenv("XDG_DATA_HOME", m_savedHome);
    }

    // Starts from an empty PreparedReflectionMap on each call, so nothing from an earlier
    // preparation can be reused. Tests about reuse keep their own map and call
    // PrepareReflectionMap directly.
    PreparedReflectionMap Prepare(const ReflectionMapSpec& spec, const PixelFormat& format = kRgba,
                                  bool extended = true)
    {
        PreparedReflectionMap map;
        DummyAbortTester never;
        PrepareReflectionMap(map, spec, format, extended, never, nullptr);
        return map;
    }

    // Full paths, filled in by SetUp. The folder in outside lies under neither of the two data
    // roots set there, so no map name may reach it.
    QString factoryMaps;
    QString userMaps;
    QString outside;

private:
    // Removes the whole tree when the fixture object is destroyed, which happens after TearDown.
    // Each test gets a fixture of its own, so files from one test are not seen by the next.
    QTemporaryDir m_temp;
    QByteArray m_savedDirs;
    QByteArray m_savedHome;
};

TEST_F(ReflectionMapFolders, MissingMapGivesTheBlackFallback)
{
    const PreparedReflectionMap map = Prepare(Spec(QStringLiteral("No Such Map.jpg")));
    // The extended fallback is 142 + 42 = 184 pixels on a side, and floor(log2 184) - 1 = 6. The
    // list has one entry more than levelCount because entry 0 is the full-size image.
    ASSERT_EQ(map.levelCount, 6);
    ASSERT_EQ(map.levels.size(), 7u);
    EXPECT_EQ(map.levels[0]->Bounds(), Rect(-42, -42, 142, 142)); // 100 x 100 extended by D = 142
    EXPECT_EQ(map.levels[0]->format.colorChannels, 3);
    EXPECT_FALSE(map.levels[0]->format.hasAlpha);
    for (const ReflectionMapImagePtr& level : map.levels)
        EXPECT_EQ(SumOfSamples(*level), 0);

    // Rendering from it over a steep, bumpy field samples only levels that
    // have pixels and reflects black.
    const Rect area(0, 0, 24, 24);
    // Heights run from 0 to 22 * 40 = 880. A step of one in x adds 14 modulo 23, so neighbours
    // differ by 560 up or 360 down and there is no flat spot along a row.
    SingleChannelImage<float> bumps(area);
    for (int32_t y = 0; y < 24; ++y)
        for (int32_t x = 0; x < 24; ++x)
            *bumps.SampleAddress(x, y) = static_cast<float>((x * 37 + y * 91) % 23) * 40.0f;
    const ReflectionMapRenderer<float> renderer(1.0f, map, kRgba, area, area, 900.0f, bumps, 0.0f);
    for (int32_t y = 0; y < 24; ++y)
        for (int32_t x = 0; x < 24; ++x) {
            Pixel<float> target(kRgba);
            // Starts at mid grey and opaque, so a renderer that left the target alone would fail
            // the check for black.
            target.SetColorSamples(0.5f);
            *target.AlphaSample() = 1.0f;
            renderer.ShadeFromHeights(target, x, y, 1.0f);
            ASSERT_NEAR(target.data[0], 0.0f, 1e-6f);
        }
}

TEST_F(ReflectionMapFolders, MapOf640By480PreparesToItsPyramid)
{
    ASSERT_TRUE(WriteJpeg(factoryMaps + QStringLiteral("/Test - Ramp.jpg"), 640, 480));
    // D is the picture's diagonal, here 800, so level 0 starts at 640 - 800 = -160 and 480 - 800 =
    // -320. The shorter side of the result, 960, decides the number of levels.
    const PreparedReflectionMap map = Prepare(Spec(QStringLiteral("Test - Ramp.jpg")));
    ASSERT_EQ(map.levelCount, 8); // floor(log2 960) - 1
    ASSERT_EQ(map.levels.size(), 9u);
    EXPECT_EQ(map.levels[0]->Bounds(), Rect(-160, -320, 800, 800)); // 960 x 1120, D = 800
    EXPECT_EQ(map.levels[0]->format.colorModel, ColorModelRGB);
    EXPECT_GT(SumOfSamples(*map.levels[0]), 0);

    // Each level halves the last: ceiling and floor halves, odd sides trimmed,
    // samples the mean of their 2 x 2 block.
    for (size_t k = 1; k < map.levels.size(); ++k) {
        const Image<unsigned char>& prev = *map.levels[k - 1];
        const Image<unsigned char>& level = *map.levels[k];
        const Rect p = prev.Bounds(), r = level.Bounds();
        // Rounding up keeps the doubled edge inside the previous level: 5 becomes 3 and -5 becomes
        // -2, which double to 6 and -4. Integer division would turn 5 into 2, and column 4 lies
        // outside. Dividing by 2.0 is what lets std::ceil see the half.
        EXPECT_EQ(r.left, static_cast<int32_t>(std::ceil(p.left / 2.0)));
        EXPECT_EQ(r.top, static_cast<int32_t>(std::ceil(p.top / 2.0)));
        EXPECT_EQ(r.Width() % 2, 0);
        EXPECT_EQ(r.Height() % 2, 0);
        // The right edge is exclusive, so the last block covers columns 2 * right - 2 and 2 *
        // right - 1, both still inside the previous level.
        EXPECT_LE(2 * r.right, p.right);
        const int32_t x = r.left + r.Width() / 3, y = r.top + r.Height() / 2;
        for (int32_t i = 0; i < 3; ++i) {
            // The mean is cut, not rounded: samples 10, 10, 10 and 13 add up to 43, and 43 >> 2 is
            // 10. The sum is taken as int because four bytes can reach 1020.
            const int sum = prev.PixelAddress(2 * x, 2 * y)[i] + prev.PixelAddress(2 * x + 1, 2 * y)[i] +
                            prev.PixelAddress(2 * x, 2 * y + 1)[i] + prev.PixelAddress(2 * x + 1, 2 * y + 1)[i];
            EXPECT_EQ(level.PixelAddress(x, y)[i], sum >> 2) << "level " << k;
        }
    }
    EXPECT_EQ(map.levels[1]->Bounds(), Rect(-80, -160, 400, 400));

    // Without the mirror extension the map keeps its own size.
    const PreparedReflectionMap plain = Prepare(Spec(QStringLiteral("Test - Ramp.jpg")), kRgba, false);
    EXPECT_EQ(plain.levels[0]->Bounds(), Rect(0, 0, 640, 480));
    // The shorter side is now 480, and floor(log2 480) - 1 = 7.
    EXPECT_EQ(plain.levelCount, 7);
}

TEST_F(ReflectionMapFolders, PreparationIsReusedUntilSomethingChanges)
{
    ASSERT_TRUE(WriteJpeg(factoryMaps + QStringLiteral("/Small.jpg"), 64, 48));
    PreparedReflectionMap map;
    DummyAbortTester never;
    const ReflectionMapSpec spec = Spec(QStringLiteral("Small.jpg"));
    PrepareReflectionMap(map, spec, kRgba, true, never, nullptr);
    // Held here, a level replaced by a new one cannot share its address.
    const ReflectionMapImagePtr first = map.levels[0];

    PrepareReflectionMap(map, spec, kRgba, true, never, nullptr);
    // Compares pointers, not pixels: equal pictures in new images would mean that the work was
    // done again.
    EXPECT_EQ(map.levels[0], first);

    // A new strength alone, with the same file, must replace the levels.
    ReflectionMapSpec stronger = spec;
    stronger.strength = 75.0;
    PrepareReflectionMap(map, stronger, kRgba, true, never, nullptr);
    EXPECT_NE(map.levels[0], first);
    const ReflectionMapImagePtr second = map.levels[0];

    // The value stays the same and only the target format changes, so the format has to be part of
    // the reuse check as well.
    PrepareReflectionMap(map, stronger, PixelFormat(ColorModelGray, 1, false), true, never, nullptr);
    EXPECT_NE(map.levels[0], second);
    EXPECT_EQ(map.levels[0]->format.colorChannels, 1);

    // Source 0 must clear a map that is already filled; levels left behind would still be drawn.
    ReflectionMapSpec none = spec;
    none.source = 0;
    PrepareReflectionMap(map, none, kRgba, true, never, nullptr);
    EXPECT_EQ(map.levelCount, 0);
    EXPECT_TRUE(map.levels.empty());
}

TEST_F(ReflectionMapFolders, CacheHandsOutSnapshotsThatNeverChange)
{
    ASSERT_TRUE(WriteJpeg(factoryMaps + QStringLiteral("/Small.jpg"), 64, 48));
    ASSERT_TRUE(WriteJpeg(factoryMaps + QStringLiteral("/Other.jpg"), 48, 64));
    ReflectionMapCache cache;
    DummyAbortTester never;
    // Before the first Acquire the cache holds nothing, and Held gives a null pointer.
    EXPECT_FALSE(cache.Held());
    const ReflectionMapSpec small = Spec(QStringLiteral("Small.jpg"));
    const ReflectionMapCache::MapPtr first = cache.Acquire(small, kRgba, true, never, nullptr);
    ASSERT_TRUE(first);
    ASSERT_GE(first->levelCount, 1);
    // These pointers and the sum below are compared again after other maps have been acquired. The
    // pointers reveal a level that was swapped, the sum reveals pixels rewritten in place.
    const std::vector<ReflectionMapImagePtr> levels = first->levels;
    const int64_t sum = SumOfSamples(*levels[0]);

    // The same value, format and flag: the same snapshot, nothing loaded.
    EXPECT_EQ(cache.Acquire(small, kRgba, true, never, nullptr), first);

    // No map: an empty map, and the held one stays for later renders.
    ReflectionMapSpec none = small;
    none.source = 0;
    const ReflectionMapCache::MapPtr empty = cache.Acquire(none, kRgba, true, never, nullptr);
    EXPECT_EQ(empty->levelCount, 0);
    EXPECT_TRUE(empty->levels.empty());
    EXPECT_EQ(cache.Held(), first);

    // Another map or format: a new snapshot; the old one, still held by a
    // reader, is untouched.
    const ReflectionMapCache::MapPtr other =
        cache.Acquire(Spec(QStringLiteral("Other.jpg")), kRgba, true, never, nullptr);
    EXPECT_NE(other, first);
    EXPECT_EQ(cache.Held(), other);
    // Only the format differs from the request before, and that is enough for a new snapshot.
    const ReflectionMapCache::MapPtr grey =
        cache.Acquire(Spec(QStringLiteral("Other.jpg")), PixelFormat(ColorModelGray, 1, false), true, never, nullptr);
    EXPECT_NE(grey, other);
    EXPECT_EQ(first->levels, levels);
    EXPECT_EQ(SumOfSamples(*first->levels[0]), sum);
    // A snapshot carries the value it was built from, and that must not follow later requests
    // either.
    EXPECT_EQ(first->builtSpec, small);

    // A cancelled preparation leaves the held map as it was.
    testing_support::CountdownAbortTester cancelled(0);
    // The cache holds the grey map by now, so the request for the small one needs a real
    // preparation and gets as far as the abort tester. A request for the held map could be
    // answered without any work.
    EXPECT_THROW(cache.Acquire(small, kRgba, true, cancelled, nullptr), RenderAbortException);
    EXPECT_EQ(cache.Held(), grey);
}

// Puts real pictures inside and outside the maps folders, then asks for them by plain, relative,
// absolute and linked names. Each name is checked twice, once through the lookup alone and once
// through a full preparation, where a refusal must end in the fallback.
TEST_F(ReflectionMapFolders, NamesResolveOnlyInsideTheMapsFolders)
{
    ASSERT_TRUE(WriteJpeg(factoryMaps + QStringLiteral("/Good.jpg"), 32, 24));
    ASSERT_TRUE(WriteJpeg(userMaps + QStringLiteral("/Mine.jpg"), 32, 24));
    ASSERT_TRUE(WriteJpeg(outside + QStringLiteral("/Secret.jpg"), 32, 24));
    // Lands one folder above the factory maps, where the name ../Above.jpg would lead.
    ASSERT_TRUE(WriteJpeg(factoryMaps + QStringLiteral("/../Above.jpg"), 32, 24));
    // The first path is the target and the second the link. Both links made here lie in the
    // factory folder and differ only in where they lead, so the lookup has to judge the resolved
    // path, not the name.
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("/Secret.jpg"), factoryMaps + QStringLiteral("/Escape.jpg")));
    ASSERT_TRUE(QFile::link(factoryMaps + QStringLiteral("/Good.jpg"), factoryMaps + QStringLiteral("/Alias.jpg")));
    ASSERT_TRUE(QDir().mkpath(factoryMaps + QStringLiteral("/Folder.jpg")));

    // The factory flag chooses the folder for a plain name. The name ../Above.jpg, the link
    // Escape.jpg and the absolute path to Secret.jpg all lead to readable pictures, so they are
    // refused for where those lie and not because a file is missing.
    struct Case {
        QString name;
        bool factory;
        bool found;
    } cases[] = {
        {QStringLiteral("Good.jpg"), true, true},
        {QStringLiteral("Mine.jpg"), false, true},
        {QStringLiteral("Alias.jpg"), true, true},             // a link that stays inside
        {userMaps + QStringLiteral("/Mine.jpg"), true, true},  // absolute, inside the user maps
        {QStringLiteral("Mine.jpg"), true, false},             // wrong kind
        {QStringLiteral("../Above.jpg"), true, false},
        {QStringLiteral("../../../elsewhere/Secret.jpg"), true, false},
        {outside + QStringLiteral("/Secret.jpg"), true, false}, // absolute, outside
        {QStringLiteral("Escape.jpg"), true, false},            // a link that leaves
        {QStringLiteral("Folder.jpg"), true, false},            // not a regular file
        {QStringLiteral(""), true, false},
        {QStringLiteral("Good.jpg") + QChar(0) + QStringLiteral("x"), true, false},
    };
    // The last name has a null character after Good.jpg. Cut at that character it would name an
    // existing map, so it must be refused as a whole.
    for (const Case& c : cases) {
        const ReflectionMapSpec spec = Spec(c.name, c.factory);
        EXPECT_EQ(!ResolveReflectionMapFile(spec).isEmpty(), c.found) << c.name.toStdString();
        const PreparedReflectionMap map = Prepare(spec);
        // A 32 x 24 picture has a diagonal of 40, so it extends to 48 x 56, and floor(log2 48) - 1
        // = 4. The fallback has 6 levels, so the count alone tells which picture was prepared.
        ASSERT_EQ(map.levelCount, c.found ? 4 : 6) << c.name.toStdString();
        EXPECT_EQ(SumOfSamples(*map.levels[0]) > 0, c.found) << c.name.toStdString();
    }
}

TEST_F(ReflectionMapFolders, WithoutAFactoryFolderNothingIsFound)
{
    ASSERT_TRUE(WriteJpeg(factoryMaps + QStringLiteral("/Good.jpg"), 32, 24));
    // Replaces the fixture's setting after the picture is written: the file exists, but no listed
    // data folder leads to it. TearDown still restores the value saved by SetUp.
    qputenv("XDG_DATA_DIRS", QFile::encodeName(outside));
    EXPECT_TRUE(FactoryProductFolder().isEmpty());
    EXPECT_TRUE(ReflectionMapFolderPath(true).isEmpty());
    EXPECT_TRUE(ResolveReflectionMapFile(Spec(QStringLiteral("Good.jpg"))).isEmpty());
    EXPECT_EQ(Prepare(Spec(QStringLiteral("Good.jpg"))).levels[0]->Bounds(), Rect(-42, -42, 142, 142));
}

// Each file is damaged in its own way and checked at two depths: the decoder must report the
// failure, and the preparation must turn it into the black fallback without passing an error on.
TEST_F(ReflectionMapFolders, UnreadableFilesGiveTheFallback)
{
    // Not a JPEG at all.
    ASSERT_TRUE(WriteBytes(factoryMaps + QStringLiteral("/Noise.jpg"), std::vector<uint8_t>(3000, 0x5a)));
    // A valid JPEG whose frame header claims 5000 x 5000 pixels.
    const std::vector<uint8_t> rgb = RampRgb(16, 16);
    std::vector<uint8_t> huge = ReflectionMapJpeg::EncodeRgb(rgb.data(), 16, 16, 90);
    bool patched = false;
    // Searches for the baseline frame header, marker ff c0. Two length bytes and one precision
    // byte follow it, then height and width with the high byte first, which puts them at offsets 5
    // to 8; 0x1388 is 5000. The loop bound keeps offset 8 inside the buffer.
    for (size_t i = 0; i + 8 < huge.size(); ++i) {
        if (huge[i] == 0xff && huge[i + 1] == 0xc0) {
            huge[i + 5] = 0x13, huge[i + 6] = 0x88, huge[i + 7] = 0x13, huge[i + 8] = 0x88;
            patched = true;
            break;
        }
    }
    // If the marker was not found, the file would be an ordinary readable JPEG and the check below
    // would test nothing.
    ASSERT_TRUE(patched);
    ASSERT_TRUE(WriteBytes(factoryMaps + QStringLiteral("/Huge.jpg"), huge));
    // A truncated JPEG.
    std::vector<uint8_t> cut = ReflectionMapJpeg::EncodeRgb(rgb.data(), 16, 16, 90);
    // A quantisation table alone takes 64 bytes, so a JPEG cut to 40 bytes ends before any picture
    // data.
    cut.resize(40);
    ASSERT_TRUE(WriteBytes(factoryMaps + QStringLiteral("/Cut.jpg"), cut));
    ASSERT_TRUE(WriteBytes(factoryMaps + QStringLiteral("/Empty.jpg"), {}));

    for (const char* name : {"Noise.jpg", "Huge.jpg", "Cut.jpg", "Empty.jpg"}) {
        KWResult result;
        // Failure shows in two ways that must agree, a null image and the Failed code in the
        // result.
        EXPECT_FALSE(DecodeReflectionMapImage(factoryMaps + QLatin1Char('/') + QLatin1String(name), result)) << name;
        EXPECT_EQ(result.Code(), KWResult::Failed) << name;
        const PreparedReflectionMap map = Prepare(Spec(QLatin1String(name)));
        EXPECT_EQ(map.levels[0]->Bounds(), Rect(-42, -42, 142, 142)) << name;
        EXPECT_EQ(SumOfSamples(*map.levels[0]), 0) << name;
    }
}

/// Writes an RGB (or RGBA) TIFF of the ramp with libtiff.
bool WriteTiffMap(const QString& path, int32_t w, int32_t h, bool alpha)
{
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!tif)
        return false;
    const uint16_t samples = alpha ? 4 : 3;
    // TIFFSetField takes variable arguments, so the casts give each value the type its tag
    // expects. Size, sample layout and compression must be set before the first scanline is
    // written.
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(w));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(h));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    if (alpha) {
        // Declares the fourth sample as unassociated alpha: the colours in the file are stored as
        // they are, not multiplied by alpha.
        const uint16_t extra[1] = {EXTRASAMPLE_UNASSALPHA};
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra);
    }
    const std::vector<uint8_t> rgb = RampRgb(w, h);
    std::vector<uint8_t> row(static_cast<size_t>(w) * samples);
    bool ok = true;
    // Stops at the first line that fails but still reaches TIFFClose, which finishes the file and
    // frees the handle.
    for (int32_t y = 0; y < h && ok; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            for (int i = 0; i < 3; ++i)
                row[x * samples + i] = rgb[(static_cast<size_t>(y) * w + x) * 3 + i];
            // Alpha climbs from 0 in the first column to 255 in the last. The division by w - 1
            // needs a width of at least 2.
            if (alpha)
                row[x * samples + 3] = static_cast<uint8_t>(x * 255 / (w - 1));
        }
        ok = TIFFWriteScanline(tif, row.data(), static_cast<uint32_t>(y), 0) == 1;
    }
    TIFFClose(tif);
    return ok;
}

/// The ramp as a QImage of the given format.
QImage RampImage(int32_t w, int32_t h, QImage::Format format)
{
    // Painted with the same alpha ramp as the TIFF writer uses and converted at the end. Going to
    // RGB32 drops the alpha but keeps the colours, even where alpha was 0, and the exact
    // comparisons of the opaque files rely on that.
    const std::vector<uint8_t> rgb = RampRgb(w, h);
    QImage image(w, h, QImage::Format_ARGB32);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const uint8_t* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
            image.setPixel(x, y, qRgba(p[0], p[1], p[2], x * 255 / (w - 1)));
        }
    return image.convertToFormat(format);
}

// Maps in the formats the image library detects read like JPEG maps (by
// content, whatever the name), under the same folder rules and size caps.
TEST_F(ReflectionMapFolders, PngBmpAndTiffMapsRead)
{
    const int32_t w = 40, h = 30;
    ASSERT_TRUE(RampImage(w, h, QImage::Format_RGB32).save(userMaps + QStringLiteral("/Ramp.png"), "PNG"));
    ASSERT_TRUE(RampImage(w, h, QImage::Format_ARGB32).save(userMaps + QStringLiteral("/Alpha.png"), "PNG"));
    ASSERT_TRUE(RampImage(w, h, QImage::Format_RGB32).save(userMaps + QStringLiteral("/Ramp.bmp"), "BMP"));
    ASSERT_TRUE(RampImage(w, h, QImage::Format_RGB32).save(userMaps + QStringLiteral("/Named.jpg"), "PNG"));
    ASSERT_TRUE(WriteTiffMap(userMaps + QStringLiteral("/Ramp.tif"), w, h, false));
    ASSERT_TRUE(WriteTiffMap(userMaps + QStringLiteral("/Alpha.tiff"), w, h, true));
    const std::vector<uint8_t> rgb = RampRgb(w, h);

    struct Case {
        const char* name;
        bool alpha;
    } cases[] = {{"Ramp.png", false}, {"Alpha.png", true},  {"Ramp.bmp", false},
                 {"Named.jpg", false}, {"Ramp.tif", false}, {"Alpha.tiff", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KWResult result;
        const ReflectionMapImagePtr image =
            DecodeReflectionMapImage(userMaps + QLatin1Char('/') + QLatin1String(c.name), result);
        ASSERT_TRUE(image);
        EXPECT_EQ(result.Code(), KWResult::Done);
        EXPECT_EQ(image->Bounds(), Rect(0, 0, w, h));
        EXPECT_EQ(image->format.colorModel, ColorModelRGB);
        EXPECT_EQ(image->format.hasAlpha, c.alpha);
        // TIFF alpha comes through premultiplied samples: colours are exact
        // where the pixel is opaque.
        const bool premultiplied = c.alpha && QByteArray(c.name).endsWith(".tiff");
        // With w = 40 the three columns have alpha 0, 17 * 255 / 39 = 111 and 255, so each file is
        // probed where it is clear, partly covered and opaque.
        for (const IntPoint& at : {IntPoint(0, 0), IntPoint(17, 11), IntPoint(w - 1, h - 1)}) {
            const unsigned char* px = image->PixelAddress(at.x, at.y);
            // For the TIFF with alpha the loop runs only in the last column. At alpha 0
            // premultiplying wipes out the colour, and at 111 it loses precision.
            for (int i = 0; i < 3 && (!premultiplied || at.x == w - 1); ++i)
                EXPECT_EQ(px[i], rgb[(static_cast<size_t>(at.y) * w + at.x) * 3 + i]) << at.x << "," << at.y;
            if (c.alpha) {
                EXPECT_EQ(px[3], at.x * 255 / (w - 1));
            }
        }
        // These files are in the user maps folder, so the factory flag must be false for the names
        // to be found.
        const PreparedReflectionMap map = Prepare(Spec(QLatin1String(c.name), false));
        EXPECT_GT(SumOfSamples(*map.levels[0]), 0);
    }

    // A palette image gives one grey value per pixel when its colours are grey.
    QImage palette(8, 4, QImage::Format_Indexed8);
    palette.setColorTable({qRgb(0, 0, 0), qRgb(100, 100, 100), qRgb(250, 250, 250)});
    // The index is (x + y) % 3, so pixel (1, 0) uses entry 1, grey 100, and pixel (2, 0) uses
    // entry 2, grey 250.
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 8; ++x)
            palette.setPixel(x, y, static_cast<uint>((x + y) % 3));
    ASSERT_TRUE(palette.save(userMaps + QStringLiteral("/Palette.bmp"), "BMP"));
    KWResult result;
    const ReflectionMapImagePtr grey = DecodeReflectionMapImage(userMaps + QStringLiteral("/Palette.bmp"), result);
    ASSERT_TRUE(grey);
    EXPECT_EQ(grey->format.colorModel, ColorModelGray);
    EXPECT_EQ(grey->PixelAddress(1, 0)[0], 100);
    EXPECT_EQ(grey->PixelAddress(2, 0)[0], 250);

    // Damaged and oversized files of the other formats give the fallback.
    QByteArray png = [&] {
        QFile f(userMaps + QStringLiteral("/Ramp.png"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    // The lines below write up to index 23. An unreadable file gives an empty array and stops the
    // test here.
    ASSERT_GT(png.size(), 24);
    // In a PNG the signature takes 8 bytes, and the length and type of the first chunk 8 more, so
    // width starts at byte 16 and height at byte 20, high byte first. 0x7530 is 30000.
    QByteArray hugePng = png;
    hugePng[16] = 0, hugePng[17] = 0, hugePng[18] = 0x75, hugePng[19] = 0x30; // width 30000
    hugePng[20] = 0, hugePng[21] = 0, hugePng[22] = 0x75, hugePng[23] = 0x30; // height 30000
    ASSERT_TRUE(WriteBytes(userMaps + QStringLiteral("/Huge.png"),
                           std::vector<uint8_t>(hugePng.begin(), hugePng.end())));
    ASSERT_TRUE(WriteBytes(userMaps + QStringLiteral("/Cut.png"),
                           std::vector<uint8_t>(png.begin(), png.begin() + png.size() / 2)));
    // A little-endian TIFF header has 8 bytes; this one stops after 6, in the middle of the offset
    // to the first directory.
    ASSERT_TRUE(WriteBytes(userMaps + QStringLiteral("/Cut.tif"), std::vector<uint8_t>{'I', 'I', 42, 0, 8, 0}));
    for (const char* name : {"Huge.png", "Cut.png", "Cut.tif"}) {
        SCOPED_TRACE(name);
        KWResult failed;
        EXPECT_FALSE(DecodeReflectionMapImage(userMaps + QLatin1Char('/') + QLatin1String(name), failed));
        EXPECT_EQ(failed.Code(), KWResult::Failed);
        EXPECT_EQ(SumOfSamples(*Prepare(Spec(QLatin1String(name), false)).levels[0]), 0);
    }
}

// Takes the place of the host's colour conversion through ReflectionMapColorSpaceHook, so its
// signature has to fit that pointer. It fails without touching the image.
KWResult FailingConversion(ReflectionMapImagePtr&, const PixelFormat&)
{
    return KWResult(KWResult::Failed);
}

TEST_F(ReflectionMapFolders, ColourModelAndChannels)
{
    ASSERT_TRUE(WriteJpeg(factoryMaps + QStringLiteral("/Colour.jpg"), 40, 30));
    // One flat value for the whole picture, so that the lossy coding is expected to give back
    // exactly 90.
    std::vector<uint8_t> grey(40 * 30 * 3, 90);
    ASSERT_TRUE(WriteBytes(factoryMaps + QStringLiteral("/Grey.jpg"),
                           ReflectionMapJpeg::EncodeRgb(grey.data(), 40, 30, 95)));

    // A grey picture decodes as a Gray image and is repeated into RGB.
    KWResult result;
    ReflectionMapImagePtr decoded = DecodeReflectionMapImage(factoryMaps + QStringLiteral("/Grey.jpg"), result);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->format.colorModel, ColorModelGray);
    ReflectionMapImagePtr loaded = LoadReflectionMap(Spec(QStringLiteral("Grey.jpg")), kRgba, false, nullptr);
    ASSERT_EQ(loaded->format.colorChannels, 3);
    EXPECT_EQ(loaded->format.colorModel, ColorModelRGB);
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(loaded->PixelAddress(5, 5)[i], 90);

    // A colour map under grey output becomes one channel.
    loaded = LoadReflectionMap(Spec(QStringLiteral("Colour.jpg")), PixelFormat(ColorModelGray, 1, false), false,
                               nullptr);
    EXPECT_EQ(loaded->format.colorChannels, 1);
    EXPECT_EQ(loaded->format.colorModel, ColorModelGray);
    EXPECT_EQ(loaded->Bounds(), Rect(0, 0, 40, 30));

    // A failing host conversion gives the black fallback in the target's model.
    ReflectionMapColorSpaceHook.store(&FailingConversion);
    loaded = LoadReflectionMap(Spec(QStringLiteral("Colour.jpg")), PixelFormat(ColorModelGray, 1, false), false,
                               nullptr);
    // The hook is shared by the whole process. It is cleared right after the load, before any
    // check, so that later loads do not run the failing conversion.
    ReflectionMapColorSpaceHook.store(nullptr);
    // This load was made without the extension, so the fallback keeps its plain 100 x 100 size.
    EXPECT_EQ(loaded->Bounds(), Rect(0, 0, 100, 100));
    EXPECT_EQ(loaded->format.colorChannels, 1);
    EXPECT_EQ(SumOfSamples(*loaded), 0);
}

TEST(ReflectionMapDecoding, DecodedLayouts)
{
    // Builds a picture one row high. The width is independent of the number of bytes, which lets a
    // case hand over 3 bytes where two Rgb32 pixels need 8.
    auto picture = [](DecodedPicture::Layout layout, std::vector<uint8_t> pixels, std::vector<uint32_t> palette,
                      int32_t w) {
        DecodedPicture p;
        p.layout = layout;
        p.width = w;
        p.height = 1;
        p.pixels = std::move(pixels);
        p.palette = std::move(palette);
        return p;
    };
    using L = DecodedPicture::Layout;
    // The model follows from the content: equal channels in both pixels give Gray, any difference
    // gives RGB. The fourth byte is alpha in Argb32 and is ignored in Rgb32. The palette weights
    // 16, 11 and 5 add up to 32, so a grey entry keeps its value: 200 * 32 >> 5 = 200.
    struct Case {
        DecodedPicture picture;
        int32_t result;
        int32_t model;
        bool alpha;
        std::vector<uint8_t> samples; // of pixel 0, then pixel 1
    } cases[] = {
        {picture(L::Gray8, {1, 2}, {}, 2), KWResult::Failed, 0, false, {}},
        {picture(L::None, {}, {}, 2), KWResult::Failed, 0, false, {}},
        {picture(L::Rgb32, {1, 2, 3}, {}, 2), KWResult::Failed, 0, false, {}}, // too few bytes
        // Grey palette: (16 G + 11 R + 5 B) >> 5 of the entry.
        {picture(L::Palette8, {0, 1}, {0xff101010u, 0xffc8c8c8u}, 2), KWResult::Done, ColorModelGray, false,
         {0x10, 0xc8}},
        // A colour palette writes every channel; indices beyond it read black.
        {picture(L::Palette8, {0, 5}, {0xff204060u, 0xff808080u}, 2), KWResult::Done, ColorModelRGB, false,
         {0x20, 0x40, 0x60, 0, 0, 0}},
        {picture(L::Rgb32, {7, 7, 7, 0, 9, 9, 9, 0}, {}, 2), KWResult::Done, ColorModelGray, false, {7, 9}},
        {picture(L::Rgb32, {7, 8, 9, 0, 1, 2, 3, 0}, {}, 2), KWResult::Done, ColorModelRGB, false,
         {7, 8, 9, 1, 2, 3}},
        {picture(L::Argb32, {7, 8, 9, 200, 1, 2, 3, 0}, {}, 2), KWResult::Done, ColorModelRGB, true,
         {7, 8, 9, 200, 1, 2, 3, 0}},
        {picture(L::Argb32, {5, 5, 5, 10, 6, 6, 6, 20}, {}, 2), KWResult::Done, ColorModelGray, true,
         {5, 10, 6, 20}},
    };
    for (const Case& c : cases) {
        KWResult result;
        const ReflectionMapImagePtr image = ImageFromDecodedPicture(c.picture, result);
        ASSERT_EQ(result.Code(), c.result);
        if (c.result != KWResult::Done) {
            EXPECT_FALSE(image);
            continue;
        }
        ASSERT_TRUE(image);
        EXPECT_EQ(image->format.colorModel, c.model);
        EXPECT_EQ(image->format.hasAlpha, c.alpha);
        const int32_t n = image->format.samplesPerPixel;
        // Two pixels of n samples each. This stops the test before the loop below could index past
        // the expected samples.
        ASSERT_EQ(static_cast<size_t>(2 * n), c.samples.size());
        for (int32_t x = 0; x < 2; ++x)
            for (int32_t i = 0; i < n; ++i)
                EXPECT_EQ(image->PixelAddress(x, 0)[i], c.samples[static_cast<size_t>(x * n + i)]);
    }
}

/// A GIF with a two-colour table whose frames are (left, top, width, height),
/// each with the image data of one pixel.
std::vector<uint8_t> Gif(uint32_t screenWidth, uint32_t screenHeight, std::vector<std::array<uint32_t, 4>> frames)
{
    std::vector<uint8_t> b = {'G', 'I', 'F', '8', '9', 'a'};
    // GIF stores 16-bit numbers with the low byte first: 5000 is 0x1388 and goes in as 88 13.
    // Values have to fit in 16 bits.
    const auto le16 = [&](uint32_t v) {
        b.push_back(static_cast<uint8_t>(v & 0xff));
        b.push_back(static_cast<uint8_t>(v >> 8));
    };
    le16(screenWidth);
    le16(screenHeight);
    b.insert(b.end(), {0x80, 0, 0, 0xff, 0xff, 0xff, 0, 0, 0});
    b.insert(b.end(), {0x21, 0xf9, 4, 1, 0, 0, 0, 0}); // transparency extension
    for (const auto& f : frames) {
        b.push_back(0x2c);
        for (uint32_t v : f)
            le16(v);
        b.insert(b.end(), {0, 2, 2, 0x44, 0x01, 0});
    }
    // The trailer is written even when there are no frames, so a GIF without a frame still ends
    // properly and is refused for having no picture.
    b.push_back(0x3b);
    return b;
}

// Every format the map reader hands to a decoder has its declared size read
// from its own header and checked first; formats it cannot check are not
// read at all. A GIF's picture is its logical screen, not its frame: the
// 27-byte file here declares a screen 65,296 pixels wide around a small frame.
TEST(ReflectionMapDecoding, DeclaredSizesAreCheckedBeforeAnyDecoder)
{
    const QByteArray wideScreenGif = QByteArray::fromBase64("R0lGODlhEP8AAAAAACwAAAAOowD/ALM+BQA7");
    // By default fromBase64 skips characters it does not know, so a damaged literal would show up
    // here as a wrong length.
    ASSERT_EQ(wideScreenGif.size(), 27);
    // A 14-byte file header and a 40-byte info header, with no pixel rows. The height is a signed
    // 32-bit number, low byte first: 0xffff8a30 is 35,376 - 65,536 = -30,160. A size check has to
    // look at its magnitude, since as a plain signed number it is below any cap.
    std::vector<uint8_t> bmp(54, 0);
    bmp[0] = 'B', bmp[1] = 'M', bmp[14] = 40;
    bmp[18] = 8;                                    // width 8
    bmp[22] = 0x30, bmp[23] = 0x8a, bmp[24] = 0xff; // height -30,160: rows top down
    bmp[25] = 0xff;
    // Two by two pixels of three bytes make the 12 data bytes, so the picture is complete and is
    // refused for its format alone.
    const std::string ppm = "P6\n2 2\n255\n" + std::string(12, '\x7f');
    // A screen of 0 x 0 takes its size from the far edges of the frame: left 2 plus width 1 gives
    // 3, top 3 plus height 1 gives 4. In the same way a frame at 16,380 that is only 10 wide
    // reaches 16,390, so position counts against the cap as well as size.
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int32_t width; // 0: refused
        int32_t height;
    } cases[] = {
        {"a one-pixel GIF", Gif(1, 1, {{0, 0, 1, 1}}), 1, 1},
        {"a GIF whose screen is 0 takes its frame's extent", Gif(0, 0, {{2, 3, 1, 1}}), 3, 4},
        {"a logical screen 65,296 wide", std::vector<uint8_t>(wideScreenGif.begin(), wideScreenGif.end()), 0, 0},
        {"a screen of 25 megapixels around one pixel", Gif(5000, 5000, {{0, 0, 1, 1}}), 0, 0},
        {"a frame placed beyond the side cap", Gif(0, 0, {{16380, 0, 10, 1}}), 0, 0},
        {"a later frame beyond the side cap", Gif(1, 1, {{0, 0, 1, 1}, {0, 20000, 1, 1}}), 0, 0},
        {"a GIF without a frame", Gif(1, 1, {}), 0, 0},
        {"a BMP 30,160 rows high", bmp, 0, 0},
        {"a PPM, a format maps are not read from", std::vector<uint8_t>(ppm.begin(), ppm.end()), 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.width == 0) {
            // Refusals arrive as ReflectionMapJpegError for GIF, BMP and PPM data too, so callers
            // have one type to catch.
            EXPECT_THROW(ReflectionMapImageFile::Decode(c.bytes.data(), c.bytes.size()), ReflectionMapJpegError);
            continue;
        }
        const DecodedPicture picture = ReflectionMapImageFile::Decode(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(picture.width, c.width);
        EXPECT_EQ(picture.height, c.height);
        EXPECT_NE(picture.layout, DecodedPicture::Layout::None);
    }
}

TEST(ReflectionMapProjection, CentreTransparencyAndCancellation)
{
    // Odd sizes: the centre pixel (10, 0) shows the source's centre pixel.
    Image<unsigned char> source(PixelFormat(ColorModelRGB, 3, false), Rect(-10, -20, 31, 21));
    // The rectangle is 41 pixels on each side, so the middle is column -10 + 20 = 10 and row -20 +
    // 20 = 0. The three channels there get 200, 201 and 202, so swapped channels would show.
    source.Fill(10);
    for (int32_t i = 0; i < 3; ++i)
        source.PixelAddress(10, 0)[i] = static_cast<unsigned char>(200 + i);
    DummyAbortTester never;
    const ReflectionMapImagePtr projected = ProjectReflectionMap(source, nullptr, never);
    EXPECT_EQ(projected->Bounds(), source.Bounds());
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(projected->PixelAddress(10, 0)[i], 200 + i);
    // A uniform source stays uniform everywhere, corners included.
    EXPECT_EQ(projected->PixelAddress(-10, -20)[0], 10);
    EXPECT_EQ(projected->PixelAddress(30, 20)[2], 10);

    // Fully transparent: alpha 0 and defined colour 0 everywhere.
    Image<unsigned char> clear(PixelFormat(ColorModelRGB, 3, true), Rect(0, 0, 21, 15));
    clear.Fill(0);
    for (int32_t y = 0; y < 15; ++y)
        for (int32_t x = 0; x < 21; ++x)
            clear.PixelAddress(x, y)[0] = 255; // red but transparent
    const ReflectionMapImagePtr none = ProjectReflectionMap(clear, nullptr, never);
    // The sum covers colour and alpha, so it also proves that the red hidden under alpha 0 did not
    // leak into the result.
    EXPECT_EQ(SumOfSamples(*none), 0);

    // Opaque with alpha: colour and alpha carried over.
    clear.Fill(255);
    const ReflectionMapImagePtr opaque = ProjectReflectionMap(clear, nullptr, never);
    EXPECT_EQ(opaque->PixelAddress(10, 7)[3], 255);
    EXPECT_EQ(opaque->PixelAddress(10, 7)[1], 255);

    // The projection has to ask the tester while it works and let the exception out, instead of
    // returning a map that is only partly filled.
    CountdownAbortTester abort(2);
    EXPECT_THROW(ProjectReflectionMap(source, nullptr, abort), RenderAbortException);
}

TEST(ReflectionMapBlur, SigmaFollowsTheBlurAmount)
{
    // 1000 x 1000 before extension: D = 1415.
    const Rect level0(1000 - 1415, 1000 - 1415, 1415, 1415);
    // The function is given the extended rectangle and has to work back to the original side of
    // 1000.
    EXPECT_NEAR(ReflectionMapBlurSigma(0.0, level0), 0.0f, 1e-3f);
    // At full blur sigma is 5 percent of the original diagonal: 0.05 * 1414.2 is about 70.7
    // pixels.
    EXPECT_NEAR(ReflectionMapBlurSigma(100.0, level0), 0.05f * std::sqrt(2.0f) * 1000.0f, 1e-2f);
    // Amounts above 100 count as 100, and a NaN counts as 0, so a bad setting cannot produce a
    // huge or undefined blur.
    EXPECT_NEAR(ReflectionMapBlurSigma(500.0, level0), ReflectionMapBlurSigma(100.0, level0), 1e-6f);
    EXPECT_NEAR(ReflectionMapBlurSigma(std::nan(""), level0), ReflectionMapBlurSigma(0.0, level0), 1e-6f);
    const float half = ReflectionMapBlurSigma(50.0, level0);
    EXPECT_GT(half, 0.0f);
    EXPECT_LT(half, 0.5f * ReflectionMapBlurSigma(100.0, level0)); // bent toward small amounts
}

// --- The renderer -------------------------------------------------------------

/// A prepared map of one 31 x 31 level (plus a halved one) whose centre pixel
/// differs from the rest.
PreparedReflectionMap SmallMap(const PixelFormat& format, int32_t side = 31)
{
    PreparedReflectionMap map;
    ReflectionMapImagePtr level0(new Image<unsigned char>(format, Rect(0, 0, side, side)));
    level0->Fill(10);
    unsigned char* centre = level0->PixelAddress(side / 2, side / 2);
    // The channels get 200, 150 and 100 against 10 everywhere else, so a lookup that misses the
    // centre or mixes up channels is noticed.
    for (int32_t i = 0; i < format.colorChannels; ++i)
        centre[i] = static_cast<unsigned char>(200 - 50 * i);
    // Level 1 is black and not a true half of level 0, so a lookup that blended it in would come
    // out darker than expected.
    ReflectionMapImagePtr level1(new Image<unsigned char>(format, Rect(0, 0, side / 2, side / 2)));
    level1->Fill(0);
    map.levels = {level0, level1};
    // Filled in by hand with the same rule as a real preparation: one image more than levelCount.
    map.levelCount = 1;
    return map;
}

// A black target without alpha: at full strength and weight, what remains after shading is the
// map's colour alone.
template <typename T>
Pixel<T> Black()
{
    Pixel<T> p(PixelFormat(ColorModelRGB, 3, false));
    p.SetColorSamples(T(0));
    return p;
}

TEST(ReflectionMapRenderer, FlatFieldLooksUpTheMapCentre)
{
    const PreparedReflectionMap map = SmallMap(PixelFormat(ColorModelRGB, 3, false));
    const Rect area(0, 0, 65, 65);
    SingleChannelImage<float> flat(area);
    flat.Fill(2.0f);
    // Matches the field, so points on the border, such as (0, 0) and (64, 10), see no step toward
    // the outside and count as flat too.
    flat.outsideValue = 2.0f;
    const ReflectionMapRenderer<float> renderer(1.0f, map, PixelFormat(ColorModelRGB, 3, false), area, area, 2.0f,
                                                flat, 0.0f);
    const float expected[3] = {200.0f / 255.0f, 150.0f / 255.0f, 100.0f / 255.0f};
    // ShadeFromImage must find the map centre at all three points, because on a flat field it does
    // not depend on position. ShadeFromHeights, used below, does.
    for (IntPoint p : {IntPoint(0, 0), IntPoint(32, 32), IntPoint(64, 10)}) {
        Pixel<float> target = Black<float>();
        renderer.ShadeFromImage(target, p.x, p.y, 1.0f);
        for (int32_t i = 0; i < 3; ++i)
            EXPECT_NEAR(target.data[i], expected[i], 1e-5f) << p.x << "," << p.y;
    }
    // Position-dependent: the reference centre maps to the map centre...
    Pixel<float> centre = Black<float>();
    renderer.ShadeFromHeights(centre, 32, 32, 1.0f);
    EXPECT_NEAR(centre.data[0], expected[0], 1e-5f);
    // ...and points farther out map farther out along their direction.
    float cx, cy, fx, fy;
    renderer.MapCoordinate(32, 32, true, cx, cy);
    renderer.MapCoordinate(62, 32, true, fx, fy);
    // The centre of the 65-pixel area is 32 and that of the 31-pixel map is 15, so the first point
    // must map to (15, 15).
    EXPECT_NEAR(cx, 15.0f, 1e-4f);
    EXPECT_NEAR(cy, 15.0f, 1e-4f);
    // Distances scale by mapRadius / sphereRadius: 30 pixels to the right of the centre in the
    // area become 30 times that ratio in the map, with no shift in y.
    EXPECT_NEAR(fx - cx, 30.0f * renderer.mapRadius / renderer.sphereRadius, 1e-3f);
    EXPECT_NEAR(fy, cy, 1e-4f);

    // A weight of 0 leaves a target without alpha unchanged.
    Pixel<float> untouched = Black<float>();
    // A value other than 0 in one channel tells an untouched target from one that was cleared.
    untouched.data[1] = 0.25f;
    renderer.ShadeFromImage(untouched, 3, 3, 0.0f);
    EXPECT_EQ(untouched.data[1], 0.25f);
}

TEST(ReflectionMapRenderer, DoublePrecisionAndGreyMaps)
{
    const PreparedReflectionMap grey = SmallMap(PixelFormat(ColorModelGray, 1, false));
    const Rect area(0, 0, 41, 41);
    SingleChannelImage<double> flat(area);
    flat.Fill(0.0);
    const ReflectionMapRenderer<double> renderer(0.5, grey, PixelFormat(ColorModelRGB, 3, false), area, area, 0.0,
                                                 flat, 0.5);
    Pixel<double> target = Black<double>();
    renderer.ShadeAtOffset(target, 20, 20, 1.0);
    // Strength 0.5: halfway to the grey centre in every channel.
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_NEAR(target.data[i], 0.5 * 200.0 / 255.0, 1e-9);

    Pixel<double> withAlpha(PixelFormat(ColorModelRGB, 3, true));
    withAlpha.Fill(0.0);
    // Over a fully transparent target there is nothing to mix with, so strength 0.5 appears in the
    // alpha alone and the colour is the map's full 200 / 255.
    renderer.ShadeAt(withAlpha, 20, 20, 1.0);
    EXPECT_NEAR(*withAlpha.AlphaSample(), 0.5, 1e-12);
    EXPECT_NEAR(withAlpha.data[0], 200.0 / 255.0, 1e-9);

    // A map with no levels changes nothing.
    const PreparedReflectionMap empty;
    const ReflectionMapRenderer<double> idle(1.0, empty, PixelFormat(ColorModelRGB, 3, false), area, area, 0.0, flat,
                                             0.0);
    Pixel<double> kept = Black<double>();
    idle.ShadeAt(kept, 5, 5, 1.0);
    EXPECT_EQ(kept.data[0], 0.0);
}

// Memory lent to a renderer holds whatever the last one left in it (other
// coordinates, another size): the lookups it remembers are the same as in
// memory of its own, and the memory goes back for the next renderer.
TEST(ReflectionMapRenderer, LentMemoryRemembersTheSameLookups)
{
    const PreparedReflectionMap map = SmallMap(PixelFormat(ColorModelRGB, 3, false));
    const Rect area(0, 0, 33, 33);
    SingleChannelImage<double> bumps(area);
    for (int32_t y = 0; y < 33; ++y)
        for (int32_t x = 0; x < 33; ++x)
            *bumps.SampleAddress(x, y) = 0.3 * ((x * 7 + y * 13) % 11);
    const Rect cell(4, 6, 20, 18);
    // Shades the cell with one renderer, in its own memory when lent is null and otherwise in the
    // caller's vector. Results are collected in the second pass only, so they come after every
    // point has been visited once.
    const auto shadeCell = [&](std::vector<double>* lent, std::vector<Pixel<double>>& out) {
        ReflectionMapRenderer<double> renderer(1.0, map, PixelFormat(ColorModelRGB, 3, false), area, area, 3.0, bumps,
                                               0.0);
        renderer.RememberOnly(cell);
        if (lent)
            renderer.LendMemory(std::move(*lent));
        // Twice over, so that the second pass reads what the first remembered.
        for (int pass = 0; pass < 2; ++pass)
            for (int32_t y = cell.top; y < cell.bottom; ++y)
                for (int32_t x = cell.left; x < cell.right; ++x) {
                    Pixel<double> target = Black<double>();
                    renderer.ShadeAt(target, x, y, 1.0);
                    if (pass == 1)
                        out.push_back(target);
                }
        // The vector was moved into the renderer, so the caller can use it again only after this
        // line gives it back.
        if (lent)
            *lent = renderer.TakeMemory();
    };
    std::vector<Pixel<double>> own;
    shadeCell(nullptr, own);
    // The sizes stand for no memory, too little and more than enough. Filling it with 7.0 makes
    // old contents visible: if they were taken for remembered lookups, the samples would differ
    // from those in own.
    for (const size_t size : {size_t(0), size_t(10), size_t(5000)}) {
        SCOPED_TRACE(size);
        std::vector<double> memory(size, 7.0);
        std::vector<Pixel<double>> lent;
        shadeCell(&memory, lent);
        ASSERT_EQ(lent.size(), own.size());
        for (size_t i = 0; i < own.size(); ++i)
            for (int32_t c = 0; c < 3; ++c)
                ASSERT_EQ(lent[i].data[c], own[i].data[c]) << i;
        // The rectangle is the cell grown by one pixel on every side, 18 x 14 = 252 points. Two
        // numbers for each make 504, so the vectors of 0 and 10 must have grown.
        EXPECT_GE(memory.size(), static_cast<size_t>(Rect(3, 5, 21, 19).Area()) * 2); // handed back, grown
    }
}

TEST(ReflectionMapRenderer, LevelOnAFlatField)
{
    // A map 401 pixels wide over an area of 21 makes the map radius larger than the sphere radius,
    // so the expected level is above 0.
    PreparedReflectionMap map = SmallMap(PixelFormat(ColorModelRGB, 3, false), 401);
    // The list still has just two images. That is enough here, because the test asks only for
    // level numbers and samples no pixels.
    map.levelCount = 8;
    const Rect area(0, 0, 21, 21);
    SingleChannelImage<float> flat(area);
    flat.Fill(0.0f);
    const ReflectionMapRenderer<float> renderer(1.0f, map, PixelFormat(ColorModelRGB, 3, false), area, area, 0.0f,
                                                flat, 0.0f);
    const float ratio = renderer.mapRadius / renderer.sphereRadius;
    ASSERT_GT(ratio, 1.0f);
    // Dividing by ln 2 gives the base-2 logarithm, and dividing by 8 makes it a fraction of the
    // pyramid: a ratio of 16 would give 4 / 8 = 0.5.
    const float expected = std::log(ratio) / 0.6931472f / 8.0f;
    EXPECT_NEAR(renderer.LevelForPoint(10, 10, 8), expected, 1e-4f);
    EXPECT_NEAR(renderer.LevelForPoint(3, 17, 8), expected, 1e-4f);
    // With no levels the answer must be 0 and not the result of a division by zero.
    EXPECT_EQ(renderer.LevelForPoint(10, 10, 0), 0.0f);
}

} // namespace
} // namespace didora
