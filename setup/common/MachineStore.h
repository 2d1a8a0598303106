#pragma once
// The setup programs' records: a small key-value store kept in files of the
// machine-store root (/var/lib/dodedida), with the shape of a registry so
// that the records keep the key paths, value names and types the programs
// write: keys are paths of names separated by "\" (compared without regard
// to letter case, kept as first written), each key holds named values of a
// type, and a key exists with the keys above it.
//
// The store has three hives, each one file: the machine's 64-bit and 32-bit
// views and the user records. Which hive an operation reaches follows from
// its root and view (SetupRegistry.h).
//
// The folder belongs to the program's user (root) with mode 0700 and every
// file has mode 0600; a hive file of another owner, one that others may
// write, or one that is not a regular file is not read (reads find nothing)
// nor replaced (writes fail with EACCES). A write replaces its file through
// a new file and a rename, under a lock on the folder, so a reader sees the
// old records or the new, never a mix.

#include "setup/common/SafeFolders.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace didora::setup {

enum class StoreHive { Machine64, Machine32, User };

/// Value types, numbered as the registry numbers them.
enum class StoreType : uint32_t { None = 0, Sz = 1, ExpandSz = 2, Binary = 3, Dword = 4, MultiSz = 7 };

struct StoreValue {
    QString name; ///< empty: the key's default value
    StoreType type = StoreType::Sz;
    QString text;        ///< Sz and ExpandSz
    QStringList strings; ///< MultiSz
    uint32_t number = 0; ///< Dword

    static StoreValue String(const QString& name, const QString& text);
};

class MachineStore {
public:
    explicit MachineStore(QString folder) : m_folder(std::move(folder)) {}
    /// The store of the current setup layer's roots.
    static MachineStore Current();

    bool KeyExists(StoreHive hive, const QString& key) const;
    std::optional<StoreValue> Value(StoreHive hive, const QString& key, const QString& name) const;
    /// Names of the key's values in the order they were first written.
    QStringList ValueNames(StoreHive hive, const QString& key) const;
    /// Names of the key's direct subkeys, sorted without regard to case.
    QStringList Subkeys(StoreHive hive, const QString& key) const;

    /// Each returns 0 or an errno.
    int CreateKey(StoreHive hive, const QString& key);
    /// Creates the key (and those above it) when missing.
    int SetValue(StoreHive hive, const QString& key, const StoreValue& value);
    /// ENOENT when the key or the value is missing.
    int DeleteValue(StoreHive hive, const QString& key, const QString& name);
    /// Deletes `subkey` of `key` with everything below it; an empty subkey
    /// deletes every subkey and value of `key` (the key stays). ENOENT when
    /// `key` or `subkey` is missing.
    int DeleteTree(StoreHive hive, const QString& key, const QString& subkey);

    /// Deletes the hives that hold no value (keys alone say nothing), then
    /// the store's folder when nothing else is in it: what an uninstall
    /// leaves when no record is left. Returns 0 or an errno.
    int RemoveIfEmpty();

    /// Opens the store's folder, checked as above (created when asked), for
    /// files of the setup programs kept beside the hives. Returns 0 or an
    /// errno.
    int OpenFolder(bool create, UniqueFd& folder) const;

    const QString& Folder() const { return m_folder; }
    /// File name of a hive inside the folder.
    static QString HiveFileName(StoreHive hive);

private:
    QString m_folder;
};

} // namespace didora::setup
