// Reading JPEG and TIFF files: formats, layouts, sample scaling, refusals,
// damaged files, size limits, orientation, profiles and metadata.

#include "app/ImageIO.h"
#include "app/ImageIOException.h"
#include "app/PagePopulation.h"
#include "app/tests/AppTestSupport.h"
#include "app/tests/WriteTestSupport.h"
#include "app/tests/fixtures/ImageFixtures.h"
#include "image/core/LargeBlock.h"

#include <QFile>

#include <exempi/xmpconsts.h>
#include <tiffio.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <sys/types.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace didora {
namespace {

using fixtures::JpegOptions;
using fixtures::TiffOptions;
using testing::TempFolderTest;

/// The text Load throws for `path`; "" when it reads.
QString LoadError(ImageIO& io, const QString& path)
{
    // Only ImageIOException is turned into text. Any other exception, such as std::bad_alloc,
    // leaves this function and fails the calling test, so running out of memory is never mistaken
    // for a refusal.
    try {
        io.Load(path);
    } catch (const ImageIOException& e) {
        // An exception with an empty message would look the same as a successful load, so tests
        // that need a picture also look at io.image or its bounds.
        return e.message;
    }
    return QString();
}

// Looks the wording up by its code, so the tests that use it check which error is given and go on
// passing when the wording changes. Tests that spell the sentence out check the wording too.
QString Text(int code)
{
    return ImageIOException::TextForCode(code);
}

/// Samples that make every pixel and channel distinct in 8 bits.
void DistinctPattern8(int x, int y, uint16_t* s)
{
    // Each channel has its own step in x and y, so swapped axes, swapped channels or a shifted row
    // show up as differences. Pixel (1, 0) gives 7, 45, 103 and pixel (0, 1) gives 3, 51, 107.
    // Sums wrap at 256.
    s[0] = static_cast<uint16_t>((x * 7 + y * 3) & 255);
    s[1] = static_cast<uint16_t>((x * 5 + y * 11 + 40) & 255);
    s[2] = static_cast<uint16_t>((x * 13 + y * 17 + 90) & 255);
    s[3] = 255;
}

/// Samples without order, which a JPEG file keeps only in many bytes.
void NoisePattern8(int x, int y, uint16_t* s)
{
    // The value depends only on x and y, so every run writes the same file without a seed. The
    // products wrap in unsigned arithmetic, which is defined, and the shifts carry high bits down
    // so that all three bytes taken below vary.
    uint32_t h = static_cast<uint32_t>(x) * 0x9E3779B1u ^ static_cast<uint32_t>(y) * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 13;
    s[0] = static_cast<uint16_t>(h & 255);
    s[1] = static_cast<uint16_t>((h >> 8) & 255);
    s[2] = static_cast<uint16_t>((h >> 16) & 255);
    s[3] = 255;
}

// The 16-bit counterpart, whose steps change the high and the low byte, so a wrong byte order
// shows. Blue starts near the top and soon wraps: x = 2 gives 65514 and x = 3 gives 235 in row 0.
// The sums are made in int and stay far below its limit at the sizes used here.
void DistinctPattern16(int x, int y, uint16_t* s)
{
    s[0] = static_cast<uint16_t>((x * 1031 + y * 397) & 0xffff);
    s[1] = static_cast<uint16_t>((x * 4099 + y * 65003 + 7) & 0xffff);
    s[2] = static_cast<uint16_t>((x * 257 + y * 8191 + 65000) & 0xffff);
    s[3] = 65535;
}

/// Largest difference between the image and the pattern (converted to the
/// reader's range), with where it is.
struct Difference {
    // A worst of 0 with the place left at -1 means that no sample differed.
    int worst = 0;
    int x = -1, y = -1, c = -1;
};

// Walks the image's own width and height, so a picture of the wrong size could still match:
// callers check the bounds themselves. `sixteen` must agree with the buffer's bytes per sample,
// because it chooses the type the samples are read as.
Difference Compare(const KWImageBuffer& image, void (*pattern)(int, int, uint16_t*), bool sixteen)
{
    Difference d;
    for (int y = 0; y < image.Height(); ++y) {
        for (int x = 0; x < image.Width(); ++x) {
            uint16_t s[4];
            pattern(x, y, s);
            for (int c = 0; c < 3; ++c) {
                // 8-bit samples are expected unchanged. 16-bit ones go through the program's own
                // conversion, so this comparison proves the layout, while
                // SixteenBitSamplesMapOntoZeroTo32768 pins the conversion itself.
                const int expected = sixteen ? FileSample16ToInternal(s[c]) : s[c];
                const int got = sixteen ? *image.At<uint16_t>(x, y, c) : *image.At<uint8_t>(x, y, c);
                // Strictly greater, so of several equal differences the first in row order is the
                // one reported.
                if (std::abs(got - expected) > d.worst)
                    d = Difference {std::abs(got - expected), x, y, c};
            }
        }
    }
    return d;
}

class ImageIOTest : public TempFolderTest {};

/// Adds `delta` to entry `index` of the strip offsets or counts (`tag`, LONG
/// values) of the first directory of a little-endian file; false when the
/// file has no such entry.
bool AddToStripEntry(QByteArray& file, uint16_t tag, int index, int64_t delta)
{
    // Reads a little-endian number from its last byte down: bytes 2A 01 give (0x01 << 8) | 0x2A =
    // 298. Outside the file it gives -1, which no tag, type or position can equal, so a broken
    // directory ends the search instead of reading past the array.
    const auto get = [&file](int64_t at, int bytes) -> int64_t {
        if (at < 0 || at + bytes > file.size())
            return -1;
        int64_t v = 0;
        for (int i = bytes - 1; i >= 0; --i)
            v = (v << 8) | static_cast<uint8_t>(file[static_cast<int>(at + i)]);
        return v;
    };
    // "II" marks little-endian order and '*' is the number 42 of a classic TIFF file. Big-endian
    // files and BigTIFF, which has other field sizes, are turned away here.
    if (!file.startsWith("II*"))
        return false;
    // Bytes 4 to 7 hold the place of the first directory. It starts with a 2-byte entry count,
    // then 12 bytes for each entry: tag (2), type (2), count (4) and value or place (4).
    const int64_t ifd = get(4, 4);
    const int64_t entries = get(ifd, 2);
    for (int64_t e = 0; e < entries; ++e) {
        const int64_t at = ifd + 2 + e * 12;
        // Type 4 is LONG. A table stored as SHORT is passed over, and the function then ends with
        // false rather than patch values of the wrong width.
        if (get(at, 2) != tag || get(at + 2, 2) != 4)
            continue;
        const int64_t count = get(at + 4, 4);
        if (index >= count)
            return false;
        // A single LONG sits in the entry itself, at its byte 8. Several do not fit there, so the
        // field holds the place of the table instead: index 3 of 8 values lies 12 bytes after that
        // place.
        const int64_t value = (count == 1 ? at + 8 : get(at + 8, 4)) + int64_t(index) * 4;
        const int64_t old = get(value, 4);
        if (old < 0)
            return false;
        // The sum is made in 64 bits, so a negative delta works as well, and is then written back
        // low byte first. The file keeps its length and all its other bytes.
        const uint32_t now = static_cast<uint32_t>(old + delta);
        for (int i = 0; i < 4; ++i)
            file[static_cast<int>(value + i)] = static_cast<char>((now >> (8 * i)) & 0xFF);
        return true;
    }
    return false;
}

// The name alone decides, and none of these paths is created here. "b.jpg.bak" shows that only the
// last suffix counts.
TEST(ImageIOFormat, SuffixDecidesTheFormatInAnyCase)
{
    struct Case {
        const char* path;
        int format;
    } cases[] = {
        {"/a/b.jpg", ImageIO::FormatJpeg},   {"/a/b.JPG", ImageIO::FormatJpeg}, {"b.jpeg", ImageIO::FormatJpeg},
        {"b.Tiff", ImageIO::FormatTiff},     {"b.tif", ImageIO::FormatTiff},    {"b.png", ImageIO::FormatUnknown},
        {"noSuffix", ImageIO::FormatUnknown}, {"b.jpg.bak", ImageIO::FormatUnknown},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ImageIO::FormatForPath(QString::fromUtf8(c.path)), c.format) << c.path;
}

// A good JPEG file under the name .png is refused, so the content is not consulted. The path
// without a file gets the same text instead of the error for a missing file, which shows that the
// suffix is checked before any opening. The reader's name and image stay unset.
TEST_F(ImageIOTest, UnknownSuffixIsRefusedBeforeTheFileIsOpened)
{
    ImageIO io;
    ASSERT_TRUE(fixtures::WriteJpeg(Path("real.jpg"), JpegOptions()));
    ASSERT_TRUE(QFile::copy(Path("real.jpg"), Path("real.png")));
    EXPECT_EQ(LoadError(io, Path("real.png")), QStringLiteral("Unsupported image format."));
    EXPECT_EQ(LoadError(io, Path("missing")), QStringLiteral("Unsupported image format."));
    EXPECT_TRUE(io.fileName.isEmpty());
    EXPECT_FALSE(io.image);
}

// Pictures of several megabytes are read while helpers back their memory:
// the large cases check that this leaves every sample as read.
TEST_F(ImageIOTest, EightBitTiffLayoutsReadExactly)
{
    // 37 x 29 is a multiple of neither 8 nor 16, so the last strip and the edge tiles are only
    // partly used: 29 rows in strips of 8 leave 5 for the last. A strip of 1000 rows holds the
    // whole picture. The large cases come to about 5 MB of samples.
    struct Case {
        const char* name;
        int compression;
        bool planar;
        bool tiled;
        int rowsPerStrip;
        int width = 37;
        int height = 29;
        bool bigEndian = false;
    } cases[] = {
        {"plain", COMPRESSION_NONE, false, false, 8},
        {"one strip", COMPRESSION_NONE, false, false, 1000},
        {"lzw", COMPRESSION_LZW, false, false, 7},
        {"deflate", COMPRESSION_ADOBE_DEFLATE, false, false, 8},
        {"packbits", COMPRESSION_PACKBITS, false, false, 5},
        {"planar", COMPRESSION_NONE, true, false, 8},
        {"planar lzw", COMPRESSION_LZW, true, false, 3},
        {"tiled", COMPRESSION_NONE, false, true, 0},
        {"tiled deflate planar", COMPRESSION_ADOBE_DEFLATE, true, true, 0},
        {"plain big-endian", COMPRESSION_NONE, false, false, 8, 37, 29, true},
        {"large", COMPRESSION_NONE, false, false, 64, 1501, 1103},
        {"large tiled lzw big-endian", COMPRESSION_LZW, false, true, 0, 1501, 1103, true},
    };
    for (const Case& c : cases) {
        TiffOptions o;
        o.width = c.width;
        o.height = c.height;
        o.compression = c.compression;
        o.planar = c.planar;
        o.tiled = c.tiled;
        o.rowsPerStrip = c.rowsPerStrip;
        o.bigEndian = c.bigEndian;
        const QString path = Path(QStringLiteral("%1.tif").arg(QString::fromUtf8(c.name)));
        ASSERT_TRUE(fixtures::WriteTiff(path, o, DistinctPattern8)) << c.name;
        ImageIO io;
        // Asserted, not expected: after a failed load the image is null and the lines below would
        // read through it.
        ASSERT_EQ(LoadError(io, path), QString()) << c.name;
        ASSERT_TRUE(io.image);
        EXPECT_EQ(io.image->bounds, Rect(0, 0, c.width, c.height)) << c.name;
        EXPECT_EQ(io.image->channels, 3);
        EXPECT_EQ(io.image->bytesPerSample, 1);
        EXPECT_EQ(io.tiffCompression, c.compression) << c.name;
        EXPECT_EQ(io.pixelFormat.bitsPerSample, 8);
        // None of these compressions loses anything, so the difference must be exactly 0.
        const Difference d = Compare(*io.image, DistinctPattern8, false);
        EXPECT_EQ(d.worst, 0) << c.name << " at " << d.x << "," << d.y << " channel " << d.c;
    }
}

TEST_F(ImageIOTest, SixteenBitTiffLayoutsReadScaledToTheProgramRange)
{
    // rowsPerStrip comes last here, after bigEndian, while the 8-bit table has it before the size:
    // a row copied from one table to the other would set the wrong fields. 709 rows in strips of
    // 37 make 19 full strips and one of 6 rows, and 19 rows in strips of 5 leave 4.
    struct Case {
        const char* name;
        int compression;
        bool planar;
        bool tiled;
        int width = 23;
        int height = 19;
        bool bigEndian = false;
        int rowsPerStrip = 8;
    } cases[] = {
        {"plain", COMPRESSION_NONE, false, false},
        {"one row", COMPRESSION_NONE, false, false, 23, 1},
        {"short last strip", COMPRESSION_NONE, false, false, 23, 19, false, 5},
        {"large in one strip", COMPRESSION_NONE, false, false, 1103, 709, false, 1000},
        {"large odd strips big-endian", COMPRESSION_NONE, false, false, 1101, 709, true, 37},
        {"lzw", COMPRESSION_LZW, false, false},
        {"deflate planar", COMPRESSION_ADOBE_DEFLATE, true, false},
        {"packbits tiled", COMPRESSION_PACKBITS, false, true},
        {"plain big-endian", COMPRESSION_NONE, false, false, 23, 19, true},
        {"large", COMPRESSION_NONE, false, false, 1103, 709},
        {"large big-endian", COMPRESSION_NONE, false, false, 1103, 709, true},
        {"large tiled lzw big-endian", COMPRESSION_LZW, false, true, 1103, 709, true},
    };
    for (const Case& c : cases) {
        TiffOptions o;
        o.width = c.width;
        o.height = c.height;
        o.bitsPerSample = 16;
        o.compression = c.compression;
        o.planar = c.planar;
        o.tiled = c.tiled;
        o.bigEndian = c.bigEndian;
        o.rowsPerStrip = c.rowsPerStrip;
        const QString path = Path(QStringLiteral("%1.tiff").arg(QString::fromUtf8(c.name)));
        ASSERT_TRUE(fixtures::WriteTiff(path, o, DistinctPattern16)) << c.name;
        ImageIO io;
        ASSERT_EQ(LoadError(io, path), QString()) << c.name;
        EXPECT_EQ(io.image->bytesPerSample, 2);
        EXPECT_EQ(io.pixelFormat.bitsPerSample, 16);
        const Difference d = Compare(*io.image, DistinctPattern16, true);
        EXPECT_EQ(d.worst, 0) << c.name << " at " << d.x << "," << d.y << " channel " << d.c;
    }
}

// The listed pairs follow (v + 1) * 32768 / 65535, rounded down: 2 gives 98304 / 65535, so 1, and
// 65534 gives exactly 32768. Both ends are pinned because black must stay 0 and full white must
// reach 32768, a value that does not fit a signed 16-bit type.
TEST_F(ImageIOTest, SixteenBitSamplesMapOntoZeroTo32768)
{
    struct Case {
        uint16_t file;
        uint16_t expected;
    } cases[] = {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {32767, 16384}, {32768, 16384}, {49151, 24576},
                 {65533, 32767}, {65534, 32768}, {65535, 32768}};
    // The picture is one row with a pixel for each case, so x indexes the table both when writing
    // and when checking.
    const int n = static_cast<int>(sizeof(cases) / sizeof(cases[0]));
    TiffOptions o;
    o.width = n;
    o.height = 1;
    o.bitsPerSample = 16;
    const QString path = Path("values.tif");
    ASSERT_TRUE(fixtures::WriteTiff(path, o, [&](int x, int, uint16_t* s) {
        s[0] = s[1] = s[2] = cases[x].file;
    }));
    ImageIO io;
    ASSERT_EQ(LoadError(io, path), QString());
    for (int x = 0; x < n; ++x)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(*io.image->At<uint16_t>(x, 0, c), cases[x].expected) << "file value " << cases[x].file;
}

// Each picture has a single colour, so subsampling and block edges play no part and only the
// rounding of the colour conversion remains, for which 4 levels are allowed. Red and blue
// exchanged would miss by far more: by 160 for the last colour.
TEST_F(ImageIOTest, JpegReadsInRedGreenBlueOrder)
{
    struct Case {
        uint16_t r, g, b;
    } colours[] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {200, 120, 40}};
    for (const Case& colour : colours) {
        const QString path = Path("colour.jpg");
        JpegOptions o;
        o.width = 32;
        o.height = 16;
        ASSERT_TRUE(fixtures::WriteJpeg(path, o, [&](int, int, uint16_t* s) {
            s[0] = colour.r;
            s[1] = colour.g;
            s[2] = colour.b;
        }));
        ImageIO io;
        ASSERT_EQ(LoadError(io, path), QString());
        EXPECT_EQ(io.image->bounds, Rect(0, 0, 32, 16));
        EXPECT_EQ(io.image->bytesPerSample, 1);
        // 0 stands for a file that has no TIFF compression. OneReaderReadsABatch checks that a
        // JPEG file read after a TIFF file brings the value back to it.
        EXPECT_EQ(io.tiffCompression, 0);
        const uint8_t* p = io.image->At<uint8_t>(10, 7);
        EXPECT_NEAR(p[0], colour.r, 4);
        EXPECT_NEAR(p[1], colour.g, 4);
        EXPECT_NEAR(p[2], colour.b, 4);
    }
}

// A progressive file spreads each block over several scans, so the decoder must take in the scans
// before the rows are final. Neither side is a multiple of 16, so the last blocks are partly used.
TEST_F(ImageIOTest, ProgressiveJpegReads)
{
    JpegOptions o;
    o.width = 50;
    o.height = 40;
    o.progressive = true;
    ASSERT_TRUE(fixtures::WriteJpeg(Path("p.jpeg"), o));
    ImageIO io;
    ASSERT_EQ(LoadError(io, Path("p.jpeg")), QString());
    EXPECT_EQ(io.image->bounds, Rect(0, 0, 50, 40));
}

// Files are read whole, in pieces at once. Files cut by restart markers are
// decoded in strips at once where the markers start MCU rows; others row by
// row while helpers back the picture's memory. Every sampling, marker
// spacing and size must give the pixels of one decoder reading the file row
// by row.
TEST_F(ImageIOTest, JpegReadsAsOneDecoderReadsIt)
{
    // restartRows counts MCU rows between markers and restartInterval counts MCUs. At 2x2 sampling
    // an MCU is 16 x 16 pixels, so 301 pixels need 19 of them and 517 rows end in an MCU row of
    // which only 5 are used. With a marker every 7 MCUs, a marker meets a row start only when 19 *
    // row divides by 7, so every 7th row.
    struct Case {
        int width, height, lumaH, lumaV, restartRows, restartInterval;
        int quality = 90;
        void (*pattern)(int, int, uint16_t*) = DistinctPattern8;
    } cases[] = {
        {301, 517, 2, 2, 1, 0},  // the program's own files
        {300, 512, 2, 2, 1, 0},  // whole MCUs
        {301, 517, 1, 1, 1, 0},  // no subsampling, MCUs of 8 rows
        {301, 517, 2, 1, 1, 0},  // horizontal subsampling only
        {301, 517, 1, 2, 2, 0},  // vertical subsampling, markers every second row
        {301, 517, 2, 2, 3, 0},  // markers every third row
        {320, 517, 2, 2, 0, 10}, // 20 MCUs a row, a marker every 10
        {301, 517, 2, 2, 0, 7},  // markers inside rows: rows start one only every 7th row
        {301, 517, 2, 2, 0, 5},  // 19 MCUs a row
        {2000, 40, 2, 2, 1, 0},  // too few rows for strips
        {301, 517, 2, 2, 0, 0},  // no markers
        // Pictures of several megabytes, files of several pieces.
        {1501, 1103, 2, 2, 0, 0, 100, NoisePattern8},
        {1501, 1103, 1, 1, 1, 0, 100, NoisePattern8},
    };
    for (const Case& c : cases) {
        JpegOptions o;
        o.width = c.width;
        o.height = c.height;
        o.lumaH = c.lumaH;
        o.lumaV = c.lumaV;
        o.restartRows = c.restartRows;
        o.restartInterval = c.restartInterval;
        o.quality = c.quality;
        const QString path = Path(QStringLiteral("r.jpg"));
        ASSERT_TRUE(fixtures::WriteJpeg(path, o, c.pattern));
        // The reference comes from the fixture's own decoding of the same file, not from the
        // pattern, because JPEG changes the samples. Any difference is therefore the reader's
        // doing, and no tolerance is needed.
        const QByteArray expected = fixtures::DecodeJpegRows(path);
        // The rows are compared straight from this array, so a failed or short reference decoding
        // has to stop the test here, before memcmp runs past its end.
        ASSERT_EQ(expected.size(), c.width * c.height * 3);
        ImageIO io;
        ASSERT_EQ(LoadError(io, path), QString()) << c.width << "x" << c.height;
        int mismatches = 0;
        int firstRow = -1;
        for (int y = 0; y < c.height; ++y) {
            // The reader's rows are rowBytes apart, while the reference rows follow each other
            // without gaps. Only the width * 3 bytes that hold samples are compared.
            const bool same =
                std::memcmp(io.image->data + y * io.image->rowBytes, expected.constData() + y * c.width * 3,
                            static_cast<size_t>(c.width) * 3) == 0;
            // The count goes up only for a differing row, and the first such row is kept. The
            // whole picture then gives one failure instead of one for each row.
            if (!same && mismatches++ == 0)
                firstRow = y;
        }
        EXPECT_EQ(mismatches, 0) << c.width << "x" << c.height << " sampling " << c.lumaH << "x" << c.lumaV
                                 << " restart rows " << c.restartRows << " interval " << c.restartInterval
                                 << ": first differing row " << firstRow;
    }

    // Damage inside one restart interval, markers out of order, and a file
    // cut short are refused as before; so is a file of several pieces
    // without markers, damaged or cut short in its last piece.
    const auto fileBytes = [&](int width, int height, int restartRows, int quality, fixtures::PixelFunction pattern) {
        // A failed write gives an empty array, which the size checks below catch: ASSERT cannot be
        // used in a lambda that returns a value.
        JpegOptions o;
        o.width = width;
        o.height = height;
        o.restartRows = restartRows;
        o.quality = quality;
        return fixtures::WriteJpeg(Path("src.jpg"), o, pattern) ? fixtures::ReadBytes(Path("src.jpg")) : QByteArray();
    };
    const QByteArray good = fileBytes(301, 517, 1, JpegOptions().quality, DistinctPattern8);
    const QByteArray largeGood = fileBytes(1501, 1103, 0, 100, NoisePattern8);
    ASSERT_GT(good.size(), 0);
    // Makes sure that noise at quality 100 really gave a file above 2 MiB. A smaller one could be
    // read in fewer pieces, and the damage near its end would no longer test the last of several.
    ASSERT_GT(largeGood.size(), 2 << 20);
    QByteArray largeDamaged = largeGood;
    // In entropy-coded data an FF must be followed by 00 or be part of a marker, so a run of FF
    // bytes breaks the stream. These 1000 bytes end 4000 before the end of the file, which leaves
    // its tail and end marker in place.
    for (int i = largeGood.size() - 5000; i < largeGood.size() - 4000; ++i)
        largeDamaged[i] = static_cast<char>(0xFF);
    QByteArray damaged = good;
    for (int i = static_cast<int>(good.size() * 2 / 3); i < good.size() * 2 / 3 + 40; ++i)
        damaged[i] = static_cast<char>(0xFF);
    QByteArray swapped = good;
    // Restart markers are numbered D0 to D7 in turn. A data byte of FF is followed by 00, so
    // inside the scan these pairs can only be markers. Exchanging the second bytes gives the order
    // 0, 2, 1, 3 while every interval's own data stays intact: only a check of the numbers
    // notices.
    const int r1 = swapped.indexOf(QByteArray("\xFF\xD1", 2));
    const int r2 = swapped.indexOf(QByteArray("\xFF\xD2", 2));
    ASSERT_GT(r1, 0);
    ASSERT_GT(r2, 0);
    swapped[r1 + 1] = static_cast<char>(0xD2);
    swapped[r2 + 1] = static_cast<char>(0xD1);
    const QString corrupt = QStringLiteral("The image may be corrupt.");
    // Five kinds of damage, which must all end in the same error whether the file is decoded in
    // strips, row by row or from several pieces. A picture with a broken part is never handed out
    // as read.
    for (const auto& bad :
         {damaged, swapped, good.left(good.size() * 3 / 4), largeDamaged, largeGood.left(largeGood.size() - 3000)}) {
        ASSERT_TRUE(fixtures::WriteBytes(Path("bad.jpg"), bad));
        ImageIO io;
        EXPECT_EQ(LoadError(io, Path("bad.jpg")), corrupt);
    }
}

// Helpers back a new picture's memory while a decoder writes it: they never
// change a byte, whether it was written before they started or while they run.
TEST(PagePopulation, LeavesEveryByteAsWritten)
{
    // The first case lies one byte below the size at which helpers are used. The last starts 64
    // bytes into the block and has an odd length, so neither end needs to fall on a page border.
    struct Case {
        size_t bytes;
        size_t offset;
    } cases[] = {
        {PagePopulation::kMinBytes - 1, 0}, // too small: left to the writer
        {size_t(9) << 20, 0},               // whole chunks and a part
        {(size_t(9) << 20) + 12345, 64},    // parts of pages at both ends
    };
    // The lowest bit is always set, so no expected byte is 0 and a page that was replaced by a
    // fresh, zeroed one shows at once. The i >> 12 term makes stretches of 4096 bytes differ, so
    // pages put in each other's place show too.
    const auto value = [](size_t i) { return static_cast<unsigned char>(((i * 131) ^ (i >> 12)) | 1); };
    for (const Case& c : cases) {
        LargeArray<unsigned char> block = MakeLargeArray<unsigned char>(c.bytes + c.offset);
        unsigned char* data = block.get() + c.offset;
        // A third of the bytes is written before the helpers start and must survive them. The rest
        // is written while they may be running on the same pages.
        const size_t early = c.bytes / 3;
        for (size_t i = 0; i < early; ++i)
            data[i] = value(i);
        {
            // The inner block ends this object's life before the bytes are checked, so the check
            // sees the final state of the memory.
            const PagePopulation backing(data, c.bytes);
            for (size_t i = early; i < c.bytes; ++i)
                data[i] = value(i);
        }
        size_t wrong = 0;
        size_t first = 0;
        for (size_t i = 0; i < c.bytes; ++i) {
            if (data[i] != value(i) && wrong++ == 0)
                first = i;
        }
        EXPECT_EQ(wrong, 0u) << c.bytes << " bytes: first changed byte " << first;
    }
}

// JPEG density unit 0 gives only the shape of a pixel, so the usual 72 dpi is expected. Unit 1 is
// dots per inch. Unit 2 is dots per centimetre: 100 * 2.54 = 254.
TEST_F(ImageIOTest, ResolutionComesFromTheFile)
{
    struct Case {
        int unit;
        int density;
        double dpi;
    } cases[] = {{0, 1, 72.0}, {1, 300, 300.0}, {2, 100, 254.0}};
    for (const Case& c : cases) {
        JpegOptions o;
        o.densityUnit = c.unit;
        o.xDensity = o.yDensity = c.density;
        ASSERT_TRUE(fixtures::WriteJpeg(Path("d.jpg"), o));
        ImageIO io;
        ASSERT_EQ(LoadError(io, Path("d.jpg")), QString());
        EXPECT_DOUBLE_EQ(io.dpiX, c.dpi) << "unit " << c.unit;
        EXPECT_DOUBLE_EQ(io.dpiY, c.dpi) << "unit " << c.unit;
    }
    TiffOptions t;
    t.dpi = 240.0;
    ASSERT_TRUE(fixtures::WriteTiff(Path("d.tif"), t));
    ImageIO io;
    ASSERT_EQ(LoadError(io, Path("d.tif")), QString());
    EXPECT_DOUBLE_EQ(io.dpiX, 240.0);
}

TEST_F(ImageIOTest, FilesThatAreNotThreeChannelRgbAreRefused)
{
    const QString notRgb = QStringLiteral("Only 3 channel RGB images are supported.");
    const QString depth = QStringLiteral("Unsupported bit depth.");
    // `components` is used for JPEG rows and `tiff` for the others; the unused one holds a filler.
    // The Lab row differs from a readable file only in its photometric value, and the signed row
    // only in its sample format, so each proves that its field is checked and not just the channel
    // count or the number of bits.
    struct Case {
        const char* name;
        bool jpeg;
        int components;         // JPEG
        TiffOptions tiff;       // TIFF
        QString expected;
    };
    auto tiff = [](int spp, int bits, int photometric, bool alpha, int format) {
        TiffOptions o;
        o.samplesPerPixel = spp;
        o.bitsPerSample = bits;
        o.photometric = photometric;
        o.alpha = alpha;
        o.sampleFormat = format;
        return o;
    };
    const Case cases[] = {
        {"grey.jpg", true, 1, TiffOptions(), notRgb},
        {"cmyk.jpg", true, 4, TiffOptions(), notRgb},
        {"grey.tif", false, 0, tiff(1, 8, PHOTOMETRIC_MINISBLACK, false, SAMPLEFORMAT_UINT), notRgb},
        {"grey16.tif", false, 0, tiff(1, 16, PHOTOMETRIC_MINISBLACK, false, SAMPLEFORMAT_UINT), notRgb},
        {"rgba.tif", false, 0, tiff(4, 8, PHOTOMETRIC_RGB, true, SAMPLEFORMAT_UINT), notRgb},
        {"rgba16.tif", false, 0, tiff(4, 16, PHOTOMETRIC_RGB, true, SAMPLEFORMAT_UINT), notRgb},
        {"cmyk.tif", false, 0, tiff(4, 8, PHOTOMETRIC_SEPARATED, false, SAMPLEFORMAT_UINT), notRgb},
        {"palette.tif", false, 0, tiff(1, 8, PHOTOMETRIC_PALETTE, false, SAMPLEFORMAT_UINT), notRgb},
        {"lab.tif", false, 0, tiff(3, 8, PHOTOMETRIC_CIELAB, false, SAMPLEFORMAT_UINT), notRgb},
        {"float.tif", false, 0, tiff(3, 32, PHOTOMETRIC_RGB, false, SAMPLEFORMAT_IEEEFP), depth},
        {"signed.tif", false, 0, tiff(3, 16, PHOTOMETRIC_RGB, false, SAMPLEFORMAT_INT), depth},
    };
    for (const Case& c : cases) {
        const QString path = Path(QString::fromUtf8(c.name));
        if (c.jpeg) {
            JpegOptions o;
            o.components = c.components;
            ASSERT_TRUE(fixtures::WriteJpeg(path, o)) << c.name;
        } else {
            ASSERT_TRUE(fixtures::WriteTiff(path, c.tiff)) << c.name;
        }
        ImageIO io;
        EXPECT_EQ(LoadError(io, path), c.expected) << c.name;
    }
}

TEST_F(ImageIOTest, DamagedFilesGiveTheCorruptImageError)
{
    const QString corrupt = QStringLiteral("The image may be corrupt.");
    // The options are changed step by step and earlier settings stay: the deflate file is tiled as
    // well. 1000 rows per strip puts all 90 rows of the LZW file into one strip, so cutting the
    // file always cuts that strip.
    JpegOptions big;
    big.width = 120;
    big.height = 90;
    ASSERT_TRUE(fixtures::WriteJpeg(Path("src.jpg"), big));
    big.progressive = true;
    ASSERT_TRUE(fixtures::WriteJpeg(Path("srcp.jpg"), big));
    TiffOptions t;
    t.width = 120;
    t.height = 90;
    ASSERT_TRUE(fixtures::WriteTiff(Path("src.tif"), t));
    t.compression = COMPRESSION_LZW;
    t.rowsPerStrip = 1000;
    ASSERT_TRUE(fixtures::WriteTiff(Path("srclzw.tif"), t));
    t.compression = COMPRESSION_ADOBE_DEFLATE;
    t.tiled = true;
    ASSERT_TRUE(fixtures::WriteTiff(Path("srczip.tif"), t));
    // 709 rows in strips of 100 make 8 strips, the last of 9 rows. The edits below rely on strips
    // 3, 4 and 7 being there.
    TiffOptions large;
    large.width = 1103;
    large.height = 709;
    large.bitsPerSample = 16;
    large.rowsPerStrip = 100;
    ASSERT_TRUE(fixtures::WriteTiff(Path("srcbig.tif"), large));
    const int64_t jpegSize = QFile(Path("src.jpg")).size();
    const int64_t tiffSize = QFile(Path("src.tif")).size();

    // `keep` is the number of bytes left. 2 leaves only the JPEG start marker, and 6 ends inside
    // the 8-byte TIFF header. The sizes are taken from the written files, so the cuts stay in
    // proportion when a fixture changes.
    struct Case {
        const char* source;
        const char* target;
        int64_t keep;
    } cases[] = {
        {"src.jpg", "half.jpg", jpegSize / 2},
        {"src.jpg", "noend.jpg", jpegSize - 40},
        {"src.jpg", "header.jpg", 30},
        {"src.jpg", "two.jpg", 2},
        {"srcp.jpg", "halfp.jpg", QFile(Path("srcp.jpg")).size() / 2},
        {"src.tif", "half.tif", tiffSize / 2},
        {"src.tif", "head.tif", 6},
        {"srclzw.tif", "halflzw.tif", QFile(Path("srclzw.tif")).size() / 2},
        {"srczip.tif", "halfzip.tif", QFile(Path("srczip.tif")).size() / 3},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(fixtures::WriteTruncatedCopy(Path(c.source), Path(c.target), c.keep)) << c.target;
        ImageIO io;
        EXPECT_EQ(LoadError(io, Path(c.target)), corrupt) << c.target;
    }

    // Uncompressed strips (read in parts on several threads) whose counts or
    // places do not hold their rows, the rest of the file intact: a strip
    // counted short with the next one counted long, a strip placed beyond
    // the file's end.
    const QByteArray bigTiff = fixtures::ReadBytes(Path("srcbig.tif"));
    struct StripEdit {
        uint16_t tag;
        int strip;
        int64_t delta;
    };
    // 6 bytes are one 16-bit RGB pixel. Moving them from the count of strip 3 to that of strip 4
    // keeps the total right, so only a check of each strip finds it. Adding the file's size to an
    // offset puts the strip past the end wherever it was before.
    struct Edited {
        const char* target;
        std::vector<StripEdit> edits;
    } edited[] = {
        {"shortstrip.tif", {{TIFFTAG_STRIPBYTECOUNTS, 3, -6}, {TIFFTAG_STRIPBYTECOUNTS, 4, 6}}},
        {"farstrip.tif", {{TIFFTAG_STRIPOFFSETS, 7, bigTiff.size()}}},
    };
    for (const Edited& e : edited) {
        // Each case starts from an intact copy, so its own edits are the only damage in the file.
        QByteArray bytes = bigTiff;
        for (const StripEdit& edit : e.edits)
            ASSERT_TRUE(AddToStripEntry(bytes, edit.tag, edit.strip, edit.delta)) << e.target;
        ASSERT_TRUE(fixtures::WriteBytes(Path(e.target), bytes));
        ImageIO io;
        EXPECT_EQ(LoadError(io, Path(e.target)), corrupt) << e.target;
    }

    // Not images at all, and empty files.
    QByteArray noise(3000, '\0');
    // A fixed sequence that begins 00 DD, which is neither the JPEG start marker nor a TIFF
    // byte-order mark. The suffix sends it to a decoder all the same, and the decoder's complaint
    // must come out as the damage error.
    for (int i = 0; i < noise.size(); ++i)
        noise[i] = static_cast<char>((i * 7919) >> 3);
    for (const char* name : {"noise.jpg", "noise.tif", "empty.jpg", "empty.tiff"}) {
        const bool empty = QByteArray(name).startsWith("empty");
        ASSERT_TRUE(fixtures::WriteBytes(Path(QString::fromUtf8(name)), empty ? QByteArray() : noise));
        ImageIO io;
        EXPECT_EQ(LoadError(io, Path(QString::fromUtf8(name))), corrupt) << name;
    }

    // Damage inside the entropy-coded data of an otherwise complete file.
    QByteArray damaged = fixtures::ReadBytes(Path("src.jpg"));
    // 64 bytes from the middle are overwritten and the length is kept, so the headers and the end
    // marker are still right and only decoding can find the damage.
    for (int i = static_cast<int>(damaged.size() / 2); i < damaged.size() / 2 + 64; ++i)
        damaged[i] = static_cast<char>(0xFF);
    ASSERT_TRUE(fixtures::WriteBytes(Path("damaged.jpg"), damaged));
    ImageIO io;
    EXPECT_EQ(LoadError(io, Path("damaged.jpg")), corrupt);
}

/// Bytes of address space the process has mapped now.
int64_t MappedBytes()
{
    // The first number in statm is the size of the whole address space in pages. Without that file
    // the result is -1, and an unreadable number gives 0; the caller refuses both.
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    return statm.readLine().split(' ').value(0).toLongLong() * ::sysconf(_SC_PAGESIZE);
}

/// Loads `path` with little more address space than the process has mapped
/// now: the load must fail with the damage error, not run out of memory.
void ExpectRefusedWithoutAllocation(const QString& path)
{
    // The assertions here leave only this function, so the calling loop goes on with its next
    // file.
    const int64_t mapped = MappedBytes();
    ASSERT_GT(mapped, 0);
    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_AS, &saved), 0);
    struct rlimit tight = saved;
    // 256 MiB above the present use is plenty for reading a small file, but far less than the
    // declared pictures: 20000 x 20000 x 3 is 1.2 GB and 16000 x 16000 x 3 is 768 MB. Only the
    // soft limit is lowered, so the process may raise it again.
    tight.rlim_cur = static_cast<rlim_t>(mapped + 256LL * 1024 * 1024);
    ASSERT_EQ(setrlimit(RLIMIT_AS, &tight), 0);
    QString error;
    // The outcome is only stored while the limit is in force and is judged after it is lifted,
    // since building a failure message needs memory too.
    bool outOfMemory = false;
    {
        ImageIO io;
        try {
            io.Load(path);
        } catch (const ImageIOException& e) {
            error = e.message;
        } catch (const std::bad_alloc&) {
            outOfMemory = true;
        }
    }
    // The limit holds for the whole process, so it must go back before anything else is tested.
    setrlimit(RLIMIT_AS, &saved);
    EXPECT_FALSE(outOfMemory) << "the declared picture was allocated";
    // An empty text here would mean that the damaged file was accepted.
    EXPECT_EQ(error, Text(ImageIOException::CorruptImage));
}

// A small damaged file that declares a large picture is refused at the first
// sign of damage, before the declared picture is allocated: the load is made
// with little more address space than the file could fill.
TEST_F(ImageIOTest, SmallDamagedFilesDeclaringLargePicturesAreRefusedWithoutAllocatingThem)
{
    // The sizes must stay below the reader's own limit, or the files would be refused as too large
    // and the test would not reach the damage: 20000 x 20000 is let through, 30000 x 30000 is not.
    // A tail of -1 selects a complete file with senseless data.
    struct Case {
        const char* name;
        bool progressive;
        uint16_t width, height;
        int tail; // entropy-coded bytes kept after the first scan header
    } cases[] = {
        {"progressive.jpg", true, 20000, 20000, 40},
        {"baseline.jpg", false, 20000, 20000, 40},
        {"baseline-garbage.jpg", false, 16000, 16000, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JpegOptions o;
        o.progressive = c.progressive;
        const QString path = Path(QString::fromUtf8(c.name));
        ASSERT_TRUE(fixtures::WriteJpeg(path, o));
        ASSERT_TRUE(fixtures::PatchJpegSize(path, c.width, c.height));
        QByteArray bytes = fixtures::ReadBytes(path);
        // FF DA starts the scan header. The two bytes after it hold the header's length, high byte
        // first and counting themselves, so a length of 12 puts the first coded byte at sos + 14.
        const int sos = bytes.indexOf(QByteArray("\xFF\xDA", 2));
        ASSERT_GT(sos, 0);
        const int scanData = sos + 2 + ((static_cast<uint8_t>(bytes[sos + 2]) << 8) | static_cast<uint8_t>(bytes[sos + 3]));
        if (c.tail >= 0) {
            bytes.truncate(scanData + c.tail); // premature end
        } else {
            // A complete file whose data cannot describe the picture.
            bytes = bytes.left(scanData) + QByteArray(200, '\x55') + QByteArray("\xFF\xD9", 2);
        }
        ASSERT_TRUE(fixtures::WriteBytes(path, bytes));

        ExpectRefusedWithoutAllocation(path);
    }

    // TIFF: strips the directory does not list (one strip of a few bytes
    // where the rows need thousands), and one strip of 64 bytes that no
    // compression of these can decode to 1.2 GB.
    const struct {
        const char* name;
        uint32_t compression, rowsPerStrip;
    } tiffs[] = {
        {"strips-none.tif", COMPRESSION_NONE, 8},
        {"strips-lzw.tif", COMPRESSION_LZW, 8},
        {"one-none.tif", COMPRESSION_NONE, 0},
        {"one-lzw.tif", COMPRESSION_LZW, 0},
        {"one-deflate.tif", COMPRESSION_ADOBE_DEFLATE, 0},
        {"one-packbits.tif", COMPRESSION_PACKBITS, 0},
    };
    for (const auto& t : tiffs) {
        SCOPED_TRACE(t.name);
        const QString path = Path(QString::fromUtf8(t.name));
        // With 8 rows a strip, 20000 rows need 2500 strips of 480,000 bytes each; 0 asks for one
        // strip. The 64 stored bytes cannot fill it: PackBits makes at most 128 bytes from 2, so
        // 4096 here, and deflate reaches about 1032 to 1, so some 66,000.
        ASSERT_TRUE(fixtures::WriteTiffClaimingSize(path, 20000, 20000, t.rowsPerStrip, 64, t.compression));
        ExpectRefusedWithoutAllocation(path);
    }
}

// The bound on what a compressed strip can decode to refuses no real file:
// a flat picture in one strip, as small as each compression makes it, reads.
TEST_F(ImageIOTest, FlatPicturesInOneCompressedStripRead)
{
    // Captures nothing, so it turns into the plain function pointer that Compare takes, and one
    // definition serves both writing and checking.
    const auto flat = [](int, int, uint16_t* samples) {
        samples[0] = 200;
        samples[1] = 100;
        samples[2] = 50;
    };
    for (const int compression : {COMPRESSION_LZW, COMPRESSION_ADOBE_DEFLATE, COMPRESSION_PACKBITS}) {
        SCOPED_TRACE(compression);
        TiffOptions o;
        o.width = 1500;
        o.height = 1200;
        o.compression = compression;
        // All 1200 rows go into one strip, which must decode to 1500 * 1200 * 3 = 5,400,000 bytes.
        // A bound set too tight for any of the three compressions would refuse the file as
        // damaged.
        o.rowsPerStrip = o.height;
        const QString path = Path(QStringLiteral("flat-%1.tif").arg(compression));
        ASSERT_TRUE(fixtures::WriteTiff(path, o, flat));
        ImageIO io;
        ASSERT_EQ(LoadError(io, path), QString());
        ASSERT_TRUE(io.image);
        const Difference d = Compare(*io.image, flat, false);
        EXPECT_EQ(d.worst, 0);
    }
}

// All names end in a known suffix, since otherwise the format check would answer first. A path
// with nothing behind it gives FileBusy, while something that is there but is not an ordinary file
// gives IoError. The same reader is used again after each failure.
TEST_F(ImageIOTest, FilesThatCannotBeOpenedAreReportedWithoutWaiting)
{
    ImageIO io;
    EXPECT_EQ(LoadError(io, Path("missing.jpg")), Text(ImageIOException::FileBusy));
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("folder.tif")));
    EXPECT_EQ(LoadError(io, Path("folder.tif")), Text(ImageIOException::IoError));
    // A FIFO would block a plain open for ever.
    ASSERT_EQ(::mkfifo(QFile::encodeName(Path("pipe.jpg")).constData(), 0600), 0);
    EXPECT_EQ(LoadError(io, Path("pipe.jpg")), Text(ImageIOException::IoError));
}

TEST_F(ImageIOTest, OversizedImagesAreRefusedBeforeAllocation)
{
    // Each size tests a different rule. 100000 x 100000 pixels do not fit in 32 bits, so a count
    // that wraps would look small. 2000000 x 1 has few pixels but too long a side. 30000 x 30000
    // has ordinary sides but 900 million pixels.
    struct Case {
        const char* name;
        uint32_t width, height;
    } tiffs[] = {
        {"huge.tif", 100000, 100000},
        {"wide.tif", 2000000, 1},
        {"square.tif", 30000, 30000},
    };
    for (const Case& c : tiffs) {
        ASSERT_TRUE(fixtures::WriteTiffClaimingSize(Path(QString::fromUtf8(c.name)), c.width, c.height));
        ImageIO io;
        const QString error = LoadError(io, Path(QString::fromUtf8(c.name)));
        EXPECT_TRUE(error.contains(QStringLiteral("too large"))) << c.name << ": " << error.toStdString();
        // The message must give the size the file declares, so the user can see why it was
        // refused.
        EXPECT_TRUE(error.contains(QString::number(c.width))) << error.toStdString();
        EXPECT_FALSE(io.image) << c.name;
    }
    // A side of 0 is not a size beyond the limit but a file that makes no sense, so it gets the
    // damage error.
    ASSERT_TRUE(fixtures::WriteTiffClaimingSize(Path("zero.tif"), 0, 10));
    ImageIO zero;
    EXPECT_EQ(LoadError(zero, Path("zero.tif")), Text(ImageIOException::CorruptImage));

    // JPEG headers hold at most 65535 a side: one over the pixel limit, and
    // one over the decoder's own limit of 65500.
    struct JpegCase {
        uint16_t width, height;
    } jpegs[] = {{60000, 60000}, {65535, 65535}};
    // The header of a small valid file is patched, so no large file has to be written. The second
    // size has to give the same wording although the decoder has a limit of its own, which must
    // not come out as damage.
    for (const JpegCase& c : jpegs) {
        ASSERT_TRUE(fixtures::WriteJpeg(Path("huge.jpg"), JpegOptions()));
        ASSERT_TRUE(fixtures::PatchJpegSize(Path("huge.jpg"), c.width, c.height));
        ImageIO io;
        const QString error = LoadError(io, Path("huge.jpg"));
        EXPECT_TRUE(error.contains(QStringLiteral("too large"))) << c.width << ": " << error.toStdString();
    }
}

TEST_F(ImageIOTest, UnsupportedTiffCompressionIsNamed)
{
    // A compression number no codec answers to.
    TiffOptions o;
    ASSERT_TRUE(fixtures::WriteTiff(Path("plain.tif"), o));
    QByteArray bytes = fixtures::ReadBytes(Path("plain.tif"));
    // Find the Compression entry (tag 259, SHORT, count 1) and change its value.
    const QByteArray entry("\x03\x01\x03\x00\x01\x00\x00\x00", 8);
    const int at = bytes.indexOf(entry);
    ASSERT_GE(at, 0);
    // A single SHORT is stored in the entry itself, right after the 8 bytes found, low byte first:
    // 0x39 + 0x30 * 256 = 12345.
    bytes[at + 8] = static_cast<char>(0x39);
    bytes[at + 9] = static_cast<char>(0x30); // 12345
    ASSERT_TRUE(fixtures::WriteBytes(Path("odd.tif"), bytes));
    ImageIO io;
    EXPECT_EQ(LoadError(io, Path("odd.tif")), Text(ImageIOException::CompressionUnsupported));
}

TEST(ImageIOUpright, TurnsEachOrientationAsStated)
{
    // A 3 x 2 image whose pixel (x, y) holds 10 * x + y in every sample.
    KWImageBuffer source(Rect(0, 0, 3, 2), 1, 3);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            for (int c = 0; c < 3; ++c)
                *source.At<uint8_t>(x, y, c) = static_cast<uint8_t>(10 * x + y);
    // For orientation 6 the new pixel (x, y) comes from (y, 1 - x), for 8 from (2 - y, x) and for
    // 3 from (2 - x, 1 - y). With 6 the new top-left pixel is therefore the source's (0, 1), which
    // holds 1. The sides change places for 6 and 8.
    struct Case {
        int orientation;
        int width, height;
        // Expected source (x, y) for every new pixel, row by row.
        std::vector<std::pair<int, int>> from;
    } cases[] = {
        {3, 3, 2, {{2, 1}, {1, 1}, {0, 1}, {2, 0}, {1, 0}, {0, 0}}},
        {6, 2, 3, {{0, 1}, {0, 0}, {1, 1}, {1, 0}, {2, 1}, {2, 0}}},
        {8, 2, 3, {{2, 0}, {2, 1}, {1, 0}, {1, 1}, {0, 0}, {0, 1}}},
    };
    for (const Case& c : cases) {
        const boost::shared_ptr<KWImageBuffer> turned = ImageIO::TurnUpright(source, c.orientation);
        ASSERT_TRUE(turned);
        ASSERT_EQ(turned->bounds, Rect(0, 0, c.width, c.height)) << c.orientation;
        // Counts the new pixels in row order across both loops, in step with the `from` list.
        int i = 0;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x, ++i)
                EXPECT_EQ(*turned->At<uint8_t>(x, y, 1), 10 * c.from[i].first + c.from[i].second)
                    << "orientation " << c.orientation << " at " << x << "," << y;
    }
    // Nothing to turn (1), mirrored pictures (2, 4, 5, 7) and values outside 1 to 8 all give null,
    // so a caller has to keep the source picture then.
    for (int orientation : {0, 1, 2, 4, 5, 7, 9, -6})
        EXPECT_FALSE(ImageIO::TurnUpright(source, orientation)) << orientation;
}

TEST_F(ImageIOTest, StoredOrientationIsUndoneOnLoad)
{
    // 64 x 32 stored: the top-left quarter (x < 32, y < 16) red, the rest green.
    auto pattern = [](int x, int y, uint16_t* s) {
        // The colours meet at multiples of 16, so in the JPEG file no block or 2x2-sampled MCU
        // holds both. The probes below lie well away from those edges.
        const bool red = x < 32 && y < 16;
        s[0] = red ? 255 : 0;
        s[1] = red ? 0 : 255;
        s[2] = 0;
    };
    // For orientation 6 a loaded pixel (x, y) comes from the stored (y, 31 - x): (24, 8) comes
    // from (8, 7), which is red, and (8, 56) from (56, 23), which is green. After a turn the
    // orientation reads 1, so that nothing turns the picture a second time. A stored 0 also
    // becomes 1.
    struct Case {
        int orientation;
        int width, height;       // after loading
        int redX, redY;          // a pixel inside the red quarter after loading
        int greenX, greenY;      // a pixel outside it
        int orientationAfter;
    } cases[] = {
        {0, 64, 32, 8, 4, 56, 28, 1},
        {1, 64, 32, 8, 4, 56, 28, 1},
        {2, 64, 32, 8, 4, 56, 28, 2},   // mirrored: left as stored
        {3, 64, 32, 56, 28, 8, 4, 1},
        {6, 32, 64, 24, 8, 8, 56, 1},
        {8, 32, 64, 8, 56, 24, 8, 1},
    };
    for (const Case& c : cases) {
        for (bool jpeg : {true, false}) {
            const QString path = Path(jpeg ? QStringLiteral("o.jpg") : QStringLiteral("o.tif"));
            if (jpeg) {
                JpegOptions o;
                o.width = 64;
                o.height = 32;
                o.orientation = c.orientation;
                ASSERT_TRUE(fixtures::WriteJpeg(path, o, pattern));
            } else {
                TiffOptions o;
                o.width = 64;
                o.height = 32;
                o.orientation = c.orientation;
                ASSERT_TRUE(fixtures::WriteTiff(path, o, pattern));
            }
            ImageIO io;
            ASSERT_EQ(LoadError(io, path), QString());
            SCOPED_TRACE(::testing::Message() << (jpeg ? "jpeg" : "tiff") << " orientation " << c.orientation);
            EXPECT_EQ(io.image->bounds, Rect(0, 0, c.width, c.height));
            EXPECT_EQ(io.orientation, c.orientationAfter);
            // The limits of 200 and 50 leave room for JPEG's losses and still tell pure red from
            // pure green.
            EXPECT_GT(*io.image->At<uint8_t>(c.redX, c.redY, 0), 200);
            EXPECT_LT(*io.image->At<uint8_t>(c.redX, c.redY, 1), 50);
            EXPECT_LT(*io.image->At<uint8_t>(c.greenX, c.greenY, 0), 50);
            EXPECT_GT(*io.image->At<uint8_t>(c.greenX, c.greenY, 1), 200);

            // Told of the pixels' memory before they are decoded: a JPEG file
            // whose pixels stay as stored, its orientation already read; the
            // memory is the picture the load ends with, with the same pixels.
            ImageIO told;
            // The pointer is only compared, never read through. Together with the -1 below, null
            // shows that the callback was not called.
            const KWImageBuffer* memory = nullptr;
            int orientationThen = -1;
            told.Load(path, [&](const boost::shared_ptr<KWImageBuffer>& coming) {
                memory = coming.get();
                orientationThen = told.orientation;
            });
            // These three end in a second, turned picture, so the memory the decoder writes is not
            // the one the load hands out and must not be announced. TIFF files announce none at
            // any orientation.
            const bool turned = c.orientation == 3 || c.orientation == 6 || c.orientation == 8;
            if (jpeg && !turned) {
                // The very same buffer, not an equal copy: whoever was told of it early may go on
                // using it after the load.
                EXPECT_EQ(memory, told.image.get());
                EXPECT_EQ(orientationThen, c.orientationAfter);
            } else {
                EXPECT_EQ(memory, nullptr);
            }
            // The sizes have to agree before the samples of the two pictures are compared one by
            // one.
            ASSERT_EQ(told.image->bounds, io.image->bounds);
            EXPECT_EQ(testing::MaxSampleDifference(*told.image, *io.image), 0);
        }
    }
}

TEST_F(ImageIOTest, SixteenBitImagesAreTurnedToo)
{
    TiffOptions o;
    o.width = 5;
    o.height = 3;
    o.bitsPerSample = 16;
    o.orientation = 6;
    ASSERT_TRUE(fixtures::WriteTiff(Path("o16.tif"), o, DistinctPattern16));
    ImageIO io;
    ASSERT_EQ(LoadError(io, Path("o16.tif")), QString());
    ASSERT_EQ(io.image->bounds, Rect(0, 0, 3, 5));
    EXPECT_EQ(io.orientation, 1);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 3; ++x) {
            uint16_t s[4];
            // The loaded pixel (x, y) was stored at (y, 2 - x), because orientation 6 stands the 5
            // x 3 picture upright as 3 x 5. The loaded (0, 0) thus holds the stored (0, 2), whose
            // blue sample in the file is 2 * 8191 + 65000 - 65536 = 15846.
            DistinctPattern16(y, 3 - 1 - x, s);
            EXPECT_EQ(*io.image->At<uint16_t>(x, y, 2), FileSample16ToInternal(s[2])) << x << "," << y;
        }
    }
}

TEST_F(ImageIOTest, EmbeddedProfilesAreKept)
{
    // One JPEG marker holds at most 65519 profile bytes after its own header, so 70000 are split
    // into 65519 and 4481, and the reader must join them in order.
    const QByteArray big = fixtures::FakeIccProfile(70000, 7); // spans two JPEG markers
    const QByteArray small = fixtures::FakeIccProfile(560, 3);
    JpegOptions j;
    j.iccProfile = big;
    ASSERT_TRUE(fixtures::WriteJpeg(Path("icc.jpg"), j));
    TiffOptions t;
    t.iccProfile = small;
    ASSERT_TRUE(fixtures::WriteTiff(Path("icc.tif"), t));
    ASSERT_TRUE(fixtures::WriteJpeg(Path("none.jpg"), JpegOptions()));

    ImageIO fresh;
    ASSERT_EQ(LoadError(fresh, Path("none.jpg")), QString());
    EXPECT_EQ(fresh.colorProfileSize, 0u);
    EXPECT_TRUE(fresh.colorProfile.isEmpty());

    // One reader takes all three files, and their order matters: the smaller profile must fully
    // replace the larger, and the last file must find a profile to leave in place.
    ImageIO io;
    ASSERT_EQ(LoadError(io, Path("icc.jpg")), QString());
    EXPECT_EQ(io.colorProfileSize, 70000u);
    EXPECT_EQ(io.colorProfile, big);
    ASSERT_EQ(LoadError(io, Path("icc.tif")), QString());
    EXPECT_EQ(io.colorProfileSize, 560u);
    EXPECT_EQ(io.colorProfile, small);
    // A file without a profile leaves the reader's last one.
    ASSERT_EQ(LoadError(io, Path("none.jpg")), QString());
    // Still the TIFF file's size. A caller that needs to know whether this very file had a profile
    // cannot tell from these fields once the reader has been used before.
    EXPECT_EQ(io.colorProfileSize, 560u);
}

TEST_F(ImageIOTest, MetadataOfEachFileReplacesTheLast)
{
    JpegOptions rotated;
    rotated.orientation = 6;
    ASSERT_TRUE(fixtures::WriteJpeg(Path("rotated.jpg"), rotated));
    ASSERT_TRUE(fixtures::WriteJpeg(Path("plain.jpg"), JpegOptions()));

    // The plain file is read before and after the rotated one. The last load shows that metadata,
    // unlike the colour profile, does not carry over to a file that has none.
    ImageIO io;
    ASSERT_EQ(LoadError(io, Path("plain.jpg")), QString());
    EXPECT_EQ(io.orientation, 1);
    EXPECT_TRUE(io.metadata.IsEmpty());

    ASSERT_EQ(LoadError(io, Path("rotated.jpg")), QString());
    EXPECT_FALSE(io.metadata.IsEmpty());
    int32_t stored = 0;
    // The metadata keeps what the file said, while io.orientation describes the pixels as they are
    // now. Code that shows or turns the picture has to go by the second.
    EXPECT_TRUE(io.metadata.GetInt(NS_TIFF, "Orientation", stored));
    EXPECT_EQ(stored, 6); // rewritten only when the file is saved
    EXPECT_EQ(io.orientation, 1);

    ASSERT_EQ(LoadError(io, Path("plain.jpg")), QString());
    EXPECT_TRUE(io.metadata.IsEmpty());
    EXPECT_EQ(io.orientation, 1);
}

TEST_F(ImageIOTest, OneReaderReadsABatch)
{
    TiffOptions t;
    t.bitsPerSample = 16;
    t.compression = COMPRESSION_LZW;
    t.width = 10;
    t.height = 12;
    ASSERT_TRUE(fixtures::WriteTiff(Path("a.tif"), t));
    JpegOptions j;
    j.width = 20;
    j.height = 8;
    ASSERT_TRUE(fixtures::WriteJpeg(Path("b.JPG"), j));

    // The two files differ in format, depth, size and compression, so every value left over from
    // the first would show in the second.
    ImageIO io;
    ASSERT_EQ(LoadError(io, Path("a.tif")), QString());
    // Holds a share in the first picture. The reader must therefore make a new buffer for the next
    // file, not write into this one.
    const boost::shared_ptr<KWImageBuffer> first = io.image;
    EXPECT_EQ(io.tiffCompression, COMPRESSION_LZW);
    EXPECT_EQ(io.fileName, QStringLiteral("a.tif"));
    ASSERT_EQ(LoadError(io, Path("b.JPG")), QString());
    EXPECT_EQ(io.fileName, QStringLiteral("b.JPG"));
    EXPECT_EQ(io.tiffCompression, 0);
    EXPECT_EQ(io.pixelFormat.bitsPerSample, 8);
    EXPECT_EQ(io.image->bounds, Rect(0, 0, 20, 8));
    // The first file's pixels outlive the reader's move to the next file.
    EXPECT_EQ(first->bounds, Rect(0, 0, 10, 12));
    EXPECT_EQ(first->bytesPerSample, 2);
}

TEST_F(ImageIOTest, OutputBufferIsMadeOnceOrReplaced)
{
    TiffOptions t;
    t.width = 30;
    t.height = 20;
    t.bitsPerSample = 16;
    ASSERT_TRUE(fixtures::WriteTiff(Path("o.tif"), t));
    ImageIO io;
    ASSERT_EQ(LoadError(io, Path("o.tif")), QString());
    // An empty rectangle asks for the loaded picture's own size. The depth and channels follow the
    // picture in any case, as the 100 x 50 request below shows.
    const boost::shared_ptr<KWImageBuffer> made = io.OutputBuffer(Rect());
    ASSERT_TRUE(made);
    EXPECT_EQ(made->bounds, Rect(0, 0, 30, 20));
    EXPECT_EQ(made->bytesPerSample, 2);
    EXPECT_EQ(made->channels, 3);
    EXPECT_TRUE(made->owns);
    // A second call without a size must give the same buffer, because results already written into
    // it would otherwise be lost.
    EXPECT_EQ(io.OutputBuffer(Rect()).get(), made.get());
    const boost::shared_ptr<KWImageBuffer> replaced = io.OutputBuffer(Rect(0, 0, 100, 50));
    // `made` still holds the old buffer, so its address cannot be used again and different
    // pointers do prove that a new one was made.
    EXPECT_NE(replaced.get(), made.get());
    EXPECT_EQ(replaced->bounds, Rect(0, 0, 100, 50));
    EXPECT_EQ(replaced->bytesPerSample, 2);
}

} // namespace
} // namespace didora
