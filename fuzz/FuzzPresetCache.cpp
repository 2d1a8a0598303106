// The preset-tree cache reader: any cache file reads as the entries it holds
// up to its first error, within the bounds of what a preset carries, and only
// entries whose file lies inside the tree's folder. The folder holds two
// presets the cache may name ("a.f1s" and "sub/b.f1s"); "@TREE@" in an input
// stands for the folder's path.

#include "effects/framework/PresetFile.h"
#include "ui/presets/PresetCache.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdlib>

namespace {

struct Folders {
    QTemporaryDir root;
    QString tree = root.path() + QStringLiteral("/tree");
    QString cache = root.path() + QStringLiteral("/cache.xml");

    Folders()
    {
        QDir().mkpath(tree + QStringLiteral("/sub"));
        for (const char* name : {"/a.f1s", "/sub/b.f1s"}) {
            QFile preset(tree + QLatin1String(name));
            if (preset.open(QIODevice::WriteOnly))
                preset.write("<setting/>");
        }
    }
};

Folders& Scratch()
{
    static Folders folders;
    return folders;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace didora;
    Folders& f = Scratch();
    {
        QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
        bytes.replace("@TREE@", QFile::encodeName(f.tree));
        QFile cache(f.cache);
        if (!cache.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        cache.write(bytes);
    }
    const QString root = QFileInfo(f.tree).canonicalFilePath() + QLatin1Char('/');
    for (const PresetCacheEntry& entry : ReadCacheFile(f.cache, f.tree)) {
        if (entry.name.size() > kMaxPresetNameLength || entry.category.size() > kMaxPresetNameLength ||
            entry.description.size() > kMaxPresetDescriptionLength)
            __builtin_trap(); // an entry beyond the bounds came through
        if (!QFileInfo(entry.path).canonicalFilePath().startsWith(root))
            __builtin_trap(); // an entry outside the tree's folder came through
    }
    return 0;
}
