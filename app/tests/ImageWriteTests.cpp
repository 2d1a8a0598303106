// Writing JPEG and TIFF files: the form of the file read, the metadata blocks
// and XMP carried over, and replacing the destination only once the new file
// is complete.

#include "app/ImageIO.h"
#include "app/ImageIOException.h"
#include "app/JpegEncoder.h"
#include "app/JpegMetadataBlocks.h"
#include "app/ReplacementFile.h"
#include "app/TiffEncoder.h"
#include "app/tests/AppTestSupport.h"
#include "app/tests/WriteTestSupport.h"
#include "app/tests/fixtures/ImageFixtures.h"
#include "effects/framework/parameters/ParameterMap.h"
#include "image/core/FourCC.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <exempi/xmp.h>
#include <exempi/xmpconsts.h>
#include <tiffio.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <grp.h>
#include <limits>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace didora {
namespace {

using fixtures::JpegOptions;
using fixtures::TiffOptions;
using testing::TempFolderTest;

/// Save's failure text, "" when it succeeded.
QString SaveError(ImageIO& io, const QString& source, const QString& destination,
                  const boost::shared_ptr<KWImageBuffer>& image, const ParameterMap& parameters = ParameterMap(),
                  float quality = 0.9f)
{
    // Only ImageIOException is turned into text. An exception of another type leaves this helper
    // and fails the test that called it.
    try {
        io.Save(source, destination, parameters, image, quality);
    } catch (const ImageIOException& e) {
        // A failure whose message is empty still has to differ from success, because callers
        // compare the result with QString() to mean that the save went through.
        return e.message.isEmpty() ? QStringLiteral("(empty)") : e.message;
    }
    return QString();
}

// Reads with an ImageIO of its own, so nothing from an earlier load can colour the result. The
// shared pointer keeps the picture alive after that reader is gone.
boost::shared_ptr<KWImageBuffer> Load(const QString& path)
{
    ImageIO io;
    io.Load(path);
    return io.image;
}

// Returns a 16-bit tag widened to 32 bits, which leaves room for two results no tag value can
// have: 0xFFFFFFFF when the file does not open and 0xFFFFFFFE when the tag is absent. Ask only for
// tags that libtiff hands out as one uint16_t, such as the compression: TIFFGetField is variadic
// and writes through the pointer without checking its type.
uint32_t TiffTag16(const QString& path, uint32_t tag)
{
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "r");
    if (!tif)
        return 0xFFFFFFFFu;
    uint16_t v = 0;
    const bool ok = TIFFGetField(tif, tag, &v);
    TIFFClose(tif);
    return ok ? v : 0xFFFFFFFEu;
}

/// Writes one XMP property into a file with the toolkit.
bool PutXmp(const QString& path, const char* schema, const char* name, const char* value)
{
    // From here on the function runs through to xmp_terminate, so that the toolkit's start and end
    // stay paired. Failures are collected in ok instead of returning early.
    if (!xmp_init())
        return false;
    bool ok = false;
    // The file has to be opened for update, or the packet could not be put back into it.
    XmpFilePtr f = xmp_files_open_new(QFile::encodeName(path).constData(),
                                      static_cast<XmpOpenFileOptions>(XMP_OPEN_FORUPDATE | XMP_OPEN_USESMARTHANDLER));
    if (f) {
        // A file without an XMP packet gives null here. The property then goes into a new empty
        // packet.
        XmpPtr xmp = xmp_files_get_new_xmp(f);
        if (!xmp)
            xmp = xmp_new_empty();
        ok = xmp_set_property(xmp, schema, name, value, 0) && xmp_files_put_xmp(f, xmp);
        xmp_free(xmp);
        // The toolkit writes the changed packet when the file is closed, so the result of the
        // close counts too. The close stands on the left of && so that it also runs when an
        // earlier step failed.
        ok = xmp_files_close(f, XMP_CLOSE_NOOPTION) && ok;
        xmp_files_free(f);
    }
    xmp_terminate();
    return ok;
}

/// An IPTC block: record version 4 and the caption "Harbour".
const QByteArray kIptc("\x1C\x02\x00\x00\x02\x00\x04\x1C\x02\x78\x00\x07Harbour", 19);

/// Replaces `path` with a file holding `content` through a ReplacementFile.
void ReplaceWith(const QString& path, const QByteArray& content)
{
    // Create comes first, since the temporary path is used right after it. If writing fails,
    // ASSERT_TRUE returns from this helper before Commit, and the object goes away uncommitted
    // with the destination untouched. The calling test carries on in that case and fails at its
    // own checks.
    ReplacementFile file(path);
    file.Create();
    ASSERT_TRUE(fixtures::WriteBytes(file.TemporaryPath(), content));
    file.Commit();
}

// Fixture for the tests below. They work in the folder m_dir and build their file names with Path,
// so a file left behind by a save shows up in the folder's listing.
class ImageWriteTest : public TempFolderTest {
protected:
    /// Only the named files are left in the test folder (no temporary file).
    void ExpectOnlyFiles(QStringList names)
    {
        // The list is taken by value and sorted here, so callers may name the files in whatever
        // order reads best.
        names.sort();
        EXPECT_EQ(testing::FolderEntries(m_dir.path()), names);
    }
};

// Builds a JPEG with an ICC profile, an Exif block holding a thumbnail, image resources and a
// comment, then saves it onto its own path. The thumbnail and resource 0x03ED have to go, as they
// describe the old file, while the rest must survive.
TEST_F(ImageWriteTest, JpegSavedOverItselfKeepsItsBlocksWithoutThumbnailAndResolutionRecord)
{
    const QString path = Path(QStringLiteral("photo.jpg"));
    JpegOptions o;
    o.iccProfile = fixtures::FakeIccProfile(600, 3);
    ASSERT_TRUE(fixtures::WriteJpeg(path, o));
    const QByteArray thumbnail = fixtures::ReadBytes(path); // any JPEG serves as the thumbnail
    // Resource 0x0404 holds the caption block and must be kept. Resource 0x03ED is 16 bytes of
    // filler, enough to show whether the record is dropped by its id.
    const QByteArray resources = testing::ImageResourcesPayload(
        {qMakePair(uint16_t(0x0404), kIptc), qMakePair(uint16_t(0x03ED), QByteArray(16, 'r'))});
    const QByteArray withBlocks = testing::WithSegments(
        fixtures::ReadBytes(path), {qMakePair(0xE1, testing::ExifPayload(0, thumbnail)), qMakePair(0xED, resources),
                                    qMakePair(0xFE, QByteArray("kept comment"))});
    ASSERT_TRUE(fixtures::WriteBytes(path, withBlocks));

    ImageIO io;
    io.Load(path);
    ASSERT_EQ(SaveError(io, path, path, io.image), QString());

    const QByteArray saved = fixtures::ReadBytes(path);
    // APP1 segments carry XMP as well as Exif, so they are told apart by their signature. The
    // length 6 is given because the signature ends in two zero bytes, which a plain C string would
    // lose.
    const QList<QByteArray> exif = testing::PayloadsOf(saved, 0xE1, QByteArray("Exif\0\0", 6));
    ASSERT_EQ(exif.size(), 1);
    EXPECT_FALSE(JpegMetadataBlocks::HasExifThumbnail(exif[0]));
    EXPECT_TRUE(exif[0].contains("TestCam"));
    // Looks for the first 64 bytes of the thumbnail itself. Removing only the directory entry that
    // points to it would leave the old picture's data in the file.
    EXPECT_FALSE(exif[0].contains(thumbnail.left(64)));
    const QList<QByteArray> irb = testing::PayloadsOf(saved, 0xED, QByteArray("Photoshop 3.0\0", 14));
    // Stops the test here if no resource block was written, because irb[0] below needs one.
    ASSERT_FALSE(irb.isEmpty());
    EXPECT_TRUE(JpegMetadataBlocks::HasImageResource(irb[0], 0x0404));
    EXPECT_FALSE(JpegMetadataBlocks::HasImageResource(irb[0], 0x03ED));
    EXPECT_EQ(testing::PayloadsOf(saved, 0xFE, QByteArray()), QList<QByteArray>() << "kept comment");
    EXPECT_EQ(testing::XmpPropertyOf(path, NS_XAP, "CreatorTool"), QStringLiteral("Dodedida Didora 7"));
    EXPECT_EQ(testing::XmpPropertyOf(path, NS_TIFF, "Orientation"), QStringLiteral("1"));

    ImageIO again;
    again.Load(path);
    EXPECT_EQ(again.colorProfile, o.iccProfile);
    // JPEG loses a little on each encoding, so the samples are compared with a tolerance and not
    // for equality.
    EXPECT_LE(testing::MaxSampleDifference(*again.image, *io.image), 12);
    ExpectOnlyFiles(QStringList() << "photo.jpg");
}

// A save encodes strips of the picture at once and joins them: the file must
// be byte for byte the one a single encoder writes with a restart marker
// before every MCU row, for heights around the strips' edges and both depths.
TEST_F(ImageWriteTest, JpegEncodedInStripsIsTheFileOneEncoderWrites)
{
    // Pixels of three samples, and of four (a rendered layer's alpha, left out).
    struct Case {
        // The heights 127, 128 and 129 lie just below, on and just above a multiple of 128. 1 is
        // the smallest picture, and 401 and 1100 need several strips.
        int width, height, bytesPerSample, channels;
    } cases[] = {{77, 1, 1, 3},    {77, 127, 1, 3},  {77, 128, 1, 3}, {77, 129, 1, 3}, {333, 401, 1, 3},
                 {333, 300, 2, 3}, {16, 1100, 1, 3}, {95, 140, 1, 4}, {95, 140, 2, 4}};
    for (const Case& c : cases) {
        const boost::shared_ptr<KWImageBuffer> image =
            testing::PatternImage(c.width, c.height, c.bytesPerSample, c.channels);
        // The reference encoder takes packed 8-bit RGB, so the picture is converted here
        // independently of the code under test.
        std::vector<uint8_t> rgb(static_cast<size_t>(c.width) * c.height * 3);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                for (int k = 0; k < 3; ++k) {
                    // Position in the packed rows, computed in size_t. With a width of 77, channel
                    // 1 of the pixel at x 2, y 1 is at (77 + 2) * 3 + 1 = 238. A fourth channel is
                    // not copied, as k stops at 2.
                    const size_t at = (static_cast<size_t>(y) * c.width + x) * 3 + k;
                    if (c.bytesPerSample == 1) {
                        rgb[at] = *image->At<uint8_t>(x, y, k);
                    } else {
                        // Full scale for 16-bit samples is 32768, not 65535, and larger values are
                        // cut to it. Without the cut a sample of 40000 would give 311 and wrap
                        // round in 8 bits.
                        const uint32_t v = std::min<uint16_t>(*image->At<uint16_t>(x, y, k), 32768);
                        // Scales to 0..255 with rounding: 16384 gives (16384 * 255 + 16384) >> 15
                        // = 128, and 32768 gives 255. The encoder must round in the same way,
                        // since one differing sample can change the compressed bytes.
                        rgb[at] = static_cast<uint8_t>((v * 255u + 16384u) >> 15);
                    }
                }
        JpegEncoder::Options options;
        options.quality = 0.9f;
        options.dpiX = 300;
        options.dpiY = 150;
        options.segments.push_back(JpegSegment{0xE1, QByteArray("Exif\0\0 a block", 15)});
        // A JPEG segment states its length in 16 bits, including the two length bytes, so at most
        // 65533 bytes of payload fit. The reference below is given only segments 0 and 2, which
        // checks that this one is skipped without failing the save.
        options.segments.push_back(JpegSegment{0xED, QByteArray(70000, 'x')}); // too long: left out
        options.segments.push_back(JpegSegment{0xEE, QByteArray("Adobe ...")});
        const QString path = Path(QStringLiteral("strips.jpg"));
        FILE* stream = std::fopen(QFile::encodeName(path).constData(), "wb");
        ASSERT_NE(stream, nullptr);
        JpegEncoder::Encode(stream, *image, options);
        // Closing flushes what the stream still buffers, so it has to succeed before the file is
        // read back.
        ASSERT_EQ(std::fclose(stream), 0);
        // Quality 90 on the library's scale is the encoder's 0.9. The resolution and the order of
        // the segments must match the options above as well, because the comparison covers the
        // headers too.
        const QByteArray expected = fixtures::EncodeJpegWithRestartRows(
            rgb.data(), c.width, c.height, 90, 300, 150,
            {{0xE1, options.segments[0].payload}, {0xEE, options.segments[2].payload}});
        ASSERT_FALSE(expected.isEmpty());
        const QByteArray written = fixtures::ReadBytes(path);
        // The sizes are compared first because they give a short, useful message. The contents are
        // compared inside EXPECT_TRUE so that a mismatch does not print two whole files.
        EXPECT_EQ(written.size(), expected.size()) << c.width << "x" << c.height;
        EXPECT_TRUE(written == expected) << c.width << "x" << c.height << " at " << c.bytesPerSample
                                         << " bytes a sample, " << c.channels << " channels";
    }
}

/// The file plain libtiff writes for `image` with the encoder's fields,
/// strip by strip, each strip made on its own: the samples' first three
/// channels, 16-bit ones as (min(v, 32768) * 65535 + 16384) >> 15.
QByteArray TiffWrittenStripByStrip(const QString& path, const KWImageBuffer& image, const TiffEncoder::Options& options)
{
    // Builds the reference for the batch test through libtiff's ordinary calls. An empty result
    // means that the file could not be opened or a strip could not be written, which the caller
    // checks before comparing.
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!tif)
        return QByteArray();
    const uint32_t width = static_cast<uint32_t>(image.Width());
    const uint32_t height = static_cast<uint32_t>(image.Height());
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, image.bytesPerSample * 8);
    TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_UINT);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // The compression comes from the encoder's own mapping, so a wrong mapping would not be
    // noticed in this comparison. TiffCompressionFollowsTheSource checks it against fixed values.
    TIFFSetField(tif, TIFFTAG_COMPRESSION, TiffEncoder::CompressionFor(options.sourceCompression));
    // Passing 0 asks libtiff for its default strip height, which it works out from the size of a
    // row. The width, the samples per pixel and the bits per sample must therefore be set before
    // this call.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
    TIFFSetField(tif, TIFFTAG_ORIENTATION, static_cast<uint16_t>(options.orientation));
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, static_cast<float>(options.dpiX));
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, static_cast<float>(options.dpiY));
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    for (const auto& text : options.fields.texts)
        TIFFSetField(tif, text.first, text.second.constData());
    // These tags take a byte count followed by a pointer. The cast matters because TIFFSetField is
    // variadic: it reads a 32-bit count and cannot convert a wider type.
    for (const auto& block : options.fields.blocks)
        TIFFSetField(tif, block.first, static_cast<uint32_t>(block.second.size()), block.second.constData());
    uint32_t rowsPerStrip = 0;
    TIFFGetField(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    const size_t rowSamples = static_cast<size_t>(width) * 3;
    for (uint32_t top = 0, strip = 0; top < height; top += rowsPerStrip, ++strip) {
        // The last strip may be shorter. With 4 rows a strip and a height of 301, the strip
        // starting at row 300 holds min(4, 301 - 300) = 1 row.
        const uint32_t rows = std::min(rowsPerStrip, height - top);
        std::vector<uint8_t> bytes;
        std::vector<uint16_t> words;
        for (uint32_t y = top; y < top + rows; ++y)
            for (uint32_t x = 0; x < width; ++x)
                for (int c = 0; c < 3; ++c) {
                    if (image.bytesPerSample == 1) {
                        bytes.push_back(*image.At<uint8_t>(static_cast<int32_t>(x), static_cast<int32_t>(y), c));
                    } else {
                        // Cutting at 32768 keeps the scaled value within 16 bits: 32768 gives
                        // exactly 65535, while 39999, which the test pictures contain, would give
                        // 79997 and wrap round.
                        const uint32_t v = std::min<uint16_t>(
                            *image.At<uint16_t>(static_cast<int32_t>(x), static_cast<int32_t>(y), c), 32768);
                        words.push_back(static_cast<uint16_t>((v * 65535u + 16384u) >> 15));
                    }
                }
        void* data = image.bytesPerSample == 1 ? static_cast<void*>(bytes.data()) : static_cast<void*>(words.data());
        // The size follows the rows really in this strip, so a short last strip is handed over
        // without padding.
        const tmsize_t size = static_cast<tmsize_t>(rows * rowSamples * static_cast<size_t>(image.bytesPerSample));
        if (TIFFWriteEncodedStrip(tif, strip, data, size) != size) {
            TIFFClose(tif);
            return QByteArray();
        }
    }
    // Closing writes the directory with the tags, so the file is complete only after this call and
    // is read back after it.
    TIFFClose(tif);
    return fixtures::ReadBytes(path);
}

// The encoder scales batches of strips and hands their data to the file in
// large writes: the file must be byte for byte the one libtiff writes strip
// by strip, for one-row and one-pixel pictures, strips that end inside a
// batch, pictures of three batches and more (each batch buffer filled
// again), samples with a fourth channel, compressed strips and carried-over
// fields.
TEST_F(ImageWriteTest, TiffWrittenInBatchesIsTheFileLibtiffWritesStripByStrip)
{
    struct Case {
        int width, height, bytesPerSample, channels, compression;
        bool fields;
    } cases[] = {
        {1, 1, 1, 3, COMPRESSION_NONE, false},       {37, 1, 2, 3, COMPRESSION_NONE, false},
        {77, 129, 1, 3, COMPRESSION_NONE, false},    {333, 301, 2, 3, COMPRESSION_NONE, true},
        {3000, 1001, 2, 3, COMPRESSION_NONE, false}, {5100, 1201, 1, 3, COMPRESSION_NONE, false},
        {301, 97, 2, 4, COMPRESSION_NONE, false},    {299, 203, 1, 4, COMPRESSION_NONE, true},
        {333, 301, 2, 3, COMPRESSION_LZW, false},    {1500, 1001, 1, 3, COMPRESSION_ADOBE_DEFLATE, true},
    };
    for (const Case& c : cases) {
        // The buffer has the case's own number of channels. With four, the encoder has to step
        // over the extra sample of each pixel and still write three.
        boost::shared_ptr<KWImageBuffer> image(
            new KWImageBuffer(Rect(0, 0, c.width, c.height), c.bytesPerSample, c.channels));
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                for (int k = 0; k < c.channels; ++k) {
                    // Every 16-bit value, those above 32768 too, and runs that
                    // compress.
                    const uint32_t v = static_cast<uint32_t>((x / 3) * 7919 + y * 104729 + k * 31);
                    // The value depends on x / 3, so three neighbouring pixels are equal and give
                    // the compressors runs. For x 6, y 0, k 1 it is 2 * 7919 + 31 = 15869, stored
                    // as 253 in 8 bits. The 16-bit branch takes it modulo 40000, which lets
                    // samples pass 32768 and reach the encoder's cut.
                    if (c.bytesPerSample == 1)
                        *image->At<uint8_t>(x, y, k) = static_cast<uint8_t>(v);
                    else
                        *image->At<uint16_t>(x, y, k) = static_cast<uint16_t>(v % 40000);
                }
        TiffEncoder::Options options;
        options.sourceCompression = c.compression;
        options.dpiX = 300;
        options.dpiY = 150;
        // Odd-sized and short blocks are used on purpose: they shift the offsets of what is
        // written after them, and the byte comparison then covers that layout as well.
        if (c.fields) {
            options.fields.texts.emplace_back(TIFFTAG_ARTIST, QByteArray("Someone"));
            options.fields.blocks.emplace_back(TIFFTAG_ICCPROFILE, QByteArray(3001, 'p'));
            options.fields.blocks.emplace_back(TIFFTAG_XMLPACKET, QByteArray("<x:xmpmeta/>"));
        }
        // The name holds the size, depth, channels and compression, so no two cases share a file.
        // The prefixes keep the encoder's output apart from the reference.
        const QString name = QStringLiteral("%1x%2x%3x%4-%5.tif")
                                 .arg(c.width)
                                 .arg(c.height)
                                 .arg(c.bytesPerSample)
                                 .arg(c.channels)
                                 .arg(c.compression);
        const QString path = Path(QStringLiteral("batches-") + name);
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        TiffEncoder::Encode(fd, QFile::encodeName(path), *image, options);
        // The reference goes to another path but gets the same picture and options, so a
        // difference can only come from how the two files are written.
        const QByteArray expected = TiffWrittenStripByStrip(Path(QStringLiteral("strips-") + name), *image, options);
        ASSERT_FALSE(expected.isEmpty()) << name.toStdString();
        const QByteArray written = fixtures::ReadBytes(path);
        EXPECT_EQ(written.size(), expected.size()) << name.toStdString();
        EXPECT_TRUE(written == expected) << name.toStdString();
    }
}

// The fixture picture is 64 by 48. Stored values 6 and 8 are quarter turns, so the saved pixels
// are 48 by 64 and the tag becomes 1. A half turn, 3, keeps the size. The mirrored value 2 is not
// applied to the pixels and must be written again as 2. The invalid value 0 becomes 1.
TEST_F(ImageWriteTest, OrientationFollowsThePixelsWritten)
{
    struct Case {
        int stored;
        int written;
        int width, height; // of the saved file
    } cases[] = {{6, 1, 48, 64}, {8, 1, 48, 64}, {3, 1, 64, 48}, {2, 2, 64, 48}, {0, 1, 64, 48}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        const QString path = Path(QStringLiteral("o.jpg"));
        JpegOptions o;
        o.orientation = c.stored;
        ASSERT_TRUE(fixtures::WriteJpeg(path, o));
        ImageIO io;
        io.Load(path);
        ASSERT_EQ(SaveError(io, path, path, io.image), QString());
        const QByteArray saved = fixtures::ReadBytes(path);
        EXPECT_EQ(testing::XmpPropertyOf(path, NS_TIFF, "Orientation"), QString::number(c.written));
        for (const QByteArray& exif : testing::PayloadsOf(saved, 0xE1, QByteArray("Exif\0\0", 6))) {
            // An Exif block may state no orientation, which is read as 0. If it states one, it
            // must agree with the XMP value, or a reader trusting the Exif block would turn pixels
            // that are already upright.
            const int stated = JpegMetadataBlocks::ExifOrientation(exif);
            EXPECT_TRUE(stated == 0 || stated == c.written) << stated;
        }
        ImageIO reread;
        reread.Load(path);
        // Reading the file again shows that pixels and tag fit together: if the old tag had
        // stayed, the reader would turn the picture once more and the sides would be swapped.
        EXPECT_EQ(reread.image->bounds, Rect(0, 0, c.width, c.height));
        EXPECT_EQ(reread.orientation, c.written);
    }
}

TEST_F(ImageWriteTest, UnknownDestinationSuffixWritesNothing)
{
    const QString path = Path(QStringLiteral("a.jpg"));
    ASSERT_TRUE(fixtures::WriteJpeg(path, JpegOptions()));
    ImageIO io;
    io.Load(path);
    // Covers an unsupported suffix, no suffix at all, and a supported one that is not the last.
    // The folder check after the loop shows that the refusal left no file behind.
    for (const char* name : {"out.png", "out", "out.jpg.bak"}) {
        EXPECT_EQ(SaveError(io, path, Path(QLatin1String(name)), io.image),
                  ImageIOException::TextForCode(ImageIOException::UnsupportedFormat))
            << name;
    }
    ExpectOnlyFiles(QStringList() << "a.jpg");
}

// LZW and Deflate are kept as they are, while PackBits is read but written uncompressed. Both
// sample depths are tried, since each must also survive the save unchanged.
TEST_F(ImageWriteTest, TiffCompressionFollowsTheSource)
{
    struct Case {
        int source;
        int written;
    } cases[] = {{COMPRESSION_NONE, COMPRESSION_NONE},
                 {COMPRESSION_LZW, COMPRESSION_LZW},
                 {COMPRESSION_ADOBE_DEFLATE, COMPRESSION_ADOBE_DEFLATE},
                 {COMPRESSION_PACKBITS, COMPRESSION_NONE}};
    for (const Case& c : cases) {
        for (int bits : {8, 16}) {
            SCOPED_TRACE(::testing::Message() << c.source << " " << bits);
            const QString path = Path(QStringLiteral("c.tif"));
            TiffOptions o;
            o.compression = c.source;
            o.bitsPerSample = bits;
            ASSERT_TRUE(fixtures::WriteTiff(path, o));
            ImageIO io;
            io.Load(path);
            // Holds on to the samples as first read, for the comparison with the file that
            // replaces this one.
            const boost::shared_ptr<KWImageBuffer> read = io.image;
            ASSERT_EQ(SaveError(io, path, path, io.image), QString());
            EXPECT_EQ(TiffTag16(path, TIFFTAG_COMPRESSION), static_cast<uint32_t>(c.written));
            EXPECT_EQ(TiffTag16(path, TIFFTAG_BITSPERSAMPLE), static_cast<uint32_t>(bits));
            // Lossless both ways: the samples come back exactly.
            EXPECT_EQ(testing::MaxSampleDifference(*Load(path), *read), 0);
        }
    }
    // A JPEG read and saved as TIFF is written uncompressed.
    const QString jpeg = Path(QStringLiteral("j.jpg"));
    ASSERT_TRUE(fixtures::WriteJpeg(jpeg, JpegOptions()));
    ImageIO io;
    io.Load(jpeg);
    ASSERT_EQ(SaveError(io, jpeg, Path(QStringLiteral("j.tif")), io.image), QString());
    EXPECT_EQ(TiffTag16(Path(QStringLiteral("j.tif")), TIFFTAG_COMPRESSION), uint32_t(COMPRESSION_NONE));
}

TEST_F(ImageWriteTest, SixteenBitSamplesAreScaledForEachFormat)
{
    // Flat blocks of 0, 16384 and 32768 (and 1 for the TIFF rounding).
    boost::shared_ptr<KWImageBuffer> image(new KWImageBuffer(Rect(0, 0, 32, 8), 2, 3));
    // The picture is 32 by 8 pixels, so values[x / 8] makes four flat squares of 8 by 8. They
    // coincide with the blocks JPEG transforms, which keeps neighbouring values from bleeding into
    // each other.
    const uint16_t values[4] = {0, 16384, 32768, 1};
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 32; ++x)
            for (int c = 0; c < 3; ++c)
                *image->At<uint16_t>(x, y, c) = values[x / 8];

    ImageIO io; // a reader that never read: the image decides the samples
    const QString jpeg = Path(QStringLiteral("s.jpg"));
    ASSERT_EQ(SaveError(io, QString(), jpeg, image, ParameterMap(), 1.0f), QString());
    const boost::shared_ptr<KWImageBuffer> j = Load(jpeg);
    ASSERT_EQ(j->bytesPerSample, 1);
    // From (v * 255 + 16384) >> 15: 16384 gives 128, 32768 gives 255, and 1 gives 16639 >> 15 = 0.
    // The sample read is near the middle of each square, and a difference of 1 is allowed for the
    // JPEG coding.
    const int expected8[4] = {0, 128, 255, 0};
    for (int b = 0; b < 4; ++b)
        EXPECT_NEAR(*j->At<uint8_t>(b * 8 + 4, 4, 1), expected8[b], 1) << b;

    const QString tiff = Path(QStringLiteral("s.tif"));
    ASSERT_EQ(SaveError(io, QString(), tiff, image), QString());
    // The row is read with libtiff directly, because the check is about the words stored in the
    // file and not about what the reader makes of them.
    TIFF* tif = TIFFOpen(QFile::encodeName(tiff).constData(), "r");
    ASSERT_TRUE(tif);
    std::vector<uint16_t> row(32 * 3);
    ASSERT_EQ(TIFFReadScanline(tif, row.data(), 0, 0), 1);
    TIFFClose(tif);
    // From (v * 65535 + 16384) >> 15: 16384 gives 32768 and 32768 gives 65535. The value 1 gives
    // 81919 >> 15 = 2, where a formula with another rounding could differ.
    const uint16_t expected16[4] = {0, 32768, 65535, 2};
    // Index b * 8 * 3 is the first sample of square b in the packed row, so square 2 starts at 48.
    for (int b = 0; b < 4; ++b)
        EXPECT_EQ(row[static_cast<size_t>(b * 8 * 3)], expected16[b]) << b;
}

TEST_F(ImageWriteTest, QualityAndResolutionReachTheFile)
{
    struct QualityCase {
        float quality;
        int library;
    } qualities[] = {{0.8f, 80}, {1.0f, 100}, {0.0f, 1}, {2.0f, 100}, {-1.0f, 1},
                     {std::numeric_limits<float>::quiet_NaN(), 80}};
    // The library's scale runs from 1 to 100. Values outside it are brought to the nearer end, so
    // 0 becomes 1 and 2.0 becomes 100. A quality that is not a number gives 80.
    for (const QualityCase& q : qualities)
        EXPECT_EQ(JpegEncoder::LibraryQuality(q.quality), q.library) << q.quality;

    const QString path = Path(QStringLiteral("q.jpg"));
    JpegOptions o;
    o.densityUnit = 1;
    o.xDensity = 300;
    o.yDensity = 150;
    ASSERT_TRUE(fixtures::WriteJpeg(path, o));
    ImageIO io;
    io.Load(path);
    ASSERT_EQ(SaveError(io, path, path, io.image, ParameterMap(), 1.0f), QString());
    // At quality 100 libjpeg sets every quantization step to 1, so a table of ones proves that the
    // requested quality reached the encoder.
    const std::vector<int> table = testing::FirstQuantizationTable(fixtures::ReadBytes(path));
    ASSERT_EQ(table.size(), 64u);
    for (int v : table)
        EXPECT_EQ(v, 1);
    ImageIO reread;
    reread.Load(path);
    EXPECT_DOUBLE_EQ(reread.dpiX, 300.0);
    EXPECT_DOUBLE_EQ(reread.dpiY, 150.0);

    // A resolution the header cannot hold is raised to at least 72.
    io.dpiX = 0.0;
    // Not-a-number needs its own check because it compares false with any limit, so a plain "less
    // than 72" test would let it through.
    io.dpiY = std::numeric_limits<double>::quiet_NaN();
    ASSERT_EQ(SaveError(io, path, path, io.image), QString());
    reread.Load(path);
    EXPECT_DOUBLE_EQ(reread.dpiX, 72.0);
    EXPECT_DOUBLE_EQ(reread.dpiY, 72.0);
    // One that does not fit even then fails the save and changes nothing.
    const QByteArray before = fixtures::ReadBytes(path);
    // A JFIF header stores each density in 16 bits, at most 65535, so ten million cannot be
    // written.
    io.dpiX = 1.0e7;
    // The message text has a placeholder starting with '%'. Only the part before it is fixed, so
    // the failure is recognised by that beginning.
    EXPECT_TRUE(SaveError(io, path, path, io.image).startsWith(
        ImageIOException::TextForCode(ImageIOException::WriteFailed).section(QLatin1Char('%'), 0, 0).trimmed()));
    EXPECT_EQ(fixtures::ReadBytes(path), before);
    ExpectOnlyFiles(QStringList() << "q.jpg");
}

TEST_F(ImageWriteTest, OutputResolutionParameterIsWrittenAsXmp)
{
    const QString path = Path(QStringLiteral("r.jpg"));
    ASSERT_TRUE(fixtures::WriteJpeg(path, JpegOptions()));
    // "72/1" is written differently from the fractions over 10000 that the parameter produces, so
    // the checks can tell a kept value from a rewritten one.
    ASSERT_TRUE(PutXmp(path, NS_TIFF, "XResolution", "72/1"));
    ImageIO io;
    io.Load(path);
    // Without 'SSrr' the resolution properties stay as the source had them.
    ASSERT_EQ(SaveError(io, path, path, io.image), QString());
    EXPECT_EQ(testing::XmpPropertyOf(path, NS_TIFF, "XResolution"), QStringLiteral("72/1"));

    // The first save replaced the file, so it is read afresh before the second one.
    io.Load(path);
    ParameterMap parameters;
    // The value is written as a fraction over 10000: 300 becomes 3000000/10000 in both directions.
    // The unit 2 checked below means inches in TIFF.
    parameters.insert(FourCC("SSrr"), 300);
    ASSERT_EQ(SaveError(io, path, path, io.image, parameters), QString());
    EXPECT_EQ(testing::XmpPropertyOf(path, NS_TIFF, "XResolution"), QStringLiteral("3000000/10000"));
    EXPECT_EQ(testing::XmpPropertyOf(path, NS_TIFF, "YResolution"), QStringLiteral("3000000/10000"));
    EXPECT_EQ(testing::XmpPropertyOf(path, NS_TIFF, "ResolutionUnit"), QStringLiteral("2"));
}

TEST_F(ImageWriteTest, TiffFieldsAndProfileAreCarriedOver)
{
    const QString path = Path(QStringLiteral("f.tif"));
    TiffOptions o;
    o.iccProfile = fixtures::FakeIccProfile(400, 9);
    ASSERT_TRUE(fixtures::WriteTiff(path, o));
    {
        // Opens the finished file again to add two text fields. The inner block ends with
        // TIFFClose, so the changes are on disk before the reader opens the file.
        TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "r+");
        ASSERT_TRUE(tif);
        TIFFSetField(tif, TIFFTAG_ARTIST, "A. Painter");
        TIFFSetField(tif, TIFFTAG_IMAGEDESCRIPTION, "Harbour at dusk");
        // Writes the changed directory again, which is what puts the two new fields into the
        // existing file.
        TIFFRewriteDirectory(tif);
        TIFFClose(tif);
    }
    ImageIO io;
    io.Load(path);
    ASSERT_EQ(SaveError(io, path, path, io.image), QString());
    // Reads the saved file through the same function that collects the fields, then looks for the
    // two texts by content, so their order and any further texts do not matter.
    const TiffMetadataFields fields = TiffEncoder::ReadMetadataFields(path);
    QStringList texts;
    for (const auto& t : fields.texts)
        texts << QString::fromLatin1(t.second);
    EXPECT_TRUE(texts.contains(QStringLiteral("A. Painter"))) << texts.join('|').toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("Harbour at dusk")));
    ImageIO reread;
    reread.Load(path);
    EXPECT_EQ(reread.colorProfile, o.iccProfile);
    EXPECT_EQ(testing::XmpPropertyOf(path, NS_XAP, "CreatorTool"), QStringLiteral("Dodedida Didora 7"));
    ExpectOnlyFiles(QStringList() << "f.tif");
}

TEST_F(ImageWriteTest, SourceDeletedAfterReadingIsStillWrittenWithoutItsBlocks)
{
    const QString path = Path(QStringLiteral("gone.jpg"));
    ASSERT_TRUE(fixtures::WriteJpeg(path, JpegOptions()));
    // The comment serves as a marker: its absence after the save shows that the blocks were not
    // kept in memory when the picture was loaded.
    ASSERT_TRUE(fixtures::WriteBytes(path, testing::WithSegments(fixtures::ReadBytes(path),
                                                                 {qMakePair(0xFE, QByteArray("old comment"))})));
    ImageIO io;
    io.Load(path);
    ASSERT_TRUE(QFile::remove(path));
    // The pixels are already in io.image, so a missing source costs only the metadata. The save
    // must succeed and create the file anew, with fresh XMP.
    ASSERT_EQ(SaveError(io, path, path, io.image), QString());
    EXPECT_TRUE(testing::PayloadsOf(fixtures::ReadBytes(path), 0xFE, QByteArray()).isEmpty());
    EXPECT_EQ(testing::XmpPropertyOf(path, NS_XAP, "CreatorTool"), QStringLiteral("Dodedida Didora 7"));
}

TEST_F(ImageWriteTest, FailedSavesLeaveTheDestinationAndNoTemporaryFile)
{
    const QString path = Path(QStringLiteral("keep.jpg"));
    ASSERT_TRUE(fixtures::WriteJpeg(path, JpegOptions()));
    const QByteArray original = fixtures::ReadBytes(path);
    ImageIO io;
    io.Load(path);
    const QString writeFailed =
        ImageIOException::TextForCode(ImageIOException::WriteFailed).section(QLatin1Char('%'), 0, 0).trimmed();

    // A folder that does not exist.
    EXPECT_TRUE(SaveError(io, path, Path(QStringLiteral("missing/keep.jpg")), io.image).startsWith(writeFailed));

    // A destination that is a folder: the rename fails once the file is complete.
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("dir.jpg")));
    EXPECT_TRUE(SaveError(io, path, Path(QStringLiteral("dir.jpg")), io.image).startsWith(writeFailed));

    // The disk fills up while the file is encoded: the message says only
    // that (the advice about other applications cannot help there).
    boost::shared_ptr<KWImageBuffer> big = testing::PatternImage(600, 400, 1);
    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Writing beyond the size limit raises SIGXFSZ, which ends the process by default. With the
    // signal ignored, the write fails with EFBIG and the encoder can report it.
    void (*previous)(int) = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Only the soft limit is lowered. The hard limit stays, so the old value can be restored
    // without special rights.
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // Quality 1.0 on a 600 by 400 picture gives far more than 4096 bytes, so the limit is reached
    // while the file is being written.
    const QString full = SaveError(io, path, path, big, ParameterMap(), 1.0f);
    // The limit and the signal handler are process-wide, so both are put back before the checks,
    // which may themselves write output.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_TRUE(full.startsWith(QStringLiteral("Unable to write image."))) << full.toStdString();
    EXPECT_TRUE(full.contains(QString::fromLocal8Bit(std::strerror(EFBIG)))) << full.toStdString();
    EXPECT_FALSE(full.contains(QStringLiteral("another application"))) << full.toStdString();

    // The last save aimed at keep.jpg itself, so equal bytes show that the failing data went to
    // another file and never touched the destination.
    EXPECT_EQ(fixtures::ReadBytes(path), original);
    ExpectOnlyFiles(QStringList() << "keep.jpg" << "dir.jpg");
}

// A full disk is named as such in the line, beside the library's code, and
// nothing else is suggested.
TEST_F(ImageWriteTest, FullDiskSaysNoSpaceLeft)
{
    // /dev/full is a Linux device on which each write fails with ENOSPC. It gives a full disk
    // without filling one.
    if (::access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "/dev/full is not available";
    const QString noSpace = QString::fromLocal8Bit(std::strerror(ENOSPC));
    const boost::shared_ptr<KWImageBuffer> image = testing::PatternImage(200, 150, 1);

    QString jpegError;
    FILE* stream = std::fopen("/dev/full", "wb");
    ASSERT_NE(stream, nullptr);
    try {
        // The message is taken before the stream is closed, so the error has to surface inside
        // Encode. An encoder that left data in the stream's buffer without flushing it would
        // appear to succeed.
        JpegEncoder::Encode(stream, *image, JpegEncoder::Options());
    } catch (const ImageIOException& e) {
        jpegError = e.message;
    }
    std::fclose(stream);
    EXPECT_TRUE(jpegError.contains(noSpace)) << jpegError.toStdString();
    EXPECT_TRUE(jpegError.contains(QStringLiteral("Error code: "))) << jpegError.toStdString();
    EXPECT_FALSE(jpegError.contains(QStringLiteral("another application"))) << jpegError.toStdString();

    QString tiffError;
    const int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    try {
        // TIFF output goes through a descriptor and not a stream, so its write errors take another
        // path and need their own check of the same wording.
        TiffEncoder::Encode(fd, QByteArray("/dev/full"), *image, TiffEncoder::Options());
    } catch (const ImageIOException& e) {
        tiffError = e.message;
    }
    EXPECT_TRUE(tiffError.contains(noSpace)) << tiffError.toStdString();
    EXPECT_TRUE(tiffError.contains(QStringLiteral("Error code: "))) << tiffError.toStdString();
    EXPECT_FALSE(tiffError.contains(QStringLiteral("another application"))) << tiffError.toStdString();
}

TEST_F(ImageWriteTest, TemporaryFileIsPrivateBesideTheDestinationAndReplacesItWhole)
{
    const QString path = Path(QStringLiteral("target.jpg"));
    ASSERT_TRUE(fixtures::WriteBytes(path, "old"));
    // 0640 differs both from the temporary file's 0600 and from the usual 0644 of a new file, so
    // the later check can tell where the final permissions came from.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
    {
        ReplacementFile file(path);
        file.Create();
        const QFileInfo temporary(file.TemporaryPath());
        EXPECT_EQ(temporary.absolutePath(), QFileInfo(path).absolutePath());
        // The prefix carries the host's tag and the process id. The clean-up of a later save
        // relies on them to decide whether the file's owner is still running.
        EXPECT_TRUE(temporary.fileName().startsWith(
            QFile::decodeName(ReplacementFile::NamePrefixFor(ReplacementFile::HostTag(), ::getpid()))));
        // The temporary file keeps the destination's suffix, so code that chooses by suffix treats
        // both alike.
        EXPECT_EQ(temporary.suffix(), QStringLiteral("jpg"));
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(file.TemporaryPath()).constData(), &st), 0);
        // The mask 07777 strips the file type from the mode and leaves the permission and special
        // bits. 0600 keeps others from reading the picture before the destination's own
        // permissions are applied.
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        // Not committed: it goes, the destination stays.
    }
    ExpectOnlyFiles(QStringList() << "target.jpg");
    EXPECT_EQ(fixtures::ReadBytes(path), QByteArray("old"));

    ReplaceWith(path, "new");
    EXPECT_EQ(fixtures::ReadBytes(path), QByteArray("new"));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    // Through a link, the file it names is replaced and the link stays.
    ASSERT_TRUE(QFile::link(path, Path(QStringLiteral("link.jpg"))));
    // Renaming onto the link's own path would turn the link into a plain file. The link therefore
    // has to be resolved first, with the new content landing in target.jpg.
    ReplaceWith(Path(QStringLiteral("link.jpg")), "newer");
    EXPECT_TRUE(QFileInfo(Path(QStringLiteral("link.jpg"))).isSymLink());
    EXPECT_EQ(fixtures::ReadBytes(path), QByteArray("newer"));

    // A new file gets the permissions the user's umask leaves to new files.
    for (const mode_t mask : {mode_t(022), mode_t(077)}) {
        // The mask is printed as three octal digits, so 022 gives new-022.jpg.
        const QString fresh = Path(QStringLiteral("new-%1.jpg").arg(mask, 3, 8, QLatin1Char('0')));
        // The umask belongs to the whole process, so it is changed only around the replacement and
        // then restored.
        const mode_t previous = ::umask(mask);
        ReplaceWith(fresh, "fresh");
        ::umask(previous);
        ASSERT_EQ(::stat(QFile::encodeName(fresh).constData(), &st), 0);
        // For mask 022 this is 0666 & ~022 = 0644, and for 077 it is 0600. The private mode of the
        // temporary file must not stay on a new file that should be more open.
        EXPECT_EQ(st.st_mode & 07777, 0666 & ~mask) << "umask " << std::oct << mask;
    }
    ExpectOnlyFiles(QStringList() << "target.jpg"
                                  << "link.jpg"
                                  << "new-022.jpg"
                                  << "new-077.jpg");
}

/// Sets a file's modification time (seconds since the epoch).
bool SetModified(const QString& path, time_t seconds)
{
    // The first entry is the access time and the second the modification time. Both get the same
    // whole second.
    const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}

/// The id of a process that has ended (and been reaped).
pid_t EndedProcessId()
{
    // The child leaves through _exit, so it neither runs the test program's exit handlers nor
    // flushes output buffers copied from the parent.
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    // Waiting for the child matters: until it is reaped, an ended process keeps its id and would
    // still look alive to a check by id.
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

// A save killed half-way leaves its temporary file (and the metadata
// library's side files) behind; the next save into the folder removes those
// whose process is gone, and nothing else.
TEST_F(ImageWriteTest, NextSaveRemovesTheTemporaryFilesOfEndedSavesOnly)
{
    const QByteArray host = ReplacementFile::HostTag();
    QByteArray otherHost = host;
    // Changes the first character to one it surely is not: '0' becomes '1' and anything else
    // becomes '0'. The tag keeps its length and form, so only its value marks it as another
    // host's.
    otherHost[0] = otherHost[0] == '0' ? '1' : '0';
    const pid_t ended = EndedProcessId();
    // The parent process is certainly running and is not the process doing the save.
    const pid_t living = ::getppid();
    const time_t now = ::time(nullptr);
    const time_t longAgo = 1000000000; // 2001, before any running process started
    // Puts together a name as ReplacementFile would make it, with a made-up ending in place of the
    // random part.
    const auto name = [](const QByteArray& tag, pid_t pid, const char* rest) {
        return QFile::decodeName(ReplacementFile::NamePrefixFor(tag, pid) + rest);
    };
    // Each row breaks one condition for removal: the host, the user, the name pattern, the age, or
    // the process having ended. The third row has a living process id but a file older than that
    // process, so the id must have been reused and the file still goes.
    struct Case {
        const char* what;
        QString name;
        time_t modified;
        bool otherUser;
        bool removed;
    } cases[] = {
        {"ended save", name(host, ended, "a1B2c3.jpg"), now - 60, false, true},
        {"ended save's metadata side file", name(host, ended, "a1B2c3.jpg._00_"), now - 60, false, true},
        {"ended save whose id a later process took", name(host, living, "d4E5f6.jpg"), longAgo, false, true},
        {"living process", name(host, living, "g7H8i9.jpg"), now, false, false},
        {"newer than the save now starting", name(host, ended, "j1K2l3.jpg"), now + 3600, false, false},
        {"another host's", name(otherHost, ended, "m4N5o6.jpg"), now - 60, false, false},
        {"another user's", name(host, ended, "p7Q8r9.jpg"), now - 60, true, false},
        {"another pattern", QStringLiteral(".rorazi_tmp_image_final_s1T2u3.jpg"), now - 60, false, false},
        {"the user's own file", QStringLiteral("holiday.jpg"), now - 60, false, false},
    };
    QStringList kept;
    for (const Case& c : cases) {
        if (c.otherUser && ::geteuid() != 0)
            continue; // only the superuser can make a file of another user
        ASSERT_TRUE(fixtures::WriteBytes(Path(c.name), "left over")) << c.what;
        if (c.otherUser) {
            ASSERT_EQ(::chown(QFile::encodeName(Path(c.name)).constData(), 65534, 65534), 0) << c.what;
        }
        // The time is set last, because writing the file sets it to the present.
        ASSERT_TRUE(SetModified(Path(c.name), c.modified)) << c.what;
        if (!c.removed)
            kept << c.name;
    }

    const QString photo = Path(QStringLiteral("photo.jpg"));
    ASSERT_TRUE(fixtures::WriteJpeg(photo, JpegOptions()));
    ImageIO io;
    io.Load(photo);
    // An ordinary save of an unrelated picture sets off the clean-up. The leftovers do not belong
    // to photo.jpg, so the whole folder is covered and not just files of the same destination.
    ASSERT_EQ(SaveError(io, photo, photo, io.image), QString());
    kept << QStringLiteral("photo.jpg");
    kept.sort();
    // Both lists are joined into one text, so a failure shows the complete folder beside the
    // expected one.
    EXPECT_EQ(testing::FolderEntries(m_dir.path()).join(QLatin1Char('\n')).toStdString(),
              kept.join(QLatin1Char('\n')).toStdString());
}

/// Acts as another user (effective ids and supplementary groups) until it
/// goes; needs the superuser, whose real ids bring it back.
class ActingAs {
public:
    ActingAs(uid_t uid, gid_t gid, std::vector<gid_t> groups)
    {
        // The groups are changed before the user id, because without the superuser's effective id
        // the process could no longer change them. A failure part-way leaves ok() false, and the
        // destructor undoes what was done.
        m_ok = ::setgroups(groups.size(), groups.data()) == 0 && ::setegid(gid) == 0 && ::seteuid(uid) == 0;
    }
    // Goes back in the opposite order: the user id first, since the other two calls need its
    // rights. The supplementary groups end up empty and are not set back to what they were before.
    ~ActingAs()
    {
        (void)::seteuid(0);
        (void)::setegid(0);
        (void)::setgroups(0, nullptr);
    }
    bool ok() const { return m_ok; }

private:
    bool m_ok = false;
};

TEST_F(ImageWriteTest, ReplacedFileKeepsItsGroupOrGrantsThatGroupsRightsToNoOtherGroup)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a file a foreign owner and group needs the superuser";
    // The folder must let the other user make the temporary file.
    ASSERT_EQ(::chmod(QFile::encodeName(m_dir.path()).constData(), 0777), 0);
    const uid_t user = 4321;
    const gid_t own = 4321, shared = 4322;
    struct Case {
        const char* what;
        bool asUser;               // false: the superuser replaces the file
        std::vector<gid_t> groups; // the user's supplementary groups
        gid_t fileGroup;
        mode_t fileMode;
        gid_t expectedGroup;
        mode_t expectedMode;
    };
    // When the group cannot be kept, the new group gets only the rights that everybody had as
    // well. For 0664 that is 6 & 4 = 4, so 0644. For 02640 it is 4 & 0 = 0, so 0600, and the
    // set-group-id bit goes too.
    const Case cases[] = {
        {"the superuser keeps owner and group", false, {}, shared, 0640, shared, 0640},
        {"a member keeps the shared group", true, {shared}, shared, 0660, shared, 0660},
        {"a non-member's file loses the group's write right", true, {}, shared, 0664, own, 0644},
        {"a non-member's file loses the group's read right", true, {}, shared, 02640, own, 0600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = Path(QStringLiteral("shared.jpg"));
        // Starts each case with a new file, so the owner, group and mode left by the case before
        // have no influence.
        QFile::remove(path);
        ASSERT_TRUE(fixtures::WriteBytes(path, "old"));
        const QByteArray name = QFile::encodeName(path);
        // In a container with a limited range of ids the call can fail even for the superuser.
        // That says nothing about the code under test, so the test is skipped.
        if (::chown(name.constData(), user, c.fileGroup) != 0)
            GTEST_SKIP() << "this system has no room for user " << user << " and group " << c.fileGroup;
        // The mode is set after the owner, because a change of owner may clear the set-group-id
        // bit that the last case needs.
        ASSERT_EQ(::chmod(name.constData(), c.fileMode), 0);
        {
            // The inner block ends the other identity before the checks, which then run with the
            // superuser's rights again. Skipping from inside it also runs the destructor.
            std::unique_ptr<ActingAs> acting;
            if (c.asUser) {
                acting = std::make_unique<ActingAs>(user, own, c.groups);
                if (!acting->ok())
                    GTEST_SKIP() << "the superuser may not act as another user here";
                // AT_EACCESS asks with the effective ids. A plain access check would use the real
                // ones, which are still the superuser's, and would find the folder open.
                if (::faccessat(AT_FDCWD, QFile::encodeName(m_dir.path()).constData(), W_OK | X_OK, AT_EACCESS) != 0)
                    GTEST_SKIP() << "the temporary folder's parents are closed to other users";
            }
            ReplaceWith(path, "new");
        }
        EXPECT_EQ(fixtures::ReadBytes(path), QByteArray("new"));
        struct stat st {};
        ASSERT_EQ(::stat(name.constData(), &st), 0);
        // In every case the owner must stay the same user, whether the superuser gives the new
        // file away or the user makes it.
        EXPECT_EQ(st.st_uid, user);
        EXPECT_EQ(st.st_gid, c.expectedGroup);
        EXPECT_EQ(st.st_mode & 07777, c.expectedMode);
    }
}

} // namespace
} // namespace didora
