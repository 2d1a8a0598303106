/*
 * Pins down the arithmetic that turns memory size and a speed preference into a tile edge, along
 * with the rules for merging result codes, looking up scale factors and reading parameters as
 * doubles. The sizing tests pass memory in directly, except for one that sets a process-wide
 * override and takes it off again. The preference test works on the application's QSettings store
 * and clears its key before and after. Floats are compared exactly, so the expected values are
 * written in the form that yields the same float.
 */
#include "effects/framework/appcore/BaseGraphicsApplication.h"
#include "effects/framework/core/RenderStatus.h"
#include "effects/framework/parameters/AdaptiveScaleFactor.h"
#include "effects/framework/parameters/ParameterMap.h"
#include "effects/framework/parameters/RenderTileSize.h"
#include "effects/framework/parameters/SettingsKeys.h"
#include "image/core/FourCC.h"

#include <QSettings>

#include <gtest/gtest.h>

#include <limits>

namespace didora {
namespace {

constexpr uint64_t kGiB = 1ull << 30;
constexpr uint64_t kMiB = 1ull << 20;

TEST(RenderTileSize, DocumentedExamples)
{
    struct Case {
        uint64_t bytes;
        float speed;
        int mib;
        float hi;
        int edge;
    };
    // The edges agree with 2000 * sqrt(bytes * fraction / (mib MiB)), where the fraction is lo +
    // speed * (hi - lo), cut to an integer, rounded up to a multiple of 16 and kept at 512 or
    // more. First row: 0.2 * 8192 / 100 = 16.384, its root times 2000 is 8095.4, cut to 8095, then
    // 8096.
    const Case cases[] = {
        {8 * kGiB, 0.5f, 100, 0.3f, 8096},
        {16 * kGiB, 0.5f, 100, 0.3f, 11456},
        {16 * kGiB, 0.0f, 100, 0.3f, 8096},
        {1 * kGiB, 1.0f, 100, 0.3f, 3520},
        {256 * kMiB, 0.0f, 450, 0.5f, 512},  // below the minimum
        {70885000, 0.0f, 100, 0.3f, 528},     // computed 520: up to the next multiple of 16
        {68000000, 0.0f, 100, 0.3f, 512},     // computed 509
        {8591779258ull, 0.5f, 100, 0.3f, 8096}, // computed 8096: unchanged
        {4 * kGiB, 0.25f, 50, 0.3f, 7024},
        {4 * kGiB, 1.0f, 100, 0.5f, 9056},
        {0, 0.5f, 100, 0.3f, 512},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(RenderTileSizeForMemoryBytes(c.bytes, c.speed, 2000, c.mib, 0.1f, c.hi), c.edge);
    }
}

TEST(RenderTileSize, SpeedPicksTheFractionOfMemory)
{
    // Preference 0 uses lo, 100 hi, 50 the mean: the same as a machine whose
    // memory is scaled accordingly at a fixed fraction.
    const int atLo = RenderTileSizeForMemoryBytes(16 * kGiB, 0.0f, 2000, 100, 0.1f, 0.3f);
    const int atMean = RenderTileSizeForMemoryBytes(16 * kGiB, 0.5f, 2000, 100, 0.1f, 0.3f);
    const int atHi = RenderTileSizeForMemoryBytes(16 * kGiB, 1.0f, 2000, 100, 0.1f, 0.3f);
    EXPECT_EQ(atLo, RenderTileSizeForMemoryBytes(16 * kGiB, 0.0f, 2000, 100, 0.1f, 0.1f));
    EXPECT_EQ(atMean, RenderTileSizeForMemoryBytes(16 * kGiB, 0.0f, 2000, 100, 0.2f, 0.2f));
    EXPECT_EQ(atHi, RenderTileSizeForMemoryBytes(16 * kGiB, 0.0f, 2000, 100, 0.3f, 0.3f));
    EXPECT_LT(atLo, atMean);
    EXPECT_LT(atMean, atHi);
}

TEST(RenderTileSize, OutOfRangeInputsStayDefined)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A NaN speed counts as 0, and the huge one below is held at 1.
    EXPECT_EQ(RenderTileSizeForMemoryBytes(16 * kGiB, nan, 2000, 100, 0.1f, 0.3f),
              RenderTileSizeForMemoryBytes(16 * kGiB, 0.0f, 2000, 100, 0.1f, 0.3f));
    EXPECT_EQ(RenderTileSizeForMemoryBytes(16 * kGiB, 1e9f, 2000, 100, 0.1f, 0.3f),
              RenderTileSizeForMemoryBytes(16 * kGiB, 1.0f, 2000, 100, 0.1f, 0.3f));
    // With a divisor of 0 the result is the upper limit, 1 << 30, unless there is no memory
    // either, in which case the minimum wins.
    EXPECT_EQ(RenderTileSizeForMemoryBytes(16 * kGiB, 0.5f, 2000, 0, 0.1f, 0.3f), 1 << 30);
    EXPECT_EQ(RenderTileSizeForMemoryBytes(0, 0.5f, 2000, 0, 0.1f, 0.3f), 512);
    // 46341 is the smallest integer whose square exceeds a 32-bit int. Together with the largest
    // byte count it checks that nothing wraps round to a negative or unaligned edge.
    const int e = RenderTileSizeForMemoryBytes(~0ull, 1.0f, 46341, 1, 1.0f, 1.0f);
    EXPECT_EQ(e % 16, 0);
    EXPECT_LE(e, 1 << 30);
}

TEST(RenderTileSize, MachineMemoryAndOverride)
{
    EXPECT_GT(TotalPhysicalMemoryBytes(), 0u);
    SetPhysicalMemoryOverride(8 * kGiB);
    EXPECT_EQ(TotalPhysicalMemoryBytes(), 8 * kGiB);
    EXPECT_EQ(RenderTileSizeForMemory(0.5f, 2000, 100, 0.1f, 0.3f), 8096);
    // Zero removes the override rather than setting a size of 0. Without this call later code in
    // the process would go on seeing 8 GiB.
    SetPhysicalMemoryOverride(0);
    EXPECT_NE(TotalPhysicalMemoryBytes(), 0u);
}

TEST(RenderTileSize, FavorSpeedPreference)
{
    QSettings settings(BaseGraphicsApplication::MakerName(), BaseGraphicsApplication::ProductFolderName());
    settings.remove(PreferenceKeys::FavorSpeedFactor);
    EXPECT_EQ(FavorSpeedFraction(), 50 * 0.01f);
    struct Case {
        QVariant stored;
        float speed;
    };
    // Stored values are held to 0 to 100 before scaling. Text that is no number reads as 0, which
    // gives 0.0 and not the 0.5 used when the key is absent.
    const Case cases[] = {
        {0, 0.0f}, {100, 1.0f}, {25, 25 * 0.01f}, {-20, 0.0f}, {1000000, 1.0f}, {QStringLiteral("abc"), 0.0f},
    };
    for (const Case& c : cases) {
        settings.setValue(PreferenceKeys::FavorSpeedFactor, c.stored);
        settings.sync();
        EXPECT_EQ(FavorSpeedFraction(), c.speed) << c.stored.toString().toStdString();
    }
    settings.remove(PreferenceKeys::FavorSpeedFactor);
}

TEST(CombineResults, WorstCodeWins)
{
    struct Case {
        std::vector<int32_t> codes;
        int32_t expected;
    };
    // Severity rises from 0 through 1 and -1 to -108, whatever order the codes arrive in, so a
    // plain numeric minimum or maximum would not do: in {1, -7, 0} the -7 is ignored and 1
    // remains.
    const Case cases[] = {
        {{}, 0},
        {{0, 1, 0}, 1},
        {{1, -1, 0}, -1},
        {{-1, -108, 1}, -108},
        {{-108, 0, 1, -1}, -108},
        {{0, 5, 0}, 0},       // unknown codes change nothing
        {{1, -7, 0}, 1},
        {{-1, 1}, -1},
    };
    for (const Case& c : cases) {
        KWResult acc;
        for (int32_t code : c.codes)
            CombineResults(acc, KWResult(code));
        EXPECT_EQ(acc.Code(), c.expected);
    }
}

TEST(AdaptiveScaleFactor, TableAndLookup)
{
    EXPECT_EQ(AdaptiveScaleFactorTable().size(), 79u);
    EXPECT_EQ(AdaptiveScaleFactor(FourCC("Wdth")), 0.1f);
    EXPECT_EQ(AdaptiveScaleFactor(FourCC("EXsm")), 0.003f);
    EXPECT_EQ(AdaptiveScaleFactor(FourCC("CHrb")), 0.05f);
    EXPECT_EQ(AdaptiveScaleFactor(FourCC("DRmw")), 0.15f);
    EXPECT_EQ(AdaptiveScaleFactor(FourCC("RIfs")), 0.07f);
    EXPECT_EQ(AdaptiveScaleFactor(FourCC("WEtl")), 0.04f);
    EXPECT_EQ(AdaptiveScaleFactor(FourCC("BLbl")), 0.01f);
    EXPECT_EQ(AdaptiveScaleFactor(FourCC("LIip")), 1.0f);
    // Not in the table.
    EXPECT_EQ(AdaptiveScaleFactor(FourCC("CLsc")), 1.0f);
    EXPECT_EQ(AdaptiveScaleFactor(0), 1.0f);
    // Exact on the code: 'SHpa' and 'Sppa' are two entries.
    EXPECT_EQ(AdaptiveScaleFactorTable().count(FourCC("SHpa")), 1u);
    EXPECT_EQ(AdaptiveScaleFactorTable().count(FourCC("Sppa")), 1u);
    EXPECT_EQ(AdaptiveScaleFactorTable().count(FourCC("SHpA")), 0u);
    // The stored factors are floats, not doubles.
    EXPECT_NE(static_cast<double>(AdaptiveScaleFactor(FourCC("Wdth"))), 0.1);
}

TEST(ParameterValueAsDouble, ReadsLikeTheVariantCast)
{
    // The int and the numeric string are converted, while the unreadable string and the absent key
    // 0 both give 0.0, so a caller cannot tell those two apart.
    ParameterMap map;
    map.insert(1, 3);
    map.insert(2, QStringLiteral("2.5"));
    map.insert(3, QStringLiteral("x"));
    map.insert(4, 0.25);
    EXPECT_EQ(ParameterValueAsDouble(map, 0), 0.0);
    EXPECT_EQ(ParameterValueAsDouble(map, 1), 3.0);
    EXPECT_EQ(ParameterValueAsDouble(map, 2), 2.5);
    EXPECT_EQ(ParameterValueAsDouble(map, 3), 0.0);
    EXPECT_EQ(ParameterValueAsDouble(map, 4), 0.25);
}

} // namespace
} // namespace didora
