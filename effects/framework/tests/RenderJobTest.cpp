/*
 * Exercises a RenderJob's scaled rectangles and its movement of pixels between a chunk buffer and
 * either buffers stored in the job or a host adapter. The pixel tests fill in a bare job's fields,
 * ask for reads, writes or mask copies, and then check the result code and the samples. Several
 * target buffers start with a recognisable fill value, so that samples the job must leave alone
 * can be told from written ones. Code 0 means success and -1 a refused request, while a failure
 * code from the host comes through unchanged.
 */
#include "effects/framework/RenderJob.h"
#include "effects/framework/tests/EventLoopTestSupport.h"
#include "effects/testing/FakeHostAdapter.h"
#include "effects/testing/RenderTestSupport.h"
#include "image/core/Image.h"

#include <gtest/gtest.h>

#include <cstring>

namespace didora {
namespace {

const PixelFormat kRgba(ColorModelRGB, 3, true);

// The fill goes into every byte, so a wider sample repeats it: in a 16-bit buffer fill 2 gives
// 0x0202 and fill 77 gives 0x4D4D.
boost::shared_ptr<KWImageBuffer> Buffer(const Rect& r, int32_t bytesPerSample, int32_t channels, uint8_t fill)
{
    boost::shared_ptr<KWImageBuffer> b(new KWImageBuffer(r, bytesPerSample, channels));
    std::memset(b->data, fill, static_cast<size_t>(b->rowBytes) * b->Height());
    return b;
}

/// Every sample of `b` over `area` equals the sample of `expected` at the same place.
ImageComparison CompareOver(const KWImageBuffer& b, const KWImageBuffer& expected, const Rect& area)
{
    // Both inputs are cut down to the area first, because CompareImages calls images of different
    // size not comparable. The copies take their format from `b`, so callers pass an `expected`
    // with the same sample size and channel count.
    KWImageBuffer left(area, b.bytesPerSample, b.channels);
    KWImageBuffer right(area, b.bytesPerSample, b.channels);
    left.CopyRectFrom(area, b);
    right.CopyRectFrom(area, expected);
    return CompareImages(left, right);
}

TEST(RenderJob, ScaledRectangles)
{
    RenderJob job;
    job.scale = 0.5;
    job.selectionRect = Rect(10, 10, 31, 31);
    job.filterRect = Rect(0, 0, 101, 51);
    // The selection's far edges, 31 * 0.5 = 15.5, land on 16, so a partly covered pixel stays
    // inside. Likewise 50.5 becomes 51 and 25.5 becomes 26 for the filter rectangle.
    EXPECT_EQ(job.ScaledSelectionRect(), Rect(5, 5, 16, 16));
    EXPECT_EQ(job.ScaledFilterRect(), Rect(0, 0, 51, 26));
    // A scaled selection stored in the job takes precedence over the one computed from
    // selectionRect and scale.
    job.scaledSelectionRect = Rect(1, 2, 3, 4);
    EXPECT_EQ(job.ScaledSelectionRect(), Rect(1, 2, 3, 4));
    EXPECT_EQ(job.FilterRect(), Rect(0, 0, 101, 51));

    // The selection is the second of the three rectangles: (1, 1, 2, 2) at scale 2.0 gives (2, 2,
    // 4, 4).
    const RenderJob built(nullptr, nullptr, boost::shared_ptr<Filter>(), 2.0, false, ParameterMap(), true, false,
                          true, PixelFormat(ColorModelRGB, 3, true, 1, 1), Rect(0, 0, 4, 4), Rect(1, 1, 2, 2),
                          Rect(0, 0, 4, 4), 7, 3, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(built.ScaledSelectionRect(), Rect(2, 2, 4, 4));
    EXPECT_EQ(built.pixelFormat.samplesPerPixel, 4);
    EXPECT_EQ(built.imageState, 7);
    EXPECT_EQ(built.purpose, 3);
    EXPECT_TRUE(built.applyFlag);
    EXPECT_FALSE(built.HasMask());
}

TEST(RenderJob, ReadsStoredSource)
{
    const boost::shared_ptr<KWImageBuffer> source = MakeTestImage(80, 60, 1, kRgba, 3);
    RenderJob job;
    job.pixelFormat = kRgba;
    job.source = source;

    // Frame equal to the source: the rows are copied unchanged.
    const boost::shared_ptr<KWImageBuffer> part = Buffer(Rect(10, 10, 20, 20), 1, 4, 0);
    ASSERT_EQ(job.ReadJobSource(*part, IntPoint(80, 60)).Code(), 0);
    EXPECT_TRUE(CompareOver(*part, *source, part->bounds).Identical());

    // Half the frame: the tent-filtered half-size image over the buffer's rectangle.
    Image<unsigned char> src(kRgba, *source);
    Image<unsigned char> half(kRgba, Rect(0, 0, 40, 30));
    half.Resample(src, src.Bounds(), half.Bounds(), 1);
    // The buffer's bounds pick a 20 x 12 window of the 40 x 30 frame; they are not the size the
    // source is scaled to. That is why the reference above is resampled whole and compared only
    // over this window.
    const boost::shared_ptr<KWImageBuffer> scaled = Buffer(Rect(5, 7, 25, 19), 1, 4, 0);
    ASSERT_EQ(job.ReadJobSource(*scaled, IntPoint(40, 30)).Code(), 0);
    EXPECT_TRUE(CompareOver(*scaled, half.buffer, scaled->bounds).Identical());
}

TEST(RenderJob, StoredSourceViewOnlyWhereAReadWouldCopyUnchanged)
{
    const boost::shared_ptr<KWImageBuffer> source = MakeTestImage(80, 60, 2, kRgba, 5);
    FakeHostAdapter host;
    struct Case {
        const char* name;
        Rect area;
        IntPoint frame;
        int32_t bytesPerSample;
        int32_t channels;
        bool withHost;
        bool expected;
    };
    // The first two rows are accepted. Each later row breaks one condition: area within the frame,
    // area not empty, frame the size of the source, same sample size, same channel count, no host.
    const Case cases[] = {
        {"inside the frame", Rect(10, 20, 30, 25), IntPoint(80, 60), 2, 4, false, true},
        {"the whole frame", Rect(0, 0, 80, 60), IntPoint(80, 60), 2, 4, false, true},
        {"past the frame", Rect(70, 50, 90, 61), IntPoint(80, 60), 2, 4, false, false},
        {"empty area", Rect(5, 5, 5, 9), IntPoint(80, 60), 2, 4, false, false},
        {"scaled frame", Rect(0, 0, 10, 10), IntPoint(40, 30), 2, 4, false, false},
        {"other depth", Rect(0, 0, 10, 10), IntPoint(80, 60), 1, 4, false, false},
        {"other channel count", Rect(0, 0, 10, 10), IntPoint(80, 60), 2, 3, false, false},
        {"through a host", Rect(0, 0, 10, 10), IntPoint(80, 60), 2, 4, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RenderJob job;
        job.pixelFormat = kRgba;
        job.source = source;
        job.host = c.withHost ? &host : nullptr;
        KWImageBuffer view;
        ASSERT_EQ(job.StoredSourceView(c.area, c.frame, c.bytesPerSample, c.channels, view), c.expected);
        if (!c.expected) {
            EXPECT_EQ(view.data, nullptr);
            continue;
        }
        // The view holds exactly what a read would copy, in the source's memory.
        EXPECT_EQ(view.bounds, c.area);
        // The view borrows the source's memory, so the source has to outlive it.
        EXPECT_FALSE(view.owns);
        EXPECT_EQ(view.data, source->SampleAddress(c.area.left, c.area.top));
        const boost::shared_ptr<KWImageBuffer> read = Buffer(c.area, c.bytesPerSample, c.channels, 0);
        ASSERT_EQ(job.ReadJobSource(*read, c.frame).Code(), 0);
        EXPECT_TRUE(CompareImages(view, *read).Identical());
    }
    RenderJob none;
    KWImageBuffer view;
    EXPECT_FALSE(none.StoredSourceView(Rect(0, 0, 1, 1), IntPoint(1, 1), 1, 4, view));
}

TEST(RenderJob, ConvertsSixteenBitSourceForEightBitBuffer)
{
    const boost::shared_ptr<KWImageBuffer> source = Buffer(Rect(0, 0, 3, 1), 2, 1, 0);
    // Full scale of a 16-bit sample is 32768, not 65535. The conversion is (v * 255 + 16384) >>
    // 15, where 16384 is half the divisor and rounds to nearest: 16384 gives 128, and 129 gives
    // 49279 >> 15 = 1.
    const uint16_t values[3] = {32768, 16384, 129};
    std::memcpy(source->data, values, sizeof(values));
    RenderJob job;
    job.pixelFormat = PixelFormat(ColorModelGray, 1, false);
    job.source = source;
    const boost::shared_ptr<KWImageBuffer> out = Buffer(Rect(0, 0, 3, 1), 1, 1, 7);
    ASSERT_EQ(job.ReadJobSource(*out, IntPoint(3, 1)).Code(), 0);
    EXPECT_EQ(out->data[0], 255);
    EXPECT_EQ(out->data[1], 128);
    EXPECT_EQ(out->data[2], (129 * 255 + 16384) >> 15);

    // A buffer over part of the frame and past it: the overlap is converted,
    // the rest keeps what it held.
    const boost::shared_ptr<KWImageBuffer> wideSource = MakeTestImage(40, 30, 2, kRgba, 9);
    RenderJob rgba;
    rgba.pixelFormat = kRgba;
    rgba.source = wideSource;
    // Columns 25 to 39 lie in the frame and 40 to 49 past it, while all the rows are inside, so x
    // alone decides which samples change.
    const Rect part(25, 10, 50, 20);
    const boost::shared_ptr<KWImageBuffer> partial = Buffer(part, 1, 4, 7);
    ASSERT_EQ(rgba.ReadJobSource(*partial, IntPoint(40, 30)).Code(), 0);
    for (int32_t y = part.top; y < part.bottom; ++y)
        for (int32_t x = part.left; x < part.right; ++x)
            for (int32_t c = 0; c < 4; ++c) {
                const uint32_t expected =
                    x < 40 ? (*wideSource->At<uint16_t>(x, y, c) * 255u + 16384u) >> 15 : 7u;
                ASSERT_EQ(*partial->At<uint8_t>(x, y, c), expected) << x << "," << y << "," << c;
            }

    // An 8-bit source is never read as 16 bits, and nothing is written.
    RenderJob eight;
    eight.pixelFormat = job.pixelFormat;
    eight.source = Buffer(Rect(0, 0, 3, 1), 1, 1, 9);
    const boost::shared_ptr<KWImageBuffer> wide = Buffer(Rect(0, 0, 3, 1), 2, 1, 7);
    EXPECT_EQ(eight.ReadJobSource(*wide, IntPoint(3, 1)).Code(), -1);
    EXPECT_EQ(wide->data[0], 7);
}

TEST(RenderJob, MissingBuffersFail)
{
    RenderJob job;
    job.pixelFormat = kRgba;
    const boost::shared_ptr<KWImageBuffer> b = Buffer(Rect(0, 0, 4, 4), 1, 4, 5);
    EXPECT_EQ(job.ReadJobSource(*b, IntPoint(4, 4)).Code(), -1);
    EXPECT_EQ(job.WriteJobDestination(*b).Code(), -1);
    // The scaled mask alone is enough for HasMask, but FetchSelectionMask needs fullMask, which is
    // still unset, so it fails and leaves the buffer's 3s in place.
    job.scaledMask = Buffer(Rect(0, 0, 4, 4), 1, 1, 0);
    EXPECT_TRUE(job.HasMask());
    const boost::shared_ptr<KWImageBuffer> m = Buffer(Rect(0, 0, 4, 4), 1, 1, 3);
    EXPECT_EQ(job.FetchSelectionMask(Rect(0, 0, 4, 4), *m).Code(), -1);
    EXPECT_EQ(m->data[0], 3);

    // A source whose channel count does not match the buffer is refused.
    job.source = Buffer(Rect(0, 0, 4, 4), 1, 3, 1);
    EXPECT_EQ(job.ReadJobSource(*b, IntPoint(4, 4)).Code(), -1);
    // Sample sizes other than 1 and 2 bytes are refused.
    job.source = Buffer(Rect(0, 0, 4, 4), 4, 4, 1);
    // The buffer matches the source in sample size and channels, so only the 4-byte samples
    // themselves can cause the refusal.
    const boost::shared_ptr<KWImageBuffer> f = Buffer(Rect(0, 0, 4, 4), 4, 4, 0);
    EXPECT_EQ(job.ReadJobSource(*f, IntPoint(4, 4)).Code(), -1);
}

TEST(RenderJob, WritesOnlyTheOverlap)
{
    RenderJob job;
    job.destination = Buffer(Rect(0, 0, 10, 10), 1, 4, 0);
    // The chunk covers 6 to 13 both ways and the destination 0 to 9, so only (6, 6, 10, 10) may
    // change. The probes below sit on the first and last pixel of that overlap, just left of it
    // and just above it.
    const boost::shared_ptr<KWImageBuffer> chunk = Buffer(Rect(6, 6, 14, 14), 1, 4, 200);
    ASSERT_EQ(job.WriteJobDestination(*chunk).Code(), 0);
    EXPECT_EQ(*job.destination->SampleAddress(6, 6), 200);
    EXPECT_EQ(*job.destination->SampleAddress(9, 9, 3), 200);
    EXPECT_EQ(*job.destination->SampleAddress(5, 9), 0);
    EXPECT_EQ(*job.destination->SampleAddress(9, 5), 0);

    // A chunk that misses the destination completely is a success with nothing to do, not an
    // error.
    const boost::shared_ptr<KWImageBuffer> outside = Buffer(Rect(20, 20, 30, 30), 1, 4, 99);
    EXPECT_EQ(job.WriteJobDestination(*outside).Code(), 0);
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 10; ++x)
            ASSERT_EQ(*job.destination->SampleAddress(x, y), 0);

    // This chunk lies inside the destination, so its sample size is the reason for the refusal: a
    // write does not convert 16 bits to 8 as a read does.
    const boost::shared_ptr<KWImageBuffer> wrongDepth = Buffer(Rect(0, 0, 2, 2), 2, 4, 1);
    EXPECT_EQ(job.WriteJobDestination(*wrongDepth).Code(), -1);
}

// Only a destination whose every pixel was written counts as rendered.
TEST(RenderJob, TellsWhetherEveryDestinationPixelWasWritten)
{
    RenderJob job;
    EXPECT_FALSE(job.DestinationFullyWritten()); // no destination
    job.destination = Buffer(Rect(0, 0, 10, 10), 1, 4, 0);
    EXPECT_FALSE(job.DestinationFullyWritten());
    ASSERT_EQ(job.WriteJobDestination(*Buffer(Rect(-5, -5, 10, 4), 1, 4, 1)).Code(), 0);
    ASSERT_EQ(job.WriteJobDestination(*Buffer(Rect(0, 4, 6, 10), 1, 4, 1)).Code(), 0);
    // This chunk has 100 pixels, as many as the destination, but none inside it, so only the
    // clipped part of a write may count towards completeness.
    ASSERT_EQ(job.WriteJobDestination(*Buffer(Rect(20, 20, 30, 30), 1, 4, 1)).Code(), 0);
    EXPECT_FALSE(job.DestinationFullyWritten()); // (6, 4, 10, 10) is missing
    // Covers the missing block, but also repeats pixels written earlier and reaches past the
    // edges; neither may spoil the answer.
    ASSERT_EQ(job.WriteJobDestination(*Buffer(Rect(5, 3, 12, 12), 1, 4, 1)).Code(), 0);
    EXPECT_TRUE(job.DestinationFullyWritten());
}

TEST(RenderJob, FetchesStoredMask)
{
    RenderJob job;
    job.fullMask = MakeEllipseMask(Rect(0, 0, 20, 10), 2, 3.0);
    job.scaledMask = job.fullMask;
    // The buffer starts at -5 and is larger than the asked area, so samples have to be placed by
    // coordinates, not from the buffer's first byte.
    const boost::shared_ptr<KWImageBuffer> m = Buffer(Rect(-5, 0, 15, 10), 2, 1, 0);
    ASSERT_EQ(job.FetchSelectionMask(Rect(0, 0, 10, 5), *m).Code(), 0);
    EXPECT_TRUE(CompareOver(*m, *job.fullMask, Rect(0, 0, 10, 5)).Identical());
    EXPECT_EQ(*m->At<uint16_t>(10, 5), 0); // outside the asked area: untouched

    // A stored mask smaller than the asked area: the rest is not selected,
    // whatever the buffer held (the drivers' new mask images hold anything).
    job.fullMask = Buffer(Rect(2, 2, 8, 6), 2, 1, 2); // every sample 0x0202
    job.scaledMask = job.fullMask;
    for (const bool scaled : {false, true}) {
        SCOPED_TRACE(scaled ? "scaled" : "full");
        const boost::shared_ptr<KWImageBuffer> stray = Buffer(Rect(0, 0, 12, 10), 2, 1, 77);
        const Rect area(0, 0, 10, 8);
        ASSERT_EQ((scaled ? job.CopyScaledMask(area, *stray) : job.FetchSelectionMask(area, *stray)).Code(), 0);
        for (int32_t y = 0; y < 10; ++y)
            for (int32_t x = 0; x < 12; ++x) {
                // Outside the asked area the buffer keeps its 0x4D4D; where the area meets the
                // stored mask it gets 0x0202; the rest of the area is cleared. At (9, 7), inside
                // the area but off the mask, 0 is expected.
                const uint16_t expected =
                    !area.ContainsPoint(x, y) ? 0x4D4D : (Rect(2, 2, 8, 6).ContainsPoint(x, y) ? 0x0202 : 0);
                EXPECT_EQ(*stray->At<uint16_t>(x, y), expected) << x << ", " << y;
            }
    }

    // The stored mask has 16-bit samples, and unlike a source read this fetch does not convert
    // them to 8 bits.
    const boost::shared_ptr<KWImageBuffer> eight = Buffer(Rect(0, 0, 20, 10), 1, 1, 0);
    EXPECT_EQ(job.FetchSelectionMask(Rect(0, 0, 20, 10), *eight).Code(), -1);
}

TEST(RenderJob, GoesThroughTheHost)
{
    testing::EnsureCoreApplication();
    FakeHostAdapter host;
    const boost::shared_ptr<KWImageBuffer> image = MakeTestImage(16, 12, 2, kRgba, 5);
    host.SetCurrentImage(host.AddImage(image, kRgba), false);
    RenderJob job;
    job.host = &host;
    job.pixelFormat = kRgba;
    EXPECT_FALSE(job.HasMask());
    // HasMask must not remember its earlier answer: the same job says yes as soon as the host has
    // a mask.
    host.mask = MakeEllipseMask(Rect(0, 0, 16, 12), 2);
    EXPECT_TRUE(job.HasMask());

    const boost::shared_ptr<KWImageBuffer> in = Buffer(Rect(0, 0, 16, 12), 2, 4, 0);
    ASSERT_EQ(job.ReadJobSource(*in, IntPoint(16, 12)).Code(), 0);
    EXPECT_TRUE(CompareImages(*in, *image).Identical());
    ASSERT_EQ(job.WriteJobDestination(*in).Code(), 0);
    EXPECT_EQ(host.writeCount, 1);
    // The host's code has to reach the caller as it is, because CombineResults ranks -108 above
    // the general -1.
    host.writeResult = KWResult::OutOfMemory;
    EXPECT_EQ(job.WriteJobDestination(*in).Code(), -108);
}

} // namespace
} // namespace didora
