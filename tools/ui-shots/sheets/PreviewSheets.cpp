// Around the preview: the view at 300 % beside the navigator and the zoom
// field, the notification panel with the real notices the dialog shows
// (fixed scaling mode, a preferred and a required shape), the strip of
// opened images with five generated pictures, two selected, and the view
// while a picture's file is still being read.

#include "effects/Ripples/RipplesFilter.h"
#include "effects/framework/DidoraFilter.h"
#include "effects/framework/GeneralFilter.h"
#include "effects/framework/parameters/FrameworkCodes.h"
#include "effects/framework/parameters/ParameterMap.h"
#include "effects/testing/FakeHostAdapter.h"
#include "image/core/FourCC.h"
#include "tools/ui-shots/UiSheets.h"
#include "ui/preview/MultipleThumbnailsWidget.h"
#include "ui/preview/NotificationPanel.h"
#include "ui/preview/Preview.h"
#include "ui/preview/PreviewView.h"
#include "ui/preview/ThumbnailWidget.h"
#include "ui/preview/TileRenderer.h"
#include "ui/preview/ZoomLineEdit.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <cmath>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace didora::uishots {
namespace {

/// The notice of `type` the dialog shows for a host without a shape and a
/// setting in the fixed scaling mode.
ApplicabilityNotice RealNotice(NotifyType type)
{
    FakeHostAdapter host;
    host.AddImage(FakeHostAdapter::MakeBuffer(64, 64, 1, 3, 128), PixelFormat(ColorModelRGB, 3, false));
    host.SetCurrentImage(host.ImageIds().first(), false);
    const boost::shared_ptr<Filter> made = MakeDidoraFilter(0);
    const auto* filter = dynamic_cast<const DidoraFilter*>(made.get());
    ParameterMap setting;
    setting.insert(kScalingModeCode, kScalingModeFixed);
    for (const auto& effect : filter->Effects()) {
        for (const ApplicabilityNotice& notice : filter->CheckApplicability(effect.first, &host, setting)) {
            if (notice.type == type)
                return notice;
        }
    }
    throw std::runtime_error("no effect gives a notice of that kind");
}

/// The panel in its container, as the window places it above the preview.
QWidget* NoticeWindow(NotifyType type)
{
    auto* window = new QFrame;
    window->setObjectName(QStringLiteral("Pane"));
    auto* column = new QVBoxLayout(window);
    auto* container = new QWidget;
    container->setObjectName(QStringLiteral("notificationsWidget"));
    auto* grid = new QGridLayout(container);
    grid->setContentsMargins(0, 0, 0, 0);
    auto* panel = new NotificationPanel(container);
    panel->setMaximumWidth(800);
    grid->addWidget(panel, 0, 0);
    column->addWidget(container);
    column->addStretch(1);

    const ApplicabilityNotice notice = RealNotice(type);
    panel->SetMessage(notice.type, notice.message, notice.infoType, notice.infoUrl);
    panel->ShowNotification();
    window->resize(720, 110);
    return window;
}

/// A made-up photograph: a sky of `hue` over a darker ground with a sun.
Image<unsigned char> MakePhoto(int w, int h, int hue)
{
    Image<unsigned char> image(PixelFormat(ColorModelRGB, 3, false), Rect(0, 0, w, h));
    const QColor sky = QColor::fromHsv(hue, 120, 235);
    const QColor ground = QColor::fromHsv((hue + 60) % 360, 170, 120);
    const double sunX = w * 0.7;
    const double sunY = h * 0.3;
    const double sunR = h * 0.12;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const bool below = y > h * 0.62 + std::sin(x * 0.05 + hue) * h * 0.06;
            const double t = double(y) / h;
            QColor c = below ? ground.darker(100 + int(60 * t)) : sky.lighter(100 + int(30 * (1 - t)));
            if (!below && std::hypot(x - sunX, y - sunY) < sunR)
                c = QColor(255, 236, 170);
            unsigned char* p = image.PixelAddress(x, y);
            p[0] = static_cast<unsigned char>(c.red());
            p[1] = static_cast<unsigned char>(c.green());
            p[2] = static_cast<unsigned char>(c.blue());
        }
    }
    return image;
}

/// The host of the view sheets; while `reading` its current image has a
/// name but no pixels yet, as while the program reads a large file.
class SheetHost : public FakeHostAdapter {
public:
    Rect ImageBounds() override { return reading ? Rect() : FakeHostAdapter::ImageBounds(); }
    bool reading = false;
};

/// What the view-and-navigator window needs beyond its widgets: the host
/// with its picture, the filter bridge and the preview scene, released after
/// the widgets (it is the window's last child).
class PreviewWorld : public QObject {
public:
    PreviewWorld() = default;
    ~PreviewWorld() override
    {
        scene.reset();
        DestroyGeneralFilter(bridge);
    }

    SheetHost host;
    IGeneralFilter* bridge = nullptr;
    std::unique_ptr<Preview> scene;
};

} // namespace

DIDORA_UI_SHEET(preview_notice_tip, "preview", "notice-tip")
{
    return NoticeWindow(kNotifyTip);
}

DIDORA_UI_SHEET(preview_notice_warning, "preview", "notice-warning")
{
    return NoticeWindow(kNotifyWarning);
}

DIDORA_UI_SHEET(preview_notice_critical, "preview", "notice-critical")
{
    return NoticeWindow(kNotifyCritical);
}

DIDORA_UI_SHEET(preview_strip, "preview", "strip")
{
    auto* window = new QWidget;
    window->setObjectName(QStringLiteral("Pane"));
    auto* column = new QVBoxLayout(window);
    auto* strip = new MultipleThumbnailsWidget(window, 50, 0.0f, Qt::Horizontal, false, 0.0f, false);
    strip->SetItemStyleSheet(QStringLiteral("QListView {background-color: #f0f0f0;}"));
    strip->setToolTip(
        QStringLiteral("Select the photo to process. Use the %1 and Shift keys to select multiple photos.")
            .arg("Ctrl"));
    strip->setFixedHeight(122);
    column->addWidget(strip);
    window->resize(680, 142);

    struct Photo {
        int w, h, hue;
        const char* name;
    };
    static const Photo photos[] = {
        {1600, 1067, 205, "harbour.jpg"}, {1200, 1600, 30, "tower.tif"}, {2000, 1000, 100, "meadow.jpg"},
        {1500, 1500, 270, "dusk.jpg"},    {1600, 900, 175, "coast.tif"},
    };
    // The window renders each picture to fit the strip's thumbnail size, and
    // again whenever that size changes.
    const auto fitted = [strip](const Photo& photo) {
        Rect fit;
        double scale = 0.0;
        ScaleRectToFit(Rect(0, 0, photo.w, photo.h), 0.9, 0.9, QSize(strip->ItemSize(), strip->ItemSize()), fit, scale);
        return MakePhoto(fit.Width(), fit.Height(), photo.hue);
    };
    int index = 0;
    for (const Photo& photo : photos)
        strip->AddImageItem(index++, fitted(photo), QString::fromLatin1(photo.name), QString());
    QObject::connect(strip, &MultipleThumbnailsWidget::MaximumItemSizeChanged, strip, [strip, fitted] {
        strip->CollectItems();
        for (int file = strip->TakeNextPendingFile(); file >= 0; file = strip->TakeNextPendingFile())
            strip->UpdateThumbnail(file, fitted(photos[file]), true);
    });
    strip->ScrollToItem(1, QItemSelectionModel::ClearAndSelect, false, false, true);
    strip->item(3)->setSelected(true);
    return window;
}

DIDORA_UI_SHEET(preview_view_navigator, "preview", "view-navigator")
{
    auto* window = new QWidget;
    window->setObjectName(QStringLiteral("Pane"));
    auto* row = new QHBoxLayout(window);
    auto* left = new QVBoxLayout;
    row->addLayout(left);

    auto world = std::make_unique<PreviewWorld>();
    const Image<unsigned char> photo = MakePhoto(1200, 800, 205);
    auto pixels = FakeHostAdapter::MakeBuffer(1200, 800, 1, 3, 0);
    for (int y = 0; y < 800; ++y)
        std::memcpy(pixels->SampleAddress(0, y), photo.PixelAddress(0, y), 1200 * 3);
    const int id = world->host.AddImage(pixels, PixelFormat(ColorModelRGB, 3, false), QStringLiteral("harbour.jpg"));
    world->host.SetCurrentImage(id, false);
    world->bridge = CreateGeneralFilter(&world->host, 0);
    if (!world->bridge)
        throw std::runtime_error("no filter bridge");
    GeneralFilter::Instance()->currentParameters.insert(kFilterModeCode, ripples::RipplesFilter::kEffectCode);
    world->scene = std::make_unique<Preview>(nullptr, &world->host);
    Preview* scene = world->scene.get();

    auto* navigator = new ThumbnailWidget(&world->host, 260);
    navigator->setObjectName(QStringLiteral("Thumbnail"));
    navigator->setToolTip(QStringLiteral("Movable box shows how much of your image is visible in the preview window"));
    navigator->setContentsMargins(0, 0, 0, 0);
    left->addWidget(navigator);

    auto* zoomRow = new QHBoxLayout;
    auto* zoomBox = new QComboBox;
    zoomBox->setEditable(true);
    zoomBox->setInsertPolicy(QComboBox::NoInsert);
    for (int i = kZoomLevelCount - 1; i >= 0; --i)
        zoomBox->addItem(FormatZoomPercent(ZoomLevels[i]), ZoomLevels[i]);
    auto* zoomField = new ZoomLineEdit;
    zoomBox->setLineEdit(zoomField);
    zoomBox->setMinimumWidth(110);
    zoomRow->addWidget(zoomBox);
    zoomRow->addStretch(1);
    left->addLayout(zoomRow);
    left->addStretch(1);

    auto* view = new PreviewView(&world->host, scene);
    view->setMinimumSize(560, 420);
    row->addWidget(view, 1);

    QObject::connect(scene, &Preview::CurrentRectangleChanged, navigator, &ThumbnailWidget::setCurrentRectangle);
    QObject::connect(navigator, &ThumbnailWidget::viewRecentered, view, &PreviewView::recenterView);
    QObject::connect(scene, &Preview::CurrentZoomChanged, zoomField, &ZoomLineEdit::newZoomValue);
    // The window renders again after every change of zoom or visible area.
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
    window->resize(880, 460);
    window->show();
    QElapsedTimer clock;
    clock.start();
    // The view fits the image from a timer first, as it does in the window.
    while ((!view->FitMode() || scene->Zoom() <= 0.0 || clock.elapsed() < 50) && clock.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    navigator->NewImage();
    view->setZoomLevel(3.0);
    view->recenterView(0.3, 0.62); // the horizon and a ripple
    *fullResolution = false;
    while (!*fullResolution && clock.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QCoreApplication::processEvents();
    return window;
}

DIDORA_UI_SHEET(preview_loading, "preview", "loading")
{
    // The view and navigator while the picture's file is still being read.
    auto* window = new QWidget;
    window->setObjectName(QStringLiteral("Pane"));
    auto* row = new QHBoxLayout(window);
    auto world = std::make_unique<PreviewWorld>();
    const int id = world->host.AddImage(FakeHostAdapter::MakeBuffer(1200, 800, 1, 3, 128),
                                        PixelFormat(ColorModelRGB, 3, false), QStringLiteral("harbour-at-dusk.jpg"));
    world->host.SetCurrentImage(id, false);
    world->host.reading = true;
    world->bridge = CreateGeneralFilter(&world->host, 0);
    if (!world->bridge)
        throw std::runtime_error("no filter bridge");
    world->scene = std::make_unique<Preview>(nullptr, &world->host);
    Preview* scene = world->scene.get();
    auto* navigator = new ThumbnailWidget(&world->host, 260);
    navigator->setObjectName(QStringLiteral("Thumbnail"));
    auto* left = new QVBoxLayout;
    left->addWidget(navigator);
    left->addStretch(1);
    row->addLayout(left);
    auto* view = new PreviewView(&world->host, scene);
    view->setMinimumSize(560, 420);
    row->addWidget(view, 1);
    world.release()->setParent(window);
    window->resize(880, 460);
    window->show();
    navigator->NewImage();
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 200)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return window;
}

} // namespace didora::uishots
