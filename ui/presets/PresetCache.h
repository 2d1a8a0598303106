#pragma once
// The cache file of a preset tree: for every preset file below the tree's
// folder, the header fields the tree shows, so that a tree fills itself from
// one small document instead of opening a thousand presets.
//
//   <?xml version="1.0" encoding="UTF-8"?>
//   <cached>
//       <setting cat="..." name="..." desc="..." filterMode="1818653781" path="/abs/x.f1s"/>
//   </cached>
//
// Entries are depth-first over the folder: a folder's "*.f1s" files in name
// order, then each sub-folder in name order. Both caches ("factoryCache.xml",
// "userCache.xml") lie in the per-user product folder.
//
// The cache file is outside input like any file the user can reach: the
// reader bounds what it reads and keeps only entries whose file lies inside
// the tree's folder.
//
// Threads: WriteCacheFile and its parts run on any thread (the cache writer
// thread, or the UI thread when there is no cache yet); they touch only the
// folders and the cache file they are given. ReadCacheFile likewise.

#include <QString>
#include <QVector>

#include <cstdint>
#include <functional>

class QXmlStreamWriter;

namespace didora {

struct PresetCacheEntry {
    QString category;
    QString name;
    QString description;
    int32_t filterMode = 0;
    QString path;
};

/// The largest cache file the reader takes (bytes); a larger file reads as
/// holding no entries.
constexpr int64_t kMaxCacheFileSize = 32 * 1024 * 1024;
/// The most entries the reader takes from one cache file.
constexpr int kMaxCacheEntries = 100000;
/// How deep below the tree's folder the writer looks.
constexpr int kMaxCacheFolderDepth = 16;

/// The cache file of the user tree (`userTree`) or of the factory tree, in the
/// per-user product folder (created when missing).
QString CacheFilePath(bool userTree);

/// Asked before each file and each sub-folder; true stops the writing.
using CacheStopRequest = std::function<bool()>;

/// How a cache write ended.
enum class CacheWriteResult {
    Written,       ///< the complete document replaced the cache file
    FolderMissing, ///< the folder does not exist: the cache now lists nothing
    Stopped,       ///< asked to stop: the cache file is as it was
    Failed,        ///< the file could not be written: the cache file is as it was
};

/// Writes the cache of the presets below `folderPath` whose `filter` is
/// `folderName` into `cachePath`, through the atomic writer: the file is
/// replaced only by a whole document. A missing folder gives a document of
/// the declaration and the start of `cached` alone (it reads as empty).
CacheWriteResult WriteCacheFile(const QString& cachePath, const QString& folderPath, const QString& folderName,
                                const CacheStopRequest& stopRequested = {});

/// Writes the entries of one folder and, recursively, of its sub-folders (at
/// most kMaxCacheFolderDepth levels below `depth`). False when the folder does
/// not exist or the writer was asked to stop.
bool WriteCacheFolder(QXmlStreamWriter& writer, const QString& folderPath, const QString& folderName,
                      const CacheStopRequest& stopRequested, int depth = 0);

/// Writes the `setting` element of one preset file, or nothing when its header
/// cannot be read or its filter is not `folderName`; a file refused for going
/// beyond what a preset may carry is also noted as skipped (SkippedFiles.h).
void WriteCacheEntry(QXmlStreamWriter& writer, const QString& presetPath, const QString& folderName);

/// The entries of the cache file in document order, up to its first error:
/// every `setting` element at any depth. Entries whose path is not absolute or
/// does not resolve to a file inside `treeFolder`, and entries whose texts are
/// longer than a preset may carry (PresetFile.h), are left out. Nothing when
/// the file cannot be opened; nothing either, the file noted as skipped
/// (SkippedFiles.h), when it is not a regular file or is larger than
/// kMaxCacheFileSize.
QVector<PresetCacheEntry> ReadCacheFile(const QString& cachePath, const QString& treeFolder);

} // namespace didora
