// Host record access: 16/32-bit rectangles, plane requests, result mapping,
// the image description and the capability tests.

#include "plugin/tests/PluginTestSupport.h"

#include "image/core/FourCC.h"
#include "plugin/HostRecord.h"

#include <gtest/gtest.h>

using namespace didora;
using namespace didora::plugin;
using namespace didora::plugin::testing;
using namespace didora::testhost;

namespace {

// New-layer output depends on the host knowing this id; without it CanOutputToNewLayer is false at
// any depth tried here.
constexpr const char* kNewLayerId = "13EA872F-9089-Didora 7-4cda-B2A0-C3E62A4EF52B";
// Knowing this second id only takes something away: new-layer output is then refused for 16-bit
// documents.
constexpr const char* kRefuse16Id = "1111a5ef-2c42-4cd0-80fa-c15fbb04551b";

// Twenty wide and ten high; the size check and the plane reads below rely on these bounds.
HostDocument Doc(DocumentColor color = DocumentColor::RGB, int32_t depth = 8, bool alpha = false)
{
    return MakeSyntheticDocument(20, 10, color, depth, alpha);
}

} // namespace

TEST(HostRecord, BigDocumentSizesAndRequestsUseOnlyThe32BitFields)
{
    RecordScope scope(Doc());
    BigDocumentStruct& big = scope.host().BigDocument();
    // The host point holds the vertical size first, so {50000, 100000} is an image 100000 wide and
    // 50000 high.
    big.imageSize32 = HostPoint32{50000, 100000};
    EXPECT_EQ(ImageSize(), IntPoint(100000, 50000));
    EXPECT_EQ(ImageRect(), Rect(0, 0, 100000, 50000));

    // A copy, not a reference, so that a write to the 16-bit rectangle would show. An edge such as
    // 70000 does not fit in 16 bits, where the maximum is 32767.
    const HostRect16 before = scope.record().inRect;
    SetInRect(Rect(70000, 10, 90000, 20));
    EXPECT_EQ(big.inRect32.left, 70000);
    EXPECT_EQ(big.inRect32.top, 10);
    EXPECT_EQ(big.inRect32.right, 90000);
    EXPECT_EQ(big.inRect32.bottom, 20);
    EXPECT_EQ(scope.record().inRect.left, before.left);
    EXPECT_EQ(scope.record().inRect.right, before.right);
    EXPECT_EQ(InRect(), Rect(70000, 10, 90000, 20));
}

TEST(HostRecord, WithoutBigDocumentsRectanglesAreStoredTopLeftBottomRight)
{
    HostOptions options;
    options.bigDocument = false;
    RecordScope scope(Doc(), options);
    // Rect takes left, top, right, bottom while the record stores top, left, bottom, right. Four
    // different values make any mix-up of the edges visible.
    SetInRect(Rect(10, 20, 110, 220));
    const HostRect16& r = scope.record().inRect;
    EXPECT_EQ(r.top, 20);
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.bottom, 220);
    EXPECT_EQ(r.right, 110);
    EXPECT_EQ(ImageSize(), IntPoint(20, 10));
}

TEST(HostRecord, ClearedRequestsAreEmptyWithRatesOfOne)
{
    RecordScope scope(Doc());
    // Rates are 16.16 fixed point, so this is a rate of 3 and the 0x10000 expected after clearing
    // is 1.
    scope.record().inputRate = 3 << 16;
    SetInRect(Rect(1, 1, 5, 5));
    SetOutRect(Rect(1, 1, 5, 5));
    ClearHostRequests();
    EXPECT_TRUE(InRect().IsEmpty());
    EXPECT_TRUE(OutRect().IsEmpty());
    EXPECT_EQ(scope.record().inputRate, 0x10000);
    EXPECT_EQ(scope.record().maskRate, 0x10000);
    const BigDocumentStruct& big = scope.host().BigDocument();
    EXPECT_EQ(big.maskRect32.left, big.maskRect32.right);
    // The empty mask rectangle is collapsed at the left edge of filterRect.
    EXPECT_EQ(big.maskRect32.left, scope.record().filterRect.left);

    // The smallest request is one pixel of plane 0 only, not an empty rectangle.
    RequestMinimalInput();
    EXPECT_EQ(InRect(), Rect(0, 0, 1, 1));
    EXPECT_EQ(scope.record().inLoPlane, 0);
    EXPECT_EQ(scope.record().inHiPlane, 0);
}

TEST(HostRecord, LastInputPlaneOfATransparentLayerIsItsTransparency)
{
    RecordScope scope(Doc(DocumentColor::RGB, 8, true));
    // Three colour planes plus transparency make four, so the last plane has index 3, as the trace
    // below shows with planes=3..3.
    EXPECT_EQ(InputPlaneCount(), 4);
    const PlaneRead read = ReadLastInputPlane(Rect(2, 3, 12, 8));
    ASSERT_EQ(read.result, 0);
    // Asserted rather than expected, because back() on an empty trace is undefined.
    ASSERT_FALSE(scope.host().Trace().empty());
    EXPECT_EQ(scope.host().Trace().back(), "advance in=2,3,12,8 planes=3..3 rate=1");
    // The view shows the transparency samples of the requested rectangle.
    EXPECT_EQ(read.view.channels, 1);
    EXPECT_EQ(read.view.bounds, Rect(2, 3, 12, 8));
    const HostDocument& d = scope.host().Document();
    // The view is addressed in document coordinates, so (5, 4) names the same pixel on both sides;
    // the view's only channel is plane 3 of the document.
    EXPECT_EQ(*read.view.SampleAddress(5, 4), *d.SampleAddress(5, 4, 3));
    // The requests are cleared again.
    EXPECT_TRUE(InRect().IsEmpty());
}

TEST(HostRecord, FailedPlaneReadsAreMapped)
{
    HostOptions options;
    // The keys number the advance calls from 1, so the order of the three reads matters: the first
    // meets -128, the second -12100 and the third -30900.
    options.advanceFailures = {{1, -128}, {2, -12100}, {3, -30900}};
    RecordScope scope(Doc(DocumentColor::RGB, 8, true), options);
    EXPECT_EQ(ReadLastInputPlane(Rect(0, 0, 4, 4)).result, 1);
    EXPECT_EQ(ReadSelectionMask(Rect(0, 0, 4, 4)).result, -108);
    EXPECT_EQ(ReadLastInputPlane(Rect(0, 0, 4, 4)).result, -1);
}

TEST(HostRecord, MapHostResult)
{
    // The mapped results 0, 1, -1 and -108 map to themselves, so a code that passes through twice
    // does not change. An unlisted code such as 2 becomes -1.
    const std::pair<int32_t, int32_t> cases[] = {{0, 0},     {1, 1},         {-1, -1},  {-108, -108},
                                                 {-128, 1},  {-12100, -108}, {-30900, -1}, {2, -1}};
    for (const auto& [code, expected] : cases)
        EXPECT_EQ(MapHostResult(code), expected) << code;
}

TEST(HostRecord, PixelFormatFollowsTheImageMode)
{
    struct Case {
        int16_t mode;
        int16_t layerPlanes;
        int32_t model;
        // The mode alone decides model and channel count, whether the layer plane count is 0 or
        // the full number: CMYK gives 4 channels with 0 or 4 layer planes. Indexed images count as
        // three-channel RGB.
        int32_t channels;
    } cases[] = {{plugInModeGrayScale, 0, ColorModelGray, 1}, {plugInModeGray16, 1, ColorModelGray, 1},
                 {plugInModeCMYKColor, 0, ColorModelCMYK, 4}, {plugInModeCMYK64, 4, ColorModelCMYK, 4},
                 {plugInModeDuotone, 0, 500, 1},            {plugInModeLab48, 3, ColorModelLab, 3},
                 {plugInModeRGBColor, 0, ColorModelRGB, 3}, {plugInModeIndexedColor, 0, ColorModelRGB, 3}};
    for (const Case& c : cases) {
        // A new scope for each case keeps one case's record edits out of the next. Scopes must
        // follow one another, never overlap, since each replaces the module's current record.
        RecordScope scope(Doc());
        scope.record().imageMode = c.mode;
        scope.record().inLayerPlanes = c.layerPlanes;
        scope.record().inNonLayerPlanes = 0;
        const PixelFormat f = HostPixelFormat();
        EXPECT_EQ(f.colorModel, c.model) << c.mode;
        EXPECT_EQ(f.colorChannels, c.channels) << c.mode;
        EXPECT_FALSE(f.hasAlpha);
    }
    RecordScope layer(Doc(DocumentColor::RGB, 16, true));
    EXPECT_TRUE(HostPixelFormat().hasAlpha);
    // Three colours and alpha make four samples, each two bytes at depth 16.
    EXPECT_EQ(HostPixelFormat().samplesPerPixel, 4);
    EXPECT_EQ(HostBytesPerSample(), 2);
}

TEST(HostRecord, FilterCases)
{
    RecordScope scope(Doc());
    // Cases 2, 5 and 7 have a selection, 4 and 6 are layers without one, and 1 and 3 are neither.
    // No case answers true to both questions.
    const struct {
        int16_t filterCase;
        bool selection;
        bool layerWithout;
    } cases[] = {{1, false, false}, {2, true, false}, {3, false, false}, {4, false, true},
                 {5, true, false},  {6, false, true}, {7, true, false}};
    for (const auto& c : cases) {
        // The case changes under a live scope, so both functions must read the record on every
        // call instead of remembering an answer.
        scope.record().filterCase = c.filterCase;
        EXPECT_EQ(HasSelection(), c.selection) << c.filterCase;
        EXPECT_EQ(IsLayerWithoutSelection(), c.layerWithout) << c.filterCase;
    }
}

TEST(HostRecord, DialogIsWantedUnlessThePlayInfoSaysOtherwise)
{
    {
        RecordScope scope(Doc());
        EXPECT_TRUE(ShouldShowDialog()); // no descriptor parameters
    }
    // Only plugInDialogDisplay asks for the dialog; the silent mode suppresses it just as the
    // explicit refusal does.
    const std::pair<int16_t, bool> cases[] = {{plugInDialogDontDisplay, false}, {plugInDialogDisplay, true},
                                              {plugInDialogSilent, false}};
    for (const auto& [play, wanted] : cases) {
        HostOptions options;
        options.playInfo = play;
        RecordScope scope(Doc(), options);
        EXPECT_EQ(ShouldShowDialog(), wanted) << play;
    }
}

TEST(HostRecord, RequiredProcs)
{
    {
        RecordScope scope(Doc());
        EXPECT_TRUE(HostHasRequiredProcs());
    }
    // Each pass switches off a single capability and leaves the rest at their defaults, which
    // proves each one necessary by itself. The list holds pointers to members, so all entries must
    // have the same member type.
    for (auto off : {&HostOptions::handleProcs, &HostOptions::abortProc, &HostOptions::progressProc,
                     &HostOptions::bufferProcs, &HostOptions::displayPixels, &HostOptions::advanceState,
                     &HostOptions::colorServices}) {
        HostOptions options;
        options.*off = false;
        RecordScope scope(Doc(), options);
        EXPECT_FALSE(HostHasRequiredProcs());
    }
}

TEST(HostRecord, NewLayerOutput)
{
    {
        // Both ids known: refused for 16 bits, allowed for 8.
        HostOptions options;
        options.knownStringIds = {kNewLayerId, kRefuse16Id};
        RecordScope scope(Doc(DocumentColor::RGB, 16), options);
        EXPECT_FALSE(CanOutputToNewLayer());
        // Only the depth changes between the two calls, so it has to be read from the record each
        // time.
        scope.record().depth = 8;
        EXPECT_TRUE(CanOutputToNewLayer());
    }
    {
        HostOptions options;
        options.knownStringIds = {kNewLayerId};
        RecordScope scope(Doc(DocumentColor::RGB, 16), options);
        EXPECT_TRUE(CanOutputToNewLayer());
        // The host properties forbid it on every call.
        scope.host().Options().plip = 1;
        EXPECT_FALSE(CanOutputToNewLayer());
        // Reset first, so that the next refusal can come from liss alone.
        scope.host().Options().plip = 0;
        scope.host().Options().liss = 1;
        EXPECT_FALSE(CanOutputToNewLayer());
    }
    {
        // A host that does not know the first id disables it for the module's life.
        RecordScope scope(Doc());
        // This call makes the failed lookup stick: the id becomes known on the next line, yet the
        // answer stays false. Without it the test would not show that the failure is remembered.
        EXPECT_FALSE(CanOutputToNewLayer());
        SetKnownStringIds({kNewLayerId});
        EXPECT_FALSE(CanOutputToNewLayer());
    }
}

TEST(HostRecord, PropertiesHandlesAndColours)
{
    RecordScope scope(Doc());
    SetWatchSuspension(false);
    // The property is the inverse of the argument: suspending the watch stores 0, resuming it
    // stores 1.
    EXPECT_EQ(scope.host().SetProperties().at(uint32_t(FourCC("wtch"))), 1);
    SetWatchSuspension(true);
    EXPECT_EQ(scope.host().SetProperties().at(uint32_t(FourCC("wtch"))), 0);

    HostHandle h = NewHostHandle(10);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(HostHandleSize(h), 10);
    // The caller owns the handle and has to give it back itself.
    DisposeHostHandle(h);

    uint8_t fg[3], bg[3];
    ForegroundColor8(fg);
    BackgroundColor8(bg);
    EXPECT_EQ(fg[0], 0xFF);
    EXPECT_EQ(fg[1], 0x80);
    EXPECT_EQ(fg[2], 0x00);
    EXPECT_EQ(bg[0], 0x10);
    EXPECT_EQ(bg[2], 0x30);
    EXPECT_EQ(HostWindowHandle(), 0x5eed);
}

TEST(HostRecord, MissingPropertyAndPlatformProcsAreNotTouched)
{
    HostOptions options;
    options.propertyProcs = false;
    options.platformData = false;
    RecordScope scope(Doc(), options);
    // Nothing is returned to check; getting past this call without the property procs is the test.
    // The reading side then reports false and a window handle of 0.
    SetWatchSuspension(false);
    EXPECT_FALSE(HostFlagProperty(uint32_t(FourCC("plip"))));
    EXPECT_EQ(HostWindowHandle(), 0);
}
