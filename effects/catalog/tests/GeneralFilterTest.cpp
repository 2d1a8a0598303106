/*
 * Drives the bridge between an image host and the effect set through its plugin interface, using a
 * fake host and real preset files on disk. The fixture builds a fresh bridge for each test; calls
 * go in through `interface`, and results are read back from the `currentParameters` and `filter`
 * of the same object through `bridge`. Most of the cases follow a parameter map into
 * `ApplyParameters`, which either loads the preset file the map refers to or stores the entries
 * directly. The rest cover creation and destruction, colour conversion, folder lookup, typed text,
 * and the choice of parameters worth saving. Process-wide state, such as the colour hook and the
 * data folder settings, is replaced in SetUp and put back in TearDown.
 */
#include "effects/catalog/tests/CatalogTestSupport.h"
#include "effects/framework/parameters/FrameworkCodes.h"

#include "effects/framework/GeneralFilter.h"
#include "effects/framework/PresetFile.h"
#include "effects/framework/PresetNames.h"
#include "effects/framework/parameters/ParameterRegistry.h"
#include "effects/framework/parameters/SettingsKeys.h"
#include "effects/framework/parameters/SliderScalerHost.h"
#include "effects/testing/FakeHostAdapter.h"
#include "image/core/ColorConversion.h"
#include "image/core/FourCC.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>

namespace didora {
namespace {

using testing::Code;
using testing::EffectSetTest;
using testing::MessageBoxRecorder;
using testing::ScopedEnvironmentVariable;
using testing::ScopedPreference;

/// A bridge over a fake host, with the common data folder, the per-user data
/// folder and the user folder in a private temporary folder.
class Bridge : public EffectSetTest {
protected:
    // A fatal assertion here skips the test body, but googletest still calls TearDown, so TearDown
    // has to cope with an `interface` that is still null.
    void SetUp() override
    {
        EffectSetTest::SetUp();
        ASSERT_TRUE(m_dir.isValid());
        root = m_dir.path();
        commonData = root + QStringLiteral("/common");
        userBase = root + QStringLiteral("/user");
        ASSERT_TRUE(QDir().mkpath(commonData) && QDir().mkpath(userBase));
        // The folder overrides go in before the bridge is created, so that no lookup it makes,
        // even during creation, can see the presets or user folder of the machine running the
        // tests.
        m_dataDirs = std::make_unique<ScopedEnvironmentVariable>("XDG_DATA_DIRS", QFile::encodeName(commonData));
        m_userFolder = std::make_unique<ScopedPreference>(QString(), PreferenceKeys::UserFolder, userBase);
        // Read before CreateGeneralFilter, which installs ConvertColorViaHost in this process-wide
        // hook. Saved any later, the value restored by TearDown would be the bridge's own
        // function.
        m_previousHook = ColorConversionHook.load();

        // The 60 by 40 size comes back in CreationState as the bounds Rect(0, 0, 60, 40).
        image = host.AddImage(FakeHostAdapter::MakeBuffer(60, 40, 1, 3, 100), PixelFormat(ColorModelRGB, 3, false));
        ASSERT_TRUE(host.SetCurrentImage(image, false));
        interface = CreateGeneralFilter(&host, 0);
        ASSERT_NE(interface, nullptr);
        // The same object as `interface`, fetched through the singleton so that tests can reach
        // members the plugin interface does not offer.
        bridge = GeneralFilter::Instance();
        ASSERT_NE(bridge, nullptr);
    }

    void TearDown() override
    {
        // Destroyed while `host` is still alive, because the bridge keeps a plain pointer to it. A
        // null `interface` is accepted, which covers both a failed SetUp and the test that has
        // already destroyed the bridge.
        DestroyGeneralFilter(interface);
        // Destroying the bridge leaves its function in the hook, as the Destruction test checks,
        // so the earlier one has to be put back by hand or it would leak into later tests.
        ColorConversionHook.store(m_previousHook);
        m_userFolder.reset();
        m_dataDirs.reset();
        EffectSetTest::TearDown();
    }

    // Only the path is built. SetUp creates nothing below `commonData`, and the tests for a
    // missing factory folder depend on that.
    QString FactoryPresetFolder() const { return commonData + QStringLiteral("/Dodedida/Didora 7/Didora"); }
    QString UserPresetFolder() const { return userBase + QStringLiteral("/Dodedida/Didora 7/Didora"); }

    /// Writes a preset of `effect` named `name` (category `category`) into `path`.
    static void WritePreset(const QString& path, int32_t effect, const QString& name,
                            const QString& category = QString(), int32_t scaling = FourCC("FSad"))
    {
        // Starts from a complete default map, so the file holds a whole setting and the lines
        // below replace only what a test wants to recognise.
        ParameterMap map = NewParameterMap();
        QVariantMap names;
        names.insert(QStringLiteral("en-us"), name);
        map.insert(kSettingNamesCode, names);
        QVariantMap categories;
        categories.insert(QStringLiteral("en-us"), category);
        map.insert(FourCC("SElc"), categories);
        map.insert(kFilterModeCode, effect);
        map.insert(FourCC("FSmo"), scaling);
        // The ASSERT macros return from this helper only, not from the calling test. After a
        // failure here the test runs on, and its later expectations may fail as a consequence.
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        ASSERT_TRUE(WritePresetFile(path, map, QStringLiteral("Didora")));
    }

    // Builds the four entries that ApplyParameters takes as a reference to a file named category,
    // two underscores, name and `.f1s`: "Glow" and "Soft" give `Glow__Soft.f1s`. The effect is
    // fixed at 'lmfI', which none of the preset files written here use, so a test can tell the
    // file's effect from the one in the reference.
    static ParameterMap Reference(const QVariant& category, const QVariant& name, bool user = false)
    {
        return ParameterMap{{kFilterModeCode, FourCC("lmfI")},
                            {kSettingCategoryCode, category},
                            {kSettingNameCode, name},
                            {kUserSettingCode, user}};
    }

    FakeHostAdapter host;
    int image = -1;
    // This is the pointer handed to DestroyGeneralFilter. A test that destroys the bridge itself
    // must set it to null, or TearDown would destroy it a second time.
    IGeneralFilter* interface = nullptr;
    // A borrowed view of the object behind `interface`; it dangles once that has been destroyed.
    GeneralFilter* bridge = nullptr;
    QString root;
    QString commonData;
    QString userBase;
    MessageBoxRecorder boxes;

private:
    // Declared ahead of the two overrides, so it is destroyed after them and the folder outlasts
    // the settings that point into it.
    QTemporaryDir m_dir;
    std::unique_ptr<ScopedEnvironmentVariable> m_dataDirs;
    std::unique_ptr<ScopedPreference> m_userFolder;
    ColorConversionFunction m_previousHook = nullptr;
};

TEST_F(Bridge, CreationState)
{
    // qobject_cast finds an interface only if the class declares it to Qt's meta-object system, so
    // this also checks that declaration.
    EXPECT_EQ(qobject_cast<IGeneralFilter*>(bridge), interface);
    EXPECT_EQ(bridge->hostAdapter, &host);
    ASSERT_TRUE(bridge->filter);
    EXPECT_EQ(bridge->filter->kind, 0);
    EXPECT_EQ(bridge->filter->EffectCount(), 33);

    const ParameterMap& current = bridge->currentParameters;
    // Equal size together with the membership loop below means that the map holds the described
    // codes and no others.
    EXPECT_EQ(current.size(), int(ParameterDescriptions().size()));
    for (const auto& entry : ParameterDescriptions())
        EXPECT_TRUE(current.contains(entry.first)) << FourCCToString(entry.first);
    EXPECT_EQ(current.value(kFilterModeCode), QVariant(FourCC("lmbW")));
    EXPECT_EQ(current.value(FourCC("FSmo")), QVariant(FourCC("FSad")));
    for (const char* key : {"SEls", "SElc", "SEld"}) {
        // The type is checked first because toMap() also returns an empty map for an invalid value
        // or one of another type, which the next line alone would accept.
        EXPECT_EQ(current.value(Code(key)).userType(), int(QMetaType::QVariantMap)) << key;
        EXPECT_TRUE(current.value(Code(key)).toMap().isEmpty()) << key;
    }

    EXPECT_EQ(ColorConversionHook.load(), &ConvertColorViaHost);
    // The parameter controls' size conversions reach the host.
    EXPECT_EQ(CurrentSliderScalerHost().CurrentImageId(), image);
    EXPECT_EQ(CurrentSliderScalerHost().ImageBounds(), Rect(0, 0, 60, 40));
}

TEST_F(Bridge, Destruction)
{
    // Destroying null must be a no-op that leaves the live instance registered.
    DestroyGeneralFilter(nullptr);
    EXPECT_EQ(GeneralFilter::Instance(), bridge);

    DestroyGeneralFilter(interface);
    // Keeps TearDown from destroying the bridge again. `bridge` now dangles and must not be
    // dereferenced in the rest of this test.
    interface = nullptr;
    EXPECT_EQ(GeneralFilter::Instance(), nullptr);
    // The hook still points at the bridge's function, so colour code may call it with no bridge
    // left. The conversion below makes that call directly.
    EXPECT_EQ(ColorConversionHook.load(), &ConvertColorViaHost);
    EXPECT_EQ(CurrentSliderScalerHost().CurrentImageId(), -1);

    // A conversion after the bridge has gone leaves the output untouched.
    const int16_t source[4] = {10, 20, 30, 0};
    // Filled with distinct values, so that a write to the first channel would show.
    int16_t target[4] = {1, 2, 3, 4};
    ConvertColorViaHost(ColorModelRGB, source, ColorModelRGB, target);
    EXPECT_EQ(target[0], 1);
    EXPECT_EQ(host.conversionCount, 0);
}

TEST_F(Bridge, ColourConversionGoesToTheHost)
{
    const int16_t source[4] = {10, 20, 31, 0};
    // The target starts at -1, so the 20 expected in the last channel shows that all the way to
    // the fourth value the result is written, although gray needs only one. The number 20 agrees
    // with the whole-number mean of the source, (10 + 20 + 31) / 3.
    int16_t target[4] = {-1, -1, -1, -1};
    ConvertColorThroughHook(ColorModelRGB, source, ColorModelGray, target);
    EXPECT_EQ(host.conversionCount, 1);
    EXPECT_EQ(target[0], 20);
    EXPECT_EQ(target[3], 20);
}

TEST_F(Bridge, AnswersAndPassThroughs)
{
    EXPECT_EQ(interface->DisplayName(), QStringLiteral("Didora"));
    EXPECT_EQ(interface->IdentifierString(), QStringLiteral("Dodedida Didora 7"));
    EXPECT_FALSE(interface->FlagA());
    EXPECT_FALSE(interface->FlagB());
    EXPECT_FALSE(interface->FlagC());
    EXPECT_TRUE(interface->FlagD());
    EXPECT_TRUE(interface->SupportsCMYK());
    EXPECT_FALSE(interface->RequiresShape());
    EXPECT_EQ(interface->SizeLimits(), std::make_pair(0, 0));

    // The arguments are left, top, right and bottom, so the expected size is 110 - 10 = 100 by 70
    // - 20 = 50.
    host.filterBounds = Rect(10, 20, 110, 70);
    EXPECT_EQ(bridge->OutputSize(), IntPoint(100, 50));

    bridge->currentParameters.insert(kFilterModeCode, FourCC("lmbV"));
    {
        // The preference lasts only for this block. Inside it the stored 2 is answered as 1; once
        // it is gone, the same effect answers 4.
        ScopedPreference preference(PreferenceKeys::FilterDialogGroup, PreferenceKeys::OutputOnNewLayer, 2);
        EXPECT_EQ(interface->NewLayerMode(), 1);
    }
    EXPECT_EQ(interface->NewLayerMode(), 4);

    // This map has no 'SEus' entry and carries five entries, so it is applied directly as a
    // setting. No preset file exists in this test, and a file reference would fail.
    ASSERT_EQ(interface->ApplyParameters(ParameterMap{{kFilterModeCode, FourCC("lmfI")},
                                                      {kSettingCategoryCode, QStringLiteral("Glowing")},
                                                      {kSettingNameCode, QStringLiteral("Torch")},
                                                      {kSettingModifiedCode, true},
                                                      {FourCC("RndS"), 3}}),
              KWResult(0));
    EXPECT_EQ(interface->WindowTitle(), QStringLiteral("Fire - Glowing, Torch (modified)"));
}

TEST_F(Bridge, PresetReferenceReadsTheNamedFile)
{
    WritePreset(FactoryPresetFolder() + QStringLiteral("/Glow__Soft.f1s"), FourCC("lmgL"), QStringLiteral("Soft"),
                QStringLiteral("Glowing"), FourCC("FSfx"));
    // Counts the notice sent when a reference has been loaded from its file. LoadPreset does not
    // send it, as LoadPresetEscapesTheFileName shows.
    QSignalSpy loaded(bridge, &GeneralFilter::newSettingLoaded);

    EXPECT_EQ(interface->ApplyParameters(Reference(QStringLiteral("Glow"), QStringLiteral("Soft"))), KWResult(0));
    EXPECT_EQ(loaded.count(), 1);
    EXPECT_EQ(bridge->currentParameters.value(kFilterModeCode), QVariant(FourCC("lmgL")));
    EXPECT_EQ(bridge->currentParameters.value(FourCC("FSmo")), QVariant(FourCC("FSfx")));
    EXPECT_EQ(bridge->currentParameters.value(kUserSettingCode), QVariant(false));
    EXPECT_EQ(bridge->filter->SettingName(FourCC("lmgL")), QStringLiteral("Soft"));
    // Name and category come from the file, not from the reference.
    EXPECT_EQ(bridge->filter->SettingCategory(FourCC("lmgL")), QStringLiteral("Glowing"));

    // A missing file changes nothing and announces nothing.
    const ParameterMap before = bridge->currentParameters;
    EXPECT_EQ(interface->ApplyParameters(Reference(QStringLiteral("Glow"), QStringLiteral("Hard"))), KWResult(-1));
    EXPECT_EQ(loaded.count(), 1);
    EXPECT_EQ(bridge->currentParameters, before);

    // 'SEus' true reads from the user data folder.
    WritePreset(UserPresetFolder() + QStringLiteral("/Mine__Own.f1s"), FourCC("lmwO"), QStringLiteral("Own"));
    EXPECT_EQ(interface->ApplyParameters(Reference(QStringLiteral("Mine"), QStringLiteral("Own"), true)),
              KWResult(0));
    EXPECT_EQ(bridge->currentParameters.value(kFilterModeCode), QVariant(FourCC("lmwO")));
    // WritePreset stores no flag of its own, and the factory preset written the same way gave
    // false above, so the true here follows the reference and not the file.
    EXPECT_EQ(bridge->currentParameters.value(kUserSettingCode), QVariant(true));
}

// The same four codes that would name a file become plain values once one more entry is present.
// No `Glow__Soft.f1s` exists here, so the success result alone shows that no file was looked for.
TEST_F(Bridge, AFifthEntryMakesItASetting)
{
    ParameterMap map = Reference(QStringLiteral("Glow"), QStringLiteral("Soft"));
    map.insert(FourCC("RndS"), 77);
    EXPECT_EQ(interface->ApplyParameters(map), KWResult(0));
    for (auto it = map.constBegin(); it != map.constEnd(); ++it)
        EXPECT_EQ(bridge->currentParameters.value(it.key()), it.value()) << FourCCToString(it.key());
    EXPECT_EQ(bridge->filter->SettingName(FourCC("lmfI")), QStringLiteral("Soft"));
}

TEST_F(Bridge, PresetReferenceCannotLeaveThePresetFolder)
{
    // Valid presets outside the preset folders, one in each place a reference
    // might try to reach.
    WritePreset(commonData + QStringLiteral("/Dodedida/Didora 7/outside__x.f1s"), FourCC("lmgL"), QStringLiteral("A"));
    WritePreset(commonData + QStringLiteral("/outside__x.f1s"), FourCC("lmgL"), QStringLiteral("B"));
    WritePreset(root + QStringLiteral("/secret__x.f1s"), FourCC("lmgL"), QStringLiteral("C"));
    WritePreset(root + QStringLiteral("/abs__x.f1s"), FourCC("lmgL"), QStringLiteral("D"));
    // The two presets inside the folder use 'lmwO' while those outside use 'lmgL', so a load from
    // the wrong place would also show in the current effect.
    WritePreset(FactoryPresetFolder() + QStringLiteral("/inside__x.f1s"), FourCC("lmwO"), QStringLiteral("E"));
    WritePreset(FactoryPresetFolder() + QStringLiteral("/Sub/Inner__x.f1s"), FourCC("lmwO"), QStringLiteral("F"));
    ASSERT_TRUE(QFile::link(root + QStringLiteral("/secret__x.f1s"),
                            FactoryPresetFolder() + QStringLiteral("/link__x.f1s")));
    // Through this link `up/secret__x.f1s` reaches the file in `root` without any ".." in the
    // reference, so inspecting the text of the path is not enough to refuse it.
    ASSERT_TRUE(QFile::link(root, FactoryPresetFolder() + QStringLiteral("/up")));

    struct Case {
        QString category;
        QString name;
        bool user;
    };
    // Paths start in `common/Dodedida/Didora 7/Didora`. "../outside" climbs one level to `Didora
    // 7/outside__x.f1s`, three levels reach `common`, and four reach `root`, from the user folder
    // as well. An absolute category would replace the folder altogether. In the last row, an API
    // that stops at the null character would open the existing `inside__x.f1s`, so the reference
    // has to be refused rather than cut short.
    const Case refused[] = {
        {QStringLiteral("../outside"), QStringLiteral("x"), false},
        {QStringLiteral("../../../outside"), QStringLiteral("x"), false},
        {QStringLiteral("../../../../secret"), QStringLiteral("x"), false},
        {QStringLiteral("../../../../secret"), QStringLiteral("x"), true},
        {QStringLiteral("Sub/../../outside"), QStringLiteral("x"), false},
        {root + QStringLiteral("/abs"), QStringLiteral("x"), false},
        {QStringLiteral("link"), QStringLiteral("x"), false},
        {QStringLiteral("up/secret"), QStringLiteral("x"), false},
        {QStringLiteral("inside"), QStringLiteral("x/../../../../secret__x"), false},
        {QStringLiteral(".."), QStringLiteral("/../../secret__x"), false},
        {QStringLiteral("inside__x.f1s") + QChar(0) + QStringLiteral("/../../../outside"), QStringLiteral("x"), false},
    };
    QSignalSpy loaded(bridge, &GeneralFilter::newSettingLoaded);
    // A copy, not a reference, so it keeps the state from before the refused calls.
    const ParameterMap before = bridge->currentParameters;
    for (const Case& c : refused) {
        EXPECT_EQ(interface->ApplyParameters(Reference(c.category, c.name, c.user)), KWResult(-1))
            << c.category.toStdString() << " | " << c.name.toStdString();
        EXPECT_EQ(bridge->currentParameters, before);
    }
    EXPECT_EQ(loaded.count(), 0);

    // Loading by category and name escapes the separators: no way out either.
    EXPECT_EQ(interface->LoadPreset(true, QStringLiteral("../../../secret"), QStringLiteral("x")), KWResult(-1));
    // The slash becomes "-5-", so this asks for the single file name `..__..-5-outside__x.f1s`
    // inside the folder, which does not exist.
    EXPECT_EQ(interface->LoadPreset(true, QStringLiteral(".."), QStringLiteral("../outside__x")), KWResult(-1));
    EXPECT_EQ(bridge->currentParameters, before);

    // Names inside the folder still work, sub-folders included.
    EXPECT_EQ(interface->ApplyParameters(Reference(QStringLiteral("inside"), QStringLiteral("x"))), KWResult(0));
    EXPECT_EQ(interface->ApplyParameters(Reference(QStringLiteral("Sub/Inner"), QStringLiteral("x"))), KWResult(0));
    // Only the two accepted references are counted.
    EXPECT_EQ(loaded.count(), 2);
}

TEST_F(Bridge, NoFactoryFolderNoFactoryPreset)
{
    ASSERT_FALSE(QFileInfo::exists(commonData + QStringLiteral("/Dodedida")));
    EXPECT_TRUE(interface->FactorySettingsFolder().isEmpty());
    EXPECT_EQ(interface->ApplyParameters(Reference(QStringLiteral("Glow"), QStringLiteral("Soft"))), KWResult(-1));
    EXPECT_EQ(interface->LoadPreset(true, QStringLiteral("Glow"), QStringLiteral("Soft")), KWResult(-1));
    // Looking for factory presets must not create their folder as a side effect. The user folder
    // is different: see DataFolders.
    EXPECT_FALSE(QFileInfo::exists(commonData + QStringLiteral("/Dodedida")));
}

TEST_F(Bridge, DataFolders)
{
    EXPECT_TRUE(interface->FactorySettingsFolder().isEmpty());
    // The folder appears while the bridge is running, and the next call must find it, so the empty
    // answer above may not be remembered.
    ASSERT_TRUE(QDir().mkpath(commonData + QStringLiteral("/Dodedida/Didora 7")));
    EXPECT_EQ(interface->FactorySettingsFolder(), commonData + QStringLiteral("/Dodedida/Didora 7"));
    EXPECT_EQ(interface->UserSettingsFolder(), userBase + QStringLiteral("/Dodedida/Didora 7"));
    // SetUp creates only `userBase`, so the two levels below it were made by the bridge.
    EXPECT_TRUE(QFileInfo(userBase + QStringLiteral("/Dodedida/Didora 7")).isDir());
    EXPECT_TRUE(boxes.requests.isEmpty());
}

TEST_F(Bridge, LoadPresetEscapesTheFileName)
{
    // The expected file name for category "A/B" and name " Soft: Red?": the slash turns into
    // "-5-", the colon into "-2-" and the question mark into "-9-", while the leading space is
    // dropped.
    WritePreset(FactoryPresetFolder() + QStringLiteral("/A-5-B__Soft-2- Red-9-.f1s"), FourCC("lmcL"),
                QStringLiteral("Soft: Red?"));
    // The unescaped counterpart: here the slash in "A/B" is a real sub-folder. With both files
    // present, the effect that ends up current tells which of the two paths was taken.
    WritePreset(FactoryPresetFolder() + QStringLiteral("/A/B__Plain.f1s"), FourCC("lmwE"), QStringLiteral("Plain"));
    QSignalSpy loaded(bridge, &GeneralFilter::newSettingLoaded);

    EXPECT_EQ(interface->LoadPreset(true, QStringLiteral("A/B"), QStringLiteral(" Soft: Red?")), KWResult(0));
    EXPECT_EQ(bridge->currentParameters.value(kFilterModeCode), QVariant(FourCC("lmcL")));
    EXPECT_EQ(loaded.count(), 0);
    // The same category in a preset reference goes into the path unchanged.
    EXPECT_EQ(interface->ApplyParameters(Reference(QStringLiteral("A/B"), QStringLiteral("Plain"))), KWResult(0));
    EXPECT_EQ(bridge->currentParameters.value(kFilterModeCode), QVariant(FourCC("lmwE")));

    EXPECT_EQ(interface->LoadPreset(true, QStringLiteral("A/B"), QStringLiteral("Missing")), KWResult(-1));
    EXPECT_EQ(interface->LoadPreset(false, QStringLiteral("A/B"), QStringLiteral("Plain")), KWResult(-1));
}

TEST_F(Bridge, TypedTextUnderLanguageMapCodes)
{
    // The spaces belong to the separator. The text is a flat run of key, type name and value.
    const QString sep = QStringLiteral(" -=- ");
    ParameterMap map{
        {kFilterModeCode, FourCC("lmgL")},
        {kSettingNamesCode, QStringList{"en-us", "QString", "Glow", "de-de", "QString", "Leuchten"}.join(sep)},
        {FourCC("SElc"), QStringList{"en-us", "QString", "Soft", "fr-fr"}.join(sep)},
        {kSettingNameCode, QStringList{"en-us", "QString", "Glow"}.join(sep)}};
    // Four entries, yet not a file reference, because 'SEus' is not among them. The category text
    // ends in a lone "fr-fr" with no type or value, and that incomplete group is dropped without
    // failing the call.
    EXPECT_EQ(interface->ApplyParameters(map), KWResult(0));

    QVariantMap names;
    names.insert(QStringLiteral("en-us"), QStringLiteral("Glow"));
    names.insert(QStringLiteral("de-de"), QStringLiteral("Leuchten"));
    EXPECT_EQ(bridge->currentParameters.value(kSettingNamesCode), QVariant(names));
    QVariantMap categories;
    categories.insert(QStringLiteral("en-us"), QStringLiteral("Soft"));
    EXPECT_EQ(bridge->currentParameters.value(FourCC("SElc")), QVariant(categories));
    // 'SEna' is a text parameter: its text is stored as it is.
    EXPECT_EQ(bridge->currentParameters.value(kSettingNameCode), map.value(kSettingNameCode));
}

TEST_F(Bridge, TypedTextAcceptsOnlyTheFormatsTypes)
{
    struct Case {
        QString text;
        QVariantMap entries;
    };
    const auto entries = [](std::initializer_list<std::pair<const char*, QVariant>> list) {
        QVariantMap m;
        for (const auto& e : list)
            m.insert(QString::fromLatin1(e.first), e.second);
        return m;
    };
    // A complete group keeps its key even when the type is not accepted or the value does not
    // parse; the value is then invalid. An incomplete group is left out, so "a -=- QString" gives
    // an empty map, whereas an empty text after the last separator is a valid empty string. When a
    // key is repeated the later group wins, and separators without their spaces do not split the
    // text.
    const Case cases[] = {
        {QStringLiteral("a -=- int -=- 5"), entries({{"a", 5}})},
        {QStringLiteral("a -=- double -=- 2.5"), entries({{"a", 2.5}})},
        {QStringLiteral("a -=- bool -=- true -=- b -=- bool -=- false"), entries({{"a", true}, {"b", false}})},
        {QStringLiteral("a -=- QString -=- "), entries({{"a", QString()}})},
        {QStringLiteral("a -=- int -=- many"), entries({{"a", QVariant()}})},
        {QStringLiteral("a -=- double -=- nan"), entries({{"a", QVariant()}})},
        {QStringLiteral("a -=- QStringList -=- x"), entries({{"a", QVariant()}})},
        {QStringLiteral("a -=- QByteArray -=- x"), entries({{"a", QVariant()}})},
        {QStringLiteral("a -=- QVariantMap -=- x"), entries({{"a", QVariant()}})},
        {QStringLiteral("a -=- QRect -=- x"), entries({{"a", QVariant()}})},
        {QStringLiteral("a -=- QObject* -=- x"), entries({{"a", QVariant()}})},
        {QStringLiteral("a -=- Nonsense -=- x"), entries({{"a", QVariant()}})},
        {QStringLiteral("a -=- QString -=- 1 -=- a -=- QString -=- 2"), entries({{"a", QStringLiteral("2")}})},
        {QStringLiteral("a -=- QString"), QVariantMap()},
        {QString(), QVariantMap()},
        {QStringLiteral("a-=-QString-=-x"), QVariantMap()},
    };
    for (const Case& c : cases) {
        const QVariantMap decoded = DecodeTypedText(c.text);
        // Keys are compared separately because value() gives an invalid QVariant for an absent key
        // too, so a dropped entry would otherwise look like a rejected one.
        EXPECT_EQ(decoded.keys(), c.entries.keys()) << c.text.toStdString();
        for (auto it = c.entries.constBegin(); it != c.entries.constEnd(); ++it) {
            const QVariant got = decoded.value(it.key());
            EXPECT_EQ(got.isValid(), it.value().isValid()) << c.text.toStdString();
            if (it.value().isValid()) {
                // QVariant equality can hold across numeric types, such as 5 and 5.0, so the
                // stored type needs its own check.
                EXPECT_EQ(got.userType(), it.value().userType()) << c.text.toStdString();
                EXPECT_EQ(got, it.value()) << c.text.toStdString();
            }
        }
    }
}

TEST_F(Bridge, SettingNotificationsUseTheMapsEffect)
{
    // Written straight into the map, past ApplyParameters, so the filter hears nothing of it and
    // still holds the default name for 'lmsM' further down.
    bridge->currentParameters.insert(kFilterModeCode, FourCC("lmsM"));
    // Without 'FiMO' the current one stays and the notices go to effect 0.
    EXPECT_EQ(interface->ApplyParameters(
                  ParameterMap{{kSettingNameCode, QStringLiteral("Loose")}, {kSettingModifiedCode, true}}),
              KWResult(0));
    EXPECT_EQ(bridge->currentParameters.value(kFilterModeCode), QVariant(FourCC("lmsM")));
    EXPECT_EQ(bridge->filter->SettingName(0), QStringLiteral("Loose"));
    EXPECT_TRUE(bridge->filter->IsSettingModified(0));
    // The current effect is 'lmsM', but its name is untouched: the notices take the effect from
    // the incoming map, not from the current parameters.
    EXPECT_EQ(bridge->filter->SettingName(FourCC("lmsM")), QStringLiteral("Factory Default"));

    EXPECT_EQ(interface->ApplyParameters(ParameterMap{{kFilterModeCode, FourCC("lmsM")},
                                                      {kSettingNameCode, QStringLiteral("Puffs")},
                                                      {kSettingCategoryCode, QStringLiteral("Dark")},
                                                      {kUserSettingCode, true},
                                                      {kSettingModifiedCode, false}}),
              KWResult(0));
    EXPECT_EQ(bridge->filter->SettingName(FourCC("lmsM")), QStringLiteral("Puffs"));
    EXPECT_EQ(bridge->filter->SettingCategory(FourCC("lmsM")), QStringLiteral("Dark"));
    EXPECT_TRUE(bridge->filter->IsUserSetting(FourCC("lmsM")));
}

TEST_F(Bridge, SaveableParameters)
{
    bridge->currentParameters.insert(kFilterModeCode, FourCC("lmfI"));
    bridge->currentParameters.insert(kSettingDescriptionCode, QStringLiteral("About"));
    ParameterMap out;
    EXPECT_EQ(interface->SaveableParameters(out), KWResult(0));
    // The common saved keys and the parameters of the effect 'FiMO' names.
    ParameterMap expected;
    // These four codes are saved whichever effect is chosen; the loop after it adds the ones that
    // belong to 'lmfI'.
    for (int32_t key : {kFilterModeCode, FourCC("FSmo"), kSettingModifiedCode, kUserSettingCode})
        expected.insert(key, bridge->currentParameters.value(key));
    for (int32_t key : ParameterKeysOf(FourCC("lmfI")))
        expected.insert(key, bridge->currentParameters.value(key));
    EXPECT_EQ(out, expected);

    // A 'FiMO' under which nothing is registered: the entries before it go,
    // 'FiMO' goes, the rest are kept unless they are never saved.
    bridge->currentParameters.insert(kFilterModeCode, 0);
    out.clear();
    EXPECT_EQ(interface->SaveableParameters(out), KWResult(0));
    expected.clear();
    for (auto it = bridge->currentParameters.constBegin(); it != bridge->currentParameters.constEnd(); ++it) {
        // Codes compare as integers, so 'FSmo' lies before 'FiMO' and is lost, although it was
        // among the common codes saved above. 'RndS' lies after it and stays.
        if (it.key() > kFilterModeCode && !ParameterMarks(it.key()).contains(kDoNotSaveMark))
            expected.insert(it.key(), it.value());
    }
    EXPECT_EQ(out, expected);
    EXPECT_TRUE(out.contains(FourCC("RndS")));
    EXPECT_TRUE(out.contains(kSettingModifiedCode));
    EXPECT_FALSE(out.contains(FourCC("FSmo")));
    // 'SEna' also lies after 'FiMO', so it is the do-not-save mark that keeps it out, not its
    // position.
    EXPECT_FALSE(out.contains(kSettingNameCode));
}

TEST_F(Bridge, ParseSettingXml)
{
    ParameterMap map;
    // Text that cannot be parsed still returns 0, so a caller cannot use the result to tell
    // whether anything was read.
    EXPECT_EQ(interface->ParseSettingXml(map, QStringLiteral("not a document")), KWResult(0));
    QString text;
    ParameterMap source = NewParameterMap();
    QVariantMap names;
    names.insert(QStringLiteral("en-us"), QStringLiteral("Soft"));
    source.insert(kSettingNamesCode, names);
    source.insert(kFilterModeCode, FourCC("lmgL"));
    // Produces the document with the preset writer, which makes the rest a round trip from map to
    // text and back.
    ASSERT_TRUE(WritePresetString(text, source));
    // Parsing starts again from a default map without the values in `source`, so the 'lmgL'
    // checked below has to come from the text.
    map = NewParameterMap();
    EXPECT_EQ(interface->ParseSettingXml(map, text), KWResult(0));
    EXPECT_EQ(map.value(kFilterModeCode), QVariant(FourCC("lmgL")));
}

} // namespace
} // namespace didora
