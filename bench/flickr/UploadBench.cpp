// A 20 MB photo upload to the fake service over loopback TLS: the client's
// time and peak resident memory, and beside it (when installed) curl sending
// the same file as a multipart form to the same server in the same run. The
// server runs on a thread of its own and only counts what it receives.
//
//   build/bench/bench_flickr
//
// Each iteration uses a new client, so its time includes the connection and
// handshake, as curl's includes starting the process.

#include "sharing/flickr/QtFlickr.h"
#include "sharing/flickr/testing/FakeFlickrServer.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <fstream>
#include <memory>
#include <string>

namespace {

using namespace didora;
using didora::testing::FakeFlickrServer;

// Two benchmarks push one photo file to a shared fixture, which is built on first use and torn
// down at the end of main. The fixture's server lives on a worker thread, so the main thread is
// free to pump the client's events or wait for a child process. Setup crosses to the worker by a
// blocking call, so the fixture's plain fields are filled in before a benchmark reads them without
// a lock. Peak memory comes from /proc for the client and from the usage record of child processes
// for curl.
constexpr int kPhotoBytes = 20 * 1024 * 1024;

/// The kernel's record of this process's peak resident set, reset first.
void ResetPeak()
{
    // Writing 5 lowers VmHWM to the current resident size, so the peak of building the photo in
    // memory is not charged to an upload.
    std::ofstream("/proc/self/clear_refs") << "5";
}

double PeakResidentMegabytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // The field is in kB; stod skips the blanks before the number and stops at the unit, so
        // 20480 kB gives 20.0.
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    }
    return 0.0;
}

/// The fake service on its own thread, and the photo.
struct Fixture {
    QThread thread;
    // Lives on the worker thread once moved there, so calls invoked through it run on that thread.
    QObject context;
    FakeFlickrServer* server = nullptr;
    QtfEndpoints endpoints;
    QString origin;
    QTemporaryDir dir;
    QString photo;
    // Stays false if the photo cannot be written or the server does not start; both benchmarks
    // test it before they send.
    bool ok = false;

    Fixture()
    {
        photo = dir.filePath(QStringLiteral("photo.jpg"));
        QByteArray bytes(kPhotoBytes, '\0');
        QRandomGenerator rng(7);
        // Counts 32-bit values, not bytes: 20,971,520 bytes are 5,242,880 values. The fixed seed
        // gives the same photo in each run.
        rng.fillRange(reinterpret_cast<quint32*>(bytes.data()), kPhotoBytes / 4);
        // The JPEG start bytes go in after the random fill, which would overwrite them.
        bytes[0] = char(0xFF);
        bytes[1] = char(0xD8);
        bytes[2] = char(0xFF);
        QFile f(photo);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            return;
        f.close();
        context.moveToThread(&thread);
        thread.start();
        QMetaObject::invokeMethod(
            &context,
            [this] {
                // Created inside the call so that Qt objects made here belong to the worker
                // thread.
                server = new FakeFlickrServer();
                server->keepBodies = false;
                ok = server->Start();
                endpoints = server->Endpoints();
                origin = QString::fromLatin1(server->Origin());
            },
            Qt::BlockingQueuedConnection);
    }

    ~Fixture()
    {
        QMetaObject::invokeMethod(
            &context, [this] { delete server; }, Qt::BlockingQueuedConnection);
        // The blocking call has returned by now, so the server is deleted while its thread's event
        // loop still runs.
        thread.quit();
        thread.wait();
    }
};

std::unique_ptr<Fixture>& FixtureHolder()
{
    static std::unique_ptr<Fixture> fixture;
    return fixture;
}

Fixture& TheFixture()
{
    // The holder outlives a single call, so repeated runs of a benchmark reuse one server and
    // photo.
    if (!FixtureHolder())
        FixtureHolder() = std::make_unique<Fixture>();
    return *FixtureHolder();
}

void BM_QtFlickrUpload20MB(benchmark::State& state)
{
    Fixture& f = TheFixture();
    if (!f.ok) {
        state.SkipWithError("no fake server (test certificates missing?)");
        return;
    }
    const testing::FakeAccount account;
    double peak = 0.0;
    for (auto _ : state) {
        ResetPeak();
        QtFlickr client(account.consumerKey, account.consumerSecret, f.endpoints);
        client.useAuthToken(account.accessToken, account.accessTokenSecret);
        bool done = false;
        int code = -1;
        QObject::connect(&client, &QtFlickr::requestFinished, [&](int, const QtfResponse&, const QtfError& e, void*) {
            done = true;
            code = e.code;
        });
        QtfUpload upload;
        upload.filePath = f.photo;
        upload.arguments = {{"title", "Benchmark"}};
        client.sendPhoto(upload, {}, nullptr);
        // No event loop runs in main, so events are pumped here until requestFinished sets done.
        while (!done)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
        if (code != 0) {
            state.SkipWithError("the upload failed");
            return;
        }
        // Read while the client still exists, keeping the largest iteration. The server shares
        // this process, so its memory is included.
        peak = std::max(peak, PeakResidentMegabytes());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kPhotoBytes);
    state.counters["peak_MB"] = peak;
}
// Wall time is used because the main thread's CPU time leaves out the server's work.
BENCHMARK(BM_QtFlickrUpload20MB)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_CurlUpload20MB(benchmark::State& state)
{
    Fixture& f = TheFixture();
    const QString curl = QStandardPaths::findExecutable(QStringLiteral("curl"));
    if (!f.ok || curl.isEmpty()) {
        state.SkipWithError(curl.isEmpty() ? "curl is not installed" : "no fake server");
        return;
    }
    // The test CA lets curl verify the server's certificate, and the reply is discarded.
    const QStringList arguments = {QStringLiteral("-sS"),
                                   QStringLiteral("-o"),
                                   QStringLiteral("/dev/null"),
                                   QStringLiteral("--cacert"),
                                   FakeFlickrServer::CertificateFolder() + QStringLiteral("/ca.pem"),
                                   QStringLiteral("-F"),
                                   QStringLiteral("title=Benchmark"),
                                   QStringLiteral("-F"),
                                   QStringLiteral("photo=@") + f.photo,
                                   f.origin + QStringLiteral("/services/upload/")};
    for (auto _ : state) {
        QProcess process;
        process.start(curl, arguments);
        // waitForFinished also returns false when curl cannot start or runs past 60 seconds.
        if (!process.waitForFinished(60000) || process.exitCode() != 0) {
            state.SkipWithError("curl failed");
            return;
        }
    }
    // For children, ru_maxrss is the largest single child waited for so far, not a sum, and is in
    // kilobytes on Linux.
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    state.SetBytesProcessed(int64_t(state.iterations()) * kPhotoBytes);
    state.counters["peak_MB"] = usage.ru_maxrss / 1024.0;
}
BENCHMARK(BM_CurlUpload20MB)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The server's thread ends while the application object still stands.
    FixtureHolder().reset();
    return 0;
}
