// Draws the factory reflection-map library into a folder:
//
//   didora_reflection_map_generator <ReflectionMaps folder>
//
// For every map of the catalogue it writes "<Category> - <Name>.jpg" (a
// 640 x 480 colour JPEG) and a companion "{uuid}.f1s" holding the map's name,
// category and description in English and the image's file name ('RfMp'),
// written with the filter name "Reflection Maps". The companion's name is a
// name-based UUID of the image's file name, so rebuilding gives the same
// files. Other ".jpg" and ".f1s" files in the folder (left from earlier
// catalogues) are removed: the folder belongs to the generator.
//
// Exit status 0 on success, 1 with a message on stderr otherwise.

#include "effects/framework/AtomicFileWriter.h"
#include "effects/framework/PresetFile.h"
#include "effects/framework/parameters/FrameworkCodes.h"
#include "effects/framework/parameters/ParameterMap.h"
#include "effects/framework/parameters/ParameterRegistry.h"
#include "image/core/FourCC.h"
#include "surfaces/ReflectionMapJpeg.h"
#include "tools/reflectionmaps/MapCatalogue.h"

#include <QCoreApplication>
#include <QDir>
#include <QIODevice>
#include <QSet>
#include <QUuid>
#include <QVariantMap>

#include <cstdio>
#include <exception>

namespace {

using namespace didora;

constexpr int32_t kMapWidth = 640;
constexpr int32_t kMapHeight = 480;
constexpr int32_t kQuality = 90;

/// The namespace of the companions' name-based identifiers.
const QUuid& CompanionNamespace()
{
    static const QUuid ns(QStringLiteral("{5b1f8f3e-2c4d-4e7a-9a61-d1d0da7e0f11}"));
    return ns;
}

void Fail(const QString& message)
{
    std::fprintf(stderr, "didora_reflection_map_generator: %s\n", qPrintable(message));
}

bool WriteMap(const QDir& folder, const mapgen::MapEntry& entry, QSet<QString>& written)
{
    mapgen::MapCanvas canvas(kMapWidth, kMapHeight);
    entry.paint(canvas);
    const std::vector<uint8_t> rgb = canvas.ToRgb8();
    const std::vector<uint8_t> jpeg = ReflectionMapJpeg::EncodeRgb(rgb.data(), kMapWidth, kMapHeight, kQuality);

    const QString fileName = entry.FileName();
    const bool imageWritten = WriteFileAtomically(folder.filePath(fileName), [&](QIODevice& device) {
        return device.write(reinterpret_cast<const char*>(jpeg.data()), static_cast<qint64>(jpeg.size())) ==
               static_cast<qint64>(jpeg.size());
    });
    if (!imageWritten) {
        Fail(QStringLiteral("cannot write %1").arg(folder.filePath(fileName)));
        return false;
    }
    written.insert(fileName);

    const QString tag = QStringLiteral("en-us");
    ParameterMap companion;
    companion.insert(kSettingNamesCode, QVariantMap{{tag, entry.name}});
    companion.insert(kSettingCategoriesCode, QVariantMap{{tag, entry.category}});
    companion.insert(kSettingDescriptionsCode, QVariantMap{{tag, entry.description}});
    companion.insert(FourCC("RfMp"), fileName);
    const QString companionName = QUuid::createUuidV5(CompanionNamespace(), fileName).toString() + QStringLiteral(".f1s");
    if (!WritePresetFile(folder.filePath(companionName), companion, QStringLiteral("Reflection Maps"))) {
        Fail(QStringLiteral("cannot write %1").arg(folder.filePath(companionName)));
        return false;
    }
    written.insert(companionName);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 2) {
        Fail(QStringLiteral("usage: didora_reflection_map_generator <output folder>"));
        return 1;
    }

    DeclareCommonParameters();
    RegisterParameter(FourCC("RfMp"), kTypeString, QString(), QStringLiteral("Reflection Map File"), 0, true);

    QDir folder(args.at(1));
    if (!folder.mkpath(QStringLiteral("."))) {
        Fail(QStringLiteral("cannot create %1").arg(args.at(1)));
        return 1;
    }

    QSet<QString> written;
    try {
        for (const mapgen::MapEntry& entry : mapgen::FactoryMaps()) {
            if (!WriteMap(folder, entry, written))
                return 1;
        }
    } catch (const std::exception& e) {
        Fail(QString::fromLocal8Bit(e.what()));
        return 1;
    }

    const QStringList leftovers =
        folder.entryList({QStringLiteral("*.jpg"), QStringLiteral("*.f1s")}, QDir::Files | QDir::NoSymLinks);
    for (const QString& name : leftovers) {
        if (!written.contains(name))
            folder.remove(name);
    }
    return 0;
}
