// Unpacking the installer's payload archives (built from the current
// deliverables) beside the common unpackers run on the same archive:
//
//   bench_setup                                  Google Benchmark rows: ours in
//                                                process, `unzip -q` and `bsdtar -xf`
//                                                as programs (rows skipped when missing)
//   bench_setup --unpack <ARCHIVE> <folder>      unpacks one embedded archive
//                                                and exits (for whole-program pairs)
//   bench_setup --write <ARCHIVE> <file.zip>     writes one embedded archive out,
//                                                for the unpackers to read
//   bench_setup --quiet-install <prefix>         the install without a window of
//                                                the whole payload, every root moved
//                                                below <prefix> (as root)
//   bench_setup --uninstall <prefix>             the uninstall of such an install
//
// Every run unpacks into an empty folder; emptying it is not timed.

#include "setup/common/PayloadUnpack.h"
#include "setup/common/SetupLayer.h"
#include "setup/common/Uninstall.h"
#include "setup/installer/InstallerEntry.h"
#include "setup/payload/EmbeddedPayload.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Runs in one of two ways: main() either carries out a single command-line mode and exits, or
// registers the benchmark rows and hands over to Google Benchmark. Archive contents come from the
// resource source of the installed SetupLayer, so the embedded payload is put there before
// anything is loaded or unpacked. The unpack rows share Scratch, which supplies the zip, the
// target folder and the totals that Report() turns into rates, so both sides are measured against
// the same byte and file counts. The uninstall rows instead redirect the layer's roots into a
// temporary folder and put the earlier layer back afterwards.
extern char** environ;

namespace {

using namespace didora::setup;

const char* const kArchives[] = {"ZIP_FILE_PROGRAMFILES", "ZIP_FILE_PROGRAMDATA"};

void UseEmbeddedPayload()
{
    SetupLayer layer;
    // The payload object is only referred to here, not owned, so the shared pointer gets a deleter
    // that does nothing; the default one would delete an object this code did not allocate.
    layer.resources = std::shared_ptr<const IResourceSource>(&EmbeddedPayload(), [](const IResourceSource*) {});
    SetupLayer::Install(layer);
}

// Returns a deep copy of the archive, or an empty array when the resource cannot be loaded. The
// size passes through int, so an archive has to stay below 2 GiB.
QByteArray ArchiveBytes(const char* name)
{
    ResourceBytes bytes;
    if (LoadResourceBytes(QLatin1String(name), QLatin1String(kZipResourceType), bytes) != 0)
        return {};
    return QByteArray(reinterpret_cast<const char*>(bytes.data), int(bytes.size));
}

// Each call gets a progress state of its own, so nothing carries over between iterations. Callers
// take 0 as success.
int UnpackInto(const char* archive, const QString& folder)
{
    InstallProgressState engine;
    return UnpackZipResource(engine, QLatin1String(archive), folder, nullptr, UnpackReplaceAll);
}

// Looks in three fixed folders, not in PATH, and the first executable match wins. The full path
// matters because Run() uses posix_spawn, which does no PATH search; an empty result means not
// found.
std::string FindProgram(const char* name)
{
    for (const char* dir : {"/usr/bin/", "/bin/", "/usr/local/bin/"}) {
        const std::string path = std::string(dir) + name;
        if (access(path.c_str(), X_OK) == 0)
            return path;
    }
    return {};
}

// Returns the exit status, or -1 when the program could not be started or was ended by a signal.
// argv points into the strings of `command`, which therefore must stay unchanged until the spawn.
int Run(const std::vector<std::string>& command)
{
    std::vector<char*> argv;
    for (const std::string& a : command)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The working folder of one unpack row; QTemporaryDir deletes it with everything in it when the
// row ends. `bytes` and `files` describe the unpacked regular files, not the compressed archive.
struct Scratch {
    QTemporaryDir dir;
    std::string zip;
    std::string target;
    qint64 bytes = 0;
    int files = 0;

    explicit Scratch(const char* archive)
    {
        const QByteArray data = ArchiveBytes(archive);
        zip = (dir.path() + QStringLiteral("/archive.zip")).toStdString();
        QFile out(QString::fromStdString(zip));
        if (out.open(QIODevice::WriteOnly))
            out.write(data);
        target = (dir.path() + QStringLiteral("/target")).toStdString();
        // One untimed unpack with our own code provides the totals for the peers' rows too.
        UnpackInto(archive, QString::fromStdString(target));
        for (const auto& e : std::filesystem::recursive_directory_iterator(target)) {
            if (e.is_regular_file()) {
                ++files;
                bytes += qint64(e.file_size());
            }
        }
    }
    // Removes the target folder itself as well, so whoever needs it to exist must create it again.
    void Empty() { std::filesystem::remove_all(target); }
};

// Both figures are totals over all iterations, which the library divides by the elapsed time: 10
// iterations of 300 files in 2 seconds give 3000 / 2 = 1500 files/s.
void Report(benchmark::State& state, const Scratch& s)
{
    state.SetBytesProcessed(int64_t(state.iterations()) * s.bytes);
    state.counters["files/s"] =
        benchmark::Counter(double(s.files) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_UnpackOurs(benchmark::State& state, const char* archive)
{
    Scratch s(archive);
    for (auto _ : state) {
        state.PauseTiming();
        s.Empty();
        state.ResumeTiming();
        if (UnpackInto(archive, QString::fromStdString(s.target)) != 0)
            state.SkipWithError("unpack failed");
    }
    Report(state, s);
}

void BM_UnpackPeer(benchmark::State& state, const char* archive, const char* peer)
{
    // Checked before Scratch is built, so a missing peer costs no unpacking.
    const std::string program = FindProgram(peer);
    if (program.empty()) {
        state.SkipWithError("not installed");
        return;
    }
    Scratch s(archive);
    for (auto _ : state) {
        state.PauseTiming();
        s.Empty();
        // Empty() removed the folder, and `bsdtar -C` can only change into one that exists.
        std::filesystem::create_directories(s.target);
        state.ResumeTiming();
        const std::vector<std::string> command = std::string(peer) == "unzip"
                                                     ? std::vector<std::string>{program, "-q", s.zip, "-d", s.target}
                                                     : std::vector<std::string>{program, "-xf", s.zip, "-C", s.target};
        if (Run(command) != 0)
            state.SkipWithError("the peer failed");
    }
    Report(state, s);
}

/// An install of the whole payload below a fresh prefix, not timed.
QString InstallUnder(const QTemporaryDir& dir)
{
    const QString prefix = dir.path() + QStringLiteral("/root");
    // Clears what the previous iteration left, so each install starts from nothing.
    std::filesystem::remove_all(prefix.toStdString());
    // Starts from a copy of the current layer so that only the roots change and the resource
    // source is kept.
    SetupLayer layer = SetupLayer::Current();
    layer.roots = SetupRoots::Under(prefix);
    SetupLayer::Install(layer);
    return RunQuietInstall(stderr) == 0 ? prefix : QString();
}

/// The uninstall beside `rm -rf` of the folders it empties.
void BM_Uninstall(benchmark::State& state, bool ours)
{
    // InstallUnder() leaves the layer's roots pointing into `dir`, which is deleted on return. The
    // saved copy is put back after the loop, which is why a failed install breaks out instead of
    // returning.
    const SetupLayer saved = SetupLayer::Current();
    QTemporaryDir dir;
    for (auto _ : state) {
        state.PauseTiming();
        const QString prefix = InstallUnder(dir);
        if (prefix.isEmpty()) {
            state.SkipWithError("the install failed (run as root)");
            break;
        }
        // Read after the install, when the roots already lie below the prefix, and while timing is
        // still paused.
        const SetupRoots& roots = SetupLayer::Current().roots;
        const std::vector<std::string> command{
            "/bin/rm",
            "-rf",
            roots.ProductProgramFolder().toStdString(),
            roots.ProductDataFolder().toStdString(),
            roots.ServerConfigurationFile().toStdString(),
            (roots.machineStore + QStringLiteral("/Dodedida Didora 7 Uninstaller.log")).toStdString()};
        state.ResumeTiming();
        // True means failure in both cases: an incomplete report for ours, a nonzero exit status
        // for rm.
        if (ours ? !RunUninstall().Complete() : Run(command) != 0)
            state.SkipWithError("the removal failed");
    }
    SetupLayer::Install(saved);
}

// Registers two uninstall rows and, for each archive, one row of ours and two of peers: 2 + 2 * 3
// = 8. Real time is used because a peer's work happens in a child process, whose CPU time is not
// counted as this one's.
void RegisterRows()
{
    benchmark::RegisterBenchmark("Uninstall/ours", BM_Uninstall, true)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("Uninstall/rm -rf", BM_Uninstall, false)->Unit(benchmark::kMillisecond)->UseRealTime();
    for (const char* archive : kArchives) {
        benchmark::RegisterBenchmark((std::string("Unpack/ours/") + archive).c_str(), BM_UnpackOurs, archive)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        for (const char* peer : {"unzip", "bsdtar"}) {
            benchmark::RegisterBenchmark((std::string("Unpack/") + peer + "/" + archive).c_str(), BM_UnpackPeer,
                                         archive, peer)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    UseEmbeddedPayload();
    if (argc == 4 && std::strcmp(argv[1], "--unpack") == 0) {
        const int result = UnpackInto(argv[2], QString::fromLocal8Bit(argv[3]));
        if (result != 0)
            std::fprintf(stderr, "bench_setup: unpacking %s failed (%d)\n", argv[2], result);
        return result == 0 ? 0 : 1;
    }
    if (argc == 4 && std::strcmp(argv[1], "--write") == 0) {
        QFile out(QString::fromLocal8Bit(argv[3]));
        const QByteArray data = ArchiveBytes(argv[2]);
        // The order matters: an archive that cannot be loaded stops the chain before the output
        // file is opened, so an existing file is not truncated.
        return !data.isEmpty() && out.open(QIODevice::WriteOnly) && out.write(data) == data.size() ? 0 : 1;
    }
    if (argc == 3 && (std::strcmp(argv[1], "--quiet-install") == 0 || std::strcmp(argv[1], "--uninstall") == 0)) {
        SetupLayer layer;
        layer.roots = SetupRoots::Under(QString::fromLocal8Bit(argv[2]));
        SetupLayer::Install(layer);
        if (std::strcmp(argv[1], "--uninstall") == 0) {
            const UninstallReport report = RunUninstall();
            // Items still present and items passed over are listed alike, but the exit status
            // depends on Complete() alone.
            for (const QString& item : report.remaining + report.skipped)
                std::fprintf(stderr, "bench_setup: left: %s\n", qPrintable(item));
            return report.Complete() ? 0 : 1;
        }
        return RunQuietInstall(stderr);
    }
    // Rows must be registered before RunSpecifiedBenchmarks(), which runs only those it knows by
    // then.
    RegisterRows();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
