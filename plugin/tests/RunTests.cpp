// Whole filter runs against the stand-in server: the messages of Start,
// Continue and Finish, the parameter exchanges through the host's stored
// settings, the waits and their ends, new-layer output and reconnection,
// refused requests, and that no server is left behind.

#include "plugin/tests/PluginTestSupport.h"

#include "image/core/FourCC.h"
#include "ipc/ChannelName.h"
#include "ipc/tests/support/PeerProcess.h"
#include "plugin/FilterGlobals.h"
#include "plugin/MessageTrace.h"
#include "plugin/PluginParameters.h"
#include "plugin/ServerLaunch.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <fstream>
#include <thread>

using namespace didora;
using namespace didora::plugin;
using namespace didora::plugin::testing;
using namespace didora::testhost;
using namespace std::chrono;

namespace {

constexpr const char* kNewLayerId = "13EA872F-9089-Didora 7-4cda-B2A0-C3E62A4EF52B";
constexpr const char* kLayrixId = "Running from Didora 7 Layrix";

struct Traced {
    bool sent;
    int32_t selector;
    bool operator==(const Traced& o) const { return sent == o.sent && selector == o.selector; }
    bool operator!=(const Traced& o) const { return !(*this == o); }
};

std::ostream& operator<<(std::ostream& o, const Traced& t)
{
    return o << (t.sent ? "sent " : "recv ") << t.selector;
}

Traced S(int32_t s)
{
    return {true, s};
}
Traced R(int32_t s)
{
    return {false, s};
}

PluginParameterMap StoredSetting()
{
    PluginParameterMap map;
    map[FourCC("FiMO")] = PluginInteger{FourCC("lmbV"), false};
    map[FourCC("SEna")] = std::string("Soft Pillow");
    map[FourCC("SEca")] = std::string("Buttons");
    map[FourCC("SEmo")] = false;
    map[FourCC("BVwd")] = 12.5;
    return map;
}

class RunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        trace = "/tmp/didora-run-" + std::to_string(getpid()) + "-" + MakeChannelName() + ".trace";
        traceEnv = std::make_unique<ScopedEnvironment>("DIDORA_FAKE_SERVER_TRACE", trace);
        SetMessageTraceForTesting([this](bool sent, int32_t selector) { messages.push_back({sent, selector}); });
    }
    void TearDown() override
    {
        host.reset();
        SetMessageTraceForTesting(nullptr);
        EndStartedServers();
        std::remove(trace.c_str());
    }
    void Script(const std::string& script)
    {
        scriptEnv = std::make_unique<ScopedEnvironment>("DIDORA_FAKE_SERVER_SCRIPT", script);
    }
    HostScope& Host(HostDocument doc, HostOptions options = {})
    {
        host.reset();
        host = std::make_unique<HostScope>(std::move(doc), std::move(options));
        return *host;
    }
    std::vector<std::string> ServerTrace(const std::string& prefix) const { return FileLinesWith(trace, prefix); }
    /// The lines once the server has written at least one (at most 5 s).
    std::vector<std::string> AwaitServerTrace(const std::string& prefix) const
    {
        for (int i = 0; i < 500 && ServerTrace(prefix).empty(); ++i)
            std::this_thread::sleep_for(milliseconds(10));
        return ServerTrace(prefix);
    }
    std::vector<Traced> Sent() const
    {
        std::vector<Traced> s;
        for (const Traced& t : messages)
            if (t.sent)
                s.push_back(t);
        return s;
    }

    std::string trace;
    std::unique_ptr<ScopedEnvironment> traceEnv, scriptEnv;
    ServerConfiguration config{DIDORA_FAKE_SERVER};
    std::vector<Traced> messages;
    std::unique_ptr<HostScope> host;
};

HostDocument Rgb8(int32_t w = 24, int32_t h = 16)
{
    return MakeSyntheticDocument(w, h, DocumentColor::RGB, 8, false);
}

HostOptions WithStoredSetting(HostOptions options = {})
{
    options.parameters = WriteParameterBlob(StoredSetting());
    return options;
}

} // namespace

TEST_F(RunTest, AnInteractiveStartSendsWhatThePartLists)
{
    Script("7=post:5");
    HostScope& h = Host(Rgb8(), WithStoredSetting());
    ASSERT_EQ(h.Call(filterSelectorPrepare), 0);
    ASSERT_EQ(h.Call(filterSelectorStart), 0);
    // Ping, host, image, setting, dialog (its first display activates the
    // server's window), the server's OK, hide, then the chosen setting.
    EXPECT_EQ(messages, (std::vector<Traced>{S(0), S(2), S(3), S(10), S(7), S(9), R(5), S(8), S(14), S(12)}));
    EXPECT_EQ(runResult, 0);
    ASSERT_NE(filterGlobals, nullptr);
    EXPECT_TRUE(filterGlobals->dialogAccepted);
    EXPECT_FALSE(filterGlobals->outputToNewLayer);
    EXPECT_EQ(h.host().SetProperties().at(uint32_t(FourCC("wtch"))), 1);
    // The host now calls Continue for one pixel.
    EXPECT_EQ(h.host().BigDocument().inRect32.right, 1);
    messages.clear();
    EXPECT_EQ(h.Call(filterSelectorFinish), 0);
    EXPECT_EQ(messages, (std::vector<Traced>{S(14), S(12), S(25)}));
    EXPECT_EQ(filterGlobals, nullptr);
    EXPECT_TRUE(UnreapedServers().empty());
}

TEST_F(RunTest, ACancelledDialogEndsWithTwoExitsAndNothingWrittenBack)
{
    Script("7=post:6");
    HostScope& h = Host(Rgb8(), WithStoredSetting());
    const std::vector<uint8_t> stored = *h.host().Options().parameters;
    EXPECT_EQ(h.Call(filterSelectorStart), 1);
    EXPECT_EQ(messages, (std::vector<Traced>{S(0), S(2), S(3), S(10), S(7), S(9), R(6), S(25), S(25)}));
    EXPECT_EQ(filterGlobals, nullptr);
    EXPECT_EQ(h.host().ParametersBytes(), stored);
    EXPECT_FALSE(h.host().RecordedDescriptor().has_value());
}

TEST_F(RunTest, PlaybackWithoutDialogFetchesTheSettingAtOnce)
{
    HostOptions options = WithStoredSetting();
    options.playInfo = plugInDialogDontDisplay;
    HostScope& h = Host(Rgb8(), options);
    ASSERT_EQ(h.Call(filterSelectorStart), 0);
    EXPECT_EQ(messages, (std::vector<Traced>{S(0), S(2), S(3), S(10), S(14), S(12)}));
    EXPECT_EQ(h.Call(filterSelectorFinish), 0);
}

TEST_F(RunTest, AnEmptySettingIsNotSent)
{
    HostOptions options;
    options.playInfo = plugInDialogDontDisplay;
    HostScope& h = Host(Rgb8(), options);
    ASSERT_EQ(h.Call(filterSelectorStart), 0);
    // A server without a setting answers the size 0: no buffer, no msgGetParameters.
    EXPECT_EQ(messages, (std::vector<Traced>{S(0), S(2), S(3), S(14)}));
    EXPECT_EQ(h.Call(filterSelectorFinish), 0);
}

TEST_F(RunTest, TheSettingRoundTripsThroughTheHostsStoredSettings)
{
    Script("23=render");
    HostOptions options = WithStoredSetting();
    options.playInfo = plugInDialogDontDisplay;
    options.descriptor = HostDescriptor{};
    HostScope& h = Host(Rgb8(), options);
    const auto results = h.host().RunFilter(DispatchFilterSelector);
    ASSERT_EQ(results.back(), std::make_pair(int16_t(filterSelectorFinish), int16_t(0)));
    // What went to the server came back and is what the host keeps now.
    EXPECT_EQ(ServerTrace("set-parameters"),
              std::vector<std::string>{std::to_string(WriteParameterBlob(StoredSetting()).size())});
    const std::vector<uint8_t> kept = h.host().ParametersBytes();
    EXPECT_EQ(kept, WriteParameterBlob(StoredSetting()));
    const auto descriptor = h.host().RecordedDescriptor();
    ASSERT_TRUE(descriptor.has_value());
    ASSERT_EQ(descriptor->entries.size(), 5u);
    const DescriptorValue* name = FindEntry(*descriptor, uint32_t(FourCC("SEna")));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(std::get<std::u16string>(name->value), u"Soft Pillow");
    EXPECT_EQ(std::get<int32_t>(FindEntry(*descriptor, uint32_t(FourCC("FiMO")))->value), FourCC("lmbV"));
    EXPECT_EQ(std::get<double>(FindEntry(*descriptor, uint32_t(FourCC("BVwd")))->value), 12.5);
    EXPECT_EQ(std::get<bool>(FindEntry(*descriptor, uint32_t(FourCC("SEmo")))->value), false);
}

TEST_F(RunTest, DescriptorValuesReplaceTheHandlesAndUnsafePresetNamesAreDropped)
{
    HostOptions options = WithStoredSetting();
    options.playInfo = plugInDialogDontDisplay;
    HostDescriptor d;
    PutEntry(d, {uint32_t(FourCC("SEna")), hostTypeText, std::u16string(u"../../etc/passwd")});
    PutEntry(d, {uint32_t(FourCC("SEca")), hostTypeText, std::u16string(u"Buttons\\x")});
    PutEntry(d, {uint32_t(FourCC("KWsf")), hostTypeBoolean, true});
    PutEntry(d, {uint32_t(FourCC("NLfn")), hostTypeText, std::u16string(u"own key")});
    PutEntry(d, {uint32_t(FourCC("Ssps")), hostTypeFloat, 0.25});
    PutEntry(d, {uint32_t(FourCC("Sspe")), hostTypeFloat, 0.75});
    options.descriptor = d;
    HostScope& h = Host(Rgb8(), options);
    h.host().RunFilter(DispatchFilterSelector);
    // The server got only 'KWsf', 'Ssps' and 'Sspe': the handle's values were
    // dropped, the new-layer key removed and the unsafe names refused.
    PluginParameterMap expected;
    expected[FourCC("KWsf")] = true;
    expected[FourCC("Ssps")] = 0.25;
    expected[FourCC("Sspe")] = 0.75;
    EXPECT_EQ(h.host().ParametersBytes(), WriteParameterBlob(expected));
    // 'KWsf': no render was asked for.
    for (const Traced& t : messages)
        EXPECT_NE(t, S(23));
    EXPECT_EQ(progressStart, 0.25);
    EXPECT_EQ(progressEnd, 0.75);
}

TEST_F(RunTest, WithoutConfigurationStartFailsWithTheLaunchMessage)
{
    ServerConfiguration::Remove();
    HostScope& h = Host(Rgb8());
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(h.Call(filterSelectorStart), -1);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(" Unable to launch server at \nError : 2"), std::string::npos) << err;
    EXPECT_EQ(filterGlobals, nullptr);
    EXPECT_TRUE(messages.empty());
}

TEST_F(RunTest, AKilledServerEndsTheWaitWithAnErrorAndLeavesNoZombie)
{
    HostScope& h = Host(Rgb8());
    std::thread killer([] {
        for (int i = 0; i < 500 && UnreapedServers().empty(); ++i)
            std::this_thread::sleep_for(milliseconds(10));
        std::this_thread::sleep_for(milliseconds(200));
        if (!UnreapedServers().empty())
            kill(UnreapedServers().front(), SIGKILL);
    });
    const auto start = steady_clock::now();
    const int16_t result = h.Call(filterSelectorStart);
    killer.join();
    EXPECT_EQ(result, -1);
    // About 2 s of silence, the liveness test, and one more receive.
    EXPECT_LT(duration_cast<milliseconds>(steady_clock::now() - start).count(), 4000);
    EXPECT_EQ(filterGlobals, nullptr);
    EXPECT_TRUE(UnreapedServers().empty());
}

TEST_F(RunTest, AServerKilledMidRenderGivesTheHostAnError)
{
    Script("23=sleep:200,die");
    HostOptions options;
    options.playInfo = plugInDialogDontDisplay;
    HostScope& h = Host(Rgb8(), options);
    const HostDocument before = h.host().Document();
    const auto start = steady_clock::now();
    const auto results = h.host().RunFilter(DispatchFilterSelector);
    EXPECT_LT(duration_cast<milliseconds>(steady_clock::now() - start).count(), 6000);
    ASSERT_EQ(results.size(), 4u);
    EXPECT_EQ(results[2], std::make_pair(int16_t(filterSelectorContinue), int16_t(-1)));
    EXPECT_EQ(results[3], std::make_pair(int16_t(filterSelectorFinish), int16_t(-1)));
    EXPECT_EQ(h.host().Document().samples, before.samples);
    EXPECT_TRUE(UnreapedServers().empty());
}

TEST_F(RunTest, AFailedRunStillSaysGoodbyeToALiveServer)
{
    // An unknown request during the wait ends Start with an error; the link
    // itself is intact, so the server is told to exit instead of keeping its
    // dialog open until the host quits.
    Script("7=post:26");
    HostScope& h = Host(Rgb8());
    EXPECT_EQ(h.Call(filterSelectorStart), -1);
    EXPECT_EQ(Sent().back(), S(25));
    EXPECT_EQ(ServerTrace("recv").back(), "25");
    EXPECT_TRUE(UnreapedServers().empty());
}

TEST_F(RunTest, FinishWithoutAConnectionTouchesNoServer)
{
    HostOptions options;
    options.bufferProcs = false; // Start refuses at once
    HostScope& h = Host(Rgb8(), options);
    EXPECT_EQ(h.Call(filterSelectorStart), 1);
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(UnreapedServers().empty());
    EXPECT_TRUE(ServerTrace("argv").empty());
}

TEST_F(RunTest, ADocumentDeeperThanSixteenBitsIsRefusedBeforeAnythingStarts)
{
    // The module offers itself for 8- and 16-bit documents; a host that calls
    // it on a 32-bit one hears that the mode is wrong, and neither the host's
    // pixels nor a server are touched.
    const struct {
        DocumentColor color;
        bool alpha;
        HostOptions options;
    } cases[] = {{DocumentColor::RGB, false, {}},
                 {DocumentColor::RGB, true, {}},
                 {DocumentColor::Gray, false, WithStoredSetting()}};
    for (const auto& c : cases) {
        messages.clear();
        HostScope& h = Host(MakeSyntheticDocument(16, 12, c.color, 32, c.alpha), c.options);
        ASSERT_EQ(h.Call(filterSelectorPrepare), 0);
        EXPECT_EQ(h.Call(filterSelectorStart), hostBadModeErr) << int(c.color) << " " << c.alpha;
        EXPECT_TRUE(messages.empty());
        EXPECT_EQ(h.host().AdvanceCalls(), 0);
        EXPECT_EQ(filterGlobals, nullptr);
        EXPECT_TRUE(ServerTrace("argv").empty());
        EXPECT_TRUE(UnreapedServers().empty());
    }
}

TEST_F(RunTest, LockedTransparencyIsRefusedAfterTheServerStarted)
{
    HostDocument d = MakeSyntheticDocument(16, 16, DocumentColor::RGB, 8, true);
    d.protectedTransparency = true;
    HostScope& h = Host(std::move(d));
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(h.Call(filterSelectorStart), 1);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("This filter requires editable transparency."), std::string::npos);
    // The refused Start is finished at once; its dialog was never declined, so
    // Finish still asks for the setting before the goodbye.
    EXPECT_EQ(messages, (std::vector<Traced>{S(0), S(2), S(3), S(14), S(25)}));
}

// ---- Pixels and colours across the link ----

namespace {

// The synthetic document with its colour samples inverted as the stand-in
// server renders it (transparency kept).
HostDocument Inverted(HostDocument d)
{
    for (int32_t y = 0; y < d.height; ++y)
        for (int32_t x = 0; x < d.width; ++x)
            for (int32_t p = 0; p < d.ColorPlanes(); ++p) {
                uint8_t* s = d.SampleAddress(x, y, p);
                if (d.depth == 8) {
                    *s = uint8_t(255 - *s);
                } else {
                    uint16_t v;
                    std::memcpy(&v, s, 2);
                    v = uint16_t(32768 - v);
                    std::memcpy(s, &v, 2);
                }
            }
    return d;
}

} // namespace

TEST_F(RunTest, AFinalRenderLandsInTheHostsPixels)
{
    Script("23=render");
    const struct {
        DocumentColor color;
        int32_t depth;
        bool alpha;
    } cases[] = {{DocumentColor::RGB, 8, false},
                 {DocumentColor::RGB, 16, false},
                 {DocumentColor::RGB, 8, true},
                 {DocumentColor::Gray, 16, true},
                 {DocumentColor::CMYK, 8, false}};
    for (const auto& c : cases) {
        HostOptions options;
        options.playInfo = plugInDialogDontDisplay;
        HostScope& h = Host(MakeSyntheticDocument(20, 14, c.color, c.depth, c.alpha), options);
        const HostDocument expected = Inverted(h.host().Document());
        const auto results = h.host().RunFilter(DispatchFilterSelector);
        ASSERT_EQ(results.size(), 4u);
        EXPECT_EQ(results[2].second, 0) << c.depth;
        EXPECT_EQ(results[3].second, 0) << c.depth;
        EXPECT_EQ(h.host().Document().samples, expected.samples) << int(c.color) << " " << c.depth << " " << c.alpha;
        EXPECT_EQ(ServerTrace("written").back(), "0");
        // Progress 500 of 1000 reached the host as half of its bar.
        const auto& progress = h.host().ProgressCalls();
        EXPECT_NE(std::find(progress.begin(), progress.end(), std::make_pair(5000, 10000)), progress.end());
        EXPECT_EQ(ServerTrace("cancelled"), std::vector<std::string>{});
        std::remove(trace.c_str());
    }
}

TEST_F(RunTest, ACancelInTheHostReachesTheServersAbortPoll)
{
    Script("23=render");
    HostOptions options;
    options.playInfo = plugInDialogDontDisplay;
    options.abortFromCall = 1;
    HostScope& h = Host(Rgb8(), options);
    const auto results = h.host().RunFilter(DispatchFilterSelector);
    EXPECT_EQ(ServerTrace("not"), std::vector<std::string>{});
    EXPECT_EQ(results[2].second, 1); // the server reports the cancel back
    EXPECT_NE(std::find(messages.begin(), messages.end(), S(36)), messages.end());
}

TEST_F(RunTest, AServerEndingAfterItsRenderLeavesTheRunSuccessful)
{
    // The render is finished and in the host's pixels; the server ends before
    // Finish can ask it for the setting.
    Script("23=render,die");
    HostOptions options;
    options.playInfo = plugInDialogDontDisplay;
    HostScope& h = Host(Rgb8(), options);
    const HostDocument expected = Inverted(h.host().Document());
    const auto results = h.host().RunFilter(DispatchFilterSelector);
    ASSERT_EQ(results.size(), 4u);
    EXPECT_EQ(results[2], std::make_pair(int16_t(filterSelectorContinue), int16_t(0)));
    EXPECT_EQ(results[3], std::make_pair(int16_t(filterSelectorFinish), int16_t(0)));
    EXPECT_EQ(h.host().Document().samples, expected.samples);
    EXPECT_TRUE(UnreapedServers().empty());
}

TEST_F(RunTest, ACancelInTheHostEndsTheRenderOfAStoppedServer)
{
    // The server stops (alive, silent) as the render begins; the user cancels.
    Script("23=stop");
    HostOptions options;
    options.playInfo = plugInDialogDontDisplay;
    options.abortFromCall = 1;
    HostScope& h = Host(Rgb8(), options);
    const HostDocument before = h.host().Document();
    ASSERT_EQ(h.Call(filterSelectorPrepare), 0);
    ASSERT_EQ(h.Call(filterSelectorStart), 0);
    const auto start = steady_clock::now();
    EXPECT_EQ(h.Call(filterSelectorContinue), 1);
    // About a second: one look at the server and the host after its silence.
    EXPECT_LT(duration_cast<milliseconds>(steady_clock::now() - start).count(), 5000);
    EXPECT_GE(h.host().AbortCalls(), 1);
    // Finish asks the stopped server nothing and does not wait for it.
    EXPECT_EQ(h.Call(filterSelectorFinish), 1);
    EXPECT_EQ(h.host().Document().samples, before.samples);
    EXPECT_EQ(filterGlobals, nullptr);
}

TEST_F(RunTest, AnotherUserTakingTheNamesItCanForeseeCannotMakeTheRunFail)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "acting as a second local user (nobody) needs root";
    // Another user watches the shared-memory folder: it takes the names that
    // follow from this host's process id at once, and those that would
    // follow from every name of ours as it appears.
    didora::testing::PeerProcess squatter(DIDORA_NAME_SQUATTER, {"65534", std::to_string(getpid())});
    ASSERT_EQ(squatter.ReadLine(5000), "ready");
    Script("23=render");
    HostOptions options = WithStoredSetting();
    options.playInfo = plugInDialogDontDisplay;
    HostScope& h = Host(Rgb8(), options);
    const HostDocument expected = Inverted(h.host().Document());
    const auto results = h.host().RunFilter(DispatchFilterSelector);
    squatter.Tell("stop");
    const std::string made = squatter.ReadLine(10000);
    ASSERT_EQ(results.size(), 4u);
    for (const auto& [selector, result] : results)
        EXPECT_EQ(result, 0) << "selector " << selector;
    EXPECT_EQ(h.host().Document().samples, expected.samples);
    // The setting went out and came back through the parameter buffers.
    EXPECT_EQ(ServerTrace("set-parameters").size(), 1u);
    EXPECT_TRUE(h.host().RecordedDescriptor().has_value());
    // The other user did take names (two at once, more as ours appeared).
    ASSERT_EQ(made.rfind("made ", 0), 0u) << made;
    EXPECT_GT(std::stoi(made.substr(5)), 2) << made;
}

TEST_F(RunTest, TheSkipRenderSettingSendsNoRender)
{
    Script("23=render");
    HostOptions options;
    options.playInfo = plugInDialogDontDisplay;
    HostDescriptor d;
    PutEntry(d, {uint32_t(FourCC("KWsf")), hostTypeBoolean, true});
    options.descriptor = d;
    HostScope& h = Host(Rgb8(), options);
    const HostDocument before = h.host().Document();
    const auto results = h.host().RunFilter(DispatchFilterSelector);
    EXPECT_EQ(results[2], std::make_pair(int16_t(filterSelectorContinue), int16_t(0)));
    EXPECT_EQ(Sent(), (std::vector<Traced>{S(0), S(2), S(3), S(10), S(14), S(12), S(14), S(12), S(25)}));
    EXPECT_EQ(h.host().Document().samples, before.samples);
}

TEST_F(RunTest, RequestsThatDoNotFitAreRefusedAndTouchNothing)
{
    Script("7=bad-input-row,bad-input-size,bad-name,bad-mask,bad-output,bad-output-planes,post:6");
    HostDocument d = Rgb8();
    SelectRect(d, Rect(2, 2, 10, 10)); // a mask the server may ask for
    HostScope& h = Host(std::move(d));
    const HostDocument before = h.host().Document();
    EXPECT_EQ(h.Call(filterSelectorStart), 1);
    EXPECT_EQ(ServerTrace("bad-input-row"), std::vector<std::string>{"-1 untouched"});
    EXPECT_EQ(ServerTrace("bad-input-size"), std::vector<std::string>{"-1 untouched"});
    EXPECT_EQ(ServerTrace("bad-name"), std::vector<std::string>{"-1 untouched"});
    EXPECT_EQ(ServerTrace("bad-mask"), std::vector<std::string>{"-1 0"});
    EXPECT_EQ(ServerTrace("bad-output"), std::vector<std::string>{"-1"});
    EXPECT_EQ(ServerTrace("bad-output-planes"), std::vector<std::string>{"-1"});
    EXPECT_EQ(h.host().Document().samples, before.samples);
}

TEST_F(RunTest, ColourRequestsAreServedByTheHost)
{
    Script("7=colors,correct,post:6");
    HostScope& h = Host(Rgb8());
    EXPECT_EQ(h.Call(filterSelectorStart), 1);

    // One colour: RGB (10, 20, 30) to gray through the host, target space 4.
    HostColorEngine engine;
    int16_t gray[4] = {10, 20, 30, 0};
    engine.ConvertColor(plugIncolorServicesRGBSpace, plugIncolorServicesGraySpace, gray);
    EXPECT_EQ(ServerTrace("color"), std::vector<std::string>{std::to_string(gray[0]) + " 4"});

    // An image: six gray levels converted in place.
    std::string expected = "0";
    for (int i = 0; i < 6; ++i) {
        HostColor8 c{{0, uint8_t(i * 40), uint8_t(i * 40), uint8_t(i * 40)}};
        engine.Convert8(plugIncolorServicesRGBSpace, plugIncolorServicesGraySpace, &c, 1);
        expected += " " + std::to_string(c.c[3]);
    }
    EXPECT_EQ(ServerTrace("image"), std::vector<std::string>{expected});

    // Display correction: sRGB pixels come back as they are, as blue, green,
    // red and the source's alpha; in place as red, green, blue in rows of 12.
    EXPECT_EQ(ServerTrace("correct"),
              std::vector<std::string>{"0 0 0 255 10 0 255 0 20 255 0 0 30 255 255 255 40 0 0 0 50 128 128 128 60"});
    EXPECT_EQ(ServerTrace("correct-in-place"),
              std::vector<std::string>{"0 255 0 0 0 255 0 0 0 255 9 9 9 255 255 255 0 0 0 128 128 128 9 9 9"});
    EXPECT_EQ(h.host().DisplayCalls(), 2);
}

// The test host's colour engine may take over conversions built while the
// document was read: they must answer exactly as conversions built on demand,
// and a second engine builds its own.
TEST(HostColorEngineWarmUp, TakenOverConversionsAnswerAsOnesBuiltOnDemand)
{
    HostColorEngine::WarmUp();
    HostColorEngine warmed;
    HostColorEngine cold;
    const int32_t spaces[] = {plugIncolorServicesRGBSpace, plugIncolorServicesGraySpace, plugIncolorServicesCMYKSpace,
                              plugIncolorServicesLabSpace, plugIncolorServicesHSBSpace};
    const int16_t colours[][4] = {{50, 100, 150, 200}, {0, 0, 0, 0}, {255, 255, 255, 255}, {10, 200, 30, 0}};
    int converted = 0;
    for (int32_t source : spaces) {
        for (int32_t target : spaces) {
            for (const auto& colour : colours) {
                int16_t a[4], b[4];
                std::copy(colour, colour + 4, a);
                std::copy(colour, colour + 4, b);
                const HostErr ea = warmed.ConvertColor(source, target, a);
                const HostErr eb = cold.ConvertColor(source, target, b);
                EXPECT_EQ(ea, eb) << source << " -> " << target;
                EXPECT_TRUE(std::equal(a, a + 4, b)) << source << " -> " << target;
                converted += ea == hostNoErr && source != target;
            }
        }
    }
    EXPECT_GE(converted, 4 * 12); // most pairs really convert
    for (int32_t source : {plugIncolorServicesRGBSpace, plugIncolorServicesCMYKSpace}) {
        HostColor8 a[3] = {{{0, 10, 20, 30}}, {{40, 50, 60, 70}}, {{255, 128, 0, 9}}};
        HostColor8 b[3] = {a[0], a[1], a[2]};
        EXPECT_EQ(warmed.Convert8(source, plugIncolorServicesGraySpace, a, 3),
                  cold.Convert8(source, plugIncolorServicesGraySpace, b, 3));
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(std::equal(a[i].c, a[i].c + 4, b[i].c)) << source << " colour " << i;
    }
}

// ---- New-layer output, release and reconnection ----

namespace {

const DescriptorValue* Entry(const HostDescriptor& d, const char (&key)[5])
{
    return FindEntry(d, uint32_t(FourCC(key)));
}

} // namespace

TEST_F(RunTest, NewLayerOutputReleasesTheServerAndAReconnectionSendsOnlyWhatThePartLists)
{
    PluginParameterMap serverSetting;
    serverSetting[FourCC("NLnl")] = PluginInteger{1, false};
    serverSetting[FourCC("Intn")] = PluginInteger{3, false};
    serverSetting[FourCC("SEna")] = std::string("Soft Pillow");
    const std::string params = trace + ".params";
    {
        const auto blob = WriteParameterBlob(serverSetting);
        std::ofstream(params, std::ios::binary).write(reinterpret_cast<const char*>(blob.data()), long(blob.size()));
    }
    ScopedEnvironment paramsEnv("DIDORA_FAKE_SERVER_PARAMS", params);
    Script("7=post:5");

    // Run 1: interactive, the result goes to a new layer.
    HostOptions options;
    options.knownStringIds = {kNewLayerId};
    options.playInfo = plugInDialogDisplay;
    HostScope& h = Host(Rgb8(), options);
    const HostDocument before = h.host().Document();
    const auto results = h.host().RunFilter(DispatchFilterSelector);
    ASSERT_EQ(results.back(), std::make_pair(int16_t(filterSelectorFinish), int16_t(0)));
    EXPECT_EQ(h.host().Document().samples, before.samples); // nothing rendered into the layer
    EXPECT_EQ(Sent(), (std::vector<Traced>{S(0), S(2), S(3), S(7), S(9), S(8), S(14), S(12), S(14), S(12), S(28),
                                            S(27)}));
    const auto descriptor = h.host().RecordedDescriptor();
    ASSERT_TRUE(descriptor.has_value());
    EXPECT_EQ(std::get<std::u16string>(Entry(*descriptor, "NLav")->value), u"5");
    EXPECT_TRUE(std::get<bool>(Entry(*descriptor, "NLab")->value));
    EXPECT_FALSE(std::get<bool>(Entry(*descriptor, "NLdu")->value));
    EXPECT_TRUE(std::get<bool>(Entry(*descriptor, "NLde")->value));
    EXPECT_FALSE(std::get<bool>(Entry(*descriptor, "NLis")->value));
    EXPECT_EQ(std::get<int32_t>(Entry(*descriptor, "NLlo")->value), 3);
    EXPECT_EQ(std::get<std::u16string>(Entry(*descriptor, "NLfn")->value), u"Didora 7");
    EXPECT_EQ(std::get<std::u16string>(Entry(*descriptor, "NLfi")->value), u"lmbV");
    EXPECT_EQ(std::get<std::u16string>(Entry(*descriptor, "NLln")->value), u"Bevel Layer");
    const PluginParameterMap kept = ReadParameterBlob(h.host().ParametersBytes().data(), h.host().ParametersBytes().size());
    ASSERT_EQ(kept.count(FourCC("NLrt")), 1u);
    ASSERT_EQ(kept.count(FourCC("NLri")), 1u);
    const std::string channel = std::get<std::string>(kept.at(FourCC("NLrt")));
    const int32_t server = std::get<PluginInteger>(kept.at(FourCC("NLri"))).value;
    EXPECT_EQ(std::get<std::u16string>(Entry(*descriptor, "NLrt")->value), Utf8ToUtf16(channel));
    // The released server lives on for a later call, ten minutes at most.
    EXPECT_EQ(AwaitServerTrace("release"), std::vector<std::string>{"600"});
    EXPECT_TRUE(ProcessExists(server));
    EXPECT_FALSE(IsZombie(server));
    const std::vector<uint8_t> handle = h.host().ParametersBytes();

    // Run 2: the automation plug-in plays it back; the kept server is reopened.
    messages.clear();
    HostOptions layrix;
    layrix.knownStringIds = {kNewLayerId, kLayrixId};
    layrix.playInfo = plugInDialogDontDisplay;
    layrix.parameters = handle;
    HostDescriptor d;
    PutEntry(d, {uint32_t(FourCC("NLap")), hostTypeBoolean, true});
    PutEntry(d, {uint32_t(FourCC("NLsl")), hostTypeBoolean, false});
    layrix.descriptor = d;
    HostScope& again = Host(Rgb8(), layrix);
    const auto second = again.host().RunFilter(DispatchFilterSelector);
    ASSERT_EQ(second.back().second, 0);
    EXPECT_EQ(Sent(), (std::vector<Traced>{S(0), S(2), S(4), S(22), S(14), S(12), S(14), S(12), S(28), S(25)}));
    // Played back without a dialog: the descriptor names no server.
    const auto written = again.host().RecordedDescriptor();
    ASSERT_TRUE(written.has_value());
    EXPECT_EQ(Entry(*written, "NLrt"), nullptr);
    EXPECT_TRUE(AwaitServerExit(server, 5000) || !ProcessExists(server));
    std::remove(params.c_str());
}

TEST_F(RunTest, StoredReconnectionTargetsThatAreNotOursStartAFreshServer)
{
    const std::pair<std::string, int32_t> targets[] = {{"12ab", 0}, {"123", int32_t(getpid())}, {"123", -4}};
    for (const auto& [channel, pid] : targets) {
        messages.clear();
        PluginParameterMap stored;
        stored[FourCC("NLrt")] = channel;
        stored[FourCC("NLri")] = PluginInteger{pid == 0 ? int32_t(getpid()) : pid, false};
        HostOptions options;
        options.knownStringIds = {kLayrixId};
        options.playInfo = plugInDialogDontDisplay;
        options.parameters = WriteParameterBlob(stored);
        HostDescriptor d;
        PutEntry(d, {uint32_t(FourCC("NLap")), hostTypeBoolean, true});
        PutEntry(d, {uint32_t(FourCC("NLsl")), hostTypeBoolean, true});
        options.descriptor = d;
        HostScope& h = Host(Rgb8(), options);
        ASSERT_EQ(h.Call(filterSelectorStart), 0) << channel;
        // A fresh server: image and (cleaned) setting go out again.
        EXPECT_EQ(Sent(), (std::vector<Traced>{S(0), S(2), S(22), S(3), S(14)})) << channel << " " << pid;
        EXPECT_EQ(h.Call(filterSelectorFinish), 0);
    }
}
