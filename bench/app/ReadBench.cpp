// Reading a large photo: a 6000 x 4000 JPEG and the same picture as a 16-bit
// TIFF (uncompressed and LZW), in megapixels per second, with the peak
// resident memory; and reading then saving it (the program's own load and
// save, metadata included, into a file of the same kind). The files are
// written into a temporary folder on first use, or into the folder
// DIDORA_BENCH_FILES names (kept there and reused by later runs). When the
// `vips` command is installed the same files are also run through `vips copy`
// (to its raw format, or to a file of the same kind beside the load and save
// rows; one process per iteration) so the two can be compared in one run;
// that time includes starting the process.

#include "app/ImageIO.h"
#include "app/tests/fixtures/ImageFixtures.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QVariant>

#include <benchmark/benchmark.h>
#include <tiffio.h>

#include <sys/resource.h>

#include <cstdint>
#include <memory>

namespace {

using namespace didora;

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

double PeakResidentMegabytes(int who)
{
    rusage usage {};
    getrusage(who, &usage);
    return usage.ru_maxrss / 1024.0; // kilobytes on Linux
}

/// The benchmark's files, made once per run.
struct Files {
    QTemporaryDir temporary;
    QDir dir;
    QString jpeg;
    QString tiff16;
    QString tiff16Lzw;
    /// The JPEG as the program saves it (restart markers at every MCU row).
    QString ownJpeg;
    bool ok = false;

    Files()
    {
        const QByteArray kept = qgetenv("DIDORA_BENCH_FILES");
        if (!kept.isEmpty()) {
            dir = QDir(QString::fromLocal8Bit(kept));
            if (!dir.mkpath(QStringLiteral(".")))
                return;
        } else {
            if (!temporary.isValid())
                return;
            dir = QDir(temporary.path());
        }
        jpeg = dir.filePath(QStringLiteral("photo.jpg"));
        tiff16 = dir.filePath(QStringLiteral("photo16.tif"));
        tiff16Lzw = dir.filePath(QStringLiteral("photo16lzw.tif"));
        ownJpeg = dir.filePath(QStringLiteral("photo-saved.jpg"));
        // A photo-like picture: smooth gradients with some texture.
        auto pixels = [](int maxValue) {
            return [maxValue](int x, int y, uint16_t* s) {
                fixtures::GradientPattern(x, y, s, maxValue, kWidth, kHeight);
                const int texture = ((x * 131 + y * 71) % 37) * maxValue / 255;
                for (int c = 0; c < 3; ++c)
                    s[c] = static_cast<uint16_t>(std::min(maxValue, s[c] + texture));
            };
        };
        fixtures::JpegOptions j;
        j.width = kWidth;
        j.height = kHeight;
        j.quality = 90;
        fixtures::TiffOptions t;
        t.width = kWidth;
        t.height = kHeight;
        t.bitsPerSample = 16;
        t.rowsPerStrip = 16;
        if (QFile::exists(jpeg) && QFile::exists(tiff16) && QFile::exists(tiff16Lzw) && QFile::exists(ownJpeg)) {
            ok = true;
            return;
        }
        ok = fixtures::WriteJpeg(jpeg, j, pixels(255)) && fixtures::WriteTiff(tiff16, t, pixels(65535));
        t.compression = COMPRESSION_LZW;
        ok = ok && fixtures::WriteTiff(tiff16Lzw, t, pixels(65535));
        if (ok) {
            ImageIO io;
            io.Load(jpeg);
            io.Save(jpeg, ownJpeg, QMap<int, QVariant>(), io.image, 0.9f);
        }
    }
};

Files& TheFiles()
{
    static Files files;
    return files;
}

void ReadWithImageIO(benchmark::State& state, const QString& path)
{
    if (!TheFiles().ok) {
        state.SkipWithError("could not write the benchmark's files");
        return;
    }
    for (auto _ : state) {
        ImageIO io;
        io.Load(path);
        benchmark::DoNotOptimize(io.image->data);
    }
    const double pixels = double(kWidth) * kHeight;
    state.counters["MP/s"] =
        benchmark::Counter(pixels / 1e6 * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["peak_MiB"] = PeakResidentMegabytes(RUSAGE_SELF);
}

/// Loads `path` and saves it into a file of the same kind beside it, as the
/// program does after a render (metadata, temporary file and rename).
void LoadAndSave(benchmark::State& state, const QString& path)
{
    if (!TheFiles().ok) {
        state.SkipWithError("could not write the benchmark's files");
        return;
    }
    const QString out = TheFiles().dir.filePath(QStringLiteral("saved.") + QFileInfo(path).suffix());
    for (auto _ : state) {
        ImageIO io;
        io.Load(path);
        io.Save(path, out, QMap<int, QVariant>(), io.image, 0.8f);
    }
    QFile::remove(out);
    const double pixels = double(kWidth) * kHeight;
    state.counters["MP/s"] = benchmark::Counter(pixels / 1e6 * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["peak_MiB"] = PeakResidentMegabytes(RUSAGE_SELF);
}

void VipsCopy(benchmark::State& state, const QString& path, const QString& suffix = QStringLiteral("v"))
{
    const QString vips = QStandardPaths::findExecutable(QStringLiteral("vips"));
    if (vips.isEmpty()) {
        state.SkipWithError("vips is not installed");
        return;
    }
    if (!TheFiles().ok) {
        state.SkipWithError("could not write the benchmark's files");
        return;
    }
    const QString out = TheFiles().dir.filePath(QStringLiteral("copy.") + suffix);
    for (auto _ : state) {
        QProcess process;
        process.start(vips, QStringList() << QStringLiteral("copy") << path << out);
        if (!process.waitForFinished(120000) || process.exitCode() != 0) {
            state.SkipWithError("vips copy failed");
            return;
        }
    }
    QFile::remove(out);
    const double pixels = double(kWidth) * kHeight;
    state.counters["MP/s"] =
        benchmark::Counter(pixels / 1e6 * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["peak_MiB"] = PeakResidentMegabytes(RUSAGE_CHILDREN);
}

void BM_ReadJpeg(benchmark::State& state)
{
    ReadWithImageIO(state, TheFiles().jpeg);
}
void BM_ReadOwnJpeg(benchmark::State& state)
{
    ReadWithImageIO(state, TheFiles().ownJpeg);
}
void BM_ReadTiff16(benchmark::State& state)
{
    ReadWithImageIO(state, TheFiles().tiff16);
}
void BM_ReadTiff16Lzw(benchmark::State& state)
{
    ReadWithImageIO(state, TheFiles().tiff16Lzw);
}
void BM_VipsCopyJpeg(benchmark::State& state)
{
    VipsCopy(state, TheFiles().jpeg);
}
void BM_VipsCopyTiff16(benchmark::State& state)
{
    VipsCopy(state, TheFiles().tiff16);
}
void BM_VipsCopyTiff16Lzw(benchmark::State& state)
{
    VipsCopy(state, TheFiles().tiff16Lzw);
}

void BM_LoadSaveJpeg(benchmark::State& state)
{
    LoadAndSave(state, TheFiles().jpeg);
}
void BM_VipsCopyJpegToJpeg(benchmark::State& state)
{
    VipsCopy(state, TheFiles().jpeg, QStringLiteral("jpg"));
}
void BM_LoadSaveOwnJpeg(benchmark::State& state)
{
    LoadAndSave(state, TheFiles().ownJpeg);
}
void BM_VipsCopyOwnJpegToJpeg(benchmark::State& state)
{
    VipsCopy(state, TheFiles().ownJpeg, QStringLiteral("jpg"));
}
void BM_LoadSaveTiff16(benchmark::State& state)
{
    LoadAndSave(state, TheFiles().tiff16);
}
void BM_VipsCopyTiff16ToTiff(benchmark::State& state)
{
    VipsCopy(state, TheFiles().tiff16, QStringLiteral("tif"));
}

BENCHMARK(BM_ReadJpeg)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadOwnJpeg)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VipsCopyJpeg)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadTiff16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VipsCopyTiff16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadTiff16Lzw)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VipsCopyTiff16Lzw)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadSaveJpeg)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VipsCopyJpegToJpeg)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadSaveOwnJpeg)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VipsCopyOwnJpegToJpeg)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadSaveTiff16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VipsCopyTiff16ToTiff)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
