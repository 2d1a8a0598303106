// How the preview answers on a 24-megapixel picture: a 6000 x 4000 RGBA
// 8-bit picture held by the standalone host (its display image, pyramid and
// display colour correction), shown in a 1600 x 1000 viewport on the
// offscreen platform, driven as the effect dialog drives it.
//
//   Change/<effect>/<zoom>   a render request to the first new pixmap painted
//                            (the low-resolution one while progressive
//                            preview is on); counter full_ms: to the
//                            full-resolution pixmap.
//   Abort/<effect>           a render request during a full-resolution pass at
//                            100 % until every task of the old pass returned;
//                            counter pass_ms: an uninterrupted pass.
//   Open/Jpeg24MP            opening a 6000 x 4000 JPEG (decode on the
//                            host's worker, display image, pyramid) to the
//                            first pixmap painted (a low-resolution
//                            pass-through pass at fit); counter shown_ms: to
//                            the loading notice painted; where
//                            `vipsthumbnail` is installed the same file is
//                            made into a 1600 x 1000 thumbnail by it in the
//                            same iterations (counter peer_ms, a whole
//                            process) and ours_per_peer is the ratio.
//   Scroll/Bevel/Zoom2       a drag across the picture at zoom 2, one scroll
//                            step per 16 ms frame.
//
// Every row reports worst_late_ms, the worst lateness of a 10 ms timer on the
// UI thread while it ran (in Open/Jpeg24MP while ours ran, not the peer,
// whose run the bench waits for): the UI thread must never wait for a render.
// worst_busy_ms is the most CPU time the UI thread used between two of the
// timer's events: its own work (the rest of a lateness is waiting, mostly for
// a processor of a loaded machine).
// Times are the median of the iterations (manual time); peak_MB is the peak
// resident memory.

#include "app/CommandLine.h"
#include "app/PresetLookup.h"
#include "app/tests/fixtures/ImageFixtures.h"
#include "bench/BenchMemory.h"
#include "bench/PictureHost.h"
#include "bench/UiTiming.h"
#include "effects/catalog/DidoraEffects.h"
#include "effects/framework/EffectCatalog.h"
#include "effects/framework/Filter.h"
#include "effects/framework/GeneralFilter.h"
#include "effects/framework/appcore/BaseGraphicsApplication.h"
#include "effects/framework/parameters/ProductIdentity.h"
#include "effects/framework/parameters/SettingsKeys.h"
#include "effects/testing/PassThroughFilter.h"
#include "image/core/FourCC.h"
#include "image/qt/MessageBoxSeam.h"
#include "ui/preview/testing/PreviewHarness.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace {

using namespace didora;

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;
const QSize kViewport(1600, 1000);

using bench::LatenessMonitor;
using bench::Median;
using bench::NowMs;

void PhotoPixel(int x, int y, uint16_t* s, int channels)
{
    bench::PhotoPixel(x, y, s, channels, kWidth, kHeight);
}

void SetProgressive(bool on)
{
    QSettings settings(ProductIdentity::MakerName(), ProductIdentity::ProductFolderName());
    settings.beginGroup(PreferenceKeys::FilterDialogGroup);
    settings.beginGroup(GeneralFilter::Instance()->filter->InternalName());
    settings.setValue(PreferenceKeys::UseProgressivePreview, on);
}

using bench::PictureHost;

/// The RGBA picture, the JPEG file, the host with the picture current and its
/// pyramid built, the filter bridge and the preview in its view. Made on
/// first use.
struct Fixture {
    QTemporaryDir dir;
    QString jpeg;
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
        jpeg = dir.filePath(QStringLiteral("photo.jpg"));
        fixtures::JpegOptions j;
        j.width = kWidth;
        j.height = kHeight;
        j.quality = 90;
        ok = fixtures::WriteJpeg(jpeg, j, [](int x, int y, uint16_t* s) { PhotoPixel(x, y, s, 3); });
        picture = bench::MakePhotoPicture(kWidth, kHeight);
        host.AddFiles(QStringList{jpeg});
        bridge = CreateGeneralFilter(&host, 0);
        ok = ok && bridge && OpenPicture();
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
        parameters.insert(FourCC("FiMO"), code);
        b->filter->FillDefaults(parameters);
        parameters.insert(FourCC("FiMO"), code);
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
    bool Show(double zoom, bool progressive)
    {
        SetProgressive(progressive);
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

/// A render request to the first new pixmap, and to the full-resolution one.
void MeasureChange(benchmark::State& state, const std::function<bool(Fixture&)>& useEffect, double zoom,
                   bool progressive)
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
    if (!f.Show(zoom, progressive)) {
        state.SkipWithError("the first render did not finish");
        return;
    }
    TileRenderer& renderer = f.harness->Scene().Renderer();
    int low = 0, full = 0;
    QObject::connect(&renderer.LowRes(), &PreviewTile::processDone, &f.monitor, [&] { ++low; });
    QObject::connect(&renderer.FullRes(), &PreviewTile::processDone, &f.monitor, [&] { ++full; });
    std::vector<double> fullTimes;
    bench::ResetPeakMemory();
    f.monitor.Reset();
    for (auto _ : state) {
        const int lowBefore = low, fullBefore = full;
        const double start = NowMs();
        f.harness->Render();
        if (!f.harness->WaitUntil([&] { return low > lowBefore || full > fullBefore; }, 120000)) {
            state.SkipWithError("no pixmap");
            break;
        }
        f.harness->View().viewport()->repaint();
        state.SetIterationTime((NowMs() - start) / 1000.0);
        if (!f.harness->WaitUntil([&] { return full > fullBefore; }, 120000)) {
            state.SkipWithError("no full-resolution pixmap");
            break;
        }
        f.harness->View().viewport()->repaint();
        fullTimes.push_back(NowMs() - start);
    }
    QObject::disconnect(&renderer.LowRes(), nullptr, &f.monitor, nullptr);
    QObject::disconnect(&renderer.FullRes(), nullptr, &f.monitor, nullptr);
    state.counters["full_ms"] = Median(fullTimes);
    state.counters["worst_late_ms"] = f.monitor.Worst();
    state.counters["worst_busy_ms"] = f.monitor.WorstBusy();
    state.counters["peak_MB"] = bench::PeakResidentMegabytes();
    state.counters["MP/s"] =
        benchmark::Counter(double(kWidth) * kHeight / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

void RegisterChanges()
{
    const auto passThrough = [](Fixture& f) {
        f.UseEffect(PassThroughFilter::kEffectCode);
        return true;
    };
    const auto bevel = [](Fixture& f) { return f.UsePreset(QStringLiteral("Bevel")); };
    struct Row {
        const char* name;
        std::function<bool(Fixture&)> use;
        double zoom;
        bool progressive;
    };
    const Row rows[] = {
        {"Change/PassThrough/Fit", passThrough, 0.0, true},
        {"Change/PassThrough/100", passThrough, 1.0, true},
        {"Change/Bevel/Fit", bevel, 0.0, true},
        {"Change/Bevel/Fit/FullOnly", bevel, 0.0, false},
    };
    for (const Row& row : rows) {
        const Row r = row;
        benchmark::RegisterBenchmark(
            r.name, [r](benchmark::State& state) { MeasureChange(state, r.use, r.zoom, r.progressive); })
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(7);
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
    if (!f.Show(1.0, false)) {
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

/// Runs `program` with `arguments` and waits for it; true when it ran and
/// exited with 0. Started without copying this process (a fork would leave
/// every page of the bench write-protected, and the next iteration would
/// pay a fault at the first write to each of them, as the program never does).
bool RunPeer(const QString& program, const QStringList& arguments)
{
    std::vector<QByteArray> storage;
    storage.push_back(QFile::encodeName(program));
    for (const QString& argument : arguments)
        storage.push_back(QFile::encodeName(argument));
    std::vector<char*> argv;
    for (QByteArray& a : storage)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int started = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0)
        return false;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

/// Opening the JPEG to the first pixmap; the peer's thumbnail of the same
/// file in the same iterations.
void BM_Open(benchmark::State& state)
{
    Fixture& f = TheFixture();
    if (!f.ok) {
        state.SkipWithError("no picture");
        return;
    }
    f.UseEffect(PassThroughFilter::kEffectCode);
    SetProgressive(true);
    const QString peer = QStandardPaths::findExecutable(QStringLiteral("vipsthumbnail"));
    const QString thumbnail = f.dir.filePath(QStringLiteral("thumbnail.jpg"));
    TileRenderer& renderer = f.harness->Scene().Renderer();
    std::vector<double> ours, theirs, shown;
    double worstLate = 0.0;
    double worstBusy = 0.0;
    int loaded = 0;
    QObject::connect(&f.host, &StandaloneHostAdapter::imageLoaded, &f.monitor, [&] { ++loaded; });
    f.host.SetBackgroundLoading(true);
    f.monitor.Reset();
    bench::ResetPeakMemory();
    for (auto _ : state) {
        f.harness->autoRender = false;
        f.monitor.Reset();
        const double start = NowMs();
        f.harness->Scene().StopRenderingAndWait();
        const int loadedBefore = loaded;
        if (!f.host.SetCurrentImage(0, true)) {
            state.SkipWithError("cannot open the JPEG");
            break;
        }
        // The window at once, with the notice; the picture when it is read.
        f.harness->Scene().ResetForNewImage();
        f.harness->View().viewport()->repaint();
        shown.push_back(NowMs() - start);
        if (!f.harness->WaitUntil([&] { return loaded > loadedBefore; }, 60000)) {
            state.SkipWithError("the JPEG was not read");
            break;
        }
        f.harness->Scene().ResetForNewImage();
        f.harness->SetZoom(f.harness->FitZoom());
        f.harness->Render();
        if (!f.harness->WaitUntil([&] { return !renderer.LowRes().ResultInvalid(); }, 60000)) {
            state.SkipWithError("no pixmap");
            break;
        }
        f.harness->View().viewport()->repaint();
        const double ourMs = NowMs() - start;
        ours.push_back(ourMs);
        state.SetIterationTime(ourMs / 1000.0);
        f.harness->WaitForFullResolution(60000);
        f.harness->autoRender = true;
        // Only our own work counts: the peer runs outside the lateness window.
        worstLate = std::max(worstLate, f.monitor.Worst());
        worstBusy = std::max(worstBusy, f.monitor.WorstBusy());
        if (!peer.isEmpty()) {
            const double peerStart = NowMs();
            if (RunPeer(peer,
                        {f.jpeg, QStringLiteral("-s"), QStringLiteral("1600x1000"), QStringLiteral("-o"), thumbnail}))
                theirs.push_back(NowMs() - peerStart);
        }
    }
    QObject::disconnect(&f.host, &StandaloneHostAdapter::imageLoaded, &f.monitor, nullptr);
    f.host.SetBackgroundLoading(false);
    state.counters["shown_ms"] = Median(shown);
    state.counters["worst_late_ms"] = worstLate;
    state.counters["worst_busy_ms"] = worstBusy;
    state.counters["peak_MB"] = bench::PeakResidentMegabytes();
    if (!theirs.empty()) {
        state.counters["peer_ms"] = Median(theirs);
        state.counters["ours_per_peer"] = Median(ours) / Median(theirs);
    }
    f.OpenPicture(); // back to the picture for the other rows
}
BENCHMARK(BM_Open)->Name("Open/Jpeg24MP")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(7);

/// A drag across the picture at zoom 2, one scroll step per 16 ms frame.
void BM_Scroll(benchmark::State& state)
{
    Fixture& f = TheFixture();
    if (!f.ok) {
        state.SkipWithError("no picture");
        return;
    }
    if (!f.UsePreset(QStringLiteral("Bevel")) || !f.Show(2.0, true)) {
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
    RegisterAborts();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    FixtureHolder().reset();
    return 0;
}
