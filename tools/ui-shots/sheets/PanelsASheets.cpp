// The panels of Animal Fur, Backlight, Bevel, Brick Wall, Brushed Metal,
// Chrome, Clouds, Corona, Diamond Plate, Drip and Electrify in the product
// window: for each, the window with the effect chosen (first page, preview
// rendered), and a sheet of all its pages as the window draws them; Animal
// Fur once more with "Original Image" chosen, which disables the pattern
// controls.

#include "image/core/FourCC.h"
#include "tools/ui-shots/UiSheets.h"
#include "tools/ui-shots/WindowWorld.h"
#include "ui/controls/ButtonTabWidget.h"
#include "ui/controls/FilterSwitchControl.h"
#include "ui/controls/ListBoxControl.h"
#include "ui/controls/WindowServices.h"
#include "ui/mainwindow/DidoraUI.h"
#include "ui/mainwindow/PaneWidgets.h"
#include "ui/panels/SubFilterUI.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>

#include <memory>

namespace didora::uishots {
namespace {

/// Every page of the effect's pane as the product window draws it, side by
/// side on a dark sheet.
QWidget* PagesOf(int32_t effect)
{
    InstallEffectPanels();
    std::unique_ptr<WindowWorld> world = MakeWorld(1);
    std::unique_ptr<DidoraUI> window(new DidoraUI(nullptr));
    window->PrepareForShow();
    world.release()->setParent(window.get());
    window->resize(1280, 800);
    window->show();
    if (window->EffectChooser())
        window->EffectChooser()->OnFilterModeChanged(effect);
    auto* sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("PageSheet"));
    sheet->setStyleSheet(QStringLiteral("QWidget#PageSheet { background: #2b2b2b; }"));
    auto* row = new QHBoxLayout(sheet);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(8);
    ControlLayoutWidget* pane = window->PaneOf(effect);
    for (int i = 0; pane && pane->Tabs() && i < pane->Tabs()->count(); ++i) {
        pane->Tabs()->setCurrentIndex(i);
        QCoreApplication::processEvents();
        // The part of the window the pane covers, as the user sees it.
        const QPixmap pixmap = window->grab(QRect(pane->mapTo(window.get(), QPoint(0, 0)), pane->size()));
        auto* picture = new QLabel;
        picture->setPixmap(pixmap);
        row->addWidget(picture, 0, Qt::AlignTop);
    }
    return sheet;
}

} // namespace

#define DIDORA_PANEL_SHEETS(id, code, name)                                                                            \
    DIDORA_PANEL_WINDOW_SHEET(id, name, code, 0)                                                                       \
    DIDORA_UI_SHEET(panels_##id##_pages, "panels", name "-pages")                                                      \
    {                                                                                                                  \
        return PagesOf(FourCC(code));                                                                                  \
    }

DIDORA_PANEL_SHEETS(animalfur, "lmfU", "animalfur")
DIDORA_PANEL_SHEETS(backlight, "lmbL", "backlight")
DIDORA_PANEL_SHEETS(bevel, "lmbV", "bevel")
DIDORA_PANEL_SHEETS(brickwall, "lmbW", "brickwall")
DIDORA_PANEL_SHEETS(brushedmetal, "lmbM", "brushedmetal")
DIDORA_PANEL_SHEETS(chrome, "lmcR", "chrome")
DIDORA_PANEL_SHEETS(clouds, "lmcL", "clouds")
DIDORA_PANEL_SHEETS(corona, "lmcO", "corona")
DIDORA_PANEL_SHEETS(diamondplate, "lmmE", "diamondplate")
DIDORA_PANEL_SHEETS(drip, "lmdR", "drip")
DIDORA_PANEL_SHEETS(electrify, "lmeL", "electrify")

DIDORA_UI_SHEET(panels_animalfur_pattern_off, "panels", "animalfur-pattern-off")
{
    DidoraUI* window = ProductWindowSheet(FourCC("lmfU"));
    // The user picks "Original Image", the list's first entry.
    for (ParameterControl* control : window->Services()->ControlsFor(FourCC("FUpa"))) {
        if (auto* list = qobject_cast<ListBoxControl*>(control))
            list->ComboBox()->setCurrentIndex(0);
    }
    WaitForFullPreview(window);
    return window;
}

} // namespace didora::uishots
