// Editing the metadata blocks a saved JPEG file carries over from its source.

#include "app/JpegMetadataBlocks.h"
#include "app/tests/WriteTestSupport.h"

#include <gtest/gtest.h>

namespace didora {
namespace {

using testing::ExifPayload;
using testing::ImageResourcesPayload;

// A stand-alone mark to search for: it opens with the JPEG start marker FF D8 and closes with the
// end marker FF D9. The length 24 is the 23 written bytes plus the literal's terminating null, so
// a search for it matches that null too.
const QByteArray kThumbnail("\xFF\xD8\xFF\xDB thumbnail bytes \xFF\xD9", 24);

TEST(JpegMetadataBlocksTest, ThumbnailIsUnlinkedAndItsBytesGo)
{
    for (bool big : {false, true}) {
        QByteArray exif = ExifPayload(6, kThumbnail, big);
        // Stops the test if the built payload has no thumbnail, since the checks after the removal
        // would then pass without proving anything.
        ASSERT_TRUE(JpegMetadataBlocks::HasExifThumbnail(exif));
        EXPECT_TRUE(JpegMetadataBlocks::RemoveExifThumbnail(exif)) << big;
        EXPECT_FALSE(JpegMetadataBlocks::HasExifThumbnail(exif)) << big;
        EXPECT_FALSE(exif.contains(kThumbnail)) << big;
        // Two bytes are enough to catch a thumbnail that was only partly wiped, which the search
        // for the whole array would miss.
        EXPECT_FALSE(exif.contains("\xFF\xD8")) << big;
        // The first directory and what it points at stay.
        EXPECT_TRUE(exif.contains("TestCam")) << big;
        EXPECT_EQ(JpegMetadataBlocks::ExifOrientation(exif), 6) << big;
        // Thumbnail and its directory were last: the payload got shorter.
        EXPECT_LT(exif.size(), ExifPayload(6, kThumbnail, big).size() - kThumbnail.size()) << big;
    }
}

TEST(JpegMetadataBlocksTest, ExifWithoutThumbnailIsLeftAlone)
{
    // An empty thumbnail array makes a payload without one, so removal must answer false and
    // change no byte.
    const QByteArray original = ExifPayload(3, QByteArray());
    QByteArray exif = original;
    EXPECT_FALSE(JpegMetadataBlocks::RemoveExifThumbnail(exif));
    EXPECT_EQ(exif, original);
}

TEST(JpegMetadataBlocksTest, OrientationIsSetWhereTheFileStatesOne)
{
    QByteArray exif = ExifPayload(6, kThumbnail, true);
    EXPECT_TRUE(JpegMetadataBlocks::SetExifOrientation(exif, 1));
    EXPECT_EQ(JpegMetadataBlocks::ExifOrientation(exif), 1);
    // Orientation 0 lies outside Exif's 1 to 8 and builds a payload that states none. Setting must
    // then refuse rather than add an entry, and reading gives 0.
    QByteArray without = ExifPayload(0, QByteArray());
    const QByteArray before = without;
    EXPECT_FALSE(JpegMetadataBlocks::SetExifOrientation(without, 1));
    EXPECT_EQ(without, before);
    EXPECT_EQ(JpegMetadataBlocks::ExifOrientation(without), 0);
}

TEST(JpegMetadataBlocksTest, ResolutionRecordLeavesTheImageResources)
{
    // The record to remove sits between two with odd data lengths, 9 and 3 bytes. The format pads
    // data to an even size, so a cut that miscounts padding would damage a neighbour.
    QByteArray resources = ImageResourcesPayload(
        {qMakePair(uint16_t(0x0404), QByteArray("iptc data")), qMakePair(uint16_t(0x03ED), QByteArray(16, 'r')),
         qMakePair(uint16_t(0x040C), QByteArray("odd"))});
    ASSERT_TRUE(JpegMetadataBlocks::HasImageResource(resources, JpegMetadataBlocks::kResolutionInfoResource));
    EXPECT_TRUE(JpegMetadataBlocks::RemoveImageResource(resources, JpegMetadataBlocks::kResolutionInfoResource));
    EXPECT_FALSE(JpegMetadataBlocks::HasImageResource(resources, JpegMetadataBlocks::kResolutionInfoResource));
    EXPECT_TRUE(JpegMetadataBlocks::HasImageResource(resources, 0x0404));
    EXPECT_TRUE(JpegMetadataBlocks::HasImageResource(resources, 0x040C));
    // Comparing with a payload built without the record shows that no gap or stray padding stays
    // behind.
    EXPECT_EQ(resources, ImageResourcesPayload({qMakePair(uint16_t(0x0404), QByteArray("iptc data")),
                                                qMakePair(uint16_t(0x040C), QByteArray("odd"))}));
}

TEST(JpegMetadataBlocksTest, DamagedPayloadsAreLeftAsTheyAreWithoutFault)
{
    const QByteArray exif = ExifPayload(6, kThumbnail);
    const QByteArray resources = ImageResourcesPayload({qMakePair(uint16_t(0x03ED), QByteArray(16, 'r'))});
    // Every prefix of a valid payload, and payloads whose offsets point far away.
    for (int n = 0; n < exif.size(); ++n) {
        QByteArray cut = exif.left(n);
        JpegMetadataBlocks::RemoveExifThumbnail(cut);
        JpegMetadataBlocks::SetExifOrientation(cut, 1);
        JpegMetadataBlocks::ExifOrientation(cut);
        // Results are ignored above because a long prefix may still be editable; the edits just
        // must not make it grow.
        EXPECT_LE(cut.size(), n);
    }
    // Unlike the Exif prefixes, these must be refused and left unchanged. The longest one tried is
    // two bytes short of the whole.
    for (int n = 0; n < resources.size() - 1; ++n) {
        QByteArray cut = resources.left(n);
        const QByteArray before = cut;
        EXPECT_FALSE(JpegMetadataBlocks::RemoveImageResource(cut, 0x03ED)) << n;
        EXPECT_EQ(cut, before) << n;
    }
    // Six identifier bytes and an eight-byte TIFF header come first, and the header's last four
    // bytes, 10 to 13, hold the offset. FF FF FF 7F is out of range in either byte order.
    QByteArray wild = exif;
    // IFD0 offset far beyond the payload.
    wild[10] = char(0xFF);
    wild[11] = char(0xFF);
    wild[12] = char(0xFF);
    wild[13] = char(0x7F);
    const QByteArray before = wild;
    EXPECT_FALSE(JpegMetadataBlocks::RemoveExifThumbnail(wild));
    EXPECT_EQ(wild, before);
    QByteArray hugeResource = resources;
    // Skips the 14-byte identifier, 4-byte signature, 2-byte id and 2-byte empty name to reach
    // index 22. The big-endian length 16 becomes 0x7F000010, far more than the data present.
    hugeResource[14 + 4 + 2 + 2] = char(0x7F); // data length's high byte
    EXPECT_FALSE(JpegMetadataBlocks::RemoveImageResource(hugeResource, 0x03ED));
}

TEST(JpegMetadataBlocksTest, PrepareForSaveEditsEachKindOfBlock)
{
    // Payloads with embedded nulls need explicit lengths, or the array would end at the first
    // null.
    std::vector<JpegSegment> segments = {
        {JpegMetadataBlocks::kApp1, ExifPayload(8, kThumbnail)},
        {JpegMetadataBlocks::kApp1, QByteArray("http://ns.adobe.com/xap/1.0/\0<x/>", 34)},
        {JpegMetadataBlocks::kApp13, ImageResourcesPayload({qMakePair(uint16_t(0x03ED), QByteArray(16, 'r'))})},
        {0xE2, QByteArray("ICC_PROFILE\0\x01\x01profile", 21)},
        {JpegMetadataBlocks::kCom, QByteArray("a comment")},
    };
    const std::vector<JpegSegment> prepared = JpegMetadataBlocks::PrepareForSave(segments, 1);
    // Guards the indexing below, and shows that the image resource block keeps its place though
    // its single record is removed.
    ASSERT_EQ(prepared.size(), segments.size());
    EXPECT_FALSE(JpegMetadataBlocks::HasExifThumbnail(prepared[0].payload));
    EXPECT_EQ(JpegMetadataBlocks::ExifOrientation(prepared[0].payload), 1);
    EXPECT_EQ(prepared[1].payload, segments[1].payload);
    EXPECT_FALSE(JpegMetadataBlocks::HasImageResource(prepared[2].payload, 0x03ED));
    EXPECT_EQ(prepared[3].payload, segments[3].payload);
    EXPECT_EQ(prepared[4].payload, segments[4].payload);
}

} // namespace
} // namespace didora
