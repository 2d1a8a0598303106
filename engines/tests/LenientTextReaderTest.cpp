// The lenient number reader behind the gradient and lighting texts.

#include "engines/LenientTextReader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace didora {
namespace {

// Each case reads one integer and then one word. The word shows how much the number consumed:
// "0x10" gives 0 and leaves "x10", while a lone "-" is left whole. Numbers out of range are still
// consumed to their last digit.
TEST(LenientTextReader, IntegersAreDecimalAndSaturate)
{
    struct Case {
        const char* text;
        int64_t value;
        const char* rest; // what the next word is
    };
    const Case cases[] = {
        {"42 x", 42, "x"},
        {"  -17", -17, ""},
        {"+8", 8, ""},
        {"010", 10, ""},       // no octal
        {"0x10", 0, "x10"},    // no hex: "0", then the rest
        {"12abc", 12, "abc"},
        {"abc 5", 0, "abc"},   // unreadable: nothing consumed
        {"-", 0, "-"},
        {"", 0, ""},
        {"99999999999999999999999", std::numeric_limits<int64_t>::max(), ""},
        {"-99999999999999999999999", std::numeric_limits<int64_t>::min(), ""},
        {"-9223372036854775808", std::numeric_limits<int64_t>::min(), ""},
    };
    for (const Case& c : cases) {
        LenientTextReader reader(QString::fromLatin1(c.text));
        EXPECT_EQ(reader.ReadInteger(), c.value) << c.text;
        EXPECT_EQ(reader.ReadWord(), QString::fromLatin1(c.rest)) << c.text;
    }
}

TEST(LenientTextReader, NarrowIntegersWrapLikeAStream)
{
    // The reads must follow the order of the numbers. Only the low bits are kept: 65536 becomes 0
    // in 16 bits, 4294967297 (2^32 + 1) becomes 1 in 32 bits, and -2147483649 wraps to the largest
    // int32_t.
    LenientTextReader reader(QStringLiteral("-1 65535 65536 4294967297 -2147483649"));
    EXPECT_EQ(reader.ReadUInt16(), 0xffff);
    EXPECT_EQ(reader.ReadUInt16(), 0xffff);
    EXPECT_EQ(reader.ReadUInt16(), 0);
    EXPECT_EQ(reader.ReadInt32(), 1);
    EXPECT_EQ(reader.ReadInt32(), 2147483647);
}

TEST(LenientTextReader, DoublesUseThePointAndStayFinite)
{
    struct Case {
        const char* text;
        double value;
        const char* rest;
    };
    // An exponent counts only when digits follow it, so "2e" leaves "e". The expected values are
    // exactly representable, which allows the exact comparison below.
    const Case cases[] = {
        {"135.000000 45", 135.0, "45"},
        {"-0.25", -0.25, ""},
        {".5", 0.5, ""},
        {"5.", 5.0, ""},
        {"1e3x", 1000.0, "x"},
        {"2e", 2.0, "e"},
        {"1,5", 1.0, ",5"},
        {"1e999", 0.0, ""},     // overflow: consumed, reads as 0
        {"nan", 0.0, "nan"},
        {"inf", 0.0, "inf"},
        {". 3", 0.0, "."},
        {"", 0.0, ""},
    };
    for (const Case& c : cases) {
        LenientTextReader reader(QString::fromLatin1(c.text));
        EXPECT_EQ(reader.ReadDouble(), c.value) << c.text;
        EXPECT_EQ(reader.ReadWord(), QString::fromLatin1(c.rest)) << c.text;
    }
}

TEST(LenientTextReader, RestOfLineStopsAtTheLineBreak)
{
    LenientTextReader reader(QStringLiteral("1 two three\r\nnext line\nlast"));
    EXPECT_EQ(reader.ReadInteger(), 1);
    // The blank after the number belongs to the rest of the line, but neither character of the
    // "\r\n" does.
    EXPECT_EQ(reader.ReadRestOfLine(), QStringLiteral(" two three"));
    EXPECT_EQ(reader.ReadRestOfLine(), QStringLiteral("next line"));
    EXPECT_EQ(reader.ReadRestOfLine(), QStringLiteral("last"));
    EXPECT_TRUE(reader.AtEnd());
    // At the end the result is empty; this comparison does not tell a null QString from an empty
    // one.
    EXPECT_EQ(reader.ReadRestOfLine(), QString());
}

} // namespace
} // namespace didora
