// What every effect of the catalogue must do, checked for each of them with
// nothing written per effect: its declaration table matches the registry and
// its own ranges; its factory presets are correct preset files that render
// and differ; every parameter at its extremes gives a result code; the
// default setting renders alike for any thread count and chunking; and its
// renders match its reference images. An effect still without a declaration
// table or a render pipeline is a skipped case that says so.

#include "effects/catalog/DidoraEffects.h"
#include "effects/framework/DidoraFilter.h"
#include "effects/framework/Filter.h"
#include "effects/framework/PresetFile.h"
#include "effects/framework/PresetNames.h"
#include "effects/framework/RenderInputFacts.h"
#include "effects/framework/RenderPipeline.h"
#include "effects/framework/parameters/ParameterRegistry.h"
#include "effects/testing/EffectTestHelpers.h"
#include "effects/testing/ReferenceImages.h"
#include "effects/testing/RenderTestSupport.h"
#include "image/core/FourCC.h"
#include "image/core/Numeric.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace didora {
namespace {

using effecttest::NamedSetting;

// Both roots are compile definitions that must expand to string literals. Reference images are
// looked for below the first. Presets are read from the second as "/Didora/", the effect's
// internal name, "/" and the preset file.
const QString kSourceRoot = QStringLiteral(DIDORA_SOURCE_DIR);
const QString kPresetRoot = QStringLiteral(DIDORA_PRESET_SOURCE_DIR);

/// The catalogue, installed and declared once for the process.
const std::vector<EffectCatalogEntry>& Catalogue()
{
    // The static is filled on the first call, which comes from Cases() while the parameterized
    // tests are being registered, before a fixture's SetUp has run. The vector is const and lives
    // until the process ends, so the fixture can keep a pointer to an element.
    static const std::vector<EffectCatalogEntry> entries = [] {
        InstallDidoraEffects();
        return InstalledEffectCatalog();
    }();
    return entries;
}

// Each test of this file reaches this through SetUp or calls it itself, so a single test can be
// run alone. The static makes later calls do nothing. The application and the color conversion are
// set up first, and the effects are installed by Catalogue() before the composite declares its
// parameters.
void DeclareEverything()
{
    static const bool declared = [] {
        EnsureRenderTestApplication();
        InstallCopyingColorConversion();
        Catalogue();
        MakeDidoraFilter(0)->DeclareParameters();
        return true;
    }();
    (void)declared;
}

// A case holds an index rather than an effect, so registering the tests keeps no effect alive. The
// index is into Catalogue(), whose order must not change between registration and the run.
struct EffectCase {
    size_t index;
    int32_t bytesPerSample; ///< 0: the case covers both depths
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// EffectCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const EffectCase& c, std::ostream* out)
{
    *out << Catalogue()[c.index].make()->InternalName().toStdString();
    if (c.bytesPerSample)
        *out << (c.bytesPerSample == 1 ? ", 8-bit" : ", 16-bit");
}

// GoogleTest accepts only letters, digits and underscores in a case name, and names must be unique
// within a suite. An effect called "A-b" at one byte per sample becomes "A_b_8bit". Two effects
// whose names differ only in punctuation would collide here.
std::string CaseName(const ::testing::TestParamInfo<EffectCase>& info)
{
    std::string name = Catalogue()[info.param.index].make()->InternalName().toStdString();
    // The cast matters because std::isalnum is undefined for a negative char, which a non-ASCII
    // byte of the UTF-8 name can be.
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    if (info.param.bytesPerSample)
        name += info.param.bytesPerSample == 1 ? "_8bit" : "_16bit";
    return name;
}

// With perDepth each effect gives two cases, otherwise one: three effects make {0,1}, {0,2},
// {1,1}, {1,2}, {2,1}, {2,2}, or {0,0}, {1,0}, {2,0}. An empty catalogue gives no cases.
std::vector<EffectCase> Cases(bool perDepth)
{
    std::vector<EffectCase> cases;
    for (size_t i = 0; i < Catalogue().size(); ++i) {
        if (perDepth) {
            cases.push_back({i, 1});
            cases.push_back({i, 2});
        } else {
            cases.push_back({i, 0});
        }
    }
    return cases;
}

class EffectCatalogueTest : public ::testing::TestWithParam<EffectCase> {
protected:
    // GoogleTest builds a new fixture for each case, so `effect` is not shared between tests. The
    // defaults are read last, once the effect has declared its parameters.
    void SetUp() override
    {
        DeclareEverything();
        entry = &Catalogue()[GetParam().index];
        effect = entry->make();
        effect->DeclareParameters();
        defaults = effecttest::DefaultsOf(*effect);
    }

    /// True when the effect's pipeline builds stages for its defaults.
    bool Renders()
    {
        // The 8-bit pipeline answers for both depths, so a 16-bit case is skipped or run by what
        // the 8-bit one builds. The call is not a pure question: it leaves the stages for the
        // defaults built in `effect`.
        effect->RenderPipelineUint8().BuildStages(defaults);
        return !effect->RenderPipelineUint8().Stages().empty();
    }

    // `declarations` may be unset, which gives null and makes the callers skip. Otherwise the
    // address of what it returns is passed on, so the table has to outlive the call.
    const ParameterTable* Table() const { return entry->declarations ? &entry->declarations() : nullptr; }

    // Gives an effect that has built and rendered nothing yet, unlike `effect`, whose pipeline
    // Renders() has already touched.
    boost::shared_ptr<Filter> Fresh() const
    {
        boost::shared_ptr<Filter> f = entry->make();
        f->DeclareParameters();
        return f;
    }

    /// The factory presets of the effect where they are authored.
    QFileInfoList PresetFiles() const
    {
        // Sorting by name gives a fixed order, which the preset test relies on to name an earlier
        // file by its index. A folder that does not exist yields an empty list, not an error.
        const QDir folder(kPresetRoot + QStringLiteral("/Didora/") + effect->InternalName());
        return folder.entryInfoList(QStringList{QStringLiteral("*.f1s")}, QDir::Files, QDir::Name);
    }

    // Borrowed from the static catalogue, never freed here.
    const EffectCatalogEntry* entry = nullptr;
    boost::shared_ptr<Filter> effect;
    ParameterMap defaults;
};

using EffectTest = EffectCatalogueTest;
using EffectAtDepthTest = EffectCatalogueTest;

TEST_P(EffectTest, MatchesTheRegistryAndItsOwnRanges)
{
    const ParameterTable* table = Table();
    if (!table)
        GTEST_SKIP() << "not declared through a table yet";
    const int32_t code = entry->code;
    std::set<int32_t> owned;
    for (int32_t key : ParameterKeysOf(code))
        owned.insert(key);
    // These four codes belong to each effect without being rows of its table. Starting the set
    // with them means that a row reusing one of them fails the insertion below, just as a code
    // repeated within the table does.
    std::set<int32_t> expected{FourCC("FiMO"), FourCC("FSmo"), FourCC("SEmo"), FourCC("SEus")};
    for (const EffectParameterDeclaration& row : *table) {
        SCOPED_TRACE(row.displayName);
        EXPECT_TRUE(expected.insert(row.code).second) << "code declared twice";
        EXPECT_NE(row.displayName[0], '\0');
        EXPECT_EQ(ParameterType(row.code), row.typeId);
        EXPECT_EQ(ParameterDefault(row.code), row.defaultValue);
        // The type is compared on its own because QVariant treats an int 1 and a double 1.0 as
        // equal, so the comparison of values above would let a wrong type through.
        EXPECT_EQ(ParameterDefault(row.code).userType(), row.defaultValue.userType());
        EXPECT_EQ(ParameterDisplayName(row.code), QString::fromLatin1(row.displayName));
        EXPECT_TRUE(IsSavedParameter(row.code, code));
        EXPECT_EQ(defaults.value(row.code), row.defaultValue);

        // The default lies within the row's own ranges and reads back as itself.
        if (row.IsSize()) {
            // A size carries its mode along with its number, hence the string type. The ranges
            // depend on the mode, so the value is parsed first and then checked against the hard
            // and panel ranges of that mode.
            EXPECT_EQ(row.typeId, kTypeString);
            EXPECT_TRUE(row.panel.present && row.panelPixels.present) << "a size slider for each mode";
            const MultiModeValue v = ParseMultiModeValue(row.defaultValue.toString());
            // Parsing and printing must give the same text back, so a default written in another
            // spelling of the same size fails here.
            EXPECT_EQ(v.ToString(), row.defaultValue.toString());
            // An unbounded hard range accepts whatever value it is given. The panel range has no
            // such exception: the slider must be able to show the default.
            EXPECT_TRUE(row.HardFor(v.mode).Contains(v.value) || !row.HardFor(v.mode).IsBounded());
            EXPECT_TRUE(row.PanelFor(v.mode).range.Contains(v.value)) << v.value;
        } else if (row.typeId == kTypeInt || row.typeId == kTypeDouble) {
            const double v = row.defaultValue.toDouble();
            if (row.hard.IsBounded()) {
                EXPECT_TRUE(row.hard.Contains(v)) << v;
            }
            // A choice is left out because its value is one of a list, not a point on a range; the
            // check of `choices` below covers it.
            if (row.panel.present && row.unit != ParameterUnit::Choice) {
                EXPECT_TRUE(row.panel.range.Contains(v)) << v;
            }
            if (!row.choices.empty()) {
                EXPECT_EQ(row.unit, ParameterUnit::Choice);
                EXPECT_NE(std::find(row.choices.begin(), row.choices.end(), row.defaultValue.toInt()),
                          row.choices.end());
            }
        }
        // A range of a single value is allowed, since low may equal high. The exponent may be 0
        // but must stay below 1, and a step of 0 is refused.
        if (row.panel.present) {
            EXPECT_LE(row.panel.range.low, row.panel.range.high);
            EXPECT_GE(row.panel.exponent, 0.0);
            EXPECT_LT(row.panel.exponent, 1.0);
            EXPECT_GT(row.panel.step, 0.0);
        }
    }
    // Comparing whole sets catches both directions: a row the registry does not list for the
    // effect, and a code the registry lists that no row declares.
    EXPECT_EQ(owned, expected) << "the registry lists other parameters for the effect";
}

TEST_P(EffectAtDepthTest, FactoryPresetsReadBackRenderAndDiffer)
{
    const ParameterTable* table = Table();
    if (!table)
        GTEST_SKIP() << "not declared through a table yet";
    if (!Renders())
        GTEST_SKIP() << "no render pipeline yet";
    const int32_t bytes = GetParam().bytesPerSample;
    const QFileInfoList files = PresetFiles();
    ASSERT_GE(files.size(), 4) << "\"Factory Default\" and at least three of its own";

    // Beyond the table's own rows a preset file may hold only these keys. The loop over the map
    // below reports a key outside this set, and the loop over the table reports a row that the
    // file leaves out.
    std::set<int32_t> allowed{FourCC("FiMO"), FourCC("FSmo"), FourCC("SEna"), FourCC("SEca"),
                              FourCC("SEde"), FourCC("SEls"), FourCC("SElc"), FourCC("SEld")};
    for (const EffectParameterDeclaration& row : *table)
        allowed.insert(row.code);

    bool sawDefault = false;
    std::vector<boost::shared_ptr<KWImageBuffer>> renders;
    const PixelFormat format(ColorModelRGB, 3, true);
    const auto source = MakeTestImage(48, 36, bytes, format, 1);
    // Inside the picture, so that effects that need a shape get one.
    RenderTestOptions options;
    // On the 48 x 36 picture this leaves a margin of 6 pixels at the left and right and 5 at the
    // top and bottom, so an effect can also draw outside the shape.
    options.selection = Rect(6, 5, 42, 31);
    options.mask = MakeEllipseMask(options.selection, bytes, 3.0);
    for (const QFileInfo& file : files) {
        SCOPED_TRACE(file.fileName().toStdString());
        ParameterMap map = NewParameterMap();
        // An assertion rather than an expectation, as the checks that follow would only report
        // consequences of an unread map.
        ASSERT_TRUE(ReadPresetFile(file.filePath(), map));
        EXPECT_EQ(ParameterValueAsInt(map, FourCC("FiMO")), entry->code);
        // The file's name must be the one derived from the category and name stored inside it, so
        // renaming a preset means changing both together.
        EXPECT_EQ(
            PresetFileName(ParameterValueAsString(map, FourCC("SEca")), ParameterValueAsString(map, FourCC("SEna"))),
            file.fileName());
        for (auto it = map.constBegin(); it != map.constEnd(); ++it)
            EXPECT_TRUE(allowed.count(it.key())) << "unexpected key " << it.key();
        // A preset must spell out each row with the declared type. One that left a row out would
        // silently change its look whenever that row's default changed.
        for (const EffectParameterDeclaration& row : *table) {
            ASSERT_TRUE(map.contains(row.code)) << row.displayName;
            EXPECT_EQ(map.value(row.code).userType(), row.defaultValue.userType()) << row.displayName;
        }
        if (ParameterValueAsString(map, FourCC("SEna")) == QStringLiteral("Factory Default")) {
            sawDefault = true;
            EXPECT_TRUE(ParameterValueAsString(map, FourCC("SEca")).isEmpty());
            for (const EffectParameterDeclaration& row : *table)
                EXPECT_EQ(map.value(row.code), row.defaultValue) << row.displayName;
        }
        const RenderTestResult r = RenderForTest(effect, source, format, map, options);
        ASSERT_EQ(r.result.Code(), 0);
        // Each render is compared with all earlier ones, so four presets make 1 + 2 + 3 = 6
        // comparisons. renders[i] belongs to files[i] because each pass appends exactly one image,
        // and a failed assertion leaves the test instead of skipping a file.
        for (size_t i = 0; i < renders.size(); ++i)
            EXPECT_FALSE(CompareImages(*renders[i], *r.output).Identical())
                << "renders like " << files[static_cast<int>(i)].fileName().toStdString();
        renders.push_back(r.output);
    }
    EXPECT_TRUE(sawDefault) << "no \"Factory Default\"";
}

TEST_P(EffectAtDepthTest, EveryParameterAtItsExtremesGivesAResult)
{
    const ParameterTable* table = Table();
    if (!table)
        GTEST_SKIP() << "not declared through a table yet";
    if (!Renders())
        GTEST_SKIP() << "no render pipeline yet";
    const int32_t bytes = GetParam().bytesPerSample;
    // Small enough to be quick, with two cells and a soft selection inside
    // the picture so that cell edges, the mask and the outside all occur.
    const PixelFormat format(ColorModelRGB, 3, true);
    const auto source = MakeTestImage(32, 24, bytes, format, 3);
    RenderTestOptions options;
    options.threads = 2;
    options.selection = Rect(4, 3, 28, 21);
    options.mask = MakeEllipseMask(options.selection, bytes, 3.0);
    std::vector<NamedSetting> settings = effecttest::ExtremeSettings(*table, defaults);
    // An empty map checks that the effect copes when none of its keys are present, not even the
    // defaults.
    settings.push_back({"a map without the effect's parameters", ParameterMap()});
    for (const NamedSetting& s : settings) {
        SCOPED_TRACE(s.name);
        // Only the result code is checked, not the pixels. The expectation lets the loop go on, so
        // one run names each setting that fails.
        EXPECT_EQ(RenderForTest(effect, source, format, s.map, options).result.Code(), 0);
    }
}

TEST_P(EffectTest, DefaultsRenderAlikeForAnyThreadsAndChunks)
{
    if (!Renders())
        GTEST_SKIP() << "no render pipeline yet";
    RenderInvarianceOptions options;
    options.withMask = true;
    options.selection = Rect(20, 15, 130, 95);
    // The thread counts and chunk sizes are varied inside this helper; the test only fixes the
    // setting, the selection and the use of a mask.
    const RenderInvarianceReport report = CheckRenderInvariance(effect, defaults, options);
    EXPECT_TRUE(report.Identical()) << report.Describe();
}

TEST_P(EffectAtDepthTest, RendersMatchTheReferenceImages)
{
    if (!Renders())
        GTEST_SKIP() << "no render pipeline yet";
    const int32_t bytes = GetParam().bytesPerSample;
    const QString name = effect->InternalName();
    const ReferenceTolerance tolerance;
    int found = 0;
    for (const QString& path : ReferenceImageFiles(kSourceRoot)) {
        ReferenceImageInfo info;
        QString error;
        // Which effect and depth a file belongs to is known only after reading it, since `info` is
        // filled here. An unreadable reference therefore fails the cases of other effects too.
        const boost::shared_ptr<KWImageBuffer> reference = ReadReferenceImage(path, info, &error);
        ASSERT_TRUE(reference) << error.toStdString();
        if (info.effect != name || info.bytesPerSample != bytes)
            continue;
        ++found;
        SCOPED_TRACE(QDir(kSourceRoot).relativeFilePath(path).toStdString());
        ParameterMap map = NewParameterMap();
        ASSERT_TRUE(ReadPresetFile(kPresetRoot + QStringLiteral("/Didora/") + name + QLatin1Char('/') + info.preset +
                                       QStringLiteral(".f1s"),
                                   map));
        // A new effect for each reference keeps a render from depending on the ones before it or
        // on the stages Renders() built.
        const RenderTestResult r = RenderReference(Fresh(), map, info);
        ASSERT_EQ(r.result.Code(), 0);
        const ImageComparison c = CompareImages(*reference, *r.output);
        // Four samples are counted per pixel, so a 160 x 100 image has 64000. The tolerated share
        // of differing samples is measured against this total.
        const int64_t samples = static_cast<int64_t>(info.width) * info.height * 4;
        const QString actual = ActualImagePath(path);
        if (WithinTolerance(c, samples, tolerance)) {
            // A match deletes the image a previous failing run may have left, so a file at that
            // path belongs to a comparison that last failed.
            QFile::remove(actual);
            continue;
        }
        WriteReferenceImage(actual, *r.output, info);
        ADD_FAILURE() << c.Describe() << " (tolerance: " << tolerance.maxDifference << " level, "
                      << tolerance.maxDifferingFraction * 100.0 << " % of the samples); the render is in "
                      << actual.toStdString();
    }
    // The loop above passes when no file fits the effect and depth, so the count is what makes
    // missing references a failure.
    EXPECT_GE(found, 2) << "two or three reference images of factory presets per depth "
                           "(scripts/update-reference-images.sh --add effects/<Effect> "
                        << name.toStdString() << " <preset>...)";
}

/// An effect as it is, except for the driver's question whether a render
/// leaves every pixel as it is: the effect's answer is recorded, and the
/// driver is told `told` (yes: no stage runs; no: every stage runs).
class RecordingAnswers : public Filter {
public:
    RecordingAnswers(const boost::shared_ptr<Filter>& effect, bool told) : m_effect(effect), m_told(told) {}

    // Called by the driver through a const interface, which is why the two recorded fields are
    // mutable. The effect is always asked, even though the driver gets `m_told` whatever the
    // effect says.
    bool LeavesEveryPixel(const RenderInputFacts& facts) const override
    {
        answered = true;
        answer = m_effect->LeavesEveryPixel(facts);
        return m_told;
    }
    // This and the following overrides hand the call to the effect unchanged. A virtual that is
    // not forwarded would fall back to the behavior of Filter, and the test would then render
    // something other than the effect.
    Rect ExpandRenderRect(const Rect& outputRect, const Rect& referenceRect, double scale,
                          const ParameterMap& parameters) const override
    {
        return m_effect->ExpandRenderRect(outputRect, referenceRect, scale, parameters);
    }
    IntPoint CopySize(int32_t purpose, const ParameterMap& parameters, const IntPoint& inputSize) const override
    {
        return m_effect->CopySize(purpose, parameters, inputSize);
    }
    const char* IdentifierString() const override { return m_effect->IdentifierString(); }
    void DeclareParameters() override { m_effect->DeclareParameters(); }
    QString InternalName() const override { return m_effect->InternalName(); }
    // The pipelines are the effect's own, not copies, so two wrappers around one effect work on
    // the same stages and must not render at the same time.
    RenderPipeline<unsigned char>& RenderPipelineUint8() override { return m_effect->RenderPipelineUint8(); }
    RenderPipeline<unsigned short>& RenderPipelineUint16() override { return m_effect->RenderPipelineUint16(); }
    QStringList LegacySettingsList(const QString& internalName) const override
    {
        return m_effect->LegacySettingsList(internalName);
    }
    int32_t EffectCount() const override { return m_effect->EffectCount(); }

    // Tells an effect that said no from one that was not asked, as `answer` is false in both
    // cases.
    mutable bool answered = false;
    mutable bool answer = false;

private:
    boost::shared_ptr<Filter> m_effect;
    bool m_told;
};

// An effect that says a render leaves every pixel as it is has its stages
// skipped: its full render must then give back the picture itself, for every
// setting (the factory presets, and every switch and choice at its extremes:
// the parameters that decide whether anything is drawn) and every kind of
// picture without a selection (opaque or not, with or without alpha, the
// layer's transparency as the shape or not). Without a selection mask and on
// an opaque picture without alpha, the shape-bound effects whose light,
// shadow or solid the whole-picture selection hides answer so for their
// defaults.
TEST_P(EffectAtDepthTest, ARenderSkippedAsUnchangedIsTheFullRender)
{
    const ParameterTable* table = Table();
    if (!table)
        GTEST_SKIP() << "not declared through a table yet";
    if (!Renders())
        GTEST_SKIP() << "no render pipeline yet";
    const int32_t bytes = GetParam().bytesPerSample;
    // Full scale at 16 bits is 32768 here, not 65535.
    const int64_t maximum = bytes == 1 ? 255 : 32768;
    // Codes of the effects whose defaults must answer yes on the opaque picture without alpha. The
    // check is exact both ways: an effect that is not listed must answer no there, so a new effect
    // or a changed default may need an edit here.
    const std::set<std::string> leaveTheDefaultPhotoAsItIs = {"lmcO", "lmeL", "lmeX", "lmfI", "lmgL", "lmsH", "lmsM"};

    std::vector<NamedSetting> settings = {{"defaults", defaults}};
    for (const QFileInfo& file : PresetFiles()) {
        ParameterMap map = NewParameterMap();
        ASSERT_TRUE(ReadPresetFile(file.filePath(), map));
        settings.push_back({file.fileName().toStdString(), map});
    }
    // Only booleans and rows with choices go to the extremes, while the other parameters keep
    // their defaults. This holds down the number of renders, which is multiplied by five pictures
    // and two depths.
    ParameterTable switches;
    for (const EffectParameterDeclaration& row : *table)
        if (row.defaultValue.userType() == QMetaType::Bool || !row.choices.empty())
            switches.push_back(row);
    for (NamedSetting& s : effecttest::ExtremeSettings(switches, defaults))
        settings.push_back(std::move(s));

    struct Picture {
        const char* name;
        bool alpha;
        bool opaque;
        bool layerTransparency;
    } const pictures[] = {
        {"opaque, no alpha", false, true, false},
        {"opaque alpha", true, true, false},
        {"opaque alpha, the layer's transparency as the shape", true, true, true},
        {"transparent pixels", true, false, false},
        {"transparent pixels, the layer's transparency as the shape", true, false, true},
    };
    for (const Picture& picture : pictures) {
        const PixelFormat format(ColorModelRGB, 3, picture.alpha);
        const auto source = MakeTestImage(40, 30, bytes, format, 5);
        // The test image brings its own alpha, so an opaque picture with alpha needs channel 3
        // overwritten with full scale. The loop bounds must match the 40 x 30 size given to
        // MakeTestImage.
        if (picture.alpha && picture.opaque) {
            for (int32_t y = 0; y < 30; ++y)
                for (int32_t x = 0; x < 40; ++x) {
                    if (bytes == 1)
                        *source->SampleAddress(x, y, 3) = static_cast<uint8_t>(maximum);
                    else
                        *reinterpret_cast<uint16_t*>(source->SampleAddress(x, y, 3)) = static_cast<uint16_t>(maximum);
                }
        }
        RenderTestOptions options;
        options.threads = 2;
        options.layerTransparencyIsMask = picture.layerTransparency;
        for (const NamedSetting& s : settings) {
            SCOPED_TRACE(std::string(picture.name) + ", " + s.name);
            // Told yes, the driver skips the stages, so this render shows what a user gets when
            // the shortcut is taken, while the wrapper notes what the effect really answered.
            const boost::shared_ptr<RecordingAnswers> asked(new RecordingAnswers(effect, true));
            const RenderTestResult skipped = RenderForTest(asked, source, format, s.map, options);
            ASSERT_EQ(skipped.result.Code(), 0);
            // Without this check an effect the driver never asked would look like one that said
            // no, and the loop would pass without testing anything.
            ASSERT_TRUE(asked->answered);
            if (s.name == "defaults" && !picture.alpha) {
                EXPECT_EQ(asked->answer, leaveTheDefaultPhotoAsItIs.count(FourCCToString(entry->code)) == 1);
            }
            // A no claims nothing, so there is nothing to verify. Only a yes pays for the second,
            // full render.
            if (!asked->answer)
                continue;
            const RenderTestResult full = RenderForTest(boost::shared_ptr<Filter>(new RecordingAnswers(effect, false)),
                                                        source, format, s.map, options);
            ASSERT_EQ(full.result.Code(), 0);
            // The full render must equal the source, which proves the answer true. The skipped
            // render must then equal the full one, which proves that the shortcut itself hands the
            // picture over intact.
            const ImageComparison unchanged = CompareImages(*full.output, *source);
            EXPECT_TRUE(unchanged.Identical()) << unchanged.Describe();
            const ImageComparison same = CompareImages(*skipped.output, *full.output);
            EXPECT_TRUE(same.Identical()) << same.Describe();
        }
    }
}

// Both suite names are aliases of one fixture. GoogleTest keeps suites apart by name, so the
// aliases allow one list without depths and one with both.
INSTANTIATE_TEST_SUITE_P(Catalogue, EffectTest, ::testing::ValuesIn(Cases(false)), CaseName);
INSTANTIATE_TEST_SUITE_P(Catalogue, EffectAtDepthTest, ::testing::ValuesIn(Cases(true)), CaseName);

/// A layer whose transparency is the shape: a disc and, beside it, a bar as
/// thin as a letter's stroke, on a 160 x 100 picture.
boost::shared_ptr<KWImageBuffer> DiscAndBarLayer(int32_t bytes, const Rect& bar)
{
    const PixelFormat format(ColorModelRGB, 3, true);
    const boost::shared_ptr<KWImageBuffer> layer = MakeTestImage(160, 100, bytes, format, 4);
    const int64_t maximum = bytes == 1 ? 255 : 32768;
    for (int32_t y = 0; y < 100; ++y)
        for (int32_t x = 0; x < 160; ++x) {
            // Distances are taken from pixel centers, hence the 0.5. The disc is centered on (50,
            // 50).
            const double dx = x + 0.5 - 50.0, dy = y + 0.5 - 50.0;
            // The clamp gives an edge one pixel wide: at a distance of 35 the coverage is 1, at
            // 35.5 it is 0.5 and from 36 on it is 0. The disc ends near x = 86, so it stays clear
            // of a bar that starts at x = 100.
            const double disc = ClampDouble(36.0 - std::sqrt(dx * dx + dy * dy), 0.0, 1.0);
            const double a = bar.ContainsPoint(x, y) ? 1.0 : disc;
            const auto v = static_cast<int64_t>(std::lround(a * maximum));
            if (bytes == 1)
                *layer->SampleAddress(x, y, 3) = static_cast<uint8_t>(v);
            else
                *reinterpret_cast<uint16_t*>(layer->SampleAddress(x, y, 3)) = static_cast<uint16_t>(v);
        }
    return layer;
}

TEST(BevelledEffectsTest, EveryFactoryPresetKeepsAThinBarOfTheShape)
{
    // Rounding a shape's corners must not erase its thin parts: a preset
    // whose rounding dwarfs a letter's stroke wipes out text on a layer.
    DeclareEverything();
    // Right and bottom are exclusive, so the bar is 50 x 5 = 250 pixels.
    const Rect bar(100, 47, 150, 52);
    int bevelled = 0;
    for (const EffectCatalogEntry& entry : Catalogue()) {
        // An effect takes part when its table declares this code, so new ones join without being
        // listed. Those without a table are passed over.
        if (!entry.declarations || !FindDeclaration(entry.declarations(), FourCC("BErc")))
            continue;
        ++bevelled;
        const boost::shared_ptr<Filter> effect = entry.make();
        effect->DeclareParameters();
        const QDir folder(kPresetRoot + QStringLiteral("/Didora/") + effect->InternalName());
        for (const QFileInfo& file : folder.entryInfoList(QStringList{QStringLiteral("*.f1s")}, QDir::Files)) {
            for (int32_t bytes = 1; bytes <= 2; ++bytes) {
                SCOPED_TRACE(file.fileName().toStdString() + (bytes == 1 ? ", 8-bit" : ", 16-bit"));
                ParameterMap map = NewParameterMap();
                ASSERT_TRUE(ReadPresetFile(file.filePath(), map));
                const boost::shared_ptr<KWImageBuffer> layer = DiscAndBarLayer(bytes, bar);
                RenderTestOptions options;
                options.threads = 2;
                // Makes the layer's alpha the shape, in place of a selection mask.
                options.layerTransparencyIsMask = true;
                const RenderTestResult r =
                    RenderForTest(effect, layer, PixelFormat(ColorModelRGB, 3, true), map, options);
                ASSERT_EQ(r.result.Code(), 0);
                // A pixel counts as kept when its alpha is at least about half of full scale: 128
                // of 255, or 16384 of 32768.
                const int64_t half = bytes == 1 ? 128 : 16384;
                int64_t kept = 0;
                for (int32_t y = bar.top; y < bar.bottom; ++y)
                    for (int32_t x = bar.left; x < bar.right; ++x)
                        kept += effecttest::BufferSample(*r.output, x, y, 3) >= half;
                const int64_t area = static_cast<int64_t>(bar.Width()) * bar.Height();
                // Multiplying both sides keeps the 90 % test in whole numbers. For the 250 pixels
                // of the bar, kept * 10 must reach 2250, so at least 225 pixels have to survive.
                EXPECT_GE(kept * 10, area * 9) << kept << " of the bar's " << area << " pixels kept";
            }
        }
    }
    // Guards against a loop that matched nothing: if the code were renamed, the test would
    // otherwise pass without rendering.
    EXPECT_GE(bevelled, 3);
}

TEST(ReferenceImageFilesTest, EveryReferenceNamesAnEffectAndAFactoryPreset)
{
    DeclareEverything();
    std::set<QString> effects;
    for (const EffectCatalogEntry& entry : Catalogue())
        effects.insert(entry.make()->InternalName());
    for (const QString& path : ReferenceImageFiles(kSourceRoot)) {
        SCOPED_TRACE(path.toStdString());
        ReferenceImageInfo info;
        QString error;
        ASSERT_TRUE(ReadReferenceImage(path, info, &error)) << error.toStdString();
        EXPECT_TRUE(effects.count(info.effect)) << info.effect.toStdString();
        EXPECT_TRUE(QFileInfo::exists(kPresetRoot + QStringLiteral("/Didora/") + info.effect + QLatin1Char('/') +
                                      info.preset + QStringLiteral(".f1s")));
        // The file name must be the one built from the information stored in the image, so a
        // reference that was renamed or copied by hand is caught.
        EXPECT_EQ(QFileInfo(path).fileName(), ReferenceFileName(info));
    }
}

} // namespace
} // namespace didora
