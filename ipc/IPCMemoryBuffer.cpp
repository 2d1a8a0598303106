/*
 * Maps a size-prefixed block of shared memory, as its owner or as its opener. Both roles go
 * through map(), which drops the old mapping first and then branches on m_owner: an owner creates
 * an object under a fresh name and writes the prefix, an opener maps m_name and checks the prefix
 * it finds. data() and size() depend on m_object, so a failed map() leaves them at null and 0.
 */
#include "ipc/IPCMemoryBuffer.h"

#include "image/core/DebugSupport.h"
#include "ipc/ChannelName.h"
#include "ipc/InterProcessException.h"
#include "ipc/SharedObjectKinds.h"
#include "platform/sharedmemory/SharedObject.h"

#include <cstring>
#include <limits>

namespace didora {

namespace {

const char* const kCannotCreate = "IPC cannot create file mapping";
const char* const kCannotMap = "IPC cannot map view of file";

// Reduces the platform's failures to the library's two fixed texts; the detailed one goes to the
// debug log only.
[[noreturn]] void Rethrow(const platform::SharedObjectError& e)
{
    DebugLogString(std::string(e.what()) + "\n");
    switch (e.Failure()) {
    case platform::SharedObjectFailure::MapFailed:
    case platform::SharedObjectFailure::TooSmall:
        throw InterProcessException(kCannotMap);
    default:
        throw InterProcessException(kCannotCreate);
    }
}

} // namespace

IPCMemoryBuffer::IPCMemoryBuffer(const std::string& prefix, const std::string& suffix, int32_t payloadSize,
                                 bool counter)
    : m_counterFlag(counter), m_prefix(prefix), m_payloadSize(payloadSize), m_owner(true), m_suffix(suffix)
{
    map();
}

IPCMemoryBuffer::IPCMemoryBuffer(bool counter) : m_counterFlag(counter) {}

IPCMemoryBuffer::~IPCMemoryBuffer() = default;

void IPCMemoryBuffer::unmap()
{
    m_object.reset();
}

void IPCMemoryBuffer::map()
{
    unmap();
    if (m_owner) {
        // The counter moves on once per map(), before the attempts, so retries share its number
        // and differ only in the token.
        std::string base = m_prefix + m_suffix;
        if (m_counterFlag)
            base += std::to_string(m_counter++);
        // The 4 bytes of the prefix must fit on top of the payload within a signed 32-bit size.
        if (m_payloadSize < 0 || m_payloadSize > std::numeric_limits<int32_t>::max() - 4)
            throw InterProcessException(kCannotCreate);
        // A fresh token for every mapping: no name of a buffer follows from
        // the one before it. A name someone else holds is left to them.
        for (int attempt = 1;; ++attempt) {
            m_name = base + "_" + MakeNameToken();
            try {
                m_object =
                    platform::SharedObject::Recreate(m_name, kSharedBufferKind, static_cast<size_t>(m_payloadSize) + 4);
                break;
            } catch (const platform::SharedObjectError& e) {
                // Only a name held by someone else is worth another token; other failures would
                // not change with the name.
                const bool taken = e.Failure() == platform::SharedObjectFailure::AlreadyExists ||
                                   e.Failure() == platform::SharedObjectFailure::NotOurs;
                if (!taken || attempt == kNameAttempts)
                    Rethrow(e);
            }
        }
        const int32_t size = m_payloadSize;
        std::memcpy(m_object->Body(), &size, 4);
        return;
    }
    try {
        // The 4 asks for room for the prefix, which the read and the subtraction below rely on.
        m_object = platform::SharedObject::Open(m_name, kSharedBufferKind, 4);
    } catch (const platform::SharedObjectError& e) {
        Rethrow(e);
    }
    int32_t size = 0;
    std::memcpy(&size, m_object->Body(), 4);
    // The prefix is the peer's word; the mapping's own size is the limit.
    const size_t available = m_object->BodySize() - 4;
    // The check and m_payloadSize use the one local copy, so a prefix the peer changes later has
    // no effect. In a body of 104 bytes, 100 is the largest size accepted.
    if (size < 0 || static_cast<uint64_t>(size) > available) {
        unmap();
        throw InterProcessException("IPC buffer size exceeds its mapping");
    }
    m_payloadSize = size;
}

void IPCMemoryBuffer::open(const std::string& fullName)
{
    if (m_owner)
        return;
    unmap();
    m_name = fullName;
    map();
}

uint8_t* IPCMemoryBuffer::data() const
{
    return m_object ? static_cast<uint8_t*>(m_object->Body()) + 4 : nullptr;
}

int32_t IPCMemoryBuffer::size() const
{
    return m_object ? m_payloadSize : 0;
}

} // namespace didora
