#pragma once
// Folders that refuse writes, for the tests of failed writes.

#include <QString>

#include <sys/resource.h>

namespace didora::testing {

/// Makes a folder read-only for the scope: its mode loses every write bit
/// and, when the tests run as root, this thread gives up the capabilities
/// that would let it write anyway (they come back at the end).
class ScopedReadOnlyFolder {
public:
    explicit ScopedReadOnlyFolder(const QString& folder);
    ~ScopedReadOnlyFolder();
    ScopedReadOnlyFolder(const ScopedReadOnlyFolder&) = delete;
    ScopedReadOnlyFolder& operator=(const ScopedReadOnlyFolder&) = delete;

private:
    QString m_folder;
    unsigned m_mode = 0;
    bool m_droppedCapabilities = false;
    unsigned m_effective[2] = {0, 0};
};

/// A full disk under `folder` (which must be empty and stay so until the
/// object goes): a 256 KiB tmpfs mounted there and filled up, where this
/// process may mount; otherwise files written by this process stop growing
/// at 64 bytes (RLIMIT_FSIZE, its signal ignored) while the object lives.
/// Folders and files made inside before Fill() are kept.
class ScopedFullDisk {
public:
    explicit ScopedFullDisk(const QString& folder);
    ~ScopedFullDisk();
    ScopedFullDisk(const ScopedFullDisk&) = delete;
    ScopedFullDisk& operator=(const ScopedFullDisk&) = delete;

    /// Fills the disk: the tmpfs with a file, or the size limit switched on.
    void Fill();
    /// How the disk was made full, for the test log.
    QString How() const;

private:
    QString m_folder;
    bool m_mounted = false;
    bool m_limited = false;
    struct rlimit m_oldLimit {};
    void (*m_oldHandler)(int) = nullptr;
};

} // namespace didora::testing
