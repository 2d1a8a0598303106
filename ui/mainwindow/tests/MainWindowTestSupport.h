#pragma once
// What the main window's tests share: a standalone host over generated JPEG
// files with the process's filter bridge, a clean settings store, a fixture
// over the panel catalogue and a prepared window.

#include "app/StandaloneHostAdapter.h"
#include "effects/framework/GeneralFilter.h"
#include "effects/framework/IGeneralFilter.h"
#include "effects/framework/parameters/ParameterMap.h"
#include "ui/mainwindow/DidoraUI.h"
#include "ui/presets/PresetCodes.h"

#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace didora::testing {

/// What a StandaloneWorld opens.
struct WorldPhotos {
    int count = 1;
    int width = 96;
    int height = 64;
    /// The first photo is current and read at once. Without: no image is
    /// current, as when the program opens its window; the window's strip
    /// makes the first one current and the host reads it in the background.
    bool readFirst = true;
    /// Photo files to open in place of generated ones (count, width and
    /// height are then not used).
    QStringList files;
};

/// The standalone host over `count` generated 96 x 64 photos (the first one
/// current) and the filter bridge over it; both go with the object.
class StandaloneWorld {
public:
    explicit StandaloneWorld(int count);
    explicit StandaloneWorld(const WorldPhotos& photos);
    ~StandaloneWorld();

    StandaloneHostAdapter& Host() { return *host; }
    QStringList Paths() const { return paths; }

private:
    QTemporaryDir folder;
    QStringList paths;
    StandaloneHostAdapter* host = nullptr;
    IGeneralFilter* bridge = nullptr;
};

/// Removes every key of the process's settings store.
void ClearSettings();

/// The fixture of the window tests: every test starts with an empty
/// settings store and no registered panels (a test's SetUp registers its own
/// after this one's) and leaves no panels behind.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};

/// Makes `effect` the current setting's effect, then a window of type
/// `Window` (DidoraUI or a test's subclass, made with no parent) prepared for
/// show. Needs the filter bridge (a StandaloneWorld).
template <typename Window = DidoraUI>
std::unique_ptr<Window> PreparedWindow(int32_t effect)
{
    SetParameterValue(GeneralFilter::Instance()->currentParameters, kFilterModeCode, effect);
    auto window = std::make_unique<Window>(nullptr);
    window->PrepareForShow();
    return window;
}

/// Waits until the strip of `window` holds every image of the process's host
/// (the window fills it on a turn of the event loop after it is prepared);
/// false after 10 s.
bool WaitForStrip(const FilterWindow& window);

/// Waits until both preset trees of `window` are filled (neither is waiting
/// for its cache to be written in the background) and so have selected the
/// current setting; false after 10 s.
bool WaitForTrees(const FilterWindow& window);

} // namespace didora::testing
