// A whole filter run through the built module, the test host program and the
// real render server, against the standalone program's render of the same
// image and preset.
//
// The test host mostly plays the settings back without a dialog (the
// server's OK is implied); one run shows the dialog under a virtual X display
// and answers it with a key, as a user would.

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

#include <cstdio>
#include <cstdlib>
#include <cstring>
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
// A fill that keeps a layer's transparency as it is (Bevel draws its shape
// into the transparency, which the standalone program has no place for).
const Preset kBrushedMetal{"BrushedMetal", "Brushed__Satin Steel.f1s", "Brushed", "Satin Steel"};

HostDocument Opaque(HostDocument layer)
{
    for (int32_t y = 0; y < layer.height; ++y)
        for (int32_t x = 0; x < layer.width; ++x) {
            uint8_t* a = layer.SampleAddress(x, y, layer.ColorPlanes());
            if (layer.depth == 8) {
                *a = 255;
            } else {
                const uint16_t full = 32768;
                std::memcpy(a, &full, 2);
            }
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

TEST_F(EndToEnd, TheDialogsOkRendersTheStoredSettingAndEscapeCancels)
{
    const HostDocument input = MakeSyntheticDocument(160, 120, DocumentColor::RGB, 8, false);
    const HostDocument stored = ThroughThePlugin(input, kBrushedMetal, "stored");
    const std::string parameters = ParametersFile(kBrushedMetal);
    const std::string source = DIDORA_SOURCE_DIR;
    struct Case {
        const char* key;
        bool accepted;
    };
    for (const Case& c : {Case{"Return", true}, Case{"Escape", false}}) {
        const std::string in = TempPath(std::string(c.key) + "-in.tif");
        const std::string out = TempPath(std::string(c.key) + "-out.tif");
        WriteTiffDocument(input, in);
        const ProgramRun run =
            RunProgram({"/bin/bash", source + "/scripts/xvfb-ui.sh", "bash", source + "/scripts/window-key.sh", c.key,
                        DIDORA_TEST_HOST, "--module", DIDORA_FILTER_MODULE, "--tiff", in, "--parameters", parameters,
                        "--play", "display", "--out", out, "run"});
        if (run.status == 77)
            GTEST_SKIP() << "no virtual X display or xdotool";
        EXPECT_EQ(run.status, 0) << c.key << "\n" << run.out;
        const HostDocument result = ReadTiffDocument(out);
        if (c.accepted) {
            EXPECT_NE(run.out.find("result finish 0"), std::string::npos) << run.out;
            EXPECT_EQ(Difference(result, stored, 3, Rect(0, 0, 160, 120)), "");
        } else {
            // Cancelled (the start answers 1): the editor's image stays as it was.
            EXPECT_NE(run.out.find("result start 1"), std::string::npos) << run.out;
            EXPECT_EQ(run.out.find("result finish"), std::string::npos) << run.out;
            EXPECT_EQ(Difference(result, input, 3, Rect(0, 0, 160, 120)), "");
        }
        std::remove(in.c_str());
        std::remove(out.c_str());
    }
}
