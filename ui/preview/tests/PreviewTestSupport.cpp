/*
 * Gives the preview tests a host and a fixture whose reads, colour corrections and message boxes
 * can be counted, failed or held. TestHost adds this behaviour and then passes on to
 * FakeHostAdapter, either on the spot or through functions that the preview runs on its workers.
 * Held work polls atomic flags, so a test can freeze a worker and let it go later. PreviewTest
 * creates the filter bridge in SetUp, and the effect setters write their parameters into it, so
 * they need SetUp to have run. An image is normally added before Show, which fits the view to it.
 */
#include "ui/preview/tests/PreviewTestSupport.h"

#include "app/DisplayColorTransform.h"
#include "effects/framework/EffectCatalog.h"
#include "effects/framework/appcore/Analytics.h"
#include "effects/testing/PassThroughFilter.h"
#include "image/qt/MessageBoxSeam.h"

#include <QThread>

namespace didora {

KWResult TestHost::ReadPyramidPixels(Image<unsigned char>& destination, const IntPoint& size, bool allowPyramid)
{
    ++pyramidReads;
    // With failWiderThan at 50, a read 40 wide goes through and one 120 wide fails; at 0 the
    // failure applies to each width.
    if (readFailure.Code() != KWResult::Done && (failWiderThan <= 0 || size.x > failWiderThan))
        return readFailure;
    return FakeHostAdapter::ReadPyramidPixels(destination, size, allowPyramid);
}

bool TestHost::PyramidReadIsFinal(const IntPoint&)
{
    ++finalChecks;
    return levelMade;
}

DetachedPyramidReads::Read TestHost::Detached(const Read& read)
{
    if (!detachReads)
        return {};
    // The failure code is copied when the read is handed over, so the worker does not touch a
    // plain member that the test may be changing. The host itself is captured by pointer and must
    // outlive the read.
    const KWResult failure = detachedFailure;
    return [this, read, failure](Image<unsigned char>& destination) {
        ++detachedReads;
        while (holdDetached.load())
            QThread::msleep(1);
        const KWResult result = failure.Code() != KWResult::Done ? failure : read(destination);
        ++finishedDetachedReads;
        return result;
    };
}

DetachedPyramidReads::Read TestHost::DetachPyramidRead(const IntPoint& size)
{
    return Detached([this, size](Image<unsigned char>& destination) {
        // The limit is loaded again on each turn, so setting it to 0 frees a waiting read. By now
        // the read already counts as begun.
        while (holdReadsWiderThan.load() > 0 && size.x > holdReadsWiderThan.load())
            QThread::msleep(1);
        // The base class is called directly, so neither pyramidReads, which is not atomic, nor
        // readFailure plays a part on the worker.
        return FakeHostAdapter::ReadPyramidPixels(destination, size, true);
    });
}

DetachedPyramidReads::Read TestHost::DetachInputRead(const IntPoint& size)
{
    return Detached([this, size](Image<unsigned char>& destination) {
        return FakeHostAdapter::ReadInputPixelsAtSize(destination.buffer, size);
    });
}

DetachedPyramidReads::DisplayCorrection TestHost::DetachDisplayCorrection()
{
    if (!detachDisplay)
        return {};
    // Fixed at hand-over: changing realDisplayColour later does not affect a correction already
    // handed out.
    const bool real = realDisplayColour;
    return [this, real](Image<unsigned char>& image, const IntPoint& position, uint32_t* destination) {
        ++workerCorrections;
        while (holdDetached.load() || holdCorrections.load())
            QThread::msleep(1);
        if (real)
            DisplayColorTransform::Apply(image, destination, QByteArray());
        else
            FakeHostAdapter::ColorCorrectForDisplay(image, position, destination);
    };
}

void TestHost::ColorCorrectForDisplay(Image<unsigned char>& image, const IntPoint& position, uint32_t* destination)
{
    ++uiCorrections;
    if (realDisplayColour)
        DisplayColorTransform::Apply(image, destination, QByteArray());
    else
        FakeHostAdapter::ColorCorrectForDisplay(image, position, destination);
}

KWResult TestHost::ReadThumbnailPixels(SingleChannelImage<unsigned char>& destination, const IntPoint& size)
{
    ++maskReads;
    lastMaskSize = size;
    destination.Fill(255);
    return KWResult::Done;
}

void PreviewTest::SetUp()
{
    InstallEffectCatalog({EffectCatalogEntryFor<PassThroughFilter>(), EffectCatalogEntryFor<StagedTestFilter>()});
    bridgeInterface = CreateGeneralFilter(&host, 0);
    ASSERT_NE(bridgeInterface, nullptr);
    bridge = GeneralFilter::Instance();
    MessageBoxSeam::SetAnswerer([this](const MessageBoxRequest& request) {
        boxes << request.text;
        return int(QMessageBox::Ok);
    });
    // Usage counts and contexts are shared beyond the fixture, so what an earlier test left is
    // cleared.
    UiUsageCounts().clear();
    LastContexts().clear();
    HoldSlowStages();
    UsePassThrough();
}

void PreviewTest::TearDown()
{
    // Held work is let go before the harness is destroyed, since a worker stuck in a hold could
    // not finish. The harness goes before the bridge its renders use.
    ReleaseSlowStages();
    host.holdDetached = false;
    harness.reset();
    DestroyGeneralFilter(bridgeInterface);
    MessageBoxSeam::SetAnswerer(MessageBoxSeam::Answerer());
}

int PreviewTest::AddImage(int width, int height, const PixelFormat& format, const std::function<Rgba(int, int)>& pixel,
                          bool makeCurrent)
{
    const int channels = format.colorChannels + (format.hasAlpha ? 1 : 0);
    boost::shared_ptr<KWImageBuffer> buffer = FakeHostAdapter::MakeBuffer(width, height, 1, channels, 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Rgba p = pixel(x, y);
            const int samples[4] = {p.r, p.g, p.b, p.a};
            // Without alpha, channels is 3 and the fourth sample is not written.
            for (int c = 0; c < channels; ++c)
                *buffer->SampleAddress(x, y, c) = static_cast<uint8_t>(samples[c]);
        }
    }
    const int id = host.AddImage(buffer, format);
    if (makeCurrent)
        host.SetCurrentImage(id, true);
    return id;
}

void PreviewTest::UseStaged(int add, int failStage, int failCode, int slowStage, int slowKind)
{
    ParameterMap parameters = NewParameterMap();
    parameters.insert(FourCC("FiMO"), StagedTestFilter::kEffectCode);
    parameters.insert(StagedTestFilter::kAddCode, add);
    parameters.insert(StagedTestFilter::kFailStageCode, failStage);
    parameters.insert(StagedTestFilter::kFailCodeCode, failCode);
    parameters.insert(StagedTestFilter::kSlowStageCode, slowStage);
    parameters.insert(StagedTestFilter::kSlowKindCode, slowKind);
    bridge->currentParameters = parameters;
}

void PreviewTest::UsePassThrough()
{
    ParameterMap parameters = NewParameterMap();
    parameters.insert(FourCC("FiMO"), PassThroughFilter::kEffectCode);
    bridge->currentParameters = parameters;
}

PreviewHarness& PreviewTest::Show(const QSize& viewport, double zoom)
{
    // The new harness is built before the old one is destroyed, and a reference from an earlier
    // Show is invalid from here on.
    harness.reset(new PreviewHarness(&host, viewport));
    harness->autoRender = false; // the test asks for the first render itself
    harness->SetZoom(zoom > 0.0 ? zoom : harness->FitZoom());
    harness->autoRender = true;
    return *harness;
}

Rgba Detail(int x, int y)
{
    return Rgba{(x * 37 + y) % 256, (y * 53) % 256, ((x + y) * 11) % 256, (x * 7 + y * 3) % 256};
}

Rgba PixelAt(const QImage& image, int x, int y)
{
    const QColor c = image.pixelColor(x, y);
    return Rgba{c.red(), c.green(), c.blue(), c.alpha()};
}

} // namespace didora
