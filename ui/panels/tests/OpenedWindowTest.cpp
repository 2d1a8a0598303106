// The window as the program opens it: the starting setting reaches the
// controls before the photo has been read (the host reads it in the
// background), and the picture's size arrives afterwards. What the controls
// show must not depend on that order: handles drawn over the preview stand
// where their values put them on the picture, and every size slider shows the
// scaling mode the setting is in, whichever way a setting was applied.

#include "effects/framework/Filter.h"
#include "effects/framework/GeneralFilter.h"
#include "effects/framework/PresetFile.h"
#include "effects/framework/parameters/FrameworkCodes.h"
#include "effects/framework/parameters/MultiModeValue.h"
#include "effects/framework/parameters/ParameterMap.h"
#include "image/core/FourCC.h"
#include "ui/controls/MultiModeSliderControl.h"
#include "ui/controls/SliderEditBox.h"
#include "ui/controls/testing/QtPrinters.h"
#include "ui/inpreview/InPreviewGrabPoint.h"
#include "ui/mainwindow/PaneWidgets.h"
#include "ui/mainwindow/tests/MainWindowTestSupport.h"
#include "ui/panels/SubFilterUI.h"
#include "ui/panels/tests/PanelWalkSupport.h"
#include "ui/preview/Preview.h"

#include <QLabel>
#include <QLineF>
#include <QSettings>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

namespace didora::testing {
namespace {

constexpr int32_t kBrickWall = FourCC("lmbW");
const QString kPercent = QStringLiteral(" 1179869540");
const QString kPixels = QStringLiteral(" 1179870840");

/// The photo the window opens: 1000 x 800 without a selection, so the
/// reference centre is (499.5, 399.5) and the diagonal 1280.625 pixels.
constexpr int kWidth = 1000;
constexpr int kHeight = 800;

/// Stores `map` as the setting the last OK ended with, which the window
/// starts from.
void StoreLastUsed(const ParameterMap& map)
{
    QSettings settings;
    settings.beginGroup(QStringLiteral("FilterDialog"));
    settings.beginGroup(QStringLiteral("Didora"));
    settings.setValue(QStringLiteral("last used"), WritePresetString(map));
}

/// The program's window over one photo that it reads in the background,
/// started from the stored last used setting (none: the neutral one).
class OpenedWindow {
public:
    explicit OpenedWindow(const ParameterMap* lastUsed = nullptr)
    {
        ClearSettings();
        WorldPhotos photos;
        photos.width = kWidth;
        photos.height = kHeight;
        photos.readFirst = false;
        world = std::make_unique<StandaloneWorld>(photos);
        if (lastUsed) {
            ParameterMap map = NewParameterMap();
            GeneralFilter::Instance()->filter->FillDefaults(map);
            for (auto it = lastUsed->cbegin(); it != lastUsed->cend(); ++it)
                map.insert(it.key(), it.value());
            StoreLastUsed(map);
        }
        InstallEffectPanels();
        window = std::make_unique<DidoraUI>(nullptr);
        window->PrepareForShow();
        const Rect none = world->Host().ImageBounds();
        EXPECT_TRUE(none.IsEmpty()) << "the photo is read after the window applied its setting";
        // imageLoaded, which the window hears, comes with the pixels.
        QTRY_VERIFY_WITH_TIMEOUT(!world->Host().ImageBounds().IsEmpty(), 20000);
    }
    ~OpenedWindow()
    {
        window.reset();
        world.reset();
    }

    DidoraUI& Window() { return *window; }
    ParameterMap& Current() { return GeneralFilter::Instance()->currentParameters; }
    void Choose(int32_t effect) { window->OnUIParameterChanged(kFilterModeCode, effect); }

    /// The handles of an effect's in-preview control by id, where they stand.
    std::map<int, QPointF> Handles(int32_t effect) const
    {
        std::map<int, QPointF> at;
        for (QGraphicsItem* item : window->PreviewScene()->items()) {
            const auto* handle = dynamic_cast<InPreviewGrabPoint*>(item);
            if (handle && handle->Activation().Mode() == effect)
                at[handle->Id()] = handle->Position();
        }
        return at;
    }

private:
    std::unique_ptr<StandaloneWorld> world;
    std::unique_ptr<DidoraUI> window;
};

QString PointText(const QPointF& p)
{
    return QStringLiteral("(%1, %2)").arg(p.x(), 0, 'f', 2).arg(p.y(), 0, 'f', 2);
}

/// Each expected handle stands within 0.01 pixels of its place.
void ExpectHandlesAt(const std::map<int, QPointF>& shown, const std::map<int, QPointF>& expected, const char* when)
{
    for (const auto& [id, place] : expected) {
        const auto it = shown.find(id);
        ASSERT_NE(it, shown.end()) << when << ": no handle " << id;
        EXPECT_NEAR(it->second.x(), place.x(), 0.01)
            << when << ", handle " << id << " at " << PointText(it->second).toStdString();
        EXPECT_NEAR(it->second.y(), place.y(), 0.01)
            << when << ", handle " << id << " at " << PointText(it->second).toStdString();
    }
}

struct HandleCase {
    const char* name;
    int32_t effect;
    int32_t key;
    QString value;
    std::map<int, QPointF> at; ///< where the value puts the handles on the photo
    QString edited;            ///< another value, made and then undone
};

TEST(OpenedWindowTest, HandlesStandWhereTheValuePutsThemOnceThePhotoIsRead)
{
    // Worked values on the 1000 x 800 photo: centre (499.5, 399.5),
    // diagonal 1280.625 pixels.
    const std::vector<HandleCase> cases = {
        // 12.5 % of the diagonal (160.08 px) at 30 degrees.
        {"Extrude", FourCC("lmeX"), FourCC("EXip"), "30|12.5" + kPercent, {{0, {638.13, 319.46}}}, "200|5" + kPercent},
        // 100 px at 120 degrees.
        {"Backlight", FourCC("lmbL"), FourCC("BLip"), "120|100" + kPixels, {{0, {449.50, 312.90}}}, "0|40" + kPixels},
        // 20 % (256.125 px) at 60 degrees; the curvature handle halfway.
        {"Motion Trail",
         FourCC("lmmT"),
         FourCC("MTip"),
         "60|20" + kPercent + "|0.5|0",
         {{2, {627.56, 177.69}}, {1, {563.53, 288.59}}},
         "10|30" + kPercent + "|0.5|0"},
        // Start at 25 % of the width and 75 % of the height, end in pixels
        // from the top-left corner.
        {"Lightning",
         FourCC("lmLi"),
         FourCC("LIip"),
         "25" + kPercent + "|75" + kPercent + "|600" + kPixels + "|100" + kPixels,
         {{0, {250, 600}}, {1, {600, 100}}},
         "10" + kPercent + "|10" + kPercent + "|90" + kPercent + "|90" + kPercent},
        // The centre 10 % (128.06 px) straight up, the tip 21 % (268.93 px)
        // from it at 18 degrees.
        {"Star",
         FourCC("lmsT"),
         FourCC("STip"),
         "90|10" + kPercent + "|18|21" + kPercent,
         {{0, {499.50, 271.44}}, {1, {755.27, 188.33}}},
         "0|0" + kPercent + "|18|21" + kPercent},
        // The registered perspective shadow: corners from the factors
        // (0.0848329, 1.86), (0.12987, 1.86441) beyond the top corners' side
        // and the bottom corners on the photo's; sides at the middles.
        {"Shadow",
         FourCC("lmsH"),
         FourCC("SHip"),
         "0|2" + kPercent + "|1" + kPercent + "|2" + kPercent + "|1" + kPercent + "|2" + kPercent + "|1" + kPercent +
             "|2" + kPercent + "|1" + kPercent + "|0.0848329|1.86|0.12987|1.86441|0|0|0|0",
         {{17, {84.8329, 1488}},
          {16, {1129.87, 1491.528}},
          {18, {0, 800}},
          {19, {1000, 800}},
          {23, {607.35, 1489.764}},
          {21, {42.41645, 1144}},
          {20, {1064.935, 1145.764}},
          {22, {500, 800}}},
         "1|2" + kPercent + "|1" + kPercent + "|2" + kPercent + "|1" + kPercent + "|2" + kPercent + "|1" + kPercent +
             "|2" + kPercent + "|1" + kPercent + "|0.0848329|1.86|0.12987|1.86441|0|0|0|0"},
    };
    for (const HandleCase& c : cases) {
        SCOPED_TRACE(c.name);
        ParameterMap lastUsed;
        lastUsed.insert(kFilterModeCode, c.effect);
        lastUsed.insert(c.key, c.value);
        OpenedWindow opened(&lastUsed);
        ASSERT_EQ(ParameterValueAsString(opened.Current(), c.key), c.value);
        ExpectHandlesAt(opened.Handles(c.effect), c.at, "at the start");

        opened.Choose(kBrickWall);
        opened.Choose(c.effect);
        ExpectHandlesAt(opened.Handles(c.effect), c.at, "after switching back to the effect");

        // An edit as a drag makes it (the control shows the value it reports),
        // then undone.
        ParameterControl* control = ControlInPane(opened.Window(), c.effect, c.key);
        ASSERT_TRUE(control);
        control->SetValueWithKey(c.key, c.edited);
        opened.Window().OnUIParameterChanged(c.key, c.edited);
        opened.Window().AddStepToUndoStack();
        const std::map<int, QPointF> edited = opened.Handles(c.effect);
        ASSERT_TRUE(edited.count(c.at.begin()->first));
        EXPECT_GT(QLineF(edited.at(c.at.begin()->first), c.at.begin()->second).length(), 1.0) << "the edit moved them";
        opened.Window().Undo();
        ASSERT_EQ(ParameterValueAsString(opened.Current(), c.key), c.value);
        ExpectHandlesAt(opened.Handles(c.effect), c.at, "after the undo");
    }
}

/// Every size slider of an effect's pane as the user reads it: "label |
/// bottom..top | shown text", in the pane's order.
QStringList SizeSliders(DidoraUI& window, int32_t effect)
{
    QStringList shown;
    for (MultiModeSliderControl* slider : window.PaneOf(effect)->findChildren<MultiModeSliderControl*>()) {
        shown << QStringLiteral("%1 | %2..%3 | %4")
                     .arg(slider->Label()->text())
                     .arg(slider->EditBox()->Bottom())
                     .arg(slider->EditBox()->Top())
                     .arg(slider->EditBox()->text());
    }
    return shown;
}

/// Where a slider shows another mode than `mode`, or a bound one another
/// number than the setting holds: one line each.
QStringList Mismatches(DidoraUI& window, int32_t effect, int32_t mode)
{
    QStringList wrong;
    const QString unit = mode == kScalingModeFixed ? QStringLiteral(" (pixels)") : QStringLiteral(" (%)");
    const ParameterMap& setting = GeneralFilter::Instance()->currentParameters;
    for (MultiModeSliderControl* slider : window.PaneOf(effect)->findChildren<MultiModeSliderControl*>()) {
        const QString label = slider->Label()->text();
        if (!label.endsWith(unit))
            wrong << QStringLiteral("%1: %2 in mode %3").arg(CodeText(effect), label, CodeText(mode));
        const QList<int32_t> codes = window.ControlsByKey().keys(slider);
        if (codes.isEmpty())
            continue; // a part of a control drawn over the preview
        const MultiModeValue stored = ParseMultiModeValue(ParameterValueAsString(setting, codes.first()));
        SliderEditBox* box = slider->EditBox();
        const double number = std::clamp(stored.value, box->Bottom(), box->Top());
        const QString expected =
            box->IsInteger() ? QString::number(std::floor(number + 0.5)) : QString::number(number, 'f', 2);
        if (stored.mode != mode || box->text() != expected)
            wrong << QStringLiteral("%1: %2 shows %3, the setting holds %4")
                         .arg(CodeText(effect), label, box->text(), ParameterValueAsString(setting, codes.first()));
    }
    return wrong;
}

TEST(OpenedWindowTest, EverySizeSliderShowsTheSettingsModeHoweverTheSettingWasApplied)
{
    OpenedWindow opened;
    DidoraUI& window = opened.Window();
    QStringList atStart;
    for (const auto& entry : window.EffectPanels())
        atStart << Mismatches(window, entry.first, kScalingModeAdaptive);
    EXPECT_EQ(atStart, QStringList()) << "the neutral setting the window opens with is adaptive";

    for (const int32_t mode : {kScalingModeAdaptive, kScalingModeFixed}) {
        SCOPED_TRACE(CodeText(mode).toStdString());
        const int32_t other = mode == kScalingModeFixed ? kScalingModeAdaptive : kScalingModeFixed;
        for (const auto& entry : window.EffectPanels()) {
            const int32_t effect = entry.first;
            SCOPED_TRACE(CodeText(effect).toStdString());
            // The effect's "Factory Default", switched to the mode as the
            // scaling-mode group switches it.
            opened.Choose(effect);
            window.LoadNeutralSettings();
            if (mode == kScalingModeFixed) {
                window.OnUIParameterChanged(kScalingModeCode, mode);
                window.AddStepToUndoStack();
            }
            EXPECT_EQ(Mismatches(window, effect, mode), QStringList());
            const QStringList switched = SizeSliders(window, effect);
            const ParameterMap setting = opened.Current();

            // The same setting applied again: as a preset is, and by an undo
            // after the mode was switched the other way.
            GeneralFilter::Instance()->ApplyParameters(setting);
            EXPECT_EQ(SizeSliders(window, effect), switched) << "applied as a preset";
            window.OnUIParameterChanged(kScalingModeCode, other);
            window.AddStepToUndoStack();
            window.Undo();
            ASSERT_EQ(ParameterValueAsInt(opened.Current(), kScalingModeCode), mode);
            EXPECT_EQ(SizeSliders(window, effect), switched) << "undone";
            EXPECT_EQ(Mismatches(window, effect, mode), QStringList());
        }
    }
}

} // namespace
} // namespace didora::testing
