/*
 * Supplies the handles, descriptors and strings that a host lends its plug-in, as tables of plain
 * functions. The functions in the unnamed namespace are thin adapters: they turn opaque references
 * into records, report failures as error codes and leave the work to the shared helpers further
 * down, which host code can call directly. Descriptors cross into handles through
 * SerializeDescriptor and back through DeserializeDescriptor. Creating and freeing objects moves
 * the live counters, so each object must be released through its matching function. The counters
 * and the known ids are unsynchronised globals.
 */
#include "plugin/host/HostObjects.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace didora::testhost {

namespace {

// The handle is the address of this record, so it stays the same when the data moves. A plug-in
// that reads *handle again after a resize sees the new address; a data pointer it saved earlier
// may be stale.
struct HandleBlock {
    char* data; // first: a handle points here
    int32_t size;
    bool locked;
};

int32_t liveHandles = 0;
int32_t liveDescriptors = 0;
int32_t liveStrings = 0;
// An id is derived from the position in this list, so replacing or reordering the list changes
// what ids given out earlier mean.
std::vector<std::string> knownIds;

HandleBlock* Block(HostHandle h)
{
    return reinterpret_cast<HandleBlock*>(h);
}

// Copies the value's bytes in the machine's own byte order. Appending field by field keeps struct
// padding out of the output.
template <typename T>
void Append(std::vector<uint8_t>& out, const T& v)
{
    const auto* p = reinterpret_cast<const uint8_t*>(&v);
    out.insert(out.end(), p, p + sizeof v);
}

// Moves pos only on success. pos must not be past the end, or the unsigned subtraction would wrap;
// advancing only after the check keeps that true.
template <typename T>
bool Take(const std::vector<uint8_t>& in, size_t& pos, T& v)
{
    if (in.size() - pos < sizeof v)
        return false;
    std::memcpy(&v, in.data() + pos, sizeof v);
    pos += sizeof v;
    return true;
}

HostDescriptor* Desc(HostDescriptorRef d)
{
    return reinterpret_cast<HostDescriptor*>(d);
}

// ---- action control ----
HostErr StringIDToTypeID(const char* id, uint32_t* type)
{
    if (!id || !type)
        return hostBadParametersErr;
    // The third known string gives 0x10002, and a repeated string gets the id of its first
    // position. An unknown string is not an error: the call succeeds with id 0.
    const auto it = std::find(knownIds.begin(), knownIds.end(), std::string(id));
    *type = it == knownIds.end() ? 0 : 0x10000u + uint32_t(it - knownIds.begin());
    return hostNoErr;
}

// ---- action descriptor ----
HostErr Make(HostDescriptorRef* d)
{
    *d = reinterpret_cast<HostDescriptorRef>(new HostDescriptor());
    ++liveDescriptors;
    return hostNoErr;
}
// Null is accepted and leaves the counter alone.
HostErr Free(HostDescriptorRef d)
{
    if (d) {
        delete Desc(d);
        --liveDescriptors;
    }
    return hostNoErr;
}
HostErr HandleToDescriptor(HostHandle h, HostDescriptorRef* d)
{
    // Parses into a local first, so bad bytes allocate nothing and leave *d untouched. The handle
    // is only read and still belongs to the caller.
    HostDescriptor parsed;
    if (!h || !DeserializeDescriptor(HandleBytes(h), parsed))
        return hostBadParametersErr;
    *d = reinterpret_cast<HostDescriptorRef>(new HostDescriptor(std::move(parsed)));
    ++liveDescriptors;
    return hostNoErr;
}
// Each call makes a new handle, counted as live until it is passed to DisposeHandle.
HostErr AsHandle(HostDescriptorRef d, HostHandle* h)
{
    *h = HandleFromBytes(SerializeDescriptor(*Desc(d)));
    return hostNoErr;
}
HostErr GetCount(HostDescriptorRef d, uint32_t* count)
{
    *count = uint32_t(Desc(d)->entries.size());
    return hostNoErr;
}
// Entries keep the order in which their keys were first put, so walking indexes from 0 to GetCount
// - 1 visits them in that order.
HostErr GetKey(HostDescriptorRef d, uint32_t index, uint32_t* key)
{
    if (index >= Desc(d)->entries.size())
        return hostBadParametersErr;
    *key = Desc(d)->entries[index].key;
    return hostNoErr;
}
HostErr HasKey(HostDescriptorRef d, uint32_t key, HostBoolean* has)
{
    *has = FindEntry(*Desc(d), key) ? 1 : 0;
    return hostNoErr;
}
HostErr GetType(HostDescriptorRef d, uint32_t key, uint32_t* type)
{
    const DescriptorValue* v = FindEntry(*Desc(d), key);
    if (!v)
        return hostBadParametersErr;
    *type = v->type;
    return hostNoErr;
}
// The stored alternative must match exactly; nothing is converted, so asking for a double where an
// integer was put fails. A missing key gives the same error, and *out is then left unchanged.
template <typename T>
HostErr Get(HostDescriptorRef d, uint32_t key, T* out)
{
    const DescriptorValue* v = FindEntry(*Desc(d), key);
    if (!v || !std::holds_alternative<T>(v->value))
        return hostBadParametersErr;
    *out = std::get<T>(v->value);
    return hostNoErr;
}
HostErr GetInteger(HostDescriptorRef d, uint32_t key, int32_t* v)
{
    return Get(d, key, v);
}
HostErr GetFloat(HostDescriptorRef d, uint32_t key, double* v)
{
    return Get(d, key, v);
}
HostErr GetBoolean(HostDescriptorRef d, uint32_t key, HostBoolean* v)
{
    // The variant holds bool, so the value is fetched as one and then turned into a HostBoolean.
    bool b = false;
    const HostErr e = Get(d, key, &b);
    if (e == hostNoErr)
        *v = b ? 1 : 0;
    return e;
}
// Makes a separate string on each call, which the caller must give to ReleaseString. Later changes
// to the descriptor do not affect it.
HostErr GetZString(HostDescriptorRef d, uint32_t key, HostZString* s)
{
    std::u16string text;
    const HostErr e = Get(d, key, &text);
    if (e != hostNoErr)
        return e;
    *s = new HostZStringRecord{text};
    ++liveStrings;
    return hostNoErr;
}
HostErr PutInteger(HostDescriptorRef d, uint32_t key, int32_t v)
{
    PutEntry(*Desc(d), {key, hostTypeInteger, v});
    return hostNoErr;
}
HostErr PutFloat(HostDescriptorRef d, uint32_t key, double v)
{
    PutEntry(*Desc(d), {key, hostTypeFloat, v});
    return hostNoErr;
}
HostErr PutBoolean(HostDescriptorRef d, uint32_t key, HostBoolean v)
{
    // The comparison yields a real bool, which selects the variant's bool alternative, the one
    // GetBoolean asks for.
    PutEntry(*Desc(d), {key, hostTypeBoolean, v != 0});
    return hostNoErr;
}
// Null text is stored as an empty string, not refused.
HostErr PutString(HostDescriptorRef d, uint32_t key, const char* text)
{
    PutEntry(*Desc(d), {key, hostTypeText, Utf8ToUtf16(text ? text : "")});
    return hostNoErr;
}
// Copies the text, so the string still belongs to the caller.
HostErr PutZString(HostDescriptorRef d, uint32_t key, HostZString s)
{
    if (!s)
        return hostBadParametersErr;
    PutEntry(*Desc(d), {key, hostTypeText, s->text});
    return hostNoErr;
}

// ---- strings ----
HostErr MakeFromUnicode(const uint16_t* units, size_t count, HostZString* s)
{
    std::u16string text;
    for (size_t i = 0; i < count && units[i] != 0; ++i)
        text.push_back(char16_t(units[i]));
    *s = new HostZStringRecord{text};
    ++liveStrings;
    return hostNoErr;
}
// Counts the terminating zero, so the result can be used directly as the buffer size for
// AsUnicodeCString: "AB" gives 3.
HostErr LengthAsUnicodeCString(HostZString s, size_t* length)
{
    *length = s->text.size() + 1;
    return hostNoErr;
}
HostErr AsUnicodeCString(HostZString s, uint16_t* buffer, size_t size, HostBoolean)
{
    // There must be room for the terminator, and size - 1 would wrap at 0.
    if (size == 0)
        return hostBadParametersErr;
    // Size is in units, not bytes. Text that is too long is cut without an error: "ABCD" into 3
    // units becomes "AB" and a zero.
    const size_t n = std::min(size - 1, s->text.size());
    for (size_t i = 0; i < n; ++i)
        buffer[i] = s->text[i];
    buffer[n] = 0;
    return hostNoErr;
}
HostErr ReleaseString(HostZString s)
{
    if (s) {
        delete s;
        --liveStrings;
    }
    return hostNoErr;
}

// ---- handles ----
HostHandle NewProc(int32_t size)
{
    return NewHandle(size);
}
// The old state is read before it is overwritten; both outputs are optional. The lock is only a
// recorded flag, which SetHandleSize and DisposeHandle do not consult.
void SetLock(HostHandle h, HostBoolean lock, char** address, HostBoolean* oldLock)
{
    if (oldLock)
        *oldLock = Block(h)->locked;
    Block(h)->locked = lock != 0;
    if (address)
        *address = Block(h)->data;
}
char* LockProc(HostHandle h, HostBoolean)
{
    Block(h)->locked = true;
    return Block(h)->data;
}
void UnlockProc(HostHandle h)
{
    Block(h)->locked = false;
}
// Any refusal is reported as a full memory, including a null handle or a negative size.
HostErr SetSizeProc(HostHandle h, int32_t size)
{
    return SetHandleSize(h, size) ? hostNoErr : hostMemFullErr;
}

// ---- buffers ----
HostErr AllocateBuffer(int32_t size, void** buffer)
{
    *buffer = size > 0 ? std::malloc(size_t(size)) : nullptr;
    return *buffer ? hostNoErr : hostMemFullErr;
}
void FreeBuffer(void* buffer)
{
    std::free(buffer);
}
// A fixed answer of 67108864 bytes, whatever has been allocated.
int32_t BufferSpace()
{
    return 64 << 20;
}

} // namespace

HostHandle NewHandle(int32_t size)
{
    if (size < 0)
        return nullptr;
    // The data starts zeroed. Size 0 still allocates one byte, while the recorded size stays 0.
    auto* b = new HandleBlock{static_cast<char*>(std::calloc(size_t(std::max(size, 1)), 1)), size, false};
    ++liveHandles;
    return reinterpret_cast<HostHandle>(b);
}

void DisposeHandle(HostHandle h)
{
    if (!h)
        return;
    std::free(Block(h)->data);
    delete Block(h);
    --liveHandles;
}

int32_t HandleSize(HostHandle h)
{
    return h ? Block(h)->size : 0;
}

bool SetHandleSize(HostHandle h, int32_t size)
{
    if (!h || size < 0)
        return false;
    // Asking for at least one byte avoids realloc with size 0, which may free the block. If
    // realloc fails, the old data and size remain valid.
    char* p = static_cast<char*>(std::realloc(Block(h)->data, size_t(std::max(size, 1))));
    if (!p)
        return false;
    // Clears only the added bytes, so the old size is needed here and is updated afterwards.
    // Shrinking from 10 to 4 and growing back leaves bytes 4 to 9 zero.
    if (size > Block(h)->size)
        std::memset(p + Block(h)->size, 0, size_t(size - Block(h)->size));
    Block(h)->data = p;
    Block(h)->size = size;
    return true;
}

int32_t LiveHandleCount()
{
    return liveHandles;
}

HostHandle HandleFromBytes(const std::vector<uint8_t>& bytes)
{
    HostHandle h = NewHandle(int32_t(bytes.size()));
    if (!bytes.empty())
        std::memcpy(*h, bytes.data(), bytes.size());
    return h;
}

std::vector<uint8_t> HandleBytes(HostHandle h)
{
    if (!h || !*h)
        return {};
    return std::vector<uint8_t>(reinterpret_cast<uint8_t*>(*h), reinterpret_cast<uint8_t*>(*h) + HandleSize(h));
}

// The pointer refers into the entries vector, so a later PutEntry may invalidate it. With
// duplicate keys the first entry wins.
const DescriptorValue* FindEntry(const HostDescriptor& d, uint32_t key)
{
    for (const DescriptorValue& v : d.entries)
        if (v.key == key)
            return &v;
    return nullptr;
}

void PutEntry(HostDescriptor& d, const DescriptorValue& v)
{
    for (DescriptorValue& e : d.entries)
        if (e.key == v.key) {
            // Overwrites in place, so the entry keeps its index; the type may change along with
            // the value.
            e = v;
            return;
        }
    d.entries.push_back(v);
}

// After the tag and a 32-bit count, each entry is key, type, a one-byte variant index and the
// value; text is a 32-bit unit count followed by its units. One integer entry takes 4 + 4 + 4 + 4
// + 1 + 4 = 21 bytes.
std::vector<uint8_t> SerializeDescriptor(const HostDescriptor& d)
{
    std::vector<uint8_t> out = {'D', 'E', 'S', 'C'};
    Append(out, uint32_t(d.entries.size()));
    for (const DescriptorValue& v : d.entries) {
        Append(out, v.key);
        Append(out, v.type);
        // The index is the position of the alternative in DescriptorValue's variant, and
        // DeserializeDescriptor compares it with literal numbers. Reordering the variant means
        // changing both functions.
        const uint8_t index = uint8_t(v.value.index());
        Append(out, index);
        if (const auto* i = std::get_if<int32_t>(&v.value))
            Append(out, *i);
        else if (const auto* f = std::get_if<double>(&v.value))
            Append(out, *f);
        else if (const auto* b = std::get_if<bool>(&v.value))
            Append(out, uint8_t(*b));
        else {
            const auto& s = std::get<std::u16string>(v.value);
            Append(out, uint32_t(s.size()));
            for (char16_t c : s)
                Append(out, uint16_t(c));
        }
    }
    return out;
}

// A failure inside the loop leaves d with the entries read so far, so use d only when the result
// is true. Entries are appended as they come, without merging equal keys, and bytes after the last
// one are ignored.
bool DeserializeDescriptor(const std::vector<uint8_t>& bytes, HostDescriptor& d)
{
    // Eight bytes cover the tag and the count, so the Take of the count below cannot fail.
    if (bytes.size() < 8 || std::memcmp(bytes.data(), "DESC", 4) != 0)
        return false;
    size_t pos = 4;
    uint32_t count = 0;
    Take(bytes, pos, count);
    d.entries.clear();
    for (uint32_t i = 0; i < count; ++i) {
        DescriptorValue v;
        uint8_t index = 0;
        if (!Take(bytes, pos, v.key) || !Take(bytes, pos, v.type) || !Take(bytes, pos, index))
            return false;
        if (index == 0) {
            int32_t x;
            if (!Take(bytes, pos, x))
                return false;
            v.value = x;
        } else if (index == 1) {
            double x;
            if (!Take(bytes, pos, x))
                return false;
            v.value = x;
        } else if (index == 2) {
            uint8_t x;
            if (!Take(bytes, pos, x))
                return false;
            v.value = x != 0;
        } else {
            uint32_t n;
            // Dividing what is left avoids overflow in n * 2: with 7 bytes left, at most 3 units
            // pass. It also means the Take calls in the loop below cannot run short.
            if (!Take(bytes, pos, n) || (bytes.size() - pos) / 2 < n)
                return false;
            std::u16string s;
            for (uint32_t k = 0; k < n; ++k) {
                uint16_t c = 0;
                Take(bytes, pos, c);
                s.push_back(char16_t(c));
            }
            v.value = s;
        }
        d.entries.push_back(v);
    }
    return true;
}

const HostActionControlSuite& ActionControlSuite()
{
    static const HostActionControlSuite s{StringIDToTypeID};
    return s;
}

const HostActionDescriptorSuite& ActionDescriptorSuite()
{
    // The order must follow the fields of the suite struct. Several functions share a signature,
    // such as PutInteger's neighbours in the Get group, so a wrong order is not sure to be caught
    // by the compiler.
    static const HostActionDescriptorSuite s{Make,       Free,       HandleToDescriptor, AsHandle,   GetCount,
                                             GetKey,     HasKey,     GetType,            GetInteger, GetFloat,
                                             GetBoolean, GetZString, PutInteger,         PutFloat,   PutBoolean,
                                             PutString,  PutZString};
    return s;
}

const HostHandleSuite& HandleSuiteTable()
{
    static const HostHandleSuite s{NewProc, DisposeHandle, SetLock, HandleSize};
    return s;
}

const HostZStringSuite& ZStringSuite()
{
    static const HostZStringSuite s{MakeFromUnicode, LengthAsUnicodeCString, AsUnicodeCString, ReleaseString};
    return s;
}

const HandleProcs& HandleProcsTable()
{
    // Positional as well: DisposeHandle and UnlockProc have the same signature, so swapping them
    // would still compile.
    static const HandleProcs p{6, NewProc, DisposeHandle, HandleSize, SetSizeProc, LockProc, UnlockProc};
    return p;
}

const BufferProcs& BufferProcsTable()
{
    static const BufferProcs p{3, AllocateBuffer, FreeBuffer, BufferSpace};
    return p;
}

// Includes descriptors made by HandleToDescriptor as well as by Make.
int32_t LiveDescriptorCount()
{
    return liveDescriptors;
}

int32_t LiveZStringCount()
{
    return liveStrings;
}

void SetKnownStringIds(const std::vector<std::string>& ids)
{
    knownIds = ids;
}

} // namespace didora::testhost
