// How the preview answers on a 24-megapixel picture: a 6000 x 4000 RGBA
// 8-bit picture held by the standalone host (its display image, pyramid and
// display colour correction), shown in a 1600 x 1000 viewport on the
// offscreen platform, driven as the effect dialog drives it: with the
// window's own settings, so progressive rendering is off (the window writes
// it off at every start) and a change shows the full-resolution pass.
//
//   Change/<effect>/<zoom>   a render request to the new pixmap painted, from
//                            the effect's factory default (PassThrough: the
//                            effect that copies its input, the cost of the
//                            preview itself); at Fit for every effect, which
//                            shows the slowest passes of a slider drag.
//   Layout/WaterDrops/<size> a render request at Fit with Water Drops' drop
//                            size (adaptive, the factory default's other
//                            values) right after a pass of another size, so
//                            that nothing the effect keeps between passes
//                            serves it: the pass a drag of the drop size
//                            makes; 30 is the factory default, the others lie
//                            where a drag across the slider's middle ends its
//                            passes.
//   Abort/<effect>           a render request during a full-resolution pass at
//                            100 % until every task of the old pass returned;
//                            counter pass_ms: an uninterrupted pass.
//   Scroll/Bevel/Zoom2       a drag across the picture at zoom 2, one scroll
//                            step per 16 ms frame.
//
// Opening a picture is timed as the user waits for it, the whole program to
// its first picture beside the whole peer: bench_start.
//
// Every row reports worst_late_ms, the worst lateness of a 10 ms timer on the
// UI thread while it ran: the UI thread must never wait for a render.
// worst_busy_ms is the most CPU time the UI thread used between two of the
// timer's events: its own work (the rest of a lateness is waiting, mostly for
// a processor of a loaded machine).
// Times are the median of the iterations (manual time); peak_MB is the peak
// resident memory, cpu_ms the median CPU time of the whole process during a
// timed pass (all threads).

#include "app/CommandLine.h"
#include "app/PresetLookup.h"
#include "bench/BenchMemory.h"
#include "bench/PictureHost.h"
#include "bench/UiTiming.h"
#include "effects/catalog/DidoraEffects.h"
#include "effects/framework/EffectCatalog.h"
#include "effects/framework/Filter.h"
#include "effects/framework/GeneralFilter.h"
#include "effects/framework/appcore/BaseGraphicsApplication.h"
#include "effects/framework/parameters/FrameworkCodes.h"
#include "effects/framework/parameters/MultiModeValue.h"
#include "effects/framework/parameters/ProductIdentity.h"
#include "effects/framework/parameters/SettingsKeys.h"
#include "effects/testing/PassThroughFilter.h"
#include "image/core/FourCC.h"
#include "image/qt/MessageBoxSeam.h"
#include "ui/preview/testing/PreviewHarness.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace didora;

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;
const QSize kViewport(1600, 1000);

using bench::LatenessMonitor;
using bench::Median;
using bench::NowMs;

/// Progressive rendering off, as the window writes it at every start.
void UseTheWindowsSettings()
{
    QSettings settings(ProductIdentity::MakerName(), ProductIdentity::ProductFolderName());
    settings.beginGroup(PreferenceKeys::FilterDialogGroup);
    settings.beginGroup(GeneralFilter::Instance()->filter->InternalName());
    settings.setValue(PreferenceKeys::UseProgressivePreview, false);
}

using bench::PictureHost;

/// The RGBA picture, the host with the picture current and its
/// pyramid built, the filter bridge and the preview in its view. Made on
/// first use.
struct Fixture {
    boost::shared_ptr<KWImageBuffer> picture;
    PictureHost host;
    IGeneralFilter* bridge = nullptr;
    std::unique_ptr<PreviewHarness> harness;
    LatenessMonitor monitor;
    bool ok = false;

    Fixture()
    {
        std::vector<EffectCatalogEntry> entries = DidoraEffectCatalog();
        entries.push_back(EffectCatalogEntryFor<PassThroughFilter>());
        InstallEffectCatalog(entries);
        MessageBoxSeam::SetAnswerer([](const MessageBoxRequest& request) {
            std::fprintf(stderr, "message: %s\n", qPrintable(request.text));
            return MessageBoxSeam::DefaultAnswer(request);
        });
        picture = bench::MakePhotoPicture(kWidth, kHeight);
        bridge = CreateGeneralFilter(&host, 0);
        ok = bridge && OpenPicture();
        if (bridge)
            UseTheWindowsSettings();
        harness.reset(new PreviewHarness(&host, kViewport));
        // The window's first expose paints it whole: not part of any row.
        harness->WaitUntil(
            [this] { return harness->View().windowHandle() && harness->View().windowHandle()->isExposed(); }, 10000);
        QCoreApplication::processEvents();
    }

    ~Fixture()
    {
        harness.reset();
        DestroyGeneralFilter(bridge);
    }

    /// Makes the picture current and waits for its pyramid.
    bool OpenPicture()
    {
        if (harness)
            harness->Scene().StopRenderingAndWait();
        bool done = false;
        QMetaObject::Connection c = QObject::connect(&host, &IHostAdapter::ImagePyramidDone, [&] { done = true; });
        host.ShowPicture(picture);
        QElapsedTimer clock;
        clock.start();
        while (!done && clock.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QObject::disconnect(c);
        if (harness)
            harness->Scene().ResetForNewImage();
        return done;
    }

    void UseEffect(int32_t code, const ParameterMap& extra = ParameterMap())
    {
        GeneralFilter* b = GeneralFilter::Instance();
        ParameterMap parameters = NewParameterMap();
        parameters.insert(kFilterModeCode, code);
        b->filter->FillDefaults(parameters);
        parameters.insert(kFilterModeCode, code);
        for (auto it = extra.begin(); it != extra.end(); ++it)
            parameters.insert(it.key(), it.value());
        b->currentParameters = parameters;
    }

    /// The effect's factory default, found as the command line finds it;
    /// false when it cannot be loaded.
    bool UsePreset(const QString& effect)
    {
        QString error;
        const PresetSpec spec = CommandLine::ParsePresetSpec(QStringLiteral("factory|%1/|Factory Default").arg(effect));
        if (PresetLookup::Load(*GeneralFilter::Instance(), spec, error).Code() == KWResult::Done)
            return true;
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return false;
    }

    /// Zoom (0: fit) and centre, then one full render, waited for.
    bool Show(double zoom)
    {
        harness->autoRender = false;
        harness->SetZoom(zoom > 0.0 ? zoom : harness->FitZoom());
        harness->CenterOn(QPointF(kWidth / 2.0, kHeight / 2.0));
        harness->Grab(); // the layout
        harness->autoRender = true;
        harness->Render();
        return harness->WaitForFullResolution(120000);
    }
};

/// Made on first use, released in main while the application still exists
/// (its view and timers must go before the application does).
std::unique_ptr<Fixture>& FixtureHolder()
{
    static std::unique_ptr<Fixture> fixture;
    return fixture;
}

Fixture& TheFixture()
{
    std::unique_ptr<Fixture>& fixture = FixtureHolder();
    if (!fixture)
        fixture.reset(new Fixture);
    return *fixture;
}

/// A render request to the new pixmap painted. With `alternate`, each timed
/// pass comes right after a pass of other settings: alternate(f, false)
/// sets those, alternate(f, true) the settings measured.
void MeasureChange(benchmark::State& state, const std::function<bool(Fixture&)>& useEffect, double zoom,
                   const std::function<void(Fixture&, bool)>& alternate = nullptr)
{
    Fixture& f = TheFixture();
    if (!f.ok) {
        state.SkipWithError("no picture");
        return;
    }
    if (!useEffect(f)) {
        state.SkipWithError("no effect");
        return;
    }
    if (!f.Show(zoom)) {
        state.SkipWithError("the first render did not finish");
        return;
    }
    TileRenderer& renderer = f.harness->Scene().Renderer();
    int full = 0;
    QObject::connect(&renderer.FullRes(), &PreviewTile::processDone, &f.monitor, [&] { ++full; });
    const auto renderAndWait = [&] {
        const int fullBefore = full;
        f.harness->Render();
        return f.harness->WaitUntil([&] { return full > fullBefore; }, 300000);
    };
    std::vector<double> cpu;
    bench::ResetPeakMemory();
    f.monitor.Reset();
    for (auto _ : state) {
        if (alternate) {
            alternate(f, false);
            if (!renderAndWait()) {
                state.SkipWithError("no pixmap");
                break;
            }
            alternate(f, true);
        }
        const double start = NowMs();
        const double cpuStart = bench::ProcessCpuMs();
        if (!renderAndWait()) {
            state.SkipWithError("no pixmap");
            break;
        }
        f.harness->View().viewport()->repaint();
        state.SetIterationTime((NowMs() - start) / 1000.0);
        cpu.push_back(bench::ProcessCpuMs() - cpuStart);
    }
    QObject::disconnect(&renderer.FullRes(), nullptr, &f.monitor, nullptr);
    state.counters["worst_late_ms"] = f.monitor.Worst();
    state.counters["worst_busy_ms"] = f.monitor.WorstBusy();
    state.counters["peak_MB"] = bench::PeakResidentMegabytes();
    state.counters["cpu_ms"] = Median(cpu);
    state.counters["MP/s"] =
        benchmark::Counter(double(kWidth) * kHeight / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

void RegisterChanges()
{
    const auto passThrough = [](Fixture& f) {
        f.UseEffect(PassThroughFilter::kEffectCode);
        return true;
    };
    const auto preset = [](const QString& effect) { return [effect](Fixture& f) { return f.UsePreset(effect); }; };
    struct Row {
        std::string name;
        std::function<bool(Fixture&)> use;
        double zoom;
    };
    std::vector<Row> rows = {
        {"Change/PassThrough/Fit", passThrough, 0.0},
        {"Change/PassThrough/100", passThrough, 1.0},
    };
    InstallDidoraEffects();
    for (const EffectCatalogEntry& entry : InstalledEffectCatalog()) {
        const QString effect = entry.make()->InternalName();
        rows.push_back({"Change/" + effect.toStdString() + "/Fit", preset(effect), 0.0});
    }
    for (const Row& row : rows) {
        const Row r = row;
        benchmark::RegisterBenchmark(r.name.c_str(),
                                     [r](benchmark::State& state) { MeasureChange(state, r.use, r.zoom); })
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(5);
    }
}

void RegisterWaterDropsLayouts()
{
    for (const int size : {30, 25, 54, 76}) {
        // The drop size (adaptive), or one more for the pass before.
        const auto alternate = [size](Fixture&, bool measured) {
            GeneralFilter* bridge = GeneralFilter::Instance();
            MultiModeValue v;
            v.mode = kScalingModeAdaptive;
            v.value = measured ? size : size + 1;
            bridge->currentParameters.insert(FourCC("WDsi"), v.ToString());
        };
        const auto use = [](Fixture& f) { return f.UsePreset(QStringLiteral("WaterDrops")); };
        const std::string name = "Layout/WaterDrops/" + std::to_string(size);
        benchmark::RegisterBenchmark(
            name.c_str(), [use, alternate](benchmark::State& state) { MeasureChange(state, use, 0.0, alternate); })
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(3);
    }
}

/// A render request during a full-resolution pass at 100 %: how long the old
/// pass's tasks take to return.
void MeasureAbort(benchmark::State& state, int32_t code)
{
    Fixture& f = TheFixture();
    if (!f.ok) {
        state.SkipWithError("no picture");
        return;
    }
    f.UseEffect(code);
    if (!f.Show(1.0)) {
        state.SkipWithError("the first render did not finish");
        return;
    }
    TileRenderer& renderer = f.harness->Scene().Renderer();
    // An uninterrupted pass first.
    double start = NowMs();
    f.harness->Render();
    f.harness->WaitForFullResolution(300000);
    const double passMs = NowMs() - start;

    std::vector<double> aborts;
    f.monitor.Reset();
    for (auto _ : state) {
        f.harness->Render();
        // Let the pass get well into its work (a fifth of its length, at
        // most 300 ms), then ask again.
        const double wait = std::min(300.0, passMs / 5.0);
        start = NowMs();
        f.harness->WaitUntil([&] { return NowMs() - start > wait; }, 10000);
        if (!renderer.FullRes().TasksRunning()) {
            state.SetIterationTime(0.0);
            continue; // the pass ended before the change
        }
        const double changed = NowMs();
        f.harness->Render();
        // The UI thread goes on with its events meanwhile (the lateness
        // timer measures it, not this wait).
        f.harness->WaitUntil([&] { return !renderer.FullRes().TasksRunning(); }, 60000);
        const double returned = NowMs() - changed;
        aborts.push_back(returned);
        state.SetIterationTime(returned / 1000.0);
        f.harness->WaitForFullResolution(300000);
    }
    state.counters["pass_ms"] = passMs;
    state.counters["worst_abort_ms"] = aborts.empty() ? 0.0 : *std::max_element(aborts.begin(), aborts.end());
    state.counters["worst_late_ms"] = f.monitor.Worst();
    state.counters["worst_busy_ms"] = f.monitor.WorstBusy();
}

void RegisterAborts()
{
    InstallDidoraEffects();
    for (const EffectCatalogEntry& entry : InstalledEffectCatalog()) {
        const boost::shared_ptr<Filter> probe = entry.make();
        const std::string name = "Abort/" + probe->InternalName().toStdString();
        const int32_t code = entry.code;
        benchmark::RegisterBenchmark(name.c_str(), [code](benchmark::State& state) { MeasureAbort(state, code); })
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(3);
    }
}

/// A drag across the picture at zoom 2, one scroll step per 16 ms frame.
void BM_Scroll(benchmark::State& state)
{
    Fixture& f = TheFixture();
    if (!f.ok) {
        state.SkipWithError("no picture");
        return;
    }
    if (!f.UsePreset(QStringLiteral("Bevel")) || !f.Show(2.0)) {
        state.SkipWithError("the first render did not finish");
        return;
    }
    int fullPasses = 0;
    const int before = f.harness->fullResolutionPasses;
    f.monitor.Reset();
    for (auto _ : state) {
        const double start = NowMs();
        for (int frame = 0; frame < 60; ++frame) {
            f.harness->CenterOn(QPointF(1500 + frame * 40, 1200 + frame * 20));
            const double frameStart = NowMs();
            f.harness->WaitUntil([&] { return NowMs() - frameStart > 16.0; }, 1000);
        }
        f.harness->WaitForFullResolution(60000);
        state.SetIterationTime((NowMs() - start) / 1000.0);
    }
    fullPasses = f.harness->fullResolutionPasses - before;
    state.counters["full_passes"] = fullPasses;
    state.counters["worst_late_ms"] = f.monitor.Worst();
    state.counters["worst_busy_ms"] = f.monitor.WorstBusy();
}
BENCHMARK(BM_Scroll)->Name("Scroll/Bevel/Zoom2")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    // The factory presets of the build tree; settings in a folder of our own.
    if (qEnvironmentVariableIsEmpty("XDG_DATA_DIRS"))
        qputenv("XDG_DATA_DIRS", QByteArrayLiteral(DIDORA_BUILD_SHARE));
    QTemporaryDir settings;
    qputenv("XDG_CONFIG_HOME", settings.path().toUtf8());
    BaseGraphicsApplication app(argc, argv);
    RegisterChanges();
    RegisterWaterDropsLayouts();
    RegisterAborts();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    FixtureHolder().reset();
    return 0;
}
