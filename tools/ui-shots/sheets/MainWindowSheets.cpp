// The effect dialog's main window at 1280 x 800 over three generated photos
// in the standalone host (preview rendered, navigator, strip of the three
// images, preset trees, tool bar, OK/Cancel row), and the preferences dialog
// as the standalone program shows it.

#include "app/StandaloneHostAdapter.h"
#include "app/tests/fixtures/ImageFixtures.h"
#include "effects/framework/GeneralFilter.h"
#include "effects/framework/IHostAdapter.h"
#include "tools/ui-shots/SheetSupport.h"
#include "tools/ui-shots/UiSheets.h"
#include "ui/mainwindow/FilterWindow.h"
#include "ui/mainwindow/PreferencesDialog.h"
#include "ui/preview/Preview.h"
#include "ui/preview/TileRenderer.h"

#include <QColor>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cmath>
#include <memory>
#include <stdexcept>

namespace didora::uishots {
namespace {

/// A made-up landscape of `hue`: sky, a sun and a wavy darker ground.
void Landscape(int x, int y, uint16_t* samples, int w, int h, int hue)
{
    const bool below = y > h * 0.62 + std::sin(x * 0.02 + hue) * h * 0.06;
    const double t = double(y) / h;
    QColor c = below ? QColor::fromHsv((hue + 60) % 360, 170, 120).darker(100 + int(60 * t))
                     : QColor::fromHsv(hue, 120, 235).lighter(100 + int(30 * (1 - t)));
    if (!below && std::hypot(x - w * 0.7, y - h * 0.3) < h * 0.12)
        c = QColor(255, 236, 170);
    samples[0] = uint16_t(c.red());
    samples[1] = uint16_t(c.green());
    samples[2] = uint16_t(c.blue());
}

/// The host, the filter bridge and the photos' folder of a window sheet;
/// released after the window's widgets (it is made the window's last child).
class WindowWorld : public QObject {
public:
    ~WindowWorld() override
    {
        DestroyGeneralFilter(bridge);
        delete host;
    }
    QTemporaryDir folder;
    StandaloneHostAdapter* host = nullptr;
    IGeneralFilter* bridge = nullptr;
};

std::unique_ptr<WindowWorld> MakeWorld(int photos)
{
    UsePrivateUserFolders();
    auto world = std::make_unique<WindowWorld>();
    if (!world->folder.isValid())
        throw std::runtime_error("no temporary folder");
    static const int hues[] = {205, 30, 100};
    QStringList paths;
    for (int i = 0; i < photos; ++i) {
        fixtures::JpegOptions options;
        options.width = 1200;
        options.height = 800;
        const int hue = hues[i % 3];
        const QString path = world->folder.filePath(QStringLiteral("photo-%1.jpg").arg(i + 1));
        if (!fixtures::WriteJpeg(path, options,
                                 [hue](int x, int y, uint16_t* s) { Landscape(x, y, s, 1200, 800, hue); }))
            throw std::runtime_error("cannot write a photo");
        paths << path;
    }
    world->host = new StandaloneHostAdapter;
    world->host->AddFiles(paths);
    world->host->SetCurrentImage(world->host->ImageIds().first(), false);
    world->bridge = CreateGeneralFilter(world->host, 0);
    if (!world->bridge)
        throw std::runtime_error("no filter bridge");
    return world;
}

} // namespace

DIDORA_UI_SHEET(mainwindow_window, "mainwindow", "window")
{
    auto world = MakeWorld(3);
    auto* window = new FilterWindow(nullptr);
    window->PrepareForShow();
    world.release()->setParent(window); // the last child: released after the widgets
    window->resize(1280, 800);
    window->show();
    bool full = false;
    const QMetaObject::Connection done = QObject::connect(
        &window->PreviewScene()->Renderer(), &TileRenderer::FullResCompleted, window, [&full] { full = true; });
    QElapsedTimer clock;
    clock.start();
    while (!full && clock.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QObject::disconnect(done);
    QCoreApplication::processEvents();
    return window;
}

DIDORA_UI_SHEET(mainwindow_preferences, "mainwindow", "preferences")
{
    auto world = MakeWorld(1);
    auto* dialog = new PreferencesDialog(nullptr);
    world.release()->setParent(dialog);
    return dialog;
}

} // namespace didora::uishots
