/*
 * Builds the surroundings that the main window's tests run in and waits for a window's background
 * work. A world fills the effect catalogue if it is empty, gathers photo files, hands them to a
 * new host and only then creates the filter bridge over that host. WaitForStrip reaches the host
 * through the process-wide bridge instance, so a world has to be alive; both waits turn the event
 * loop.
 */
#include "ui/mainwindow/tests/MainWindowTestSupport.h"

#include "app/tests/fixtures/ImageFixtures.h"
#include "effects/catalog/DidoraEffects.h"
#include "effects/framework/EffectCatalog.h"
#include "effects/framework/GeneralFilter.h"
#include "effects/framework/IHostAdapter.h"
#include "ui/mainwindow/EffectPanel.h"
#include "ui/presets/SettingsTreeWidget.h"
#include "ui/preview/MultipleThumbnailsWidget.h"

#include <QSettings>
#include <QTest>

#include <stdexcept>

namespace didora::testing {

StandaloneWorld::StandaloneWorld(int count)
    : StandaloneWorld([count] {
          WorldPhotos photos;
          photos.count = count;
          return photos;
      }())
{
}

StandaloneWorld::StandaloneWorld(const WorldPhotos& photos)
{
    if (InstalledEffectCatalog().empty())
        InstallDidoraEffects();
    paths = photos.files;
    QStringList generated;
    // Given files make the condition false at once. New paths go to a list of their own, since
    // appending to paths would end the loop after one photo.
    for (int i = 0; paths.isEmpty() && i < photos.count; ++i) {
        fixtures::JpegOptions options;
        options.width = photos.width;
        options.height = photos.height;
        const QString path = folder.filePath(QStringLiteral("photo-%1.jpg").arg(i + 1));
        if (!fixtures::WriteJpeg(path, options))
            throw std::runtime_error("cannot write a test photo");
        generated << path;
    }
    if (paths.isEmpty())
        paths = generated;
    host = new StandaloneHostAdapter;
    host->AddFiles(paths);
    // first() needs a non-empty list, so a count of 0 without files must not be combined with
    // readFirst.
    if (photos.readFirst)
        host->SetCurrentImage(host->ImageIds().first(), false);
    bridge = CreateGeneralFilter(host, 0);
    if (!bridge)
        throw std::runtime_error("no filter bridge");
}

StandaloneWorld::~StandaloneWorld()
{
    // The bridge was made over the host, so it goes first; the temporary folder, a member, follows
    // after this body.
    DestroyGeneralFilter(bridge);
    delete host;
}

void ClearSettings()
{
    QSettings settings;
    settings.clear();
    settings.sync();
}

void WindowTest::SetUp()
{
    ClearSettings();
    ResetEffectPanels();
}

void WindowTest::TearDown()
{
    ResetEffectPanels();
}

bool WaitForStrip(const FilterWindow& window)
{
    const GeneralFilter* bridge = GeneralFilter::Instance();
    if (!bridge || !bridge->hostAdapter || !window.ImageStrip())
        return false;
    const int count = bridge->hostAdapter->ImageIds().size();
    return QTest::qWaitFor([&] { return window.ImageStrip()->count() == count; }, 10000);
}

bool WaitForTrees(const FilterWindow& window)
{
    return QTest::qWaitFor(
        [&] {
            for (const SettingsTreeWidget* tree : {window.Presets().FactoryTree(), window.Presets().UserTree()}) {
                if (tree && tree->RunningCacheWriter())
                    return false;
            }
            return true;
        },
        10000);
}

} // namespace didora::testing
