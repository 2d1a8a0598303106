#pragma once
// An open, regular image file, read by the decoders through its descriptor.
//
// Opening never blocks on special files (FIFOs, devices) and refuses
// anything that is not a regular file. Open errors that can clear up by
// themselves (interrupted call, descriptor table full, file briefly busy) are
// retried for up to two seconds; others fail at once.

#include <QString>

#include <cstdint>
#include <cstdio>

namespace didora {

class ImageFileHandle {
public:
    ImageFileHandle() = default;
    ~ImageFileHandle();
    ImageFileHandle(const ImageFileHandle&) = delete;
    ImageFileHandle& operator=(const ImageFileHandle&) = delete;

    /// Opens `path` for reading. Throws ImageIOException FileBusy when the
    /// file cannot be opened, IoError when it is not a regular file.
    void Open(const QString& path);

    int Descriptor() const { return m_fd; }
    /// Size of the file when it was opened, in bytes.
    int64_t Size() const { return m_size; }
    /// Hands the descriptor over (the caller closes it); -1 when none is held.
    int Release();
    /// A stdio stream over the descriptor, which the stream then owns (close
    /// it with fclose); null when the stream cannot be made (the descriptor
    /// stays with this object then).
    FILE* ReleaseAsStream();

private:
    int m_fd = -1;
    int64_t m_size = 0;
};

} // namespace didora
