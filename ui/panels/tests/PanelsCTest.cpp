// The panels of Shadow, Smoke, Snow Drift, Squint, Star and Stone Wall in the
// real product window: their pages and controls, the translation contexts of
// their texts, the numbers their sliders offer, and the controls that follow
// other values (the shadow's mode, the drift height and dust, the star's type
// and single colour).

#include "effects/Shadow/ShadowGeometry.h"
#include "effects/framework/parameters/ModeBasedSliderScaler.h"
#include "effects/framework/parameters/SelectionBasedSliderScaler.h"
#include "image/core/FourCC.h"
#include "ui/controls/CheckboxControl.h"
#include "ui/controls/LightingBall.h"
#include "ui/controls/LightingControl.h"
#include "ui/controls/MultiModeSliderControl.h"
#include "ui/controls/RadioGroupControl.h"
#include "ui/controls/SliderControl.h"
#include "ui/controls/TabWidget.h"
#include "ui/controls/testing/QtPrinters.h"
#include "ui/panels/effects/ShadowInPreviewControl.h"
#include "ui/panels/effects/StarInPreviewControl.h"
#include "ui/panels/tests/PanelWalkSupport.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QRadioButton>
#include <QTranslator>

#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace didora {
namespace {

using testing::ColumnOf;
using testing::KindOf;
using testing::PanelWorld;
using testing::SizeText;

// Each test builds a complete window and checks it from outside: it sends values by code or clicks
// a control, then compares text read back from the panes with literal tables. Controls are found
// by effect and four-letter code. The layout, text and slider tests read what the panels built,
// while the reaction tests run ordered steps on a single window, so each expected row depends on
// the rows before it. The last test covers the three panels whose controls stay enabled
// throughout.
constexpr int32_t kShadow = FourCC("lmsH");
constexpr int32_t kSmoke = FourCC("lmsM");
constexpr int32_t kSnowDrift = FourCC("lmsD");
constexpr int32_t kSquint = FourCC("lmsQ");
constexpr int32_t kStar = FourCC("lmsT");
constexpr int32_t kStoneWall = FourCC("lmsW");
constexpr int32_t kAdaptive = kScalingModeAdaptive;
constexpr int32_t kFixed = kScalingModeFixed;

// Packs the first four characters with the first in the highest byte, so "SHip" becomes
// 0x53486970. The text must hold at least four characters, because at() has no valid answer beyond
// the end. Going through uint8_t keeps a character above 0x7F from being sign-extended into the
// bytes of its neighbours.
int32_t Code(const char* text)
{
    const QByteArray b(text);
    return static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint8_t>(b.at(0))) << 24) |
                                (static_cast<uint32_t>(static_cast<uint8_t>(b.at(1))) << 16) |
                                (static_cast<uint32_t>(static_cast<uint8_t>(b.at(2))) << 8) |
                                static_cast<uint32_t>(static_cast<uint8_t>(b.at(3))));
}

// Wraps the code as an integer. The star table also sends the same number as decimal text, which
// must read alike, and the bare four letters, which must read as 0.
QVariant Enum(const char* code)
{
    return QVariant(Code(code));
}

// Serialises a geometry that differs from the default only in its mode, so a reaction to this text
// comes from the drop flag and not from a changed outline.
QVariant ShadowText(bool drop)
{
    shadow::ShadowGeometry geometry;
    geometry.dropShadow = drop;
    return QVariant(geometry.ToString());
}

// GoogleTest makes a new fixture object for every test, so each one starts with a freshly built
// window and no value or click carries over from another test.
class PanelsCTest : public ::testing::Test {
protected:
    void SetUp() override { world = std::make_unique<PanelWorld>(); }
    void TearDown() override { world.reset(); }

    template <class Control = ParameterControl>
    Control* InPane(int32_t effect, const char* code)
    {
        // qobject_cast gives null both for a missing control and for one of another class, so a
        // single check of the result covers existence and type.
        return qobject_cast<Control*>(world->Control(effect, Code(code)));
    }

    /// "CODE:on" / "CODE:off" for each code's control in the effect's pane.
    QString States(int32_t effect, const QStringList& codes)
    {
        // The entries follow the order of `codes` and are joined by single spaces. An expected
        // string must list the same codes in the same order, or the comparison fails even when all
        // states are right.
        return testing::EnabledStates(world->Window(), effect, codes);
    }

    std::unique_ptr<PanelWorld> world;
};

// The expected make-up of one panel. Each page pairs its title with its column of entries, where
// an entry is the control's code followed by its kind, as in "PSob size".
struct PanelLayout {
    int32_t effect;
    std::vector<std::pair<const char*, QStringList>> pages;
};

TEST_F(PanelsCTest, EachPanelBuildsItsPagesWithTheirControlsInOrder)
{
    // The order of pages and of entries is part of the expectation. Moving a control within a
    // panel means moving its entry here too.
    const PanelLayout layouts[] = {
        {kShadow,
         {{"Basic",
           {"FSmo radio", "SHip preview", "sdwO slider", "PSob size", "PSpb size", "PSfo slider", "PSsc colour",
            "PSrs check"}}}},
        {kSmoke,
         {{"Basic",
           {"FSmo radio", "SMsm radio", "SMsd dial", "SMsl size", "SMpu size", "SMsw slider", "SMss slider",
            "SMsr slider", "SMso slider", "Lyrs check", "SMbo check", "SMdb check", "SMrs seed"}},
          {"Color and Lighting", {"SMco colour", "SMst slider", "LLiP dial", "SLls slider", "SLlc colour"}}}},
        {kSnowDrift,
         {{"Basic",
           {"FSmo radio", "SDsh size", "SDsc slider", "SDsr slider", "SDsd slider", "SDbo check", "SDdu slider",
            "SDid slider", "SDdt slider", "SDrs seed"}},
          {"Lighting", {"SDli dial", "SDss slider", "SDco colour"}}}},
        {kSquint, {{"Basic", {"FSmo radio", "SQbr size", "SQsb slider"}}}},
        {kStar,
         {{"Basic",
           {"FSmo radio", "STst radio", "STip preview", "STsi slider", "STin slider", "STbu slider", "STsq slider",
            "STga slider", "STir slider", "STal slider", "STrs seed"}},
          {"Colors", {"STsc check", "STcl colour", "STge gradient", "STfc check", "STop slider"}}}},
        {kStoneWall,
         {{"Basic",
           {"FSmo radio", "SWsi size", "SWro slider", "SWsc colour", "SWmw slider", "SWmc colour", "SWbv slider",
            "SWsr slider", "SWrg slider", "SWmf check", "SWse check", "SWrd seed"}},
          {"Lighting", {"SWli lighting", "SWlb slider"}}}},
    };
    for (const PanelLayout& layout : layouts) {
        SCOPED_TRACE(FourCCToString(layout.effect));
        QStringList titles;
        for (const auto& page : layout.pages)
            titles << QLatin1String(page.first);
        // This must stop the test on a mismatch: the loop below uses the position of a tab in the
        // window as an index into layout.pages, and an extra tab would read past its end.
        ASSERT_EQ(world->PageTitles(layout.effect), titles);
        const QList<TabWidget*> pages = world->Pages(layout.effect);
        for (int i = 0; i < pages.size(); ++i)
            EXPECT_EQ(ColumnOf(pages[i]), layout.pages[i].second) << layout.pages[i].first;
    }
    // The handles' controls are the right ones for their effect.
    EXPECT_TRUE(InPane<ShadowInPreviewControl>(kShadow, "SHip"));
    // The columns above call both of these controls just "preview", so a swapped pair of classes
    // would go unnoticed there. The casts tell them apart.
    EXPECT_TRUE(InPane<StarInPreviewControl>(kStar, "STip"));
}

// Every text goes through the translation catalogue; a catalogue that marks
// each text with its context shows which context the panel asked for.
class ContextMarker : public QTranslator {
public:
    // A QTranslator with no catalogue loaded reports itself as empty, and Qt does not announce a
    // language change when an empty one is installed. This one produces its texts in code, so it
    // has to deny being empty.
    bool isEmpty() const override { return false; }
    // Puts the context in brackets before the source text, so "Basic" requested in "SmokeUI" comes
    // back as "[SmokeUI]Basic". A text that never passed through translation has no brackets and
    // fails the comparison. The disambiguation and the plural count are ignored.
    QString translate(const char* context, const char* sourceText, const char* = nullptr, int = -1) const override
    {
        return QLatin1Char('[') + QLatin1String(context) + QLatin1Char(']') + QString::fromUtf8(sourceText);
    }
};

// A plain TEST, because the PanelsCTest fixture builds its window in SetUp, before a test body
// could install the marker. The texts would then already have been fetched without their contexts.
TEST(PanelsCTexts, TextsAreTranslatedInTheirContexts)
{
    ContextMarker marker;
    // The marker is active only while the window is being built, so the marks found below belong
    // to texts requested during construction.
    QCoreApplication::installTranslator(&marker);
    auto world = std::make_unique<PanelWorld>();
    QCoreApplication::removeTranslator(&marker);
    // Fixed mode gives the size sliders the " (pixels)" ending that is checked further down. It is
    // chosen once the marker is gone, and the ending is expected without a context mark.
    world->Window().Reflect(FourCC("FSmo"), kFixed);

    const auto control = [&](int32_t effect, const char* code) { return world->Control(effect, Code(code)); };
    // Reads the visible text of a slider or a check box, the two kinds that the tables below use.
    const auto label = [&](int32_t effect, const char* code) -> QString {
        ParameterControl* c = control(effect, code);
        if (auto* slider = qobject_cast<SliderControl*>(c))
            return slider->Label()->text();
        if (auto* box = qobject_cast<CheckboxControl*>(c))
            return box->CheckBox()->text();
        // A missing control also ends up here, since both casts give null for it. The returned
        // text matches no row, so the row fails with a readable message instead of dereferencing
        // null.
        return QStringLiteral("no label");
    };
    // A check box control can carry its tooltip on the inner box or on the control around it. The
    // inner one wins and the outer one is read only when the inner is empty; other controls have
    // just their own.
    const auto tip = [&](int32_t effect, const char* code) -> QString {
        ParameterControl* c = control(effect, code);
        if (auto* box = qobject_cast<CheckboxControl*>(c))
            return box->CheckBox()->toolTip().isEmpty() ? box->toolTip() : box->CheckBox()->toolTip();
        return c ? c->toolTip() : QStringLiteral("missing");
    };
    const struct {
        int32_t effect;
        const char* code;
        QString label;
        QString tooltip;
    } cases[] = {
        {kShadow, "sdwO", "[QObject]Overall Opacity", "[ShadowUI]The opacity of the shadow"},
        {kShadow, "PSrs", "[QObject]Reflect selection color",
         "[ShadowUI]Render a reflection of the selection instead of a single shadow color"},
        {kSmoke, "SMsw", "[QObject]Expansion", "[SmokeUI]Amount the smoke spreads from the column"},
        {kSmoke, "Lyrs", "[QObject]Layered smoke", "[SmokeUI]Renders an additional, overlapping layer of smoke"},
        // Two of Smoke's boxes share their tooltips with other panels.
        {kSmoke, "SMbo", "[QObject]Start from bottom",
         "[QObject]Starts the effect from the bottom of the selection rather than the top"},
        {kSmoke, "SMdb", "[QObject]Mask selection", "[QObject]Prevents the effect from appearing inside the selection"},
        {kSnowDrift, "SDbo", "[QObject]Start from selection bottom",
         "[SnowDriftUI]When check box is selected, this puts the snow drift at the bottom of the selection"},
        {kSnowDrift, "SDdt", "[QObject]Bright Features Threshold",
         "[SnowDriftUI]Extends snow dust coverage into dark areas"},
        {kSquint, "SQsb", "[QObject]Streak Brightness", "[SquintUI]Overall brightness of the streaks"},
        {kStar, "STbu", "[QObject]Side Bulge", "[StarUI]Amount of curvy bend of the star edges"},
        {kStar, "STfc", "[QObject]Radiate from center",
         "[StarUI]Color extends from the center point of the star instead of the edges"},
        {kStoneWall, "SWmw", "[QObject]Mortar Thickness",
         "[StoneWallUI]Width of mortar grooves relative to stone size"},
        // Stone Wall's seamless box keeps the shared tooltip.
        {kStoneWall, "SWse", "[QObject]Seamless tile",
         "[QObject]Check this box to create a smoothly repeating pattern"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(FourCCToString(c.effect) + " " + c.code);
        EXPECT_EQ(label(c.effect, c.code), c.label);
        EXPECT_EQ(tip(c.effect, c.code), c.tooltip);
    }

    // Size sliders: the base label and tooltip in the panel's contexts.
    const struct {
        int32_t effect;
        const char* code;
        const char* label;
        const char* tooltip;
    } sizes[] = {
        {kShadow, "PSpb", "[QObject]Perspective Blur", "[ShadowUI]Amount of increasing blur away from the base"},
        {kSmoke, "SMsl", "[QObject]Column Length", "[SmokeUI]Total length of the smoke"},
        {kSnowDrift, "SDsh", "[QObject]Drift Height", "[SnowDriftUI]The maximum height of the snow drift"},
        {kSquint, "SQbr", "[QObject]Ghost Radius", "[SquintUI]Distance the image is shifted"},
        {kStoneWall, "SWsi", "[QObject]Stone Size", "[StoneWallUI]Average size of the stones"},
    };
    // Size sliders add to their base texts, so they are not compared whole. For "PSpb" the label
    // has to begin with "[QObject]Perspective Blur" and end with " (pixels)", and the tooltip
    // needs to contain the panel's sentence somewhere.
    for (const auto& s : sizes) {
        SCOPED_TRACE(FourCCToString(s.effect) + " " + s.code);
        const QString shown = label(s.effect, s.code);
        const QString tooltip = tip(s.effect, s.code);
        EXPECT_TRUE(shown.startsWith(QLatin1String(s.label))) << qPrintable(shown);
        EXPECT_TRUE(shown.endsWith(QLatin1String(" (pixels)"))) << qPrintable(shown);
        EXPECT_TRUE(tooltip.contains(QLatin1String(s.tooltip))) << qPrintable(tooltip);
    }

    // Page titles in the panel's context; radio texts in "QObject", their
    // tooltips in the panel's.
    EXPECT_EQ(world->PageTitles(kSmoke), QStringList({"[SmokeUI]Basic", "[SmokeUI]Color and Lighting"}));
    EXPECT_EQ(world->PageTitles(kStoneWall), QStringList({"[StoneWallUI]Basic", "[StoneWallUI]Lighting"}));
    EXPECT_EQ(world->PageTitles(kStar), QStringList({"[StarUI]Basic", "[StarUI]Colors"}));
    // A radio group carries its texts on its buttons, which the two lambdas above do not read, so
    // one button of each group is looked up by its value code.
    auto* starType = qobject_cast<RadioGroupControl*>(control(kStar, "STst"));
    ASSERT_TRUE(starType);
    EXPECT_EQ(starType->Button(Code("STco"))->text(), "[QObject]Curvy");
    EXPECT_EQ(starType->Button(Code("STco"))->toolTip(),
              "[StarUI]Renders more complex stars and gears with curved edges and more shape options");
    auto* smokeType = qobject_cast<RadioGroupControl*>(control(kSmoke, "SMsm"));
    ASSERT_TRUE(smokeType);
    EXPECT_EQ(smokeType->Button(Code("SMbm"))->text(), "[QObject]Billowing");
    EXPECT_EQ(smokeType->Button(Code("SMbm"))->toolTip(), "[SmokeUI]Billowing mode creates thick, puffy smoke");
}

TEST_F(PanelsCTest, SlidersOfferThePanelsNumbersInBothModes)
{
    // One row is one slider in one scaling mode. "SMsl" offers 5..6000 with default 600 in Fixed
    // but 3..100 with default 3 in Adaptive. In the rows with curve 0 the default is the number in
    // the range closest to zero: 0 for -50..50, 3 for 3..50, 10 for 10..100.
    const struct {
        int32_t effect;
        const char* code;
        int32_t mode;
        const char* expected; ///< minimum..maximum curve c default d step s
    } cases[] = {
        {kShadow, "sdwO", kAdaptive, "0..100 curve 0 default 0 step 1"},
        {kShadow, "PSob", kFixed, "0..750 curve 0.8 default 100 step 1"},
        {kShadow, "PSob", kAdaptive, "0..100 curve 0 default 0 step 1"},
        {kShadow, "PSpb", kFixed, "0..750 curve 0.8 default 100 step 1"},
        {kShadow, "PSpb", kAdaptive, "0..100 curve 0 default 0 step 1"},
        {kSmoke, "SMsl", kFixed, "5..6000 curve 0.8 default 600 step 1"},
        {kSmoke, "SMsl", kAdaptive, "3..100 curve 0 default 3 step 1"},
        {kSmoke, "SMpu", kFixed, "5..600 curve 0.8 default 60 step 1"},
        {kSmoke, "SMpu", kAdaptive, "5..100 curve 0 default 5 step 1"},
        {kSmoke, "SMsw", kFixed, "-10..100 curve 0 default 0 step 1"},
        {kSnowDrift, "SDsh", kFixed, "0..2000 curve 0.8 default 120 step 1"},
        {kSnowDrift, "SDsh", kAdaptive, "0..100 curve 0 default 0 step 1"},
        {kSnowDrift, "SDdt", kAdaptive, "0..100 curve 0 default 0 step 1"},
        {kSquint, "SQbr", kFixed, "0..2000 curve 0 default 0 step 1"},
        {kSquint, "SQbr", kAdaptive, "0..100 curve 0 default 0 step 1"},
        {kSquint, "SQsb", kFixed, "10..100 curve 0 default 10 step 1"},
        {kStar, "STsi", kAdaptive, "3..50 curve 0 default 3 step 1"},
        {kStar, "STbu", kAdaptive, "-50..50 curve 0 default 0 step 1"},
        {kStar, "STal", kFixed, "0..100 curve 0 default 0 step 1"},
        {kStoneWall, "SWsi", kFixed, "5..600 curve 0.8 default 100 step 1"},
        {kStoneWall, "SWsi", kAdaptive, "3..100 curve 0 default 3 step 1"},
        {kStoneWall, "SWmw", kAdaptive, "1..100 curve 0 default 1 step 1"},
        {kStoneWall, "SWlb", kAdaptive, "0..100 curve 0 default 0 step 1"},
    };
    for (const auto& c : cases) {
        // The mode goes in before the numbers are read, because a size slider changes its range
        // with it. Every row sets its own mode, so rows can be added or reordered freely.
        world->Window().Reflect(FourCC("FSmo"), QVariant(c.mode));
        auto* slider = InPane<SliderControl>(c.effect, c.code);
        ASSERT_NE(slider, nullptr) << FourCCToString(c.effect) << " " << c.code;
        const QString offered = testing::OfferedNumbers(slider);
        EXPECT_EQ(offered, QLatin1String(c.expected))
            << FourCCToString(c.effect) << " " << c.code << (c.mode == kFixed ? " fixed" : " adaptive");
    }
    // Leaves the window in Adaptive whatever mode the last row used, so the checks below do not
    // depend on the order of the table.
    world->Window().Reflect(FourCC("FSmo"), QVariant(kAdaptive));

    // The shadow's blurs are measured against the selection, each with its
    // own scaler; the other size sliders against the image.
    const struct {
        int32_t effect;
        const char* code;
        bool selection;
    } scalers[] = {{kShadow, "PSob", true},    {kShadow, "PSpb", true},     {kSmoke, "SMsl", false},
                   {kSmoke, "SMpu", false},    {kSnowDrift, "SDsh", false}, {kSquint, "SQbr", false},
                   {kStoneWall, "SWsi", false}};
    for (const auto& s : scalers) {
        auto* slider = InPane<MultiModeSliderControl>(s.effect, s.code);
        ASSERT_TRUE(slider) << s.code;
        SliderScaler* scaler = slider->Scaler().get();
        // This and the next check together demand exactly one of the two scaler classes. A slider
        // with some third kind of scaler fails one of them, and so does a scaler that is both.
        EXPECT_EQ(dynamic_cast<SelectionBasedSliderScaler*>(scaler) != nullptr, s.selection) << s.code;
        EXPECT_EQ(dynamic_cast<ModeBasedSliderScaler*>(scaler) != nullptr, !s.selection) << s.code;
        // The scaler has to carry the code of its own slider, so one scaler handed to two sliders
        // fails for at least one of them.
        EXPECT_EQ(scaler->key, Code(s.code)) << s.code;
    }
    EXPECT_NE(InPane<MultiModeSliderControl>(kShadow, "PSob")->Scaler().get(),
              InPane<MultiModeSliderControl>(kShadow, "PSpb")->Scaler().get());

    // Stone Wall's light stays at least 45 degrees above the wall.
    auto* lighting = InPane<LightingControl>(kStoneWall, "SWli");
    ASSERT_TRUE(lighting);
    EXPECT_EQ(lighting->Ball()->MinimumInclination(), 45.0);
    EXPECT_TRUE(lighting->HighlightColorControl());
}

/// A step of a reaction table: what happens, then the states it leaves.
struct Step {
    const char* what;
    // The actions capture the test's local variables by reference, so they may only run while that
    // test function is still active.
    std::function<void()> act;
    const char* expected;
};

// Three controls, PSpb, PSfo and PSrs, are enabled only for a perspective shadow. The colour PSsc
// depends on both mode and reflection, while PSob and the opacity sdwO stay enabled in every step.
TEST_F(PanelsCTest, ShadowControlsFollowTheShadowModeAndTheReflection)
{
    auto* inPreview = InPane<ShadowInPreviewControl>(kShadow, "SHip");
    auto* reflect = InPane<CheckboxControl>(kShadow, "PSrs");
    ASSERT_TRUE(inPreview && reflect);
    world->Choose(kShadow);
    // Clicking the button takes the user's path, whereas `geometry` sends a stored outline as a
    // setting would. Both must lead to the same states.
    const auto clickMode = [&](const char* mode) { inPreview->ModeGroup()->Button(Code(mode))->click(); };
    const auto reflect_ = [&](bool value) { world->Window().Reflect(FourCC("PSrs"), value); };
    // A click toggles the box, so its result depends on the steps before it. Qt ignores click() on
    // a disabled button, so this step only works while the shadow is in perspective, where PSrs is
    // enabled.
    const auto tick = [&] { reflect->CheckBox()->click(); };
    const auto geometry = [&](bool drop) { world->Window().Reflect(FourCC("SHip"), ShadowText(drop)); };
    const QStringList codes = {"PSpb", "PSfo", "PSrs", "PSsc", "PSob", "sdwO"};
    // The colour PSsc obeys whichever value arrived last. After a mode it is off only for
    // perspective with the box ticked; after a reflection value it is off whenever that value is
    // true, even under a drop shadow. Sending the same drop outline again therefore turns it back
    // on, which also shows that an unchanged outline still triggers the reaction.
    const std::vector<Step> steps = {
        {"perspective chosen", [&] { clickMode("sdps"); }, "PSpb:on PSfo:on PSrs:on PSsc:on PSob:on sdwO:on"},
        {"reflection ticked", tick, "PSpb:on PSfo:on PSrs:on PSsc:off PSob:on sdwO:on"},
        {"drop chosen, box still ticked", [&] { clickMode("sddr"); },
         "PSpb:off PSfo:off PSrs:off PSsc:on PSob:on sdwO:on"},
        {"perspective again", [&] { clickMode("sdps"); }, "PSpb:on PSfo:on PSrs:on PSsc:off PSob:on sdwO:on"},
        {"reflection unticked", tick, "PSpb:on PSfo:on PSrs:on PSsc:on PSob:on sdwO:on"},
        // A setting: the box's value, then the outline with its mode.
        {"drop shadow applied", [&] { geometry(true); }, "PSpb:off PSfo:off PSrs:off PSsc:on PSob:on sdwO:on"},
        {"reflection true while drop", [&] { reflect_(true); }, "PSpb:off PSfo:off PSrs:off PSsc:off PSob:on sdwO:on"},
        {"the same drop outline again", [&] { geometry(true); }, "PSpb:off PSfo:off PSrs:off PSsc:on PSob:on sdwO:on"},
        {"perspective applied, box ticked", [&] { geometry(false); },
         "PSpb:on PSfo:on PSrs:on PSsc:off PSob:on sdwO:on"},
        {"reflection false", [&] { reflect_(false); }, "PSpb:on PSfo:on PSrs:on PSsc:on PSob:on sdwO:on"},
        {"reflection as text", [&] { world->Window().Reflect(FourCC("PSrs"), QStringLiteral("true")); },
         "PSpb:on PSfo:on PSrs:on PSsc:off PSob:on sdwO:on"},
        {"reflection as number 0", [&] { world->Window().Reflect(FourCC("PSrs"), 0); },
         "PSpb:on PSfo:on PSrs:on PSsc:on PSob:on sdwO:on"},
        // Another effect's values leave the panel alone.
        {"others' codes",
         [&] {
             world->Window().Reflect(FourCC("STsc"), true);
             world->Window().Reflect(FourCC("SDsh"), SizeText(0, kFixed));
             world->Window().Reflect(FourCC("PSmo"), 1); // the old mode code is no value of this panel
         },
         "PSpb:on PSfo:on PSrs:on PSsc:on PSob:on sdwO:on"},
        {"drop chosen by the user", [&] { clickMode("sddr"); }, "PSpb:off PSfo:off PSrs:off PSsc:on PSob:on sdwO:on"},
    };
    // The steps share one window and build on each other. After a failure, look at the first
    // failing step, since later ones may fail only as a consequence.
    for (const Step& step : steps) {
        step.act();
        EXPECT_EQ(States(kShadow, codes), QLatin1String(step.expected)) << step.what;
    }
    // The user's choices reached the setting.
    EXPECT_TRUE(inPreview->IsDropShadow());
}

// Two independent rules are at work. The four shape controls follow the height SDsh alone, and the
// threshold SDdt follows SDid alone. Neither rule may disturb the other's controls or the ones
// collected in `rest`.
TEST_F(PanelsCTest, SnowDriftShapeFollowsTheHeightAndTheThresholdTheDust)
{
    const QStringList codes = {"SDsc", "SDsr", "SDsd", "SDbo", "SDdt", "SDsh", "SDdu", "SDid", "SDrs", "SDli"};
    // The shape controls are on for a height above 0.000001 in either mode. Exactly 0.000001 still
    // counts as no height, while 0.0000011 is enough to enable them.
    const QString shapeOn = "SDsc:on SDsr:on SDsd:on SDbo:on";
    const QString shapeOff = "SDsc:off SDsr:off SDsd:off SDbo:off";
    const QString rest = " SDsh:on SDdu:on SDid:on SDrs:on SDli:on";
    // Rows run in order on one window. The malformed texts "garbage" and "1 2 3" each follow a row
    // that leaves the shape off, so their fallback of 50 percent shows as a change. For SDid, 0.4
    // counts as zero and turns the threshold off, as do -3 and NaN, while 1, the text "7" and the
    // huge 1e300 turn it on.
    testing::ExpectStatesAfterEach(
        world->Window(), kSnowDrift, codes,
        {
            {"SDsh", SizeText(0, kAdaptive), shapeOff + " SDdt:on" + rest},
            {"SDsh", SizeText(120, kFixed), shapeOn + " SDdt:on" + rest},
            {"SDsh", SizeText(0.000001, kFixed), shapeOff + " SDdt:on" + rest},
            {"SDsh", SizeText(0.0000011, kAdaptive), shapeOn + " SDdt:on" + rest},
            {"SDsh", SizeText(0.000001, kAdaptive), shapeOff + " SDdt:on" + rest},
            // Not a size text of two parts: the parser's 50 percent.
            {"SDsh", QVariant(QStringLiteral("garbage")), shapeOn + " SDdt:on" + rest},
            {"SDsh", SizeText(0, kFixed), shapeOff + " SDdt:on" + rest},
            {"SDsh", QVariant(QStringLiteral("1 2 3")), shapeOn + " SDdt:on" + rest},
            // A number that is none reads 0, whatever the mode; so do negatives.
            {"SDsh", QVariant(QStringLiteral("abc 1179870840")), shapeOff + " SDdt:on" + rest},
            {"SDsh", SizeText(1, kFixed), shapeOn + " SDdt:on" + rest},
            {"SDsh", SizeText(-5, kFixed), shapeOff + " SDdt:on" + rest},
            {"SDsh", QVariant(QStringLiteral("nan 1179869540")), shapeOff + " SDdt:on" + rest},
            {"SDid", 0, shapeOff + " SDdt:off" + rest},
            {"SDid", 1, shapeOff + " SDdt:on" + rest},
            {"SDid", -3, shapeOff + " SDdt:off" + rest},
            {"SDid", QStringLiteral("7"), shapeOff + " SDdt:on" + rest},
            {"SDid", std::numeric_limits<double>::quiet_NaN(), shapeOff + " SDdt:off" + rest},
            {"SDid", 1e300, shapeOff + " SDdt:on" + rest},
            {"SDsh", SizeText(27, kAdaptive), shapeOn + " SDdt:on" + rest},
            // All-feature dust is not the bright-feature dust.
            {"SDdu", 0, shapeOn + " SDdt:on" + rest},
            {"SDid", 0.4, shapeOn + " SDdt:off" + rest},
            {"SDid", 20, shapeOn + " SDdt:on" + rest},
        });
}

// The type STst alone decides the six shape controls, and the single colour STsc alone decides the
// colour controls. Each expected row is therefore one of three shape strings joined to one of two
// colour strings.
TEST_F(PanelsCTest, StarShapeFollowsTheTypeAndColoursTheSingleColour)
{
    const QStringList codes = {"STbu", "STsq", "STga", "STir", "STal", "STrs", "STsi",
                               "STin", "STcl", "STge", "STfc", "STop", "STsc", "STip"};
    // These strings are glued together without a separator, so the later pieces begin with a
    // space. The pieces must also keep the order of `codes`.
    const QString always = " STsi:on STin:on";
    const QString classic = "STbu:off STsq:off STga:off STir:off STal:off STrs:off" + always;
    // This is also the result for any value that is neither STcm nor STim: the unknown code STxx,
    // the number 0 and the text "STcm" all end here.
    const QString curvy = "STbu:on STsq:on STga:on STir:off STal:off STrs:off" + always;
    const QString irregular = "STbu:on STsq:on STga:on STir:on STal:on STrs:on" + always;
    // A single colour enables the colour control STcl and disables the gradient STge together with
    // STfc. The opacity STop remains available in both cases.
    const QString single = " STcl:on STge:off STfc:off STop:on STsc:on STip:on";
    const QString gradient = " STcl:off STge:on STfc:on STop:on STsc:on STip:on";
    // The first row already expects the gradient states although no STsc value has been sent, so
    // it also checks that the panel starts without the single colour.
    testing::ExpectStatesAfterEach(
        world->Window(), kStar, codes,
        {
            {"STst", Enum("STcm"), classic + gradient},
            {"STst", Enum("STco"), curvy + gradient},
            {"STst", Enum("STim"), irregular + gradient},
            {"STsc", true, irregular + single},
            {"STst", Enum("STcm"), classic + single},
            // A type the panel does not know: curved, not irregular.
            {"STst", Enum("STxx"), curvy + single},
            {"STst", Enum("STim"), irregular + single},
            {"STst", 0, curvy + single},
            {"STsc", false, curvy + gradient},
            {"STst", QString::number(Code("STim")), irregular + gradient},
            {"STst", QStringLiteral("STcm"), curvy + gradient}, // a text that is no number reads 0
            {"STst", Enum("STcm"), classic + gradient},
            {"STsc", QStringLiteral("true"), classic + single},
            {"STsc", 0, classic + gradient},
            // Another effect's values leave the panel alone.
            {"SMsm", Enum("SMbm"), classic + gradient},
            {"PSrs", true, classic + gradient},
        });
    // The user's own choice of a type reacts alike.
    auto* type = InPane<RadioGroupControl>(kStar, "STst");
    ASSERT_TRUE(type);
    // The table ends on the classic type with the single colour off. This click must therefore
    // enable all six shape controls and leave the colour controls as they were.
    type->Button(Code("STim"))->click();
    EXPECT_EQ(States(kStar, codes), irregular + gradient);
    auto* singleBox = InPane<CheckboxControl>(kStar, "STsc");
    ASSERT_TRUE(singleBox);
    // The last STsc value in the table was 0, so one click ticks the box. A row added there that
    // leaves it true would reverse the outcome expected here.
    singleBox->CheckBox()->click();
    EXPECT_EQ(States(kStar, codes), irregular + single);
}

TEST_F(PanelsCTest, PanelsWithoutReactionsKeepEveryControlEnabled)
{
    // Sends values that disable controls in the Star, Snow Drift and Shadow panels, along with
    // some of Smoke's and Stone Wall's own. None of them may switch off anything in the three
    // panels checked below.
    for (const auto& value : std::vector<std::pair<const char*, QVariant>>{{"STst", Enum("STcm")},
                                                                           {"STsc", true},
                                                                           {"SDsh", SizeText(0, kFixed)},
                                                                           {"SDid", 0},
                                                                           {"PSrs", true},
                                                                           {"SHip", ShadowText(true)},
                                                                           {"SWse", true},
                                                                           {"Lyrs", false},
                                                                           {"SMsm", Enum("SMbm")}})
        world->Window().Reflect(Code(value.first), value.second);
    for (int32_t effect : {kSmoke, kSquint, kStoneWall}) {
        const QList<ParameterControl*> controls = world->BoundControls(effect);
        // Without this, an empty list would let the loop below pass with nothing checked. Three is
        // the size of the smallest panel here: Squint has just FSmo, SQbr and SQsb.
        EXPECT_GE(controls.size(), 3) << FourCCToString(effect);
        for (ParameterControl* control : controls)
            EXPECT_TRUE(control->isEnabled()) << FourCCToString(effect) << " " << KindOf(control).toStdString();
    }
}

} // namespace
} // namespace didora
