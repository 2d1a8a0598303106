// bench_start: what a user waits for as whole processes on a real X display,
// read from the screen's own pixels, beside the whole peer in the same
// iterations. Run it under a display of its own:
//
//   XVFB_SCREEN=1920x1200x24 bash scripts/xvfb-ui.sh build/bench/bench_start
//
// (Google Benchmark's flags, --benchmark_filter=..., follow.) The pictures are
// photo-like with a magenta cast that nothing else on the screen has, so the
// photo is on screen where enough pixels of the screen's middle row have it.
//
//   Open/Jpeg24MP          `didora photo.jpg` (6000 x 4000, the window's
//                          stored size) to the photo on screen (time);
//                          window_ms to the window on screen; peer_ms the
//                          whole `vipsthumbnail photo.jpg -s 1600x1000`;
//                          picture_per_peer and window_per_peer the ratios.
//                          For two seconds after the first picture the
//                          screen is watched on: blank_looks counts the looks
//                          at which the photo was gone again (a blank frame),
//                          moved_px how far its top edge moved. With
//                          BENCH_START_SHOTS set, the screen at the first
//                          blank look is saved (its path on stderr).
//   Plugin/Tiff24MP8       the filter plug-in in the test host over a 6000 x
//   Plugin/Tiff24MP8Alpha  4000 8-bit RGB layer (with an opaque transparency
//   Plugin/Tiff48MP16      plane; 8000 x 6000 16-bit RGB) with Bevel's
//                          factory default, beside the standalone
//                          dialog on the same picture as a TIFF file (RGB:
//                          the program opens three-channel files)
//                          (`didora -s:"factory|Bevel/|Factory Default"`):
//                            start_ms     the host's first selector call to
//                                         the picture on screen (ours);
//                            standalone_start_ms  the program's start to it
//                            ok_ms        Return in the dialog to the last
//                                         selector's return (the pixels are
//                                         in the host's document);
//                            standalone_ok_ms     Return to the end of the
//                                         program (the file saved)
//                          and the ratios start_per_standalone and
//                          ok_per_standalone. Return is pressed once the
//                          preview has been still for a second. With
//                          BENCH_START_BEFORE naming the build folder of an
//                          earlier version, its test host, plug-in and
//                          server run too in every iteration (before_start_ms,
//                          before_ok_ms and their ratios to the standalone
//                          dialog), so that a change is measured beside what
//                          it changes under the same load.
//
// Every iteration starts the programs afresh with the same settings folder,
// made by a first run that sizes the window as a user would and ends with OK
// on Bevel's factory default (so a start without a preset begins with it);
// a run ends with Escape, or is killed after a minute. The files
// stay in the page cache between runs, as they would for a user's second
// look. A missing peer or program makes its rows say so.

#include "app/tests/fixtures/ImageFixtures.h"
#include "bench/UiTiming.h"
#include "effects/catalog/DidoraEffects.h"
#include "effects/framework/DidoraFilter.h"
#include "effects/framework/PresetFile.h"
#include "ipc/ParameterBlob.h"
#include "plugin/host/HostDocument.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using namespace didora;
using bench::Median;

constexpr int kRunTimeoutMs = 60000;

double MonotonicMs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// ---- the pictures ----

/// The photo-like sample with a magenta cast, 8-bit samples.
void MagentaPixel(int x, int y, uint16_t* s, int width, int height)
{
    fixtures::GradientPattern(x, y, s, 255, width, height);
    const int texture = (x * 131 + y * 71) % 37;
    s[0] = static_cast<uint16_t>(std::min(255, 170 + s[0] * 70 / 255 + texture / 3));
    s[1] = static_cast<uint16_t>(std::min(255, s[1] * 40 / 255 + texture));
    s[2] = static_cast<uint16_t>(std::min(255, 140 + s[2] * 100 / 255 + texture / 3));
}

bool IsMagenta(QRgb p)
{
    return qRed(p) >= 140 && qGreen(p) <= 100 && qBlue(p) >= 110 && qRed(p) - qGreen(p) >= 80;
}

testhost::HostDocument MagentaDocument(int width, int height, int depth, bool alpha)
{
    testhost::HostDocument doc;
    doc.width = width;
    doc.height = height;
    doc.color = testhost::DocumentColor::RGB;
    doc.depth = depth;
    doc.hasTransparency = alpha;
    doc.Allocate();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint16_t s[3];
            MagentaPixel(x, y, s, width, height);
            for (int c = 0; c < 3; ++c) {
                uint8_t* a = doc.SampleAddress(x, y, c);
                if (depth == 8) {
                    *a = static_cast<uint8_t>(s[c]);
                } else {
                    // 0..32768, with the low bits that a 16-bit photo has.
                    const uint16_t v = static_cast<uint16_t>(std::min(32768, s[c] * 128 + (x * 7 + y * 3 + c) % 128));
                    std::memcpy(a, &v, 2);
                }
            }
            if (alpha) {
                // Opaque, as a photo's layer is.
                const uint16_t full = depth == 8 ? 255 : 32768;
                std::memcpy(doc.SampleAddress(x, y, 3), &full, size_t(depth / 8));
            }
        }
    }
    return doc;
}

// ---- the screen ----

/// What the screen's middle row and middle column show.
struct Look {
    int photoPixels = 0; ///< magenta pixels of the middle row
    int changed = 0;     ///< pixels of the middle row unlike the empty screen's
    int top = -1;        ///< the first magenta pixel of the middle column
};

class Screen {
public:
    Screen()
    {
        m_screen = QGuiApplication::primaryScreen();
        if (m_screen)
            m_empty = Row();
    }
    bool Ok() const { return m_screen && !m_empty.isNull(); }

    Look Now() const
    {
        Look look;
        const QImage row = Row();
        for (int x = 0; x < row.width(); ++x) {
            const QRgb p = row.pixel(x, 0);
            look.photoPixels += IsMagenta(p) ? 1 : 0;
            look.changed += p != m_empty.pixel(x, 0) ? 1 : 0;
        }
        const QSize size = m_screen->size();
        const QImage column = m_screen->grabWindow(0, size.width() / 2, 0, 1, size.height()).toImage();
        for (int y = 0; y < column.height(); ++y) {
            if (IsMagenta(column.pixel(0, y))) {
                look.top = y;
                break;
            }
        }
        return look;
    }
    /// The photo is on screen: a fifth of the middle row shows it.
    bool PhotoShown(const Look& look) const { return look.photoPixels >= m_screen->size().width() / 5; }
    /// A window is on screen: a fifth of the middle row changed.
    bool WindowShown(const Look& look) const { return look.changed >= m_screen->size().width() / 5; }

private:
    QImage Row() const
    {
        const QSize size = m_screen->size();
        return m_screen->grabWindow(0, 0, size.height() / 2, size.width(), 1).toImage();
    }
    QScreen* m_screen = nullptr;
    QImage m_empty;
};

Screen& TheScreen()
{
    static Screen screen;
    return screen;
}

// ---- processes ----

/// A child process with its standard error read as it comes.
class Child {
public:
    Child(const std::vector<std::string>& arguments, const std::vector<std::string>& environment)
    {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            env.emplace_back(*e);
        for (const std::string& e : environment) {
            const std::string name = e.substr(0, e.find('=') + 1);
            env.erase(std::remove_if(env.begin(), env.end(),
                                     [&](const std::string& x) { return x.compare(0, name.size(), name) == 0; }),
                      env.end());
            env.push_back(e);
        }
        std::vector<char*> argv, envp;
        for (const std::string& a : arguments)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        for (const std::string& e : env)
            envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
        startMs = MonotonicMs();
        if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
            m_pid = 0;
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        m_err = fds[0];
        fcntl(m_err, F_SETFL, O_NONBLOCK);
    }
    ~Child()
    {
        if (m_pid > 0 && !Ended()) {
            kill(m_pid, SIGKILL);
            Wait(5000);
        }
        if (m_err >= 0)
            close(m_err);
    }
    bool Started() const { return m_pid > 0; }
    pid_t Pid() const { return m_pid; }

    /// Reads what standard error has; calls `line` for every whole line.
    void ReadLines(const std::function<void(const std::string&)>& line)
    {
        char buffer[4096];
        for (;;) {
            const ssize_t n = read(m_err, buffer, sizeof buffer);
            if (n <= 0)
                break;
            m_pending.append(buffer, size_t(n));
        }
        size_t end;
        while ((end = m_pending.find('\n')) != std::string::npos) {
            line(m_pending.substr(0, end));
            m_pending.erase(0, end + 1);
        }
    }
    bool Ended()
    {
        if (m_ended)
            return true;
        int status = 0;
        const pid_t r = waitpid(m_pid, &status, WNOHANG);
        if (r == m_pid) {
            m_ended = true;
            endMs = MonotonicMs();
            m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        return m_ended;
    }
    bool Wait(int timeoutMs)
    {
        const double until = MonotonicMs() + timeoutMs;
        while (!Ended() && MonotonicMs() < until)
            usleep(1000);
        return m_ended;
    }
    int Status() const { return m_status; }

    double startMs = 0.0;
    double endMs = 0.0;

private:
    pid_t m_pid = 0;
    int m_err = -1;
    bool m_ended = false;
    int m_status = -1;
    std::string m_pending;
};

/// Runs a program to its end; its wall time in ms, or -1 when it failed.
double RunWhole(const std::vector<std::string>& arguments)
{
    Child child(arguments, {});
    if (!child.Started() || !child.Wait(kRunTimeoutMs) || child.Status() != 0)
        return -1.0;
    return child.endMs - child.startMs;
}

std::string Program(const char* name)
{
    return QStandardPaths::findExecutable(QString::fromLatin1(name)).toStdString();
}

/// The largest visible window of the program's class (its dialog, not a
/// tool tip or a menu of the same class), or an empty text.
std::string FindWindow()
{
    const std::string xdotool = Program("xdotool");
    if (xdotool.empty())
        return {};
    const std::string file = QDir::temp().filePath(QStringLiteral("bench-start-window-%1").arg(getpid())).toStdString();
    const std::string command = "for w in $(" + xdotool +
                                " search --onlyvisible --classname didora 2>/dev/null); do eval $(" + xdotool +
                                " getwindowgeometry --shell $w); echo $((WIDTH * HEIGHT)) $w; done | sort -n | "
                                "tail -1 | cut -d' ' -f2 > '" +
                                file + "'";
    if (std::system(command.c_str()) != 0)
        return {};
    std::ifstream in(file);
    std::string id;
    std::getline(in, id);
    std::remove(file.c_str());
    return id;
}

/// Lets go of the keys a run types: a key the display still holds down (a
/// release that never arrived) repeats into the next program's window.
void ReleaseKeys()
{
    const std::string xdotool = Program("xdotool");
    if (!xdotool.empty())
        std::system((xdotool + " keyup Return KP_Enter Escape 2>/dev/null").c_str());
}

/// Types a key into the program's window (focused first), as a user would.
bool PressKey(const std::string& key)
{
    const std::string window = FindWindow();
    if (window.empty())
        return false;
    const std::string xdotool = Program("xdotool");
    const std::string command =
        xdotool + " windowfocus --sync " + window + " 2>/dev/null; " + xdotool + " key --window " + window + " " + key;
    return std::system(command.c_str()) == 0;
}

/// Moves and sizes the program's window to fill the screen but its edges.
bool SizeWindow(int width, int height)
{
    const std::string window = FindWindow();
    if (window.empty())
        return false;
    const std::string xdotool = Program("xdotool");
    const std::string command = xdotool + " windowmove " + window + " 0 0 && " + xdotool + " windowsize " + window +
                                " " + std::to_string(width) + " " + std::to_string(height);
    return std::system(command.c_str()) == 0;
}

// ---- the world ----

struct World {
    QTemporaryDir dir;
    std::string jpeg;
    std::string tiff8, tiff8Alpha, tiff16;
    std::string blob;
    std::string configHome, configDirs, dataDirs, runtimeDir;
    std::string beforeBuild, beforeConfigDirs; ///< BENCH_START_BEFORE, when set
    bool ok = false;
    std::string error;
    bool sized = false;

    World()
    {
        const std::string root = dir.path().toStdString();
        jpeg = root + "/photo.jpg";
        fixtures::JpegOptions j;
        j.width = 6000;
        j.height = 4000;
        j.quality = 90;
        if (!fixtures::WriteJpeg(QString::fromStdString(jpeg), j,
                                 [](int x, int y, uint16_t* s) { MagentaPixel(x, y, s, 6000, 4000); })) {
            error = "cannot write the JPEG";
            return;
        }
        tiff8 = root + "/layer8.tif";
        tiff8Alpha = root + "/layer8alpha.tif";
        tiff16 = root + "/layer16.tif";
        try {
            testhost::WriteTiffDocument(MagentaDocument(6000, 4000, 8, false), tiff8);
            testhost::WriteTiffDocument(MagentaDocument(6000, 4000, 8, true), tiff8Alpha);
            testhost::WriteTiffDocument(MagentaDocument(8000, 6000, 16, false), tiff16);
        } catch (const std::exception& e) {
            error = std::string("cannot write the TIFF files: ") + e.what();
            return;
        }
        // Settings of our own; the product-improvement question answered.
        configHome = root + "/config";
        mkdir(configHome.c_str(), 0700);
        mkdir((configHome + "/Dodedida").c_str(), 0700);
        std::ofstream(configHome + "/Dodedida/Didora 7.conf") << "[FilterDialog]\nAnalyticsEnabled=false\n";
        // The plug-in's server, named in a system-scope file as the installer writes it.
        configDirs = root + "/system";
        mkdir(configDirs.c_str(), 0755);
        mkdir((configDirs + "/Dodedida").c_str(), 0755);
        std::ofstream(configDirs + "/Dodedida/Didora 7.conf") << "[General]\nServerPath=" << DIDORA_EXECUTABLE << "\n";
        chmod((configDirs + "/Dodedida/Didora 7.conf").c_str(), 0644);
        beforeBuild = qEnvironmentVariable("BENCH_START_BEFORE").toStdString();
        if (!beforeBuild.empty()) {
            // The earlier plug-in starts the earlier server.
            beforeConfigDirs = root + "/system-before";
            mkdir(beforeConfigDirs.c_str(), 0755);
            mkdir((beforeConfigDirs + "/Dodedida").c_str(), 0755);
            std::ofstream(beforeConfigDirs + "/Dodedida/Didora 7.conf")
                << "[General]\nServerPath=" << beforeBuild << "/app/didora\n";
            chmod((beforeConfigDirs + "/Dodedida/Didora 7.conf").c_str(), 0644);
        }
        chmod(root.c_str(), 0755);
        // A runtime folder of our own: a start without a preset hands its
        // files to a program already running in the same one.
        runtimeDir = root + "/runtime";
        mkdir(runtimeDir.c_str(), 0700);
        dataDirs = DIDORA_BUILD_SHARE;
        // Bevel's factory default as the parameters the host keeps.
        InstallDidoraEffects();
        static const auto filter = MakeDidoraFilter(0);
        (void)filter;
        ParameterMap map;
        if (!ReadPresetFile(QStringLiteral(DIDORA_PRESET_DIR "/Didora/Bevel/Factory Default.f1s"), map)) {
            error = "cannot read Bevel's factory default";
            return;
        }
        const std::vector<uint8_t> bytes = EncodeParameterBlob(map);
        blob = root + "/bevel.blob";
        std::ofstream(blob, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
        ok = true;
    }

    std::vector<std::string> Environment(bool before = false) const
    {
        return {"XDG_CONFIG_HOME=" + configHome, "XDG_CONFIG_DIRS=" + (before ? beforeConfigDirs : configDirs),
                "XDG_DATA_DIRS=" + dataDirs, "XDG_RUNTIME_DIR=" + runtimeDir, "QT_QPA_PLATFORM=xcb"};
    }
};

World& TheWorld()
{
    static World world;
    return world;
}

/// What one windowed run showed.
struct WindowRun {
    double windowMs = -1.0;  ///< from `from` to a window on screen
    double pictureMs = -1.0; ///< to the photo on screen
    int blankLooks = 0;
    int movedPx = 0;
    double okMs = -1.0; ///< Return to `okDone`
    int status = -1;
    std::string failure;
};

/// Watches the screen while `child` runs: the window, the photo, then
/// `watchAfterMs` of looks for blank frames. `beginMs` gives the moment the
/// wait starts from (the child's start unless it tells another).
void WatchStart(Child& child, WindowRun& run, double watchAfterMs, const std::function<double()>& beginMs)
{
    Screen& screen = TheScreen();
    const double deadline = child.startMs + kRunTimeoutMs;
    double picture = -1.0;
    int firstTop = -1;
    int firstPixels = 0;
    while (MonotonicMs() < deadline) {
        const Look look = screen.Now();
        const double now = MonotonicMs();
        if (run.windowMs < 0.0 && screen.WindowShown(look))
            run.windowMs = now;
        if (picture < 0.0 && screen.PhotoShown(look)) {
            picture = now;
            firstTop = look.top;
            firstPixels = look.photoPixels;
        } else if (picture >= 0.0) {
            if (look.photoPixels < firstPixels / 2) {
                if (run.blankLooks++ == 0 && qEnvironmentVariableIsSet("BENCH_START_SHOTS")) {
                    const QString shot = QDir::temp().filePath(QStringLiteral("bench-start-blank.png"));
                    QGuiApplication::primaryScreen()->grabWindow(0).save(shot);
                    std::fprintf(stderr, "bench_start: a blank look (%d of %d pixels) at %.1f: %s\n", look.photoPixels,
                                 firstPixels, now, qPrintable(shot));
                }
            } else if (look.top >= 0 && firstTop >= 0)
                run.movedPx = std::max(run.movedPx, std::abs(look.top - firstTop));
            if (now - picture >= watchAfterMs)
                break;
        }
        if (child.Ended()) {
            run.failure = "the program ended before its picture was shown";
            return;
        }
        usleep(2000);
    }
    if (picture < 0.0) {
        run.failure = "no picture within a minute";
        const QString shot = QDir::temp().filePath(QStringLiteral("bench-start-no-picture.png"));
        if (QGuiApplication::primaryScreen()->grabWindow(0).save(shot))
            std::fprintf(stderr, "bench_start: the screen without a picture: %s\n", qPrintable(shot));
        return;
    }
    const double begin = beginMs();
    run.pictureMs = picture - begin;
    run.windowMs = run.windowMs >= 0.0 ? run.windowMs - begin : -1.0;
}

/// Waits until the middle row has stayed the same for `stillMs`.
void WaitStill(double stillMs)
{
    QImage last;
    double since = MonotonicMs();
    const double deadline = since + 60000;
    QScreen* s = QGuiApplication::primaryScreen();
    while (MonotonicMs() < deadline) {
        const QImage row = s->grabWindow(0, 0, s->size().height() / 2, s->size().width(), 1).toImage();
        if (row != last) {
            last = row;
            since = MonotonicMs();
        } else if (MonotonicMs() - since >= stillMs) {
            return;
        }
        usleep(20000);
    }
}

/// Ends a windowed run with Escape (killed when it does not end).
void EndWithEscape(Child& child)
{
    if (!child.Ended())
        PressKey("Escape");
    if (!child.Wait(10000)) {
        kill(child.Pid(), SIGKILL);
        child.Wait(5000);
    }
}

/// The first run of the settings folder: on a copy of the photo with
/// Bevel's factory default (which leaves the middle of an opaque photo as
/// it is), the window sized to the screen as a user sizes it, then OK, so
/// that later starts keep that size and begin with that setting.
bool SizeTheWindowOnce(World& world)
{
    if (world.sized)
        return true;
    const QString copy = world.dir.filePath(QStringLiteral("first.jpg"));
    QFile::remove(copy);
    QFile::copy(QString::fromStdString(world.jpeg), copy);
    Child child({DIDORA_EXECUTABLE, "-s:factory|Bevel/|Factory Default", copy.toStdString()}, world.Environment());
    WindowRun run;
    WatchStart(child, run, 0.0, [&] { return child.startMs; });
    if (!run.failure.empty()) {
        EndWithEscape(child);
        return false;
    }
    const QSize size = QGuiApplication::primaryScreen()->size();
    SizeWindow(size.width() - 40, size.height() - 80);
    WaitStill(1000);
    PressKey("Return");
    if (!child.Wait(kRunTimeoutMs) || child.Status() != 0)
        return false;
    world.sized = true;
    return true;
}

void BM_Open(benchmark::State& state)
{
    World& world = TheWorld();
    if (!world.ok) {
        state.SkipWithError(world.error.c_str());
        return;
    }
    if (!TheScreen().Ok()) {
        state.SkipWithError("no screen to read: run under scripts/xvfb-ui.sh");
        return;
    }
    if (Program("xdotool").empty()) {
        state.SkipWithError("xdotool is not installed");
        return;
    }
    if (!SizeTheWindowOnce(world)) {
        state.SkipWithError("the first start showed no picture");
        return;
    }
    const std::string peer = Program("vipsthumbnail");
    const std::string thumbnail = world.dir.filePath(QStringLiteral("thumbnail.jpg")).toStdString();
    std::vector<double> pictures, windows, peers;
    int blank = 0, moved = 0;
    for (auto _ : state) {
        Child child({DIDORA_EXECUTABLE, world.jpeg}, world.Environment());
        WindowRun run;
        WatchStart(child, run, 2000.0, [&] { return child.startMs; });
        EndWithEscape(child);
        if (!run.failure.empty()) {
            state.SkipWithError(run.failure.c_str());
            return;
        }
        pictures.push_back(run.pictureMs);
        windows.push_back(run.windowMs);
        blank = std::max(blank, run.blankLooks);
        moved = std::max(moved, run.movedPx);
        state.SetIterationTime(run.pictureMs / 1000.0);
        if (!peer.empty()) {
            const double ms = RunWhole({peer, world.jpeg, "-s", "1600x1000", "-o", thumbnail});
            if (ms > 0.0)
                peers.push_back(ms);
        }
    }
    state.counters["window_ms"] = Median(windows);
    state.counters["blank_looks"] = blank;
    state.counters["moved_px"] = moved;
    if (!peers.empty()) {
        state.counters["peer_ms"] = Median(peers);
        state.counters["picture_per_peer"] = Median(pictures) / Median(peers);
        state.counters["window_per_peer"] = Median(windows) / Median(peers);
    } else {
        state.SetLabel("peer not built: vipsthumbnail is not installed (scripts/setup-deps.sh --peers)");
    }
}
BENCHMARK(BM_Open)->Name("Open/Jpeg24MP")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

/// One dialog run to OK: the picture, a still preview, Return, the end.
/// `okDone` tells when the result is where it goes (-1 while it is not).
WindowRun RunDialog(Child& child, const std::function<double()>& beginMs, const std::function<double()>& okDone)
{
    WindowRun run;
    WatchStart(child, run, 0.0, beginMs);
    if (!run.failure.empty()) {
        EndWithEscape(child);
        return run;
    }
    WaitStill(1000);
    const double pressed = MonotonicMs();
    if (!PressKey("Return")) {
        run.failure = "cannot type into the window";
        EndWithEscape(child);
        return run;
    }
    const double deadline = pressed + 5 * kRunTimeoutMs;
    while (okDone() < 0.0 && MonotonicMs() < deadline)
        usleep(1000);
    if (okDone() < 0.0) {
        run.failure = "OK did not end";
        EndWithEscape(child);
        return run;
    }
    run.okMs = okDone() - pressed;
    child.Wait(kRunTimeoutMs);
    run.status = child.Status();
    return run;
}

enum class Layer { Rgb8, Rgba8, Rgb16 };

void MeasurePlugin(benchmark::State& state, Layer kind)
{
    World& world = TheWorld();
    if (!world.ok) {
        state.SkipWithError(world.error.c_str());
        return;
    }
    if (!TheScreen().Ok()) {
        state.SkipWithError("no screen to read: run under scripts/xvfb-ui.sh");
        return;
    }
    if (Program("xdotool").empty()) {
        state.SkipWithError("xdotool is not installed");
        return;
    }
    if (geteuid() != 0) {
        state.SkipWithError("the plug-in starts only a server named in a file of root's");
        return;
    }
    if (!SizeTheWindowOnce(world)) {
        state.SkipWithError("the first start showed no picture");
        return;
    }
    const std::string layer = kind == Layer::Rgb16   ? world.tiff16
                              : kind == Layer::Rgba8 ? world.tiff8Alpha
                                                     : world.tiff8;
    const std::string copy = world.dir.filePath(QStringLiteral("standalone.tif")).toStdString();
    std::vector<double> starts, oks, beforeStarts, beforeOks, standaloneStarts, standaloneOks;
    // One test host's run with the dialog shown; false when it failed (the
    // state says why).
    const auto runHost = [&](const std::string& program, const std::string& module, bool before,
                             std::vector<double>& startTimes, std::vector<double>& okTimes) {
        {
            ReleaseKeys();
            Child host({program, "--module", module, "--tiff", layer, "--parameters", world.blob, "--play", "display",
                        "--times", "run"},
                       world.Environment(before));
            double begin = -1.0, finished = -1.0;
            std::vector<std::string> told; // the run's own lines, for a failure's report
            const auto read = [&] {
                host.ReadLines([&](const std::string& line) {
                    if (told.size() == 40)
                        told.erase(told.begin());
                    told.push_back(line);
                    char name[32] = {};
                    int code = 0;
                    double ms = 0.0;
                    if (std::sscanf(line.c_str(), "time begin %lf", &ms) == 1)
                        begin = ms;
                    else if (std::sscanf(line.c_str(), "time %31s %d %lf", name, &code, &ms) == 3 &&
                             std::string(name) == "finish")
                        finished = ms;
                });
            };
            const WindowRun run = RunDialog(
                host,
                [&] {
                    read();
                    return begin >= 0.0 ? begin : host.startMs;
                },
                [&] {
                    read();
                    return finished;
                });
            if (!run.failure.empty() || run.status != 0) {
                read();
                std::fprintf(stderr, "bench_start: the test host's run failed (%s; %s, status %d); its last lines:\n",
                             run.failure.empty() ? "status" : run.failure.c_str(), host.Ended() ? "ended" : "running",
                             host.Status());
                for (const std::string& line : told)
                    std::fprintf(stderr, "  %s\n", line.c_str());
                state.SkipWithError(run.failure.empty() ? "the test host failed" : run.failure.c_str());
                return false;
            }
            startTimes.push_back(run.pictureMs);
            okTimes.push_back(run.okMs);
        }
        return true;
    };
    for (auto _ : state) {
        if (!runHost(DIDORA_TEST_HOST, DIDORA_FILTER_MODULE, false, starts, oks))
            return;
        state.SetIterationTime(oks.back() / 1000.0);
        if (!world.beforeBuild.empty() &&
            !runHost(world.beforeBuild + "/plugin/didora-test-host", world.beforeBuild + "/plugin/didora7-filter.so",
                     true, beforeStarts, beforeOks))
            return;
        // The standalone dialog on the same picture.
        {
            QFile::remove(QString::fromStdString(copy));
            // The program opens three-channel files: the same colours without
            // the transparency plane.
            const std::string file = kind == Layer::Rgba8 ? world.tiff8 : layer;
            QFile::copy(QString::fromStdString(file), QString::fromStdString(copy));
            ReleaseKeys();
            Child program({DIDORA_EXECUTABLE, "-s:factory|Bevel/|Factory Default", copy}, world.Environment());
            const WindowRun run = RunDialog(
                program, [&] { return program.startMs; }, [&] { return program.Ended() ? program.endMs : -1.0; });
            if (!run.failure.empty() || run.status != 0) {
                state.SkipWithError(run.failure.empty() ? "the standalone program failed" : run.failure.c_str());
                return;
            }
            standaloneStarts.push_back(run.pictureMs);
            standaloneOks.push_back(run.okMs);
        }
    }
    state.counters["start_ms"] = Median(starts);
    state.counters["ok_ms"] = Median(oks);
    state.counters["standalone_start_ms"] = Median(standaloneStarts);
    state.counters["standalone_ok_ms"] = Median(standaloneOks);
    state.counters["start_per_standalone"] = Median(starts) / Median(standaloneStarts);
    state.counters["ok_per_standalone"] = Median(oks) / Median(standaloneOks);
    if (!beforeStarts.empty()) {
        state.counters["before_start_ms"] = Median(beforeStarts);
        state.counters["before_ok_ms"] = Median(beforeOks);
        state.counters["before_start_per_standalone"] = Median(beforeStarts) / Median(standaloneStarts);
        state.counters["before_ok_per_standalone"] = Median(beforeOks) / Median(standaloneOks);
    }
}
BENCHMARK_CAPTURE(MeasurePlugin, Tiff24MP8, Layer::Rgb8)
    ->Name("Plugin/Tiff24MP8")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);
BENCHMARK_CAPTURE(MeasurePlugin, Tiff24MP8Alpha, Layer::Rgba8)
    ->Name("Plugin/Tiff24MP8Alpha")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);
BENCHMARK_CAPTURE(MeasurePlugin, Tiff48MP16, Layer::Rgb16)
    ->Name("Plugin/Tiff48MP16")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    // The screen is read through the X display the programs show on.
    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("xcb"));
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "bench_start needs an X display of its own: bash scripts/xvfb-ui.sh %s\n", argv[0]);
        return 1;
    }
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
