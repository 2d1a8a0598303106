// The Clouds filter: parameter declaration, what it answers for every
// setting, and the reading of a setting with its ranges.

#include "effects/Clouds/CloudsFilter.h"
#include "effects/framework/parameters/ParameterRegistry.h"
#include "effects/testing/EffectTestHelpers.h"
#include "image/core/FourCC.h"

#include <gtest/gtest.h>

#include <limits>

namespace didora::clouds {
namespace {

const auto MakeCloudsFilter = &effecttest::MakeDeclaredEffect<CloudsFilter>;
const auto DefaultCloudsParameters = &effecttest::EffectDefaults<CloudsFilter>;

// Compares the table row by row, so changing the order, a code, a type, a default or a label needs
// a matching change here. These codes are also the keys under which settings are stored.
TEST(CloudsFilterTest, DeclaresSeventeenSavedParametersWithTheirTextsAndDefaults)
{
    const boost::shared_ptr<CloudsFilter> filter = MakeCloudsFilter();
    // In declaration order, as presets and the panel know them.
    const std::vector<effecttest::DeclarationCase> cases = {
        {FourCC("CLps"), kTypeInt, 100, "Puff Size"},
        {FourCC("CLco"), kTypeInt, 30, "Coverage"},
        {FourCC("CLes"), kTypeInt, 50, "Edge Sharpness"},
        {FourCC("CLbc"), kTypeString, QStringLiteral("RGB: 210 210 210 "), "Base Color"},
        {FourCC("CLsc"), kTypeString, QStringLiteral("RGB: 255 255 255 "), "Edge Color"},
        {FourCC("CLty"), kTypeInt, FourCC("CLvl"), "Cloud Mode"},
        {FourCC("CLrs"), kTypeInt, 1, "Random Seed"},
        {FourCC("CLst"), kTypeBool, false, "Seamless tile"},
        {FourCC("CLpe"), kTypeBool, true, "Perspective"},
        {FourCC("CLel"), kTypeInt, 4, "View Elevation"},
        {FourCC("CLfv"), kTypeInt, 45, "Field of View"},
        {FourCC("CLhe"), kTypeInt, 65, "Cloud Height"},
        {FourCC("CLsk"), kTypeBool, true, "Draw sky background"},
        {FourCC("CLzc"), kTypeString, QStringLiteral("RGB: 0 108 250 "), "Zenith Color"},
        {FourCC("CLhc"), kTypeString, QStringLiteral("RGB: 130 170 200 "), "Horizon Color"},
        {FourCC("CLhp"), kTypeInt, 55, "Haze"},
        {FourCC("CLgp"), kTypeInt, 56, "Sky Gradient"},
    };
    effecttest::ExpectDeclarationTable(Declarations(), FourCC("lmcL"), cases);
    // The wispy code is pinned above as the default of 'CLty'; these two modes do not occur in the
    // table and are checked on their own.
    EXPECT_EQ(kModeFluffy, FourCC("CLfb"));
    EXPECT_EQ(kModePuffy, FourCC("CLtu"));
}

TEST(CloudsFilterTest, AnswersTheSameForEverySetting)
{
    const boost::shared_ptr<CloudsFilter> filter = MakeCloudsFilter();
    EXPECT_EQ(CloudsFilter::kEffectCode, FourCC("lmcL"));
    EXPECT_EQ(filter->InternalName(), QStringLiteral("Clouds"));
    EXPECT_FALSE(filter->PrefersShape());
    EXPECT_FALSE(filter->RequiresShape());
    EXPECT_EQ(filter->EffectCount(), 1);
    EXPECT_TRUE(filter->LegacySettingsList(QStringLiteral("Clouds")).isEmpty());
    // The empty map stands for a setting with nothing stored: the layer mode and the render
    // rectangle must come out the same as with the full defaults.
    for (const ParameterMap& map : {DefaultCloudsParameters(), ParameterMap()}) {
        EXPECT_EQ(filter->NewLayerMode(0, map), 4);
        const Rect r(3, 4, 50, 60);
        // The rectangle comes back unchanged even at scale 2, which fits a render whose tasks read
        // the source under their own cell only.
        EXPECT_EQ(filter->ExpandRenderRect(r, Rect(0, 0, 100, 100), 2.0, map), r);
    }
}

TEST(CloudsFilterTest, OlderSettingsUseTheCurrentKeys)
{
    const boost::shared_ptr<CloudsFilter> filter = MakeCloudsFilter();
    ParameterMap map = DefaultCloudsParameters();
    QString log;
    // The key ids are written as the decimal value of the codes. Both values differ from the
    // defaults of 100 and false, so the checks at the end can pass only if the XML was really
    // read.
    const QString xml = QStringLiteral("<setting name=\"Old\" category=\"Skies\"><param keyid=\"%1\">300</param>"
                                       "<param keyid=\"%2\">true</param></setting>")
                            .arg(kPuffSize)
                            .arg(kSeamless);
    ASSERT_TRUE(filter->ReadSettingsXml(xml, QStringLiteral("Clouds"), map, log)) << log.toStdString();
    // Copied before the upgrade, so the comparison shows that upgrading leaves the map exactly as
    // it was read.
    const ParameterMap read = map;
    filter->UpgradeParameters(map, QStringLiteral("Clouds"));
    EXPECT_EQ(map, read);
    EXPECT_EQ(ParameterValueAsInt(map, kPuffSize), 300);
    EXPECT_TRUE(ParameterValueAsBool(map, kSeamless));
}

// Each case stores one value under six codes at once and compares what Read makes of it: four come
// back unchanged, while sharpness is capped at 168 and the field of view is kept to 1..179.
TEST(CloudsFilterTest, SettingsKeepOnlyDivisorsToTheirHazardBounds)
{
    const int32_t kMin = std::numeric_limits<int32_t>::min();
    const int32_t kMax = std::numeric_limits<int32_t>::max();
    struct Case {
        const char* name;
        QVariant value; ///< given to every ranged value
        // The plain value is expected of puff size, cloud height, haze and sky gradient alike.
        int32_t plain, sharpness, fieldOfView;
    };
    // Sharpness 168 leaves the divisor at 101 - 100.8 = 0.2, while 169 would make it -0.4. There
    // is no lower limit, because a negative sharpness only enlarges the divisor. The unreadable
    // text reads as 0 first, which the field of view's range then lifts to 1.
    const Case cases[] = {
        {"in range", 40, 40, 40, 40},
        // 'CLes' 169 and more would make 101 - 0.6 'CLes' a divisor of zero or
        // below; 'CLfv' 0 a zero tangent, 180 an infinite one. Puff size,
        // cloud height, haze and sky gradient render as stored.
        {"zero", 0, 0, 0, 1},
        {"168", 168, 168, 168, 168},
        {"169", 169, 169, 168, 169},
        {"180", 180, 180, 168, 179},
        {"lowest", kMin, kMin, kMin, 1},
        {"highest", kMax, kMax, 168, 179},
        {"unreadable", QStringLiteral("nan"), 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh map for each case keeps values from carrying over to the next.
        ParameterMap map = DefaultCloudsParameters();
        for (int32_t code : {kPuffSize, kEdgeSharpness, kFieldOfView, kCloudHeight, kHaze, kSkyGradient})
            map[code] = c.value;
        const Settings s = Settings::Read(map);
        EXPECT_EQ(s.puffSize, c.plain);
        EXPECT_EQ(s.edgeSharpness, c.sharpness);
        EXPECT_EQ(s.haze, c.plain);
        EXPECT_EQ(s.skyGradient, c.plain);
        EXPECT_EQ(s.fieldOfView, c.fieldOfView);
        EXPECT_EQ(s.cloudHeight, c.plain);
    }
    // Coverage and elevation reach no divisor or size: as stored.
    ParameterMap map = DefaultCloudsParameters();
    // Coverage only shifts the opacity ramp, whose result is clamped, and elevation is only added
    // to the view angle, so values beyond the usual percent or above the horizon pass through.
    map[kCoverage] = 250;
    map[kElevation] = -30;
    const Settings s = Settings::Read(map);
    EXPECT_EQ(s.coverage, 250);
    EXPECT_EQ(s.elevation, -30);
}

// Covers two ways to lose a colour, a text that cannot be read and a missing entry; both must end
// at the same grey.
TEST(CloudsFilterTest, UnreadableColoursStayTheDefaultGrey)
{
    ParameterMap map = DefaultCloudsParameters();
    // The text does carry three numbers, so this also shows that they are not taken over when the
    // text as a whole is unreadable.
    map[kBaseColor] = QStringLiteral("Teal: 1 2 3");
    map.remove(kZenithColor);
    const Settings s = Settings::Read(map);
    EXPECT_EQ(s.baseColor.ToString(), QStringLiteral("RGB: 192 192 192 "));
    EXPECT_EQ(s.zenithColor.ToString(), QStringLiteral("RGB: 192 192 192 "));
    // The edge colour was left alone and keeps its declared default, so a failed colour does not
    // affect the others.
    EXPECT_EQ(s.edgeColor.ToString(), QStringLiteral("RGB: 255 255 255 "));
}

} // namespace
} // namespace didora::clouds
