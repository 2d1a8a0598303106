// The parameter blob: exact bytes, round trips, the growth rule, and what a
// damaged blob gives.

#include "image/core/FourCC.h"
#include "ipc/ParameterBlob.h"
#include "ipc/ParameterBlobFormat.h"

#include <QByteArray>
#include <QPoint>
#include <QStringList>
#include <QString>

#include <gtest/gtest.h>

namespace didora {
namespace {

TEST(ParameterBlob, OneIntegerEntryHasTheFormatsBytes)
{
    ParameterMap map;
    map.insert(FourCC("FiMO"), 5);
    const std::vector<uint8_t> blob = EncodeParameterBlob(map);
    // The key comes first as a little-endian number whose highest byte is the first letter, so
    // "FiMO" appears as O, M, i, F. Then come the length 4, one byte for the kind (2 for an
    // integer) and the value 5: 4 + 4 + 1 + 4 = 13 bytes.
    const std::vector<uint8_t> expected = {0x4F, 0x4D, 0x69, 0x46, 0x04, 0x00, 0x00, 0x00, 0x02, 0x05, 0x00, 0x00, 0x00};
    EXPECT_EQ(blob, expected);
    const ParameterMap back = DecodeParameterBlob(blob);
    ASSERT_EQ(back.size(), 1);
    // The type is checked apart from the value, because toInt() would also convert a bool, a
    // double or a text.
    EXPECT_EQ(back.value(FourCC("FiMO")).type(), QVariant::Int);
    EXPECT_EQ(back.value(FourCC("FiMO")).toInt(), 5);
}

TEST(ParameterBlob, FourKindsRoundTripInKeyOrder)
{
    ParameterMap map;
    // Inserted in descending order on purpose, so the ascending keys found below cannot come from
    // the order of insertion.
    map.insert(FourCC("MNOP"), 0.5);
    map.insert(FourCC("IJKL"), true);
    map.insert(FourCC("EFGH"), 3);
    map.insert(FourCC("ABCD"), QStringLiteral("x"));
    const std::vector<uint8_t> blob = EncodeParameterBlob(map);
    // Four heads of 9 bytes plus the data: 2 for "x" and its closing zero, 4 for the integer, 4
    // for the bool and 8 for the double, 36 + 18 = 54.
    ASSERT_EQ(blob.size(), 54u);
    // Entries of 11, 13, 13 and 17 bytes, ascending by key.
    size_t position = 0;
    blob::Entry e;
    std::vector<size_t> lengths;
    std::vector<int32_t> keys;
    size_t before = 0;
    while (blob::NextEntry(blob.data(), blob.size(), position, e)) {
        // NextEntry moves position behind the entry it read, so the difference is that entry's
        // full length, head included.
        lengths.push_back(position - before);
        keys.push_back(e.key);
        before = position;
    }
    EXPECT_EQ(lengths, (std::vector<size_t>{11, 13, 13, 17}));
    EXPECT_EQ(keys, (std::vector<int32_t>{FourCC("ABCD"), FourCC("EFGH"), FourCC("IJKL"), FourCC("MNOP")}));
    EXPECT_EQ(DecodeParameterBlob(blob), map);
    const ParameterMap back = DecodeParameterBlob(blob);
    EXPECT_EQ(back.value(FourCC("IJKL")).type(), QVariant::Bool);
    EXPECT_EQ(back.value(FourCC("MNOP")).type(), QVariant::Double);
    EXPECT_EQ(back.value(FourCC("ABCD")).type(), QVariant::String);
}

TEST(ParameterBlob, OtherTypesAreLeftOutAndEmptyMapsGiveEmptyBlobs)
{
    EXPECT_TRUE(EncodeParameterBlob(ParameterMap()).empty());
    EXPECT_TRUE(DecodeParameterBlob(std::vector<uint8_t>()).isEmpty());
    ParameterMap map;
    map.insert(FourCC("Pont"), QPoint(1, 2));
    map.insert(FourCC("List"), QStringList() << QStringLiteral("a"));
    map.insert(FourCC("Byte"), QByteArray("ab"));
    // The unsigned and the 64-bit 7 would fit an integer entry, yet they are left out: the
    // variant's type decides, not its value.
    map.insert(FourCC("UInt"), 7u);
    map.insert(FourCC("Long"), qlonglong(7));
    map.insert(FourCC("SEls"), QVariantMap());
    EXPECT_TRUE(EncodeParameterBlob(map).empty());
}

TEST(ParameterBlob, TextsEndAtTheirFirstZeroAndLaterKeysWin)
{
    ParameterMap map;
    // The explicit length keeps the zero inside the QString; without it the text would end at "a"
    // before the encoder saw it.
    map.insert(FourCC("Text"), QString::fromUtf8("a\0b", 3));
    EXPECT_EQ(DecodeParameterBlob(EncodeParameterBlob(map)).value(FourCC("Text")).toString(), QStringLiteral("a"));

    // Written entry by entry, because a map cannot supply the same key twice. The second "Same"
    // has another kind too, so the later entry must replace both type and value.
    blob::Writer w;
    w.AppendInt32(FourCC("Same"), blob::kInteger, 1);
    w.AppendText(FourCC("Same"), "later");
    w.AppendInt32(FourCC("Skip"), static_cast<blob::Kind>(9), 1); // an unknown kind is skipped
    // Any number other than 0 would be a natural true; 2 shows that the reader does not insist on
    // 1.
    w.AppendInt32(FourCC("Last"), blob::kBoolean, 2);
    const ParameterMap back = DecodeParameterBlob(w.Finish());
    EXPECT_EQ(back.value(FourCC("Same")).toString(), QStringLiteral("later"));
    EXPECT_FALSE(back.contains(FourCC("Skip")));
    EXPECT_EQ(back.value(FourCC("Last")), QVariant(true));
}

TEST(ParameterBlob, ABlobLongerThanTheFirstBlockEndsExactlyAtItsEntries)
{
    ParameterMap map;
    const QString long1(5000, QLatin1Char('l'));
    map.insert(FourCC("Lng1"), long1);
    for (int i = 0; i < 300; ++i)
        map.insert(FourCC("K000") + i, i);
    const std::vector<uint8_t> blob = EncodeParameterBlob(map);
    // The text takes 9 + 5000 + 1 bytes and each integer 13, 8910 in all, so no unused rest of a
    // grown buffer may remain. Adding i to the key's number keeps the 300 keys distinct.
    EXPECT_EQ(blob.size(), 9u + 5001u + 300u * 13u);
    EXPECT_EQ(DecodeParameterBlob(blob), map);
}

TEST(ParameterBlob, ADamagedBlobIsNeverReadPastItsEnd)
{
    ParameterMap map;
    map.insert(FourCC("Good"), 1);
    map.insert(FourCC("Text"), QStringLiteral("hello"));
    const std::vector<uint8_t> whole = EncodeParameterBlob(map);
    // Every cut keeps the entries that fit and nothing of the rest.
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        const std::vector<uint8_t> part(whole.begin(), whole.begin() + static_cast<long>(cut));
        const ParameterMap back = DecodeParameterBlob(part);
        // "Good" sorts first and fills bytes 0 to 12, so it survives from a cut of 13 on. "Text"
        // needs all 28 bytes; even a cut of 27, which lacks just the closing zero, drops it.
        EXPECT_EQ(back.contains(FourCC("Good")), cut >= 13) << cut;
        EXPECT_FALSE(back.contains(FourCC("Text"))) << cut;
    }
    // A negative or huge length ends the walk; a text of length 0 is empty;
    // numbers shorter than their kind are skipped.
    blob::Writer w;
    w.Append(FourCC("Txt0"), blob::kText, nullptr, 0);
    w.Append(FourCC("Dbl2"), blob::kDouble, "ab", 2);
    w.Append(FourCC("Int1"), blob::kInteger, "a", 1);
    std::vector<uint8_t> bytes = w.Finish();
    // Key, then a length of four 0xff bytes, which is -1 as a signed number, then the kind and
    // four bytes of data. A reader that added this length to its position would move backwards or
    // far past the end.
    const std::vector<uint8_t> bad = {1, 2, 3, 4, 0xff, 0xff, 0xff, 0xff, 2, 0, 0, 0, 0};
    bytes.insert(bytes.end(), bad.begin(), bad.end());
    const ParameterMap back = DecodeParameterBlob(bytes);
    // Only "Txt0" is left: the two short numbers are passed over one by one, while the bad length
    // stops the walk.
    EXPECT_EQ(back.size(), 1);
    EXPECT_EQ(back.value(FourCC("Txt0")), QVariant(QString()));
}

} // namespace
} // namespace didora
