// The adapter's pixel, output, progress and colour traffic with the fake
// plug-in: tile order, caches, 16-to-8-bit reads, "OutData" growth, the
// cancel flag, progress and the colour cache.

#include "AdapterTestSupport.h"

#include <QSignalSpy>

#include <cstring>

namespace didora::testing {
namespace {

/// The fake host's 16-bit picture.
uint16_t Pattern16(int x, int y, int c)
{
    // The modulus keeps each sample within 0 to 32768, the range in which 32768 is full intensity.
    // Pixel (1, 1), channel 1 gives 131 + 71 + 5000 = 5202.
    return static_cast<uint16_t>((x * 131 + y * 71 + c * 5000) % 32769);
}

uint16_t Sample16(const KWImageBuffer& b, int x, int y, int c)
{
    // Copying the two bytes avoids reading a uint16_t through the byte pointer that SampleAddress
    // returns.
    uint16_t v;
    std::memcpy(&v, b.SampleAddress(x, y, c), 2);
    return v;
}

/// The log entries of one selector, in order.
std::vector<std::string> Entries(const std::string& log, const std::string& selector)
{
    std::vector<std::string> out;
    for (const std::string& w : Words(log)) {
        // The colon belongs to the prefix, so selector "3" does not pick up "36:0". Entries logged
        // without a colon, such as the bare "6" of a cancel, are not found here; the tests search
        // the log text for those.
        if (w.rfind(selector + ":", 0) == 0)
            out.push_back(w);
    }
    return out;
}

/// The fake plug-in's document as it dumps it to `path`: `bytes` bytes, or
/// none where the dump failed or came short.
std::vector<uint8_t> OutputDump(FakePlugIn& fake, const std::string& path, size_t bytes)
{
    std::vector<uint8_t> out;
    // The empty vector is the failure value, which is why callers assert the size before they
    // index into the dump.
    if (fake.Ask("output-dump " + path) != "ok")
        return out;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        out.resize(bytes);
        // A short read is cleared rather than returned with a tail of zeros, which could pass for
        // untouched document pixels.
        if (std::fread(out.data(), 1, bytes, f) != bytes)
            out.clear();
        std::fclose(f);
    }
    std::remove(path.c_str());
    return out;
}

std::unique_ptr<KWImageBuffer> Tile(const Rect& r, int channels, uint8_t value)
{
    std::unique_ptr<KWImageBuffer> t(new KWImageBuffer(r, 1, channels));
    // Fills whole rows, any padding at their ends included. Samples are one byte wide, so each one
    // equals `value`.
    std::memset(t->data, value, static_cast<size_t>(t->rowBytes) * r.Height());
    return t;
}

TEST_F(RemoteAdapterTest, TheInputComesOnceInTilesAndServesEveryDepth)
{
    Announce("image 1200 700 2 3");
    KWImageBuffer wide(Rect(0, 0, 1200, 700), 2, 3);
    WhileServing([&] { EXPECT_EQ(adapter->ReadInputPixels(wide).Code(), KWResult::Done); });
    // Tiles are at most 500 by 500 and are cut from the bottom edge up: rows 200 to 700 come
    // first, then the remaining 200 rows at the top, each band from left to right.
    EXPECT_EQ(Entries(Log(), "16"),
              (std::vector<std::string>{"16:0,200,500,700:1", "16:500,200,1000,700:0", "16:1000,200,1200,700:0",
                                        "16:0,0,500,200:0", "16:500,0,1000,200:0", "16:1000,0,1200,200:0"}));
    // The first and last pixels, two points on either side of the corner where four tiles meet (x
    // 500, y 200), and one inside a tile. A tile copied to the wrong offset shows up at these.
    for (const auto& p : {std::make_pair(0, 0), std::make_pair(1199, 699), std::make_pair(499, 200),
                          std::make_pair(500, 199), std::make_pair(731, 412)}) {
        for (int c = 0; c < 3; ++c)
            ASSERT_EQ(Sample16(wide, p.first, p.second, c), Pattern16(p.first, p.second, c)) << p.first << "," << p.second;
    }

    // Every later read comes from the cache: no request.
    ASSERT_EQ(fake->Ask("log-clear"), "ok");
    // Runs outside WhileServing, so the plug-in is not answering; the 8-bit samples have to be
    // derived from the 16-bit layer already held.
    KWImageBuffer narrow(Rect(0, 0, 1200, 700), 1, 3);
    EXPECT_EQ(adapter->ReadInputPixels(narrow).Code(), KWResult::Done);
    for (int y = 0; y < 700; y += 37) {
        for (int x = 0; x < 1200; x += 41) {
            // The expected value scales 0..32768 to 0..255 and rounds: adding 16384 is half of the
            // divisor 32768. For example, 32768 gives 255 and 16384 gives 127.5, rounded up to
            // 128.
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(*narrow.SampleAddress(x, y, c), (Pattern16(x, y, c) * 255 + 16384) >> 15);
        }
    }
    // A read at the image's own size must not resample, so the result has to match the first read
    // byte for byte.
    KWImageBuffer same(Rect(0, 0, 1200, 700), 2, 3);
    EXPECT_EQ(adapter->ReadInputPixelsAtSize(same, IntPoint(1200, 700)).Code(), KWResult::Done);
    EXPECT_EQ(std::memcmp(same.data, wide.data, static_cast<size_t>(wide.rowBytes) * 700), 0);
    KWImageBuffer small(Rect(0, 0, 300, 175), 1, 3);
    EXPECT_EQ(adapter->ReadInputPixelsAtSize(small, IntPoint(300, 175)).Code(), KWResult::Done);
    // The final render reads the held layer in place only where a read
    // would copy it unchanged.
    const boost::shared_ptr<const KWImageBuffer> held = adapter->HeldInputPixels(IntPoint(1200, 700), 2, 3);
    ASSERT_TRUE(held);
    EXPECT_EQ(held->bounds, wide.bounds);
    EXPECT_EQ(std::memcmp(held->data, wide.data, static_cast<size_t>(wide.rowBytes) * 700), 0);
    EXPECT_FALSE(adapter->HeldInputPixels(IntPoint(300, 175), 2, 3)) << "a read at another size resamples";
    EXPECT_FALSE(adapter->HeldInputPixels(IntPoint(1200, 700), 1, 3)) << "an 8-bit read converts";
    EXPECT_FALSE(adapter->HeldInputPixels(IntPoint(1200, 700), 2, 4)) << "other channels";
    // The log was cleared before the narrow read, so an empty log covers all the reads since then,
    // the resized one and the held-layer queries included.
    EXPECT_EQ(fake->Ask("log"), "log ");
}

TEST_F(RemoteAdapterTest, TheDialogIsShownWhileTheLayerIsReadInTheBackground)
{
    // Has to be set before the plug-in asks for the dialog, since that request is what starts the
    // background read here.
    adapter->SetBackgroundLoading(true);
    Announce("image 1200 700 2 3");
    QSignalSpy shown(adapter.get(), &IHostAdapter::showUI);
    QSignalSpy loaded(adapter.get(), &IHostAdapter::imageLoaded);
    // The plug-in asks for the dialog and serves nothing yet: the dialog is
    // shown at once, with no picture.
    Post("show-ui");
    ASSERT_TRUE(PumpUntil([&] { return shown.count() == 1; }));
    EXPECT_TRUE(adapter->InputLoading());
    EXPECT_TRUE(adapter->ImageBounds().IsEmpty());
    EXPECT_TRUE(adapter->FilterBounds().IsEmpty());
    EXPECT_EQ(loaded.count(), 0);

    // Served, the layer arrives in its tiles, each once: the picture is there.
    fake->Tell("serve 500");
    // Tell does not wait for a reply, because this thread must go on pumping events for the
    // adapter to receive the tiles. The reply is collected by ReadServing below.
    ASSERT_TRUE(PumpUntil([&] { return loaded.count() == 1; }));
    EXPECT_EQ(fake->ReadServing().rfind("served ", 0), 0u);
    EXPECT_EQ(loaded.at(0).at(0).toInt(), adapter->CurrentImageId());
    EXPECT_FALSE(adapter->InputLoading());
    EXPECT_EQ(adapter->FilterBounds(), Rect(0, 0, 1200, 700));
    // The same six tiles as a foreground read of this image; a higher count would mean that a tile
    // was asked for twice.
    EXPECT_EQ(Entries(Log(), "16").size(), 6u);
    const auto wide = adapter->InputCache();
    const auto narrow = adapter->Input8Cache();
    ASSERT_TRUE(wide && narrow);
    ASSERT_EQ(narrow->bytesPerSample, 1);
    for (const auto& p : {std::make_pair(0, 0), std::make_pair(1199, 699), std::make_pair(731, 412)}) {
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(Sample16(*wide, p.first, p.second, c), Pattern16(p.first, p.second, c));
    }
    // The 8-bit copy is of those pixels, and the preview's levels are made.
    const PixelFormat rgb(ColorModelRGB, 3, false);
    // The reference copy is made with the image class's own conversion. Rows are compared over
    // 1200 * 3 bytes only, so padding at a row's end plays no part.
    KWImageBuffer eight(wide->bounds, 1, 3);
    Image<unsigned char> converted(rgb, eight);
    Image<unsigned short>(rgb, *wide).ConvertTo8Bit(converted);
    for (int y = 0; y < 700; ++y)
        ASSERT_EQ(std::memcmp(narrow->RowAddress(y), eight.RowAddress(y), 1200 * 3), 0) << y;
    ASSERT_EQ(adapter->Pyramid().levels.size(), size_t(ImagePyramid::LevelCount(wide->bounds)));
    // Compares addresses, not contents: the first level uses the 8-bit cache's memory rather than
    // a copy, so that cache must live as long as the level does.
    EXPECT_EQ(adapter->Pyramid().levels.front()->buffer.data, narrow->data);

    // Whatever needs the pixels now reads the cache: no request.
    ASSERT_EQ(fake->Ask("log-clear"), "ok");
    KWImageBuffer again(Rect(0, 0, 1200, 700), 2, 3);
    WhileServing([&] { EXPECT_EQ(adapter->ReadInputPixels(again).Code(), KWResult::Done); });
    EXPECT_TRUE(Entries(Log(), "16").empty());
}

TEST_F(RemoteAdapterTest, ALayerThatFailsInTheBackgroundIsNotCachedAndTellsThePlugIn)
{
    adapter->SetBackgroundLoading(true);
    Announce("image 600 600 1 3");
    // The failing answer is set up before the dialog request, so that the very first tile meets
    // it.
    ASSERT_EQ(fake->Ask("input-answer -1"), "ok");
    QSignalSpy loaded(adapter.get(), &IHostAdapter::imageLoaded);
    Post("show-ui");
    ASSERT_EQ(fake->Ask("log-clear"), "ok");
    WhileServing(
        [&] {
            // InputLoading also turns false when the read fails; waiting for imageLoaded instead
            // would never end, as that signal is not sent for a failed layer.
            EXPECT_TRUE(PumpUntil([&] { return !adapter->InputLoading(); }));
            // The cancel reaches the plug-in on the next turn of the event loop.
            PumpUntil([] { return false; }, 100);
        },
        800);
    EXPECT_EQ(loaded.count(), 0);
    EXPECT_FALSE(adapter->InputCache());
    const std::string log = Log();
    // A 600 by 600 image takes four tiles (500 + 100 each way), so a single entry shows that the
    // read stopped at the first failure.
    EXPECT_EQ(Entries(log, "16").size(), 1u) << "no tile after a failed one: " << log;
    // The spaces added at both ends let " 6 " match the entry as a whole word even where it is the
    // first or last in the log.
    EXPECT_NE((" " + log + " ").find(" 6 "), std::string::npos) << "msgCancel: " << log;
}

TEST_F(RemoteAdapterTest, AnAdapterThatGoesWhileItsLayerIsReadDoesNotWaitForTheAnswer)
{
    // The plug-in stopped answering (its run ended) while a tile was asked
    // for: the server's end does not wait for the answer.
    adapter->SetBackgroundLoading(true);
    Announce("image 600 600 1 3");
    Post("show-ui");
    // Makes sure that the read is still in progress, so that the reset below destroys the adapter
    // with a tile request outstanding.
    ASSERT_TRUE(adapter->InputLoading());
    adapter.reset();
}

TEST_F(RemoteAdapterTest, ThePreviewPyramidGoesWithTheImageItWasBuiltFrom)
{
    Announce("image 640 480 1 3");
    QSignalSpy done(adapter.get(), &IHostAdapter::ImagePyramidDone);
    // Building the pyramid needs the layer's pixels, so the call runs while the fake plug-in
    // serves; completion is then announced by a signal that needs the event loop.
    WhileServing([&] { EXPECT_TRUE(adapter->SetCurrentImage(1, true)); });
    EXPECT_TRUE(PumpUntil([&] { return done.count() == 1; }));
    EXPECT_EQ(adapter->Pyramid().levels.size(), 4u);
    // A quarter of the image's size each way, which the finished pyramid can serve without the
    // plug-in.
    Image<unsigned char> preview(PixelFormat(ColorModelRGB, 3, false), Rect(0, 0, 160, 120));
    EXPECT_EQ(adapter->ReadPyramidPixels(preview, IntPoint(160, 120), true).Code(), KWResult::Done);

    // Another image becomes current: the old levels must not serve its previews.
    Post("add-image 3 2");
    ASSERT_EQ(adapter->CurrentImageId(), 2);
    // The levels and the count of ready levels have to be reset together, or the count would speak
    // for levels that no longer exist.
    EXPECT_TRUE(adapter->Pyramid().levels.empty());
    EXPECT_EQ(adapter->Pyramid().levelsReady, 0);
}

TEST_F(RemoteAdapterTest, AMissingMaskReadsFullySelectedWithoutAsking)
{
    Announce("image 1200 700 2 3");
    KWImageBuffer mask(Rect(0, 0, 1200, 700), 2, 1);
    WhileServing([&] { EXPECT_EQ(adapter->ReadMaskPixels(Rect(0, 0, 1200, 700), mask).Code(), KWResult::Done); });
    EXPECT_TRUE(Entries(Log(), "18").empty()) << "the session says the mask covers all";
    // 32768 is fully selected at 16 bits, as 255 is at 8 bits below. Both corners are checked, so
    // the fill has to reach the last row and column.
    EXPECT_EQ(Sample16(mask, 0, 0, 0), 32768);
    EXPECT_EQ(Sample16(mask, 1199, 699, 0), 32768);
    KWImageBuffer eight(Rect(0, 0, 1200, 700), 1, 1);
    EXPECT_EQ(adapter->ReadMaskPixels(Rect(0, 0, 1200, 700), eight).Code(), KWResult::Done);
    EXPECT_EQ(*eight.SampleAddress(600, 350), 255);
}

TEST_F(RemoteAdapterTest, AShapeMaskComesInTilesOfItsOwnBounds)
{
    // Ask sets up the fake's image and mask; only the posted session and image messages carry them
    // to the adapter, so the setup has to come first.
    ASSERT_EQ(fake->Ask("image 1200 700 1 3"), "ok");
    ASSERT_EQ(fake->Ask("mask 100 50 700 650"), "ok");
    Post("session");
    Post("add-image 3");
    ASSERT_TRUE(PumpUntil([this] { return adapter->HasSelectionMask(); }));
    EXPECT_EQ(adapter->SelectionBounds(), Rect(100, 50, 700, 650));
    KWImageBuffer mask(Rect(100, 50, 700, 650), 1, 1);
    WhileServing([&] { EXPECT_EQ(adapter->ReadMaskPixels(adapter->SelectionBounds(), mask).Code(), KWResult::Done); });
    // The mask's bounds are 600 by 600, hence four tiles. Tiling the whole 1200 by 700 image would
    // have taken six.
    EXPECT_EQ(Entries(Log(), "18").size(), 4u);
    // The centre is halfway between the bounds: (100 + 700) / 2 = 400 and (50 + 650) / 2 = 350.
    EXPECT_EQ(*mask.SampleAddress(400, 350), 255) << "the ellipse's centre";
    EXPECT_EQ(*mask.SampleAddress(100, 50), 0) << "outside the ellipse";
    // A thumbnail of the mask needs no further request.
    SingleChannelImage<unsigned char> thumb(Rect(0, 0, 60, 35));
    EXPECT_EQ(adapter->ReadThumbnailPixels(thumb, IntPoint(60, 35)).Code(), KWResult::Done);
    EXPECT_EQ(Entries(Log(), "18").size(), 4u);
}

TEST_F(RemoteAdapterTest, AShapeMaskThePlugInFoundFullIsNotAskedFor)
{
    // An opaque layer's transparency or a selection of whole pixels: the
    // session says the mask covers all of its bounds.
    ASSERT_EQ(fake->Ask("image 1200 700 2 3"), "ok");
    // Same bounds as the ellipse in the test before, but marked full, so the absence of requests
    // comes from that mark and not from a missing mask.
    ASSERT_EQ(fake->Ask("mask 100 50 700 650 full"), "ok");
    Post("session");
    Post("add-image 3");
    ASSERT_TRUE(PumpUntil([this] { return adapter->HasSelectionMask(); }));
    KWImageBuffer mask(Rect(100, 50, 700, 650), 2, 1);
    WhileServing([&] { EXPECT_EQ(adapter->ReadMaskPixels(adapter->SelectionBounds(), mask).Code(), KWResult::Done); });
    EXPECT_TRUE(Entries(Log(), "18").empty());
    // The right and bottom bounds are exclusive: (699, 649) is the last pixel inside them.
    for (const IntPoint& p : {IntPoint(100, 50), IntPoint(699, 649), IntPoint(400, 350)})
        EXPECT_EQ(Sample16(mask, p.x, p.y, 0), 32768) << p.x << "," << p.y;
}

TEST_F(RemoteAdapterTest, AResizedReadReportsTheResizesResult)
{
    Announce("image 400 300 1 3");
    KWImageBuffer whole(Rect(0, 0, 400, 300), 1, 3);
    // Fills the cache first, so that the failure below can come only from the resize and not from
    // a request to the plug-in.
    WhileServing([&] { EXPECT_EQ(adapter->ReadInputPixels(whole).Code(), KWResult::Done); });
    // Four samples a pixel where the image has three: the resize refuses it.
    KWImageBuffer wrong(Rect(0, 0, 100, 75), 1, 4);
    EXPECT_EQ(adapter->ReadInputPixelsAtSize(wrong, IntPoint(100, 75)).Code(), KWResult::Failed);
    // The refused resize must leave the cached layer usable: the same read with three channels
    // succeeds, again without the plug-in.
    KWImageBuffer right(Rect(0, 0, 100, 75), 1, 3);
    EXPECT_EQ(adapter->ReadInputPixelsAtSize(right, IntPoint(100, 75)).Code(), KWResult::Done);
}

TEST_F(RemoteAdapterTest, AMaskThatNeverCameIsNotCached)
{
    ProxyTimings quick;
    // A short liveness interval lets the adapter notice the dead process quickly instead of
    // holding up the test for the usual wait.
    quick.livenessCheckMilliseconds = 100;
    adapter->setTimings(quick);
    ASSERT_EQ(fake->Ask("image 400 300 1 3"), "ok");
    ASSERT_EQ(fake->Ask("mask 0 0 400 300"), "ok");
    Post("session");
    Post("add-image 3");
    // The mask has to be announced before the process is killed; otherwise the read would have no
    // mask to ask for.
    ASSERT_TRUE(PumpUntil([this] { return adapter->HasSelectionMask(); }));
    // The plug-in's host goes away before the mask is asked for.
    fake->Kill();
    KWImageBuffer mask(Rect(0, 0, 400, 300), 1, 1);
    EXPECT_EQ(adapter->ReadMaskPixels(Rect(0, 0, 400, 300), mask).Code(), KWResult::Failed);
    EXPECT_FALSE(adapter->MaskBuffer()) << "no mask with undefined content is kept";
    fake.reset(new FakePlugIn); // for TearDown
}

TEST_F(RemoteAdapterTest, OutDataGrowsForALargeTileAndKeepsItsName)
{
    Announce("image 1200 1100 1 3");
    const std::string first = adapter->OutDataBuffer().name();
    // The buffer's name holds a number after the channel: 0 here, and 1 once the buffer has been
    // replaced by a larger one.
    EXPECT_EQ(first.rfind("OutData" + channel + "0_", 0), 0u) << first;
    const auto small = Tile(Rect(0, 0, 64, 64), 3, 7);
    const auto large = Tile(Rect(0, 0, 1024, 1024), 3, 9);
    const auto odd = Tile(Rect(3, 5, 8, 9), 3, 11); // 15 bytes a row, sent as 16
    WhileServing([&] {
        EXPECT_EQ(adapter->WriteOutputPixels(*small).Code(), KWResult::Done);
        EXPECT_EQ(adapter->WriteOutputPixels(*large).Code(), KWResult::Done);
        EXPECT_EQ(adapter->WriteOutputPixels(*odd).Code(), KWResult::Done);
    });
    const std::string grown = adapter->OutDataBuffer().name();
    EXPECT_EQ(grown.rfind("OutData" + channel + "1_", 0), 0u) << grown;
    // The flag after the bounds is 1 only for the tile that needed the larger buffer. The small
    // tile after it goes through the same grown buffer with 0, so the buffer is not shrunk or
    // renamed again.
    EXPECT_EQ(Entries(Log(), "20"), (std::vector<std::string>{"20:0,0,64,64:0:" + first, "20:0,0,1024,1024:1:" + grown,
                                                              "20:3,5,8,9:0:" + grown}));
    // Exactly the large tile: 1024 rows of 1024 * 3 bytes, 3145728 in all.
    EXPECT_EQ(adapter->OutDataBuffer().size(), 1024 * 3 * 1024);
    PumpUntil([this] { return !adapter->OutputBusy(); });
    EXPECT_FALSE(adapter->OutputBusy());

    // The plug-in wrote the tiles into its document where they belong.
    const std::vector<uint8_t> out = OutputDump(*fake, ::testing::TempDir() + "/out-" + channel, 1200u * 1100u * 3u);
    ASSERT_EQ(out.size(), 1200u * 1100u * 3u);
    // The last pixel of the large tile, (1023, 1023). The document is 1200 pixels wide, so a wrong
    // row stride would put the value elsewhere.
    EXPECT_EQ(out[(1023u * 1200u + 1023u) * 3u], 9);
    // Pixel (5, 6), third channel, lies inside the odd tile, which was sent last and so replaces
    // the 9 of the large one. It also shows that the padding byte of each 16-byte row is not
    // written as a pixel.
    EXPECT_EQ(out[(6u * 1200u + 5u) * 3u + 2u], 11);
    EXPECT_EQ(out[(1024u * 1200u) * 3u], 0) << "below the large tile";

    // A tile whose rows do not hold its pixels is refused.
    uint8_t bytes[64] = {};
    // Four pixels of three channels need 12 bytes a row, but the buffer declares 4. Reading it as
    // a valid tile would mix up its rows.
    const KWImageBuffer broken(bytes, 4, 1, 3, Rect(0, 0, 4, 4));
    EXPECT_EQ(adapter->WriteOutputPixels(broken).Code(), KWResult::Failed);
}

TEST_F(RemoteAdapterTest, ATileOfMoreThanEightMegabytesGoesInBandsThroughOneBuffer)
{
    // 2100 x 1400 RGB: 6300 bytes a row, 1331 rows to a band of 8 MiB.
    Announce("image 2100 1400 1 3");
    const Rect whole(0, 0, 2100, 1400);
    KWImageBuffer tile(whole, 1, 3);
    // Each row is shifted by 7 from the one above, modulo 256. Two rows are equal only when they
    // lie a multiple of 256 apart, so a band placed a few rows off is detected.
    for (int32_t y = 0; y < whole.bottom; ++y)
        for (int32_t x = 0; x < tile.rowBytes; ++x)
            tile.RowAddress(y)[x] = static_cast<uint8_t>(y * 7 + x);
    WhileServing([&] { EXPECT_EQ(adapter->WriteOutputPixels(tile).Code(), KWResult::Done); });
    PumpUntil([this] { return !adapter->OutputBusy(); });
    const std::string buffer = adapter->OutDataBuffer().name();
    // 8388608 / 6300 is 1331.5, so the first band takes 1331 whole rows and the second the last
    // 69. Both name the same buffer, so the second band must wait until the first has been taken.
    EXPECT_EQ(Entries(Log(), "20"),
              (std::vector<std::string>{"20:0,0,2100,1331:1:" + buffer, "20:0,1331,2100,1400:0:" + buffer}));
    // Sized for the larger band, 8385300 bytes, and not for the whole tile of 8820000.
    EXPECT_EQ(adapter->OutDataBuffer().size(), 1331 * 6300);

    // Every row landed where it belongs, on both sides of the band's edge.
    const std::vector<uint8_t> out = OutputDump(*fake, ::testing::TempDir() + "/bands-" + channel, 2100u * 1400u * 3u);
    ASSERT_EQ(out.size(), 2100u * 1400u * 3u);
    // Counts the misplaced rows, so a failure gives one number instead of up to 1400 messages.
    size_t wrong = 0;
    for (int32_t y = 0; y < whole.bottom; ++y)
        wrong += std::memcmp(out.data() + size_t(y) * 6300u, tile.RowAddress(y), 6300u) != 0;
    EXPECT_EQ(wrong, 0u);

    // A cancel in the host while it takes the first band drops the rest.
    ASSERT_EQ(fake->Ask("ack -128"), "ok");
    WhileServing([&] { EXPECT_EQ(adapter->WriteOutputPixels(tile).Code(), KWResult::Done); });
    EXPECT_TRUE(PumpUntil([this] { return adapter->CancelRequested(); }));
    // Two bands from the first write and one from the second: the band after the cancelling
    // acknowledgement is not sent.
    EXPECT_EQ(Entries(Log(), "20").size(), 3u);
}

TEST_F(RemoteAdapterTest, ANonZeroAcknowledgementCancelsTheRest)
{
    Announce("image 300 300 1 3");
    ASSERT_EQ(fake->Ask("ack -128"), "ok");
    const auto tile = Tile(Rect(0, 0, 100, 100), 3, 1);
    // The write reports Done although its acknowledgement cancels. The cancel becomes visible
    // through CancelRequested once events are processed.
    WhileServing([&] { EXPECT_EQ(adapter->WriteOutputPixels(*tile).Code(), KWResult::Done); }, 500);
    EXPECT_TRUE(PumpUntil([this] { return adapter->CancelRequested(); }));
    EXPECT_TRUE(adapter->IsAborted());
    EXPECT_EQ(adapter->WriteOutputPixels(*tile).Code(), KWResult::Done) << "dropped silently";
    adapter->SetProgress(0.5);
    // The empty body gives the plug-in time to take and log whatever was posted; without it the
    // missing entries below would prove nothing.
    WhileServing([] {}, 300);
    const std::string log = Log();
    EXPECT_EQ(Entries(log, "20").size(), 1u) << log;
    EXPECT_TRUE(Entries(log, "36").empty()) << "nothing is posted once cancelled: " << log;
}

TEST_F(RemoteAdapterTest, ProgressGoesOutInThousandthsAndPollsAsMinusOne)
{
    for (const double f : {0.0, 0.4567, 1.0})
        adapter->SetProgress(f);
    EXPECT_FALSE(adapter->IsAborted());
    WhileServing([] {}, 300);
    // Fractions are cut, not rounded: 0.4567 * 1000 is 456.7 and goes out as 456. The -1 comes
    // from the IsAborted call.
    EXPECT_EQ(Entries(Log(), "36"), (std::vector<std::string>{"36:0", "36:456", "36:1000", "36:-1"}));

    // A cancel in the host answers the next poll; from then on IsAborted is true.
    ASSERT_EQ(fake->Ask("cancel-on-poll 1"), "ok");
    // IsAborted sends its poll and returns what is known so far, so the call that triggers the
    // cancel still says false; the answer has to arrive through the event loop first.
    EXPECT_FALSE(adapter->IsAborted());
    WhileServing([] {}, 300);
    EXPECT_TRUE(PumpUntil([this] { return adapter->IsAborted(); }, 2000));
}

TEST_F(RemoteAdapterTest, EachDistinctColourCrossesTheLinkOnce)
{
    // Without separators both colours would read "12340", so a cache key that merely joined the
    // digits would return one colour's result for the other.
    const int16_t red[4] = {12, 3, 4, 0};
    const int16_t other[4] = {1, 23, 4, 0};
    int16_t out[4] = {};
    WhileServing([&] {
        adapter->ConvertColor(0, red, 2, out);
        adapter->ConvertColor(0, red, 2, out);
        adapter->ConvertColor(0, other, 2, out);
        adapter->ConvertColor(2, other, 2, out);
    });
    // Four calls but two requests: the repeated red comes from the cache, and a conversion from
    // model 2 to model 2 needs no host.
    EXPECT_EQ(Entries(Log(), "31"), (std::vector<std::string>{"31:0>2:12,3,4,0", "31:0>2:1,23,4,0"}));
    EXPECT_EQ(std::vector<int16_t>(out, out + 4), std::vector<int16_t>(other, other + 4)) << "same model: copied";
    adapter->ConvertColor(0, red, 2, out);
    // The fake host answers 255 minus each component, so 12, 3, 4, 0 become 243, 252, 251, 255.
    // This call runs outside WhileServing and is answered from the cache.
    EXPECT_EQ(std::vector<int16_t>(out, out + 4), (std::vector<int16_t>{243, 252, 251, 255}));
    EXPECT_EQ(RemoteHostAdapter::FormatComponentList(red), QStringLiteral("12,3,4,0"));
    int16_t parsed[4] = {9, 9, 9, 9};
    RemoteHostAdapter::ParseComponentList(QStringLiteral("1,2,3"), parsed);
    EXPECT_EQ(parsed[0], 9) << "fewer than four parts change nothing";

    // More than a thousand entries: the next new colour empties the cache.
    WhileServing([&] {
        // The loop runs on the cache's size and not on a fixed number of colours, because the
        // cache already holds entries from the calls above.
        for (int16_t i = 0; RemoteHostAdapter::ColorCacheSize() < 1001; ++i) {
            const int16_t c[4] = {i, 7, 7, 7};
            adapter->ConvertColor(0, c, 4, out);
        }
    });
    // The limit is tested before a new colour is added, so the cache can reach 1001 entries; the
    // next new colour clears it and is then its only entry.
    EXPECT_EQ(RemoteHostAdapter::ColorCacheSize(), 1001);
    const int16_t fresh[4] = {-5, 0, 0, 0};
    WhileServing([&] { adapter->ConvertColor(1, fresh, 4, out); }, 500);
    EXPECT_EQ(RemoteHostAdapter::ColorCacheSize(), 1);
}

TEST_F(RemoteAdapterTest, ImagesChangeModelLocallyOrThroughTheHostAndKeepTheirPixelsOnFailure)
{
    Announce("image 64 64 1 3");
    boost::shared_ptr<Image<unsigned char>> rgb(new Image<unsigned char>(PixelFormat(ColorModelRGB, 3, false), Rect(0, 0, 2, 1)));
    const uint8_t pixels[6] = {10, 200, 30, 5, 6, 7};
    std::memcpy(rgb->buffer.data, pixels, 6);
    // Copies the pointer, not the pixels. A conversion must put a new image into `gray` and leave
    // the one behind `rgb` untouched, as the later steps start from it again.
    auto gray = rgb;
    EXPECT_EQ(adapter->ConvertImageColorSpace(gray, PixelFormat(ColorModelGray, 1, false)).Code(), KWResult::Done);
    EXPECT_EQ(gray->format.colorModel, ColorModelGray);
    // The gray value matches the largest of the three components: 200 for (10, 200, 30) and 7 for
    // (5, 6, 7). No serving is needed, so this conversion is done locally.
    EXPECT_EQ(*gray->buffer.SampleAddress(0, 0), 200);
    EXPECT_EQ(*gray->buffer.SampleAddress(1, 0), 7);
    auto back = gray;
    EXPECT_EQ(adapter->ConvertImageColorSpace(back, PixelFormat(ColorModelRGB, 3, false)).Code(), KWResult::Done);
    // The blue sample was 30 at the start; coming back from gray, each channel holds the gray
    // value 200.
    EXPECT_EQ(*back->buffer.SampleAddress(0, 0, 2), 200);

    auto cmyk = rgb;
    WhileServing([&] {
        EXPECT_EQ(adapter->ConvertImageColorSpace(cmyk, PixelFormat(ColorModelCMYK, 4, false)).Code(), KWResult::Done);
    }, 500);
    EXPECT_NE(cmyk, rgb);
    EXPECT_EQ(cmyk->format.colorModel, ColorModelCMYK);
    EXPECT_EQ(*cmyk->buffer.SampleAddress(0, 0, 0), 245) << "the host's answer";

    // The host's error -12100 has to reach the caller as OutOfMemory and not as a general failure.
    ASSERT_EQ(fake->Ask("input-answer -12100"), "ok");
    auto kept = rgb;
    WhileServing([&] {
        EXPECT_EQ(adapter->ConvertImageColorSpace(kept, PixelFormat(ColorModelLab, 3, false)).Code(), KWResult::OutOfMemory);
    }, 500);
    EXPECT_EQ(kept, rgb) << "a failed conversion keeps the caller's image";
    // Only the CMYK and the Lab conversion went to the host; those between RGB and gray did not.
    EXPECT_EQ(Entries(Log(), "32").size(), 2u);
}

TEST_F(RemoteAdapterTest, PreviewPixelsAreCorrectedInPlaceOrIntoScreenPixels)
{
    Announce("image 64 64 1 3");
    Image<unsigned char> preview(PixelFormat(ColorModelRGB, 3, false), Rect(0, 0, 3, 2));
    // Fills two rows of nine bytes with 0, 10, ... 170. The index goes through rowBytes because a
    // row may be longer than its nine bytes of pixels.
    for (int i = 0; i < 18; ++i)
        preview.buffer.data[(i / 9) * preview.buffer.rowBytes + i % 9] = static_cast<uint8_t>(i * 10);
    std::vector<uint32_t> screen(6, 0);
    WhileServing([&] {
        adapter->ColorCorrectForDisplay(preview, IntPoint(-4, 7), screen.data());
        adapter->ColorCorrectForDisplay(preview, IntPoint(2, 2), nullptr);
    }, 500);
    // The negative left edge is sent as 0 and the size is kept: origin (-4, 7) with 3 by 2 pixels
    // becomes 0,7,3,9. The second origin, (2, 2), passes unchanged as 2,2,5,4.
    EXPECT_EQ(Entries(Log(), "34"), (std::vector<std::string>{"34:0,7,3,9:000", "34:2,2,5,4:001"}));
    const uint8_t* first = reinterpret_cast<const uint8_t*>(screen.data());
    // The first preview pixel is red 0, green 10, blue 20; the screen pixel stores it in reverse
    // order and adds an opaque alpha.
    EXPECT_EQ(std::vector<uint8_t>(first, first + 4), (std::vector<uint8_t>{20, 10, 0, 255})) << "blue, green, red, alpha";
    // Row 1, byte 8 is the last byte filled: index 17, value 170.
    EXPECT_EQ(*preview.buffer.SampleAddress(2, 1, 2), 170) << "in place: the host's pixels come back";
}

TEST_F(RemoteAdapterTest, AFailedInputReadIsNotCachedAndTellsThePlugIn)
{
    Announce("image 600 600 1 3");
    // A plain error and a cancel by the host give different results but need the same clean-up:
    // nothing cached, no further tile, and msgCancel sent.
    for (const int answer : {-1, -128}) {
        SCOPED_TRACE(answer);
        ASSERT_EQ(fake->Ask("input-answer " + std::to_string(answer)), "ok");
        // Cleared in each round, so the counts below belong to one answer only. The second round
        // asks again because the first left no cache.
        ASSERT_EQ(fake->Ask("log-clear"), "ok");
        KWImageBuffer dest(Rect(0, 0, 600, 600), 1, 3);
        WhileServing([&] {
            EXPECT_EQ(adapter->ReadInputPixels(dest).Code(), answer == -128 ? KWResult::Cancelled : KWResult::Failed);
            EXPECT_FALSE(adapter->InputCache());
            // The cancel reaches the plug-in on the next turn of the event loop.
            PumpUntil([] { return false; }, 100);
        }, 800);
        const std::string log = Log();
        EXPECT_EQ(Entries(log, "16").size(), 1u) << "no tile after a failed one: " << log;
        EXPECT_NE((" " + log + " ").find(" 6 "), std::string::npos) << "msgCancel: " << log;
    }
    // Once the host delivers, the image is read afresh.
    ASSERT_EQ(fake->Ask("input-answer 0"), "ok");
    KWImageBuffer dest(Rect(0, 0, 600, 600), 1, 3);
    // Earlier failures must not stick: with answer 0 the same adapter reads the whole image and
    // caches it.
    WhileServing([&] { EXPECT_EQ(adapter->ReadInputPixels(dest).Code(), KWResult::Done); });
    EXPECT_TRUE(adapter->InputCache());
}

} // namespace
} // namespace didora::testing
