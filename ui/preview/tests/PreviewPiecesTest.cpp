// The small pieces the passes stand on: the error texts, the read guard, the
// 8-bit mask copy and the zoom limits of the scene.

#include "effects/framework/core/RenderException.h"
#include "ui/preview/CopyMaskBuffer.h"
#include "ui/preview/HostReadGuard.h"
#include "ui/preview/PreviewErrorException.h"
#include "ui/preview/tests/PreviewTestSupport.h"

#include <QSignalSpy>

#include <cmath>
#include <cstring>

namespace didora {
namespace {

// The text is chosen by the result code alone: -1 and -108 each have a sentence, while 0, 1 and -2
// give an empty text. The copy is compared too, because an exception object may be copied while it
// is thrown and caught.
TEST(PreviewErrorExceptionTest, TextsFollowTheCode)
{
    struct Case {
        int code;
        const char* message;
    };
    const Case cases[] = {
        {-1, "A general error occurred during previewing.  Restarting the application may fix the problem."},
        {-108, "The filter ran out of available memory while rendering the preview image."},
        {0, ""},
        {1, ""},
        {-2, ""},
    };
    for (const Case& c : cases) {
        const PreviewErrorException e{KWResult(c.code)};
        EXPECT_EQ(e.message, QString::fromLatin1(c.message)) << c.code;
        const PreviewErrorException copy = e;
        EXPECT_EQ(copy.message, e.message);
    }
}

// Each row throws a different type and CurrentPreviewFailure turns whichever is in flight into one
// code. A cancelled read and a preview error without text both end as 0, and even a thrown int,
// which has no exception base class, becomes -1.
TEST(PreviewErrorExceptionTest, FailuresOfSetUpCodeBecomeTheUsersMessage)
{
    struct Case {
        const char* what;
        std::function<void()> raise;
        int expected;
    };
    const Case cases[] = {
        {"preview error", [] { throw PreviewErrorException(KWResult::OutOfMemory); }, -108},
        {"empty preview error", [] { throw PreviewErrorException(KWResult::Cancelled); }, 0},
        {"out of memory", [] { throw std::bad_alloc(); }, -108},
        {"cancelled read", [] { throw RenderAbortException(); }, 0},
        {"failed read", [] { throw RenderException(); }, -1},
        {"anything else", [] { throw 42; }, -1},
    };
    for (const Case& c : cases) {
        try {
            c.raise();
            // Reached only when raise() came back without throwing.
            FAIL() << c.what;
        } catch (...) {
            // CurrentPreviewFailure takes no argument, so it has to be called inside the handler,
            // while the exception is still the one being handled.
            EXPECT_EQ(CurrentPreviewFailure().Code(), c.expected) << c.what;
        }
    }
}

// Each guard raises the depth by one for as long as it lives, so nested guards add up and the
// depth is back at 0 only when the outermost is gone.
TEST(HostReadGuardTest, NestsAndIsLoweredWhenAnExceptionLeaves)
{
    EXPECT_EQ(HostReadDepth(), 0);
    try {
        HostReadGuard outer;
        EXPECT_EQ(HostReadDepth(), 1);
        {
            HostReadGuard inner;
            EXPECT_EQ(HostReadDepth(), 2);
        }
        EXPECT_EQ(HostReadDepth(), 1);
        // The outer guard is still alive here. Stack unwinding runs its destructor before the
        // handler is entered, which is what brings the depth back to 0.
        throw RenderException();
    } catch (const RenderException&) {
    }
    EXPECT_EQ(HostReadDepth(), 0);
}

// The source covers columns 2 to 6 and rows 1 to 2, the target columns 0 to 5 and rows 0 to 2.
// Pixels are matched by coordinate, not by buffer offset, so only columns 2 to 5 of rows 1 and 2
// may change.
TEST(CopyMaskBufferTest, SixteenBitMasksBecomeEightBitOverTheOverlap)
{
    const PixelFormat gray(ColorModelGray, 1, false, 1, 1);
    boost::shared_ptr<KWImageBuffer> wide(new KWImageBuffer(Rect(2, 1, 7, 3), 2, 1));
    // 64 shows the rounding: 64 * 255 + 16384 = 32704 stays below 32768, so the shift gives 0. For
    // 16384 the sum is 4194304, and shifted by 15 that is 128.
    const uint16_t values[5] = {0, 64, 16384, 32767, 32768};
    const int expected[5] = {0, 0, 128, 255, 255}; // (v * 255 + 16384) >> 15
    for (int y = 1; y < 3; ++y)
        for (int x = 2; x < 7; ++x)
            *wide->At<uint16_t>(x, y) = values[x - 2];
    KWImageBuffer narrow(Rect(0, 0, 6, 3), 1, 1);
    // 7 is none of the expected results, so a byte that was not written can be told from a
    // converted one.
    std::memset(narrow.data, 7, static_cast<size_t>(narrow.rowBytes) * 3);
    ASSERT_EQ(CopyMaskBuffer(gray, wide, narrow).Code(), 0);
    for (int x = 0; x < 6; ++x) {
        EXPECT_EQ(*narrow.At<uint8_t>(x, 0), 7) << "row 0 lies outside the source";
        EXPECT_EQ(*narrow.At<uint8_t>(x, 2), x < 2 ? 7 : expected[x - 2]) << x;
    }
}

TEST(CopyMaskBufferTest, SameDepthCopiesAndMismatchesAreRefused)
{
    const PixelFormat gray(ColorModelGray, 1, false, 1, 1);
    boost::shared_ptr<KWImageBuffer> eight(new KWImageBuffer(Rect(0, 0, 3, 2), 1, 1));
    for (int i = 0; i < 3; ++i)
        *eight->At<uint8_t>(i, 1) = static_cast<uint8_t>(100 + i);
    // This target starts at (1, 1), so its first pixel must take the source's second column of row
    // 1, which holds 100 + 1 = 101.
    KWImageBuffer copy(Rect(1, 1, 3, 2), 1, 1);
    ASSERT_EQ(CopyMaskBuffer(gray, eight, copy).Code(), 0);
    EXPECT_EQ(*copy.At<uint8_t>(1, 1), 101);
    EXPECT_EQ(*copy.At<uint8_t>(2, 1), 102);

    // A target deeper than the source, a target with another channel count and a null source are
    // each answered with -1.
    KWImageBuffer wideTarget(Rect(0, 0, 3, 2), 2, 1);
    EXPECT_EQ(CopyMaskBuffer(gray, eight, wideTarget).Code(), -1);
    KWImageBuffer twoChannels(Rect(0, 0, 3, 2), 1, 2);
    EXPECT_EQ(CopyMaskBuffer(gray, eight, twoChannels).Code(), -1);
    EXPECT_EQ(CopyMaskBuffer(gray, boost::shared_ptr<KWImageBuffer>(), copy).Code(), -1);
}

class SceneZoomTest : public PreviewTest {};

// A request is held between 3 pixels over the shorter side and 32. For 200 x 400 the lower limit
// is 3 / 200 = 0.015, so 0.001 and 0.01 both end there, and a request that is not a number ends at
// 32.
TEST_F(SceneZoomTest, ZoomIsClampedAndKeepsThreePixelsPerSide)
{
    struct Case {
        int width, height;
        double request;
        double expected;
    };
    const Case cases[] = {
        {200, 100, 100.0, 32.0}, {200, 400, 0.001, 0.015}, // 3 / 200
        {200, 400, 0.01, 0.015}, {200, 100, 0.01, 0.03},   // both sides count: 3 / 100
        {100, 600, 0.01, 0.03}, // the longer side alone would allow 0.01; the shorter needs 3 / 100
        {1, 1, 1.0, 3.0},       // a one-pixel image is drawn 3 pixels wide
        {4000, 3000, 0.5, 0.5},  {300, 200, std::nan(""), 32.0},
    };
    for (const Case& c : cases) {
        AddImage(c.width, c.height, PixelFormat(ColorModelRGB, 3, false), [](int, int) { return Rgba{0, 0, 0, 255}; });
        // The scene is built after AddImage has made the new image current. A new scene for each
        // row also keeps the previous row's zoom from hiding a change.
        Preview scene(nullptr, &host);
        QSignalSpy zoomed(&scene, &Preview::CurrentZoomChanged);
        EXPECT_TRUE(scene.SetZoom(c.request)) << c.width << "x" << c.height << " " << c.request;
        EXPECT_DOUBLE_EQ(scene.Zoom(), c.expected) << c.width << "x" << c.height << " " << c.request;
        ASSERT_EQ(zoomed.count(), 1);
        EXPECT_DOUBLE_EQ(zoomed.at(0).at(0).toDouble(), c.expected);
        // The comparison is made on the clamped value: asking for 0.001 twice gives 0.015 both
        // times, so the second call returns false and emits no signal.
        EXPECT_FALSE(scene.SetZoom(c.request)) << "the same zoom again changes nothing";
        EXPECT_EQ(zoomed.count(), 1);
    }
}

// With an empty rectangle the limit of 3 pixels per side has no side to divide by; 3 / 0 would be
// infinite, so only the fixed limits may apply.
TEST_F(SceneZoomTest, WithoutAnImageTheZoomIsOnlyClamped)
{
    Preview scene(nullptr, &host); // no image: an empty scene rectangle
    EXPECT_TRUE(scene.SetZoom(0.5));
    EXPECT_DOUBLE_EQ(scene.Zoom(), 0.5);
    EXPECT_TRUE(scene.SetZoom(1e9));
    EXPECT_DOUBLE_EQ(scene.Zoom(), 32.0);
    EXPECT_TRUE(std::isfinite(scene.Zoom()));
}

} // namespace
} // namespace didora
