/*
 * Makes folders refuse writes while an object lives, so that tests can provoke failed writes, and
 * undoes it in the destructors. One class clears the folder's write bits and, for root, takes
 * capabilities off the calling thread. The other mounts a small tmpfs or, where mounting fails,
 * falls back to a file size limit; it restricts nothing until Fill() is called. Each object
 * records what it managed to change, and its destructor reverts just that.
 */
#include "ui/presets/tests/RestrictedFolders.h"

#include <QFile>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace didora::testing {

namespace {

// The capabilities that let root write into a folder without write bits.
constexpr unsigned kWriteOverrides =
    (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER) | (1u << CAP_LINUX_IMMUTABLE);

// Version 3 capability sets are 64 bits wide and come as two structs of 32 bits, hence the array
// of two. The 0 in the header means the calling thread.
bool ThreadCapabilities(__user_cap_data_struct (&data)[2])
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return syscall(SYS_capget, &header, data) == 0;
}

bool SetThreadCapabilities(__user_cap_data_struct (&data)[2])
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return syscall(SYS_capset, &header, data) == 0;
}

} // namespace

ScopedReadOnlyFolder::ScopedReadOnlyFolder(const QString& folder) : m_folder(folder)
{
    struct stat st;
    const QByteArray name = QFile::encodeName(folder);
    if (stat(name.constData(), &st) == 0) {
        // The mode stays 0 when stat fails, which tells the destructor to leave the folder alone.
        m_mode = st.st_mode & 07777;
        // Clears the write bits only: 0755 becomes 0555.
        chmod(name.constData(), m_mode & ~0222u);
    }
    __user_cap_data_struct data[2];
    if (geteuid() == 0 && ThreadCapabilities(data)) {
        m_effective[0] = data[0].effective;
        m_effective[1] = data[1].effective;
        // All four overrides have numbers below 32, so the first struct holds them. The permitted
        // set is untouched, which lets the destructor raise them again.
        data[0].effective &= ~kWriteOverrides;
        m_droppedCapabilities = SetThreadCapabilities(data);
    }
}

ScopedReadOnlyFolder::~ScopedReadOnlyFolder()
{
    // Capabilities come back before the chmod, which needs CAP_FOWNER when the folder belongs to
    // another user.
    if (m_droppedCapabilities) {
        __user_cap_data_struct data[2];
        if (ThreadCapabilities(data)) {
            data[0].effective = m_effective[0];
            data[1].effective = m_effective[1];
            SetThreadCapabilities(data);
        }
    }
    if (m_mode)
        chmod(QFile::encodeName(m_folder).constData(), m_mode);
}

ScopedFullDisk::ScopedFullDisk(const QString& folder) : m_folder(folder)
{
    m_mounted = mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                      "size=256k,mode=0755") == 0;
}

ScopedFullDisk::~ScopedFullDisk()
{
    if (m_limited) {
        // The limit is lifted before the handler returns, so no write can meet the limit with the
        // signal active.
        setrlimit(RLIMIT_FSIZE, &m_oldLimit);
        signal(SIGXFSZ, m_oldHandler);
    }
    if (m_mounted)
        umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
}

void ScopedFullDisk::Fill()
{
    if (m_mounted) {
        const QByteArray filler = QFile::encodeName(m_folder + QStringLiteral("/filler"));
        const int fd = open(filler.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd >= 0) {
            const QByteArray block(4096, 'x');
            while (write(fd, block.constData(), block.size()) > 0) {
            }
            // Whatever is left of a block.
            while (write(fd, block.constData(), 1) > 0) {
            }
            close(fd);
        }
        return;
    }
    getrlimit(RLIMIT_FSIZE, &m_oldLimit);
    // SIGXFSZ would end the process by default; ignored, it lets the write fail with EFBIG.
    m_oldHandler = signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = m_oldLimit;
    // Only the soft limit drops, so the destructor may raise it again without privileges.
    limit.rlim_cur = 64;
    m_limited = setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

QString ScopedFullDisk::How() const
{
    return m_mounted ? QStringLiteral("a full 256 KiB tmpfs")
                     : QStringLiteral("a 64-byte file size limit (no right to mount a tmpfs)");
}

} // namespace didora::testing
