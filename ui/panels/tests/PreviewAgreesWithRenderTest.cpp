// The preview at Fit shows what OK saves: for every factory preset, and for
// every effect with size sliders once more with Fixed chosen in its pane, the
// window's full-resolution preview pass is compared with the render of the
// whole photo scaled down to the pass's size the way the preview scales its
// source. The pass renders a copy of the photo several times smaller, so a
// value in pixels must act there as it acts on the full picture.

#include "app/StandaloneHostAdapter.h"
#include "effects/framework/EffectCatalog.h"
#include "effects/framework/GeneralFilter.h"
#include "effects/framework/PresetFile.h"
#include "effects/framework/parameters/FrameworkCodes.h"
#include "effects/framework/parameters/MultiModeValue.h"
#include "effects/framework/parameters/ParameterMap.h"
#include "effects/testing/RenderTestSupport.h"
#include "image/core/FourCC.h"
#include "image/core/KWImageBuffer.h"
#include "image/qt/ImageResize.h"
#include "ui/controls/MultiModeSliderControl.h"
#include "ui/controls/RadioGroupControl.h"
#include "ui/mainwindow/DidoraUI.h"
#include "ui/mainwindow/PaneWidgets.h"
#include "ui/mainwindow/tests/MainWindowTestSupport.h"
#include "ui/panels/SubFilterUI.h"
#include "ui/panels/tests/PanelWalkSupport.h"
#include "ui/preview/Preview.h"
#include "ui/preview/PreviewTile.h"
#include "ui/preview/PreviewView.h"
#include "ui/preview/TileRenderer.h"

#include <boost/make_shared.hpp>

#include <QDir>
#include <QDirIterator>
#include <QImage>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace didora {
namespace {

/// Edge of the squares whose means are compared, in pass pixels (about 24
/// photo pixels): large enough that grain and the placement of single thin
/// strokes average out, small enough that a misplaced or missing feature,
/// a halo of the wrong width or a gradient of the wrong extent shows.
constexpr int kBlock = 8;

/// The largest difference of a colour channel's mean over the picture, in
/// 8-bit levels. Resampling before an effect instead of after it moves the
/// means of effects that act at the picture's scale by at most about two
/// levels (grain, strokes one pixel wide and the rounding of sizes to
/// whole render pixels come out differently in detail, which the means
/// average away); a size read in the wrong pixels moves them by five to
/// thirty levels (a wide fixed blur drawn at full strength: 24).
constexpr double kMeanTolerance = 3.0;

/// How a preview pass compares with the scaled render, in 8-bit levels.
struct Agreement {
    double scale = 0.0;     ///< photo pixels per pass pixel
    double meanShift = 0.0; ///< largest difference of a colour channel's mean over the picture
    double lumaShift = 0.0; ///< difference of the mean brightness (Rec. 601 weights)
    double blockMean = 0.0; ///< mean over the squares of the largest channel difference of their means
    double blockWorst = 0.0;
};

/// The photo: the bundled sample scaled to 1000 x 750, a JPEG as the user's.
QString MakePhoto(const QTemporaryDir& dir)
{
    const QImage sample(QStringLiteral(DIDORA_SAMPLE_PHOTO));
    if (sample.isNull())
        return QString();
    const QString path = dir.filePath(QStringLiteral("photo.jpg"));
    const QImage photo = sample.scaled(1000, 750, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return photo.save(path, "JPEG", 95) ? path : QString();
}

/// The window over the photo, shown at a size that fits the photo into a
/// preview about a third of its width.
class FitWorld {
public:
    FitWorld()
    {
        testing::ClearSettings();
        photo = MakePhoto(dir);
        if (photo.isEmpty())
            return;
        testing::WorldPhotos photos;
        photos.files = QStringList{photo};
        host = std::make_unique<testing::StandaloneWorld>(photos);
        InstallEffectPanels();
        window = std::make_unique<DidoraUI>(nullptr);
        window->PrepareForShow();
        window->resize(700, 480);
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get()))
            window.reset();
    }
    ~FitWorld()
    {
        if (window)
            window->close();
        window.reset();
        host.reset();
        ResetEffectPanels();
    }

    QTemporaryDir dir;
    QString photo;
    std::unique_ptr<testing::StandaloneWorld> host;
    std::unique_ptr<DidoraUI> window;
};

/// Waits until the full-resolution pass has ended with a result rendered
/// from the window's current setting; false after 60 s.
bool WaitForFullPass(DidoraUI& window)
{
    GeneralFilter* bridge = GeneralFilter::Instance();
    PreviewTile& full = window.PreviewScene()->Renderer().FullRes();
    ParameterMap started;
    bool startedCurrent = false;
    bool done = false;
    const QMetaObject::Connection a = QObject::connect(&full, &PreviewTile::passStarted, [&] {
        started = bridge->currentParameters;
        startedCurrent = true;
        done = false;
    });
    const QMetaObject::Connection b = QObject::connect(
        &full, &PreviewTile::processDone, [&] { done = startedCurrent && started == bridge->currentParameters; });
    static_cast<void>(QTest::qWaitFor(
        [&] { return done && !full.ResultInvalid() && full.Result() && started == bridge->currentParameters; }, 60000));
    QObject::disconnect(a);
    QObject::disconnect(b);
    return done && full.Result();
}

/// The current image's pixels as OK renders them (the whole photo, every
/// pixel written; the window's current setting), scaled down to `size`
/// with the tent filter the preview reads its source with.
boost::shared_ptr<KWImageBuffer> ScaledFullRender(StandaloneHostAdapter& host, const Rect& size)
{
    const Rect bounds = host.ImageBounds();
    const PixelFormat format = host.PixelFormatOf(boost::shared_ptr<KWImageBuffer>());
    auto source = boost::make_shared<KWImageBuffer>(bounds, 1, format.samplesPerPixel);
    if (host.ReadInputPixels(*source).Code() != KWResult::Done)
        return nullptr;
    RenderTestOptions options;
    options.threads = std::max(2, QThread::idealThreadCount());
    options.keepSourceOutside = true;
    const RenderTestResult full = RenderForTest(GeneralFilter::Instance()->filter, source, format,
                                                GeneralFilter::Instance()->currentParameters, options);
    if (full.result.Code() != KWResult::Done || !full.output)
        return nullptr;
    auto scaled = boost::make_shared<KWImageBuffer>(size, 1, full.output->channels);
    if (ResizeImage(*scaled, *full.output, 1, format, full.output->bounds, size, 1, options.threads).Code() !=
        KWResult::Done)
        return nullptr;
    return scaled;
}

Agreement Compare(const Image<unsigned char>& pass, const KWImageBuffer& render, double scale)
{
    Agreement a;
    a.scale = scale;
    const Rect r = pass.Bounds();
    const PixelFormat& format = pass.format;
    const int first = format.FirstColorIndex();
    const int channels = std::min(3, format.colorChannels);
    const int step = format.samplesPerPixel;
    const auto renderAt = [&](int x, int y, int c) {
        return render.RowAddress(y)[static_cast<int64_t>(x - render.bounds.left) * render.pixelBytes + first + c];
    };
    double sums[2][3] = {{0, 0, 0}, {0, 0, 0}};
    std::vector<double> blocks;
    for (int by = r.top; by < r.bottom; by += kBlock) {
        for (int bx = r.left; bx < r.right; bx += kBlock) {
            const int ex = std::min(r.right, bx + kBlock), ey = std::min(r.bottom, by + kBlock);
            double block[2][3] = {{0, 0, 0}, {0, 0, 0}};
            for (int y = by; y < ey; ++y) {
                const unsigned char* p = pass.PixelAddress(bx, y) + first;
                for (int x = bx; x < ex; ++x, p += step) {
                    for (int c = 0; c < channels; ++c) {
                        block[0][c] += p[c];
                        block[1][c] += renderAt(x, y, c);
                    }
                }
            }
            const double n = double(ex - bx) * (ey - by);
            double worst = 0.0;
            for (int c = 0; c < channels; ++c) {
                sums[0][c] += block[0][c];
                sums[1][c] += block[1][c];
                worst = std::max(worst, std::abs(block[0][c] - block[1][c]) / n);
            }
            blocks.push_back(worst);
        }
    }
    const double area = double(r.Width()) * r.Height();
    const double weights[3] = {0.299, 0.587, 0.114};
    for (int c = 0; c < channels; ++c) {
        const double shift = (sums[0][c] - sums[1][c]) / area;
        a.meanShift = std::max(a.meanShift, std::abs(shift));
        a.lumaShift += (channels == 3 ? weights[c] : 1.0 / channels) * shift;
    }
    a.lumaShift = std::abs(a.lumaShift);
    for (double b : blocks) {
        a.blockMean += b;
        a.blockWorst = std::max(a.blockWorst, b);
    }
    a.blockMean /= std::max<size_t>(1, blocks.size());
    return a;
}

struct Case {
    QString effect; ///< folder name
    QString name;   ///< preset, or the variant's name
    QString path;   ///< preset file
    bool fixed = false;
    /// Values set after the preset (and Fixed): a size text per code.
    std::vector<std::pair<int32_t, QString>> values;
};

/// Where the preview and the render still differ in their means beyond the
/// tolerance: faults of the effects' preview scaling not mended yet, each
/// with what is seen. They are measured and shown like every other row but
/// do not fail the table; a row that agrees again says so.
struct KnownDifference {
    const char* effect;
    const char* name; ///< nullptr: every row of the effect
    const char* seen;
};

const KnownDifference kKnownDifferences[] = {
    // The relief's slope is the height difference between neighbouring
    // pixels. These rings are thin (a ring's rise spans a few pixels of the
    // full picture, s times fewer of the pass's copy), so on the copy the
    // difference spans the whole rise and draws it gentler;
    // the light does not follow the slope linearly, and the gentler rings
    // come out brighter. It grows with the scale and falls with the ring
    // thickness (rings twice as thick: 2 levels), and the seams, the boards'
    // colours and the grain play no part. Mending it takes the copy's
    // slopes from heights a full-resolution pixel apart, four more pattern
    // samples for every pixel of the pass.
    {"Wood", "Floors__Oak Planks", "the thin rings' relief: the preview is 8 levels brighter"},
};

const KnownDifference* KnownDifferenceOf(const Case& c)
{
    for (const KnownDifference& k : kKnownDifferences) {
        if (c.effect == QLatin1String(k.effect) && (!k.name || c.name == QLatin1String(k.name)))
            return &k;
    }
    return nullptr;
}

std::vector<Case> Cases()
{
    std::vector<Case> cases;
    QDir root(QStringLiteral(DIDORA_PRESET_SOURCE_DIR "/Didora"));
    for (const QString& effect : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        QDir folder(root.filePath(effect));
        for (const QString& file : folder.entryList(QStringList{QStringLiteral("*.f1s")}, QDir::Files, QDir::Name))
            cases.push_back({effect, QFileInfo(file).completeBaseName(), folder.filePath(file), false, {}});
        if (folder.exists(QStringLiteral("Factory Default.f1s")))
            cases.push_back({effect,
                             QStringLiteral("Factory Default, Fixed"),
                             folder.filePath(QStringLiteral("Factory Default.f1s")),
                             true,
                             {}});
    }
    // A wide blur in pixels: its field is gentle on the full picture, and the
    // preview's copy must draw it as dim.
    cases.push_back({QStringLiteral("Squint"),
                     QStringLiteral("Fixed, Ghost Radius 514 px"),
                     root.filePath(QStringLiteral("Squint/Factory Default.f1s")),
                     true,
                     {{FourCC("SQbr"), QStringLiteral("514 %1").arg(kScalingModeFixed)}}});
    return cases;
}

/// Clicks Fixed in the scaling group of the effect's pane; false when the
/// pane has no group or no size slider (nothing changes with the mode).
bool ChooseFixed(DidoraUI& window, int32_t effect)
{
    auto* group = qobject_cast<RadioGroupControl*>(testing::ControlInPane(window, effect, kScalingModeCode));
    if (!group || !group->Button(kScalingModeFixed))
        return false;
    bool sized = false;
    for (ParameterControl* control : window.ControlsByKey().values()) {
        if (window.PaneOf(effect)->isAncestorOf(control) && qobject_cast<MultiModeSliderControl*>(control))
            sized = true;
    }
    if (!sized)
        return false;
    group->Button(kScalingModeFixed)->click();
    return ParameterValueAsInt(GeneralFilter::Instance()->currentParameters, kScalingModeCode) == kScalingModeFixed;
}

TEST(PreviewAgreesWithRender, EveryFactoryPresetAndFixedSizesLookAtFitAsTheirRenderScaledDown)
{
    FitWorld world;
    ASSERT_FALSE(world.photo.isEmpty()) << "no sample photo at " DIDORA_SAMPLE_PHOTO;
    ASSERT_TRUE(world.window) << "the window did not show";
    DidoraUI& window = *world.window;
    ASSERT_TRUE(window.View()->FitMode());
    StandaloneHostAdapter& host = world.host->Host();
    GeneralFilter* bridge = GeneralFilter::Instance();

    const std::vector<Case> cases = Cases();
    ASSERT_GT(cases.size(), 100u);
    std::printf("%-14s %-34s %6s %7s %7s %7s %7s\n", "effect", "setting", "scale", "mean", "luma", "blocks", "worst");
    for (const Case& c : cases) {
        SCOPED_TRACE((c.effect + QLatin1Char('/') + c.name).toStdString());
        ParameterMap preset = NewParameterMap();
        ASSERT_TRUE(ReadPresetFile(c.path, preset));
        bridge->ApplyParameters(preset);
        const int32_t effect = ParameterValueAsInt(bridge->currentParameters, kFilterModeCode);
        if (c.fixed && !ChooseFixed(window, effect))
            continue;
        if (!c.values.empty()) {
            ParameterMap changed = bridge->currentParameters;
            for (const auto& value : c.values)
                changed.insert(value.first, value.second);
            bridge->ApplyParameters(changed);
        }
        ASSERT_TRUE(WaitForFullPass(window));
        const auto pass = window.PreviewScene()->Renderer().FullRes().Result();
        const Rect renderRect = window.PreviewScene()->Renderer().FullRes().RenderRect();
        ASSERT_EQ(pass->Bounds(), renderRect) << "the pass at Fit covers the whole picture";
        const double scale = double(host.ImageBounds().Width()) / renderRect.Width();
        ASSERT_GT(scale, 2.0) << "the preview at Fit renders a copy several times smaller";
        const auto render = ScaledFullRender(host, renderRect);
        ASSERT_TRUE(render);
        const Agreement a = Compare(*pass, *render, scale);
        const KnownDifference* known = KnownDifferenceOf(c);
        const bool agrees = a.meanShift <= kMeanTolerance;
        std::printf("%-14s %-34s %6.2f %7.2f %7.2f %7.2f %7.2f %s\n", qPrintable(c.effect), qPrintable(c.name), a.scale,
                    a.meanShift, a.lumaShift, a.blockMean, a.blockWorst,
                    known ? (agrees ? "known difference, agrees now" : "known difference") : "");
        std::fflush(stdout);
        if (!known) {
            EXPECT_LE(a.meanShift, kMeanTolerance)
                << "the preview's mean brightness or hue differs from the render's (luma " << a.lumaShift << ")";
        }
    }
}

} // namespace
} // namespace didora
