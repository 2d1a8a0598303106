/*
 * Takes one host selector call from entry to exit and holds the state that the steps of a run
 * share. DispatchFilterSelector stores the record and its basic suite, acquires the host suites
 * through that, and only then lets RunSelector hand over to DoStart, DoContinue or DoFinish. Those
 * steps reach the host through the globals defined here, so the order of set-up matters. An
 * exception from a step becomes a result code and ends the run's FilterGlobals.
 */
#include "plugin/PluginModule.h"

#include "image/core/DebugSupport.h"
#include "image/core/KWResult.h"
#include "plugin/FilterGlobals.h"
#include "plugin/HostColor.h"
#include "plugin/HostRecord.h"
#include "plugin/PluginRun.h"
#include "plugin/ServerLaunch.h"

#include <exception>
#include <new>
#include <string>

namespace didora::plugin {

FilterRecord* filterRecord = nullptr;
SPBasicSuite* basicSuite = nullptr;
const HostChannelPortsSuite* channelPortsSuite = nullptr;
const HostActionControlSuite* actionControlSuite = nullptr;
const HostActionDescriptorSuite* actionDescriptorSuite = nullptr;
const HostHandleSuite* handleSuite = nullptr;
const HostColorSpaceSuite* colorSpaceSuite = nullptr;
const HostZStringSuite* zStringSuite = nullptr;
FilterGlobals* filterGlobals = nullptr;
// Kept outside FilterGlobals because DoFinish returns it after that object has been destroyed.
int16_t storedResult = 0;
int32_t runResult = 0;
bool showDialog = false;
bool layrixRun = false;
bool descriptorHadValues = false;
double progressStart = 0.0;
double progressEnd = 1.0;

namespace {

// The largest block the plug-in lets the host hand it at once.
constexpr int32_t kMaxSpace = 52428800;

struct SuiteSlot {
    const char* name;
    int32_t version;
    // Address of the module's own suite pointer, so one loop can fill or clear all of them.
    const void** pointer;
};

// The order of acquisition and release.
const SuiteSlot kSuites[] = {
    {kHostChannelPortsSuite, kHostChannelPortsSuiteVersion, reinterpret_cast<const void**>(&channelPortsSuite)},
    {kHostActionControlSuite, kHostActionControlSuiteVersion, reinterpret_cast<const void**>(&actionControlSuite)},
    {kHostActionDescriptorSuite, kHostActionDescriptorSuiteVersion,
     reinterpret_cast<const void**>(&actionDescriptorSuite)},
    {kHostHandleSuite, kHostHandleSuiteVersion, reinterpret_cast<const void**>(&handleSuite)},
    {kHostColorSpaceSuite, kHostColorSpaceSuiteVersion, reinterpret_cast<const void**>(&colorSpaceSuite)},
    {kHostZStringSuite, kHostZStringSuiteVersion, reinterpret_cast<const void**>(&zStringSuite)},
};

// Lowers the host's offer but never raises it: 60000000 becomes 52428800, while 10000000 stays.
void Prepare(int16_t* result)
{
    // The host may offer more than the plug-in ever needs at once.
    if (filterRecord->maxSpace > kMaxSpace)
        filterRecord->maxSpace = kMaxSpace;
    *result = 0;
}

void RunSelector(int16_t selector, int16_t* result)
{
    ReapEndedServers();
    ProbeColorServices(plugIncolorServicesRGBSpace, plugIncolorServicesRGBSpace);
    if (!filterGlobals) {
        filterGlobals = new FilterGlobals();
        filterGlobals->Hook3(0);
    }
    switch (selector) {
    case filterSelectorParameters:
        *result = 0;
        break;
    case filterSelectorPrepare:
        Prepare(result);
        break;
    case filterSelectorStart:
        *result = static_cast<int16_t>(DoStart());
        // A failed Start is torn down here through DoFinish, whose return value is ignored so that
        // the host still gets Start's own code.
        if (*result != 0) {
            storedResult = *result;
            DoFinish();
        }
        break;
    case filterSelectorContinue:
        // Stored as well as returned, since DoFinish reads it to decide whether the server is
        // still asked for its parameters.
        storedResult = *result = static_cast<int16_t>(DoContinue());
        break;
    case filterSelectorFinish:
        *result = DoFinish();
        break;
    default:
        break;
    }
}

} // namespace

void AcquireSuites()
{
    for (const SuiteSlot& s : kSuites) {
        *s.pointer = nullptr;
        // The host writes to a local, which is copied only on success (0), so a refused suite
        // cannot leave a half-set pointer.
        const void* suite = nullptr;
        if (basicSuite && basicSuite->AcquireSuite && basicSuite->AcquireSuite(s.name, s.version, &suite) == 0)
            *s.pointer = suite;
    }
}

void ReleaseSuites()
{
    // The null test lets this run twice in one call: DoFinish releases the suites first, and the
    // release at the end of the dispatch then finds nothing left.
    for (const SuiteSlot& s : kSuites) {
        if (*s.pointer && basicSuite && basicSuite->ReleaseSuite)
            basicSuite->ReleaseSuite(s.name, s.version);
        *s.pointer = nullptr;
    }
}

void DispatchFilterSelector(int16_t selector, FilterRecord* record, intptr_t* data, int16_t* result)
{
    (void)data; // the host's per-plug-in slot is never used
    // About leaves before the record is looked at, and without a result pointer there is nowhere
    // to report to.
    if (selector == filterSelectorAbout || !result)
        return;
    if (!record) {
        *result = static_cast<int16_t>(KWResult::Failed);
        return;
    }
    filterRecord = record;
    basicSuite = record->sSPBasic;
    AcquireSuites();
    UseBigDocumentCoordinates();

    // bad_alloc derives from std::exception, so its handler must come first or -108 would turn
    // into -1. The handlers destroy the run before ReleaseSuites, while the suite pointers are
    // still set.
    try {
        RunSelector(selector, result);
    } catch (const std::bad_alloc&) {
        DestroyFilterGlobals();
        *result = static_cast<int16_t>(KWResult::OutOfMemory);
    } catch (const std::exception& e) {
        DestroyFilterGlobals();
        DebugLogString(std::string(e.what()) + "\n");
        *result = static_cast<int16_t>(KWResult::Failed);
    } catch (...) {
        DestroyFilterGlobals();
        DebugLog("An unknown error ended the filter call.\n");
        *result = static_cast<int16_t>(KWResult::Failed);
    }

    ReleaseSuites();
}

void DestroyFilterGlobals() noexcept
{
    // Deleting null does nothing, and the pointer is cleared afterwards, so repeated calls are
    // harmless.
    delete filterGlobals;
    filterGlobals = nullptr;
}

void DetachModule()
{
    DestroyFilterGlobals();
}

void ResetModuleStateForTesting()
{
    DestroyFilterGlobals();
    filterRecord = nullptr;
    basicSuite = nullptr;
    // With basicSuite already null, this only clears the pointers and makes no call to the host.
    ReleaseSuites();
    storedResult = 0;
    runResult = 0;
    showDialog = false;
    layrixRun = false;
    descriptorHadValues = false;
    progressStart = 0.0;
    progressEnd = 1.0;
    ResetColorProbeForTesting();
    ResetHostCapabilityCacheForTesting();
}

namespace {
// Process detach: a run left over (Parameters or Prepare without Finish).
__attribute__((destructor)) void DetachAtUnload()
{
    DetachModule();
}
} // namespace

} // namespace didora::plugin
