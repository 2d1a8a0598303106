#include "effects/framework/AtomicFileWriter.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace didora {

namespace {

// The process umask, read without changing it (setting and restoring it would
// race with files other threads create meanwhile).
mode_t CurrentUmask()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly | QIODevice::Text)) {
        while (!status.atEnd()) {
            const QByteArray line = status.readLine(256);
            if (line.startsWith("Umask:")) {
                bool ok = false;
                const uint m = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok)
                    return static_cast<mode_t>(m & 0777);
            }
        }
    }
    return 022;
}

} // namespace

bool WriteFileAtomically(const QString& path, const std::function<bool(QIODevice&)>& write)
{
    if (path.isEmpty())
        return false;
    const QFileInfo target(path);
    const QByteArray finalName = QFile::encodeName(target.absoluteFilePath());

    // mkstemp creates the file with O_EXCL and mode 0600 beside the target.
    QByteArray tmpl = finalName + ".XXXXXX";
    const int fd = mkstemp(tmpl.data());
    if (fd < 0)
        return false;
    const QByteArray tmpName = tmpl;

    bool ok = true;
    {
        QFile file;
        if (!file.open(fd, QIODevice::WriteOnly, QFileDevice::DontCloseHandle)) {
            ok = false;
        } else {
            ok = write(file);
            ok = file.flush() && ok;
            ok = ok && file.error() == QFileDevice::NoError;
            file.close();
        }
    }

    if (ok) {
        struct stat st;
        mode_t mode = 0666 & ~CurrentUmask();
        if (stat(finalName.constData(), &st) == 0 && S_ISREG(st.st_mode))
            mode = st.st_mode & 07777;
        ok = fchmod(fd, mode) == 0;
    }
    ok = ok && fsync(fd) == 0;
    ok = (close(fd) == 0) && ok;

    if (ok)
        ok = std::rename(tmpName.constData(), finalName.constData()) == 0;
    if (!ok) {
        unlink(tmpName.constData());
        return false;
    }

    // Make the rename itself durable; a failure here no longer loses data.
    const QByteArray folder = QFile::encodeName(target.absolutePath());
    const int dirFd = open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        fsync(dirFd);
        close(dirFd);
    }
    return true;
}

} // namespace didora
