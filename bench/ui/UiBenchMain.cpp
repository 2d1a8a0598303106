// The command line of bench_ui: chooses the sections, sizes the render thread
// pool, runs the chosen rows under Google Benchmark on the offscreen platform
// with settings in a private folder and the build's factory presets.
// `--busy N` runs N threads of a busy loop beside the rows for the whole
// run: processors shared with other work, as on a loaded machine.

#include "bench/ui/UiBench.h"

#include "effects/framework/appcore/BaseGraphicsApplication.h"
#include "image/core/LargeBlock.h"

#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <thread>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace didora::uibench {

std::vector<UiBenchSection>& UiBenchSections()
{
    static std::vector<UiBenchSection> sections;
    return sections;
}

namespace {

std::vector<std::function<void()>>& Releases()
{
    static std::vector<std::function<void()>> releases;
    return releases;
}

int& ThreadSetting()
{
    static int threads = 0;
    return threads;
}

/// Threads that keep a processor each busy until told to stop.
class BusyLoops {
public:
    explicit BusyLoops(int count)
    {
        for (int i = 0; i < count; ++i)
            m_threads.emplace_back([this] {
                volatile uint64_t spin = 0;
                while (!m_stop.load(std::memory_order_relaxed))
                    spin = spin + 1;
            });
    }
    ~BusyLoops()
    {
        m_stop = true;
        for (std::thread& t : m_threads)
            t.join();
    }

private:
    std::atomic<bool> m_stop{false};
    std::vector<std::thread> m_threads;
};

const UiBenchSection* FindSection(const std::string& name)
{
    for (const UiBenchSection& section : UiBenchSections()) {
        if (name == section.name)
            return &section;
    }
    return nullptr;
}

void PrintSections(std::FILE* out)
{
    for (const UiBenchSection& section : UiBenchSections())
        std::fprintf(out, "  %-20s %s\n", section.name, section.summary);
}

int Usage(const char* program)
{
    std::fprintf(stderr,
                 "usage: %s [--threads N] [--busy N] SECTION... [--benchmark_...]\n"
                 "       %s --list\n"
                 "SECTION is one of (or `all`):\n",
                 program, program);
    PrintSections(stderr);
    return 2;
}

} // namespace

void ReleaseBeforeExit(std::function<void()> release)
{
    Releases().push_back(std::move(release));
}

int RenderThreads()
{
    return ThreadSetting() > 0 ? ThreadSetting() : QThread::idealThreadCount();
}

} // namespace didora::uibench

int main(int argc, char** argv)
{
    using namespace didora::uibench;
    // Our own arguments out; Google Benchmark's (and Qt's) stay.
    std::vector<const UiBenchSection*> chosen;
    std::vector<char*> rest{argv[0]};
    int busy = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--list") {
            PrintSections(stdout);
            return 0;
        }
        if (arg == "--threads" || arg.rfind("--threads=", 0) == 0) {
            const char* value = arg == "--threads" ? (i + 1 < argc ? argv[++i] : "") : argv[i] + 10;
            char* end = nullptr;
            const long threads = std::strtol(value, &end, 10);
            if (!*value || *end || threads < 1 || threads > 256)
                return Usage(argv[0]);
            ThreadSetting() = int(threads);
        } else if (arg == "--busy" || arg.rfind("--busy=", 0) == 0) {
            const char* value = arg == "--busy" ? (i + 1 < argc ? argv[++i] : "") : argv[i] + 7;
            char* end = nullptr;
            const long count = std::strtol(value, &end, 10);
            if (!*value || *end || count < 0 || count > 256)
                return Usage(argv[0]);
            busy = int(count);
        } else if (arg == "all") {
            for (const UiBenchSection& section : UiBenchSections())
                chosen.push_back(&section);
        } else if (arg.rfind("-", 0) == 0) {
            rest.push_back(argv[i]);
        } else if (const UiBenchSection* section = FindSection(arg)) {
            chosen.push_back(section);
        } else {
            std::fprintf(stderr, "unknown section: %s\n", arg.c_str());
            return Usage(argv[0]);
        }
    }
    if (chosen.empty())
        return Usage(argv[0]);

    // The program's heap policy for a window, as its start applies it: large
    // working images go back to the system when freed, and those a preview
    // pass frees are kept for the next pass.
    didora::ReturnLargeBlocksWhenFreed();
    didora::KeepFreedLargeBlocks();
    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    if (qEnvironmentVariableIsEmpty("XDG_DATA_DIRS"))
        qputenv("XDG_DATA_DIRS", QByteArrayLiteral(DIDORA_BUILD_SHARE));
    QTemporaryDir settings;
    qputenv("XDG_CONFIG_HOME", settings.path().toUtf8());
    int restCount = int(rest.size());
    rest.push_back(nullptr);
    didora::BaseGraphicsApplication app(restCount, rest.data());
    if (ThreadSetting() > 0)
        QThreadPool::globalInstance()->setMaxThreadCount(ThreadSetting());
    std::fprintf(stderr, "render threads: %d\n", RenderThreads());

    std::vector<const UiBenchSection*> registered;
    for (const UiBenchSection* section : chosen) {
        if (std::find(registered.begin(), registered.end(), section) == registered.end()) {
            section->registerRows();
            registered.push_back(section);
        }
    }
    benchmark::AddCustomContext("render_threads", std::to_string(RenderThreads()));
    benchmark::AddCustomContext("busy_loops", std::to_string(busy));
    std::fprintf(stderr, "busy loops beside the rows: %d\n", busy);
    const BusyLoops loops(busy);
    benchmark::Initialize(&restCount, rest.data());
    if (benchmark::ReportUnrecognizedArguments(restCount, rest.data()))
        return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (auto it = Releases().rbegin(); it != Releases().rend(); ++it)
        (*it)();
    Releases().clear();
    return 0;
}
