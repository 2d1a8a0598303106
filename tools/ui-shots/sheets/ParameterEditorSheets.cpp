// The parameter controls that choose and shape: the rotation dials, each
// enabled and disabled, on tab pages as a panel shows them; the effect switch
// with its chooser open; the bevel profile editor with a built-in and a
// custom profile; the gradient editor with a stop selected, and disabled.
// Rows and values of real effects.

#include "effects/framework/parameters/FrameworkCodes.h"
#include "effects/framework/parameters/ParameterDeclaration.h"
#include "image/core/ColorConversion.h"
#include "image/core/FourCC.h"
#include "tools/ui-shots/SheetSupport.h"
#include "tools/ui-shots/UiSheets.h"
#include "ui/controls/BevelCurveControl.h"
#include "ui/controls/BevelEditorControl.h"
#include "ui/controls/ColorGradientControl.h"
#include "ui/controls/FilterSwitchControl.h"
#include "ui/controls/FilterSwitchPopup.h"
#include "ui/controls/KWRollUpControl.h"
#include "ui/controls/RotationControl.h"
#include "ui/controls/TabWidget.h"

#include <QVBoxLayout>

#include <algorithm>

namespace didora::uishots {
namespace {

/// Direction dials of real rows, and an inclination dial.
TabWidget* DialPage(SheetWindowServices* window)
{
    auto* page = new TabWidget;
    const struct {
        int32_t effect;
        int32_t code;
    } rows[] = {{FourCC("lmfI"), FourCC("FIsd")}, {FourCC("lmbM"), FourCC("BMdi")}, {FourCC("lmsM"), FourCC("LLiP")}};
    for (const auto& r : rows) {
        const EffectParameterDeclaration& row = Row(r.effect, r.code);
        window->AddControlToTab(new RotationControl(row.code, QString::fromLatin1(row.displayName), QString(), false),
                                page, ControlBinding::Beside);
    }
    window->AddControlToTab(new RotationControl(FourCC("TsIn"), QStringLiteral("Inclination"), QString(), true), page,
                            ControlBinding::Beside);
    return page;
}

void PushDialValues(SheetWindowServices* window)
{
    window->Push(FourCC("FIsd"), 94);
    window->Push(FourCC("BMdi"), -45);
    window->Push(FourCC("LLiP"), 200);
    window->Push(FourCC("TsIn"), 60);
}

/// Bevel editors showing a built-in profile, a custom curve with a sharp
/// corner and a selected point, and that curve disabled.
QList<QWidget*> BevelPages(SheetWindowServices* window)
{
    const int profile = FourCC("BEpr");
    const QString values[] = {
        QStringLiteral("CustomCurve: 3 0 1 0 0.5 0.66 0 1 0 0 1650676784 1650611509"),
        QStringLiteral("CustomCurve: 5 0 1 0 0.25 0.9 0 0.5 0.45 1 0.75 0.3 0 1 0 0 1650676785 1650611504"),
        QStringLiteral("CustomCurve: 5 0 1 0 0.25 0.9 0 0.5 0.45 1 0.75 0.3 0 1 0 0 1650676785 1650611504"),
    };
    QList<QWidget*> pages;
    for (const QString& value : values) {
        auto* page = new TabWidget;
        auto* editor = new BevelEditorControl(profile);
        window->AddControlToTab(editor, page, ControlBinding::Beside);
        editor->SetValueWithKey(profile, value);
        pages.append(page);
    }
    // The middle page's point at x 0.5 selected, as after a click on it.
    auto* selected = qobject_cast<TabWidget*>(pages[1])->findChild<BevelEditorControl*>();
    selected->Canvas()->SetSelectedPoint(selected->Curve().FindPointNear(0.5f));
    selected->SetValueWithKey(profile, values[1]);
    pages.last()->setEnabled(false);
    return pages;
}

} // namespace
} // namespace didora::uishots

using namespace didora;
using namespace didora::uishots;

DIDORA_UI_SHEET(controls_dials, "controls", "dials")
{
    return EnabledAndDisabledPanel(DialPage, PushDialValues);
}

DIDORA_UI_SHEET(controls_effect_chooser, "controls", "effect-chooser")
{
    // The switch in its section, and under it the chooser as it opens: the
    // popup's own widget, laid into the sheet so that one picture shows both.
    auto* window = new QFrame;
    window->setObjectName(QStringLiteral("Pane"));
    auto* column = new QVBoxLayout(window);
    column->setContentsMargins(8, 8, 8, 8);
    auto* section = new KWRollUpControl(QStringLiteral("Effect"), 18, false);
    auto* control =
        new FilterSwitchControl(kFilterModeCode, QString(), QStringLiteral("Choose the effect you would like to use"));
    control->SetValueWithKey(kFilterModeCode, FourCC("lmfI"));
    section->AddWidget(control);
    section->setFixedWidth(270);
    column->addWidget(section, 0, Qt::AlignLeft);
    FilterSwitchPopup* popup = control->Popup();
    popup->setParent(window, Qt::Widget);
    popup->BuildColumns();
    column->addWidget(popup, 0, Qt::AlignLeft);
    popup->show();
    return window;
}

DIDORA_UI_SHEET(controls_bevel_editor, "controls", "bevel-editor")
{
    auto* window = new SheetWindowServices(nullptr);
    QFrame* panel = PanelWindow(BevelPages(window));
    window->setParent(panel);
    return panel;
}

namespace {

/// Colours of one model pass as they are, as the program's host passes them
/// (the sheets run without a host).
void CopySameModel(int32_t sourceModel, const int16_t* source, int32_t targetModel, int16_t* target)
{
    if (sourceModel == targetModel)
        std::copy(source, source + 4, target);
}

} // namespace

DIDORA_UI_SHEET(controls_gradient_editor, "controls", "gradient-editor")
{
    // Whatever an earlier sheet's stand-in host left installed.
    ColorConversionHook.store(&CopySameModel);
    // Fire's gradient as it comes, and a gradient with a transparent part
    // and a colour stop selected; the last page disabled.
    const int gradient = FourCC("FIge");
    const QString fading = QStringLiteral(
        "ColorStops: 3 0 32768 0 20 40 160 0 0 22000 40000 0 240 200 40 0 0 65536 32768 0 250 250 250 0 0 "
        "|OpacityStops: 3 0 32768 65536 40000 32768 16384 65536 32768 65536 |0.3");
    auto* window = new SheetWindowServices(nullptr);
    QList<QWidget*> pages;
    for (int i = 0; i < 3; ++i) {
        auto* page = new TabWidget;
        auto* editor = new ColorGradientControl(gradient);
        window->AddControlToTab(editor, page, ControlBinding::Beside);
        editor->SetValueWithKey(gradient, i == 0 ? Row(FourCC("lmfI"), gradient).defaultValue.toString() : fading);
        if (i == 1) {
            GradientStopItem* stop = editor->ColorItems().value(22000);
            stop->setSelected(true);
            emit stop->StopSelected(stop);
        }
        if (i == 2)
            page->setEnabled(false);
        pages.append(page);
    }
    QFrame* panel = PanelWindow(pages);
    window->setParent(panel);
    return panel;
}
