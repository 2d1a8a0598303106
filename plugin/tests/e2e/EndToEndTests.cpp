// A whole filter run through the built module, the test host program and the
// real render server, against the standalone program's render of the same
// image and preset.
//
// The test host mostly plays the settings back without a dialog (the
// server's OK is implied); the dialog's runs show it under a virtual X
// display and answer it with a key, as a user would.

#include "effects/catalog/DidoraEffects.h"
#include "effects/framework/DidoraFilter.h"
#include "effects/framework/PresetFile.h"
#include "image/core/FourCC.h"
#include "ipc/ParameterBlob.h"
#include "plugin/host/HostDocument.h"
#include "plugin/host/ProgramRun.h"

#include <gtest/gtest.h>

#include <QString>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace didora;
using namespace didora::testhost;

namespace {

std::string ConfigurationFolder()
{
    const char* dirs = std::getenv("XDG_CONFIG_DIRS");
    return dirs ? std::string(dirs).substr(0, std::string(dirs).find(':')) : std::string();
}

// The server's path in the system-scope configuration, as the installer writes it.
void ConfigureServer()
{
    const std::string folder = ConfigurationFolder() + "/Dodedida";
    mkdir(folder.c_str(), 0755);
    std::ofstream(folder + "/Didora 7.conf") << "[General]\nServerPath=" << DIDORA_EXECUTABLE << "\n";
    chmod((folder + "/Didora 7.conf").c_str(), 0644);
}

// The render server's window, shown under a virtual display, finds the
// product-improvement question answered in the user's settings and asks
// nothing that would wait for a user.
void AnswerProductImprovementQuestion()
{
    const char* home = std::getenv("XDG_CONFIG_HOME");
    if (!home || !*home)
        return;
    const std::string folder = std::string(home) + "/Dodedida";
    mkdir(home, 0700);
    mkdir(folder.c_str(), 0700);
    std::ofstream(folder + "/Didora 7.conf") << "[FilterDialog]\nAnalyticsEnabled=false\n";
}

std::string TempPath(const std::string& name)
{
    return "/tmp/didora-e2e-" + std::to_string(getpid()) + "-" + name;
}

// The first differing sample, or an empty text.
std::string Difference(const HostDocument& a, const HostDocument& b, int32_t planes, const Rect& area)
{
    if (a.width != b.width || a.height != b.height || a.depth != b.depth)
        return "sizes differ";
    const int32_t bps = a.BytesPerSample();
    for (int32_t y = area.top; y < area.bottom; ++y)
        for (int32_t x = area.left; x < area.right; ++x)
            for (int32_t p = 0; p < planes; ++p)
                if (std::memcmp(a.SampleAddress(x, y, p), b.SampleAddress(x, y, p), size_t(bps)) != 0)
                    return "first difference at " + std::to_string(x) + "," + std::to_string(y) + " plane " +
                           std::to_string(p);
    return {};
}

struct Preset {
    const char* effect;   // the effect's folder
    const char* file;     // the preset file in it
    const char* category; // for the standalone command line
    const char* name;
};

class EndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (geteuid() != 0)
            GTEST_SKIP() << "the server's configuration must belong to root";
        ConfigureServer();
        AnswerProductImprovementQuestion();
    }

    /// The preset's parameters as the blob the host keeps for the plug-in.
    std::string ParametersFile(const Preset& preset)
    {
        // The registry types the preset's values as the program does: the
        // effects declare their parameters when the composite filter is made.
        static const auto filter = (InstallDidoraEffects(), MakeDidoraFilter(0));
        (void)filter;
        ParameterMap map;
        const QString path =
            QString::fromUtf8(DIDORA_PRESET_SOURCE_DIR) + "/Didora/" + preset.effect + "/" + preset.file;
        EXPECT_TRUE(ReadPresetFile(path, map)) << path.toStdString();
        const std::vector<uint8_t> blob = EncodeParameterBlob(map);
        const std::string file = TempPath(std::string(preset.effect) + ".blob");
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(blob.data()), long(blob.size()));
        return file;
    }

    /// The standalone program's render of `input` (a copy is rendered over).
    HostDocument Standalone(const HostDocument& input, const Preset& preset, const std::string& tag)
    {
        const std::string file = TempPath(tag + "-standalone.tif");
        WriteTiffDocument(input, file);
        const ProgramRun run = RunProgram(
            {DIDORA_EXECUTABLE, "-no-ui", std::string("-s:factory|") + preset.category + "|" + preset.name, file});
        EXPECT_EQ(run.status, 0) << run.out;
        HostDocument out = ReadTiffDocument(file);
        std::remove(file.c_str());
        return out;
    }

    /// The test host's run of the module on `input` with the preset.
    HostDocument ThroughThePlugin(const HostDocument& input, const Preset& preset, const std::string& tag,
                                  const std::vector<std::string>& extra = {})
    {
        return ThroughThePlugin(input, ParametersFile(preset), tag, extra);
    }
    /// The same with the parameters handle's bytes from `parameters`.
    HostDocument ThroughThePlugin(const HostDocument& input, const std::string& parameters, const std::string& tag,
                                  const std::vector<std::string>& extra)
    {
        const std::string in = TempPath(tag + "-in.tif");
        const std::string out = TempPath(tag + "-out.tif");
        WriteTiffDocument(input, in);
        std::vector<std::string> args = {
            DIDORA_TEST_HOST, "--module", DIDORA_FILTER_MODULE, "--tiff", in, "--parameters",
            parameters,       "--play",   "dontdisplay",        "--out",  out};
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back("run");
        const ProgramRun run = RunProgram(args);
        EXPECT_EQ(run.status, 0) << run.out;
        EXPECT_NE(run.out.find("result continue 0"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("result finish 0"), std::string::npos) << run.out;
        HostDocument result = ReadTiffDocument(out);
        std::remove(in.c_str());
        std::remove(out.c_str());
        return result;
    }
};

const Preset kBevel{"Bevel", "Buttons__Soft Pillow.f1s", "Buttons", "Soft Pillow"};
// A fill that keeps an opaque layer's transparency as it is (Bevel draws its
// shape into the transparency, which the standalone program has no place
// for); a soft edge it makes more transparent (see the cut-out test).
const Preset kBrushedMetal{"BrushedMetal", "Brushed__Satin Steel.f1s", "Brushed", "Satin Steel"};
const Preset kBrassDial{"BrushedMetal", "Brushed__Brass Dial.f1s", "Brushed", "Brass Dial"};
const Preset kBrickWall{"BrickWall", "Factory Default.f1s", "", "Factory Default"};
const Preset kMarble{"Marble", "Factory Default.f1s", "", "Factory Default"};
const Preset kWood{"Wood", "Factory Default.f1s", "", "Factory Default"};

int32_t AlphaAt(const HostDocument& d, int32_t x, int32_t y)
{
    const uint8_t* a = d.SampleAddress(x, y, d.ColorPlanes());
    if (d.depth == 8)
        return *a;
    uint16_t v;
    std::memcpy(&v, a, 2);
    return v;
}

void SetAlpha(HostDocument& d, int32_t x, int32_t y, int32_t value)
{
    uint8_t* a = d.SampleAddress(x, y, d.ColorPlanes());
    if (d.depth == 8) {
        *a = uint8_t(value);
    } else {
        const uint16_t v = uint16_t(value);
        std::memcpy(a, &v, 2);
    }
}

HostDocument Opaque(HostDocument layer)
{
    for (int32_t y = 0; y < layer.height; ++y)
        for (int32_t x = 0; x < layer.width; ++x)
            SetAlpha(layer, x, y, layer.depth == 8 ? 255 : 32768);
    return layer;
}

// A cut-out: an opaque disc whose edge fades out over twelve pixels.
HostDocument SoftEdged(HostDocument layer)
{
    const double cx = layer.width / 2.0, cy = layer.height / 2.0;
    const double radius = std::min(layer.width, layer.height) * 0.4;
    const double full = layer.depth == 8 ? 255.0 : 32768.0;
    for (int32_t y = 0; y < layer.height; ++y)
        for (int32_t x = 0; x < layer.width; ++x) {
            const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
            SetAlpha(layer, x, y, int32_t(std::lround(std::clamp((radius - d) / 12.0, 0.0, 1.0) * full)));
        }
    return layer;
}

} // namespace

TEST_F(EndToEnd, TheWholeImageEqualsTheStandaloneRender)
{
    for (const Preset& preset : {kBevel, kBrushedMetal}) {
        for (int32_t depth : {8, 16}) {
            const std::string tag = std::string(preset.effect) + std::to_string(depth);
            const HostDocument input = MakeSyntheticDocument(160, 120, DocumentColor::RGB, depth, false);
            const HostDocument standalone = Standalone(input, preset, tag);
            const HostDocument plugin = ThroughThePlugin(input, preset, tag);
            EXPECT_EQ(Difference(plugin, standalone, 3, Rect(0, 0, 160, 120)), "") << tag;
            EXPECT_NE(Difference(plugin, input, 3, Rect(0, 0, 160, 120)), "") << tag << ": nothing was rendered";
        }
    }
}

TEST_F(EndToEnd, ASelectionOfTheWholeImageEqualsTheStandaloneRender)
{
    // The selection travels as the shape mask (read by the server through the
    // mask requests); covering everything, it must change nothing.
    for (int32_t depth : {8, 16}) {
        const std::string tag = "selection" + std::to_string(depth);
        const HostDocument input = MakeSyntheticDocument(160, 120, DocumentColor::RGB, depth, false);
        const HostDocument standalone = Standalone(input, kBevel, tag);
        const HostDocument plugin = ThroughThePlugin(input, kBevel, tag, {"--select-rect", "0,0,160,120"});
        EXPECT_EQ(Difference(plugin, standalone, 3, Rect(0, 0, 160, 120)), "") << tag;
    }
}

TEST_F(EndToEnd, APartialSelectionIsRenderedInsideAndKeepsTheRest)
{
    // Effects size themselves by the selection, so no standalone render
    // compares here; outside the selection nothing may change.
    const Rect selection(24, 16, 136, 96);
    for (int32_t depth : {8, 16}) {
        const std::string tag = "partial" + std::to_string(depth);
        const HostDocument input = MakeSyntheticDocument(160, 120, DocumentColor::RGB, depth, false);
        const HostDocument plugin = ThroughThePlugin(input, kBevel, tag, {"--select-rect", "24,16,136,96"});
        EXPECT_NE(Difference(plugin, input, 3, selection), "") << tag << ": nothing was rendered";
        for (int32_t y = 0; y < input.height; ++y) {
            for (int32_t x = 0; x < input.width; ++x) {
                if (selection.ContainsPoint(x, y))
                    continue;
                ASSERT_EQ(std::memcmp(plugin.SampleAddress(x, y, 0), input.SampleAddress(x, y, 0),
                                      size_t(3 * input.BytesPerSample())),
                          0)
                    << tag << " " << x << "," << y;
            }
        }
    }
}

TEST_F(EndToEnd, AnOpaqueLayerWithTransparencyEqualsTheStandaloneRenderAndKeepsItsAlpha)
{
    for (int32_t depth : {8, 16}) {
        const std::string tag = "alpha" + std::to_string(depth);
        const HostDocument layer = Opaque(MakeSyntheticDocument(160, 120, DocumentColor::RGB, depth, true));
        const HostDocument flat = MakeSyntheticDocument(160, 120, DocumentColor::RGB, depth, false);
        const HostDocument standalone = Standalone(flat, kBrushedMetal, tag);
        const HostDocument plugin = ThroughThePlugin(layer, kBrushedMetal, tag);
        ASSERT_TRUE(plugin.hasTransparency);
        EXPECT_EQ(Difference(plugin, standalone, 3, Rect(0, 0, 160, 120)), "") << tag;
        for (int32_t y = 0; y < plugin.height; ++y)
            for (int32_t x = 0; x < plugin.width; ++x)
                ASSERT_EQ(std::memcmp(plugin.SampleAddress(x, y, 3), layer.SampleAddress(x, y, 3),
                                      size_t(layer.BytesPerSample())),
                          0)
                    << tag << " " << x << "," << y;
    }
}

TEST_F(EndToEnd, ASoftEdgedCutOutKeepsItsTransparencyWhereTheEffectKeepsIt)
{
    // The layer's transparency is the effect's shape. Brick Wall, Marble and
    // Wood write an opaque result whose alpha is then multiplied by the
    // layer's: the layer's alpha comes back as it was. Brushed Metal's result
    // already carries the layer's alpha when it is multiplied by it, so the
    // soft edge comes back as the layer's alpha times itself (8 bits: / 255,
    // 16 bits: >> 15); transparent and opaque pixels keep theirs.
    struct Case {
        const Preset* preset;
        bool squared;
    };
    const Case cases[] = {{&kBrickWall, false}, {&kMarble, false}, {&kWood, false}, {&kBrushedMetal, true}};
    for (int32_t depth : {8, 16}) {
        const HostDocument layer = SoftEdged(MakeSyntheticDocument(160, 120, DocumentColor::RGB, depth, true));
        for (const Case& c : cases) {
            const std::string tag = std::string("cutout-") + c.preset->effect + std::to_string(depth);
            const HostDocument plugin = ThroughThePlugin(layer, *c.preset, tag);
            ASSERT_TRUE(plugin.hasTransparency) << tag;
            EXPECT_NE(Difference(plugin, layer, 3, Rect(50, 40, 110, 80)), "") << tag << ": nothing was rendered";
            int32_t soft = 0;
            for (int32_t y = 0; y < layer.height; ++y) {
                for (int32_t x = 0; x < layer.width; ++x) {
                    const int32_t a = AlphaAt(layer, x, y);
                    const int32_t full = depth == 8 ? 255 : 32768;
                    soft += a > 0 && a < full;
                    const int32_t expected = !c.squared ? a : depth == 8 ? a * a / 255 : (a * a) >> 15;
                    ASSERT_EQ(AlphaAt(plugin, x, y), expected) << tag << " at " << x << "," << y << " from " << a;
                }
            }
            EXPECT_GT(soft, 2000) << "the edge is soft";
        }
    }
}

TEST_F(EndToEnd, APresetReferenceRendersThePresetAndWhatIsRecordedReplaysIt)
{
    // What a host keeps for an action that applied a preset: its name alone.
    ParameterMap reference;
    reference.insert(FourCC("FiMO"), FourCC("lmbV"));
    reference.insert(FourCC("SEca"), QStringLiteral("Buttons"));
    reference.insert(FourCC("SEna"), QStringLiteral("Soft Pillow"));
    reference.insert(FourCC("SEus"), false);
    const std::vector<uint8_t> blob = EncodeParameterBlob(reference);
    const std::string referenceFile = TempPath("reference.blob");
    std::ofstream(referenceFile, std::ios::binary).write(reinterpret_cast<const char*>(blob.data()), long(blob.size()));
    const std::string recorded = TempPath("recorded.blob");

    const HostDocument input = MakeSyntheticDocument(160, 120, DocumentColor::RGB, 8, false);
    const HostDocument standalone = Standalone(input, kBevel, "reference");
    const HostDocument plugin = ThroughThePlugin(input, referenceFile, "reference", {"--save-parameters", recorded});
    EXPECT_EQ(Difference(plugin, standalone, 3, Rect(0, 0, 160, 120)), "");
    const HostDocument replayed = ThroughThePlugin(input, recorded, "replayed", {});
    EXPECT_EQ(Difference(replayed, standalone, 3, Rect(0, 0, 160, 120)), "");
    std::remove(referenceFile.c_str());
    std::remove(recorded.c_str());
}

TEST_F(EndToEnd, TheDialogOpensOnTheStartsSettingOrTheLastUsedOneAndItsKeysEndIt)
{
    // One run after another: each OK leaves its setting as the last used one.
    const HostDocument input = MakeSyntheticDocument(160, 120, DocumentColor::RGB, 8, false);
    const HostDocument brass = Standalone(input, kBrassDial, "brass");
    const HostDocument satin = Standalone(input, kBrushedMetal, "satin");
    ASSERT_NE(Difference(brass, satin, 3, Rect(0, 0, 160, 120)), "");
    const std::string source = DIDORA_SOURCE_DIR;
    const std::string shots = DIDORA_SCREENSHOT_DIR;
    std::filesystem::create_directories(shots);
    struct Case {
        const char* what;
        const Preset* values;  // the setting the host keeps for the filter; none when null
        const char* selection; // --select-rect, or null
        const char* key;
        bool accepted;
        const HostDocument* expected; // the layer after the run
        const char* shot;             // a picture of the screen before the key, or null
    };
    const Case cases[] = {
        {"a start with values opens on them", &kBrassDial, nullptr, "Return", true, &brass, nullptr},
        {"a start without values opens on the last used setting", nullptr, nullptr, "Return", true, &brass, nullptr},
        {"values win over the last used setting", &kBrushedMetal, nullptr, "Return", true, &satin, nullptr},
        {"Escape cancels", &kBrushedMetal, nullptr, "Escape", false, &input, nullptr},
        {"an empty selection shows the layer as it is", &kBrushedMetal, "0,0,0,0", "Return", true, &input,
         "empty-selection.png"},
    };
    for (const Case& c : cases) {
        const std::string in = TempPath("dialog-in.tif");
        const std::string out = TempPath("dialog-out.tif");
        WriteTiffDocument(input, in);
        std::remove(out.c_str());
        std::vector<std::string> args = {"/bin/bash", source + "/scripts/xvfb-ui.sh", "bash",
                                         source + "/scripts/window-key.sh", c.key};
        // A dialog that the key cannot end ends with the host instead.
        args.insert(args.end(), {"timeout", "120", DIDORA_TEST_HOST, "--module", DIDORA_FILTER_MODULE});
        args.insert(args.end(), {"--tiff", in, "--play", "display", "--out", out});
        if (c.values)
            args.insert(args.end(), {"--parameters", ParametersFile(*c.values)});
        if (c.selection)
            args.insert(args.end(), {"--select-rect", c.selection});
        args.push_back("run");
        std::vector<std::string> environment;
        const std::string shot = c.shot ? shots + "/" + c.shot : std::string();
        if (c.shot) {
            std::remove(shot.c_str());
            environment = {std::string("WINDOW_SHOT_TOOL=") + DIDORA_SCREEN_SHOT, "WINDOW_SHOT=" + shot};
        }
        const ProgramRun run = RunProgram(args, environment);
        if (run.status == 77)
            GTEST_SKIP() << "no virtual X display or xdotool";
        ASSERT_EQ(run.status, 0) << c.what << "\n" << run.out;
        const HostDocument result = ReadTiffDocument(out);
        if (c.accepted) {
            EXPECT_NE(run.out.find("result finish 0"), std::string::npos) << c.what << "\n" << run.out;
        } else {
            // Cancelled (the start answers 1): the editor's image stays as it was.
            EXPECT_NE(run.out.find("result start 1"), std::string::npos) << c.what << "\n" << run.out;
            EXPECT_EQ(run.out.find("result finish"), std::string::npos) << c.what << "\n" << run.out;
        }
        EXPECT_EQ(Difference(result, *c.expected, 3, Rect(0, 0, 160, 120)), "") << c.what;
        if (c.shot) {
            EXPECT_TRUE(std::filesystem::is_regular_file(shot)) << shot;
        }
        std::remove(in.c_str());
        std::remove(out.c_str());
    }
}
