/*
 * Opens a regular file read-only and owns its descriptor until it is closed or handed over. Open
 * retries passing errors, checks the file type on the open descriptor and only then stores it; the
 * release methods pass ownership on, after which the destructor closes nothing.
 */
#include "app/ImageFileHandle.h"

#include "app/ImageIOException.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace didora {

namespace {

constexpr int kRetryMilliseconds = 2000;
constexpr int kRetryPauseMilliseconds = 10;

bool MayClearUp(int error)
{
    return error == EINTR || error == EAGAIN || error == EBUSY || error == ETXTBSY || error == EMFILE ||
           error == ENFILE;
}

} // namespace

ImageFileHandle::~ImageFileHandle()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void ImageFileHandle::Open(const QString& path)
{
    // Closed first, so after a failed Open the object holds no descriptor rather than the old
    // file's.
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    const QByteArray name = QFile::encodeName(path);
    QElapsedTimer clock;
    clock.start();
    int fd = -1;
    for (;;) {
        // O_NONBLOCK keeps a FIFO or device from blocking the open; it is
        // cleared again once the file is known to be regular.
        fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (fd >= 0)
            break;
        const int error = errno;
        // With a 10 ms pause this allows roughly 200 tries; an empty name fails on the first.
        if (name.isEmpty() || !MayClearUp(error) || clock.elapsed() >= kRetryMilliseconds)
            throw ImageIOException(ImageIOException::FileBusy);
        QThread::msleep(kRetryPauseMilliseconds);
    }
    struct stat info {};
    // Asks the descriptor, not the path, so the file checked is the one that will be read.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        throw ImageIOException(ImageIOException::IoError);
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(fd);
        throw ImageIOException(ImageIOException::IoError);
    }
    m_fd = fd;
    m_size = static_cast<int64_t>(info.st_size);
}

int ImageFileHandle::Release()
{
    const int fd = m_fd;
    m_fd = -1;
    return fd;
}

FILE* ImageFileHandle::ReleaseAsStream()
{
    if (m_fd < 0)
        return nullptr;
    FILE* stream = ::fdopen(m_fd, "rb");
    // Given up only on success, otherwise nobody would close the descriptor.
    if (stream)
        m_fd = -1;
    return stream;
}

} // namespace didora
