#pragma once
// Folders opened so that nobody but root can steer where root writes.
//
// OpenFolderPath opens an absolute folder path component by component. A
// symbolic link on the way is followed only when root or the program's own
// user owns it (links of the system layout such as /var/run), never one
// that another user planted; it is read from the link itself, so it cannot
// be swapped between the check and its use. Missing folders are created
// with mode 0755 whatever the umask when asked.
//
// FolderBeneath holds such a base folder and opens folders below it by
// relative components, following no link at all: a name below the base can
// only ever reach a folder inside it. Opened folders are kept until the
// object goes, so a walk over many names in one folder opens it once.

#include <QByteArray>
#include <QList>

#include <string>
#include <sys/types.h>
#include <unordered_map>

namespace didora::setup {

/// A file descriptor closed when the object goes.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : m_fd(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : m_fd(other.Release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    ~UniqueFd() { Reset(); }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int Get() const { return m_fd; }
    bool IsOpen() const { return m_fd >= 0; }
    int Release();
    void Reset(int fd = -1);

private:
    int m_fd = -1;
};

/// Mode of every folder the setup programs create.
constexpr mode_t kSetupFolderMode = 0755;

/// Opens the folder at `absolutePath` as described above; creates missing
/// folders when `create`. Returns 0, or an errno: ELOOP for a link that is
/// not followed, ENOTDIR for a component that is not a folder, EINVAL for a
/// relative path.
int OpenFolderPath(const QByteArray& absolutePath, bool create, UniqueFd& folder);

/// Reads the regular file `name` of the open `folder` (a link is not
/// followed: ELOOP) into `bytes`; EFBIG when it is larger than `maxSize`.
/// With `trustedOnly` the file must belong to this program's user and
/// nobody else may write it (EACCES). Returns 0 or an errno.
int ReadFileIn(int folder, const QByteArray& name, qint64 maxSize, bool trustedOnly, QByteArray& bytes);

/// Replaces (or creates) the file `name` of the open `folder` with `bytes`:
/// written to a new file beside it (created exclusively, never through a
/// link), given `mode`, flushed, then renamed over the name, so a reader
/// sees the old content or the new, never a mix. Returns 0 or an errno.
int ReplaceFileIn(int folder, const QByteArray& name, const QByteArray& bytes, mode_t mode);

class FolderBeneath {
public:
    explicit FolderBeneath(QByteArray basePath) : m_basePath(std::move(basePath)) {}
    ~FolderBeneath();
    FolderBeneath(const FolderBeneath&) = delete;
    FolderBeneath& operator=(const FolderBeneath&) = delete;

    /// Opens the base folder (once), creating it when asked. Returns 0 or
    /// the errno of OpenFolderPath; a failure without `create` is not kept,
    /// so a later call may create the folder.
    int OpenBase(bool create);

    /// The folder made of the first `count` components below the base,
    /// opened (and, when asked, created) without following any link.
    /// Returns its descriptor, owned by this object, or -errno. Components
    /// must be plain names (no "/", ".", ".." or empty ones).
    int Folder(const QList<QByteArray>& components, int count, bool create);

    const QByteArray& BasePath() const { return m_basePath; }

private:
    QByteArray m_basePath;
    UniqueFd m_base;
    std::unordered_map<std::string, int> m_folders;
};

} // namespace didora::setup
