/*
 * Checks the shared parameter registry and the getters that read values from a ParameterMap. The
 * registry is reached through one instance and is not emptied between tests, so declarations pile
 * up and must be repeatable. Registering a code records its description, adds an owner and may add
 * a mark that keeps it from being saved. The save rule then combines owner and mark when an effect
 * is given, and goes by the mark when none is. The getter tests need no declarations; they check
 * conversions and the results for absent or unsuitable values.
 */
#include "effects/framework/parameters/ParameterRegistry.h"
#include "effects/framework/parameters/ParameterMap.h"
#include "effects/framework/tests/FrameworkTestSupport.h"
#include "image/core/FourCC.h"

#include <gtest/gtest.h>

#include <limits>

namespace didora {
namespace {

// Stand-ins for two effects' declarations (codes not used by real effects in
// this test program).
void DeclareTestEffects()
{
    // The last argument of RegisterParameter says whether the value is saved. FIhd passes false,
    // giving the save tests a parameter that its own effect excludes.
    DeclareEffectCommonParameters(FourCC("lmfI"));
    RegisterParameter(FourCC("FIsl"), kTypeString, QStringLiteral("50 1179869540"), QStringLiteral("Column Length"),
                      FourCC("lmfI"), true);
    RegisterParameter(FourCC("FIhd"), kTypeBool, false, QStringLiteral("Hidden Flag"), FourCC("lmfI"), false);
    DeclareEffectCommonParameters(FourCC("lmgL"));
    RegisterParameter(FourCC("GLgr"), kTypeString, QStringLiteral("10 1179869540"), QStringLiteral("Glow Radius"),
                      FourCC("lmgL"), true);
    // These codes are filed under owner 0 instead of an effect.
    DeclareCommonParameters();
}

class ParameterRegistryTest : public ::testing::Test {
protected:
    // Runs before each test of the fixture, against a registry that already holds the same entries
    // from earlier tests.
    void SetUp() override { DeclareTestEffects(); }
};

TEST_F(ParameterRegistryTest, NewMapHoldsTheThreeEmptyLanguageMaps)
{
    const ParameterMap map = NewParameterMap();
    ASSERT_EQ(map.size(), 3);
    for (const char* code : {"SEls", "SElc", "SEld"}) {
        const int32_t c = testing::Code(code);
        ASSERT_TRUE(map.contains(c)) << code;
        // The type is checked first because toMap() gives an empty map for unrelated types too, so
        // the next check alone would prove little.
        EXPECT_EQ(map.value(c).userType(), int(QMetaType::QVariantMap));
        EXPECT_TRUE(map.value(c).toMap().isEmpty());
        EXPECT_EQ(ParameterType(c), kTypeMap);
    }
}

TEST_F(ParameterRegistryTest, UnregisteredCodeGetsEmptyAnswersAndChangesNothing)
{
    const ParameterRegistry& r = ParameterRegistry::Instance();
    // The counts are taken before the lookups to show that asking for an unknown code does not
    // insert an entry.
    const size_t descriptions = r.DescriptionCount();
    const size_t owners = r.OwnerEntryCount();
    const size_t marks = r.MarkEntryCount();
    const int32_t code = FourCC("ZZzz");
    EXPECT_EQ(ParameterType(code), 0);
    EXPECT_TRUE(ParameterDisplayName(code).isEmpty());
    EXPECT_FALSE(ParameterDefault(code).isValid());
    EXPECT_TRUE(ParameterMarks(code).isEmpty());
    EXPECT_TRUE(ParameterKeysOf(code).isEmpty());
    EXPECT_EQ(r.DescriptionCount(), descriptions);
    EXPECT_EQ(r.OwnerEntryCount(), owners);
    EXPECT_EQ(r.MarkEntryCount(), marks);
}

TEST_F(ParameterRegistryTest, ReRegistrationReplacesDescriptionAndKeepsOwnersAndMark)
{
    // A fresh code keeps these changes away from the parameters that other tests check.
    const int32_t code = testing::FreshCode();
    RegisterParameter(code, kTypeInt, 3, QStringLiteral("First"), FourCC("lmfI"), true);
    EXPECT_TRUE(ParameterMarks(code).isEmpty());
    // The description is replaced, owner 0 joins lmfI, and the false adds the DNSe mark.
    RegisterParameter(code, kTypeString, QStringLiteral("x"), QStringLiteral("Second"), 0, false);
    EXPECT_EQ(ParameterType(code), kTypeString);
    EXPECT_EQ(ParameterDisplayName(code), QStringLiteral("Second"));
    EXPECT_EQ(ParameterDefault(code).toString(), QStringLiteral("x"));
    EXPECT_TRUE(ParameterKeysOf(FourCC("lmfI")).contains(code));
    EXPECT_TRUE(ParameterKeysOf(0).contains(code));
    EXPECT_EQ(ParameterMarks(code), QList<int32_t>{FourCC("DNSe")});
    // Registering with true does not take the mark away again, so the code stays unsaved even for
    // its owner. Once set, the mark outlasts later declarations.
    RegisterParameter(code, kTypeInt, 3, QStringLiteral("Third"), FourCC("lmfI"), true);
    EXPECT_EQ(ParameterMarks(code), QList<int32_t>{FourCC("DNSe")});
    EXPECT_FALSE(IsSavedParameter(code, FourCC("lmfI")));
}

TEST_F(ParameterRegistryTest, DeclaringAgainDoesNotGrowTheRegistry)
{
    const ParameterRegistry& r = ParameterRegistry::Instance();
    // SetUp has already declared everything once, so these counts are the full set and must not
    // move.
    const size_t descriptions = r.DescriptionCount();
    const size_t owners = r.OwnerEntryCount();
    const size_t marks = r.MarkEntryCount();
    DeclareTestEffects();
    DeclareTestEffects();
    EXPECT_EQ(r.DescriptionCount(), descriptions);
    EXPECT_EQ(r.OwnerEntryCount(), owners);
    EXPECT_EQ(r.MarkEntryCount(), marks);
    const QList<int32_t> keys = ParameterKeysOf(FourCC("lmfI"));
    // Counted in the owner's key list, where a repeated declaration could otherwise add the code
    // twice.
    EXPECT_EQ(keys.count(FourCC("FiMO")), 1);
}

TEST_F(ParameterRegistryTest, CommonParametersAsDeclared)
{
    struct Case {
        // Four characters and the terminating null; a longer literal would not compile.
        const char code[5];
        int32_t type;
        const char* name;
        bool saved;
    };
    const Case cases[] = {
        {"NLnl", kTypeInt, "Create New Layer", false},
        {"KWsf", kTypeBool, "Suppress final rendering", false},
        {"SEna", kTypeString, "Setting Name", false},
        {"SEca", kTypeString, "Setting Category", false},
        {"SEde", kTypeString, "Setting Description", false},
        {"SEus", kTypeBool, "Is a User Setting", true},
        {"SEmo", kTypeBool, "Setting has been modified", true},
        {"SEls", kTypeMap, "Multi-language Setting Name", false},
        {"SElc", kTypeMap, "Multi-language Category Name", false},
        {"SEld", kTypeMap, "Multi-language Description", false},
        {"RndS", kTypeInt, "Random Seed", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const int32_t code = FourCC(c.code);
        EXPECT_EQ(ParameterType(code), c.type);
        EXPECT_EQ(ParameterDisplayName(code), QString::fromUtf8(c.name));
        EXPECT_TRUE(ParameterKeysOf(0).contains(code));
        // No effect is given, so being owned by 0 does not matter and the mark decides.
        EXPECT_EQ(IsSavedParameter(code, std::nullopt), c.saved);
    }
    EXPECT_EQ(ParameterDefault(FourCC("NLnl")).toInt(), 1);
    EXPECT_EQ(ParameterDefault(FourCC("RndS")).toInt(), 1);
    EXPECT_EQ(ParameterDefault(FourCC("SEna")).toString(), QStringLiteral("Factory Default"));
    EXPECT_TRUE(ParameterDefault(FourCC("SEca")).toString().isEmpty());
    // The default is an effect code held as an integer. It is lmbW, whichever effects declared the
    // parameter.
    EXPECT_EQ(ParameterDefault(FourCC("FiMO")).toInt(), FourCC("lmbW"));
    EXPECT_EQ(ParameterDefault(FourCC("FSmo")).toInt(), FourCC("FSad"));
}

TEST_F(ParameterRegistryTest, SaveRuleWithAnEffect)
{
    const int32_t fire = FourCC("lmfI");
    // With an effect, a code must belong to it and be unmarked.
    for (const char* saved : {"FiMO", "FSmo", "SEmo", "SEus", "FIsl"}) {
        EXPECT_TRUE(IsSavedParameter(testing::Code(saved), fire)) << saved;
    }
    // The refusals have different causes: GLgr belongs to lmgL, FIhd to lmfI but with a mark, and
    // ZZzz is not registered. RndS has no mark, as the next test shows, yet is not saved for lmfI.
    for (const char* notSaved : {"RndS", "NLnl", "KWsf", "SEna", "SEls", "GLgr", "FIhd", "ZZzz"}) {
        EXPECT_FALSE(IsSavedParameter(testing::Code(notSaved), fire)) << notSaved;
    }
}

TEST_F(ParameterRegistryTest, SaveRuleWithoutAnEffect)
{
    // Without an effect the owner is not consulted, so GLgr and even the unregistered ZZzz count
    // as saved.
    for (const char* saved : {"RndS", "SEmo", "SEus", "FIsl", "GLgr", "ZZzz"}) {
        EXPECT_TRUE(IsSavedParameter(testing::Code(saved), std::nullopt)) << saved;
    }
    for (const char* notSaved : {"NLnl", "KWsf", "SEna", "SEca", "SEde", "SEls", "SElc", "SEld", "FIhd"}) {
        EXPECT_FALSE(IsSavedParameter(testing::Code(notSaved), std::nullopt)) << notSaved;
    }
}

TEST_F(ParameterRegistryTest, EffectCodeOfASetting)
{
    ParameterMap map = NewParameterMap();
    // A missing key gives no value; the registered default lmbW is not used in its place.
    EXPECT_FALSE(SettingEffectCode(map).has_value());
    map.insert(FourCC("FiMO"), FourCC("lmfI"));
    EXPECT_EQ(SettingEffectCode(map), std::optional<int32_t>(FourCC("lmfI")));
    // The code may also be stored as decimal text, which has to be converted back to the same
    // integer.
    map.insert(FourCC("FiMO"), QString::number(FourCC("lmgL")));
    EXPECT_EQ(SettingEffectCode(map), std::optional<int32_t>(FourCC("lmgL")));
}

TEST_F(ParameterRegistryTest, DescriptionsWalkAscending)
{
    int32_t previous = std::numeric_limits<int32_t>::min();
    // The flag exempts the first entry from the comparison, since it has no predecessor.
    bool first = true;
    for (const auto& entry : ParameterDescriptions()) {
        if (!first) {
            // Strictly less, so a repeated code would fail as well. Codes compare as signed
            // integers.
            EXPECT_LT(previous, entry.first);
        }
        previous = entry.first;
        first = false;
    }
    // With no entries the loop would check nothing, so at least one is required.
    EXPECT_FALSE(first);
}

TEST(ParameterMapGetters, ConvertOrGiveTheEmptyValue)
{
    // Key 99 is left out until the end, so each getter can be asked for an absent value. The
    // others hold texts, an integer, reals, NaN and a number far beyond int32_t.
    ParameterMap map;
    const int32_t a = 1, b = 2, c = 3, d = 4, e = 5, f = 6, g = 7;
    map.insert(a, QStringLiteral("12"));
    map.insert(b, 5);
    map.insert(c, 3.9);
    map.insert(d, QStringLiteral("2.5"));
    map.insert(e, QStringLiteral("abc"));
    map.insert(f, std::numeric_limits<double>::quiet_NaN());
    map.insert(g, 1e300);

    EXPECT_EQ(ParameterValueAsInt(map, 99), 0);
    EXPECT_EQ(ParameterValueAsInt(map, a), 12);
    EXPECT_EQ(ParameterValueAsInt(map, b), 5);
    EXPECT_EQ(ParameterValueAsInt(map, c), 4); // the variant rounds reals
    EXPECT_EQ(ParameterValueAsInt(map, e), 0);
    EXPECT_EQ(ParameterValueAsInt(map, f), 0);
    // Too large for int32_t, so it stops at the maximum instead of wrapping.
    EXPECT_EQ(ParameterValueAsInt(map, g), std::numeric_limits<int32_t>::max());

    EXPECT_FALSE(ParameterValueAsBool(map, 99));
    EXPECT_TRUE(ParameterValueAsBool(map, b));

    EXPECT_EQ(ParameterValueAsString(map, b), QStringLiteral("5"));
    EXPECT_TRUE(ParameterValueAsString(map, 99).isEmpty());
    EXPECT_EQ(VariantToString(QVariant(true)), QStringLiteral("true"));

    EXPECT_EQ(ParameterValueAsDouble(map, 99), 0.0);
    EXPECT_EQ(ParameterValueAsDouble(map, b), 5.0);
    EXPECT_EQ(ParameterValueAsDouble(map, d), 2.5);
    EXPECT_EQ(ParameterValueAsDouble(map, e), 0.0);
    EXPECT_EQ(ParameterValueAsDouble(map, f), 0.0);

    EXPECT_FALSE(ParameterValue(map, 99).isValid());
    // The first call inserts the key and the second replaces its value.
    SetParameterValue(map, 99, 7);
    EXPECT_EQ(ParameterValue(map, 99).toInt(), 7);
    SetParameterValue(map, 99, 8);
    EXPECT_EQ(ParameterValue(map, 99).toInt(), 8);
}

TEST(ParameterMapGetters, OnlyTrueFalseAndNumbersConvertToBooleans)
{
    struct Case {
        QVariant value;
        bool expected;
    };
    // Case and surrounding spaces do not matter for the two words, and numeric text is true unless
    // it is zero. QVariant's own toBool() would call "maybe" true, so the getter cannot simply
    // rely on it. NaN is expected to be false, although a plain C++ conversion to bool gives true.
    const Case cases[] = {
        {true, true},
        {false, false},
        {QStringLiteral("true"), true},
        {QStringLiteral(" TRUE "), true},
        {QStringLiteral("False"), false},
        {QStringLiteral("1"), true},
        {QStringLiteral("0"), false},
        {QStringLiteral("-2.5"), true},
        {QStringLiteral("0.0"), false},
        // Not convertible: false, as when absent.
        {QStringLiteral("maybe"), false},
        {QStringLiteral("yes"), false},
        {QStringLiteral("on"), false},
        {QStringLiteral(""), false},
        {QStringLiteral("nan"), false},
        {QStringLiteral("1 true"), false},
        {3, true},
        {0, false},
        {0.25, true},
        {std::numeric_limits<double>::quiet_NaN(), false},
        {QVariantMap(), false},
    };
    for (const Case& c : cases) {
        // The type name tells apart rows that print alike, such as the text "0" and the integer 0.
        SCOPED_TRACE(c.value.toString().toStdString() + " of type " + c.value.typeName());
        ParameterMap map;
        map.insert(1, c.value);
        EXPECT_EQ(ParameterValueAsBool(map, 1), c.expected);
    }
}

TEST(ParameterMapGetters, CopiesAreIndependent)
{
    ParameterMap a = NewParameterMap();
    ParameterMap b = a;
    // Writing to the copy must leave the original with just its three language maps.
    SetParameterValue(b, 1, 1);
    EXPECT_FALSE(a.contains(1));
    EXPECT_EQ(a.size(), 3);
}

} // namespace
} // namespace didora
