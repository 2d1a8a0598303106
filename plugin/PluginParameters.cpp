/*
 * Turns a parameter map into a flat run of bytes and back, and filters preset names. Writer and
 * reader share one entry layout, a 9-byte header followed by the data, so a change to one needs
 * the same change in the other. The reader checks each claimed length against the bytes left
 * before it touches the data.
 */
#include "plugin/PluginParameters.h"

#include "image/core/FourCC.h"

#include <cstring>

namespace didora::plugin {

namespace {

// Stores the lowest byte first whatever the machine's own order: 0x01020304 becomes 04 03 02 01.
// The caller must have sized `out` to at least at + 4.
void Put32(std::vector<uint8_t>& out, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out[at + size_t(i)] = uint8_t(v >> (8 * i));
}

uint32_t Get32(const uint8_t* p)
{
    // Each byte is widened before the shift; as a plain int, a top byte of 0x80 or more would be
    // shifted into the sign bit.
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

} // namespace

std::vector<uint8_t> WriteParameterBlob(const PluginParameterMap& map)
{
    std::vector<uint8_t> blob(4096);
    size_t position = 0;
    for (const auto& [key, value] : map) {
        uint8_t kind = 0;
        std::vector<uint8_t> data;
        if (const auto* text = std::get_if<std::string>(&value)) {
            kind = 0;
            data.assign(text->begin(), text->end());
            // The zero counts towards the stored length: "abc" has length 4 and takes 13 bytes
            // with its header.
            data.push_back(0);
        } else if (const auto* integer = std::get_if<PluginInteger>(&value)) {
            kind = 2;
            data.resize(4);
            Put32(data, 0, uint32_t(integer->value));
        } else if (const auto* flag = std::get_if<bool>(&value)) {
            kind = 3;
            data.resize(4);
            Put32(data, 0, *flag ? 1u : 0u);
        } else {
            kind = 1;
            data.resize(8);
            const double d = std::get<double>(value);
            std::memcpy(data.data(), &d, 8);
        }
        // Doubling and adding the entry's size means one resize is enough. At position 4000 with
        // 100 data bytes, 4109 exceeds 4096, so the buffer grows to 8301.
        if (blob.size() < position + data.size() + 9)
            blob.resize(blob.size() * 2 + data.size() + 9);
        Put32(blob, position, uint32_t(key));
        Put32(blob, position + 4, uint32_t(data.size()));
        blob[position + 8] = kind;
        std::memcpy(blob.data() + position + 9, data.data(), data.size());
        position += data.size() + 9;
    }
    // Cuts off the unused rest of the working buffer.
    blob.resize(position);
    return blob;
}

PluginParameterMap ReadParameterBlob(const uint8_t* data, size_t size)
{
    PluginParameterMap map;
    size_t position = 0;
    // Subtracting from `size` avoids the overflow that position + 9 could have. Null data gives an
    // empty map.
    while (data && position < size && size - position >= 9) {
        const int32_t key = int32_t(Get32(data + position));
        const int32_t length = int32_t(Get32(data + position + 4));
        const uint8_t kind = data[position + 8];
        // With 20 bytes in all, a first entry may claim at most 11.
        if (length < 0 || size_t(length) > size - position - 9)
            break; // malformed: the entry claims more than the blob holds
        const uint8_t* d = data + position + 9;
        switch (kind) {
        case 0: {
            const void* zero = std::memchr(d, 0, size_t(length));
            const size_t n = zero ? size_t(static_cast<const uint8_t*>(zero) - d) : size_t(length);
            map[key] = std::string(reinterpret_cast<const char*>(d), n);
            break;
        }
        case 1:
            // A number with too few bytes is left out, but reading goes on with the next entry.
            if (length >= 8) {
                double v;
                std::memcpy(&v, d, 8);
                map[key] = v;
            }
            break;
        case 2:
            if (length >= 4)
                map[key] = PluginInteger{int32_t(Get32(d)), false};
            break;
        case 3:
            if (length >= 4)
                map[key] = Get32(d) != 0;
            break;
        default:
            break;
        }
        // Moves on by the stated length, not by what the case used, which is how unknown kinds are
        // passed over.
        position += 9 + size_t(length);
    }
    return map;
}

bool IsPlainPresetName(const std::string& text)
{
    // ".." is refused anywhere, so "a..b" fails too, while a single dot or an empty text passes.
    return text.find('/') == std::string::npos && text.find('\\') == std::string::npos &&
           text.find("..") == std::string::npos;
}

bool DropUnsafePresetNames(PluginParameterMap& map)
{
    bool dropped = false;
    for (int32_t key : {FourCC("SEna"), FourCC("SEca")}) {
        const auto it = map.find(key);
        if (it == map.end())
            continue;
        const auto* text = std::get_if<std::string>(&it->second);
        // Only texts are judged; a value of another type under these keys stays in the map.
        if (text && !IsPlainPresetName(*text)) {
            map.erase(it);
            dropped = true;
        }
    }
    return dropped;
}

} // namespace didora::plugin
