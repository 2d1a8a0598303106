#pragma once
// The test host's handles, descriptors and strings.
//
// A handle is a pointer to a block record whose first field is the data
// pointer, so *handle is the data as the interface promises. A descriptor
// is an ordered list of keyed values; as a handle it is serialised in a
// small format of our own. Strings hold UTF-16 units.

#include "plugin/HostApi.h"
#include "plugin/Utf16.h"

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

struct HostZStringRecord {
    std::u16string text;
};

namespace didora::testhost {

HostHandle NewHandle(int32_t size);
void DisposeHandle(HostHandle handle);
int32_t HandleSize(HostHandle handle);
bool SetHandleSize(HostHandle handle, int32_t size);
/// Handles made and not yet disposed of (tests check for leaks).
int32_t LiveHandleCount();
/// A handle holding a copy of the bytes.
HostHandle HandleFromBytes(const std::vector<uint8_t>& bytes);
std::vector<uint8_t> HandleBytes(HostHandle handle);

struct DescriptorValue {
    uint32_t key = 0;
    uint32_t type = 0; ///< hostType...
    std::variant<int32_t, double, bool, std::u16string> value;
};

} // namespace didora::testhost

struct HostDescriptor {
    std::vector<didora::testhost::DescriptorValue> entries;
};

namespace didora::testhost {

/// The entry of `key`, or null.
const DescriptorValue* FindEntry(const HostDescriptor& d, uint32_t key);
/// Adds the value, replacing an earlier entry of the same key.
void PutEntry(HostDescriptor& d, const DescriptorValue& v);

std::vector<uint8_t> SerializeDescriptor(const HostDescriptor& d);
/// False for bytes that are not a serialised descriptor.
bool DeserializeDescriptor(const std::vector<uint8_t>& bytes, HostDescriptor& d);

using didora::Utf16ToUtf8;
using didora::Utf8ToUtf16;

/// The suite tables the test host hands out (static for the process).
const HostActionControlSuite& ActionControlSuite();
const HostActionDescriptorSuite& ActionDescriptorSuite();
const HostHandleSuite& HandleSuiteTable();
const HostZStringSuite& ZStringSuite();
const HandleProcs& HandleProcsTable();
const BufferProcs& BufferProcsTable();
/// Descriptors and strings made and not yet freed.
int32_t LiveDescriptorCount();
int32_t LiveZStringCount();

/// String ids the action-control suite knows (id 0 for others).
void SetKnownStringIds(const std::vector<std::string>& ids);

} // namespace didora::testhost
