#pragma once
// What the panel tests share: the product window over a standalone host with
// every installed panel built, a way to reflect one value into it as when a
// setting is applied, and readers of what a pane shows.

#include "ui/mainwindow/DidoraUI.h"

#include <QStringList>
#include <QVariant>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace didora {

class ParameterControl;
class SliderControl;
class TabWidget;

namespace testing {

class StandaloneWorld;

/// The product window with the test's way in.
class ReflectingWindow : public DidoraUI {
public:
    using DidoraUI::DidoraUI;
    /// Shows `value` for `key` as the window does when it applies a setting:
    /// every control of the code shows it, then every panel reacts.
    void Reflect(int32_t key, const QVariant& value);
};

/// The product window built over a standalone host with one generated
/// photo, the effect catalogue and every panel installed; a clean settings
/// store.
class PanelWorld {
public:
    PanelWorld();
    ~PanelWorld();

    ReflectingWindow& Window() { return *window; }
    /// Chooses the effect as the user does (its pane becomes the visible one).
    void Choose(int32_t effect);

    /// The pages of an effect's pane, in tab order.
    QList<TabWidget*> Pages(int32_t effect) const;
    QStringList PageTitles(int32_t effect) const;
    /// The controls bound to the window that lie in the effect's pane.
    QList<ParameterControl*> BoundControls(int32_t effect) const;
    /// The bound control of `code` in the effect's pane, or null.
    ParameterControl* Control(int32_t effect, int32_t code) const;

private:
    std::unique_ptr<StandaloneWorld> host;
    std::unique_ptr<ReflectingWindow> window;
};

/// A fixture with a PanelWorld of its own for each test, which the helper
/// functions of a test file reach through World().
class PanelWorldTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

private:
    std::unique_ptr<PanelWorld> world;
};

/// The world of the running PanelWorldTest.
PanelWorld& World();

/// "CODE:on" / "CODE:off" for the control of each code in the effect's pane
/// of `window` ("CODE:missing" where there is none), joined by blanks.
QString EnabledStates(const DidoraUI& window, int32_t effect, const QStringList& codes);

/// A size slider's value as a setting stores it: the number and the
/// scaling mode, as text.
QVariant SizeText(double number, int32_t mode);

/// One value reflected into the window, and the enabled states it leaves.
struct ReflectionCase {
    const char* code;
    QVariant value;
    QString expected;
};

/// Reflects the cases' values one after the other (each on top of the ones
/// before) and expects after each the EnabledStates of `codes` in the
/// effect's pane.
void ExpectStatesAfterEach(ReflectingWindow& window, int32_t effect, const QStringList& codes,
                           const std::vector<ReflectionCase>& cases);

/// The bound control of `code` that lies in the effect's pane of `window`,
/// or null.
ParameterControl* ControlInPane(const DidoraUI& window, int32_t effect, int32_t code);
/// A four-character code from its text ("SWmo").
int32_t CodeOf(const QString& text);

/// What a page's control column holds, one entry per item: "CODE kind" for a
/// control ("FUpa list"), "Title[CODE kind, ...]" for a titled section.
QStringList ColumnOf(TabWidget* page);
/// The short kind of a control: slider, real, size, list, radio, check,
/// colour, seed, dial, lighting, gradient, profile, map, fill, preview; else its
/// class name.
QString KindOf(const ParameterControl* control);
/// A four-character code as text.
QString CodeText(int32_t code);
/// One arrow-key step of the slider's edit box, taken from its minimum (the
/// slider is left there).
double StepOf(SliderControl* slider);
/// What a slider offers: "minimum..maximum curve c default d step s".
QString OfferedNumbers(SliderControl* slider);

} // namespace testing
} // namespace didora
