// The in-preview controls over the rendered effect on the sample photo: the
// preview at 100 % with the control's line, curve, bolt axis or outline and
// its handles, beside the control's own panel (dial and distance slider) where
// it has one.

#include "app/ImageIO.h"
#include "effects/framework/GeneralFilter.h"
#include "effects/framework/parameters/FrameworkCodes.h"
#include "effects/testing/FakeHostAdapter.h"
#include "image/core/FourCC.h"
#include "tools/ui-shots/UiSheets.h"
#include "ui/controls/WindowServices.h"
#include "ui/panels/effects/ExtrudeInPreviewControl.h"
#include "ui/panels/effects/LightningInPreviewControl.h"
#include "ui/panels/effects/MotionTrailInPreviewControl.h"
#include "ui/panels/effects/ShadowInPreviewControl.h"
#include "ui/panels/effects/StarInPreviewControl.h"
#include "ui/preview/Preview.h"
#include "ui/preview/PreviewView.h"
#include "ui/preview/TileRenderer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFrame>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <stdexcept>

namespace didora::uishots {
namespace {

/// The window as the in-preview controls see it: the scene's zoom and the
/// widths of a control pane.
class InPreviewWindowServices : public WindowServices {
public:
    explicit InPreviewWindowServices(QObject* parent) : WindowServices(parent) {}
    double PreviewZoom() const override { return scene ? scene->Zoom() : 0.0; }
    QGraphicsScene* PreviewScene() const override { return scene; }
    int ControlWidth() const override { return 250; }
    int ControlPaneWidth() const override { return 290; }
    int ScrollBarAllowance() const override { return 20; }
    void Push(int key, const QVariant& value) { emit CurrentParametersChanged(key, value); }

    Preview* scene = nullptr;
};

/// The sample photo, with the balloon selected (a soft oval around it, the
/// shape Extrude extrudes and Motion Trail trails) or nothing selected.
class BalloonHost : public FakeHostAdapter {
public:
    void Load(bool selectBalloon)
    {
        ImageIO reader;
        reader.Load(QStringLiteral(DIDORA_SAMPLE_PHOTO));
        const boost::shared_ptr<KWImageBuffer> photo = reader.image;
        if (!photo || photo->bytesPerSample != 1 || photo->channels != 3)
            throw std::runtime_error("the sample photo cannot be read");
        const int w = photo->Width(), h = photo->Height();
        boost::shared_ptr<KWImageBuffer> pixels = MakeBuffer(w, h, 1, 3, 0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < 3; ++c)
                    *pixels->SampleAddress(x, y, c) =
                        *photo->SampleAddress(photo->bounds.left + x, photo->bounds.top + y, c);
        if (selectBalloon)
            SelectBalloon(w, h);
        SetCurrentImage(AddImage(pixels, PixelFormat(ColorModelRGB, 3, false), QStringLiteral("didora-sample.jpg")),
                        false);
    }

    /// The selection at the preview's scale: the balloon's oval sampled at
    /// the centre of each scaled pixel (the fake host would leave the
    /// preview's mask unwritten).
    KWResult ReadThumbnailPixels(SingleChannelImage<unsigned char>& destination, const IntPoint& size) override
    {
        if (!mask || size.x <= 0 || size.y <= 0)
            return KWResult::Failed;
        const Rect d = destination.Bounds();
        const double sx = double(mask->Width()) / size.x, sy = double(mask->Height()) / size.y;
        for (int y = d.top; y < d.bottom; ++y)
            for (int x = d.left; x < d.right; ++x)
                *destination.PixelAddress(x, y) = Coverage((x + 0.5) * sx - 0.5, (y + 0.5) * sy - 0.5);
        return KWResult::Done;
    }

private:
    static constexpr double cx = 220, cy = 214, rx = 100, ry = 122;

    /// The balloon's soft oval: 255 inside, 0 outside, a ramp of about
    /// eight pixels at the edge.
    static uint8_t Coverage(double x, double y)
    {
        const double d = std::hypot((x - cx) / rx, (y - cy) / ry);
        return static_cast<uint8_t>(std::clamp((1.0 - d) * 12.0, 0.0, 1.0) * 255.0);
    }

    void SelectBalloon(int w, int h)
    {
        mask = MakeBuffer(w, h, 1, 1, 0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                *mask->SampleAddress(x, y) = Coverage(x, y);
        hasSelection = true;
        selectionBounds = Rect(int(cx - rx), int(cy - ry), int(cx + rx) + 1, int(cy + ry) + 1);
    }
};

/// The host with the sample photo, the filter bridge and the preview scene,
/// released after the widgets (it is the window's last child).
class InPreviewWorld : public QObject {
public:
    ~InPreviewWorld() override
    {
        scene.reset();
        DestroyGeneralFilter(bridge);
    }
    BalloonHost host;
    IGeneralFilter* bridge = nullptr;
    std::unique_ptr<Preview> scene;
};

/// A window with the preview of `effect` set to `value` (under `key`) on the
/// sample photo and the control made by `make` over it; its panel beside
/// the preview when `withPanel`; the balloon selected when `selectBalloon`.
QWidget* InPreviewSheet(int32_t effect, int32_t key, const QString& value,
                        const std::function<InPreviewParameterControl*(WindowServices*)>& make, bool withPanel,
                        bool selectBalloon = true)
{
    auto* window = new QFrame;
    window->setObjectName(QStringLiteral("Pane"));
    auto* row = new QHBoxLayout(window);

    auto world = std::make_unique<InPreviewWorld>();
    world->host.Load(selectBalloon);
    world->bridge = CreateGeneralFilter(&world->host, 0);
    if (!world->bridge)
        throw std::runtime_error("no filter bridge");
    GeneralFilter::Instance()->currentParameters.insert(kFilterModeCode, effect);
    GeneralFilter::Instance()->currentParameters.insert(key, value);
    world->scene = std::make_unique<Preview>(nullptr, &world->host);
    Preview* scene = world->scene.get();

    auto* services = new InPreviewWindowServices(window);
    services->scene = scene;
    InPreviewParameterControl* control = make(services);
    services->RegisterParameterControl(control, ControlBinding::Replace);
    control->setParent(window);
    if (withPanel) {
        auto* column = new QVBoxLayout;
        control->setMinimumWidth(services->ControlWidth());
        control->setMaximumWidth(services->ControlPaneWidth() - services->ScrollBarAllowance());
        column->addWidget(control);
        column->addStretch(1);
        row->addLayout(column);
    } else {
        control->QWidget::hide();
    }
    auto* view = new PreviewView(&world->host, scene);
    view->setMinimumSize(680, 520);
    row->addWidget(view, 1);
    scene->addItem(control);
    services->Push(key, value);
    emit services->FilterModeChanged(effect);
    view->useInPreviewTool();

    const auto render = [scene] {
        scene->RunFilterStep1();
        scene->RunFilterStep2();
    };
    QObject::connect(view, &PreviewView::geometryChanged, scene, render);
    QObject::connect(scene, &Preview::forcePipelineRerun, scene, render);
    auto fullResolution = std::make_shared<bool>(false);
    QObject::connect(&scene->Renderer(), &TileRenderer::FullResCompleted, scene,
                     [fullResolution] { *fullResolution = true; });

    world.release()->setParent(window); // the last child: released after the widgets
    window->show();
    QElapsedTimer clock;
    clock.start();
    while ((!view->FitMode() || scene->Zoom() <= 0.0 || clock.elapsed() < 50) && clock.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    view->setZoomLevel(1.0);
    *fullResolution = false;
    render();
    while (!*fullResolution && clock.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QCoreApplication::processEvents();
    return window;
}

const QString kAd = QStringLiteral(" 1179869540");

} // namespace

DIDORA_UI_SHEET(inpreview_extrude, "inpreview", "extrude")
{
    return InPreviewSheet(
        FourCC("lmeX"), FourCC("EXip"), "35|9" + kAd,
        [](WindowServices* w) { return new ExtrudeInPreviewControl(w, FourCC("EXip"), FourCC("lmeX")); }, true);
}

DIDORA_UI_SHEET(inpreview_backlight, "inpreview", "backlight")
{
    return InPreviewSheet(
        FourCC("lmbL"), FourCC("BLip"), "250|12" + kAd,
        [](WindowServices* w) { return new ExtrudeInPreviewControl(w, FourCC("BLip"), FourCC("lmbL")); }, true);
}

DIDORA_UI_SHEET(inpreview_lightning, "inpreview", "lightning")
{
    return InPreviewSheet(
        FourCC("lmLi"), FourCC("LIip"), "18" + kAd + "|20" + kAd + "|78" + kAd + "|85" + kAd,
        [](WindowServices* w) { return new LightningInPreviewControl(w, FourCC("LIip")); }, false, false);
}

DIDORA_UI_SHEET(inpreview_motiontrail, "inpreview", "motiontrail")
{
    return InPreviewSheet(
        FourCC("lmmT"), FourCC("MTip"), "150|30" + kAd + "|0.5|0.25",
        [](WindowServices* w) { return new MotionTrailInPreviewControl(w, FourCC("MTip")); }, true);
}

DIDORA_UI_SHEET(inpreview_star, "inpreview", "star")
{
    return InPreviewSheet(
        FourCC("lmsT"), FourCC("STip"), "35|22" + kAd + "|30|12" + kAd,
        [](WindowServices* w) { return new StarInPreviewControl(w, FourCC("STip")); }, true, false);
}

/// The balloon's shadow: eight drop offsets of one size in percent, or the
/// perspective factors.
QString BalloonShadow(bool drop, const QString& x, const QString& y, const QString& factors)
{
    QStringList parts{drop ? QStringLiteral("1") : QStringLiteral("0")};
    for (int i = 0; i < 4; ++i)
        parts << x + kAd << y + kAd;
    return parts.join('|') + "|" + factors;
}

DIDORA_UI_SHEET(inpreview_shadow_perspective, "inpreview", "shadow-perspective")
{
    // Leaning back to the right, its foot on the balloon's foot.
    return InPreviewSheet(
        FourCC("lmsH"), FourCC("SHip"), BalloonShadow(false, "2", "1", "0.75|0.45|0.9|0.5|0|0|0|0"),
        [](WindowServices* w) { return new ShadowInPreviewControl(w, FourCC("SHip")); }, true);
}

DIDORA_UI_SHEET(inpreview_shadow_drop, "inpreview", "shadow-drop")
{
    return InPreviewSheet(
        FourCC("lmsH"), FourCC("SHip"), BalloonShadow(true, "5", "4", "0.0848329|1.86|0.12987|1.86441|0|0|0|0"),
        [](WindowServices* w) { return new ShadowInPreviewControl(w, FourCC("SHip")); }, true);
}

} // namespace didora::uishots
