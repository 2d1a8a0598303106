#pragma once
// What the preview's tests share: a host over images in memory that can
// fail its reads and correct colours as the program does, a filter bridge
// over the pass-through and staged test effects, message boxes answered
// and recorded, and a scene in a view (PreviewHarness).

#include "effects/framework/DetachedPyramidRead.h"
#include "effects/framework/GeneralFilter.h"
#include "effects/testing/FakeHostAdapter.h"
#include "image/core/FourCC.h"
#include "ui/preview/testing/PreviewHarness.h"
#include "ui/preview/tests/StagedTestFilter.h"

#include <QColor>
#include <QImage>
#include <QStringList>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>

namespace didora {

class TestHost : public FakeHostAdapter, public DetachedPyramidReads {
public:
    /// Reads of the image (pyramid reads) answer this code instead of reading
    /// when it is not 0; with `failWiderThan` > 0 only reads wider than that.
    KWResult readFailure = KWResult::Done;
    int failWiderThan = 0;
    /// Colours go through the program's display transform (sRGB to sRGB)
    /// instead of being passed on unchanged.
    bool realDisplayColour = false;
    int pyramidReads = 0;
    /// Scaled mask reads: how many, and the render size of the last one.
    int maskReads = 0;
    IntPoint lastMaskSize;
    /// The current image's pixels are still being read: it has its name but
    /// no bounds yet.
    bool reading = false;

    /// Pyramid reads are handed to the preview's worker (they read as on the
    /// spot); while `holdDetached` is set they wait before reading.
    /// `detachedReads` counts those that began, `detachedFailure` is what
    /// they answer instead of reading when it is not 0. Tests change no image
    /// while such a read is held.
    bool detachReads = false;
    std::atomic<bool> holdDetached{false};
    std::atomic<int> detachedReads{0};
    KWResult detachedFailure = KWResult::Done;

    Rect ImageBounds() override { return reading ? Rect() : FakeHostAdapter::ImageBounds(); }
    Read DetachPyramidRead(const IntPoint& size) override;
    /// With `detachReads`, whole-image reads are handed over the same way
    /// (they read the image current when they run, as ReadInputPixelsAtSize
    /// on the spot); `finishedDetachedReads` counts those that ended.
    Read DetachInputRead(const IntPoint& size) override;
    std::atomic<int> finishedDetachedReads{0};
    /// With `detachDisplay`, the display correction is handed to the
    /// preview's workers too (it corrects as ColorCorrectForDisplay does;
    /// `holdDetached` holds it as well). `workerCorrections` counts the
    /// corrections made that way, `uiCorrections` those asked of
    /// ColorCorrectForDisplay.
    bool detachDisplay = false;
    std::atomic<int> workerCorrections{0};
    /// Held apart from the rest: handed-over pyramid reads wider than this
    /// (0: none), and corrections handed to the workers.
    std::atomic<int> holdReadsWiderThan{0};
    std::atomic<bool> holdCorrections{false};
    int uiCorrections = 0;
    DisplayCorrection DetachDisplayCorrection() override;

    /// While false, the pyramid level a read would take is still being made
    /// (PyramidReadIsFinal answers false); `finalChecks` counts the questions.
    bool levelMade = true;
    int finalChecks = 0;
    bool PyramidReadIsFinal(const IntPoint& size) override;

    KWResult ReadPyramidPixels(Image<unsigned char>& destination, const IntPoint& size, bool allowPyramid) override;
    void ColorCorrectForDisplay(Image<unsigned char>& image, const IntPoint& position, uint32_t* destination) override;
    /// Every pixel of the destination fully selected.
    KWResult ReadThumbnailPixels(SingleChannelImage<unsigned char>& destination, const IntPoint& size) override;

private:
    /// `read` as a handed-over read: counted, held and failed as above.
    Read Detached(const Read& read);
};

/// One pixel's samples as the tests write them (alpha ignored without one).
struct Rgba {
    int r, g, b, a;
};

/// The tests' image formats: RGB, and RGB with alpha.
const PixelFormat kRgb(ColorModelRGB, 3, false);
const PixelFormat kRgba(ColorModelRGB, 3, true);

/// Fine detail in every sample, alpha included, so that a pixel drawn from
/// the wrong place shows.
Rgba Detail(int x, int y);

class PreviewTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    /// Adds an image of `format` whose pixel (x, y) is `pixel(x, y)` and makes
    /// it current.
    int AddImage(int width, int height, const PixelFormat& format, const std::function<Rgba(int, int)>& pixel,
                 bool makeCurrent = true);
    /// The staged test effect with its setting.
    void UseStaged(int add, int failStage = -1, int failCode = 0, int slowStage = -1, int slowKind = 0);
    void UsePassThrough();
    /// The scene in a view of `viewport`, at `zoom` (fit when 0).
    PreviewHarness& Show(const QSize& viewport, double zoom = 0.0);

    TestHost host;
    IGeneralFilter* bridgeInterface = nullptr;
    GeneralFilter* bridge = nullptr;
    std::unique_ptr<PreviewHarness> harness;
    /// Texts of the message boxes shown, in order.
    QStringList boxes;
};

/// The colour of a viewport pixel.
Rgba PixelAt(const QImage& image, int x, int y);

} // namespace didora
