/*
 * Builds the product window over a standalone host for the panel tests and turns what its panes
 * show into text and lists that can be compared. The fixture's SetUp constructs a PanelWorld and
 * publishes it through one pointer in this file, so World() works only between SetUp and TearDown.
 * Values enter through ReflectingWindow::Reflect. The readers then find controls by parameter code
 * and keep the ones that lie inside the wanted effect's pane, because panes of different effects
 * can bind the same code.
 */
#include "ui/panels/tests/PanelWalkSupport.h"

#include "image/core/FourCC.h"
#include "ui/controls/BevelEditorControl.h"
#include "ui/controls/CheckboxControl.h"
#include "ui/controls/ColorControl.h"
#include "ui/controls/ColorGradientControl.h"
#include "ui/controls/KWRollUpControl.h"
#include "ui/controls/LayerFillControl.h"
#include "ui/controls/LightingControl.h"
#include "ui/controls/ListBoxControl.h"
#include "ui/controls/MultiModeSliderControl.h"
#include "ui/controls/RadioGroupControl.h"
#include "ui/controls/RandomSeedControl.h"
#include "ui/controls/RotationControl.h"
#include "ui/controls/SliderControl.h"
#include "ui/controls/SliderEditBox.h"
#include "ui/controls/TabWidget.h"
#include "ui/controls/testing/QtPrinters.h"
#include "ui/inpreview/InPreviewInterfaces.h"
#include "ui/mainwindow/PaneWidgets.h"
#include "ui/mainwindow/tests/MainWindowTestSupport.h"
#include "ui/panels/SubFilterUI.h"
#include "ui/presets/maps/ReflectionMapControl.h"

#include <QLabel>
#include <QTabWidget>
#include <QTest>
#include <QVBoxLayout>

namespace didora::testing {

void ReflectingWindow::Reflect(int32_t key, const QVariant& value)
{
    // The flag is up for both calls, so code that reads it can tell a reflected value from an
    // edit. It is a plain switch and not a counter, so calls must not nest.
    copyingToControls = true;
    // The controls take the value before the panels react, so a reaction that looks at a control
    // finds the new value there.
    emit CurrentParametersChanged(key, value);
    ParameterChanged(key, value);
    copyingToControls = false;
}

PanelWorld::PanelWorld()
{
    // Settings are cleared before anything is constructed, so values stored by an earlier test
    // cannot reach the new window. The host comes next because the window is built over it.
    ClearSettings();
    host = std::make_unique<StandaloneWorld>(1);
    InstallEffectPanels();
    window.reset(new ReflectingWindow(nullptr));
    window->PrepareForShow();
    // Values reflected into the window reach every panel: each pane is
    // built here, as it would be when first shown.
    window->BuildAllPanes();
}

PanelWorld::~PanelWorld()
{
    // The window goes before the host it was built over. Spelling this out keeps the order
    // independent of how the members are declared.
    window.reset();
    host.reset();
}

void PanelWorld::Choose(int32_t effect)
{
    // The choice is sent as a parameter change under FiMO, so the window's own handling of it runs
    // instead of a pane being switched directly.
    window->OnUIParameterChanged(FourCC("FiMO"), effect);
}

QList<TabWidget*> PanelWorld::Pages(int32_t effect) const
{
    QList<TabWidget*> pages;
    ControlLayoutWidget* pane = window->PaneOf(effect);
    if (!pane || !pane->Tabs())
        return pages;
    for (int i = 0; i < pane->Tabs()->count(); ++i) {
        // A tab whose widget is not a TabWidget is skipped here but kept by PageTitles, so indexes
        // into the two lists agree only when every tab is a TabWidget.
        if (auto* page = qobject_cast<TabWidget*>(pane->Tabs()->widget(i)))
            pages << page;
    }
    return pages;
}

QStringList PanelWorld::PageTitles(int32_t effect) const
{
    QStringList titles;
    ControlLayoutWidget* pane = window->PaneOf(effect);
    if (pane && pane->Tabs()) {
        for (int i = 0; i < pane->Tabs()->count(); ++i)
            titles << pane->Tabs()->tabText(i);
    }
    return titles;
}

QList<ParameterControl*> PanelWorld::BoundControls(int32_t effect) const
{
    QList<ParameterControl*> controls;
    ControlLayoutWidget* pane = window->PaneOf(effect);
    if (!pane)
        return controls;
    const QMultiMap<int32_t, ParameterControl*>& bound = window->ControlsByKey();
    // The map is sorted by code, so the controls come in ascending code. One bound under several
    // codes is met once for each, and the contains test lists it only at its lowest.
    for (auto it = bound.begin(); it != bound.end(); ++it) {
        if (pane->isAncestorOf(it.value()) && !controls.contains(it.value()))
            controls << it.value();
    }
    return controls;
}

ParameterControl* PanelWorld::Control(int32_t effect, int32_t code) const
{
    return ControlInPane(*window, effect, code);
}

ParameterControl* ControlInPane(const DidoraUI& window, int32_t effect, int32_t code)
{
    ControlLayoutWidget* pane = window.PaneOf(effect);
    if (!pane)
        return nullptr;
    // The code may be bound in other panes too, the scaling mode FSmo being one example, so
    // ancestry decides. Should one pane bind it twice, the most recently inserted control is
    // returned, since values() lists that first.
    for (ParameterControl* control : window.ControlsByKey().values(code)) {
        if (pane->isAncestorOf(control))
            return control;
    }
    return nullptr;
}

namespace {

// Does not own the world; the fixture's unique_ptr does.
PanelWorld* runningWorld = nullptr;

} // namespace

void PanelWorldTest::SetUp()
{
    world = std::make_unique<PanelWorld>();
    runningWorld = world.get();
}

void PanelWorldTest::TearDown()
{
    // Cleared first, so that the pointer never refers to a world that is being destroyed.
    runningWorld = nullptr;
    world.reset();
}

PanelWorld& World()
{
    // There is no null check: calling this outside a running PanelWorldTest dereferences a null
    // pointer.
    return *runningWorld;
}

QString EnabledStates(const DidoraUI& window, int32_t effect, const QStringList& codes)
{
    QStringList states;
    for (const QString& code : codes) {
        // isEnabled() is also false when a parent widget is disabled, so ":off" may come from the
        // section or page around the control. With FInf enabled and FIge disabled the result is
        // "FInf:on FIge:off".
        const ParameterControl* control = ControlInPane(window, effect, CodeOf(code));
        states << code + (control ? (control->isEnabled() ? QStringLiteral(":on") : QStringLiteral(":off"))
                                  : QStringLiteral(":missing"));
    }
    return states.join(QLatin1Char(' '));
}

QVariant SizeText(double number, int32_t mode)
{
    // QString::number ignores the locale, so the decimal point is a dot everywhere. A number of
    // 0.5 gives "0.5", a blank and the mode code in decimal.
    return QVariant(QString::number(number, 'g', 8) + QLatin1Char(' ') + QString::number(mode));
}

void ExpectStatesAfterEach(ReflectingWindow& window, int32_t effect, const QStringList& codes,
                           const std::vector<ReflectionCase>& cases)
{
    for (const ReflectionCase& c : cases) {
        window.Reflect(CodeOf(QLatin1String(c.code)), c.value);
        EXPECT_EQ(EnabledStates(window, effect, codes), c.expected)
            << c.code << " " << c.value.toString().toStdString();
    }
}

int32_t CodeOf(const QString& text)
{
    // Short text is padded with blanks and long text cut, so there are exactly four bytes to read
    // below: "Fcs" becomes "Fcs ".
    const QByteArray b = text.toLatin1().leftJustified(4, ' ', true);
    // The first character lands in the highest byte, so "FiMO" gives 0x46694D4F. Going through
    // uint8_t keeps a character above 0x7F from spreading its sign bit over the others.
    return static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint8_t>(b.at(0))) << 24) |
                                (static_cast<uint32_t>(static_cast<uint8_t>(b.at(1))) << 16) |
                                (static_cast<uint32_t>(static_cast<uint8_t>(b.at(2))) << 8) |
                                static_cast<uint32_t>(static_cast<uint8_t>(b.at(3))));
}

QString CodeText(int32_t code)
{
    return QString::fromStdString(FourCCToString(code));
}

double StepOf(SliderControl* slider)
{
    SliderEditBox* box = slider->EditBox();
    const auto shown = [box] { return box->IsInteger() ? double(box->IntValue()) : box->DoubleValue(); };
    const bool enabled = slider->isEnabled();
    slider->setEnabled(true); // a disabled box takes no keys
    // Starting at the minimum leaves room for a step upwards, which at the maximum would be cut
    // off.
    slider->SetValue(slider->Minimum());
    const double before = shown();
    QTest::keyClick(box, Qt::Key_Up);
    // Only the enabled state is put back, not the value the slider had before the call.
    slider->setEnabled(enabled);
    return shown() - before;
}

QString OfferedNumbers(SliderControl* slider)
{
    // StepOf moves the slider, so a test that needs its current value must read it before calling
    // this.
    return QStringLiteral("%1..%2 curve %3 default %4 step %5")
        .arg(slider->Minimum())
        .arg(slider->Maximum())
        .arg(slider->Curve())
        .arg(slider->DefaultValue())
        .arg(StepOf(slider), 0, 'g', 6);
}

QString KindOf(const ParameterControl* control)
{
    // Size sliders are asked for first because they are SliderControls as well and would otherwise
    // be reported as "slider" or "real".
    if (qobject_cast<const MultiModeSliderControl*>(control))
        return QStringLiteral("size");
    if (auto* slider = qobject_cast<const SliderControl*>(control))
        return slider->IsInteger() ? QStringLiteral("slider") : QStringLiteral("real");
    if (qobject_cast<const ListBoxControl*>(control))
        return QStringLiteral("list");
    if (qobject_cast<const RadioGroupControl*>(control))
        return QStringLiteral("radio");
    if (qobject_cast<const CheckboxControl*>(control))
        return QStringLiteral("check");
    if (qobject_cast<const ColorControl*>(control))
        return QStringLiteral("colour");
    if (qobject_cast<const RandomSeedControl*>(control))
        return QStringLiteral("seed");
    if (qobject_cast<const RotationControl*>(control))
        return QStringLiteral("dial");
    if (qobject_cast<const LightingControl*>(control))
        return QStringLiteral("lighting");
    if (qobject_cast<const ColorGradientControl*>(control))
        return QStringLiteral("gradient");
    if (qobject_cast<const BevelEditorControl*>(control))
        return QStringLiteral("profile");
    if (qobject_cast<const ReflectionMapControl*>(control))
        return QStringLiteral("map");
    if (qobject_cast<const LayerFillControl*>(control))
        return QStringLiteral("fill");
    if (dynamic_cast<const InPreviewParameterControl*>(control))
        return QStringLiteral("preview");
    return QString::fromLatin1(control->metaObject()->className());
}

namespace {

QString Entry(const ParameterControl* control)
{
    const QVector<int> keys = control->ParameterKeys();
    // Only the first code is shown for a control that edits several, and "?" marks one that has
    // none.
    return (keys.isEmpty() ? QStringLiteral("?") : CodeText(keys.first())) + QLatin1Char(' ') + KindOf(control);
}

} // namespace

QStringList ColumnOf(TabWidget* page)
{
    QStringList entries;
    QVBoxLayout* column = page->ControlColumn();
    for (int i = 0; i < column->count(); ++i) {
        QWidget* item = column->itemAt(i)->widget();
        // Spacers and nested layouts have no widget and leave no entry.
        if (!item)
            continue;
        if (auto* control = qobject_cast<ParameterControl*>(item)) {
            entries << Entry(control);
        } else if (auto* section = qobject_cast<KWRollUpControl*>(item)) {
            QStringList inner;
            QVBoxLayout* content = section->ContentLayout();
            for (int j = 0; j < content->count(); ++j) {
                // Inside a section only parameter controls are listed, while on the page itself
                // any other widget is shown by its class name.
                if (auto* control = qobject_cast<ParameterControl*>(content->itemAt(j)->widget()))
                    inner << Entry(control);
            }
            // Extrude's section reads "Highlights[EXhb slider, EXhc colour]".
            entries << section->TitleLabel()->text() + QLatin1Char('[') + inner.join(QStringLiteral(", ")) +
                           QLatin1Char(']');
        } else {
            entries << QString::fromLatin1(item->metaObject()->className());
        }
    }
    return entries;
}

} // namespace didora::testing
