// didora_reference_images: the one writer of the effects' reference images.
//
//   didora_reference_images
//       renders every reference below the source tree again from what it
//       says of itself (effect, preset, sample size) and overwrites it;
//   didora_reference_images --add <effect folder> <internal name> [--layer-transparency] <preset>...
//       adds the 8-bit and the 16-bit reference of each named factory preset
//       (file name without ".f1s") of the effect to <effect folder>/tests/data;
//       with --layer-transparency the picture's alpha is the shape.
//
// Run it only when a change of an effect's output is intended, and look at
// the pictures before committing them (scripts/update-reference-images.sh).

#include "effects/catalog/DidoraEffects.h"
#include "effects/framework/DidoraFilter.h"
#include "effects/framework/Filter.h"
#include "effects/framework/PresetFile.h"
#include "effects/testing/ReferenceImages.h"
#include "effects/testing/RenderTestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QString>

#include <cstdio>

namespace {

using namespace didora;

boost::shared_ptr<Filter> EffectNamed(const QString& internalName)
{
    for (const EffectCatalogEntry& entry : InstalledEffectCatalog()) {
        boost::shared_ptr<Filter> effect = entry.make();
        if (effect->InternalName() == internalName)
            return effect;
    }
    return {};
}

bool Write(const QString& path, const ReferenceImageInfo& info)
{
    const boost::shared_ptr<Filter> effect = EffectNamed(info.effect);
    if (!effect) {
        std::fprintf(stderr, "%s: no effect named \"%s\"\n", qPrintable(path), qPrintable(info.effect));
        return false;
    }
    const QString preset = QStringLiteral(DIDORA_PRESET_SOURCE_DIR) + QStringLiteral("/Didora/") + info.effect +
                           QLatin1Char('/') + info.preset + QStringLiteral(".f1s");
    ParameterMap map = NewParameterMap();
    if (!ReadPresetFile(preset, map)) {
        std::fprintf(stderr, "%s: cannot read the preset %s\n", qPrintable(path), qPrintable(preset));
        return false;
    }
    const RenderTestResult r = RenderReference(effect, map, info);
    if (r.result.Code() != 0) {
        std::fprintf(stderr, "%s: the render ended with %d\n", qPrintable(path), r.result.Code());
        return false;
    }
    QString error;
    if (!WriteReferenceImage(path, *r.output, info, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return false;
    }
    std::printf("wrote %s\n", qPrintable(QDir(QStringLiteral(DIDORA_SOURCE_DIR)).relativeFilePath(path)));
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    EnsureRenderTestApplication();
    InstallCopyingColorConversion();
    InstallDidoraEffects();
    MakeDidoraFilter(0)->DeclareParameters(); // every parameter typed as the preset reader needs

    bool ok = true;
    if (argc > 1 && QString::fromLocal8Bit(argv[1]) == QStringLiteral("--add")) {
        if (argc < 5) {
            std::fprintf(stderr, "usage: %s --add <effect folder> <internal name> [--layer-transparency] <preset>...\n",
                         argv[0]);
            return 2;
        }
        const QDir data(QDir(QString::fromLocal8Bit(argv[2])).absoluteFilePath(QStringLiteral("tests/data")));
        if (!data.exists() && !QDir().mkpath(data.path())) {
            std::fprintf(stderr, "cannot make %s\n", qPrintable(data.path()));
            return 1;
        }
        bool layer = false;
        for (int i = 4; i < argc; ++i) {
            if (QString::fromLocal8Bit(argv[i]) == QStringLiteral("--layer-transparency")) {
                layer = true;
                continue;
            }
            for (int32_t bytes = 1; bytes <= 2; ++bytes) {
                ReferenceImageInfo info;
                info.effect = QString::fromLocal8Bit(argv[3]);
                info.preset = QString::fromLocal8Bit(argv[i]);
                info.bytesPerSample = bytes;
                info.layerTransparency = layer;
                ok = Write(data.filePath(ReferenceFileName(info)), info) && ok;
            }
        }
        return ok ? 0 : 1;
    }
    if (argc > 1) {
        std::fprintf(stderr, "usage: %s [--add <effect folder> <internal name> <preset>...]\n", argv[0]);
        return 2;
    }
    for (const QString& path : ReferenceImageFiles(QStringLiteral(DIDORA_SOURCE_DIR))) {
        ReferenceImageInfo info;
        QString error;
        if (!ReadReferenceImage(path, info, &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            ok = false;
            continue;
        }
        ok = Write(path, info) && ok;
    }
    return ok ? 0 : 1;
}
