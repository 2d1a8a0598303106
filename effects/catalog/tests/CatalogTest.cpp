/*
 * Checks the composite filter over the real set of effects: the order and names it reports, what
 * each effect answers, and how a call finds its effect. A call names the effect by a code
 * argument, by 'FiMO' in a parameter map or by internal name, and an unknown one has to give a
 * neutral answer without adding an entry, hence the repeated count of 33. Most tests make a fresh
 * composite and compare it with tables written out here. For dispatch a probe effect is installed
 * as a 34th, with answers that differ from the neutral ones and counters that show which calls
 * arrived.
 */
#include "effects/catalog/tests/CatalogTestSupport.h"

#include "effects/framework/EffectFilter.h"
#include "effects/framework/RenderStage.h"
#include "effects/framework/parameters/ParameterRegistry.h"
#include "effects/framework/parameters/SettingsKeys.h"
#include "effects/testing/FakeHostAdapter.h"
#include "image/core/FourCC.h"

#include <algorithm>
#include <set>
#include <type_traits>

namespace didora {
namespace {

using testing::Code;
using testing::EffectSetTest;
using testing::ScopedPreference;

// What the composite must report for one effect. Internal and display name are separate because
// they can differ in more than spacing: "Super Star" is shown as "Star", "SnowDrift" as "Snow" and
// "Fur" as "Animal Fur".
struct CatalogueRow {
    // Compared as a packed integer, so upper case sorts before lower case: 'L' is 0x4C and 'b' is
    // 0x62, which puts lmLi ahead of lmbL.
    const char* code;
    // The key for lookups by name, matched exactly and with case.
    const char* internalName;
    // The text for the user, as in window titles and notices. It does not work as a lookup key.
    const char* displayName;
};

// The effect list in the order every walk over the effects takes.
const CatalogueRow kCatalogue[] = {
    {"lmLi", "Lightning", "Lightning"},       {"lmbL", "Backlight", "Backlight"},
    {"lmbM", "BrushedMetal", "Brushed Metal"}, {"lmbV", "Bevel", "Bevel"},
    {"lmbW", "BrickWall", "Brick Wall"},       {"lmcL", "Clouds", "Clouds"},
    {"lmcO", "Corona", "Corona"},             {"lmcR", "Chrome", "Chrome"},
    {"lmdR", "Drip", "Drip"},                 {"lmeL", "Electrify", "Electrify"},
    {"lmeX", "Extrude", "Extrude"},           {"lmfI", "Fire", "Fire"},
    {"lmfU", "Fur", "Animal Fur"},            {"lmgL", "Glow", "Glow"},
    {"lmgS", "Glass", "Glass"},               {"lmiC", "Icicles", "Icicles"},
    {"lmmA", "Marble", "Marble"},             {"lmmE", "DiamondPlate", "Diamond Plate"},
    {"lmmT", "MotionTrail", "Motion Trail"},   {"lmrI", "Ripples", "Ripples"},
    {"lmrS", "ReptileSkin", "Reptile Skin"},   {"lmrU", "Rust", "Rust"},
    {"lmsD", "SnowDrift", "Snow"},            {"lmsH", "Shadow", "Shadow"},
    {"lmsL", "Swirl", "Swirl"},               {"lmsM", "Smoke", "Smoke"},
    {"lmsQ", "Squint", "Squint"},             {"lmsT", "Super Star", "Star"},
    {"lmsW", "StoneWall", "Stone Wall"},       {"lmtN", "TextureNoise", "Texture Noise"},
    {"lmwD", "WaterDrops", "Water Drops"},     {"lmwE", "Weave", "Weave"},
    {"lmwO", "Wood", "Wood"},
};

// The tests count on 33 effects without installing them, so the normal set must be in place before
// each one, also after the test that installs a 34th.
class Catalogue : public EffectSetTest {};

// Steps through the composite's map and the table together, so an effect that is missing, extra or
// out of place shows up at its row.
TEST_F(Catalogue, WalksTheEffectsInAscendingSignedCodeOrder)
{
    const auto composite = MakeComposite();
    ASSERT_TRUE(composite);
    // The counts are asserted, not just expected, because the loop below dereferences the iterator
    // once per table row and would run past the end of a shorter map.
    ASSERT_EQ(composite->EffectCount(), 33);
    ASSERT_EQ(composite->Effects().size(), std::size(kCatalogue));

    QStringList internalNames;
    auto it = composite->Effects().begin();
    for (const CatalogueRow& row : kCatalogue) {
        SCOPED_TRACE(row.code);
        const int32_t code = Code(row.code);
        // Ties four views of one effect together: the map's key, the effect's own name, the
        // composite's lookup from code to name, and the lookup back from name to code.
        EXPECT_EQ(it->first, code);
        EXPECT_EQ(it->second->InternalName(), QLatin1String(row.internalName));
        EXPECT_EQ(composite->InternalNameOf(code), QLatin1String(row.internalName));
        EXPECT_EQ(composite->EffectDisplayName(code), QLatin1String(row.displayName));
        EXPECT_EQ(composite->EffectCodeForInternalName(QLatin1String(row.internalName)), code);
        internalNames.append(QLatin1String(row.internalName));
        ++it;
    }
    EXPECT_EQ(composite->InternalNames(), internalNames);
    EXPECT_EQ(internalNames.first(), QStringLiteral("Lightning"));
    EXPECT_EQ(internalNames.last(), QStringLiteral("Wood"));

    // The keys are compared as int32_t. Each code in the table starts with 'l' (0x6C), so the sign
    // bit is clear and signed order equals the order of the characters.
    std::vector<int32_t> codes;
    for (const auto& entry : composite->Effects())
        codes.push_back(entry.first);
    EXPECT_TRUE(std::is_sorted(codes.begin(), codes.end()));
}

// Reads the catalog list itself, since a composite's map is sorted by code and can't show the
// order of construction. Glass (lmgS) comes before Glow (lmgL) here, for example, while the walk
// by code has them the other way round.
TEST_F(Catalogue, ConstructionOrder)
{
    const char* const expected[] = {"lmbL", "lmbV", "lmcR", "lmcO", "lmdR", "lmeL", "lmeX", "lmfI", "lmgS",
                                    "lmgL", "lmiC", "lmmT", "lmrU", "lmsH", "lmsM", "lmsD", "lmfU", "lmbW",
                                    "lmbM", "lmcL", "lmmE", "lmLi", "lmmA", "lmrS", "lmrI", "lmsQ", "lmsW",
                                    "lmsT", "lmsL", "lmtN", "lmwD", "lmwE", "lmwO"};
    const std::vector<EffectCatalogEntry> entries = DidoraEffectCatalog();
    // Asserted because the loop runs over the entries and uses the same index into the expected
    // array.
    ASSERT_EQ(entries.size(), std::size(expected));
    for (size_t i = 0; i < entries.size(); ++i)
        EXPECT_EQ(FourCCToString(entries[i].code), expected[i]) << i;
}

// A lookup that finds nothing has to answer with a fixed value: 'lmun' for a name, "Unknown" for a
// display name, and an empty text for an internal name.
TEST_F(Catalogue, LookupsOutsideTheCatalogue)
{
    const auto composite = MakeComposite();
    struct NameCase {
        const char* name;
        const char* code;
    };
    // Wrong case, display names, the empty name and the composite's own name "Didora" all miss.
    // "Super Star" is found while "Star" is not, because the second is the display name.
    const NameCase names[] = {{"Fur", "lmfU"},   {"fur", "lmun"},        {"Animal Fur", "lmun"},
                              {"Super Star", "lmsT"}, {"Star", "lmun"}, {"SnowDrift", "lmsD"},
                              {"Snow", "lmun"},  {"", "lmun"},           {"Didora", "lmun"}};
    for (const NameCase& c : names)
        EXPECT_EQ(FourCCToString(composite->EffectCodeForInternalName(QString::fromUtf8(c.name))), c.code) << c.name;

    // 'lmRf' is in the list because it owns a registered parameter and still is no effect.
    for (int32_t code : {FourCC("lmun"), 0, FourCC("lmRf"), -1})
        EXPECT_EQ(composite->EffectDisplayName(code), QStringLiteral("Unknown")) << code;
    EXPECT_EQ(composite->EffectDisplayName(FourCC("lmsD")), QStringLiteral("Snow"));
    EXPECT_TRUE(composite->InternalNameOf(FourCC("lmun")).isEmpty());
    // A lookup that inserts on a miss, as the index operator of std::map does, would have raised
    // the count by now.
    EXPECT_EQ(composite->EffectCount(), 33);
}

// Holds the sets of codes for which a flag is true and checks each effect for membership, so an
// effect that gains a flag fails as surely as one that loses it.
TEST_F(Catalogue, CapabilitiesOfEachEffect)
{
    // These five get a critical notice when there is no shape, and the ten in the next set get a
    // warning. The other 18 effects are in neither set.
    const std::set<std::string> requiresShape = {"lmbL", "lmeL", "lmeX", "lmmT", "lmsH"};
    const std::set<std::string> prefersShape = {"lmbV", "lmcR", "lmcO", "lmdR", "lmfI",
                                                "lmgS", "lmgL", "lmiC", "lmsM", "lmsD"};
    const auto composite = MakeComposite();
    for (const auto& entry : composite->Effects()) {
        const std::string code = FourCCToString(entry.first);
        SCOPED_TRACE(code);
        const Filter& effect = *entry.second;
        EXPECT_EQ(effect.RequiresShape(), requiresShape.count(code) == 1);
        EXPECT_EQ(effect.PrefersShape(), prefersShape.count(code) == 1);
        // The two flags exclude each other, so an effect can't ask for both the critical notice
        // and the warning about a missing shape.
        EXPECT_FALSE(effect.RequiresShape() && effect.PrefersShape());
        // Texture Noise alone refuses CMYK, and CheckApplicability turns this answer into a
        // critical notice on a CMYK image.
        EXPECT_EQ(effect.SupportsCMYK(), code != "lmtN");
        EXPECT_EQ(effect.PrefersInPreviewTool(), code == "lmLi");
        EXPECT_STREQ(effect.IdentifierString(), "");
        EXPECT_EQ(effect.EffectCount(), 1);
        EXPECT_TRUE(effect.LegacySettingsList(effect.InternalName()).isEmpty());
        EXPECT_EQ(effect.InternalNames(), QStringList{effect.InternalName()});
        EXPECT_EQ(effect.InitialZoomMode(), 3);
        EXPECT_EQ(effect.kind, 0);
    }
    // The composite answers for itself and does not combine its effects' flags. It requires no
    // shape although five effects do, supports CMYK although one does not, and prefers the preview
    // tool although just one effect does.
    EXPECT_FALSE(composite->RequiresShape());
    EXPECT_FALSE(composite->PrefersShape());
    EXPECT_TRUE(composite->SupportsCMYK());
    EXPECT_TRUE(composite->PrefersInPreviewTool());
    EXPECT_STREQ(composite->IdentifierString(), "Dodedida Didora 7");
    EXPECT_EQ(composite->InternalName(), QStringLiteral("Didora"));
    EXPECT_EQ(composite->kind, 0);
}

// Sorts the effects into three groups: 14 that answer 1, three whose answer depends on their
// parameters, and 16 that answer 4.
TEST_F(Catalogue, NewLayerModeOfEachEffect)
{
    const std::set<std::string> ownLayer = {"lmbL", "lmbV", "lmbW", "lmbM", "lmcR", "lmmE", "lmfI",
                                            "lmLi", "lmmA", "lmrU", "lmsM", "lmsT", "lmsW", "lmwO"};
    // Left out of the fixed check and covered by the case table further down.
    const std::set<std::string> fromMap = {"lmcO", "lmgL", "lmsH"};
    const auto composite = MakeComposite();
    for (const auto& entry : composite->Effects()) {
        const std::string code = FourCCToString(entry.first);
        if (fromMap.count(code))
            continue;
        const int expected = ownLayer.count(code) ? 1 : 4;
        EXPECT_EQ(entry.second->NewLayerMode(entry.first, ParameterMap()), expected) << code;
        // Code 0 and a key that belongs to another effect must not change the answer, so these
        // effects use neither argument.
        EXPECT_EQ(entry.second->NewLayerMode(0, ParameterMap{{FourCC("COfo"), true}}), expected) << code;
    }

    struct Case {
        const char* effect;
        ParameterMap map;
        int mode;
    };
    // A map inside a variant converts to neither a bool nor a number, so a parameter holding it
    // has to act like an absent one.
    QVariantMap notAValue;
    notAValue.insert(QStringLiteral("a"), 1);
    // Values are converted before they are compared: the text "true" counts as true and a code
    // written as decimal text still matches, while "outer" is no number and gives the same mode as
    // a missing key. For lmsH a true 'PSrs' gives 4, and false or absent gives 2.
    const Case cases[] = {
        {"lmcO", {{FourCC("COfo"), true}}, 2},
        {"lmcO", {{FourCC("COfo"), QStringLiteral("true")}}, 2},
        {"lmcO", {{FourCC("COfo"), false}}, 1},
        {"lmcO", {}, 1},
        {"lmcO", {{FourCC("COfo"), notAValue}}, 1},
        {"lmgL", {{FourCC("GLty"), FourCC("GLoo")}}, 2},
        {"lmgL", {{FourCC("GLty"), QString::number(FourCC("GLoo"))}}, 2},
        {"lmgL", {{FourCC("GLty"), FourCC("GLio")}}, 1},
        {"lmgL", {{FourCC("GLty"), FourCC("GLbo")}}, 1},
        {"lmgL", {{FourCC("GLty"), QStringLiteral("outer")}}, 1},
        {"lmgL", {}, 1},
        {"lmsH", {{FourCC("PSrs"), true}}, 4},
        {"lmsH", {{FourCC("PSrs"), false}}, 2},
        {"lmsH", {}, 2},
        {"lmsH", {{FourCC("PSrs"), notAValue}}, 2},
    };
    for (const Case& c : cases) {
        // Kept to show that asking for the mode leaves the parameters as they were, without adding
        // the key that was looked up.
        const ParameterMap before = c.map;
        EXPECT_EQ(composite->Effect(Code(c.effect))->NewLayerMode(Code(c.effect), c.map), c.mode) << c.effect;
        EXPECT_EQ(c.map, before);
    }
}

// The composite passes on the effect's own mode when the preference is 2, and answers 4 for an
// absent preference, 0 or 1. Bevel (lmbV) answers 1 by itself, so it gives 4 with preference 1 and
// 1 with preference 2.
TEST_F(Catalogue, CompositeNewLayerModeFollowsThePreference)
{
    const auto composite = MakeComposite();
    const QString group = PreferenceKeys::FilterDialogGroup;
    const QString key = PreferenceKeys::OutputOnNewLayer;
    struct Case {
        QVariant preference; ///< invalid: absent
        const char* effect;
        ParameterMap map;
        int mode;
    };
    // With preference 2, an unknown code still gives 4. Swirl (lmsL) gives 4 too, but there it is
    // the effect's own answer.
    const Case cases[] = {
        {QVariant(), "lmbV", {}, 4},
        {QVariant(), "lmsL", {}, 4},
        {0, "lmbV", {}, 4},
        {1, "lmbV", {}, 4},
        {2, "lmbV", {}, 1},
        {2, "lmsL", {}, 4},
        {2, "lmun", {}, 4},
        {2, "\0\0\0\0", {}, 4},
        {2, "lmzz", {}, 4},
        {2, "lmcO", {{FourCC("COfo"), true}}, 2},
        {2, "lmsH", {}, 2},
        {1, "lmsH", {}, 4},
    };
    for (const Case& c : cases) {
        // Declared inside the loop so that each case works under its own preference and the object
        // ends with the case.
        ScopedPreference preference(group, key, c.preference);
        EXPECT_EQ(composite->NewLayerMode(Code(c.effect), c.map), c.mode)
            << c.effect << " preference " << c.preference.toString().toStdString();
    }
    EXPECT_EQ(composite->EffectCount(), 33);
}

// Pins what an effect holds before anything is loaded or rendered, for its parameters as well as
// its two pipelines.
TEST_F(Catalogue, FreshCompositeState)
{
    const auto composite = MakeComposite();
    ASSERT_TRUE(composite);
    // Asked from the registry because the composite copies these two defaults into each effect's
    // map. Just the name's text is fixed by this test.
    const QString defaultName = VariantToString(ParameterDefault(FourCC("SEna")));
    const QString defaultCategory = VariantToString(ParameterDefault(FourCC("SEca")));
    EXPECT_EQ(defaultName, QStringLiteral("Factory Default"));

    for (const auto& entry : composite->Effects()) {
        const int32_t code = entry.first;
        SCOPED_TRACE(FourCCToString(code));
        Filter& effect = *entry.second;
        // Stages appear when BuildStages runs; making the composite builds none.
        EXPECT_TRUE(effect.RenderPipelineUint8().stages.empty());
        EXPECT_TRUE(effect.RenderPipelineUint16().stages.empty());
        // Each pipeline points back to the effect that owns it, not to the composite.
        EXPECT_EQ(effect.RenderPipelineUint8().filter, &effect);
        EXPECT_EQ(effect.RenderPipelineUint16().filter, &effect);

        // Whole maps are compared below, so a parameter added to the fresh state has to be added
        // here too. An effect's other parameters are absent until defaults or a setting fill them
        // in.
        ParameterMap expected = NewParameterMap();
        expected.insert(FourCC("SEna"), defaultName);
        expected.insert(FourCC("SEca"), defaultCategory);
        expected.insert(FourCC("SEmo"), false);
        expected.insert(FourCC("SEus"), false);
        EXPECT_EQ(effect.parameters, expected);
        // Checks the type separately: the category is stored as text, not as a variant without a
        // value.
        EXPECT_EQ(effect.parameters.value(FourCC("SEca")).userType(), int(QMetaType::QString));
        // Compares addresses. Parameters hands out the effect's own map and not a copy, so a
        // change made through the composite reaches the effect.
        EXPECT_EQ(&composite->Parameters(code), &effect.parameters);

        EXPECT_EQ(composite->SettingName(code), defaultName);
        EXPECT_EQ(composite->SettingCategory(code), defaultCategory);
        EXPECT_FALSE(composite->IsSettingModified(code));
        EXPECT_FALSE(composite->IsUserSetting(code));
    }
    // The accessor's return type lacks currentEffect, so the composite's pipelines are cast to
    // their real class. The template argument must match the accessor: unsigned char for Uint8 and
    // unsigned short for Uint16.
    auto& pipeline8 = static_cast<DidoraRenderPipeline<unsigned char>&>(composite->RenderPipelineUint8());
    auto& pipeline16 = static_cast<DidoraRenderPipeline<unsigned short>&>(composite->RenderPipelineUint16());
    EXPECT_EQ(pipeline8.currentEffect, FourCC("lmun"));
    EXPECT_EQ(pipeline16.currentEffect, FourCC("lmun"));
    EXPECT_EQ(pipeline8.filter, composite.get());
    EXPECT_TRUE(pipeline8.stages.empty());
    // The composite's own map plays no part: it keeps what a new filter holds.
    EXPECT_EQ(composite->parameters, NewParameterMap());
}

// Making a composite is what declares the parameters. A key can have many owners, and the four
// common ones must list every effect in the walk.
TEST_F(Catalogue, DeclarationRegistersEveryEffectsCommonParameters)
{
    const auto composite = MakeComposite();
    const ParameterRegistry& registry = ParameterRegistry::Instance();
    for (const auto& entry : composite->Effects()) {
        for (const char* key : {"FiMO", "FSmo", "SEmo", "SEus"})
            EXPECT_TRUE(registry.IsOwnedBy(Code(key), entry.first)) << FourCCToString(entry.first) << " " << key;
    }
    // The default effect is Brick Wall. FillDefaults writes this value over a selection already in
    // the map, which later tests have to allow for.
    EXPECT_EQ(ParameterDefault(FourCC("FiMO")), QVariant(FourCC("lmbW")));
    EXPECT_EQ(ParameterDefault(FourCC("FSmo")), QVariant(FourCC("FSad")));
    EXPECT_TRUE(registry.IsOwnedBy(FourCC("RfMp"), FourCC("lmRf")));
    EXPECT_EQ(ParameterType(FourCC("RfMp")), int(kTypeString));
    // Without the mark the parameter stays among those written to a saved setting.
    EXPECT_FALSE(registry.HasMark(FourCC("RfMp"), kDoNotSaveMark));
    // Owner 0 stands for parameters that belong to no single effect.
    for (const char* key : {"NLnl", "KWsf", "SEna", "SEca", "SEde", "SEls", "SElc", "SEld", "RndS"})
        EXPECT_TRUE(registry.IsOwnedBy(Code(key), 0)) << key;
}

// Declaring the same parameters again must leave the shared registry unchanged, while the effects
// and pipelines of two composites are separate objects.
TEST_F(Catalogue, CompositesShareNothingAndRedeclareTheSame)
{
    const auto first = MakeComposite();
    const ParameterRegistry& registry = ParameterRegistry::Instance();
    // The counts are taken after the first composite has declared its parameters, so any growth
    // after this comes from the second one.
    const size_t descriptions = registry.DescriptionCount();
    const size_t owners = registry.OwnerEntryCount();
    const size_t marks = registry.MarkEntryCount();
    // A copy, because the registry is one shared object and a reference would show the state after
    // the second declaration on both sides of the comparison.
    std::map<int32_t, ParameterDescription> before = registry.Descriptions();

    const auto second = MakeComposite();
    EXPECT_EQ(registry.DescriptionCount(), descriptions);
    EXPECT_EQ(registry.OwnerEntryCount(), owners);
    EXPECT_EQ(registry.MarkEntryCount(), marks);
    for (const auto& entry : registry.Descriptions()) {
        // The index operator would add an empty description for a key that was not there before.
        // The equal counts checked above leave no room for a new key unless an old one is gone.
        EXPECT_EQ(entry.second.typeId, before[entry.first].typeId);
        EXPECT_EQ(entry.second.defaultValue, before[entry.first].defaultValue);
    }
    for (const auto& entry : first->Effects()) {
        Filter* other = second->Effect(entry.first);
        ASSERT_NE(other, nullptr);
        EXPECT_NE(other, entry.second.get());
        // Both bit depths are compared, as a shared pipeline would let one composite's BuildStages
        // replace the stages the other is using.
        EXPECT_NE(&other->RenderPipelineUint8(), &entry.second->RenderPipelineUint8());
        EXPECT_NE(&other->RenderPipelineUint16(), &entry.second->RenderPipelineUint16());
    }
    EXPECT_NE(&first->RenderPipelineUint8(), &second->RenderPipelineUint8());
}

// A caller may keep an effect by shared pointer after the composite is gone, so the effect can't
// depend on its composite to stay valid.
TEST_F(Catalogue, AHeldEffectOutlivesItsComposite)
{
    auto composite = MakeComposite();
    boost::shared_ptr<Filter> fire = composite->Effects().at(FourCC("lmfI"));
    composite.reset();
    ASSERT_TRUE(fire);
    // A count of 1 shows that the composite let go and that the effect's own pipelines hold no
    // share in it. A shared pointer back from a pipeline would form a cycle and keep the effect
    // alive for good.
    EXPECT_EQ(fire.use_count(), 1);
    EXPECT_EQ(fire->InternalName(), QStringLiteral("Fire"));
    EXPECT_EQ(fire->RenderPipelineUint8().filter, fire.get());
}

// Setters and getters take the effect's code and work on that effect's map. The title is then put
// together from the same map, with the effect chosen by 'FiMO' in the argument.
TEST_F(Catalogue, SettingAccessorsAndWindowTitle)
{
    const auto composite = MakeComposite();
    const int32_t fire = FourCC("lmfI");
    composite->SetSettingName(QStringLiteral("Torch"), fire);
    composite->SetSettingCategory(QStringLiteral("Glowing"), fire);
    composite->SetSettingModified(true, fire);
    composite->SetIsUserSetting(true, fire);
    // Reads the stored keys directly, to show that the setters write the ordinary parameters
    // 'SEna' and 'SEus' and keep no state beside them.
    EXPECT_EQ(composite->Parameters(fire).value(FourCC("SEna")), QVariant(QStringLiteral("Torch")));
    EXPECT_EQ(composite->Parameters(fire).value(FourCC("SEus")), QVariant(true));
    EXPECT_TRUE(composite->IsUserSetting(fire));
    // Other effects keep their own settings.
    EXPECT_EQ(composite->SettingName(FourCC("lmgL")), QStringLiteral("Factory Default"));

    // Carries nothing but the selection. Name, category and the modified flag in the title come
    // from the composite's stored settings.
    const ParameterMap fireMap{{FourCC("FiMO"), fire}};
    EXPECT_EQ(composite->WindowTitle(fireMap), QStringLiteral("Fire - Glowing, Torch (modified)"));
    composite->SetSettingModified(false, fire);
    EXPECT_EQ(composite->WindowTitle(fireMap), QStringLiteral("Fire - Glowing, Torch"));
    composite->SetSettingCategory(QString(), fire);
    // An empty category takes its comma with it but leaves its space, so two spaces follow the
    // dash.
    EXPECT_EQ(composite->WindowTitle(fireMap), QStringLiteral("Fire -  Torch"));
    // Texts holding placeholders are shown as typed.
    composite->SetSettingCategory(QStringLiteral("50%3"), fire);
    composite->SetSettingName(QStringLiteral("%1 %4"), fire);
    // Filling the title with chained QString::arg calls would treat the %3 inside the category as
    // a place for a later argument. The expected text shows that inserted values are not scanned
    // again.
    EXPECT_EQ(composite->WindowTitle(fireMap), QStringLiteral("Fire - 50%3, %1 %4"));

    // Without 'FiMO' (or with a code outside the catalogue) the title names
    // no effect, and the accessors work on the composite's own map.
    EXPECT_EQ(composite->WindowTitle(ParameterMap()), QStringLiteral("Unknown -  "));
    // Code 0 names no effect, so the name goes into the composite's own map and shows up in the
    // next title, which has no effect either.
    composite->SetSettingName(QStringLiteral("Loose"), 0);
    EXPECT_EQ(composite->SettingName(0), QStringLiteral("Loose"));
    EXPECT_EQ(composite->WindowTitle(ParameterMap{{FourCC("FiMO"), QStringLiteral("junk")}}),
              QStringLiteral("Unknown -  Loose"));
    EXPECT_EQ(composite->EffectCount(), 33);
}

// FillDefaults replaces the map's contents instead of adding to them: the stray key goes, and the
// selection of Fire falls back to the default.
TEST_F(Catalogue, FillDefaultsGivesExactlyTheRegisteredParameters)
{
    const auto composite = MakeComposite();
    const int32_t stray = FourCC("zzZZ");
    ParameterMap map{{stray, 1}, {FourCC("FiMO"), FourCC("lmfI")}};
    composite->FillDefaults(map);
    EXPECT_FALSE(map.contains(stray));
    // Equal size together with a match for each registered key means the map holds exactly the
    // registered parameters.
    EXPECT_EQ(map.size(), int(ParameterDescriptions().size()));
    for (const auto& entry : ParameterDescriptions())
        EXPECT_EQ(map.value(entry.first), entry.second.defaultValue) << FourCCToString(entry.first);
    // A caller that wants to keep its selection has to set 'FiMO' after this call, not before.
    EXPECT_EQ(map.value(FourCC("FiMO")), QVariant(FourCC("lmbW")));
}

// Reduces a full map to what is saved for one effect: the general setting keys and the selected
// effect's own parameters, less those marked as not to be saved.
TEST_F(Catalogue, ReduceToSavedParametersOfAnEffect)
{
    const auto composite = MakeComposite();
    ParameterMap map;
    composite->FillDefaults(map);
    // Set after FillDefaults, which has just written the default effect here.
    map.insert(FourCC("FiMO"), FourCC("lmfI"));
    // Differs from its default, so the result shows that the reduction keeps the caller's value
    // and does not write a fresh default.
    map.insert(FourCC("SEde"), QStringLiteral("Bright"));
    composite->ReduceToSavedParameters(map);
    ParameterMap expected = NewParameterMap();
    expected.insert(FourCC("FiMO"), FourCC("lmfI"));
    expected.insert(FourCC("FSmo"), FourCC("FSad"));
    expected.insert(FourCC("SEmo"), false);
    expected.insert(FourCC("SEus"), false);
    expected.insert(FourCC("SEna"), QStringLiteral("Factory Default"));
    expected.insert(FourCC("SEca"), QString());
    expected.insert(FourCC("SEde"), QStringLiteral("Bright"));
    // Takes the effect's keys from the registry, so a parameter added to Fire needs no change
    // here. Defaults are the right values because the map was filled with them.
    for (int32_t key : ParameterKeysOf(FourCC("lmfI"))) {
        if (!ParameterMarks(key).contains(kDoNotSaveMark))
            expected.insert(key, ParameterDefault(key));
    }
    // 'FiMO' is itself owned by each effect, so the loop above can have put its default, lmbW,
    // over the selection. This sets Fire again.
    expected.insert(FourCC("FiMO"), FourCC("lmfI"));
    EXPECT_EQ(map, expected);
}

// Upgrading sets 'FiMO' from the old effect's internal name and marks the category in the user's
// language, leaving the other languages alone.
TEST_F(Catalogue, UpgradeMarksTheCategoryInTheUserLanguage)
{
    // Fixes the language, since the entry that gets the mark depends on it and the expected texts
    // are those of en-us.
    BaseGraphicsApplication::SetUiLanguageOverride(QStringLiteral("en-us"));
    const auto composite = MakeComposite();
    const int32_t kSElc = FourCC("SElc");
    QVariantMap categories;
    categories.insert(QStringLiteral("en-us"), QStringLiteral("Metal"));
    categories.insert(QStringLiteral("de-de"), QStringLiteral("Metall"));

    struct Case {
        QVariant categories; ///< invalid: no 'SElc'
        QString english;
    };
    // An empty text must act like a missing one and give plain "Upgraded", without a leading dash.
    QVariantMap emptyEnglish = categories;
    emptyEnglish.insert(QStringLiteral("en-us"), QString());
    const Case cases[] = {
        {categories, QStringLiteral("Metal - Upgraded")},
        {emptyEnglish, QStringLiteral("Upgraded")},
        {QVariantMap(), QStringLiteral("Upgraded")},
        {QVariant(), QStringLiteral("Upgraded")},
    };
    for (const Case& c : cases) {
        // Starts with another effect so that the upgrade has to overwrite the selection: the name
        // "Glow" turns lmbW into lmgL.
        ParameterMap map{{FourCC("FiMO"), FourCC("lmbW")}};
        if (c.categories.isValid())
            map.insert(kSElc, c.categories);
        composite->UpgradeParameters(map, QStringLiteral("Glow"));
        EXPECT_EQ(map.value(FourCC("FiMO")), QVariant(FourCC("lmgL")));
        const QVariantMap after = map.value(kSElc).toMap();
        EXPECT_EQ(after.value(QStringLiteral("en-us")).toString(), c.english);
        // Where a case has no German entry, both sides are variants without a value, so this also
        // checks that none was added.
        EXPECT_EQ(after.value(QStringLiteral("de-de")), c.categories.toMap().value(QStringLiteral("de-de")));
    }
    {
        // A name outside the catalogue still gets a 'FiMO' (the no-effect code).
        ParameterMap map;
        composite->UpgradeParameters(map, QStringLiteral("Nothing"));
        EXPECT_EQ(map.value(FourCC("FiMO")), QVariant(FourCC("lmun")));
        EXPECT_EQ(composite->EffectCount(), 33);
    }
    // The override is set through a static function and would outlast this test, so it is undone
    // after the last check that needs it.
    BaseGraphicsApplication::SetUiLanguageOverride(QString());
}

// Builds the folder list from the internal name, spaces included. The application data folder
// comes first, and a second entry follows when the user folder preference is set.
TEST_F(Catalogue, LegacySettingsFolders)
{
    const auto composite = MakeComposite();
    const QString appData = UserAppDataFolder();
    {
        ScopedPreference folder(QString(), PreferenceKeys::UserFolder, QVariant());
        EXPECT_EQ(composite->LegacySettingsList(QStringLiteral("Glow")),
                  QStringList{appData + QStringLiteral("/Dodedida/Didora 6/Glow/")});
    }
    {
        // Mixes both kinds of separator. The result has forward slashes alone and ends with one.
        ScopedPreference folder(QString(), PreferenceKeys::UserFolder, QStringLiteral("/srv/users\\anna"));
        EXPECT_EQ(composite->LegacySettingsList(QStringLiteral("Super Star")),
                  (QStringList{appData + QStringLiteral("/Dodedida/Didora 6/Super Star/"),
                               QStringLiteral("/srv/users/anna/Dodedida/Didora 6/Super Star/")}));
    }
}

// The name picks the effect that does the reading, with the same exact match as the other lookups.
TEST_F(Catalogue, ReadSettingsXmlGoesToTheNamedEffect)
{
    const auto composite = MakeComposite();
    const int32_t code = FourCC("zzRd");
    // Starts at 0, so a call that reported success without reading the 9 would be caught.
    ParameterMap map{{code, 0}};
    QString log;
    EXPECT_TRUE(composite->ReadSettingsXml(
        QStringLiteral("<setting><param keyid=\"%1\">9</param></setting>").arg(code), QStringLiteral("Clouds"), map,
        log));
    EXPECT_EQ(map.value(code), QVariant(9));

    QString unknownLog;
    // Lower case "clouds" matches no effect. The call returns false and puts a message in the log,
    // so the caller has something to show.
    EXPECT_FALSE(composite->ReadSettingsXml(QStringLiteral("<setting/>"), QStringLiteral("clouds"), map, unknownLog));
    EXPECT_FALSE(unknownLog.isEmpty());
    EXPECT_EQ(composite->EffectCount(), 33);
}

// Follows the composite pipeline's states: BuildStages selects an effect, SplitIntoChunks works
// while it is selected, and Begin ends the selection.
TEST_F(Catalogue, PipelinesDispatchOnTheSelectedEffect)
{
    const auto composite = MakeComposite();
    auto& pipeline = static_cast<DidoraRenderPipeline<unsigned short>&>(composite->RenderPipelineUint16());
    const Rect area(0, 0, 2500, 1200);
    const ParameterMap fire{{FourCC("FiMO"), FourCC("lmfI")}};

    // Nothing selected yet: Begin keeps no effect and there are no chunks.
    pipeline.Begin(1);
    EXPECT_EQ(pipeline.currentEffect, FourCC("lmun"));
    // The map names Fire and there are still no chunks, because SplitIntoChunks goes by the effect
    // selected in BuildStages and not by the map.
    EXPECT_TRUE(pipeline.SplitIntoChunks(area, fire).empty());

    // The stages are the effect's own, shared.
    Filter* fireEffect = composite->Effect(FourCC("lmfI"));
    pipeline.BuildStages(fire);
    EXPECT_EQ(pipeline.currentEffect, FourCC("lmfI"));
    // The vectors hold shared pointers, so equality means the very same stage objects and not
    // equal copies.
    EXPECT_EQ(pipeline.stages, fireEffect->RenderPipelineUint16().stages);
    EXPECT_EQ(pipeline.SplitIntoChunks(area, fire), fireEffect->RenderPipelineUint16().SplitIntoChunks(area, fire));
    EXPECT_FALSE(pipeline.SplitIntoChunks(area, fire).empty());

    // Begin drops the selection, so the chunks have to be asked for between BuildStages and Begin.
    // The same request gives none afterwards.
    pipeline.Begin(1);
    EXPECT_EQ(pipeline.currentEffect, FourCC("lmun"));
    EXPECT_TRUE(pipeline.SplitIntoChunks(area, fire).empty());

    // A code outside the catalogue selects nothing and adds no effect.
    pipeline.BuildStages(ParameterMap{{FourCC("FiMO"), FourCC("lmzz")}});
    EXPECT_EQ(pipeline.currentEffect, FourCC("lmun"));
    // The stages taken over from Fire must be gone too, or an unknown effect would render with
    // those of the one before it.
    EXPECT_TRUE(pipeline.stages.empty());
    EXPECT_EQ(composite->EffectCount(), 33);

    const Rect out(10, 10, 50, 50);
    // With no effect to ask, the output rectangle comes back as it is, whether 'FiMO' holds 'lmun'
    // or is absent.
    EXPECT_EQ(composite->ExpandRenderRect(out, area, 1.0, ParameterMap{{FourCC("FiMO"), FourCC("lmun")}}), out);
    EXPECT_EQ(composite->ExpandRenderRect(out, area, 1.0, ParameterMap()), out);
}

// --- dispatch to an effect with answers of its own ---

struct ProbeLog {
    // Sums the values passed to Begin and does not count the calls: one Begin(5) makes it 5, so
    // the argument is checked as well.
    int begins = 0;
    int builds = 0;
    int reads = 0;
    int upgrades = 0;
};

// The composite makes the probe itself, leaving the test no object to pass a log to. The pipelines
// and the effect therefore share this static one, and a test has to reset it before use.
ProbeLog& Probe()
{
    static ProbeLog log;
    return log;
}

// Makes no tasks. It exists so that its address can be compared between the effect's pipeline and
// the composite's.
class ProbeStage : public RenderStage<unsigned char> {
public:
    void CreateTasks(std::vector<boost::shared_ptr<RenderStageTask<unsigned char>>>& tasks, int threadCount,
                     RenderContext<unsigned char>* context) override
    {
        (void)tasks;
        (void)threadCount;
        (void)context;
    }
};

// A template because an effect needs a pipeline for each sample type. Both instances write to the
// same log.
template <typename T>
class ProbePipeline : public RenderPipeline<T> {
public:
    explicit ProbePipeline(Filter* owner) : RenderPipeline<T>(owner) {}
    void BuildStages(const ParameterMap& parameters) override
    {
        (void)parameters;
        ++Probe().builds;
        // ProbeStage exists for unsigned char alone. A plain if would still compile this
        // assignment for the 16-bit pipeline, where the pointer types don't match.
        if constexpr (std::is_same_v<T, unsigned char>)
            this->stages = {boost::shared_ptr<RenderStage<T>>(new ProbeStage)};
    }
    void Begin(int value) override { Probe().begins += value; }
    std::vector<Rect> SplitIntoChunks(const Rect& area, const ParameterMap& parameters) override
    {
        (void)parameters;
        // Giving the area twice is an answer no real split would give, so the test can tell where
        // it came from.
        return {area, area};
    }
};

// Its answers are chosen to differ from what the composite gives with no effect: layer mode 2 and
// not 4, a rectangle grown by 7 and not left alone, and the values 11 and 12 for a parameter whose
// default is 3.
class ProbeEffect : public EffectFilter<ProbePipeline> {
public:
    // Has to differ from 'lmzz', which other cases use as a code that no effect has.
    static constexpr int32_t kEffectCode = FourCC("lmzP");
    static constexpr const char* kDisplayName = "Probe";
    int32_t NewLayerMode(int32_t, const ParameterMap&) const override { return 2; }
    void DeclareParameters() override
    {
        RegisterParameter(FourCC("zzPr"), kTypeInt, 3, QStringLiteral("Probe"), kEffectCode, true);
    }
    QString InternalName() const override { return QStringLiteral("Probe"); }
    Rect ExpandRenderRect(const Rect& out, const Rect&, double, const ParameterMap&) const override
    {
        return out.Inflated(7);
    }
    bool ReadSettingsXml(const QString&, const QString&, ParameterMap& map, QString&) const override
    {
        // Ignores the text it is given, so the test can pass an empty one and still see that the
        // call arrived.
        ++Probe().reads;
        map.insert(FourCC("zzPr"), 11);
        return true;
    }
    void UpgradeParameters(ParameterMap& map, const QString&) const override
    {
        ++Probe().upgrades;
        // Leaves 'FiMO' alone, so its value after an upgrade must come from the composite.
        map.insert(FourCC("zzPr"), 12);
    }
};

// Sends each operation through the composite and checks that the probe's answer comes back, along
// with how often the probe was called.
TEST_F(Catalogue, OperationsReachTheEffectThatFiMONames)
{
    std::vector<EffectCatalogEntry> entries = DidoraEffectCatalog();
    entries.push_back(EffectCatalogEntryFor<ProbeEffect>());
    // Has to come before MakeComposite, which takes the effects installed at that moment.
    InstallEffectCatalog(entries);
    Probe() = ProbeLog();

    const auto composite = MakeComposite();
    const int32_t probe = ProbeEffect::kEffectCode;
    const ParameterMap map{{FourCC("FiMO"), probe}};
    EXPECT_EQ(composite->EffectCount(), 34);
    EXPECT_EQ(composite->EffectDisplayName(probe), QStringLiteral("Probe"));
    EXPECT_TRUE(ParameterRegistry::Instance().IsOwnedBy(FourCC("zzPr"), probe));

    const Rect out(10, 10, 50, 50);
    EXPECT_EQ(composite->ExpandRenderRect(out, Rect(0, 0, 100, 100), 1.0, map), out.Inflated(7));
    {
        // Without preference 2 the composite would answer 4 and never show the probe's 2.
        ScopedPreference preference(PreferenceKeys::FilterDialogGroup, PreferenceKeys::OutputOnNewLayer, 2);
        EXPECT_EQ(composite->NewLayerMode(probe, map), 2);
    }
    ParameterMap read;
    QString log;
    EXPECT_TRUE(composite->ReadSettingsXml(QString(), QStringLiteral("Probe"), read, log));
    EXPECT_EQ(read.value(FourCC("zzPr")), QVariant(11));
    ParameterMap upgraded;
    composite->UpgradeParameters(upgraded, QStringLiteral("Probe"));
    EXPECT_EQ(upgraded.value(FourCC("zzPr")), QVariant(12));
    EXPECT_EQ(upgraded.value(FourCC("FiMO")), QVariant(probe));
    EXPECT_EQ(Probe().reads, 1);
    EXPECT_EQ(Probe().upgrades, 1);

    auto& pipeline = static_cast<DidoraRenderPipeline<unsigned char>&>(composite->RenderPipelineUint8());
    Filter* effect = composite->Effect(probe);
    pipeline.BuildStages(map);
    EXPECT_EQ(Probe().builds, 1);
    ASSERT_EQ(pipeline.stages.size(), 1u);
    // The same pointer on both sides: the composite's pipeline shares the effect's stage and makes
    // none of its own.
    EXPECT_EQ(pipeline.stages[0], effect->RenderPipelineUint8().stages[0]);
    EXPECT_EQ(pipeline.SplitIntoChunks(out, map), (std::vector<Rect>{out, out}));
    pipeline.Begin(5);
    // The selected effect's Begin gets the value before the selection is dropped; in the reverse
    // order this would be 0.
    EXPECT_EQ(Probe().begins, 5);
    EXPECT_EQ(pipeline.currentEffect, FourCC("lmun"));
    // The stages stay until the next build replaces them.
    EXPECT_EQ(pipeline.stages.size(), 1u);
    pipeline.Begin(5);
    // No effect is selected by now, so the second Begin reaches nobody and the sum stays at 5.
    EXPECT_EQ(Probe().begins, 5);
}

// Checks which notices arise from the image, the effect and the scaling mode, and in which order:
// what stops the effect comes before the tip.
TEST_F(Catalogue, ApplicabilityNotices)
{
    const auto composite = MakeComposite();
    FakeHostAdapter host;
    const int rgb = host.AddImage(FakeHostAdapter::MakeBuffer(40, 30, 1, 3, 0), PixelFormat(ColorModelRGB, 3, false));
    const int cmyk =
        host.AddImage(FakeHostAdapter::MakeBuffer(40, 30, 1, 4, 0), PixelFormat(ColorModelCMYK, 4, false));
    // Adaptive mode adds no notice of its own, so these cases show the effect's notices alone,
    // while fixed mode adds the tip.
    const ParameterMap adaptive{{FourCC("FSmo"), FourCC("FSad")}};
    const ParameterMap fixed{{FourCC("FSmo"), FourCC("FSfx")}};
    const QString shapeUrl = QString::fromLatin1(DidoraFilter::kShapeHelpUrl);
    const QString scalingUrl = QString::fromLatin1(DidoraFilter::kScalingModeHelpUrl);
    const QString cmykText = QStringLiteral("Texture Noise does not support the CMYK colorspace. Change the "
                                            "colorspace to RGB or grayscale before running Texture Noise.");
    const QString tipText = QStringLiteral("In Fixed Scaling Mode, the size of this effect will not change, even "
                                           "when it is applied to a different image.");

    struct Case {
        const char* what;
        int image;
        const char* effect;
        ParameterMap map;
        std::vector<ApplicabilityNotice> notices;
    };
    // The tip depends on the map and not on the effect, so the unknown code lmzz gets it too.
    // 'FSmo' holding the text "fixed" is no number and counts as no mode, so there is no tip.
    const Case cases[] = {
        {"cmyk", cmyk, "lmtN", adaptive, {{kNotifyCritical, cmykText, kNotifyNoInfo, QString()}}},
        {"cmyk fixed", cmyk, "lmtN", fixed,
         {{kNotifyCritical, cmykText, kNotifyNoInfo, QString()},
          {kNotifyTip, tipText, kNotifyInfoScalingMode, scalingUrl}}},
        {"rgb texture", rgb, "lmtN", adaptive, {}},
        {"shadow", rgb, "lmsH", adaptive,
         {{kNotifyCritical,
           QStringLiteral("Shadow requires a shape in a layer or a selection. The shape or selection should not "
                          "take up the entire layer."),
           kNotifyInfoShape, shapeUrl}}},
        {"bevel", rgb, "lmbV", adaptive,
         {{kNotifyWarning,
           QStringLiteral("Bevel works much better if you start with a shape in a layer or an interesting "
                          "selection."),
           kNotifyInfoShape, shapeUrl}}},
        {"fur fixed", rgb, "lmfU", fixed, {{kNotifyTip, tipText, kNotifyInfoScalingMode, scalingUrl}}},
        {"mode not a number", rgb, "lmfU", {{FourCC("FSmo"), QStringLiteral("fixed")}}, {}},
        {"no mode", rgb, "lmfU", {}, {}},
        {"unknown effect", rgb, "lmzz", fixed, {{kNotifyTip, tipText, kNotifyInfoScalingMode, scalingUrl}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(host.SetCurrentImage(c.image, false));
        const QList<ApplicabilityNotice> notices = composite->CheckApplicability(Code(c.effect), &host, c.map);
        // Asserted because the loop reads both lists by the same index.
        ASSERT_EQ(size_t(notices.size()), c.notices.size());
        for (size_t i = 0; i < c.notices.size(); ++i) {
            EXPECT_EQ(notices[int(i)].type, c.notices[i].type);
            EXPECT_EQ(notices[int(i)].message, c.notices[i].message);
            EXPECT_EQ(notices[int(i)].infoType, c.notices[i].infoType);
            EXPECT_EQ(notices[int(i)].infoUrl, c.notices[i].infoUrl);
        }
    }

    // What counts as a shape.
    ASSERT_TRUE(host.SetCurrentImage(rgb, false));
    struct ShapeCase {
        bool selection;
        bool transparency;
        bool flag31;
        bool selectionIsFilter;
        bool shape;
    };
    // The rows fit one rule: a selection is a shape, and so is layer transparency unless flag31 is
    // set and the selection bounds cover the whole image. The third and fourth rows differ in the
    // bounds alone and give false and true.
    const ShapeCase shapes[] = {
        {true, false, true, true, true},   {false, false, true, false, false}, {false, true, true, true, false},
        {false, true, true, false, true},  {false, true, false, true, true},   {false, false, false, false, false},
    };
    for (const ShapeCase& s : shapes) {
        host.hasSelection = s.selection;
        host.usesLayerTransparency = s.transparency;
        host.hostFlag31 = s.flag31;
        // The images are 40 by 30, so the first rectangle is the whole image and the second just a
        // part of it.
        host.selectionBounds = s.selectionIsFilter ? Rect(0, 0, 40, 30) : Rect(5, 5, 20, 20);
        // Shadow requires a shape, supports CMYK and gets no tip in adaptive mode, so a notice
        // here can only be the one about the shape.
        const bool noticed = !composite->CheckApplicability(FourCC("lmsH"), &host, adaptive).isEmpty();
        EXPECT_EQ(noticed, !s.shape) << s.selection << s.transparency << s.flag31 << s.selectionIsFilter;
    }
    // Without a host only the scaling-mode tip can arise.
    EXPECT_EQ(composite->CheckApplicability(FourCC("lmtN"), nullptr, fixed).size(), 1);
}

} // namespace
} // namespace didora
