/*
 * Carries the effect settings between a PluginParameterMap and the host in two forms: a binary
 * blob in the record's parameters handle, and a scripting descriptor with one typed entry per key.
 * The work goes through the host's suites, tables of functions of which some may be absent, so
 * entries are tested before use and a missing one usually costs just the value it would have
 * moved. Reading also sets run flags in the module and in FilterGlobals. Descriptors and strings
 * obtained from the host are given back here, whereas a finished handle is left in the record for
 * the host.
 */
#include "plugin/ActionDescriptor.h"

#include "image/core/FourCC.h"
#include "plugin/FilterGlobals.h"
#include "plugin/HostRecord.h"
#include "plugin/PluginModule.h"
#include "plugin/Utf16.h"

#include <cstring>
#include <vector>

namespace didora::plugin {

// WriteNewLayerDescriptor puts such keys into the same descriptor as the map's own values, so a
// replayed action brings them back mixed with the effect settings. ReadActionDescriptor erases
// these nine from the map after copying.
const int32_t kNewLayerDescriptionKeys[9] = {FourCC("NLab"), FourCC("NLdu"), FourCC("NLde"),
                                             FourCC("NLfi"), FourCC("NLrr"), FourCC("NLis"),
                                             FourCC("NLlo"), FourCC("NLfn"), FourCC("NLav")};

namespace {

// The host's suites take unsigned keys while the map uses int32_t. The casts between them keep the
// bits, so a key with its top bit set is negative in the map and still returns to the host
// unchanged.
uint32_t Key(const char (&s)[5])
{
    return static_cast<uint32_t>(FourCC(s));
}

// An absent HasKey entry, a failed query and a missing key all give false, so a caller needs no
// separate error path.
bool Has(const HostActionDescriptorSuite* d, HostDescriptorRef descriptor, uint32_t key)
{
    HostBoolean has = 0;
    return d->HasKey && d->HasKey(descriptor, key, &has) == 0 && has;
}

// A descriptor string as UTF-8; false when the host gives none.
bool ReadText(HostDescriptorRef descriptor, uint32_t key, std::string& out)
{
    // The caller must have checked that zStringSuite is set, as CopyValues does; it is
    // dereferenced here without a test.
    const HostActionDescriptorSuite* d = actionDescriptorSuite;
    const HostZStringSuite* z = zStringSuite;
    HostZString string = nullptr;
    if (!d->GetZString || d->GetZString(descriptor, key, &string) != 0 || !string)
        return false;
    size_t length = 0;
    bool ok = false;
    // The length comes from the host and sizes the buffer below, so zero and anything from 2^24
    // (16777216) units up is refused before allocating.
    if (z->LengthAsUnicodeCString && z->AsUnicodeCString && z->LengthAsUnicodeCString(string, &length) == 0 &&
        length > 0 && length < (size_t(1) << 24)) {
        std::vector<uint16_t> units(length, 0);
        if (z->AsUnicodeCString(string, units.data(), length, 1) == 0) {
            std::u16string text;
            // The text ends at the first zero unit, so a terminator counted in the length does not
            // get into the UTF-8 result.
            for (size_t i = 0; i < length && units[i] != 0; ++i)
                text.push_back(char16_t(units[i]));
            out = Utf16ToUtf8(text);
            ok = true;
        }
    }
    // Reached whether or not the text could be read, because the string was obtained above and has
    // to be released in both cases.
    if (z->Release)
        z->Release(string);
    return ok;
}

// Walks the descriptor by index, asking for the key, then its type, then the value with the getter
// for that type. An entry that fails at one of these steps, or has another type, is skipped and
// the rest are still copied. The map is not emptied here; that is up to the caller.
void CopyValues(HostDescriptorRef descriptor, uint32_t count, PluginParameterMap& map)
{
    const HostActionDescriptorSuite* d = actionDescriptorSuite;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t key = 0, type = 0;
        if (!d->GetKey || d->GetKey(descriptor, i, &key) != 0)
            continue;
        if (!d->GetType || d->GetType(descriptor, key, &type) != 0)
            continue;
        const int32_t k = static_cast<int32_t>(key);
        if (type == hostTypeInteger) {
            int32_t v = 0;
            if (d->GetInteger && d->GetInteger(descriptor, key, &v) == 0)
                map[k] = PluginInteger{v, true};
        } else if (type == hostTypeFloat) {
            double v = 0;
            if (d->GetFloat && d->GetFloat(descriptor, key, &v) == 0)
                map[k] = v;
        } else if (type == hostTypeBoolean) {
            HostBoolean v = 0;
            if (d->GetBoolean && d->GetBoolean(descriptor, key, &v) == 0)
                map[k] = v != 0;
        } else if (type == hostTypeText && zStringSuite) {
            std::string text;
            if (ReadText(descriptor, key, text))
                map[k] = text;
        }
    }
}

// Makes a host string from `count` units and returns null on failure. The buffer is padded with
// zeros to at least `count` units and always has one after the text, so the host does not read
// past its end. For "abc" with count 4 it passes three letters and a terminator. The caller must
// have checked MakeFromUnicode, and releases the result.
HostZString MakeString(const std::u16string& text, size_t count)
{
    HostZString s = nullptr;
    std::vector<uint16_t> units(text.begin(), text.end());
    units.resize(std::max(count, units.size() + 1), 0);
    if (zStringSuite->MakeFromUnicode(units.data(), count, &s) != 0)
        return nullptr;
    return s;
}

// Picks the host's setter by the type the variant holds. Of a PluginInteger just the number is
// sent; CopyValues sets its second member to true again on reading.
void PutMapEntry(HostDescriptorRef descriptor, int32_t key, const PluginValue& value)
{
    const HostActionDescriptorSuite* d = actionDescriptorSuite;
    const uint32_t k = static_cast<uint32_t>(key);
    if (const auto* text = std::get_if<std::string>(&value)) {
        if (!zStringSuite || !zStringSuite->MakeFromUnicode || !d->PutZString)
            return;
        const std::u16string units = Utf8ToUtf16(*text);
        if (HostZString s = MakeString(units, units.size() + 1)) {
            d->PutZString(descriptor, k, s);
            if (zStringSuite->Release)
                zStringSuite->Release(s);
        }
    } else if (const auto* integer = std::get_if<PluginInteger>(&value)) {
        if (d->PutInteger)
            d->PutInteger(descriptor, k, integer->value);
    } else if (const auto* real = std::get_if<double>(&value)) {
        if (d->PutFloat)
            d->PutFloat(descriptor, k, *real);
    } else if (const auto* flag = std::get_if<bool>(&value)) {
        if (d->PutBoolean)
            d->PutBoolean(descriptor, k, *flag ? 1 : 0);
    }
}

// Must run before the map's entries are put, as WriteActionDescriptor does, so that the map's
// value comes last should both use one key.
void WriteNewLayerDescriptor(HostDescriptorRef descriptor, const PluginParameterMap& map,
                             const NewLayerParameters& p)
{
    const HostActionDescriptorSuite* d = actionDescriptorSuite;
    auto putBool = [&](const char(&key)[5], bool v) {
        if (d->PutBoolean)
            d->PutBoolean(descriptor, Key(key), v ? 1 : 0);
    };
    auto putString = [&](const char(&key)[5], const std::string& v) {
        if (d->PutString)
            d->PutString(descriptor, Key(key), v.c_str());
    };
    putString("NLav", "5");
    putBool("NLab", p.flagA);
    putBool("NLdu", p.flagB);
    putBool("NLde", p.flagC);
    putBool("NLis", IsLayerWithoutSelection());
    const auto intn = map.find(FourCC("Intn"));
    if (intn != map.end()) {
        // 'Intn' is an integer; anything else is left out.
        if (const auto* v = std::get_if<PluginInteger>(&intn->second); v && d->PutInteger)
            d->PutInteger(descriptor, Key("NLlo"), v->value);
    }
    putString("NLfn", p.textA);
    putString("NLfi", p.textB);
    if (zStringSuite && zStringSuite->MakeFromUnicode && d->PutZString) {
        // The name field holds at most 64 units and a terminator; the
        // string is made from 64 units whatever the name's length.
        std::u16string name;
        // The 130 bytes are read in pairs, low byte first, so 0x41 0x00 becomes 0x0041. That makes
        // 65 units, and the resize below drops the last one.
        for (size_t i = 0; i + 1 < p.layerName.size(); i += 2) {
            const char16_t u = char16_t(p.layerName[i] | (p.layerName[i + 1] << 8));
            name.push_back(u);
        }
        name.resize(64);
        std::vector<uint16_t> units(name.begin(), name.end());
        HostZString s = nullptr;
        if (zStringSuite->MakeFromUnicode(units.data(), 64, &s) == 0 && s) {
            d->PutZString(descriptor, Key("NLln"), s);
            if (zStringSuite->Release)
                zStringSuite->Release(s);
        }
    }
}

} // namespace

void ReadParametersHandle(PluginParameterMap& map)
{
    // The handle is a pointer to a pointer, so both levels are tested before its size is asked
    // for.
    HostHandle handle = filterRecord->parameters;
    if (!handle || !*handle)
        return;
    const int32_t size = HostHandleSize(handle);
    if (size <= 0)
        return;
    try {
        // Decoding works on a copy of the handle's bytes, and the map is assigned only once
        // ReadParameterBlob has returned, so a throw cannot leave it half filled.
        std::vector<uint8_t> bytes(static_cast<size_t>(size));
        std::memcpy(bytes.data(), *handle, bytes.size());
        map = ReadParameterBlob(bytes.data(), bytes.size());
    } catch (...) {
        // A handle that cannot be read leaves the map as it was.
    }
}

void ReadActionDescriptor(PluginParameterMap& map)
{
    const HostActionDescriptorSuite* d = actionDescriptorSuite;
    HostDescriptorParameters* parameters = filterRecord->descriptorParameters;
    if (!d || !parameters || !parameters->descriptor || !d->HandleToDescriptor || !d->GetCount)
        return;
    HostDescriptorRef descriptor = nullptr;
    if (d->HandleToDescriptor(parameters->descriptor, &descriptor) != 0 || !descriptor)
        return;
    auto free = [&]() {
        if (d->Free)
            d->Free(descriptor);
    };
    // An empty descriptor returns before the flags below are reset, so they and the map keep their
    // earlier values.
    uint32_t count = 0;
    if (d->GetCount(descriptor, &count) != 0 || count == 0) {
        free();
        return;
    }
    // The range is taken only when both ends are present, so a new start is not paired with an old
    // end.
    if (Has(d, descriptor, Key("Ssps")) && Has(d, descriptor, Key("Sspe")) && d->GetFloat) {
        d->GetFloat(descriptor, Key("Ssps"), &progressStart);
        d->GetFloat(descriptor, Key("Sspe"), &progressEnd);
    }
    // Cleared on each descriptor that has entries, so that a call from the automation plug-in does
    // not mark the ordinary run after it.
    layrixRun = false;
    filterGlobals->applyFlag = false;
    if (Has(d, descriptor, Key("NLap"))) {
        HostBoolean apply = 0;
        if (d->GetBoolean && d->GetBoolean(descriptor, Key("NLap"), &apply) == 0)
            filterGlobals->applyFlag = apply != 0;
        // Without the action-control suite the call cannot be identified.
        uint32_t id = 0;
        const bool failed = !actionControlSuite || !actionControlSuite->StringIDToTypeID ||
                            actionControlSuite->StringIDToTypeID("Running from Didora 7 Layrix", &id) != 0;
        if (actionControlSuite && (failed || id != 0)) {
            filterGlobals->runningFromLayrix = true;
            layrixRun = true;
            // Cleared first, so a missing or unreadable 'NLsl' means false and not the value of an
            // earlier call.
            filterGlobals->skipImageOnReconnect = false;
            HostBoolean skip = 0;
            if (Has(d, descriptor, Key("NLsl")) && d->GetBoolean &&
                d->GetBoolean(descriptor, Key("NLsl"), &skip) == 0)
                filterGlobals->skipImageOnReconnect = skip != 0;
        }
        // Leaves before the map is emptied: a call with 'NLap' keeps the settings already in the
        // map and does not set descriptorHadValues.
        free();
        return;
    }
    HostBoolean suppress = 0;
    if (Has(d, descriptor, Key("KWsf")) && d->GetBoolean && d->GetBoolean(descriptor, Key("KWsf"), &suppress) == 0)
        filterGlobals->suppressFinalRender = suppress != 0;
    descriptorHadValues = true;
    map.clear();
    CopyValues(descriptor, count, map);
    free();
    for (int32_t key : kNewLayerDescriptionKeys)
        map.erase(key);
}

void WriteActionDescriptor(const PluginParameterMap& map, const std::function<NewLayerParameters()>& newLayer)
{
    const HostActionDescriptorSuite* d = actionDescriptorSuite;
    if (!d || !d->Make)
        return;
    HostDescriptorRef descriptor = nullptr;
    if (d->Make(&descriptor) != 0 || !descriptor)
        return;
    // Frees the descriptor on leaving the function, also when `newLayer` or a conversion throws.
    struct Freer {
        const HostActionDescriptorSuite* d;
        HostDescriptorRef descriptor;
        ~Freer()
        {
            if (d->Free)
                d->Free(descriptor);
        }
    } freer{d, descriptor};
    if (filterGlobals->outputToNewLayer && newLayer)
        WriteNewLayerDescriptor(descriptor, map, newLayer());
    for (const auto& [key, value] : map)
        PutMapEntry(descriptor, key, value);
    HostDescriptorParameters* parameters = filterRecord->descriptorParameters;
    if (parameters && d->AsHandle) {
        // The old handle is disposed of only now, when the new descriptor is complete; the pointer
        // is cleared at once so that it does not name freed memory should AsHandle fail.
        if (parameters->descriptor && filterRecord->handleProcs) {
            DisposeHostHandle(parameters->descriptor);
            parameters->descriptor = nullptr;
        }
        d->AsHandle(descriptor, &parameters->descriptor);
    }
}

void WriteParametersHandle(const PluginParameterMap& map)
{
    // Encoded before the old handle is touched, so a throw here leaves the host's stored settings
    // intact.
    const std::vector<uint8_t> blob = WriteParameterBlob(map);
    DisposeHostHandle(filterRecord->parameters);
    // Cleared before the early returns below, so an empty blob or a failed allocation leaves null
    // in the record and not the disposed handle.
    filterRecord->parameters = nullptr;
    if (blob.empty())
        return;
    HostHandle handle = NewHostHandle(static_cast<int32_t>(blob.size()));
    // The size is checked as well as the pointers, because the copy below writes the whole blob
    // into the host's memory.
    if (!handle || !*handle || HostHandleSize(handle) < static_cast<int32_t>(blob.size())) {
        DisposeHostHandle(handle);
        return;
    }
    std::memcpy(*handle, blob.data(), blob.size());
    filterRecord->parameters = handle;
}

} // namespace didora::plugin
