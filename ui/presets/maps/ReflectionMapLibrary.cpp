/*
 * Pairs every map image on disk with a small settings file and turns those pairs into cached
 * records. ReadMapLibrary drives the reading: SyncMapFolder first creates missing companions, then
 * each usable companion becomes one record. The import, export, delete and copy functions change
 * files only, so their caller has to update or reread the cache. Functions that read or write
 * companions first make sure the 'RfMp' parameter is registered, and library images are resolved
 * through CanonicalInside before they are copied or removed.
 */
#include "ui/presets/maps/ReflectionMapLibrary.h"

#include "effects/framework/PresetFile.h"
#include "effects/framework/PresetNames.h"
#include "effects/framework/SkippedFiles.h"
#include "effects/framework/parameters/FrameworkCodes.h"
#include "effects/framework/parameters/ParameterMap.h"
#include "effects/framework/parameters/ParameterRegistry.h"
#include "effects/framework/parameters/ProductIdentity.h"
#include "effects/framework/parameters/SettingsKeys.h"
#include "image/core/FourCC.h"
#include "surfaces/ReflectionMapFiles.h"
#include "surfaces/ReflectionMapJpeg.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringList>
#include <QUuid>
#include <QVariantMap>

#include <new>

namespace didora {

namespace {

// The parameter in which a companion stores its image's file name; sync, reading and writing must
// all use the same code to find the pairs.
const int32_t kMapFileCode = FourCC("RfMp");

QStringList ImagePatterns()
{
    return {QStringLiteral("*.jpg"), QStringLiteral("*.jpeg"), QStringLiteral("*.jpe")};
}

// The context string is part of the translation lookup, so it has to match the one in the
// translation files.
QString Tr(const char* text)
{
    return QCoreApplication::translate("ReflectionMapLibrary", text);
}

MapUuidSource& UuidSource()
{
    static MapUuidSource source;
    return source;
}

QString NewUuidText()
{
    if (UuidSource())
        return UuidSource()();
    return QUuid::createUuid().toString();
}

/// The text after the last "." of a file name (empty without one).
QString SuffixOf(const QString& fileName)
{
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : fileName.mid(dot + 1);
}

// Adds one text to the language table stored under `code`. The table is read, extended and stored
// back, so entries for other languages already in the map survive.
void StoreLanguageText(ParameterMap& map, int32_t code, const QString& text)
{
    QVariantMap texts = map.value(code).toMap();
    texts.insert(ProductIdentity::UiLanguageTag(), text);
    map.insert(code, texts);
}

// Starts from a fresh parameter map, so the result carries the three texts under the current UI
// language only, plus the image name.
ParameterMap CompanionMap(const QString& name, const QString& category, const QString& description,
                          const QString& mapFile)
{
    ParameterMap map = NewParameterMap();
    StoreLanguageText(map, kSettingNamesCode, name);
    StoreLanguageText(map, kSettingCategoriesCode, category);
    StoreLanguageText(map, kSettingDescriptionsCode, description);
    map.insert(kMapFileCode, mapFile);
    return map;
}

/// The canonical path of an existing file that lies directly or deeper
/// inside the canonical form of `folder`; empty otherwise.
QString CanonicalInside(const QString& folder, const QString& path)
{
    // A NUL would end the path early in the system's file calls, which could then act on a
    // different file from the one checked here.
    if (folder.isEmpty() || path.isEmpty() || path.contains(QChar(0)))
        return QString();
    // Both sides are resolved, so links and ".." are gone before the comparison. Something that
    // does not exist resolves to an empty text and is refused below.
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (canonicalFolder.isEmpty() || canonical.isEmpty() || !QFileInfo(canonical).isFile())
        return QString();
    // The closing "/" keeps sibling folders out: "/data/maps2/a.jpg" starts with "/data/maps" but
    // not with "/data/maps/".
    const QString prefix = canonicalFolder + QLatin1Char('/');
    return canonical.startsWith(prefix) && canonical.size() > prefix.size() ? canonical : QString();
}

/// The preset reader and writer keep only registered parameters. The
/// composite effect registers 'RfMp' with its parameters; the library does
/// the same where it may run first (the same declaration, so whichever comes
/// second changes nothing).
void EnsureMapFileParameter()
{
    if (ParameterType(kMapFileCode) == 0)
        RegisterParameter(kMapFileCode, kTypeString, QString(), QString(), FourCC("lmRf"), true);
}

/// Whether anything (a file, a folder, a dangling link) stands at `path`.
bool Present(const QString& path)
{
    // QFileInfo::exists follows links and reports false for a dangling one, so the link itself is
    // asked for as well.
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

/// Removes the file at `path` when it resolves inside `folder`; true when
/// nothing stands at `path` afterwards. A link that points outside the
/// folder is refused, as is anything that is not a regular file.
bool RemoveInside(const QString& folder, const QString& path)
{
    // A record without a path has nothing to remove, which counts as success, as does a file that
    // is already gone.
    if (path.isEmpty())
        return true;
    if (!Present(path))
        return true;
    // A folder or a dangling link also gives an empty result here, so it is left in place and
    // reported as not removed.
    const QString canonical = CanonicalInside(folder, path);
    if (canonical.isEmpty())
        return false;
    // Remove the name that is listed, not what a link inside the folder
    // points to: both lie inside the folder.
    QFile::remove(path);
    // The outcome is judged by what is left on disk, not by the result of the remove call.
    return !Present(path);
}

bool IsUser(int kind)
{
    return kind != kFactoryMaps;
}

/// True when the data hold an end-of-image marker after the last
/// start-of-scan marker: the entropy-coded data stuff every 0xFF byte, so
/// these byte pairs are markers. A file cut short has no end marker after
/// its last scan (the decoder quietly fills in the missing rows).
bool HasEndAfterLastScan(const QByteArray& data)
{
    // Searching from the last scan matters because an embedded thumbnail can bring its own end
    // marker earlier in the file; that one must not count as the end of the main image.
    const int scan = data.lastIndexOf(QByteArray("\xFF\xDA", 2));
    if (scan < 0)
        return false;
    return data.indexOf(QByteArray("\xFF\xD9", 2), scan + 2) >= 0;
}

} // namespace

MapUuidSource SetMapUuidSource(MapUuidSource source)
{
    std::swap(UuidSource(), source);
    return source;
}

// The reference stays valid for the whole process, but ReadMapLibrary clears the map behind it, so
// references to single records do not survive a reread.
ReflectionMapRecords& MapCacheOf(int kind)
{
    static ReflectionMapRecords factoryCache;
    static ReflectionMapRecords userCache;
    return IsUser(kind) ? userCache : factoryCache;
}

QString ReflectionMapsSubfolder()
{
    return QLatin1Char('/') + QString(ReflectionMapKeys::Group) + QLatin1Char('/');
}

QString FactoryReflectionMapsFolder()
{
    // "No folder" has to stay empty: with "/" added it would become the root folder and pass the
    // isEmpty checks of the callers.
    const QString folder = ReflectionMapFolderPath(true);
    return folder.isEmpty() ? QString() : folder + QLatin1Char('/');
}

QString UserReflectionMapsFolder()
{
    const QString folder = ReflectionMapFolderPath(false);
    return folder.isEmpty() ? QString() : folder + QLatin1Char('/');
}

QString ReflectionMapsFolderOf(int kind)
{
    return IsUser(kind) ? UserReflectionMapsFolder() : FactoryReflectionMapsFolder();
}

bool IsBareMapFileName(const QString& fileName)
{
    if (fileName.isEmpty() || fileName == QLatin1String(".") || fileName == QLatin1String(".."))
        return false;
    return !fileName.contains(QLatin1Char('/')) && !fileName.contains(QLatin1Char('\\')) &&
           !fileName.contains(QChar(0));
}

QString MapFileInside(int kind, const QString& fileName)
{
    // The name is tested before it is joined to the folder; resolving the joined path then also
    // catches a bare name that is a link leading outside.
    const QString folder = ReflectionMapsFolderOf(kind);
    if (folder.isEmpty() || !IsBareMapFileName(fileName))
        return QString();
    return CanonicalInside(folder, folder + fileName);
}

void SplitMapFileName(const QString& fileName, QString& name, QString& category)
{
    QString rest = QFileInfo(fileName).fileName();
    const QString suffix = SuffixOf(rest);
    rest.remove(QLatin1Char('.') + suffix, Qt::CaseSensitive);
    // Empty parts are kept so that positions stay meaningful: "-Beach.jpg" splits into "" and
    // "Beach", giving an empty category and the name Beach.
    const QStringList parts = rest.split(QLatin1Char('-'), Qt::KeepEmptyParts);
    if (parts.size() == 1) {
        name = rest;
        return;
    }
    category = parts.at(0).trimmed();
    name = parts.at(1).trimmed();
}

namespace {

/// Reads a companion; one far beyond what the program writes is named to the
/// user (once), like a preset.
bool ReadCompanion(const QString& path, ParameterMap& map)
{
    bool beyondBounds = false;
    // Only a file beyond the bounds is reported to the user; for other failures the callers just
    // skip the companion.
    if (ReadPresetFile(path, map, &beyondBounds))
        return true;
    if (beyondBounds)
        NoteSkippedFile(path);
    return false;
}

} // namespace

void SyncMapFolder(const QString& folderText, bool renameImages)
{
    EnsureMapFileParameter();
    if (folderText.isEmpty() || !QFileInfo(folderText).isDir())
        return;
    QDir dir(folderText);
    const QString folder = dir.absolutePath() + QLatin1Char('/');
    if (!ProductIdentity::MakePathIn(QDir(), folder))
        return;

    QSet<QString> named;        // 'RfMp' texts naming an existing file
    QSet<QString> namedAnyCase; // lower-case 'RfMp' texts naming no file exactly
    const QStringList companions =
        dir.entryList({QStringLiteral("*.f1s")}, QDir::Files | QDir::NoSymLinks, QDir::Unsorted);
    // First pass: collect which images are already spoken for. A companion that cannot be read
    // claims nothing, so its image is treated as new unless another companion names it.
    for (const QString& file : companions) {
        ParameterMap map = NewParameterMap();
        if (!ReadCompanion(folder + file, map))
            continue;
        const QString mapFile = ParameterValueAsString(map, kMapFileCode);
        if (IsBareMapFileName(mapFile) && Present(folder + mapFile))
            named.insert(mapFile);
        else
            namedAnyCase.insert(mapFile.toLower());
    }

    // The listing is taken once before the loop, so files renamed below are not visited again.
    // QDir matches the patterns without regard to case, so "BEACH.JPG" is found too. Links are
    // left out and never renamed.
    const QStringList images = dir.entryList(ImagePatterns(), QDir::Files | QDir::NoSymLinks, QDir::Unsorted);
    for (const QString& image : images) {
        if (named.contains(image) || namedAnyCase.contains(image.toLower()))
            continue;
        QString name;
        QString category;
        SplitMapFileName(image, name, category);
        // Image and companion share one uuid, so a renamed pair differs only in its suffix.
        const QString uuid = NewUuidText();
        QString mapFile = image;
        if (renameImages) {
            // The suffix keeps its spelling: "BEACH.JPG" becomes "{uuid}.JPG". The proposed name
            // was taken from the old file name above, since the new one no longer tells it.
            const QString renamed = uuid + QLatin1Char('.') + SuffixOf(image);
            if (!QFileInfo::exists(folder + renamed) && QFile::rename(folder + image, folder + renamed))
                mapFile = renamed;
        }
        if (!WritePresetFile(folder + uuid + QStringLiteral(".f1s"), CompanionMap(name, category, QString(), mapFile),
                             QString(ReflectionMapKeys::FilterName))) {
            // The image stays without a companion; the next sync tries again.
            continue;
        }
        named.insert(mapFile);
    }
}

void ReadMapLibrary(int kind)
{
    EnsureMapFileParameter();
    ReflectionMapRecords& cache = MapCacheOf(kind);
    const QString folder = ReflectionMapsFolderOf(kind);
    // The sync has to come before the listing below, so that images just added to the folder get
    // their companion and appear in this same read.
    SyncMapFolder(folder, IsUser(kind));
    // Cleared before the folder test, so a folder that has disappeared leaves an empty cache and
    // not the old records.
    cache.clear();
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return;
    const QStringList companions =
        QDir(folder).entryList({QStringLiteral("*.f1s")}, QDir::Files | QDir::NoSymLinks, QDir::Unsorted);
    for (const QString& file : companions) {
        ParameterMap map = NewParameterMap();
        // A preset file without an image name is no companion and gives no record.
        if (!ReadCompanion(folder + file, map) || !map.contains(kMapFileCode))
            continue;
        const QString mapFile = ParameterValueAsString(map, kMapFileCode);
        if (!IsBareMapFileName(mapFile))
            continue;
        ReflectionMapInfo record;
        record.category = ParameterValueAsString(map, kSettingCategoryCode);
        record.name = ParameterValueAsString(map, kSettingNameCode);
        record.description = ParameterValueAsString(map, kSettingDescriptionCode);
        record.mapFile = mapFile;
        record.settingsPath = folder + file;
        record.valid = true;
        // The image name is the key, so when two companions name the same image the one read later
        // replaces the other; the listing is unsorted, so which one that is is not fixed. The
        // image itself is not looked up here, so a record can name a missing file.
        cache.insert(mapFile, record);
    }
}

bool WriteMapSettings(const ReflectionMapInfo& record)
{
    EnsureMapFileParameter();
    if (!IsBareMapFileName(record.mapFile) || record.settingsPath.isEmpty())
        return false;
    // The preset is built from the record alone; what the file held before is not merged in.
    return WritePresetFile(record.settingsPath,
                           CompanionMap(record.name, record.category, record.description, record.mapFile),
                           QString(ReflectionMapKeys::FilterName));
}

QString CheckImportImage(const QString& sourcePath)
{
    const QFileInfo info(sourcePath);
    // The cheap tests on the file's size come first, so an oversized file is refused before any of
    // it is loaded.
    if (!info.isFile())
        return Tr("The file %1 does not exist.").arg(QDir::toNativeSeparators(sourcePath));
    if (info.size() == 0)
        return Tr("The file %1 is empty.").arg(QDir::toNativeSeparators(sourcePath));
    if (info.size() > ReflectionMapJpeg::kMaxFileBytes)
        return Tr("The file %1 is too large for a reflection map.").arg(QDir::toNativeSeparators(sourcePath));
    QFile file(sourcePath);
    if (!file.open(QIODevice::ReadOnly))
        return Tr("The file %1 cannot be read.").arg(QDir::toNativeSeparators(sourcePath));
    // Asking for one byte more than the limit keeps memory bounded even if the file grows after
    // the size test. A length that differs from the size seen above means a short read or a file
    // that changed meanwhile.
    const QByteArray data = file.read(ReflectionMapJpeg::kMaxFileBytes + 1);
    if (data.size() != info.size())
        return Tr("The file %1 cannot be read.").arg(QDir::toNativeSeparators(sourcePath));
    try {
        const DecodedPicture picture =
            ReflectionMapJpeg::Decode(reinterpret_cast<const uint8_t*>(data.constData()), size_t(data.size()));
        // Thrown only to reach the handler below, so an inconsistent picture gets the same message
        // as a decoding error.
        if (!picture.IsConsistent())
            throw ReflectionMapJpegError("no picture");
    } catch (const ReflectionMapJpegError& e) {
        return Tr("The file %1 is not a JPEG image that can be used as a reflection map (%2).")
            .arg(QDir::toNativeSeparators(sourcePath), QString::fromLocal8Bit(e.what()));
    } catch (const std::bad_alloc&) {
        return Tr("The file %1 is too large for a reflection map.").arg(QDir::toNativeSeparators(sourcePath));
    }
    // Done after decoding because a truncated file can decode without an error.
    if (!HasEndAfterLastScan(data))
        return Tr("The file %1 is not a complete JPEG image.").arg(QDir::toNativeSeparators(sourcePath));
    return QString();
}

ReflectionMapInfo CopyImageToUserMaps(const QString& sourcePath, ReflectionMapInfo record, QString* error)
{
    const QString folder = UserReflectionMapsFolder();
    // Marked invalid up front, so each early return below reports failure; only the end of the
    // function sets it to true.
    record.valid = false;
    if (folder.isEmpty() || record.name.isEmpty() || !QFileInfo(sourcePath).isFile())
        return record;
    const QString problem = CheckImportImage(sourcePath);
    if (!problem.isEmpty()) {
        if (error)
            *error = problem;
        return record;
    }
    if (!ProductIdentity::MakePath(folder))
        return record;

    const QString uuid = NewUuidText();
    // Only the suffix of the source name is used; the name the user sees comes from `record`.
    const QString mapFile = uuid + QLatin1Char('.') + SuffixOf(QFileInfo(sourcePath).fileName());
    if (!IsBareMapFileName(mapFile) || !QFile::copy(sourcePath, folder + mapFile))
        return record;
    record.mapFile = mapFile;
    record.settingsPath = folder + uuid + QStringLiteral(".f1s");
    // An image left behind without its companion would be picked up by the next sync, which would
    // split its uuid at the "-" signs and list it under pieces of that uuid.
    if (!WriteMapSettings(record)) {
        QFile::remove(folder + mapFile);
        return record;
    }
    record.valid = true;
    return record;
}

QString ExportFileName(const ReflectionMapInfo& record)
{
    // Category "Nature", name "Beach" and image "{uuid}.jpg" give "Nature - Beach.jpg"; without a
    // category it is "Beach.jpg". Escaping runs on the complete text, so characters typed into
    // either part are covered.
    QString name = record.category.isEmpty() ? record.name : record.category + QStringLiteral(" - ") + record.name;
    name += QLatin1Char('.') + QFileInfo(record.mapFile).suffix();
    name = EscapeFileNameCharacters(name);
    // A name made only of dots would name the folder or its parent.
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        name.replace(QLatin1Char('.'), QLatin1Char('_'));
    return name;
}

bool ExportMapFile(const ReflectionMapInfo& record, int kind, const QString& folder, QString& target)
{
    const QString chosen = QDir(folder).absolutePath();
    // Set before any test, so the caller can name the path in its message even when the export is
    // refused.
    target = QFileInfo(chosen + QLatin1Char('/') + ExportFileName(record)).absoluteFilePath();
    const QString source = MapFileInside(kind, record.mapFile);
    if (source.isEmpty() || folder.isEmpty())
        return false;
    // The parent of the target must be exactly the chosen folder. Present also stops at a dangling
    // link, which a plain existence test would miss.
    if (QFileInfo(target).absolutePath() != chosen || Present(target))
        return false;
    return QFile::copy(source, target);
}

bool DeleteMapFiles(const ReflectionMapInfo& record, int kind)
{
    const QString folder = ReflectionMapsFolderOf(kind);
    if (folder.isEmpty() || !IsBareMapFileName(record.mapFile))
        return false;
    // The companion goes first: if that fails, the pair is still whole. If only the image remains,
    // a later sync can list it again with a new companion.
    const bool companionGone = RemoveInside(folder, record.settingsPath);
    if (!companionGone)
        return false;
    return RemoveInside(folder, folder + record.mapFile);
}

ReflectionMapInfo CopyFactoryMapToUser(const ReflectionMapInfo& record)
{
    EnsureMapFileParameter();
    ReflectionMapInfo copy = record;
    copy.valid = false;
    // The image and the companion are both resolved inside the factory folder before anything is
    // created on the user side.
    const QString source = MapFileInside(kFactoryMaps, record.mapFile);
    const QString companion = CanonicalInside(FactoryReflectionMapsFolder(), record.settingsPath);
    const QString folder = UserReflectionMapsFolder();
    if (source.isEmpty() || companion.isEmpty() || folder.isEmpty() || !ProductIdentity::MakePath(folder))
        return copy;
    ParameterMap map = NewParameterMap();
    if (!ReadPresetFile(companion, map))
        return copy;

    const QString target = folder + record.mapFile;
    // The image keeps its file name, so a second copy of the same factory map is refused here
    // while the first still exists.
    if (Present(target) || !QFile::copy(source, target))
        return copy;
    // The companion keeps every language and names the same image.
    const QString settingsPath = folder + NewUuidText() + QStringLiteral(".f1s");
    // These codes hold single texts, which CompanionMap does not write either; the tables per
    // language stay in the map and carry the texts.
    map.remove(kSettingNameCode);
    map.remove(kSettingCategoryCode);
    map.remove(kSettingDescriptionCode);
    map.insert(kMapFileCode, record.mapFile);
    if (!WritePresetFile(settingsPath, map, QString(ReflectionMapKeys::FilterName))) {
        QFile::remove(target);
        return copy;
    }
    copy.settingsPath = settingsPath;
    copy.valid = true;
    return copy;
}

} // namespace didora
