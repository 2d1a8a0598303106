// The panels of Extrude, Fire, Glass, Glow, Icicles, Lightning, Marble,
// Motion Trail, Reptile Skin, Ripples and Rust in the real product window:
// what each page holds, the sliders against their declaration rows, the
// controls that follow other values, the bevel width shared with Bevel and
// Chrome, and Lightning's thumbnail re-render.

#include "effects/framework/GeneralFilter.h"
#include "effects/framework/parameters/DistanceTransFormSliderScaler.h"
#include "effects/framework/parameters/MultiModeValue.h"
#include "effects/framework/parameters/ParameterMap.h"
#include "effects/framework/parameters/ParameterRegistry.h"
#include "effects/framework/parameters/SliderScalerHost.h"
#include "image/core/FourCC.h"
#include "ui/controls/ButtonTabWidget.h"
#include "ui/controls/ColorGradientControl.h"
#include "ui/controls/CustomSlider.h"
#include "ui/controls/KWRollUpControl.h"
#include "ui/controls/LayerFillControl.h"
#include "ui/controls/MultiModeSliderControl.h"
#include "ui/controls/RadioGroupControl.h"
#include "ui/controls/SliderControl.h"
#include "ui/controls/SliderEditBox.h"
#include "ui/controls/TabWidget.h"
#include "ui/controls/testing/QtPrinters.h"
#include "ui/mainwindow/DidoraUI.h"
#include "ui/mainwindow/PaneWidgets.h"
#include "ui/mainwindow/tests/MainWindowTestSupport.h"
#include "ui/panels/SubFilterUI.h"
#include "ui/panels/effects/ExtrudeInPreviewControl.h"
#include "ui/panels/effects/LightningInPreviewControl.h"
#include "ui/panels/effects/LightningUI.h"

#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <set>
#include <vector>

namespace didora {
namespace {

constexpr int32_t kExtrude = FourCC("lmeX");
constexpr int32_t kFire = FourCC("lmfI");
constexpr int32_t kGlass = FourCC("lmgS");
constexpr int32_t kGlow = FourCC("lmgL");
constexpr int32_t kIcicles = FourCC("lmiC");
constexpr int32_t kLightning = FourCC("lmLi");
constexpr int32_t kMarble = FourCC("lmmA");
constexpr int32_t kMotionTrail = FourCC("lmmT");
constexpr int32_t kReptileSkin = FourCC("lmrS");
constexpr int32_t kRipples = FourCC("lmrI");
constexpr int32_t kRust = FourCC("lmrU");
// The slider and hostile value tests walk this list, so a panel missing from it is not covered by
// them.
const int32_t kPanelsB[] = {kExtrude, kFire,        kGlass,       kGlow,    kIcicles, kLightning,
                            kMarble,  kMotionTrail, kReptileSkin, kRipples, kRust};

// The two widths differ by a factor of four, so a conversion that uses the wrong side cannot pass
// by accident: 10 percent is 4 pixels inside and 16 outside.
constexpr float kInsideHalfWidth = 40.0f;
constexpr float kOutsideHalfWidth = 160.0f;

// The bevel width converts with a measure of the selection that is taken
// once per process; a measure with different inside and outside widths is
// installed before any test converts a width.
class SelectionMeasureEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        // The image and the rectangle are ignored, which makes the converted widths independent of
        // the photo the host generates.
        SetSelectionMeasure([](const KWImageBuffer&, const Rect&, float, AbortTester&, float& inside, float& outside) {
            inside = kInsideHalfWidth;
            outside = kOutsideHalfWidth;
        });
    }
};
// The initializer registers the environment before main runs, and googletest calls its SetUp
// before the first suite starts, thus before the window is built. googletest also owns and deletes
// the object; the pointer exists only to carry the initializer.
[[maybe_unused]] ::testing::Environment* const measureEnvironment =
    ::testing::AddGlobalTestEnvironment(new SelectionMeasureEnvironment);

/// The code of four characters given at run time.
int32_t Code(const char* text)
{
    // Four characters are read without a length check, so the text must have all of them, trailing
    // blanks included. The first becomes the highest byte, and the uint8_t casts stop characters
    // above 0x7F from being sign-extended.
    return static_cast<int32_t>((uint32_t(uint8_t(text[0])) << 24) | (uint32_t(uint8_t(text[1])) << 16) |
                                (uint32_t(uint8_t(text[2])) << 8) | uint32_t(uint8_t(text[3])));
}

/// A control's kind as the page tables name it: the class without its
/// namespace and "Control"; a plain slider is "Int" or "Real".
QString KindOf(QWidget* w)
{
    // Whole and real number sliders share one class, so only IsInteger() tells them apart. A size
    // slider is a SliderControl too, but it passes through to the class name rule below.
    if (auto* slider = qobject_cast<SliderControl*>(w)) {
        if (!qobject_cast<MultiModeSliderControl*>(w))
            return slider->IsInteger() ? QStringLiteral("Int") : QStringLiteral("Real");
    }
    // For example "didora::MultiModeSliderControl" loses its namespace here and the seven letters
    // of "Control" below, which leaves "MultiModeSlider".
    QString name = QString::fromLatin1(w->metaObject()->className());
    name.remove(QStringLiteral("didora::"));
    if (name.endsWith(QStringLiteral("Control")))
        name.chop(7);
    return name;
}

QString Entry(QWidget* w)
{
    // Codes keep their blanks, so the focus slider of Glass reads "Fcs :Int", and a control with
    // several codes joins them with a plus sign.
    if (auto* control = qobject_cast<ParameterControl*>(w)) {
        QStringList codes;
        for (int code : control->ParameterKeys())
            codes << QString::fromStdString(FourCCToString(code));
        return codes.join('+') + ':' + KindOf(w);
    }
    // The content goes through Entry again, so a section inside a section would appear nested, and
    // widgets that are not controls are listed as well.
    if (auto* rollUp = qobject_cast<KWRollUpControl*>(w)) {
        QStringList inside;
        QVBoxLayout* content = rollUp->ContentLayout();
        for (int i = 0; i < content->count(); ++i) {
            if (QWidget* child = content->itemAt(i)->widget())
                inside << Entry(child);
        }
        return rollUp->TitleLabel()->text() + '{' + inside.join(',') + '}';
    }
    // A widget that is neither control nor section still gets an entry, so a stray one on a page
    // breaks the comparison instead of going unnoticed.
    return QString::fromLatin1(w->metaObject()->className());
}

/// Each page of a pane: its tab title, then one entry per widget of its
/// column ("code:Kind", a section as "Title{entry,entry}").
std::vector<QStringList> Pages(ControlLayoutWidget* pane)
{
    std::vector<QStringList> pages;
    // A missing pane gives no pages, which the caller's size assertion turns into a failure before
    // any page is indexed.
    if (!pane || !pane->Tabs())
        return pages;
    for (int t = 0; t < pane->Tabs()->count(); ++t) {
        auto* page = qobject_cast<TabWidget*>(pane->Tabs()->widget(t));
        // The title is written even if the tab does not hold a TabWidget; such a page then
        // consists of its title alone.
        QStringList entries{pane->Tabs()->tabText(t)};
        if (page) {
            for (int i = 0; i < page->ControlColumn()->count(); ++i) {
                if (QWidget* w = page->ControlColumn()->itemAt(i)->widget())
                    entries << Entry(w);
            }
        }
        pages.push_back(entries);
    }
    return pages;
}

/// Every control of a pane that edits `code`.
template <class Control = ParameterControl>
Control* InPane(DidoraUI& window, int32_t effect, int32_t code)
{
    ControlLayoutWidget* pane = window.PaneOf(effect);
    // The search ends at the first control of the code that lies in the pane. If that one is not
    // of the requested class the result is null, even when another would fit.
    for (ParameterControl* control : window.ControlsByKey().values(code)) {
        if (pane && pane->isAncestorOf(control))
            return qobject_cast<Control*>(control);
    }
    return nullptr;
}

// The tests share one window and one setting, so values left by one test are still there in the
// next. Each test therefore sets what it depends on, and those that switch the scaling mode end by
// returning to adaptive.
class PanelsBTest : public ::testing::Test {
protected:
    // One window for the suite: building every panel is the slow part.
    static void SetUpTestSuite()
    {
        testing::ClearSettings();
        // The registry belongs to the process, so another suite may have filled it already; the
        // panels are installed only when it is empty.
        if (RegisteredEffectPanels().isEmpty())
            InstallEffectPanels();
        // The host must exist before the window and outlive it, which is why the teardown deletes
        // them the other way round.
        world = new testing::StandaloneWorld(1);
        window = new DidoraUI(nullptr);
        window->PrepareForShow();
        window->BuildAllPanes(); // values reflected later reach every panel
    }
    static void TearDownTestSuite()
    {
        delete window;
        window = nullptr;
        delete world;
        world = nullptr;
    }

    /// A value set from outside the controls (a preset, an undo step): every
    /// control of the code shows it, the setting stores it and every panel
    /// reacts.
    static void Reflect(int32_t key, const QVariant& value)
    {
        // Both calls are needed, in this order: the signal updates the controls, so they already
        // show the value when the second call makes the panels react.
        emit window->CurrentParametersChanged(key, value);
        window->OnUIParameterChanged(key, value);
    }

    static testing::StandaloneWorld* world;
    static DidoraUI* window;
};

testing::StandaloneWorld* PanelsBTest::world = nullptr;
DidoraUI* PanelsBTest::window = nullptr;

TEST_F(PanelsBTest, EachPanelHasItsPagesAndControlsInOrder)
{
    // The first string of each inner list is the tab title, the rest are the entries of that page
    // from top to bottom, in the form that Pages() produces.
    struct Case {
        int32_t effect;
        std::vector<QStringList> pages;
    };
    // The scaling mode group opens the first page of every panel here, so its entry is shared by
    // all the rows.
    const QString group = QStringLiteral("FSmo:RadioGroup");
    const Case cases[] = {
        {kExtrude,
         {{"Basic", group, "EXip:ExtrudeInPreview", "EXta:Int", "EXsm:MultiModeSlider", "EXlf:LayerFill",
           "EXld:Rotation", "Highlights{EXhb:Int,EXhc:Color}", "EXsh:Int"}}},
        {kFire,
         {{"Basic", group, "FIsd:Rotation", "FIsl:MultiModeSlider", "SMps:Int", "FIsw:Int", "FIss:Int", "FItu:Int",
           "FIsc:Int", "FIse:Int", "STbo:Checkbox", "FIdb:Checkbox", "FIrs:RandomSeed"},
          {"Colors", "FInf:Checkbox", "FIge:ColorGradient"}}},
        {kGlass,
         {{"Basic", group, "Wdth:MultiModeSlider", "Smth:Real", "BErc:Int", "BEty:RadioGroup", "GSfc:Color", "Opct:Int",
           "GSta:Int", "GSre:Int", "Fcs :Int", "GSso:Int", "GSsf:MultiModeSlider", "GLsg:Int"},
          {"Lighting", "GLli:Lighting", "GLrm:ReflectionMap"},
          {"Bevel Profile", "BEpr:BevelEditor"}}},
        {kGlow,
         {{"Basic", group, "GLty:RadioGroup", "GLgr:MultiModeSlider", "GLbg:Int", "GLgo:Int", "GLda:Int", "GLds:Int",
           "GLge:ColorGradient", "GLrs:RandomSeed"}}},
        {kIcicles,
         {{"Basic", group, "ICil:MultiModeSlider", "ICiw:MultiModeSlider", "ICid:Int", "ICip:Int", "ICir:Int",
           "ICri:MultiModeSlider", "ICes:Checkbox", "ICic:Color", "ICio:Int", "ICre:Int", "ICrs:RandomSeed"},
          {"Lighting", "Highlights{ICli:Lighting}", "Shadow{ICss:Int,ICsc:Color}"}}},
        {kLightning,
         {{"Basic", group, "LIip:LightningInPreview", "LItm:Checkbox", "LIth:Int", "LIja:Int", "LIbr:Int", "LIbs:Int",
           "LIrs:RandomSeed"},
          {"Glow", "LIfs:Int", "LIfp:Int", "LIgw:Int", "LIop:Int", "LIic:Color", "LIoc:Color"}}},
        {kMarble,
         {{"Basic", group, "MMmo:RadioGroup", "MAbc:Color", "MAvc:Color", "MAfs:MultiModeSlider", "MAth:Int",
           "MAco:Int", "MAro:Int", "MAga:Int", "MArt:Rotation", "MAst:Checkbox", "MArs:RandomSeed"}}},
        {kMotionTrail, {{"Basic", group, "MTip:MotionTrailInPreview", "MTta:Int", "MTco:Int", "MTop:Int", "MTma:Int"}}},
        {kReptileSkin,
         {{"Basic", group, "RSol:RadioGroup", "RSco:LayerFill", "RScs:MultiModeSlider", "RSht:Int", "RSas:Real",
           "RSro:Rotation", "RSds:Int", "RSpo:Int", "RSsh:Int", "RSde:Real", "RSdu:Checkbox", "RSst:Checkbox",
           "RSrs:RandomSeed"},
          {"Distortion", "RSda:Int", "RSls:Int", "RSba:Int"},
          {"Lighting", "RSlt:Lighting", "RSlb:Int"}}},
        {kRipples,
         {{"Basic", group, "RInr:Int", "RIfs:MultiModeSlider", "RIti:Real", "RIla:Int", "RIls:Real", "RIre:Int",
           "RIdo:Checkbox", "RIra:RandomSeed"},
          {"Lighting", "RIli:Lighting", "RIrm:ReflectionMap"}}},
        {kRust,
         {{"Basic", group, "RUss:MultiModeSlider", "RUcv:Int", "RUsr:Int", "RUes:Int", "RUtr:Int", "RUco:Color",
           "Streaks{RUds:Checkbox,RUsl:MultiModeSlider,RUst:Int}", "RUsi:Checkbox", "RUrs:RandomSeed"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(FourCCToString(c.effect));
        const std::vector<QStringList> pages = Pages(window->PaneOf(c.effect));
        // The loop below indexes both vectors with the same i, so a differing page count has to
        // end the test here.
        ASSERT_EQ(pages.size(), c.pages.size());
        for (size_t i = 0; i < pages.size(); ++i)
            EXPECT_EQ(pages[i], c.pages[i]);
    }
}

TEST_F(PanelsBTest, TextsTheUserReadsAsWritten)
{
    // Texts kept as they have always read, odd ones included.
    auto* reptileType = InPane<RadioGroupControl>(*window, kReptileSkin, FourCC("RSol"));
    ASSERT_TRUE(reptileType);
    EXPECT_EQ(reptileType->Button(FourCC("RSsn"))->text(), "Snake(Overlapping)");
    auto* extrude = InPane<ExtrudeInPreviewControl>(*window, kExtrude, FourCC("EXip"));
    ASSERT_TRUE(extrude);
    // The unit in a size label follows the scaling mode, so the mode is fixed before the text is
    // read: "(%)" for adaptive, "(pixels)" for fixed.
    Reflect(FourCC("FSmo"), kScalingModeAdaptive);
    EXPECT_EQ(extrude->DistanceSlider()->Label()->text(), "Extrude Distance (%)");
    // The hint may sit on the slider or on its edit box. Either place passes, but the slider's
    // must end with the whole phrase while the edit box need only contain its beginning.
    EXPECT_TRUE(extrude->DistanceSlider()->toolTip().endsWith("Distance in the extrude travels as a percentage of "
                                                              "image size") ||
                extrude->DistanceSlider()->EditBox()->toolTip().contains("Distance in the extrude travels"))
        << qPrintable(extrude->DistanceSlider()->toolTip());

    // The side faces offer a colour and the original, never transparency.
    auto* sides = InPane<LayerFillControl>(*window, kExtrude, FourCC("EXlf"));
    ASSERT_TRUE(sides);
    // A null radio button means that the choice is not offered, so the pointers themselves are
    // what is tested.
    EXPECT_TRUE(sides->ColorRadio() && sides->NoneRadio());
    EXPECT_FALSE(sides->TransparentRadio());
    EXPECT_FALSE(sides->SecondColorControl());

    auto* rust = InPane<MultiModeSliderControl>(*window, kRust, FourCC("RUsl"));
    ASSERT_TRUE(rust);
    // The percent sign relies on the adaptive mode reflected above for the extrude slider, which
    // is still in force.
    EXPECT_EQ(rust->Label()->text(), "Streak Length (%)");
    Reflect(FourCC("FSmo"), kScalingModeFixed);
    EXPECT_EQ(rust->Label()->text(), "Streak Length (pixels)") << "a size slider in a section follows the mode";
    Reflect(FourCC("FSmo"), kScalingModeAdaptive);
}

// Every slider of these panels, in both scaling modes, spans the panel
// range of its declaration row and rests where the row says.
TEST_F(PanelsBTest, EverySliderHasTheRangeAndDefaultOfItsRow)
{
    // A declaration row can give a different panel range for each scaling mode, so the whole walk
    // is done once in each.
    for (int32_t mode : {kScalingModeFixed, kScalingModeAdaptive}) {
        Reflect(FourCC("FSmo"), mode);
        for (int32_t effect : kPanelsB) {
            auto* panel = qobject_cast<SubFilterUI*>(window->EffectPanels().at(effect).get());
            ASSERT_TRUE(panel) << FourCCToString(effect);
            // findChildren descends through every level, so it reaches sliders in sections but
            // also the inner sliders of composite controls. The latter are dropped by asking
            // whether the window has bound this very slider under its code.
            const QList<SliderControl*> sliders = window->PaneOf(effect)->findChildren<SliderControl*>();
            int walked = 0;
            for (SliderControl* slider : sliders) {
                // Sliders inside other controls (gradient, lighting, maps,
                // handles) describe values of their own.
                if (!window->ControlsByKey().values(slider->Key()).contains(slider))
                    continue;
                SCOPED_TRACE(FourCCToString(effect) + " " + FourCCToString(slider->Key()) + " in " +
                             FourCCToString(mode));
                const EffectParameterDeclaration& row = panel->Row(slider->Key());
                const SliderSpec& spec = row.PanelFor(mode);
                // Without a panel range for this mode the comparisons below would have nothing
                // meaningful to check against.
                ASSERT_TRUE(spec.present);
                EXPECT_EQ(slider->Minimum(), spec.range.low);
                EXPECT_EQ(slider->Maximum(), spec.range.high);
                // A row's initial value may lie outside its panel range, and the slider then rests
                // at the low end, even if the value is too high. With a range of 1 to 100, an
                // initial value of 0 or of 200 would both give 1.
                const bool inRange = spec.initial >= spec.range.low && spec.initial <= spec.range.high;
                EXPECT_EQ(slider->DefaultValue(), inRange ? spec.initial : spec.range.low);
                EXPECT_EQ(slider->IsInteger(), row.typeId == kTypeInt);
                ++walked;
            }
            // Guards against an empty pass: if the filter skipped every slider of a pane, the loop
            // would compare nothing and still succeed.
            EXPECT_GE(walked, 3) << FourCCToString(effect);
        }
    }
    // Later tests share this window and expect the adaptive mode.
    Reflect(FourCC("FSmo"), kScalingModeAdaptive);
}

// Controls that apply only with certain values of another: each case sets
// values through the window as an edit would, then reads which controls
// are enabled.
TEST_F(PanelsBTest, ControlsFollowTheValuesTheyDependOn)
{
    struct Step {
        const char* key;
        QVariant value;
    };
    struct Expect {
        int32_t effect;
        const char* code;
        bool enabled;
    };
    // The steps run in order on the shared window and are not undone. Many cases therefore set the
    // opposite value first, so that the last step has to cause the change: "taper 1" goes to 0 and
    // then to 1.
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<Expect> expect;
    };
    // The tail of a size value as a setting stores it, a blank and the mode in decimal. "0.5"
    // followed by fx therefore means half a pixel, and followed by ad half a percent.
    const QString ad = ' ' + QString::number(kScalingModeAdaptive);
    const QString fx = ' ' + QString::number(kScalingModeFixed);
    // Unknown values must lead to a fixed state, not keep the previous one: marble style 7 enables
    // the same controls as the veiny style, scale type 3 those of snake scales, and generator 0
    // those of no generator. In Rust, seamless outranks streaks: with RUsi true all three streak
    // controls are off whatever RUds says. Once RUsi is false, RUds is enabled again and its value
    // alone decides about RUsl and RUst.
    const Case cases[] = {
        {"natural flame colors", {{"FInf", true}}, {{kFire, "FIge", false}}},
        {"own gradient", {{"FInf", false}}, {{kFire, "FIge", true}}},

        {"ice on the whole selection", {{"ICes", true}}, {{kIcicles, "ICri", false}}},
        {"ice sheet from the bottom", {{"ICes", false}}, {{kIcicles, "ICri", true}}},
        {"icicles under one pixel",
         {{"ICil", "0.5" + fx}},
         {{kIcicles, "ICid", false}, {kIcicles, "ICip", false}, {kIcicles, "ICir", false}}},
        {"icicles under one percent",
         {{"ICil", "0.5" + ad}},
         {{kIcicles, "ICid", false}, {kIcicles, "ICip", false}, {kIcicles, "ICir", false}}},
        {"icicles of one pixel",
         {{"ICil", "1" + fx}},
         {{kIcicles, "ICid", true}, {kIcicles, "ICip", true}, {kIcicles, "ICir", true}}},
        {"unreadable length reads as half the image",
         {{"ICil", "0.5" + fx}, {"ICil", "long"}},
         {{kIcicles, "ICid", true}, {kIcicles, "ICip", true}, {kIcicles, "ICir", true}}},

        {"layered marble",
         {{"MMmo", FourCC("MMla")}},
         {{kMarble, "MAth", false}, {kMarble, "MAco", false}, {kMarble, "MArt", true}}},
        {"veiny marble",
         {{"MMmo", FourCC("MMst")}},
         {{kMarble, "MAth", true}, {kMarble, "MAco", true}, {kMarble, "MArt", false}}},
        {"fractured marble",
         {{"MMmo", FourCC("MMla")}, {"MMmo", FourCC("MMfr")}},
         {{kMarble, "MAth", true}, {kMarble, "MAco", true}, {kMarble, "MArt", false}}},
        {"unknown style",
         {{"MMmo", FourCC("MMla")}, {"MMmo", 7}},
         {{kMarble, "MAth", true}, {kMarble, "MAco", true}, {kMarble, "MArt", false}}},

        {"no taper", {{"MTta", 0}}, {{kMotionTrail, "MTco", false}}},
        {"taper 1", {{"MTta", 0}, {"MTta", 1}}, {{kMotionTrail, "MTco", true}}},
        {"negative taper from a preset", {{"MTta", 0}, {"MTta", -5}}, {{kMotionTrail, "MTco", true}}},

        {"snake scales", {{"RSol", FourCC("RSsn")}}, {{kReptileSkin, "RSds", false}, {kReptileSkin, "RSba", false}}},
        {"lizard scales", {{"RSol", FourCC("RSli")}}, {{kReptileSkin, "RSds", true}, {kReptileSkin, "RSba", true}}},
        {"unknown scales",
         {{"RSol", FourCC("RSli")}, {"RSol", 3}},
         {{kReptileSkin, "RSds", false}, {kReptileSkin, "RSba", false}}},
        {"seamless scales", {{"RSst", true}}, {{kReptileSkin, "RSdu", false}}},
        {"scales in the selection", {{"RSst", false}}, {{kReptileSkin, "RSdu", true}}},

        {"raindrops",
         {{"RIpm", FourCC("RIpu")}},
         {{kRipples, "RInr", true}, {kRipples, "RIti", true}, {kRipples, "RIdo", true}}},
        {"selection edge",
         {{"RIpm", FourCC("RIps")}},
         {{kRipples, "RInr", false}, {kRipples, "RIti", true}, {kRipples, "RIdo", false}}},
        {"no generator",
         {{"RIpm", FourCC("RIpn")}},
         {{kRipples, "RInr", false}, {kRipples, "RIti", false}, {kRipples, "RIdo", true}}},
        {"unknown generator",
         {{"RIpm", FourCC("RIps")}, {"RIpm", 0}},
         {{kRipples, "RInr", false}, {kRipples, "RIti", false}, {kRipples, "RIdo", true}}},
        {"raindrops again",
         {{"RIpm", FourCC("RIps")}, {"RInr", 4}, {"RIdo", false}, {"RIpm", FourCC("RIpu")}},
         {{kRipples, "RInr", true}, {kRipples, "RIti", true}, {kRipples, "RIdo", true}}},

        {"streaks",
         {{"RUsi", false}, {"RUds", true}},
         {{kRust, "RUds", true}, {kRust, "RUsl", true}, {kRust, "RUst", true}}},
        {"no streaks",
         {{"RUsi", false}, {"RUds", false}},
         {{kRust, "RUds", true}, {kRust, "RUsl", false}, {kRust, "RUst", false}}},
        {"seamless rust",
         {{"RUds", true}, {"RUsi", true}},
         {{kRust, "RUds", false}, {kRust, "RUsl", false}, {kRust, "RUst", false}}},
        {"streaks ticked while seamless",
         {{"RUds", false}, {"RUsi", true}, {"RUds", true}},
         {{kRust, "RUds", false}, {kRust, "RUsl", false}, {kRust, "RUst", false}}},
        {"seamless off with streaks",
         {{"RUds", true}, {"RUsi", true}, {"RUsi", false}},
         {{kRust, "RUds", true}, {kRust, "RUsl", true}, {kRust, "RUst", true}}},
        {"seamless off without streaks",
         {{"RUsi", true}, {"RUds", false}, {"RUsi", false}},
         {{kRust, "RUds", true}, {kRust, "RUsl", false}, {kRust, "RUst", false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const Step& s : c.steps)
            Reflect(Code(s.key), s.value);
        // Only the state after the last step is checked, so what the steps in between leave behind
        // is not covered.
        for (const Expect& e : c.expect) {
            ParameterControl* control = InPane(*window, e.effect, Code(e.code));
            // A control that cannot be found ends the whole test, because the next line would
            // dereference null.
            ASSERT_TRUE(control) << e.code;
            EXPECT_EQ(control->isEnabled(), e.enabled) << e.code;
        }
    }
}

TEST_F(PanelsBTest, ADisabledControlKeepsItsValue)
{
    // These three values enable the gradient, ICri and MTco, so that the later steps really switch
    // them from enabled to disabled.
    Reflect(FourCC("FInf"), false);
    Reflect(FourCC("ICes"), false);
    Reflect(FourCC("MTta"), 30);
    auto* gradient = InPane<ColorGradientControl>(*window, kFire, FourCC("FIge"));
    ASSERT_TRUE(gradient);
    // The gradient is compared with its own earlier text, so the test does not depend on which
    // stops it starts with.
    const QString stops = gradient->ValueText();
    Reflect(FourCC("ICri"), "12" + QString(' ') + QString::number(kScalingModeFixed));
    Reflect(FourCC("MTco"), 42);
    // From here on the three controls become disabled: natural colors switch off the gradient, ice
    // on the whole selection switches off ICri, and a taper of 0 switches off MTco.
    Reflect(FourCC("FInf"), true);
    Reflect(FourCC("ICes"), true);
    Reflect(FourCC("MTta"), 0);
    EXPECT_EQ(InPane<MultiModeSliderControl>(*window, kIcicles, FourCC("ICri"))->Value(),
              MultiModeValue(kScalingModeFixed, 12));
    // The bar counts in positions and not in parameter values, so 42 is converted by the same
    // control before comparing.
    EXPECT_EQ(InPane<SliderControl>(*window, kMotionTrail, FourCC("MTco"))->Slider()->value(),
              InPane<SliderControl>(*window, kMotionTrail, FourCC("MTco"))->PositionOf(42));
    // The stored setting is checked besides the control, since disabling could leave the display
    // alone and still reset the parameter.
    const ParameterMap& map = GeneralFilter::Instance()->currentParameters;
    EXPECT_EQ(gradient->ValueText(), stops);
    EXPECT_EQ(map.value(FourCC("MTco")).toInt(), 42);
}

// Bevel, Chrome and Glass show the same bevel codes; their three width
// sliders convert a size with the measure of the side the bevel lies on.
TEST_F(PanelsBTest, TheBevelPanelsShareTheirCodesAndConvertTheWidthAlike)
{
    const int32_t width = FourCC("Wdth");
    std::vector<int32_t> bevelPanels;
    for (int32_t effect : {FourCC("lmbV"), FourCC("lmcR"), kGlass}) {
        // Bevel and Chrome take part only if their panel, pane and width control are there, so the
        // test also works where just Glass is installed.
        if (window->EffectPanels().count(effect) && window->PaneOf(effect) && InPane(*window, effect, FourCC("Wdth")))
            bevelPanels.push_back(effect);
    }
    ASSERT_FALSE(bevelPanels.empty());
    // Candidates are tried in a fixed order with Glass last, so the last one found must be Glass;
    // the assertion before it makes back() valid.
    EXPECT_EQ(bevelPanels.back(), kGlass);
    for (const char* code : {"Wdth", "Smth", "BErc", "BEty", "BEpr"}) {
        for (int32_t effect : bevelPanels)
            EXPECT_TRUE(InPane(*window, effect, Code(code))) << FourCCToString(effect) << ' ' << code;
    }

    struct Case {
        int32_t placement;
        float measure;
    };
    // The inside placement comes again after the outside one, so a measure that stuck to the
    // earlier side would show. The 10 percent must become 4 pixels, then 16, then 4 again.
    for (const Case& c : {Case{FourCC("beT0"), kInsideHalfWidth}, Case{FourCC("beT1"), kOutsideHalfWidth},
                          Case{FourCC("beT0"), kInsideHalfWidth}}) {
        Reflect(FourCC("BEty"), c.placement);
        for (int32_t effect : bevelPanels) {
            SCOPED_TRACE(FourCCToString(effect) + " " + FourCCToString(c.placement));
            // Mode and width are set anew for each panel, because the previous pass called a
            // slider directly and each conversion has to start from the same 10 percent.
            Reflect(FourCC("FSmo"), kScalingModeAdaptive);
            Reflect(width, MultiModeSliderControl::TextOf(MultiModeValue(kScalingModeAdaptive, 10)));
            auto* slider = InPane<MultiModeSliderControl>(*window, effect, width);
            ASSERT_TRUE(slider);
            // Called on this slider alone, not reflected as FSmo, so the result shows how this
            // panel converts, with no other panel involved.
            slider->OnScalingChanged(kScalingModeFixed);
            EXPECT_EQ(slider->Value().mode, kScalingModeFixed);
            // A percentage becomes pixels as value times 0.01 times the measure: 10 * 0.01 * 160 =
            // 16 for the outside. The tolerance allows for rounding, as the measure is a float.
            EXPECT_NEAR(slider->Value().value, 10 * 0.01 * c.measure, 1e-3);
            // Converting back must return the original 10, which holds only if both directions use
            // the same measure.
            slider->OnScalingChanged(kScalingModeAdaptive);
            EXPECT_NEAR(slider->Value().value, 10, 1e-3);
        }
    }
    Reflect(FourCC("FSmo"), kScalingModeAdaptive);
}

// The cached setting thumbnails render again after the bolt moved, once the
// preview settles, and only while Lightning is the chosen effect.
TEST_F(PanelsBTest, MovingTheBoltReRendersTheThumbnailsOnceWhenLightningIsChosen)
{
    auto* panel = dynamic_cast<LightningUI*>(window->EffectPanels().at(kLightning).get());
    ASSERT_TRUE(panel);
    int reRenders = 0;
    // The counter takes the place of the actual rendering. The lambda refers to a local variable,
    // so the hook must be removed before this test returns.
    panel->SetReRenderForTesting([&reRenders] { ++reRenders; });
    auto* bolt = InPane<LightningInPreviewControl>(*window, kLightning, FourCC("LIip"));
    ASSERT_TRUE(bolt);
    // A reference to the live setting: writing to it changes the chosen effect without making the
    // window switch panes or the panels react.
    ParameterMap& map = GeneralFilter::Instance()->currentParameters;

    struct Case {
        const char* name;
        QVariant chosen; ///< 'FiMO'; invalid: none in the setting
        int expected;
    };
    // What counts is whether the stored value reads as Lightning's number. The code written as
    // decimal text qualifies, while the word "Lightning", another effect's code or a missing entry
    // does not.
    const Case cases[] = {
        {"Lightning chosen", kLightning, 1},
        {"the code as a text", QString::number(kLightning), 1},
        {"another effect", kFire, 0},
        {"no effect in the setting", QVariant(), 0},
        {"an unreadable effect", QStringLiteral("Lightning"), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reRenders = 0;
        // A drag of 30 moves of the end handle, then the release.
        const QPointF start(40, 30);
        bolt->GrabPointPressed(1);
        // The choice is written after the handle is pressed and before it moves, so it is already
        // in place for every move and for the release.
        if (c.chosen.isValid())
            map.insert(FourCC("FiMO"), c.chosen);
        else
            map.remove(FourCC("FiMO"));
        // The last move, with i = 30, ends at (40 + 30, 30 + 15) = (70, 45), the same point as the
        // release, so the release adds no further distance.
        for (int i = 1; i <= 30; ++i)
            bolt->GrabPointMoved(1, start + QPointF(i, i / 2.0));
        bolt->GrabPointReleased(1, start + QPointF(30, 15));
        EXPECT_EQ(reRenders, 0) << "nothing renders while the preview has not settled";
        // The drag only leaves a mark that a render is due, and it does so only when Lightning is
        // chosen.
        EXPECT_EQ(panel->ReRenderPending(), c.expected == 1);
        // Sent twice to show that the mark is used up: thirty moves and two of these signals must
        // still add up to a single render.
        emit window->FilterStep2();
        emit window->FilterStep2();
        EXPECT_EQ(reRenders, c.expected);
        EXPECT_FALSE(panel->ReRenderPending());
    }
    // The last case leaves unreadable text under FiMO, so a real effect code is put back for the
    // tests that follow.
    map.insert(FourCC("FiMO"), kLightning);
    // An empty function replaces the lambda, whose counter ceases to exist when this test returns.
    panel->SetReRenderForTesting({});
}

// Values from a preset or the plug-in can be anything: each of these panels
// shows them without a crash, reports no number that is not finite, and
// every reaction lands in a defined state.
TEST_F(PanelsBTest, HostileValuesLeaveEveryControlDefined)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Covers numbers that are not finite, huge, zero or negative, an empty text, a text of 1048576
    // digits, and a list where one value belongs. The last two are shaped like a size, a number
    // and a mode, with a number that is not finite; 1e999 is beyond the range of a double.
    const QVariant hostile[] = {nan,
                                inf,
                                -inf,
                                1e300,
                                -1e300,
                                0,
                                -1,
                                QString(),
                                QString(1 << 20, QChar('7')),
                                QVariant(QStringList{"a", "b"}),
                                QString("nan 1179869540"),
                                QString("1e999 1179870840")};
    // Offending reports are collected instead of failing on the spot, so one run names all of
    // them.
    QStringList bad;
    // The connected lambdas hold a reference to the list above, so the connections are kept in
    // order to be cut before it goes out of scope.
    std::vector<QMetaObject::Connection> watches;
    std::set<int32_t> codes;
    for (int32_t effect : kPanelsB) {
        ControlLayoutWidget* pane = window->PaneOf(effect);
        for (auto it = window->ControlsByKey().begin(); it != window->ControlsByKey().end(); ++it) {
            if (!pane->isAncestorOf(it.value()))
                continue;
            // A set, because several panes bind the same codes; each code is then put through the
            // hostile values once.
            codes.insert(it.key());
            // A control bound under several codes is connected once for each, so one bad report
            // from it may be listed repeatedly.
            watches.push_back(
                QObject::connect(it.value(), &ParameterControl::ValueChanged, [&bad](int key, QVariant v) {
                    bool number = false;
                    const double d = v.toDouble(&number);
                    const QString text = v.toString();
                    // The numeric test catches plain values. The text search is for sizes such as
                    // "nan" followed by a mode, which do not convert to a number as a whole.
                    // Cutting to 40 characters keeps the very long digit text out of the message.
                    if ((number && !std::isfinite(d)) || text.contains("nan", Qt::CaseInsensitive) ||
                        text.contains("inf", Qt::CaseInsensitive))
                        bad << QString::fromStdString(FourCCToString(key)) + " " + text.left(40);
                }));
        }
    }
    // Makes sure the walk found a substantial number of bound controls; with none, the loops below
    // would pass without testing anything.
    ASSERT_GT(codes.size(), 100u);
    // A copy and not a reference, since the live setting changes during the loop and each code
    // must return to the value it had before.
    const ParameterMap saved = GeneralFilter::Instance()->currentParameters;
    for (int32_t code : codes) {
        // FiMO chooses the effect itself and is not a value of one of these panels.
        if (code == FourCC("FiMO"))
            continue;
        for (const QVariant& value : hostile) {
            // The value goes to the controls and then straight to each panel, bypassing
            // OnUIParameterChanged, so this loop does not itself store a hostile value in the
            // setting.
            emit window->CurrentParametersChanged(code, value);
            for (int32_t effect : kPanelsB)
                window->EffectPanels().at(effect)->OnParameterChanged(code, value);
        }
        // And back to a sound value: the panels follow it again.
        Reflect(code, saved.value(code));
    }
    // Cut before the final reflections and before the list that the lambdas write to is destroyed.
    for (QMetaObject::Connection& c : watches)
        QObject::disconnect(c);
    EXPECT_TRUE(bad.isEmpty()) << qPrintable(bad.join('\n'));
    // The reactions follow sound values after the hostile ones.
    Reflect(FourCC("RIpm"), FourCC("RIps"));
    // The selection edge generator turns off RInr but leaves RIti on, so a panel stuck with
    // everything enabled or everything disabled fails one of the two checks.
    EXPECT_FALSE(InPane(*window, kRipples, FourCC("RInr"))->isEnabled());
    EXPECT_TRUE(InPane(*window, kRipples, FourCC("RIti"))->isEnabled());
    Reflect(FourCC("RIpm"), FourCC("RIpu"));
    EXPECT_TRUE(InPane(*window, kRipples, FourCC("RInr"))->isEnabled());
}

} // namespace
} // namespace didora
