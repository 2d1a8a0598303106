#pragma once
// Helpers for screenshot sheets: a window stand-in that binds controls as the
// effect window does, a dark panel window with tab pages side by side (the
// second can be disabled), and the declaration rows of the real effects.

#include "effects/framework/parameters/ParameterDeclaration.h"
#include "ui/controls/WindowServices.h"

#include <QFrame>
#include <QVariant>

#include <cstdint>
#include <functional>

namespace didora {
class TabWidget;
}

namespace didora::uishots {

/// Binds controls with the widths of a typical control pane and shows
/// values as the window does.
class SheetWindowServices : public WindowServices {
    Q_OBJECT
public:
    explicit SheetWindowServices(QObject* parent) : WindowServices(parent) {}

    double PreviewZoom() const override { return 1.0; }
    QGraphicsScene* PreviewScene() const override { return nullptr; }
    int ControlWidth() const override { return 250; }
    int ControlPaneWidth() const override { return 290; }
    int ScrollBarAllowance() const override { return 20; }

    void Push(int key, const QVariant& value) { emit CurrentParametersChanged(key, value); }
};

/// The declaration row of `code` in the effect `effectCode`'s table; throws
/// std::out_of_range when there is none.
const EffectParameterDeclaration& Row(int32_t effectCode, int32_t code);

/// A dark pane (object name "Pane") laying out the given pages side by side,
/// each sized to show all of its controls.
QFrame* PanelWindow(const QList<QWidget*>& pages);

/// PanelWindow of two pages made by `page`, each bound to its own window
/// stand-in and shown the values `push` pushes; the second page disabled.
QFrame* EnabledAndDisabledPanel(const std::function<TabWidget*(SheetWindowServices*)>& page,
                                const std::function<void(SheetWindowServices*)>& push);

/// Points the user data and the settings of this process at a folder of its
/// own, so that however the sheets are started the user's own data and
/// preferences are neither shown nor touched. False when there is no such
/// folder.
bool UsePrivateUserFolders();

} // namespace didora::uishots
