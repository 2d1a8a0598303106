/*
 * Copies a byte buffer into an anonymous in-memory file and returns its descriptor.
 */
#include "fuzz/FuzzInput.h"

#include <sys/mman.h>
#include <unistd.h>

namespace didora {
namespace fuzz {

int MemoryFileWith(const uint8_t* data, size_t size)
{
    const int fd = ::memfd_create("fuzz-input", MFD_CLOEXEC);
    if (fd < 0)
        return -1;
    size_t done = 0;
    // A write may be partial, so each pass resumes at done.
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n <= 0) {
            ::close(fd);
            return -1;
        }
        done += static_cast<size_t>(n);
    }
    // Writing leaves the offset at the end, where reads find nothing.
    if (::lseek(fd, 0, SEEK_SET) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace fuzz
} // namespace didora
