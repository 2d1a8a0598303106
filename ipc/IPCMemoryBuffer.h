#pragma once
// A named block of shared memory with a 4-byte size prefix before the
// payload: the one way the program and the plug-in share bulk data (pixels,
// colours, parameter blobs) and the storage of every message queue.
//
// One process owns a buffer: it creates the mapping (and, in the program's
// build, may grow it); the other opens it by the full name that travels in a
// message. Owner names are prefix + suffix, followed by a decimal counter
// when the counter flag is set (the first mapping "0", the one after the
// first growth "1", and so on), then "_" and a random token drawn for every
// mapping (ipc/ChannelName.h): "OutData1230_x7Qa9Zk". A name that another
// live object has is given up for one with a new token.
//
// Shared layout (little-endian): offset 0, signed 32-bit payload size
// written by the owner at every mapping; offset 4, the payload.
//
// Safety: an owner never attaches to an older mapping: any object of that
// name is unlinked first (a peer keeps what it has mapped) and the new one
// is made with O_EXCL and mode 0600. An opener takes the payload size from
// the prefix only when the mapping, as fstat measures it, holds that many
// bytes. The payload has no lock: access is ordered by the messages that
// name the buffer.
//
// Failures: InterProcessException "IPC cannot create file mapping" (cannot
// create, no such name, not ours), "IPC cannot map view of file", "IPC
// buffer size exceeds its mapping" (a prefix larger than the mapping).
// After a failure the buffer holds no view: data() is null and size() 0.

#include <cstdint>
#include <memory>
#include <string>

namespace didora {

namespace platform {
class SharedObject;
}

class IPCMemoryBuffer {
public:
    /// Owner: takes the parts of the name and maps at once.
    IPCMemoryBuffer(const std::string& prefix, const std::string& suffix, int32_t payloadSize, bool counter);
    /// Opener: nothing mapped until open().
    explicit IPCMemoryBuffer(bool counter);
    ~IPCMemoryBuffer();
    IPCMemoryBuffer(const IPCMemoryBuffer&) = delete;
    IPCMemoryBuffer& operator=(const IPCMemoryBuffer&) = delete;

    /// Owner: a new mapping under the next name, payload size written at
    /// offset 0. Opener: maps the current name and reads its payload size.
    void map();
    /// Opener only: drops what it holds, then maps `fullName`. Nothing on an owner.
    void open(const std::string& fullName);
#if defined(DIDORA_IPC_SERVER_BUILD)
    /// Owner only, and only to a larger size: drops the mapping and maps
    /// anew (the next counter name when the counter flag is set); the old
    /// content is not carried over. False (nothing changed) otherwise.
    bool grow(int32_t newPayloadSize);
#endif

    /// The payload while mapped, else null.
    uint8_t* data() const;
    /// Payload bytes while mapped, else 0.
    int32_t size() const;
    /// Full name of the current mapping (what goes into a message).
    const std::string& name() const { return m_name; }

    bool owner() const { return m_owner; }
    /// Decides how a later map() behaves and whether growth is allowed.
    void setOwner(bool owner) { m_owner = owner; }

private:
    void unmap();

    bool m_counterFlag = false;
    std::string m_name;
    std::string m_prefix;
    int32_t m_payloadSize = 0;
    bool m_owner = false;
    std::string m_suffix;
    int32_t m_counter = 0;
    std::unique_ptr<platform::SharedObject> m_object;
};

} // namespace didora
