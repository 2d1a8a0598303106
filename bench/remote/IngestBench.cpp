// The render server ingesting the host's image over the link: an 8000 x 6000
// 16-bit RGB image fetched from the plug-in in 500 x 500 tiles, converted to
// 8 bits and built into the preview pyramid (what showing the dialog costs),
// beside libvips doing the same work from a file: `vips cast` to 8 bits and
// one `vips shrink` by 2 per pyramid level. Both report wall time and peak
// memory (this process's for the server; the largest vips process's).
//
// The plug-in is a child of this program: it holds the host image in its
// own memory and answers the server's tile requests, as the plug-in does
// from the host's planes. libvips stays optional: without the vips program
// its benchmark reports an error and the rest runs.

#include "app/remote/RemoteHostAdapter.h"
#include "ipc/ChannelName.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using namespace didora;

constexpr int kWidth = 8000;
constexpr int kHeight = 6000;
constexpr int kChannels = 3;

std::string g_channel;
volatile sig_atomic_t g_stopPlugIn = 0;
pid_t g_plugIn = 0;
std::unique_ptr<RemoteHostAdapter> g_server;

uint16_t Sample(int x, int y, int c)
{
    return static_cast<uint16_t>((x * 131 + y * 71 + c * 5000) % 32769);
}

// --- the plug-in (child process) ---

class PlugInProxy : public ProxyBase {
public:
    using ProxyBase::createOutgoingChannel;
    using ProxyBase::openIncomingChannel;
    using ProxyBase::setName;
    using ProxyBase::setPeerProcessId;
};

void StopPlugIn(int)
{
    g_stopPlugIn = 1;
}

[[noreturn]] void RunPlugIn(int ready, int go)
{
    std::signal(SIGTERM, StopPlugIn);
    std::vector<uint16_t> host(static_cast<size_t>(kWidth) * kHeight * kChannels);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            for (int c = 0; c < kChannels; ++c)
                host[(static_cast<size_t>(y) * kWidth + x) * kChannels + c] = Sample(x, y, c);
    PlugInProxy proxy;
    proxy.setName(g_channel);
    proxy.createOutgoingChannel();
    char byte = 'R';
    // The server answers with the token of its channel.
    std::string token(kNameTokenLength, ' ');
    if (::write(ready, &byte, 1) != 1 || ::read(go, &token[0], token.size()) != static_cast<ssize_t>(token.size()))
        ::_exit(1);
    proxy.setPeerProcessId(static_cast<int32_t>(::getppid()));
    proxy.openIncomingChannel(token);

    IPCMemoryBuffer view(false);
    proxy.registerHandler(msgReadScaledInputPixels::kSelector, [&](const MessageSlot& m) {
        const msgReadScaledInputPixels q = msgReadScaledInputPixels::Decode(m.data());
        if (q.newBuffer || view.name() != q.bufferName)
            view.open(q.bufferName);
        const Rect& a = q.area;
        const size_t rowLength = static_cast<size_t>(a.Width()) * kChannels * 2;
        for (int y = a.top; y < a.bottom && static_cast<int64_t>(y - a.top + 1) * q.rowBytes <= view.size(); ++y)
            std::memcpy(view.data() + static_cast<size_t>(y - a.top) * q.rowBytes,
                        &host[(static_cast<size_t>(y) * kWidth + a.left) * kChannels], rowLength);
        proxy.sendResponse(msgReadScaledInputPixelsResponse(0));
    });
    proxy.registerHandler(msgReadScaledMaskPixels::kSelector,
                          [&](const MessageSlot&) { proxy.sendResponse(msgReadScaledMaskPixelsResponse()); });
    proxy.registerHandler(msgProgress::kSelector, [](const MessageSlot&) {});
    proxy.sendMessage(msgSessionInfo());
    for (int32_t id : {1, 2}) {
        msgAddImage image;
        image.imageId = id;
        image.bytesPerSample = 2;
        image.imageRect = image.documentRect = image.maskRect = Rect(0, 0, kWidth, kHeight);
        image.colorModel = 0;
        image.colorChannels = kChannels;
        proxy.sendMessage(image);
    }
    MessageSlot slot;
    while (!g_stopPlugIn) {
        if (proxy.incomingChannel()->receiveRequest(slot.data(), slot.size(), 250))
            proxy.handleRequest(slot);
        else if (!proxy.isPeerAlive())
            break;
    }
    std::exit(0); // leaves the shared objects it holds
}

int64_t PeakMegabytes(int who)
{
    rusage usage;
    ::getrusage(who, &usage);
    return usage.ru_maxrss / 1024;
}

// --- the server's ingest ---

void BM_Ingest_Didora(benchmark::State& state)
{
    RemoteHostAdapter& server = *g_server;
    int id = 1;
    for (auto _ : state) {
        id = 3 - id; // another image each time: nothing comes from the caches
        QEventLoop loop;
        QObject::connect(&server, &IHostAdapter::ImagePyramidDone, &loop, &QEventLoop::quit);
        server.SetCurrentImage(id, true);
        if (server.InputReadFailed() || !server.Input8Cache()) {
            state.SkipWithError("the input was not read");
            break;
        }
        if (server.Pyramid().levelsReady < static_cast<int>(server.Pyramid().levels.size()))
            loop.exec();
    }
    state.counters["MP/s"] = benchmark::Counter(static_cast<double>(kWidth) * kHeight / 1e6 * state.iterations(),
                                                benchmark::Counter::kIsRate);
    state.counters["levels"] = static_cast<double>(server.Pyramid().levels.size());
    state.counters["peak_MB"] = static_cast<double>(PeakMegabytes(RUSAGE_SELF));
}

// --- libvips from the command line ---

// Programs are started by a small process made at start: a child inherits
// the peak memory of the process whose memory it started from, so children
// of this (large) process would all report this process's peak.
int g_toLauncher = -1;
int g_fromLauncher = -1;

bool ReadAll(int fd, void* data, size_t n)
{
    char* p = static_cast<char*>(data);
    while (n > 0) {
        const ssize_t r = ::read(fd, p, n);
        if (r <= 0)
            return false;
        p += r;
        n -= static_cast<size_t>(r);
    }
    return true;
}

bool WriteAll(int fd, const void* data, size_t n)
{
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
        const ssize_t r = ::write(fd, p, n);
        if (r <= 0)
            return false;
        p += r;
        n -= static_cast<size_t>(r);
    }
    return true;
}

[[noreturn]] void RunLauncher(int commands, int results)
{
    for (;;) {
        uint32_t count = 0;
        if (!ReadAll(commands, &count, 4))
            ::_exit(0);
        std::vector<std::string> args(count);
        for (std::string& a : args) {
            uint32_t length = 0;
            if (!ReadAll(commands, &length, 4))
                ::_exit(0);
            a.resize(length);
            if (length && !ReadAll(commands, &a[0], length))
                ::_exit(0);
        }
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(&a[0]);
        argv.push_back(nullptr);
        int32_t status = -1;
        int64_t peak = 0;
        pid_t pid = 0;
        if (!argv.empty() && argv[0] && ::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0) {
            int wstatus = 0;
            rusage usage;
            if (::wait4(pid, &wstatus, 0, &usage) == pid) {
                status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
                peak = usage.ru_maxrss / 1024;
            }
        }
        if (!WriteAll(results, &status, 4) || !WriteAll(results, &peak, 8))
            ::_exit(0);
    }
}

/// Runs a program; its exit status, and its peak memory in `peakMegabytes`.
int Run(const std::vector<std::string>& args, int64_t& peakMegabytes)
{
    const uint32_t count = static_cast<uint32_t>(args.size());
    bool ok = WriteAll(g_toLauncher, &count, 4);
    for (const std::string& a : args) {
        const uint32_t length = static_cast<uint32_t>(a.size());
        ok = ok && WriteAll(g_toLauncher, &length, 4) && WriteAll(g_toLauncher, a.data(), a.size());
    }
    int32_t status = -1;
    int64_t peak = 0;
    if (!ok || !ReadAll(g_fromLauncher, &status, 4) || !ReadAll(g_fromLauncher, &peak, 8))
        return -1;
    peakMegabytes = std::max<int64_t>(peakMegabytes, peak);
    return status;
}

void BM_Ingest_VipsCastShrink(benchmark::State& state)
{
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/ingest-XXXXXX"));
    const std::string folder = dir.path().toStdString();
    const std::string raw = folder + "/host.raw";
    {
        FILE* f = std::fopen(raw.c_str(), "wb");
        std::vector<uint16_t> row(static_cast<size_t>(kWidth) * kChannels);
        for (int y = 0; y < kHeight && f; ++y) {
            for (int x = 0; x < kWidth; ++x)
                for (int c = 0; c < kChannels; ++c)
                    row[static_cast<size_t>(x) * kChannels + c] = Sample(x, y, c);
            std::fwrite(row.data(), 2, row.size(), f);
        }
        if (f)
            std::fclose(f);
    }
    int64_t ignored = 0;
    if (Run({"vips", "rawload", raw, folder + "/host.v", std::to_string(kWidth), std::to_string(kHeight),
             std::to_string(kChannels), "--format", "ushort", "--interpretation", "rgb16"},
            ignored) != 0) {
        state.SkipWithError("the vips program is not available");
        return;
    }
    std::remove(raw.c_str());
    const int levels = ImagePyramid::LevelCount(Rect(0, 0, kWidth, kHeight));
    int64_t peak = 0;
    for (auto _ : state) {
        bool ok = Run({"vips", "cast", folder + "/host.v", folder + "/level0.v", "uchar", "--shift"}, peak) == 0;
        for (int level = 1; level < levels && ok; ++level)
            ok = Run({"vips", "shrink", folder + "/level" + std::to_string(level - 1) + ".v",
                      folder + "/level" + std::to_string(level) + ".v", "2", "2"},
                     peak) == 0;
        if (!ok) {
            state.SkipWithError("a vips command failed");
            break;
        }
    }
    state.counters["MP/s"] = benchmark::Counter(static_cast<double>(kWidth) * kHeight / 1e6 * state.iterations(),
                                                benchmark::Counter::kIsRate);
    state.counters["levels"] = levels;
    state.counters["peak_MB"] = static_cast<double>(peak);
}

BENCHMARK(BM_Ingest_Didora)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);
BENCHMARK(BM_Ingest_VipsCastShrink)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);

} // namespace

int main(int argc, char** argv)
{
    // The helper processes start before any thread of this one exists.
    int commands[2], results[2];
    if (::pipe(commands) != 0 || ::pipe(results) != 0)
        return 1;
    const pid_t launcher = ::fork();
    if (launcher == 0) {
        ::close(commands[1]);
        ::close(results[0]);
        RunLauncher(commands[0], results[1]);
    }
    ::close(commands[0]);
    ::close(results[1]);
    g_toLauncher = commands[1];
    g_fromLauncher = results[0];

    g_channel = MakeChannelName();
    int ready[2], go[2];
    if (::pipe(ready) != 0 || ::pipe(go) != 0)
        return 1;
    g_plugIn = ::fork();
    if (g_plugIn == 0) {
        ::close(g_toLauncher);
        ::close(g_fromLauncher);
        RunPlugIn(ready[1], go[0]);
    }
    char byte = 0;
    if (::read(ready[0], &byte, 1) != 1)
        return 1;

    QCoreApplication app(argc, argv);
    g_server.reset(new RemoteHostAdapter(QString::fromStdString(g_channel), g_plugIn));
    const std::string& token = g_server->channelToken();
    if (::write(go[1], token.data(), token.size()) != static_cast<ssize_t>(token.size()))
        return 1;
    // The plug-in announces its session and the two images.
    QElapsedTimer waited;
    waited.start();
    while (g_server->Images().size() < 2 && waited.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    ::kill(g_plugIn, SIGTERM);
    ::waitpid(g_plugIn, nullptr, 0);
    g_server.reset();
    ::close(g_toLauncher);
    ::waitpid(launcher, nullptr, 0);
    return 0;
}
