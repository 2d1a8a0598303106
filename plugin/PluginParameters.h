#pragma once
// The plug-in's parameter map and its byte form (the parameter blob of the
// link): entries back to back, each a 32-bit key, a 32-bit data length, an
// 8-bit kind (0 text with a terminating zero, 1 double, 2 integer, 3 boolean
// as a 32-bit 0 or 1), then the data; little-endian, ascending keys.

#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace didora::plugin {

/// A 32-bit integer and where it came from (both are treated alike).
struct PluginInteger {
    int32_t value = 0;
    bool fromDescriptor = false;
    bool operator==(const PluginInteger& o) const { return value == o.value; }
};

/// Text (UTF-8 bytes), integer, double or boolean.
using PluginValue = std::variant<std::string, PluginInteger, double, bool>;

/// Four-character key (compared as signed 32-bit) to value.
using PluginParameterMap = std::map<int32_t, PluginValue>;

/// The blob of a map; an empty map gives an empty blob.
std::vector<uint8_t> WriteParameterBlob(const PluginParameterMap& map);

/// The map of a blob. Never reads past `size`: an entry whose data runs past
/// the end, or whose length is negative, ends the reading (the entries
/// before it are kept); a text is cut at its first zero byte; entries of an
/// unknown kind are skipped; a later entry replaces an earlier one of the
/// same key. Integers come back as from the server.
PluginParameterMap ReadParameterBlob(const uint8_t* data, size_t size);

/// A preset name or category from the host's stored settings must be a name:
/// false for texts holding "/", "\" or "..".
bool IsPlainPresetName(const std::string& text);
/// Removes 'SEna' and 'SEca' entries that are not plain names (see above);
/// true when one was removed.
bool DropUnsafePresetNames(PluginParameterMap& map);

} // namespace didora::plugin
