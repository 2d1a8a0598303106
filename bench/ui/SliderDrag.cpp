// slider-drag: a slider of an effect's pane dragged over the 24-megapixel
// picture at fit, as a hand drags it: press, 30 moves 16 ms apart (each new
// value cancels the pass under way and asks for a new one), release.
//
// Rows SliderDrag/<effect>, from the effect's factory default; the slider is
// the first one of the pane's first page, or in rows SliderDrag/<effect>/<code>
// the one of that parameter. Each drag starts as soon as the window's
// preview is idle, or in rows .../pause a second and a half after its
// picture came, as a hand that reaches for the slider after a look at the
// picture (what the window does meanwhile, it may still be doing). Fur's
// Speckle rows show another hair length, then the factory default again
// before every drag: the hair of the default is new to the window each time,
// as after a change of any of the hair's settings.
// Counters (milliseconds):
//   first_ms, worst_first_ms  from a move to the first pixmap of a pass that
//                             started after it (so it shows that move's value
//                             or a newer one): median and worst over the moves
//   worst_late_ms             the worst lateness of a 10 ms timer on the UI
//                             thread from the press to the last pixmap
//   release_full_ms           from the release to the full-resolution pixmap
//                             of the last value
//   release_limit_ms          the window's full-resolution delay plus one
//                             bare pass: what release_full_ms should stay in
//   bare_ms                   one pass of the factory default in a bare preview
//                             of the window's preview size, right after a
//                             pass of the value the drag ended on (a change of
//                             the dragged slider at fit, without the window),
//                             measured in the same run after the drag
//   first_per_bare            first_ms / bare_ms: what the window adds
//   worst_move_ms             the longest the UI thread spent handling one move
//   worst_busy_ms             the most CPU time the UI thread used between two
//                             events of the lateness timer, from the press to
//                             the last pixmap: its own work, whatever the load
//   passes                    passes started during the drag and after it
//   drag_pass_ms              a finished pass of the drag, start to end
//   drag_gap_ms               from a finished pass of the drag to the start
//                             of the next one
//   fresh_ms                  rows that change a setting and set it back
//                             before each drag: from setting the factory
//                             default back to its full-resolution pixmap
//                             (a setting chosen at once, not by a drag, whose
//                             hair is new to the window)
// Time: the release to the last value's full-resolution pixmap.

#include "bench/ui/UiBench.h"
#include "bench/ui/UiBenchWorld.h"

#include "effects/framework/EffectCatalog.h"
#include "effects/framework/Filter.h"
#include "effects/framework/GeneralFilter.h"
#include "image/core/FourCC.h"
#include "ui/controls/ButtonTabWidget.h"
#include "ui/controls/CustomSlider.h"
#include "ui/controls/SliderControl.h"
#include "ui/mainwindow/DidoraUI.h"
#include "ui/mainwindow/PaneWidgets.h"
#include "ui/preview/PreviewTile.h"
#include "ui/preview/TileRenderer.h"
#include "ui/preview/testing/PreviewHarness.h"

#include <QApplication>
#include <QMouseEvent>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace didora;
using namespace didora::uibench;
using bench::NowMs;

constexpr int kMoves = 30;
constexpr double kMoveIntervalMs = 16.0;

int32_t EffectCode(const QString& internalName)
{
    for (const EffectCatalogEntry& entry : InstalledEffectCatalog()) {
        if (entry.make()->InternalName() == internalName)
            return entry.code;
    }
    return 0;
}

/// The first slider of the pane's first page that is shown and wide enough
/// to drag, or with `key` the slider of that parameter on whichever page
/// holds it (that page shown).
SliderControl* DraggedSlider(ControlLayoutWidget* pane, int32_t key)
{
    if (!pane)
        return nullptr;
    const int pages = pane->Tabs() ? pane->Tabs()->count() : 1;
    for (int i = 0; i < (key ? pages : 1); ++i) {
        if (pane->Tabs())
            pane->Tabs()->setCurrentIndex(i);
        QWidget* page = pane->Tabs() ? pane->Tabs()->widget(i) : pane;
        for (SliderControl* control : page->findChildren<SliderControl*>()) {
            if (key && control->ParameterKeys().value(0) != key)
                continue;
            CustomSlider* slider = control->Slider();
            if (slider && slider->isVisible() && slider->isEnabled() && slider->width() > 60)
                return control;
        }
    }
    return nullptr;
}

void SendMouse(QWidget* widget, QEvent::Type type, int x, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    const QPointF local(x, widget->height() / 2);
    QMouseEvent event(type, local, widget->mapTo(widget->window(), local.toPoint()),
                      widget->mapToGlobal(local.toPoint()), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

/// A pass of the window's preview: which move was the newest when it took
/// its parameters, when it ended, whether it was the full-resolution tile.
struct Pass {
    int newestMove = -1;
    double started = -1.0;
    double done = -1.0;
    bool fullResolution = false;
};

void MeasureDrag(benchmark::State& state, const QString& effect, int32_t key, double pauseMs, int32_t freshKey)
{
    WindowWorld& world = WindowWorld::Get();
    if (!world.ok) {
        state.SkipWithError("no window");
        return;
    }
    const int32_t code = EffectCode(effect);
    if (!code || !world.ApplyFactoryDefault(effect)) {
        state.SkipWithError("the factory default did not render");
        return;
    }
    SliderControl* control = DraggedSlider(world.window->PaneOf(code), key);
    if (!control) {
        state.SkipWithError("no slider to drag on the pane");
        return;
    }
    CustomSlider* slider = control->Slider();
    std::fprintf(stderr, "%s: dragging %s (%d px, %d..%d)\n", qPrintable(effect),
                 FourCCToString(control->ParameterKeys().value(0)).c_str(), slider->width(), slider->minimum(),
                 slider->maximum());

    GeneralFilter* bridge = GeneralFilter::Instance();
    const ParameterMap factoryDefault = bridge->currentParameters;

    TileRenderer& renderer = world.Renderer();
    std::vector<Pass> passes;
    int newestMove = -1;
    int open[2] = {-1, -1}; // the pass each tile runs, by index in passes
    PreviewTile* tiles[2] = {&renderer.LowRes(), &renderer.FullRes()};
    std::vector<QMetaObject::Connection> connections;
    for (int t = 0; t < 2; ++t) {
        connections.push_back(QObject::connect(tiles[t], &PreviewTile::passStarted, &world.monitor, [&, t] {
            passes.push_back(Pass{newestMove, NowMs(), -1.0, t == 1});
            open[t] = int(passes.size()) - 1;
        }));
        connections.push_back(QObject::connect(tiles[t], &PreviewTile::processDone, &world.monitor, [&, t] {
            if (open[t] >= 0)
                passes[size_t(open[t])].done = NowMs();
            open[t] = -1;
        }));
    }

    // A setting applied and its full-resolution picture shown; how long that
    // took.
    const auto show = [&](const ParameterMap& setting) {
        const double start = NowMs();
        bool full = false;
        const QMetaObject::Connection done =
            QObject::connect(&renderer, &TileRenderer::FullResCompleted, &world.monitor, [&full] { full = true; });
        bridge->ApplyParameters(setting);
        world.WaitUntil([&] { return full; }, 300000);
        QObject::disconnect(done);
        return NowMs() - start;
    };

    std::vector<double> firsts, releases, lateness, busy, handling, passLengths, gaps, freshes;
    int passCount = 0;
    const int width = slider->width();
    const int step = std::max(1, int(width * 0.5 / kMoves));
    for (auto _ : state) {
        if (freshKey) {
            ParameterMap other = factoryDefault;
            SetParameterValue(other, freshKey, ParameterValueAsInt(factoryDefault, freshKey) + 7);
            show(other);
            freshes.push_back(show(factoryDefault));
        }
        world.WaitUntil([&] { return !tiles[0]->IsBusy() && !tiles[1]->IsBusy(); }, 300000);
        if (pauseMs > 0.0) {
            const double reach = NowMs() + pauseMs;
            world.WaitUntil([&] { return NowMs() >= reach; }, 10000);
        }
        passes.clear();
        open[0] = open[1] = -1;
        std::vector<double> moveTimes;
        // Back and forth across the middle, so every iteration drags alike.
        const bool rightwards = state.iterations() % 2 == 0;
        const int x0 = rightwards ? width / 4 : width - width / 4;
        const int dx = rightwards ? step : -step;
        world.monitor.Reset();
        double next = NowMs();
        for (int move = 0; move <= kMoves; ++move) {
            world.WaitUntil([&] { return NowMs() >= next; }, 1000);
            newestMove = move;
            const double sent = NowMs();
            moveTimes.push_back(sent);
            if (move == 0)
                SendMouse(slider, QEvent::MouseButtonPress, x0, Qt::LeftButton, Qt::LeftButton);
            else
                SendMouse(slider, QEvent::MouseMove, x0 + move * dx, Qt::NoButton, Qt::LeftButton);
            handling.push_back(NowMs() - sent);
            next = sent + kMoveIntervalMs;
        }
        world.WaitUntil([&] { return NowMs() >= next; }, 1000);
        const double released = NowMs();
        SendMouse(slider, QEvent::MouseButtonRelease, x0 + kMoves * dx, Qt::LeftButton, Qt::NoButton);
        const auto lastShown = [&] {
            for (const Pass& pass : passes) {
                if (pass.fullResolution && pass.newestMove >= kMoves && pass.done >= 0.0)
                    return pass.done;
            }
            return -1.0;
        };
        if (!world.WaitUntil([&] { return lastShown() >= 0.0; }, 300000)) {
            state.SkipWithError("no pixmap of the last value");
            break;
        }
        lateness.push_back(world.monitor.Worst());
        busy.push_back(world.monitor.WorstBusy());
        releases.push_back(lastShown() - released);
        state.SetIterationTime((lastShown() - released) / 1000.0);
        for (int move = 1; move <= kMoves; ++move) {
            double first = -1.0;
            for (const Pass& pass : passes) {
                if (pass.newestMove >= move && pass.done >= 0.0 && (first < 0.0 || pass.done < first))
                    first = pass.done;
            }
            firsts.push_back(first - moveTimes[size_t(move)]);
        }
        passCount += int(passes.size());
        // The finished passes of the drag: how long each ran, and how long
        // the preview stood idle from one's end to the next one's start.
        for (size_t i = 0; i < passes.size(); ++i) {
            if (passes[i].done < 0.0 || passes[i].started >= released)
                continue;
            passLengths.push_back(passes[i].done - passes[i].started);
            if (i + 1 < passes.size())
                gaps.push_back(passes[i + 1].started - passes[i].done);
        }
    }
    for (const QMetaObject::Connection& c : connections)
        QObject::disconnect(c);

    // The bare pass, with the window idle (also past the pass the window may
    // run again for the last value, some 150 ms after its picture): the
    // factory default after the value the drag ended on, so that what the
    // effect keeps between passes helps it as much as it helps a pass of the
    // drag.
    const auto idle = [&] { return !tiles[0]->IsBusy() && !tiles[1]->IsBusy(); };
    world.WaitUntil(idle, 300000);
    const double settled = NowMs() + 400.0;
    world.WaitUntil([&] { return NowMs() >= settled; }, 10000);
    world.WaitUntil(idle, 300000);
    const ParameterMap dragged = bridge->currentParameters;
    PreviewHarness& bare = world.BarePreview();
    std::vector<double> barePasses;
    for (int i = 0; i < 3; ++i) {
        bridge->currentParameters = dragged;
        bare.Render();
        if (!bare.WaitForFullResolution(300000)) {
            state.SkipWithError("the bare pass did not finish");
            break;
        }
        bridge->currentParameters = factoryDefault;
        const double start = NowMs();
        bare.Render();
        if (!bare.WaitForFullResolution(300000)) {
            state.SkipWithError("the bare pass did not finish");
            break;
        }
        barePasses.push_back(NowMs() - start);
    }
    bridge->currentParameters = dragged;
    const double bareMs = bench::Median(barePasses);
    const double firstMs = bench::Median(firsts);
    state.counters["first_ms"] = firstMs;
    state.counters["worst_first_ms"] = bench::Worst(firsts);
    state.counters["worst_late_ms"] = bench::Worst(lateness);
    state.counters["worst_busy_ms"] = bench::Worst(busy);
    state.counters["release_full_ms"] = bench::Median(releases);
    state.counters["release_limit_ms"] = world.window->FullResolutionDelay() + bareMs;
    state.counters["bare_ms"] = bareMs;
    state.counters["first_per_bare"] = bareMs > 0.0 ? firstMs / bareMs : 0.0;
    state.counters["worst_move_ms"] = bench::Worst(handling);
    state.counters["drag_pass_ms"] = bench::Median(passLengths);
    state.counters["drag_gap_ms"] = bench::Median(gaps);
    if (!freshes.empty())
        state.counters["fresh_ms"] = bench::Median(freshes);
    state.counters["passes"] = state.iterations() ? double(passCount) / double(state.iterations()) : 0.0;
}

} // namespace

DIDORA_UI_BENCH(slider_drag, "slider-drag", "a slider dragged over the 24-megapixel picture at fit")
{
    // Bevel is the common case; Fur, Water Drops and Stone Wall have the
    // slowest passes at fit of every effect's factory default (the preview
    // benchmark's Change/<effect>/Fit rows, 0.7 to 1.4 s where Bevel takes
    // 0.17 s). Their first sliders (the drop and stone sizes) change
    // everything a pass makes; Water Drops' refraction only changes the
    // shading of the drops a pass before laid out, Stone Wall's light boost
    // only the lighting of the stones a pass before made. Fur's first slider
    // (Speckle) only recolours the strands a pass before drew; its hair
    // length changes every strand; its spot size paints the coat pattern
    // again and recolours the strands.
    // Fur's Speckle also after a pause: a coat slider's first move finds
    // the hair the window drew again meanwhile.
    struct Row {
        const char* effect;
        int32_t parameter; ///< 0: the first slider
        double pauseMs = 0.0;
        int32_t freshKey = 0; ///< changed and set back before every drag
    };
    const int32_t kHairLength = FourCC("FUhl");
    for (const Row& row : {Row{"Bevel", 0}, Row{"Fur", 0, 0.0, kHairLength}, Row{"Fur", 0, 1500.0, kHairLength},
                           Row{"Fur", kHairLength}, Row{"Fur", FourCC("FUss")}, Row{"WaterDrops", 0},
                           Row{"WaterDrops", FourCC("WDre")}, Row{"StoneWall", 0}, Row{"StoneWall", FourCC("SWlb")}}) {
        const QString name = QString::fromLatin1(row.effect);
        const int32_t key = row.parameter;
        const double pauseMs = row.pauseMs;
        const int32_t freshKey = row.freshKey;
        std::string title = "SliderDrag/" + std::string(row.effect);
        if (key)
            title += "/" + FourCCToString(key);
        if (pauseMs > 0.0)
            title += "/pause";
        benchmark::RegisterBenchmark(title.c_str(),
                                     [name, key, pauseMs, freshKey](benchmark::State& state) {
                                         MeasureDrag(state, name, key, pauseMs, freshKey);
                                     })
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(3);
    }
}
