// strip-thumbnail: the source of a strip thumbnail on a 24-megapixel photo: the JPEG read as
// the standalone host reads a file, then the whole picture shrunk to the
// thumbnail's size as the window does (Lanczos-2, cells on the helper
// threads). Where vipsthumbnail is installed it makes a thumbnail of the
// same file in the same iterations, with its shrink-on-load (a reduced JPEG
// decode) and without it (--linear, which decodes the whole picture).
//
//   StripThumbnail/Source24MP    ms per thumbnail; counters peer_ms,
//                                peer_full_decode_ms and ours_per_peer_*.
//   StripThumbnail/Once          one thumbnail of the file named by
//                                DIDORA_STRIP_PHOTO (else the generated
//                                photo), for timing the whole program
//                                beside a peer program:
//     DIDORA_STRIP_PHOTO=p.jpg bench_ui strip-thumbnail --benchmark_filter=Once

#include "app/ImageIO.h"
#include "app/tests/fixtures/ImageFixtures.h"
#include "bench/UiTiming.h"
#include "bench/ui/UiBench.h"
#include "ui/mainwindow/WindowState.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace didora {

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;
/// The strip's item edge at the window's default height.
constexpr int kItemSize = 120;

struct Photo {
    QTemporaryDir dir;
    QString path;
    bool ok = false;
    Photo()
    {
        path = dir.filePath(QStringLiteral("photo-24mp.jpg"));
        fixtures::JpegOptions options;
        options.width = kWidth;
        options.height = kHeight;
        options.quality = 90;
        ok = fixtures::WriteJpeg(path, options,
                                 [](int x, int y, uint16_t* s) { bench::PhotoPixel(x, y, s, 3, kWidth, kHeight); });
    }
};

Photo& ThePhoto()
{
    static Photo photo;
    return photo;
}

/// Reads `path` and shrinks it for the strip; false when either fails.
bool MakeSource(const QString& path)
{
    ImageIO reader;
    reader.Load(path);
    if (!reader.image || reader.image->bytesPerSample != 1)
        return false;
    const PixelFormat format(ColorModelRGB, reader.image->channels >= 3 ? 3 : 1, reader.image->channels == 4);
    const Image<unsigned char> whole(format, *reader.image);
    const IntPoint size(whole.Width(), whole.Height());
    const StripThumbnailGeometry geometry = ComputeStripThumbnailGeometry(size, size, kItemSize);
    const boost::shared_ptr<Image<unsigned char>> source = ShrinkForStripThumbnail(whole, geometry.source);
    benchmark::DoNotOptimize(source.get());
    return bool(source);
}

double RunPeer(const QString& program, const QStringList& arguments)
{
    QElapsedTimer clock;
    clock.start();
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(120000);
    return double(clock.nsecsElapsed()) / 1e6;
}

void BM_StripThumbnailSource(benchmark::State& state)
{
    Photo& photo = ThePhoto();
    if (!photo.ok) {
        state.SkipWithError("cannot write the photo");
        return;
    }
    const QString peer = QStandardPaths::findExecutable(QStringLiteral("vipsthumbnail"));
    const QString out = photo.dir.filePath(QStringLiteral("peer.jpg"));
    const QString size = QString::number(kItemSize * 9 / 10);
    std::vector<double> ours, shrinkOnLoad, fullDecode;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        if (!MakeSource(photo.path)) {
            state.SkipWithError("no source");
            break;
        }
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        ours.push_back(ms);
        state.SetIterationTime(ms / 1000.0);
        if (!peer.isEmpty()) {
            shrinkOnLoad.push_back(RunPeer(peer, {photo.path, QStringLiteral("-s"), size, QStringLiteral("-o"), out}));
            fullDecode.push_back(RunPeer(
                peer, {photo.path, QStringLiteral("--linear"), QStringLiteral("-s"), size, QStringLiteral("-o"), out}));
        }
    }
    if (!shrinkOnLoad.empty()) {
        state.counters["peer_ms"] = bench::Median(shrinkOnLoad);
        state.counters["peer_full_decode_ms"] = bench::Median(fullDecode);
        state.counters["ours_per_peer"] = bench::Median(ours) / bench::Median(shrinkOnLoad);
        state.counters["ours_per_peer_full_decode"] = bench::Median(ours) / bench::Median(fullDecode);
    } else if (peer.isEmpty()) {
        state.SetLabel("peer not built: vipsthumbnail is not installed (scripts/setup-deps.sh --peers)");
    }
}

void BM_StripThumbnailOnce(benchmark::State& state)
{
    const QByteArray named = qgetenv("DIDORA_STRIP_PHOTO");
    const QString path = named.isEmpty() ? ThePhoto().path : QString::fromLocal8Bit(named);
    for (auto _ : state) {
        if (!MakeSource(path))
            state.SkipWithError("no source");
    }
}
} // namespace
} // namespace didora

DIDORA_UI_BENCH(strip_thumbnail, "strip-thumbnail",
                "a strip thumbnail's source from a 24-megapixel JPEG, beside vipsthumbnail")
{
    benchmark::RegisterBenchmark("StripThumbnail/Source24MP", didora::BM_StripThumbnailSource)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(7);
    benchmark::RegisterBenchmark("StripThumbnail/Once", didora::BM_StripThumbnailOnce)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
}
