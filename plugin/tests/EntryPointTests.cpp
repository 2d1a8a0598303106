// The entry point: selector dispatch, suites, result mapping, the module's
// exports and loaded libraries.

#include "plugin/tests/PluginTestSupport.h"

#include "plugin/FilterGlobals.h"
#include "plugin/PluginModule.h"
#include "plugin/host/ModuleFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <new>
#include <stdexcept>

using namespace didora;
using namespace didora::plugin;
using namespace didora::plugin::testing;
using namespace didora::testhost;

namespace {

HostDocument SmallRgb()
{
    return MakeSyntheticDocument(16, 12, DocumentColor::RGB, 8, false);
}

} // namespace

// The result is preset to 1234 because a preset of 0 could not show whether About had written a 0
// of its own. Both globals must still be null, so About must not start a run.
TEST(EntryPoint, AboutLeavesResultUntouchedAndAcquiresNothing)
{
    HostOptions options;
    options.initialResult = 1234;
    HostScope scope(SmallRgb(), options);
    EXPECT_EQ(scope.Call(filterSelectorAbout), 1234);
    EXPECT_EQ(scope.host().SuiteAcquisitions(), 0);
    EXPECT_EQ(filterGlobals, nullptr);
    EXPECT_EQ(filterRecord, nullptr);
}

// The ceiling is 0x3200000, which is 52428800 bytes or 50 MiB. An offer of 0x5000000 is lowered to
// it, 0x1000000 is below it and stays, and 0x3200001 checks the first value above the limit.
TEST(EntryPoint, PrepareLowersMaxSpaceOnly)
{
    struct Case {
        int32_t offered;
        int32_t expected;
    } cases[] = {{0x5000000, 0x3200000}, {0x1000000, 0x1000000}, {0x3200000, 0x3200000}, {0x3200001, 0x3200000}};
    for (const Case& c : cases) {
        HostOptions options;
        options.maxSpace = c.offered;
        HostScope scope(SmallRgb(), options);
        // Read before the call so that the last check compares the field with its own earlier
        // value.
        const int32_t bufferSpace = scope.host().Record().bufferSpace;
        EXPECT_EQ(scope.Call(filterSelectorPrepare), 0);
        EXPECT_EQ(scope.host().Record().maxSpace, c.expected) << c.offered;
        EXPECT_EQ(scope.host().Record().bufferSpace, bufferSpace);
    }
}

// The acquisition count runs on over the host's life, so two calls with six suites each give 6 and
// then 12. A balance of 0 after each call shows that every acquisition was matched by a release
// within that call.
TEST(EntryPoint, SuitesAreAcquiredInOrderAndReleasedEveryCall)
{
    HostScope scope(SmallRgb());
    EXPECT_EQ(scope.Call(filterSelectorParameters), 0);
    EXPECT_EQ(scope.host().SuiteAcquisitions(), 6);
    for (const auto& [name, balance] : scope.host().SuiteBalance())
        EXPECT_EQ(balance, 0) << name;
    EXPECT_EQ(scope.Call(filterSelectorPrepare), 0);
    EXPECT_EQ(scope.host().SuiteAcquisitions(), 12);
    for (const auto& [name, balance] : scope.host().SuiteBalance())
        EXPECT_EQ(balance, 0) << name;
    // The run's state is made by the first call and kept until Finish.
    EXPECT_NE(filterGlobals, nullptr);
    // Suite pointers do not outlive a call, unlike filterGlobals: after the release they are null
    // again, so code running between calls must not use them.
    EXPECT_EQ(actionDescriptorSuite, nullptr);
}

// Covers two degrees of loss. Without the basic suite nothing can be acquired, hence a count of 0;
// with two suites refused, those that were obtained must still be released.
TEST(EntryPoint, MissingSuitesAndBasicSuiteStillAllowParametersAndPrepare)
{
    {
        HostOptions options;
        options.basicSuite = false;
        HostScope scope(SmallRgb(), options);
        EXPECT_EQ(scope.Call(filterSelectorParameters), 0);
        EXPECT_EQ(scope.Call(filterSelectorPrepare), 0);
        EXPECT_EQ(scope.host().SuiteAcquisitions(), 0);
    }

    HostOptions some;
    some.missingSuites = {kHostColorSpaceSuite, kHostZStringSuite};
    HostScope other(SmallRgb(), some);
    EXPECT_EQ(other.Call(filterSelectorPrepare), 0);
    for (const auto& [name, balance] : other.host().SuiteBalance())
        EXPECT_EQ(balance, 0) << name;
}

// The field belongs to the host and is set by the plug-in during the call, so it is read back from
// the host afterwards.
TEST(EntryPoint, BigDocumentCoordinatesAreSwitchedOn)
{
    HostScope scope(SmallRgb());
    scope.Call(filterSelectorParameters);
    EXPECT_EQ(scope.host().BigDocument().PluginUsing32BitCoordinates, 1);
}

// A host procedure that throws stands for any error below the dispatcher:
// the colour probe is the first host call of a selector call.
namespace {
// The callback has a fixed signature with no room for user data, so the test passes its choice
// through this variable and must set it before each call.
int thrownKind = 0;
HostErr ThrowingColorServices(ColorServicesInfo*)
{
    switch (thrownKind) {
    case 0:
        throw std::runtime_error("broken link");
    case 1:
        throw std::bad_alloc();
    case 2:
        throw std::logic_error("a library error");
    default:
        throw 42; // not a std::exception at all
    }
}
} // namespace

// Only bad_alloc has a code of its own, -108; a runtime_error, a logic_error and even a thrown int
// all give -1. In each case the run's state must be gone and the suites released, although the
// call was left by an exception.
TEST(EntryPoint, EveryErrorIsMappedAndEndsTheRun)
{
    struct Case {
        int kind;
        int16_t expected;
    } cases[] = {{0, -1}, {1, -108}, {2, -1}, {3, -1}};
    for (const Case& c : cases) {
        HostScope scope(SmallRgb());
        // Replaces the procedure in the host's own record after the scope is built, so the host is
        // otherwise complete and the exception is the only thing that goes wrong.
        scope.host().Record().colorServices = ThrowingColorServices;
        thrownKind = c.kind;
        EXPECT_EQ(scope.Call(filterSelectorPrepare), c.expected) << c.kind;
        EXPECT_EQ(filterGlobals, nullptr);
        for (const auto& [name, balance] : scope.host().SuiteBalance())
            EXPECT_EQ(balance, 0) << name;
    }
}

// No Finish is sent after Prepare, so the run's state is still alive when DetachModule is called
// and has to be destroyed there.
TEST(EntryPoint, UnloadDestroysALeftOverRun)
{
    HostScope scope(SmallRgb());
    scope.Call(filterSelectorPrepare);
    // An assertion that stops the test, because the last check would pass without proving anything
    // if there had been no state to destroy.
    ASSERT_NE(filterGlobals, nullptr);
    DetachModule();
    EXPECT_EQ(filterGlobals, nullptr);
}

// Only displayPixels is taken away, and that is enough for Start to return 1. The same code is
// kept in storedResult after the state is gone.
TEST(EntryPoint, StartWithoutRequiredProcsIsRefusedAndFinishedAtOnce)
{
    HostOptions options;
    options.displayPixels = false;
    HostScope scope(SmallRgb(), options);
    EXPECT_EQ(scope.Call(filterSelectorStart), 1);
    // The plug-in finished its own run: nothing of it is left.
    EXPECT_EQ(filterGlobals, nullptr);
    EXPECT_EQ(filterRecord, nullptr);
    EXPECT_EQ(storedResult, 1);
}

// ---- The built module, loaded by the test host in a fresh process ----

TEST(Module, ExportsOnlyTheEntryPoint)
{
    // The exports are read here directly from the file and again below through the test host's
    // output, so this also checks the report of --check-module.
    const auto exports = ExportedSymbols(DIDORA_FILTER_MODULE);
    // Must stop the test on failure, as the next line dereferences the optional.
    ASSERT_TRUE(exports.has_value());
    EXPECT_EQ(*exports, std::vector<std::string>{"DidoraEntryPoint"});

    const ProgramRun run = RunTestHost({"--check-module", "about"});
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.With("export"), std::vector<std::string>{"DidoraEntryPoint"});
}

TEST(Module, LoadsNoQtLibrary)
{
    const ProgramRun run = RunTestHost({"--check-module", "prepare", "start", "finish"});
    ASSERT_EQ(run.status, 0) << run.out;
    const auto loaded = run.With("loaded");
    // Shows that the list really covers the loaded module. Without this, an empty list would pass
    // the loop below.
    const bool moduleLoaded = std::any_of(loaded.begin(), loaded.end(), [](const std::string& f) {
        return f.find("didora7-filter.so") != std::string::npos;
    });
    EXPECT_TRUE(moduleLoaded);
    for (const std::string& f : loaded) {
        EXPECT_EQ(f.find("libQt"), std::string::npos) << f;
        EXPECT_EQ(f.find("qt5"), std::string::npos) << f;
    }
}

TEST(Module, ALinkNextToTheModuleIsNeverRun)
{
    // A program placed beside the module under the server's name must not be
    // started: only the configured server path counts.
    const std::string module = DIDORA_FILTER_MODULE;
    const std::string folder = module.substr(0, module.rfind('/'));
    const std::string link = folder + "/Dodedida Didora 7.lnk";
    const std::string marker = folder + "/link-was-run";
    // A marker left by an earlier run would look as if the link had been started.
    std::remove(marker.c_str());
    {
        // The inner block closes the file before the host runs, so the script is completely
        // written by then.
        std::ofstream script(link);
        script << "#!/bin/sh\ntouch '" << marker << "'\n";
    }
    // Made executable so that an attempt to start it would succeed and leave the marker.
    chmod(link.c_str(), 0755);
    // With no server configured, start has nothing to launch and must end with -1, while prepare
    // still gives 0.
    ServerConfiguration::Remove();
    const ProgramRun run = RunTestHost({"prepare", "start"});
    // Removed before the assertions, so a failing test does not leave the link beside the module.
    std::remove(link.c_str());
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.With("result"), (std::vector<std::string>{"prepare 0", "start -1"}));
    EXPECT_FALSE(std::ifstream(marker).good());
    std::remove(marker.c_str());
}

TEST(Module, AboutAndPrepareThroughTheLoadedModule)
{
    // 83886080 is 0x5000000, so prepare has to lower it to 52428800. About must hand back the 77
    // it was given.
    const ProgramRun run = RunTestHost({"--initial-result", "77", "--max-space", "83886080", "about", "prepare"});
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.With("result"), (std::vector<std::string>{"about 77", "prepare 0"}));
    EXPECT_EQ(run.With("maxSpace"), std::vector<std::string>{"52428800"});
}
