// The panels of Swirl, Texture Noise, Water Drops, Weave and Wood in the real
// product window: their pages and controls, the layer-fill choices, and
// every control that follows another value, the host's colour model or the
// host's transparency flag.

#include "effects/catalog/DidoraEffects.h"
#include "effects/framework/EffectCatalog.h"
#include "effects/framework/GeneralFilter.h"
#include "effects/framework/IGeneralFilter.h"
#include "effects/framework/parameters/LayerFillValue.h"
#include "effects/testing/FakeHostAdapter.h"
#include "image/core/FourCC.h"
#include "image/core/PixelFormat.h"
#include "ui/controls/CheckboxControl.h"
#include "ui/controls/ColorControl.h"
#include "ui/controls/KWRollUpControl.h"
#include "ui/controls/LayerFillControl.h"
#include "ui/controls/MultiModeSliderControl.h"
#include "ui/controls/TabWidget.h"
#include "ui/controls/testing/QtPrinters.h"
#include "ui/mainwindow/PaneWidgets.h"
#include "ui/mainwindow/tests/MainWindowTestSupport.h"
#include "ui/panels/SubFilterUI.h"
#include "ui/panels/tests/PanelWalkSupport.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>

#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace didora {
namespace {

using testing::CodeOf;
using testing::ColumnOf;
using testing::EnabledStates;
using testing::PanelWorld;
using testing::ReflectingWindow;

// These codes pick the pane to look into, and some are also sent as the value of FiMO to choose an
// effect. The layout table further down spells the same five codes as text and converts them with
// CodeOf, so a changed code has to be changed in both places.
constexpr int32_t kSwirl = FourCC("lmsL");
constexpr int32_t kTextureNoise = FourCC("lmtN");
constexpr int32_t kWaterDrops = FourCC("lmwD");
constexpr int32_t kWeave = FourCC("lmwE");
constexpr int32_t kWood = FourCC("lmwO");

/// The bound control of `code` inside the effect's pane of `window`.
template <class Control = ParameterControl>
Control* InPane(const DidoraUI& window, int32_t effect, int32_t code)
{
    // The cast gives null for a control of another class as well as for a null lookup result, so
    // one null check by the caller covers both presence and type.
    return qobject_cast<Control*>(testing::ControlInPane(window, effect, code));
}

/// The product window over a host whose images the test makes: the
/// document's colour model and its transparency flag come from the image.
class FakeHostWorld {
public:
    // Each step relies on the ones before it: the image is current before the bridge and the
    // panels exist, and the panes are built last. If the constructor throws, the destructor does
    // not run; at that point the bridge is null and the members clean up after themselves, so
    // nothing is left behind.
    explicit FakeHostWorld(const PixelFormat& format)
    {
        testing::ClearSettings();
        // The catalog outlives a single world, and the cases below build several worlds in one
        // process, so it is filled only when it is still empty.
        if (InstalledEffectCatalog().empty())
            InstallDidoraEffects();
        // The sample count is taken from the format, so the buffer fits a CMYK or Gray document as
        // well as an RGB one.
        const int id = host.AddImage(FakeHostAdapter::MakeBuffer(48, 32, 1, format.samplesPerPixel, 128), format);
        // This has to happen before the panes are built, because Opacity Noise takes its state
        // from the image that is current at that moment.
        host.SetCurrentImage(id, false);
        bridge = CreateGeneralFilter(&host, 0);
        if (!bridge)
            throw std::runtime_error("no filter bridge");
        InstallEffectPanels();
        window.reset(new ReflectingWindow(nullptr));
        window->PrepareForShow();
        window->BuildAllPanes(); // reflected values reach every panel
    }
    // The window goes first, while the bridge and the host still exist. Left to member
    // destruction, it would outlive the bridge, which is a raw pointer released in this body. The
    // host goes last, as a member declared before the window.
    ~FakeHostWorld()
    {
        window.reset();
        DestroyGeneralFilter(bridge);
    }

    // Public so that a case can add images or override the format while the window is open. The
    // bridge holds its address, so it must outlive the bridge.
    FakeHostAdapter host;
    std::unique_ptr<ReflectingWindow> window;

private:
    // Owned here and released in the destructor; it is never null once the constructor has
    // finished.
    IGeneralFilter* bridge = nullptr;
};

// The last argument is the alpha flag. It is the only difference between the two RGB formats, so
// cases that use both isolate the effect of transparency.
const PixelFormat kRgb(ColorModelRGB, 3, false);
const PixelFormat kRgbWithAlpha(ColorModelRGB, 3, true);
const PixelFormat kCmyk(ColorModelCMYK, 4, false);

TEST(PanelsC2, EachPanelBuildsItsPagesWithTheirControlsInOrder)
{
    PanelWorld world;
    // Each entry is a parameter code followed by the kind of control, in column order. Whole lists
    // are compared, so a control that is added, dropped, moved or changed in kind fails the test
    // until the table is updated.
    const struct {
        const char* effect;
        std::vector<std::pair<const char*, QStringList>> pages;
    } layouts[] = {
        {"lmsL",
         {{"Basic",
           {"FSmo radio", "SWcs fill", "SWmo radio", "SWws size", "SWsl size", "SWtw slider", "SWde slider",
            "SWst check", "SWrs seed"}}}},
        {"lmtN",
         {{"Basic",
           {"FSmo radio", "TNcs fill", "TNhu slider", "TNsa slider", "TNbr slider", "TNop slider", "TNdi dial",
            "TNpa list", "TNlw size", "TNlh size", "TNro slider", "TNin check", "TNst check", "TNrs seed"}}}},
        {"lmwD",
         {{"Basic",
           {"FSmo radio", "WDsi size", "WDco slider", "WDcl slider", "WDfc slider", "WDre slider", "WDop slider",
            "WDta slider", "WDlc colour", "WDli lighting", "WDrs seed"}}}},
        {"lmwE",
         {{"Basic",
           {"FSmo radio", "WMmo radio", "WEor dial", "WErw size", "WErc fill", "WEgw slider", "WEgf fill",
            "WEst slider", "WEsl check", "WErs seed"}},
          {"Advanced", {"WEtd slider", "WEtl size", "WEsm check", "WEla slider", "WEfr slider"}}}},
        {"lmwO",
         {{"Basic",
           {"FSmo radio", "WOrt size", "WOco slider", "WOcl colour", "WObc colour", "WOvs slider", "WOvr slider",
            "WOls slider", "WOdi dial", "WOst check", "WOrs seed"}},
          {"Knots", {"WOkn slider", "WOks size"}},
          {"Grain", {"WOgs slider", "WOga real", "WOgd slider", "WOgo slider"}}}},
    };
    for (const auto& layout : layouts) {
        const int32_t effect = CodeOf(QLatin1String(layout.effect));
        SCOPED_TRACE(layout.effect);
        QStringList titles;
        for (const auto& page : layout.pages)
            titles << QLatin1String(page.first);
        // Fatal, because the loop below indexes the expected pages by the number of pages found in
        // the panel; a differing set of titles must stop the test before that.
        ASSERT_EQ(world.PageTitles(effect), titles);
        const QList<TabWidget*> pages = world.Pages(effect);
        for (int i = 0; i < pages.size(); ++i)
            EXPECT_EQ(ColumnOf(pages[i]), layout.pages[i].second) << layout.pages[i].first;
    }
}

// What each layer-fill control offers: its section title, its choices in
// order ("-" for a choice left out) and the labels of its colour swatches.
TEST(PanelsC2, LayerFillChoicesOfferWhatEachEffectDraws)
{
    PanelWorld world;
    const struct {
        int32_t effect;
        const char* code;
        const char* expected;
    } cases[] = {
        {kSwirl, "SWcs", "Color Source: Add Swirl to a Solid Color / Add Swirl to Original Image / - ; swatches Color"},
        {kTextureNoise, "TNcs",
         "Color Source: Add Noise to a Solid Color / Add Noise to Original Image / - ; swatches Color"},
        {kWeave, "WErc",
         "Ribbon Color: Solid Colors / Colors from Original / - ; swatches Horizontal Ribbon Color, Vertical Ribbon "
         "Color"},
        {kWeave, "WEgf",
         "Gap Fill: Fill with Solid Color / Keep Original Image / Make Gaps Transparent ; swatches Fill Color"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        auto* fill = InPane<LayerFillControl>(world.Window(), c.effect, CodeOf(QLatin1String(c.code)));
        ASSERT_NE(fill, nullptr);
        // A choice that the control leaves out has a null radio button, which becomes the "-" of
        // the expected text.
        const auto text = [](QRadioButton* radio) { return radio ? radio->text() : QStringLiteral("-"); };
        QStringList swatches;
        // A control with a single colour returns null for the second swatch, so Swirl yields just
        // "Color" while the ribbons yield two labels joined by a comma.
        for (ColorControl* swatch : {fill->FirstColorControl(), fill->SecondColorControl()}) {
            if (swatch)
                swatches << swatch->Label()->text();
        }
        // The slots are filled by accessor: solid colour, then original, then transparent. For
        // Swirl the third is null, so the text ends in "/ - ; swatches Color".
        const QString shown = fill->Section()->TitleLabel()->text() + QStringLiteral(": ") + text(fill->ColorRadio()) +
                              QStringLiteral(" / ") + text(fill->NoneRadio()) + QStringLiteral(" / ") +
                              text(fill->TransparentRadio()) + QStringLiteral(" ; swatches ") +
                              swatches.join(QStringLiteral(", "));
        EXPECT_EQ(shown, QLatin1String(c.expected));
    }
    // The option tooltips are the panel's own.
    auto* swirl = InPane<LayerFillControl>(world.Window(), kSwirl, FourCC("SWcs"));
    EXPECT_EQ(swirl->ColorRadio()->toolTip(), "Start with a solid color and add the swirl texture");
    EXPECT_EQ(swirl->NoneRadio()->toolTip(), "Keep the original image and add the swirl texture");
    auto* gaps = InPane<LayerFillControl>(world.Window(), kWeave, FourCC("WEgf"));
    EXPECT_EQ(gaps->TransparentRadio()->toolTip(), "Makes the selected pixels transparent before drawing the effect");
}

TEST(PanelsC2, SwirlOffersASeamlessTileOnlyForTheRandomPattern)
{
    PanelWorld world;
    ReflectingWindow& window = world.Window();
    // The cases run in turn on one window, so going back to random after an unknown pattern proves
    // that the box is switched on again and not merely left on. The code is accepted as a number
    // or as its decimal text; a word that is not a number counts as no match.
    const struct {
        const char* name;
        QVariant pattern;
        bool seamlessEnabled;
    } cases[] = {
        {"image features", FourCC("SWig"), false},
        {"swirl random", FourCC("SWra"), true},
        {"unknown pattern", FourCC("SWxx"), false},
        {"random again", FourCC("SWra"), true},
        {"no pattern", 0, false},
        {"random as stored text", QString::number(FourCC("SWra")), true},
        {"unreadable text", QStringLiteral("random"), false},
    };
    // Ticked before the first case, so that the check in the loop can tell a box that is merely
    // disabled from one that has also been cleared.
    window.Reflect(FourCC("SWst"), true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        window.Reflect(FourCC("SWmo"), c.pattern);
        auto* seamless = InPane<CheckboxControl>(window, kSwirl, FourCC("SWst"));
        ASSERT_NE(seamless, nullptr);
        EXPECT_EQ(seamless->isEnabled(), c.seamlessEnabled);
        EXPECT_TRUE(seamless->CheckBox()->isChecked()) << "the tick stays while the box is off";
        // The pattern must leave the neighbouring controls alone, whichever value it takes.
        EXPECT_EQ(EnabledStates(window, kSwirl, {"SWcs", "SWws", "SWsl", "SWtw", "SWde", "SWrs"}),
                  "SWcs:on SWws:on SWsl:on SWtw:on SWde:on SWrs:on");
    }
}

TEST(PanelsC2, FractalRoughnessOnlyForTheFractalTextures)
{
    PanelWorld world;
    // Two textures, TNsf and TNwf, switch roughness on. They alternate with others so that both
    // directions of the change are seen on the same window. An unknown number such as 7 switches
    // it off, and so does a texture given by its title instead of its code.
    const struct {
        QVariant texture;
        bool roughness;
    } cases[] = {
        {FourCC("TNsf"), true},
        {FourCC("TNsl"), false},
        {FourCC("TNwf"), true},
        {FourCC("TNc1"), false},
        {FourCC("TNc2"), false},
        {FourCC("TNwf"), true},
        {FourCC("TNc3"), false},
        {FourCC("TNsf"), true},
        {7, false},
        {QString::number(FourCC("TNwf")), true},
        {QStringLiteral("Smooth Fractal"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.texture.toString().toStdString());
        world.Window().Reflect(FourCC("TNpa"), c.texture);
        // TNlw and TNin are expected on in every case, which shows that only roughness reacts to
        // the texture.
        EXPECT_EQ(EnabledStates(world.Window(), kTextureNoise, {"TNro", "TNlw", "TNin"}),
                  QStringLiteral("TNro:%1 TNlw:on TNin:on").arg(c.roughness ? "on" : "off"));
    }
}

// Texture Noise draws nothing on a CMYK document: choosing it there turns
// its whole page off; another effect's choice leaves the page as it is.
TEST(PanelsC2, TextureNoisePageFollowsTheDocumentsColourModel)
{
    // The choices of a case are played in order and the page is checked only after the last one.
    // In "CMYK, then chosen on an RGB image" the first choice turns the page off, choosing Swirl
    // does not touch it, and choosing Texture Noise again under the RGB format turns it back on.
    const struct {
        const char* name;
        PixelFormat document;
        std::vector<std::pair<std::optional<PixelFormat>, int32_t>> choices; ///< format shown, effect chosen
        bool pageEnabled;
    } cases[] = {
        {"RGB document", kRgb, {{{}, kTextureNoise}}, true},
        {"CMYK document", kCmyk, {{{}, kTextureNoise}}, false},
        {"CMYK, another effect chosen", kCmyk, {{{}, kSwirl}}, true},
        {"CMYK, then another effect", kCmyk, {{{}, kTextureNoise}, {{}, kWood}}, false},
        {"CMYK, then chosen on an RGB image",
         kCmyk,
         {{{}, kTextureNoise}, {kRgb, kSwirl}, {kRgb, kTextureNoise}},
         true},
        {"RGB, then chosen on a CMYK image", kRgb, {{{}, kTextureNoise}, {kCmyk, kTextureNoise}}, false},
        {"Gray document", PixelFormat(ColorModelGray, 1, false), {{{}, kTextureNoise}}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new world for each case, since the page keeps the state that the last Texture Noise
        // choice gave it.
        FakeHostWorld world(c.document);
        for (const auto& choice : c.choices) {
            // An empty format leaves the host as it is, so an override from an earlier choice
            // stays in force for the later ones.
            if (choice.first)
                world.host.formatOverride = choice.first;
            world.window->OnUIParameterChanged(FourCC("FiMO"), choice.second);
        }
        const QList<TabWidget*> pages = world.window->PaneOf(kTextureNoise)->findChildren<TabWidget*>();
        // Fatal, because the checks below take the first page of the list.
        ASSERT_EQ(pages.size(), 1);
        EXPECT_EQ(pages.first()->isEnabled(), c.pageEnabled);
        // The page is switched, not each control: the controls keep their own state.
        auto* hue = InPane(*world.window, kTextureNoise, FourCC("TNhu"));
        ASSERT_NE(hue, nullptr);
        // isEnabled() also counts disabled parents, so the control reads as off whenever its page
        // is off. isEnabledTo() stops short of the page and stays true, which shows that the
        // control itself was never disabled.
        EXPECT_EQ(hue->isEnabled(), c.pageEnabled);
        EXPECT_TRUE(hue->isEnabledTo(pages.first()));
        // Other panels never follow the colour model.
        EXPECT_TRUE(InPane(*world.window, kSwirl, FourCC("SWtw"))->isEnabled());
    }
}

// Transparency applies where the host flags the image (it has an alpha
// channel): Opacity Noise from the flag of the image current when the panel
// was built, and Weave's transparent gaps.
TEST(PanelsC2, TransparencyControlsFollowTheHostsImageFlag)
{
    const struct {
        const char* name;
        std::optional<PixelFormat> document; ///< none: the standalone program
        bool flagged;
    } cases[] = {
        {"standalone program", std::nullopt, false},
        {"opaque RGB document", kRgb, false},
        {"RGB document with transparency", kRgbWithAlpha, true},
        {"CMYK document", kCmyk, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both owners live outside the branches so that the plain window pointer stays valid to
        // the end of the case; exactly one of them is filled.
        std::unique_ptr<PanelWorld> standalone;
        std::unique_ptr<FakeHostWorld> fake;
        DidoraUI* window = nullptr;
        if (c.document) {
            fake = std::make_unique<FakeHostWorld>(*c.document);
            window = fake->window.get();
        } else {
            standalone = std::make_unique<PanelWorld>();
            window = &standalone->Window();
        }
        EXPECT_EQ(InPane(*window, kTextureNoise, FourCC("TNop"))->isEnabled(), c.flagged);
        EXPECT_TRUE(InPane(*window, kTextureNoise, FourCC("TNhu"))->isEnabled());

        // Asks for transparent gaps even where the host does not flag the image. There the radio
        // button must be disabled and also stay unchecked, although the value names that mode.
        LayerFillValue gaps;
        gaps.mode = kLayerFillMode1;
        emit window->CurrentParametersChanged(FourCC("WEgf"), gaps.ToString());
        auto* gapFill = InPane<LayerFillControl>(*window, kWeave, FourCC("WEgf"));
        ASSERT_NE(gapFill, nullptr);
        ASSERT_NE(gapFill->TransparentRadio(), nullptr);
        EXPECT_EQ(gapFill->TransparentRadio()->isEnabled(), c.flagged);
        EXPECT_EQ(gapFill->TransparentRadio()->isChecked(), c.flagged);
        // The ribbons have no transparent choice at all, whatever the image, so the button is
        // absent and not just disabled.
        EXPECT_EQ(InPane<LayerFillControl>(*window, kWeave, FourCC("WErc"))->TransparentRadio(), nullptr);
        // A later image with transparency does not change Opacity Noise.
        if (fake) {
            // The new image is flagged and becomes current, then a texture change and a new choice
            // of the effect give the panel two chances to look again. For the opaque RGB document
            // Opacity Noise must still be off, as it was when the panel was built.
            fake->host.AddImage(FakeHostAdapter::MakeBuffer(8, 8, 1, 4, 0), kRgbWithAlpha);
            fake->host.SetCurrentImage(fake->host.ImageIds().last(), false);
            fake->window->Reflect(FourCC("TNpa"), FourCC("TNsf"));
            fake->window->OnUIParameterChanged(FourCC("FiMO"), kTextureNoise);
            EXPECT_EQ(InPane(*window, kTextureNoise, FourCC("TNop"))->isEnabled(), c.flagged);
        }
    }
}

TEST(PanelsC2, WeaveSmearsTheOriginalOnlyWithColoursFromIt)
{
    PanelWorld world;
    // A fill travels as text: the mode number, then fields that each start with "|". The ribbon
    // cases join a mode to two colour fields. Smear needs mode 2 followed by at least one "|", so
    // mode2 + "|" enables it while the bare mode number, as text or as an integer, does not.
    const QString mode0 = QString::number(kLayerFillMode0);
    const QString mode1 = QString::number(kLayerFillMode1);
    const QString mode2 = QString::number(kLayerFillMode2);
    const QString colours = QStringLiteral("|0 255 0 0 |0 0 0 255 ");
    const struct {
        const char* name;
        QVariant ribbons;
        bool smear;
    } cases[] = {
        {"colours from the original", mode2 + colours, true},
        {"solid colours", mode0 + colours, false},
        {"original, one colour field", mode2 + QStringLiteral("|"), true},
        {"transparent ribbons (not offered)", mode1 + colours, false},
        {"original again", mode2 + colours, true},
        {"empty text", QString(), false},
        {"mode alone", mode2, false},
        {"unknown mode", QStringLiteral("42") + colours, false},
        {"mode not a number", QStringLiteral("fiB2") + colours, false},
        {"a number, not a text", kLayerFillMode2, false},
    };
    ReflectingWindow& window = world.Window();
    // Ticked up front, so the loop can show that disabling Smear keeps its tick.
    window.Reflect(FourCC("WEsm"), true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        window.Reflect(FourCC("WErc"), c.ribbons);
        EXPECT_EQ(EnabledStates(window, kWeave, {"WEsm", "WEtl", "WEgf", "WErc"}),
                  QStringLiteral("WEsm:%1 WEtl:on WEgf:on WErc:on").arg(c.smear ? "on" : "off"));
        EXPECT_TRUE(InPane<CheckboxControl>(window, kWeave, FourCC("WEsm"))->CheckBox()->isChecked());
    }
    // The gap fill changes nothing in the panel.
    window.Reflect(FourCC("WErc"), mode2 + colours);
    for (const QString& mode : {mode0, mode1, mode2}) {
        window.Reflect(FourCC("WEgf"), mode + QStringLiteral("|0 10 20 30 "));
        EXPECT_TRUE(InPane(window, kWeave, FourCC("WEsm"))->isEnabled());
    }
}

TEST(PanelsC2, WoodsSeamlessTileDisablesTheCutAndTheKnots)
{
    PanelWorld world;
    ReflectingWindow& window = world.Window();
    // Every other control on the three Wood pages except FSmo. A control added to the panel
    // belongs either here or in the trio checked in the loop.
    const QStringList others = {"WOrt", "WOcl", "WObc", "WOvs", "WOvr", "WOls", "WOdi",
                                "WOst", "WOrs", "WOgs", "WOga", "WOgd", "WOgo"};
    QStringList othersOn;
    for (const QString& code : others)
        othersOn << code + QStringLiteral(":on");
    // The flag may arrive as a bool, as text or as a number: the text "false" and the number 0
    // both mean not tiled, and 1 means tiled. Tiled and untiled cases alternate, so the trio is
    // seen switching both ways.
    const struct {
        const char* name;
        QVariant seamless;
        bool tiled;
    } cases[] = {
        {"tiled", true, true},       {"not tiled", false, false},
        {"tiled again", true, true}, {"stored as text", QStringLiteral("false"), false},
        {"stored as 1", 1, true},    {"stored as 0", 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        window.Reflect(FourCC("WOst"), c.seamless);
        const QString state = c.tiled ? QStringLiteral("off") : QStringLiteral("on");
        // One arg() call fills all three %1 marks, so the cut and both knot controls must share
        // the same state, the opposite of the seamless flag.
        EXPECT_EQ(EnabledStates(window, kWood, {"WOco", "WOkn", "WOks"}),
                  QStringLiteral("WOco:%1 WOkn:%1 WOks:%1").arg(state));
        EXPECT_EQ(EnabledStates(window, kWood, others), othersOn.join(QLatin1Char(' ')));
    }
}

} // namespace
} // namespace didora
