/*
 * Builds a throwaway reflection-map library for each test and fills it with generated images and
 * settings files. SetUp points the data folders of the process into the temporary root before the
 * library is asked for its folders, then checks that it resolves to them. The helpers write
 * straight to disk and leave the caches alone, so a test has to load or rebuild to see what they
 * added. TearDown empties the shared caches and puts the saved variables back.
 */
#include "ui/presets/maps/tests/MapFolders.h"

#include "effects/framework/PresetFile.h"
#include "effects/framework/parameters/ParameterMap.h"
#include "effects/framework/parameters/ParameterRegistry.h"
#include "effects/framework/parameters/SettingsKeys.h"
#include "image/core/FourCC.h"
#include "surfaces/ReflectionMapJpeg.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QUuid>

#include <vector>

namespace didora::testing {

QByteArray SmallJpeg(int width, int height, int shade)
{
    // The casts come before the multiplication, so the size is not computed in int.
    std::vector<uint8_t> rgb(size_t(width) * size_t(height) * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3];
            p[0] = uint8_t(shade);
            // Green runs from 0 to 255 across the width: at width 16, x = 1 gives 17 and x = 15
            // gives 255. The max() keeps a one-pixel side from dividing by zero.
            p[1] = uint8_t((x * 255) / std::max(1, width - 1));
            p[2] = uint8_t((y * 255) / std::max(1, height - 1));
        }
    }
    const std::vector<uint8_t> jpeg = ReflectionMapJpeg::EncodeRgb(rgb.data(), width, height, 90);
    return QByteArray(reinterpret_cast<const char*>(jpeg.data()), int(jpeg.size()));
}

void RegisterLibraryParameters()
{
    DeclareCommonParameters();
    // 'RfMp' is left to the library, which needs it before any effect runs.
    // Map parameters as the reflecting effects declare them.
    RegisterParameter(kDiamondPlateMap, kTypeString, QStringLiteral("1*^*1*^*100*^*0*^*Nature - Outdoor.jpg"),
                      QStringLiteral("Reflection Map"), FourCC("lmmE"), true);
    RegisterParameter(kChromeMap, kTypeString, QStringLiteral("1*^*1*^*50*^*50*^*Indoor - Office Space.jpg"),
                      QStringLiteral("Reflection Map"), FourCC("lmcH"), true);
}

void MapFolders::SetUp()
{
    ASSERT_TRUE(root.isValid());
    RegisterLibraryParameters();
    // Saved before being overwritten, for TearDown to put back.
    savedDataDirs = qgetenv("XDG_DATA_DIRS");
    savedDataHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_DIRS", QFile::encodeName(root.path() + QStringLiteral("/share")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(root.path() + QStringLiteral("/home")));
    // Settings outlast a test, so export and import folders stored by an earlier one are dropped.
    QSettings().remove(QStringLiteral("User Folder"));
    QSettings().remove(ReflectionMapKeys::Group);
    ASSERT_TRUE(QDir().mkpath(FactoryFolder()));
    ASSERT_TRUE(QDir().mkpath(UserFolder()));
    WriteFile(Bystander() + QStringLiteral("victim.jpg"), SmallJpeg(8, 8, 10));
    WriteFile(Bystander() + QStringLiteral("keep.txt"), "keep");
    // The caches belong to the process, and a tree reads the disk unforced only when its cache is
    // empty. Leftover records would hide this test's files.
    MapCacheOf(kFactoryMaps).clear();
    MapCacheOf(kUserMaps).clear();
    // If the library resolved to other folders, the tests would work on real data, so the test
    // stops here.
    ASSERT_EQ(FactoryReflectionMapsFolder(), FactoryFolder());
    ASSERT_EQ(UserReflectionMapsFolder(), UserFolder());
}

void MapFolders::TearDown()
{
    MapCacheOf(kFactoryMaps).clear();
    MapCacheOf(kUserMaps).clear();
    // A default-constructed source replaces whatever a test installed.
    SetMapUuidSource(MapUuidSource());
    qputenv("XDG_DATA_DIRS", savedDataDirs);
    qputenv("XDG_DATA_HOME", savedDataHome);
}

QString MapFolders::FactoryFolder() const
{
    return root.path() + QStringLiteral("/share/Dodedida/Didora 7/ReflectionMaps/");
}

QString MapFolders::UserFolder() const
{
    return root.path() + QStringLiteral("/home/Dodedida/Didora 7/ReflectionMaps/");
}

// Lies beside the user maps folder, so "../bystander/victim.jpg" from there reaches a file that
// has to survive.
QString MapFolders::Bystander() const
{
    return root.path() + QStringLiteral("/home/Dodedida/Didora 7/bystander/");
}

QString MapFolders::NewFolder(const QString& name) const
{
    const QString folder = root.path() + QLatin1Char('/') + name + QLatin1Char('/');
    QDir().mkpath(folder);
    return folder;
}

QString MapFolders::WriteFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A short write counts as a failure too. ADD_FAILURE is used because the fatal ASSERT macros
    // need a function returning void; the path is returned either way.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        ADD_FAILURE() << "cannot write " << path.toStdString();
    return path;
}

// An unreadable file gives the same empty result as an empty one.
QByteArray MapFolders::ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList MapFolders::Files(const QString& folder)
{
    // Subfolders, hidden and system entries are listed as well, so unexpected leftovers show up.
    // The plain sort is case-sensitive: "B.jpg" comes before "a.jpg".
    QStringList files =
        QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden);
    files.sort();
    return files;
}

ReflectionMapInfo MapFolders::AddMap(int kind, const QString& fileName, const QString& category, const QString& name,
                                     const QString& description)
{
    ReflectionMapInfo record;
    record.category = category;
    record.name = name;
    record.description = description;
    record.mapFile = fileName;
    // A fresh UUID for each call keeps two maps from sharing a settings file, even with equal
    // names.
    record.settingsPath = FolderOf(kind) + QUuid::createUuid().toString() + QStringLiteral(".f1s");
    record.valid = true;
    WriteFile(FolderOf(kind) + fileName, SmallJpeg());
    EXPECT_TRUE(WriteMapSettings(record));
    return record;
}

QString MapFolders::AddCompanion(int kind, const QString& companion, const QString& mapFile, const QString& name)
{
    // No image is written, so mapFile may name a missing file or a path outside the folder.
    ParameterMap map = NewParameterMap();
    QVariantMap names;
    names.insert(QStringLiteral("en-us"), name);
    map.insert(FourCC("SEls"), names);
    map.insert(FourCC("RfMp"), mapFile);
    const QString path = FolderOf(kind) + companion;
    EXPECT_TRUE(WritePresetFile(path, map, QString(ReflectionMapKeys::FilterName)));
    return path;
}

QMap<QString, QByteArray> MapFolders::OutsideSnapshot() const
{
    QMap<QString, QByteArray> files;
    QDirIterator it(root.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Both prefixes end in "/", so a sibling such as "ReflectionMaps2/" is still recorded.
        // Comparing a snapshot from before an operation with one from after shows added, removed
        // and changed files.
        if (path.startsWith(FactoryFolder()) || path.startsWith(UserFolder()))
            continue;
        files.insert(path, ReadFile(path));
    }
    return files;
}

} // namespace didora::testing
