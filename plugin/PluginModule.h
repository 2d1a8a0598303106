#pragma once
// The module-wide state of the filter plug-in and the dispatch of the host's
// selectors.
//
// The host calls the entry point once per selector on one thread; everything
// here lives on that thread. Every selector call except About stores the
// host's record and acquires the host suites at its start and releases them
// at its end, so no suite pointer outlives a call. One FilterGlobals serves
// one run: it is made by the first selector call that finds none and ends
// with Finish, with an error that leaves a selector call, or when the module
// is unloaded.

#include "plugin/HostApi.h"

#include <cstdint>

namespace didora::plugin {

class FilterGlobals;

// The record of the current selector call (null between calls after Finish).
extern FilterRecord* filterRecord;
extern SPBasicSuite* basicSuite;

// The suites of the current call; null when not acquired.
extern const HostChannelPortsSuite* channelPortsSuite;
extern const HostActionControlSuite* actionControlSuite;
extern const HostActionDescriptorSuite* actionDescriptorSuite;
extern const HostHandleSuite* handleSuite;
extern const HostColorSpaceSuite* colorSpaceSuite;
extern const HostZStringSuite* zStringSuite;

/// The run's state, owned by the module; null outside a run. A plain pointer
/// so that it is still valid when the module's unload handler destroys it.
extern FilterGlobals* filterGlobals;
/// Destroys the run's FilterGlobals (if any) and clears the pointer.
void DestroyFilterGlobals() noexcept;
/// The result of a failed Start or of the last Continue; Finish returns it.
extern int16_t storedResult;
/// The outcome of the current exchange with the render server (0, 1, -1, -108).
extern int32_t runResult;
/// Start decided that the server's dialog is shown.
extern bool showDialog;
/// The last descriptor read came from the automation plug-in.
extern bool layrixRun;
/// The last descriptor read copied its values into the parameter map.
extern bool descriptorHadValues;
/// The part of the host's progress bar the server's render progress covers.
extern double progressStart;
extern double progressEnd;

/// Acquires the six suites in their fixed order through `basicSuite`; a suite
/// the host refuses stays null.
void AcquireSuites();
/// Releases every acquired suite in the same order and clears its pointer.
void ReleaseSuites();

/// One selector call (see the entry point). Never lets an exception out:
/// runtime errors and every other error give -1 with their text on the
/// debugger output, out of memory -108; each of them destroys the run's
/// FilterGlobals.
void DispatchFilterSelector(int16_t selector, FilterRecord* record, intptr_t* data, int16_t* result);

/// Destroys a FilterGlobals left over when the module goes away.
void DetachModule();

/// Puts every module-wide value back to its state at load (tests only: a
/// loaded module never forgets its colour probe or new-layer capability).
void ResetModuleStateForTesting();

} // namespace didora::plugin
