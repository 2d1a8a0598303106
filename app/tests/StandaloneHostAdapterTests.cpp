// The standalone host adapter: the image list, loading, pixel reads and the
// preview pyramid.

#include "app/StandaloneHostAdapter.h"
#include "app/tests/AppTestSupport.h"
#include "app/tests/fixtures/ImageFixtures.h"
#include "effects/framework/EffectCatalog.h"
#include "effects/framework/GeneralFilter.h"
#include "effects/testing/PassThroughFilter.h"
#include "image/core/FourCC.h"
#include "image/core/KWColor.h"
#include "image/core/Pixel.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <cstring>
#include <thread>

namespace didora {
namespace {

using fixtures::JpegOptions;
using fixtures::TiffOptions;
using testing::BoxRecorder;
using testing::TempFolderTest;

// Supplies files whose content is known in advance: uniform pictures, where one sample speaks for
// all, and files that cannot be read. Each test makes its own adapter, so ids start at 0 and can
// be written as plain numbers.
class StandaloneHostAdapterTest : public TempFolderTest {
protected:
    /// A TIFF of uniform samples (file range) at `name`.
    QString UniformTiff(const QString& name, int width, int height, int bits, uint16_t value)
    {
        TiffOptions o;
        o.width = width;
        o.height = height;
        o.bitsPerSample = bits;
        const QString path = Path(name);
        // The value is given in the range of the file, up to 65535 at 16 bits. The adapter hands
        // out 16-bit samples on a scale that ends at 32768, so the tests expect 32768 for a 65535
        // written here.
        EXPECT_TRUE(fixtures::WriteTiff(path, o, [value](int, int, uint16_t* s) { s[0] = s[1] = s[2] = value; }));
        return path;
    }
    QString Garbage(const QString& name)
    {
        const QString path = Path(name);
        // The extension in the name promises an image but the bytes do not hold one, so the file
        // can be listed and fails when it is loaded.
        EXPECT_TRUE(fixtures::WriteBytes(path, QByteArray("definitely not an image")));
        return path;
    }
};

// Unpacks the id list from the first argument of the signal recorded at this index. The index must
// be below spy.count(), which the tests assert beforehand.
QList<int> Ids(const QSignalSpy& spy, int index)
{
    return spy.at(index).at(0).value<QList<int>>();
}

TEST_F(StandaloneHostAdapterTest, AddingFilesGivesIdsInOrderAndOneSignalPerCall)
{
    StandaloneHostAdapter adapter;
    QSignalSpy added(&adapter, &IHostAdapter::FilesAdded);
    // Adding just lists the paths and loads nothing. The same path twice gives two images with
    // separate ids.
    adapter.AddFiles(QStringList() << "/x/a.jpg" << "/x/b.tif" << "/x/a.jpg");
    ASSERT_EQ(added.count(), 1);
    EXPECT_EQ(Ids(added, 0), (QList<int>() << 0 << 1 << 2));
    adapter.AddFiles(QStringList() << "/x/d.jpg" << "/x/e.jpg");
    ASSERT_EQ(added.count(), 2);
    EXPECT_EQ(Ids(added, 1), (QList<int>() << 3 << 4));
    // An empty call still sends its signal, with an empty list, so listeners must cope with that.
    adapter.AddFiles(QStringList());
    ASSERT_EQ(added.count(), 3);
    EXPECT_TRUE(Ids(added, 2).isEmpty());

    EXPECT_EQ(adapter.ImageIds(), (QList<int>() << 0 << 1 << 2 << 3 << 4));
    EXPECT_EQ(adapter.ImageCount(), 5);
    EXPECT_TRUE(adapter.HasMultipleImages());
    EXPECT_EQ(adapter.ImagePath(1), QStringLiteral("/x/b.tif"));
    EXPECT_EQ(adapter.ImagePath(2), QStringLiteral("/x/a.jpg"));
    // An unknown id is answered with an empty path, not with an error.
    EXPECT_TRUE(adapter.ImagePath(9).isEmpty());
    for (int id : adapter.ImageIds()) {
        // A listed image has a state from 1 to 2147483646. That leaves 0 free to mean an unknown
        // id, as checked for 99 below.
        EXPECT_GE(adapter.ImageState(id), 1);
        EXPECT_LE(adapter.ImageState(id), 2147483646);
        EXPECT_TRUE(adapter.ImageParameters(id).isEmpty()) << "a new image has no settings";
    }
    EXPECT_EQ(adapter.ImageState(99), 0);
    EXPECT_EQ(adapter.CurrentImageId(), -1) << "adding makes nothing current";
}

TEST_F(StandaloneHostAdapterTest, SettingsBelongToTheirImage)
{
    StandaloneHostAdapter adapter;
    adapter.AddFiles(QStringList() << "/x/a.jpg" << "/x/b.jpg");
    ParameterMap p;
    p.insert(FourCC("FiMO"), FourCC("lmbV"));
    adapter.SetImageParameters(1, p);
    // Nothing is created for the unknown id: it has no settings when asked further down.
    adapter.SetImageParameters(7, p); // unknown: ignored
    EXPECT_EQ(adapter.ImageParameters(1), p);
    EXPECT_TRUE(adapter.ImageParameters(0).isEmpty());
    // Without a filter bridge an unknown id has no settings either.
    EXPECT_TRUE(adapter.ImageParameters(7).isEmpty());
}

// With a filter bridge in place, an unknown id is answered with the filter's current parameters. A
// known image keeps its own settings even if they are empty, so the two answers must not be mixed
// up.
TEST_F(StandaloneHostAdapterTest, UnknownIdsGetTheFiltersCurrentSetting)
{
    InstallEffectCatalog({EffectCatalogEntryFor<PassThroughFilter>()});
    StandaloneHostAdapter adapter;
    IGeneralFilter* bridge = CreateGeneralFilter(&adapter, 0);
    ASSERT_TRUE(bridge);
    // Puts a recognisable value into the current setting, so that the comparison below is not
    // between two empty maps.
    GeneralFilter::Instance()->currentParameters.insert(FourCC("RndS"), 1234);
    adapter.AddFiles(QStringList() << Garbage(QStringLiteral("x.jpg")));
    EXPECT_EQ(adapter.ImageParameters(5), GeneralFilter::Instance()->currentParameters);
    EXPECT_TRUE(adapter.ImageParameters(0).isEmpty());

    // Warning boxes carry the composite's product word.
    adapter.AddFiles(QStringList() << UniformTiff(QStringLiteral("y.tif"), 4, 4, 8, 1));
    BoxRecorder recorder;
    // Image 0 is unreadable, so this shows one warning and moves on to y.tif. The result is true
    // because an image did become current in the end.
    EXPECT_TRUE(adapter.SetCurrentImage(0, true));
    ASSERT_EQ(recorder.boxes.size(), 1u);
    EXPECT_EQ(recorder.boxes[0].title, GeneralFilter::Instance()->filter->InternalName());
    EXPECT_EQ(recorder.boxes[0].title, QStringLiteral("Didora"));
    DestroyGeneralFilter(bridge);
    ResetEffectCatalog();
}

TEST_F(StandaloneHostAdapterTest, RemovingAnnouncesOnlyWhatWasThere)
{
    StandaloneHostAdapter adapter;
    adapter.AddFiles(QStringList() << "a" << "b" << "c" << "d");
    QSignalSpy removed(&adapter, &IHostAdapter::FilesRemoved);
    adapter.RemoveImages(QList<int>() << 8 << 9);
    EXPECT_EQ(removed.count(), 0);
    // The request mixes unknown ids and a repeated one. The signal carries 3 and 1, in the order
    // asked for, with 8 dropped and 3 named once. When nothing at all matches, as with 8 and 9
    // above, no signal is sent.
    adapter.RemoveImages(QList<int>() << 3 << 8 << 1 << 3);
    ASSERT_EQ(removed.count(), 1);
    EXPECT_EQ(Ids(removed, 0), (QList<int>() << 3 << 1));
    EXPECT_EQ(adapter.ImageIds(), (QList<int>() << 0 << 2));
    // Image 3 was the highest id and is gone, yet the new image gets 4. Whoever still holds an old
    // id can therefore not end up with a different picture.
    adapter.AddFiles(QStringList() << "e");
    EXPECT_EQ(adapter.ImageIds(), (QList<int>() << 0 << 2 << 4)) << "ids are never reused";
}

// Before any load, sizes are empty rectangles, the depth is 0 and the id is -1. Pixel reads and
// writes fail instead of touching the buffer they are given.
TEST_F(StandaloneHostAdapterTest, NothingIsCurrentAtFirst)
{
    StandaloneHostAdapter adapter;
    EXPECT_EQ(adapter.CurrentImageId(), -1);
    EXPECT_EQ(adapter.ImageBounds(), Rect(0, 0, 0, 0));
    EXPECT_EQ(adapter.FilterBounds(), Rect(0, 0, 0, 0));
    EXPECT_EQ(adapter.SelectionBounds(), Rect(0, 0, 0, 0));
    EXPECT_TRUE(adapter.ImageName().isEmpty());
    EXPECT_EQ(adapter.ImageDepth(), 0);
    // A well-formed RGB buffer, so the failures below come from the missing image and not from the
    // buffer.
    KWImageBuffer buffer(Rect(0, 0, 4, 4), 1, 3);
    EXPECT_EQ(adapter.ReadInputPixels(buffer), KWResult(KWResult::Failed));
    EXPECT_EQ(adapter.WriteOutputPixels(buffer), KWResult(KWResult::Failed));
    // The quit of the standalone host belongs to a last image that failed to load. An unknown id
    // just returns false.
    EXPECT_FALSE(adapter.SetCurrentImage(0, true)) << "unknown id, empty list: no quit either";
    EXPECT_FALSE(adapter.HasMultipleImages());
}

TEST_F(StandaloneHostAdapterTest, LoadingMakesTheImageCurrent)
{
    const QString path = UniformTiff(QStringLiteral("pic.tif"), 40, 30, 16, 65535);
    StandaloneHostAdapter adapter;
    adapter.AddFiles(QStringList() << path);
    ASSERT_TRUE(adapter.SetCurrentImage(0, false));
    EXPECT_EQ(adapter.CurrentImageId(), 0);
    EXPECT_EQ(adapter.ImageName(), QStringLiteral("pic.tif"));
    // The depth is counted in bytes per sample, so a 16-bit file gives 2.
    EXPECT_EQ(adapter.ImageDepth(), 2);
    EXPECT_EQ(adapter.ImageBounds(), Rect(0, 0, 40, 30));
    EXPECT_EQ(adapter.FilterBounds(), Rect(0, 0, 40, 30));
    EXPECT_EQ(adapter.SelectionBounds(), Rect(0, 0, 40, 30));
    EXPECT_TRUE(adapter.CurrentImageIO());
    // A load that is not interactive skips everything made for the screen: no display image and no
    // pyramid level.
    EXPECT_FALSE(adapter.DisplayImage()) << "no display image for a non-interactive load";
    EXPECT_EQ(adapter.Pyramid().levelsReady, 0);

    // Removing the current image leaves it loaded.
    adapter.RemoveImages(QList<int>() << 0);
    EXPECT_EQ(adapter.CurrentImageId(), 0);
    EXPECT_EQ(adapter.ImageBounds(), Rect(0, 0, 40, 30));
    EXPECT_TRUE(adapter.ImagePath(0).isEmpty());
}

// SetCurrentImage reports success if some image could be loaded, not necessarily the one asked
// for. A caller has to read CurrentImageId afterwards: here 0 was asked for and 1 is current.
TEST_F(StandaloneHostAdapterTest, AnUnreadableImageIsDroppedAndTheNextOneTried)
{
    const QString bad = Garbage(QStringLiteral("bad.jpg"));
    const QString good = UniformTiff(QStringLiteral("good.tif"), 20, 10, 8, 100);
    struct Case {
        bool interactive;
        size_t boxes;
    } cases[] = {{true, 1}, {false, 0}};
    for (const Case& c : cases) {
        BoxRecorder recorder;
        StandaloneHostAdapter adapter;
        adapter.AddFiles(QStringList() << bad << good);
        // Attached after AddFiles and before the load, so it sees the removal caused by the failed
        // read.
        QSignalSpy removed(&adapter, &IHostAdapter::FilesRemoved);
        EXPECT_TRUE(adapter.SetCurrentImage(0, c.interactive));
        EXPECT_EQ(adapter.CurrentImageId(), 1);
        EXPECT_EQ(adapter.ImageIds(), QList<int>() << 1);
        ASSERT_EQ(removed.count(), 1);
        EXPECT_EQ(Ids(removed, 0), QList<int>() << 0);
        ASSERT_EQ(recorder.boxes.size(), c.boxes);
        if (c.interactive) {
            EXPECT_EQ(recorder.boxes[0].title, QStringLiteral("Didora"));
            EXPECT_EQ(recorder.boxes[0].icon, QMessageBox::Warning);
            EXPECT_EQ(recorder.boxes[0].text,
                      QStringLiteral("Unable to load '%1': The image may be corrupt.").arg(bad));
        }
    }
}

// When the last image cannot be read nothing is left to work on, so the adapter returns false and
// asks the application to quit with code 0.
TEST_F(StandaloneHostAdapterTest, TheLastUnreadableImageEndsTheProgram)
{
    const QString bad = Garbage(QStringLiteral("bad.tif"));
    BoxRecorder recorder;
    StandaloneHostAdapter adapter;
    adapter.AddFiles(QStringList() << bad);
    // Starts as true so that the false below must come from the call.
    bool result = true;
    // The load is started from inside the event loop because a quit request has no effect before
    // exec() is running.
    QTimer::singleShot(0, [&]() { result = adapter.SetCurrentImage(0, false); });
    // A way out if the quit never comes: the loop then ends with 99 instead of hanging, and the
    // comparison with 0 fails.
    QTimer::singleShot(10000, []() { QCoreApplication::exit(99); });
    EXPECT_EQ(QCoreApplication::exec(), 0) << "the adapter asked the application to quit";
    EXPECT_FALSE(result);
    EXPECT_EQ(adapter.ImageCount(), 0);
    EXPECT_EQ(adapter.CurrentImageId(), -1);
}

TEST_F(StandaloneHostAdapterTest, LoadImageFileReadsWithoutChangingTheCurrentImage)
{
    const QString a = UniformTiff(QStringLiteral("a.tif"), 12, 8, 8, 50);
    const QString b = UniformTiff(QStringLiteral("b.tif"), 6, 4, 16, 65535);
    const QString bad = Garbage(QStringLiteral("c.tif"));
    BoxRecorder recorder;
    StandaloneHostAdapter adapter;
    adapter.AddFiles(QStringList() << a << b << bad);
    ASSERT_TRUE(adapter.SetCurrentImage(0, false));

    // Filled with values that are wrong for the file, Lab with one channel and alpha. The checks
    // below thus prove that LoadImageFile overwrites each of them.
    PixelFormat format(ColorModelLab, 1, true);
    const boost::shared_ptr<KWImageBuffer> other = adapter.LoadImageFile(1, format);
    ASSERT_TRUE(other);
    EXPECT_EQ(other->bounds, Rect(0, 0, 6, 4));
    // The 65535 of the file arrives as 32768, the same scale as for a current image.
    EXPECT_EQ(*other->At<uint16_t>(2, 2, 1), 32768);
    EXPECT_EQ(format.colorModel, ColorModelRGB);
    EXPECT_EQ(format.colorChannels, 3);
    EXPECT_FALSE(format.hasAlpha);
    EXPECT_EQ(format.samplesPerPixel, 3);
    EXPECT_EQ(adapter.CurrentImageId(), 0);
    // The bounds are still those of image 0, so the second picture was loaded beside it and not in
    // its place.
    EXPECT_EQ(adapter.ImageBounds(), Rect(0, 0, 12, 8));
    EXPECT_TRUE(recorder.boxes.empty());

    QSignalSpy removed(&adapter, &IHostAdapter::FilesRemoved);
    // A read that fails has the same effect as a failed load of a current image: one warning, and
    // the image leaves the list with a signal.
    EXPECT_FALSE(adapter.LoadImageFile(2, format));
    ASSERT_EQ(recorder.boxes.size(), 1u);
    EXPECT_EQ(recorder.boxes[0].text, QStringLiteral("Unable to load '%1': The image may be corrupt.").arg(bad));
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(adapter.ImageIds(), (QList<int>() << 0 << 1));
    // The id was never listed, so there is no file to complain about: the result is null, without
    // a box and without a removal.
    EXPECT_FALSE(adapter.LoadImageFile(42, format));
    EXPECT_EQ(recorder.boxes.size(), 1u) << "an unknown id is no failure";
}

// The standalone host has no selection, so a mask read reports each pixel as fully selected. The
// full value depends on the depth: 255 at one byte and 32768 at two. Other depths are refused.
TEST_F(StandaloneHostAdapterTest, MaskIsFullySelected)
{
    StandaloneHostAdapter adapter;
    struct Case {
        int bytes;
        KWResult result;
        uint32_t value;
    } cases[] = {{1, KWResult::Done, 255}, {2, KWResult::Done, 32768}, {4, KWResult::Failed, 7}};
    for (const Case& c : cases) {
        KWImageBuffer mask(Rect(5, 2, 15, 5), c.bytes, 1);
        // The 7s show which samples were written. After the refused four-byte read they must all
        // still be there.
        std::memset(mask.data, 7, static_cast<size_t>(mask.rowBytes) * mask.Height());
        // The area passed is ignored.
        EXPECT_EQ(adapter.ReadMaskPixels(Rect(0, 0, 1, 1), mask), c.result);
        // The loops use the mask's own coordinates, 5 to 14 across and 2 to 4 down, and cover
        // every pixel. Were the passed 1 x 1 area respected, most of them would still hold 7.
        for (int y = 2; y < 5; ++y) {
            for (int x = 5; x < 15; ++x) {
                uint32_t v = 0;
                if (c.bytes == 1)
                    v = *mask.At<uint8_t>(x, y);
                else if (c.bytes == 2)
                    v = *mask.At<uint16_t>(x, y);
                else
                    v = *mask.At<uint8_t>(x, y);
                EXPECT_EQ(v, c.value) << c.bytes << " bytes at " << x << "," << y;
            }
        }
    }
    // There is no mask buffer to look at either: full selection is an answer of the read, not a
    // stored picture.
    EXPECT_FALSE(adapter.HasSelectionMask());
    EXPECT_FALSE(adapter.MaskBuffer());
}

// A read fills the part of the buffer that overlaps the image and leaves the rest as it was. It
// can lower 16-bit samples to 8 bits, but it does not raise 8-bit samples and does not change the
// number of channels.
TEST_F(StandaloneHostAdapterTest, ReadInputPixelsCopiesOrConvertsTheOverlap)
{
    // 16-bit file samples 65535, 32767 and 256 read as 32768, 16384 and 128.
    TiffOptions o;
    o.width = 8;
    o.height = 6;
    o.bitsPerSample = 16;
    ASSERT_TRUE(fixtures::WriteTiff(Path("s.tif"), o, [](int x, int, uint16_t* s) {
        s[0] = 65535;
        s[1] = 32767;
        // The third channel is 0 in the first column and 256 elsewhere, so a read that started
        // from column 0 instead of the requested position could be noticed.
        s[2] = x == 0 ? 0 : 256;
    }));
    StandaloneHostAdapter adapter;
    adapter.AddFiles(QStringList() << Path("s.tif"));
    ASSERT_TRUE(adapter.SetCurrentImage(0, false));

    KWImageBuffer eight(Rect(4, 3, 12, 9), 1, 3); // overlaps (4,3)-(8,6)
    // 9 marks the samples nobody wrote. None of the expected results is 9, so the value cannot
    // come from the image.
    std::memset(eight.data, 9, static_cast<size_t>(eight.rowBytes) * eight.Height());
    ASSERT_EQ(adapter.ReadInputPixels(eight), KWResult(KWResult::Done));
    // From the 32768 scale to 8 bits with rounding: 32768 gives 255, 16384 gives 127.5 and so 128,
    // and 128 gives 0.996 and so 1. Plain truncation would turn the last two into 127 and 0.
    EXPECT_EQ(*eight.At<uint8_t>(5, 4, 0), 255);
    EXPECT_EQ(*eight.At<uint8_t>(5, 4, 1), 128);
    EXPECT_EQ(*eight.At<uint8_t>(5, 4, 2), 1);
    EXPECT_EQ(*eight.At<uint8_t>(9, 4, 0), 9) << "outside the image: untouched";
    // Row 7 lies below the image, which ends at row 6, just as column 9 above lies to the right of
    // it.
    EXPECT_EQ(*eight.At<uint8_t>(5, 7, 0), 9);

    KWImageBuffer same(Rect(0, 0, 8, 6), 2, 3);
    // The same depth on both sides, so the samples arrive unchanged on the 32768 scale.
    ASSERT_EQ(adapter.ReadInputPixels(same), KWResult(KWResult::Done));
    EXPECT_EQ(*same.At<uint16_t>(7, 5, 0), 32768);
    EXPECT_EQ(*same.At<uint16_t>(7, 5, 1), 16384);
    EXPECT_EQ(*same.At<uint16_t>(7, 5, 2), 128);

    // The bounds fit and one byte per sample would be allowed, so the channel count alone makes
    // this read fail.
    KWImageBuffer wrongChannels(Rect(0, 0, 8, 6), 1, 1);
    EXPECT_EQ(adapter.ReadInputPixels(wrongChannels), KWResult(KWResult::Failed));

    // An 8-bit image cannot fill a 16-bit buffer.
    const QString eightBit = UniformTiff(QStringLiteral("e.tif"), 8, 6, 8, 77);
    adapter.AddFiles(QStringList() << eightBit);
    ASSERT_TRUE(adapter.SetCurrentImage(1, false));
    KWImageBuffer wide(Rect(0, 0, 8, 6), 2, 3);
    std::memset(wide.data, 0, static_cast<size_t>(wide.rowBytes) * wide.Height());
    EXPECT_EQ(adapter.ReadInputPixels(wide), KWResult(KWResult::Failed));
    // The failed read must not have written anything; the zeros from the memset are still there.
    EXPECT_EQ(*wide.At<uint16_t>(1, 1, 0), 0);
}

// The source is uniform, so any correct resize, down or up, leaves the same value and one sample
// in the middle is enough to check. At the image's own size no resize is needed and the read is a
// copy or a conversion of depth.
TEST_F(StandaloneHostAdapterTest, ScaledReadsResampleOrCopy)
{
    const QString path = UniformTiff(QStringLiteral("u.tif"), 64, 48, 16, 65535);
    StandaloneHostAdapter adapter;
    adapter.AddFiles(QStringList() << path);
    ASSERT_TRUE(adapter.SetCurrentImage(0, false));

    struct Case {
        const char* name;
        int bytes;
        int channels;
        IntPoint size;
        KWResult result;
        uint32_t value;
    } cases[] = {
        {"own size 16", 2, 3, IntPoint(64, 48), KWResult::Done, 32768},
        {"own size to 8", 1, 3, IntPoint(64, 48), KWResult::Done, 255},
        {"half 16", 2, 3, IntPoint(32, 24), KWResult::Done, 32768},
        {"half to 8", 1, 3, IntPoint(32, 24), KWResult::Done, 255},
        {"up to 8", 1, 3, IntPoint(100, 80), KWResult::Done, 255},
        // A resize that cannot run reports it (the pixel steps differ).
        {"four channels", 1, 4, IntPoint(32, 24), KWResult::Failed, 0},
        {"four channels 16", 2, 4, IntPoint(32, 24), KWResult::Failed, 0},
        {"float", 4, 3, IntPoint(32, 24), KWResult::Failed, 0},
    };
    for (const Case& c : cases) {
        KWImageBuffer destination(Rect(0, 0, c.size.x, c.size.y), c.bytes, c.channels);
        // The zeros are the expected value of the failing cases, so a read that fails halfway
        // through and leaves samples in the middle is noticed.
        std::memset(destination.data, 0, static_cast<size_t>(destination.rowBytes) * destination.Height());
        EXPECT_EQ(adapter.ReadInputPixelsAtSize(destination, c.size), c.result) << c.name;
        // Reads channel 1 at the centre. For the float case this looks at a single byte, which is
        // enough because the buffer should still be all zeros.
        const uint32_t got = c.bytes == 2 ? *destination.At<uint16_t>(c.size.x / 2, c.size.y / 2, 1)
                                          : *destination.At<uint8_t>(c.size.x / 2, c.size.y / 2, 1);
        EXPECT_EQ(got, c.value) << c.name;
    }
}

// A detached read is a function made on this thread and run later on another. It has to work on
// the image that was current when it was made and give exactly the bytes of an immediate read. The
// test makes both, changes the current image in between and compares row by row.
TEST_F(StandaloneHostAdapterTest, InputReadsHandedToAnotherThreadGiveTheBytesOfAReadOnTheSpot)
{
    struct Case {
        const char* name;
        int bits;
        int samples;
        IntPoint size;
    } cases[] = {
        {"8-bit, a third", 8, 3, IntPoint(23, 17)},
        {"16-bit to 8, odd size", 16, 3, IntPoint(41, 9)},
        {"16-bit to 8, a tenth", 16, 3, IntPoint(7, 5)},
    };
    for (const Case& c : cases) {
        TiffOptions o;
        o.width = 70;
        o.height = 50;
        o.bitsPerSample = c.bits;
        o.samplesPerPixel = c.samples;
        // The largest sample value of the file. The pattern below is taken modulo top + 1 and so
        // uses the whole range of its depth.
        const int top = c.bits == 16 ? 65535 : 255;
        const QString path = Path(QStringLiteral("g%1-%2.tif").arg(c.bits).arg(c.size.x));
        ASSERT_TRUE(fixtures::WriteTiff(path, o, [top, c](int x, int y, uint16_t* s) {
            // An uneven pattern, so that a shifted, swapped or differently filtered pixel shows
            // up. At 8 bits the first channel of pixel (1, 0) is 37 x 101 = 3737, and 3737 modulo
            // 256 is 153.
            for (int i = 0; i < c.samples; ++i)
                s[i] = static_cast<uint16_t>((x * 37 + y * 91 + i * 53) * 101 % (top + 1));
        }));
        StandaloneHostAdapter adapter;
        adapter.AddFiles(QStringList() << path << UniformTiff(QStringLiteral("other.tif"), 8, 6, 8, 7));
        ASSERT_TRUE(adapter.SetCurrentImage(0, false)) << c.name;
        ASSERT_EQ(adapter.FilterBounds(), Rect(0, 0, 70, 50)) << c.name;
        // At the image's own size nothing needs resampling, and an empty function is returned. A
        // caller must test the result before running it.
        EXPECT_FALSE(adapter.DetachInputRead(IntPoint(70, 50))) << c.name << ": the image's own size is a copy";
        // A null buffer yields the default format, RGB with three channels and no alpha, which
        // matches these files.
        const PixelFormat format = adapter.PixelFormatOf(boost::shared_ptr<KWImageBuffer>());
        Image<unsigned char> onTheSpot(format, Rect(0, 0, c.size.x, c.size.y));
        // The reference has to be taken while image 0 is still current.
        ASSERT_EQ(adapter.ReadInputPixelsAtSize(onTheSpot.buffer, c.size), KWResult(KWResult::Done)) << c.name;

        // Made while image 0 is current and run after image 1 has replaced it, so the function
        // must keep hold of what it needs by itself.
        const DetachedPyramidReads::Read read = adapter.DetachInputRead(c.size);
        ASSERT_TRUE(read) << c.name;
        // Another image is current by the time the read runs.
        ASSERT_TRUE(adapter.SetCurrentImage(1, false)) << c.name;
        Image<unsigned char> handedOver(format, Rect(0, 0, c.size.x, c.size.y));
        KWResult result;
        std::thread worker([&] { result = read(handedOver); });
        // Joining before result and pixels are looked at makes the worker's writes visible here,
        // with no other locking needed.
        worker.join();
        ASSERT_EQ(result, KWResult(KWResult::Done)) << c.name;
        // The length of the visible pixels in a row. Bytes that may follow them as padding are not
        // part of the comparison.
        const size_t rowLength = static_cast<size_t>(c.size.x) * handedOver.buffer.pixelBytes;
        for (int y = 0; y < c.size.y; ++y)
            ASSERT_EQ(std::memcmp(handedOver.buffer.RowAddress(y), onTheSpot.buffer.RowAddress(y), rowLength), 0)
                << c.name << ", row " << y;
    }
}

TEST_F(StandaloneHostAdapterTest, PyramidReadsUseTheBestFinishedLevel)
{
    // 256 x 160: floor(log2 160) - 4 = 3 levels.
    TiffOptions o;
    o.width = 256;
    o.height = 160;
    ASSERT_TRUE(fixtures::WriteTiff(Path("p.tif"), o));
    StandaloneHostAdapter adapter;
    adapter.AddFiles(QStringList() << Path("p.tif"));
    // Attached before any load, so that a completion sent early is counted as well.
    QSignalSpy done(&adapter, &IHostAdapter::ImagePyramidDone);

    Image<unsigned char> empty(PixelFormat(), Rect(0, 0, 0, 0));
    // An empty destination is done at once, even though no image is current yet.
    EXPECT_EQ(adapter.ReadPyramidPixels(empty, IntPoint(10, 10), true), KWResult(KWResult::Done));

    // After a non-interactive load there is no pyramid: the image itself is read.
    ASSERT_TRUE(adapter.SetCurrentImage(0, false));
    // Read from the image itself, and kept as the reference for the pyramid read further down.
    Image<unsigned char> direct(PixelFormat(), Rect(0, 0, 64, 40));
    EXPECT_EQ(adapter.ReadPyramidPixels(direct, IntPoint(64, 40), true), KWResult(KWResult::Done));

    ASSERT_TRUE(adapter.SetCurrentImage(0, true));
    ASSERT_TRUE(adapter.DisplayImage());
    EXPECT_GE(adapter.Pyramid().levelsReady, 1) << "level 0 counts as finished at once";
    // The remaining levels are built while events are served, and the signal may already have
    // come. wait() looks for a new signal, so calling it after the fact would run into the
    // timeout.
    if (done.count() == 0) {
        ASSERT_TRUE(done.wait(20000));
    }
    EXPECT_EQ(done.count(), 1);
    EXPECT_EQ(adapter.Pyramid().levelsReady, 3);

    Image<unsigned char> fromPyramid(PixelFormat(), Rect(0, 0, 64, 40));
    // 64 x 40 is a quarter of 256 x 160, which is the size of level 2 if each level halves the one
    // before.
    EXPECT_EQ(adapter.ReadPyramidPixels(fromPyramid, IntPoint(64, 40), true), KWResult(KWResult::Done));
    Image<unsigned char> fromImage(PixelFormat(), Rect(0, 0, 64, 40));
    // With false as the last argument the finished levels are passed over and the image itself is
    // read.
    EXPECT_EQ(adapter.ReadPyramidPixels(fromImage, IntPoint(64, 40), false), KWResult(KWResult::Done));
    // Both are the gradient at a quarter size; they agree closely.
    int worst = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 64; ++x)
            for (int c = 0; c < 3; ++c)
                worst = std::max(worst, std::abs(int(fromPyramid.PixelAddress(x, y)[c]) -
                                                 int(direct.PixelAddress(x, y)[c])));
    // Repeated halving and one direct resize round differently, so up to 3 steps of 255 are
    // accepted. A wrong level or a shifted picture would miss by more on this gradient.
    EXPECT_LE(worst, 3);

    // A level resize that cannot run is reported (four-channel destination).
    Image<unsigned char> withAlpha(PixelFormat(ColorModelRGB, 3, true), Rect(0, 0, 64, 40));
    EXPECT_EQ(adapter.ReadPyramidPixels(withAlpha, IntPoint(64, 40), true), KWResult(KWResult::Failed));

    // Destroying the pyramid falls back to the image.
    adapter.DestroyImagePyramid();
    EXPECT_EQ(adapter.Pyramid().levelsReady, 0);
    EXPECT_EQ(adapter.ReadPyramidPixels(fromPyramid, IntPoint(64, 40), true), KWResult(KWResult::Done));
}

// By the same rule as above, floor(log2 50) - 4 = 1, so level 0 is the whole pyramid. Nothing is
// left to build, and the signal is sent from within SetCurrentImage; a listener has to be
// connected before that call.
TEST_F(StandaloneHostAdapterTest, SmallImagesCompleteTheirPyramidAtOnce)
{
    const QString path = UniformTiff(QStringLiteral("small.tif"), 100, 50, 8, 10);
    StandaloneHostAdapter adapter;
    adapter.AddFiles(QStringList() << path);
    QSignalSpy done(&adapter, &IHostAdapter::ImagePyramidDone);
    ASSERT_TRUE(adapter.SetCurrentImage(0, true));
    EXPECT_EQ(done.count(), 1) << "one level: done before SetCurrentImage returns";
    EXPECT_EQ(adapter.Pyramid().levelsReady, 1);
}

TEST_F(StandaloneHostAdapterTest, DisplayImageSharesOrConvertsThePixels)
{
    const QString eight = UniformTiff(QStringLiteral("8.tif"), 30, 20, 8, 200);
    const QString sixteen = UniformTiff(QStringLiteral("16.tif"), 30, 20, 16, 32767);
    StandaloneHostAdapter adapter;
    adapter.AddFiles(QStringList() << eight << sixteen);

    ASSERT_TRUE(adapter.SetCurrentImage(0, true));
    boost::shared_ptr<Image<unsigned char>> display = adapter.DisplayImage();
    ASSERT_TRUE(display);
    // For 8-bit files the display image is a view with the very address of the loaded pixels, so
    // writing to one would change the other. The view does not own the buffer, as the next check
    // states.
    EXPECT_EQ(display->Data(), adapter.CurrentImageIO()->image->data) << "8-bit pixels are shared";
    EXPECT_FALSE(display->buffer.owns);

    ASSERT_TRUE(adapter.SetCurrentImage(1, true));
    // The earlier view keeps its pixels alive although the image moved on.
    EXPECT_EQ(display->PixelAddress(3, 3)[0], 200);
    display = adapter.DisplayImage();
    ASSERT_TRUE(display);
    // 16-bit pixels cannot be shown directly, so this display image has converted samples in
    // memory of its own.
    EXPECT_TRUE(display->buffer.owns);
    EXPECT_EQ(display->Bounds(), Rect(0, 0, 30, 20));
    EXPECT_EQ(display->PixelAddress(3, 3)[1], 128) << "16384 is 128 in 8 bits";
}

TEST_F(StandaloneHostAdapterTest, RenderedPixelsGoToTheOutputBuffer)
{
    const QString path = UniformTiff(QStringLiteral("o.tif"), 20, 10, 8, 1);
    StandaloneHostAdapter adapter;
    adapter.AddFiles(QStringList() << path);
    ASSERT_TRUE(adapter.SetCurrentImage(0, false));

    // A size of 0 x 0 stands for the image's own size, here 20 x 10.
    adapter.LoadCurrentImage(IntPoint(0, 0));
    const boost::shared_ptr<KWImageBuffer> first = adapter.CurrentImageIO()->outputBuffer;
    ASSERT_TRUE(first);
    EXPECT_EQ(first->bounds, Rect(0, 0, 20, 10));
    adapter.LoadCurrentImage(IntPoint(0, 0));
    // Asking for the same size again keeps the buffer, so pixels already written to it are not
    // lost.
    EXPECT_EQ(adapter.CurrentImageIO()->outputBuffer.get(), first.get());

    // Covers columns 15 to 24 and rows 5 to 11 and so reaches beyond the 20 x 10 output on two
    // sides. The write must be cut to columns 15 to 19 and rows 5 to 9.
    KWImageBuffer rendered(Rect(15, 5, 25, 12), 1, 3);
    std::memset(rendered.data, 222, static_cast<size_t>(rendered.rowBytes) * rendered.Height());
    // Clears the output so that untouched samples can be told from the 222s: (16, 6) lies inside
    // the written area, (14, 6) to the left of it and (16, 4) above it.
    std::memset(first->data, 0, static_cast<size_t>(first->rowBytes) * first->Height());
    EXPECT_EQ(adapter.WriteOutputPixels(rendered), KWResult(KWResult::Done));
    EXPECT_EQ(*first->At<uint8_t>(16, 6, 2), 222);
    EXPECT_EQ(*first->At<uint8_t>(14, 6, 2), 0);
    EXPECT_EQ(*first->At<uint8_t>(16, 4, 2), 0);

    adapter.LoadCurrentImage(IntPoint(100, 50));
    const boost::shared_ptr<KWImageBuffer> replaced = adapter.CurrentImageIO()->outputBuffer;
    // The old buffer is still held by first, so its address cannot be given out again and
    // different pointers really mean a new buffer. It takes the new size but keeps depth and
    // channels of the image.
    EXPECT_NE(replaced.get(), first.get());
    EXPECT_EQ(replaced->bounds, Rect(0, 0, 100, 50));
    EXPECT_EQ(replaced->bytesPerSample, 1);
    EXPECT_EQ(replaced->channels, 3);
}

TEST_F(StandaloneHostAdapterTest, OkAsksForTheRenderOfEveryImage)
{
    StandaloneHostAdapter adapter;
    QSignalSpy render(&adapter, &IHostAdapter::RenderFiles);
    // OK sends its signal even when no image is listed, so whoever renders must accept an empty
    // list.
    adapter.onOK();
    ASSERT_EQ(render.count(), 1);
    EXPECT_TRUE(Ids(render, 0).isEmpty());
    adapter.AddFiles(QStringList() << "a" << "b");
    adapter.RemoveImages(QList<int>() << 0);
    adapter.AddFiles(QStringList() << "c");
    adapter.onOK();
    ASSERT_EQ(render.count(), 2);
    // The ids are those listed at the moment of OK: 0 was removed, and c, added later, is 2.
    EXPECT_EQ(Ids(render, 1), (QList<int>() << 1 << 2));
    // Neither a cancel nor the end of a render may ask for another render, so the count stays at
    // 2.
    adapter.onCancel();
    adapter.onFinishedRendering(1, 0);
    EXPECT_EQ(render.count(), 2);
}

TEST_F(StandaloneHostAdapterTest, PixelFormatFollowsTheChannelCount)
{
    StandaloneHostAdapter adapter;
    // Without a buffer the answer is still usable: plain RGB, which other tests here use to set up
    // their destinations.
    const PixelFormat none = adapter.PixelFormatOf(boost::shared_ptr<KWImageBuffer>());
    EXPECT_EQ(none.colorModel, ColorModelRGB);
    EXPECT_EQ(none.colorChannels, 3);
    EXPECT_FALSE(none.hasAlpha);
    const PixelFormat four =
        adapter.PixelFormatOf(boost::shared_ptr<KWImageBuffer>(new KWImageBuffer(Rect(0, 0, 2, 2), 1, 4)));
    // A fourth channel is taken as alpha, stored after the colours and not multiplied into them.
    EXPECT_TRUE(four.hasAlpha);
    EXPECT_EQ(four.alphaStraight, 1);
    EXPECT_EQ(four.alphaLast, 1);
    EXPECT_EQ(four.samplesPerPixel, 4);
}

// CMYK components count the other way round, with 255 for no ink: four times 255 gives white, and
// a last component of 0, full black, gives 0, 0, 0. Equal models are copied, all four components.
// Pairs the host does not convert leave the output alone, so a caller cannot rely on it having
// been set.
TEST_F(StandaloneHostAdapterTest, ColoursOfTheStandaloneHost)
{
    StandaloneHostAdapter adapter;
    struct Case {
        int from;
        int16_t in[4];
        int to;
        int16_t expected[4];
    } cases[] = {
        {ColorModelRGB, {10, 20, 31, 0}, ColorModelGray, {20, 20, 20, 20}},
        {ColorModelCMYK, {255, 255, 255, 255}, ColorModelRGB, {255, 255, 255, 255}},
        {ColorModelCMYK, {255, 255, 255, 0}, ColorModelRGB, {0, 0, 0, 255}},
        {ColorModelRGB, {1, 2, 3, 4}, ColorModelRGB, {1, 2, 3, 4}},
        {ColorModelRGB, {1, 2, 3, 4}, ColorModelCMYK, {-1, -1, -1, -1}}, // left as it was
        {ColorModelHSB, {0, 255, 255, 0}, ColorModelGray, {-1, -1, -1, -1}}, // left as it was
    };
    for (const Case& c : cases) {
        // -1 is no valid component, so it shows in the last two cases that nothing was written.
        int16_t out[4] = {-1, -1, -1, -1};
        adapter.ConvertColor(c.from, c.in, c.to, out);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(out[i], c.expected[i]) << c.from << " -> " << c.to << " component " << i;
    }
    // Begins as -1, which makes sure the model is filled in by the call and not just the
    // components.
    int32_t model = -1;
    int16_t components[4] = {0, 0, 0, 0};
    adapter.ForegroundColor(model, components);
    EXPECT_EQ(model, ColorModelRGB);
    EXPECT_EQ(components[0], 170);
    EXPECT_EQ(components[2], 170);
    adapter.BackgroundColor(model, components);
    EXPECT_EQ(components[1], 85);
}

// The standalone document is RGB: every colour a preset or the colour dialog
// can store reaches it as that colour, through the process's conversion hook,
// at 8 and at 16 bit.
TEST_F(StandaloneHostAdapterTest, ColoursOfEveryModelReachTheRgbDocument)
{
    InstallEffectCatalog({EffectCatalogEntryFor<PassThroughFilter>()});
    StandaloneHostAdapter adapter;
    // The colours below are converted without naming the adapter or the bridge, so they depend on
    // what is set up for the whole process. That is why the bridge has to exist before the loop,
    // although the loop never mentions it.
    IGeneralFilter* bridge = CreateGeneralFilter(&adapter, 0);
    ASSERT_NE(bridge, nullptr);
    struct Case {
        const char* text;
        int rgb[3];
        // The conversions that start from Lab get some room for rounding, the others must be
        // exact. For the red one the bytes mean L = 138 / 255 x 100 = 54.1, a = 209 - 128 = 81 and
        // b = 198 - 128 = 70.
        int tolerance;
    } cases[] = {
        {"Gray: 200 ", {200, 200, 200}, 0},
        {"Gray: 0 ", {0, 0, 0}, 0},
        {"HSB: 0 255 255 ", {255, 0, 0}, 0},
        {"HSB: 120 255 255 ", {0, 255, 0}, 0},
        {"HSB: 240 255 128 ", {0, 0, 128}, 0},
        {"HSB: 60 128 200 ", {200, 200, 100}, 0}, // p = 200 x 127 / 255 = 99.6
        {"HSB: 359 0 77 ", {77, 77, 77}, 0},
        {"CMYK: 255 255 255 255 ", {255, 255, 255}, 0},
        {"CMYK: 0 255 255 255 ", {0, 255, 255}, 0},
        {"Lab: 255 128 128 ", {255, 255, 255}, 1}, // L 100, neutral
        {"Lab: 0 128 128 ", {0, 0, 0}, 1},
        {"Lab: 128 128 128 ", {119, 119, 119}, 1}, // L 50.2
        {"Lab: 138 209 198 ", {255, 0, 0}, 4},     // sRGB red relative to D50
        {"RGB: 12 34 56 ", {12, 34, 56}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        KWColor colour;
        colour.FromString(QString::fromLatin1(c.text));
        Pixel<unsigned char> p8(PixelFormat(ColorModelRGB, 3, true));
        Pixel<unsigned short> p16(PixelFormat(ColorModelRGB, 3, true));
        // The fourth sample is alpha. Storing a colour must leave it alone, which the two checks
        // after the loop confirm at both depths.
        p8.data[3] = 77;
        p16.data[3] = 7777;
        colour.ToPixel8(p8);
        colour.ToPixel16(p16);
        // A worked value for the 16-bit check: 200 gives (200 x 32768 + 128) / 255 = 25700, and
        // 255 gives exactly 32768. The expectation is built from the 8-bit sample found, so the
        // two depths must agree even where a tolerance applies.
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(p8.data[i], c.rgb[i], c.tolerance) << "component " << i;
            // The 16-bit sample is the 8-bit one scaled: (v x 32768 + 128) / 255.
            EXPECT_EQ(p16.data[i], (p8.data[i] * 32768 + 128) / 255) << "component " << i;
        }
        EXPECT_EQ(p8.data[3], 77);
        EXPECT_EQ(p16.data[3], 7777);
    }
    DestroyGeneralFilter(bridge);
}

// These answers do not depend on an image, so the adapter is asked with an empty list. Everything
// about layers, selections and actions is answered with no.
TEST_F(StandaloneHostAdapterTest, FixedAnswersOfTheStandaloneHost)
{
    StandaloneHostAdapter adapter;
    EXPECT_TRUE(adapter.IsStandalone());
    EXPECT_TRUE(adapter.HostFlag31());
    EXPECT_TRUE(adapter.SessionActive());
    EXPECT_FALSE(adapter.CanOutputOnNewLayer());
    EXPECT_FALSE(adapter.UsesLayerTransparency());
    EXPECT_FALSE(adapter.HostFlag44());
    EXPECT_FALSE(adapter.IsInSmartLayer());
    EXPECT_FALSE(adapter.IsPlayedBackInAction());
    EXPECT_FALSE(adapter.HasSelection());
    EXPECT_FALSE(adapter.ApplyFlag());
    EXPECT_FALSE(adapter.IsImageFlagged(0));
    SingleChannelImage<unsigned char> thumb(Rect(0, 0, 2, 2));
    // Reports success even though no image is loaded, so Done is no proof that thumbnail pixels
    // were delivered.
    EXPECT_EQ(adapter.ReadThumbnailPixels(thumb, IntPoint(2, 2)), KWResult(KWResult::Done));
    boost::shared_ptr<Image<unsigned char>> image(new Image<unsigned char>(PixelFormat(), Rect(0, 0, 2, 2)));
    Image<unsigned char>* before = image.get();
    EXPECT_EQ(adapter.ConvertImageColorSpace(image, PixelFormat(ColorModelCMYK, 4, false)), KWResult(KWResult::Done));
    // The conversion to CMYK also reports Done, but the pointer still refers to the same image.
    // Callers must not take the result as being in the requested format.
    EXPECT_EQ(image.get(), before);
}

// With background loading, SetCurrentImage returns at once and the image is current without having
// pixels. Between that call and imageLoaded, bounds are empty and there is no display image, so
// code that needs pixels has to wait for the signal. The signal names the image that arrived,
// which may differ from the one asked for.
TEST_F(StandaloneHostAdapterTest, BackgroundReadsMakeTheImageCurrentAtOnceAndItsPixelsFollow)
{
    const QString a = UniformTiff(QStringLiteral("a.tif"), 40, 30, 8, 100);
    const QString b = UniformTiff(QStringLiteral("b.tif"), 6, 4, 16, 65535);
    const QString bad = Garbage(QStringLiteral("bad.jpg"));
    struct Case {
        const char* name;
        QStringList files;
        QList<int> asked;   ///< SetCurrentImage in this order, at once
        int current;        ///< the image whose pixels arrive
        Rect bounds;        ///< its bounds
        QList<int> removed; ///< FilesRemoved
        int boxes;
    } cases[] = {
        {"one image", {a}, {0}, 0, Rect(0, 0, 40, 30), {}, 0},
        {"a later choice drops the earlier read", {a, b}, {0, 1}, 1, Rect(0, 0, 6, 4), {}, 0},
        {"an unreadable file gives its place to the first one left", {bad, a}, {0}, 1, Rect(0, 0, 40, 30), {0}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BoxRecorder recorder;
        StandaloneHostAdapter adapter;
        // Set before the first SetCurrentImage, since that call is where the read either blocks or
        // goes to the background.
        adapter.SetBackgroundLoading(true);
        adapter.AddFiles(c.files);
        QSignalSpy loaded(&adapter, &StandaloneHostAdapter::imageLoaded);
        QSignalSpy removed(&adapter, &IHostAdapter::FilesRemoved);
        // No events are served between these calls, so in the second case the first read cannot be
        // delivered before the second choice replaces it.
        for (int id : c.asked)
            EXPECT_TRUE(adapter.SetCurrentImage(id, true));
        // Current at once, without pixels, named for the notice.
        EXPECT_EQ(adapter.CurrentImageId(), c.asked.last());
        EXPECT_EQ(adapter.LoadingImageId(), c.asked.last());
        EXPECT_EQ(adapter.ImageBounds(), Rect(0, 0, 0, 0));
        EXPECT_EQ(adapter.ImageName(), QFileInfo(c.files[c.asked.last()]).fileName());
        EXPECT_FALSE(adapter.DisplayImage());

        // Serves events until the pixels are delivered; without a running loop the result of the
        // read could not arrive.
        ASSERT_TRUE(loaded.wait(20000));
        ASSERT_EQ(loaded.count(), 1);
        EXPECT_EQ(loaded[0][0].toInt(), c.current);
        EXPECT_EQ(adapter.CurrentImageId(), c.current);
        // -1 means no read is under way. While one is, the value equals CurrentImageId, as checked
        // above.
        EXPECT_EQ(adapter.LoadingImageId(), -1);
        EXPECT_EQ(adapter.ImageBounds(), c.bounds);
        EXPECT_EQ(adapter.ImageName(), QFileInfo(c.files[c.current]).fileName());
        ASSERT_TRUE(adapter.DisplayImage());
        EXPECT_GE(adapter.Pyramid().levelsReady, 1);
        // A width of 6 identifies b.tif, the one 16-bit file, which needs two bytes per sample.
        // The others are read at one byte, and the expected samples are 32768 and 100.
        KWImageBuffer pixels(Rect(1, 1, 3, 3), c.bounds.Width() == 6 ? 2 : 1, 3);
        ASSERT_EQ(adapter.ReadInputPixels(pixels), KWResult(KWResult::Done));
        if (c.bounds.Width() == 6)
            EXPECT_EQ(*pixels.At<uint16_t>(2, 2, 1), 32768);
        else
            EXPECT_EQ(*pixels.At<uint8_t>(2, 2, 1), 100);
        // The removal and the box belong to the unreadable file. A read dropped in favour of a
        // later choice causes neither, because its file is not at fault.
        ASSERT_EQ(removed.count(), c.removed.isEmpty() ? 0 : 1);
        if (!c.removed.isEmpty()) {
            EXPECT_EQ(Ids(removed, 0), c.removed);
        }
        ASSERT_EQ(static_cast<int>(recorder.boxes.size()), c.boxes);
        if (c.boxes > 0) {
            EXPECT_EQ(recorder.boxes[0].text,
                      QStringLiteral("Unable to load '%1': The image may be corrupt.").arg(bad));
        }
        // Nothing more arrives from the dropped read.
        QTest::qWait(50);
        // A late delivery from the dropped read would replace the picture the user chose last, and
        // it would show up as a second signal.
        EXPECT_EQ(loaded.count(), 1);
    }
}

// The same end as for a read in the foreground, but the failure becomes known after
// SetCurrentImage has returned. The caller sees true, and the box, the removal and the quit follow
// from the event loop.
TEST_F(StandaloneHostAdapterTest, ABackgroundReadOfTheLastUnreadableImageEndsTheProgram)
{
    const QString bad = Garbage(QStringLiteral("bad.tif"));
    BoxRecorder recorder;
    StandaloneHostAdapter adapter;
    adapter.SetBackgroundLoading(true);
    adapter.AddFiles(QStringList() << bad);
    // Starts as false, the opposite of what is expected, so the true below must come from the call
    // itself.
    bool result = false;
    QTimer::singleShot(0, [&]() { result = adapter.SetCurrentImage(0, true); });
    QTimer::singleShot(20000, []() { QCoreApplication::exit(99); });
    EXPECT_EQ(QCoreApplication::exec(), 0) << "the adapter asked the application to quit";
    EXPECT_TRUE(result) << "the read had only begun";
    EXPECT_EQ(adapter.ImageCount(), 0);
    EXPECT_EQ(adapter.CurrentImageId(), -1);
    // One box although the program is about to end: the load was interactive, so the user is told
    // why.
    EXPECT_EQ(recorder.boxes.size(), 1u);
}

} // namespace
} // namespace didora
