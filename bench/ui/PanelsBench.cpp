// Two sections over the product window on the 24-megapixel picture:
//
// panels-build: the product window made and prepared for showing, which
// builds the pane of every installed effect panel (all of them, not only the
// visible one). Row PanelsBuild/Window; time: construction and preparation.
// Counters: panels (panes built), controls (bound controls), bare_window_ms
// (the same window made with no panel installed: the rest is the panels'
// share; median, not in the time). The windows are not shown (a second shown window would start its own first-run steps).
//
// preset-apply: a whole setting applied as a preset pick applies it, with a
// value for every code a control of any panel edits: every bound control
// shows its value, size sliders convert with the scaling mode (the two
// settings alternate between Fixed and Adaptive) and every panel reacts.
// Row PresetApply/EveryControl; time: the apply, up to the moment the
// window asked for the new preview (the render itself runs after it).
// Counters: codes (values in the setting), controls (bound controls).

#include "bench/UiTiming.h"
#include "bench/ui/UiBench.h"
#include "bench/ui/UiBenchWorld.h"
#include "effects/framework/parameters/FrameworkCodes.h"

#include "effects/framework/EffectCatalog.h"
#include "effects/framework/GeneralFilter.h"
#include "effects/framework/parameters/MultiModeValue.h"
#include "effects/framework/parameters/ParameterDeclaration.h"
#include "effects/framework/parameters/ParameterMap.h"
#include "effects/framework/parameters/ParameterRegistry.h"
#include "image/core/FourCC.h"
#include "ui/controls/ButtonTabWidget.h"
#include "ui/mainwindow/DidoraUI.h"
#include "ui/mainwindow/EffectPanel.h"
#include "ui/mainwindow/PaneWidgets.h"
#include "ui/panels/SubFilterUI.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cmath>
#include <memory>
#include <set>
#include <vector>

namespace {

using namespace didora;
using namespace didora::uibench;

const EffectParameterDeclaration* AnyRow(int32_t code)
{
    for (const EffectCatalogEntry& entry : InstalledEffectCatalog()) {
        if (!entry.declarations)
            continue;
        if (const EffectParameterDeclaration* row = FindDeclaration(entry.declarations(), code))
            return row;
    }
    return nullptr;
}

int BuiltPanes(const DidoraUI& window)
{
    int panes = 0;
    for (const auto& entry : window.EffectPanels()) {
        ControlLayoutWidget* pane = window.PaneOf(entry.first);
        if (pane && pane->Tabs() && pane->Tabs()->count() > 0)
            ++panes;
    }
    return panes;
}

/// A value of the code that differs from its default where the row allows:
/// the flag turned, the last choice, the middle of a slider's range.
QVariant OtherValue(int32_t code, const QVariant& normal)
{
    const EffectParameterDeclaration* row = AnyRow(code);
    if (!row)
        return normal;
    const SliderSpec& slider = row->PanelFor(kScalingModeAdaptive);
    const double middle = slider.present ? std::round((slider.range.low + slider.range.high) / 2) : 0.0;
    if (row->typeId == kTypeBool)
        return !normal.toBool();
    if (row->unit == ParameterUnit::Choice && !row->choices.empty())
        return row->choices.back() == VariantToInt(normal) ? row->choices.front() : row->choices.back();
    if (row->IsSize() && slider.present)
        return MultiModeValue(kScalingModeAdaptive, middle).ToString();
    if (row->typeId == kTypeInt && slider.present)
        return static_cast<int32_t>(middle);
    if (row->typeId == kTypeDouble && slider.present)
        return middle;
    return normal;
}

void MeasurePanelsBuild(benchmark::State& state)
{
    WindowWorld& world = WindowWorld::Get();
    if (!world.ok) {
        state.SkipWithError("no window world");
        return;
    }
    int panes = 0;
    int controls = 0;
    std::vector<double> bare;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        std::unique_ptr<DidoraUI> window(new DidoraUI(nullptr));
        window->PrepareForShow();
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        panes = BuiltPanes(*window);
        controls = window->ControlsByKey().size();
        window.reset();
        QApplication::processEvents();

        // The same window without any panel, for the panels' share.
        state.PauseTiming();
        ResetEffectPanels();
        timer.restart();
        window.reset(new DidoraUI(nullptr));
        window->PrepareForShow();
        bare.push_back(timer.nsecsElapsed() / 1e6);
        window.reset();
        InstallEffectPanels();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["panels"] = panes;
    state.counters["controls"] = controls;
    state.counters["bare_window_ms"] = bench::Median(bare);
}

void MeasurePresetApply(benchmark::State& state)
{
    WindowWorld& world = WindowWorld::Get();
    GeneralFilter* bridge = GeneralFilter::Instance();
    if (!world.ok || !bridge) {
        state.SkipWithError("no window world");
        return;
    }
    // Every code a control of any pane edits, at its default and at another
    // value; the effect stays the one shown.
    std::set<int32_t> codes;
    for (auto it = world.window->ControlsByKey().begin(); it != world.window->ControlsByKey().end(); ++it)
        codes.insert(it.key());
    codes.erase(kFilterModeCode);
    codes.erase(kScalingModeCode);
    ParameterMap settings[2] = {bridge->currentParameters, bridge->currentParameters};
    for (int32_t code : codes) {
        const QVariant normal = ParameterDefault(code);
        settings[0].insert(code, normal);
        settings[1].insert(code, OtherValue(code, normal));
    }
    settings[0].insert(kScalingModeCode, kScalingModeAdaptive);
    settings[1].insert(kScalingModeCode, kScalingModeFixed);
    int next = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        bridge->ApplyParameters(settings[next]);
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        next = 1 - next;
        world.Spin(30); // the preview starts its pass between applies, as between two clicks
    }
    state.counters["codes"] = static_cast<double>(settings[0].size());
    state.counters["controls"] = world.window->ControlsByKey().size();
}

} // namespace

DIDORA_UI_BENCH(panels_build, "panels-build", "the product window made with every effect panel built")
{
    benchmark::RegisterBenchmark("PanelsBuild/Window", MeasurePanelsBuild)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(5);
}

DIDORA_UI_BENCH(preset_apply, "preset-apply", "a setting with a value for every bound control applied to the window")
{
    benchmark::RegisterBenchmark("PresetApply/EveryControl", MeasurePresetApply)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(20);
}
