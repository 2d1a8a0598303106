/*
 * Builds the data behind a sheet of the product window and waits for its preview to be drawn.
 * MakeWorld writes computed photos into a temporary folder, loads them into a host adapter and
 * creates the filter bridge on it. ProductWindowSheet gives such a world to a new window, chooses
 * the effect and tab page, then waits for the full-resolution preview. The waits run the event
 * loop themselves, so a QApplication must exist.
 */
#include "tools/ui-shots/WindowWorld.h"

#include "app/tests/fixtures/ImageFixtures.h"
#include "effects/framework/GeneralFilter.h"
#include "effects/framework/parameters/ParameterMap.h"
#include "image/core/FourCC.h"
#include "tools/ui-shots/SheetSupport.h"
#include "ui/controls/ButtonTabWidget.h"
#include "ui/controls/FilterSwitchControl.h"
#include "ui/mainwindow/DidoraUI.h"
#include "ui/mainwindow/EffectPanel.h"
#include "ui/mainwindow/PaneWidgets.h"
#include "ui/panels/SubFilterUI.h"
#include "ui/preview/Preview.h"
#include "ui/preview/TileRenderer.h"

#include <QColor>
#include <QCoreApplication>
#include <QElapsedTimer>

#include <cmath>
#include <stdexcept>

namespace didora::uishots {

namespace {

/// A made-up landscape of `hue`: sky, a sun and a wavy darker ground.
void Landscape(int x, int y, uint16_t* samples, int w, int h, int hue)
{
    // y grows downwards: at 1200 x 800 the ground starts around row 496, give or take 48, and
    // `hue` shifts the wave.
    const bool below = y > h * 0.62 + std::sin(x * 0.02 + hue) * h * 0.06;
    const double t = double(y) / h;
    // A factor of 100 leaves a colour unchanged, so the ground darkens to 160 at the bottom and
    // the sky brightens to 130 at the top. The modulo keeps the hue below 360.
    QColor c = below ? QColor::fromHsv((hue + 60) % 360, 170, 120).darker(100 + int(60 * t))
                     : QColor::fromHsv(hue, 120, 235).lighter(100 + int(30 * (1 - t)));
    if (!below && std::hypot(x - w * 0.7, y - h * 0.3) < h * 0.12)
        c = QColor(255, 236, 170);
    samples[0] = uint16_t(c.red());
    samples[1] = uint16_t(c.green());
    samples[2] = uint16_t(c.blue());
}

} // namespace

WindowWorld::~WindowWorld()
{
    // The bridge was created on the host, so it goes first.
    DestroyGeneralFilter(bridge);
    delete host;
}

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
        // The hues repeat from the fourth photo on: i = 3 gives 205 again.
        const int hue = hues[i % 3];
        const QString path = world->folder.filePath(QStringLiteral("photo-%1.jpg").arg(i + 1));
        if (!fixtures::WriteJpeg(path, options,
                                 [hue](int x, int y, uint16_t* s) { Landscape(x, y, s, 1200, 800, hue); }))
            throw std::runtime_error("cannot write a photo");
        paths << path;
    }
    world->host = new StandaloneHostAdapter;
    world->host->AddFiles(paths);
    // first() needs a non-empty list, so `photos` must be at least 1.
    world->host->SetCurrentImage(world->host->ImageIds().first(), false);
    world->bridge = CreateGeneralFilter(world->host, 0);
    if (!world->bridge)
        throw std::runtime_error("no filter bridge");
    return world;
}

// Returns at once without a preview scene, and silently after 20 seconds. A completion signalled
// before the call is not noticed.
void WaitForFullPreview(QWidget* window)
{
    auto* filterWindow = qobject_cast<FilterWindow*>(window);
    if (!filterWindow || !filterWindow->PreviewScene())
        return;
    bool full = false;
    const QMetaObject::Connection done = QObject::connect(
        &filterWindow->PreviewScene()->Renderer(), &TileRenderer::FullResCompleted, window, [&full] { full = true; });
    QElapsedTimer clock;
    clock.start();
    while (!full && clock.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // The lambda refers to the local `full`, so the connection must not outlive this call.
    QObject::disconnect(done);
    QCoreApplication::processEvents();
}

// Each new pixmap restarts the quiet clock: with quietMs 300 and a last pixmap at 200 ms, the wait
// ends near 500 ms. Five seconds is the limit.
void WaitForQuietPreview(QWidget* window, int quietMs)
{
    auto* filterWindow = qobject_cast<FilterWindow*>(window);
    if (!filterWindow || !filterWindow->PreviewScene())
        return;
    QElapsedTimer quiet;
    quiet.start();
    const QMetaObject::Connection drawn =
        QObject::connect(&filterWindow->PreviewScene()->Renderer(), &TileRenderer::newPixmapAvailable, window,
                         [&quiet] { quiet.restart(); });
    QElapsedTimer clock;
    clock.start();
    while (quiet.elapsed() < quietMs && clock.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QObject::disconnect(drawn);
    QCoreApplication::processEvents();
}

DidoraUI* ProductWindowSheet(int32_t effect, int page)
{
    // The static initialiser installs the panels once per process, however many sheets call this.
    static const bool installed = [] {
        InstallEffectPanels();
        return true;
    }();
    Q_UNUSED(installed);
    auto world = MakeWorld(1);
    auto* window = new DidoraUI(nullptr);
    window->PrepareForShow();
    // As a child of the window, the world lives until the window is destroyed.
    world.release()->setParent(window);
    window->resize(1280, 800);
    window->show();
    // Chosen as the user chooses it: through the effect chooser.
    if (window->EffectChooser())
        window->EffectChooser()->OnFilterModeChanged(effect);
    // A page past the last tab leaves the current tab as it is.
    if (ControlLayoutWidget* pane = window->PaneOf(effect)) {
        if (pane->Tabs() && page < pane->Tabs()->count())
            pane->Tabs()->setCurrentIndex(page);
    }
    WaitForFullPreview(window);
    return window;
}

} // namespace didora::uishots
