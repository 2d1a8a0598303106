// Declaration rows and the readers that keep stored values to them: the one
// size clamp, the hard ranges of plain numbers, the rows' panel sliders per
// scaling mode and their registration.

#include "effects/framework/parameters/ParameterDeclaration.h"
#include "effects/framework/parameters/ParameterRegistry.h"
#include "image/core/FourCC.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace didora {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The last test registers these codes. A code shared with another table would replace that table's
// description in the registry.
constexpr int32_t kHeight = FourCC("TShe");
constexpr int32_t kDepth = FourCC("TSde");
constexpr int32_t kRatio = FourCC("TSra");
constexpr int32_t kFree = FourCC("TSfr");
constexpr int32_t kColor = FourCC("TSco");
constexpr int32_t kSeed = FourCC("TSse");

const ParameterTable& Table()
{
    // Built on first use and kept until the program ends, so references to its rows stay valid
    // between calls. The rows differ on purpose: Height limits values to its slider ranges, Depth
    // allows 0 although its slider starts at 1, and Free has a slider but no hard limit.
    static const ParameterTable table = {
        SizeParameter(kHeight, "Height", 50.0).Percent(3, 100).Pixels(4, 600, 0.8, 100).Clamped(),
        IntParameter(kDepth, "Depth", 20).Slider(1, 100).Clamped(0, 100),
        DoubleParameter(kRatio, "Ratio", 2.75).Slider(1, 8, 0, 0, 0.01).Clamped(),
        IntParameter(kFree, "Free", 60).Slider(0, 100),
        ColorParameter(kColor, "Colour", KWColor(200, 100, 25)),
        SeedParameter(kSeed),
    };
    return table;
}

TEST(ParameterDeclarationTest, RangesClampNumbersAndSendNaNToTheLowEnd)
{
    // The bounds themselves are allowed. NaN fails every ordered comparison, so it needs a defined
    // result: the low end.
    const ValueRange r(3, 100);
    struct Case {
        double in;
        double out;
    };
    for (const Case& c : {Case{50, 50}, Case{3, 3}, Case{100, 100}, Case{2.9, 3}, Case{-1e300, 3}, Case{1e300, 100},
                          Case{kInf, 100}, Case{-kInf, 3}, Case{kNaN, 3}}) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(r.Clamp(c.in), c.out);
    }
    EXPECT_TRUE(r.Contains(3.0));
    EXPECT_FALSE(r.Contains(kNaN));
    EXPECT_FALSE(ValueRange().IsBounded());
    // Without bounds there is no low end, so NaN becomes 0 while ordinary numbers pass unchanged.
    EXPECT_EQ(ValueRange().Clamp(kNaN), 0.0);
    EXPECT_EQ(ValueRange().Clamp(-7.5), -7.5);
    // Fractional bounds round inwards, so the result stays inside the range: 0.5..8.5 admits the
    // integers 1 to 8.
    EXPECT_EQ(ValueRange(0.5, 8.5).ClampInt(0), 1);
    EXPECT_EQ(ValueRange(0.5, 8.5).ClampInt(9), 8);
    // Bounds beyond int32_t must not be converted directly, which would be undefined behaviour.
    // The extreme integers have to pass unchanged.
    EXPECT_EQ(ValueRange(-1e300, 1e300).ClampInt(std::numeric_limits<int32_t>::min()),
              std::numeric_limits<int32_t>::min());
    EXPECT_EQ(ValueRange(0, kInf).ClampInt(std::numeric_limits<int32_t>::max()), std::numeric_limits<int32_t>::max());
}

TEST(ParameterDeclarationTest, TheSizeClampFollowsTheStoredMode)
{
    struct Case {
        QVariant stored;
        int32_t mode;
        double value;
    };
    // The stored mode selects the limits: 3..100 for adaptive, 4..600 for fixed. So 350 is kept as
    // a fixed size, and -7 rises to 4 there, while an adaptive 0 rises to 3. A bare 42 carries no
    // mode and yields the default 50, not 42.
    const Case cases[] = {
        {QStringLiteral("50 1179869540"), kScalingModeAdaptive, 50.0},
        {QStringLiteral("0 1179869540"), kScalingModeAdaptive, 3.0},
        {QStringLiteral("-7 1179870840"), kScalingModeFixed, 4.0},
        {QStringLiteral("1e300 1179870840"), kScalingModeFixed, 600.0},
        {QStringLiteral("350 1179870840"), kScalingModeFixed, 350.0},
        {QStringLiteral("inf 1179869540"), kScalingModeAdaptive, 3.0}, // not a number: 0, then the low end
        {QStringLiteral("12 99"), kScalingModeAdaptive, 12.0},         // an unknown mode counts as percent
        {QStringLiteral("junk"), kScalingModeAdaptive, 50.0},
        {QVariant(), kScalingModeAdaptive, 50.0},
        {42, kScalingModeAdaptive, 50.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.toString().toStdString());
        ParameterMap map;
        if (c.stored.isValid())
            map[kHeight] = c.stored;
        const MultiModeValue v = ParameterReader(map, Table()).Size(kHeight);
        EXPECT_EQ(v.mode, c.mode);
        EXPECT_EQ(v.value, c.value);
    }
}

TEST(ParameterDeclarationTest, ReadersKeepNumbersToTheHardRangeOnly)
{
    ParameterMap map;
    map[kDepth] = -5;
    map[kRatio] = kNaN;
    map[kFree] = 150;
    map[kSeed] = std::numeric_limits<int32_t>::min();
    const ParameterReader in(map, Table());
    EXPECT_EQ(in.Int(kDepth), 0); // its hard range, not the panel's 1..100
    EXPECT_EQ(in.Double(kRatio), 1.0);
    EXPECT_EQ(in.Int(kFree), 150); // no hard range: as stored
    EXPECT_EQ(in.Int(kSeed), std::numeric_limits<int32_t>::min());
    // The row declares 200 100 25, but a missing colour does not take that value.
    EXPECT_EQ(in.Color(kColor).ToString(), QStringLiteral("RGB: 192 192 192 ")); // absent: the default grey
    // The text is not read as a real number; otherwise it would be cut to the upper limit of 100.
    map[kDepth] = QStringLiteral("1e9");
    EXPECT_EQ(ParameterReader(map, Table()).Int(kDepth), 0); // an unreadable int reads 0
    // Asking for a code the table lacks throws instead of returning a default.
    EXPECT_THROW(in.Int(FourCC("TSxx")), std::out_of_range);
}

TEST(ParameterDeclarationTest, RowsDescribeTheirSlidersPerScalingMode)
{
    const EffectParameterDeclaration& size = *FindDeclaration(Table(), kHeight);
    EXPECT_TRUE(size.IsSize());
    EXPECT_EQ(size.typeId, kTypeString);
    // A size is stored as text, number first and then mode, so the default 50.0 becomes this
    // string.
    EXPECT_EQ(size.defaultValue, QVariant(QStringLiteral("50 1179869540")));
    // Pixels(4, 600, 0.8, 100) supplies low, high, exponent and initial value, in that order.
    const SliderSpec& pixels = size.PanelFor(kScalingModeFixed);
    EXPECT_EQ(pixels.range.low, 4);
    EXPECT_EQ(pixels.range.high, 600);
    EXPECT_EQ(pixels.exponent, 0.8);
    EXPECT_EQ(pixels.initial, 100);
    EXPECT_EQ(size.PanelFor(kScalingModeAdaptive).range.low, 3);
    // Percent was given no exponent, which leaves it at 0.
    EXPECT_EQ(size.PanelFor(kScalingModeAdaptive).exponent, 0.0);
    EXPECT_EQ(size.HardFor(kScalingModeFixed).high, 600);

    const EffectParameterDeclaration& ratio = *FindDeclaration(Table(), kRatio);
    // The step is the fifth argument of Slider.
    EXPECT_EQ(ratio.panel.step, 0.01);
    EXPECT_EQ(ratio.PanelFor(kScalingModeFixed).range.high, 8); // a plain number has one slider

    const EffectParameterDeclaration& seed = *FindDeclaration(Table(), kSeed);
    EXPECT_EQ(seed.unit, ParameterUnit::Seed);
    // The slider stops at 9999, but stored seeds have no hard limit, which is why the reader test
    // gets the smallest int32_t back.
    EXPECT_EQ(seed.panel.range.high, 9999);
    EXPECT_FALSE(seed.hard.IsBounded());
    EXPECT_FALSE(FindDeclaration(Table(), kColor)->panel.present);
    EXPECT_EQ(FindDeclaration(Table(), FourCC("TSxx")), nullptr);
}

TEST(ParameterDeclarationTest, RegisteringATableRecordsEveryRowSavedUnderItsOwner)
{
    const int32_t owner = FourCC("lmTS");
    // The lookups below go by code alone and no longer use the table, so registration has to come
    // first.
    RegisterParameterTable(Table(), owner);
    for (const EffectParameterDeclaration& row : Table()) {
        SCOPED_TRACE(row.displayName);
        EXPECT_EQ(ParameterType(row.code), row.typeId);
        EXPECT_EQ(ParameterDefault(row.code), row.defaultValue);
        EXPECT_EQ(ParameterDisplayName(row.code), QString::fromLatin1(row.displayName));
        EXPECT_TRUE(IsSavedParameter(row.code, owner));
    }
}

} // namespace
} // namespace didora
