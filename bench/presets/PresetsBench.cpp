// The preset trees on a generated tree of 1,100 presets (33 effects, 10
// categories, a Recently Used history): the header scan of the cache writer
// and the refill of a tree from its cache.
//
//   bench_presets                       the benchmarks
//   bench_presets --scan <folder> <out> one header scan of <folder> into the
//                                       cache file <out>, for timing the whole
//                                       program beside another reader
//   bench_presets --make <folder>       writes the generated tree and exits

#include "bench/BenchMemory.h"
#include "effects/framework/PresetNames.h"
#include "ui/presets/PresetCache.h"
#include "ui/presets/SettingsTreeWidget.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

using namespace didora;

constexpr int kEffects = 33;
constexpr int kPresetsPerEffect = 33;
constexpr int kHistoryEntries = 11;

const char* const kCategories[] = {"Buttons", "Frames", "Glowing",  "Metals", "Natural",
                                   "Soft",    "Stone",  "Textured", "Warm",   "Winter"};

// A preset document shaped like the shipped ones: a language entry and two
// dozen parameters of the usual kinds.
QByteArray PresetDocument(int effect, const QString& category, const QString& name)
{
    QByteArray text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<setting set=\"Didora 7\" filter=\"Didora\" kwxml_version=\"1\">\n"
                      "    <languages>\n"
                      "        <lang locale=\"en_us\" name=\"" +
                      name.toUtf8() + "\" category=\"" + category.toUtf8() +
                      "\" desc=\"A generated preset with a description of the usual length, a sentence or two "
                      "about what it looks like.\"/>\n"
                      "    </languages>\n"
                      "    <parameters>\n";
    for (int p = 0; p < 24; ++p) {
        const int code = 1111843443 + p * 97;
        text += "        <!--Parameter " + QByteArray::number(p) + "-->\n";
        text += "        <param keyid=\"" + QByteArray::number(code) + "\">";
        switch (p % 4) {
        case 0:
            text += QByteArray::number(p * 3);
            break;
        case 1:
            text += "true";
            break;
        case 2:
            text += "60.000000 50.000000 50.000000 40.000000 RGB: 255 240 220 ";
            break;
        default:
            text += "CustomCurve: 3 0 1 0 0.5 0.66 0 1 0 0 1650676784 1650611504";
            break;
        }
        text += "</param>\n";
    }
    text += "        <!--Filter Mode-->\n        <param keyid=\"1181306191\">" +
            QByteArray::number(1819108937 + effect) + "</param>\n";
    text += "    </parameters>\n</setting>\n";
    return text;
}

bool WriteText(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

/// Writes the generated tree below `root` (<root>/Didora/...); false on failure.
bool MakePresetTree(const QString& root)
{
    for (int e = 0; e < kEffects; ++e) {
        const QString folder = root + QStringLiteral("/Didora/Effect%1").arg(e, 2, 10, QLatin1Char('0'));
        if (!QDir().mkpath(folder + QStringLiteral("/Recently Used")))
            return false;
        for (int p = 0; p < kPresetsPerEffect; ++p) {
            const QString category = p < 3 ? QString() : QString::fromLatin1(kCategories[p % 10]);
            const QString name = QStringLiteral("Preset %1 of effect %2").arg(p).arg(e);
            if (!WriteText(folder + QLatin1Char('/') + PresetFileName(category, name),
                           PresetDocument(e, category, name)))
                return false;
        }
    }
    // Eleven history entries of one effect bring the tree to 1,100.
    const QString history = root + QStringLiteral("/Didora/Effect00/Recently Used");
    for (int h = 0; h < kHistoryEntries; ++h) {
        const QString stamp = QStringLiteral("2024_05_%1_10_00_00").arg(h + 10);
        if (!WriteText(history + QLatin1Char('/') + stamp + QStringLiteral(".f1s"),
                       PresetDocument(0, QStringLiteral("Recently Used"), stamp)))
            return false;
    }
    return true;
}

/// The generated tree in a temporary folder, made once for the process.
const QString& SharedRoot()
{
    static QTemporaryDir dir;
    static const bool made = dir.isValid() && MakePresetTree(dir.path());
    static const QString root = made ? dir.path() : QString();
    return root;
}

void BM_HeaderScan(benchmark::State& state)
{
    const QString root = SharedRoot();
    if (root.isEmpty()) {
        state.SkipWithError("could not write the preset tree");
        return;
    }
    const QString cache = root + QStringLiteral("/scan-cache.xml");
    bench::ResetPeakMemory();
    for (auto _ : state) {
        const CacheWriteResult result = WriteCacheFile(cache, root + QStringLiteral("/Didora"), "Didora");
        if (result != CacheWriteResult::Written)
            state.SkipWithError("the cache was not written");
    }
    const int presets = static_cast<int>(ReadCacheFile(cache, root + QStringLiteral("/Didora")).size());
    state.counters["presets"] = presets;
    state.counters["presets/s"] =
        benchmark::Counter(double(presets) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["peak_MB"] = bench::PeakResidentMegabytes();
}
BENCHMARK(BM_HeaderScan)->Unit(benchmark::kMillisecond);

void BM_TreeRefill(benchmark::State& state)
{
    const QString root = SharedRoot();
    if (root.isEmpty()) {
        state.SkipWithError("could not write the preset tree");
        return;
    }
    // The factory tree of this root: its cache is written once, then each
    // refill reads it and rebuilds every item.
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path()));
    const QString common = root + QStringLiteral("/common");
    QDir().mkpath(common + QStringLiteral("/Dodedida"));
    QFile::link(root, common + QStringLiteral("/Dodedida/Didora 7"));
    qputenv("XDG_DATA_DIRS", QFile::encodeName(common));
    auto tree = std::make_unique<SettingsTreeWidget>(0);
    tree->SetSettingsFolder(QStringLiteral("Didora"));
    bench::ResetPeakMemory();
    for (auto _ : state)
        QMetaObject::invokeMethod(tree.get(), "ReadFromCache", Qt::DirectConnection);
    int presets = 0;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        presets += std::max(1, tree->topLevelItem(i)->childCount());
    state.counters["presets"] = presets;
    state.counters["peak_MB"] = bench::PeakResidentMegabytes();
}
BENCHMARK(BM_TreeRefill)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--make") == 0)
        return MakePresetTree(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
    if (argc == 4 && std::strcmp(argv[1], "--scan") == 0) {
        const CacheWriteResult result =
            WriteCacheFile(QString::fromLocal8Bit(argv[3]), QString::fromLocal8Bit(argv[2]), QStringLiteral("Didora"));
        return result == CacheWriteResult::Written ? 0 : 1;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
