// The panels of Animal Fur, Backlight, Bevel, Brick Wall, Brushed Metal,
// Chrome, Clouds, Corona, Diamond Plate, Drip and Electrify in the real
// product window: their pages and controls, the fixed control width, the
// size sliders' texts in both scaling modes, and every reaction to a value.

#include "effects/framework/parameters/DistanceTransFormSliderScaler.h"
#include "effects/framework/parameters/MultiModeValue.h"
#include "image/core/FourCC.h"
#include "ui/controls/CheckboxControl.h"
#include "ui/controls/MultiModeSliderControl.h"
#include "ui/controls/RadioGroupControl.h"
#include "ui/controls/SliderControl.h"
#include "ui/controls/SliderEditBox.h"
#include "ui/controls/TabWidget.h"
#include "ui/controls/testing/QtPrinters.h"
#include "ui/mainwindow/PaneWidgets.h"
#include "ui/panels/tests/PanelWalkSupport.h"
#include "ui/preview/NotificationPanel.h"

#include <gtest/gtest.h>

#include <memory>

#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QRadioButton>
#include <QTest>
#include <QVBoxLayout>

#include <vector>

namespace didora {
namespace {

using testing::CodeText;
using testing::ColumnOf;
using testing::KindOf;
using testing::SizeText;
using testing::World;

// Checks eleven effect panels inside one product window that the tests share through World().
// Layouts() lists the expected tabs and controls and feeds the structure, width and scaling tests;
// the reaction tests push values with Reflect and compare the enabled states that follow, mostly
// through RunReactionTable. Effects and parameters are written as four-letter codes, which Code()
// packs into the integer keys the window uses. A pushed value reaches every panel that shows its
// key and stays in place for later steps, so the order of steps within a test matters.
constexpr int32_t kAdaptive = kScalingModeAdaptive;
constexpr int32_t kFixed = kScalingModeFixed;

// Packs the first four Latin-1 characters into one integer, first character in the highest byte:
// "lmfU" has the bytes 6C 6D 66 55 and gives 0x6C6D6655. The text must have at least four
// characters, since at() requires a valid index; further characters are ignored. It serves codes
// that arrive as table data, where the literals elsewhere use FourCC.
int32_t Code(const QString& text)
{
    const QByteArray b = text.toLatin1();
    // Each byte goes through uint8_t first, so a character above 0x7F is not sign-extended over
    // the higher bytes. The shifts are done unsigned because moving such a byte up by 24 would not
    // fit a signed int.
    return static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint8_t>(b.at(0))) << 24) |
                                (static_cast<uint32_t>(static_cast<uint8_t>(b.at(1))) << 16) |
                                (static_cast<uint32_t>(static_cast<uint8_t>(b.at(2))) << 8) |
                                static_cast<uint32_t>(static_cast<uint8_t>(b.at(3))));
}

// Adds nothing to its base; it only gives these tests a suite name of their own. The panels'
// values are not reset by anything here, which is why one test below puts a value back at its end.
class EffectPanelsA : public testing::PanelWorldTest {};

/// "CODE:on" / "CODE:off" for each code's control in the effect's pane.
QString EnabledStates(int32_t effect, const QStringList& codes)
{
    return testing::EnabledStates(World().Window(), effect, codes);
}

// Expected shape of one panel: its effect code, then its tabs from left to right.
struct PanelLayout {
    const char* effect;
    // Each pair holds a tab title and the texts that ColumnOf must give for that tab, from top to
    // bottom.
    std::vector<std::pair<const char*, QStringList>> pages;
};

// Built anew on each call; a range-for over the result keeps the temporary vector alive for the
// whole loop.
std::vector<PanelLayout> Layouts()
{
    // An entry is normally a parameter code followed by the kind of control. A titled group is
    // written as its title with its contents in brackets, so "Shadow[ICdl slider, ICdc colour]" is
    // a single item of the column holding two controls. A control added to, removed from or moved
    // within a panel needs the same change here. Clouds, "lmcL", is the only entry without "FSmo",
    // and the scaling test relies on tolerating that.
    return {
        {"lmfU",
         {{"Pattern",
           {"FSmo radio", "FUpa list", "FUpb colour", "FUpf colour", "FUsp slider", "FUps size", "FUss slider",
            "FUsd slider", "FUdo check", "FUST check", "FUrs seed"}},
          {"Hairs", {"FUdi dial", "FUhl size", "FUwi slider", "FUws size", "FUst slider", "FUec slider"}},
          {"Lighting", {"Highlights[FULi lighting]", "FUsh slider"}}}},
        {"lmbL",
         {{"Basic",
           {"FSmo radio", "BLip preview", "BLdc slider", "BLmo radio", "BLri slider", "BLbl size", "BLda slider",
            "BLds size", "BLrs seed"}},
          {"Color", {"BLge gradient", "BLop slider"}}}},
        {"lmbV",
         {{"Basic",
           {"FSmo radio", "Wdth size", "Cntr slider", "Smth real", "BErc slider", "BEty radio", "Drkn slider",
            "BEfi check", "BEbs list", "BmpA slider", "Spcn size", "BErS seed"}},
          {"Lighting", {"BEli lighting", "sdwC colour"}},
          {"Bevel Profile", {"BEpr profile"}}}},
        {"lmbW",
         {{"Basic",
           {"FSmo radio", "BKys size", "BKas real", "BPmo list", "BKco colour", "BKgr slider", "BKde slider",
            "BKgc colour", "MOfl check", "BKcv slider", "BKst slider", "BKer slider", "BKhi slider", "BKST check",
            "BKrs seed"}},
          {"Texture Offset", {"BKox size", "BKoy size"}}}},
        {"lmbM",
         {{"Basic",
           {"FSmo radio", "BMmo radio", "BMdi dial", "BMco colour", "BMgw slider", "BMde slider", "BMsm size",
            "BMbs size", "BMgd slider", "BMbv slider", "BMrs seed"}}}},
        {"lmcR",
         {{"Basic",
           {"FSmo radio", "Wdth size", "Cntr slider", "Smth real", "BErc slider", "BEty radio", "BEbs list",
            "BmpA slider", "Spcn size", "CHrs seed"}},
          {"Lighting", {"Highlights[BEli lighting]", "Tint[CHta slider, CHtc colour]", "CHrm map"}},
          {"Bevel Profile", {"BEpr profile"}}}},
        {"lmcL",
         {{"Basic",
           {"CLps slider", "CLco slider", "CLes slider", "CLbc colour", "CLsc colour", "CLty radio", "CLrs seed"}},
          {"Camera and Sky",
           {"CLst check", "CLpe check", "CLel slider", "CLfv slider", "CLhe slider", "CLsk check", "CLzc colour",
            "CLhc colour", "CLhp slider", "CLgp slider"}}}},
        {"lmcO",
         {{"Basic",
           {"FSmo radio", "CObn radio", "COgr size", "COls size", "COst slider", "COwa slider", "CObl slider",
            "COop slider", "COge gradient", "COfs check", "COfo check", "COrs seed"}},
          {"Corona Offset", {"COeo check", "COho size", "COvo size"}}}},
        {"lmmE",
         {{"Basic",
           {"FSmo radio", "MEds size", "MEda real", "MEdh slider", "MEdb slider", "MEdt slider", "MEdm slider",
            "MEla slider", "MEtd dial", "MEst check", "MEra seed"}},
          {"Color and Lighting", {"MEco colour", "MErm map", "MEli lighting"}}}},
        {"lmdR",
         {{"Basic", {"FSmo radio", "DRdl size", "DRdw size", "DRds slider", "DRdt slider", "DRdd slider", "DRrs seed"}},
          {"Melt", {"DRml size", "DRmw size", "DRmp slider"}},
          {"Lighting", {"Highlights[DRli lighting]", "Shadow[ICdl slider, ICdc colour]", "DRlc slider"}}}},
        {"lmeL",
         {{"Basic",
           {"FSmo radio", "ELas size", "ELal size", "ELth slider", "ELja slider", "ELbr slider", "ELbs slider",
            "ELrf check", "ELrs seed"}},
          {"Glow", {"ELgw slider", "ELop slider", "ELic colour", "ELoc colour"}}}},
    };
}

// Compares whole lists rather than looking up single controls, so an extra, missing, misplaced or
// wrongly typed control fails alike.
TEST_F(EffectPanelsA, EachPanelBuildsItsPagesWithTheirControlsInOrder)
{
    for (const PanelLayout& layout : Layouts()) {
        const int32_t effect = Code(QLatin1String(layout.effect));
        SCOPED_TRACE(layout.effect);
        QStringList titles;
        for (const auto& page : layout.pages)
            titles << QLatin1String(page.first);
        // Must be an ASSERT: the loop below indexes layout.pages by the position of the real tab,
        // and a panel with more tabs than expected would read past the end. A mismatch therefore
        // ends the test at this effect.
        ASSERT_EQ(World().PageTitles(effect), titles);
        const QList<TabWidget*> pages = World().Pages(effect);
        for (int i = 0; i < pages.size(); ++i)
            EXPECT_EQ(ColumnOf(pages[i]), layout.pages[i].second) << layout.pages[i].first;
    }
}

// Works in two passes per panel: exact width for the controls placed directly in a column, then a
// lower bound for every bound control.
TEST_F(EffectPanelsA, EveryPageControlHasTheOneControlWidth)
{
    const int w = QFontMetrics(QFont()).averageCharWidth();
    // The expected width grows with the default font, so it is computed and not fixed: with an
    // average character width of 6 it is 19 * 6 + 196 = 310 pixels.
    const int width = 19 * w + 196;
    for (const PanelLayout& layout : Layouts()) {
        const int32_t effect = Code(QLatin1String(layout.effect));
        for (TabWidget* page : World().Pages(effect)) {
            QVBoxLayout* column = page->ControlColumn();
            for (int i = 0; i < column->count(); ++i) {
                QWidget* item = column->itemAt(i)->widget();
                // A column also holds items that are not parameter controls, such as titled
                // groups, and these are free to have another width. The cast also yields null for
                // a layout item without a widget, so that is skipped too.
                if (!qobject_cast<ParameterControl*>(item))
                    continue;
                // The index counts skipped items as well, so ColumnOf must give one text per
                // column item for the trace to name the right control.
                SCOPED_TRACE(std::string(layout.effect) + " " + ColumnOf(page).at(i).toStdString());
                // Equal minimum and maximum are what make the width fixed; checking only one would
                // let the control shrink or stretch.
                EXPECT_EQ(item->minimumWidth(), width);
                EXPECT_EQ(item->maximumWidth(), width);
            }
        }
        // Reaches the controls nested in groups, which the column loop passes over. They may be
        // wider than the common width but not narrower, hence the inequality.
        for (ParameterControl* control : World().BoundControls(effect))
            EXPECT_GE(control->minimumWidth(), width) << layout.effect << " " << testing::KindOf(control).toStdString();
    }
}

// Checks the numbers a slider offers after the scaling mode is set, comparing one text so that a
// failure shows range, curve, default and step together.
TEST_F(EffectPanelsA, SlidersOfferThePanelsNumbersInBothModes)
{
    // Size sliders can appear once per mode because the mode replaces the whole set of numbers:
    // "FUps" runs 10..999 with default 200 when fixed, and 5..100 with default 5 when adaptive.
    // "BLbl" even changes its step, from 0.5 to 1. Sliders without a scaling mode need only one
    // row.
    const struct {
        const char* effect;
        const char* code;
        int32_t mode;
        const char* expected; ///< minimum..maximum curve c default d step s
    } cases[] = {
        {"lmfU", "FUps", kFixed, "10..999 curve 0.8 default 200 step 1"},
        {"lmfU", "FUps", kAdaptive, "5..100 curve 0 default 5 step 1"},
        {"lmfU", "FUsh", kAdaptive, "20..100 curve 0 default 20 step 1"},
        {"lmbL", "BLbl", kFixed, "0..10 curve 0 default 0 step 0.5"},
        {"lmbL", "BLbl", kAdaptive, "0..100 curve 0 default 0 step 1"},
        {"lmbL", "BLri", kAdaptive, "2..100 curve 0 default 2 step 1"},
        {"lmbL", "BLda", kAdaptive, "3..100 curve 0 default 3 step 1"},
        {"lmbV", "Wdth", kFixed, "3..1000 curve 0.8 default 80 step 1"},
        {"lmbV", "Wdth", kAdaptive, "1..100 curve 0 default 1 step 1"},
        {"lmbV", "Smth", kAdaptive, "0..100 curve 0 default 0 step 1"},
        {"lmbW", "BKys", kFixed, "4..600 curve 0.8 default 100 step 1"},
        {"lmbW", "BKys", kAdaptive, "3..100 curve 0 default 3 step 1"},
        {"lmbW", "BKox", kFixed, "-100..100 curve 0 default 0 step 1"},
        {"lmbW", "BKoy", kAdaptive, "-100..100 curve 0 default 0 step 1"},
        {"lmbW", "BKas", kAdaptive, "1..8 curve 0 default 1 step 0.01"},
        {"lmbM", "BMsm", kFixed, "2..1000 curve 0.8 default 200 step 1"},
        {"lmbM", "BMbs", kFixed, "5..1000 curve 0.8 default 200 step 1"},
        {"lmbM", "BMbs", kAdaptive, "5..100 curve 0 default 5 step 1"},
        {"lmcR", "Smth", kAdaptive, "0..100 curve 0 default 0 step 0.01"},
        {"lmcR", "Spcn", kFixed, "3..1000 curve 0.8 default 80 step 1"},
        {"lmcL", "CLps", kAdaptive, "10..1000 curve 0.8 default 200 step 1"},
        {"lmcL", "CLel", kAdaptive, "0..90 curve 0 default 0 step 1"},
        {"lmcL", "CLfv", kAdaptive, "5..90 curve 0 default 5 step 1"},
        {"lmcL", "CLhe", kAdaptive, "1..100 curve 0 default 1 step 1"},
        {"lmcO", "COgr", kFixed, "5..3000 curve 0.8 default 300 step 1"},
        {"lmcO", "COho", kFixed, "-200..200 curve 0 default 0 step 1"},
        {"lmcO", "COvo", kAdaptive, "-100..100 curve 0 default 0 step 1"},
        {"lmmE", "MEds", kFixed, "16..1000 curve 0.8 default 300 step 1"},
        {"lmmE", "MEds", kAdaptive, "5..100 curve 0 default 5 step 1"},
        {"lmmE", "MEda", kAdaptive, "1..6 curve 0 default 1 step 0.25"},
        {"lmmE", "MEdh", kAdaptive, "1..100 curve 0 default 1 step 1"},
        {"lmdR", "DRdl", kFixed, "0..5000 curve 0.8 default 500 step 1"},
        {"lmdR", "DRmw", kFixed, "10..800 curve 0.8 default 100 step 1"},
        {"lmdR", "DRdw", kAdaptive, "5..100 curve 0 default 5 step 1"},
        {"lmeL", "ELth", kAdaptive, "1..100 curve 0.8 default 50 step 1"},
        {"lmeL", "ELal", kFixed, "10..2000 curve 0.8 default 300 step 1"},
    };
    for (const auto& c : cases) {
        // The mode is pushed before every row, so no row depends on the one before it and rows can
        // be added or reordered freely.
        World().Window().Reflect(FourCC("FSmo"), QVariant(c.mode));
        // Plain, real and size sliders all pass this cast, so one table covers the three kinds.
        auto* slider =
            qobject_cast<SliderControl*>(World().Control(Code(QLatin1String(c.effect)), Code(QLatin1String(c.code))));
        // Stops at the first code that finds no slider, because OfferedNumbers is about to be
        // given the pointer.
        ASSERT_NE(slider, nullptr) << c.effect << " " << c.code;
        const QString offered = testing::OfferedNumbers(slider);
        EXPECT_EQ(offered, QLatin1String(c.expected))
            << c.effect << " " << c.code << (c.mode == kFixed ? " fixed" : " adaptive");
    }
}

/// Chooses a scaling mode by clicking its button in the group of `effect`'s pane.
void ClickScalingMode(int32_t effect, int32_t mode)
{
    // Clouds has no such group, so its code must not be passed here.
    auto* group = qobject_cast<RadioGroupControl*>(World().Control(effect, FourCC("FSmo")));
    // A failed ASSERT leaves only this function, not the calling test, and it is allowed only
    // because the function returns void.
    ASSERT_NE(group, nullptr);
    // click() goes through the button as a user would, so the test also covers the path from one
    // group to all the others, which a value pushed with Reflect would bypass.
    group->Button(mode)->click();
}

// Looks for the tip by its wording, so another notification that happens to be open does not
// count.
bool TipShown()
{
    NotificationPanel* tip = World().Window().Notifications();
    // isHidden() asks whether the panel itself was hidden. isVisible() would also be false when a
    // parent window is not on screen, and would then report no tip regardless of the panel's
    // state.
    if (!tip || tip->isHidden())
        return false;
    for (QLabel* label : tip->findChildren<QLabel*>()) {
        if (label->text().contains(QLatin1String("In Fixed Scaling Mode")))
            return true;
    }
    return false;
}

// Switches the mode three times, each time in a different panel, and after each click inspects
// sliders and groups across all the panels. No group may act as the master of the others.
TEST_F(EffectPanelsA, FixedChosenInOneGroupSwitchesEveryGroupAndSliderAndShowsTheTip)
{
    // One slider with its label and tooltip as they read before the mode adds its unit and its
    // leading line.
    struct Slider {
        const char* effect;
        const char* code;
        const char* label;
        const char* tooltip;
    };
    // Sliders made straight from a row, and from a panel's description table.
    const Slider sliders[] = {
        {"lmfU", "FUps", "Pattern Spacing", "Average distance between spots or stripes"},
        {"lmbL", "BLbl", "Blur", "Blurs the projected colors"},
        {"lmbV", "Wdth", "Bevel Width", "Width of the bevel at the selection edge"},
        {"lmbW", "BKox", "Horizontal Offset", "Offset the bricks horizontally from the left side of the selection"},
        {"lmbM", "BMbs", "Brush Size", "Size of the circular brush strokes in hand-brushed mode"},
        {"lmcR", "Spcn", "Bump Spacing", "Spacing between the surface bumps"},
        {"lmcO", "COvo", "Vertical Offset",
         "Offset the center of the corona vertically up (negative) or down (positive)"},
        {"lmmE", "MEds", "Feature Size", "Controls spacing and size of bars in diamond plate pattern"},
        {"lmdR", "DRmw", "Ripple Width", "Size of the wavy variations"},
        {"lmeL", "ELal", "Arc Length", "Average distance arcs travel from the selection"},
    };
    // The tooltip is the line of the current mode followed by the slider's own text. Comparing the
    // whole tooltip also proves that the line of the previous mode is gone and not merely pushed
    // along.
    const QString fixedLine = QStringLiteral("<b>Fixed Mode: Size of the effect is expressed in pixels.</b><br>");
    const QString adaptiveLine =
        QStringLiteral("<b>Adaptive Mode: Size of the effect is relative to the image size.</b><br>");
    // Takes the expected mode and checks the texts of the chosen sliders, then the buttons of
    // every group. A missing slider leaves only this lambda, and the test goes on with its next
    // statement.
    const auto expectMode = [&](int32_t mode) {
        for (const Slider& s : sliders) {
            SCOPED_TRACE(std::string(s.effect) + " " + s.code);
            auto* slider = qobject_cast<SliderControl*>(
                World().Control(Code(QLatin1String(s.effect)), Code(QLatin1String(s.code))));
            ASSERT_NE(slider, nullptr);
            const bool fixed = mode == kFixed;
            // The unit follows the mode: "Blur (pixels)" when fixed, "Blur (%)" when adaptive.
            EXPECT_EQ(slider->Label()->text(),
                      QLatin1String(s.label) + (fixed ? QStringLiteral(" (pixels)") : QStringLiteral(" (%)")));
            EXPECT_EQ(slider->toolTip(), (fixed ? fixedLine : adaptiveLine) + QLatin1String(s.tooltip));
        }
        for (const PanelLayout& layout : Layouts()) {
            auto* group =
                qobject_cast<RadioGroupControl*>(World().Control(Code(QLatin1String(layout.effect)), FourCC("FSmo")));
            if (!group)
                continue; // Clouds has none
            // Both buttons are checked, since a group that showed the new mode without releasing
            // the old one would pass a test of the new button alone.
            EXPECT_TRUE(group->Button(mode)->isChecked()) << layout.effect;
            EXPECT_FALSE(group->Button(mode == kFixed ? kAdaptive : kFixed)->isChecked()) << layout.effect;
        }
    };

    // Starts from adaptive whatever the earlier tests left behind, so that the next click is a
    // real change and the tip cannot already be showing.
    ClickScalingMode(FourCC("lmfU"), kAdaptive);
    expectMode(kAdaptive);
    EXPECT_FALSE(TipShown());

    // Fixed mode is the one that raises the tip, even though the click comes from another panel
    // than the first.
    ClickScalingMode(FourCC("lmcO"), kFixed);
    expectMode(kFixed);
    EXPECT_TRUE(TipShown());

    // Going back must take the tip away as well as restore the texts. It also leaves the shared
    // window in adaptive mode.
    ClickScalingMode(FourCC("lmdR"), kAdaptive);
    expectMode(kAdaptive);
    EXPECT_FALSE(TipShown());
}

/// A step of a reaction table: values reflected in order, then the states.
struct Step {
    // The same code may occur twice in one step, to pass through a first value on the way to the
    // second; only the state after the last value is checked.
    std::vector<std::pair<const char*, QVariant>> values;
    // The text is not copied, so it has to outlive the RunReactionTable call that reads it.
    const char* expected;
};

// Enumerated parameters carry a packed code as an integer, so a table must wrap the code this way;
// the bare text would be a different kind of value.
QVariant Enum(const char* code)
{
    return QVariant(Code(QLatin1String(code)));
}

// Plays the steps one after another without resetting anything between them, so each row starts
// from the state the row above left. Inserting or moving a row can change what the later rows
// should expect.
void RunReactionTable(const char* effect, const QStringList& codes, const std::vector<Step>& steps)
{
    const int32_t e = Code(QLatin1String(effect));
    int row = 0;
    for (const Step& step : steps) {
        for (const auto& value : step.values)
            World().Window().Reflect(Code(QLatin1String(value.first)), value.second);
        // The states are listed in the order of codes, so the expected text has to name the
        // controls in that same order. A mismatch is reported with the row counted from zero, and
        // the remaining steps still run.
        EXPECT_EQ(EnabledStates(e, codes), QLatin1String(step.expected)) << effect << " step " << row;
        ++row;
    }
}

TEST_F(EffectPanelsA, AnimalFurPatternControlsFollowThePatternAndEdgeCoverTheTile)
{
    // Two independent rules are interleaved. Pattern "FUpo" disables the six pattern controls and
    // the other patterns enable them, while "FUST" touches only "FUec". The third row passes
    // through "FUpo" first, so that "FUpz" has to enable the controls itself and not inherit them
    // from the row above. The pattern list and "FUhl" are included to show that they stay enabled
    // throughout.
    RunReactionTable(
        "lmfU", {"FUpb", "FUpf", "FUsp", "FUps", "FUss", "FUsd", "FUec", "FUpa", "FUhl"},
        {
            {{{"FUpa", Enum("FUpo")}}, "FUpb:off FUpf:off FUsp:off FUps:off FUss:off FUsd:off FUec:on FUpa:on FUhl:on"},
            {{{"FUpa", Enum("FUpc")}}, "FUpb:on FUpf:on FUsp:on FUps:on FUss:on FUsd:on FUec:on FUpa:on FUhl:on"},
            {{{"FUpa", Enum("FUpo")}, {"FUpa", Enum("FUpz")}},
             "FUpb:on FUpf:on FUsp:on FUps:on FUss:on FUsd:on FUec:on FUpa:on FUhl:on"},
            {{{"FUST", true}}, "FUpb:on FUpf:on FUsp:on FUps:on FUss:on FUsd:on FUec:off FUpa:on FUhl:on"},
            {{{"FUpa", Enum("FUpo")}},
             "FUpb:off FUpf:off FUsp:off FUps:off FUss:off FUsd:off FUec:off FUpa:on FUhl:on"},
            {{{"FUST", false}}, "FUpb:off FUpf:off FUsp:off FUps:off FUss:off FUsd:off FUec:on FUpa:on FUhl:on"},
            // Another effect's codes change nothing here.
            {{{"BEbs", Enum("suR0")}, {"BMmo", Enum("BMml")}},
             "FUpb:off FUpf:off FUsp:off FUps:off FUss:off FUsd:off FUec:on FUpa:on FUhl:on"},
            {{{"FUpa", Enum("FUpg")}}, "FUpb:on FUpf:on FUsp:on FUps:on FUss:on FUsd:on FUec:on FUpa:on FUhl:on"},
        });
}

// Surface "suR0" disables the two bump controls and the seed; the other three surfaces enable
// them.
TEST_F(EffectPanelsA, BevelAndChromeBumpControlsFollowTheSurface)
{
    for (const char* effect : {"lmbV", "lmcR"}) {
        // The panels share the surface and bump codes but each has its own seed, so the seed's
        // code is filled into the expected texts.
        const QString seed =
            QLatin1String(effect) == QLatin1String("lmbV") ? QStringLiteral("BErS") : QStringLiteral("CHrs");
        // The width is listed as a control that must not react.
        const QString on = QStringLiteral("BmpA:on Spcn:on %1:on Wdth:on").arg(seed);
        const QString off = QStringLiteral("BmpA:off Spcn:off %1:off Wdth:on").arg(seed);
        // qPrintable points into a temporary byte array. Those temporaries live until the end of
        // the full expression, which here is the whole call, so the steps may hold the bare
        // pointers; building the table in a separate statement first would leave them dangling.
        // The third row returns to "suR0" before "suR2" so that the change to enabled is seen
        // again.
        RunReactionTable(effect, {"BmpA", "Spcn", seed, "Wdth"},
                         {
                             {{{"BEbs", Enum("suR0")}}, qPrintable(off)},
                             {{{"BEbs", Enum("suR1")}}, qPrintable(on)},
                             {{{"BEbs", Enum("suR0")}, {"BEbs", Enum("suR2")}}, qPrintable(on)},
                             {{{"BEbs", Enum("suR3")}}, qPrintable(on)},
                             {{{"BEbs", Enum("suR0")}}, qPrintable(off)},
                         });
    }
}

// Pushes a placement once and reads the flag of the width scaler in both panels, which shows that
// one value updates both.
TEST_F(EffectPanelsA, BevelAndChromeWidthScalersMeasureTheSidePlacementNames)
{
    // Gives the flag as a word. A wrong control or a different kind of scaler comes out as "no
    // scaler", so the comparison fails with a readable text and no null pointer is followed.
    const auto flagOf = [](const char* effect) {
        auto* slider =
            qobject_cast<MultiModeSliderControl*>(World().Control(Code(QLatin1String(effect)), FourCC("Wdth")));
        auto* scaler = slider ? dynamic_cast<DistanceTransFormSliderScaler*>(slider->Scaler().get()) : nullptr;
        return scaler ? (scaler->TypeFlag() ? "inside" : "outside") : "no scaler";
    };
    // Only "beT0" gives "inside"; any other value here, the plain 0 included, gives "outside". It
    // appears twice so that the flag is seen to return after having changed.
    const struct {
        QVariant placement;
        const char* expected;
    } cases[] = {
        {Enum("beT0"), "inside"},
        {Enum("beT1"), "outside"},
        {Enum("beT0"), "inside"},
        {QVariant(0), "outside"}, // no placement at all
    };
    for (const auto& c : cases) {
        World().Window().Reflect(FourCC("BEty"), c.placement);
        // STREQ compares the characters; EXPECT_EQ on two char pointers would compare their
        // addresses.
        EXPECT_STREQ(flagOf("lmbV"), c.expected) << c.placement.toInt();
        EXPECT_STREQ(flagOf("lmcR"), c.expected) << c.placement.toInt();
    }
    // Two panels, two scalers: one placement never reaches only one of them.
    auto* bevel = qobject_cast<MultiModeSliderControl*>(World().Control(FourCC("lmbV"), FourCC("Wdth")));
    auto* chrome = qobject_cast<MultiModeSliderControl*>(World().Control(FourCC("lmcR"), FourCC("Wdth")));
    ASSERT_TRUE(bevel && chrome);
    // With a single shared scaler the checks above would pass even if just one panel reacted to
    // the placement, so the two objects must be distinct.
    EXPECT_NE(bevel->Scaler().get(), chrome->Scaler().get());
}

// Looks at the window's key table, where one key can have several controls, and then at a value
// pushed through it.
TEST_F(EffectPanelsA, ChromesSharedBevelCodesReachEveryPanelThatShowsThem)
{
    // Chrome enters its bevel controls beside Bevel's; its own stay alone.
    const struct {
        const char* code;
        bool shared;
    } codes[] = {{"Wdth", true},  {"Cntr", true},  {"Smth", true},  {"BErc", true}, {"BEty", true},
                 {"BEbs", true},  {"BmpA", true},  {"Spcn", true},  {"BEli", true}, {"BEpr", true},
                 {"CHta", false}, {"CHtc", false}, {"CHrm", false}, {"FSmo", true}};
    for (const auto& c : codes) {
        ParameterControl* chrome = World().Control(FourCC("lmcR"), Code(QLatin1String(c.code)));
        ASSERT_NE(chrome, nullptr) << c.code;
        // values() lists every control registered under the key, across all panels of the window,
        // not just the eleven tested here.
        const QList<ParameterControl*> bound = World().Window().ControlsByKey().values(Code(QLatin1String(c.code)));
        EXPECT_TRUE(bound.contains(chrome)) << c.code;
        // A shared code needs at least one more control besides Chrome's. A code of its own must
        // have exactly one, so reusing "CHta", "CHtc" or "CHrm" in another panel would fail here.
        if (c.shared)
            EXPECT_GT(bound.size(), 1) << c.code;
        else
            EXPECT_EQ(bound.size(), 1) << c.code;
    }
    // And a pushed width shows in Bevel's slider and in Chrome's.
    World().Window().Reflect(FourCC("Wdth"), SizeText(37, kAdaptive));
    for (const char* effect : {"lmbV", "lmcR"}) {
        auto* slider =
            qobject_cast<MultiModeSliderControl*>(World().Control(Code(QLatin1String(effect)), FourCC("Wdth")));
        ASSERT_NE(slider, nullptr);
        // The width travels as text and is parsed back; 37 is exact in a double, so plain equality
        // is enough.
        EXPECT_EQ(slider->Value().value, 37.0) << effect;
    }
}

TEST_F(EffectPanelsA, BrushedMetalBrushControlsOnlyForHandBrushing)
{
    // Only "BMmh" enables the brush size and its two companions. The rows switch to it from both
    // other modes and away again, so each change is seen in both directions. The last row sends a
    // text in place of the packed code, which counts as not hand brushing.
    RunReactionTable("lmbM", {"BMbs", "BMgd", "BMbv", "BMsm", "BMdi"},
                     {
                         {{{"BMmo", Enum("BMml")}}, "BMbs:off BMgd:off BMbv:off BMsm:on BMdi:on"},
                         {{{"BMmo", Enum("BMmh")}}, "BMbs:on BMgd:on BMbv:on BMsm:on BMdi:on"},
                         {{{"BMmo", Enum("BMmc")}}, "BMbs:off BMgd:off BMbv:off BMsm:on BMdi:on"},
                         {{{"BMmo", Enum("BMmh")}}, "BMbs:on BMgd:on BMbv:on BMsm:on BMdi:on"},
                         {{{"BMmo", QVariant(QStringLiteral("hand"))}}, "BMbs:off BMgd:off BMbv:off BMsm:on BMdi:on"},
                     });
}

// Runs all eight combinations of the boxes three times, each time with another box changed last,
// which makes 24 checks.
TEST_F(EffectPanelsA, CloudsCameraAndSkyFollowTheThreeBoxes)
{
    const QStringList codes = {"CLpe", "CLel", "CLfv", "CLhe", "CLzc", "CLhc", "CLhp", "CLgp", "CLst", "CLsk"};
    // The rows follow four rules. "CLpe" is on unless seamless is set. The three camera sliders
    // also need perspective. "CLzc" needs only the sky box. "CLhc", "CLhp" and "CLgp" need sky and
    // perspective, and no seamless. So with all three boxes set only "CLzc" remains on among the
    // dependent controls.
    const struct {
        bool seamless, perspective, sky;
        const char* expected;
    } cases[] = {
        {false, false, false, "CLpe:on CLel:off CLfv:off CLhe:off CLzc:off CLhc:off CLhp:off CLgp:off CLst:on CLsk:on"},
        {false, true, false, "CLpe:on CLel:on CLfv:on CLhe:on CLzc:off CLhc:off CLhp:off CLgp:off CLst:on CLsk:on"},
        {false, false, true, "CLpe:on CLel:off CLfv:off CLhe:off CLzc:on CLhc:off CLhp:off CLgp:off CLst:on CLsk:on"},
        {false, true, true, "CLpe:on CLel:on CLfv:on CLhe:on CLzc:on CLhc:on CLhp:on CLgp:on CLst:on CLsk:on"},
        {true, false, false, "CLpe:off CLel:off CLfv:off CLhe:off CLzc:off CLhc:off CLhp:off CLgp:off CLst:on CLsk:on"},
        {true, true, false, "CLpe:off CLel:off CLfv:off CLhe:off CLzc:off CLhc:off CLhp:off CLgp:off CLst:on CLsk:on"},
        {true, false, true, "CLpe:off CLel:off CLfv:off CLhe:off CLzc:on CLhc:off CLhp:off CLgp:off CLst:on CLsk:on"},
        {true, true, true, "CLpe:off CLel:off CLfv:off CLhe:off CLzc:on CLhc:off CLhp:off CLgp:off CLst:on CLsk:on"},
    };
    // Each box's own change reacts alike: the state depends on all three.
    for (const char* last : {"CLst", "CLpe", "CLsk"}) {
        for (const auto& c : cases) {
            // Pairs each code with its value for this case, so the two loops below can pick them
            // by name.
            const std::pair<const char*, bool> boxes[] = {
                {"CLst", c.seamless}, {"CLpe", c.perspective}, {"CLsk", c.sky}};
            // First the two boxes that are not under test, then the last one on its own. With
            // "CLsk" last and the fourth case, "CLst" becomes false and "CLpe" true before "CLsk"
            // true completes the state.
            for (const auto& box : boxes) {
                // Wrapped in QLatin1String to compare the text; == on two char pointers would
                // compare addresses.
                if (QLatin1String(box.first) != QLatin1String(last))
                    World().Window().Reflect(Code(QLatin1String(box.first)), box.second);
            }
            for (const auto& box : boxes) {
                if (QLatin1String(box.first) == QLatin1String(last))
                    World().Window().Reflect(Code(QLatin1String(box.first)), box.second);
            }
            EXPECT_EQ(EnabledStates(FourCC("lmcL"), codes), QLatin1String(c.expected))
                << c.seamless << c.perspective << c.sky << " last " << last;
            // A disabled Perspective box keeps what it shows.
            auto* perspective = qobject_cast<CheckboxControl*>(World().Control(FourCC("lmcL"), FourCC("CLpe")));
            ASSERT_NE(perspective, nullptr);
            // Checked against the pushed value even when seamless has disabled the box. Its value
            // must survive that, because clearing seamless brings the camera sliders back
            // according to it.
            EXPECT_EQ(perspective->CheckBox()->isChecked(), c.perspective);
        }
    }
}

// The outcome depends on which box changed last and not only on the two values, so these steps
// cannot be reordered or reduced to a table of combinations.
TEST_F(EffectPanelsA, CoronaOffsetPageFollowsTheOrderOfItsTwoBoxes)
{
    // "COfs" is listed to show that the box that disables the others stays usable itself.
    const QStringList codes = {"COeo", "COho", "COvo", "COfs"};
    // "COfs" decides over the "COeo" box and both sliders, while "COeo" sets only the sliders.
    // With both true the sliders are off when "COfs" came last, as in step 2 counted from zero,
    // but on when "COeo" came last, as in step 3. When "COfs" turns false the sliders take up the
    // value of "COeo" again, as steps 4 and 7 show.
    RunReactionTable("lmcO", codes,
                     {
                         {{{"COfs", false}, {"COeo", false}}, "COeo:on COho:off COvo:off COfs:on"},
                         {{{"COeo", true}}, "COeo:on COho:on COvo:on COfs:on"},
                         {{{"COfs", true}}, "COeo:off COho:off COvo:off COfs:on"},
                         // 'COeo' alone sets the sliders even while radiating from the selection.
                         {{{"COeo", true}}, "COeo:off COho:on COvo:on COfs:on"},
                         {{{"COfs", false}}, "COeo:on COho:on COvo:on COfs:on"},
                         {{{"COeo", false}}, "COeo:on COho:off COvo:off COfs:on"},
                         // A setting reflects 'COeo' before 'COfs': the latter decides.
                         {{{"COeo", true}, {"COfs", true}}, "COeo:off COho:off COvo:off COfs:on"},
                         {{{"COeo", false}, {"COfs", false}}, "COeo:on COho:off COvo:off COfs:on"},
                     });
}

// Two lengths each switch their own part of the panel: "DRdl" the drips with their seed and
// lighting, "DRml" the melt width and "DRmp".
TEST_F(EffectPanelsA, DripPartsAreSwitchedByTheirLengths)
{
    // The order has to match the joined texts below: nine codes governed by "DRdl", two governed
    // by "DRml", then the two lengths themselves, which stay enabled so that a part can be
    // switched on again.
    const QStringList codes = {"DRdw", "DRds", "DRdt", "DRdd", "DRrs", "DRli", "ICdl",
                               "ICdc", "DRlc", "DRmw", "DRmp", "DRdl", "DRml"};
    const QString dripOn = "DRdw:on DRds:on DRdt:on DRdd:on DRrs:on DRli:on ICdl:on ICdc:on DRlc:on";
    const QString dripOff = "DRdw:off DRds:off DRdt:off DRdd:off DRrs:off DRli:off ICdl:off ICdc:off DRlc:off";
    // The leading space joins this half to the drip half; without it the two texts would run
    // together and no row could match.
    const QString meltOn = " DRmw:on DRmp:on DRdl:on DRml:on";
    const QString meltOff = " DRmw:off DRmp:off DRdl:on DRml:on";
    // A part is on only when its length exceeds one millionth: 0.000001 leaves it off, 0.0000011
    // turns it on, and a negative length is off. The limit is the same in both scaling modes. The
    // first row already expects the melt part on without setting "DRml", so it relies on the melt
    // length being above the limit when the test begins.
    testing::ExpectStatesAfterEach(World().Window(), FourCC("lmdR"), codes,
                                   {
                                       {"DRdl", SizeText(0, kAdaptive), dripOff + meltOn},
                                       {"DRdl", SizeText(12, kFixed), dripOn + meltOn},
                                       {"DRdl", SizeText(0.000001, kFixed), dripOff + meltOn},
                                       {"DRdl", SizeText(0.0000011, kAdaptive), dripOn + meltOn},
                                       {"DRml", SizeText(0, kFixed), dripOn + meltOff},
                                       {"DRdl", SizeText(0, kFixed), dripOff + meltOff},
                                       {"DRml", SizeText(3, kAdaptive), dripOff + meltOn},
                                       // Not a size text: the parser's 50 percent switches the part on.
                                       {"DRdl", QVariant(QStringLiteral("garbage")), dripOn + meltOn},
                                       {"DRml", SizeText(0, kAdaptive), dripOn + meltOff},
                                       {"DRml", QVariant(QStringLiteral("1 2 3")), dripOn + meltOn},
                                       // A number that is no number reads 0, whatever the mode.
                                       {"DRdl", QVariant(QStringLiteral("abc 1179870840")), dripOff + meltOn},
                                       {"DRdl", SizeText(-5, kFixed), dripOff + meltOn},
                                       {"DRdl", QVariant(QStringLiteral("nan 1179869540")), dripOff + meltOn},
                                       {"DRdl", SizeText(500, kFixed), dripOn + meltOn},
                                   });
}

// Pushes all the values first and checks once at the end, so a control disabled by any of them
// would show.
TEST_F(EffectPanelsA, PanelsWithoutReactionsKeepEveryControlEnabled)
{
    // Values that other panels react to leave these panels alone.
    for (const auto& value : std::vector<std::pair<const char*, QVariant>>{{"BEbs", Enum("suR0")},
                                                                           {"DRdl", SizeText(0, kAdaptive)},
                                                                           {"ELrf", true},
                                                                           {"MEst", true},
                                                                           {"BKST", true},
                                                                           {"BLmo", Enum("BLso")},
                                                                           {"COfs", true},
                                                                           {"CLst", true},
                                                                           {"FUpa", Enum("FUpo")}})
        World().Window().Reflect(Code(QLatin1String(value.first)), value.second);
    // Four of the pushed codes, "BLmo", "BKST", "MEst" and "ELrf", belong to these very panels. So
    // the check covers their own switches as well as foreign ones.
    for (const char* effect : {"lmbL", "lmbW", "lmmE", "lmeL"}) {
        for (ParameterControl* control : World().BoundControls(Code(QLatin1String(effect))))
            EXPECT_TRUE(control->isEnabled()) << effect << " " << KindOf(control).toStdString();
    }
    // Restore what other tests expect to start from.
    World().Window().Reflect(FourCC("DRdl"), SizeText(20, kAdaptive));
}

} // namespace
} // namespace didora
