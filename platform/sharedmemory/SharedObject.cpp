/*
 * Gives named shared memory the lifetime of a counted kernel object: it exists while some live
 * process holds it. Each object is a fixed header followed by the caller's body, and the header
 * keeps a table of holder pids under a robust cross-process mutex. Make fills the object and
 * publishes its magic last; Open checks the magic, drops dead holders and takes a slot; whoever
 * finds no live holder left sets retired and unlinks the name. A process that exits normally gives
 * up its holds through an exit handler, and what killed processes leave is removed by the sweep,
 * which also runs before a process makes its first object.
 */
#include "platform/sharedmemory/SharedObject.h"

#include "platform/process/ProcessHandle.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace didora::platform {

namespace {

constexpr uint32_t kMagic = 0x4b575348u; // "KWSH"
constexpr uint32_t kVersion = 1;
// The body starts at this fixed offset in every mapping, so a body of 64 bytes makes an object of
// 320.
constexpr size_t kHeaderSize = 256;
// Slots count holds, not processes: a process that opens the same object twice uses two.
constexpr int kMaxHolders = 32;
constexpr size_t kMaxNameLength = 200;
// A header not yet complete this long after the object was made belongs to a
// creator that died half-way.
constexpr time_t kHalfMadeSeconds = 60;

// Lives in the shared mapping and is read by other processes, so a change of layout needs a new
// kVersion; Open refuses an object whose version differs. A holder slot is 0 when free and a pid
// otherwise, and free slots may lie between used ones.
struct Header {
    std::atomic<uint32_t> magic; // written last by the creator
    uint32_t version;
    uint32_t kind;
    uint32_t retired; // set under the lock by the holder that unlinks the name
    pthread_mutex_t lock;
    int32_t holders[kMaxHolders];
};
static_assert(sizeof(Header) <= kHeaderSize, "shared object header");
// An atomic that is not lock-free may rely on a lock private to each process, which would order
// nothing between two of them.
static_assert(std::atomic<uint32_t>::is_always_lock_free, "lock-free atomics across processes");

std::string PosixName(const std::string& name)
{
    return std::string("/") + SharedObjectPrefix() + name;
}

// The same file as PosixName gives, but as a full path: lstat needs "/dev/shm/didora7-live" where
// shm_open takes "/didora7-live".
std::string FolderPath(const std::string& name)
{
    return std::string(SharedMemoryFolder()) + "/" + SharedObjectPrefix() + name;
}

// The robust header lock; a holder that died while holding it leaves the
// table consistent enough (slots are single words), so it is taken over.
class HeaderLock {
public:
    explicit HeaderLock(Header* h) : m_h(h)
    {
        // EOWNERDEAD means the lock is ours although its last owner died. It must be marked
        // consistent before unlocking, or the mutex becomes unusable for everyone. Other errors do
        // not throw; they leave Locked() false.
        int rc = pthread_mutex_lock(&h->lock);
        if (rc == EOWNERDEAD) {
            pthread_mutex_consistent(&h->lock);
            rc = 0;
        }
        m_locked = rc == 0;
    }
    ~HeaderLock()
    {
        if (m_locked)
            pthread_mutex_unlock(&m_h->lock);
    }
    bool Locked() const { return m_locked; }

private:
    Header* m_h;
    bool m_locked = false;
};

// Drops dead processes from the table; returns the live holders left.
int PruneHolders(Header* h)
{
    // Expects the header lock to be held, since it writes slots. A table of {self, dead pid, 0,
    // self} becomes {self, 0, 0, self} and gives 2.
    const int32_t self = static_cast<int32_t>(::getpid());
    int live = 0;
    for (int32_t& slot : h->holders) {
        if (slot == 0)
            continue;
        if (slot != self && !IsProcessRunning(slot)) {
            slot = 0;
            continue;
        }
        ++live;
    }
    return live;
}

// Tells whether the name still leads to the object that the caller has open. Names can be unlinked
// and made anew at any time, so device and inode are compared; lstat looks at the entry itself and
// does not follow a link.
bool SameObject(const std::string& name, uint64_t dev, uint64_t ino)
{
    struct stat st;
    if (::lstat(FolderPath(name).c_str(), &st) != 0)
        return false;
    return static_cast<uint64_t>(st.st_dev) == dev && static_cast<uint64_t>(st.st_ino) == ino;
}

void InitRobustMutex(pthread_mutex_t* m)
{
    pthread_mutexattr_t a;
    pthread_mutexattr_init(&a);
    pthread_mutexattr_setpshared(&a, PTHREAD_PROCESS_SHARED);
    // Robust, so that the death of a process inside the lock is reported to the next locker
    // instead of blocking it forever.
    pthread_mutexattr_setrobust(&a, PTHREAD_MUTEX_ROBUST);
    pthread_mutex_init(m, &a);
    pthread_mutexattr_destroy(&a);
}

// Unlinks an object of ours that nobody alive holds (or that a creator left
// half-made long ago). True when the name was removed.
bool RemoveIfDead(const std::string& name)
{
    const int fd = ::shm_open(PosixName(name).c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0);
    if (fd < 0)
        return false;
    struct stat st;
    bool removed = false;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()) {
        // Age matters only for objects without a valid header. One made 10 seconds ago is left to
        // its creator, one untouched for 61 seconds counts as abandoned.
        const bool old = std::time(nullptr) - st.st_ctime > kHalfMadeSeconds;
        void* map = MAP_FAILED;
        // A file shorter than the header is not mapped, as touching pages past its end would raise
        // SIGBUS. It is judged by age alone.
        if (static_cast<uint64_t>(st.st_size) >= kHeaderSize)
            map = ::mmap(nullptr, kHeaderSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        bool dead = false;
        if (map == MAP_FAILED) {
            dead = old;
        } else {
            Header* h = static_cast<Header*>(map);
            if (h->magic.load(std::memory_order_acquire) != kMagic || h->version != kVersion) {
                dead = old;
            } else {
                HeaderLock lock(h);
                // A finished object is judged by its holders, however young it is. If retired is
                // already set, an earlier remover may have ended before its unlink, so the removal
                // is completed here.
                if (lock.Locked() && (h->retired || PruneHolders(h) == 0)) {
                    // Set before the lock is released, so that an Open which has already mapped
                    // this object is turned away instead of joining it.
                    h->retired = 1;
                    dead = true;
                }
            }
            ::munmap(map, kHeaderSize);
        }
        // Between opening and this point the name may have passed to a new object, which must not
        // be unlinked.
        if (dead && SameObject(name, st.st_dev, st.st_ino))
            removed = ::shm_unlink(PosixName(name).c_str()) == 0;
    }
    ::close(fd);
    return removed;
}

// Every object this process holds, so that a process ending without its
// destructors can still leave the holder tables. Never destroyed: objects
// held by static objects may be closed during static destruction.
struct Registry {
    std::mutex mutex;
    // Plain pointers that own nothing; each object enters itself once it holds a slot and is taken
    // out by its destructor.
    std::vector<SharedObject*> objects;
};

Registry& TheRegistry()
{
    // The exit handler is installed together with the first use, exactly once even when several
    // threads arrive together.
    static Registry* r = [] {
        auto* registry = new Registry;
        std::atexit(ReleaseAllSharedObjects);
        return registry;
    }();
    return *r;
}

void Register(SharedObject* o)
{
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> g(r.mutex);
    r.objects.push_back(o);
}

void Unregister(SharedObject* o)
{
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> g(r.mutex);
    for (auto it = r.objects.begin(); it != r.objects.end(); ++it) {
        if (*it == o) {
            r.objects.erase(it);
            return;
        }
    }
}

void SweepOnce()
{
    // One sweep per process is enough here, because Make still checks the single name it needs
    // when that name is taken.
    static std::once_flag once;
    std::call_once(once, [] { SweepDeadObjects(); });
}

[[noreturn]] void Fail(SharedObjectFailure f, const std::string& name, const char* what)
{
    throw SharedObjectError(f, std::string(what) + ": " + name);
}

} // namespace

const char* SharedObjectPrefix()
{
    return "didora7-";
}

const char* SharedMemoryFolder()
{
    return "/dev/shm";
}

bool IsValidSharedObjectName(const std::string& name)
{
    // With the 8 characters of the prefix, the longest name gives 208, within the usual file name
    // limit of 255.
    if (name.empty() || name.size() > kMaxNameLength || name == "." || name == "..")
        return false;
    // Leaving out '/' keeps the resulting path inside the shared-memory folder.
    for (const char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                        c == '-' || c == '.';
        if (!ok)
            return false;
    }
    return true;
}

std::unique_ptr<SharedObject> SharedObject::Create(const std::string& name, uint32_t kind, size_t bodySize,
                                                   const Initialiser& init)
{
    return Make(name, kind, bodySize, init, false);
}

std::unique_ptr<SharedObject> SharedObject::Recreate(const std::string& name, uint32_t kind, size_t bodySize,
                                                     const Initialiser& init)
{
    return Make(name, kind, bodySize, init, true);
}

std::unique_ptr<SharedObject> SharedObject::Make(const std::string& name, uint32_t kind, size_t bodySize,
                                                 const Initialiser& init, bool replace)
{
    if (!IsValidSharedObjectName(name))
        Fail(SharedObjectFailure::BadName, name, "Not a shared object name");
    // The cap of 2^40 keeps the sum of header and body far from overflow.
    if (bodySize > (static_cast<size_t>(1) << 40))
        Fail(SharedObjectFailure::CreateFailed, name, "Shared object too large");
    SweepOnce();
    const std::string posix = PosixName(name);

    // Replacing does not wait for live holders. They keep their mapping of the old object, and
    // when they leave, the inode check stops them from unlinking the new one.
    if (replace) {
        struct stat st;
        if (::lstat(FolderPath(name).c_str(), &st) == 0) {
            if (st.st_uid != ::geteuid() || !S_ISREG(st.st_mode))
                Fail(SharedObjectFailure::NotOurs, name, "Shared object name taken by another user");
            ::shm_unlink(posix.c_str());
        }
    }

    int fd = -1;
    // O_EXCL lets just one creator win. If the name exists, the first round tries to remove a dead
    // object and goes again; a name that is taken once more in the second round belongs to another
    // creator, so the call fails.
    for (int attempt = 0; attempt < 2 && fd < 0; ++attempt) {
        fd = ::shm_open(posix.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0)
            break;
        if (errno != EEXIST)
            Fail(SharedObjectFailure::CreateFailed, name, "Cannot create shared object");
        if (attempt > 0 || !RemoveIfDead(name))
            Fail(SharedObjectFailure::AlreadyExists, name, "Shared object exists");
    }

    // For failures before o owns the descriptor and the mapping. It always throws, so the code
    // after a call to it is not reached.
    auto cleanup = [&](SharedObjectFailure f, const char* what) {
        ::shm_unlink(posix.c_str());
        ::close(fd);
        Fail(f, name, what);
    };
    // The mode asked for is reduced by the umask; 0600 exactly, and ours.
    ::fchmod(fd, 0600);
    struct stat st;
    if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid() || !S_ISREG(st.st_mode))
        cleanup(SharedObjectFailure::NotOurs, "Created shared object is not ours");
    const size_t mapSize = kHeaderSize + bodySize;
    // The new bytes read as zero, so another process that opens the object early finds no magic
    // and treats it as not ready.
    if (::ftruncate(fd, static_cast<off_t>(mapSize)) != 0)
        cleanup(SharedObjectFailure::CreateFailed, "Cannot size shared object");
    void* map = ::mmap(nullptr, mapSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (map == MAP_FAILED)
        cleanup(SharedObjectFailure::MapFailed, "Cannot map shared object");

    // From here the destructor does the cleaning up. m_held stays false until lock and table are
    // set up, so it cannot touch an unfinished header.
    std::unique_ptr<SharedObject> o(new SharedObject);
    o->m_name = name;
    o->m_fd = fd;
    o->m_map = map;
    o->m_mapSize = mapSize;
    o->m_body = static_cast<char*>(map) + kHeaderSize;
    o->m_bodySize = bodySize;
    o->m_dev = static_cast<uint64_t>(st.st_dev);
    o->m_ino = static_cast<uint64_t>(st.st_ino);

    Header* h = new (map) Header;
    h->version = kVersion;
    h->kind = kind;
    h->retired = 0;
    InitRobustMutex(&h->lock);
    for (int32_t& slot : h->holders)
        slot = 0;
    // The creator's pid must be in the table before the magic appears, or a sweep could see a
    // complete object without holders and remove it.
    h->holders[0] = static_cast<int32_t>(::getpid());
    o->m_held = true;
    Register(o.get());
    if (init)
        init(o->m_body); // an exception here destroys o, which removes the name again
    // Pairs with the acquire loads in Open and RemoveIfDead: a process that sees the magic also
    // sees the header fields and the body that init wrote.
    h->magic.store(kMagic, std::memory_order_release);
    return o;
}

std::unique_ptr<SharedObject> SharedObject::Open(const std::string& name, uint32_t kind, size_t minBodySize)
{
    if (!IsValidSharedObjectName(name))
        Fail(SharedObjectFailure::BadName, name, "Not a shared object name");
    const int fd = ::shm_open(PosixName(name).c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0);
    if (fd < 0) {
        // ELOOP is what O_NOFOLLOW gives for a symbolic link under this name.
        if (errno == EACCES || errno == EPERM || errno == ELOOP)
            Fail(SharedObjectFailure::NotOurs, name, "Shared object is not ours");
        Fail(SharedObjectFailure::NotFound, name, "No shared object");
    }
    auto fail = [&](SharedObjectFailure f, const char* what) {
        ::close(fd);
        Fail(f, name, what);
    };
    struct stat st;
    if (::fstat(fd, &st) != 0)
        fail(SharedObjectFailure::NotFound, "No shared object");
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
        fail(SharedObjectFailure::NotOurs, "Shared object is not ours");
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    // The first test guards the subtraction: with a size of 100, size - kHeaderSize would wrap to
    // a huge number and pass the second. A minimum body of 64 needs at least 320 bytes.
    if (size < kHeaderSize || size - kHeaderSize < minBodySize || size > (static_cast<uint64_t>(1) << 41))
        fail(SharedObjectFailure::TooSmall, "Shared object too small");
    void* map = ::mmap(nullptr, static_cast<size_t>(size), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (map == MAP_FAILED)
        fail(SharedObjectFailure::MapFailed, "Cannot map shared object");
    Header* h = static_cast<Header*>(map);
    // The failure helpers undo in reverse order: unmap, close, then throw. Once the mapping exists
    // this one must be used, or it would leak.
    auto failMapped = [&](SharedObjectFailure f, const char* what) {
        ::munmap(map, static_cast<size_t>(size));
        fail(f, what);
    };
    if (h->magic.load(std::memory_order_acquire) != kMagic || h->version != kVersion)
        failMapped(SharedObjectFailure::NotFound, "Shared object not ready");
    if (h->kind != kind)
        failMapped(SharedObjectFailure::NotOurs, "Shared object of another kind");
    // The outcome is only noted under the lock and acted on after the block. Failing inside would
    // unmap the header while HeaderLock still has to unlock the mutex in it.
    bool abandoned = false;
    bool full = false;
    bool removing = false;
    {
        HeaderLock lock(h);
        // A retired object can still be found by name for the moment between the flag and the
        // unlink.
        if (!lock.Locked() || h->retired) {
            removing = true;
        } else if (PruneHolders(h) == 0) {
            // Every holder has ended: the object no longer exists, as a kernel
            // object would not after its last handle closed.
            h->retired = 1;
            abandoned = true;
        } else {
            int32_t* free = nullptr;
            // The first free slot is taken without looking for our own pid, so each hold has its
            // own slot to give back.
            for (int32_t& slot : h->holders) {
                if (slot == 0) {
                    free = &slot;
                    break;
                }
            }
            if (free)
                *free = static_cast<int32_t>(::getpid());
            else
                full = true;
        }
    }
    if (removing)
        failMapped(SharedObjectFailure::NotFound, "Shared object is being removed");
    if (abandoned) {
        if (SameObject(name, st.st_dev, st.st_ino))
            ::shm_unlink(PosixName(name).c_str());
        failMapped(SharedObjectFailure::NotFound, "No shared object");
    }
    if (full)
        failMapped(SharedObjectFailure::HolderTableFull, "Shared object has too many holders");
    std::unique_ptr<SharedObject> o(new SharedObject);
    o->m_name = name;
    o->m_fd = fd;
    o->m_map = map;
    o->m_mapSize = static_cast<size_t>(size);
    o->m_body = static_cast<char*>(map) + kHeaderSize;
    o->m_bodySize = static_cast<size_t>(size - kHeaderSize);
    o->m_dev = static_cast<uint64_t>(st.st_dev);
    o->m_ino = static_cast<uint64_t>(st.st_ino);
    // The slot was taken above; this makes the destructor return it.
    o->m_held = true;
    Register(o.get());
    return o;
}

SharedObject::~SharedObject()
{
    // Must come before munmap, because the lock and the table lie in the mapping.
    ReleaseHold();
    Unregister(this);
    if (m_map)
        ::munmap(m_map, m_mapSize);
    if (m_fd >= 0)
        ::close(m_fd);
}

int SharedObject::HolderCount()
{
    Header* h = static_cast<Header*>(m_map);
    HeaderLock lock(h);
    // Counts holds after dropping dead processes, so a process with two open objects of this name
    // counts twice.
    return PruneHolders(h);
}

void SharedObject::ReleaseHold()
{
    // Makes a second call harmless: the exit handler may release the hold first and the destructor
    // of a static object come later.
    if (!m_held)
        return;
    m_held = false;
    Header* h = static_cast<Header*>(m_map);
    const int32_t self = static_cast<int32_t>(::getpid());
    bool last = false;
    {
        HeaderLock lock(h);
        if (!lock.Locked())
            return;
        // Clears one slot only, since further entries with this pid belong to other objects of
        // this process.
        for (int32_t& slot : h->holders) {
            if (slot == self) {
                slot = 0;
                break;
            }
        }
        // Dead holders do not keep the object: with {self, dead pid} nobody is left once our slot
        // is cleared, so this call removes the name. The unlink follows after unlocking, and
        // retired keeps newcomers out in between.
        if (PruneHolders(h) == 0 && !h->retired) {
            h->retired = 1;
            last = true;
        }
    }
    // The name may meanwhile have been given to a newer object: leave that one.
    if (last && SameObject(m_name, m_dev, m_ino))
        ::shm_unlink(PosixName(m_name).c_str());
}

size_t SweepDeadObjects()
{
    size_t removed = 0;
    for (const std::string& name : ListSharedObjects()) {
        // A name that vanished since the listing fails to open and is not counted, so several
        // processes may sweep at once.
        if (RemoveIfDead(name))
            ++removed;
    }
    return removed;
}

std::vector<std::string> ListSharedObjects()
{
    std::vector<std::string> names;
    DIR* dir = ::opendir(SharedMemoryFolder());
    if (!dir)
        return names;
    const std::string prefix = SharedObjectPrefix();
    while (dirent* e = ::readdir(dir)) {
        const std::string entry = e->d_name;
        // An entry that is just the prefix is skipped. "didora7-live" is listed as "live", the
        // form that Open and RemoveIfDead expect.
        if (entry.size() > prefix.size() && entry.compare(0, prefix.size(), prefix) == 0) {
            const std::string name = entry.substr(prefix.size());
            if (IsValidSharedObjectName(name))
                names.push_back(name);
        }
    }
    ::closedir(dir);
    return names;
}

void ReleaseAllSharedObjects()
{
    Registry& r = TheRegistry();
    // ReleaseHold does not use the registry, so holding its mutex here cannot deadlock. The
    // objects stay listed and mapped, and their destructors can still run afterwards.
    std::lock_guard<std::mutex> g(r.mutex);
    for (SharedObject* o : r.objects)
        o->ReleaseHold();
}

} // namespace didora::platform
