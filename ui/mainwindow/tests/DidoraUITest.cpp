// The product window: its panes come from the installed panels (an effect
// without one gets an empty pane), in effect-code order; choosing an effect
// switches the pane, the preset trees, the notice and the in-preview tool;
// the scaling mode reaches the size sliders; values that name no effect or
// mode change nothing. The panels here are small stand-ins: the window's
// library never links the real ones.

#include "ui/mainwindow/DidoraUI.h"
#include "effects/framework/parameters/FrameworkCodes.h"

#include "effects/framework/DidoraFilter.h"
#include "effects/framework/EffectCatalog.h"
#include "effects/framework/GeneralFilter.h"
#include "effects/framework/PresetFile.h"
#include "effects/framework/parameters/MultiModeValue.h"
#include "effects/framework/parameters/ParameterMap.h"
#include "image/core/FourCC.h"
#include "ui/controls/ButtonTabWidget.h"
#include "ui/controls/CheckboxControl.h"
#include "ui/controls/FilterSwitchControl.h"
#include "ui/controls/IntSliderControl.h"
#include "ui/controls/TabWidget.h"
#include "ui/controls/WindowServices.h"
#include "ui/controls/testing/QtPrinters.h"
#include "ui/inpreview/InPreviewInterfaces.h"
#include "ui/mainwindow/EffectPanel.h"
#include "ui/mainwindow/PaneWidgets.h"
#include "ui/mainwindow/tests/MainWindowTestSupport.h"
#include "ui/presets/SettingsTreeWidget.h"
#include "ui/preview/NotificationPanel.h"
#include "ui/preview/Preview.h"

#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QSettings>
#include <QSignalSpy>
#include <QToolBar>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace didora {
namespace {

using testing::StandaloneWorld;

const int32_t kGlow = FourCC("lmgL");
const int32_t kBevel = FourCC("lmbV");
const int32_t kExtrude = FourCC("lmeX");
const int32_t kWood = FourCC("lmwO");
const int32_t kClouds = FourCC("lmcL");
const int32_t kShared = FourCC("TdSh"); ///< a test code two stand-in panels show

/// The texts of the notice's labels, joined.
QString NoticeText(DidoraUI& window)
{
    QStringList texts;
    for (QLabel* label : window.Notifications()->findChildren<QLabel*>())
        texts << label->text();
    return texts.join(QLatin1Char(' '));
}

/// Every OnParameterChanged a stand-in panel heard, across panels, in order.
QStringList& Heard()
{
    static QStringList heard;
    return heard;
}

/// A stand-in in-preview control: an empty figure in the preview, active
/// for one effect.
class StandInHandles : public InPreviewParameterControl, public ObjectWithActiveMode {
    Q_OBJECT
public:
    StandInHandles(int key, int effect) : InPreviewParameterControl(key), effect(effect) {}
    QRectF boundingRect() const override { return QRectF(); }
    void paint(QPainter*, const QStyleOptionGraphicsItem*, QWidget*) override {}
    void SetValueWithKey(int, QVariant) override {}
    int ActiveMode() override { return effect; }

signals:
    void AddUndoStep();

private:
    int effect;
};

/// A stand-in panel: one page "Basic" with a check box for kShared (bound
/// side by side) and, for Extrude, an in-preview control.
class StandInPanel : public EffectPanel {
public:
    using EffectPanel::EffectPanel;
    void CreateControls() override
    {
        TabWidget* page = Window()->AddTab(QStringLiteral("Basic"), ControlPane());
        shared = new CheckboxControl(kShared, QStringLiteral("Shared"), QString());
        Window()->AddControlToTab(shared, page, ControlBinding::Beside);
        if (EffectCode() == kExtrude)
            Window()->AddInPreviewControl(new StandInHandles(FourCC("EXip"), kExtrude), page);
    }
    void OnParameterChanged(int key, QVariant) override
    {
        if (key == kShared)
            Heard() << QString::fromStdString(FourCCToString(EffectCode()));
    }
    QPointer<CheckboxControl> shared;
};

template <int32_t Code>
EffectPanel* MakeStandIn(DidoraUI* window)
{
    return new StandInPanel(window);
}

class DidoraUITest : public testing::WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        RegisterEffectPanel(kGlow, &MakeStandIn<kGlow>);
        RegisterEffectPanel(kBevel, &MakeStandIn<kBevel>);
        RegisterEffectPanel(kExtrude, &MakeStandIn<kExtrude>);
        RegisterEffectPanel(kWood, &MakeStandIn<kWood>);
        RegisterEffectPanel(kClouds, &MakeStandIn<kClouds>);
        Heard().clear();
    }
    static std::unique_ptr<DidoraUI> Prepared(int32_t startEffect) { return testing::PreparedWindow(startEffect); }

    static ParameterMap& Current() { return GeneralFilter::Instance()->currentParameters; }
};

TEST_F(DidoraUITest, HasOnePaneForEachEffectInCodeOrderAndShowsTheCurrentOne)
{
    StandaloneWorld world(1);
    auto window = Prepared(kBevel);
    // The 33 effects, ascending as 32-bit numbers ('lmLi' first: its third
    // character is upper case).
    const char* const expected[] = {"lmLi", "lmbL", "lmbM", "lmbV", "lmbW", "lmcL", "lmcO", "lmcR", "lmdR",
                                    "lmeL", "lmeX", "lmfI", "lmfU", "lmgL", "lmgS", "lmiC", "lmmA", "lmmE",
                                    "lmmT", "lmrI", "lmrS", "lmrU", "lmsD", "lmsH", "lmsL", "lmsM", "lmsQ",
                                    "lmsT", "lmsW", "lmtN", "lmwD", "lmwE", "lmwO"};
    QStringList order;
    for (const auto& entry : window->EffectPanels())
        order << QString::fromStdString(FourCCToString(entry.first));
    QStringList wanted;
    for (const char* code : expected)
        wanted << QLatin1String(code);
    EXPECT_EQ(order, wanted);

    // Only the current effect's pane is built with the window; the others
    // when first asked for.
    for (const auto& entry : window->EffectPanels())
        EXPECT_EQ(entry.second->ControlPane() != nullptr, entry.first == kBevel) << FourCCToString(entry.first);
    for (const auto& entry : window->EffectPanels()) {
        ControlLayoutWidget* pane = window->PaneOf(entry.first);
        ASSERT_NE(pane, nullptr);
        EXPECT_EQ(entry.second->ControlPane(), pane);
        const bool hasPanel = RegisteredEffectPanels().contains(entry.first);
        EXPECT_EQ(pane->Tabs()->count(), hasPanel ? 1 : 0) << FourCCToString(entry.first);
        EXPECT_EQ(pane->parent() != nullptr, true) << "every pane belongs to the window";
    }
    EXPECT_EQ(window->SettingsPane(), window->PaneOf(kBevel));
    EXPECT_TRUE(window->PaneOf(kBevel)->isVisibleTo(window.get()));
    EXPECT_FALSE(window->PaneOf(kGlow)->isVisibleTo(window.get()));
    EXPECT_EQ(window->PaneOf(kBevel)->Tabs()->widget(0)->objectName(), QStringLiteral("rightScrollWidget"));
    EXPECT_FALSE(qobject_cast<TabWidget*>(window->PaneOf(kBevel)->Tabs()->widget(0))->HorizontalWheel());
}

TEST_F(DidoraUITest, ChoosingAnEffectSwitchesPaneTreesNoticeAndTool)
{
    StandaloneWorld world(1);
    auto window = Prepared(kGlow);
    QSignalSpy modes(window.get(), &DidoraUI::FilterModeChanged);
    QSignalSpy servicesModes(window->Services(), &WindowServices::FilterModeChanged);

    struct Case {
        int32_t effect;
        bool handles; ///< the effect has an in-preview control
    };
    for (const Case& c : {Case{kExtrude, true}, Case{kBevel, false}, Case{kExtrude, true}, Case{kGlow, false}}) {
        const std::string name = FourCCToString(c.effect);
        window->OnUIParameterChanged(kFilterModeCode, c.effect);
        EXPECT_EQ(window->SettingsPane(), window->PaneOf(c.effect)) << name;
        EXPECT_TRUE(window->PaneOf(c.effect)->isVisibleTo(window.get())) << name;
        EXPECT_EQ(window->Presets().FactoryTree()->ModeFilter(), c.effect) << name;
        EXPECT_EQ(window->Presets().UserTree()->ModeFilter(), c.effect) << name;
        ASSERT_FALSE(modes.isEmpty()) << name;
        EXPECT_EQ(modes.takeLast().at(0).toInt(), c.effect) << name;
        EXPECT_EQ(servicesModes.takeLast().at(0).toInt(), c.effect) << name;
        EXPECT_EQ(window->ToolBar().InPreviewToolButton()->isEnabled(), c.handles) << name;
        EXPECT_EQ(window->CurrentTool(), c.handles ? int(WindowAdjustmentTool) : int(WindowHandTool)) << name;
    }

    // The notice shows the composite's first notice for the chosen effect
    // (Wood in the fixed mode: the fixed-mode tip), and goes when there is none.
    DidoraFilter* composite = dynamic_cast<DidoraFilter*>(GeneralFilter::Instance()->filter.get());
    ASSERT_NE(composite, nullptr);
    struct Notice {
        int32_t effect;
        int32_t mode;
        bool any; ///< the composite has something to say
    };
    for (const Notice& n : {Notice{kWood, kScalingModeFixed, true}, Notice{kClouds, kScalingModeAdaptive, false},
                            Notice{kGlow, kScalingModeFixed, true}, Notice{kWood, kScalingModeAdaptive, false}}) {
        SetParameterValue(Current(), kScalingModeCode, n.mode);
        window->OnUIParameterChanged(kFilterModeCode, n.effect);
        const QList<ApplicabilityNotice> notices =
            composite->CheckApplicability(n.effect, GeneralFilter::Instance()->hostAdapter, Current());
        ASSERT_EQ(!notices.isEmpty(), n.any) << FourCCToString(n.effect);
        EXPECT_EQ(!window->Notifications()->isHidden(), n.any) << FourCCToString(n.effect);
        if (n.any) {
            EXPECT_TRUE(NoticeText(*window).contains(notices.first().message)) << FourCCToString(n.effect);
        }
    }
}

TEST_F(DidoraUITest, ValuesThatNameNoEffectOrModeChangeNothing)
{
    StandaloneWorld world(1);
    auto window = Prepared(kGlow);
    QSignalSpy modes(window.get(), &DidoraUI::FilterModeChanged);
    QSignalSpy scaling(window.get(), &DidoraUI::ScalingModeChanged);
    const double nan = std::numeric_limits<double>::quiet_NaN();

    struct Case {
        const char* what;
        int key;
        QVariant value;
    };
    const Case cases[] = {
        {"unknown effect", kFilterModeCode, int(FourCC("lmzz"))},
        {"the composite's own code", kFilterModeCode, int(FourCC("lmun"))},
        {"effect 0", kFilterModeCode, 0},
        {"effect as text", kFilterModeCode, QStringLiteral("lmbV")},
        {"effect as a number in text", kFilterModeCode, QString::number(kBevel)},
        {"effect NaN", kFilterModeCode, nan},
        {"effect 1.5", kFilterModeCode, 1.5},
        {"effect invalid", kFilterModeCode, QVariant()},
        {"unknown mode", kScalingModeCode, int(FourCC("FSxx"))},
        {"mode NaN", kScalingModeCode, nan},
        {"mode as text", kScalingModeCode, QString::number(kScalingModeFixed)},
    };
    const size_t panels = window->EffectPanels().size();
    for (const Case& c : cases) {
        window->OnUIParameterChanged(c.key, c.value);
        EXPECT_EQ(window->SettingsPane(), window->PaneOf(kGlow)) << c.what;
        EXPECT_EQ(window->EffectPanels().size(), panels) << c.what;
        EXPECT_TRUE(modes.isEmpty()) << c.what;
        EXPECT_TRUE(scaling.isEmpty()) << c.what;
        EXPECT_EQ(ParameterValue(Current(), kFilterModeCode), QVariant(kGlow)) << c.what << ": nothing stored";
    }

    // A preset with codes nobody knows and NaN values, applied as a whole.
    ParameterMap preset = Current();
    preset.insert(FourCC("Zzz1"), nan);
    preset.insert(kShared, nan);
    preset.insert(kFilterModeCode, int(FourCC("lmzz")));
    preset.insert(kScalingModeCode, nan);
    GeneralFilter::Instance()->ApplyParameters(preset);
    EXPECT_EQ(window->SettingsPane(), window->PaneOf(kGlow));
    EXPECT_EQ(window->EffectPanels().size(), panels);
    EXPECT_TRUE(modes.isEmpty());
    // The NaN scaling mode was replaced by the parameter's default.
    for (const QList<QVariant>& emitted : scaling)
        EXPECT_TRUE(emitted.at(0).toInt() == kScalingModeAdaptive || emitted.at(0).toInt() == kScalingModeFixed);
    EXPECT_TRUE(window->Services()->ControlsFor(FourCC("Zzz1")).isEmpty());
    for (auto it = Current().cbegin(); it != Current().cend(); ++it) {
        if (it.value().type() == QVariant::Double) {
            EXPECT_TRUE(std::isfinite(it.value().toDouble())) << FourCCToString(it.key());
        }
    }
}

TEST_F(DidoraUITest, ControlsBoundSideBySideAllShowTheCodeAndEveryPanelHearsIt)
{
    StandaloneWorld world(1);
    auto window = Prepared(kGlow);
    window->BuildAllPanes();
    // The stand-in panels bound a check box to kShared side by side: newest
    // (the last panel built, Wood) first, the first built (Glow, the current
    // effect's, with the window) last.
    const QList<ParameterControl*> shared = window->Services()->ControlsFor(kShared);
    ASSERT_EQ(shared.size(), 5);
    auto* wood = static_cast<StandInPanel*>(window->EffectPanels().at(kWood).get());
    auto* glow = static_cast<StandInPanel*>(window->EffectPanels().at(kGlow).get());
    auto* bevel = static_cast<StandInPanel*>(window->EffectPanels().at(kBevel).get());
    EXPECT_EQ(shared.first(), wood->shared.data());
    EXPECT_EQ(shared.last(), glow->shared.data());

    Heard().clear();
    glow->shared->CheckBox()->click(); // a user's click
    EXPECT_TRUE(bevel->shared->CheckBox()->isChecked()) << "the edit is shown by every control of the code";
    EXPECT_EQ(ParameterValue(Current(), kShared), QVariant(true));
    // Every panel hears it, in code order (check boxes report the value they
    // are shown, so the round may repeat).
    ASSERT_GE(Heard().size(), 5);
    EXPECT_EQ(Heard().mid(0, 5), QStringList({"lmbV", "lmcL", "lmeX", "lmgL", "lmwO"}));
}

TEST_F(DidoraUITest, APaneBuiltWhenFirstNeededShowsTheSettingOfThatMoment)
{
    StandaloneWorld world(1);
    auto window = Prepared(kGlow);
    auto* glow = static_cast<StandInPanel*>(window->EffectPanels().at(kGlow).get());
    auto* bevel = static_cast<StandInPanel*>(window->EffectPanels().at(kBevel).get());
    auto* wood = static_cast<StandInPanel*>(window->EffectPanels().at(kWood).get());
    auto* extrude = static_cast<StandInPanel*>(window->EffectPanels().at(kExtrude).get());
    ASSERT_EQ(bevel->ControlPane(), nullptr);
    ASSERT_EQ(wood->ControlPane(), nullptr);
    ASSERT_EQ(extrude->ControlPane(), nullptr);
    const auto checked = [](StandInPanel* panel) { return panel->shared && panel->shared->CheckBox()->isChecked(); };

    // A user's edit, then an effect whose pane is not built yet: its control
    // shows the edit, its panel hears the setting, and it is bound.
    glow->shared->CheckBox()->click();
    window->AddStepToUndoStack();
    Heard().clear();
    window->OnUIParameterChanged(kFilterModeCode, kBevel);
    ASSERT_NE(bevel->ControlPane(), nullptr);
    EXPECT_EQ(window->SettingsPane(), bevel->ControlPane());
    EXPECT_TRUE(checked(bevel));
    EXPECT_TRUE(Heard().contains(QStringLiteral("lmbV")));
    EXPECT_TRUE(window->Services()->ControlsFor(kShared).contains(bevel->shared.data()));
    bevel->shared->CheckBox()->click();
    EXPECT_EQ(ParameterValue(Current(), kShared), QVariant(false)) << "the new control's edits reach the setting";
    EXPECT_FALSE(checked(glow)) << "and the other controls of its code";
    window->AddStepToUndoStack();

    // Undo across a pane not built yet: Wood, built afterwards, shows the
    // undone value, not the one of the pane's first build or the default.
    window->Undo();
    EXPECT_EQ(ParameterValue(Current(), kShared), QVariant(true));
    EXPECT_EQ(wood->ControlPane(), nullptr);
    EXPECT_TRUE(checked(window->PaneOf(kWood) ? wood : nullptr));

    // A preset that chooses an effect whose pane is not built: the pane is
    // built, shown, with the preset's values and its handles placed.
    ParameterMap preset = Current();
    preset.insert(kFilterModeCode, int(kExtrude));
    preset.insert(kShared, false);
    GeneralFilter::Instance()->ApplyParameters(preset);
    ASSERT_NE(extrude->ControlPane(), nullptr);
    EXPECT_EQ(window->SettingsPane(), extrude->ControlPane());
    EXPECT_TRUE(extrude->ControlPane()->isVisibleTo(window.get()));
    EXPECT_FALSE(checked(extrude));
    EXPECT_FALSE(checked(bevel));
    EXPECT_TRUE(window->ToolBar().InPreviewToolButton()->isEnabled())
        << "the handles of the new pane are in the preview";
}

TEST_F(DidoraUITest, TheScalingModeReachesTheSlidersAndAFixedModeIsAnnouncedOnceOnRestore)
{
    StandaloneWorld world(1);
    // Showing the restored setting (the one the last OK ended with) passes
    // its mode on like any value; a fixed mode is announced once more, on its
    // own, after the window is restored.
    QList<int> emittedFor[2];
    const int32_t modes[2] = {kScalingModeAdaptive, kScalingModeFixed};
    for (int i = 0; i < 2; ++i) {
        SetParameterValue(GeneralFilter::Instance()->currentParameters, kScalingModeCode, kScalingModeAdaptive);
        SetParameterValue(GeneralFilter::Instance()->currentParameters, kFilterModeCode, kGlow);
        ParameterMap lastUsed = GeneralFilter::Instance()->currentParameters;
        SetParameterValue(lastUsed, kScalingModeCode, modes[i]);
        {
            QSettings settings;
            settings.beginGroup(QStringLiteral("FilterDialog"));
            settings.beginGroup(QStringLiteral("Didora"));
            settings.setValue(QStringLiteral("last used"), WritePresetString(lastUsed));
        }
        DidoraUI window(nullptr);
        QSignalSpy scaling(&window, &DidoraUI::ScalingModeChanged);
        QSignalSpy servicesScaling(window.Services(), &WindowServices::ScalingModeChanged);
        window.PrepareForShow();
        for (const QList<QVariant>& emitted : scaling)
            emittedFor[i] << emitted.at(0).toInt();
        EXPECT_EQ(servicesScaling.size(), scaling.size()) << "the size sliders hear every change";
        scaling.clear();
        window.OnUIParameterChanged(kScalingModeCode, kScalingModeFixed);
        ASSERT_EQ(scaling.size(), 1);
        EXPECT_EQ(scaling.first().at(0).toInt(), kScalingModeFixed);
    }
    EXPECT_FALSE(emittedFor[0].contains(kScalingModeFixed));
    ASSERT_EQ(emittedFor[1].size(), emittedFor[0].size() + 1);
    EXPECT_EQ(emittedFor[1].last(), kScalingModeFixed);
}

TEST_F(DidoraUITest, TheFixedModeTipShowsForFixedAndGoesForAdaptive)
{
    StandaloneWorld world(1);
    auto window = Prepared(kGlow);
    struct Case {
        const char* what;
        int key;
        QVariant value;
        bool shown; ///< after the call
    };
    const Case cases[] = {
        {"fixed", kScalingModeCode, int(kScalingModeFixed), true},
        {"another key leaves it", kFilterModeCode, int(kScalingModeAdaptive), true},
        {"a text leaves it", kScalingModeCode, QString::number(kScalingModeAdaptive), true},
        {"a double leaves it", kScalingModeCode, double(kScalingModeAdaptive), true},
        {"adaptive hides it", kScalingModeCode, int(kScalingModeAdaptive), false},
    };
    for (const Case& c : cases) {
        window->ShowFixedAdaptiveTipPanel(c.key, c.value);
        EXPECT_EQ(!window->Notifications()->isHidden(), c.shown) << c.what;
    }
}

TEST_F(DidoraUITest, TheProductWindowHasNoFlickrButtonAndItsLeftPaneHoldsTheChooser)
{
    StandaloneWorld world(1);
    auto window = Prepared(kGlow);
    EXPECT_EQ(window->findChild<QObject*>(QStringLiteral("toolbarFlickrButton")), nullptr);
    for (QToolButton* b : window->findChildren<QToolButton*>())
        EXPECT_FALSE(b->toolTip().contains(QStringLiteral("Flickr"))) << b->objectName().toStdString();
    ASSERT_NE(window->EffectChooser(), nullptr);
    EXPECT_EQ(window->EffectChooser()->CurrentCode(), kGlow);
    EXPECT_EQ(window->Services()->ControlsFor(kFilterModeCode), QList<ParameterControl*>{window->EffectChooser()});
    EXPECT_EQ(window->Presets().FactorySearchField(), nullptr);
    EXPECT_NE(window->findChild<QObject*>(QStringLiteral("effectFrame")), nullptr);
    EXPECT_EQ(window->Presets().Tabs()->objectName(), QStringLiteral("miniTab"));
}

TEST_F(DidoraUITest, ClosingTheWindowFreesEveryPaneAndPanel)
{
    StandaloneWorld world(1);
    QList<QPointer<QObject>> panes;
    QPointer<QObject> shared;
    {
        auto window = Prepared(kGlow);
        for (const auto& entry : window->EffectPanels())
            panes << QPointer<QObject>(window->PaneOf(entry.first));
        shared = static_cast<StandInPanel*>(window->EffectPanels().at(kBevel).get())->shared.data();
    }
    for (const QPointer<QObject>& pane : panes)
        EXPECT_TRUE(pane.isNull());
    EXPECT_TRUE(shared.isNull());
}

} // namespace
} // namespace didora

#include "DidoraUITest.moc"
