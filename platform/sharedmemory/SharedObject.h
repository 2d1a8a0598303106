#pragma once
// Named shared memory between the processes of one user, standing where the
// program's named kernel objects (file mappings, mutexes, events) would.
//
// A POSIX shared-memory name outlives every handle on it, where a named
// kernel object disappears with its last handle. To behave alike, every
// object starts with a small header holding a table of the processes that
// hold it; closing removes this process from the table, and the last holder
// unlinks the name. Names whose holders have all died (a process killed
// before it could close) are swept by SweepDeadObjects, which the first
// creation in each process runs.
//
// Safety: /dev/shm is shared by all users. Objects are created with O_EXCL
// and mode 0600; every open checks with fstat that the object is a regular
// file owned by the effective user and large enough for what its header
// promises; a name is a plain word (letters, digits, '_', '-' and '.') that
// can never leave the shared-memory folder. Only our own objects are ever
// unlinked.
//
// Layout: a 256-byte header (magic, kind, retired flag, a process-shared
// robust mutex, the holder table), then the body the caller asked for. The
// body is zero-filled at creation; the caller's initialiser runs before the
// object can be opened by anyone.
//
// Threads: an object may be used from several threads; the header is
// guarded by its own lock. The process-wide list of held objects is guarded.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace didora::platform {

enum class SharedObjectFailure {
    BadName,       ///< not a plain word, or too long
    NotFound,      ///< no object of that name (or it is being removed)
    AlreadyExists, ///< a live object of that name exists
    NotOurs,       ///< owned by another user, not a regular file, or of another kind
    TooSmall,      ///< smaller than its header or than the body asked for
    CreateFailed,  ///< the system refused to create or size it
    MapFailed,     ///< the system refused to map it
    HolderTableFull
};

class SharedObjectError : public std::runtime_error {
public:
    SharedObjectError(SharedObjectFailure failure, const std::string& what)
        : std::runtime_error(what), m_failure(failure)
    {
    }
    SharedObjectFailure Failure() const { return m_failure; }

private:
    SharedObjectFailure m_failure;
};

class SharedObject {
public:
    /// The initialiser of a new object's body (zero-filled, BodySize bytes).
    using Initialiser = std::function<void(void* body)>;

    /// Creates a new object. An existing object of that name whose holders
    /// have all ended is removed first; a live one gives AlreadyExists.
    static std::unique_ptr<SharedObject> Create(const std::string& name, uint32_t kind, size_t bodySize,
                                                const Initialiser& init = Initialiser());
    /// Unlinks any object of ours of that name (its holders keep what they
    /// mapped), then creates a new one with O_EXCL: never attaches to an
    /// older mapping.
    static std::unique_ptr<SharedObject> Recreate(const std::string& name, uint32_t kind, size_t bodySize,
                                                  const Initialiser& init = Initialiser());
    /// Opens an existing object of that kind whose body holds at least
    /// `minBodySize` bytes.
    static std::unique_ptr<SharedObject> Open(const std::string& name, uint32_t kind, size_t minBodySize);

    /// Leaves the holder table; the last holder unlinks the name (unless it
    /// already names a newer object).
    ~SharedObject();
    SharedObject(const SharedObject&) = delete;
    SharedObject& operator=(const SharedObject&) = delete;

    void* Body() const { return m_body; }
    /// Bytes of the body as mapped (from fstat, never from the object's content).
    size_t BodySize() const { return m_bodySize; }
    const std::string& Name() const { return m_name; }

    /// Number of live processes in the holder table (dead ones are dropped).
    int HolderCount();

    /// Leaves the holder table at once (unlinking when last) without
    /// unmapping; used when the process ends without running destructors.
    void ReleaseHold();

private:
    SharedObject() = default;
    static std::unique_ptr<SharedObject> Make(const std::string& name, uint32_t kind, size_t bodySize,
                                              const Initialiser& init, bool replace);

    std::string m_name;
    int m_fd = -1;
    void* m_map = nullptr;
    size_t m_mapSize = 0;
    void* m_body = nullptr;
    size_t m_bodySize = 0;
    uint64_t m_dev = 0;
    uint64_t m_ino = 0;
    bool m_held = false;
};

/// The prefix every object name gets in the shared-memory folder.
const char* SharedObjectPrefix();
/// The folder where POSIX shared memory lives (/dev/shm).
const char* SharedMemoryFolder();
/// True for a plain word of 1..200 letters, digits, '_', '-' or '.' that is
/// not "." or "..".
bool IsValidSharedObjectName(const std::string& name);

/// Removes every object of ours whose holders have all ended, and objects
/// left half-made for more than a minute. Returns how many were removed.
/// Runs once by itself before the first creation of each process.
size_t SweepDeadObjects();

/// The names (without prefix) of our objects that exist now.
std::vector<std::string> ListSharedObjects();

/// Leaves the holder table of every object this process still holds, as if
/// each were closed; for a process that ends without running destructors.
void ReleaseAllSharedObjects();

} // namespace didora::platform
