#pragma once
// Test fixture of the reflection-map library: a private factory data folder
// (XDG_DATA_DIRS) and user folder (XDG_DATA_HOME) in a temporary folder,
// both "ReflectionMaps" folders, empty map caches, small generated JPEGs,
// and a bystander folder beside the libraries whose files no operation may
// touch. The environment and the caches are restored afterwards.

#include "ui/presets/maps/ReflectionMapLibrary.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "ui/controls/testing/QtPrinters.h"

#include <gtest/gtest.h>

namespace didora::testing {

/// The map parameters of Diamond Plate (source buttons, strength, blur) and
/// Chrome (blur only), registered by the fixture with the effects' defaults.
constexpr int kDiamondPlateMap = 0x4D45726D; // 'MErm'
constexpr int kChromeMap = 0x4348726D;       // 'CHrm'

/// Registers the common parameters and the two map parameters.
void RegisterLibraryParameters();

/// A baseline colour JPEG of the given size.
QByteArray SmallJpeg(int width = 16, int height = 12, int shade = 90);

class MapFolders : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    /// The factory and user maps folders, with a closing "/".
    QString FactoryFolder() const;
    QString UserFolder() const;
    QString FolderOf(int kind) const { return kind == kFactoryMaps ? FactoryFolder() : UserFolder(); }
    /// A folder outside both libraries, holding "victim.jpg" and "keep.txt".
    QString Bystander() const;
    /// A fresh empty folder outside the libraries.
    QString NewFolder(const QString& name) const;

    /// Writes `bytes` to `path` (folders created); the path.
    static QString WriteFile(const QString& path, const QByteArray& bytes);
    static QByteArray ReadFile(const QString& path);
    /// The file names of a folder, sorted.
    static QStringList Files(const QString& folder);

    /// An image and its companion "{uuid}.f1s" written as the library writes
    /// them; the record.
    ReflectionMapInfo AddMap(int kind, const QString& fileName, const QString& category, const QString& name,
                             const QString& description = QString());
    /// A companion whose 'RfMp' holds `mapFile` verbatim, named `companion`.
    QString AddCompanion(int kind, const QString& companion, const QString& mapFile, const QString& name);

    /// Every file under the temporary folder outside both libraries, with
    /// its content: what no library operation may change.
    QMap<QString, QByteArray> OutsideSnapshot() const;

    QTemporaryDir root;

private:
    QByteArray savedDataDirs;
    QByteArray savedDataHome;
};

} // namespace didora::testing
