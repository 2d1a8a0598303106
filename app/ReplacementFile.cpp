#include "app/ReplacementFile.h"

#include "app/ImageIOException.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace didora {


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
    if (!m_temporary.isEmpty() && !m_committed)
        ::unlink(m_temporary.constData());
}

mode_t ReplacementFile::NewFileMode()
{
    // The umask is read without changing it: setting and restoring it would
    // race with files other threads create meanwhile.
    mode_t mask = 022;
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly | QIODevice::Text)) {
        while (!status.atEnd()) {
            const QByteArray line = status.readLine(256);
            if (line.startsWith("Umask:")) {
                bool ok = false;
                const uint m = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok)
                    mask = static_cast<mode_t>(m & 0777);
                break;
            }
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
    CheckDestinationWritable();
    const QFileInfo target(QFile::decodeName(m_target));
    const QString suffix = target.suffix();
    const QByteArray folder = QFile::encodeName(target.absolutePath());
    const QByteArray tail = suffix.isEmpty() ? QByteArray() : "." + QFile::encodeName(suffix);
    QByteArray name = folder + "/" + kNamePrefix + "XXXXXX" + tail;
    // mkstemps creates the file with O_EXCL and mode 0600.
    const int fd = ::mkstemps(name.data(), tail.size());
    if (fd < 0) {
        const int error = errno;
        throw ImageIOException(ImageIOException::WriteFailed,
                               QCoreApplication::translate("ImageIO", "Cannot create filestream. Error code: %1.")
                                       .arg(error) +
                                   QLatin1Char(' ') + ImageIOException::SystemErrorText(error));
    }
    ::close(fd);
    m_temporary = name;
}

void ReplacementFile::Commit()
{
    const auto fail = [this](int error) {
        throw ImageIOException(
            ImageIOException::WriteFailed,
            QCoreApplication::translate("ImageIO", "Unable to overwrite original image %1: %2")
                .arg(QFile::decodeName(m_target), ImageIOException::SystemErrorText(error)));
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
