/*
 * Opens folders one component at a time and works on files relative to the open descriptors.
 * OpenFolderPath walks an absolute path and follows a link only if root or the current user owns
 * it. FolderBeneath starts from a base opened that way, follows no link below it and caches each
 * folder it opens until it is destroyed. ReadFileIn and ReplaceFileIn take a folder descriptor
 * from their caller. Functions that return a descriptor report failure as a negative errno, those
 * that return a status as a positive one.
 */
#include "setup/common/SafeFolders.h"

#include <QRandomGenerator>

#include <cerrno>
#include <climits>
#include <deque>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace didora::setup {

namespace {

// Ends a loop of links, such as a link that names itself: the 41st link gives ELOOP.
constexpr int kMaxLinks = 40;

// `name` must be a single component, because O_NOFOLLOW guards only the last one of a path.
int OpenChildFolder(int parent, const char* name)
{
    return openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Opens (creating when asked) the folder `name` in `parent`, following no
// link. A folder this call created gets kSetupFolderMode whatever the umask.
int OpenOrCreateChild(int parent, const char* name, bool create)
{
    int fd = OpenChildFolder(parent, name);
    if (fd >= 0 || errno != ENOENT || !create)
        return fd >= 0 ? fd : -errno;
    if (mkdirat(parent, name, kSetupFolderMode) != 0) {
        if (errno != EEXIST)
            return -errno;
        // It keeps the mode its maker gave it.
        fd = OpenChildFolder(parent, name); // made by someone else meanwhile
        return fd >= 0 ? fd : -errno;
    }
    fd = OpenChildFolder(parent, name);
    if (fd < 0)
        return -errno;
    fchmod(fd, kSetupFolderMode);
    return fd;
}

// For the front the parts are pushed in reverse so that they come out in order: "a/b" before a
// waiting "c" gives a, b, c. Empty parts are kept and skipped by the walk.
void SplitInto(const QByteArray& path, std::deque<QByteArray>& out, bool front)
{
    const QList<QByteArray> parts = path.split('/');
    if (front) {
        for (auto it = parts.rbegin(); it != parts.rend(); ++it)
            out.push_front(*it);
    } else {
        for (const QByteArray& p : parts)
            out.push_back(p);
    }
}

} // namespace

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept
{
    // Reset closes the descriptor held so far and Release leaves `other` with -1, so each
    // descriptor has one owner.
    if (this != &other)
        Reset(other.Release());
    return *this;
}

int UniqueFd::Release()
{
    const int fd = m_fd;
    m_fd = -1;
    return fd;
}

void UniqueFd::Reset(int fd)
{
    if (m_fd >= 0)
        close(m_fd);
    m_fd = fd;
}

int OpenFolderPath(const QByteArray& absolutePath, bool create, UniqueFd& folder)
{
    if (absolutePath.isEmpty() || absolutePath[0] != '/')
        return EINVAL;
    // The chain of open folders from "/" down, so that ".." in a followed
    // link goes back up the way it came.
    std::vector<UniqueFd> chain;
    chain.emplace_back(open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!chain.back().IsOpen())
        return errno;
    std::deque<QByteArray> pending;
    SplitInto(absolutePath, pending, false);
    int linksFollowed = 0;
    const uid_t self = geteuid();
    while (!pending.empty()) {
        const QByteArray name = pending.front();
        pending.pop_front();
        if (name.isEmpty() || name == ".")
            continue;
        // Going up drops the last descriptor instead of opening "..", and at "/" it stays there.
        if (name == "..") {
            if (chain.size() > 1)
                chain.pop_back();
            continue;
        }
        const int parent = chain.back().Get();
        const int fd = OpenOrCreateChild(parent, name.constData(), create);
        if (fd >= 0) {
            chain.emplace_back(fd);
            continue;
        }
        // These two errors can mean that the name is a link; others end the walk.
        if (-fd != ELOOP && -fd != ENOTDIR)
            return -fd;
        // O_PATH opens the link itself, so the owner check and the reading below concern the same
        // link even if the name is replaced meanwhile.
        UniqueFd link(openat(parent, name.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        struct stat st;
        if (!link.IsOpen() || fstat(link.Get(), &st) != 0)
            return errno;
        if (!S_ISLNK(st.st_mode))
            return ENOTDIR;
        if ((st.st_uid != 0 && st.st_uid != self) || ++linksFollowed > kMaxLinks)
            return ELOOP;
        char target[PATH_MAX];
        const ssize_t n = readlinkat(link.Get(), "", target, sizeof target);
        // A target that fills the buffer may have been cut short, so it counts as too long.
        if (n <= 0 || n >= ssize_t(sizeof target))
            return n < 0 ? errno : ENAMETOOLONG;
        const QByteArray text(target, int(n));
        // An absolute target starts again from "/"; a relative one goes on from the folder that
        // holds the link, still the last of the chain.
        if (text.startsWith('/'))
            chain.resize(1);
        SplitInto(text, pending, true);
    }
    folder = std::move(chain.back());
    return 0;
}

FolderBeneath::~FolderBeneath()
{
    for (auto& entry : m_folders)
        close(entry.second);
}

int FolderBeneath::OpenBase(bool create)
{
    if (m_base.IsOpen())
        return 0;
    return OpenFolderPath(m_basePath, create, m_base);
}

// Returns a descriptor this object keeps, which the caller must not close; a count of 0 gives the
// base folder. "." and ".." get no special treatment, so the components must not contain them.
int FolderBeneath::Folder(const QList<QByteArray>& components, int count, bool create)
{
    const int base = OpenBase(create);
    if (base != 0)
        return -base;
    // The deepest folder of the chain that is open already.
    std::string key;
    int parent = m_base.Get();
    int known = 0;
    std::string probe;
    // With "a" cached and the components a, b, c, the probe finds "a" and misses "a/b". So known
    // is 1, key is "a", and the loop below opens and caches "a/b" and "a/b/c".
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            probe += '/';
        probe.append(components[i].constData(), size_t(components[i].size()));
        const auto it = m_folders.find(probe);
        if (it == m_folders.end())
            break;
        parent = it->second;
        known = i + 1;
        key = probe;
    }
    for (int i = known; i < count; ++i) {
        const int fd = OpenOrCreateChild(parent, components[i].constData(), create);
        if (fd < 0)
            return fd;
        if (!key.empty())
            key += '/';
        key.append(components[i].constData(), size_t(components[i].size()));
        m_folders.emplace(key, fd);
        parent = fd;
    }
    return parent;
}

} // namespace didora::setup

namespace didora::setup {

int ReadFileIn(int folder, const QByteArray& name, qint64 maxSize, bool trustedOnly, QByteArray& bytes)
{
    bytes.clear();
    // O_NONBLOCK keeps the open from waiting for a writer when the name is a FIFO, which the type
    // check then turns away.
    UniqueFd fd(openat(folder, name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (!fd.IsOpen())
        return errno;
    struct stat st;
    if (fstat(fd.Get(), &st) != 0)
        return errno;
    if (!S_ISREG(st.st_mode))
        return EACCES;
    if (trustedOnly && (st.st_uid != geteuid() || (st.st_mode & (S_IWGRP | S_IWOTH))))
        return EACCES;
    if (st.st_size > maxSize)
        return EFBIG;
    // The size is converted to int, so maxSize must not exceed what an int holds.
    bytes.resize(int(st.st_size));
    int done = 0;
    while (done < bytes.size()) {
        const ssize_t n = read(fd.Get(), bytes.data() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        // The file became shorter after fstat; truncate then cuts the buffer to what was read.
        if (n == 0)
            break;
        done += int(n);
    }
    bytes.truncate(done);
    return 0;
}

int ReplaceFileIn(int folder, const QByteArray& name, const QByteArray& bytes, mode_t mode)
{
    QByteArray temporary;
    UniqueFd fd;
    for (int attempt = 0; attempt < 16 && !fd.IsOpen(); ++attempt) {
        temporary = "." + name + "." + QByteArray::number(QRandomGenerator::system()->generate64(), 36);
        // O_EXCL makes sure the file is new, and 0600 keeps other users out until fchmod sets the
        // final mode. Only a name already taken leads to another attempt.
        fd.Reset(openat(folder, temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!fd.IsOpen() && errno != EEXIST)
            return errno;
    }
    if (!fd.IsOpen())
        return EEXIST;
    int error = 0;
    int done = 0;
    while (done < bytes.size() && error == 0) {
        const ssize_t n = write(fd.Get(), bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            error = n < 0 ? errno : EIO;
        else
            done += int(n);
    }
    if (error == 0 && fchmod(fd.Get(), mode) != 0)
        error = errno;
    // The contents are flushed before the rename, so that `name` does not come to stand for data
    // not yet on disk. After an error the remaining steps are skipped, the old file stays and the
    // temporary one is deleted.
    if (error == 0 && fsync(fd.Get()) != 0)
        error = errno;
    fd.Reset();
    if (error == 0 && renameat(folder, temporary.constData(), folder, name.constData()) != 0)
        error = errno;
    if (error != 0)
        unlinkat(folder, temporary.constData(), 0);
    return error;
}

} // namespace didora::setup
