// The parameter controls that choose and shape: the rotation dials, each
// enabled and disabled, on tab pages as a panel shows them. Rows and values of
// real effects.

#include "effects/framework/ParameterDeclaration.h"
#include "image/core/FourCC.h"
#include "tools/ui-shots/SheetSupport.h"
#include "tools/ui-shots/UiSheets.h"
#include "ui/controls/RotationControl.h"
#include "ui/controls/TabWidget.h"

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
                                page, false);
    }
    window->AddControlToTab(new RotationControl(FourCC("TsIn"), QStringLiteral("Inclination"), QString(), true), page,
                            false);
    return page;
}

void PushDialValues(SheetWindowServices* window)
{
    window->Push(FourCC("FIsd"), 94);
    window->Push(FourCC("BMdi"), -45);
    window->Push(FourCC("LLiP"), 200);
    window->Push(FourCC("TsIn"), 60);
}

} // namespace
} // namespace didora::uishots

using namespace didora;
using namespace didora::uishots;

DIDORA_UI_SHEET(controls_dials, "controls", "dials")
{
    return EnabledAndDisabledPanel(DialPage, PushDialValues);
}
