#pragma once
// The reflection-map library on disk: the factory and user "ReflectionMaps"
// folders, each holding JPEG images and one ".f1s" companion per image that
// names it ('RfMp') and gives its name, category and description per language
// ('SEls', 'SElc', 'SEld'; companions carry the filter name "Reflection
// Maps"). The process keeps one cache of records per kind; the trees show
// them, the operations below change files first and the caches after.
//
// Outside data reaches paths here in two ways: the 'RfMp' text of a companion
// (any file may lie in the folder) and the name a user gives a map (it becomes
// an export file name). A companion's 'RfMp' is taken only as a bare file name
// (no "/" or "\", not "." or "..", no NUL); a file that is removed or read is
// first resolved to its canonical path and must lie inside its maps folder; an
// export name is escaped and its target must lie in the chosen folder.
//
// Folder texts here use "/" and end with "/". Everything runs on the UI
// thread; the caches are plain process-wide containers without locks.

#include <QMap>
#include <QString>

#include <functional>

namespace didora {

/// One entry of the library.
struct ReflectionMapInfo {
    QString category; ///< empty: the map has none
    QString name;
    QString description;
    QString mapFile;      ///< the image's bare file name inside its maps folder; the entry's key
    QString settingsPath; ///< absolute path of the companion
    bool valid = false;   ///< true for entries read from disk and accepted details
};

using ReflectionMapRecords = QMap<QString, ReflectionMapInfo>;

enum ReflectionMapKind {
    kFactoryMaps = 0,
    kUserMaps = 1, ///< every value but 0 counts as user
};

/// The process-wide cache of a kind, keyed by `mapFile` (code-unit order).
ReflectionMapRecords& MapCacheOf(int kind);

/// "/ReflectionMaps/".
QString ReflectionMapsSubfolder();
/// The factory maps folder with a closing "/"; empty when the factory data
/// folder does not exist.
QString FactoryReflectionMapsFolder();
/// The user maps folder with a closing "/" (not created here); empty when no
/// user folder is known.
QString UserReflectionMapsFolder();
/// The maps folder of a kind.
QString ReflectionMapsFolderOf(int kind);

/// True for a usable 'RfMp' text: not empty, no "/", "\" or NUL, not "." or "..".
bool IsBareMapFileName(const QString& fileName);

/// The canonical path of `fileName` in the maps folder of `kind` when that
/// file exists and lies inside the folder; empty otherwise (also for a name
/// that is not bare).
QString MapFileInside(int kind, const QString& fileName);

/// Proposes a name and a category from an image file name: the suffix
/// removed, split at "-"; with no "-" the name is the whole rest (untrimmed)
/// and `category` keeps what the caller passed; otherwise the first two parts,
/// trimmed, give the category and the name ("Nature - Beach.jpg": Nature,
/// Beach; "A - B - C.jpg": A, B).
void SplitMapFileName(const QString& fileName, QString& name, QString& category);

/// Gives every image of `folder` that no companion names a new companion "{uuid}.f1s" with the name and category proposed by
/// SplitMapFileName. With `renameImages` the image is first renamed to
/// "{uuid}.<its suffix>"; when that fails it keeps its name. Images whose
/// companion cannot be written stay unlisted until the next sync. Nothing
/// happens when the folder does not exist. File names are case-sensitive
/// here: a companion names an image exactly, or, when no file of exactly its
/// name exists, an image whose name differs only in case (companions made
/// where names ignore case). So "beach.jpg" and "BEACH.JPG" are two maps.
void SyncMapFolder(const QString& folder, bool renameImages);

/// Rereads the library of a kind into its cache: syncs the folder (renaming
/// only user images), then one record per companion that reads and names a
/// bare image file ('RfMp'); companions that do not read or name no usable
/// file are skipped, and one beyond what a preset may carry (PresetFile.h) is
/// named to the user once (SkippedFiles.h). The cache is emptied first; without a folder it stays
/// empty.
void ReadMapLibrary(int kind);

/// Writes the companion of `record` at its `settingsPath` (texts under the
/// current UI language, 'RfMp' = `mapFile`) through the preset writer, which
/// replaces an existing file atomically. False when the write failed or the
/// record's `mapFile` is not bare.
bool WriteMapSettings(const ReflectionMapInfo& record);

/// Why an image cannot become a map; empty when it can. Reads the whole file
/// and decodes it: an empty file, a file that is not a JPEG, a truncated one
/// and one beyond the map size limits are refused.
QString CheckImportImage(const QString& sourcePath);

/// Copies the image at `sourcePath` into the user maps folder as
/// "{uuid}.<suffix>" and writes its companion "{uuid}.f1s" from `record`'s
/// texts. The result is `record` completed with `mapFile` and `settingsPath`,
/// `valid` false when nothing was added: a missing or unusable image
/// (`error` says why), an empty name, no user folder, a failed copy, or a
/// companion that could not be written (the copied image is then removed).
ReflectionMapInfo CopyImageToUserMaps(const QString& sourcePath, ReflectionMapInfo record, QString* error = nullptr);

/// The export file name of a record: "<category> - <name>.<suffix>" (or
/// "<name>.<suffix>"), escaped so that it is one file name.
QString ExportFileName(const ReflectionMapInfo& record);

/// Copies the map's image (from the maps folder of `kind`) into `folder` under
/// ExportFileName; never overwrites. `target` receives the path written or
/// refused. False when the image is not inside its maps folder, the target
/// would not lie directly in `folder`, it exists, or the copy failed.
bool ExportMapFile(const ReflectionMapInfo& record, int kind, const QString& folder, QString& target);

/// Removes a map's companion, then its image (each only when it resolves
/// inside the maps folder of `kind`; a file that is already absent counts as
/// removed). False when either is still there.
bool DeleteMapFiles(const ReflectionMapInfo& record, int kind);

/// Copies a factory map into the user maps: the image under its own name
/// (never overwriting), then its companion under a new "{uuid}.f1s" with the
/// same content. When the companion cannot be written the copied image is
/// removed again. The result is the user record (`valid` false on failure).
ReflectionMapInfo CopyFactoryMapToUser(const ReflectionMapInfo& record);

/// Where new "{uuid}" texts come from (QUuid::createUuid by default); tests
/// install a fixed source. Returns the previous one; empty restores the default.
using MapUuidSource = std::function<QString()>;
MapUuidSource SetMapUuidSource(MapUuidSource source);

} // namespace didora
