#pragma once
// The installer's archive layer: a ZIP archive read in place from memory
// (zlib with minizip) and unpacked into a base folder.
//
// Entry names are made safe before anything is written: a name is refused
// when it is absolute ("/x", "\x", "C:x"), holds a ".." component, is not
// UTF-8 or holds a control character (it would break the uninstall log's
// lines), or repeats an earlier name; empty and "." components are dropped
// and "\" separates like "/". Links and other special entries are refused,
// as are entries larger than kMaxEntrySize. Targets are reached from the
// base folder's descriptor without following any link (SafeFolders.h), and
// a file is created exclusively, so a link planted in the target folder is
// never written through: its own name is replaced. A file whose data does
// not come out whole (inflation, size or checksum error) is removed again.
//
// Modes: files take the entry's permission bits without set-id, sticky and
// group or other write bits (0644 when the entry has none; 0444 for a
// read-only entry of an MS-DOS archive); folders are created 0755.
// Times: the entry's date and time as local time, or its Unix time stamp
// when it has one, as modification and access time.
//
// Threads: one archive is used by one thread.

#include "setup/common/SafeFolders.h"

#include <QByteArray>
#include <QString>
#include <QVector>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <sys/types.h>

namespace didora::setup {

/// Result codes of the archive layer (ZipResultText gives their texts).
enum ZipResult : int {
    kZipSuccess = 0,
    kZipDuplicateHandle = 0x100,
    kZipCreateFailed = 0x200,
    kZipNoMemory = 0x300,
    kZipWriteFailed = 0x400,
    kZipNotFound = 0x500,
    kZipMoreData = 0x600,
    kZipCorrupt = 0x700,
    kZipReadFailed = 0x800,
    // Entries refused before anything is written.
    kZipUnsafeName = 0x900,
    kZipSpecialEntry = 0xA00,
    kZipTooLarge = 0xB00,
    kZipRepeatedName = 0xC00,
    kZipLinkOnTheWay = 0xD00,
    kZipOldFileRemains = 0xE00,
    kZipPassword = 0x1000,
    kZipFaultyArguments = 0x10000,
    kZipNotMemoryZip = 0x20000,
    kZipMemorySize = 0x30000,
    kZipPreviousError = 0x40000,
    kZipEnded = 0x50000,
    kZipSizeWrong = 0x60000,
    kZipPartlyUnzipped = 0x70000,
    kZipMixedUse = 0x80000,
    kZipNotInitialised = 0x1000000,
    kZipSeekUnseekable = 0x2000000,
    kZipChangedMind = 0x4000000,
    kZipFlation = 0x5000000,
};

/// The text of a result code ("unknown zip result code" for others).
QString ZipResultText(int code);

/// Attribute bits of an entry, as an MS-DOS archive stores them.
enum ZipAttribute : uint32_t {
    kZipReadOnly = 0x01,
    kZipHidden = 0x02,
    kZipSystem = 0x04,
    kZipFolder = 0x10,
    kZipArchiveBit = 0x20,
};

/// Largest entry the layer unpacks.
constexpr uint64_t kMaxEntrySize = uint64_t(1) << 30;

struct ZipEntryInfo {
    QString storedName; ///< as stored (UTF-8, or Latin-1 when it is not)
    QString name;       ///< the safe relative name ("/" separators); empty when refused
    int refusal = 0;    ///< the result any unzip of it gives before writing, or 0
    bool isFolder = false;
    bool encrypted = false;
    uint32_t attributes = 0;      ///< ZipAttribute bits
    mode_t mode = 0644;           ///< permission bits of the file written
    int64_t modificationTime = 0; ///< seconds since 1970, UTC
    uint64_t size = 0;            ///< uncompressed size as declared
};

class ZipArchive {
public:
    /// Opens the archive held in `data` (which must outlive the archive).
    /// Returns nothing, with `result` set (kZipCorrupt), when the bytes are
    /// not a readable archive.
    static std::unique_ptr<ZipArchive> OpenFromMemory(const unsigned char* data, size_t size, int& result);
    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    /// The folder entries are unpacked below; created (with its missing
    /// parents) by the first unzip.
    void SetBaseFolder(const QString& folder);
    const QString& BaseFolder() const { return m_baseFolder; }

    /// Number of entries, folders included.
    int EntryCount() const { return m_entries.size(); }
    /// Entry `index` (0 <= index < EntryCount()).
    const ZipEntryInfo& Entry(int index) const;

    /// Writes entry `index` below the base folder under its safe name: a
    /// folder entry creates the folder and its parents, a file entry its
    /// parents and the file (which must not exist). Returns 0 or a result
    /// code: the entry's refusal, kZipFaultyArguments for an index out of
    /// range, kZipPassword for an encrypted entry, kZipLinkOnTheWay when a
    /// folder on the way is a link (or not a folder), kZipCreateFailed,
    /// kZipWriteFailed, kZipReadFailed, kZipCorrupt, kZipFlation. With
    /// `asName`, a file entry is written under that name in its folder
    /// instead (a name for a file to be renamed over the entry's own).
    int UnzipEntry(int index, const QByteArray& asName = QByteArray());

    /// The result of the last unzip.
    int LastResult() const { return m_lastResult; }
    /// The errno behind the last unzip's failure (a folder or the file that
    /// could not be created, a write, the close), or 0 when the failure has
    /// no system reason (a refused or damaged entry).
    int LastSystemError() const { return m_lastSystemError; }
    /// The text of a result code; code 1 asks for the text of the last result.
    QString ResultText(int code) const { return ZipResultText(code == 1 ? m_lastResult : code); }

    /// The base folder's walker, for looking at targets without following
    /// links (the installer's survey before unpacking).
    FolderBeneath& Folders();

private:
    ZipArchive() = default;
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    QVector<ZipEntryInfo> m_entries;
    QString m_baseFolder;
    std::unique_ptr<FolderBeneath> m_folders;
    int m_lastResult = 0;
    int m_lastSystemError = 0;
};

/// The components of a safe entry name, for FolderBeneath.
QList<QByteArray> NameComponents(const QString& name);

} // namespace didora::setup
