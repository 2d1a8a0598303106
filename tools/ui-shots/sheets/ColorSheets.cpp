// The colour controls: the colour dialog (RGB, HSB and hex as in the
// standalone program; with CMYK as under an image editor), a colour control
// with its menu open over a filled history, the lighting control and the
// layer-fill control, each enabled and disabled, with texts and values of
// real effects. The hosts are fake ones in memory (foreground 170 grey,
// background 85 grey; the editor's document in CMYK).

#include "effects/framework/GeneralFilter.h"
#include "effects/testing/FakeHostAdapter.h"
#include "image/core/FourCC.h"
#include "tools/ui-shots/SheetSupport.h"
#include "tools/ui-shots/UiSheets.h"
#include "ui/controls/ColorControl.h"
#include "ui/controls/KWColorDialog.h"
#include "ui/controls/LayerFillControl.h"
#include "ui/controls/LightingControl.h"
#include "ui/controls/TabWidget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QSettings>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

namespace didora::uishots {
namespace {

/// A fake host behind the framework's bridge until `Release`: the controls
/// ask it for its colours and every colour is converted through it. Made
/// before the sheet's widgets, released with its window.
class SheetHost {
public:
    explicit SheetHost(bool cmykDocument) : host(new FakeHostAdapter)
    {
        host->standalone = !cmykDocument;
        host->convertsCmyk = cmykDocument;
        if (GeneralFilter::Instance()) {
            previous = GeneralFilter::Instance()->hostAdapter;
        } else {
            bridge = CreateGeneralFilter(host, 0);
        }
        GeneralFilter::Instance()->hostAdapter = host;
    }
    /// Releases the host once `window` is destroyed.
    void ReleaseWith(QWidget* window)
    {
        FakeHostAdapter* fake = host;
        IGeneralFilter* made = bridge;
        IHostAdapter* before = previous;
        QObject::connect(window, &QObject::destroyed, [fake, made, before] {
            if (made)
                DestroyGeneralFilter(made);
            else if (GeneralFilter::Instance())
                GeneralFilter::Instance()->hostAdapter = before;
            delete fake;
        });
    }

    FakeHostAdapter* host;

private:
    IGeneralFilter* bridge = nullptr;
    IHostAdapter* previous = nullptr;
};

/// The settings these sheets write go to a folder of their own, never the
/// user's.
void PrivateSettings()
{
    static QTemporaryDir folder;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder.path());
    QSettings().clear();
}

KWColorDialog* Dialog(bool cmykDocument, int dominant, const KWColor& initial)
{
    PrivateSettings();
    QSettings().setValue(QLatin1String(KWColorDialog::kComponentKey), dominant);
    SheetHost host(cmykDocument);
    auto* dialog = new KWColorDialog(initial);
    host.ReleaseWith(dialog);
    return dialog;
}

} // namespace
} // namespace didora::uishots

using namespace didora;
using namespace didora::uishots;

DIDORA_UI_SHEET(controls_colour_dialog_rgb, "controls", "colour-dialog-rgb")
{
    return Dialog(false, DominantBrightness, KWColor(230, 120, 40));
}

DIDORA_UI_SHEET(controls_colour_dialog_cmyk, "controls", "colour-dialog-cmyk")
{
    return Dialog(true, DominantHue, KWColor::FromComponents(ColorModelCMYK, 40, 160, 250, 235));
}

DIDORA_UI_SHEET(controls_colour_menu, "controls", "colour-menu")
{
    PrivateSettings();
    {
        QSettings settings;
        settings.beginGroup(QStringLiteral("ColorHistory"));
        const KWColor history[] = {KWColor(220, 60, 40),  KWColor(250, 200, 60), KWColor(60, 170, 90),
                                   KWColor(50, 110, 220), KWColor(140, 70, 180), KWColor(255, 255, 255)};
        for (int i = 0; i < 6; ++i)
            settings.setValue(QString::number(i), history[i].ToString());
    }
    SheetHost host(false);
    auto* window = new QFrame;
    window->setObjectName(QStringLiteral("Pane"));
    auto* column = new QVBoxLayout(window);
    column->setContentsMargins(12, 12, 12, 12);
    auto* control = new ColorControl(FourCC("GLcl"), QStringLiteral("Glow Color"), QString(), true);
    control->SetValueWithKey(FourCC("GLcl"), KWColor(250, 200, 60).ToString());
    column->addWidget(control);

    // The menu the button opens, shown in place under the button (a popup
    // would stand outside the window's picture).
    control->BuildMenu();
    QMenu* menu = control->Menu();
    menu->setParent(window, Qt::Widget);
    auto* below = new QHBoxLayout;
    below->setContentsMargins(0, 0, 0, 0);
    control->adjustSize();
    below->addSpacing(control->MenuButton()->geometry().left());
    below->addWidget(menu, 0, Qt::AlignTop);
    below->addStretch();
    column->addLayout(below);
    column->addStretch();
    menu->show();
    host.ReleaseWith(window);
    return window;
}

namespace didora::uishots {
namespace {

TabWidget* LightingPage(SheetWindowServices* window)
{
    auto* page = new TabWidget;
    window->AddControlToTab(new LightingControl(FourCC("GLli"), true, 0.0), page, ControlBinding::Beside);
    window->AddControlToTab(new LightingControl(FourCC("ICli"), false, 55.0), page, ControlBinding::Beside);
    return page;
}

TabWidget* LayerFillPage(SheetWindowServices* window)
{
    auto* page = new TabWidget;
    window->AddControlToTab(
        new LayerFillControl(FourCC("WErc"), QStringLiteral("Ribbon Color"), QStringLiteral("Solid Colors"),
                             QStringLiteral("Choose a solid color for the horizontal and "
                                            "vertical ribbons"),
                             QStringLiteral("Horizontal Ribbon Color"), QStringLiteral("Vertical Ribbon Color"),
                             QStringLiteral("Colors from Original"),
                             QStringLiteral("Get ribbon colors from the original image"), QString(), QString()),
        page, ControlBinding::Beside);
    window->AddControlToTab(
        new LayerFillControl(FourCC("WEgf"), QStringLiteral("Gap Fill"), QStringLiteral("Fill with Solid Color"),
                             QStringLiteral("Choose the solid fill color"), QStringLiteral("Fill Color"), QString(),
                             QStringLiteral("Keep Original Image"),
                             QStringLiteral("Leaves the original image under the effect"),
                             QStringLiteral("Make Gaps Transparent"),
                             QStringLiteral("Makes the selected pixels transparent before drawing the effect")),
        page, ControlBinding::Beside);
    return page;
}

/// Two pages side by side, the second disabled, both showing the same values.
QWidget* EnabledAndDisabled(const std::function<TabWidget*(SheetWindowServices*)>& page,
                            const std::function<void(SheetWindowServices*)>& values)
{
    auto* enabled = new SheetWindowServices(nullptr);
    auto* disabled = new SheetWindowServices(nullptr);
    TabWidget* left = page(enabled);
    TabWidget* right = page(disabled);
    right->setEnabled(false);
    values(enabled);
    values(disabled);
    QFrame* window = PanelWindow({left, right});
    enabled->setParent(window);
    disabled->setParent(window);
    return window;
}

} // namespace
} // namespace didora::uishots

DIDORA_UI_SHEET(controls_lighting, "controls", "lighting")
{
    PrivateSettings();
    SheetHost host(false);
    QWidget* window = EnabledAndDisabled(LightingPage, [](SheetWindowServices* w) {
        w->Push(FourCC("GLli"), QStringLiteral("120.000000 50.000000 75.000000 60.000000 RGB: 255 236 190 "));
        w->Push(FourCC("ICli"), QStringLiteral("60.000000 70.000000 90.000000 20.000000 RGB: 255 255 255 "));
    });
    host.ReleaseWith(window);
    return window;
}

DIDORA_UI_SHEET(controls_layer_fill, "controls", "layer-fill")
{
    PrivateSettings();
    SheetHost host(false);
    // The current image has transparency: the gaps may be made transparent.
    const int image =
        host.host->AddImage(FakeHostAdapter::MakeBuffer(8, 8, 1, 4, 0), PixelFormat(ColorModelRGB, 3, true));
    host.host->SetCurrentImage(image, false);
    QWidget* window = EnabledAndDisabled(LayerFillPage, [](SheetWindowServices* w) {
        w->Push(FourCC("WErc"), QStringLiteral("1718174256|RGB: 249 253 137 |RGB: 133 221 152 "));
        w->Push(FourCC("WEgf"), QStringLiteral("1718174257|RGB: 0 0 0 |RGB: 192 192 192 "));
    });
    host.ReleaseWith(window);
    return window;
}
