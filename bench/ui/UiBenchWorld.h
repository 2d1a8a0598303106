#pragma once
// The world most bench_ui sections measure in: the product window on the
// offscreen platform, sized so that its preview is 1600 x 1000, with the installed panels, over the
// photo-like 6000 x 4000 RGBA picture held by the standalone host (display
// image and pyramid made), its preview at fit; a 10 ms lateness timer on the
// UI thread; and a bare preview (a scene in a plain view of the window's
// preview size) over the same host, to measure a pass without the window.
//
// Made on first use (WindowWorld::Get()), released before the application
// ends. UI thread only.

#include "bench/PictureHost.h"
#include "bench/UiTiming.h"
#include "effects/framework/IGeneralFilter.h"

#include <QSize>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

namespace didora {
class DidoraUI;
class PreviewHarness;
class TileRenderer;
} // namespace didora

namespace didora::uibench {

class WindowWorld {
public:
    /// The world, made on first use; check ok.
    static WindowWorld& Get();
    ~WindowWorld();

    /// The effect's factory default applied as a preset pick applies it (the
    /// pane follows); waits for its full-resolution preview. False when the
    /// preset cannot be found or the preview does not finish in time.
    bool ApplyFactoryDefault(const QString& effectFolder);
    /// Turns the event loop until `done` holds, looked at after every event
    /// and at least every millisecond, sleeping in between as the window's
    /// own loop does; false after `timeoutMs`.
    bool WaitUntil(const std::function<bool()>& done, int timeoutMs);
    /// Turns the event loop for `ms` milliseconds.
    void Spin(double ms);
    /// The window preview's renderer.
    TileRenderer& Renderer() const;
    /// The bare preview of the window's viewport size at fit, made on first
    /// use.
    PreviewHarness& BarePreview();

    bool ok = false;
    bench::PictureHost host;
    IGeneralFilter* bridge = nullptr;
    DidoraUI* window = nullptr;
    bench::LatenessMonitor monitor;

private:
    WindowWorld();
    std::unique_ptr<PreviewHarness> m_bare;
};

} // namespace didora::uibench
