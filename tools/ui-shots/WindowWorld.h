#pragma once
// The world of a window sheet: the standalone host over generated landscape
// photos (1200 x 800), the filter bridge over it and the photos' folder.
// Make it the window's last child (world.release()->setParent(window)) so
// that it goes after the window's widgets. And the product window of a sheet
// with an effect chosen, its preview rendered.

#include "app/StandaloneHostAdapter.h"
#include "effects/framework/IGeneralFilter.h"

#include <QObject>
#include <QTemporaryDir>

#include <cstdint>
#include <memory>

namespace didora {
class DidoraUI;
}

namespace didora::uishots {

class WindowWorld : public QObject {
public:
    ~WindowWorld() override;
    QTemporaryDir folder;
    StandaloneHostAdapter* host = nullptr;
    IGeneralFilter* bridge = nullptr;
};

/// `photos` landscapes in the standalone host, the first one current.
std::unique_ptr<WindowWorld> MakeWorld(int photos);

/// Waits (at most 20 s) until the window's preview has drawn at full resolution.
void WaitForFullPreview(QWidget* window);

/// Waits (at most 5 s) until the window's preview has had no new picture for
/// `quietMs`: what it draws after the full-resolution result (the original's
/// side of a split view) has come in.
void WaitForQuietPreview(QWidget* window, int quietMs);

/// The product window, 1280 x 800, over one photo, with the installed panels
/// and `effect` chosen; the pane shows its page `page`.
DidoraUI* ProductWindowSheet(int32_t effect, int page = 0);

} // namespace didora::uishots

/// The sheet "panels/<name>": the product window with the effect of the
/// four-character code `code` chosen and its pane on page `page` (see
/// ProductWindowSheet). Needs "tools/ui-shots/UiSheets.h" and
/// "image/core/FourCC.h".
#define DIDORA_PANEL_WINDOW_SHEET(id, name, code, page)                                                                \
    DIDORA_UI_SHEET(panels_##id, "panels", name)                                                                       \
    {                                                                                                                  \
        return ::didora::uishots::ProductWindowSheet(::didora::FourCC(code), page);                                    \
    }
