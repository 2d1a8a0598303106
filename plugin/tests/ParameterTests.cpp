// The plug-in's parameter map and blob, and the preset-name rule.

#include "image/core/FourCC.h"
#include "plugin/PluginParameters.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace didora;
using namespace didora::plugin;

namespace {

std::vector<uint8_t> Hex(std::initializer_list<int> bytes)
{
    std::vector<uint8_t> v;
    for (int b : bytes)
        v.push_back(uint8_t(b));
    return v;
}

// An empty vector may hand over a null pointer with size 0, which the reader has to accept.
PluginParameterMap Read(const std::vector<uint8_t>& blob)
{
    return ReadParameterBlob(blob.data(), blob.size());
}

} // namespace

TEST(ParameterBlob, OneIntegerEntryIsThirteenBytes)
{
    PluginParameterMap map;
    map[FourCC("FiMO")] = PluginInteger{5, false};
    const auto blob = WriteParameterBlob(map);
    // Four key bytes, a four-byte length, one kind byte and the value, with numbers stored low
    // byte first. The key therefore appears reversed, "OMiF", and 4 + 4 + 1 + 4 makes 13.
    EXPECT_EQ(blob, Hex({0x4F, 0x4D, 0x69, 0x46, 4, 0, 0, 0, 2, 5, 0, 0, 0}));
    EXPECT_EQ(Read(blob), map);
}

TEST(ParameterBlob, FourKindsInAscendingKeyOrder)
{
    PluginParameterMap map;
    // Inserted in descending order on purpose, so that the ascending order in the blob cannot come
    // from insertion.
    map[FourCC("MNOP")] = 0.5;
    map[FourCC("IJKL")] = true;
    map[FourCC("EFGH")] = PluginInteger{3, true}; // a descriptor integer is written alike
    map[FourCC("ABCD")] = std::string("x");
    const auto blob = WriteParameterBlob(map);
    // Every entry has a 9-byte header, so the entries start at 0, 11, 24 and 37; adding 8 reaches
    // the kind and adding 9 the value. The kinds are 0 for text, 1 for double, 2 for integer and 3
    // for boolean.
    ASSERT_EQ(blob.size(), 54u); // 11 + 13 + 13 + 17
    EXPECT_EQ(std::string(blob.begin() + 3, blob.begin() + 4), "A");
    EXPECT_EQ(blob[8], 0);  // text
    EXPECT_EQ(blob[9], 'x');
    EXPECT_EQ(blob[10], 0); // its terminator
    EXPECT_EQ(blob[11 + 8], 2);
    EXPECT_EQ(blob[24 + 8], 3);
    EXPECT_EQ(blob[24 + 9], 1);
    EXPECT_EQ(blob[37 + 8], 1);
    double half;
    // The double starts at 37 + 9 = 46, which is not aligned for a double, so it is copied out
    // instead of read through a cast pointer.
    std::memcpy(&half, blob.data() + 46, 8);
    EXPECT_EQ(half, 0.5);
    // The integer's descriptor flag is not in the blob, so this holds only while comparing
    // PluginInteger values ignores that flag.
    EXPECT_EQ(Read(blob), map);
}

TEST(ParameterBlob, EmptyMapsAndBlobs)
{
    EXPECT_TRUE(WriteParameterBlob({}).empty());
    EXPECT_TRUE(Read({}).empty());
    // A null pointer gives an empty map even when the size claims 12 bytes.
    EXPECT_TRUE(ReadParameterBlob(nullptr, 12).empty());
}

TEST(ParameterBlob, TextsEndAtTheirFirstZero)
{
    PluginParameterMap map;
    // The explicit length of 11 gets the embedded zero into the string; without it the constructor
    // would already stop at "Soft".
    map[FourCC("SEna")] = std::string("Soft\0Pillow", 11);
    EXPECT_EQ(std::get<std::string>(Read(WriteParameterBlob(map)).at(FourCC("SEna"))), "Soft");
}

TEST(ParameterBlob, GrowsPastItsFirstBlockAndEndsExactly)
{
    PluginParameterMap map;
    for (int i = 0; i < 300; ++i)
        map[FourCC("Aa00") + i] = std::string(20, char('a' + i % 26));
    const auto blob = WriteParameterBlob(map);
    // Twenty characters, the terminator and the 9-byte header make 30 bytes per entry, 9000 in
    // all, with no slack at the end.
    EXPECT_EQ(blob.size(), 300u * (9 + 21));
    EXPECT_EQ(Read(blob), map);
}

TEST(ParameterBlob, MalformedBlobsAreNeverReadPastTheirEnd)
{
    PluginParameterMap map;
    map[FourCC("AAAA")] = PluginInteger{7, false};
    map[FourCC("BBBB")] = std::string("hello");
    const auto blob = WriteParameterBlob(map);
    const PluginParameterMap first = {{FourCC("AAAA"), PluginInteger{7, false}}};
    // Cut anywhere inside the second entry: the first one survives.
    for (size_t cut = 13; cut < blob.size(); ++cut)
        EXPECT_EQ(Read(std::vector<uint8_t>(blob.begin(), blob.begin() + long(cut))), first) << cut;
    // A length that claims more than there is, or is negative.
    auto bad = blob;
    // Bytes 13 + 4 to 13 + 7 are the second entry's length, low byte first. With 0x7F on top it
    // reads 0x7F0000FF, a huge positive number; with 0xFF it is negative.
    bad[13 + 4] = 0xFF;
    bad[13 + 7] = 0x7F;
    EXPECT_EQ(Read(bad), first);
    bad[13 + 7] = 0xFF;
    EXPECT_EQ(Read(bad), first);
    // An unknown kind is stepped over by its length; a repeated key keeps the later value.
    auto unknown = blob;
    unknown[13 + 8] = 9;
    EXPECT_EQ(Read(unknown), first);
    std::vector<uint8_t> twice = WriteParameterBlob(first);
    const auto later = WriteParameterBlob({{FourCC("AAAA"), PluginInteger{8, false}}});
    twice.insert(twice.end(), later.begin(), later.end());
    EXPECT_EQ(std::get<PluginInteger>(Read(twice).at(FourCC("AAAA"))).value, 8);
    // Short numbers are not read.
    const auto shortDouble = Hex({0x41, 0x41, 0x41, 0x41, 2, 0, 0, 0, 1, 0, 0});
    EXPECT_TRUE(Read(shortDouble).empty());
}

TEST(PresetNames, StoredNamesAreNamesOnly)
{
    // Either slash or two dots in a row disqualify a name, even in the middle as in "x..y". A
    // single dot and the empty name pass.
    for (const char* bad : {"../x", "a/b", "a\\b", "..", "x..y"})
        EXPECT_FALSE(IsPlainPresetName(bad)) << bad;
    for (const char* good : {"Soft Pillow", "Buttons", "a.b", ""})
        EXPECT_TRUE(IsPlainPresetName(good)) << good;
    PluginParameterMap map;
    map[FourCC("SEna")] = std::string("../../etc/passwd");
    map[FourCC("SEca")] = std::string("Buttons");
    map[FourCC("SEde")] = std::string("a/b is fine in a description");
    EXPECT_TRUE(DropUnsafePresetNames(map));
    EXPECT_EQ(map.count(FourCC("SEna")), 0u);
    EXPECT_EQ(map.count(FourCC("SEca")), 1u);
    EXPECT_EQ(map.count(FourCC("SEde")), 1u);
    // The result tells whether anything was dropped, so a second pass over the cleaned map returns
    // false.
    EXPECT_FALSE(DropUnsafePresetNames(map));
}
