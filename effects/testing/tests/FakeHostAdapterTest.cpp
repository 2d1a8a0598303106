/*
 * Exercises the fake host's two roles: it keeps an image list and signals changes to it, and it
 * moves pixels in and out. Each test builds its own host, so no ids or buffers carry over. Pixel
 * calls work on the current image, so the second test makes one current before it reads or writes.
 */
#include "effects/testing/FakeHostAdapter.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace didora {
namespace {

TEST(FakeHostAdapter, ImageListAndSignals)
{
    FakeHostAdapter host;
    QSignalSpy added(&host, &IHostAdapter::FilesAdded);
    QSignalSpy removed(&host, &IHostAdapter::FilesRemoved);
    QSignalSpy render(&host, &IHostAdapter::RenderFiles);

    // Before any image is added there is no current one: the id is -1 and the bounds are empty.
    EXPECT_EQ(host.CurrentImageId(), -1);
    EXPECT_EQ(host.ImageBounds(), Rect());
    // Adding nothing still emits FilesAdded once, with an empty list.
    host.AddFiles(QStringList());
    ASSERT_EQ(added.count(), 1);
    EXPECT_TRUE(added.takeFirst().at(0).value<QList<int>>().isEmpty());

    const int a = host.AddImage(FakeHostAdapter::MakeBuffer(4, 3, 1, 3, 9), PixelFormat(ColorModelRGB, 3, false));
    host.AddFiles(QStringList{QStringLiteral("/x/b.jpg"), QStringLiteral("/x/c.tif")});
    // Ids are consecutive, whether the image came with pixels or by path.
    EXPECT_EQ(host.ImageIds(), (QList<int>{a, a + 1, a + 2}));
    EXPECT_EQ(host.ImagePath(a + 1), QStringLiteral("/x/b.jpg"));
    EXPECT_TRUE(host.HasMultipleImages());
    // A file added by path has no pixels to make current.
    EXPECT_FALSE(host.SetCurrentImage(a + 1, false));
    EXPECT_TRUE(host.SetCurrentImage(a, true));
    EXPECT_EQ(host.ImageBounds(), Rect(0, 0, 4, 3));
    EXPECT_EQ(host.ImageDepth(), 1);

    // An unknown id alone emits nothing. Mixed with a known one, the signal lists just the id that
    // was removed.
    host.RemoveImages(QList<int>{99});
    EXPECT_EQ(removed.count(), 0);
    host.RemoveImages(QList<int>{a + 2, 99});
    ASSERT_EQ(removed.count(), 1);
    EXPECT_EQ(removed.takeFirst().at(0).value<QList<int>>(), QList<int>{a + 2});

    host.onOK();
    ASSERT_EQ(render.count(), 1);
    EXPECT_EQ(render.takeFirst().at(0).value<QList<int>>(), (QList<int>{a, a + 1}));
}

TEST(FakeHostAdapter, PixelsInAndOut)
{
    FakeHostAdapter host;
    const int id = host.AddImage(FakeHostAdapter::MakeBuffer(8, 6, 2, 3, 32768), PixelFormat(ColorModelRGB, 3, false));
    ASSERT_TRUE(host.SetCurrentImage(id, false));

    // 16-bit source read into an 8-bit buffer.
    KWImageBuffer part(Rect(2, 2, 5, 4), 1, 3);
    // Full scale is 32768 at 16 bit and 255 at 8 bit. Right and bottom are exclusive, so (4, 3) is
    // the last pixel of the part.
    EXPECT_EQ(host.ReadInputPixels(part), KWResult(0));
    EXPECT_EQ(*part.At<uint8_t>(4, 3, 2), 255);

    // Scaled read into the size's rectangle.
    KWImageBuffer small(Rect(0, 0, 4, 3), 2, 3);
    EXPECT_EQ(host.ReadInputPixelsAtSize(small, IntPoint(4, 3)), KWResult(0));
    EXPECT_EQ(*small.At<uint16_t>(3, 2, 0), 32768);

    // Without a mask every sample is fully selected.
    KWImageBuffer mask(Rect(0, 0, 8, 6), 2, 1);
    EXPECT_EQ(host.ReadMaskPixels(Rect(0, 0, 8, 6), mask), KWResult(0));
    EXPECT_EQ(*mask.At<uint16_t>(7, 5), 32768);

    const auto chunk = FakeHostAdapter::MakeBuffer(2, 2, 2, 3, 123);
    EXPECT_EQ(host.WriteOutputPixels(*chunk), KWResult(0));
    ASSERT_TRUE(host.output);
    EXPECT_EQ(*host.output->At<uint16_t>(1, 1, 1), 123);
    EXPECT_EQ(*host.output->At<uint16_t>(2, 2, 1), 0);
    // A preset error is returned as it is, and the failed write is not counted.
    host.writeResult = KWResult(-108);
    EXPECT_EQ(host.WriteOutputPixels(*chunk), KWResult(-108));
    EXPECT_EQ(host.writeCount, 1);
}

} // namespace
} // namespace didora
