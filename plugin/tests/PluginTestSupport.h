#pragma once
// Helpers of the plug-in tests: a test host whose record is made the
// plug-in's current record (as during a selector call), and running the
// test host program on the built module.

#include "plugin/PluginModule.h"
#include "plugin/host/ProgramRun.h"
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

/// The system-scope configuration naming the server, written for a test
/// into the first folder of $XDG_CONFIG_DIRS (set to a private folder when
/// the variable is missing) and removed again.
class ServerConfiguration {
public:
    /// A configuration with `content` ("[General]\nServerPath=..." when
    /// `content` is a path starting with "/"), file mode `mode`.
    explicit ServerConfiguration(const std::string& content, unsigned mode = 0644);
    ~ServerConfiguration();
    const std::string& file() const { return m_file; }
    /// Removes whatever configuration is there.
    static void Remove();
    static std::string FilePath();

private:
    std::string m_file;
};

/// Sets an environment variable for the scope (the server inherits it).
class ScopedEnvironment {
public:
    ScopedEnvironment(const std::string& name, const std::string& value);
    ~ScopedEnvironment();

private:
    std::string m_name;
    std::string m_old;
    bool m_had = false;
};

/// Our shared-memory objects whose names contain `tag`.
std::vector<std::string> SharedObjectsContaining(const std::string& tag);

/// Whether a process of that pid exists (a zombie counts).
bool ProcessExists(int pid);
/// Whether `pid` is a zombie.
bool IsZombie(int pid);

/// Ends every server the plug-in started that is still running and reaps it.
void EndStartedServers();

/// Reads a whole text file (empty when missing).
std::string ReadText(const std::string& path);

/// Runs the test host program with the module and the arguments; stderr is
/// left to the test's stderr.
testhost::ProgramRun RunTestHost(const std::vector<std::string>& arguments, const std::vector<std::string>& environment = {});

} // namespace didora::plugin::testing
