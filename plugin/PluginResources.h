#pragma once
// The two resources through which the module describes itself to a host:
// the plug-in property list (PiPL: kind, menu name and category, entry
// point, terminology, supported modes and filter cases) and the scripting
// terminology (AETE: the event and its five scriptable parameters). Both have
// resource id 16301, language 1033.
//
// The bytes are built at compile time from the tables below, in the
// little-endian layout hosts read: PiPL properties as vendor, key, id 0,
// data length (padded), data padded with zeros to a multiple of 4; AETE
// numbers 16-bit, codes 32-bit, strings length-prefixed and never padded.
// The module carries them in its ELF sections ".pipl" and ".aete".

#include "image/core/FourCC.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace didora::plugin::resources {

constexpr int32_t kResourceId = 16301;
constexpr int32_t kResourceLanguage = 1033;

// ---- Shared values ----
constexpr int32_t kEventClass = FourCC("fi3S");
constexpr int32_t kEventId = FourCC("lm7F");
constexpr int32_t kVendor = FourCC("8BIM");

// ---- PiPL table ----

enum class PiplData { Code, Int32, PString, CString, Terminology, Bytes, TwoInt32, FilterCases };

struct PiplProperty {
    int32_t key;
    PiplData kind;
    int32_t value;        // Code, Int32, TwoInt32 (both), Bytes (first byte)
    const char* text;     // PString, CString, Terminology scope
    int32_t fixedLength;  // CString padded to this length when > 0
};

constexpr PiplProperty kPiplProperties[] = {
    {FourCC("kind"), PiplData::Code, FourCC("8BFM"), nullptr, 0},
    {FourCC("name"), PiplData::PString, 0, "Didora 7...", 0},
    {FourCC("catg"), PiplData::PString, 0, "Dodedida", 0},
    {FourCC("vers"), PiplData::Int32, 0x00040000, nullptr, 0},
    {FourCC("8664"), PiplData::CString, 0, "DidoraEntryPoint", 0},
    {FourCC("nabo"), PiplData::Int32, 1, nullptr, 0},
    {FourCC("hstm"), PiplData::Terminology, 0, "Dodedida Didora 7", 0},
    {FourCC("mode"), PiplData::Bytes, 0x58, nullptr, 0},
    {FourCC("enbl"), PiplData::CString, 0,
     "in( HOST_ImageMode, RGBMode, CMYKMode, GrayScaleMode, Gray16Mode, RGB48Mode, CMYK64Mode )", 92},
    {FourCC("flly"), PiplData::Bytes, 0x80, nullptr, 0},
    {FourCC("ms32"), PiplData::TwoInt32, 3000000, nullptr, 0},
    {FourCC("fici"), PiplData::FilterCases, 0, nullptr, 0},
};

// Filter cases 1 to 7: input handling, output handling, flags, flags.
constexpr uint8_t kFilterCaseRecord[4] = {1, 1, 0x0A, 0};
constexpr int kFilterCaseCount = 7;

// ---- AETE table ----

struct AeteParameter {
    const char* name;
    int32_t key;
    int32_t type;
};

constexpr const char* kAeteSuiteName = "Dodedida";
constexpr const char* kAeteSuiteDescription = "Dodedida Didora 7";
constexpr const char* kAeteEventName = "Didora 7 Filter";
constexpr int32_t kAeteReplyType = FourCC("null");
constexpr int32_t kAeteDirectType = FourCC("#ImR");
constexpr int32_t kAeteDirectFlags = 0xB000;

constexpr AeteParameter kAeteParameters[] = {
    {"Create New Layer", FourCC("NLnl"), FourCC("bool")},
    {"Setting", FourCC("SEna"), FourCC("TEXT")},
    {"Category", FourCC("SEca"), FourCC("TEXT")},
    {"Modified", FourCC("SEmo"), FourCC("bool")},
    {"User Setting", FourCC("SEus"), FourCC("bool")},
};

// ---- Byte building ----

constexpr size_t TextLength(const char* s)
{
    size_t n = 0;
    while (s[n])
        ++n;
    return n;
}

constexpr size_t Pad4(size_t n)
{
    return (n + 3) / 4 * 4;
}

/// A writer that only counts when `out` is null.
struct ByteSink {
    uint8_t* out = nullptr;
    size_t size = 0;

    constexpr void Put8(uint32_t v)
    {
        if (out)
            out[size] = static_cast<uint8_t>(v & 0xff);
        ++size;
    }
    constexpr void Put16(uint32_t v)
    {
        Put8(v);
        Put8(v >> 8);
    }
    constexpr void Put32(uint32_t v)
    {
        Put16(v & 0xffff);
        Put16(v >> 16);
    }
    constexpr void PutChars(const char* s)
    {
        for (size_t i = 0; s[i]; ++i)
            Put8(static_cast<uint8_t>(s[i]));
    }
    /// One length byte, then the characters.
    constexpr void PutPString(const char* s)
    {
        Put8(static_cast<uint32_t>(TextLength(s)));
        PutChars(s);
    }
    constexpr void PadTo(size_t start, size_t length)
    {
        while (size - start < length)
            Put8(0);
    }
};

/// Unpadded data length of one property.
constexpr size_t PiplDataLength(const PiplProperty& p)
{
    switch (p.kind) {
    case PiplData::Code:
    case PiplData::Int32:
    case PiplData::Bytes:
        return 4;
    case PiplData::TwoInt32:
        return 8;
    case PiplData::PString:
        return 1 + TextLength(p.text) + 1;
    case PiplData::CString:
        return p.fixedLength > 0 ? static_cast<size_t>(p.fixedLength) : TextLength(p.text) + 1;
    case PiplData::Terminology:
        return 4 + 4 + 4 + 2 + TextLength(p.text) + 1;
    case PiplData::FilterCases:
        return 4 * kFilterCaseCount;
    }
    return 0;
}

constexpr void WritePipl(ByteSink& s)
{
    s.Put16(1);
    s.Put32(0);
    s.Put32(static_cast<uint32_t>(sizeof kPiplProperties / sizeof kPiplProperties[0]));
    for (const PiplProperty& p : kPiplProperties) {
        const size_t length = Pad4(PiplDataLength(p));
        s.Put32(static_cast<uint32_t>(kVendor));
        s.Put32(static_cast<uint32_t>(p.key));
        s.Put32(0);
        s.Put32(static_cast<uint32_t>(length));
        const size_t start = s.size;
        switch (p.kind) {
        case PiplData::Code:
        case PiplData::Int32:
            s.Put32(static_cast<uint32_t>(p.value));
            break;
        case PiplData::Bytes:
            s.Put8(static_cast<uint32_t>(p.value));
            break;
        case PiplData::TwoInt32:
            s.Put32(static_cast<uint32_t>(p.value));
            s.Put32(static_cast<uint32_t>(p.value));
            break;
        case PiplData::PString:
            s.PutPString(p.text);
            s.Put8(0);
            break;
        case PiplData::CString:
            s.PutChars(p.text);
            s.Put8(0);
            break;
        case PiplData::Terminology:
            s.Put32(0);
            s.Put32(static_cast<uint32_t>(kEventClass));
            s.Put32(static_cast<uint32_t>(kEventId));
            s.Put16(static_cast<uint32_t>(kResourceId));
            s.PutChars(p.text);
            s.Put8(0);
            break;
        case PiplData::FilterCases:
            for (int i = 0; i < kFilterCaseCount; ++i)
                for (uint8_t b : kFilterCaseRecord)
                    s.Put8(b);
            break;
        }
        s.PadTo(start, length);
    }
}

constexpr void WriteAete(ByteSink& s)
{
    s.Put16(1);
    s.Put8(1); // version major, minor
    s.Put8(0);
    s.Put16(0); // language
    s.Put16(0); // script
    s.Put16(1); // suites
    s.PutPString(kAeteSuiteName);
    s.PutPString(kAeteSuiteDescription);
    s.Put32(static_cast<uint32_t>(kEventClass));
    s.Put16(1); // level
    s.Put16(1); // version
    s.Put16(1); // events
    s.PutPString(kAeteEventName);
    s.PutPString("");
    s.Put32(static_cast<uint32_t>(kEventClass));
    s.Put32(static_cast<uint32_t>(kEventId));
    s.Put32(static_cast<uint32_t>(kAeteReplyType));
    s.PutPString("");
    s.Put16(0);
    s.Put32(static_cast<uint32_t>(kAeteDirectType));
    s.PutPString("");
    s.Put16(kAeteDirectFlags);
    s.Put16(static_cast<uint32_t>(sizeof kAeteParameters / sizeof kAeteParameters[0]));
    for (const AeteParameter& p : kAeteParameters) {
        s.PutPString(p.name);
        s.Put32(static_cast<uint32_t>(p.key));
        s.Put32(static_cast<uint32_t>(p.type));
        s.PutPString("");
        s.Put16(0);
    }
    s.Put16(0); // classes
    s.Put16(0); // comparison operators
    s.Put16(0); // enumerations
}

/// Bytes a writer produces (counted without storing).
template <void (*Write)(ByteSink&)>
constexpr size_t WrittenSize()
{
    ByteSink s;
    Write(s);
    return s.size;
}

template <void (*Write)(ByteSink&), size_t N = WrittenSize<Write>()>
constexpr std::array<uint8_t, N> Build()
{
    std::array<uint8_t, N> bytes{};
    ByteSink s{bytes.data(), 0};
    Write(s);
    return bytes;
}

constexpr auto kPiplBytes = Build<WritePipl>();
constexpr auto kAeteBytes = Build<WriteAete>();

} // namespace didora::plugin::resources
