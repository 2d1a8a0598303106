#include "app/ReplacementFile.h"

#include "app/ImageIOException.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QList>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace didora {

namespace {

/// The process id a temporary file name of this host carries; -1 for any
/// other name (another host's, another pattern).
long long PidOfTemporaryName(const char* name, const QByteArray& ownPrefix)
{
    if (std::strncmp(name, ownPrefix.constData(), static_cast<size_t>(ownPrefix.size())) != 0)
        return -1;
    const char* p = name + ownPrefix.size();
    long long pid = 0;
    int digits = 0;
    for (; *p >= '0' && *p <= '9' && digits < 10; ++p, ++digits)
        pid = pid * 10 + (*p - '0');
    if (digits == 0 || *p != '_' || pid <= 0 || pid > INT32_MAX)
        return -1;
    return pid;
}

/// The start of a file of /proc (whose size reads as 0, so it is read to its
/// end); empty when it cannot be read.
QByteArray ReadProcFile(const QByteArray& path)
{
    QByteArray content;
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return content;
    char buffer[4096];
    while (content.size() < (1 << 16)) {
        const ssize_t n = ::read(fd, buffer, sizeof(buffer));
        if (n <= 0)
            break;
        content.append(buffer, static_cast<int>(n));
    }
    ::close(fd);
    return content;
}

/// Wall-clock second at which process `pid` started; -1 when it cannot be told.
double ProcessStartTime(long long pid)
{
    const QByteArray stat = ReadProcFile("/proc/" + QByteArray::number(pid) + "/stat");
    // The command name may hold blanks and parentheses: the fields that
    // follow it start after its last ')'. The start time is field 22, the
    // 20th after the name.
    const int close = stat.lastIndexOf(')');
    if (close < 0)
        return -1.0;
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    if (fields.size() < 20)
        return -1.0;
    bool ok = false;
    const qulonglong ticks = fields.at(19).toULongLong(&ok);
    const long hertz = ::sysconf(_SC_CLK_TCK);
    if (!ok || hertz <= 0)
        return -1.0;
    for (const QByteArray& line : ReadProcFile("/proc/stat").split('\n')) {
        if (line.startsWith("btime ")) {
            const qulonglong boot = line.mid(6).trimmed().toULongLong(&ok);
            return ok ? static_cast<double>(boot) + static_cast<double>(ticks) / static_cast<double>(hertz) : -1.0;
        }
    }
    return -1.0;
}

/// Whether the process that wrote a file last modified at `modified` (wall
/// clock seconds) may still be running as `pid`.
bool WriterMayLive(long long pid, double modified)
{
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
        return false;
    // A process that started after the file was last written cannot have
    // written it: the id was given again (after the writer ended, or after a
    // restart of the machine). The start time is known to about a second.
    const double started = ProcessStartTime(pid);
    return started < 0.0 || started <= modified + 2.0;
}

} // namespace

QByteArray ReplacementFile::NamePrefixFor(const QByteArray& hostTag, long long pid)
{
    return QByteArray(kNamePrefix) + hostTag + '-' + QByteArray::number(pid) + '_';
}

QByteArray ReplacementFile::HostTag()
{
    char host[256] = {};
    if (::gethostname(host, sizeof(host) - 1) != 0)
        host[0] = '\0';
    // FNV-1a, 32 bits.
    uint32_t hash = 2166136261u;
    for (const char* c = host; *c; ++c) {
        hash ^= static_cast<uint8_t>(*c);
        hash *= 16777619u;
    }
    return QByteArray::number(hash, 16).rightJustified(8, '0');
}

void ReplacementFile::RemoveStaleTemporaryFiles(const QByteArray& folder, const struct timespec& saveStart)
{
    const QByteArray ownPrefix = QByteArray(kNamePrefix) + HostTag() + '-';
    DIR* dir = ::opendir(folder.constData());
    if (!dir)
        return;
    const int dirFd = ::dirfd(dir);
    const uid_t user = ::geteuid();
    while (const dirent* entry = ::readdir(dir)) {
        const long long pid = PidOfTemporaryName(entry->d_name, ownPrefix);
        if (pid < 0)
            continue;
        struct stat st {};
        if (::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) || st.st_uid != user)
            continue;
        const bool older = st.st_mtim.tv_sec < saveStart.tv_sec ||
                           (st.st_mtim.tv_sec == saveStart.tv_sec && st.st_mtim.tv_nsec < saveStart.tv_nsec);
        if (!older)
            continue;
        const double modified = static_cast<double>(st.st_mtim.tv_sec) + st.st_mtim.tv_nsec * 1e-9;
        if (WriterMayLive(pid, modified))
            continue;
        (void)::unlinkat(dirFd, entry->d_name, 0);
    }
    ::closedir(dir);
}

ReplacementFile::ReplacementFile(const QString& destination)
{
    QFileInfo info(destination);
    // A link is followed to the file it names, so that the link survives.
    QString target = info.absoluteFilePath();
    if (info.isSymLink()) {
        const QString resolved = info.canonicalFilePath();
        if (!resolved.isEmpty())
            target = resolved;
    }
    m_target = QFile::encodeName(target);
}

ReplacementFile::~ReplacementFile()
{
    if (m_temporary.isEmpty() || m_committed)
        return;
    ::unlink(m_temporary.constData());
    // The metadata library's side files of a failed step carry the temporary
    // file's name followed by their own ending.
    const int slash = m_temporary.lastIndexOf('/');
    const QByteArray folder = m_temporary.left(slash);
    const QByteArray name = m_temporary.mid(slash + 1);
    DIR* dir = ::opendir(folder.constData());
    if (!dir)
        return;
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strncmp(entry->d_name, name.constData(), static_cast<size_t>(name.size())) == 0)
            (void)::unlinkat(::dirfd(dir), entry->d_name, 0);
    }
    ::closedir(dir);
}

mode_t ReplacementFile::NewFileMode()
{
    // The umask is read without changing it: setting and restoring it would
    // race with files other threads create meanwhile.
    mode_t mask = 022;
    for (const QByteArray& line : ReadProcFile("/proc/self/status").split('\n')) {
        if (line.startsWith("Umask:")) {
            bool ok = false;
            const uint m = line.mid(6).trimmed().toUInt(&ok, 8);
            if (ok)
                mask = static_cast<mode_t>(m & 0777);
            break;
        }
    }
    return 0666 & ~mask;
}

void ReplacementFile::CheckDestinationWritable() const
{
    // The rename needs only the folder's permission; the file's own decides
    // whether the user may replace its content. The effective ids answer
    // (the superuser keeps the right to write any file).
    if (::faccessat(AT_FDCWD, m_target.constData(), W_OK, AT_EACCESS) == 0)
        return;
    const int error = errno;
    if (error == ENOENT)
        return; // a new file
    throw ImageIOException(ImageIOException::WriteFailed,
                           QCoreApplication::translate("ImageIO", "Unable to overwrite original image %1: %2")
                               .arg(QFile::decodeName(m_target), ImageIOException::SystemErrorText(error)));
}

void ReplacementFile::Create()
{
    struct timespec started {};
    ::clock_gettime(CLOCK_REALTIME, &started);
    CheckDestinationWritable();
    const QFileInfo target(QFile::decodeName(m_target));
    const QString suffix = target.suffix();
    const QByteArray folder = QFile::encodeName(target.absolutePath());
    {
        // Files of ended processes do not appear while this one runs: each
        // folder is looked through once, which keeps a batch of many files
        // in one folder from reading the folder once per file.
        static std::mutex lock;
        static std::set<QByteArray> cleaned;
        std::lock_guard<std::mutex> guard(lock);
        if (cleaned.insert(folder).second)
            RemoveStaleTemporaryFiles(folder, started);
    }
    const QByteArray tail = suffix.isEmpty() ? QByteArray() : "." + QFile::encodeName(suffix);
    QByteArray name = folder + "/" + NamePrefixFor(HostTag(), ::getpid()) + "XXXXXX" + tail;
    // mkstemps creates the file with O_EXCL and mode 0600.
    const int fd = ::mkstemps(name.data(), tail.size());
    if (fd < 0) {
        throw ImageIOException::SystemWriteFailure(
            QT_TRANSLATE_NOOP("ImageIO", "Cannot create filestream. Error code: %1."), errno);
    }
    ::close(fd);
    m_temporary = name;
}

void ReplacementFile::Commit()
{
    const auto fail = [this](int error) {
        throw ImageIOException::WriteFailedWith(
            QCoreApplication::translate("ImageIO", "Unable to overwrite original image %1: %2")
                .arg(QFile::decodeName(m_target), ImageIOException::SystemErrorText(error)),
            error);
    };
    if (m_temporary.isEmpty())
        fail(ENOENT);

    // The metadata step may have replaced the temporary file by a new one of
    // the same name: it is opened again by name, and must still be a plain
    // file of ours.
    const int fd = ::open(m_temporary.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        fail(errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        ::close(fd);
        fail(EPERM);
    }
    mode_t mode = NewFileMode();
    struct stat old {};
    if (::stat(m_target.constData(), &old) == 0) {
        if (!S_ISREG(old.st_mode)) {
            ::close(fd);
            fail(EISDIR);
        }
        mode = old.st_mode & 07777;
        // The new file takes the old one's group (and, for the superuser, its
        // owner too), so that the permission bits keep meaning what they
        // meant. When the user may not give that group, the file keeps the
        // user's own group, whose bits must then grant no more than
        // everybody had: the old group's rights would otherwise go to
        // another group.
        if (st.st_gid != old.st_gid && ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0)
            mode = (mode & ~static_cast<mode_t>(02070)) | ((mode & 07) << 3);
        if (st.st_uid != old.st_uid && ::geteuid() == 0)
            (void)::fchown(fd, old.st_uid, static_cast<gid_t>(-1));
    }
    if (::fchmod(fd, mode) != 0 || ::fsync(fd) != 0) {
        const int error = errno;
        ::close(fd);
        fail(error);
    }
    ::close(fd);
    if (std::rename(m_temporary.constData(), m_target.constData()) != 0)
        fail(errno);
    m_committed = true;

    // Makes the rename itself durable; a failure here no longer loses data.
    const QByteArray folder = QFile::encodeName(QFileInfo(QFile::decodeName(m_target)).absolutePath());
    const int dirFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
}

} // namespace didora
