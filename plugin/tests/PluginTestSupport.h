#pragma once
// Helpers of the plug-in tests: a test host whose record is made the
// plug-in's current record (as during a selector call), and running the
// test host program on the built module.

#include "plugin/PluginModule.h"
#include "plugin/host/TestHost.h"

#include <memory>
#include <string>
#include <vector>

namespace didora::plugin::testing {

/// A test host over `doc` whose record is the plug-in's current record with
/// the suites acquired and 32-bit coordinates switched on, as inside a
/// selector call. Module state is reset before and after.
class RecordScope {
public:
    RecordScope(testhost::HostDocument doc, testhost::HostOptions options = {});
    ~RecordScope();
    testhost::TestHost& host() { return *m_host; }
    FilterRecord& record() { return m_host->Record(); }

private:
    std::unique_ptr<testhost::TestHost> m_host;
};

/// A fresh module state and a test host for whole selector calls.
class HostScope {
public:
    HostScope(testhost::HostDocument doc, testhost::HostOptions options = {});
    ~HostScope();
    testhost::TestHost& host() { return *m_host; }
    int16_t Call(int16_t selector) { return m_host->Call(DispatchFilterSelector, selector); }

private:
    std::unique_ptr<testhost::TestHost> m_host;
};

struct ProgramRun {
    int status = -1;
    std::string out;
    std::vector<std::string> lines; ///< stdout split into lines
    /// Lines that start with `prefix` + " ", without it.
    std::vector<std::string> With(const std::string& prefix) const;
};

/// Runs the test host program with the module and the arguments; stderr is
/// left to the test's stderr.
ProgramRun RunTestHost(const std::vector<std::string>& arguments, const std::vector<std::string>& environment = {});

} // namespace didora::plugin::testing
