/*
 * Checks what an effect answers when it overrides nothing but its name and its empty parameter
 * declaration, and how a set of effects is installed and combined. The first group calls the base
 * methods on such an effect directly, including the ones that fill, reduce and read parameter
 * maps. The second group installs small catalogues of maker functions and builds the composite
 * filter from them. The parameter registry and the catalogue are shared by the whole process, so
 * tests take fresh codes for the first and reset the second when they finish.
 */
#include "effects/framework/DidoraFilter.h"
#include "effects/framework/EffectCatalog.h"
#include "effects/framework/EffectFilter.h"
#include "effects/framework/GeneralFilter.h"
#include "effects/framework/parameters/ParameterRegistry.h"
#include "effects/framework/tests/FrameworkTestSupport.h"
#include "image/core/ColorConversion.h"
#include "image/core/FourCC.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace didora {
namespace {

using testing::FreshCode;

/// A single effect that keeps every answer of the bases.
class PlainEffect : public EffectFilter<RenderPipeline> {
public:
    // Nothing is registered, so whatever the tests observe comes from the base classes.
    void DeclareParameters() override {}
    QString InternalName() const override { return QStringLiteral("Plain"); }
};

// The code argument selects an effect inside a composite. A single effect has nothing to select
// and must give the same answer for every code tried here, zero and negative ones included.
TEST(FilterBase, SingleEffectAnswersForItselfWhateverTheCode)
{
    PlainEffect effect;
    const int32_t codes[] = {0, FourCC("lmfI"), FourCC("lmun"), -1};
    for (int32_t code : codes) {
        SCOPED_TRACE(code);
        // The addresses are compared, not the contents: callers must reach the effect's own map
        // and not a copy of it.
        EXPECT_EQ(&effect.Parameters(code), &effect.parameters);
        // The setters accept the calls and drop the values, so the getters below still report
        // empty texts and false.
        effect.SetSettingName(QStringLiteral("Torch"), code);
        effect.SetSettingCategory(QStringLiteral("Glowing"), code);
        effect.SetSettingModified(true, code);
        effect.SetIsUserSetting(true, code);
        EXPECT_TRUE(effect.SettingName(code).isEmpty());
        EXPECT_TRUE(effect.SettingCategory(code).isEmpty());
        EXPECT_FALSE(effect.IsSettingModified(code));
        EXPECT_FALSE(effect.IsUserSetting(code));
        EXPECT_TRUE(effect.EffectDisplayName(code).isEmpty());
        EXPECT_EQ(effect.InternalNameOf(code), QStringLiteral("Plain"));
        EXPECT_EQ(effect.NewLayerMode(code, ParameterMap()), 0);
    }
    // The setters store nothing in the map either.
    EXPECT_EQ(effect.parameters, NewParameterMap());
    EXPECT_EQ(effect.InternalNames(), QStringList{QStringLiteral("Plain")});
    EXPECT_EQ(effect.EffectCount(), 1);
    EXPECT_TRUE(effect.LegacySettingsList(QStringLiteral("Plain")).isEmpty());
    EXPECT_STREQ(effect.IdentifierString(), "");
}

TEST(FilterBase, ConstantAnswers)
{
    PlainEffect effect;
    EXPECT_FALSE(effect.FlagA());
    EXPECT_FALSE(effect.RequiresShape());
    EXPECT_FALSE(effect.FlagB());
    EXPECT_FALSE(effect.PrefersShape());
    EXPECT_FALSE(effect.FlagC());
    EXPECT_TRUE(effect.SupportsCMYK());
    EXPECT_TRUE(effect.FlagD());
    EXPECT_TRUE(effect.FlagE());
    EXPECT_FALSE(effect.FlagF());
    EXPECT_FALSE(effect.FlagG());
    EXPECT_TRUE(effect.FlagH());
    EXPECT_FALSE(effect.FlagI());
    EXPECT_EQ(effect.InitialZoomMode(), 3);
    EXPECT_EQ(effect.SizeLimits(), std::make_pair(0, 0));
    EXPECT_FALSE(effect.PreviewFilterAreaOnly(100, 100));
    EXPECT_FALSE(effect.PrefersInPreviewTool());
    // The scale of 2 has no influence: the base returns the given size as it is, and likewise the
    // given output rectangle below.
    EXPECT_EQ(effect.CopySize(2, ParameterMap(), IntPoint(640, 480)), IntPoint(640, 480));
    const Rect out(5, 6, 70, 80);
    EXPECT_EQ(effect.ExpandRenderRect(out, Rect(0, 0, 100, 100), 2.0, ParameterMap()), out);
}

// Each pipeline points back to the effect that owns it. Stages are absent until something adds
// them, so a plain effect has none at either bit depth.
TEST(FilterBase, PipelinesBelongToTheEffectAndStartEmpty)
{
    PlainEffect effect;
    EXPECT_EQ(effect.RenderPipelineUint8().filter, &effect);
    EXPECT_EQ(effect.RenderPipelineUint16().filter, &effect);
    EXPECT_TRUE(effect.RenderPipelineUint8().stages.empty());
    EXPECT_TRUE(effect.RenderPipelineUint16().stages.empty());
}

// The name is read from the map that is passed in, not from the effect. A missing name leaves the
// separator at the end, and a number is turned into text.
TEST(FilterBase, WindowTitleIsProductAndSettingName)
{
    PlainEffect effect;
    struct Case {
        ParameterMap map;
        QString title;
    };
    const Case cases[] = {
        {ParameterMap(), QStringLiteral("Didora - ")},
        {ParameterMap{{FourCC("SEna"), QStringLiteral("Torch")}}, QStringLiteral("Didora - Torch")},
        {ParameterMap{{FourCC("SEna"), 12}}, QStringLiteral("Didora - 12")},
        // A name is shown as typed, placeholders included.
        {ParameterMap{{FourCC("SEna"), QStringLiteral("50%1 off")}}, QStringLiteral("Didora - 50%1 off")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(effect.WindowTitle(c.map), c.title);
}

TEST(FilterBase, FillDefaultsOverwritesRegisteredKeysOnly)
{
    // Registrations outlive the test, so fixed codes could collide with those of another test or
    // of a repeated run.
    const int32_t owner = FreshCode();
    const int32_t registered = FreshCode();
    const int32_t unregistered = FreshCode();
    RegisterParameter(registered, kTypeInt, 17, QStringLiteral("Test"), owner, true);

    PlainEffect effect;
    // The registered key starts at 3 and must end at its default of 17, which shows that existing
    // values are replaced and not just missing ones added.
    ParameterMap map{{registered, 3}, {unregistered, QStringLiteral("stay")}};
    effect.FillDefaults(map);
    EXPECT_EQ(map.value(registered), QVariant(17));
    EXPECT_EQ(map.value(unregistered), QVariant(QStringLiteral("stay")));
    // Every registered code is present afterwards.
    for (const auto& entry : ParameterDescriptions())
        EXPECT_TRUE(map.contains(entry.first)) << entry.first;
}

// The reduction reads the effect's code from 'FiMO', then keeps what is registered as saved for
// that effect. Here own stays, ownUnsaved goes because of its flag, and foreign goes because it
// belongs to another effect.
TEST(FilterBase, ReduceToSavedParameters)
{
    DeclareCommonParameters();
    const int32_t effectCode = FreshCode();
    const int32_t otherEffect = FreshCode();
    DeclareEffectCommonParameters(effectCode);
    // The second effect is declared as fully as the first, so its parameter is dropped for its
    // owner and not for lack of a registration.
    DeclareEffectCommonParameters(otherEffect);
    const int32_t own = FreshCode();
    const int32_t ownUnsaved = FreshCode();
    const int32_t foreign = FreshCode();
    RegisterParameter(own, kTypeInt, 1, QStringLiteral("Own"), effectCode, true);
    RegisterParameter(ownUnsaved, kTypeInt, 1, QStringLiteral("Own, not saved"), effectCode, false);
    RegisterParameter(foreign, kTypeInt, 1, QStringLiteral("Foreign"), otherEffect, true);

    QVariantMap names;
    names.insert(QStringLiteral("en-us"), QStringLiteral("Torch"));
    const ParameterMap full{
        {FourCC("FiMO"), effectCode}, {FourCC("FSmo"), FourCC("FSad")}, {FourCC("SEna"), QStringLiteral("Torch")},
        {FourCC("SEca"), QStringLiteral("Glowing")}, {FourCC("SEde"), QStringLiteral("Bright")},
        {FourCC("SEmo"), true}, {FourCC("SEus"), false}, {FourCC("SEls"), names}, {FourCC("SElc"), names},
        {FourCC("SEld"), names}, {FourCC("RndS"), 5}, {FourCC("NLnl"), 1}, {own, 2}, {ownUnsaved, 3},
        {foreign, 4}};

    PlainEffect effect;
    {
        ParameterMap map = full;
        effect.ReduceToSavedParameters(map);
        // Starting from a new map means that SEls, SElc and SEld are expected as a new map has
        // them; the Torch names placed in full must not come through.
        ParameterMap expected = NewParameterMap();
        for (int32_t key : {FourCC("FiMO"), FourCC("FSmo"), FourCC("SEna"), FourCC("SEca"), FourCC("SEde"),
                            FourCC("SEmo"), FourCC("SEus"), own})
            expected.insert(key, full.value(key));
        EXPECT_EQ(map, expected);
    }
    {
        // Without 'FiMO' nothing changes.
        ParameterMap map = full;
        // Without the effect's code there is no owner to test the parameters against, so even the
        // foreign and unsaved ones stay.
        map.remove(FourCC("FiMO"));
        const ParameterMap before = map;
        effect.ReduceToSavedParameters(map);
        EXPECT_EQ(map, before);
    }
    {
        // A 'FiMO' under which nothing is registered keeps only the setting's
        // identity and the empty language maps; 'FiMO' itself goes.
        ParameterMap map = full;
        // The insert replaces the effect's code in the map. The fresh code owns no parameters, so
        // own and 'FSmo', which were kept above, are now lost as well.
        map.insert(FourCC("FiMO"), FreshCode());
        effect.ReduceToSavedParameters(map);
        ParameterMap expected = NewParameterMap();
        for (int32_t key : {FourCC("SEna"), FourCC("SEca"), FourCC("SEde"), FourCC("SEmo"), FourCC("SEus")})
            expected.insert(key, full.value(key));
        EXPECT_EQ(map, expected);
    }
}

TEST(FilterBase, ReadSettingsXmlIsTheLegacyReader)
{
    PlainEffect effect;
    const int32_t code = FreshCode();
    ParameterMap map{{code, 1}};
    QString log;
    // The key is the parameter's code written in decimal. The map already holds 1 under it, so a
    // result of 42 shows that reading overwrites.
    const QString xml = QStringLiteral("<setting><param keyid=\"%1\">42</param></setting>")
                            .arg(code);
    EXPECT_TRUE(effect.ReadSettingsXml(xml, QStringLiteral("anything"), map, log));
    EXPECT_EQ(map.value(code), QVariant(42));

    QString failLog;
    // The key x is not a number. The reader must return false and leave a reason in the log, not
    // skip the entry silently.
    EXPECT_FALSE(effect.ReadSettingsXml(QStringLiteral("<setting><param keyid=\"x\">1</param></setting>"),
                                        QString(), map, failLog));
    EXPECT_FALSE(failLog.isEmpty());

    // The base translation of older keys changes nothing.
    const ParameterMap before = map;
    effect.UpgradeParameters(map, QStringLiteral("Plain"));
    EXPECT_EQ(map, before);
}

// It differs from PlainEffect in its internal name alone, which lets the composite test tell which
// maker was called for which entry.
class OtherEffect : public PlainEffect {
public:
    QString InternalName() const override { return QStringLiteral("Other"); }
};

boost::shared_ptr<Filter> MakePlain()
{
    return boost::shared_ptr<Filter>(new PlainEffect);
}

boost::shared_ptr<Filter> MakeOther()
{
    return boost::shared_ptr<Filter>(new OtherEffect);
}

// The whole set has to be checked before anything is replaced. A repeated code shows why: both
// entries are valid by themselves, and the conflict appears only when they are seen together.
TEST(EffectCatalogInstall, RejectsIncompleteSetsAndInstallsNothing)
{
    struct Case {
        const char* what;
        std::vector<EffectCatalogEntry> entries;
    };
    const Case cases[] = {
        {"empty", {}},
        {"no code", {{0, "Plain", &MakePlain}}},
        {"the no-effect code", {{FourCC("lmun"), "Plain", &MakePlain}}},
        {"no display name", {{FourCC("lmzA"), nullptr, &MakePlain}}},
        {"empty display name", {{FourCC("lmzA"), "", &MakePlain}}},
        {"no maker", {{FourCC("lmzA"), "Plain", nullptr}}},
        {"repeated code", {{FourCC("lmzA"), "Plain", &MakePlain}, {FourCC("lmzA"), "Again", &MakePlain}}},
    };
    // A rejected set leaves the installed one as it was.
    InstallEffectCatalog({{FourCC("lmzB"), "Before", &MakePlain}});
    for (const Case& c : cases) {
        EXPECT_THROW(InstallEffectCatalog(c.entries), std::invalid_argument) << c.what;
        // This has to stop the test on failure, because front() on an empty catalogue is
        // undefined.
        ASSERT_EQ(InstalledEffectCatalog().size(), 1u) << c.what;
        EXPECT_EQ(InstalledEffectCatalog().front().code, FourCC("lmzB")) << c.what;
    }
    // The catalogue is global, and an entry left behind would be seen by the tests that run later.
    ResetEffectCatalog();
}

TEST(EffectCatalogInstall, CompositeBuildsTheInstalledSet)
{
    // The larger code is installed first, so a walk in installed order would give Plain before
    // Other and fail below.
    InstallEffectCatalog({{FourCC("lmzB"), "Before", &MakePlain}, {FourCC("lmzA"), "After", &MakeOther}});
    const boost::shared_ptr<Filter> composite = MakeDidoraFilter(0);
    ASSERT_TRUE(composite);
    EXPECT_EQ(composite->EffectCount(), 2);
    // Walked in code order, whatever the installed order.
    EXPECT_EQ(composite->InternalNames(), (QStringList{QStringLiteral("Other"), QStringLiteral("Plain")}));
    // The display name comes from the catalogue entry. The effect itself answers with an empty
    // one, as the first test shows.
    EXPECT_EQ(composite->EffectDisplayName(FourCC("lmzA")), QStringLiteral("After"));
    EXPECT_EQ(composite->EffectDisplayName(FourCC("lmzB")), QStringLiteral("Before"));
    // Building the composite also registers the parameters common to its effects, with 'FiMO'
    // owned by each effect's code; one of the two is checked.
    EXPECT_TRUE(ParameterRegistry::Instance().IsOwnedBy(FourCC("FiMO"), FourCC("lmzA")));
    ResetEffectCatalog();
}

TEST(EffectCatalogInstall, NoCompositeWithoutInstalledEffects)
{
    // The test needs an empty catalogue whatever ran before it.
    ResetEffectCatalog();
    EXPECT_THROW(MakeDidoraFilter(0), std::logic_error);
    // Kinds other than the composite do not exist.
    EXPECT_FALSE(MakeDidoraFilter(1));

    // The bridge reports the failure as a missing bridge.
    const ColorConversionFunction previousHook = ColorConversionHook.load();
    // The exception seen above must not leave this function; the caller gets a null pointer, and
    // no instance stays registered.
    EXPECT_EQ(CreateGeneralFilter(nullptr, 0), nullptr);
    EXPECT_EQ(GeneralFilter::Instance(), nullptr);
    ColorConversionHook.store(previousHook);
}

} // namespace
} // namespace didora
