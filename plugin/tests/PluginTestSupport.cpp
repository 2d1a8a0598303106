/*
 * Puts the plug-in's global state in place for a test and takes it down again, and looks after the
 * files, variables and processes that tests leave behind. RecordScope points the module's record
 * and suites at its own test host, while HostScope only resets the module and leaves the set-up to
 * the selector calls. Both work on the same module globals, so only one scope may be alive at a
 * time. The configuration helpers all derive their path from XDG_CONFIG_DIRS, which they set
 * themselves when it names no folder.
 */
#include "plugin/tests/PluginTestSupport.h"

#include "plugin/HostRecord.h"
#include "plugin/ServerLaunch.h"
#include "platform/sharedmemory/SharedObject.h"

#include <signal.h>
#include <unistd.h>

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace didora::plugin::testing {

RecordScope::RecordScope(testhost::HostDocument doc, testhost::HostOptions options)
{
    // The order matters: old state goes first, the record has to exist before its basic suite can
    // be taken, and AcquireSuites runs once that suite is set.
    ResetModuleStateForTesting();
    m_host = std::make_unique<testhost::TestHost>(std::move(doc), std::move(options));
    filterRecord = &m_host->Record();
    basicSuite = filterRecord->sSPBasic;
    AcquireSuites();
    UseBigDocumentCoordinates();
}

RecordScope::~RecordScope()
{
    // The members are destroyed after this body, so the suites go back while the host that
    // supplied them still exists.
    ReleaseSuites();
    ResetModuleStateForTesting();
}

HostScope::HostScope(testhost::HostDocument doc, testhost::HostOptions options)
{
    ResetModuleStateForTesting();
    m_host = std::make_unique<testhost::TestHost>(std::move(doc), std::move(options));
}

HostScope::~HostScope()
{
    ResetModuleStateForTesting();
}

namespace {

// The installer's configuration belongs to root; a test run by another user
// writes its own, so the plug-in in this process accepts that user instead.
const bool kConfigurationOwner = (SetConfigurationOwnerForTesting(geteuid()), true);

std::string ConfigurationFolder()
{
    const char* dirs = std::getenv("XDG_CONFIG_DIRS");
    std::string first = dirs ? std::string(dirs).substr(0, std::string(dirs).find(':')) : std::string();
    // Covers an unset or empty variable and one that starts with a colon. Setting the variable
    // makes later readers in this process, and children that inherit it, use the same folder;
    // "/a:/b" would simply give "/a".
    if (first.empty()) {
        first = "/tmp/didora-plugin-tests-" + std::to_string(getpid()) + "/etc-xdg";
        setenv("XDG_CONFIG_DIRS", first.c_str(), 1);
    }
    return first;
}
} // namespace

std::string ServerConfiguration::FilePath()
{
    return ConfigurationFolder() + "/Dodedida/Didora 7.conf";
}

void ServerConfiguration::Remove()
{
    std::remove(FilePath().c_str());
}

ServerConfiguration::ServerConfiguration(const std::string& content, unsigned mode) : m_file(FilePath())
{
    const std::string folder = ConfigurationFolder() + "/Dodedida";
    // Creates the parents one by one, for example "/tmp" and then the folders below it. Existing
    // folders make mkdir fail, which is ignored. The last component has no slash after it and is
    // made separately below.
    for (size_t slash = 1; slash != std::string::npos; slash = folder.find('/', slash + 1))
        mkdir(folder.substr(0, slash).c_str(), 0755);
    mkdir(folder.c_str(), 0755);
    std::remove(m_file.c_str());
    {
        // The inner block closes the stream, so the text is on file before the mode changes; chmod
        // also makes the mode exact whatever the umask.
        std::ofstream out(m_file);
        out << (!content.empty() && content[0] == '/' ? "[General]\nServerPath=" + content + "\n" : content);
    }
    chmod(m_file.c_str(), mode);
}

ServerConfiguration::~ServerConfiguration()
{
    std::remove(m_file.c_str());
}

ScopedEnvironment::ScopedEnvironment(const std::string& name, const std::string& value) : m_name(name)
{
    // The old value is copied at once, because setenv may invalidate the pointer from getenv.
    // m_had keeps an empty variable apart from a missing one.
    if (const char* old = std::getenv(name.c_str())) {
        m_had = true;
        m_old = old;
    }
    setenv(name.c_str(), value.c_str(), 1);
}

ScopedEnvironment::~ScopedEnvironment()
{
    if (m_had)
        setenv(m_name.c_str(), m_old.c_str(), 1);
    else
        unsetenv(m_name.c_str());
}

std::vector<std::string> SharedObjectsContaining(const std::string& tag)
{
    std::vector<std::string> found;
    for (const std::string& name : platform::ListSharedObjects())
        if (name.find(tag) != std::string::npos)
            found.push_back(name);
    return found;
}

std::string ReadText(const std::string& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool ProcessExists(int pid)
{
    struct stat st;
    return stat(("/proc/" + std::to_string(pid)).c_str(), &st) == 0;
}

bool IsZombie(int pid)
{
    const std::string status = ReadText("/proc/" + std::to_string(pid) + "/stat");
    // The process name stands in parentheses and may itself contain ")", so the last one is
    // searched. The state letter follows after a space: "12 (a) b) Z" gives Z. A missing process
    // reads as empty text and returns false.
    const size_t close = status.rfind(')');
    return close != std::string::npos && close + 2 < status.size() && status[close + 2] == 'Z';
}

testhost::ProgramRun RunTestHost(const std::vector<std::string>& arguments, const std::vector<std::string>& environment)
{
    std::vector<std::string> args = {DIDORA_TEST_HOST, "--module", DIDORA_FILTER_MODULE};
    args.insert(args.end(), arguments.begin(), arguments.end());
    return testhost::RunProgram(args, environment);
}

void EndStartedServers()
{
    for (pid_t pid : UnreapedServers()) {
        kill(pid, SIGKILL);
        // A killed child stays a zombie until it is waited for.
        AwaitServerExit(pid, 5000);
    }
}

} // namespace didora::plugin::testing
