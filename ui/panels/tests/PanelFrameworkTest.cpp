// The panel framework: size-slider descriptions with their mode texts and the
// numbers of the declaration rows, the scaling-mode group, the installed
// panels built in the product window (every control bound under codes the
// effects declare, every control one width), and the Glow panel.

#include "effects/framework/parameters/FrameworkCodes.h"
#include "ui/panels/SubFilterUI.h"

#include "effects/Glow/GlowParameters.h"
#include "effects/framework/EffectCatalog.h"
#include "effects/framework/GeneralFilter.h"
#include "effects/framework/parameters/MultiModeValue.h"
#include "effects/framework/parameters/ParameterRegistry.h"
#include "image/core/FourCC.h"
#include "ui/controls/ButtonTabWidget.h"
#include "ui/controls/LightingBall.h"
#include "ui/controls/LightingControl.h"
#include "ui/controls/MultiModeSliderControl.h"
#include "ui/controls/RadioGroupControl.h"
#include "ui/controls/SliderControl.h"
#include "ui/controls/TabWidget.h"
#include "ui/controls/WindowServices.h"
#include "ui/controls/testing/QtPrinters.h"
#include "ui/mainwindow/PaneWidgets.h"
#include "ui/mainwindow/tests/MainWindowTestSupport.h"
#include "ui/preview/NotificationPanel.h"

#include <QFontMetrics>
#include <QLayout>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>

namespace didora {
namespace {

using testing::StandaloneWorld;

// These tests read back what the panel code builds and compare it with declaration rows or with
// numbers written out here. The first works on slider descriptions alone; the others create a
// window prepared for Glow and inspect its controls. Controls are reached in two ways, by
// parameter code through the window's key table and by walking a pane's widget tree, and the width
// test holds one against the other. Panels must be installed before a window is prepared, which
// the fixture's set-up sees to.
const int32_t kGlow = FourCC("lmgL");

class PanelFrameworkTest : public testing::WindowTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first, then the panels, so that both are in place when a test body
        // prepares its window.
        WindowTest::SetUp();
        InstallEffectPanels();
    }

    // The caller owns the window. Tests declare it after their StandaloneWorld, so it is destroyed
    // first, while the world still exists.
    static std::unique_ptr<DidoraUI> Prepared(int32_t effect) { return testing::PreparedWindow(effect); }
};

TEST_F(PanelFrameworkTest, SizeSliderDescriptionsCarryTheModeTextsAndTheRowsNumbers)
{
    const EffectParameterDeclaration* row = FindDeclaration(glow::Declarations(), glow::kGlowRadius);
    ASSERT_NE(row, nullptr);
    const std::map<int, SliderDescription> modes =
        MakeMultiModeDescriptions(*row, QStringLiteral("Glow Radius"), QStringLiteral("How far it reaches"));
    // Checked with ASSERT because at() below throws for a mode that is not in the map.
    ASSERT_EQ(modes.size(), 2u);
    const SliderDescription& fixed = modes.at(kScalingModeFixed);
    const SliderDescription& adaptive = modes.at(kScalingModeAdaptive);
    EXPECT_EQ(fixed.label, QStringLiteral("Glow Radius (pixels)"));
    EXPECT_EQ(adaptive.label, QStringLiteral("Glow Radius (%)"));
    // The tooltip is put together from a bold sentence about the mode, a line break and the
    // caller's own text; only the first part differs between the modes.
    EXPECT_EQ(fixed.tooltip, QStringLiteral("<b>Fixed Mode: Size of the effect is expressed in pixels.</b><br>How far "
                                            "it reaches"));
    EXPECT_EQ(adaptive.tooltip, QStringLiteral("<b>Adaptive Mode: Size of the effect is relative to the image "
                                               "size.</b><br>How far it reaches"));
    // Glow's row: 5..4000 pixels, curve 0.8, slider default 300; 1..100 %.
    struct Numbers {
        const SliderDescription* d;
        double minimum, maximum, curve, defaultValue, step;
    };
    // The adaptive default 0 lies below the minimum 1. The description carries the row's number
    // unchanged; fitting it into the range, here to 1, happens only in the slider.
    for (const Numbers& n : {Numbers{&fixed, 5, 4000, 0.8, 300, 1}, Numbers{&adaptive, 1, 100, 0, 0, 1}}) {
        EXPECT_EQ(n.d->minimum, n.minimum) << n.d->label.toStdString();
        EXPECT_EQ(n.d->maximum, n.maximum) << n.d->label.toStdString();
        EXPECT_EQ(n.d->curve, n.curve) << n.d->label.toStdString();
        EXPECT_EQ(n.d->defaultValue, n.defaultValue) << n.d->label.toStdString();
        EXPECT_EQ(n.d->step, n.step) << n.d->label.toStdString();
        EXPECT_EQ(n.d->labelWidth, 0) << n.d->label.toStdString();
    }
    // Descriptions given directly keep their numbers.
    const auto direct =
        MakeMultiModeDescriptions(SliderDescription(QStringLiteral("A"), QString(), 3, 7, 0.5, 4, 2, true, 80),
                                  SliderDescription(QStringLiteral("B"), QString(), 1, 2, 0, 1, 1, false, 0));
    // The first argument becomes the fixed entry and the second the adaptive one. Range and label
    // width pass through untouched, but the label still gets its unit: "B" turns into "B (%)".
    EXPECT_EQ(direct.at(kScalingModeFixed).maximum, 7);
    EXPECT_EQ(direct.at(kScalingModeFixed).labelWidth, 80);
    EXPECT_EQ(direct.at(kScalingModeAdaptive).label, QStringLiteral("B (%)"));
}

/// Every parameter control of a widget tree.
QList<ParameterControl*> ControlsUnder(QWidget* root)
{
    // The search is recursive, so controls inside other controls are returned too and the caller
    // has to filter them out. A null root gives an empty list.
    return root ? root->findChildren<ParameterControl*>() : QList<ParameterControl*>();
}

TEST_F(PanelFrameworkTest, EveryInstalledPanelBindsDeclaredCodesAtOneWidth)
{
    StandaloneWorld world(1);
    auto window = Prepared(kGlow);
    const QList<int32_t> installed = RegisteredEffectPanels();
    ASSERT_FALSE(installed.isEmpty());
    // The width follows the application's default font: with an average character 7 pixels wide it
    // is 19 * 7 + 196 = 329.
    const int width = 19 * QFontMetrics(QFont()).averageCharWidth() + 196;
    // A control with several codes is listed once under each of them; the set reduces it to one
    // entry.
    std::set<ParameterControl*> bound;
    for (auto it = window->ControlsByKey().cbegin(); it != window->ControlsByKey().cend(); ++it)
        bound.insert(it.value());

    for (int32_t effect : installed) {
        const std::string name = FourCCToString(effect);
        ControlLayoutWidget* pane = window->PaneOf(effect);
        ASSERT_NE(pane, nullptr) << name;
        ASSERT_GT(pane->Tabs()->count(), 0) << name << ": a panel shows at least one page";
        for (int i = 0; i < pane->Tabs()->count(); ++i) {
            auto* page = qobject_cast<TabWidget*>(pane->Tabs()->widget(i));
            ASSERT_NE(page, nullptr) << name;
            EXPECT_FALSE(pane->Tabs()->tabText(i).isEmpty()) << name;
            EXPECT_FALSE(page->HorizontalWheel()) << name;
        }
        for (ParameterControl* control : ControlsUnder(pane)) {
            // Controls inside other controls (a gradient editor's colour,
            // an in-preview control's slider) are the outer control's own.
            bool nested = false;
            // The climb starts at the parent, because the control itself would match the cast, and
            // ends at the pane. One enclosing control is enough to mark it as nested.
            for (QWidget* p = control->parentWidget(); p && p != pane; p = p->parentWidget())
                nested = nested || qobject_cast<ParameterControl*>(p) != nullptr;
            if (nested)
                continue;
            EXPECT_TRUE(bound.count(control)) << name << ": " << control->metaObject()->className() << " not bound";
            for (int code : control->ParameterKeys()) {
                // Type 0 stands for a code the registry does not know. The scaling-mode code
                // passes, as the registry gives it a type of its own.
                EXPECT_NE(ParameterType(code), 0)
                    << name << ": the code " << FourCCToString(code) << " is not declared by any effect";
            }
            // Every control directly on a page has the page width.
            if (qobject_cast<QWidget*>(control->parentWidget()) &&
                control->parentWidget()->objectName() == QStringLiteral("TabInner")) {
                // Equal minimum and maximum pin the width; with only one of them set, the layout
                // could still stretch or shrink the control.
                EXPECT_EQ(control->minimumWidth(), width) << name << " " << control->metaObject()->className();
                EXPECT_EQ(control->maximumWidth(), width) << name << " " << control->metaObject()->className();
            }
        }
    }
}

TEST_F(PanelFrameworkTest, EveryLightingBallStopsAtItsRowsLowestInclination)
{
    // The light of the drip and icicle shapes stays high, that of the scale
    // and ripple reliefs and of the stone wall lower; every other lighting
    // control reaches down to the horizon.
    const std::map<std::string, double> lowest = {
        {"DRli", 55.0}, {"ICli", 55.0}, {"RSlt", 30.0}, {"RIli", 30.0}, {"SWli", 45.0}};
    StandaloneWorld world(1);
    auto window = Prepared(kGlow);
    int seen = 0;
    for (int32_t effect : RegisteredEffectPanels()) {
        for (auto* lighting : window->PaneOf(effect)->findChildren<LightingControl*>()) {
            const std::string code = FourCCToString(lighting->ParameterKeys().value(0));
            const auto found = lowest.find(code);
            // A code missing from the table must report exactly 0, so a new lighting control with
            // a raised limit needs an entry there.
            EXPECT_EQ(lighting->Ball()->MinimumInclination(), found == lowest.end() ? 0.0 : found->second)
                << FourCCToString(effect) << " " << code;
            ++seen;
        }
    }
    // Keeps the test from passing when the walk finds no lighting controls.
    EXPECT_GE(seen, int(lowest.size()));
}

TEST_F(PanelFrameworkTest, TheScalingModeGroupsShowOneModeAndFixedShowsTheTip)
{
    StandaloneWorld world(1);
    auto window = Prepared(kGlow);
    // One group on every pane (Clouds has none), once every pane is built.
    const QList<ParameterControl*> groups = window->ControlsByKey().values(kScalingModeCode);
    // contains() counts as 1 or 0: ten installed panels with Clouds among them must give nine
    // groups. The check also protects first() below from an empty list.
    ASSERT_EQ(groups.size(), RegisteredEffectPanels().size() - (RegisteredEffectPanels().contains(FourCC("lmcL"))));
    auto* group = qobject_cast<RadioGroupControl*>(groups.first());
    ASSERT_NE(group, nullptr);
    const QList<QRadioButton*> buttons = group->findChildren<QRadioButton*>();
    ASSERT_EQ(buttons.size(), 2);
    QStringList texts;
    for (QRadioButton* b : buttons)
        texts << b->text();
    // Buttons come back in child order, so this fixes their sequence as well as their texts.
    EXPECT_EQ(texts, QStringList({"Adaptive", "Fixed"}));

    MultiModeSliderControl* radius = nullptr;
    // Keeps the first size slider bound to the code; controls of another kind cast to null and the
    // search goes on.
    for (ParameterControl* c : window->Services()->ControlsFor(glow::kGlowRadius))
        radius = radius ? radius : qobject_cast<MultiModeSliderControl*>(c);
    ASSERT_NE(radius, nullptr);

    // A click on "Fixed": the tip, every group shows Fixed, the slider switches.
    for (QRadioButton* b : buttons) {
        // click() emits before it returns and no event loop runs afterwards, so the tip, the
        // setting and the slider must all be updated synchronously.
        if (b->text() == QStringLiteral("Fixed"))
            b->click();
    }
    // isHidden() reads the panel's own state, so the result does not depend on the window being on
    // screen.
    EXPECT_FALSE(window->Notifications()->isHidden());
    EXPECT_EQ(ParameterValueAsInt(GeneralFilter::Instance()->currentParameters, kScalingModeCode), kScalingModeFixed);
    EXPECT_EQ(radius->Value().mode, kScalingModeFixed);
    for (QRadioButton* b : buttons) {
        if (b->text() == QStringLiteral("Adaptive"))
            b->click();
    }
    // Meaningful only after the click on "Fixed", which brought the tip up.
    EXPECT_TRUE(window->Notifications()->isHidden());
    EXPECT_EQ(radius->Value().mode, kScalingModeAdaptive);
}

TEST_F(PanelFrameworkTest, TheGlowPanelShowsItsPageWithTheRowsRanges)
{
    StandaloneWorld world(1);
    auto window = Prepared(kGlow);
    ControlLayoutWidget* pane = window->PaneOf(kGlow);
    ASSERT_EQ(pane->Tabs()->count(), 1);
    EXPECT_EQ(pane->Tabs()->tabText(0), QStringLiteral("Basic"));
    auto* page = qobject_cast<TabWidget*>(pane->Tabs()->widget(0));
    QStringList order;
    for (int i = 0; i < page->ControlColumn()->count(); ++i) {
        // widget() is null for a spacer or a nested layout. Such an item is recorded as "?" and
        // fails the comparison, so the column may hold nothing but the nine listed controls, in
        // that order.
        QWidget* w = page->ControlColumn()->itemAt(i)->widget();
        auto* control = qobject_cast<ParameterControl*>(w);
        order << (control && !control->ParameterKeys().isEmpty()
                      ? QString::fromStdString(FourCCToString(control->ParameterKeys().first()))
                      : QStringLiteral("?"));
    }
    EXPECT_EQ(order, QStringList({"FSmo", "GLty", "GLgr", "GLbg", "GLgo", "GLda", "GLds", "GLge", "GLrs"}));
    // Values pushed by the window reach the panel's controls.
    EXPECT_EQ(window->Services()->ControlsFor(glow::kOpacity).size(), 1);
    // An undeclared code must raise an exception rather than yield an empty row. The cast is
    // unchecked and relies on Glow's panel being a SubFilterUI.
    EXPECT_THROW(static_cast<SubFilterUI*>(window->EffectPanels().at(kGlow).get())->Row(FourCC("Zq9z")),
                 std::invalid_argument);
}

} // namespace
} // namespace didora
