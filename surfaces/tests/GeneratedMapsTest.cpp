// The factory reflection maps the build draws: every map an effect default
// names exists, decodes and prepares, and every image is listed by a
// companion settings file. The tests read the build tree's factory folder
// (XDG_DATA_DIRS=<build>/share, set for every test).

#include "surfaces/PreparedReflectionMap.h"
#include "surfaces/ReflectionMapFiles.h"

#include "effects/framework/PresetFile.h"
#include "effects/framework/parameters/ParameterRegistry.h"
#include "image/core/FourCC.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace didora {
namespace {

/// The map names the effects' defaults use (Chrome, Diamond Plate, Ripples, Glass).
const char* const kDefaultMaps[] = {"Indoor - Office Space.jpg", "Nature - Outdoor.jpg", "Nature - Beach.jpg",
                                    "Abstract - Penny.jpg"};

QString FactoryMaps()
{
    return ReflectionMapFolderPath(true);
}

TEST(GeneratedReflectionMaps, DefaultMapsExistDecodeAndPrepare)
{
    ASSERT_FALSE(FactoryMaps().isEmpty()) << "no factory folder below XDG_DATA_DIRS";
    for (const char* name : kDefaultMaps) {
        ReflectionMapSpec spec;
        spec.source = 1;
        spec.factory = true;
        spec.SetName(QString::fromUtf8(name));
        const QString path = ResolveReflectionMapFile(spec);
        ASSERT_FALSE(path.isEmpty()) << name;

        KWResult result;
        const ReflectionMapImagePtr image = DecodeReflectionMapImage(path, result);
        ASSERT_EQ(result.Code(), KWResult::Done) << name;
        EXPECT_EQ(image->format.colorModel, ColorModelRGB) << name;
        EXPECT_EQ(image->format.colorChannels, 3) << name;
        EXPECT_FALSE(image->format.hasAlpha) << name;
        EXPECT_EQ(image->Bounds(), Rect(0, 0, 640, 480)) << name;
    }

    // A default map prepares to the size and level count of a 640 x 480 map.
    ReflectionMapSpec beach;
    beach.source = 1;
    beach.factory = true;
    beach.strength = 25.0;
    beach.SetName(QStringLiteral("Nature - Beach.jpg"));
    PreparedReflectionMap map;
    DummyAbortTester never;
    PrepareReflectionMap(map, beach, PixelFormat(ColorModelRGB, 3, true), true, never, nullptr);
    EXPECT_EQ(map.levelCount, 8);
    EXPECT_EQ(map.levels.at(0)->Bounds(), Rect(-160, -320, 800, 800));
}

TEST(GeneratedReflectionMaps, EveryImageHasACompanion)
{
    DeclareCommonParameters();
    const int32_t mapFileCode = FourCC("RfMp");
    RegisterParameter(mapFileCode, kTypeString, QString(), QStringLiteral("Reflection Map File"), 0, true);

    ASSERT_FALSE(FactoryMaps().isEmpty()) << "no factory folder below XDG_DATA_DIRS";
    const QDir folder(FactoryMaps());
    ASSERT_TRUE(folder.exists());
    const QStringList images = folder.entryList({QStringLiteral("*.jpg")}, QDir::Files);
    const QStringList companions = folder.entryList({QStringLiteral("*.f1s")}, QDir::Files);
    EXPECT_GE(images.size(), 4);
    EXPECT_EQ(images.size(), companions.size());

    QSet<QString> listed;
    for (const QString& companion : companions) {
        // Named by a braced lower-case identifier.
        EXPECT_EQ(companion.size(), 38 + 4) << companion.toStdString();
        EXPECT_EQ(companion, companion.toLower());
        const QString path = folder.filePath(companion);
        QString name, category, description;
        ASSERT_TRUE(ReadPresetHeader(path, QStringLiteral("Reflection Maps"), name, category, description))
            << companion.toStdString();
        ParameterMap values;
        ASSERT_TRUE(ReadPresetFile(path, values)) << companion.toStdString();
        const QString mapFile = ParameterValueAsString(values, mapFileCode);
        EXPECT_EQ(mapFile, category + QStringLiteral(" - ") + name + QStringLiteral(".jpg"));
        EXPECT_FALSE(description.isEmpty());
        listed.insert(mapFile);
    }
    for (const QString& image : images)
        EXPECT_TRUE(listed.contains(image)) << image.toStdString();
    for (const char* name : kDefaultMaps)
        EXPECT_TRUE(listed.contains(QString::fromUtf8(name))) << name;
}

} // namespace
} // namespace didora
